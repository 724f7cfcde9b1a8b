// Console variables, functions and aliases: the tables, creation, setting,
// completion, configuration lines and the commands that list and change them.
#include "base/cmd.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/base.h"
#include "base/files.h"
#include "base/sys.h"
#include "common/com_string.h"
#include "common/common.h"
#include "world/world.h"

qcmd_t qcmd;

static cmdVar_t cmd_showflipflop;

// Bytes of the segments that already ran in the flush under way.  A segment leaves
// the buffer before it runs, but it still counts against the buffer's size until the
// outermost flush ends: so text that keeps queueing itself (an alias naming itself)
// meets a full buffer and stops, as it would if nothing had left.
static int32_t cmd_spent;
static int cmd_flushDepth;
// Where the statement that runs now begins in its segment, and where the one that asked
// to run again (Cmd_RunAgain) begins; -1: none asked.
static int32_t cmd_statementAt;
static int32_t cmd_againAt = -1;

// A script that `exec` queued.  Its text never enters the buffer: it runs from its own
// block, one segment at a time, at the place in the buffer's order where it was
// queued, so that a file of any size runs whole and in order.
struct cmdScript_t {
    char *text;          // the file's bytes (a block of FS_ReadFile)
    int32_t length;      // characters of text
    int32_t notRun;      // bytes of the file from a zero byte that cut it on: never run
    int32_t position;    // first character not yet run
    int32_t taken;       // first character never taken yet: a segment taken again (its
                         // statement waited) says nothing about its line a second time
    int32_t line;        // line of the file that position is on, from 1
    int32_t at;          // bytes of the buffer queued before the script: they run first
    int32_t segmentAt;   // where the last segment taken from it began, and on what line
    int32_t segmentLine;
    int32_t depth;       // 1 when queued by a console line, one more for each script around it
    bool remote;         // queued while an operator's remote console line ran
    netadr_t sender;     // that operator
    uint32_t serial;     // tells scripts apart, also one freed from the next at its address
    uint32_t group;      // the group it waits with (see cmdOwner_t)
    char name[CMD_MAX_ARG_LEN];
    cmdScript_t *next;   // queued after this one
};
static cmdScript_t *cmd_scripts;  // in the order they were queued
static int32_t cmd_scriptDepth;   // depth of the script whose segment is running; 0 for the buffer
static uint32_t cmd_scriptSerial;  // the last serial given to a script or a group; 0 stands for none
static uint64_t cmd_scriptSegmentsRun;  // segments of scripts run whole (none waiting its turn), since start

// Scripts that did not run as written (cut at a zero byte, a line not run or cut
// short): whoever would overwrite such a file learns that it holds more than was read.
static char cmd_damaged[CMD_MAX_DAMAGED_SCRIPTS][CMD_MAX_ARG_LEN];
static int cmd_damagedCount;

// The name of the script whose segment runs now; null while the buffer's runs.
static const char *cmd_runningScript;

// Whose queued text is: the remote operator whose line queued it, if any (the lines its
// statements print go back to that operator), and the group it waits with.  A group is
// a script queued by anything but a group's own statement, with the scripts and text
// its statements queue in turn; or the lines of one sender that wait their turn
// (Cmd_RunAgain), with what they queue.  A statement that must wait holds its group
// back until the next flush and nothing else: so a script whose lines wait for a queue
// stays whole and in order, while every other line runs in its frame.
struct cmdOwner_t {
    bool remote;
    netadr_t sender;
    uint32_t group;  // 0: none; nothing holds such text back
    bool lines;      // the group is lines waiting their turn, not a script's
};
static bool Owned(const cmdOwner_t &o) { return o.remote || o.group; }
static bool SameOwner(const cmdOwner_t &a, const cmdOwner_t &b) {
    return a.remote == b.remote && (!a.remote || Com_adrcmp(&a.sender, &b.sender)) && a.group == b.group;
}

// A stretch of the buffer with an owner; text outside every stretch is nobody's.  Kept
// in the buffer's order; neighbours of one owner are one stretch.
struct cmdSpan_t {
    int32_t from, to;  // bytes of the buffer, to not included
    cmdOwner_t owner;
};
static cmdSpan_t cmd_spans[CMD_MAX_SPANS];
static int cmd_spanCount;
// The owner of the statement that runs now.
static cmdOwner_t cmd_owner;

// The groups that asked to wait during the flush under way (and the flushes inside it):
// what they own is passed over until the next flush.
static uint32_t cmd_paused[CMD_MAX_QUEUED_SCRIPTS + CMD_MAX_SPANS];
static int cmd_pausedCount;

static bool Paused(uint32_t group) {
    for (int i = 0; group && i < cmd_pausedCount; i++)
        if (cmd_paused[i] == group) return true;
    return false;
}

// Every group that waits is in the queue, and the queue holds no more groups than the
// table has room for; were it full, the whole flush would stop for this frame, rather
// than run the same statement again and again.
static void Pause(uint32_t group) {
    if (Paused(group)) return;
    if (cmd_pausedCount < static_cast<int>(sizeof cmd_paused / sizeof cmd_paused[0]))
        cmd_paused[cmd_pausedCount++] = group;
    else
        qcmd.wait = 1;
}

// A serial no script or group has; never 0.
static uint32_t NewSerial() { return ++cmd_scriptSerial ? cmd_scriptSerial : ++cmd_scriptSerial; }

static void ScriptDamaged(const char *name) {
    if (Cmd_ScriptDamaged(name) || cmd_damagedCount == CMD_MAX_DAMAGED_SCRIPTS) return;
    Com_strncpyz(cmd_damaged[cmd_damagedCount++], name, CMD_MAX_ARG_LEN);
}

bool Cmd_ScriptDamaged(const char *name) {
    for (int i = 0; i < cmd_damagedCount; i++)
        if (!Com_strcmp(cmd_damaged[i], name)) return true;
    return false;
}

// Unlinks and frees a queued script.
static void DropScript(cmdScript_t *done) {
    for (cmdScript_t **s = &cmd_scripts; *s; s = &(*s)->next) {
        if (*s != done) continue;
        *s = done->next;
        FS_FreeFile(done->text);
        Com_free(done);
        return;
    }
}

// Releases every queued script.
static void DropScripts() {
    while (cmd_scripts) DropScript(cmd_scripts);
    cmd_scriptDepth = 0;
}

// Something of the running text was refused.  A script it came from was not read as
// written, and whoever saves over that file learns so.  The prefix that names the
// script in the line saying so: "exec \"name\": ", or "" for the buffer's own text.
static const char *NotRunAsWritten() {
    if (!cmd_runningScript) return "";
    ScriptDamaged(cmd_runningScript);
    static char prefix[CMD_MAX_ARG_LEN + 16];
    Com_sprintf(prefix, sizeof prefix, "exec \"%s\": ", cmd_runningScript);
    return prefix;
}

// ---- tables ----

// Bucket of a name, the same for every spelling in upper or lower case.
static uint32_t HashName(const char *name) {
    uint32_t h = 0;
    uint32_t n = 0;
    for (; name[n]; n++) h ^= static_cast<uint32_t>(Com_toupper(static_cast<byte>(name[n])));
    h = h ^ (n << 6) ^ (n << 3) ^ n;
    return h % CMD_HASH_SIZE;
}

// The three kinds share their table shape: a name-order list and hash chains.
// A name longer than a record keeps names no symbol: none is ever made with one, and
// its first characters must not find another symbol that it only begins with.
template <typename T> static T *FindSymbol(T *const (&hash)[CMD_HASH_SIZE], const char *name) {
    if (strlen(name) >= CMD_MAX_NAME) return nullptr;
    for (T *s = hash[HashName(name)]; s; s = s->hashNext)
        if (!Com_strcmpUpper(s->name, name)) return s;
    return nullptr;
}

template <typename T> static void LinkSymbol(T *&list, T *(&hash)[CMD_HASH_SIZE], T *s) {
    T **at = &list;
    while (*at && Com_strcmp((*at)->name, s->name) <= 0) at = &(*at)->next;
    s->next = *at;
    *at = s;
    const uint32_t b = HashName(s->name);
    s->hashNext = hash[b];
    hash[b] = s;
}

