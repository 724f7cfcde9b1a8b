// The Linux system layer and the null renderer and sound tables.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/base.h"
#include "base/cmd.h"
#include "base/files.h"
#include "base/renderer.h"
#include "base/sys.h"
#include "common/common.h"
#include "tests/base/scratch_dir.h"
#include "tests/support/capture.h"
#include "tests/support/command_line.h"

// The wall clock as this program sees it, stepped by wallStep seconds, as an operator
// or a time daemon steps it: the process's own readings of it go through these.  The
// other clocks are read as they are.
static volatile long wallStep;

extern "C" int gettimeofday(struct timeval *__restrict tv, void *__restrict tz) noexcept {
    const int r = static_cast<int>(syscall(SYS_gettimeofday, tv, tz));
    if (r == 0) tv->tv_sec += wallStep;
    return r;
}

// The monotonic clock of one process (a daemon's launcher) as a test moves it on from
// another (its daemon): a page both share, and how often that process read the clock.
// setsid, which a daemon calls first after the fork, moves it on by upOnSetsid, so that
// the daemon's first word comes that late by its launcher's clock.  The pipe made last
// (the daemon's to its launcher) is kept too: the daemon sees there when its launcher has
// taken a word.
struct sharedClock_t {
    pid_t process;
    std::atomic<int64_t> aheadSeconds;
    std::atomic<int> reads;
    int64_t upOnSetsid;
    int pipeWriter;
};
static sharedClock_t *sharedClock;

extern "C" int pipe2(int fds[2], int flags) noexcept {
    const int r = static_cast<int>(syscall(SYS_pipe2, fds, flags));
    if (r == 0 && sharedClock) sharedClock->pipeWriter = fds[1];
    return r;
}

extern "C" int clock_gettime(clockid_t id, struct timespec *tp) noexcept {
    const int r = static_cast<int>(syscall(SYS_clock_gettime, id, tp));
    if (r == 0 && (id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE)) tp->tv_sec += wallStep;
    if (r == 0 && id == CLOCK_MONOTONIC && sharedClock && getpid() == sharedClock->process) {
        tp->tv_sec += sharedClock->aheadSeconds.load();
        ++sharedClock->reads;
    }
    return r;
}

extern "C" pid_t setsid() noexcept {
    if (sharedClock) sharedClock->aheadSeconds += sharedClock->upOnSetsid;
    return static_cast<pid_t>(syscall(SYS_setsid));
}

namespace {

using hm_test::captured;

template <typename F> std::string Stdout(F f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

// A pseudo-terminal: the test types on master, the code under test reads terminal.
// False when the system has none to give.
bool OpenTerminal(int &master, int &terminal) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) || unlockpt(master)) return false;
    terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    return terminal >= 0;
}

TEST(Sys, ClockStartsWithinItsFirstSecondAndAdvances) {
    // The first call of a fresh process counts only the milliseconds of its second.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exit(Sys_Milliseconds() < 1000 ? 0 : 1), testing::ExitedWithCode(0), "");
    const int32_t first = Sys_Milliseconds();
    Sys_Sleep(20);
    EXPECT_GE(Sys_Milliseconds() - first, 20);
}

// Stepping the wall clock an hour either way moves no age: a step forward would time
// out every player at once, a step back would freeze them.
TEST(Sys, ClockDoesNotFollowAStepOfTheWallClock) {
    for (const long step : {3600L, -3600L}) {
        SCOPED_TRACE(step);
        const int32_t before = Sys_Milliseconds();
        wallStep = step;
        const int32_t after = Sys_Milliseconds();
        wallStep = 0;
        EXPECT_GE(after - before, 0);
        EXPECT_LT(after - before, 60000);
    }
}

TEST(Sys, ConsolePrintStripsColourKeysAndDropsOverlongTexts) {
    qbase.quietConsole = 0;
    const std::string longest(4000, 'x'), tooLong(4001, 'y');
    EXPECT_EQ(Stdout([] { Sys_ConsolePrint("\xA4" "03red\xA4" "00!"); }), "red!\n");
    EXPECT_EQ(Stdout([&] { Sys_ConsolePrint(tooLong.c_str()); }), "");
    EXPECT_EQ(Stdout([&] { Sys_ConsolePrint(longest.c_str()); }), longest + "\n");
    qbase.quietConsole = 1;
    EXPECT_EQ(Stdout([] { Sys_ConsolePrint("quiet"); }), "");
    EXPECT_EQ(Stdout([] { Sys_SafePrint("panic"); }), "panic\n");
    qbase.quietConsole = 0;
}

TEST(Sys, MessageBoxesArePrintedBetweenAsteriskLines) {
    const std::string stars(44, '*');
    int answer = -1;
    EXPECT_EQ(Stdout([&] { answer = Sys_MessageBoxARI("text", "Title"); }),
              stars + "\nTitle: text\n" + stars + "\n");
    EXPECT_EQ(answer, SYS_BOX_ABORT);
}

