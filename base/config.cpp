// The configuration's files: config.cfg, read at start and saved at quit, shared with
// editors and other engines on the folder, and config.new.cfg beside it while it cannot
// be read or replaced.
//
// A save writes into config.cfg only what this engine changed since it read the file:
// each setting (a variable, a key's binding, the interface's favourites and histories)
// whose value differs from what config.cfg gave it at the read, or from its default
// where config.cfg was silent, in place of that setting's line or added at the end.
// Every other line stays as it stands at the save: an edit, another engine's save, a
// comment, a line the engine refused.
#include "base/config.h"

#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/base.h"
#include "base/cmd.h"
#include "base/files.h"
#include "base/files_shared.h"
#include "base/input.h"
#include "base/module.h"
#include "base/sys.h"
#include "common/com_string.h"
#include "common/common.h"

// ---- lines and the settings they speak of ----

// The key of the interface's lines (favourites, console and chat histories): one
// setting, as the interface writes them all at once.
static constexpr const char *CFG_UI_KEY = "interface lines";
static constexpr const char *CFG_UNBINDALL_KEY = "unbindall";
static constexpr const char *CFG_BIND_PREFIX = "bind ";

// One line of a configuration file: its text, its line break ("" on a last line without
// one) and the setting it speaks of ("" for none: a comment, a command, a damaged line).
struct cfgLine_t {
    std::string text, end, key;
};

// Which setting a line speaks of: a saved variable's name with a value, "bind KEY" for
// bind and unbind, or the interface's key.  A line of several statements, or with a zero
// byte, speaks of none: it cannot be replaced without losing the rest.
static std::string KeyOfLine(const std::string &text) {
    if (text.find('\0') != std::string::npos) return "";
    bool quoted = false;
    for (const char c : text) {
        if (c == '"') quoted = !quoted;
        if (c == ';' && !quoted) return "";
    }
    const char *p = text.c_str();
    const std::string first = Com_ParseSemi(&p, false);
    const char *second = Com_ParseSemiNullString(&p, false);
    if (!second) return Com_strcmpUpper(first.c_str(), "unbindall") ? "" : CFG_UNBINDALL_KEY;
    if (first.empty()) return "";
    if (!Com_strcmpUpper(first.c_str(), "bind") || !Com_strcmpUpper(first.c_str(), "unbind")) {
        const keyState_t *key = IN_FindKey(second);
        return key ? std::string(CFG_BIND_PREFIX) + key->lowerName : "";
    }
    for (const char *ui : {"addFavorite", "addConsoleHistory", "addChatHistory"})
        if (!Com_strcmpUpper(first.c_str(), ui)) return CFG_UI_KEY;
    const cmdVar_t *v = Cmd_GetCVar(first.c_str());
    return v && !(v->flags & CMD_NOSAVE) ? v->name : "";
}

// A line of nothing but blanks.
static bool Blank(const std::string &text) { return text.find_first_not_of(" \t\r") == std::string::npos; }

static std::vector<cfgLine_t> SplitLines(const std::string &bytes) {
    std::vector<cfgLine_t> lines;
    for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find('\n', at);
        const size_t next = end == std::string::npos ? bytes.size() : end + 1;
        if (end == std::string::npos) end = bytes.size();
        size_t text = end;
        if (text > at && bytes[text - 1] == '\r') text--;
        cfgLine_t line{bytes.substr(at, text - at), bytes.substr(text, next - text), ""};
        if (text == bytes.size() && !line.text.empty() && line.text.back() == '\r') line.text.pop_back();
        line.key = KeyOfLine(line.text);
        lines.push_back(line);
        at = next;
    }
    return lines;
}

static std::string JoinLines(const std::vector<cfgLine_t> &lines) {
    std::string bytes;
    for (const cfgLine_t &l : lines) bytes += l.text + l.end;
    return bytes;
}

// What a file says of each setting: the last line that speaks of it (the one in force),
// or, for the interface, all its lines.
using cfgView_t = std::map<std::string, std::string>;

static cfgView_t ViewOf(const std::vector<cfgLine_t> &lines) {
    cfgView_t view;
    for (const cfgLine_t &l : lines) {
        if (l.key.empty()) {
            // A line of several statements speaks of each, though it is no one setting's line.
            bool quoted = false;
            size_t from = 0;
            for (size_t i = 0; i < l.text.size(); i++) {
                if (l.text[i] == '"') quoted = !quoted;
                if (l.text[i] != ';' || quoted) continue;
                for (const std::string &part : {l.text.substr(from, i - from), l.text.substr(i + 1)}) {
                    const std::string key = KeyOfLine(part);
                    if (!key.empty()) view[key] = l.text;
                }
                from = i + 1;
            }
            continue;
        }
        if (l.key == CFG_UI_KEY && view.count(l.key))
            view[l.key] += "\n" + l.text;
        else
            view[l.key] = l.text;
    }
    return view;
}

