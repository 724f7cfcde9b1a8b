// File system: every file the engine and the game module read or write.
//
// Files live under one base directory, as plain files on disk or as entries of pack
// files: ZIP archives whose entries are all stored uncompressed.  Reading looks on
// disk first, then in the packs, the last loaded pack first; in pure mode only a few
// kinds of file may come from disk.  An open file holds one of a fixed number of
// slots, and the handle callers get is the slot's stdio stream.
//
// Pack files come from outside: every offset and size in them is checked against
// the file's real size, and a damaged pack is refused whole, naming the file, while
// the other packs and the loose files stay usable.
#pragma once

#include <cstdint>
#include <cstdio>

#include "common/common.h"

constexpr int FS_MAX_OPEN_FILES = 24;     // slots
constexpr int FS_MAX_BASE_PATH = 2048;    // base path, with its zero
constexpr int FS_MAX_PATH = 256;          // pack paths, entry names and slot paths, with zero
constexpr int FS_MAX_ENTRY_NAME = 254;    // characters of an entry name inside a pack
constexpr int FS_MAX_FULL_PATH = 4096;    // base path and relative path together, with zero
constexpr int FS_PACK_BATCH = 100;        // numbers tried by FS_LoadPackBatch: 0 to 99
constexpr int FS_EXTRA_25K = 25000;       // zero bytes behind the data of FS_ReadFile25K
constexpr int FS_CHECKSUM_CHUNK = 1048576;  // bytes per CRC of FS_FileCheckSum

// Where an open may look.
enum fsWhere_t : int {
    FS_DISK = 1,
    FS_PACKS = 2,
    FS_ANYWHERE = FS_DISK | FS_PACKS,
};

// Reason of the last failed open.
enum fsOpenError_t : int32_t {
    FS_ERR_NONE = 0,      // none, or not found
    FS_ERR_BAD_PATH = 1,  // the path holds ".." or "::"
    FS_ERR_WRITE = 2,     // could not be opened for writing
    FS_ERR_PURE = 3,      // on disk, but pure mode refuses it
    FS_ERR_UNREADABLE = 4,  // there, but could not be opened for reading
};

// What a look for a file finds (FS_LookFor).
enum fsFound_t : int32_t {
    FS_NOT_THERE = 0,   // nothing at the path, on disk or in a pack
    FS_READABLE = 1,    // a file that a read opens
    FS_UNREADABLE = 2,  // something on disk at the path that a read cannot open as a file
                        // (another user's, a directory, ...): FS_LastFailure says why
};

// Origins of FS_fseek.
enum fsOrigin_t : int {
    FS_SEEK_SET = 0,
    FS_SEEK_CUR = 1,
    FS_SEEK_END = 2,
};

struct fsPack_t;

// One stored entry of a pack.
struct fsPackFile_t {
    fsPackFile_t *next;       // the entry stored before this one
    char name[FS_MAX_PATH];   // as stored in the archive
    uint32_t nameHash;        // Com_GetNoobHash of the name
    uint32_t dataOffset;      // byte position of the data in the pack file
    uint32_t size;            // bytes of data, 1 to INT32_MAX
    uint32_t crc;             // CRC-32 from the local header
    uint8_t opened;           // set the first time the entry is opened
    fsPack_t *pack;           // owner
};

// One loaded pack file.
struct fsPack_t {
    fsPack_t *next;           // the pack loaded before this one
    char path[FS_MAX_PATH];   // relative to the working directory
    uint32_t fileSize;
    uint32_t checksum;        // XOR of the entries' CRC-32 values
    int32_t entryCount;
    fsPackFile_t *entries;    // the last entry of the file first
};

// One open-file slot.
struct fsOpenFile_t {
    uint8_t inUse;
    char path[FS_MAX_PATH];   // the full disk path (cut), or the entry name
    FILE *stream;             // also the caller's handle
    fsPackFile_t *entry;      // null for a disk file
    char replaces[FS_MAX_FULL_PATH];  // the file a stream opened for writing replaces when closed; "" else
};

// The file system's state.
struct fs_t {
    uint8_t initialised;
    uint8_t pure;
    char basePath[FS_MAX_BASE_PATH];  // '/' separators, trailing '/'
    int32_t packCount;
    fsPack_t *packs;                  // the last loaded first
    int32_t watermark;                // most slots ever open at once
    int32_t openCount;
    fsOpenFile_t slots[FS_MAX_OPEN_FILES];
};

extern fs_t fs;

// ---- life cycle ----

