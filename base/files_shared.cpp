// Files the operator shares: turns, reads that tell a rewrite from the operator's word,
// looks for edits, and replaces that never overwrite an edit.
#include "base/files_shared.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/files_local.h"
#include "base/sys.h"
#include "common/com_print.h"
#include "common/com_string.h"

void FS_SharedInit(fsShared_t *file, const char *path) {
    *file = fsShared_t{};
    Com_strncpyz(file->path, path, sizeof file->path);
    file->lockFd = -1;
}

// The file's disk path: what a link there points to, as writers replace that.
static bool FS_SharedDiskPath(const fsShared_t *file, char *out, size_t size) {
    char full[FS_MAX_FULL_PATH];
    if (snprintf(full, sizeof full, "%s%s", fs.basePath, file->path) >= static_cast<int>(sizeof full)) return false;
    if (!realpath(full, out)) Com_strncpyz(out, full, static_cast<int>(size));
    return strlen(out) + strlen(FS_SHARED_LOCK_SUFFIX) < size;
}

bool FS_SharedLock(fsShared_t *file) {
    if (file->lockDepth++ > 0) return true;
    char lock[FS_MAX_FULL_PATH];
    if (!FS_SharedDiskPath(file, lock, sizeof lock)) return true;
    strcat(lock, FS_SHARED_LOCK_SUFFIX);
    // Reading is all a flock needs, so a lock file another user made serves as well.
    const int fd = FS_OpenPlain(lock, O_RDONLY | O_CREAT | O_NOFOLLOW);
    if (fd < 0) {
        // Something there that cannot serve (a FIFO, a directory, a link, which is never
        // followed, another user's file this one may not open) gives no turn either, as a
        // lock file that cannot be made gives none: said once, and the engine goes on.
        int why = errno;
        struct stat there;
        if (lstat(lock, &there) == 0 && !file->lockNotFileSaid) {
            if (S_ISLNK(there.st_mode)) why = FS_NotAFile(there.st_mode);
            file->lockNotFileSaid = 1;
            Com_Error(ER_WARNING, "%s%s cannot serve to take turns (%s): %s is read and written without a turn",
                      file->path, FS_SHARED_LOCK_SUFFIX, FS_WhyWords(why), file->path);
        }
        return true;
    }
    const int32_t start = Sys_Milliseconds();
    file->waited = 0;
    // A caller that retries every second would otherwise lose the wait every second.
    const int32_t wait = file->stuck ? 0 : FS_SHARED_LOCK_MSEC;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        file->waited = 1;
        if ((errno != EWOULDBLOCK && errno != EINTR) || Sys_Milliseconds() - start >= wait) {
            file->why = errno == EINTR ? EWOULDBLOCK : errno;
            file->stuck = file->why == EWOULDBLOCK;
            close(fd);
            return false;
        }
        Sys_Sleep(2);
    }
    file->stuck = 0;
    file->lockFd = fd;
    return true;
}

void FS_SharedUnlock(fsShared_t *file) {
    if (file->lockDepth <= 0 || --file->lockDepth > 0) return;
    if (file->lockFd >= 0) close(file->lockFd);  // closing gives the lock back
    file->lockFd = -1;
}

// The file's path under the base directory; false when it does not fit.
static bool FS_SharedFullPath(const fsShared_t *file, char *out, size_t size) {
    return snprintf(out, size, "%s%s", fs.basePath, file->path) < static_cast<int>(size);
}

// Reads the disk file at full whole into bytes, and its identity, taken before the read,
// into st: 0, or the errno of why it is missing or unreadable.
static int FS_ReadBytesAt(const char *full, std::string *bytes, struct stat *st) {
    bytes->clear();
    const int fd = FS_OpenPlain(full, O_RDONLY, st);
    if (fd < 0) return errno;
    int why = static_cast<uint64_t>(st->st_size) + 1 > MEM_MAX_REQUEST ? EFBIG : 0;
    // Read to its end, not to the size seen: a writer may be adding to it.
    size_t got = 0;
    if (!why) bytes->resize(static_cast<size_t>(st->st_size) + 1);
    while (!why) {
        if (got == bytes->size()) {
            if (got * 2 + 1 > MEM_MAX_REQUEST) {
                why = EFBIG;
                break;
            }
            bytes->resize(got * 2);
        }
        const ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) why = errno;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    bytes->resize(got);
    close(fd);
    if (why) bytes->clear();
    return why;
}

