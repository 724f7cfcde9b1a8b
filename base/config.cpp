// The configuration's files: config.cfg, read at start and saved at quit, shared with
// editors and other engines on the folder, and the files the settings go to beside it
// while it is kept as it is.
#include "base/config.h"

#include <cstring>
#include <iterator>

#include "base/base.h"
#include "base/cmd.h"
#include "base/files.h"
#include "base/files_shared.h"
#include "base/module.h"
#include "base/sys.h"
#include "common/com_string.h"
#include "common/common.h"

// Runs a configuration file at once, as a console line of its own.
static void ExecFile(const char *name) {
    Cmd_Add(va("exec %s", name));
    Cmd_Flush();
}

// config.cfg, shared with editors and other engines on the folder, and what the engine
// last read or wrote of it: a quit that finds it otherwise takes it for the operator's
// edit.  Engines take turns on it from the start's read to its note, and across a save.
static fsShared_t base_configFile;

// The engine put its own dump in config.cfg's place since start: it holds every line the
// engine knows, so a damage found at start is mended.
static bool base_configRewritten;

// Notes config.cfg as it is now, as what the engine knows of it.
static void NoteConfigOnDisk() {
    void *text = nullptr;
    int32_t size = 0;
    FS_SharedRead(&base_configFile, &text, &size);
    FS_FreeFile(text);
}

// Whether config.cfg is there and holds other bytes than the engine last read or wrote:
// one that is gone is no newer word, and the quit writes the settings to it anew.
static bool ConfigEditedOnDisk() {
    if (FS_LookFor(BASE_CONFIG, FS_DISK) != FS_NOT_THERE) return FS_SharedChanged(&base_configFile);
    FS_SharedNote(&base_configFile, nullptr, -1);  // a save's last look then finds it still gone
    return false;
}

// Writes the configuration to an open stream.
static void WriteConfig(FILE *f, bool defaultsToo) {
    fprintf(f, "\n");
    fprintf(f, "// hollowmere config file\n");
    fprintf(f, "// engine version %s\n", BASE_VERSION);
    fprintf(f, "// config created %s\n", base_startTime_string);
    Cmd_DumpCmds(f, defaultsToo);
    IN_DumpKeyBindings(f);
    Call_CG_DumpServers(f);
}

// Writes the configuration over config.cfg (named so in the messages), holding the
// turn: an fsSharedSave_t.  It takes the old one's place only when all of it reached the
// disk and config.cfg still holds, right before, what the engine knows; a failure is
// said here, MOVED is the caller's to say.
static int32_t DumpOverConfig(const char *named, bool defaultsToo) {
    FILE *f = FS_fopen(BASE_CONFIG, "wt+");
    if (!f) {
        Com_Error(ER_ERROR, "Couldn't open file \"%s\" (%s)", named, FS_LastFailure());
        return FS_SHARED_FAILED;
    }
    WriteConfig(f, defaultsToo);
    const int32_t saved = FS_SharedClose(&base_configFile, f);
    if (saved == FS_SHARED_FAILED)
        Com_Error(ER_ERROR, "Couldn't write file \"%s\" (%s): the file on disk is left as it was", named,
                  FS_SharedWhy(&base_configFile));
    else if (saved == FS_SHARED_SAVED)
        Com_Printf("Dumped cmds and bindings to \"%s\"", named);
    return saved;
}

