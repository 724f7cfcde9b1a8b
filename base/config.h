// The configuration's files: config.cfg, run at start and written at quit, and the files
// the settings go to beside it while it is kept as it is (not read whole, unreadable,
// edited while the engine ran).  config.cfg is a shared file (base/files_shared.h):
// engines take turns on it from the start's read to its note, and across a save.
#pragma once

constexpr const char *BASE_CONFIG = "config.cfg";  // run at start, written at shutdown
// Where the shutdown writes the settings instead while config.cfg is kept as it is (not
// read whole, unreadable, edited while the engine ran): every setting, defaults too,
// after a record of the config.cfg it was saved beside (base/files_shared.h).
constexpr const char *BASE_CONFIG_BESIDE = "config.new.cfg";
// Where an older engine saved them while config.new.cfg could not take them: read after
// config.new.cfg when it is there, never written, removed once its settings are saved.
constexpr const char *BASE_CONFIG_OLDER_BESIDE = "config.new.new.cfg";

// Import phase: names config.cfg as a shared file; nothing is known of it yet.
void Base_ConfigImp();
// The start's part, in its turn on config.cfg: writes the standard configuration when
// config.cfg is missing, makes an empty autoexec.cfg when it is missing, then (unless
// -safe) runs config.cfg and the files beside it, in the order their records give.
void Base_ConfigRead();
// The quit's save: the settings to config.cfg, or beside it (with a warning) while it is
// kept as it is; settings that could not be saved make the end an error.
void Base_ConfigSave();
// Writes the configuration file (every saved variable, defaults too, with defaultsToo);
// false when it could not.
bool Base_DumpConfig(const char *path, bool defaultsToo = false);
