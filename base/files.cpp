// File system: open-file slots, opening, whole files, disk files and streams.
#include "base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/base.h"
#include "base/cmd.h"
#include "base/files_local.h"
#include "base/sys.h"
#include "common/com_hash.h"
#include "common/com_string.h"

fs_t fs;

static int32_t fs_lastOpenError;
// The reason of the last failure FS_LastFailure tells: words of the file system's own,
// or else the system's errno taken at the failing call.
static const char *fs_failureWords;
static int fs_failureErrno;

// Keeps the reason of a failure: the words when the file system refused by itself,
// else the errno the failing call left.
static void FS_KeepFailure(const char *words) {
    fs_failureWords = words;
    fs_failureErrno = errno;
}

// Keeps why as the reason and gives it back in errno, for a caller that reports it
// after other calls ran.
static void FS_KeepErrno(int why) {
    errno = why;
    FS_KeepFailure(nullptr);
}

// ---- slots ----

fsOpenFile_t *FS_FindOpenFile(FILE *stream) {
    for (fsOpenFile_t &slot : fs.slots)
        if (slot.inUse && slot.stream == stream) return &slot;
    Com_Error(ER_FATAL, "FS_FineOpenFile: Did't find open file");
    return nullptr;
}

static fsOpenFile_t *FS_FindFreeOpenFile() {
    for (fsOpenFile_t &slot : fs.slots)
        if (!slot.inUse) return &slot;
    Com_Error(ER_FATAL, "FS_FineFreeOpenFile: Did't find free open file");
    return nullptr;
}

static FILE *FS_FillSlot(fsOpenFile_t *slot, const char *path, FILE *stream, fsPackFile_t *entry) {
    slot->inUse = 1;
    Com_strncpyz(slot->path, path, sizeof slot->path);
    slot->stream = stream;
    slot->entry = entry;
    if (entry) entry->opened = 1;
    fs.openCount++;
    if (fs.openCount > fs.watermark) fs.watermark = fs.openCount;
    return stream;
}

void FS_ClearSlot(fsOpenFile_t *slot) {
    *slot = fsOpenFile_t{};
    fs.openCount--;
}

static void FS_FreeSlot(fsOpenFile_t *slot) {
    fclose(slot->stream);
    FS_ClearSlot(slot);
}

// The path as the engine names it: relative to the base directory where it lies inside.
static const char *FS_ShownPath(const char *full) {
    const size_t n = strlen(fs.basePath);
    return n && !strncmp(full, fs.basePath, n) ? full + n : full;
}

int FS_NotAFile(unsigned mode) {
    return S_ISDIR(mode) ? EISDIR : FS_WHY_NOT_A_FILE | static_cast<int>(mode & S_IFMT);
}

const char *FS_WhyWords(int why) {
    if (!(why & FS_WHY_NOT_A_FILE)) return strerror(why);
    switch (static_cast<unsigned>(why & ~FS_WHY_NOT_A_FILE)) {
    case S_IFIFO: return "a FIFO, not a file";
    case S_IFCHR: return "a character device, not a file";
    case S_IFBLK: return "a block device, not a file";
    case S_IFSOCK: return "a socket, not a file";
    case S_IFLNK: return "a symbolic link, not a file";
    default: return "not a file";
    }
}

int FS_OpenPlain(const char *path, int flags, struct stat *st) {
    // Looked at before it is opened: opening what is no file is itself an act (a writer
    // waiting at a FIFO's other end is let through, then cut off with a broken pipe; a
    // device may start or rewind).  What changes between the look and the open is
    // refused below, as it is found.
    struct stat there;
    if (((flags & O_NOFOLLOW) ? lstat(path, &there) : stat(path, &there)) == 0 && !S_ISREG(there.st_mode)) {
        errno = FS_NotAFile(there.st_mode);
        return -1;
    }
    const int fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        // A FIFO put there since the look, that no one reads, refuses a writer at once:
        // what is there is still said.
        const int why = errno;
        errno = why == ENXIO && stat(path, &there) == 0 && !S_ISREG(there.st_mode) ? FS_NotAFile(there.st_mode) : why;
        return -1;
    }
    struct stat own;
    if (!st) st = &own;
    int why = fstat(fd, st) != 0 ? errno : S_ISREG(st->st_mode) ? 0 : FS_NotAFile(st->st_mode);
    const int state = why ? 0 : fcntl(fd, F_GETFL);
    if (!why && (state < 0 || fcntl(fd, F_SETFL, state & ~O_NONBLOCK) != 0)) why = errno;
    if (!why) return fd;
    close(fd);
    errno = why;  // the reason a caller reports
    return -1;
}