// What a file says of a setting, or this word for silence.
static constexpr const char *CFG_NOTHING = "nothing";
static std::string FileWord(const cfgView_t &view, const std::string &key) {
    const auto it = view.find(key);
    return it == view.end() ? CFG_NOTHING : it->second;
}

// ---- the engine's settings ----

// The lines the interface writes into the configuration (favourites, histories), without
// the blank lines between them.  They are written to config.cfg's stream only to be read
// back: that stream is dropped.
static std::string InterfaceLines() {
    FILE *f = FS_fopen(BASE_CONFIG, "wt+");
    if (!f) return "";
    Call_CG_DumpServers(f);
    std::string bytes;
    if (fflush(f) == 0 && fseek(f, 0, SEEK_SET) == 0) {
        char chunk[4096];
        for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
    }
    FS_fcloseKeeping(f, false);
    std::string lines;
    for (const cfgLine_t &l : SplitLines(bytes))
        if (!Blank(l.text)) lines += (lines.empty() ? "" : "\n") + l.text;
    return lines;
}

// Every setting the configuration keeps, by key, with the engine's value of it now: for
// a variable its text, for a key and the interface their configuration lines.
static std::map<std::string, std::string> EngineSettings() {
    std::map<std::string, std::string> now;
    for (const cmdVar_t *v = qcmd.vars; v; v = v->next)
        if (!(v->flags & CMD_NOSAVE)) now[v->name] = v->string;
    for (const keyState_t &key : keys)
        if (IN_NamedKey(key)) now[std::string(CFG_BIND_PREFIX) + key.lowerName] = IN_BindingConfigLine(key);
    now[CFG_UI_KEY] = InterfaceLines();
    return now;
}

// The default of a setting, where a file silent on it leaves it.  A variable saved even
// at its default (its default is drawn at random, say) has none: silence is then no value.
static constexpr const char *CFG_NO_DEFAULT = "\x01";
static std::string DefaultOf(const std::string &key) {
    if (key == CFG_UI_KEY) return "";
    if (!key.compare(0, strlen(CFG_BIND_PREFIX), CFG_BIND_PREFIX)) {
        keyState_t unbound = *IN_FindKey(key.c_str() + strlen(CFG_BIND_PREFIX));
        unbound.command = nullptr;
        return IN_BindingConfigLine(unbound);
    }
    const cmdVar_t *v = Cmd_GetCVar(key.c_str());
    return v && !(v->flags & CMD_ALWAYSSAVE) ? v->defaultString : CFG_NO_DEFAULT;
}

// The configuration line(s) of a setting as the engine holds it now.
static std::string EngineLine(const std::string &key, const std::string &value) {
    if (key == CFG_UI_KEY || !key.compare(0, strlen(CFG_BIND_PREFIX), CFG_BIND_PREFIX)) return value;
    const cmdVar_t *v = Cmd_GetCVar(key.c_str());
    return v ? Cmd_ConfigLine(v) : "";
}

// ---- what the engine knows of config.cfg ----

// config.cfg, shared with editors and other engines on the folder.  Engines take turns on
// it from the start's read to its note, and across a save.
static fsShared_t base_configFile;
// What config.cfg said of each setting when the engine read or last wrote it; unknown
// while it could not be read.
static cfgView_t base_configView;
static bool base_configViewKnown;
// Each setting's value as config.cfg left it at the read (or its default where config.cfg
// was silent): a save writes the settings whose value differs from it.
static std::map<std::string, std::string> base_configBase;
// The start reads config.cfg and the files beside it: a quit meanwhile (a line of them)
// saves nothing, as what it would save was not read whole.
static bool base_configReading;

// Takes config.cfg's bytes as what it says of each setting and the engine's values now as
// what it gave them: with fromFile, a setting it is silent on keeps its default instead.
static void TakeConfig(const std::string *bytes, bool fromFile) {
    base_configViewKnown = bytes != nullptr;
    base_configView = bytes ? ViewOf(SplitLines(*bytes)) : cfgView_t{};
    base_configBase.clear();
    const bool unbindall = base_configView.count(CFG_UNBINDALL_KEY) > 0;
    for (const auto &[key, value] : EngineSettings()) {
        bool spoken = !fromFile || base_configView.count(key);
        if (!key.compare(0, strlen(CFG_BIND_PREFIX), CFG_BIND_PREFIX)) spoken = spoken || unbindall;
        base_configBase[key] = spoken ? value : DefaultOf(key);
    }
}