// Clears the state, changes into baseDir when given and takes the working
// directory as the base path.
void FS_StartUp(const char *baseDir);
// Declares the console commands packlist, packinfo and openfilelist.
void FS_Imp();
// Nothing to do: FS_StartUp has done it all.
void FS_Init();
// Frees every pack; disk files stay open, pack entries are closed with their packs.
void FS_Shutdown();

// Pure mode: only the kinds of file a server cannot check come from disk.
void FS_SetPure(uint8_t pure);
uint8_t FS_GetPure();
// The fsOpenError_t of the last failed open.
int32_t FS_GetLastFOpenError();
// Why the last open, or close of a replaced file, that failed did, in words: the
// system's reason taken at the call that failed, or what the file system refused
// without asking the system.
const char *FS_LastFailure();

// ---- packs ----

// Loads name.pack, name1.pack ... name99.pack that exist and XORs each pack's
// checksum into the engine's data-pack checksum; a pack already loaded is skipped,
// a damaged one is refused and the walk goes on.  1 when every pack found loaded.
uint8_t FS_LoadPackBatch(const char *name);

// ---- opening, closing, whole files ----

// Opens a path relative to the base directory; where is fsWhere_t; force reads from
// disk even in pure mode.  Writes ("w" or "a" in mode) always go to disk.  A disk file
// that is there but cannot be read is not passed over for a pack's entry.  The stream,
// or null with the reason in FS_GetLastFOpenError and FS_LastFailure.
FILE *FS_fopen2(const char *path, const char *mode, int where, uint8_t force);
// FS_fopen2 anywhere, pure mode respected.
FILE *FS_fopen(const char *path, const char *mode);
// Frees the slot and closes the stream.  A file opened with "w" is written under a
// temporary name beside it and takes the file's place only here, once every byte is on
// the disk; when that fails the file is left as it was and the error names it.  False
// then, or when the stream was no open file.
bool FS_fclose(FILE *stream);
// FS_fclose; without keep a file opened with "w" is dropped and the old one stays.
bool FS_fcloseKeeping(FILE *stream, bool keep);

// Looks for a file where a read would, pure mode aside, and tells a file that is not
// there from one that is there but cannot be read.  A disk file that cannot be read
// hides a pack's entry of the same name, as a readable one does.
fsFound_t FS_LookFor(const char *path, int where);
// Reads a whole file into a new buffer with extra + 1 zero bytes behind the data and
// returns its size; -1 when it cannot be read (*out is then null, FS_LastFailure says
// why).  A null out only tests existence, pure mode aside: 1 when something is there,
// even what cannot be read (FS_LookFor tells which), 0 not.  Pack entries are checked
// against their CRC-32.
int32_t FS_ReadFile2(const char *path, void **out, int32_t extra, int where);
// FS_ReadFile2 anywhere, with no extra bytes.
int32_t FS_ReadFile(const char *path, void **out);
// FS_ReadFile2 anywhere, with FS_EXTRA_25K extra zero bytes.
int32_t FS_ReadFile25K(const char *path, void **out);
// Frees a buffer of FS_ReadFile2; null is ignored.
void FS_FreeFile(void *buffer);
// Writes size bytes to a disk file, replacing it whole; the count written, -1 when it
// cannot be opened or its bytes could not all reach the disk (the old file stays then).
int32_t FS_WriteFile(const char *path, int32_t size, const void *data);
// Copies a file whole to a disk file; 1 when every byte was written.
uint8_t FS_CopyFile(const char *destination, const char *source);
// Removes a disk file, the path taken as given.
void FS_DeleteFile(const char *path);

// ---- disk files as files (paths relative to the base directory) ----

// Whether both paths name one disk file (the same file, however each is written).
bool FS_SameFile(const char *a, const char *b);
// Whether disk file a was last written after disk file b; a file that is not there was
// written before any.
bool FS_WrittenAfter(const char *a, const char *b);
// Whether a file written to path could take its place: the path is free or a plain file
// that may be written, in a folder that may be written.  FS_LastFailure says why not.
bool FS_CanReplace(const char *path);
// Removes a plain disk file; false (FS_LastFailure says why) when it could not.
bool FS_RemoveFile(const char *path);

// ---- streams ----

