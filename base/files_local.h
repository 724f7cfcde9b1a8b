// What the file system's own files share and no caller sees: the open-file slots, disk
// opens, the pack list's release and the console's colour keys.  The contract is
// base/files.h and base/files_shared.h.
#pragma once

#include <cerrno>
#include <cstdio>

#include "base/files.h"

struct stat;

// Colour keys of the console texts.
#define FS_C8 "\xA4" "08"
#define FS_C0 "\xA4" "00"

// The slot that holds an open stream.
fsOpenFile_t *FS_FindOpenFile(FILE *stream);
// Frees a slot whose stream is closed, or taken over by the caller.
void FS_ClearSlot(fsOpenFile_t *slot);
// Opens a disk file with a stdio mode ("r", "a", "+"), as FS_OpenPlain does: only a plain
// file, never waiting on what is there.
FILE *FS_OpenDisk(const char *path, const char *mode);
// Opens a disk name (open's flags; O_CREAT makes it 0666) without blocking, whatever is
// there: a FIFO or a device would block the open, and with it the whole engine, for as
// long as no one is at the other end; what is no file is looked at, never opened.  Only
// a plain file (or a link to one, unless O_NOFOLLOW) is taken: its
// descriptor, blocking again, with its identity in *st when st is not null.  -1 with the
// reason in errno otherwise: the system's, EISDIR for a directory, or one that
// FS_WhyWords says names what was found.
int FS_OpenPlain(const char *path, int flags, struct stat *st = nullptr);
// Frees every loaded pack and its entries.
void FS_FreePacks();

// Whether a failed open's errno means that nothing is at the path; any other reason
// (no permission, a directory, a loop of links, ...) leaves something there unread.
inline bool FS_NothingThere(int why) { return why == ENOENT || why == ENOTDIR; }
