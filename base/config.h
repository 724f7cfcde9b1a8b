// The configuration's files: config.cfg, run at start and written at quit, and the files
// the settings go to beside it while it is kept as it is (not read whole, unreadable,
// edited while the engine ran).  config.cfg is a shared file (base/files_shared.h):
// engines take turns on it from the start's read to its note, and across a save.
#pragma once

constexpr const char *BASE_CONFIG = "config.cfg";  // run at start, written at shutdown
// Where the shutdown writes the settings instead while config.cfg is kept as it is (not
// read whole, unreadable, edited while the engine ran).
constexpr const char *BASE_CONFIG_BESIDE = "config.new.cfg";
// Where they go while config.new.cfg cannot take them either (a directory, another
// user's file).
constexpr const char *BASE_CONFIG_BESIDE_2 = "config.new.new.cfg";
// The files the settings may be in, each the place of the settings while the ones before
// it are kept: read in this order at start, the first that can take them written at quit.
constexpr const char *BASE_CONFIG_FILES[] = {BASE_CONFIG, BASE_CONFIG_BESIDE, BASE_CONFIG_BESIDE_2};

// Import phase: names config.cfg as a shared file; nothing is known of it yet.
void Base_ConfigImp();
// The start's part, in its turn on config.cfg: writes the standard configuration when
// config.cfg is missing, makes an empty autoexec.cfg when it is missing, then (unless
// -safe) runs config.cfg, notes what it held and reads the files beside it still in use.
void Base_ConfigRead();
// The quit's save: the settings to config.cfg, or beside it (with a warning) while it is
// kept as it is; settings that could not be saved make the end an error.
void Base_ConfigSave();
// Writes the configuration file (every saved variable, defaults too, with defaultsToo);
// false when it could not.
bool Base_DumpConfig(const char *path, bool defaultsToo = false);