// Reads up to count bytes; a pack entry's read stops at the entry's end.
int32_t FS_Read(void *destination, int32_t count, FILE *stream);
// Writes count bytes; the count written.
int32_t FS_Write(const void *source, int32_t count, FILE *stream);
// Writes the text without its zero.
int32_t FS_WriteString(const char *text, FILE *stream);
// Little-endian values; missing bytes read as 0.
int32_t FS_ReadLong(FILE *stream);
int16_t FS_ReadShort(FILE *stream);
uint8_t FS_ReadByte(FILE *stream);
// The same on any stream, with no slot bookkeeping.
int32_t FS_ReadNaked(void *destination, int32_t count, FILE *stream);
int32_t FS_ReadLongNaked(FILE *stream);
int16_t FS_ReadShortNaked(FILE *stream);
uint8_t FS_ReadByteNaked(FILE *stream);
// Little-endian values.
void FS_WriteLong(int32_t value, FILE *stream);
void FS_WriteShort(int16_t value, FILE *stream);
void FS_WriteByte(uint8_t value, FILE *stream);

// 0 for null; the entry's size, or the disk file's length with the position kept.
int32_t FS_FileSize(FILE *stream);
// origin is fsOrigin_t; a pack entry's position stays inside the entry.  0 or -1.
int32_t FS_fseek(FILE *stream, int32_t offset, int origin);
// The position in the underlying file (inside the pack file for an entry).
int32_t FS_ftell(FILE *stream);
// End of a disk file; not supported on pack entries.
bool FS_Eof(FILE *stream);
// XOR of Com_GetCRC over every FS_CHECKSUM_CHUNK bytes of the whole file; rewinds it.
uint32_t FS_FileCheckSum(FILE *stream);

// CRC-32 of the data.
uint32_t FS_GetCRC(const void *data, int32_t length);

// Fills max names of stride bytes each (cut to stride - 1 characters) that match the
// pattern ('*' for any run) in the pattern's directory: the plain files there under the
// base directory whose names fit, then the packs' entries not listed yet; the count.
int32_t FS_FindFiles(char *out, const char *pattern, int32_t stride, int32_t max);

// ---- files the operator shares ----
//
// A file the operator may edit while the engine runs (config.cfg, bans.txt) is shared:
// an editor, a second engine on the same folder or another user may write it at any
// moment.  The rules, kept here once:
// - Turns: engines take turns on it with an exclusive flock on "<file>.lock" beside it,
//   held across read, merge and replace.  The lock is on a file of its own because a
//   lock on the shared file itself stays on the old file when a save renames the new
//   one over it: a second engine waiting on it would go on with a file that is gone.
//   The lock file is made once and left in place (removing it would let two engines
//   lock two different files); an editor takes no turn, which the last look before the
//   rename covers.
// - Edits: the engine keeps the size and CRC-32 of what it last read or wrote; any other
//   bytes are an edit, even of the same size within the same second.
// - Reading: a missing file, a file that is there but cannot be read (with the system's
//   reason), and a file caught in the middle of someone's rewrite (empty where the engine
//   knew bytes, or still changing while it ends inside a line) are told apart.
// - Replacing: a new file beside it, created new, synced, and renamed over it after a
//   last look that it still holds what the engine knows; then the folder is synced.
constexpr const char *FS_SHARED_LOCK_SUFFIX = ".lock";
constexpr int FS_SHARED_LOCK_MSEC = 3000;    // longest wait for another engine's turn
constexpr int FS_SHARED_SETTLE_MSEC = 25;    // between two reads of a file caught mid-rewrite
constexpr int FS_SHARED_SETTLE_READS = 8;    // reads of such a file before it is given up
constexpr int FS_SHARED_STAMP_MSEC = 50;           // above the clock tick of any file time kept in ns
constexpr int FS_SHARED_COARSE_STAMP_MSEC = 2000;  // above the tick of file times kept in seconds

// What FS_SharedRead found.
enum fsSharedRead_t : int32_t {
    FS_SHARED_WHOLE = 0,       // read whole: the operator's word
    FS_SHARED_MISSING = 1,     // not there
    FS_SHARED_UNREADABLE = 2,  // there, but it cannot be read: the reason in why
    FS_SHARED_UNSETTLED = 3,   // caught mid-rewrite and not settled: empty, or still changing
};

// What FS_SharedReplace did.
enum fsSharedSave_t : int32_t {
    FS_SHARED_SAVED = 0,   // the file holds the bytes, on the disk
    FS_SHARED_MOVED = 1,   // the file changed since the engine read it: nothing written
    FS_SHARED_FAILED = 2,  // not written (the reason in why); the file is as it was
};