static cmdFunction_t *FindFunction(const char *name) { return FindSymbol(qcmd.functionHash, name); }
static cmdAlias_t *FindAlias(const char *name) { return FindSymbol(qcmd.aliasHash, name); }
cmdVar_t *Cmd_GetCVar(const char *name) { return name ? FindSymbol(qcmd.varHash, name) : nullptr; }

static bool SymbolExists(const char *name) { return Cmd_GetCVar(name) || FindFunction(name) || FindAlias(name); }

// ---- refusals ----

// The one shape of the line that refuses what the console was given, whole: the script
// it came from, what was refused, why, and what stays in force.
static void Refuse(const char *what, const char *why, const char *kept) {
    Com_Printf("%s%s refused: %s; %s", NotRunAsWritten(), what, why, kept);
}

bool Cmd_TextFits(size_t length, int limit, const char *what, const char *record, const char *kept) {
    if (length <= static_cast<size_t>(limit)) return true;
    char why[96];
    Com_sprintf(why, sizeof why, "%s holds at most %d characters", record, limit);
    Refuse(what, why, kept);
    return false;
}

// Variables told when a text given to them is refused.
struct cmdRefusalHandler_t {
    const cmdVar_t *var;
    cmdCallback_t handler;
};
static cmdRefusalHandler_t cmd_refusalHandlers[CMD_MAX_REFUSAL_HANDLERS];
static int cmd_refusalHandlerCount;

void Cmd_SetRefusalHandler(const cmdVar_t *var, cmdCallback_t handler) {
    if (cmd_refusalHandlerCount == CMD_MAX_REFUSAL_HANDLERS) {
        Com_Error(ER_FATAL, "Cmd_SetRefusalHandler: more than %d variables", CMD_MAX_REFUSAL_HANDLERS);
        return;
    }
    cmd_refusalHandlers[cmd_refusalHandlerCount++] = {var, handler};
}

// A text given to var was refused, and the line said so: false, for the set's caller.
static bool SetRefused(const cmdVar_t *var) {
    for (int i = 0; i < cmd_refusalHandlerCount; i++)
        if (cmd_refusalHandlers[i].var == var && cmd_refusalHandlers[i].handler) cmd_refusalHandlers[i].handler();
    return false;
}

// A statement refused whole before it ran leaves the variable it names as it was: a
// refused text for that variable all the same, so that a refused password never leaves
// the server open, whatever refused it.
static void SettingRefused(const char *word) {
    if (const cmdVar_t *var = Cmd_GetCVar(word)) SetRefused(var);
}

// What stays in force when a text given to var is refused; a secret's text is not shown.
static const char *VarStays(const cmdVar_t *var) {
    static char kept[2 * CMD_MAX_NAME + 16];
    if (var->flags & CMD_SECRET)
        Com_sprintf(kept, sizeof kept, "%s stays as it was", var->name);
    else
        Com_sprintf(kept, sizeof kept, "%s stays \"%s\"", var->name, var->string);
    return kept;
}

// ---- life cycle ----

void Cmd_Startup() {
    DropScripts();
    cmd_damagedCount = 0;
    cmd_refusalHandlerCount = 0;
    memset(&qcmd, 0, sizeof qcmd);
    cmd_spent = 0;
    cmd_flushDepth = 0;
    cmd_spanCount = 0;
    cmd_owner = cmdOwner_t{};
    cmd_pausedCount = 0;
    qcmd.allowCheats = 1;
}

static void Cmd_Wait_f();
static void Cmd_Delete_f();
static void Cmd_Exec_f();
static void Cmd_Alias_f();
static void Cmd_ListVariables_f();
static void Cmd_ListFunctions_f();
static void Cmd_ListAlias_f();
static void Cmd_FlipFlop_f();
static void Cmd_Add_f();
static void Cmd_ResetDefaults_f();
static void Cmd_Sleep_f();

void Cmd_Imp() {
    Cmd_CreateCVar(&cmd_showflipflop, "cmd_showflipflop", "0", 0);
    Cmd_CreateFunction("wait", Cmd_Wait_f, 0);
    Cmd_CreateFunction("delete", Cmd_Delete_f, 0);
    Cmd_CreateFunction("exec", Cmd_Exec_f, 0);
    Cmd_CreateFunction("alias", Cmd_Alias_f, 0);
    Cmd_CreateFunction("listVariables", Cmd_ListVariables_f, 0);
    Cmd_CreateFunction("listFunctions", Cmd_ListFunctions_f, 0);
    Cmd_CreateFunction("listAlias", Cmd_ListAlias_f, 0);
    Cmd_CreateFunction("flipflop", Cmd_FlipFlop_f, 0);
    Cmd_CreateFunction("add", Cmd_Add_f, 0);
    Cmd_CreateFunction("resetDefaults", Cmd_ResetDefaults_f, 0);
    Cmd_CreateFunction("sleep", Cmd_Sleep_f, 0);
}

void Cmd_Init() {}

// ---- creation ----

// True when text is one decimal number written whole: an optional sign, digits with
// an optional fraction (or a fraction alone) and an optional exponent, blanks around
// it aside.  Hexadecimal, "inf", "nan", a second sign and letters after the digits
// are no numbers here.  nonZero, when asked, tells whether a digit before the
// exponent is not 0.  A variable whose default is a number holds numbers; any other
// holds text (a name or a password may well be all digits).
static bool IsNumber(const char *text, bool *nonZero = nullptr) {
    const char *p = text;
    while (*p == ' ' || *p == '\t') p++;
    if (*p == '+' || *p == '-') p++;
    int digits = 0;
    bool other = false;
    const auto scanDigits = [&p, &digits, &other] {
        for (; Com_IsDigit(static_cast<byte>(*p)); p++, digits++) other |= *p != '0';
    };
    scanDigits();
    if (*p == '.') {
        p++;
        scanDigits();
    }
    if (!digits) return false;
    if (*p == 'e' || *p == 'E') {
        p++;
        if (*p == '+' || *p == '-') p++;
        if (!Com_IsDigit(static_cast<byte>(*p))) return false;
        while (Com_IsDigit(static_cast<byte>(*p))) p++;
    }
    while (*p == ' ' || *p == '\t') p++;
    if (nonZero) *nonZero = other;
    return !*p;
}

// True when a variable that holds numbers can take text: one number written whole,
// short enough to be kept whole, within the range of the integer reading, and not so
// near 0 that the value reading would be 0 where the text is not.  Anything else would
// be shown as one number and used as another.
static bool HoldsAsNumber(const char *text) {
    bool nonZero = false;
    if (strlen(text) >= sizeof(cmdVar_t::string) || !IsNumber(text, &nonZero)) return false;
    const double number = strtod(text, nullptr);
    if (!(number > static_cast<double>(INT32_MIN) - 1.0 && number < static_cast<double>(INT32_MAX) + 1.0))
        return false;
    return !nonZero || Com_atof(text) != 0.0f;
}

// The readings of the text.  A number written whole reads as one number both ways:
// the integer is the value's whole part (1e3 is 1000, 2.5 is 2, -2.5 is -2), held
// at the ends of its range.  Other text reads as far as it begins with digits.
static void ReadNumbers(cmdVar_t *v) {
    v->value = Com_atof(v->string);
    if (IsNumber(v->string)) {
        const double number = strtod(v->string, nullptr);
        v->integer = number >= static_cast<double>(INT32_MAX) ? INT32_MAX
                     : number <= static_cast<double>(INT32_MIN) ? INT32_MIN
                                                                : static_cast<int32_t>(number);
    } else {
        v->integer = Com_atoi(v->string);
    }
    v->boolean = v->integer != 0;
}

