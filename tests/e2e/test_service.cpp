// The engine as a long-running service: how it ends when a service manager or a
// terminal asks, and what it leaves on disk.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/sys.h"
#include "tests/e2e/engine_process.h"
#include "tests/e2e/udp_peer.h"
#include "tests/e2e/wire_player.h"
#include "tests/support/udp_peer.h"

namespace {

using e2e::Engine;
using e2e::TempDir;

// A signal's disposition in this process while the object lives: an engine started
// meanwhile inherits it, as it inherits its parent's.
struct Disposition {
    Disposition(int sig, sighandler_t handler) : sig(sig), old(signal(sig, handler)) {}
    ~Disposition() { signal(sig, old); }
    Disposition(const Disposition &) = delete;
    Disposition &operator=(const Disposition &) = delete;
    int sig;
    sighandler_t old;
};

// A signal ends the engine the way quit does: the shutdown runs, the session's
// settings are saved, and the status is quit's.
TEST(Service, EachShutdownSignalEndsTheEngineAsQuitDoes) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        TempDir dir;
        dir.write("config.cfg", "");
        const Disposition plain(sig, SIG_DFL);  // whatever the tests were started with
        Engine engine(dir.path(), {"-dedicated"});
        ASSERT_TRUE(engine.waitFor("Base_Init Done")) << engine.output();
        engine.send("sv_name \"Changed in session\"\nipconfig\n");
        ASSERT_TRUE(engine.waitFor("My QPORT:")) << engine.output();
        engine.sendSignal(sig);
        EXPECT_EQ(engine.finish(), 0) << engine.output();
        EXPECT_NE(engine.output().find("Base_Shutdown: shutting down..."), std::string::npos) << engine.output();
        EXPECT_NE(dir.read("config.cfg").find("sv_name \"Changed in session\""), std::string::npos)
            << dir.read("config.cfg");
    }
}

// Ctrl-C at a terminal ends the tee that the engine's output goes through as well:
// with no one left to read that output, the shutdown still runs to its end.
TEST(Service, ASignalEndsTheEngineAsQuitDoesWhenNoOneReadsItsOutput) {
    TempDir dir;
    dir.write("config.cfg", "");
    const Disposition plainPipe(SIGPIPE, SIG_DFL), plainInt(SIGINT, SIG_DFL);  // as a shell starts it
    Engine engine(dir.path(), {"-dedicated"});
    ASSERT_TRUE(engine.waitFor("Base_Init Done")) << engine.output();
    engine.send("sv_name \"Changed in session\"\nipconfig\n");
    ASSERT_TRUE(engine.waitFor("My QPORT:")) << engine.output();
    engine.closeOutput();
    engine.sendSignal(SIGINT);
    EXPECT_EQ(engine.finish(), 0) << engine.output();
    EXPECT_NE(dir.read("config.cfg").find("sv_name \"Changed in session\""), std::string::npos)
        << dir.read("config.cfg");
}

// Started with SIGHUP ignored, as nohup starts it, the engine keeps ignoring it: the
// server outlives the terminal it was started from.
TEST(Service, ASignalIgnoredWhenTheEngineStartedStaysIgnored) {
    TempDir dir;
    dir.write("config.cfg", "");
    const Disposition ignored(SIGHUP, SIG_IGN);
    Engine engine(dir.path(), {"-dedicated"});
    ASSERT_TRUE(engine.waitFor("Base_Init Done")) << engine.output();
    engine.sendSignal(SIGHUP);
    // Two answers, the second asked for only after the first came: the main loop has
    // gone round in between.
    for (const char *name : {"first", "second"}) {
        engine.send(std::string("sv_name ") + name + "\nsv_name\n");
        ASSERT_TRUE(engine.waitFor(std::string("sv_name = \"") + name + "\"")) << engine.output();
    }
    engine.send("quit\n");
    EXPECT_EQ(engine.finish(), 0) << engine.output();
    EXPECT_EQ(engine.output().find("SIGHUP received"), std::string::npos) << engine.output();
}

// Ctrl-C at a question of the engine about to detach (asked at a terminal) ends it
// there, as quit does: no daemon is said to be up and running.
TEST(Service, ASignalAtTheDaemonsQuestionsEndsTheEngineWithoutDetaching) {
    TempDir dir;
    const Disposition plain(SIGINT, SIG_DFL);
    Engine engine(dir.path(), {"-dedicated", "-safe", "-D"}, "engine", e2e::Console::Terminal);
    ASSERT_TRUE(engine.waitFor("Please set rcon password: \n")) << engine.output();
    engine.sendSignal(SIGINT);
    EXPECT_EQ(engine.finish(), 0) << engine.output();
    EXPECT_NE(engine.output().find("SIGINT received: shutting down as quit does"), std::string::npos) << engine.output();
    EXPECT_EQ(engine.output().find("Daemon up and running"), std::string::npos) << engine.output();
}

// Holds the first child that a process forks stopped, before it runs a single
// instruction, while the parent runs on: the order a loaded machine may choose, made
// certain.  The process is traced (as a debugger does) from the object's making until
// the fork; the child, from the fork until it is released.
class HeldFork {
public:
    explicit HeldFork(pid_t parent) : parent_(parent) {
        traced_ = ptrace(PTRACE_SEIZE, parent, nullptr, PTRACE_O_TRACEFORK) == 0;
    }
    ~HeldFork() {
        release();
        if (traced_) ptrace(PTRACE_DETACH, parent_, nullptr, nullptr);
    }
    HeldFork(const HeldFork &) = delete;
    HeldFork &operator=(const HeldFork &) = delete;

    bool traced() const { return traced_; }

    // Waits for the fork and holds the child: its process number, 0 when no fork came
    // within seconds.  Every other stop of the parent (a signal) goes on as it would.
    pid_t waitFork(double seconds) {
        for (const e2e::Deadline deadline(seconds); traced_ && !deadline.passed();) {
            int status = 0;
            const pid_t got = waitpid(parent_, &status, WNOHANG | __WALL);
            if (got == 0) {
                usleep(1000);
                continue;
            }
            if (got != parent_ || !WIFSTOPPED(status)) break;  // it ended
            if (status >> 8 != (SIGTRAP | (PTRACE_EVENT_FORK << 8))) {
                const bool signalled = status >> 16 == 0;
                ptrace(PTRACE_CONT, parent_, nullptr, signalled ? WSTOPSIG(status) : 0);
                continue;
            }
            unsigned long child = 0;
            ptrace(PTRACE_GETEVENTMSG, parent_, nullptr, &child);
            ptrace(PTRACE_DETACH, parent_, nullptr, nullptr);
            traced_ = false;
            // The child is traced from its start, in a stop that is reported to the tracer.
            child_ = static_cast<pid_t>(child);
            waitpid(child_, &status, __WALL);
            return child_;
        }
        return 0;
    }

    // Lets the held child run.
    void release() {
        if (child_ > 0) ptrace(PTRACE_DETACH, child_, nullptr, nullptr);
        child_ = 0;
    }

private:
    pid_t parent_;
    pid_t child_ = 0;
    bool traced_ = false;
};

