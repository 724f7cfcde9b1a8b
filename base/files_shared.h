// Files the operator shares.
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
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/files.h"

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
    uint8_t lockNotFileSaid;  // said that what stands at the lock file's name cannot serve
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
    // The last FS_SharedRead found it there but could not read it: a read that succeeds
    // later is a change, whatever bytes it finds.
    uint8_t unreadable;
    // The file the last save replaced, held open (while lateHeld), and its bytes taken so
    // far: a writer that opened it before that save may still add to it, and each look
    // takes what it added into the file.
    uint8_t lateHeld;
    int32_t lateFd;
    int64_t lateSize;
};

// Names the file; nothing is known of it yet.
void FS_SharedInit(fsShared_t *file, const char *path);
// Takes the turn: waits up to FS_SHARED_LOCK_MSEC for the lock file.  Calls nest.  A lock
// file that cannot be made (a read-only folder, which no engine can write either) is no
// turn to wait for: true all the same, and so is something there that cannot serve (a
// FIFO, a directory, a link, which is never followed), said once.  False, with why, only when another holds the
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
// unfinished last line that stays is how it was written; an empty file where the engine
// knew bytes is waited for through every read, and is the operator's once the next
// FS_SharedRead finds it still empty.  The bytes of an UNSETTLED read are given too; the
// same bytes found at the next read are given up at once.  WHOLE and MISSING become what
// the engine knows of the file.
int32_t FS_SharedRead(fsShared_t *file, void **out, int32_t *size);
// Records size bytes (-1: no file) as what the engine last read or wrote of the file.
void FS_SharedNote(fsShared_t *file, const void *data, int64_t size);
// Whether the file now is other than what the engine last read or wrote: other bytes, gone,
// come, unreadable, readable again after a read that could not read it, or never read.
// Bytes added since to the file the last save replaced are added to the file first (and
// so are a change).  Found as the engine knows it, it is no longer unsettled.  Reads it
// whole, unless its identity (device, inode, size, modification and change times) is
// that of a stamp taken once its change time was FS_SHARED_STAMP_MSEC old
// (FS_SHARED_COARSE_STAMP_MSEC on a file system that keeps whole seconds): a write since
// would have moved the change time.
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
// Removes the file, only while it holds what the engine knows: SAVED when removed (or
// gone already, and known so), MOVED when it changed since (nothing removed), FAILED
// with why.  Call it holding the turn.
int32_t FS_SharedRemove(fsShared_t *file);

// Files the engine keeps beside a shared file.
//
// While a shared file cannot be taken (it cannot be read, was not read whole, was caught
// mid-rewrite, or was edited while the engine ran), what the engine would have saved there
// goes to a file beside it.  That file is as shared as the main one, and lives by one rule:
// - Turns: it is written under the main file's turn (one lock across both), and a change
//   another engine made there since this one read it is merged before it is replaced.
// - Record: its first line is a comment naming the main file's bytes it was saved beside,
//   "// saved beside bans.txt (1234 bytes, CRC-32 89abcdef)", or "(none)" or
//   "(unreadable)".  A script run or a ban reader passes it over.
// - In use: judged by what the files hold, never by their times.  Saved beside the main
//   file's present bytes (or a main file the engine cannot read), its words are newer than
//   the main file's (AFTER); saved beside other bytes, the main file was written since and
//   its words are the newer where it speaks (BEFORE).  A file with no record (an older
//   engine's) was its latest word: AFTER.
// - Unreadable: one that is there but cannot be read is never taken for empty, never
//   written over and never removed; it is said, with the reason.
// - Retired only once what it holds was read whole and is in the main file, and only while
//   it still holds what was read.
constexpr const char *FS_BESIDE_RECORD = "// saved beside ";

// What a look at a file beside a shared one found.
enum fsBesideState_t : int32_t {
    FS_BESIDE_NONE = 0,        // not there
    FS_BESIDE_UNREADABLE = 1,  // there, but it cannot be read or is no plain file: the reason in file.why
    FS_BESIDE_AFTER = 2,       // its words are newer than the main file's: taken after them
    FS_BESIDE_BEFORE = 3,      // the main file was written since: its words win where it speaks
};

// A file beside a shared one.
struct fsBeside_t {
    fsShared_t *main;  // the file it stands beside: its turn is the turn of both
    fsShared_t file;   // the beside file, and what the engine last read or wrote of it
    int32_t state;     // fsBesideState_t of the last read
};

// Names the file beside main; nothing is known of it yet.
void FS_BesideInit(fsBeside_t *beside, fsShared_t *main, const char *path);
// Reads the beside file whole and judges it against what the engine knows of the main
// file (read the main file first: one the engine could not read leaves it AFTER).  Its
// bytes, the record line with them, go to *out (freed by FS_FreeFile; null unless AFTER
// or BEFORE).  An fsBesideState_t, kept in state.  A file caught mid-rewrite counts as
// unreadable for this look; one emptied that is still empty at the next look is the
// operator's word (AFTER, with no bytes): nothing beside.
int32_t FS_BesideRead(fsBeside_t *beside, void **out, int32_t *size);
// Replaces the beside file with the record of the main file as the engine knows it, then
// size bytes: an fsSharedSave_t.  Call it holding the main file's turn.  MOVED when it
// changed since it was read or written: read it again, merge, and write again.  FAILED,
// with why, for one found unreadable at the last read.
int32_t FS_BesideWrite(fsBeside_t *beside, const void *data, int32_t size);
// A stream to write the beside file's new bytes to, its record line written already
// (FS_fopen "w+"), for FS_BesideClose; null, with why, when it cannot be written (found
// unreadable at the last read, or the open failed).
FILE *FS_BesideOpen(fsBeside_t *beside);
// FS_SharedClose for a stream of FS_BesideOpen.
int32_t FS_BesideClose(fsBeside_t *beside, FILE *stream);
// Removes the beside file once what it held is in the main file: SAVED when removed (or
// gone already), MOVED when it changed since it was read or written (read it again and
// merge), FAILED with why.  Call it holding the main file's turn.
int32_t FS_BesideRetire(fsBeside_t *beside);