FILE *FS_OpenDisk(const char *path, const char *mode) {
    const bool both = strchr(mode, '+') != nullptr;
    int flags = both ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
    if (mode[0] == 'w') flags |= O_CREAT | O_TRUNC;
    if (mode[0] == 'a') flags |= O_CREAT | O_APPEND;
    const int fd = FS_OpenPlain(path, flags);
    if (fd < 0) return nullptr;
    FILE *f = fdopen(fd, mode);
    if (!f) {
        const int why = errno;
        close(fd);
        errno = why;
    }
    return f;
}

static constexpr const char *fs_badPathWords =
    "the path holds \"..\" or \"::\", which could lead out of the base directory";

// The disk path under the base directory; false when it does not fit or leads out.
static bool FS_DiskPath(char (&full)[FS_MAX_FULL_PATH], const char *path) {
    if (strstr(path, "..") || strstr(path, "::")) {
        FS_KeepFailure(fs_badPathWords);
        return false;
    }
    if (snprintf(full, sizeof full, "%s%s", fs.basePath, path) >= static_cast<int>(sizeof full)) {
        FS_KeepFailure("the path is too long");
        return false;
    }
    return true;
}

// The file a write to full replaces, into target: a link keeps pointing where it did, so
// what it points to is replaced.  False (errno says why) when that is something other
// than a plain file, which no write replaces.
static bool FS_ReplaceTarget(const char *full, char (&target)[FS_MAX_FULL_PATH]) {
    if (!realpath(full, target)) Com_strncpyz(target, full, sizeof target);
    struct stat st;
    if (stat(target, &st) != 0 || S_ISREG(st.st_mode)) return true;  // new, or a plain file
    errno = FS_NotAFile(st.st_mode);
    return false;
}

// ---- life cycle ----

void FS_StartUp(const char *baseDir) {
    fs = fs_t{};
    if (baseDir && Sys_chdir(baseDir) == -1)
        Com_Error(ER_DROP, "FS_SetPath: Couldn't set dir \"%s\" (%s)", baseDir, strerror(errno));
    // One byte is kept free for the trailing '/'.
    if (!Sys_getdcwd(fs.basePath, FS_MAX_BASE_PATH - 1)) {
        Com_Error(ER_FATAL, "FS_StartUp: Sys_getdcwd returned NULL");
        return;
    }
    Com_ConvertPath(fs.basePath);
    const size_t len = strlen(fs.basePath);
    if (len == 0 || fs.basePath[len - 1] != '/') strcat(fs.basePath, "/");
    Com_Printf("Current Path: \"" FS_C8 "%s" FS_C0 "\"", fs.basePath);
    Sys_RemoveLeftoverReplacements(fs.basePath);
    fs.initialised = 1;
}

void FS_Init() {}

void FS_Shutdown() {
    // A stream on a pack entry cannot outlive the entry's record.
    for (fsOpenFile_t &slot : fs.slots)
        if (slot.inUse && slot.entry) FS_FreeSlot(&slot);
    FS_FreePacks();
}

void FS_SetPure(uint8_t pure) { fs.pure = pure; }
uint8_t FS_GetPure() { return fs.pure; }
int32_t FS_GetLastFOpenError() { return fs_lastOpenError; }

const char *FS_LastFailure() { return fs_failureWords ? fs_failureWords : FS_WhyWords(fs_failureErrno); }

// ---- opening ----