void Cmd_CreateCVarEx(cmdVar_t *var, const char *name, const char *defaultText, uint32_t flags,
                      cmdCallback_t callback) {
    if (!var || !name || !defaultText) return;
    if (Cmd_GetCVar(name)) {
        Com_Error(ER_FATAL, "Cmd_CreateCVarEx: Variable \"%s\" already exist", name);
        return;
    }
    // The module reads the record in place: what it declares must fit it as written.
    if (strlen(name) >= sizeof var->name || strlen(defaultText) >= sizeof var->defaultString) {
        Com_Error(ER_FATAL, "Cmd_CreateCVarEx: the name or default text of \"%.*s\" is longer than %d characters",
                  CMD_MAX_NAME - 1, name, CMD_MAX_NAME - 1);
        return;
    }
    if (flags & CMD_READONLY) flags |= CMD_NOSAVE;
    memset(var, 0, sizeof *var);
    Com_strncpyz(var->name, name, sizeof var->name);
    Com_strncpyz(var->string, defaultText, sizeof var->string);
    Com_strncpyz(var->defaultString, defaultText, sizeof var->defaultString);
    ReadNumbers(var);
    var->previousValue = var->value;
    var->previousInteger = var->integer;
    var->previousBoolean = var->boolean;
    var->callback = callback;
    var->flags = flags;
    LinkSymbol(qcmd.vars, qcmd.varHash, var);
    if ((flags & CMD_INITCALL) && callback) callback();
}

void Cmd_CreateCVar(cmdVar_t *var, const char *name, const char *defaultText, uint32_t flags) {
    Cmd_CreateCVarEx(var, name, defaultText, flags, nullptr);
}

void Cmd_CreateFunction(const char *name, cmdCallback_t handler, uint32_t flags) {
    if (!name) return;
    if (SymbolExists(name)) {
        Com_Error(ER_FATAL, "Cmd_CreateFunction: Function \"%s\" already exist", name);
        return;
    }
    if (strlen(name) >= CMD_MAX_NAME) {
        Com_Error(ER_FATAL, "Cmd_CreateFunction: the name \"%.*s\" is longer than %d characters", CMD_MAX_NAME - 1,
                  name, CMD_MAX_NAME - 1);
        return;
    }
    auto *f = static_cast<cmdFunction_t *>(Com_malloc(sizeof(cmdFunction_t)));
    if (!f) return;
    memset(f, 0, sizeof *f);
    Com_strncpyz(f->name, name, sizeof f->name);
    f->flags = flags;
    f->handler = handler;
    LinkSymbol(qcmd.functions, qcmd.functionHash, f);
    if ((flags & CMD_INITCALL) && handler) handler();
}

void Cmd_CreateAlias(const char *name, const char *text, uint32_t flags) {
    if (!name || !text) return;
    if (SymbolExists(name)) {
        Com_Error(ER_ERROR, "Symbol \"%s\" already exist", name);
        return;
    }
    // Cut, the text would run as another command (an address one digit short, say).
    if (!Cmd_TextFits(strlen(name), CMD_MAX_NAME - 1, "alias", "an alias's name", "no alias is made") ||
        !Cmd_TextFits(strlen(text), CMD_MAX_NAME - 1, va("alias %s", name), "an alias's text", "no alias is made"))
        return;
    auto *a = static_cast<cmdAlias_t *>(Com_malloc(sizeof(cmdAlias_t)));
    if (!a) return;
    memset(a, 0, sizeof *a);
    Com_strncpyz(a->name, name, sizeof a->name);
    Com_strncpyz(a->text, text, sizeof a->text);
    a->flags = flags;
    LinkSymbol(qcmd.aliases, qcmd.aliasHash, a);
}

// ---- setting ----

bool Cmd_SetCVar(cmdVar_t *var, const char *text, uint8_t force) {
    if (!var || !text) return false;
    if (!force && !qcmd.allowCheats && (var->flags & CMD_CHEAT)) {
        Com_Error(ER_ERROR, "\"%s\" is cheat protected", var->name);
        return false;
    }
    // Every way of setting comes here (the command line, config.cfg, the console, the
    // module): what a variable shows and saves is always what it uses, the number or
    // the whole text, never the part of it that fitted.
    if (IsNumber(var->defaultString)) {
        if (!HoldsAsNumber(text)) {
            char what[CMD_MAX_NAME + CMD_MAX_ARG_LEN + 4];
            Com_sprintf(what, sizeof what, (var->flags & CMD_SECRET) ? "%s" : "%s \"%s\"", var->name, text);
            char why[64];
            Com_sprintf(why, sizeof why, "a variable holds numbers from %d to %d", INT32_MIN, INT32_MAX);
            Refuse(what, why, VarStays(var));
            return SetRefused(var);
        }
    } else if (!Cmd_TextFits(strlen(text), CMD_MAX_NAME - 1, var->name, "a variable's text", VarStays(var))) {
        return SetRefused(var);
    }
    if ((var->flags & CMD_RESTART) && qbase.rendererRunning)
        Com_Printf("Restart the renderer for this to take effect (r_restart)");
    var->previousValue = var->value;
    var->previousInteger = var->integer;
    var->previousBoolean = var->boolean;
    // The text may be one of the record's own fields (a reset to the default).
    char copy[CMD_MAX_NAME];
    Com_strncpyz(copy, text, sizeof copy);
    Com_strncpyz(var->string, copy, sizeof var->string);
    ReadNumbers(var);
    if (force) {
        var->forced = 1;
        Com_strncpyz(var->forcedString, copy, sizeof var->forcedString);
    }
    const bool gated = ((var->flags & CMD_SERVER) && !qbase.serverRunning) ||
                       ((var->flags & CMD_CLIENT) && !qbase.clientRunning) ||
                       ((var->flags & CMD_RENDERER) && !qbase.rendererRunning);
    if (var->callback && !qcmd.noVarFunctions && !gated) var->callback();
    var->modificationCount++;
    return true;
}

void Cmd_SetAllowCheat(uint8_t allow) {
    if (!allow && qcmd.allowCheats) {
        for (cmdVar_t *v = qcmd.vars; v; v = v->next) {
            if (!(v->flags & CMD_CHEAT)) continue;
            const char *target = v->forced ? v->forcedString : v->defaultString;
            if (Com_strcmp(v->string, target)) Cmd_SetCVar(v, target, 1);
        }
    }
    qcmd.allowCheats = allow;
}

void Cmd_NoVarFunctions(uint8_t on) { qcmd.noVarFunctions = on; }

int32_t Cmd_Argc() { return qcmd.argc; }

const char *Cmd_Argv(int32_t n) { return (n >= 0 && n < qcmd.argc) ? qcmd.argv[n] : ""; }

size_t Cmd_ArgLength(int32_t n) { return (n >= 0 && n < qcmd.argc) ? static_cast<size_t>(qcmd.argLength[n]) : 0; }

const char *Cmd_Args(int32_t n) {
    if (n < 1 || n >= qcmd.argc) return "";
    const char *text = qcmd.statement + qcmd.argEnd[n - 1];
    while (*text == ' ' || *text == '\t') text++;
    return text;
}

const netadr_t *Cmd_Sender() { return cmd_owner.remote ? &cmd_owner.sender : nullptr; }

// ---- display, completion, configuration lines ----

static void Cmd_PrintVar(const cmdVar_t *v) {
    if (v->flags & CMD_SECRET)
        Com_Printf("    %s is a secret", v->name);
    else if (v->flags & CMD_READONLY)
        Com_Printf("    %s = \"\xA4" "08%s\xA4" "00\"", v->name, v->string);
    else
        Com_Printf("    %s = \"\xA4" "08%s\xA4" "00\" default is \"%s\"", v->name, v->string, v->defaultString);
}

// Walks every symbol whose name begins with word: variables, functions, then aliases.
template <typename Visit> static int ForEachMatch(const char *word, int n, Visit visit) {
    int count = 0;
    for (cmdVar_t *v = qcmd.vars; v; v = v->next)
        if (!Com_strncmpUpper(v->name, word, n)) visit(v->name, [v] { Cmd_PrintVar(v); }), count++;
    for (cmdFunction_t *f = qcmd.functions; f; f = f->next)
        if (!Com_strncmpUpper(f->name, word, n)) visit(f->name, [f] { Com_Printf("    %s", f->name); }), count++;
    for (cmdAlias_t *a = qcmd.aliases; a; a = a->next)
        if (!Com_strncmpUpper(a->name, word, n))
            visit(a->name, [a] { Com_Printf("    %s \xA4" "08=\xA4" "00 \"%s\" (alias)", a->name, a->text); }),
                count++;
    return count;
}

