// What the file system's own files share and no caller sees: the open-file slots, disk
// opens, the pack list's release and the console's colour keys.  The contract is
// base/files.h and base/files_shared.h.
#pragma once

#include <cerrno>
#include <cstdio>

#include "base/files.h"

// Colour keys of the console texts.
#define FS_C8 "\xA4" "08"
#define FS_C0 "\xA4" "00"

// The slot that holds an open stream.
fsOpenFile_t *FS_FindOpenFile(FILE *stream);
// Frees a slot whose stream is closed, or taken over by the caller.
void FS_ClearSlot(fsOpenFile_t *slot);
// Opens a disk file; a directory or device is no file and is not opened.
FILE *FS_OpenDisk(const char *path, const char *mode);
// Frees every loaded pack and its entries.
void FS_FreePacks();

// Whether a failed open's errno means that nothing is at the path; any other reason
// (no permission, a directory, a loop of links, ...) leaves something there unread.
inline bool FS_NothingThere(int why) { return why == ENOENT || why == ENOTDIR; }