// Kinds of file that pure mode still reads from disk, compared upper-case on the
// path's ending.
static constexpr const char *fs_pureDiskEndings[] = {
    ".CFG", ".TXT", ".JR2", ".WORLD", ".VO2", ".DISK.TGA", ".DISK.MATERIAL", ".SO", ".DLL",
};

static bool FS_DiskAllowed(const char *fullPath) {
    if (!fs.pure) return true;
    const size_t len = strlen(fullPath);
    for (const char *ending : fs_pureDiskEndings) {
        const size_t n = strlen(ending);
        if (len <= n) continue;
        size_t k = 0;
        while (k < n && Com_toupper(static_cast<unsigned char>(fullPath[len - n + k])) == ending[k]) k++;
        if (k == n) return true;
    }
    return false;
}

static fsPackFile_t *FS_FindPackEntry(const char *path) {
    const uint32_t hash = Com_GetNoobHash(path);
    for (fsPack_t *pack = fs.packs; pack; pack = pack->next)
        for (fsPackFile_t *entry = pack->entries; entry; entry = entry->next)
            if (entry->nameHash == hash && Com_strcmp(entry->name, path) == 0) return entry;
    return nullptr;
}

FILE *FS_fopen2(const char *path, const char *mode, int where, uint8_t force) {
    fs_lastOpenError = FS_ERR_NONE;
    char full[FS_MAX_FULL_PATH];
    if (!FS_DiskPath(full, path)) {
        if (fs_failureWords == fs_badPathWords) fs_lastOpenError = FS_ERR_BAD_PATH;
        return nullptr;
    }

    fsOpenFile_t *slot = FS_FindFreeOpenFile();
    if (!slot) {
        fs_lastOpenError = FS_ERR_UNREADABLE;  // whatever is there is not known to be missing
        FS_KeepFailure("every file slot is in use");
        return nullptr;
    }

    if (strchr(mode, 'w')) {
        // Written beside the file under a temporary name; FS_fclose puts it in place
        // whole, so a full disk or a crash never leaves the file cut.
        char target[FS_MAX_FULL_PATH];
        const bool usable = FS_ReplaceTarget(full, target);
        FILE *f = usable ? Sys_OpenReplacement(target, strchr(mode, '+') != nullptr) : nullptr;
        if (!f) {
            fs_lastOpenError = FS_ERR_WRITE;
            FS_KeepFailure(nullptr);
            return nullptr;
        }
        FS_FillSlot(slot, full, f, nullptr);
        Com_strncpyz(slot->replaces, target, sizeof slot->replaces);
        return f;
    }
    if (strchr(mode, 'a')) {
        FILE *f = FS_OpenDisk(full, mode);
        if (!f) {
            fs_lastOpenError = FS_ERR_WRITE;
            FS_KeepFailure(nullptr);
            return nullptr;
        }
        return FS_FillSlot(slot, full, f, nullptr);
    }

    int diskWhy = ENOENT;  // why the disk had no file to give
    if ((where & FS_DISK) && (force || FS_DiskAllowed(full))) {
        if (FILE *f = FS_OpenDisk(full, mode)) return FS_FillSlot(slot, full, f, nullptr);
        diskWhy = errno;
        // The operator's file stands in the pack's place even when it cannot be read:
        // the pack's copy read instead would be taken for what the operator wrote.
        if (!FS_NothingThere(diskWhy)) {
            fs_lastOpenError = FS_ERR_UNREADABLE;
            FS_KeepFailure(nullptr);
            return nullptr;
        }
    }

    if (where & FS_PACKS) {
        if (fsPackFile_t *entry = FS_FindPackEntry(path)) {
            FILE *f = FS_OpenDisk(entry->pack->path, "rb");
            if (!f) {
                const int why = errno;  // the print path may leave another
                Com_Error(ER_ERROR, "FS_fopen: Could not open pack \"%s\"", entry->pack->path);
                fs_lastOpenError = FS_ERR_UNREADABLE;
                FS_KeepErrno(why);
                return nullptr;
            }
            if (fseek(f, static_cast<long>(entry->dataOffset), SEEK_SET) != 0) {
                const int why = errno;
                fclose(f);
                fs_lastOpenError = FS_ERR_UNREADABLE;
                FS_KeepErrno(why);
                return nullptr;
            }
            return FS_FillSlot(slot, path, f, entry);
        }
    }

    if (where & FS_DISK) {
        if (FILE *f = FS_OpenDisk(full, mode)) {
            fclose(f);
            fs_lastOpenError = FS_ERR_PURE;
        }
    }
    errno = diskWhy;
    FS_KeepFailure(fs_lastOpenError == FS_ERR_PURE ? "pure mode takes it only from a pack" : nullptr);
    return nullptr;
}