TEST(Sys, LogKeepsPlainLinesAndSkipsOverlongTexts) {
    ScratchDir dir(true);
    FS_StartUp(nullptr);
    Sys_Log("\xA4" "05one");
    Sys_Log(std::string(1024, 'z').c_str());
    Sys_Log(std::string(1023, 'w').c_str());
    EXPECT_EQ(dir.Read("log.txt"), "one\n" + std::string(1023, 'w') + "\n");
    Sys_ClearLog();
    EXPECT_EQ(dir.Read("log.txt"), "\n");
    dir.Leave();
    FS_StartUp(nullptr);
}

// The loader would wait on a FIFO at the module's name until someone wrote into it: the
// engine refuses it, saying what it found.  A writer that finds a reader waiting there
// lets the load go on (an empty module), and shows that the FIFO was opened.
TEST(Sys, AFifoAtTheModulesNameIsRefusedNotWaitedOn) {
    ScratchDir dir(true);
    hm_test::StartCapture();
    ASSERT_EQ(mkfifo((dir / (std::string("game") + SYS_MODULE_SUFFIX)).c_str(), 0666), 0);
    std::atomic<bool> done{false};
    void *handle = &done;
    std::thread load([&] {
        Sys_LoadGameModule(&handle, "game");
        done = true;
    });
    bool opened = false;
    while (!done) {
        const int fd = open((dir / (std::string("game") + SYS_MODULE_SUFFIX)).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            opened = true;
            close(fd);
        }
        std::this_thread::yield();
    }
    load.join();
    EXPECT_FALSE(opened);
    EXPECT_EQ(handle, nullptr);
    ASSERT_FALSE(hm_test::captured.errors.empty());
    EXPECT_EQ(hm_test::captured.errors.back().text,
              "Sys_LoadGameModule: Could not dlopen from \"game_linux.so\" (a FIFO, not a file)");
    hm_test::StopCapture();
    dir.Leave();
}

TEST(Sys, HostFacts) {
    EXPECT_EQ(Sys_IsDedicatedOnly(), 1);
    EXPECT_NE(std::string(Sys_GetSystemString()).find(" @ Linux "), std::string::npos);
    sysTime_t t;
    Sys_GetLocalTime(&t);
    EXPECT_GE(t.year, 2000);
    EXPECT_TRUE(t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31);
    EXPECT_EQ(t.milliseconds, 0);

    ScratchDir dir;
    EXPECT_EQ(Sys_mkdir((dir / "made").c_str()), 0);
    char previous[4096];
    ASSERT_NE(Sys_getdcwd(previous, sizeof previous), nullptr);
    EXPECT_EQ(Sys_chdir((dir / "made").c_str()), 0);
    char now[4096];
    EXPECT_EQ(std::string(Sys_getdcwd(now, sizeof now)), dir / "made");
    EXPECT_EQ(Sys_chdir((dir / "missing").c_str()), -1);
    EXPECT_EQ(Sys_chdir(previous), 0);
    EXPECT_EQ(Sys_getdcwd(now, 1), nullptr);  // too small: no partial path
}

// Standard input replaced by a pipe the test writes into, a fresh command system
// and the prints and errors kept; what the console's lines run is recorded.
class PipedConsole {
public:
    PipedConsole() {
        Cmd_Startup();
        Sys_ClearConsoleInput();
        hm_test::StartCapture();
        ran.clear();
        Cmd_CreateFunction("rec", [] {
            std::string s;
            for (int i = 0; i < Cmd_Argc(); i++) s += (i ? "|" : "") + std::string(Cmd_Argv(i));
            ran.push_back(s);
        }, 0);
        if (pipe(fds_) == 0) {
            dup2(fds_[0], STDIN_FILENO);
            close(fds_[0]);
        }
    }
    ~PipedConsole() {
        closeInput();
        dup2(savedStdin_, STDIN_FILENO);
        close(savedStdin_);
        hm_test::StopCapture();
    }
    // Writes text in one write, as a supervisor or a paste does.
    void feed(const std::string &text) {
        ASSERT_EQ(write(fds_[1], text.data(), text.size()), ssize_t(text.size()));
    }
    void closeInput() {
        if (fds_[1] >= 0) close(fds_[1]);
        fds_[1] = -1;
    }
    // Reads the console and runs what it queued, rounds times.
    static void Run(int rounds = 1) {
        for (int i = 0; i < rounds; i++) {
            Sys_GetMessages();
            Cmd_Flush();
        }
    }
    static std::vector<std::string> Errors() {
        std::vector<std::string> texts;
        for (const auto &e : captured.errors) texts.push_back(e.text);
        return texts;
    }
    static inline std::vector<std::string> ran;  // words of each statement rec ran, joined by '|'

private:
    int fds_[2] = {-1, -1};
    int savedStdin_ = dup(STDIN_FILENO);
};