uint8_t Cmd_CompleteCmd(char *line) {
    if (!line) return 0;
    int start = static_cast<int>(strlen(line));
    while (start > 0 && Com_IsLetterOrDigit(static_cast<byte>(line[start - 1]))) start--;
    char word[CMD_MAX_COMPLETE + 1];
    Com_strncpyz(word, line + start, sizeof word);
    const int n = static_cast<int>(strlen(word));
    char *out = line + start;

    const int count = ForEachMatch(word, n, [](const char *, auto) {});
    if (!count) return 0;
    if (count == 1) {
        ForEachMatch(word, n, [out](const char *name, auto) {
            Com_strncpyz(out, name, CMD_MAX_COMPLETE + 1);
            strcat(out, " ");
        });
        return 1;
    }
    Com_Printf("List of: \"%s\"", word);
    bool first = true;
    ForEachMatch(word, n, [out, &first](const char *name, auto print) {
        if (first) {
            Com_strncpyz(out, name, CMD_MAX_COMPLETE + 1);
            first = false;
        } else {
            // Names differ only past the typed word, whatever their case: comparing
            // case-insensitively keeps the common prefix from ever cutting into it.
            int i = 0;
            while (out[i] && Com_toupper(static_cast<byte>(out[i])) == Com_toupper(static_cast<byte>(name[i]))) i++;
            out[i] = 0;
        }
        print();
    });
    return 1;
}

void Cmd_DumpCmds(FILE *file) {
    if (!file) return;
    fprintf(file, "\n// variables (only dumped non defaults)\n");
    for (const cmdVar_t *v = qcmd.vars; v; v = v->next) {
        if (v->flags & CMD_NOSAVE) continue;
        if (!Com_strcmp(v->string, v->defaultString) && !(v->flags & CMD_ALWAYSSAVE)) continue;
        fprintf(file, "%s\n", Cmd_ConfigLine(v).c_str());
    }
    fprintf(file, "\n");
}

std::string Cmd_ConfigLine(const cmdVar_t *v) {
    char value[Com_ConfigWordsSize(CMD_MAX_NAME - 1, CMD_MAX_WORD)];
    Com_ConfigWords(value, sizeof value, v->string, CMD_MAX_WORD);
    return std::string(v->name) + " " + value;
}

// ---- console commands ----

// A secret is listed by its name alone: the list goes to whoever asked (a remote operator
// too) and into the log.
static void Cmd_ListVariables_f() {
    for (const cmdVar_t *v = qcmd.vars; v; v = v->next) {
        if (v->flags & CMD_SECRET)
            Com_Printf("%s is a secret", v->name);
        else
            Com_Printf("%s \xA4" "08=\xA4" "00 \"%s\"", v->name, v->string);
    }
}

static void Cmd_ListFunctions_f() {
    for (const cmdFunction_t *f = qcmd.functions; f; f = f->next) Com_Printf("%s", f->name);
}

static void Cmd_ListAlias_f() {
    for (const cmdAlias_t *a = qcmd.aliases; a; a = a->next) Com_Printf("%s \xA4" "08=\xA4" "00 \"%s\"", a->name, a->text);
}

// The variable named by the first word, when the console may change it.
static cmdVar_t *WritableVar(const char *name) {
    cmdVar_t *v = Cmd_GetCVar(name);
    if (v && (v->flags & CMD_READONLY)) {
        Com_Printf("\"%s\" is a read only variable", v->name);
        return nullptr;
    }
    return v;
}

static void Cmd_FlipFlop_f() {
    if (Cmd_Argc() != 2) {
        Com_Printf("USAGE: flipflop <cmd var>");
        return;
    }
    cmdVar_t *v = WritableVar(Cmd_Argv(1));
    if (!v) return;
    const char *to = v->value == 0.0f ? "1" : "0";
    Cmd_SetCVar(v, to, 0);
    if (cmd_showflipflop.integer) Com_Printf("Flipflop \"%s\" to %s", v->name, to);
}

static void Cmd_Add_f() {
    if (Cmd_Argc() != 3) {
        Com_Printf("USAGE: add <cmd var> <add value>");
        return;
    }
    cmdVar_t *v = WritableVar(Cmd_Argv(1));
    if (!v) return;
    char text[64];
    snprintf(text, sizeof text, "%f", static_cast<double>(Com_atof(Cmd_Argv(2)) + v->value));
    Cmd_SetCVar(v, text, 0);
}

static void Cmd_ResetDefaults_f() {
    for (cmdVar_t *v = qcmd.vars; v; v = v->next) Cmd_SetCVar(v, v->defaultString, 0);
    Com_Printf("Reset all cmd defaults");
}

// ---- command buffer ----

// True when n more bytes fit in the buffer with a ';' after them and the zero.
static bool HasRoom(size_t n) { return cmd_spent + qcmd.length + n + 1 < CMD_BUFFER_SIZE; }

// For each byte of the buffer: 1 for the ';' that ends a text queued whole (a line of a
// console or of a remote operator, a text of Cmd_Add), so that a line whose statement
// must wait is known to its end and waits whole.
static uint8_t cmd_textEnds[CMD_BUFFER_SIZE];

// Copies n bytes to the buffer's end and keeps it zero-terminated; the room was asked.
static void Put(const char *bytes, size_t n) {
    memcpy(qcmd.buffer + qcmd.length, bytes, n);
    memset(cmd_textEnds + qcmd.length, 0, n);
    qcmd.length += static_cast<int32_t>(n);
    qcmd.buffer[qcmd.length] = 0;
}

// Puts the ';' that ends a text queued whole.
static void PutEnd() {
    Put(";", 1);
    cmd_textEnds[qcmd.length - 1] = 1;
}

// True when text of owner that begins at from (the buffer's end, or past what is put
// before it) would find a stretch to be told by: the last one, when it is owner's and
// ends where the text begins, or a free one.
static bool SpanRoom(const cmdOwner_t &owner, int32_t from) {
    if (!Owned(owner) || cmd_spanCount < CMD_MAX_SPANS) return true;
    const cmdSpan_t &last = cmd_spans[cmd_spanCount - 1];
    return last.to == from && SameOwner(last.owner, owner);
}

// The bytes from from to the buffer's end were queued for owner; the callers asked
// SpanRoom first.
static void MarkSpan(int32_t from, const cmdOwner_t &owner) {
    // Text is only ever appended: a stretch reaching past from was emptied out of the
    // buffer by other means and belongs to nobody now.
    while (cmd_spanCount && cmd_spans[cmd_spanCount - 1].to > from) cmd_spanCount--;
    if (!Owned(owner) || from >= qcmd.length) return;
    if (cmd_spanCount) {
        cmdSpan_t &last = cmd_spans[cmd_spanCount - 1];
        if (last.to == from && SameOwner(last.owner, owner)) {
            last.to = qcmd.length;
            return;
        }
    }
    if (cmd_spanCount < CMD_MAX_SPANS) cmd_spans[cmd_spanCount++] = {from, qcmd.length, owner};
}

// Appends text and its ';' to the buffer, or drops it whole when it does not fit.
// Text queued by a statement belongs to that statement's owner too.
static void AppendText(const char *text) {
    const size_t n = strlen(text);
    if (n > CMD_BUFFER_SIZE) {
        Com_Error(ER_ERROR, "Cmd_Add: String too long");
        return;
    }
    if (!HasRoom(n)) {
        Com_Error(ER_WARNING, "Cmd_Add: Dropping cmds");
        return;
    }
    // Run as nobody's, its lines would go to whichever operator sent the last line.  Text
    // of a group alone is run as nobody's rather than lost: it only no longer waits with
    // its group.
    const cmdOwner_t owner = SpanRoom(cmd_owner, qcmd.length) || cmd_owner.remote ? cmd_owner : cmdOwner_t{};
    if (!SpanRoom(owner, qcmd.length)) {
        Com_Error(ER_WARNING, "Cmd_Add: Dropping cmds of the remote line from %s: %d stretches of queued lines wait",
                  Com_adrstr(&cmd_owner.sender), CMD_MAX_SPANS);
        return;
    }
    const int32_t from = qcmd.length;
    Put(text, n);
    PutEnd();
    MarkSpan(from, owner);
}