// Reads config.cfg under the turn; its bytes in *bytes when it was read whole.
static int32_t ReadConfig(std::string *bytes) {
    void *text = nullptr;
    int32_t size = 0;
    const int32_t found = FS_SharedRead(&base_configFile, &text, &size);
    bytes->assign(text ? static_cast<const char *>(text) : "", text ? static_cast<size_t>(size) : 0);
    FS_FreeFile(text);
    return found;
}

// ---- the file beside config.cfg ----

// config.new.cfg holds the settings config.cfg could not take, each after comment lines
// holding what config.cfg said of it then: "// replaced LINE" (one for each line it
// replaced), "// replaced nothing" where config.cfg was silent, "// replaced unknown"
// where it could not be read.  An older engine runs it as a script, the comments passed
// over.  The first line tells it from the whole dumps older engines left there.
static constexpr const char *CFG_BESIDE_HEADER =
    "// settings config.cfg could not take, each after the line of config.cfg it replaced";
static constexpr const char *CFG_REPLACED = "// replaced ";
static constexpr const char *CFG_UNKNOWN = "unknown";

// A change kept beside config.cfg: the setting, what config.cfg said of it (lines joined,
// CFG_NOTHING or CFG_UNKNOWN) and the new line(s).
struct cfgEntry_t {
    std::string key, replaced, lines;
};

// The entries of a file in the format above; false when a line of it fits no entry.
static bool ReadEntries(const std::vector<cfgLine_t> &lines, std::vector<cfgEntry_t> *entries) {
    bool whole = true;
    cfgEntry_t entry;
    bool replacing = false;  // entry has its replaced words, and no line yet
    for (size_t i = 1; i < lines.size(); i++) {
        const std::string &text = lines[i].text;
        if (!text.compare(0, strlen(CFG_REPLACED), CFG_REPLACED)) {
            if (!replacing) entry = cfgEntry_t{};
            entry.replaced += (replacing ? "\n" : "") + text.substr(strlen(CFG_REPLACED));
            replacing = true;
        } else if (Blank(text)) {
            continue;
        } else if (lines[i].key.empty() || (!replacing && (entry.key.empty() || lines[i].key != entry.key))) {
            whole = false;
        } else {
            entry.lines += (replacing ? "" : "\n") + text;
            entry.key = lines[i].key;
            if (replacing) entries->push_back(entry);
            else entries->back() = entry;
            replacing = false;
        }
    }
    return whole && !replacing;
}

static std::string EntriesText(const std::vector<cfgEntry_t> &entries) {
    std::string bytes = std::string(CFG_BESIDE_HEADER) + "\n";
    for (const cfgEntry_t &e : entries) {
        for (const cfgLine_t &r : SplitLines(e.replaced + "\n")) bytes += CFG_REPLACED + r.text + "\n";
        bytes += e.lines + "\n";
    }
    return bytes;
}

// A change beside config.cfg applies while config.cfg still says of its setting what it
// replaced (or config.cfg cannot be told); it is in config.cfg once config.cfg says it.
static bool EntryApplies(const cfgEntry_t &e, const cfgView_t *view) {
    return e.replaced == CFG_UNKNOWN || !view || FileWord(*view, e.key) == e.replaced;
}
static bool EntryInConfig(const cfgEntry_t &e, const cfgView_t &view) { return FileWord(view, e.key) == e.lines; }

// Runs a setting's line(s) as console lines.
static void ApplyLines(const std::string &lines) {
    for (const cfgLine_t &l : SplitLines(lines + "\n")) {
        Cmd_Add(l.text.c_str());
        Cmd_Flush();
    }
}

// The files beside config.cfg, in the order they are read: config.new.cfg, and the
// second file an older engine used while config.new.cfg could not take the settings.
static constexpr const char *BASE_CONFIG_BESIDES[] = {BASE_CONFIG_BESIDE, BASE_CONFIG_OLDER_BESIDE};
enum cfgBesideState_t : int32_t {
    CFG_BESIDE_NONE,     // not there at start
    CFG_BESIDE_KEPT,     // there, but not read whole: left as it is
    CFG_BESIDE_ENTRIES,  // read whole, in this engine's format
    CFG_BESIDE_OLDER,    // read whole, an older engine's dump
};
static fsShared_t base_configBeside[std::size(BASE_CONFIG_BESIDES)];
static int32_t base_configBesideState[std::size(BASE_CONFIG_BESIDES)];