TEST(Sys, StandardInputLinesReachTheBufferWholeAndEndOfInputIsNoInput) {
    PipedConsole console;
    Sys_GetMessages();  // nothing waiting: nothing queued, no wait
    EXPECT_EQ(qcmd.length, 0);
    console.feed("status\nsay \"hi there\"\r\npart");
    Sys_GetMessages();
    EXPECT_STREQ(qcmd.buffer, "status;say \"hi there\";");
    console.feed("ial\n");
    Sys_GetMessages();
    EXPECT_STREQ(qcmd.buffer, "status;say \"hi there\";partial;");

    qcmd.length = 0;
    qcmd.buffer[0] = 0;
    console.feed("last words");
    console.closeInput();
    Sys_GetMessages();  // the bytes; the end of input shows on the next read
    Sys_GetMessages();
    EXPECT_STREQ(qcmd.buffer, "last words;");
    for (int i = 0; i < 3; i++) Sys_GetMessages();  // end of input: nothing more, ever
    EXPECT_STREQ(qcmd.buffer, "last words;");
    EXPECT_TRUE(captured.errors.empty()) << captured.errors.front().text;
}

// Lines that arrive in one read (a pipe, a paste) are statements each: a quote one of
// them leaves open ends with it, with a warning naming the line, and neither that quote
// nor one left open by text queued before them takes the next lines along.
TEST(Sys, EachConsoleLineIsAStatementOfItsOwnWhateverQuoteItLeavesOpen) {
    PipedConsole console;
    static cmdVar_t limit;
    Cmd_CreateCVar(&limit, "sg_timeLimit", "15", 0);
    console.feed("rec \"open quote\nsg_timeLimit 9\nrec \"a;b\" c\r\nrec \"crlf\r\nsg_timeLimit\n");
    PipedConsole::Run();
    EXPECT_EQ(PipedConsole::ran, (std::vector<std::string>{"rec|open quote", "rec|a;b|c", "rec|crlf"}));
    EXPECT_STREQ(limit.string, "9");
    const auto unclosed = [](int line) {
        return "console: line " + std::to_string(line) + " has a quote that is not closed; it ends with the line";
    };
    EXPECT_EQ(PipedConsole::Errors(), (std::vector<std::string>{unclosed(1), unclosed(4)}));

    // A text another source queued with a quote open (a remote console's line) keeps
    // what it holds, and the console's line after it still runs as written.
    PipedConsole::ran.clear();
    Cmd_Add("rec \"left open");
    console.feed("sg_timeLimit 8\nrec next\n");
    PipedConsole::Run();
    EXPECT_EQ(PipedConsole::ran, (std::vector<std::string>{"rec|left open;", "rec|next"}));
    EXPECT_STREQ(limit.string, "8");
}

// A line refused for its length refuses each variable its statements name, however far
// into it a statement stands (a password there locks the server rather than leave it
// open): past the first read's worth, or with its name across the end of one.
TEST(Sys, AConsoleLineRefusedForItsLengthRefusesEveryVariableItNames) {
    const int offsets[] = {SYS_CONSOLE_INPUT - 5, SYS_CONSOLE_INPUT + 3000, 2 * SYS_CONSOLE_INPUT + 100};
    for (const int at : offsets) {
        SCOPED_TRACE(at);
        PipedConsole console;
        static cmdVar_t guarded;
        static int refusals;
        Cmd_CreateCVar(&guarded, "guarded", "", 0);
        Cmd_SetRefusalHandler(&guarded, [] { refusals++; });
        refusals = 0;
        const std::string line = "rec" + std::string(at - 4, ' ') + ";guarded x;" + std::string(3000, ' ') + "rec\n";
        console.feed(line);
        PipedConsole::Run(6);
        EXPECT_TRUE(PipedConsole::ran.empty());
        EXPECT_EQ(refusals, 1);
        EXPECT_STREQ(guarded.string, "");
    }
}