// A supervisor with a terminal (or setsid at one) makes the engine its session's leader:
// when the parent that says the daemon is up ends, the terminal's hang-up goes to the
// session, and the daemon must have left it by then, however late it first runs.  The
// daemon is held at its fork until the parent has ended, or for 3 s while the parent
// waits for it; then the terminal hangs up.  The daemon answers, once and again (the
// second answer asked for only after the first came: its main loop has gone round since
// the hang-up), and its log has no hang-up.
TEST(Service, ADaemonStartedAsTheSessionLeaderOfATerminalOutlivesItsHangUp) {
    TempDir dir;
    const int port = hm_test::FreeUdpPort();
    Engine engine(dir.path(),
                  {"-dedicated", "-safe", "-D", "+set", "base_log", "1", "+set", "base_rcon", "1", "+set",
                   "base_rconPassword", "opensesame", "+set", "net_port", std::to_string(port)},
                  "engine", e2e::Console::SessionTerminal);
    HeldFork held(engine.pid());
    if (!held.traced()) GTEST_SKIP() << "this system does not let a test trace the engine it started";
    ASSERT_TRUE(engine.waitFor("Please enter map: \n")) << engine.output();
    engine.send("\n");
    const pid_t daemon = held.waitFork(30);
    ASSERT_GT(daemon, 1) << engine.output();
    const std::unique_ptr<const pid_t, void (*)(const pid_t *)> stop(&daemon, [](const pid_t *p) { kill(*p, SIGKILL); });
    int status = engine.waitEnd(3);
    held.release();
    if (status == -1) status = engine.waitEnd();
    EXPECT_EQ(status, SYS_EXIT_NO_MAP) << engine.output();  // no map was given
    EXPECT_EQ(e2e::DaemonPid(engine), daemon) << engine.output();
    engine.closeInput();  // the terminal hangs up, as a supervisor's does when it lets go

    e2e::Peer peer;
    for (const char *name : {"first", "second"}) {
        bool answered = false;
        for (const e2e::Deadline deadline(10); !answered && !deadline.passed();) {
            peer.send(port, e2e::RCon("opensesame", std::string("sv_name ") + name + ";sv_name"));
            for (std::string text; !answered && !(text = peer.receiveText()).empty();)
                answered = e2e::Plain(text).find(std::string("sv_name = \"") + name + "\"") != std::string::npos;
        }
        ASSERT_TRUE(answered) << "the " << name << " answer, within 10 s\n" << dir.read("log.txt");
    }
    EXPECT_EQ(dir.read("log.txt").find("SIGHUP"), std::string::npos) << dir.read("log.txt");
}

// A shutdown signal that reaches the daemon while it is still in the terminal's session
// (a Ctrl-C to the whole group as it forks) ends it: its parent must not say it is up.
// The daemon is held at its fork, signalled, then let go.
TEST(Service, ASignalToTheDaemonBeforeItLeavesTheSessionIsReportedByItsParent) {
    TempDir dir;
    e2e::CopyData(dir);
    Engine engine(dir.path(), {"-dedicated", "-safe", "-D", "+set", "net_port", std::to_string(hm_test::FreeUdpPort()),
                               "+set", "map", "forge"});
    HeldFork held(engine.pid());
    if (!held.traced()) GTEST_SKIP() << "this system does not let a test trace the engine it started";
    const pid_t daemon = held.waitFork(60);
    ASSERT_GT(daemon, 1) << engine.output();
    const std::unique_ptr<const pid_t, void (*)(const pid_t *)> stop(&daemon, [](const pid_t *p) { kill(*p, SIGKILL); });
    ASSERT_EQ(kill(daemon, SIGTERM), 0);  // pending until it runs
    held.release();
    EXPECT_EQ(engine.finish(60), SYS_EXIT_ERROR) << engine.output();
    EXPECT_NE(engine.output().find("was asked to end as it started, and ends"), std::string::npos) << engine.output();
    EXPECT_EQ(engine.output().find("Daemon up and running"), std::string::npos) << engine.output();
}

// A daemon stopped before it leaves the session (a debugger, a stopped process) holds
// its launcher no longer than the launcher's patience, and a signal to the launcher ends
// its wait at once: either way the launcher names the daemon and ends with status 2.
// The daemon is held at its fork, and let go (and killed) only at the end.
TEST(Service, ALauncherWhoseDaemonIsStoppedAtOnceEndsInTimeOrAtASignal) {
    for (const bool signal : {true, false}) {
        SCOPED_TRACE(signal ? "SIGTERM to the launcher" : "no word in time");
        TempDir dir;
        e2e::CopyData(dir);
        Engine engine(dir.path(), {"-dedicated", "-safe", "-D", "+set", "net_port",
                                   std::to_string(hm_test::FreeUdpPort()), "+set", "map", "forge"});
        HeldFork held(engine.pid());
        if (!held.traced()) GTEST_SKIP() << "this system does not let a test trace the engine it started";
        const pid_t daemon = held.waitFork(60);
        ASSERT_GT(daemon, 1) << engine.output();
        const std::unique_ptr<const pid_t, void (*)(const pid_t *)> stop(&daemon, [](const pid_t *p) { kill(*p, SIGKILL); });
        if (signal) {
            ASSERT_EQ(kill(engine.pid(), SIGTERM), 0);
        }
        const std::string said = signal ? "this launcher was asked to end before the daemon said it was up"
                                        : "but it has not said within 32 seconds that it is up";
        ASSERT_TRUE(engine.waitFor(said, 60)) << engine.output();
        EXPECT_NE(engine.output().find("Daemon started at PID " + std::to_string(daemon)), std::string::npos)
            << engine.output();
        kill(daemon, SIGKILL);  // the output ends only with the daemon, which shares it
        EXPECT_EQ(engine.finish(60), SYS_EXIT_NO_MAP) << engine.output();
    }
}

// Ctrl-D typed at the server's terminal closes nothing: the lines typed after it still
// run, and quit ends the engine as it always does.  (The end of a pipe does close the
// console: the system layer's tests hold both.)
TEST(Service, EndOfInputTypedAtATerminalLeavesTheConsoleObeyingQuit) {
    TempDir dir;
    dir.write("config.cfg", "");
    Engine engine(dir.path(), {"-dedicated"}, "engine", e2e::Console::Terminal);
    ASSERT_TRUE(engine.waitFor("Base_Init Done")) << engine.output();
    engine.send("\x04");  // Ctrl-D at the start of a line: the terminal's end of input
    engine.send("sv_name \"Typed after\"\nsv_name\n");
    ASSERT_TRUE(engine.waitFor("sv_name = \"Typed after\"")) << engine.output();
    engine.send("quit\n");
    EXPECT_EQ(engine.finish(), 0) << engine.output();
    EXPECT_NE(dir.read("config.cfg").find("sv_name \"Typed after\""), std::string::npos) << dir.read("config.cfg");
}

// A service manager stops a server with a player on it: the player is told before
// the server goes, the status is quit's, and what the operator set is saved.
TEST(Service, TermSignalToADedicatedServerTellsItsPlayerAndSavesTheSettings) {
    TempDir dir;
    e2e::CopyData(dir);
    Engine engine(dir.path(), {"-dedicated", "+set", "sv_lanServer", "1", "+set", "map", "forge"});
    ASSERT_TRUE(engine.waitFor("Server is up and running", 60)) << engine.output();
    const int port = e2e::EnginePort(engine);
    ASSERT_GT(port, 0) << engine.output();
    e2e::Player player(engine, port, "Stayer");
    ASSERT_TRUE(player.joined() && engine.waitFor("Stayer connects to server", 10)) << engine.output();
    engine.send("sv_name \"Set with a player on\"\nsv_name\n");
    ASSERT_TRUE(engine.waitFor("sv_name = \"Set with a player on\"")) << engine.output();
    player.hold(e2e::Input{}, 0.5);

    engine.sendSignal(SIGTERM);
    EXPECT_EQ(engine.finish(), 0) << engine.output();
    EXPECT_NE(engine.output().find("SIGTERM received"), std::string::npos) << engine.output();
    EXPECT_NE(dir.read("config.cfg").find("sv_name \"Set with a player on\""), std::string::npos)
        << dir.read("config.cfg");
    player.hold(e2e::Input{}, 0.5);
    bool told = false;
    for (const std::string &t : player.texts()) told = told || e2e::Plain(t).find("Shutdown server") != std::string::npos;
    EXPECT_TRUE(told) << engine.output();
}

