// The configuration's files: config.cfg, run at start and saved at quit by the setting,
// and config.new.cfg, which takes the settings changed here only while config.cfg cannot
// be read or replaced.  config.cfg is a shared file (base/files_shared.h): engines take
// turns on it from the start's read to its note, and across a save.
#pragma once

constexpr const char *BASE_CONFIG = "config.cfg";  // run at start, saved into at shutdown
// Where the shutdown saves the settings changed here while config.cfg cannot be read or
// replaced: each after comment lines holding what config.cfg said of it then.  An older
// engine's whole dump found there is read too, where config.cfg is silent.
constexpr const char *BASE_CONFIG_BESIDE = "config.new.cfg";
// Where an older engine saved them while config.new.cfg could not take them: read after
// config.new.cfg where config.cfg is silent, never written, removed once they are saved.
constexpr const char *BASE_CONFIG_OLDER_BESIDE = "config.new.new.cfg";

// Import phase: names config.cfg and the files beside it; nothing is known of them yet.
void Base_ConfigImp();
// The start's part, in its turn on config.cfg: writes the standard configuration when
// config.cfg is missing, makes an empty autoexec.cfg when it is missing, then (unless
// -safe) runs config.cfg, notes what it gave each setting, and puts in force what the
// files beside it hold that config.cfg has not overtaken.
void Base_ConfigRead();
// The quit's save: each setting changed since the read into its own line of config.cfg
// as it stands (every other line kept), or beside it while it cannot be read or replaced;
// settings that could not be saved make the end an error.  A quit during the read saves
// nothing.
void Base_ConfigSave();
// Writes the whole configuration file; false when it could not.
bool Base_DumpConfig(const char *path);