// A line longer than the command buffer can run is refused whole with the message a
// script's overlong line gives, however many reads it spans: neither its start runs
// cut nor its rest as a line of its own.  A line that fits runs as written.
TEST(Sys, AConsoleLineLongerThanTheCommandBufferIsRefusedWholeNeverRunCut) {
    PipedConsole console;
    static cmdVar_t limit;
    Cmd_CreateCVar(&limit, "sg_timeLimit", "15", 0);
    // A line of length characters: rec, blanks, then a statement of its own at its end.
    const auto line = [](int length, const std::string &last) {
        return "rec" + std::string(length - 4 - last.size(), ' ') + ";" + last;
    };
    const auto refused = [](int number, size_t length) {
        return "console: line " + std::to_string(number) + ", of " + std::to_string(length) +
               " characters, is longer than the command buffer; not run";
    };
    console.feed(line(1024, "sg_timeLimit 14") + "\n" + line(SYS_CONSOLE_INPUT - 1, "rec a") + "\n" +
                 line(SYS_CONSOLE_INPUT - 1, "rec b") + "\r\n" + line(SYS_CONSOLE_INPUT, "rec c") + "\n");
    PipedConsole::Run(5);  // a read takes at most a line's worth
    EXPECT_EQ(PipedConsole::ran, (std::vector<std::string>{"rec", "rec", "rec|a", "rec", "rec|b"}));
    EXPECT_STREQ(limit.string, "14");
    EXPECT_EQ(PipedConsole::Errors(), (std::vector<std::string>{refused(4, SYS_CONSOLE_INPUT)}));

    // Fed in pieces, each read in its own frame, with a line end that arrives split.
    PipedConsole::ran.clear();
    captured.errors.clear();
    const std::string blanks(3000, ' ');
    const std::vector<std::string> parts = {"rec" + blanks, blanks + ";sg_timeLimit 1", blanks, "\r", "\nrec next\n"};
    for (const std::string &part : parts) {
        console.feed(part);
        PipedConsole::Run();
    }
    EXPECT_EQ(PipedConsole::ran, (std::vector<std::string>{"rec|next"}));
    EXPECT_STREQ(limit.string, "14");
    EXPECT_EQ(PipedConsole::Errors(), (std::vector<std::string>{refused(5, parts[0].size() + parts[1].size() + parts[2].size())}));

    // A zero byte would cut the line where the command buffer reads it: refused whole too.
    PipedConsole::ran.clear();
    captured.errors.clear();
    console.feed(std::string("sg_timeLimit 1\0 0;rec zero\n", 27));
    PipedConsole::Run();
    EXPECT_TRUE(PipedConsole::ran.empty());
    EXPECT_STREQ(limit.string, "14");
    EXPECT_EQ(PipedConsole::Errors(), (std::vector<std::string>{"console: line 7 holds a zero byte; not run"}));

    // The last line of the input, without a line end, likewise.
    captured.errors.clear();
    console.feed(line(9000, "rec tail"));
    console.closeInput();
    PipedConsole::Run(4);
    EXPECT_TRUE(PipedConsole::ran.empty());
    EXPECT_EQ(PipedConsole::Errors(), (std::vector<std::string>{refused(8, 9000)}));
}

// Lines that come faster than the buffer runs them wait on standard input for room:
// none is dropped, and they run in their order.
TEST(Sys, ConsoleLinesWaitForRoomInTheCommandBufferAndNoneIsDropped) {
    PipedConsole console;
    Cmd_Add(("// " + std::string(CMD_BUFFER_SIZE - 200, 'q')).c_str());
    std::string lines;
    std::vector<std::string> expected;
    for (int i = 0; i < 100; i++) {
        lines += "rec " + std::to_string(i) + "\n";
        expected.push_back("rec|" + std::to_string(i));
    }
    console.feed(lines);
    PipedConsole::Run(3);
    EXPECT_EQ(PipedConsole::ran, expected);
    EXPECT_TRUE(captured.errors.empty()) << captured.errors.front().text;
}

// A terminal on standard input: Ctrl-D there is an empty read, not the end of the
// console; the operator's later quit still arrives (a pipe's end closes it, above).
TEST(Sys, EndOfInputTypedOnATerminalLeavesTheConsoleOpen) {
    Cmd_Startup();
    Sys_ClearConsoleInput();
    int master = -1, terminal = -1;
    ASSERT_TRUE(OpenTerminal(master, terminal));
    const int savedStdin = dup(STDIN_FILENO);
    dup2(terminal, STDIN_FILENO);
    // Reads until the buffer holds want, for at most 10 s.
    auto readUntil = [](const char *want) {
        for (int i = 0; i < 1000 && strcmp(qcmd.buffer, want); i++) {
            pollfd p{STDIN_FILENO, POLLIN, 0};
            poll(&p, 1, 10);
            Sys_GetMessages();
        }
        return std::string(qcmd.buffer);
    };

    ASSERT_EQ(write(master, "status\n\x04", 8), 8);  // a line, then Ctrl-D at the start of the next
    EXPECT_EQ(readUntil("status;"), "status;");
    pollfd p{STDIN_FILENO, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1);  // the end of input is there to be read
    Sys_GetMessages();
    ASSERT_EQ(write(master, "quit\n", 5), 5);
    EXPECT_EQ(readUntil("status;quit;"), "status;quit;");

    dup2(savedStdin, STDIN_FILENO);
    close(savedStdin);
    close(terminal);
    close(master);
}

// A death test's process made ready for Sys_Daemon: a fresh command system with the
// base_pid the daemon sets, and the command line "engine -D".
void ReadyForDaemon() {
    Cmd_Startup();
    Cmd_CreateCVar(&base_pid, "base_pid", "0", CMD_READONLY);
    hm_test::TakeCommandLine({"engine", "-D"});
}

// What a daemon child wrote to child.txt in dir (written beside it and renamed, so seen
// whole or not at all), once it is there: the child runs on after its parent ended, as
// late as a busy machine runs it.  A minute without it is a child that never wrote.
std::string ChildReport(const ScratchDir &dir) {
    std::string text;
    for (int i = 0; i < 3000 && text.empty(); i++) {
        usleep(20 * 1000);
        text = dir.Read("child.txt");
    }
    return text;
}