// An operator who will not wait signals again: the engine ends at once, in the
// middle of a shutdown that the test build makes last minutes, whether a signal, quit
// or a fatal error began it.  A closing terminal hangs the engine up twice in a row,
// and that is no one's impatience: a hang-up never cuts a shutdown short, which ends
// as quit does, with the settings saved.
TEST(Service, ASecondSignalDuringASlowShutdownEndsItAtOnceButAHangUpDoesNot) {
    const struct {
        const char *begin;  // a console line, or "" to begin with the signal
        int sig;            // sent again while the shutdown runs; a hang-up begins it twice in a row
        const char *slow;   // seconds the shutdown lasts, from the line the test waits for
        int status;
    } cases[] = {
        {"", SIGINT, "600", 128 + SIGINT},
        {"quit\n", SIGINT, "600", 128 + SIGINT},
        {"crash yes\n", SIGINT, "600", 128 + SIGINT},
        {"", SIGHUP, "3", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.sig)) + " after " + (*c.begin ? c.begin : "a signal"));
        TempDir dir;
        e2e::CopyData(dir);
        const Disposition plain(c.sig, SIG_DFL);
        setenv("HM_TEST_SLOW_SHUTDOWN", c.slow, 1);
        Engine engine(dir.path(), {"-dedicated", "+set", "client", "1", "+set", "cg_skipIntro", "1"}, "engine_headless");
        unsetenv("HM_TEST_SLOW_SHUTDOWN");
        ASSERT_TRUE(engine.waitFor("CL_Init: Starting up client done", 60)) << engine.output();
        engine.send("sv_name \"Changed in session\"\nsv_name\n");
        ASSERT_TRUE(engine.waitFor("sv_name = \"Changed in session\"")) << engine.output();
        if (*c.begin) {
            engine.send(c.begin);
        } else {
            engine.sendSignal(c.sig);
            if (c.sig == SIGHUP) engine.sendSignal(c.sig);
        }
        ASSERT_TRUE(engine.waitFor("headless: slow shutdown", 60)) << engine.output();
        engine.sendSignal(c.sig);
        EXPECT_EQ(engine.finish(60), c.status) << engine.output();
        if (c.status == 0) {
            EXPECT_NE(dir.read("config.cfg").find("sv_name \"Changed in session\""), std::string::npos)
                << engine.output();
        }
    }
}

// A fatal error first sends an operator the lines that led to it, for up to three
// seconds: a signal in that time ends the engine at once, as one does while any
// shutdown runs.  The operator's line prints far more than those seconds send.
TEST(Service, ASignalWhileAFatalErrorStillSendsAnOperatorItsLinesEndsTheEngineAtOnce) {
    TempDir dir;
    std::string script;
    for (int i = 0; i < 60; i++) script += "listVariables\n";
    dir.write("many.cfg", script + "crash yes\n");
    const Disposition plain(SIGINT, SIG_DFL);
    Engine engine(dir.path(), {"-dedicated", "-safe", "+set", "base_rcon", "1", "+set", "base_rconPassword", "opensesame"});
    const int port = e2e::EnginePort(engine);
    ASSERT_GT(port, 0) << engine.output();
    e2e::Peer op;
    op.send(port, e2e::RCon("opensesame", "exec many.cfg"));
    ASSERT_TRUE(engine.waitFor("Begin Panic Shutdown...", 30)) << engine.output();
    engine.sendSignal(SIGINT);
    EXPECT_EQ(engine.finish(), 128 + SIGINT) << engine.output();
    // Cut short: the flush never came to its end.
    EXPECT_EQ(engine.output().find("are left out: the engine is shutting down"), std::string::npos) << engine.output();
}

// The settings every start changes (the command line's port, the names drawn at random)
// as config.cfg says them already: a save then writes only what a test changes.
const std::string STEADY = "name \"P\"\nsv_name \"S\"\nnet_port \"0\"\n";

// Starts an engine on dir, types lines and quits; its output.  The exit status must be 0.
std::string RunEngine(const TempDir &dir, const std::string &typed) {
    Engine engine(dir.path(), {"-dedicated"});
    EXPECT_TRUE(engine.waitFor("Base_Init Done")) << engine.output();
    engine.send(typed + "quit\n");
    EXPECT_EQ(engine.finish(), 0) << engine.output();
    return engine.output();
}

// A save writes into config.cfg only the settings changed here, each in place of its own
// line (or added), and keeps every other line as it stands at the quit: a comment, a line
// the engine refused (still said at start), an edit made while the engine ran, a backup
// put back with its old time.  Where config.cfg was changed for the same setting too, the
// word typed here wins and one line says which was dropped.  Once the operator mends the
// refused line, the typed setting is in force: nothing went beside config.cfg.
TEST(Service, ASaveWritesOnlyTheSettingsChangedHereAndKeepsEveryOtherLine) {
    const std::string head = "// mine\n" + STEADY;
    const struct {
        const char *name;
        std::string during;   // config.cfg as written while the engine runs; "" for untouched
        bool oldTime;         // put back as cp -p does, with the time it had long ago
        std::string saved;    // config.cfg after the quit
        const char *dropped;  // the line saying which word was dropped, or null
    } cases[] = {
        {"untouched", "", false, head + "sg_timeLimit \"30\"\nsg_roundLimit \"50x\"\n", nullptr},
        {"a line added by hand", head + "sg_timeLimit \"20\"\nsg_roundLimit \"50x\"\nbase_maxFps \"60\"\n", false,
         head + "sg_timeLimit \"30\"\nsg_roundLimit \"50x\"\nbase_maxFps \"60\"\n", nullptr},
        {"a backup put back", STEADY + "sg_timeLimit \"20\"\r\n", true, STEADY + "sg_timeLimit \"30\"\r\n", nullptr},
        {"the same setting edited", head + "sg_timeLimit \"40\"\nsg_roundLimit \"50x\"\n", false,
         head + "sg_timeLimit \"30\"\nsg_roundLimit \"50x\"\n",
         "config.cfg: sg_timeLimit \"30\" set here is saved; sg_timeLimit \"40\", written there since this engine "
         "read it, is dropped"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("autoexec.cfg", "");
        dir.write("config.cfg", head + "sg_timeLimit \"20\"\nsg_roundLimit \"50x\"\n");
        Engine engine(dir.path(), {"-dedicated"});
        ASSERT_TRUE(engine.waitFor("Base_Init Done")) << engine.output();
        EXPECT_NE(engine.output().find("exec \"config.cfg\": sg_roundLimit \"50x\" refused"), std::string::npos)
            << engine.output();
        if (!c.during.empty()) dir.write("config.cfg", c.during);
        if (c.oldTime)
            std::filesystem::last_write_time(dir.file("config.cfg"), std::filesystem::file_time_type::clock::now() -
                                                                          std::chrono::hours(24 * 400));
        engine.send("sg_timeLimit 30\nquit\n");
        ASSERT_EQ(engine.finish(), 0) << engine.output();
        EXPECT_EQ(dir.read("config.cfg"), c.saved);
        if (c.dropped) {
            EXPECT_NE(engine.output().find(c.dropped), std::string::npos) << engine.output();
        } else {
            EXPECT_EQ(engine.output().find("written there since this engine read it"), std::string::npos)
                << engine.output();
        }
        EXPECT_FALSE(dir.exists("config.new.cfg"));
        std::string mended = dir.read("config.cfg");
        if (mended.find("50x") != std::string::npos) mended.replace(mended.find("50x"), 3, "50");
        dir.write("config.cfg", mended);
        const std::string out = RunEngine(dir, "sg_timeLimit\n");
        EXPECT_NE(out.find("sg_timeLimit = \"30\""), std::string::npos) << out;
        EXPECT_EQ(out.find("config.new.cfg"), std::string::npos) << out;
        EXPECT_EQ(dir.read("config.cfg"), mended);
    }
}

// A server's name is saved even at the default it drew at random, so that it stays; that
// default is no one's word, though: a name the operator writes into config.cfg while the
// server runs stays, and no line says it was dropped.
TEST(Service, ANameSavedAtItsDrawnDefaultNeverOverwritesAnEdit) {
    TempDir dir;
    dir.write("autoexec.cfg", "");
    dir.write("config.cfg", "name \"P\"\nnet_port \"0\"\n");
    Engine engine(dir.path(), {"-dedicated"});
    ASSERT_TRUE(engine.waitFor("Base_Init Done")) << engine.output();
    dir.write("config.cfg", "name \"P\"\nnet_port \"0\"\nsv_name \"Edited\"\n");
    engine.send("quit\n");
    ASSERT_EQ(engine.finish(), 0) << engine.output();
    EXPECT_EQ(dir.read("config.cfg"), "name \"P\"\nnet_port \"0\"\nsv_name \"Edited\"\n");
    EXPECT_EQ(engine.output().find("dropped"), std::string::npos) << engine.output();
}

// A setting typed once holds through every later start over a damaged config.cfg, and
// so does one put back to its default that config.cfg sets otherwise, whatever the file's
// times (a config.cfg stamped ahead, as a copy from a machine whose clock ran ahead keeps
// it; times equal to the second): each goes into its own line, and the damage stays as
// it was written.
TEST(Service, SettingsSavedIntoADamagedConfigurationHoldAtEveryLaterStart) {
    enum Stamp { AS_WRITTEN, AN_HOUR_AHEAD, SAME_SECOND };
    const struct {
        const char *name;
        std::string damage;  // a line the engine does not run as written
        Stamp stamp;         // config.cfg's time before each start
        std::string saved;   // after the changes' lines: added where the script runs to
    } cases[] = {
        {"refused number", "sg_roundLimit \"99999999999\"\n", AS_WRITTEN,
         "sg_roundLimit \"99999999999\"\nsg_timeLimit \"33\"\n"},
        {"zero byte", std::string(1, '\0') + "\n", AS_WRITTEN, "sg_timeLimit \"33\"\n" + std::string(1, '\0') + "\n"},
        {"zero byte, stamped an hour ahead", std::string(1, '\0') + "\n", AN_HOUR_AHEAD,
         "sg_timeLimit \"33\"\n" + std::string(1, '\0') + "\n"},
        {"zero byte, times to the same second", std::string(1, '\0') + "\n", SAME_SECOND,
         "sg_timeLimit \"33\"\n" + std::string(1, '\0') + "\n"},
    };
    namespace fs = std::filesystem;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("config.cfg", STEADY + "base_maxFps \"50\"\n" + c.damage);
        dir.write("autoexec.cfg", "");
        for (int start = 1; start <= 3; start++) {
            SCOPED_TRACE(start);
            const auto now = std::chrono::time_point_cast<std::chrono::seconds>(fs::file_time_type::clock::now());
            if (c.stamp == AN_HOUR_AHEAD) fs::last_write_time(dir.file("config.cfg"), now + std::chrono::hours(1));
            if (c.stamp == SAME_SECOND) fs::last_write_time(dir.file("config.cfg"), now);
            const std::string out = RunEngine(dir, std::string(start == 1 ? "sg_timeLimit 33\nbase_maxFps 0\n" : "") +
                                                       "sg_timeLimit\nbase_maxFps\n");
            EXPECT_NE(out.find("sg_timeLimit = \"33\""), std::string::npos) << out;
            EXPECT_NE(out.find("base_maxFps = \"0\""), std::string::npos) << out;
            EXPECT_NE(out.find("config.cfg was not read whole: the lines the engine refused stay in it as they are "
                               "written"),
                      std::string::npos)
                << out;
            const std::string saved = dir.read("config.cfg");
            EXPECT_EQ(saved, STEADY + "base_maxFps \"0\"\n" + c.saved);
            EXPECT_FALSE(dir.exists("config.new.cfg"));
        }
    }
}