// Reads a file beside config.cfg into lines: an fsSharedRead_t.
static int32_t ReadBeside(size_t i, std::vector<cfgLine_t> *lines) {
    void *text = nullptr;
    int32_t size = 0;
    const int32_t found = FS_SharedRead(&base_configBeside[i], &text, &size);
    *lines = found == FS_SHARED_WHOLE ? SplitLines(std::string(static_cast<const char *>(text), size))
                                      : std::vector<cfgLine_t>{};
    FS_FreeFile(text);
    return found;
}

static bool OurFormat(const std::vector<cfgLine_t> &lines) { return !lines.empty() && lines[0].text == CFG_BESIDE_HEADER; }

// At start, after config.cfg: puts in force what the files beside it hold that config.cfg
// has not overtaken.  This engine's changes apply unless config.cfg was changed for their
// setting since; an older engine's dump (which holds every setting, and may be older than
// an edit of config.cfg) applies only where config.cfg is silent.  A file not read whole
// is left as it is.
static void ReadBesideConfig() {
    const cfgView_t *view = base_configViewKnown ? &base_configView : nullptr;
    for (size_t i = 0; i < std::size(BASE_CONFIG_BESIDES); i++) {
        const char *name = BASE_CONFIG_BESIDES[i];
        std::vector<cfgLine_t> lines;
        const int32_t found = ReadBeside(i, &lines);
        base_configBesideState[i] = found == FS_SHARED_MISSING ? CFG_BESIDE_NONE : CFG_BESIDE_KEPT;
        if (found == FS_SHARED_UNREADABLE) {
            Com_Error(ER_WARNING, "%s is there but could not be read (%s): it is left as it is, and the settings in "
                      "it are not in force", name, FS_SharedWhy(&base_configBeside[i]));
            continue;
        }
        if (found == FS_SHARED_UNSETTLED) {
            Com_Error(ER_WARNING, "%s was caught in the middle of a rewrite: it is left as it is, and the settings "
                      "in it are not in force", name);
            continue;
        }
        if (found != FS_SHARED_WHOLE) continue;
        bool whole = true;
        for (const cfgLine_t &l : lines) whole = whole && l.text.find('\0') == std::string::npos;
        int applied = 0, passed = 0;
        if (i == 0 && OurFormat(lines)) {
            std::vector<cfgEntry_t> entries;
            whole = ReadEntries(lines, &entries) && whole;
            for (const cfgEntry_t &e : entries) {
                if (!EntryApplies(e, view)) {
                    passed++;
                    continue;
                }
                ApplyLines(e.lines);
                applied++;
            }
            Com_Printf("Read %s: %d settings saved there while %s could not take them are in force, %d not, as "
                       "%s was changed for them since", name, applied, BASE_CONFIG, passed, BASE_CONFIG);
        } else {
            const bool unbindall = view && view->count(CFG_UNBINDALL_KEY);
            for (const cfgLine_t &l : lines) {
                if (l.key.empty() || l.key == CFG_UI_KEY || l.key == CFG_UNBINDALL_KEY) continue;
                const bool binding = !l.key.compare(0, strlen(CFG_BIND_PREFIX), CFG_BIND_PREFIX);
                if (view && (view->count(l.key) || (binding && unbindall))) {
                    passed++;
                    continue;
                }
                ApplyLines(l.text);
                applied++;
            }
            Com_Printf("Read %s, left by an older engine: its settings apply only where %s is silent (%d in force, "
                       "%d passed over)", name, BASE_CONFIG, applied, passed);
        }
        if (!whole) {
            Com_Error(ER_WARNING, "%s was not read whole: it is kept until it is mended", name);
            continue;
        }
        base_configBesideState[i] = i == 0 && OurFormat(lines) ? CFG_BESIDE_ENTRIES : CFG_BESIDE_OLDER;
    }
}

// Removes a file beside config.cfg once what it held is saved, saying so truly.
static void RemoveBeside(size_t i, const char *said) {
    const char *name = BASE_CONFIG_BESIDES[i];
    const int32_t done = FS_SharedRemove(&base_configBeside[i]);
    if (done == FS_SHARED_SAVED)
        Com_Printf("Removed %s: %s", name, said);
    else if (done == FS_SHARED_MOVED)
        Com_Error(ER_WARNING, "%s is kept: it changed since this engine read it", name);
    else
        Com_Error(ER_WARNING, "%s could not be removed (%s): it is read again at the next start", name,
                  FS_SharedWhy(&base_configBeside[i]));
    base_configBesideState[i] = CFG_BESIDE_NONE;
}