// The daemon's parent ends with 0 after naming the child; the child goes on, quiet,
// in a session of its own, and knows its own process number.  Fed by a pipe, it asks
// nothing: every piped line is a console line (none is taken for the remote console's
// password, which stays off), and the child reads them.  The child reports through a file.
TEST(Sys, DaemonOnAPipeAsksNothingAndRunsEveryLineAsAConsoleLine) {
    ScratchDir dir;
    const std::string report = dir / "child.txt";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static std::string asked;  // what it printed before the fork
            Com_SetupPrintf(PRF_SINKS, [](const char *t) { asked += std::string(t) + "\n"; }, nullptr);
            ReadyForDaemon();
            Cmd_CreateCVar(&base_rcon, "base_rcon", "0", 0);
            Cmd_CreateCVar(&base_rconPassword, "base_rconPassword", "tidewell", CMD_SECRET);
            qbase.serverRunning = 1;  // a map started from the command line
            int fds[2];
            const char piped[] = "sg_say hello\nstatus\n";
            if (pipe(fds) || write(fds[1], piped, sizeof piped - 1) != ssize_t(sizeof piped - 1)) _exit(3);
            close(fds[1]);
            dup2(fds[0], STDIN_FILENO);
            // A file with text still in its buffer when the process forks.
            FILE *open = fopen((dir / "open.txt").c_str(), "w");
            fputs("once", open);
            Sys_Daemon();
            fclose(open);
            for (int i = 0; i < 3; i++) Sys_GetMessages();  // a pipe on standard input stays the console
            FILE *f = fopen((report + ".part").c_str(), "w");
            fprintf(f, "%s %d %d %d %d %s\n%s\n%s", base_pid.string, static_cast<int>(getpid()), qbase.quietConsole,
                    static_cast<int>(getsid(0)), static_cast<int>(base_rcon.integer), base_rconPassword.string,
                    qcmd.buffer, asked.c_str());
            fclose(f);
            rename((report + ".part").c_str(), report.c_str());  // seen whole or not at all
            _exit(0);
        },
        testing::ExitedWithCode(0), "");
    const std::string text = ChildReport(dir);
    int pid = 0, self = -1, quiet = 0, session = 0, rcon = -1;
    char password[32] = "";
    ASSERT_EQ(sscanf(text.c_str(), "%d %d %d %d %d %31s", &pid, &self, &quiet, &session, &rcon, password), 6) << text;
    EXPECT_EQ(text.substr(text.find('\n') + 1), "sg_say hello;status;\n");  // and nothing asked
    EXPECT_EQ(rcon, 0);
    EXPECT_STREQ(password, "tidewell");
    EXPECT_EQ(pid, self);
    EXPECT_EQ(session, self);  // detached from the terminal's session
    EXPECT_EQ(quiet, 1);
    EXPECT_EQ(dir.Read("open.txt"), "once");  // neither process writes it a second time
}

// At a terminal the daemon asks, and an answer is the whole line typed, without the
// blanks at its ends: a password may hold a blank, and a map its rules and limit.
TEST(Sys, DaemonAtATerminalTakesEachAnswerAsTheWholeLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            Com_SetupPrintf(PRF_STDOUT_LF, nullptr, nullptr);
            ReadyForDaemon();
            Cmd_CreateCVar(&base_rcon, "base_rcon", "0", 0);
            Cmd_CreateCVar(&base_rconPassword, "base_rconPassword", "tidewell", CMD_SECRET);
            Cmd_CreateFunction("map", [] {
                std::string words;
                for (int i = 1; i < Cmd_Argc(); i++) words += std::string(i > 1 ? " " : "") + Cmd_Argv(i);
                printf("map [%s]\n", words.c_str());
                qbase.serverRunning = 1;
            }, 0);
            int master = -1;
            int terminal = -1;
            const char typed[] = "  river stone \t\narena DM 6\n";
            if (!OpenTerminal(master, terminal) || write(master, typed, sizeof typed - 1) != ssize_t(sizeof typed - 1))
                _exit(3);
            dup2(terminal, STDIN_FILENO);
            Sys_ClearConsoleInput();
            Sys_Daemon();
            _exit(0);  // the daemon: its parent ended in Sys_Daemon
        },
        testing::ExitedWithCode(0),
        // The password is confirmed by its length ("river stone"), never shown.
        "(^|\n)Please set rcon password: \nNew rcon password set \\(11 characters; it is not shown\\)\nPlease enter map: \n"
        "map \\[arena DM 6\\]\nDaemon up and running at PID [0-9]+\n$");
}

