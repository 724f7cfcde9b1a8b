#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdarg>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <functional>
#include <thread>
#include <atomic>
#include <vector>

#include "base/base.h"
#include "base/cmd.h"
#include "base/config.h"
#include "base/files.h"
#include "base/files_shared.h"
#include "base/input.h"
#include "base/sys.h"
#include "tests/base/small_disk.h"
#include "tests/support/capture.h"
#include "tests/support/fs_dir.h"
#include "common/com_hash.h"

// Every fsync of the program comes through here, so a test can see which folders were
// synced, and act while a file is being saved (after it is written, before it takes the
// old one's place); it syncs as the system's does.
static ino_t fsyncedFolders[16];
static int fsyncedFolderCount;
static std::vector<std::function<void()>> duringFileSyncs;  // one at each of the next syncs of a file
extern "C" int fsync(int fd) {
    struct stat st;
    const bool folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    if (folder && fsyncedFolderCount < 16) fsyncedFolders[fsyncedFolderCount++] = st.st_ino;
    if (!folder && !duringFileSyncs.empty()) {
        const std::function<void()> now = duringFileSyncs.front();
        duringFileSyncs.erase(duringFileSyncs.begin());
        now();
    }
    return static_cast<int>(syscall(SYS_fsync, fd));
}

// Runs, in turn, at each of the next renames of the program, right before it: after a
// save's last look at the file it replaces, while that file still has its name.
static std::vector<std::function<void()>> duringRenames;
static void BeforeRename() {
    if (duringRenames.empty()) return;
    const std::function<void()> now = duringRenames.front();
    duringRenames.erase(duringRenames.begin());
    now();
}
// While set, renames with flags are refused as a file system without them refuses them
// (a network one): only once the names are found, as the system's own checks come first.
static bool renameFlagsRefused;
extern "C" int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags) noexcept {
    BeforeRename();
    struct stat there;
    const bool found = fstatat(toDir, to, &there, AT_SYMLINK_NOFOLLOW) == 0;
    if (renameFlagsRefused && flags && ((flags & RENAME_EXCHANGE) ? found : !found)) {
        errno = EINVAL;
        return -1;
    }
    return static_cast<int>(syscall(SYS_renameat2, fromDir, from, toDir, to, flags));
}
extern "C" int rename(const char *from, const char *to) noexcept {
    BeforeRename();
    return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0));
}

// Runs, in turn, at each of the next sleeps of the program (a read that waits for a file
// to settle sleeps between its reads); a sleep without one sleeps as the system's does.
static std::vector<std::function<void()>> duringSleeps;
static std::atomic<int> sleepsTaken;  // by any thread: one waiting for a turn sleeps between its tries
extern "C" int usleep(useconds_t usec) {
    ++sleepsTaken;
    if (!duringSleeps.empty()) {
        const std::function<void()> now = duringSleeps.front();
        duringSleeps.erase(duringSleeps.begin());
        now();
    }
    const timespec t{static_cast<time_t>(usec / 1000000), static_cast<long>(usec % 1000000) * 1000};
    return nanosleep(&t, nullptr);
}