// A config.cfg that is there but cannot be read (larger than a read takes) holds
// settings the engine never saw: it is kept, and the settings go beside it.
TEST(Service, AConfigurationThatIsThereButCannotBeReadIsNotOverwritten) {
    TempDir dir;
    dir.write("config.cfg", "sv_name \"Mine\"\n");
    const uintmax_t size = uintmax_t{3} << 30;  // sparse: no disk is spent
    std::filesystem::resize_file(dir.file("config.cfg"), size);
    Engine engine(dir.path(), {"-dedicated"});
    ASSERT_TRUE(engine.waitFor("Base_Init Done")) << engine.output();
    EXPECT_NE(engine.output().find("exec \"config.cfg\": the file is there but could not be read"), std::string::npos)
        << engine.output();
    engine.send("base_maxFps 77\nquit\n");
    ASSERT_EQ(engine.finish(), 0) << engine.output();
    EXPECT_EQ(std::filesystem::file_size(dir.file("config.cfg")), size);
    EXPECT_NE(dir.read("config.new.cfg").find("base_maxFps \"77\""), std::string::npos) << engine.output();
}

// Runs what the object's life spans as another user when the tests run as root, whom
// no permission refuses: an engine started meanwhile takes that user's rights to files.
// The real user changes too (root stays only the saved one, to come back): an engine with
// two users is one the system will not let its own leak check look into.
struct AsOtherUser {
    AsOtherUser() : root(geteuid() == 0) {
        if (root && (setresgid(65534, 65534, 0) != 0 || setresuid(65534, 65534, 0) != 0))
            ADD_FAILURE() << "cannot run as another user";
    }
    ~AsOtherUser() {
        if (root && (setresuid(0, 0, 0) != 0 || setresgid(0, 0, 0) != 0)) ADD_FAILURE() << "cannot come back as root";
    }
    AsOtherUser(const AsOtherUser &) = delete;
    AsOtherUser &operator=(const AsOtherUser &) = delete;
    const bool root;
};

// A dedicated server on the map forge in dir, started as AsOtherUser makes it.
std::unique_ptr<Engine> ServerAsOtherUser(const TempDir &dir) {
    const AsOtherUser other;
    return std::make_unique<Engine>(dir.path(), std::vector<std::string>{"-dedicated", "-safe", "+set", "sv_lanServer",
                                                                         "1", "+set", "map", "forge"});
}

// Two servers on one folder keep each other's settings, whichever quits first: each save
// writes only its own changes into config.cfg as the other left it, or, while config.cfg
// cannot be read (a directory), into config.new.cfg beside the other's changes.
TEST(Service, TwoServersOnOneFolderKeepEachOthersSettingsWhicheverQuitsFirst) {
    for (const bool readable : {true, false}) {
        for (const bool firstQuitsFirst : {true, false}) {
            SCOPED_TRACE(std::string(readable ? "config.cfg readable" : "config.cfg a directory") +
                         (firstQuitsFirst ? ", the first quits first" : ", the second quits first"));
            TempDir dir;
            dir.write("autoexec.cfg", "");
            if (readable)
                dir.write("config.cfg", STEADY + "sg_timeLimit \"20\"\n");
            else
                std::filesystem::create_directories(dir.file("config.cfg") + "/inside");
            Engine first(dir.path(), {"-dedicated"});
            ASSERT_TRUE(first.waitFor("Base_Init Done")) << first.output();
            Engine second(dir.path(), {"-dedicated"});
            ASSERT_TRUE(second.waitFor("Base_Init Done")) << second.output();
            first.send("sg_timeLimit 82\nsg_timeLimit\n");
            ASSERT_TRUE(first.waitFor("sg_timeLimit = \"82\"")) << first.output();
            second.send("sg_roundLimit 7\nsg_roundLimit\n");
            ASSERT_TRUE(second.waitFor("sg_roundLimit = \"7\"")) << second.output();
            for (Engine *e : firstQuitsFirst ? std::vector<Engine *>{&first, &second}
                                             : std::vector<Engine *>{&second, &first}) {
                e->send("quit\n");
                EXPECT_EQ(e->finish(), 0) << e->output();
                EXPECT_EQ(e->output().find("dropped"), std::string::npos) << e->output();
            }
            const std::string out = RunEngine(dir, "sg_timeLimit\nsg_roundLimit\n");
            EXPECT_NE(out.find("sg_timeLimit = \"82\""), std::string::npos) << out;
            EXPECT_NE(out.find("sg_roundLimit = \"7\""), std::string::npos) << out;
            EXPECT_EQ(dir.exists("config.new.cfg"), !readable);
        }
    }
}