// Once config.cfg says view, the files beside it keep only what it does not hold yet: an
// older engine's dump read whole goes; in config.new.cfg each change that is now in
// config.cfg, or that config.cfg was changed for since, leaves (others may be another
// engine's, saved after this one read the file).
static void TidyBesideConfig(const cfgView_t &view) {
    if (base_configBesideState[1] == CFG_BESIDE_OLDER)
        RemoveBeside(1, "the settings it held where config.cfg was silent are in config.cfg now");
    if (base_configBesideState[0] == CFG_BESIDE_OLDER)
        RemoveBeside(0, "the settings it held where config.cfg was silent are in config.cfg now");
    if (base_configBesideState[0] != CFG_BESIDE_ENTRIES) return;
    std::vector<cfgLine_t> lines;
    if (ReadBeside(0, &lines) != FS_SHARED_WHOLE || !OurFormat(lines)) return;
    std::vector<cfgEntry_t> entries, staying;
    if (!ReadEntries(lines, &entries)) return;
    int in = 0, overtaken = 0;
    for (const cfgEntry_t &e : entries) {
        if (!EntryApplies(e, &view))
            overtaken++;
        else if (EntryInConfig(e, view))
            in++;
        else
            staying.push_back(e);
    }
    if (staying.empty()) {
        RemoveBeside(0, va("of the settings it held, %d are in %s now and %d gave way to lines %s has since", in,
                           BASE_CONFIG, overtaken, BASE_CONFIG));
        return;
    }
    if (staying.size() == entries.size()) return;
    const std::string bytes = EntriesText(staying);
    if (FS_SharedReplace(&base_configBeside[0], bytes.data(), static_cast<int32_t>(bytes.size())) == FS_SHARED_SAVED)
        Com_Printf("%s keeps %d settings that %s does not hold yet; the others are in it now", BASE_CONFIG_BESIDE,
                   static_cast<int>(staying.size()), BASE_CONFIG);
}

// ---- saving ----

// The settings this engine changed since it read config.cfg, by key, with their values.
static std::map<std::string, std::string> ChangesMadeHere() {
    std::map<std::string, std::string> changes;
    for (const auto &[key, value] : EngineSettings()) {
        const auto base = base_configBase.find(key);
        if (value != (base == base_configBase.end() ? DefaultOf(key) : base->second)) changes[key] = value;
    }
    return changes;
}

// Writes each change into the lines of config.cfg: in place of the line in force for its
// setting (all the interface's lines in place of the first), or added at the end.  Where
// config.cfg was changed for that setting since the engine read it too, the typed word
// wins (the engine cannot tell which came later), and one line says what was dropped.
static void MergeChanges(std::vector<cfgLine_t> *lines, const std::map<std::string, std::string> &changes) {
    const cfgView_t now = ViewOf(*lines);
    for (const auto &[key, value] : changes) {
        const std::string line = EngineLine(key, value);
        const std::string word = FileWord(now, key);
        // A value saved even at its default is no word of anyone's while it is that
        // default: it goes only where config.cfg is still silent.
        const cmdVar_t *v = Cmd_GetCVar(key.c_str());
        if (word != CFG_NOTHING && v && (v->flags & CMD_ALWAYSSAVE) && !Com_strcmp(v->string, v->defaultString))
            continue;
        const bool readSame = base_configViewKnown && FileWord(base_configView, key) == word;
        if (!readSame && word != CFG_NOTHING && word != line) {
            if (key == CFG_UI_KEY)
                Com_Error(ER_WARNING, "%s: the favourites and histories set here are saved; those written there since "
                          "this engine read it are dropped", BASE_CONFIG);
            else
                Com_Error(ER_WARNING, "%s: %s set here is saved; %s, written there since this engine read it, is "
                          "dropped", BASE_CONFIG, line.c_str(), word.c_str());
        }
        const std::vector<cfgLine_t> add = line.empty() ? std::vector<cfgLine_t>{} : SplitLines(line + "\n");
        // Added where the file runs to: a zero byte ends a script, so before its line.
        size_t runTo = 0;
        while (runTo < lines->size() && (*lines)[runTo].text.find('\0') == std::string::npos) runTo++;
        size_t at = lines->size();
        for (size_t i = 0; i < lines->size(); i++) {
            if ((*lines)[i].key != key) continue;
            if (key == CFG_UI_KEY && at != lines->size()) {
                lines->erase(lines->begin() + static_cast<long>(i--));
                continue;
            }
            at = i;
        }
        if (add.empty() && at == lines->size()) continue;
        if (at == lines->size()) {
            if (runTo > 0 && (*lines)[runTo - 1].end.empty()) (*lines)[runTo - 1].end = "\n";
            lines->insert(lines->begin() + static_cast<long>(runTo), add.begin(), add.end());
            continue;
        }
        const std::string end = (*lines)[at].end;
        lines->erase(lines->begin() + static_cast<long>(at));
        std::vector<cfgLine_t> put = add;
        // The operator's line breaks stay as they were (CR LF ones too).
        for (cfgLine_t &l : put) l.end = end.empty() && &l != &put.back() ? "\n" : end.empty() ? "" : end;
        lines->insert(lines->begin() + static_cast<long>(at), put.begin(), put.end());
    }
}