void Cmd_Add(const char *text) {
    if (text) AppendText(text);
}

// True when a quote is open at the end of the buffer's text as its segments will be
// read: from the last place a script was queued at, or where the last owner's stretch
// begins, where the quote state starts afresh.
static bool QuoteOpenAtEnd() {
    int32_t from = 0;
    for (const cmdScript_t *s = cmd_scripts; s; s = s->next)
        if (s->at > from) from = s->at;
    if (cmd_spanCount) {
        const cmdSpan_t &last = cmd_spans[cmd_spanCount - 1];
        const int32_t stretch = last.to >= qcmd.length ? last.from : last.to;
        if (stretch > from) from = stretch;
    }
    bool open = false;
    for (int32_t i = from; i < qcmd.length; i++) open ^= qcmd.buffer[i] == '"';
    return open;
}

// Cmd_AddLine for a line of this console (sender null; number names it) or of a remote
// operator's.
static bool AddLine(const char *line, uint32_t number, const netadr_t *sender) {
    if (!line) return true;
    bool open = false;
    for (const char *c = line; *c; c++) open ^= *c == '"';
    const size_t n = strlen(line);
    if (n + open + 1 >= CMD_BUFFER_SIZE) {  // not even into an empty buffer
        Com_Error(ER_ERROR, "Cmd_Add: String too long");
        return true;
    }
    // A quote that text queued before the line left open is closed, and its statement
    // ended, before the line: the quote keeps what it held, and the line stays its own
    // (and its sender's: the closing text parts it from the stretch before it).
    const bool openBefore = QuoteOpenAtEnd();
    const int32_t closing = openBefore ? 2 : 0;
    cmdOwner_t owner{};
    if (sender) owner.remote = true, owner.sender = *sender;
    if (!HasRoom(static_cast<size_t>(closing) + n + open) || !SpanRoom(owner, qcmd.length + closing)) return false;
    if (open && sender)
        Com_Error(ER_WARNING, "rcon: the line from %s has a quote that is not closed; it ends with the line",
                  Com_adrstr(sender));
    else if (open)
        Com_Error(ER_WARNING, "console: line %u has a quote that is not closed; it ends with the line", number);
    if (openBefore) {
        // The closing belongs to the text whose quote it closes.
        if (cmd_spanCount && cmd_spans[cmd_spanCount - 1].to == qcmd.length) cmd_spans[cmd_spanCount - 1].to += 2;
        Put("\"", 1);
        PutEnd();
    }
    const int32_t from = qcmd.length;
    Put(line, n);
    if (open) Put("\"", 1);
    PutEnd();
    MarkSpan(from, owner);
    return true;
}

bool Cmd_AddLine(const char *line, uint32_t number) { return AddLine(line, number, nullptr); }

bool Cmd_AddRemoteLine(const char *line, const netadr_t *sender) { return AddLine(line, 0, sender); }

// A variable takes one word: the words after it are said to be ignored, so that
// "sv_name My Server" is not taken for the name it looks like.  A secret's are not shown.
static void IgnoredWords(const cmdVar_t *v) {
    const int extra = qcmd.argc - 2;
    const char *const verb = extra == 1 ? "word after the value is" : "words after the value are";
    if (Cmd_IsSecretName(v->name)) {
        Com_Printf("%s: %d %s ignored (a value with blanks goes between double quotes)", v->name, extra, verb);
        return;
    }
    const char *const rest = Cmd_Args(2);
    Com_Printf("%s: %d %s ignored: \"%.60s%s\" (a value with blanks goes between double quotes)", v->name, extra, verb,
               rest, strlen(rest) > 60 ? "..." : "");
}

// A password's name and its value quoted into one word ("\"sv_password x\""): the name of
// nothing, shown as CMD_HIDDEN all the same.
static bool SecretWithItsValue(const char *word) { return strpbrk(word, " \t") && Cmd_IsSecretName(word); }

// Runs the statement whose words stand in the argument slots.  False when the rest
// of its segment must not run (a read-only variable was given a value).
static bool ExecuteStatement() {
    const char *word = qcmd.argv[0];
    if (const cmdFunction_t *f = FindFunction(word)) {
        if (!qcmd.allowCheats && (f->flags & CMD_CHEAT))
            Com_Error(ER_ERROR, "\"%s\" is cheat protected", f->name);
        else if (!qbase.serverRunning && (f->flags & CMD_SERVER))
            Com_Printf("You must be server to use \"%s\"", f->name);
        else if (!qbase.clientRunning && (f->flags & CMD_CLIENT))
            Com_Printf("Client must be initialized to use \"%s\"", f->name);
        else if (!qbase.clientRunning && (f->flags & CMD_RENDERER))
            Com_Printf("Renderer must be initialized to use \"%s\"", f->name);
        else if (f->handler) {
            f->handler();
            WO_ReportRefusedPages();  // a command that wanted thousands of pages says so once
        }
        return true;
    }
    if (cmdVar_t *v = Cmd_GetCVar(word)) {
        if (qcmd.argc == 1) {
            Cmd_PrintVar(v);
        } else if (v->flags & CMD_READONLY) {
            Com_Printf("\"%s\" is a read only variable", v->name);
            return false;
        } else {
            Cmd_SetCVar(v, qcmd.argv[1], 0);
            if (qcmd.argc > 2) IgnoredWords(v);
        }
        return true;
    }
    if (const cmdAlias_t *a = FindAlias(word)) {
        // Runs later in this same flush, after everything already queued.
        AppendText(a->text);
        return true;
    }
    Com_Printf("Unknown command \"%s\"", SecretWithItsValue(word) ? CMD_HIDDEN : word);
    return true;
}

static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Keeps the statement's text from start to end as written, without the blanks after it.
static void KeepStatement(const char *start, const char *end) {
    while (end > start && IsBlank(end[-1])) end--;
    const size_t n = static_cast<size_t>(end - start);  // a segment's part: within the buffer's size
    memcpy(qcmd.statement, start, n);
    qcmd.statement[n] = 0;
}

// Splits one segment into statements (a statement ends at a line break) and runs each.
static void ExecuteSegment(const char *segment) {
    const char *p = segment;
    for (;;) {
        const char *start = p;
        const char *first = Com_ParseSemi(&p, true);
        if (!first[0]) return;
        while (start < p && IsBlank(*start)) start++;
        bool cut = com_tokenCut;
        qcmd.argc = 0;
        qcmd.argEnd[qcmd.argc] = static_cast<int32_t>(p - start);
        qcmd.argLength[qcmd.argc] = static_cast<int32_t>(strlen(first));  // a token: under MAX_TOKEN_CHARS
        Com_strncpyz(qcmd.argv[qcmd.argc++], first, CMD_MAX_ARG_LEN);
        // Words past the slot table are dropped with the rest of their statement, so
        // that none of them can run as a command of its own.
        while (const char *w = Com_ParseSemiNullString(&p, false)) {
            cut |= com_tokenCut;
            if (qcmd.argc == CMD_MAX_ARGS) continue;
            qcmd.argEnd[qcmd.argc] = static_cast<int32_t>(p - start);
            qcmd.argLength[qcmd.argc] = static_cast<int32_t>(strlen(w));
            Com_strncpyz(qcmd.argv[qcmd.argc++], w, CMD_MAX_ARG_LEN);
        }
        // A word the parser had to cut would run as something the operator never wrote.
        if (cut) {
            Com_Error(ER_ERROR, "%s\"%s\": a word longer than %d characters; not run", NotRunAsWritten(),
                      qcmd.argv[0], MAX_TOKEN_CHARS - 1);
            SettingRefused(qcmd.argv[0]);
            continue;
        }
        KeepStatement(start, p);
        const int32_t outerAt = cmd_statementAt;
        cmd_statementAt = static_cast<int32_t>(start - segment);
        const bool goOn = ExecuteStatement();
        cmd_statementAt = outerAt;
        if (!goOn || cmd_againAt >= 0) return;  // the rest runs with the statement again
    }
}

static bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }
// True when the byte at c is the last of a line's end: a line feed, or a carriage
// return with none after it (a file with CR line ends).  The text ends in a zero.
static bool EndsLine(const char *c) { return *c == '\n' || (*c == '\r' && c[1] != '\n'); }

// Where the segment of text that starts at from ends: at the first ';' outside double
// quotes, or at limit; with lines, also at the first line end, quoted or not.  quoted
// carries the quote state from segment to segment.
static int32_t SegmentEnd(const char *text, int32_t from, int32_t limit, bool &quoted, bool lines) {
    int32_t end = from;
    for (; end < limit; end++) {
        if (text[end] == '"')
            quoted = !quoted;
        else if ((text[end] == ';' && !quoted) || (lines && IsLineEnd(text[end])))
            break;
    }
    return end;
}

// The first word of the statement text[from..end) into head (a copy of the statement's
// beginning, so that a text without its zero is never read past); the offset in text
// just after that word.
static int32_t FirstWord(const char *text, int32_t from, int32_t end, char (&head)[MAX_TOKEN_CHARS],
                         const char **word) {
    const int32_t n = end - from < MAX_TOKEN_CHARS ? end - from : MAX_TOKEN_CHARS - 1;
    memcpy(head, text + from, static_cast<size_t>(n));
    head[n] = 0;
    const char *p = head;
    *word = Com_ParseSemi(&p, true);
    return from + static_cast<int32_t>(p - head);
}

// Cmd_LineRefused of text[0..length); with part, the statement the text ends inside is
// left out: where it begins.
static int32_t RefuseStatements(const char *text, int32_t length, bool part) {
    bool quoted = false;
    for (int32_t from = 0; from < length;) {
        int32_t end = SegmentEnd(text, from, length, quoted, true);
        // A zero byte ends a statement as a line end does: the text is no string.
        if (const void *zero = memchr(text + from, 0, static_cast<size_t>(end - from))) {
            end = static_cast<int32_t>(static_cast<const char *>(zero) - text);
            quoted = false;
        }
        if (part && end == length) return from;
        char head[MAX_TOKEN_CHARS];
        const char *word;
        FirstWord(text, from, end, head, &word);
        SettingRefused(word);
        from = end + 1;
    }
    return length;
}

void Cmd_LineRefused(const char *text, int32_t length) { RefuseStatements(text, length, false); }

int32_t Cmd_LinePartRefused(const char *text, int32_t length) { return RefuseStatements(text, length, true); }

bool Cmd_IsSecretName(const char *name) {
    const cmdVar_t *var = Cmd_GetCVar(name);
    if (var && (var->flags & CMD_SECRET)) return true;
    char lower[CMD_MAX_NAME];
    Com_strncpyz(lower, name, sizeof lower);
    Com_StringToLower(lower);
    return strstr(lower, "password") != nullptr;
}

const char *Cmd_HideSecrets(const char *line) {
    static char shown[CMD_BUFFER_SIZE + 64];
    const int32_t length = static_cast<int32_t>(strnlen(line, CMD_BUFFER_SIZE));
    size_t at = 0;
    const auto put = [&at](const char *from, size_t n) {
        n = n < sizeof shown - 1 - at ? n : sizeof shown - 1 - at;
        memcpy(shown + at, from, n);
        at += n;
    };
    bool quoted = false;
    for (int32_t from = 0; from < length;) {
        const int32_t end = SegmentEnd(line, from, length, quoted, true);
        char head[MAX_TOKEN_CHARS];
        const char *word;
        const int32_t wordEnd = FirstWord(line, from, end, head, &word);
        const bool hide = Cmd_IsSecretName(word) && wordEnd < end && strspn(line + wordEnd, " \t") <
                          static_cast<size_t>(end - wordEnd);
        if (SecretWithItsValue(word)) {
            put(CMD_HIDDEN, strlen(CMD_HIDDEN));
        } else if (hide) {
            put(line + from, static_cast<size_t>(wordEnd - from));
            put(" " CMD_HIDDEN, strlen(CMD_HIDDEN) + 1);
        } else {
            put(line + from, static_cast<size_t>(end - from));
        }
        if (end < length) put(line + end, 1);
        from = end + 1;
    }
    shown[at] = 0;
    return shown;
}

// True when script s comes after the stretch of the buffer that begins at at, in the
// queue's order: it stands further on, or there and was queued no earlier than the
// script of serial after (scripts are listed in the order of their serials).
static bool ScriptAfter(const cmdScript_t *s, int32_t at, uint32_t after) {
    return s->at > at || (s->at == at && static_cast<int32_t>(s->serial - after) >= 0);
}

// The n bytes at at leave the buffer: what stands after them moves up.
static void CutBuffer(int32_t at, int32_t n) {
    memmove(qcmd.buffer + at, qcmd.buffer + at + n, static_cast<size_t>(qcmd.length - at - n + 1));
    memmove(cmd_textEnds + at, cmd_textEnds + at + n, static_cast<size_t>(qcmd.length - at - n));
    qcmd.length -= n;
    for (cmdScript_t *s = cmd_scripts; s; s = s->next)
        if (s->at > at) s->at = s->at - at > n ? s->at - n : at;
    const auto moved = [at, n](int32_t x) { return x <= at ? x : (x - at > n ? x - n : at); };
    int kept = 0;
    for (int i = 0; i < cmd_spanCount; i++) {
        cmdSpan_t span = cmd_spans[i];
        span.from = moved(span.from);
        span.to = moved(span.to);
        if (span.to > span.from) cmd_spans[kept++] = span;
    }
    cmd_spanCount = kept;
}

// text and a ';' go back into the buffer at at, for owner, before the scripts queued
// from the serial after on (ends: the ';' ends a text queued whole): false when the
// buffer, or its table of stretches, has no room for them.
static bool PutBack(const char *text, int32_t at, const cmdOwner_t &owner, uint32_t after, bool ends) {
    const int32_t n = static_cast<int32_t>(strlen(text)) + 1;
    int before = 0;  // stretches that end at or before at
    while (before < cmd_spanCount && cmd_spans[before].to <= at) before++;
    const bool joins = before && cmd_spans[before - 1].to == at && SameOwner(cmd_spans[before - 1].owner, owner);
    // The rest of its own text, still in its stretch, takes it in as well.
    const bool joinsNext = !joins && before < cmd_spanCount && cmd_spans[before].from == at &&
                           SameOwner(cmd_spans[before].owner, owner);
    if (qcmd.length + n >= CMD_BUFFER_SIZE || (Owned(owner) && !joins && !joinsNext && cmd_spanCount == CMD_MAX_SPANS))
        return false;
    memmove(qcmd.buffer + at + n, qcmd.buffer + at, static_cast<size_t>(qcmd.length - at) + 1);
    memmove(cmd_textEnds + at + n, cmd_textEnds + at, static_cast<size_t>(qcmd.length - at));
    memcpy(qcmd.buffer + at, text, static_cast<size_t>(n) - 1);
    memset(cmd_textEnds + at, 0, static_cast<size_t>(n) - 1);
    qcmd.buffer[at + n - 1] = ';';
    cmd_textEnds[at + n - 1] = ends;
    qcmd.length += n;
    cmd_spent = cmd_spent > n ? cmd_spent - n : 0;
    for (cmdScript_t *s = cmd_scripts; s; s = s->next)
        if (ScriptAfter(s, at, after)) s->at += n;
    for (int i = before; i < cmd_spanCount; i++) {
        if (cmd_spans[i].from >= at) cmd_spans[i].from += n;
        cmd_spans[i].to += n;
    }
    if (joins) {
        cmd_spans[before - 1].to += n;
    } else if (joinsNext) {
        cmd_spans[before].from = at;
    } else if (Owned(owner)) {
        memmove(cmd_spans + before + 1, cmd_spans + before, sizeof cmd_spans[0] * static_cast<size_t>(cmd_spanCount - before));
        cmd_spans[before] = {at, at + n, owner};
        cmd_spanCount++;
    }
    return true;
}