// A daemon with a password set and a server running asks nothing.  Started from a
// terminal, it leaves it to the shell: a line typed there after the fork is not read
// as a console line (a pipe stays the console, tested above).
TEST(Sys, DaemonWithItsAnswersKnownAsksNothingAndLeavesATerminalAlone) {
    ScratchDir dir;
    const std::string report = dir / "child.txt";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static std::string asked;  // what it printed before the fork
            Com_SetupPrintf(PRF_SINKS, [](const char *t) { asked += std::string(t) + "\n"; }, nullptr);
            ReadyForDaemon();
            Cmd_CreateCVar(&base_rcon, "base_rcon", "0", 0);
            Cmd_CreateCVar(&base_rconPassword, "base_rconPassword", "", CMD_SECRET);
            Cmd_SetCVar(&base_rcon, "1", 0);
            Cmd_SetCVar(&base_rconPassword, "hunter2", 0);
            qbase.serverRunning = 1;
            int master = -1;
            int terminal = -1;
            if (!OpenTerminal(master, terminal) || write(master, "pw\n\n", 4) != 4) _exit(4);
            dup2(terminal, STDIN_FILENO);
            Sys_Daemon();
            if (write(master, "status\n", 7) != 7) _exit(5);
            usleep(50 * 1000);
            Sys_GetMessages();
            FILE *f = fopen((report + ".part").c_str(), "w");
            fprintf(f, "%d %s", static_cast<int>(qcmd.length), asked.c_str());
            fclose(f);
            rename((report + ".part").c_str(), report.c_str());
            _exit(0);
        },
        testing::ExitedWithCode(0), "");
    const std::string text = ChildReport(dir);
    EXPECT_EQ(text, "0 ");  // nothing queued from the terminal, nothing asked
}

// A shutdown signal ends a daemon's question, wherever it lands: after the question
// checked for one but before its wait began (held back, blocked and pending, until the
// wait lets it in: the window at its widest), or before the question was asked at all
// (the wait must not begin).  Each case in a process of its own: the signal's mark
// lasts the process's life.
TEST(Sys, DaemonQuestionEndsOnAShutdownSignalThatCameBeforeItsWait) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held back until the wait" : "already in");
        EXPECT_EXIT(
            {
                Com_SetupPrintf(PRF_SILENT, nullptr, nullptr);
                ReadyForDaemon();
                int master = -1;
                int terminal = -1;
                if (!OpenTerminal(master, terminal)) _exit(3);
                dup2(terminal, STDIN_FILENO);  // a terminal where no answer is typed
                Sys_ClearConsoleInput();
                Sys_InstallSignals();
                if (held) {
                    sigset_t term;
                    sigemptyset(&term);
                    sigaddset(&term, SIGTERM);
                    sigprocmask(SIG_BLOCK, &term, nullptr);
                }
                raise(SIGTERM);
                alarm(10);  // a question that missed the signal waits for ever
                Sys_Daemon();
                _exit(Sys_ShutdownSignal() == SIGTERM ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}

// The state letter of process pid in /proc (R running, S sleeping...); 0 when gone.
char ProcessState(pid_t pid) {
    char path[64], text[512] = "";
    snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE *f = fopen(path, "r");
    if (!f) return 0;
    const size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = 0;
    const char *end = strrchr(text, ')');  // the command's name may hold anything
    return end && end[1] == ' ' ? end[2] : 0;
}

// A daemon's launcher (in a death test) whose console is a pipe held open and silent,
// as a supervisor's that says nothing.
void ReadyForDaemonWithASilentConsole() {
    dup2(2, 1);
    Com_SetupPrintf(PRF_STDOUT_LF, nullptr, nullptr);
    ReadyForDaemon();
    int console[2];
    if (pipe(console)) _exit(3);
    dup2(console[0], STDIN_FILENO);
    Sys_ClearConsoleInput();
    Sys_InstallSignals();
}

// A shutdown signal to the launcher while it waits for the daemon's word on the map
// ends it at once, with the status of no map and its line: a supervisor that gives up
// on a launcher is not held for the rest of its wait.  The daemon here has its console
// on a pipe held open and silent, and never says its word: it keeps its end of the
// pipe to the launcher open and signals the launcher once the launcher sleeps in its
// wait (the word that the daemon is up was written before, so the launcher's first read
// is not where it sleeps).
TEST(Sys, DaemonsLauncherEndsAtOnceOnAShutdownSignalWhileItWaitsForTheMapWord) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ReadyForDaemonWithASilentConsole();
            const pid_t launcher = getpid();
            Sys_Daemon();
            // The daemon.  It says nothing until its launcher has ended (a minute at most).
            for (int i = 0; i < 6000 && ProcessState(launcher) != 'S'; i++) usleep(10 * 1000);
            kill(launcher, SIGTERM);
            for (int i = 0; i < 6000 && getppid() == launcher; i++) usleep(10 * 1000);
            _exit(0);
        },
        testing::ExitedWithCode(SYS_EXIT_NO_MAP),
        "(^|\n)Daemon up and running at PID [0-9]+; this launcher was asked to end before the daemon said whether a map "
        "started\n$");
}