FILE *FS_fopen(const char *path, const char *mode) { return FS_fopen2(path, mode, FS_ANYWHERE, 0); }

bool FS_fclose(FILE *stream) { return FS_fcloseKeeping(stream, true); }

bool FS_fcloseKeeping(FILE *stream, bool keep) {
    fsOpenFile_t *slot = FS_FindOpenFile(stream);
    if (!slot) return false;
    if (!slot->replaces[0]) {
        const bool closed = fclose(stream) == 0;
        FS_ClearSlot(slot);
        return closed;
    }
    // The slot is free before the report: printing it may open the log, and the C
    // library may give that stream the memory of this one, which a slot still held
    // would claim.
    char target[sizeof slot->replaces];
    Com_strncpyz(target, slot->replaces, sizeof target);
    FS_ClearSlot(slot);
    const bool replaced = Sys_CloseReplacement(stream, target, keep);
    if (!replaced && keep) {
        const int why = errno;  // the caller may report the reason too, after the print path ran
        Com_Error(ER_ERROR, "Couldn't write file \"%s\" (%s): the file on disk is left as it was",
                  FS_ShownPath(target), FS_WhyWords(why));
        FS_KeepErrno(why);
    }
    return replaced;
}

// ---- whole files ----

fsFound_t FS_LookFor(const char *path, int where) {
    if (FILE *f = FS_fopen2(path, "rb", where, 1)) {
        FS_fclose(f);
        return FS_READABLE;
    }
    // Only an answer that nothing is there makes the file a missing one.
    return fs_lastOpenError == FS_ERR_UNREADABLE ? FS_UNREADABLE : FS_NOT_THERE;
}

int32_t FS_ReadFile2(const char *path, void **out, int32_t extra, int where) {
    if (!out) return FS_LookFor(path, where) != FS_NOT_THERE ? 1 : 0;
    *out = nullptr;
    if (extra < 0) return -1;
    FILE *f = FS_fopen2(path, "rb", where, 0);
    if (!f) return -1;
    const fsOpenFile_t *slot = FS_FindOpenFile(f);
    const fsPackFile_t *entry = slot ? slot->entry : nullptr;

    const int64_t size = FS_FileSize(f);
    if (size < 0 || size + 1 + extra > MEM_MAX_REQUEST) {
        Com_Error(ER_ERROR, "FS_ReadFile: \"%s\" is too large", path);
        FS_fclose(f);
        FS_KeepFailure("the file is larger than a read takes");
        return -1;
    }
    byte *buffer = static_cast<byte *>(Com_malloc(static_cast<uint32_t>(size + 1 + extra)));
    if (!buffer) {
        FS_fclose(f);
        FS_KeepFailure("no memory to read it into");
        return -1;
    }
    const int32_t got = FS_Read(buffer, static_cast<int32_t>(size), f);
    FS_fclose(f);

    if (entry && FS_GetCRC(buffer, got) != entry->crc) {
        // The pack changed on disk since it was loaded: refuse the data.
        Com_Error(ER_ERROR, "\"%s\" modified inside \"%s\"", path, entry->pack->path);
        Com_free(buffer);
        static char words[sizeof entry->name + sizeof entry->pack->path + 96];
        Com_sprintf(words, sizeof words, "the entry \"%s\" of \"%s\" no longer holds what the pack held when it was loaded",
                    entry->name, entry->pack->path);
        FS_KeepFailure(words);
        return -1;
    }
    memset(buffer + got, 0, static_cast<size_t>(size - got + extra + 1));
    *out = buffer;
    return got;
}