// A config.cfg that is there but cannot be read (a directory, another user's private
// file) is no missing one: the standard configuration is not written over it, it is kept
// as it is, the reason is said, and the settings changed here go to config.new.cfg, each
// with what it replaced, where every later start reads them.  Once config.cfg can be read
// again (its owner fixed), they are in force over the value it held, the quit writes them
// into it, and config.new.cfg goes, saying so truly.
TEST(Service, AConfigurationThatCannotBeReadIsKeptAndTheSettingsGoBesideItUntilItCan) {
    namespace fs = std::filesystem;
    const struct {
        const char *name;
        bool otherUser;  // config.cfg is root's private file, the engine another user's
        const char *reason;
    } cases[] = {
        {"config.cfg a directory", false, "Is a directory"},
        {"config.cfg another user's private file", true, "Permission denied"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherUser && geteuid() != 0) {
            ADD_FAILURE() << "needs root to make a file another user cannot read";  // not silently passed
            continue;
        }
        TempDir dir;
        dir.write("autoexec.cfg", "");
        const std::string config = STEADY + "sg_timeLimit \"11\"\n";
        if (c.otherUser) {
            dir.write("config.cfg", config);
            fs::permissions(dir.file("config.cfg"), fs::perms::owner_read | fs::perms::owner_write);
            fs::permissions(dir.path(), fs::perms::all);
        } else {
            fs::create_directories(dir.file("config.cfg") + "/inside");
        }
        const auto run = [&](const std::string &typed) {
            std::unique_ptr<Engine> engine;
            {
                std::optional<AsOtherUser> other;
                if (c.otherUser) other.emplace();
                engine = std::make_unique<Engine>(dir.path(), std::vector<std::string>{"-dedicated"});
            }
            EXPECT_TRUE(engine->waitFor("Base_Init Done")) << engine->output();
            engine->send(typed + "sg_timeLimit\nquit\n");
            EXPECT_EQ(engine->finish(), 0) << engine->output();
            return engine->output();
        };
        std::string out = run("sg_timeLimit 22\n");
        const std::string why = std::string("config.cfg cannot be read (") + c.reason + ")";
        EXPECT_NE(out.find(std::string("exec \"config.cfg\": the file is there but could not be read (") + c.reason +
                           "); nothing of it is run"),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("Couldn't find file \"config.cfg\""), std::string::npos) << out;
        EXPECT_NE(out.find(why + ": it is kept as it is, and while it cannot be read or replaced the settings changed "
                                 "here are saved to \"config.new.cfg\""),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find(why + ": it is kept as it is, and the "), std::string::npos) << out;
        EXPECT_NE(dir.read("config.new.cfg").find("// replaced unknown\nsg_timeLimit \"22\"\n"), std::string::npos)
            << dir.read("config.new.cfg");
        out = run("");
        EXPECT_NE(out.find("sg_timeLimit = \"22\""), std::string::npos) << out;
        if (c.otherUser) {
            EXPECT_EQ(dir.read("config.cfg"), config);
            ASSERT_EQ(chown(dir.file("config.cfg").c_str(), 65534, 65534), 0);
        } else {
            fs::remove_all(dir.file("config.cfg"));
            dir.write("config.cfg", config);
            fs::permissions(dir.file("config.cfg"), fs::perms::all);
        }
        out = run("");
        EXPECT_NE(out.find("sg_timeLimit = \"22\""), std::string::npos) << out;
        EXPECT_NE(out.find("Removed config.new.cfg: of the settings it held, "), std::string::npos) << out;
        EXPECT_EQ(out.find("written since"), std::string::npos) << out;
        EXPECT_FALSE(dir.exists("config.new.cfg"));
        EXPECT_EQ(dir.read("config.cfg"), STEADY + "sg_timeLimit \"22\"\n");
    }
}

// A config.new.cfg that cannot take the settings beside a config.cfg that cannot be read
// (both directories) is said at start and left as it is; the quit says in one line that
// the settings are not saved, naming both files and why, and ends with an error status.
TEST(Service, SettingsThatCannotGoBesideAnUnreadableConfigurationAreSaidNotSaved) {
    TempDir dir;
    dir.write("autoexec.cfg", "");
    std::filesystem::create_directories(dir.file("config.cfg") + "/inside");
    std::filesystem::create_directories(dir.file("config.new.cfg") + "/inside");
    Engine engine(dir.path(), {"-dedicated"});
    ASSERT_TRUE(engine.waitFor("Base_Init Done")) << engine.output();
    EXPECT_NE(engine.output().find("config.new.cfg is there but could not be read (Is a directory): it is left as it "
                                   "is, and the settings in it are not in force"),
              std::string::npos)
        << engine.output();
    engine.send("base_maxFps 77\nquit\n");
    EXPECT_NE(engine.finish(), 0) << engine.output();
    const std::string quit = engine.output().substr(engine.output().find("Base_Shutdown: shutting down..."));
    EXPECT_NE(quit.find("The settings are not saved: config.cfg cannot be read (Is a directory), and config.new.cfg "
                        "is there but could not be read (Is a directory)"),
              std::string::npos)
        << quit;
    EXPECT_EQ(quit.find("saved to"), std::string::npos) << quit;
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("config.new.cfg") + "/inside"));
}

// What older engines left beside config.cfg (config.new.cfg as a whole dump, with the
// record line they wrote or none, and config.new.new.cfg) never overrides config.cfg,
// which may have been edited since: a setting of theirs applies only where config.cfg is
// silent, a line that is no setting (a quit among them) is passed over, and the quit puts
// what applied into config.cfg and removes them.
TEST(Service, AnOlderEnginesFilesBesideTheConfigurationApplyOnlyWhereItIsSilent) {
    for (const std::string &record : {std::string(), std::string("// saved beside config.cfg (40 bytes, CRC-32 89abcdef)\n")}) {
        SCOPED_TRACE(record.empty() ? "no record" : "a record");
        TempDir dir;
        dir.write("autoexec.cfg", "");
        dir.write("config.cfg", STEADY);
        dir.write("config.new.cfg", record + "sv_name \"Stale\"\nbase_maxFps \"50\"\nunbindall\nquit\n");
        dir.write("config.new.new.cfg", "sg_timeLimit \"7\"\n");
        const std::string out = RunEngine(dir, "sv_name\nbase_maxFps\nsg_timeLimit\n");
        EXPECT_NE(out.find("sv_name = \"S\""), std::string::npos) << out;
        EXPECT_NE(out.find("base_maxFps = \"50\""), std::string::npos) << out;
        EXPECT_NE(out.find("sg_timeLimit = \"7\""), std::string::npos) << out;
        EXPECT_EQ(dir.read("config.cfg"), STEADY + "base_maxFps \"50\"\nsg_timeLimit \"7\"\n");
        EXPECT_FALSE(dir.exists("config.new.cfg"));
        EXPECT_FALSE(dir.exists("config.new.new.cfg"));
    }
}

// A config.new.cfg with a line this engine cannot read is kept, and said, until it is
// mended: never removed as if all it held were in config.cfg now.
TEST(Service, ADamagedFileBesideTheConfigurationIsKept) {
    TempDir dir;
    dir.write("autoexec.cfg", "");
    dir.write("config.cfg", STEADY);
    const std::string beside = "// settings config.cfg could not take, each after the line of config.cfg it "
                               "replaced\n// replaced nothing\nsg_timeLimit \"22\"\nsg_roundLimit \"9" +
                               std::string(1, '\0') + "\"\n";
    dir.write("config.new.cfg", beside);
    const std::string out = RunEngine(dir, "sg_timeLimit\n");
    EXPECT_NE(out.find("config.new.cfg was not read whole: it is kept until it is mended"), std::string::npos) << out;
    EXPECT_NE(out.find("sg_timeLimit = \"22\""), std::string::npos) << out;
    EXPECT_EQ(dir.read("config.new.cfg"), beside);
}

// A quit inside config.cfg ends the start before config.cfg was read whole: the rest of
// it never ran, so nothing is saved over it.
TEST(Service, AQuitInsideTheConfigurationSavesNothingOverIt) {
    TempDir dir;
    const std::string config = "quit\n" + STEADY + "sg_timeLimit \"20\"\n";
    dir.write("config.cfg", config);
    Engine engine(dir.path(), {"-dedicated"});
    EXPECT_EQ(engine.finish(), 0) << engine.output();
    EXPECT_NE(engine.output().find("config.cfg was not read to its end (the quit ran before): it is kept as it is, "
                                   "and no setting is saved"),
              std::string::npos)
        << engine.output();
    EXPECT_EQ(dir.read("config.cfg"), config);
}