bool Base_DumpConfig(const char *path, bool defaultsToo) {
    // However the path is written (./config.cfg, a link), a dump to config.cfg is the
    // engine's own write, no edit: it replaces what is there now, in its turn, and what
    // lands while it is written is not lost.
    if (FS_SameFile(path, BASE_CONFIG)) {
        FS_SharedLock(&base_configFile);
        NoteConfigOnDisk();
        const int32_t saved = DumpOverConfig(path, defaultsToo);
        base_configRewritten = base_configRewritten || saved == FS_SHARED_SAVED;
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
    WriteConfig(f, defaultsToo);
    // The file takes the old one's place only when all of it reached the disk; the
    // files layer says so when it did not.
    if (!FS_fclose(f)) return false;
    if (FS_SameFile(path, BASE_CONFIG)) {  // made config.cfg anew
        NoteConfigOnDisk();
        base_configRewritten = true;
    }
    Com_Printf("Dumped cmds and bindings to \"%s\"", path);
    return true;
}

// Whether a file beside config.cfg passes the settings on rather than taking them: one
// that cannot be read or replaced (a directory, another user's file) is kept as it is.
static bool BesideKept(const char *name) {
    return FS_LookFor(name, FS_DISK) == FS_UNREADABLE || !FS_CanReplace(name);
}

// The file of BASE_CONFIG_FILES the settings go to while config.cfg is kept: the first
// beside it that can take them; BASE_CONFIG_BESIDE when none can (its write then fails
// and says why).
static const char *ConfigBeside() {
    for (size_t i = 1; i < std::size(BASE_CONFIG_FILES); i++)
        if (!BesideKept(BASE_CONFIG_FILES[i])) return BASE_CONFIG_FILES[i];
    return BASE_CONFIG_BESIDE;
}

// Why config.cfg is kept as it is, or null when it is not: it cannot be read (made
// another user's, a directory), it was not read whole (and no dumpConfig has put the
// engine's settings in its place since), or it was edited while the engine ran (the
// operator's newer word).
static const char *ConfigKeptWhy() {
    static char why[256];
    if (FS_LookFor(BASE_CONFIG, FS_DISK) == FS_UNREADABLE) {
        Com_sprintf(why, sizeof why, "cannot be read (%s)", FS_LastFailure());
        return why;
    }
    if (Cmd_ScriptDamaged(BASE_CONFIG) && !base_configRewritten) return "was not read whole";
    return ConfigEditedOnDisk() ? "was changed since the engine read or wrote it" : nullptr;
}

// The files beside config.cfg that this start read: their settings are in force.
static bool base_configBesideRead[std::size(BASE_CONFIG_FILES)];

// While config.cfg is kept as it is, the settings are saved beside it: what a run saved
// there is read after config.cfg, so that the next quit saves it again rather than
// overwriting it with what config.cfg alone gives.  A file beside is in use only while
// config.cfg is kept and it was written after config.cfg (or config.cfg cannot be read
// at all): once config.cfg is written again (by the operator, or by a quit that read it
// whole) that is the newer word, and an older file beside it is out of use for good.  Such a file is removed, saying so,
// or else a later damage of config.cfg would run its old settings over newer ones.
static void ReadConfigBeside() {
    const bool damaged = Cmd_ScriptDamaged(BASE_CONFIG);
    if (damaged)
        Com_Error(ER_WARNING, "%s %s: it is kept as it is, and the settings will be saved to \"%s\"", BASE_CONFIG,
                  ConfigKeptWhy(), ConfigBeside());
    bool kept = damaged;  // every file read so far is kept as it is: the next one in use is read
    const char *last = BASE_CONFIG;  // the last file read
    // A config.cfg written since that cannot be read says nothing the engine can take: the
    // settings beside it are the latest it can, and removing them would start on none.
    const bool unreadable = FS_LookFor(BASE_CONFIG, FS_DISK) == FS_UNREADABLE;
    for (size_t i = 1; i < std::size(BASE_CONFIG_FILES); i++) {
        const char *name = BASE_CONFIG_FILES[i];
        if (FS_LookFor(name, FS_DISK) == FS_NOT_THERE) continue;
        if (!unreadable && !FS_WrittenAfter(name, BASE_CONFIG)) {
            if (FS_RemoveFile(name))
                Com_Printf("Removed %s: it was saved before %s was last written, so its settings are out of use", name,
                           BASE_CONFIG);
            else
                Com_Error(ER_WARNING, "%s is not read: it was saved before %s was last written, so its settings are "
                          "out of use, but it could not be removed (%s)", name, BASE_CONFIG, FS_LastFailure());
            continue;
        }
        if (!kept) {
            if (!damaged)
                Com_Printf("%s is not read, as %s was read whole; settings saved there while %s was kept as it was "
                           "are in force only once they are in %s", name, BASE_CONFIG, BASE_CONFIG, BASE_CONFIG);
            else
                Com_Printf("%s is not read, as the settings are in %s", name, last);
            continue;
        }
        Com_Printf("Reading %s too, where the settings went while %s was kept as it was", name, BASE_CONFIG);
        ExecFile(name);
        base_configBesideRead[i] = true;
        last = name;
        kept = BesideKept(name);
        if (Cmd_ScriptDamaged(name) && !kept)
            Com_Error(ER_WARNING, "%s was not read whole either: what it holds beyond what was read is not saved again",
                      name);
    }
}

// Once the settings are saved to a file beside config.cfg, the files after it that this
// start read are out of use: what they held is in that file now.
static void RetireConfigBesideAfter(const char *file) {
    bool after = false;
    for (size_t i = 1; i < std::size(BASE_CONFIG_FILES); i++) {
        const char *name = BASE_CONFIG_FILES[i];
        if (after && base_configBesideRead[i] && FS_LookFor(name, FS_DISK) != FS_NOT_THERE && FS_RemoveFile(name))
            Com_Printf("Removed %s: the settings it held are in %s now", name, file);
        after = after || !Com_strcmp(name, file);
    }
}

void Base_ConfigImp() { FS_SharedInit(&base_configFile, BASE_CONFIG); }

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
    if (!Base_GetParam("-safe")) {
        ExecFile(BASE_CONFIG);
        NoteConfigOnDisk();
        ReadConfigBeside();
        FS_SharedUnlock(&base_configFile);
    } else {
        FS_SharedUnlock(&base_configFile);
        // Said at once: settings changed in this session will not be kept, and the operator
        // should not find that out at the end.
        Com_Printf("-safe: %s is neither read now nor saved at the end", BASE_CONFIG);
    }
}

// Writes the settings to config.cfg; a config.cfg that was not read whole holds lines
// the engine never saw, and one edited while the engine ran is newer than what it
// holds, so either is kept and the settings go beside it.  A start that finds config.cfg
// not read whole reads that file after it, so it holds every setting, those put back to
// their defaults too: else config.cfg's own value of such a setting would come back.
// Settings that could not be saved make the end an error for whoever started the engine.
void Base_ConfigSave() {
    // Engines on one folder take turns: one that waited finds the other's save as an edit.
    const bool turn = FS_SharedLock(&base_configFile);
    const char *kept = turn ? ConfigKeptWhy() : "is held by another engine past the wait for its turn";
    bool saved = false;
    if (!kept) {
        const int32_t done = DumpOverConfig(BASE_CONFIG, false);
        saved = done == FS_SHARED_SAVED;
        // What landed while it was written is the newer word.
        if (done == FS_SHARED_MOVED) kept = "was changed while the settings were being saved";
    }
    if (kept) {
        const char *const file = ConfigBeside();
        Com_Error(ER_WARNING, "%s %s: it is kept as it is, and the settings are saved to \"%s\"", BASE_CONFIG, kept,
                  file);
        saved = Base_DumpConfig(file, true);
        if (saved) RetireConfigBesideAfter(file);
    }
    FS_SharedUnlock(&base_configFile);
    if (!saved) Sys_SetExitFailure();
}