int32_t FS_ReadFile(const char *path, void **out) { return FS_ReadFile2(path, out, 0, FS_ANYWHERE); }

int32_t FS_ReadFile25K(const char *path, void **out) {
    return FS_ReadFile2(path, out, FS_EXTRA_25K, FS_ANYWHERE);
}

void FS_FreeFile(void *buffer) { Com_free(buffer); }

int32_t FS_WriteFile(const char *path, int32_t size, const void *data) {
    FILE *f = FS_fopen(path, "wb");
    if (!f) return -1;
    const int32_t written = FS_Write(data, size, f);
    if (written != size) {
        const int why = errno;  // the write's reason; dropping the file may leave another
        FS_fcloseKeeping(f, false);
        FS_KeepErrno(why);
        return -1;
    }
    // A full disk may show only when the buffer goes out: such a file is not written.
    return FS_fclose(f) ? written : -1;
}

// ---- disk files as files ----

// stat of a disk path under the base directory; false when there is nothing to stat.
static bool FS_StatDisk(const char *path, struct stat *st) {
    char full[FS_MAX_FULL_PATH];
    if (!FS_DiskPath(full, path)) return false;
    if (stat(full, st) == 0) return true;
    FS_KeepFailure(nullptr);
    return false;
}

void FS_CreatePrivate(const char *path) {
    char full[FS_MAX_FULL_PATH];
    if (FS_DiskPath(full, path)) Sys_CreatePrivate(full);
}