// The launcher's whole wait counts from the fork: a daemon that says it is up late (20 s
// by its launcher's clock) and then says nothing of the map holds its launcher until 32 s
// after the fork, not 32 s after its first word.  The daemon moves its launcher's clock
// to 33 s once the launcher has taken that word, and gives its map word only after the
// launcher has read the clock again: by then the launcher must have given up.
TEST(Sys, DaemonsLauncherWaitsForBothWordsAtMostItsPatienceFromTheFork) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ReadyForDaemonWithASilentConsole();
            void *page = mmap(nullptr, sizeof(sharedClock_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
            if (page == MAP_FAILED) _exit(3);
            sharedClock = new (page) sharedClock_t();
            sharedClock->process = getpid();
            sharedClock->upOnSetsid = 20;
            Sys_Daemon();
            // The daemon: its word that it is up is in the pipe to the launcher until the
            // launcher takes it.
            signal(SIGPIPE, SIG_IGN);
            int unread = 1;
            for (int i = 0; i < 6000 && ioctl(sharedClock->pipeWriter, FIONREAD, &unread) == 0 && unread > 0; i++)
                usleep(10 * 1000);
            if (unread > 0) _exit(4);
            sharedClock->aheadSeconds = (SYS_DAEMON_REPORT_MSEC + SYS_DAEMON_QUIET_MSEC) / 1000 + 1;
            const int reads = sharedClock->reads;
            for (int i = 0; i < 6000 && sharedClock->reads == reads; i++) usleep(10 * 1000);
            qbase.serverRunning = 1;
            Sys_GetMessages();  // the map word, too late
            _exit(0);
        },
        testing::ExitedWithCode(SYS_EXIT_NO_MAP),
        "(^|\n)Daemon up and running at PID [0-9]+, but it has not said within 32 seconds whether a map started");
}

// A save cut short by a kill leaves "<name>.hmsave-<pid>.tmp" beside the file: the next
// start removes such leftovers of writers that no longer run, and nothing else: a name
// that only looks like a save's (digits before ".tmp") may be anybody's.
TEST(Sys, LeftoversOfCutSavesAreRemovedAndNothingElse) {
    ScratchDir dir;
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    ASSERT_GT(dead, 0);
    ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
    const std::string d = std::to_string(dead);
    const std::vector<std::string> leftovers = {"config.cfg.hmsave-" + d + ".tmp", "bans.txt.hmsave-" + d + ".tmp"};
    const std::vector<std::string> kept = {
        "config.cfg.hmsave-" + std::to_string(getppid()) + ".tmp",  // its writer runs
        "config.cfg.hmsave-" + std::to_string(getpid()) + ".tmp",   // this process's own
        ".hmsave-" + d + ".tmp",                                     // no name
        "config.cfg.hmsave-0" + d + ".tmp",                          // not a process number as written
        "config.cfg.hmsave-" + d + ".tmp.bak",
        "config.cfg.hmsave-" + d + ".TMP",
        "config.cfg.hmsave-x" + d + ".tmp",
        "notes.20240101.tmp",         // the operator's own
        "players.csv." + d + ".tmp",  // another program's save
        "config.cfg",
    };
    for (const std::string &name : leftovers) dir.Write(name, "cut");
    for (const std::string &name : kept) dir.Write(name, "kept");
    std::filesystem::create_directory(dir / ("folder.hmsave-" + d + ".tmp"));
    std::filesystem::create_directory(dir / "sub");
    dir.Write("sub/inner.hmsave-" + d + ".tmp", "below");
    std::filesystem::create_symlink(dir / "config.cfg", dir / ("link.hmsave-" + d + ".tmp"));

    static std::vector<std::string> printed;
    printed.clear();
    Com_SetupPrintf(PRF_SINKS, [](const char *t) { printed.emplace_back(t); }, nullptr);
    Sys_RemoveLeftoverReplacements((dir / "").c_str());
    Com_SetupPrintf(PRF_SILENT, nullptr, nullptr);

    for (const std::string &name : leftovers) {
        EXPECT_FALSE(dir.Exists(name)) << name;
        EXPECT_NE(std::find(printed.begin(), printed.end(), "Removed \"" + name + "\", left by a save that was cut short"),
                  printed.end())
            << name;
    }
    EXPECT_EQ(printed.size(), leftovers.size());
    for (const std::string &name : kept) EXPECT_EQ(dir.Read(name), "kept") << name;
    EXPECT_TRUE(dir.Exists("folder.hmsave-" + d + ".tmp"));
    EXPECT_TRUE(dir.Exists("sub/inner.hmsave-" + d + ".tmp"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / ("link.hmsave-" + d + ".tmp")));
}

// A leftover of another user's engine in a shared directory is not ours to remove, even
// when its writer has ended.
TEST(Sys, LeftoverOfAnotherUserIsKept) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    ScratchDir dir;
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    ASSERT_GT(dead, 0);
    ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
    const std::string name = "config.cfg.hmsave-" + std::to_string(dead) + ".tmp";
    dir.Write(name, "theirs");
    ASSERT_EQ(chown((dir / name).c_str(), 65534, 65534), 0);
    Sys_RemoveLeftoverReplacements((dir / "").c_str());
    EXPECT_EQ(dir.Read(name), "theirs");
}