// Takes the segment of the buffer that begins at at into segment: up to the first ';'
// outside double quotes, or up to limit (where its owner's stretch, or the text before
// a script, ends).  It leaves the buffer before it runs.  True when it ends the text it
// was queued in (the rest of that text, if any, follows at at).
static bool TakeFromBuffer(char (&segment)[CMD_BUFFER_SIZE], int32_t at, int32_t limit) {
    bool quoted = false;
    const int32_t end = SegmentEnd(qcmd.buffer, at, limit, quoted, false);
    memcpy(segment, qcmd.buffer + at, static_cast<size_t>(end - at));
    segment[end - at] = 0;
    const bool ends = end == limit || cmd_textEnds[end];
    const int32_t used = end < limit ? end + 1 - at : end - at;
    CutBuffer(at, used);
    cmd_spent += used;
    return ends;
}

// Takes the script's next segment into segment; false when the script has run out.
// A segment too long for the buffer cannot run: it is reported and passed over.  A line
// of the file ends its statement as a typed line does, even inside a quote that the
// line never closed: that quote would otherwise take the lines after it along.
static bool TakeFromScript(cmdScript_t *s, char (&segment)[CMD_BUFFER_SIZE]) {
    bool quoted = false;
    while (s->position < s->length) {
        const int32_t end = SegmentEnd(s->text, s->position, s->length, quoted, true);
        const int32_t n = end - s->position;
        const int32_t from = s->position;
        const int32_t line = s->line;
        if (end == s->length || IsLineEnd(s->text[end])) {
            if (quoted && from >= s->taken) {
                ScriptDamaged(s->name);
                Com_Error(ER_WARNING, "exec \"%s\": line %d has a quote that is not closed; it ends with the line",
                          s->name, static_cast<int>(line));
            }
            quoted = false;
            if (end < s->length && EndsLine(s->text + end)) s->line++;
        }
        s->position = end < s->length ? end + 1 : end;
        if (s->position > s->taken) s->taken = s->position;
        if (n < CMD_BUFFER_SIZE) {
            s->segmentAt = from;
            s->segmentLine = line;
            memcpy(segment, s->text + from, static_cast<size_t>(n));
            segment[n] = 0;
            return true;
        }
        ScriptDamaged(s->name);
        Com_Error(ER_ERROR, "exec \"%s\": a command of %d characters is longer than the command buffer; not run",
                  s->name, static_cast<int>(n));
        Cmd_LineRefused(s->text + from, n);
    }
    // What a zero byte cut off is refused where it would have run.
    Cmd_LineRefused(s->text + s->length, s->notRun);
    s->notRun = 0;
    return false;
}

// What runs next in the queue's order, passing over what a waiting group owns: a
// script, or the stretch of the buffer from at up to limit, whose owner is owner.
struct cmdNext_t {
    cmdScript_t *script;
    int32_t at, limit;
    cmdOwner_t owner;
    uint32_t after;  // serial of the first script queued after the stretch
    bool ends;       // set once taken: the segment ended the text it was queued in
};

// False when nothing queued may run now.
static bool NextToRun(cmdNext_t &next) {
    int32_t pos = 0;
    int span = 0;
    for (cmdScript_t *s = cmd_scripts;; s = s->next) {
        const int32_t end = s && s->at < qcmd.length ? s->at : qcmd.length;
        const uint32_t after = s ? s->serial : cmd_scriptSerial + 1;
        while (pos < end) {
            while (span < cmd_spanCount && cmd_spans[span].to <= pos) span++;
            if (span < cmd_spanCount && cmd_spans[span].from <= pos) {
                const cmdSpan_t &owned = cmd_spans[span];
                if (Paused(owned.owner.group)) {
                    pos = owned.to;
                    continue;
                }
                next = {nullptr, pos, owned.to < end ? owned.to : end, owned.owner, after, true};
                return true;
            }
            const int32_t to = span < cmd_spanCount && cmd_spans[span].from < end ? cmd_spans[span].from : end;
            next = {nullptr, pos, to, cmdOwner_t{}, after, true};
            return true;
        }
        if (!s) return false;
        if (!Paused(s->group)) {
            next = {s, 0, 0, cmdOwner_t{s->remote, s->sender, s->group, false}, 0, true};
            return true;
        }
        if (pos < end) pos = end;
    }
}

// The text whose statement waits, put back at at in the group of owner, waits whole:
// the stretch of its group takes in the rest of that text, which follows it (nobody's,
// or its sender's stretch).
static void TakeRestOfText(int32_t at, const cmdOwner_t &owner) {
    int held = 0;
    while (held < cmd_spanCount && !(cmd_spans[held].from <= at && at < cmd_spans[held].to)) held++;
    if (held == cmd_spanCount || !SameOwner(cmd_spans[held].owner, owner)) return;
    cmdSpan_t &span = cmd_spans[held];
    cmdSpan_t *const rest = held + 1 < cmd_spanCount ? &cmd_spans[held + 1] : nullptr;
    int32_t limit = rest ? rest->from : qcmd.length;
    if (owner.remote) {
        const cmdOwner_t sender{true, owner.sender, 0, false};
        if (!rest || rest->from != span.to || !SameOwner(rest->owner, sender)) return;
        limit = rest->to;
    }
    int32_t end = span.to;
    while (end < limit && !cmd_textEnds[end]) end++;
    if (end == limit) return;
    span.to = end + 1;
    if (!owner.remote) return;
    rest->from = span.to;
    if (rest->to > rest->from) return;
    memmove(rest, rest + 1, sizeof cmd_spans[0] * static_cast<size_t>(cmd_spanCount - held - 2));
    cmd_spanCount--;
}

// The statement at offset at of segment, and the rest of the segment, go back where the
// segment came from (the script of that serial, or the buffer where it stood), to run
// first of it at the next flush; its group waits until then, and nothing else does.  A
// line of no group waits in the group of the lines of its sender that wait just before
// it, or in one of its own.  Back into a buffer without room for it, or into a script
// that ended meanwhile, it cannot go: a line says it is not run.
static void RunAgainLater(const char *segment, int32_t at, uint32_t serial, const cmdNext_t &from) {
    if (serial) {
        for (cmdScript_t *s = cmd_scripts; s; s = s->next) {
            if (s->serial != serial) continue;
            s->position = s->segmentAt + at;
            s->line = s->segmentLine;
            Pause(s->group);
            return;
        }
    } else {
        cmdOwner_t owner = from.owner;
        if (!owner.group) {
            int before = 0;
            while (before < cmd_spanCount && cmd_spans[before].to <= from.at) before++;
            const cmdSpan_t *const last = before ? &cmd_spans[before - 1] : nullptr;
            owner.lines = true;
            owner.group = last && last->to == from.at && last->owner.lines ? last->owner.group : 0;
            if (!owner.group || !SameOwner(last->owner, owner)) owner.group = NewSerial();
        }
        if (PutBack(segment + at, from.at, owner, from.after, from.ends)) {
            if (!from.ends && !from.owner.group) TakeRestOfText(from.at, owner);
            Pause(owner.group);
            return;
        }
        // Every stretch taken, it cannot wait in a group: it goes back in its place as
        // its sender's text alone, and the whole flush stops for this frame rather than
        // lose it or let the rest of its line run before it.
        if (PutBack(segment + at, from.at, cmdOwner_t{from.owner.remote, from.owner.sender, 0, false}, from.after,
                    from.ends)) {
            qcmd.wait = 1;
            return;
        }
    }
    Com_Error(ER_WARNING, "\"%s\" could not wait its turn in the command buffer; not run", segment + at);
}

bool Cmd_RunsFromScript() { return cmd_owner.group && !cmd_owner.lines; }

bool Cmd_RunAgain() {
    if (!cmd_flushDepth) return false;
    cmd_againAt = cmd_statementAt;
    return true;
}