// FS_ReadBytesAt for the shared file.
static int FS_ReadSharedBytes(const fsShared_t *file, std::string *bytes, struct stat *st) {
    char full[FS_MAX_FULL_PATH];
    if (!FS_SharedFullPath(file, full, sizeof full)) {
        bytes->clear();
        return ENAMETOOLONG;
    }
    return FS_ReadBytesAt(full, bytes, st);
}

static int64_t FS_Nanoseconds(const timespec &t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

// Stamps the file with the identity st it had when its bytes were found as known: only
// once its change time is older than any tick of the file system's clock, as a write in
// the same tick would leave every time as it was.
static void FS_SharedStamp(fsShared_t *file, const struct stat &st) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const bool coarse = st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0;
    const int64_t settled = int64_t{coarse ? FS_SHARED_COARSE_STAMP_MSEC : FS_SHARED_STAMP_MSEC} * 1000000;
    file->stamped = FS_Nanoseconds(now) - FS_Nanoseconds(st.st_ctim) >= settled;
    file->device = st.st_dev;
    file->inode = st.st_ino;
    file->mtimeNs = FS_Nanoseconds(st.st_mtim);
    file->ctimeNs = FS_Nanoseconds(st.st_ctim);
}

bool FS_SharedAsLastFound(const fsShared_t *file) {
    char full[FS_MAX_FULL_PATH];
    struct stat st;
    return file->known && file->present && !file->unreadable && FS_SharedFullPath(file, full, sizeof full) &&
           stat(full, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == file->size && st.st_dev == file->device && st.st_ino == file->inode &&
           FS_Nanoseconds(st.st_mtim) == file->mtimeNs && FS_Nanoseconds(st.st_ctim) == file->ctimeNs;
}

// Ends with a line break: no writer is in the middle of its last line.
static bool FS_EndsWithLineBreak(const std::string &bytes) {
    return !bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r');
}

int32_t FS_SharedRead(fsShared_t *file, void **out, int32_t *size) {
    *out = nullptr;
    *size = 0;
    std::string bytes, before;
    struct stat st {};
    int32_t found = FS_SHARED_UNSETTLED;
    // An empty file where the engine knew bytes is a rewrite caught between its truncation
    // and its writing: it is waited for as long as the reads go.
    const bool emptyIsUnsettled = file->known && file->present && file->size > 0;
    for (int reads = 1;; reads++) {
        const int why = FS_ReadSharedBytes(file, &bytes, &st);
        if (why) {
            file->why = why;
            file->unsettled = 0;
            if (!FS_NothingThere(why)) {
                file->unreadable = 1;
                return FS_SHARED_UNREADABLE;
            }
            FS_SharedNote(file, nullptr, -1);
            return FS_SHARED_MISSING;
        }
        const bool settled = reads > 1 && bytes == before;
        if (FS_EndsWithLineBreak(bytes) || (settled && (!bytes.empty() || !emptyIsUnsettled))) {
            found = FS_SHARED_WHOLE;
            break;
        }
        // What was given up as unsettled before, still the same, is not waited for again.
        const bool seen = file->unsettled && static_cast<int64_t>(bytes.size()) == file->unsettledSize &&
                          FS_GetCRC(bytes.data(), static_cast<int32_t>(bytes.size())) == file->unsettledCrc;
        // Emptied, and still empty a look later: no rewrite is that slow, so it is the
        // operator's word (as the next start, which knows no bytes, takes it too).
        if (seen && bytes.empty()) {
            found = FS_SHARED_WHOLE;
            break;
        }
        if (seen || reads >= FS_SHARED_SETTLE_READS) break;
        before = bytes;
        Sys_Sleep(FS_SHARED_SETTLE_MSEC);
    }
    byte *buffer = static_cast<byte *>(Com_malloc(static_cast<uint32_t>(bytes.size() + 1)));
    if (!buffer) {
        file->why = ENOMEM;
        return FS_SHARED_UNREADABLE;
    }
    memcpy(buffer, bytes.data(), bytes.size());
    buffer[bytes.size()] = 0;
    *out = buffer;
    *size = static_cast<int32_t>(bytes.size());
    file->unsettled = found == FS_SHARED_UNSETTLED;
    file->unreadable = 0;
    file->unsettledSize = static_cast<int64_t>(bytes.size());
    file->unsettledCrc = FS_GetCRC(bytes.data(), static_cast<int32_t>(bytes.size()));
    if (found == FS_SHARED_WHOLE) {
        FS_SharedNote(file, bytes.data(), static_cast<int64_t>(bytes.size()));
        FS_SharedStamp(file, st);
    }
    return found;
}

void FS_SharedNote(fsShared_t *file, const void *data, int64_t size) {
    file->known = 1;
    file->present = size >= 0;
    file->size = size >= 0 ? size : 0;
    file->crc = size > 0 ? FS_GetCRC(data, static_cast<int32_t>(size)) : 0;
    file->stamped = 0;
    file->unreadable = 0;
}

// Adds bytes at the end of the disk file target; false (errno set) when not all are on the
// disk.  *written, when given, counts those that reached the file all the same (a disk
// that filled midway, a sync that failed): they are in it, and must not be added again.
static bool FS_AppendAt(const char *target, const std::string &bytes, size_t *written = nullptr) {
    size_t done = 0;
    if (written) *written = 0;
    const int fd = FS_OpenPlain(target, O_WRONLY | O_APPEND | O_NOFOLLOW);
    if (fd < 0) return false;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    if (written) *written = done;
    const bool ok = done == bytes.size() && fsync(fd) == 0;
    const int why = errno;
    close(fd);
    errno = why;
    return ok;
}

// Reads from fd at offset to its end.
static std::string FS_ReadFrom(int fd, int64_t offset) {
    std::string bytes;
    char chunk[65536];
    for (ssize_t n; (n = pread(fd, chunk, sizeof chunk, static_cast<off_t>(offset))) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        bytes.append(chunk, static_cast<size_t>(n));
        offset += n;
    }
    return bytes;
}

// What a writer added to the file the last save replaced since it was last looked at goes
// at the end of the file, where the writer meant it.
static void FS_SharedTakeLateGrowth(fsShared_t *file) {
    if (!file->lateHeld) return;
    const std::string added = FS_ReadFrom(file->lateFd, file->lateSize);
    char target[FS_MAX_FULL_PATH];
    if (added.empty() || !FS_SharedDiskPath(file, target, sizeof target)) return;
    size_t written = 0;
    FS_AppendAt(target, added, &written);
    file->lateSize += static_cast<int64_t>(written);
}

// Holds fd (or none, -1) as the file the last save replaced, size bytes of it taken.
static void FS_SharedHoldLate(fsShared_t *file, int fd, int64_t size) {
    if (file->lateHeld) close(file->lateFd);
    file->lateHeld = fd >= 0;
    file->lateFd = fd;
    file->lateSize = size;
}

// The file is gone by the engine's hand: known as missing, and the file an earlier save
// replaced goes with it, so that what an old handle adds to that one later does not land
// in a file made at the name since.
static void FS_SharedGone(fsShared_t *file) {
    FS_SharedNote(file, nullptr, -1);
    FS_SharedHoldLate(file, -1, 0);
}

// FS_SharedChanged; with trustStamp, a file as stamped is taken as unchanged unread.  A
// file found as the engine knows it is no rewrite under way any more (an editor that
// emptied it put it back as it was): the mark of one is cleared.
static bool FS_SharedDiffers(fsShared_t *file, bool trustStamp) {
    FS_SharedTakeLateGrowth(file);
    if (!file->known) return true;
    bool differs = false;
    if (!trustStamp || !file->stamped || !FS_SharedAsLastFound(file)) {
        // Kept from look to look: new memory for every look at a long file costs more than the read.
        static std::string bytes;
        struct stat st;
        const int why = FS_ReadSharedBytes(file, &bytes, &st);
        if (why) {
            differs = !(FS_NothingThere(why) && !file->present);
        } else {
            // Readable again (a chmod, another user's file put back): the bytes the engine
            // knows are from before, and what it read of them then was nothing.
            differs = file->unreadable || !file->present || static_cast<int64_t>(bytes.size()) != file->size ||
                      FS_GetCRC(bytes.data(), static_cast<int32_t>(bytes.size())) != file->crc;
            if (!differs) FS_SharedStamp(file, st);
        }
    }
    if (!differs) file->unsettled = 0;
    return differs;
}

bool FS_SharedChanged(fsShared_t *file) { return FS_SharedDiffers(file, true); }

// The last look before a replace's rename reads the bytes, whatever the stamp says.
static bool FS_SharedStillKnown(void *file) { return !FS_SharedDiffers(static_cast<fsShared_t *>(file), false); }

// After the rename, the file it replaced (now under the name replaced) may hold what a
// writer put there after the last look: an editor that opened the file before the rename
// adds its line to the old file.  Bytes added after those the last look read go at the end
// of the new file, where the writer meant them, and the engine does not take them for its
// own: the next look finds them, an edit to take in like any other.  The old file is held
// open, so that what such a writer adds later still reaches the file at the next look.  A
// file that holds other bytes (rewritten in the meantime) is put back in place of the new
// one, which is not saved then (MOVED: read, merge, save again).  Only while the new file
// holds what was written, though: a writer of it since has the last word.
static int32_t FS_SharedTakeLate(fsShared_t *file, const char *target, const char *replaced, const std::string &saved) {
    // Whatever was put at the name in the window may be no plain file: a FIFO opened
    // plainly would hold the save until someone wrote into it.  Anything there but not
    // readable as a plain file is put back below, for the next read to say.
    const int fd = FS_OpenPlain(replaced, O_RDONLY | O_NOFOLLOW);
    const bool gone = fd < 0 && FS_NothingThere(errno);
    const std::string late = fd >= 0 ? FS_ReadFrom(fd, 0) : std::string();
    const auto knownPrefix = [&](size_t n) {
        return fd >= 0 && file->known && file->present && static_cast<int64_t>(n) == file->size &&
               FS_GetCRC(late.data(), static_cast<int32_t>(n)) == file->crc;
    };
    if (gone || (late.size() == static_cast<size_t>(file->size) && knownPrefix(late.size()))) {
        unlink(replaced);
        FS_SharedHoldLate(file, fd, static_cast<int64_t>(late.size()));
        return FS_SHARED_SAVED;
    }
    if (late.size() > static_cast<size_t>(file->size) && knownPrefix(static_cast<size_t>(file->size)) &&
        FS_AppendAt(target, late.substr(static_cast<size_t>(file->size)))) {
        unlink(replaced);
        FS_SharedHoldLate(file, fd, static_cast<int64_t>(late.size()));
        return FS_SHARED_SAVED;
    }
    if (fd >= 0) close(fd);
    FS_SharedHoldLate(file, -1, 0);
    struct stat st;
    std::string now;
    if (FS_ReadBytesAt(target, &now, &st) == 0 && now == saved &&
        renameat2(AT_FDCWD, replaced, AT_FDCWD, target, RENAME_EXCHANGE) == 0) {
        unlink(replaced);  // the new file, now under the temporary name
        file->why = EAGAIN;
        return FS_SHARED_MOVED;
    }
    Com_Error(ER_WARNING, "%s was rewritten while the engine saved it, and written again since: that rewrite is "
              "replaced by what was saved", file->path);
    unlink(replaced);
    return FS_SHARED_SAVED;
}

// Closes the replacement f (bytes written, or not when !ok, for why) and renames it over
// target after the last look, then takes in what landed in the old file after that look.
static int32_t FS_SharedPutInPlace(fsShared_t *file, FILE *f, const char *target, bool ok, int why,
                                   const std::string &bytes) {
    bool moved = false;
    char replaced[SYS_MAX_PATH];
    if (!Sys_CloseReplacementIf(f, target, ok, FS_SharedStillKnown, file, &moved, replaced, sizeof replaced)) {
        file->why = ok ? errno : why;
        return moved ? FS_SHARED_MOVED : FS_SHARED_FAILED;
    }
    const int32_t late = replaced[0] ? FS_SharedTakeLate(file, target, replaced, bytes) : FS_SHARED_SAVED;
    if (late == FS_SHARED_SAVED) FS_SharedNote(file, bytes.data(), static_cast<int64_t>(bytes.size()));
    return late;
}

int32_t FS_SharedReplace(fsShared_t *file, const void *data, int32_t size) {
    char target[FS_MAX_FULL_PATH];
    if (!FS_SharedDiskPath(file, target, sizeof target)) {
        file->why = ENAMETOOLONG;
        return FS_SHARED_FAILED;
    }
    struct stat st;
    if (stat(target, &st) == 0 && !S_ISREG(st.st_mode)) {
        file->why = FS_NotAFile(st.st_mode);
        return FS_SHARED_FAILED;
    }
    FILE *f = Sys_OpenReplacement(target, false);
    if (!f) {
        file->why = errno;
        return FS_SHARED_FAILED;
    }
    const bool written = size <= 0 || fwrite(data, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size);
    const int writeWhy = errno;
    const std::string bytes(static_cast<const char *>(data), size > 0 ? static_cast<size_t>(size) : 0);
    return FS_SharedPutInPlace(file, f, target, written, written ? 0 : writeWhy, bytes);
}

int32_t FS_SharedClose(fsShared_t *file, FILE *stream) {
    fsOpenFile_t *slot = FS_FindOpenFile(stream);
    if (!slot || !slot->replaces[0]) {
        file->why = EINVAL;
        return FS_SHARED_FAILED;
    }
    // What the stream holds becomes what the engine knows once it is in place.
    std::string bytes;
    bool ok = fflush(stream) == 0 && !ferror(stream) && fseek(stream, 0, SEEK_SET) == 0;
    int why = ok ? 0 : errno;
    char chunk[65536];
    for (size_t n; ok && (n = fread(chunk, 1, sizeof chunk, stream)) > 0;) bytes.append(chunk, n);
    if (ok && ferror(stream)) {
        ok = false;
        why = errno;
    }
    char target[sizeof slot->replaces];
    Com_strncpyz(target, slot->replaces, sizeof target);
    FS_ClearSlot(slot);
    return FS_SharedPutInPlace(file, stream, target, ok, why, bytes);
}

const char *FS_SharedWhy(const fsShared_t *file) { return FS_WhyWords(file->why); }

int32_t FS_SharedRemove(fsShared_t *file) {
    char full[FS_MAX_FULL_PATH];
    if (!FS_SharedFullPath(file, full, sizeof full)) {
        file->why = ENAMETOOLONG;
        return FS_SHARED_FAILED;
    }
    if (FS_SharedDiffers(file, false)) return FS_SHARED_MOVED;
    if (unlink(full) != 0 && !FS_NothingThere(errno)) {
        file->why = errno;
        return FS_SHARED_FAILED;
    }
    FS_SharedGone(file);
    return FS_SHARED_SAVED;
}

// ---- files beside a shared file ----

void FS_BesideInit(fsBeside_t *beside, fsShared_t *main, const char *path) {
    *beside = fsBeside_t{};
    beside->main = main;
    FS_SharedInit(&beside->file, path);
}

// The record line of the main file as the engine knows it, with its line break.
static std::string FS_BesideRecord(const fsBeside_t *beside) {
    const fsShared_t *main = beside->main;
    char line[FS_MAX_PATH + 96];
    // Known as missing, but something is there now that the engine could not read.
    char full[FS_MAX_FULL_PATH];
    struct stat st;
    const bool come = main->known && !main->present && FS_SharedFullPath(main, full, sizeof full) && lstat(full, &st) == 0;
    if (!main->known || come)
        snprintf(line, sizeof line, "%s%s (unreadable)\n", FS_BESIDE_RECORD, main->path);
    else if (!main->present)
        snprintf(line, sizeof line, "%s%s (none)\n", FS_BESIDE_RECORD, main->path);
    else
        snprintf(line, sizeof line, "%s%s (%lld bytes, CRC-32 %08x)\n", FS_BESIDE_RECORD, main->path,
                 static_cast<long long>(main->size), main->crc);
    return line;
}

int32_t FS_BesideRead(fsBeside_t *beside, void **out, int32_t *size) {
    *out = nullptr;
    *size = 0;
    void *bytes = nullptr;
    int32_t length = 0;
    const int32_t found = FS_SharedRead(&beside->file, &bytes, &length);
    if (found != FS_SHARED_WHOLE) {
        FS_FreeFile(bytes);
        // A beside file caught mid-rewrite is an editor's, under way: not the engine's to take.
        if (found == FS_SHARED_UNSETTLED) beside->file.why = EBUSY;
        beside->state = found == FS_SHARED_MISSING ? FS_BESIDE_NONE : FS_BESIDE_UNREADABLE;
        return beside->state;
    }
    const char *text = static_cast<const char *>(bytes);
    size_t first = 0;
    while (first < static_cast<size_t>(length) && text[first] != '\n' && text[first] != '\r') first++;
    const std::string line(text, first);
    const std::string record = FS_BesideRecord(beside);
    // No record: an older engine's file, which it removed whenever it went out of use, so
    // one still there was its latest word.  A main file the engine cannot read says nothing
    // newer.
    const bool recorded = line.compare(0, strlen(FS_BESIDE_RECORD), FS_BESIDE_RECORD) == 0;
    const bool after = !recorded || !beside->main->known || line == record.substr(0, record.size() - 1);
    beside->state = after ? FS_BESIDE_AFTER : FS_BESIDE_BEFORE;
    *out = bytes;
    *size = length;
    return beside->state;
}

int32_t FS_BesideWrite(fsBeside_t *beside, const void *data, int32_t size) {
    if (beside->state == FS_BESIDE_UNREADABLE) return FS_SHARED_FAILED;
    std::string bytes = FS_BesideRecord(beside);
    if (size > 0) bytes.append(static_cast<const char *>(data), static_cast<size_t>(size));
    const int32_t saved = FS_SharedReplace(&beside->file, bytes.data(), static_cast<int32_t>(bytes.size()));
    if (saved == FS_SHARED_SAVED) beside->state = FS_BESIDE_AFTER;
    return saved;
}

FILE *FS_BesideOpen(fsBeside_t *beside) {
    if (beside->state == FS_BESIDE_UNREADABLE) return nullptr;
    errno = 0;
    FILE *f = FS_fopen(beside->file.path, "wt+");
    if (!f) {
        beside->file.why = errno ? errno : EIO;
        return nullptr;
    }
    const std::string record = FS_BesideRecord(beside);
    fwrite(record.data(), 1, record.size(), f);
    return f;
}

int32_t FS_BesideClose(fsBeside_t *beside, FILE *stream) {
    const int32_t saved = FS_SharedClose(&beside->file, stream);
    if (saved == FS_SHARED_SAVED) beside->state = FS_BESIDE_AFTER;
    return saved;
}

int32_t FS_BesideRetire(fsBeside_t *beside) {
    if (beside->state == FS_BESIDE_UNREADABLE) return FS_SHARED_FAILED;
    char full[FS_MAX_FULL_PATH];
    if (!FS_SharedFullPath(&beside->file, full, sizeof full)) {
        beside->file.why = ENAMETOOLONG;
        return FS_SHARED_FAILED;
    }
    struct stat st;
    if (lstat(full, &st) != 0 && FS_NothingThere(errno)) {
        FS_SharedGone(&beside->file);
        beside->state = FS_BESIDE_NONE;
        return FS_SHARED_SAVED;
    }
    // What another engine added since it was read is in no main file yet.
    if (FS_SharedDiffers(&beside->file, false)) return FS_SHARED_MOVED;
    if (unlink(full) != 0 && !FS_NothingThere(errno)) {
        beside->file.why = errno;
        return FS_SHARED_FAILED;
    }
    FS_SharedGone(&beside->file);
    beside->state = FS_BESIDE_NONE;
    return FS_SHARED_SAVED;
}