TEST(Sys, GameModuleIsFoundInTheWorkingDirectoryOrBesideTheProgram) {
    captured.errors.clear();
    static std::vector<std::string> printed;
    printed.clear();
    Com_SetupError(hm_test::CaptureError);
    Com_SetupPrintf(PRF_SINKS, [](const char *t) { printed.emplace_back(t); }, nullptr);
    ScratchDir dir(true);
    void *handle = reinterpret_cast<void *>(1);
    EXPECT_EQ(Sys_LoadGameModule(&handle, "nosuch"), nullptr);
    EXPECT_EQ(handle, nullptr);
    ASSERT_EQ(captured.errors.size(), 1u);
    EXPECT_EQ(captured.errors[0].level, ER_ERROR);
    EXPECT_EQ(captured.errors[0].text.rfind("Sys_LoadGameModule: Could not dlopen from \"nosuch_linux.so\" (", 0), 0u);
    EXPECT_EQ(printed, (std::vector<std::string>{"Trying dlopen( \"./nosuch_linux.so\", RTLD_LOCAL | RTLD_LAZY )"}));
    Com_SetupPrintf(PRF_SILENT, nullptr, nullptr);

    // The module is looked for beside the program, as an installed engine has it: the
    // test program finds it when it stands beside the built module, wherever it runs from.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    if (!std::filesystem::exists(program.parent_path() / "game_linux.so"))
        GTEST_SKIP() << "no module beside " << program;
    void *module = Sys_LoadGameModule(&handle, "game");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(handle, module);
    EXPECT_NE(Sys_GetGameAPI(module), nullptr);
    Sys_UnloadGameModule(module);
    Com_SetupError(nullptr);
}

TEST(Sys, SocketAddressesKeepTheAddressBytesAndTurnThePort) {
    netadr_t address{};
    address.type = NA_IP;
    address.ip[0] = 127, address.ip[1] = 0, address.ip[2] = 0, address.ip[3] = 9;
    address.port = 0x1234;
    address.qport = 77;
    sockaddr_in sa;
    memset(&sa, 0x5A, sizeof sa);
    addr2sockaddr(&sa, &address);
    EXPECT_EQ(sa.sin_family, AF_INET);
    EXPECT_EQ(sa.sin_port, htons(0x1234));
    EXPECT_EQ(sa.sin_addr.s_addr, htonl(0x7F000009));
    for (unsigned char c : sa.sin_zero) EXPECT_EQ(c, 0);

    netadr_t back;
    memset(&back, 0x5A, sizeof back);
    sockaddr2addr(&back, &sa);
    EXPECT_EQ(back.type, uint32_t(NA_IP));
    EXPECT_EQ(back.port, 0x1234);
    EXPECT_EQ(back.qport, 0);  // a socket address carries no connection number
    EXPECT_EQ(memcmp(back.ip, address.ip, 4), 0);
}

TEST(Sys, StubsReportNothing) {
    int32_t x = 7, y = 8;
    Sys_GetCursorPos(&x, &y);
    EXPECT_EQ(x + y, 15);
    char out[4][16];
    EXPECT_EQ(Sys_FindFiles(out[0], "*.cfg", 16, 4), 0);
    EXPECT_EQ(Sys_GetScreenWidth() + Sys_GetScreenHeight() + Sys_Clipboard_GetStringLength(), 0);
    EXPECT_EQ(Sys_GLGetProcAddress("glBegin"), nullptr);
    EXPECT_EQ(Sys_InitOpenGL(), 1);
    EXPECT_EQ(Sys_InitSound(), 1);
    EXPECT_EQ(Sys_GetSIMDSupport(), 0);
}

TEST(Renderer, NullTablesRegisterNothingAndLeaveCallerRecordsAlone) {
    EXPECT_EQ(RE_RegisterTexture("textures/rock.tga", 5), 0);
    EXPECT_EQ(RE_RegisterMaterial("fonts/main"), 0);
    EXPECT_EQ(RE_RegisterLOD("models/player.model", 0), 0);
    EXPECT_EQ(RE_LoadVertexes(0x1F, 240001, 0, 1), 0);
    EXPECT_EQ(RE_Alloc(48 * 10), nullptr);
    EXPECT_EQ(RE_AllocSurfaces(4, 0), nullptr);
    EXPECT_EQ(RE_GetRenderDestWidth(0), 0);
    EXPECT_EQ(SND_RegisterSound("sound/shot.wav"), 0);
    EXPECT_EQ(SND_PlayLocalSound(0), 0);
    RE_UnregisterTexture(0);
    SND_ClearDMA();

    unsigned char config[64];
    memset(config, 0x5A, sizeof config);
    RE_GetRendererConfig(reinterpret_cast<rendererConfig_t *>(config));
    for (unsigned char c : config) ASSERT_EQ(c, 0x5A);
}

TEST(Renderer, AnotherImplementationTakesOverWithoutTouchingCallers) {
    re.RegisterTexture = [](const char *, int32_t mode) -> rhandle_t { return 100 + mode; };
    EXPECT_EQ(RE_RegisterTexture("x", 5), 105);
    re = re_null;
    EXPECT_EQ(RE_RegisterTexture("x", 5), 0);
}

}  // namespace