// A file the operator shares, and what the engine last read or wrote of it.
struct fsShared_t {
    char path[FS_MAX_PATH];  // relative to the base directory, as messages name it
    int32_t lockFd;          // the lock file while the turn is held, else -1
    int32_t lockDepth;       // nested FS_SharedLock calls
    uint8_t known;           // the engine read or wrote it: present, size and crc hold
    uint8_t present;         // it was there then
    int64_t size;            // its bytes then
    uint32_t crc;            // FS_GetCRC of them
    int32_t why;             // errno of the last failure
    uint8_t waited;          // the last FS_SharedLock found the turn taken and waited for it
    uint8_t stuck;           // the last FS_SharedLock waited its longest in vain: the next one does not wait
    // The file's identity when its bytes were last found as known, taken when its change
    // time was old enough that a later write must show in it: while these still match,
    // FS_SharedChanged need not read the file.
    uint8_t stamped;
    uint64_t device, inode;
    int64_t mtimeNs, ctimeNs;
    // The last FS_SharedRead gave the file up as unsettled: its bytes then, which a read
    // that finds them again gives up at once.
    uint8_t unsettled;
    int64_t unsettledSize;
    uint32_t unsettledCrc;
};

// Names the file; nothing is known of it yet.
void FS_SharedInit(fsShared_t *file, const char *path);
// Takes the turn: waits up to FS_SHARED_LOCK_MSEC for the lock file.  Calls nest.  A lock
// file that cannot be made (a read-only folder, which no engine can write either) is no
// turn to wait for: true all the same.  False, with why, only when another holds the
// turn past the wait; FS_SharedUnlock is still owed then.  After such a wait, a turn held
// for good (a stuck engine) costs no further wait: later calls try once, without waiting,
// until one gets the turn.
bool FS_SharedLock(fsShared_t *file);
// Gives back the turn taken by the matching FS_SharedLock.
void FS_SharedUnlock(fsShared_t *file);
// Reads the file whole into a new buffer with a zero behind (*out, freed by FS_FreeFile;
// null unless the bytes were read) and returns an fsSharedRead_t.  A read that is empty
// or ends inside a line is read again every FS_SHARED_SETTLE_MSEC, up to
// FS_SHARED_SETTLE_READS reads, until it ends with a line break or two reads agree: an
// unfinished last line that stays is how it was written; an empty file is the operator's
// only where the engine knew none, else it is waited for through every read.  The bytes
// of an UNSETTLED read are given too; the same bytes found at the next read are given up
// at once.  WHOLE and MISSING become what the engine knows of the file.
int32_t FS_SharedRead(fsShared_t *file, void **out, int32_t *size);
// Records size bytes (-1: no file) as what the engine last read or wrote of the file.
void FS_SharedNote(fsShared_t *file, const void *data, int64_t size);
// Whether the file now is other than what the engine last read or wrote: other bytes, gone,
// come, unreadable, or never read.  Reads it whole, unless its identity (device, inode,
// size, modification and change times) is that of a stamp taken once its change time was
// FS_SHARED_STAMP_MSEC old (FS_SHARED_COARSE_STAMP_MSEC on a file system that keeps whole
// seconds): a write since would have moved the change time.
bool FS_SharedChanged(fsShared_t *file);
// A cheaper, weaker look than FS_SharedChanged, for looks that follow one another closely:
// whether the file shows the identity (device, inode, size, modification and change
// times) it had when its bytes were last found as known.  A write of the same size
// within one tick of the file system's clock does not show.
bool FS_SharedAsLastFound(const fsShared_t *file);
// Replaces the file with size bytes, an fsSharedSave_t: written beside it and renamed over
// it only if, right before the rename, it still holds what the engine knows.  Call it
// holding the turn.  A file the engine never read or wrote is MOVED: read it first.
// SAVED makes the bytes what the engine knows.  A directory in the
// file's place is not replaced (FAILED, EISDIR).
int32_t FS_SharedReplace(fsShared_t *file, const void *data, int32_t size);
// FS_SharedReplace for bytes written to a stream: closes a stream FS_fopen opened on the
// file's path with "w+" (so that its bytes can be read back), renaming it into place
// only if, right before, the file still holds what the engine knows.  Call it holding
// the turn.  An fsSharedSave_t; SAVED makes its bytes what the engine knows.
int32_t FS_SharedClose(fsShared_t *file, FILE *stream);
// The system's words for why.
const char *FS_SharedWhy(const fsShared_t *file);

// ---- console commands ----

// packlist: every loaded pack, the last loaded first.
void FS_PackList_f();
// packinfo <part of a pack's path>: the entries of the first pack that matches.
void FS_PackInfo_f();
// openfilelist: the slots in use, the count and the watermark.
void FS_OpenFileList_f();