// Each segment leaves the buffer (or its script) before it runs: a handler that
// flushes again (or appends) then meets only what has not run yet.
void Cmd_Flush() {
    if ((!qcmd.length && !cmd_scripts) || cmd_flushDepth >= CMD_MAX_FLUSH_DEPTH) return;
    qcmd.wait = 0;
    if (!cmd_flushDepth) cmd_pausedCount = 0;  // each flush tries the waiting groups again
    static_assert(CMD_BUFFER_SIZE <= 16384, "a segment is copied onto the stack");
    char segment[CMD_BUFFER_SIZE];
    cmd_flushDepth++;
    cmdNext_t next;
    while (!qcmd.wait && NextToRun(next)) {
        cmdScript_t *const from = next.script;
        if (!from) {
            next.ends = TakeFromBuffer(segment, next.at, next.limit);
        } else if (!TakeFromScript(from, segment)) {
            DropScript(from);
            continue;
        }
        const int32_t outer = cmd_scriptDepth;
        const char *const outerScript = cmd_runningScript;
        const cmdOwner_t outerOwner = cmd_owner;
        char script[CMD_MAX_ARG_LEN];  // a copy: a flush inside the segment may free the script
        if (from) Com_strncpyz(script, from->name, sizeof script);
        cmd_scriptDepth = from ? from->depth : 0;
        cmd_runningScript = from ? script : nullptr;
        cmd_owner = next.owner;
        const int32_t outerAgain = cmd_againAt;
        cmd_againAt = -1;
        const uint32_t serial = from ? from->serial : 0;
        ExecuteSegment(segment);
        if (cmd_againAt >= 0)
            RunAgainLater(segment, cmd_againAt, serial, next);
        else if (from)
            cmd_scriptSegmentsRun++;
        cmd_againAt = outerAgain;
        cmd_scriptDepth = outer;
        cmd_runningScript = outerScript;
        cmd_owner = outerOwner;
    }
    if (--cmd_flushDepth == 0) cmd_spent = 0;
}

// Lines of text from from to length that hold more than blanks.
static int LinesLeft(const char *text, int32_t from, int32_t length) {
    int lines = 0;
    bool filled = false;
    for (int32_t i = from; i < length; i++) {
        if (EndsLine(text + i)) {
            lines += filled;
            filled = false;
        } else if (!IsBlank(text[i])) {
            filled = true;
        }
    }
    return lines + filled;
}

void Cmd_Shutdown() {
    // What still waits never runs: the operator learns how much of each script, and how
    // many lines that waited their turn, are left.
    for (const cmdScript_t *s = cmd_scripts; s; s = s->next)
        if (const int left = LinesLeft(s->text, s->position, s->length))
            Com_Printf("exec \"%s\": %d line%s of it %s not run: the engine is shutting down", s->name, left,
                       left == 1 ? "" : "s", left == 1 ? "is" : "are");
    int waited = 0;
    for (int i = 0; i < cmd_spanCount; i++) {
        if (!cmd_spans[i].owner.lines) continue;
        for (int32_t at = cmd_spans[i].from; at < cmd_spans[i].to && at < qcmd.length; at++) waited += cmd_textEnds[at];
    }
    if (waited)
        Com_Printf("%d line%s that waited %s turn %s not run: the engine is shutting down", waited,
                   waited == 1 ? "" : "s", waited == 1 ? "its" : "their", waited == 1 ? "is" : "are");
    DropScripts();
}

bool Cmd_Waiting() { return qcmd.length > 0 || cmd_scripts; }

void Cmd_FlushScript(const char *name) {
    for (;;) {
        const uint64_t before = cmd_scriptSegmentsRun;
        Cmd_Flush();
        bool queued = false;
        for (const cmdScript_t *s = cmd_scripts; s; s = s->next) queued = queued || !strcmp(s->name, name);
        if (!queued || cmd_scriptSegmentsRun == before) return;
    }
}

// ---- commands of the buffer ----

static void Cmd_Wait_f() { qcmd.wait = 1; }

static void Cmd_Delete_f() {}

// Whole text of a script file (disk or packs), zero-terminated, or null; its size.
static char *ReadScript(const char *name, int32_t *size) {
    void *text = nullptr;
    *size = FS_ReadFile(name, &text);
    return *size < 0 ? nullptr : static_cast<char *>(text);
}

// Queues the file behind everything queued so far; it runs as the buffer drains.
static void Cmd_Exec_f() {
    if (Cmd_Argc() != 2) {
        Com_Printf("USAGE: exec <filename>");
        return;
    }
    // Cut to its word's slot, the name would run another file.
    if (!Cmd_TextFits(Cmd_ArgLength(1), CMD_MAX_WORD, "exec", "a file name", "nothing is run")) return;
    const char *name = Cmd_Argv(1);
    // Scripts that run each other would otherwise queue for ever.
    if (cmd_scriptDepth >= CMD_MAX_SCRIPT_DEPTH) {
        Com_Error(ER_ERROR, "exec \"%s\": scripts run from scripts more than %d deep; not run", name,
                  CMD_MAX_SCRIPT_DEPTH);
        return;
    }
    // Scripts that each run several others would otherwise multiply without bound.
    int queued = 0;
    for (const cmdScript_t *q = cmd_scripts; q; q = q->next) queued++;
    if (queued >= CMD_MAX_QUEUED_SCRIPTS) {
        Com_Error(ER_ERROR, "exec \"%s\": %d scripts are already waiting to run; not run", name, queued);
        return;
    }
    int32_t size = 0;
    char *text = ReadScript(name, &size);
    if (!text) {
        // One that is there (too large, another user's, a directory) holds lines nobody
        // ran: a file saved in its place would lose them.
        if (FS_LookFor(name, FS_ANYWHERE) != FS_NOT_THERE) {
            ScriptDamaged(name);
            Com_Error(ER_WARNING, "exec \"%s\": the file is there but could not be read (%s); nothing of it is run",
                      name, FS_LastFailure());
        } else {
            Com_Printf("Couldn't find file \"%s\"", name);
        }
        return;
    }
    Cmd_ExecText(name, text, size);
}

void Cmd_ExecText(const char *name, char *text, int32_t size) {
    size_t length = 0;
    int line = 1;
    for (const char *c = text; *c; c++, length++)
        if (EndsLine(c)) line++;
    if (length != static_cast<size_t>(size)) {
        ScriptDamaged(name);
        Com_Error(ER_WARNING, "exec \"%s\": a zero byte at %zu, on line %d, ends the script; the %d bytes from there on are not run",
                  name, length, line, size - static_cast<int32_t>(length));
    }
    cmdScript_t *s = length ? static_cast<cmdScript_t *>(Com_malloc(sizeof(cmdScript_t))) : nullptr;
    if (!s) {
        Cmd_LineRefused(text + length, size - static_cast<int32_t>(length));  // a file that begins with a zero byte
        FS_FreeFile(text);
        return;
    }
    *s = cmdScript_t{};
    s->text = text;
    s->length = static_cast<int32_t>(length);  // a file's size fits: FS_ReadFile refuses larger
    s->notRun = size - s->length;
    s->line = 1;
    s->at = qcmd.length;
    s->depth = cmd_scriptDepth + 1;
    s->serial = NewSerial();
    // A script queued by a group's statement waits with that group; any other begins one.
    s->group = cmd_owner.group ? cmd_owner.group : s->serial;
    Com_strncpyz(s->name, name, sizeof s->name);
    s->remote = cmd_owner.remote;
    s->sender = cmd_owner.sender;
    cmdScript_t **tail = &cmd_scripts;
    while (*tail) tail = &(*tail)->next;
    *tail = s;
}

static void Cmd_Alias_f() {
    if (Cmd_Argc() != 3) {
        Com_Printf("USAGE: alias <name> <cmds>");
        return;
    }
    if (SymbolExists(Cmd_Argv(1))) {
        Com_Printf("Symbol \"%s\" already exist", Cmd_Argv(1));
        return;
    }
    Cmd_CreateAlias(Cmd_Argv(1), Cmd_Argv(2), CMD_USERALIAS);
}

static void Cmd_Sleep_f() {
    if (Cmd_Argc() != 2) {
        Com_Printf("USAGE: sleep <ms>");
        return;
    }
    int ms = Com_atoi(Cmd_Argv(1));
    if (ms < 0) ms = 0;
    if (ms > CMD_MAX_SLEEP) ms = CMD_MAX_SLEEP;
    Sys_Sleep(ms);
}