bool FS_SameFile(const char *a, const char *b) {
    struct stat sa, sb;
    return FS_StatDisk(a, &sa) && FS_StatDisk(b, &sb) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// ---- streams ----

int32_t FS_Read(void *destination, int32_t count, FILE *stream) {
    const fsOpenFile_t *slot = FS_FindOpenFile(stream);
    if (!slot || count <= 0) return 0;
    if (slot->entry) {
        const long pos = ftell(stream);
        const long end = static_cast<long>(slot->entry->dataOffset) + slot->entry->size;
        if (pos < static_cast<long>(slot->entry->dataOffset) || pos >= end) return 0;
        if (count > end - pos) count = static_cast<int32_t>(end - pos);
    }
    return static_cast<int32_t>(fread(destination, 1, static_cast<size_t>(count), stream));
}

int32_t FS_Write(const void *source, int32_t count, FILE *stream) {
    if (!FS_FindOpenFile(stream) || count <= 0) return 0;
    return static_cast<int32_t>(fwrite(source, 1, static_cast<size_t>(count), stream));
}

int32_t FS_WriteString(const char *text, FILE *stream) {
    return FS_Write(text, static_cast<int32_t>(strlen(text)), stream);
}

int32_t FS_ReadNaked(void *destination, int32_t count, FILE *stream) {
    if (count <= 0) return 0;
    return static_cast<int32_t>(fread(destination, 1, static_cast<size_t>(count), stream));
}

typedef int32_t (*fsReader_t)(void *destination, int32_t count, FILE *stream);

static int32_t FS_ReadLongWith(fsReader_t read, FILE *stream) {
    byte b[4] = {};
    read(b, sizeof b, stream);
    const byte *c = b;
    return Com_GrabLittleLong(&c);
}

static int16_t FS_ReadShortWith(fsReader_t read, FILE *stream) {
    byte b[2] = {};
    read(b, sizeof b, stream);
    const byte *c = b;
    return Com_GrabLittleShort(&c);
}

static uint8_t FS_ReadByteWith(fsReader_t read, FILE *stream) {
    byte b = 0;
    read(&b, 1, stream);
    return b;
}

int32_t FS_ReadLong(FILE *stream) { return FS_ReadLongWith(FS_Read, stream); }
int16_t FS_ReadShort(FILE *stream) { return FS_ReadShortWith(FS_Read, stream); }
uint8_t FS_ReadByte(FILE *stream) { return FS_ReadByteWith(FS_Read, stream); }
int32_t FS_ReadLongNaked(FILE *stream) { return FS_ReadLongWith(FS_ReadNaked, stream); }
int16_t FS_ReadShortNaked(FILE *stream) { return FS_ReadShortWith(FS_ReadNaked, stream); }
uint8_t FS_ReadByteNaked(FILE *stream) { return FS_ReadByteWith(FS_ReadNaked, stream); }

void FS_WriteLong(int32_t value, FILE *stream) {
    const uint32_t v = static_cast<uint32_t>(value);
    const byte b[4] = {static_cast<byte>(v), static_cast<byte>(v >> 8), static_cast<byte>(v >> 16),
                       static_cast<byte>(v >> 24)};
    FS_Write(b, sizeof b, stream);
}

void FS_WriteShort(int16_t value, FILE *stream) {
    const uint16_t v = static_cast<uint16_t>(value);
    const byte b[2] = {static_cast<byte>(v), static_cast<byte>(v >> 8)};
    FS_Write(b, sizeof b, stream);
}

void FS_WriteByte(uint8_t value, FILE *stream) { FS_Write(&value, 1, stream); }

int32_t FS_FileSize(FILE *stream) {
    if (!stream) return 0;
    const fsOpenFile_t *slot = FS_FindOpenFile(stream);
    if (!slot) return 0;
    if (slot->entry) return static_cast<int32_t>(slot->entry->size);
    const long pos = ftell(stream);
    fseek(stream, 0, SEEK_END);
    const long size = ftell(stream);
    fseek(stream, pos, SEEK_SET);
    return size > INT32_MAX ? -1 : static_cast<int32_t>(size);
}

int32_t FS_fseek(FILE *stream, int32_t offset, int origin) {
    const fsOpenFile_t *slot = FS_FindOpenFile(stream);
    if (!slot) return -1;
    if (origin != FS_SEEK_SET && origin != FS_SEEK_CUR && origin != FS_SEEK_END) {
        Com_Assert(false);
        return -1;
    }
    if (!slot->entry) {
        static constexpr int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
        return fseek(stream, offset, whence[origin]) == 0 ? 0 : -1;
    }
    // A pack entry is a window of the pack file; the position never leaves it.
    const int64_t start = slot->entry->dataOffset;
    const int64_t end = start + slot->entry->size;
    const int64_t base = origin == FS_SEEK_SET ? start : origin == FS_SEEK_CUR ? ftell(stream) : end;
    const int64_t target = base + offset;
    if (target < start || target > end) return -1;
    return fseek(stream, static_cast<long>(target), SEEK_SET) == 0 ? 0 : -1;
}

int32_t FS_ftell(FILE *stream) {
    if (!FS_FindOpenFile(stream)) return -1;
    return static_cast<int32_t>(ftell(stream));
}

bool FS_Eof(FILE *stream) {
    const fsOpenFile_t *slot = FS_FindOpenFile(stream);
    if (!slot) return true;
    if (slot->entry) {
        Com_Error(ER_DROP, "FS_Eof: Not supported for pack files");
        return true;
    }
    return feof(stream) != 0;
}

uint32_t FS_FileCheckSum(FILE *stream) {
    if (!FS_FindOpenFile(stream)) return 0;
    byte *chunk = static_cast<byte *>(Com_malloc(FS_CHECKSUM_CHUNK));
    if (!chunk) return 0;
    uint32_t sum = 0;
    FS_fseek(stream, 0, FS_SEEK_SET);
    for (int32_t n; (n = FS_Read(chunk, FS_CHECKSUM_CHUNK, stream)) > 0;) sum ^= Com_GetCRC(chunk, n);
    FS_fseek(stream, 0, FS_SEEK_SET);
    Com_free(chunk);
    return sum;
}

uint32_t FS_GetCRC(const void *data, int32_t length) {
    uLong crc = crc32(0, nullptr, 0);
    if (length > 0) crc = crc32(crc, static_cast<const Bytef *>(data), static_cast<uInt>(length));
    return static_cast<uint32_t>(crc);
}

// ---- finding files ----

// Adds name, cut to the stride, to the count names of out unless an equal name is
// there already; whether it was added.
static bool FS_AddFoundName(char *out, int32_t stride, int32_t *count, const char *name) {
    // Names are compared as they are listed, cut to the stride.
    char *slot = out + static_cast<size_t>(*count) * stride;
    Com_strncpyz(slot, name, stride);
    for (int32_t i = 0; i < *count; i++)
        if (Com_strcmp(out + static_cast<size_t>(i) * stride, slot) == 0) return false;
    ++*count;
    return true;
}

static int FS_CompareFoundNames(const void *a, const void *b) {
    return Com_strcmp(static_cast<const char *>(a), static_cast<const char *>(b));
}

// Adds the plain files under the base directory that match the pattern in its
// directory (dir), sorted by name so the list does not depend on the directory's
// order; files pure mode would not open, and names longer than a slot holds, are left
// out.  The new count.
static int32_t FS_FindDiskFiles(char *out, const char *pattern, const char *dir, int32_t stride,
                                int32_t max, int32_t count) {
    if (strstr(pattern, "..") || strstr(pattern, "::")) return count;
    char folder[FS_MAX_FULL_PATH];
    if (snprintf(folder, sizeof folder, "%s%s", fs.basePath, dir) >= static_cast<int>(sizeof folder)) return count;
    DIR *d = opendir(folder);
    if (!d) return count;
    const int32_t first = count;
    while (count < max) {
        const dirent *e = readdir(d);
        if (!e) break;
        char name[FS_MAX_FULL_PATH], full[FS_MAX_FULL_PATH];
        if (snprintf(name, sizeof name, "%s%s", dir, e->d_name) >= static_cast<int>(sizeof name)) continue;
        // A name cut to the slot would name no file: one that does not fit is left out.
        if (Com_strcmpwc(pattern, name) != 0 || strlen(name) >= static_cast<size_t>(stride)) continue;
        if (snprintf(full, sizeof full, "%s%s", fs.basePath, name) >= static_cast<int>(sizeof full)) continue;
        struct stat st;
        if (stat(full, &st) != 0 || !S_ISREG(st.st_mode) || !FS_DiskAllowed(full)) continue;
        FS_AddFoundName(out, stride, &count, name);
    }
    closedir(d);
    qsort(out + static_cast<size_t>(first) * stride, static_cast<size_t>(count - first), static_cast<size_t>(stride),
          FS_CompareFoundNames);
    return count;
}

int32_t FS_FindFiles(char *out, const char *pattern, int32_t stride, int32_t max) {
    if (stride < 1 || max < 1) return 0;
    int32_t count = Sys_FindFiles(out, pattern, stride, max);
    if (count >= max) return count;
    char dir[FS_MAX_FULL_PATH];
    Com_GetPath(dir, sizeof dir, pattern);
    count = FS_FindDiskFiles(out, pattern, dir, stride, max, count);
    if (count >= max) return count;
    for (const fsPack_t *pack = fs.packs; pack; pack = pack->next) {
        for (const fsPackFile_t *entry = pack->entries; entry; entry = entry->next) {
            if (Com_strcmpwc(pattern, entry->name) != 0) continue;
            char entryDir[FS_MAX_PATH];
            Com_GetPath(entryDir, sizeof entryDir, entry->name);
            if (Com_strcmp(entryDir, dir) != 0) continue;
            if (FS_AddFoundName(out, stride, &count, entry->name) && count == max) return count;
        }
    }
    return count;
}

// ---- console commands ----

void FS_OpenFileList_f() {
    for (int i = 0; i < FS_MAX_OPEN_FILES; i++)
        if (fs.slots[i].inUse)
            Com_Printf("    " FS_C8 "%d" FS_C0 ": \"" FS_C8 "%s" FS_C0 "\"", i, fs.slots[i].path);
    Com_Printf("Count: " FS_C8 "%d" FS_C0 " Watermark: " FS_C8 "%d" FS_C0, fs.openCount,
               fs.watermark);
}

void FS_Imp() {
    Cmd_CreateFunction("packlist", FS_PackList_f, 0);
    Cmd_CreateFunction("packinfo", FS_PackInfo_f, 0);
    Cmd_CreateFunction("openfilelist", FS_OpenFileList_f, 0);
}