// Writes the whole configuration to an open stream.
static void WriteConfig(FILE *f) {
    fprintf(f, "\n");
    fprintf(f, "// hollowmere config file\n");
    fprintf(f, "// engine version %s\n", BASE_VERSION);
    fprintf(f, "// config created %s\n", base_startTime_string);
    Cmd_DumpCmds(f);
    IN_DumpKeyBindings(f);
    Call_CG_DumpServers(f);
}

// Writes the whole configuration over config.cfg (named so in the messages), holding the
// turn: an fsSharedSave_t.  It takes the old one's place only when all of it reached the
// disk and config.cfg still holds, right before, what the engine knows; a failure is
// said here, MOVED is the caller's to say.
static int32_t DumpOverConfig(const char *named) {
    FILE *f = FS_fopen(BASE_CONFIG, "wt+");
    if (!f) {
        Com_Error(ER_ERROR, "Couldn't open file \"%s\" (%s)", named, FS_LastFailure());
        return FS_SHARED_FAILED;
    }
    WriteConfig(f);
    const int32_t saved = FS_SharedClose(&base_configFile, f);
    if (saved == FS_SHARED_FAILED)
        Com_Error(ER_ERROR, "Couldn't write file \"%s\" (%s): the file on disk is left as it was", named,
                  FS_SharedWhy(&base_configFile));
    else if (saved == FS_SHARED_SAVED)
        Com_Printf("Dumped cmds and bindings to \"%s\"", named);
    return saved;
}

// config.cfg now holds the engine's settings: what it says becomes what the engine knows.
static void ConfigSaved() {
    std::string bytes;
    if (ReadConfig(&bytes) != FS_SHARED_WHOLE) return;
    TakeConfig(&bytes, false);
    TidyBesideConfig(base_configView);
}

bool Base_DumpConfig(const char *path) {
    // However the path is written (./config.cfg, a link), a dump to config.cfg is the
    // operator's word: in its turn, it replaces whatever config.cfg holds as it begins,
    // even a file emptied or left inside a line by a rewrite.  What lands while it is
    // written is the newer word, and is not lost: the dump is refused then.
    if (FS_SameFile(path, BASE_CONFIG)) {
        FS_SharedLock(&base_configFile);
        std::string bytes;
        if (ReadConfig(&bytes) == FS_SHARED_UNSETTLED) FS_SharedNote(&base_configFile, bytes.data(), bytes.size());
        const int32_t saved = DumpOverConfig(path);
        if (saved == FS_SHARED_SAVED) ConfigSaved();
        if (saved == FS_SHARED_MOVED)
            Com_Error(ER_WARNING, "%s changed while it was being written: it is left as it is, and nothing is dumped",
                      BASE_CONFIG);
        FS_SharedUnlock(&base_configFile);
        return saved == FS_SHARED_SAVED;
    }
    FILE *f = FS_fopen(path, "wt");
    if (!f) {
        Com_Error(ER_ERROR, "Couldn't open file \"%s\" (%s)", path, FS_LastFailure());
        return false;
    }
    WriteConfig(f);
    // The file takes the old one's place only when all of it reached the disk; the
    // files layer says so when it did not.
    if (!FS_fclose(f)) return false;
    Com_Printf("Dumped cmds and bindings to \"%s\"", path);
    return true;
}