// Runs, in turn, at each of the next opens of a file named config.cfg (before it opens),
// so a test can write the file between two of the engine's reads of it.
static std::vector<std::function<void()>> duringConfigOpens;
extern "C" int open(const char *path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    const char *slash = strrchr(path, '/');
    if (!strcmp(slash ? slash + 1 : path, "config.cfg") && !duringConfigOpens.empty()) {
        const std::function<void()> now = duringConfigOpens.front();
        duringConfigOpens.erase(duringConfigOpens.begin());
        now();
    }
    return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

namespace {

using hm_test::AllErrors;
using hm_test::captured;
using hm_test::Reported;

// ---- pack records written by hand, for the faults no archiver makes ----

struct RecordSpec {
    std::string name;
    std::string data;
    uint16_t version = 10;
    uint16_t flags = 0;
    uint16_t method = 0;
    std::string extra = "";
    int64_t packedSize = -1;  // -1: the data's size
    int64_t size = -1;
    int nameLength = -1;      // -1: the name's length
};

void Put16(std::string &s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8 & 0xFF);
}
void Put32(std::string &s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

uint32_t Crc(const std::string &data) {
    return static_cast<uint32_t>(
        crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(data.data()), static_cast<uInt>(data.size())));
}

std::string Record(const RecordSpec &r) {
    std::string s;
    Put32(s, 0x04034B50);
    Put16(s, r.version);
    Put16(s, r.flags);
    Put16(s, r.method);
    Put32(s, 0);  // time and date
    Put32(s, Crc(r.data));
    Put32(s, static_cast<uint32_t>(r.packedSize < 0 ? static_cast<int64_t>(r.data.size()) : r.packedSize));
    Put32(s, static_cast<uint32_t>(r.size < 0 ? static_cast<int64_t>(r.data.size()) : r.size));
    Put16(s, static_cast<uint32_t>(r.nameLength < 0 ? static_cast<int>(r.name.size()) : r.nameLength));
    Put16(s, static_cast<uint32_t>(r.extra.size()));
    return s + r.name + r.extra + r.data;
}

std::string Central() {
    std::string s;
    Put32(s, 0x02014B50);
    return s + std::string(42, '\0');
}

std::string Pack(const std::vector<RecordSpec> &records) {
    std::string s;
    for (const RecordSpec &r : records) s += Record(r);
    return s + Central();
}

// Each test runs in its own base directory with capturing sinks.
class FilesTest : public ::testing::Test {
protected:
    hm_test::FsDir base;
    const std::string &dir = base.path();

    void SetUp() override {
        hm_test::StartCapture();
        memBlocks = Com_GetMemBlocks();
    }
    void TearDown() override {
        renameFlagsRefused = false;
        duringRenames.clear();
        for (fsOpenFile_t &slot : fs.slots)
            if (slot.inUse) FS_fclose(slot.stream);
        FS_Shutdown();
        EXPECT_EQ(Com_GetMemBlocks(), memBlocks) << "records leaked";
        hm_test::StopCapture();
    }

    void Write(const std::string &path, const std::string &data) {
        const std::filesystem::path full = std::filesystem::path(dir) / path;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << data;
    }

    // bans.txt holding before, read, then saved with saved while a writer opens it to add
    // to it right before the rename: *held writes into the file the save replaced.
    void SaveWithAnOldHandleOpen(fsShared_t *file, const std::string &before, const std::string &saved,
                                 std::ofstream *held);

    // The whole file through the file system, or "<missing>".
    static std::string ReadWhole(const char *path) {
        void *buffer = nullptr;
        const int32_t n = FS_ReadFile(path, &buffer);
        if (n < 0) {
            EXPECT_EQ(buffer, nullptr);
            return "<missing>";
        }
        std::string s(static_cast<const char *>(buffer), static_cast<size_t>(n));
        EXPECT_EQ(static_cast<const char *>(buffer)[n], '\0');
        FS_FreeFile(buffer);
        return s;
    }

    // Runs a python3 script in the base directory; false when python3 is missing.
    bool Python(const std::string &script) {
        if (system("command -v python3 >/dev/null 2>&1") != 0) return false;
        Write("make.py", script);
        const std::string cmd = "cd '" + dir + "' && python3 make.py";
        EXPECT_EQ(system(cmd.c_str()), 0);
        return true;
    }

    // Runs body in a child of the test (an engine's state is the child's alone), which then
    // ends as an orderly quit does; what it said.  The child's status must be 0.
    std::string InChild(const std::function<void()> &body) {
        const pid_t child = fork();
        if (child == 0) {
            captured = {};
            body();
            std::ofstream(dir + "/said.txt") << AllErrors();
            Sys_Exit(0);
        }
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        const std::string said = ReadWhole("said.txt");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << said;
        std::filesystem::remove(std::filesystem::path(dir) / "said.txt");
        return said;
    }

    int memBlocks = 0;
};

std::string AllBytes() {
    std::string s;
    for (int i = 0; i < 600; i++) s += static_cast<char>((i * 37 + 11) & 0xFF);
    return s;
}

TEST_F(FilesTest, StartUpTakesTheBaseDirectoryWithATrailingSlash) {
    char real[4096];
    ASSERT_NE(realpath(dir.c_str(), real), nullptr);
    EXPECT_EQ(std::string(fs.basePath), std::string(real) + "/");
    EXPECT_TRUE(fs.initialised);
}

TEST_F(FilesTest, PacksWrittenByPythonZipfileLoadAndReadBackExactly) {
    if (!Python(R"(
import zipfile
data = bytes((i * 37 + 11) & 0xFF for i in range(600))
with zipfile.ZipFile('game.pack', 'w', zipfile.ZIP_STORED) as z:
    z.writestr('scripts/', b'')
    z.writestr('scripts/empty.txt', b'')
    z.writestr('scripts/all.bin', data)
    z.writestr('a.txt', b'alpha')
)"))
        GTEST_SKIP() << "python3 is missing";
    EXPECT_EQ(FS_LoadPackBatch("game"), 1) << AllErrors();
    ASSERT_EQ(fs.packCount, 1);
    EXPECT_EQ(fs.packs->entryCount, 2);  // the directory and the empty file make no entry
    EXPECT_EQ(fs.packs->checksum, Crc(AllBytes()) ^ Crc("alpha"));
    EXPECT_EQ(ReadWhole("scripts/all.bin"), AllBytes());
    EXPECT_EQ(ReadWhole("a.txt"), "alpha");
    EXPECT_EQ(ReadWhole("scripts/empty.txt"), "<missing>");
    EXPECT_TRUE(captured.errors.empty()) << AllErrors();
}

TEST_F(FilesTest, PacksWrittenByZipInStoredModeLoad) {
    if (system("command -v zip >/dev/null 2>&1") != 0) GTEST_SKIP() << "zip is missing";
    Write("src/maps/all.bin", AllBytes());
    Write("src/readme.txt", "stored");
    const std::string cmd = "cd '" + dir + "/src' && zip -q -0 -X -r ../game2.pack maps readme.txt";
    ASSERT_EQ(system(cmd.c_str()), 0);
    EXPECT_EQ(FS_LoadPackBatch("game"), 1) << AllErrors();
    ASSERT_EQ(fs.packCount, 1);
    EXPECT_EQ(std::string(fs.packs->path), "game2.pack");
    EXPECT_EQ(ReadWhole("maps/all.bin"), AllBytes());
    EXPECT_EQ(ReadWhole("readme.txt"), "stored");
}

TEST_F(FilesTest, ArchiverOutputThePackFormatRefusesIsNamed) {
    if (system("command -v zip >/dev/null 2>&1") != 0) GTEST_SKIP() << "zip is missing";
    Write("src/a.txt", std::string(400, 'a'));
    // Without -X, zip adds time and owner fields; without -0 it deflates.
    const std::string cmd = "cd '" + dir + "/src' && zip -q -0 ../game.pack a.txt && zip -q ../game1.pack a.txt";
    ASSERT_EQ(system(cmd.c_str()), 0);
    EXPECT_EQ(FS_LoadPackBatch("game"), 0);
    EXPECT_EQ(fs.packCount, 0);
    EXPECT_TRUE(Reported("game.pack corrupt file (extra field \"a.txt\")")) << AllErrors();
    EXPECT_TRUE(Reported("game1.pack corrupt file (compressed entry \"a.txt\")")) << AllErrors();
}

// Python marks a name outside ASCII with the UTF-8 flag, which packs may not carry:
// the refusal names the flag and the entry.
TEST_F(FilesTest, PythonUtf8NameIsRefusedByItsFlag) {
    if (!Python(R"(
import zipfile
with zipfile.ZipFile('game.pack', 'w', zipfile.ZIP_STORED) as z:
    z.writestr('caf\u00e9.txt', b'x')
)"))
        GTEST_SKIP() << "python3 is missing";
    EXPECT_EQ(FS_LoadPackBatch("game"), 0);
    EXPECT_TRUE(Reported("game.pack corrupt file (flags 0x0800 set \"caf\xC3\xA9.txt\")")) << AllErrors();
}

TEST_F(FilesTest, LooseFilesShadowPacksAndLaterPacksShadowEarlierOnes) {
    Write("game.pack", Pack({{.name = "a.txt", .data = "pack0"},
                             {.name = "b.txt", .data = "first"},
                             {.name = "b.txt", .data = "second"},
                             {.name = "c.txt", .data = "pack0"}}));
    Write("game3.pack", Pack({{.name = "a.txt", .data = "pack3"}}));
    Write("game77.pack", Pack({{.name = "z.txt", .data = "pack77"}}));
    Write("c.txt", "disk");
    const uint32_t before = qbase.packChecksum;
    EXPECT_EQ(FS_LoadPackBatch("game"), 1) << AllErrors();
    EXPECT_EQ(fs.packCount, 3);  // the walk does not stop at the missing numbers
    EXPECT_EQ(std::string(fs.packs->path), "game77.pack");
    EXPECT_EQ(ReadWhole("a.txt"), "pack3");
    EXPECT_EQ(ReadWhole("b.txt"), "second");
    EXPECT_EQ(ReadWhole("c.txt"), "disk");
    EXPECT_EQ(ReadWhole("z.txt"), "pack77");
    EXPECT_EQ(FS_LoadPackBatch("game"), 1);  // a second batch of the same name adds nothing
    EXPECT_EQ(fs.packCount, 3);
    EXPECT_EQ(qbase.packChecksum, before ^ Crc("pack0") ^ Crc("first") ^ Crc("second") ^ Crc("pack0") ^
                                            Crc("pack3") ^ Crc("pack77"));
    // Only the disk, or only the packs, when asked.
    void *buffer;
    EXPECT_EQ(FS_ReadFile2("a.txt", &buffer, 0, FS_DISK), -1);
    ASSERT_EQ(FS_ReadFile2("c.txt", &buffer, 0, FS_PACKS), 5);
    EXPECT_STREQ(static_cast<char *>(buffer), "pack0");
    FS_FreeFile(buffer);
}

TEST_F(FilesTest, PureModeReadsOnlyListedKindsFromDisk) {
    Write("game.pack", Pack({{.name = "tex/wall.tga", .data = "packed"}}));
    FS_LoadPackBatch("game");
    Write("config.cfg", "cfg");
    Write("tex/wall.tga", "loose");
    Write("tex/rock.tga", "loose");
    Write("tex/sky.disk.tga", "loose");
    Write("maps/x.VO2", "loose");
    FS_SetPure(1);
    EXPECT_EQ(FS_GetPure(), 1);
    EXPECT_EQ(ReadWhole("config.cfg"), "cfg");
    EXPECT_EQ(ReadWhole("tex/wall.tga"), "packed");
    EXPECT_EQ(ReadWhole("tex/sky.disk.tga"), "loose");
    EXPECT_EQ(ReadWhole("maps/x.VO2"), "loose");
    EXPECT_EQ(ReadWhole("tex/rock.tga"), "<missing>");
    EXPECT_EQ(FS_GetLastFOpenError(), FS_ERR_PURE);
    // The existence test ignores pure mode.
    EXPECT_EQ(FS_ReadFile2("tex/rock.tga", nullptr, 0, FS_ANYWHERE), 1);
    EXPECT_NE(FS_fopen2("tex/rock.tga", "rb", FS_DISK, 1), nullptr);
    FS_SetPure(0);
    EXPECT_EQ(ReadWhole("tex/wall.tga"), "loose");
}

TEST_F(FilesTest, OpenErrorsSayWhy) {
    EXPECT_EQ(FS_fopen("../escape.txt", "rb"), nullptr);
    EXPECT_EQ(FS_GetLastFOpenError(), FS_ERR_BAD_PATH);
    EXPECT_EQ(FS_fopen("c::x", "wb"), nullptr);
    EXPECT_EQ(FS_GetLastFOpenError(), FS_ERR_BAD_PATH);
    EXPECT_EQ(FS_fopen("nodir/x.txt", "wb"), nullptr);
    EXPECT_EQ(FS_GetLastFOpenError(), FS_ERR_WRITE);
    EXPECT_EQ(FS_fopen("missing.txt", "rb"), nullptr);
    EXPECT_EQ(FS_GetLastFOpenError(), FS_ERR_NONE);
    // A directory is not a file to open, but it is something there: no missing file.
    Write("sub/x.txt", "x");
    EXPECT_EQ(FS_fopen("sub", "rb"), nullptr);
    EXPECT_EQ(FS_GetLastFOpenError(), FS_ERR_UNREADABLE);
    EXPECT_EQ(FS_ReadFile2("sub", nullptr, 0, FS_ANYWHERE), 1);
    EXPECT_EQ(fs.openCount, 0);
}

// A file that is there but cannot be read is never taken for a missing one, and the
// reason is the system's: a directory, or another user's private file (looked for as
// another user when the tests run as root, whom no permission refuses).  Such a file
// on disk stands in the place of a pack's entry of the same name, as a readable one does.
TEST_F(FilesTest, AFileThereButUnreadableIsToldFromAMissingOne) {
    Write("game.pack", Pack({{.name = "shadowed.cfg", .data = "from the pack"}}));
    ASSERT_EQ(FS_LoadPackBatch("game"), 1) << AllErrors();
    Write("plain", "x");
    Write("private.cfg", "secret\n");
    std::filesystem::permissions(std::filesystem::path(dir) / "private.cfg", std::filesystem::perms::owner_read |
                                                                              std::filesystem::perms::owner_write);
    std::filesystem::create_directories(std::filesystem::path(dir) / "shadowed.cfg");
    std::filesystem::create_directories(std::filesystem::path(dir) / "folder.cfg");
    std::filesystem::permissions(dir, std::filesystem::perms::all);
    const struct {
        const char *path;
        fsFound_t found;
        const char *reason;  // FS_LastFailure after the look; null: not checked
    } cases[] = {
        {"missing.cfg", FS_NOT_THERE, nullptr},
        {"plain/inside.cfg", FS_NOT_THERE, nullptr},
        {"folder.cfg", FS_UNREADABLE, strerror(EISDIR)},
        {"shadowed.cfg", FS_UNREADABLE, strerror(EISDIR)},
        {"private.cfg", FS_UNREADABLE, strerror(EACCES)},
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
        for (size_t i = 0; i < std::size(cases); i++) {
            const auto &c = cases[i];
            const bool there = c.found != FS_NOT_THERE;
            void *buffer = nullptr;
            if (FS_LookFor(c.path, FS_ANYWHERE) != c.found || (c.reason && FS_LastFailure() != std::string(c.reason)) ||
                FS_ReadFile2(c.path, nullptr, 0, FS_ANYWHERE) != (there ? 1 : 0) ||
                FS_ReadFile(c.path, &buffer) != -1 || buffer || (c.reason && FS_LastFailure() != std::string(c.reason)))
                _exit(static_cast<int>(i) + 1);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the case that failed, counted from 1 (100: could not become another user)";
}

// A file that cannot be opened for writing says why, in the reason of the call that
// failed, and a path refused without asking the system says so in words: a reason
// left over from an earlier call (even "Success") names the wrong cause.
TEST_F(FilesTest, AFailedWriteSaysTheReasonOfTheCallThatFailed) {
    Write("sub/x.txt", "x");
    const struct {
        const char *path;
        const char *mode;
        std::string reason;
    } cases[] = {
        {"a/../escape.cfg", "wt", "the path holds \"..\" or \"::\", which could lead out of the base directory"},
        {"nodir/x.txt", "wb", strerror(ENOENT)},
        {"sub", "wb", strerror(EISDIR)},
        {"sub", "at", strerror(EISDIR)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.mode);
        errno = 0;
        EXPECT_EQ(FS_fopen(c.path, c.mode), nullptr);
        errno = 0;  // whatever ran since
        EXPECT_EQ(FS_LastFailure(), c.reason);
    }
    // The saves that report it: the settings, and any whole file.
    errno = 0;
    EXPECT_FALSE(Base_DumpConfig("a/../escape.cfg"));
    ASSERT_EQ(captured.errors.size(), 1u);
    EXPECT_EQ(captured.errors[0], (hm_test::errorRecord_t{ER_ERROR, "Couldn't open file \"a/../escape.cfg\" (the path "
                                                                    "holds \"..\" or \"::\", which could lead out "
                                                                    "of the base directory)"}));
    // Each save follows a failure of another reason, which must not be what it says.
    const std::string big(100000, 'x');  // larger than the stream's buffer: the write itself fails
    const struct {
        const char *path;
        int32_t size;
        rlim_t disk;  // bytes the disk takes, 0 for no limit
        int why;
    } saves[] = {
        {"nodir/x.txt", 1, 0, ENOENT},
        {"big.txt", static_cast<int32_t>(big.size()), 1000, EFBIG},
    };
    for (const auto &c : saves) {
        SCOPED_TRACE(c.path);
        std::optional<SmallDisk> disk;
        if (c.disk) {
            disk.emplace(c.disk);
            ASSERT_TRUE(disk->ok());
        }
        errno = 0;
        EXPECT_EQ(FS_WriteFile(c.path, c.size, big.data()), -1);
        disk.reset();
        errno = 0;
        EXPECT_EQ(FS_LastFailure(), std::string(strerror(c.why)));
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/big.txt"));
}

// A damaged pack is refused whole, with the file named; the others still load.
TEST_F(FilesTest, HostilePacksAreRefusedAndTheRestStillLoads) {
    const std::string good = Record({.name = "ok.txt", .data = "fine"});
    struct Case {
        const char *what;
        std::string pack;
        const char *reason;
    } cases[] = {
        {"empty file", "", "cut short at byte 0"},
        {"no central directory", good, "cut short"},
        {"header cut short", good.substr(0, 20), "header cut short"},
        {"name cut short", good.substr(0, 33), "name cut short"},
        {"data cut short", good.substr(0, good.size() - 1), "data past the end of the file \"ok.txt\""},
        {"size past the end", Record({.name = "big", .data = "x", .packedSize = 0x7FFFFFF0, .size = 0x7FFFFFF0}) + Central(),
         "data past the end of the file \"big\""},
        {"size over 2 GB", Record({.name = "huge", .data = "x", .packedSize = 0xFFFFFFFF, .size = 0xFFFFFFFF}) + Central(),
         "entry larger than 2 GB \"huge\""},
        {"name length past the end", Record({.name = "n", .data = "", .nameLength = 200}), "name cut short"},
        {"name too long", Pack({{.name = std::string(255, 'n'), .data = "x"}}), "name too long"},
        {"bad magic", "PK\x05\x06" + std::string(40, '\0'), "magic"},
        {"deflated", Pack({{.name = "d.txt", .data = "x", .method = 8}}), "compressed entry \"d.txt\""},
        {"extra field", Pack({{.name = "e.txt", .data = "x", .extra = "UT\1\0\0"}}), "extra field \"e.txt\""},
        {"data descriptor", Pack({{.name = "f.txt", .data = "x", .flags = 8}}), "flags 0x0008 set \"f.txt\""},
        {"version", Pack({{.name = "v.txt", .data = "x", .version = 45}}), "version 4.5 too new \"v.txt\""},
        {"sizes differ", Pack({{.name = "s.txt", .data = "xx", .packedSize = 2, .size = 3}}), "stored and real sizes differ \"s.txt\""},
        {"zero byte in a name", Pack({{.name = std::string("evil.cfg\0x", 10), .data = "x"}}),
         "zero byte in the name \"evil.cfg\""},
        {"empty name", Pack({{.name = "", .data = "x"}}), "empty name \"\""},
        {"empty name of an empty entry", Pack({{.name = "", .data = ""}}), "empty name \"\""},
        {"bad record after a good one", good + "PK\x03\x04", "header cut short"},
    };
    Write("game1.pack", Pack({{.name = "other.txt", .data = "still here"}}));
    Write("loose.txt", "loose");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Write("game.pack", c.pack);
        captured.errors.clear();
        EXPECT_EQ(FS_LoadPackBatch("game"), 0);
        EXPECT_TRUE(Reported(std::string("FS_LoadPack2: game.pack corrupt file (") + c.reason)) << AllErrors();
        EXPECT_TRUE(Reported("Could not load pack \"game.pack\""));
        for (const auto &e : captured.errors) EXPECT_EQ(e.level, ER_ERROR);
        ASSERT_EQ(fs.packCount, 1);
        EXPECT_EQ(std::string(fs.packs->path), "game1.pack");
        EXPECT_EQ(ReadWhole("other.txt"), "still here");
        EXPECT_EQ(ReadWhole("ok.txt"), "<missing>");
        EXPECT_EQ(ReadWhole("loose.txt"), "loose");
        FS_Shutdown();
    }
}

TEST_F(FilesTest, PackOfOnlyACentralDirectoryLoadsEmpty) {
    Write("game.pack", Central());
    EXPECT_EQ(FS_LoadPackBatch("game"), 1);
    ASSERT_EQ(fs.packCount, 1);
    EXPECT_EQ(fs.packs->entryCount, 0);
    EXPECT_EQ(fs.packs->checksum, 0u);
}

TEST_F(FilesTest, EntryChangedOnDiskAfterLoadingIsRefused) {
    Write("game.pack", Pack({{.name = "a.txt", .data = "original"}}));
    FS_LoadPackBatch("game");
    Write("game.pack", Pack({{.name = "a.txt", .data = "modified"}}));
    EXPECT_EQ(FS_fopen("a/../b", "rb"), nullptr);  // a failure of another reason first
    EXPECT_EQ(ReadWhole("a.txt"), "<missing>");
    EXPECT_TRUE(Reported("\"a.txt\" modified inside \"game.pack\"")) << AllErrors();
    EXPECT_EQ(FS_LastFailure(),
              std::string("the entry \"a.txt\" of \"game.pack\" no longer holds what the pack held when it was loaded"));
    // The pack vanished: the open fails cleanly, and with its own reason.
    ASSERT_EQ(unlink((dir + "/game.pack").c_str()), 0);
    EXPECT_EQ(FS_fopen("a/../b", "rb"), nullptr);  // a failure of another reason first
    EXPECT_EQ(FS_fopen("a.txt", "rb"), nullptr);
    EXPECT_TRUE(Reported("Could not open pack \"game.pack\""));
    EXPECT_EQ(FS_LastFailure(), std::string(strerror(ENOENT)));
    EXPECT_EQ(fs.openCount, 0);
}

// A stream on a pack entry cannot outlive the entry's record: shutting down closes
// it with its pack, while disk files stay open.
TEST_F(FilesTest, ShutdownClosesPackEntryStreamsAndKeepsDiskFiles) {
    Write("game.pack", Pack({{.name = "in.txt", .data = "packed"}}));
    Write("disk.txt", "disk");
    FS_LoadPackBatch("game");
    ASSERT_NE(FS_fopen("in.txt", "rb"), nullptr);
    FILE *disk = FS_fopen("disk.txt", "rb");
    ASSERT_NE(disk, nullptr);
    FS_Shutdown();
    EXPECT_EQ(fs.packs, nullptr);
    EXPECT_EQ(fs.openCount, 1);
    for (const fsOpenFile_t &slot : fs.slots) EXPECT_TRUE(!slot.inUse || slot.stream == disk);
    EXPECT_EQ(FS_ReadLong(disk), 'd' | 'i' << 8 | 's' << 16 | 'k' << 24);
    EXPECT_EQ(ReadWhole("in.txt"), "<missing>");
    FS_fclose(disk);
}

TEST_F(FilesTest, WholeFileReadAddsZeroedExtraBytes) {
    Write("ten.bin", "0123456789");
    void *buffer = nullptr;
    ASSERT_EQ(FS_ReadFile2("ten.bin", &buffer, FS_EXTRA_25K, FS_ANYWHERE), 10);
    const byte *b = static_cast<const byte *>(buffer);
    for (int i = 10; i < 10 + FS_EXTRA_25K + 1; i++) ASSERT_EQ(b[i], 0) << i;
    FS_FreeFile(buffer);
    ASSERT_EQ(FS_ReadFile25K("ten.bin", &buffer), 10);
    FS_FreeFile(buffer);
    EXPECT_EQ(FS_ReadFile2("ten.bin", &buffer, -1, FS_ANYWHERE), -1);
    EXPECT_EQ(FS_ReadFile2("ten.bin", &buffer, 0x7FFFFFF0, FS_ANYWHERE), -1);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(fs.openCount, 0);
}

TEST_F(FilesTest, PackEntryStreamStaysInsideTheEntry) {
    const std::string data = "0123456789abcdefghij";  // 20 bytes
    Write("game.pack", Pack({{.name = "before", .data = "BEFORE"}, {.name = "e.bin", .data = data},
                             {.name = "after", .data = "AFTER"}}));
    FS_LoadPackBatch("game");
    FILE *f = FS_fopen("e.bin", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(FS_FileSize(f), 20);
    char buf[100];
    EXPECT_EQ(FS_fseek(f, 10, FS_SEEK_SET), 0);
    EXPECT_EQ(FS_Read(buf, 100, f), 10);
    EXPECT_EQ(std::string(buf, 10), "abcdefghij");
    EXPECT_EQ(FS_Read(buf, 100, f), 0);
    EXPECT_EQ(FS_fseek(f, -20, FS_SEEK_CUR), 0);
    EXPECT_EQ(FS_ReadByte(f), '0');
    EXPECT_EQ(FS_fseek(f, -2, FS_SEEK_CUR), -1);  // before the entry
    EXPECT_EQ(FS_fseek(f, 21, FS_SEEK_SET), -1);  // past the entry
    EXPECT_EQ(FS_fseek(f, 0, FS_SEEK_END), 0);
    EXPECT_EQ(FS_Read(buf, 1, f), 0);
    EXPECT_EQ(FS_fseek(f, 0, 7), -1);
    EXPECT_EQ(captured.errors.size(), 1u);  // the bad origin is a bug report
    FS_Eof(f);
    EXPECT_TRUE(Reported("FS_Eof: Not supported for pack files"));
    FS_fclose(f);
}

TEST_F(FilesTest, StreamsReadAndWriteLittleEndianValues) {
    FILE *f = FS_fopen("v.bin", "wb");
    ASSERT_NE(f, nullptr);
    FS_WriteLong(-2, f);
    FS_WriteShort(0x1234, f);
    FS_WriteByte(0xAB, f);
    EXPECT_EQ(FS_WriteString("hi", f), 2);
    EXPECT_EQ(FS_FileSize(f), 9);
    FS_fclose(f);
    f = FS_fopen("v.bin", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(FS_ftell(f), 0);
    EXPECT_EQ(FS_ReadLong(f), -2);
    EXPECT_EQ(FS_ReadShort(f), 0x1234);
    EXPECT_EQ(FS_ReadByte(f), 0xAB);
    EXPECT_EQ(FS_FileSize(f), 9);
    EXPECT_EQ(FS_ftell(f), 7);  // the size leaves the position alone
    EXPECT_FALSE(FS_Eof(f));
    EXPECT_EQ(FS_ReadShortNaked(f), 'h' | 'i' << 8);
    EXPECT_EQ(FS_ReadLong(f), 0);  // nothing left reads as 0
    EXPECT_TRUE(FS_Eof(f));
    FS_fclose(f);
    const std::string raw("\x01\x00\x00\x80\xFF\xFF\x07", 7);
    Write("n.bin", raw);
    FILE *plain = fopen((dir + "/n.bin").c_str(), "rb");
    EXPECT_EQ(FS_ReadLongNaked(plain), INT32_MIN + 1);
    EXPECT_EQ(FS_ReadShortNaked(plain), -1);
    EXPECT_EQ(FS_ReadByteNaked(plain), 7);
    fclose(plain);
}

TEST_F(FilesTest, WriteFilesAndTheirCRC) {
    EXPECT_EQ(FS_WriteFile("w.txt", 5, "hello"), 5);
    EXPECT_EQ(ReadWhole("w.txt"), "hello");
    EXPECT_EQ(FS_WriteFile("nodir/w.txt", 5, "hello"), -1);
    EXPECT_EQ(FS_GetCRC("abc", 3), 0x352441C2u);
    EXPECT_EQ(FS_GetCRC("abc", 0), 0u);
}

// A disk that fills up before the buffer goes out is a failed write, not a short success.
TEST_F(FilesTest, WholeFileWriteCutShortByAFullDiskFails) {
    const std::string big(1000, 'x');
    int32_t written;
    {
        SmallDisk disk(100);
        ASSERT_TRUE(disk.ok());
        written = FS_WriteFile("big.txt", static_cast<int32_t>(big.size()), big.data());
    }
    EXPECT_EQ(written, -1);
}

// Every writer replaces a file whole: on a full disk the old file stays byte for byte
// and the error names it; a write that succeeds leaves no temporary file behind, and
// the new file keeps the old one's permissions.
TEST_F(FilesTest, AFileIsReplacedWholeOrLeftAsItWas) {
    const std::string old = "bind \"x\" \"say old\"\n", big(1000, 'n');
    struct Writer {
        const char *name;
        bool (*write)(const char *path, const std::string &text);
    };
    const Writer writers[] = {
        {"whole file",
         [](const char *path, const std::string &text) {
             return FS_WriteFile(path, static_cast<int32_t>(text.size()), text.data()) >= 0;
         }},
        {"stream",
         [](const char *path, const std::string &text) {
             FILE *f = FS_fopen(path, "wt");
             return f && FS_WriteString(text.c_str(), f) >= 0 && FS_fclose(f);
         }},
    };
    const auto files = [&] {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
        return names;
    };
    for (const Writer &w : writers) {
        SCOPED_TRACE(w.name);
        Write("keep.cfg", old);
        std::filesystem::permissions(std::filesystem::path(dir) / "keep.cfg", std::filesystem::perms::owner_read |
                                                                                   std::filesystem::perms::owner_write);
        captured.errors.clear();
        bool ok;
        {
            SmallDisk disk(100);
            ASSERT_TRUE(disk.ok());
            ok = w.write("keep.cfg", big);
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(ReadWhole("keep.cfg"), old);
        EXPECT_TRUE(Reported("Couldn't write file \"keep.cfg\" (File too large): the file on disk is left as it was"))
            << AllErrors();
        EXPECT_EQ(files(), std::vector<std::string>{"keep.cfg"});

        EXPECT_TRUE(w.write("keep.cfg", big));
        EXPECT_EQ(ReadWhole("keep.cfg"), big);
        EXPECT_EQ(files(), std::vector<std::string>{"keep.cfg"});
        EXPECT_EQ(std::filesystem::status(std::filesystem::path(dir) / "keep.cfg").permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
}

// The report of a failed replacement may open a file itself (the log, with logging
// on), and the C library may give that stream the memory of the one just closed: the
// closed stream's slot is free before the report runs, so the log's stream is never
// mistaken for it, and the report is the only error.
TEST_F(FilesTest, TheReportOfAFailedReplacementFindsItsSlotFreeAndCanOpenTheLog) {
    Write("keep.cfg", "old\n");
    static bool slotStillHeld;
    slotStillHeld = false;
    Com_SetupError([](int level, const char *text) {
        const bool nested = !captured.errors.empty();
        captured.errors.push_back({level, text});
        if (nested) return 0;  // the engine ends at an error within an error
        slotStillHeld = fs.openCount != 0;
        if (!slotStillHeld) Sys_Log(text);  // a stale slot would take the log's stream for the closed one
        return 0;
    });
    bool ok;
    {
        SmallDisk disk(100);
        ASSERT_TRUE(disk.ok());
        FILE *f = FS_fopen("keep.cfg", "wt");
        ASSERT_NE(f, nullptr);
        ok = FS_WriteString(std::string(1000, 'n').c_str(), f) >= 0 && FS_fclose(f);
    }
    EXPECT_FALSE(ok);
    EXPECT_FALSE(slotStillHeld) << "the closed stream's slot was still held during the report";
    EXPECT_EQ(captured.errors.size(), 1u) << AllErrors();
    EXPECT_EQ(fs.openCount, 0);
    EXPECT_EQ(ReadWhole("keep.cfg"), "old\n");
    EXPECT_NE(ReadWhole(SYS_LOG_FILE).find("Couldn't write file \"keep.cfg\""), std::string::npos);
}

// A file its owner made read-only is not replaced, as writing over it in place was
// refused: both writers fail and the file stays.  The writes run as another user when
// the tests run as root, whom no file refuses.
TEST_F(FilesTest, AReadOnlyFileIsNotReplaced) {
    Write("locked.cfg", "kept\n");
    std::filesystem::permissions(std::filesystem::path(dir) / "locked.cfg", std::filesystem::perms::owner_read |
                                                                             std::filesystem::perms::group_read |
                                                                             std::filesystem::perms::others_read);
    std::filesystem::permissions(dir, std::filesystem::perms::all);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        _exit(FS_WriteFile("locked.cfg", 4, "new\n") == -1 && !FS_fopen("locked.cfg", "wt") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadWhole("locked.cfg"), "kept\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

TEST_F(FilesTest, SlotsRunOutBeforeTheFileIsLookedFor) {
    Write("x.txt", "x");
    for (int i = 0; i < FS_MAX_OPEN_FILES; i++) ASSERT_NE(FS_fopen("x.txt", "rb"), nullptr);
    EXPECT_EQ(fs.openCount, FS_MAX_OPEN_FILES);
    EXPECT_EQ(FS_fopen("missing.txt", "rb"), nullptr);
    ASSERT_EQ(captured.errors.size(), 1u);
    EXPECT_EQ(captured.errors[0].level, ER_FATAL);
    EXPECT_EQ(captured.errors[0].text, "FS_FineFreeOpenFile: Did't find free open file");
    FS_fclose(fs.slots[3].stream);
    FILE *again = FS_fopen("x.txt", "rb");
    EXPECT_EQ(again, fs.slots[3].stream);
    EXPECT_EQ(fs.watermark, FS_MAX_OPEN_FILES);
    // A handle in no slot.
    captured.errors.clear();
    FILE *stranger = fopen((dir + "/x.txt").c_str(), "rb");
    FS_fclose(stranger);
    EXPECT_EQ(FS_Read(nullptr, 1, stranger), 0);
    EXPECT_TRUE(Reported("FS_FineOpenFile: Did't find open file"));
    fclose(stranger);
    captured.prints.clear();
    FS_OpenFileList_f();
    ASSERT_EQ(captured.prints.size(), 25u);
    EXPECT_NE(captured.prints[0].find("x.txt"), std::string::npos);
    EXPECT_EQ(captured.prints.back(), "Count: \xA4" "0824\xA4" "00 Watermark: \xA4" "0824\xA4" "00");
}

TEST_F(FilesTest, FindFilesListsPackNamesOnceInThePatternsDirectory) {
    Write("game.pack", Pack({{.name = "maps/a.vo2", .data = "1"},
                             {.name = "maps/b.vo2", .data = "2"},
                             {.name = "maps/deep/c.vo2", .data = "3"},
                             {.name = "maps/readme.txt", .data = "4"}}));
    Write("game1.pack", Pack({{.name = "maps/a.vo2", .data = "5"},
                              {.name = "maps/a_much_longer_name.vo2", .data = "6"}}));
    FS_LoadPackBatch("game");
    char out[8][10];
    // Two packs hold maps/a.vo2: it is listed once.
    ASSERT_EQ(FS_FindFiles(&out[0][0], "maps/*.vo2", 10, 8), 3);
    EXPECT_STREQ(out[0], "maps/a_mu");  // cut to stride - 1
    EXPECT_STREQ(out[1], "maps/a.vo");
    EXPECT_STREQ(out[2], "maps/b.vo");
    EXPECT_EQ(FS_FindFiles(&out[0][0], "maps/*.vo2", 10, 2), 2);
    EXPECT_EQ(FS_FindFiles(&out[0][0], "maps/*.vo2", 0, 2), 0);
    EXPECT_EQ(FS_FindFiles(&out[0][0], "*.vo2", 10, 8), 0);
}

TEST_F(FilesTest, ConsoleCommandsListPacksEntriesAndSlots) {
    Cmd_Startup();
    FS_Imp();
    memBlocks = Com_GetMemBlocks();  // the console keeps its function records
    Write("game.pack", Pack({{.name = "a.txt", .data = std::string(3000, 'a')}, {.name = "b.txt", .data = "b"}}));
    Write("game1.pack", Pack({{.name = "c.txt", .data = "c"}}));
    FS_LoadPackBatch("game");
    FS_fclose(FS_fopen("a.txt", "rb"));
    captured.prints.clear();
    Cmd_Add("packlist");
    Cmd_Add("packinfo game.");
    Cmd_Add("packinfo");
    Cmd_Add("packinfo nothing");
    Cmd_Flush();
    const std::vector<std::string> want = {
        "............. Pack Stack .............",
        "    \"\xA4" "08game1.pack\xA4" "00\" files: \xA4" "081\xA4" "00 size: \xA4" "080\xA4" "00 kB",
        "    \"\xA4" "08game.pack\xA4" "00\" files: \xA4" "082\xA4" "00 size: \xA4" "083\xA4" "00 kB",
        "............. 2 Packs Loaded .............",
        "............. game.pack .............",
        "    UT \"\xA4" "08b.txt\xA4" "00\" size: \xA4" "080\xA4" "00 kB",
        "       \"\xA4" "08a.txt\xA4" "00\" size: \xA4" "083\xA4" "00 kB",
        "............. 2 files .............",
        "USAGE: packinfo <pack name>",
    };
    EXPECT_EQ(captured.prints, want);
    EXPECT_TRUE(Reported("Could not find pack \"nothing\""));
}

TEST_F(FilesTest, FileChecksumXorsTheTableCrcOfEachMegabyte) {
    std::string big(FS_CHECKSUM_CHUNK + 5, 'q');
    big[7] = 'x';
    Write("big.bin", big);
    Write("game.pack", Pack({{.name = "small.bin", .data = "small"}, {.name = "after", .data = "after"}}));
    FS_LoadPackBatch("game");
    FILE *f = FS_fopen("big.bin", "rb");
    ASSERT_NE(f, nullptr);
    FS_ReadByte(f);
    EXPECT_EQ(FS_FileCheckSum(f), Com_GetCRC(big.data(), FS_CHECKSUM_CHUNK) ^ Com_GetCRC(big.data() + FS_CHECKSUM_CHUNK, 5));
    EXPECT_EQ(FS_ftell(f), 0);
    FS_fclose(f);
    f = FS_fopen("small.bin", "rb");
    EXPECT_EQ(FS_FileCheckSum(f), Com_GetCRC("small", 5));  // the entry alone
    FS_fclose(f);
}

// A writer that gives up on its file closes it without keeping it: an old file stays
// byte for byte, a new one does not appear, and no temporary file is left beside them.
TEST_F(FilesTest, AFileClosedWithoutKeepingLeavesTheOldOneAndNoTemporaryFile) {
    Write("keep.cfg", "old\n");
    for (const char *name : {"keep.cfg", "new.cfg"}) {
        SCOPED_TRACE(name);
        FILE *f = FS_fopen(name, "wt");
        ASSERT_NE(f, nullptr);
        EXPECT_GE(FS_WriteString("replaced\n", f), 0);
        EXPECT_FALSE(FS_fcloseKeeping(f, false));
        EXPECT_EQ(fs.openCount, 0);
    }
    EXPECT_EQ(ReadWhole("keep.cfg"), "old\n");
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"keep.cfg"});
    EXPECT_TRUE(captured.errors.empty()) << AllErrors();
}

// A slot of 16 bytes holds a name of 15 characters and its zero: a name of 16 would be
// listed cut, naming no file.  A directory whose name fits is no file either.
TEST_F(FilesTest, FindFilesListsAPlainFileOnlyWhenItsWholeNameFitsTheSlot) {
    Write("maps/four.world", "15 characters");
    Write("maps/fifth.world", "16 characters");
    std::filesystem::create_directories(std::filesystem::path(dir) / "maps/dir.world");
    char out[4][16];
    ASSERT_EQ(FS_FindFiles(&out[0][0], "maps/*.world", 16, 4), 1);
    EXPECT_STREQ(out[0], "maps/four.world");
}

TEST_F(FilesTest, FindFilesListsPlainFilesThenPackEntriesNotListedYet) {
    Write("maps/c.world", "disk");
    Write("maps/a.world", "disk");
    Write("maps/deep/d.world", "deeper: not in the pattern's directory");
    Write("maps/notes.txt", "another kind");
    Write("maps/e.bin", "a kind pure mode does not read from disk");
    Write("top.world", "the root");
    std::filesystem::create_directories(std::filesystem::path(dir) / "maps/folder.world");
    Write("game.pack", Pack({{.name = "maps/b.world", .data = "1"}, {.name = "maps/a.world", .data = "2"}}));
    FS_LoadPackBatch("game");
    char out[8][16];
    // Plain files by name, then the pack's entry that is not on disk; directories are no files.
    ASSERT_EQ(FS_FindFiles(&out[0][0], "maps/*.world", 16, 8), 3);
    EXPECT_STREQ(out[0], "maps/a.world");
    EXPECT_STREQ(out[1], "maps/c.world");
    EXPECT_STREQ(out[2], "maps/b.world");
    EXPECT_EQ(FS_FindFiles(&out[0][0], "maps/*.world", 16, 2), 2);
    ASSERT_EQ(FS_FindFiles(&out[0][0], "*.world", 16, 8), 1);
    EXPECT_STREQ(out[0], "top.world");
    EXPECT_EQ(FS_FindFiles(&out[0][0], "maps/*.bin", 16, 8), 1);
    // A name that does not fit a slot would be listed cut, naming no file: it is left out.
    Write("maps/a-long-name.world", "disk");
    EXPECT_EQ(FS_FindFiles(&out[0][0], "maps/*.world", 16, 8), 3);
    std::filesystem::remove(std::filesystem::path(dir) / "maps/a-long-name.world");
    EXPECT_EQ(FS_FindFiles(&out[0][0], "maps/../*.world", 16, 8), 0);
    EXPECT_EQ(FS_FindFiles(&out[0][0], "nowhere/*.world", 16, 8), 0);
    FS_SetPure(1);
    EXPECT_EQ(FS_FindFiles(&out[0][0], "maps/*.bin", 16, 8), 0);
    EXPECT_EQ(FS_FindFiles(&out[0][0], "maps/*.world", 16, 8), 3);
}

// ---- files the operator shares ----

std::string SharedRead(fsShared_t *file, int32_t *found) {
    void *buffer = nullptr;
    int32_t size = -1;
    *found = FS_SharedRead(file, &buffer, &size);
    std::string s = buffer ? std::string(static_cast<const char *>(buffer), static_cast<size_t>(size)) : "<none>";
    FS_FreeFile(buffer);
    return s;
}

// Missing, there but unreadable, and read whole are three answers, each with the system's
// reason.  Another user's private file is read by another user: root reads every file.
TEST_F(FilesTest, ASharedFileThatCannotBeReadIsToldFromAMissingOne) {
    fsShared_t file;
    FS_SharedInit(&file, "bans.txt");
    int32_t found = -1;
    EXPECT_EQ(SharedRead(&file, &found), "<none>");
    EXPECT_EQ(found, FS_SHARED_MISSING);
    EXPECT_FALSE(FS_SharedChanged(&file));  // still not there

    std::filesystem::create_directory(std::filesystem::path(dir) / "bans.txt");
    EXPECT_TRUE(FS_SharedChanged(&file));
    EXPECT_EQ(SharedRead(&file, &found), "<none>");
    EXPECT_EQ(found, FS_SHARED_UNREADABLE);
    EXPECT_STREQ(FS_SharedWhy(&file), strerror(EISDIR));
    EXPECT_EQ(FS_SharedReplace(&file, "x\n", 2), FS_SHARED_FAILED);
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(dir) / "bans.txt"));
    std::filesystem::remove(std::filesystem::path(dir) / "bans.txt");

    Write("bans.txt", "banIp 1.2.3.4\n");
    std::filesystem::permissions(dir, std::filesystem::perms::all);
    std::filesystem::permissions(std::filesystem::path(dir) / "bans.txt",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        int32_t got = -1;
        const std::string read = SharedRead(&file, &got);
        _exit(got == FS_SHARED_UNREADABLE && read == "<none>" && file.why == EACCES ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    EXPECT_EQ(SharedRead(&file, &found), "banIp 1.2.3.4\n");
    EXPECT_EQ(found, FS_SHARED_WHOLE);
}

// A file that could not be read and now can is a change, whatever bytes it holds: what
// the engine knew of it is from before, and the look that failed took nothing in.
TEST_F(FilesTest, ASharedFileReadableAgainAfterAFailedReadIsChanged) {
    fsShared_t file;
    FS_SharedInit(&file, "bans.txt");
    int32_t found = -1;
    Write("bans.txt", "banIp 1.2.3.4\n");
    SharedRead(&file, &found);
    ASSERT_EQ(found, FS_SHARED_WHOLE);
    std::filesystem::remove(std::filesystem::path(dir) / "bans.txt");
    std::filesystem::create_directory(std::filesystem::path(dir) / "bans.txt");
    SharedRead(&file, &found);
    ASSERT_EQ(found, FS_SHARED_UNREADABLE);
    std::filesystem::remove(std::filesystem::path(dir) / "bans.txt");
    Write("bans.txt", "banIp 1.2.3.4\n");
    EXPECT_FALSE(FS_SharedAsLastFound(&file));
    EXPECT_TRUE(FS_SharedChanged(&file));
    EXPECT_EQ(SharedRead(&file, &found), "banIp 1.2.3.4\n");
    EXPECT_EQ(found, FS_SHARED_WHOLE);
    EXPECT_FALSE(FS_SharedChanged(&file));
}

// Any other bytes are an edit, even of the same size and modification time; what the
// engine wrote itself is none.
TEST_F(FilesTest, ASharedFileEditedToTheSameSizeIsChanged) {
    fsShared_t file;
    FS_SharedInit(&file, "bans.txt");
    EXPECT_TRUE(FS_SharedChanged(&file));  // never read
    EXPECT_EQ(FS_SharedReplace(&file, "banIp 1.2.3.4\n", 14), FS_SHARED_MOVED);
    int32_t found = -1;
    SharedRead(&file, &found);
    ASSERT_EQ(FS_SharedReplace(&file, "banIp 1.2.3.4\n", 14), FS_SHARED_SAVED);
    EXPECT_FALSE(FS_SharedChanged(&file));
    // Once the file's times are old enough to stamp it, a look reads nothing, and an
    // edit still shows in its change time, which no one can set back.
    Sys_Sleep(2 * FS_SHARED_STAMP_MSEC);
    EXPECT_FALSE(FS_SharedChanged(&file));
    EXPECT_TRUE(file.stamped);
    EXPECT_TRUE(FS_SharedAsLastFound(&file));
    const auto mtime = std::filesystem::last_write_time(std::filesystem::path(dir) / "bans.txt");
    Write("bans.txt", "banIp 1.2.3.5\n");
    std::filesystem::last_write_time(std::filesystem::path(dir) / "bans.txt", mtime);
    EXPECT_FALSE(FS_SharedAsLastFound(&file));
    EXPECT_TRUE(FS_SharedChanged(&file));
    std::filesystem::remove(std::filesystem::path(dir) / "bans.txt");
    EXPECT_TRUE(FS_SharedChanged(&file));
}

// A file caught in someone's rewrite is not the operator's word: an empty file where the
// engine knew bytes is unsettled until it is written or put back, or found still empty at
// the next read (no rewrite is that slow: the operator emptied it, as the next start would
// take it too); a last line being written is read again until it is whole, and a last
// line without its break that stays so is how it was written.
TEST_F(FilesTest, ASharedFileReadMidRewriteIsReadAgainUntilItSettles) {
    fsShared_t file;
    FS_SharedInit(&file, "bans.txt");
    int32_t found = -1;
    Write("bans.txt", "");
    EXPECT_EQ(SharedRead(&file, &found), "");
    EXPECT_EQ(found, FS_SHARED_WHOLE);  // the engine knew no bytes: an empty list
    Write("bans.txt", "banIp 1.2.3.4\n");
    EXPECT_EQ(SharedRead(&file, &found), "banIp 1.2.3.4\n");
    EXPECT_EQ(found, FS_SHARED_WHOLE);
    Write("bans.txt", "");
    EXPECT_EQ(SharedRead(&file, &found), "");
    EXPECT_EQ(found, FS_SHARED_UNSETTLED);
    EXPECT_TRUE(FS_SharedChanged(&file));  // nothing taken in
    EXPECT_TRUE(file.unsettled);
    // Put back as it was (an editor's undo): the look that finds the bytes the engine
    // knows settles it, so saves go into the file again and not beside it.
    Write("bans.txt", "banIp 1.2.3.4\n");
    EXPECT_FALSE(FS_SharedChanged(&file));
    EXPECT_FALSE(file.unsettled);
    // Emptied, and still empty at the next read: the operator's word.
    Write("bans.txt", "");
    EXPECT_EQ(SharedRead(&file, &found), "");
    EXPECT_EQ(found, FS_SHARED_UNSETTLED);
    EXPECT_EQ(SharedRead(&file, &found), "");
    EXPECT_EQ(found, FS_SHARED_WHOLE);
    EXPECT_FALSE(file.unsettled);
    EXPECT_FALSE(FS_SharedChanged(&file));
    Write("bans.txt", "banIp 1.2.3.4\n");
    EXPECT_EQ(SharedRead(&file, &found), "banIp 1.2.3.4\n");

    // The writer goes on while the reader waits between its reads.
    Write("bans.txt", "banIp 1.2.3.4\nbanIp 5.6");
    const auto append = [&](const char *text) {
        return [this, text] { std::ofstream(std::filesystem::path(dir) / "bans.txt", std::ios::app) << text; };
    };
    duringSleeps = {append(".7.8\nbanIp 9.9"), append(".9.9\n")};
    EXPECT_EQ(SharedRead(&file, &found), "banIp 1.2.3.4\nbanIp 5.6.7.8\nbanIp 9.9.9.9\n");
    EXPECT_EQ(found, FS_SHARED_WHOLE);
    EXPECT_TRUE(duringSleeps.empty());
    duringSleeps.clear();

    Write("bans.txt", "banIp 1.2.3.4\n// by hand");
    EXPECT_EQ(SharedRead(&file, &found), "banIp 1.2.3.4\n// by hand");
    EXPECT_EQ(found, FS_SHARED_WHOLE);
    EXPECT_FALSE(FS_SharedChanged(&file));
}

// A replace puts the file in place only if it still holds what the engine read: an edit
// that landed meanwhile stays.  The rename reaches the disk (the folder is synced), and a
// link placed at the temporary file's name is not written through.
TEST_F(FilesTest, ASharedFileIsReplacedOnlyOverWhatTheEngineRead) {
    fsShared_t file;
    FS_SharedInit(&file, "bans.txt");
    Write("bans.txt", "banIp 1.2.3.4\n");
    int32_t found = -1;
    SharedRead(&file, &found);
    Write("bans.txt", "banIp 1.2.3.4\nbanIp 6.6.6.6\n");
    EXPECT_EQ(FS_SharedReplace(&file, "banIp 7.7.7.7\n", 14), FS_SHARED_MOVED);
    EXPECT_EQ(ReadWhole("bans.txt"), "banIp 1.2.3.4\nbanIp 6.6.6.6\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);

    SharedRead(&file, &found);
    fsyncedFolderCount = 0;
    EXPECT_EQ(FS_SharedReplace(&file, "banIp 7.7.7.7\n", 14), FS_SHARED_SAVED);
    EXPECT_EQ(ReadWhole("bans.txt"), "banIp 7.7.7.7\n");
    struct stat folder;
    ASSERT_EQ(stat(dir.c_str(), &folder), 0);
    EXPECT_EQ(fsyncedFolderCount, 1);
    EXPECT_EQ(fsyncedFolders[0], folder.st_ino);

    // A link at the temporary file's name: a symbolic one stops the save, a hard one is a
    // name of ours that is taken away; neither file it names is written.
    char real[FS_MAX_FULL_PATH];
    ASSERT_NE(realpath((dir + "/bans.txt").c_str(), real), nullptr);
    const std::string temp = std::string(real) + ".hmsave-" + std::to_string(getpid()) + ".tmp";
    Write("victim.txt", "kept\n");
    std::filesystem::create_symlink(dir + "/victim.txt", temp);
    EXPECT_EQ(FS_SharedReplace(&file, "banIp 8.8.8.8\n", 14), FS_SHARED_FAILED);
    EXPECT_EQ(FS_WriteFile("bans.txt", 14, "banIp 8.8.8.8\n"), -1);
    EXPECT_EQ(ReadWhole("victim.txt"), "kept\n");
    EXPECT_EQ(ReadWhole("bans.txt"), "banIp 7.7.7.7\n");
    std::filesystem::remove(temp);
    std::filesystem::create_hard_link(dir + "/victim.txt", temp);
    EXPECT_EQ(FS_SharedReplace(&file, "banIp 8.8.8.8\n", 14), FS_SHARED_SAVED);
    EXPECT_EQ(ReadWhole("victim.txt"), "kept\n");
    EXPECT_EQ(ReadWhole("bans.txt"), "banIp 8.8.8.8\n");
    EXPECT_FALSE(std::filesystem::exists(temp));
    captured.errors.clear();
}

void FilesTest::SaveWithAnOldHandleOpen(fsShared_t *file, const std::string &before, const std::string &saved,
                                        std::ofstream *held) {
    Write("bans.txt", before);
    FS_SharedInit(file, "bans.txt");
    int32_t found = -1;
    SharedRead(file, &found);
    duringRenames = {[&] { held->open(std::filesystem::path(dir) / "bans.txt", std::ios::app); }};
    EXPECT_EQ(FS_SharedReplace(file, saved.data(), static_cast<int32_t>(saved.size())), FS_SHARED_SAVED);
    duringRenames.clear();
}

// What lands in the file a save replaces after the save's last look at it, up to the
// rename itself or after it through a handle opened before, is not lost: a line an editor
// adds to the old file goes into the new one (and is no byte of the engine's, so the next
// look takes it in); a rewrite of the old file, or a file made where there was none,
// stays in place, and the save is MOVED.
TEST_F(FilesTest, WhatLandsInTheReplacedFileAfterTheLastLookIsKept) {
    const std::string bans = "banIp 1.2.3.4\n", saved = "banIp 1.2.3.4\nbanIp 7.7.7.7\n";
    const struct {
        const char *name;
        const char *before;  // null: no file
        std::ios::openmode mode;
        const char *late;
        int32_t result;
        std::string after;
        size_t renamesBefore = 0;  // renames that go first: where there was no file, the second one puts it in place
    } cases[] = {
        {"a line added", bans.c_str(), std::ios::app, "banIp 9.9.9.9\n", FS_SHARED_SAVED, saved + "banIp 9.9.9.9\n"},
        {"rewritten", bans.c_str(), std::ios::trunc, "// by hand\n", FS_SHARED_MOVED, "// by hand\n"},
        {"made", nullptr, std::ios::trunc, "banIp 5.5.5.5\n", FS_SHARED_MOVED, "banIp 5.5.5.5\n"},
        {"made after the exchange found none", nullptr, std::ios::trunc, "banIp 5.5.5.5\n", FS_SHARED_MOVED,
         "banIp 5.5.5.5\n", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(std::filesystem::path(dir) / "bans.txt");
        if (c.before) Write("bans.txt", c.before);
        fsShared_t file;
        FS_SharedInit(&file, "bans.txt");
        int32_t found = -1;
        SharedRead(&file, &found);
        duringRenames.assign(c.renamesBefore, [] {});
        duringRenames.push_back([&] { std::ofstream(std::filesystem::path(dir) / "bans.txt", c.mode) << c.late; });
        EXPECT_EQ(FS_SharedReplace(&file, saved.data(), static_cast<int32_t>(saved.size())), c.result);
        EXPECT_TRUE(duringRenames.empty());
        duringRenames.clear();
        EXPECT_EQ(ReadWhole("bans.txt"), c.after);
        EXPECT_TRUE(FS_SharedChanged(&file));  // the late bytes are to be taken in
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    }

    // A writer that opened the old file before the rename and adds its line only after
    // the save: the next look puts it into the file, once.
    fsShared_t file;
    std::ofstream held;
    SaveWithAnOldHandleOpen(&file, bans, saved, &held);
    held << "banIp 9.9.9.9\n";
    held.close();
    EXPECT_TRUE(FS_SharedChanged(&file));
    EXPECT_TRUE(FS_SharedChanged(&file));
    EXPECT_EQ(ReadWhole("bans.txt"), saved + "banIp 9.9.9.9\n");
}

// What an old handle adds to the replaced file reaches the file once, byte for byte,
// even when the disk fills while it is added: the part that went in is not added again.
TEST_F(FilesTest, WhatAnOldHandleAddsReachesTheFileOnceThoughTheDiskFillsMidway) {
    const std::string saved = "banIp 1.2.3.4\nbanIp 7.7.7.7\n", late = "banIp 9.9.9.9\nbanIp 8.8.8.8\n";
    fsShared_t file;
    std::ofstream held;
    SaveWithAnOldHandleOpen(&file, "banIp 1.2.3.4\n", saved, &held);
    held << late;
    held.close();
    {
        SmallDisk disk(saved.size() + 7);
        ASSERT_TRUE(disk.ok());
        EXPECT_TRUE(FS_SharedChanged(&file));
    }
    EXPECT_TRUE(FS_SharedChanged(&file));
    EXPECT_EQ(ReadWhole("bans.txt"), saved + late);
}

// What is put at the name in the moment before a save's rename and is no plain file (a
// FIFO no one writes) is never opened so as to wait on it: it is put back, and the save
// is MOVED, for the next read to say what it found.
TEST_F(FilesTest, NoPlainFilePutAtTheNameRightBeforeASaveHoldsTheSave) {
    Write("bans.txt", "banIp 1.2.3.4\n");
    fsShared_t file;
    FS_SharedInit(&file, "bans.txt");
    int32_t found = -1;
    SharedRead(&file, &found);
    const std::filesystem::path name = std::filesystem::path(dir) / "bans.txt";
    duringRenames = {[&] {
        std::filesystem::remove(name);
        ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
    }};
    EXPECT_EQ(FS_SharedReplace(&file, "banIp 7.7.7.7\n", 14), FS_SHARED_MOVED);
    EXPECT_TRUE(std::filesystem::is_fifo(name));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

// A file the engine removed takes with it the file its last save replaced: what an old
// handle adds to that one afterwards is no line of a file made at the name later, for
// the file as for a file beside it.
TEST_F(FilesTest, WhatLandsInTheReplacedFileAfterTheFileIsRemovedStaysOutOfTheNextOne) {
    const std::string first = "banIp 1.2.3.4\n", saved = "banIp 7.7.7.7\n", next = "banIp 5.5.5.5\n";
    fsShared_t main;
    FS_SharedInit(&main, "bans.txt");
    fsBeside_t beside;
    FS_BesideInit(&beside, &main, "bans.new.txt");
    const struct {
        const char *name;
        fsShared_t *file;
        std::function<int32_t()> remove;
    } cases[] = {
        {"removed", &main, [&] { return FS_SharedRemove(&main); }},
        {"retired beside", &beside.file, [&] { return FS_BesideRetire(&beside); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.file->path, first);
        int32_t found = -1;
        SharedRead(c.file, &found);
        std::ofstream held;
        duringRenames = {[&] { held.open(std::filesystem::path(dir) / c.file->path, std::ios::app); }};
        EXPECT_EQ(FS_SharedReplace(c.file, saved.data(), static_cast<int32_t>(saved.size())), FS_SHARED_SAVED);
        EXPECT_EQ(c.remove(), FS_SHARED_SAVED);
        held << "banIp 9.9.9.9\n";
        held.close();
        EXPECT_EQ(FS_SharedReplace(c.file, next.data(), static_cast<int32_t>(next.size())), FS_SHARED_SAVED);
        EXPECT_FALSE(FS_SharedChanged(c.file));
        EXPECT_EQ(ReadWhole(c.file->path), next);
    }
}

// A file system that can neither exchange two files nor refuse to replace one still
// takes a save, where there was a file and where there was none, and leaves nothing
// under the temporary name.
TEST_F(FilesTest, ASaveGoesInPlaceOnAFileSystemWithoutExchangingRenames) {
    renameFlagsRefused = true;
    for (const char *before : {"banIp 1.2.3.4\n", static_cast<const char *>(nullptr)}) {
        SCOPED_TRACE(before ? "a file there" : "no file");
        std::filesystem::remove(std::filesystem::path(dir) / "bans.txt");
        if (before) Write("bans.txt", before);
        fsShared_t file;
        FS_SharedInit(&file, "bans.txt");
        int32_t found = -1;
        SharedRead(&file, &found);
        EXPECT_EQ(FS_SharedReplace(&file, "banIp 7.7.7.7\n", 14), FS_SHARED_SAVED) << FS_SharedWhy(&file);
        EXPECT_EQ(ReadWhole("bans.txt"), "banIp 7.7.7.7\n");
        EXPECT_FALSE(FS_SharedChanged(&file));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    }
}

// A stream written over a shared file takes its place as a replace does: only over what
// the engine knows, so an edit that lands while it is written stays; once in place, its
// bytes are what the engine knows.
TEST_F(FilesTest, ASharedFileWrittenAsAStreamIsReplacedOnlyOverWhatTheEngineRead) {
    fsShared_t file;
    FS_SharedInit(&file, "config.cfg");
    Write("config.cfg", "sv_name \"Read\"\n");
    int32_t found = -1;
    SharedRead(&file, &found);
    FILE *f = FS_fopen("config.cfg", "wt+");
    ASSERT_NE(f, nullptr);
    FS_WriteString("sv_name \"Saved\"\n", f);
    Write("config.cfg", "sv_name \"Edited\"\n");
    EXPECT_EQ(FS_SharedClose(&file, f), FS_SHARED_MOVED);
    EXPECT_EQ(ReadWhole("config.cfg"), "sv_name \"Edited\"\n");
    EXPECT_EQ(fs.openCount, 0);

    SharedRead(&file, &found);
    f = FS_fopen("config.cfg", "wt+");
    ASSERT_NE(f, nullptr);
    FS_WriteString("sv_name \"Saved\"\n", f);
    EXPECT_EQ(FS_SharedClose(&file, f), FS_SHARED_SAVED);
    EXPECT_EQ(ReadWhole("config.cfg"), "sv_name \"Saved\"\n");
    EXPECT_FALSE(FS_SharedChanged(&file));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

// Engines take turns: a second record of the same file waits for the first to give its
// turn back.  Turns nest within one record.
TEST_F(FilesTest, ASharedFileIsWrittenByOneEngineAtATime) {
    fsShared_t first, second;
    FS_SharedInit(&first, "bans.txt");
    FS_SharedInit(&second, "bans.txt");
    ASSERT_TRUE(FS_SharedLock(&first));
    ASSERT_TRUE(FS_SharedLock(&first));
    FS_SharedUnlock(&first);
    std::atomic<bool> released{false}, secondHeld{false};
    std::thread other([&] {
        EXPECT_TRUE(FS_SharedLock(&second));
        secondHeld = true;
        EXPECT_TRUE(released.load());
        FS_SharedUnlock(&second);
    });
    // Given back only once the other found it taken, however late its thread starts.
    const int sleeps = sleepsTaken;
    for (int i = 0; i < 10000 && sleepsTaken == sleeps; i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(secondHeld.load());
    released = true;
    FS_SharedUnlock(&first);
    other.join();
    EXPECT_TRUE(secondHeld.load());
    EXPECT_TRUE(second.waited);
    EXPECT_FALSE(first.waited);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dir) / "bans.txt.lock"));
}

// A turn another holds for good (a stuck engine) costs one wait, not one a save: the
// saves that follow try once without waiting, so a server retrying every second keeps
// its frames, and the turn is waited for again once it has been had.
TEST_F(FilesTest, ATurnHeldForGoodIsWaitedForOnce) {
    fsShared_t file;
    FS_SharedInit(&file, "bans.txt");
    const int holder = open((dir + "/bans.txt.lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    EXPECT_FALSE(FS_SharedLock(&file));
    FS_SharedUnlock(&file);
    EXPECT_EQ(file.why, EWOULDBLOCK);
    for (int again = 0; again < 3; again++) {
        const int32_t start = Sys_Milliseconds();
        EXPECT_FALSE(FS_SharedLock(&file));
        FS_SharedUnlock(&file);
        EXPECT_LT(Sys_Milliseconds() - start, FS_SHARED_LOCK_MSEC / 2);
    }
    close(holder);
    EXPECT_TRUE(FS_SharedLock(&file));
    FS_SharedUnlock(&file);
    EXPECT_FALSE(file.stuck);
}

// A look may skip the read only once the file's change time is older than a tick of the
// file system's clock: bytes of the same size written within the tick of the engine's
// own read leave size and times as they were, and must still be seen.  The edit is made
// through a mapping whose page the writer had already dirtied before the read, which
// moves no time on any file system; it is made again until it lands within the stamp's
// age of the file's change time, and that it left the identity as it was is checked, not
// assumed.
TEST_F(FilesTest, ASameSizeEditWithinTheTickOfTheEnginesReadIsSeen) {
    fsShared_t file;
    FS_SharedInit(&file, "bans.txt");
    const std::string path = dir + "/bans.txt";
    const std::string read = "banIp 1.2.3.4\n", edit = "banIp 1.2.3.5\n";
    const auto ns = [](const timespec &t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
    const auto same = [&](const struct stat &a, const struct stat &b) {
        return a.st_ino == b.st_ino && a.st_size == b.st_size && ns(a.st_mtim) == ns(b.st_mtim) &&
               ns(a.st_ctim) == ns(b.st_ctim);
    };
    bool withinTheTick = false;
    for (int tries = 0; tries < 1000 && !withinTheTick; tries++) {
        Write("bans.txt", read);
        const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        char *map = static_cast<char *>(mmap(nullptr, read.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        ASSERT_NE(map, MAP_FAILED);
        memcpy(map, read.data(), read.size());  // the writer's page, dirty and writable from now on
        int32_t found = -1;
        EXPECT_EQ(SharedRead(&file, &found), read);
        struct stat atRead, edited;
        ASSERT_EQ(stat(path.c_str(), &atRead), 0);
        memcpy(map, edit.data(), edit.size());
        ASSERT_EQ(stat(path.c_str(), &edited), 0);
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        withinTheTick = same(atRead, edited) && ns(now) - ns(atRead.st_ctim) < int64_t{FS_SHARED_STAMP_MSEC} * 1000000;
        munmap(map, read.size());
        close(fd);
    }
    ASSERT_TRUE(withinTheTick) << "no edit left the file's identity as the read found it";
    EXPECT_TRUE(FS_SharedChanged(&file));
}

// Something at a file's name that is no file (a FIFO, a device) would block an open for
// as long as no one is at its other end: every way in opens it without blocking, takes
// only a plain file and says what was found.  A FIFO at the lock file's name gives no
// turn, said once, and the file is still read and written.
TEST_F(FilesTest, AFifoOrADeviceAtAFilesNameIsSaidAndNothingWaitsForIt) {
    const struct {
        const char *name;
        std::function<void(const std::string &)> make;
        const char *words;
    } kinds[] = {
        {"a FIFO", [](const std::string &p) { ASSERT_EQ(mkfifo(p.c_str(), 0666), 0); }, "a FIFO, not a file"},
        {"a link to a device",
         [](const std::string &p) { std::filesystem::create_symlink("/dev/null", p); }, "a character device, not a file"},
    };
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.name);
        k.make(dir + "/bans.txt");
        EXPECT_EQ(FS_LookFor("bans.txt", FS_DISK), FS_UNREADABLE);
        EXPECT_EQ(FS_LastFailure(), std::string(k.words));
        EXPECT_EQ(ReadWhole("bans.txt"), "<missing>");
        EXPECT_EQ(FS_fopen("bans.txt", "at"), nullptr);
        EXPECT_EQ(FS_LastFailure(), std::string(k.words));
        EXPECT_EQ(FS_WriteFile("bans.txt", 2, "x\n"), -1);
        EXPECT_EQ(FS_LastFailure(), std::string(k.words));
        fsShared_t file;
        FS_SharedInit(&file, "bans.txt");
        int32_t found = -1;
        EXPECT_EQ(SharedRead(&file, &found), "<none>");
        EXPECT_EQ(found, FS_SHARED_UNREADABLE);
        EXPECT_STREQ(FS_SharedWhy(&file), k.words);
        EXPECT_EQ(FS_SharedReplace(&file, "x\n", 2), FS_SHARED_FAILED);
        EXPECT_STREQ(FS_SharedWhy(&file), k.words);
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(dir + "/bans.txt")));
        std::filesystem::remove(dir + "/bans.txt");
    }

    // The lock file's name: a link there is never followed, so it cannot serve either.
    const std::string lock = dir + "/bans.txt.lock";
    const struct {
        const char *name;
        std::function<void()> make;
        const char *words;
    } locks[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(lock.c_str(), 0666), 0); }, "a FIFO, not a file"},
        {"a link to a plain file",
         [&] {
             Write("elsewhere", "");
             std::filesystem::create_symlink(dir + "/elsewhere", lock);
         },
         "a symbolic link, not a file"},
        {"a directory", [&] { std::filesystem::create_directory(lock); }, strerror(EISDIR)},
    };
    for (const auto &k : locks) {
        SCOPED_TRACE(k.name);
        k.make();
        fsShared_t file;
        FS_SharedInit(&file, "bans.txt");
        captured.errors.clear();
        for (int turn = 0; turn < 2; turn++) {
            EXPECT_TRUE(FS_SharedLock(&file));
            int32_t found = -1;
            SharedRead(&file, &found);
            EXPECT_EQ(FS_SharedReplace(&file, "banIp 1.2.3.4\n", 14), FS_SHARED_SAVED);
            FS_SharedUnlock(&file);
        }
        EXPECT_EQ(captured.errors, (std::vector<hm_test::errorRecord_t>{
                                       {ER_WARNING, std::string("bans.txt.lock cannot serve to take turns (") +
                                                        k.words + "): bans.txt is read and written without a turn"}}));
        EXPECT_EQ(ReadWhole("bans.txt"), "banIp 1.2.3.4\n");
        std::filesystem::remove(lock);
    }
}

// Opening what is no file is itself an act (a writer waiting at a FIFO's other end is let
// through, then cut off with a broken pipe; a device may start or rewind): the engine
// looks at what is there first, and opens only a plain file.  inotify sees every open.
TEST_F(FilesTest, WhatIsNoFileIsLookedAtButNeverOpened) {
    ASSERT_EQ(mkfifo((dir + "/bans.txt").c_str(), 0666), 0);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.c_str(), IN_OPEN), 0);
    EXPECT_EQ(ReadWhole("bans.txt"), "<missing>");
    EXPECT_EQ(FS_LookFor("bans.txt", FS_DISK), FS_UNREADABLE);
    EXPECT_EQ(FS_fopen("bans.txt", "at"), nullptr);
    EXPECT_EQ(FS_fopen("bans.txt", "r+"), nullptr);
    fsShared_t file;
    FS_SharedInit(&file, "bans.txt");
    int32_t found = -1;
    SharedRead(&file, &found);
    EXPECT_EQ(found, FS_SHARED_UNREADABLE);
    std::vector<std::string> opened;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const auto *e = reinterpret_cast<const inotify_event *>(events + at);
            opened.push_back(e->len ? e->name : "");
            at += static_cast<ssize_t>(sizeof *e + e->len);
        }
    close(watch);
    EXPECT_EQ(opened, std::vector<std::string>{});
}

// What the engine saves may hold a secret (config.cfg keeps sv_privatePassword and the
// console's history): a file it makes is its owner's alone, however it was saved (a
// dump, the settings saved beside config.cfg), and one already there keeps the mode its
// owner gave it.
TEST_F(FilesTest, AFileTheEngineMakesIsItsOwnersAloneAndAnOldOneKeepsItsMode) {
    fsShared_t main;
    FS_SharedInit(&main, "config.cfg");
    fsBeside_t beside;
    FS_BesideInit(&beside, &main, "config.new.cfg");
    Write("config.cfg", "sv_name \"A\"\n");
    int32_t found = -1;
    SharedRead(&main, &found);  // the settings go beside a config.cfg the engine knows
    void *buffer = nullptr;
    int32_t size = 0;
    ASSERT_EQ(FS_BesideRead(&beside, &buffer, &size), FS_BESIDE_NONE);
    const struct {
        const char *name;
        std::function<void()> save;
    } ways[] = {
        {"mine.cfg", [] { EXPECT_TRUE(Base_DumpConfig("mine.cfg")); }},
        {"config.new.cfg", [&] { EXPECT_EQ(FS_BesideWrite(&beside, "sv_privatePassword \"x\"\n", 23), FS_SHARED_SAVED); }},
    };
    const auto modeOf = [this](const char *name) {
        struct stat st {};
        return stat((dir + "/" + name).c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    };
    for (const auto &w : ways) {
        SCOPED_TRACE(w.name);
        w.save();
        EXPECT_EQ(modeOf(w.name), 0600);
        ASSERT_EQ(chmod((dir + "/" + w.name).c_str(), 0644), 0);
        w.save();
        EXPECT_EQ(modeOf(w.name), 0644);
    }
}

// In a child of the test: the commands, two settings (t_setting and t_other, both "0" by
// default) and the key bindings, then the start's read of config.cfg.
void StartWithConfig() {
    static cmdVar_t setting, other;
    Cmd_Startup();
    Cmd_Imp();
    Cmd_CreateCVar(&setting, "t_setting", "0", 0);
    Cmd_CreateCVar(&other, "t_other", "0", 0);
    IN_SetAmericanKeyNames();
    Cmd_CreateFunction("bind", IN_Bind_f, 0);
    Cmd_CreateFunction("unbind", IN_Unbind_f, 0);
    Cmd_CreateFunction("unbindall", IN_UnbindAll_f, 0);
    Base_ConfigImp();
    Base_ConfigRead();
}

// A change another writer makes to config.cfg while the quit saves the settings into it
// is merged: the save reads config.cfg again and writes its own changes into what that
// writer left, so another setting's line stays, and for the same setting the word set
// here wins with one line naming the one dropped.  The quit runs in a child of the test,
// so that its exit status is the engine's.
TEST_F(FilesTest, AConfigurationChangedDuringTheQuitsSaveIsMergedWith) {
    const struct {
        const char *name;
        const char *written;  // config.cfg as another writer leaves it during the save
        const char *saved;
        bool dropped;
    } cases[] = {
        {"another setting", "t_setting \"1\"\nt_other \"2\"\n", "t_setting \"7\"\nt_other \"2\"\n", false},
        {"the same setting", "t_setting \"2\"\n", "t_setting \"7\"\n", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Write("config.cfg", "t_setting \"1\"\n");
        Write("autoexec.cfg", "");
        const std::string said = InChild([this, &c] {
            StartWithConfig();
            Cmd_Add("t_setting 7");
            Cmd_Flush();
            duringFileSyncs = {[this, &c] { Write("config.cfg", c.written); }};
            Base_ConfigSave();
        });
        EXPECT_EQ(ReadWhole("config.cfg"), c.saved);
        EXPECT_EQ(said.find("config.cfg: t_setting \"7\" set here is saved; t_setting \"2\", written there since this "
                            "engine read it, is dropped") != std::string::npos,
                  c.dropped)
            << said;
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir) / "config.new.cfg"));
        std::filesystem::remove(std::filesystem::path(dir) / "config.cfg");
    }
}

// What the start notes of config.cfg is what it ran, to the file's last line: an edit
// landing right after the read is left for the next start (not run now while taken for
// unsaid), and the lines after a wait run before the note (not taken for changes made
// here).  So the quit, which changed nothing here, keeps the edit the operator made while
// the engine ran, and says no word was dropped.
TEST_F(FilesTest, WhatTheStartNotesOfTheConfigurationIsWhatItRan) {
    const struct {
        const char *name;
        const char *config;   // config.cfg at start
        const char *landing;  // written right after the start's read, or null
        const char *inForce;  // t_setting once the start is done
    } cases[] = {
        {"an edit landing after the read", "t_other \"1\"\n", "t_other \"1\"\nt_setting \"3\"\n", "0"},
        {"a wait before the setting", "t_other \"1\"\nwait\nt_setting \"3\"\n", nullptr, "3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Write("config.cfg", c.config);
        Write("autoexec.cfg", "");
        const std::string said = InChild([this, &c] {
            // The first two opens are the start's look for the file and its read; the edit
            // lands before any later one.
            if (c.landing) duringConfigOpens = {[] {}, [] {}, [this, &c] { Write("config.cfg", c.landing); }};
            StartWithConfig();
            duringConfigOpens.clear();
            Cmd_Flush();  // as the start does next
            Write("in_force.txt", Cmd_GetCVar("t_setting")->string);
            Write("config.cfg", "t_other \"1\"\nt_setting \"4\"\n");
            Base_ConfigSave();
        });
        EXPECT_EQ(ReadWhole("in_force.txt"), c.inForce);
        EXPECT_EQ(ReadWhole("config.cfg"), "t_other \"1\"\nt_setting \"4\"\n");
        EXPECT_EQ(said.find("dropped"), std::string::npos) << said;
    }
}

// The line a save writes goes where config.cfg runs it last, in the form the engine
// writes; every other byte stays: a last line without its break, a setting named twice
// (the line in force changes), a line of two statements (kept; the change is added after
// it), a name written in another case, a binding taken away.
TEST_F(FilesTest, ASaveReplacesTheLineInForceOfEachSettingChanged) {
    const struct {
        const char *name;
        const char *config;
        const char *typed;
        const char *saved;
    } cases[] = {
        {"no break after the last line", "t_setting \"1\"", "t_other 5", "t_setting \"1\"\nt_other \"5\"\n"},
        {"named twice", "t_setting \"1\"\n// then\nt_setting \"2\"\n", "t_setting 7",
         "t_setting \"1\"\n// then\nt_setting \"7\"\n"},
        {"two statements on a line", "t_setting 1; t_other 2\n", "t_setting 7", "t_setting 1; t_other 2\nt_setting \"7\"\n"},
        {"another case", "T_Setting 1\n", "t_setting 7", "t_setting \"7\"\n"},
        {"back to the default the file does not hold", "t_setting \"1\"\n", "t_setting 0", "t_setting \"0\"\n"},
        {"a binding taken away", "unbindall\nbind a down \"t_other 3\"\n", "unbind a", "unbindall\nunbind \"a\"\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Write("config.cfg", c.config);
        Write("autoexec.cfg", "");
        InChild([&c] {
            StartWithConfig();
            Cmd_Add(c.typed);
            Cmd_Flush();
            Base_ConfigSave();
        });
        EXPECT_EQ(ReadWhole("config.cfg"), c.saved);
        std::filesystem::remove(std::filesystem::path(dir) / "config.cfg");
    }
}

// A config.new.cfg caught in the middle of a rewrite at start (it ends inside a line and
// keeps changing through every read) is no missing file: it is said and left as it is,
// neither read, removed nor written over; the quit saves into config.cfg.
TEST_F(FilesTest, AFileBesideTheConfigurationCaughtMidRewriteIsLeftAsItIs) {
    Write("config.cfg", "t_setting \"1\"\n");
    Write("autoexec.cfg", "");
    const std::string beside = "// settings config.cfg could not take, each after the line of config.cfg it "
                               "replaced\n// replaced nothing\nt_other \"4";
    Write("config.new.cfg", beside);
    const std::string said = InChild([this] {
        for (int i = 0; i < FS_SHARED_SETTLE_READS; i++)
            duringSleeps.push_back([this] { std::ofstream(dir + "/config.new.cfg", std::ios::app) << "4"; });
        StartWithConfig();
        duringSleeps.clear();
        Cmd_Add("t_setting 7");
        Cmd_Flush();
        Base_ConfigSave();
    });
    EXPECT_NE(said.find("config.new.cfg was caught in the middle of a rewrite: it is left as it is, and the settings "
                        "in it are not in force"),
              std::string::npos)
        << said;
    EXPECT_EQ(ReadWhole("config.cfg"), "t_setting \"7\"\n");
    EXPECT_EQ(ReadWhole("config.new.cfg").rfind(beside + "4", 0), 0u);
}

// A file beside a shared one is judged by what the files hold, never by their times: by
// the record of the main file's bytes it was saved beside.  Saved beside what the main
// file holds now, or with no record (an older engine's), or beside a main file the engine
// cannot read, its words come after the main file's; beside other bytes, the main file
// was written since.  One that is not a plain file is unreadable, and never written.
TEST_F(FilesTest, AFileBesideIsJudgedByTheRecordOfTheMainFilesBytes) {
    fsShared_t main;
    FS_SharedInit(&main, "config.cfg");
    fsBeside_t beside;
    FS_BesideInit(&beside, &main, "config.new.cfg");
    void *buffer = nullptr;
    int32_t size = 0;
    Write("config.cfg", "sv_name \"A\"\n");
    int32_t found = -1;
    SharedRead(&main, &found);
    // What a write records of the main file as the engine knows it.
    ASSERT_EQ(FS_BesideRead(&beside, &buffer, &size), FS_BESIDE_NONE);
    EXPECT_EQ(FS_BesideWrite(&beside, "sg_timeLimit \"5\"\n", 17), FS_SHARED_SAVED);
    const std::string saved = ReadWhole("config.new.cfg");
    ASSERT_EQ(saved.rfind("// saved beside config.cfg (12 bytes, CRC-32 ", 0), 0u) << saved;
    const struct {
        const char *name;
        std::string main;    // config.cfg now, "" for none
        std::string beside;  // config.new.cfg
        bool unreadableMain;
        int32_t state;
    } rows[] = {
        {"beside the same bytes, stamped long before", "sv_name \"A\"\n", saved, false, FS_BESIDE_AFTER},
        {"beside other bytes", "sv_name \"B\"\n", saved, false, FS_BESIDE_BEFORE},
        {"beside a file now gone", "", saved, false, FS_BESIDE_BEFORE},
        {"an older engine's, with no record", "sv_name \"B\"\n", "sg_timeLimit \"5\"\n", false, FS_BESIDE_AFTER},
        {"beside a main file that cannot be read", "sv_name \"B\"\n", saved, true, FS_BESIDE_AFTER},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        std::filesystem::remove_all(dir + "/config.cfg");
        if (r.unreadableMain)
            std::filesystem::create_directories(dir + "/config.cfg/inside");
        else if (!r.main.empty())
            Write("config.cfg", r.main);
        Write("config.new.cfg", r.beside);
        std::filesystem::last_write_time(dir + "/config.new.cfg",
                                         std::filesystem::last_write_time(dir + "/config.new.cfg") - std::chrono::hours(1));
        FS_SharedInit(&main, "config.cfg");
        SharedRead(&main, &found);
        EXPECT_EQ(FS_BesideRead(&beside, &buffer, &size), r.state);
        EXPECT_EQ(std::string(static_cast<const char *>(buffer), static_cast<size_t>(size)), r.beside);
        FS_FreeFile(buffer);
    }
    std::filesystem::remove_all(dir + "/config.cfg");
    std::filesystem::remove(dir + "/config.new.cfg");
    std::filesystem::create_directories(dir + "/config.new.cfg/inside");
    EXPECT_EQ(FS_BesideRead(&beside, &buffer, &size), FS_BESIDE_UNREADABLE);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(FS_BesideWrite(&beside, "x\n", 2), FS_SHARED_FAILED);
    EXPECT_EQ(FS_BesideOpen(&beside), nullptr);
    EXPECT_EQ(FS_BesideRetire(&beside), FS_SHARED_FAILED);
    EXPECT_TRUE(std::filesystem::exists(dir + "/config.new.cfg/inside"));
    captured.errors.clear();
}

// A file beside goes only while it holds what was read: what another engine added since
// is in no main file yet, and stays until it is read.
TEST_F(FilesTest, AFileBesideIsRetiredOnlyWhileItHoldsWhatWasRead) {
    fsShared_t main;
    FS_SharedInit(&main, "bans.txt");
    fsBeside_t beside;
    FS_BesideInit(&beside, &main, "bans.new.txt");
    void *buffer = nullptr;
    int32_t size = 0;
    Write("bans.new.txt", "banIp 1.2.3.4\n");
    ASSERT_EQ(FS_BesideRead(&beside, &buffer, &size), FS_BESIDE_AFTER);
    FS_FreeFile(buffer);
    Write("bans.new.txt", "banIp 1.2.3.4\nbanIp 5.6.7.8\n");
    EXPECT_EQ(FS_BesideWrite(&beside, "banIp 9.9.9.9\n", 14), FS_SHARED_MOVED);
    EXPECT_EQ(FS_BesideRetire(&beside), FS_SHARED_MOVED);
    EXPECT_EQ(ReadWhole("bans.new.txt"), "banIp 1.2.3.4\nbanIp 5.6.7.8\n");
    ASSERT_EQ(FS_BesideRead(&beside, &buffer, &size), FS_BESIDE_AFTER);
    FS_FreeFile(buffer);
    EXPECT_EQ(FS_BesideRetire(&beside), FS_SHARED_SAVED);
    EXPECT_FALSE(std::filesystem::exists(dir + "/bans.new.txt"));
    EXPECT_EQ(FS_BesideRetire(&beside), FS_SHARED_SAVED);  // gone already: nothing left to do
}

}  // namespace
