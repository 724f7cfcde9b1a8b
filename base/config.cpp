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

// Notes config.cfg as it is now, as what the engine knows of it; with asItIs, bytes caught
// in the middle of a rewrite too (a dump replaces them all the same).
static void NoteConfigOnDisk(bool asItIs = false) {
    void *text = nullptr;
    int32_t size = 0;
    if (FS_SharedRead(&base_configFile, &text, &size) == FS_SHARED_UNSETTLED && asItIs)
        FS_SharedNote(&base_configFile, text, size);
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
    // operator's word: in its turn, it replaces whatever config.cfg holds as it begins,
    // even a file emptied or left inside a line by a rewrite.  What lands while it is
    // written is the newer word, and is not lost: the dump is refused then.
    if (FS_SameFile(path, BASE_CONFIG)) {
        FS_SharedLock(&base_configFile);
        NoteConfigOnDisk(true);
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

// The files beside config.cfg, in the order they are read: config.new.cfg, and the second
// file an older engine used while config.new.cfg could not take the settings.  Each
// records the config.cfg it was saved beside, which tells whether config.cfg was written
// since (base/files_shared.h).
static constexpr const char *BASE_CONFIG_BESIDES[] = {BASE_CONFIG_BESIDE, BASE_CONFIG_OLDER_BESIDE};
static fsBeside_t base_configBeside[std::size(BASE_CONFIG_BESIDES)];
// This start ran the file whole: its settings are in force, and a save of them all makes
// it go.
static bool base_configBesideRead[std::size(BASE_CONFIG_BESIDES)];

// Looks at the files beside config.cfg, judged against what config.cfg holds now, and
// says which cannot be read: those are left as they are, neither read nor removed.
static void LookBesideConfig() {
    for (size_t i = 0; i < std::size(BASE_CONFIG_BESIDES); i++) {
        base_configBesideRead[i] = false;
        void *text = nullptr;
        int32_t size = 0;
        if (FS_BesideRead(&base_configBeside[i], &text, &size) == FS_BESIDE_UNREADABLE)
            Com_Error(ER_WARNING, "%s is there but could not be read (%s): it is left as it is, and the settings "
                      "in it are not in force", BASE_CONFIG_BESIDES[i], FS_SharedWhy(&base_configBeside[i].file));
        FS_FreeFile(text);
    }
}

// Runs the files beside config.cfg whose state is state, in order.
static void RunBesideConfig(int32_t state) {
    for (size_t i = 0; i < std::size(BASE_CONFIG_BESIDES); i++) {
        const char *name = BASE_CONFIG_BESIDES[i];
        if (base_configBeside[i].state != state) continue;
        if (state == FS_BESIDE_BEFORE)
            Com_Printf("Reading %s first, where the settings went while %s was kept as it was: %s was written "
                       "since, so its lines win where they speak and the saved settings stand where it is silent",
                       name, BASE_CONFIG, BASE_CONFIG);
        else
            Com_Printf("Reading %s too, where the settings went while %s was kept as it was", name, BASE_CONFIG);
        ExecFile(name);
        base_configBesideRead[i] = !Cmd_ScriptDamaged(name);
        if (!base_configBesideRead[i])
            Com_Error(ER_WARNING, "%s was not read whole either: it is kept until it is mended", name);
    }
}

// Once every setting is saved to into, the files beside config.cfg from the first'th on
// that this start ran whole are out of use: each goes, saying so, unless another engine
// saved there since it was read.
static void RetireBesideConfig(size_t first, const char *into) {
    for (size_t i = first; i < std::size(BASE_CONFIG_BESIDES); i++) {
        const char *name = BASE_CONFIG_BESIDES[i];
        if (!base_configBesideRead[i]) continue;
        const bool there = FS_LookFor(name, FS_DISK) != FS_NOT_THERE;
        const int32_t done = FS_BesideRetire(&base_configBeside[i]);
        if (done == FS_SHARED_SAVED && there)
            Com_Printf("Removed %s: the settings it held are in %s now", name, into);
        else if (done == FS_SHARED_MOVED)
            Com_Error(ER_WARNING, "%s is kept: it changed since this engine read it, so it holds settings that are "
                      "not in %s", name, into);
        else if (done == FS_SHARED_FAILED)
            Com_Error(ER_WARNING, "%s could not be removed (%s): the settings it held are in %s, and it is read "
                      "again at the next start", name, FS_SharedWhy(&base_configBeside[i].file), into);
    }
}

// Saves every setting, defaults too, to config.new.cfg beside the kept config.cfg, with
// the record of the config.cfg the engine knows; false, after saying why, when it could not.
static bool SaveBesideConfig() {
    fsBeside_t *beside = &base_configBeside[0];
    for (int tries = 1;; tries++) {
        FILE *f = FS_BesideOpen(beside);
        if (!f) {
            Com_Error(ER_WARNING, "The settings are not saved: %s %s (%s)", BASE_CONFIG_BESIDE,
                      beside->state == FS_BESIDE_UNREADABLE ? "is there but could not be read"
                                                            : "could not be opened for writing",
                      FS_SharedWhy(&beside->file));
            return false;
        }
        WriteConfig(f, true);
        const int32_t done = FS_BesideClose(beside, f);
        if (done == FS_SHARED_SAVED) {
            Com_Printf("Dumped cmds and bindings to \"%s\"", BASE_CONFIG_BESIDE);
            return true;
        }
        if (done == FS_SHARED_FAILED || tries >= 2) {
            Com_Error(ER_WARNING, "The settings are not saved: %s could not be written (%s)", BASE_CONFIG_BESIDE,
                      done == FS_SHARED_FAILED ? FS_SharedWhy(&beside->file) : "it kept changing");
            return false;
        }
        // Another engine saved its settings there since this one read it: a whole dump
        // each, and this quit's is the latest.
        Com_Error(ER_WARNING, "%s changed since this engine read it: the settings another engine saved there are "
                  "replaced by this engine's", BASE_CONFIG_BESIDE);
        void *text = nullptr;
        int32_t size = 0;
        FS_BesideRead(beside, &text, &size);
        FS_FreeFile(text);
    }
}

void Base_ConfigImp() {
    FS_SharedInit(&base_configFile, BASE_CONFIG);
    for (size_t i = 0; i < std::size(BASE_CONFIG_BESIDES); i++)
        FS_BesideInit(&base_configBeside[i], &base_configFile, BASE_CONFIG_BESIDES[i]);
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
    if (!Base_GetParam("-safe")) {
        // What config.cfg holds decides where each file beside it is read: before it when
        // config.cfg was written since that file was saved, else after it.
        NoteConfigOnDisk();
        LookBesideConfig();
        RunBesideConfig(FS_BESIDE_BEFORE);
        ExecFile(BASE_CONFIG);
        if (Cmd_ScriptDamaged(BASE_CONFIG)) {
            if (base_configBeside[0].state == FS_BESIDE_UNREADABLE)
                Com_Error(ER_WARNING, "%s %s: it is kept as it is, and the settings cannot be saved beside it, as "
                          "\"%s\" could not be read", BASE_CONFIG, ConfigKeptWhy(), BASE_CONFIG_BESIDE);
            else
                Com_Error(ER_WARNING, "%s %s: it is kept as it is, and the settings will be saved to \"%s\"",
                          BASE_CONFIG, ConfigKeptWhy(), BASE_CONFIG_BESIDE);
        }
        RunBesideConfig(FS_BESIDE_AFTER);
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
// holds, so either is kept and every setting, those put back to their defaults too,
// goes beside it: else config.cfg's own value of such a setting would come back.  Once
// they are all in one file, the files beside that this start read go.  Settings that
// could not be saved make the end an error for whoever started the engine.
void Base_ConfigSave() {
    // Engines on one folder take turns: one that waited finds the other's save as an edit.
    const bool turn = FS_SharedLock(&base_configFile);
    const char *kept = turn ? ConfigKeptWhy() : "is held by another engine past the wait for its turn";
    bool saved = false;
    if (!kept) {
        // A file beside that stays (unread, or not read whole) is read before config.cfg
        // next time: config.cfg then speaks of every setting, so none of its comes back.
        bool staying = false;
        for (size_t i = 0; i < std::size(BASE_CONFIG_BESIDES); i++)
            staying = staying || (base_configBeside[i].state != FS_BESIDE_NONE && !base_configBesideRead[i]);
        const int32_t done = DumpOverConfig(BASE_CONFIG, staying);
        saved = done == FS_SHARED_SAVED;
        if (saved) RetireBesideConfig(0, BASE_CONFIG);
        // What landed while it was written is the newer word.
        if (done == FS_SHARED_MOVED) kept = "was changed while the settings were being saved";
    }
    if (kept) {
        Com_Error(ER_WARNING, "%s %s: it is kept as it is, and the settings are saved to \"%s\"", BASE_CONFIG, kept,
                  BASE_CONFIG_BESIDE);
        saved = SaveBesideConfig();
        if (saved) RetireBesideConfig(1, BASE_CONFIG_BESIDE);
    }
    FS_SharedUnlock(&base_configFile);
    if (!saved) Sys_SetExitFailure();
}