// Saves the changes to config.new.cfg, merged by setting with what it holds (another
// engine's changes stay); why says why config.cfg could not take them.  False, after one
// line saying why, when they could not be saved.
static bool SaveBesideConfig(const std::map<std::string, std::string> &changes, const cfgView_t *view,
                             const std::string &whyText) {
    const char *why = whyText.c_str();
    for (int tries = 1;; tries++) {
        std::vector<cfgLine_t> lines;
        const int32_t found = ReadBeside(0, &lines);
        std::string reason;
        const char *cannot = nullptr;
        if (found == FS_SHARED_UNREADABLE)
            cannot = (reason = std::string("is there but could not be read (") + FS_SharedWhy(&base_configBeside[0]) +
                      ")").c_str();
        else if (found == FS_SHARED_UNSETTLED)
            cannot = "was caught in the middle of a rewrite";
        else if (found == FS_SHARED_WHOLE && !OurFormat(lines) && base_configBesideState[0] != CFG_BESIDE_OLDER)
            cannot = "holds an older engine's settings that this start did not read";
        std::vector<cfgEntry_t> entries;
        if (!cannot && found == FS_SHARED_WHOLE && OurFormat(lines) && !ReadEntries(lines, &entries))
            cannot = "has lines this engine could not read";
        if (cannot) {
            Com_Error(ER_WARNING, "The settings are not saved: %s %s, and %s %s", BASE_CONFIG, why, BASE_CONFIG_BESIDE,
                      cannot);
            return false;
        }
        for (const auto &[key, value] : changes) {
            cfgEntry_t e{key, view ? FileWord(*view, key) : CFG_UNKNOWN, EngineLine(key, value)};
            if (e.lines.empty()) continue;
            bool merged = false;
            for (cfgEntry_t &other : entries) merged = merged || (other.key == key && (other = e, true));
            if (!merged) entries.push_back(e);
        }
        const std::string bytes = EntriesText(entries);
        const int32_t done =
            FS_SharedReplace(&base_configBeside[0], bytes.data(), static_cast<int32_t>(bytes.size()));
        if (done == FS_SHARED_SAVED) {
            Com_Error(ER_WARNING, "%s %s: it is kept as it is, and the %d settings changed here are saved to \"%s\"",
                      BASE_CONFIG, why, static_cast<int>(changes.size()), BASE_CONFIG_BESIDE);
            base_configBesideState[0] = CFG_BESIDE_ENTRIES;
            if (base_configBesideState[1] == CFG_BESIDE_OLDER)
                RemoveBeside(1, "the settings it held where config.cfg was silent are in config.new.cfg now");
            return true;
        }
        // Another engine saved there since this one read it: read it again and merge.
        if (done == FS_SHARED_FAILED || tries >= 3) {
            Com_Error(ER_WARNING, "The settings are not saved: %s %s, and %s could not be written (%s)", BASE_CONFIG,
                      why, BASE_CONFIG_BESIDE,
                      done == FS_SHARED_FAILED ? FS_SharedWhy(&base_configBeside[0]) : "it kept changing");
            return false;
        }
    }
}

void Base_ConfigImp() {
    FS_SharedInit(&base_configFile, BASE_CONFIG);
    for (size_t i = 0; i < std::size(BASE_CONFIG_BESIDES); i++)
        FS_SharedInit(&base_configBeside[i], BASE_CONFIG_BESIDES[i]);
}

void Base_ConfigRead() {
    // Another engine on the folder may be saving config.cfg: its turn ends first.
    FS_SharedLock(&base_configFile);
    // A file that is there but cannot be read is the operator's, not a missing one.
    if (FS_LookFor(BASE_CONFIG, FS_DISK) == FS_NOT_THERE) Call_WriteStandardConfig();
    if (FS_LookFor("autoexec.cfg", FS_DISK) == FS_NOT_THERE) {
        FILE *f = FS_fopen("autoexec.cfg", "wt");
        if (f)
            FS_fclose(f);
        else
            Com_Error(ER_ERROR, "Base_Init: Could not create autoexec.cfg");
    }
    if (Base_GetParam("-safe")) {
        FS_SharedUnlock(&base_configFile);
        // Said at once: settings changed in this session will not be kept, and the operator
        // should not find that out at the end.
        Com_Printf("-safe: %s is neither read now nor saved at the end", BASE_CONFIG);
        return;
    }
    base_configReading = true;
    std::string bytes;
    const int32_t found = ReadConfig(&bytes);
    // What runs is what was noted: an edit that lands after the read waits in config.cfg
    // for the next start, where a second read would run it yet take it for unsaid.
    char *text = found == FS_SHARED_WHOLE ? static_cast<char *>(Com_malloc(static_cast<uint32_t>(bytes.size() + 1)))
                                          : nullptr;
    if (text) {
        memcpy(text, bytes.c_str(), bytes.size() + 1);
        Cmd_ExecText(BASE_CONFIG, text, static_cast<int32_t>(bytes.size()));
    } else {
        // Missing, unreadable or caught mid-rewrite: exec says which, and runs what it finds.
        Cmd_Add(va("exec %s", BASE_CONFIG));
    }
    // The note waits for the file's last line: a wait in it would otherwise leave its rest
    // to the start's next flush, and what the rest gives be taken for a change made here.
    Cmd_FlushScript(BASE_CONFIG);
    // A file read mid-rewrite says nothing sure of any setting; one that cannot be read
    // gave nothing, and the settings as they stand are the start's.
    const bool known = found == FS_SHARED_WHOLE || found == FS_SHARED_MISSING;
    TakeConfig(known ? &bytes : nullptr, known);
    if (found == FS_SHARED_UNREADABLE)
        Com_Error(ER_WARNING, "%s cannot be read (%s): it is kept as it is, and while it cannot be read or "
                  "replaced the settings changed here are saved to \"%s\"", BASE_CONFIG,
                  FS_SharedWhy(&base_configFile), BASE_CONFIG_BESIDE);
    else if (Cmd_ScriptDamaged(BASE_CONFIG))
        Com_Error(ER_WARNING, "%s was not read whole: the lines the engine refused stay in it as they are written, "
                  "and a save changes only the lines of the settings changed here", BASE_CONFIG);
    ReadBesideConfig();
    base_configReading = false;
    FS_SharedUnlock(&base_configFile);
}