// dumpConfig over a config.cfg that was not read whole, or that a rewrite left empty
// while the engine ran, puts the engine's settings in its place, as the operator asked:
// it holds every line the engine knows now, so the quit saves to it again, and a setting
// changed after the dump holds at the next start.
TEST(Service, ADumpOverADamagedConfigurationMendsIt) {
    const struct {
        const char *name;
        std::string atStart;  // config.cfg as the engine starts
        bool emptied;         // emptied once the engine runs
    } cases[] = {
        {"not read whole", std::string("sg_timeLimit \"20\"\n") + '\0' + "\n", false},
        {"emptied while the engine runs", "sg_timeLimit \"20\"\n", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("autoexec.cfg", "");
        dir.write("config.cfg", c.atStart);
        Engine engine(dir.path(), {"-dedicated"});
        ASSERT_TRUE(engine.waitFor("Base_Init Done")) << engine.output();
        if (c.emptied) dir.write("config.cfg", "");
        engine.send("dumpConfig config.cfg\n");
        ASSERT_TRUE(engine.waitFor("Dumped cmds and bindings to \"config.cfg\"", 10)) << engine.output();
        engine.send("sg_timeLimit 7\nquit\n");
        ASSERT_EQ(engine.finish(), 0) << engine.output();
        EXPECT_EQ(engine.output().find("it is kept as it is, and the settings are saved"), std::string::npos)
            << engine.output();
        EXPECT_NE(dir.read("config.cfg").find("sg_timeLimit \"7\""), std::string::npos) << dir.read("config.cfg");
        Engine next(dir.path(), {"-dedicated"});
        ASSERT_TRUE(next.waitFor("Base_Init Done")) << next.output();
        next.send("sg_timeLimit\nquit\n");
        ASSERT_EQ(next.finish(), 0) << next.output();
        EXPECT_NE(next.output().find("sg_timeLimit = \"7\""), std::string::npos) << next.output();
    }
}

// A ban reaches the disk as it is made: a server the system kills right after keeps it
// (in bans.txt, whose line that cannot be read stays as written).
TEST(Service, ABanSurvivesAKill) {
    const struct {
        const char *name;
        std::string bans;   // bans.txt before the start; "" for none
    } cases[] = {
        {"no bans.txt", ""},
        {"a damaged bans.txt", std::string("banIp 1.2.3.4\nbanIp \"5.6.7.8\nbanIp 9.9.9.9\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        e2e::CopyData(dir);
        if (!c.bans.empty()) dir.write("bans.txt", c.bans);
        Engine engine(dir.path(), {"-dedicated", "-safe", "+set", "sv_lanServer", "1", "+set", "map", "forge"});
        ASSERT_TRUE(engine.waitFor("Server is up and running", 60)) << engine.output();
        // banList runs after banIp has saved: its count is the marker that the save is done.
        engine.send("banIp 10.1.2.3\nbanList\n");
        ASSERT_TRUE(engine.waitFor(c.bans.empty() ? "1 bans\n" : "3 bans\n", 10)) << engine.output();
        engine.sendSignal(SIGKILL);
        EXPECT_EQ(engine.finish(), 128 + SIGKILL) << engine.output();
        EXPECT_EQ(dir.read("bans.txt"), c.bans + "banIp 10.1.2.3\n") << engine.output();
        EXPECT_FALSE(dir.exists("bans.new.txt"));
    }
}

// A burst of bans beside a long list costs a player no snapshots, and every ban reaches
// the file.  The measure is a reference server beside it in the same seconds, with the same
// list, map and player but no burst: whatever the machine's load takes from one it takes
// from the other, and a server that stalls its frames over the list (saving it or reading
// it at every ban) sends its player far fewer snapshots than the reference sends its own.
TEST(Service, ABurstOfBansBesideALongListCostsAPlayerNoSnapshotsAndAllReachTheFile) {
    TempDir dir, referenceDir;
    e2e::CopyData(dir);
    e2e::CopyData(referenceDir);
    std::string listed;
    for (int i = 0; i < 10000; i++) listed += "banIp 10." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ".1\n";
    dir.write("bans.txt", listed);
    referenceDir.write("bans.txt", listed);
    const std::vector<std::string> args{"-dedicated", "-safe", "+set", "sv_lanServer", "1", "+set", "map", "forge"};
    Engine engine(dir.path(), args), reference(referenceDir.path(), args);
    ASSERT_TRUE(engine.waitFor("Server is up and running", 60)) << engine.output();
    ASSERT_TRUE(reference.waitFor("Server is up and running", 60)) << reference.output();
    const int port = e2e::EnginePort(engine), referencePort = e2e::EnginePort(reference);
    ASSERT_GT(port, 0) << engine.output();
    ASSERT_GT(referencePort, 0) << reference.output();
    e2e::Player player(engine, port, "Stayer"), beside(reference, referencePort, "Stayer");
    ASSERT_TRUE(player.joined() && engine.waitFor("Stayer connects to server", 10)) << engine.output();
    ASSERT_TRUE(beside.joined() && reference.waitFor("Stayer connects to server", 10)) << reference.output();
    player.playBeside(beside);
    player.hold(e2e::Input{}, 1);

    // From the burst until a second after its last ban is said: a stall over the list lies
    // wholly inside, and the second after it is a span in which each server sends alike.
    const int before = player.snapshots(), referenceBefore = beside.snapshots();
    std::string burst;
    for (int i = 0; i < 300; i++) burst += "banIp 10.200." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1) + "\n";
    engine.send(burst);
    const std::string last = "Banned 10.200.1.100\n";
    // Each server's output is read between the players' commands, a millisecond at a time.
    for (const e2e::Deadline deadline(120); !engine.waitFor(last, 0.002) && !deadline.passed();) {
        player.hold(e2e::Input{}, 0.05);
        e2e::ReadFor(reference, 0.002);
    }
    ASSERT_NE(engine.output().find(last), std::string::npos) << engine.output();
    player.hold(e2e::Input{}, 1);
    const int got = player.snapshots() - before, referenceGot = beside.snapshots() - referenceBefore;
    printf("snapshots from 300 banIp lines on with 10,000 bans: %d; beside them with none typed: %d\n", got, referenceGot);
    EXPECT_GT(referenceGot, 0);
    EXPECT_GE(2 * got, referenceGot) << "the banning server's player against the reference's";
    player.playAlone();

    reference.send("quit\n");
    EXPECT_EQ(reference.finish(), 0) << reference.output();
    engine.send("quit\n");
    ASSERT_EQ(engine.finish(), 0) << engine.output();
    const std::string saved = dir.read("bans.txt");
    EXPECT_EQ(saved.compare(0, listed.size(), listed), 0) << "the listed bans first, as they were";
    std::string all = listed;
    all += burst;
    EXPECT_EQ(saved, all);
}

// Settings or bans that could not be saved at quit make the end an error: the status is
// not quit's 0, and the message says why the file could not be written.
TEST(Service, AFailedSaveAtQuitEndsWithAnErrorStatusAndSaysWhy) {
    const struct {
        const char *name;
        std::vector<std::string> args;
        const char *command;  // typed before quit
        const char *message;
    } cases[] = {
        {"settings", {"-dedicated"}, "sv_name \"Unsaved\"",
         "The settings are not saved: config.cfg could not be replaced (Permission denied), and config.new.cfg could "
         "not be written (Permission denied)"},
        {"bans", {"-dedicated", "-safe", "+set", "sv_lanServer", "1", "+set", "map", "forge"}, "banIp 10.1.2.3",
         "SV_ShutdownBans: Could not write bans.txt (Permission denied)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        e2e::CopyData(dir);
        dir.write("config.cfg", "");
        namespace fs = std::filesystem;
        fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        // Writable again before the directory is removed, however the case ends.
        const std::unique_ptr<const TempDir, void (*)(const TempDir *)> writable(
            &dir, [](const TempDir *d) { fs::permissions(d->path(), fs::perms::owner_all); });
        std::unique_ptr<Engine> engine;
        {
            const AsOtherUser other;
            engine = std::make_unique<Engine>(dir.path(), c.args);
        }
        ASSERT_TRUE(engine->waitFor("Base_Init Done", 60)) << engine->output();
        engine->send(std::string(c.command) + "\nquit\n");
        EXPECT_NE(engine->finish(), 0) << engine->output();
        EXPECT_NE(engine->output().find(c.message), std::string::npos) << engine->output();
        EXPECT_EQ(dir.read("config.cfg"), "");
    }
}

// A ban file that is there but may not be read (another user's, mode 0600) is no missing
// one: the engine says why it cannot read it and leaves it as it is.  bans.txt so is kept,
// and the bans go beside it; bans.new.txt so beside a whole bans.txt is never taken for
// an empty one nor removed, and the bans go into bans.txt.  The engine runs as another
// user when the tests run as root, whom no permission refuses.
TEST(Service, ABanFileThatMayNotBeReadIsKeptAndSaidNotTakenForAMissingOne) {
    const struct {
        const char *name;      // the private file
        const char *said;      // at start
        const char *bans;      // bans.txt after the quit
        const char *beside;    // bans.new.txt after it, past its record line when the engine wrote it
    } cases[] = {
        {"bans.txt", "SV_InitBans: bans.txt is there but could not be read (Permission denied)", "banIp 1.2.3.4\n",
         "banIp 10.1.2.3\n"},
        {"bans.new.txt", "SV_InitBans: bans.new.txt is there but could not be read (Permission denied): it is left as "
                         "it is, and the bans in it are not in force",
         "banIp 1.2.3.4\nbanIp 10.1.2.3\n", "banIp 10.7.7.7\nbanIp 10.8.8.8\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        e2e::CopyData(dir);
        namespace fs = std::filesystem;
        fs::permissions(dir.path(), fs::perms::all);
        dir.write("bans.txt", "banIp 1.2.3.4\n");
        const bool beside = std::string(c.name) == "bans.new.txt";
        if (beside) {
            fs::permissions(dir.file("bans.txt"), fs::perms::all);  // the engine's user may write it
            dir.write("bans.new.txt", c.beside);
            // Newer than bans.txt, as an older engine judged by times.
            fs::last_write_time(dir.file("bans.new.txt"), fs::last_write_time(dir.file("bans.txt")) + std::chrono::minutes(1));
        }
        fs::permissions(dir.file(c.name), geteuid() == 0 ? fs::perms::owner_read | fs::perms::owner_write
                                                         : fs::perms::none);
        const std::unique_ptr<Engine> engine = ServerAsOtherUser(dir);
        ASSERT_TRUE(engine->waitFor("Server is up and running", 60)) << engine->output();
        engine->send("banIp 10.1.2.3\nbanList\nquit\n");
        // Its status is not looked at: a leak checker built in cannot run with another user's rights.
        engine->finish();
        const std::string out = engine->output();
        EXPECT_NE(out.find(c.said), std::string::npos) << out;
        EXPECT_EQ(out.find("Did not find bans.txt"), std::string::npos) << out;
        EXPECT_EQ(out.find("Removed bans.new.txt"), std::string::npos) << out;
        EXPECT_EQ(out.find("bans.txt could not be read (Permission denied): it is kept as it is, and the bans will be "
                           "saved to \"bans.new.txt\"") != std::string::npos,
                  !beside)
            << out;
        fs::permissions(dir.file(c.name), fs::perms::owner_read);
        EXPECT_EQ(dir.read("bans.txt"), c.bans) << out;
        const std::string besideText = dir.read("bans.new.txt");
        EXPECT_EQ(beside ? besideText : besideText.substr(besideText.find('\n') + 1), c.beside) << besideText;
    }
}

// A FIFO where the engine keeps a file (a lock file, a shared file, a file beside one)
// would block its open for as long as no one writes to it: the engine says what it found,
// comes up, answers its console, and a SIGTERM ends it as quit does.
TEST(Service, AFifoWhereAFileBelongsFreezesNothing) {
    const struct {
        const char *name;
        const char *said;  // what the engine says of it, or null where it has no need to open it
    } cases[] = {
        {"bans.txt.lock", "bans.txt.lock cannot serve to take turns (a FIFO, not a file)"},
        {"config.cfg.lock", "config.cfg.lock cannot serve to take turns (a FIFO, not a file)"},
        {"bans.txt", "bans.txt is there but could not be read (a FIFO, not a file)"},
        {"config.cfg", "exec \"config.cfg\": the file is there but could not be read (a FIFO, not a file)"},
        {"bans.new.txt", nullptr},
        {"config.new.cfg", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        e2e::CopyData(dir);
        dir.write("autoexec.cfg", "");
        if (std::string(c.name) != "config.cfg") dir.write("config.cfg", "sg_timeLimit \"20\"\n");
        ASSERT_EQ(mkfifo(dir.file(c.name).c_str(), 0666), 0);
        Engine engine(dir.path(), {"-dedicated", "+set", "sv_lanServer", "1", "+set", "map", "forge"});
        ASSERT_TRUE(engine.waitFor("Server is up and running", 60)) << engine.output();
        engine.send("banIp 10.1.2.3\nbanList\n");
        ASSERT_TRUE(engine.waitFor("\n1 bans\n", 30)) << engine.output();
        engine.sendSignal(SIGTERM);
        EXPECT_EQ(engine.finish(), 0) << engine.output();
        if (c.said) {
            EXPECT_NE(engine.output().find(c.said), std::string::npos) << engine.output();
        }
        EXPECT_TRUE(std::filesystem::is_fifo(dir.file(c.name)));
    }
}

// Waits until banList on the engine shows count bans; false when it does not within seconds.
bool ListsBans(Engine &engine, int count, double seconds) {
    const e2e::Deadline deadline(seconds);
    const std::string shown = "\n" + std::to_string(count) + " bans\n";
    do {
        engine.send("banList\n");
        if (engine.waitFor(shown, 0.5)) return true;
    } while (!deadline.passed());
    return false;
}

// The lines of text that are "banIp" lines, each once.
std::vector<std::string> BanLines(const std::string &text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        if (line.rfind("banIp ", 0) == 0 && std::find(lines.begin(), lines.end(), line) == lines.end())
            lines.push_back(line);
        at = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// True when the process has the file at path open.
bool HasOpen(pid_t pid, const std::string &path) {
    std::error_code ec;
    for (const auto &fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(fd.path(), unreadable).string() == path) return true;
    }
    return false;
}

// Two servers on one folder banning at the same moments lose no ban and no lift, in
// bans.txt or in either list: they take turns on the file, each merges what the other
// saved, and each takes in the other's bans.  The turn is held, as a third engine
// saving would hold it, while both ban, until each has come to wait for it: so each
// meets a turn taken, however the two are run, and says that another engine shares the
// file.  Beside a bans.txt that cannot be read (a directory), the same holds for
// bans.new.txt, where the words go: the next start has every ban in force.
TEST(Service, TwoServersSharingAFolderLoseNoBanAndNoLift) {
    const struct {
        const char *name;
        const char *bans;  // null for no bans.txt, "" for a directory in its place
        int listed;        // bans it gives
    } cases[] = {{"no bans.txt", nullptr, 0}, {"a bans.txt that cannot be read", "", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        e2e::CopyData(dir);
        if (c.bans) std::filesystem::create_directory(dir.file("bans.txt"));
        const std::vector<std::string> args = {"-dedicated", "-safe", "+set", "sv_lanServer", "1", "+set", "map", "forge"};
        Engine first(dir.path(), args), second(dir.path(), args);
        ASSERT_TRUE(first.waitFor("Server is up and running", 60)) << first.output();
        ASSERT_TRUE(second.waitFor("Server is up and running", 60)) << second.output();
        // A ban made by one and lifted by the other.
        first.send("banIp 10.9.9.9\n");
        ASSERT_TRUE(ListsBans(second, c.listed + 1, 10)) << second.output();
        second.send("unbanIp 10.9.9.9\n");
        ASSERT_TRUE(second.waitFor("Removed the ban on 10.9.9.9")) << second.output();
        // A server opens the lock file only to wait for its turn, and closes it once it
        // has saved or given up.
        const std::string lock = std::filesystem::canonical(dir.file("bans.txt")).string() + ".lock";
        const int held = open(lock.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
        ASSERT_GE(held, 0) << lock;
        ASSERT_EQ(flock(held, LOCK_EX), 0) << lock;
        std::vector<std::string> expected;
        constexpr int EACH = 40;
        for (int i = 1; i <= EACH; i++) {
            const std::string a = "banIp 10.1.0." + std::to_string(i), b = "banIp 10.2.0." + std::to_string(i);
            first.send(a + "\n");
            second.send(b + "\n");
            expected.push_back(a);
            expected.push_back(b);
            if (i % 4 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::sort(expected.begin(), expected.end());
        bool firstWaited = false, secondWaited = false;
        for (const e2e::Deadline deadline(60); !(firstWaited && secondWaited) && !deadline.passed();) {
            firstWaited = firstWaited || HasOpen(first.pid(), lock);
            secondWaited = secondWaited || HasOpen(second.pid(), lock);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        close(held);
        EXPECT_TRUE(firstWaited) << first.output();
        EXPECT_TRUE(secondWaited) << second.output();
        const int all = c.listed + 2 * EACH;
        EXPECT_TRUE(ListsBans(first, all, 15)) << first.output();
        EXPECT_TRUE(ListsBans(second, all, 15)) << second.output();
        first.send("quit\n");
        second.send("quit\n");
        EXPECT_EQ(first.finish(), 0) << first.output();
        EXPECT_EQ(second.finish(), 0) << second.output();
        const std::string said = "another engine saves bans.txt too (it held bans.txt.lock)";
        EXPECT_NE(first.output().find(said), std::string::npos) << first.output();
        EXPECT_NE(second.output().find(said), std::string::npos) << second.output();
        if (!c.bans) {
            EXPECT_EQ(BanLines(dir.read("bans.txt")), expected);
            continue;
        }
        EXPECT_TRUE(std::filesystem::is_directory(dir.file("bans.txt")));
        Engine next(dir.path(), args);
        ASSERT_TRUE(next.waitFor("Server is up and running", 60)) << next.output();
        EXPECT_TRUE(ListsBans(next, all, 10)) << next.output();
        next.send("quit\n");
        EXPECT_EQ(next.finish(), 0) << next.output();
    }
}

// A bans.txt that could not be read for a while (chmod 000) and is mended with chmod 644
// is taken back at the next look, though its bytes are those the engine read before: the
// words typed meanwhile go into it, bans.new.txt goes, and no later ban goes beside it.
// The file is the engine's user's, which runs as another user when the tests run as root,
// whom no permission refuses.
TEST(Service, ABanFileMendedWithChmodIsTakenBackWithTheWordsTypedMeanwhile) {
    TempDir dir;
    e2e::CopyData(dir);
    namespace fs = std::filesystem;
    fs::permissions(dir.path(), fs::perms::all);
    dir.write("bans.txt", "banIp 1.2.3.4\nbanIp 4.4.4.4\n");
    if (geteuid() == 0) {
        ASSERT_EQ(chown(dir.file("bans.txt").c_str(), 65534, 65534), 0);
    }
    const fs::perms readable = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::others_read;
    fs::permissions(dir.file("bans.txt"), readable);
    const std::unique_ptr<Engine> engine = ServerAsOtherUser(dir);
    ASSERT_TRUE(engine->waitFor("SV_InitBans: Read bans.txt (2 bans)", 60)) << engine->output();
    ASSERT_TRUE(engine->waitFor("Server is up and running", 60)) << engine->output();
    fs::permissions(dir.file("bans.txt"), fs::perms::none);
    ASSERT_TRUE(engine->waitFor("SV_SaveBans: bans.txt is there but could not be read (Permission denied)", 10))
        << engine->output();
    engine->send("banIp 10.1.2.3\nunbanIp 4.4.4.4\n");
    // The lift is saved by the frame a second after the ban's save.
    for (const e2e::Deadline deadline(10); dir.read("bans.new.txt").find("unbanIp 4.4.4.4\n") == std::string::npos &&
                                           !deadline.passed();)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(dir.read("bans.new.txt").find("unbanIp 4.4.4.4\n"), std::string::npos) << engine->output();
    // What the save said comes before the list's count.
    engine->send("banList\n");
    ASSERT_TRUE(engine->waitFor("\n2 bans\n", 10)) << engine->output();

    fs::permissions(dir.file("bans.txt"), readable);
    const auto chmodAt = std::chrono::steady_clock::now();
    const size_t mended = engine->output().size();
    const bool removed = engine->waitFor("Removed bans.new.txt: its bans are in bans.txt", 20);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - chmodAt).count();
    EXPECT_TRUE(removed) << engine->output();
    for (int i = 4; i <= 6; i++) engine->send("banIp 10.1.2." + std::to_string(i) + "\n");
    EXPECT_TRUE(ListsBans(*engine, 5, 10)) << engine->output();
    engine->send("quit\n");
    engine->finish();  // a leak checker built in cannot run with another user's rights
    const std::string after = engine->output().substr(mended);
    int warned = 0;
    for (size_t at = 0; (at = after.find("bans.txt", at)) != std::string::npos; at++) {
        const size_t end = after.find('\n', at);
        const std::string line = after.substr(at, end - at);
        warned += line.find("not read whole") != std::string::npos || line.find("could not be read") != std::string::npos;
        at = end == std::string::npos ? after.size() - 1 : end;
    }
    printf("after chmod 644: bans.new.txt %s; lines saying bans.txt cannot be taken: %d\n",
           removed ? ("gone in " + std::to_string(seconds) + " s").c_str() : "still there", warned);
    EXPECT_EQ(warned, 0) << after;
    EXPECT_FALSE(dir.exists("bans.new.txt"));
    EXPECT_EQ(dir.read("bans.txt"), "banIp 1.2.3.4\nbanIp 10.1.2.3\nbanIp 10.1.2.4\nbanIp 10.1.2.5\nbanIp 10.1.2.6\n");
}

// An editor adding a line to bans.txt while bans are typed loses none of its lines, and
// none of the typed bans is lost either.
TEST(Service, AnEditorAddingToTheBanFileWhileBansAreTypedLosesNoLine) {
    TempDir dir;
    e2e::CopyData(dir);
    dir.write("bans.txt", "// by hand\n");
    Engine engine(dir.path(), {"-dedicated", "-safe", "+set", "sv_lanServer", "1", "+set", "map", "forge"});
    ASSERT_TRUE(engine.waitFor("Server is up and running", 60)) << engine.output();
    std::vector<std::string> expected;
    constexpr int LINES = 60;  // 3 s of a line every 50 ms, beside a ban typed every 50 ms
    std::thread editor([&] {
        for (int i = 1; i <= LINES; i++) {
            std::ofstream(dir.file("bans.txt"), std::ios::app) << "banIp 10.50.0." << i << "\n";
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    for (int i = 1; i <= LINES; i++) {
        engine.send("banIp 10.60.0." + std::to_string(i) + "\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    editor.join();
    for (int i = 1; i <= LINES; i++) {
        expected.push_back("banIp 10.50.0." + std::to_string(i));
        expected.push_back("banIp 10.60.0." + std::to_string(i));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(ListsBans(engine, 2 * LINES, 15)) << engine.output();
    engine.send("quit\n");
    EXPECT_EQ(engine.finish(), 0) << engine.output();
    EXPECT_EQ(BanLines(dir.read("bans.txt")), expected);
}

// The process number of a process that has ended.
pid_t EndedProcess() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

// Under a file-size limit (ulimit -f) as a shell sets it, signal and all, a write past
// the limit is a failed write: the engine says so and goes on, leaves no temporary file,
// and a save at quit that failed so makes the end an error.  A temporary file that a
// save cut short by a kill left is removed at the start.
TEST(Service, AFileSizeLimitFailsTheWriteWithoutEndingTheEngine) {
    TempDir dir;
    dir.write("config.cfg", "");
    dir.write("autoexec.cfg", "");
    const std::string leftover = "config.cfg.hmsave-" + std::to_string(EndedProcess()) + ".tmp";
    dir.write(leftover, "sv_name \"cut short\"\n");
    const Disposition plain(SIGXFSZ, SIG_DFL);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    const rlimit small{64, previous.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
    Engine engine(dir.path(), {"-dedicated"});  // the limit is inherited at the start
    setrlimit(RLIMIT_FSIZE, &previous);
    ASSERT_TRUE(engine.waitFor("Base_Init Done")) << engine.output();
    EXPECT_NE(engine.output().find("Removed \"" + leftover + "\", left by a save that was cut short"), std::string::npos)
        << engine.output();
    EXPECT_FALSE(dir.exists(leftover));
    // The settings changed here are more than the limit takes.
    engine.send("dumpConfig big.cfg\nbase_maxFps 60\nsv_name \"Still here, at length\"\nsv_name\n");
    ASSERT_TRUE(engine.waitFor("sv_name = \"Still here, at length\"")) << engine.output();
    EXPECT_NE(engine.output().find("Couldn't write file \"big.cfg\" (File too large)"), std::string::npos)
        << engine.output();
    engine.send("quit\n");
    EXPECT_NE(engine.finish(), 0) << engine.output();
    EXPECT_NE(engine.output().find("The settings are not saved: config.cfg could not be replaced (File too large), "
                                   "and config.new.cfg could not be written (File too large)"),
              std::string::npos)
        << engine.output();
    EXPECT_EQ(dir.read("config.cfg"), "");
    std::vector<std::string> files;
    for (const auto &e : std::filesystem::directory_iterator(dir.path())) files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    // The lock file engines take turns on stays: removing it would let two engines lock two files.
    EXPECT_EQ(files, (std::vector<std::string>{"autoexec.cfg", "config.cfg", "config.cfg.lock"}));
}

}  // namespace