// Writes the settings changed here into config.cfg as it stands, or, while it cannot be
// read or replaced, beside it.  Settings that could not be saved make the end an error
// for whoever started the engine.
void Base_ConfigSave() {
    if (base_configReading) {
        Com_Error(ER_WARNING, "%s was not read to its end (the quit ran before): it is kept as it is, and no "
                  "setting is saved", BASE_CONFIG);
        return;
    }
    // Engines on one folder take turns; without its turn a save still replaces config.cfg
    // only if it holds, right before, what the save merged into.
    if (!FS_SharedLock(&base_configFile))
        Com_Error(ER_WARNING, "%s is held by another engine past the wait for its turn: the settings are merged "
                  "into it without a turn", BASE_CONFIG);
    const std::map<std::string, std::string> changes = ChangesMadeHere();
    bool saved = false;
    std::string why;
    for (int tries = 1; !saved && why.empty(); tries++) {
        std::string bytes;
        const int32_t found = ReadConfig(&bytes);
        if (found == FS_SHARED_UNREADABLE) {
            why = std::string("cannot be read (") + FS_SharedWhy(&base_configFile) + ")";
            break;
        }
        if (found == FS_SHARED_UNSETTLED) {
            why = "was caught in the middle of a rewrite";
            break;
        }
        if (found == FS_SHARED_MISSING) {
            // Gone: nothing of it is left to keep, and the whole configuration goes in its place.
            const int32_t done = DumpOverConfig(BASE_CONFIG);
            saved = done == FS_SHARED_SAVED;
            if (done == FS_SHARED_FAILED) why = std::string("could not be written (") + FS_SharedWhy(&base_configFile) + ")";
            if (done == FS_SHARED_MOVED && tries >= 3) why = "kept changing while the settings were being saved";
            continue;
        }
        std::vector<cfgLine_t> lines = SplitLines(bytes);
        MergeChanges(&lines, changes);
        const std::string merged = JoinLines(lines);
        const int32_t done = merged == bytes ? FS_SHARED_SAVED
                                             : FS_SharedReplace(&base_configFile, merged.data(),
                                                                static_cast<int32_t>(merged.size()));
        saved = done == FS_SHARED_SAVED;
        if (saved)
            Com_Printf("Dumped cmds and bindings to \"%s\": %d settings changed here, each in its own line; its "
                       "other lines are kept", BASE_CONFIG, static_cast<int>(changes.size()));
        if (done == FS_SHARED_FAILED) why = std::string("could not be replaced (") + FS_SharedWhy(&base_configFile) + ")";
        // What landed while it was written is merged at the next try.
        if (done == FS_SHARED_MOVED && tries >= 3) why = "kept changing while the settings were being saved";
    }
    if (saved) {
        ConfigSaved();
    } else if (changes.empty()) {
        saved = true;
        Com_Printf("%s %s: it is kept as it is; no setting was changed here", BASE_CONFIG, why.c_str());
    } else {
        std::string bytes;
        const bool readable = ReadConfig(&bytes) == FS_SHARED_WHOLE;
        const cfgView_t now = readable ? ViewOf(SplitLines(bytes)) : cfgView_t{};
        const cfgView_t *view = readable ? &now : base_configViewKnown ? &base_configView : nullptr;
        saved = SaveBesideConfig(changes, view, why);
    }
    FS_SharedUnlock(&base_configFile);
    if (!saved) Sys_SetExitFailure();
}
