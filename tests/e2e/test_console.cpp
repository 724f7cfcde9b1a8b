// The console of the real engine: lines on standard input, scripts, aliases, the
// end of standard input, the daemon's questions at a terminal and fork, and the
// operator's remote console from another engine over the wire.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/gate.h"
#include "base/remote.h"
#include "base/sys.h"
#include "tests/e2e/client_match.h"
#include "tests/e2e/engine_process.h"
#include "tests/support/udp_peer.h"

namespace {

using e2e::Engine;
using e2e::TempDir;

std::string FreePort() { return std::to_string(hm_test::FreeUdpPort()); }

TEST(EngineConsole, StandardInputLinesRunAsConsoleCommands) {
    TempDir dir;
    dir.write("script.cfg", "cmd_showflipflop 1\r\nalias twice \"listAlias; cmd_showflipflop\"\r\n\r\nlistAlias\r\n");
    Engine engine(dir.path(), {"-dedicated", "-safe", "+set", "net_port", FreePort()});
    ASSERT_TRUE(engine.waitFor("Base_Init Done")) << engine.output();

    engine.send("cmd_showflipflop\n");
    EXPECT_TRUE(engine.waitFor("    cmd_showflipflop = \"0\" default is \"0\"\n", 10)) << engine.output();
    engine.send("nosuchcommand 1 2\r\n");
    EXPECT_TRUE(engine.waitFor("Unknown command \"nosuchcommand\"\n", 10)) << engine.output();
    // A script's lines run after what is queued with it: wait for them.
    engine.send("exec script.cfg\n");
    EXPECT_TRUE(engine.waitFor("twice = \"listAlias; cmd_showflipflop\"\n", 10)) << engine.output();
    engine.send("twice\n");
    EXPECT_TRUE(engine.waitFor("twice = \"listAlias; cmd_showflipflop\"\n"
                               "    cmd_showflipflop = \"1\" default is \"0\"\n",
                               10))
        << engine.output();
    engine.send("flipflop; add\n");
    EXPECT_TRUE(engine.waitFor("USAGE: flipflop <cmd var>\nUSAGE: add <cmd var> <add value>\n", 10))
        << engine.output();
    engine.send("quit\n");
    EXPECT_EQ(engine.finish(), 0) << engine.output();
    EXPECT_EQ(engine.output().find('\xA4'), std::string::npos) << "colour keys reach standard output";
}

TEST(EngineConsole, ClosedStandardInputKeepsTheEngineRunning) {
    TempDir dir;
    const std::string exe = std::string(HM_BUILD_DIR) + "/engine", port = FreePort();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        close(0);  // no standard input at all
        if (chdir(dir.path().c_str())) _exit(127);
        execl(exe.c_str(), exe.c_str(), "-dedicated", "-safe", "+set", "net_port", port.c_str(), nullptr);
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // A datagram must never be read as a console line, even when the socket is the
    // first file the engine opens.
    const hm_test::UdpPeer sender;
    int status = 0;
    pid_t ended = 0;
    for (const e2e::Deadline deadline(3); !deadline.passed() && !ended;) {
        usleep(100 * 1000);
        sender.Send("127.0.0.1", std::stoi(port), "quit\n", 5);
        ended = waitpid(pid, &status, WNOHANG);
    }
    EXPECT_EQ(ended, 0) << "the engine ended with status " << status;
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

// Lines a supervisor pipes in one write run as written, each a statement of its own: a
// quote left open ends with its line, a line that fits runs whole and one longer than
// the command buffer is refused, never run cut.  A number no variable can hold is
// refused from the command line, config.cfg and the console alike.  What is saved is
// what ran, beside a config.cfg that held such a number.
TEST(EngineConsole, PipedLinesRunAsWrittenAndNumbersAreHeldAsShown) {
    TempDir dir;
    e2e::CopyData(dir);
    dir.write("config.cfg", "sv_cheats 4294967297\n");
    Engine engine(dir.path(), {"-dedicated", "+set", "base_maxFps", "4294967297", "+set", "map", "arena"});
    ASSERT_TRUE(engine.waitFor("Server is up and running", 60)) << engine.output();
    engine.send("sg_say \"open quote\nsg_timeLimit 9\nsg_timeLimit\n"
                "sg_say " + std::string(1001, 'x') + ";sg_timeLimit 14\nsg_timeLimit\n"
                "sg_say " + std::string(9000, 'y') + ";sg_timeLimit 13\nsg_timeLimit\n"
                "base_rcon 4294967297\nbase_maxFps;sv_cheats;base_rcon\nquit\n");
    EXPECT_EQ(engine.finish(), 0) << engine.output();
    const std::string out = e2e::Plain(engine.output());
    size_t at = 0;
    for (const std::string &said :
         {std::string("exec \"config.cfg\": sv_cheats \"4294967297\" refused: a variable holds numbers from "
                      "-2147483648 to 2147483647; sv_cheats stays \"0\""),
          std::string("base_maxFps \"4294967297\" refused"), std::string("Server is up and running"),
          std::string("WARNING: console: line 1 has a quote that is not closed; it ends with the line"),
          std::string("\nopen quote\n"), std::string("    sg_timeLimit = \"9\" default is \"15\""),
          std::string(100, 'x'), std::string("    sg_timeLimit = \"14\" default is \"15\""),
          std::string("console: line 6, of 9023 characters, is longer than the command buffer; not run"),
          std::string("    sg_timeLimit = \"14\" default is \"15\""),
          std::string("base_rcon \"4294967297\" refused"), std::string("    base_maxFps = \"0\" default is \"0\""),
          std::string("    sv_cheats = \"0\" default is \"0\""), std::string("    base_rcon = \"0\" default is \"0\"")}) {
        const size_t found = out.find(said, at);
        EXPECT_NE(found, std::string::npos) << "missing, in this order: " << said;
        if (found != std::string::npos) at = found + said.size();
    }
    EXPECT_EQ(out.find(std::string(2, 'y')), std::string::npos) << "the refused line ran cut";
    // config.cfg held a line that did not run as written: it is kept as written, and what
    // ran is saved into it beside that line; what was refused is not saved.
    const std::string saved = dir.read("config.cfg");
    EXPECT_EQ(saved.rfind("sv_cheats 4294967297\n", 0), 0u) << saved;
    EXPECT_NE(saved.find("sg_timeLimit \"14\""), std::string::npos) << saved;
    EXPECT_EQ(saved.find("4294967297", strlen("sv_cheats 4294967297")), std::string::npos) << saved;
    EXPECT_FALSE(dir.exists("config.new.cfg"));
}

// A quoted word too long for the parser refuses its statement, from autoexec.cfg and
// typed alike, and nothing inside its quotes runs; a number variable refuses what is
// not written whole as a number from the command line and the console.
TEST(EngineConsole, ALongQuotedWordRunsNothingInsideItAndNumbersAreTakenOnlyWhole) {
    TempDir dir;
    dir.write("autoexec.cfg", "sg_say \"" + std::string(1030, 'x') + ";cmd_showflipflop 130\"\n");
    Engine engine(dir.path(), {"-dedicated", "-safe", "+set", "net_port", FreePort(), "+set", "base_maxFps", "1abc"});
    ASSERT_TRUE(engine.waitFor("Base_Init Done")) << engine.output();
    engine.send("sg_say \"" + std::string(1030, 'y') + ";cmd_showflipflop 131\"\n"
                "base_maxFps 0x1\nbase_maxFps --1\nbase_maxFps 1e-400\nbase_maxFps;cmd_showflipflop\nquit\n");
    EXPECT_EQ(engine.finish(), 0) << engine.output();
    const std::string out = e2e::Plain(engine.output());
    for (const std::string &said :
         {std::string("exec \"autoexec.cfg\": \"sg_say\": a word longer than 1023 characters; not run"),
          std::string("base_maxFps \"1abc\" refused: a variable holds numbers from -2147483648 to 2147483647; "
                      "base_maxFps stays \"0\"")})
        EXPECT_NE(out.find(said), std::string::npos) << "missing: " << said;
    size_t at = out.find("Base_Init Done");
    for (const std::string &said :
         {std::string("\"sg_say\": a word longer than 1023 characters; not run"),
          std::string("base_maxFps \"0x1\" refused"), std::string("base_maxFps \"--1\" refused"),
          std::string("base_maxFps \"1e-400\" refused"), std::string("    base_maxFps = \"0\" default is \"0\""),
          std::string("    cmd_showflipflop = \"0\" default is \"0\"")}) {
        const size_t found = out.find(said, at);
        EXPECT_NE(found, std::string::npos) << "missing, in this order: " << said;
        if (found != std::string::npos) at = found + said.size();
    }
}

// Text that does not fit the record that keeps it is refused whole with a line naming
// the limit: an alias one character too long bans nobody (cut, it banned 1.2.3.4 and
// saved that ban), and a server name of 200 characters leaves the old name in force,
// shown and saved.
TEST(EngineConsole, TextLongerThanItsRecordIsRefusedWholeNotKeptCut) {
    TempDir dir;
    e2e::CopyData(dir);
    Engine engine(dir.path(), {"-dedicated", "+set", "net_port", FreePort(), "+set", "sv_name", "Harbour", "+set", "map", "arena"});
    ASSERT_TRUE(engine.waitFor("Server is up and running", 60)) << engine.output();
    const std::string text = "sg_say " + std::string(106, 'w') + ";banIp 1.2.3.45";  // 128 characters
    ASSERT_EQ(text.size(), 128u);
    engine.send("alias banit \"" + text + "\"\nbanit\n");
    EXPECT_TRUE(engine.waitFor("alias banit refused: an alias's text holds at most 127 characters; no alias is made", 30))
        << engine.output();
    engine.send("banit\nbanList\nsv_name \"" + std::string(200, 'N') + "\"\nsv_name\nquit\n");
    EXPECT_EQ(engine.finish(), 0) << engine.output();
    const std::string out = e2e::Plain(engine.output());
    size_t at = out.find("Server is up and running");
    for (const std::string &said :
         {std::string("Unknown command \"banit\""), std::string("\n0 bans\n"),
          std::string("sv_name refused: a variable's text holds at most 127 characters; sv_name stays \"Harbour\""),
          std::string("    sv_name = \"Harbour\"")}) {
        const size_t found = out.find(said, at);
        EXPECT_NE(found, std::string::npos) << "missing, in this order: " << said << "\n" << out;
        if (found != std::string::npos) at = found + said.size();
    }
    EXPECT_EQ(out.find("Banned"), std::string::npos) << out;
    EXPECT_EQ(dir.exists("bans.txt") ? dir.read("bans.txt").find("1.2.3.4") : std::string::npos, std::string::npos);
    const std::string saved = dir.read("config.cfg");
    EXPECT_NE(saved.find("sv_name \"Harbour\""), std::string::npos) << saved;
    EXPECT_EQ(saved.find("NNN"), std::string::npos) << saved;
}

// Waits for the daemon's fork, ends the quiet child and returns the parent's status.
int FinishDaemon(Engine &engine) {
    const pid_t child = e2e::DaemonPid(engine);
    if (child <= 1) return -3;
    // The child runs on, quiet, holding the output pipe: end it before reading to the end.
    kill(child, SIGKILL);
    return engine.finish();
}

// At a terminal the daemon asks, and the password is the whole line typed, blanks
// inside it kept and those around it dropped.  It is confirmed without being shown, and
// the log the daemon writes is its owner's alone.
TEST(EngineConsole, DaemonAtATerminalAsksItsQuestionsThenItsParentSaysNoMapStarted) {
    TempDir dir;
    Engine engine(dir.path(), {"-dedicated", "-safe", "-D", "+set", "base_log", "1", "+set", "net_port", FreePort()},
                  "engine", e2e::Console::Terminal);
    ASSERT_TRUE(engine.waitFor("Please set rcon password: \n")) << engine.output();
    engine.send("  river stone \n");
    ASSERT_TRUE(engine.waitFor("Please enter map: \n")) << engine.output();
    engine.send("\n");
    EXPECT_EQ(FinishDaemon(engine), SYS_EXIT_NO_MAP) << engine.output();
    EXPECT_NE(engine.output().find("New rcon password set (11 characters; it is not shown)"), std::string::npos)
        << engine.output();
    const std::string log = dir.read("log.txt");
    EXPECT_NE(log.find("New rcon password set"), std::string::npos) << log;
    EXPECT_EQ(log.find("river stone"), std::string::npos) << log;
    struct stat st {};
    ASSERT_EQ(stat((dir.path() + "/log.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(EngineConsole, DaemonWithAPasswordSetAsksOnlyForTheMap) {
    TempDir dir;
    Engine engine(dir.path(), {"-dedicated", "-safe", "-D", "+set", "base_rcon", "1", "+set", "base_rconPassword",
                               "hunter2", "+set", "net_port", FreePort()},
                  "engine", e2e::Console::Terminal);
    ASSERT_TRUE(engine.waitFor("Please enter map: \n")) << engine.output();
    engine.send("\n");
    EXPECT_EQ(FinishDaemon(engine), SYS_EXIT_NO_MAP) << engine.output();
    EXPECT_EQ(engine.output().find("Please set rcon password"), std::string::npos) << engine.output();
}

// A supervisor pipes a daemon its console: nothing is asked, and every line runs as a
// console line in the daemon, the first one too (it is no password: the remote console
// stays off), until the piped quit ends it and its settings are saved.
TEST(EngineConsole, DaemonOnAPipeAsksNothingAndRunsEveryPipedLine) {
    TempDir dir;
    dir.write("config.cfg", "");
    Engine engine(dir.path(), {"-dedicated", "-D"});
    engine.send("sg_say hello\nsv_name \"Piped daemon\"\nquit\n");
    // The parent waits for the daemon's word on a map, which it ends without; the
    // output ends when the daemon has quit.
    const int status = engine.finish();
    const std::string ended = "Daemon at PID ";
    const size_t at = engine.output().find(ended);
    ASSERT_NE(at, std::string::npos) << engine.output();
    const pid_t daemon = static_cast<pid_t>(atol(engine.output().c_str() + at + ended.size()));
    ASSERT_GT(daemon, 1) << engine.output();
    if (status == -1) kill(daemon, SIGKILL);  // a daemon that did not quit
    EXPECT_EQ(status, SYS_EXIT_NO_MAP) << engine.output();  // no map was asked for
    // The launcher's last words: the daemon it started runs no more.
    EXPECT_NE(engine.output().find("ended, and runs no server"), std::string::npos) << engine.output();
    EXPECT_EQ(engine.output().find("Daemon up and running"), std::string::npos) << engine.output();
    EXPECT_EQ(engine.output().find("Please"), std::string::npos) << engine.output();
    EXPECT_EQ(engine.output().find("rcon password"), std::string::npos) << engine.output();
    EXPECT_NE(dir.read("config.cfg").find("sv_name \"Piped daemon\""), std::string::npos) << dir.read("config.cfg");
}

// The launcher's last words are true wherever the map comes from: the command line, or
// the daemon's console on a pipe (held open, as a supervisor holds it) or a file.  A
// map that starts gives "up and running" and 0; none (a name that is no map, a console
// that gives none, whether it ends or stays open and silent) says no map started, and 2.
TEST(EngineConsole, TheDaemonsLauncherSaysWhetherAMapStarted) {
    using e2e::Console;
    const struct {
        const char *name;
        const char *map;  // on the command line, nullptr for none
        Console console;
        const char *lines;  // on the console: a pipe left open, or the file
        int status;
    } cases[] = {
        {"command line", "forge", Console::Pipe, "", 0},
        {"command line, no such map", "nosuchmap", Console::Pipe, "", SYS_EXIT_NO_MAP},
        {"pipe", nullptr, Console::Pipe, "sg_say first\nmap forge\n", 0},
        {"pipe, after a map that is no map", "nosuchmap", Console::Pipe, "map forge\n", 0},
        {"file", nullptr, Console::File, "map forge\n", 0},
        {"file, its map in a script after waits", nullptr, Console::File, "exec start.cfg\n", 0},
        {"nowhere: a pipe left open and silent", nullptr, Console::Pipe, "sg_say hello\n", SYS_EXIT_NO_MAP},
        {"nowhere: a file", nullptr, Console::File, "sg_say hello\n", SYS_EXIT_NO_MAP},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        e2e::CopyData(dir);
        std::vector<std::string> args = {"-dedicated", "-safe", "-D", "+set", "net_port", FreePort()};
        if (c.map) args.insert(args.end(), {"+set", "map", c.map});
        if (c.console == Console::File) dir.write(e2e::CONSOLE_FILE, c.lines);
        dir.write("start.cfg", "wait\nwait\nwait\nmap forge\n");
        Engine engine(dir.path(), args, "engine", c.console);
        engine.send(c.lines);
        const pid_t daemon = e2e::DaemonPid(engine, 60);
        ASSERT_GT(daemon, 1) << engine.output();
        const std::unique_ptr<const pid_t, void (*)(const pid_t *)> stop(&daemon, [](const pid_t *p) { kill(*p, SIGKILL); });
        const int status = engine.waitEnd(30);
        EXPECT_EQ(status, c.status) << engine.output();
        engine.waitFor(std::string(1, '\x01'), 0.5);  // reads what the launcher left, never found
        const std::vector<std::string> lines = e2e::Lines(engine.output());
        printf("%s: status %d, last line \"%s\"\n", c.name, status, lines.empty() ? "" : lines.back().c_str());
        const std::string up = "Daemon up and running at PID " + std::to_string(daemon);
        const std::string last = c.status ? up + ", but no map started: it runs no server until a map command "
                                                 "(rcon or its console) starts one\n"
                                          : up + "\n";
        const std::string &out = engine.output();
        EXPECT_EQ(out.size() >= last.size() ? out.substr(out.size() - last.size()) : out, last) << out;
    }
}

// A daemon whose piped map starts and whose piped quit then ends it, both before it
// gave its word, runs no server: the launcher says it ended, and no more than that.
TEST(EngineConsole, TheDaemonsLauncherSaysADaemonThatEndedRunsNoServer) {
    TempDir dir;
    e2e::CopyData(dir);
    Engine engine(dir.path(), {"-dedicated", "-safe", "-D", "+set", "net_port", FreePort(), "+set", "base_log", "1"});
    engine.send("map forge\nquit\n");
    EXPECT_EQ(engine.finish(60), SYS_EXIT_NO_MAP) << engine.output();
    EXPECT_NE(dir.read("log.txt").find("Server is up and running"), std::string::npos) << dir.read("log.txt");
    const std::vector<std::string> lines = e2e::Lines(engine.output());
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("ended, and runs no server (its console's quit"), std::string::npos) << engine.output();
}

// A daemon held up in one frame (here by its console's sleeps, as by a map still
// loading or a stopped process) says nothing: the launcher waits no longer than its
// own bound, and says so.
TEST(EngineConsole, TheDaemonsLauncherWaitsNoLongerThanItsBound) {
    TempDir dir;
    Engine engine(dir.path(), {"-dedicated", "-safe", "-D", "+set", "net_port", FreePort()});
    std::string sleeps;
    for (int i = 0; i < 12; i++) sleeps += "sleep 5000\n";  // a minute: far past the bound
    engine.send(sleeps);
    const pid_t daemon = e2e::DaemonPid(engine, 90);
    ASSERT_GT(daemon, 1) << engine.output();
    const std::unique_ptr<const pid_t, void (*)(const pid_t *)> stop(&daemon, [](const pid_t *p) { kill(*p, SIGKILL); });
    EXPECT_EQ(engine.waitEnd(50), SYS_EXIT_NO_MAP) << engine.output();
    engine.waitFor(std::string(1, '\x01'), 0.5);  // reads what the launcher left, never found
    const std::string last = "Daemon up and running at PID " + std::to_string(daemon) +
                             ", but it has not said within 32 seconds whether a map started (one may still be loading)\n";
    const std::string &out = engine.output();
    EXPECT_EQ(out.size() >= last.size() ? out.substr(out.size() - last.size()) : out, last) << out;
}

TEST(EngineConsole, OnlyDAloneDetaches) {
    const std::vector<std::vector<std::string>> foreground = {{"-D", "-daemon"}, {"-D", "-deamon"}, {"-daemon"}, {}};
    for (const auto &switches : foreground) {
        TempDir dir;
        std::vector<std::string> args = {"-dedicated", "-safe", "+set", "net_port", FreePort()};
        args.insert(args.end(), switches.begin(), switches.end());
        Engine engine(dir.path(), args);
        ASSERT_TRUE(engine.waitFor("Base_Init Done")) << engine.output();
        engine.send("quit\n");
        EXPECT_EQ(engine.finish(), 0) << engine.output();
        EXPECT_EQ(engine.output().find("Please"), std::string::npos) << engine.output();
    }
}

// A server that takes remote console lines, and the operator's own engine beside it,
// both knowing the password (one of their own: the default one is refused).
struct RemoteConsole {
    TempDir serverDir, operatorDir;
    std::unique_ptr<Engine> server, op;
    std::string target;  // the server as rconIp names it
    int operatorPort = 0;
    // opArgs: what the operator's engine is started with besides its password.
    bool Up(std::vector<std::string> opArgs = {"-safe"}) {
        e2e::CopyData(serverDir);
        server = std::make_unique<Engine>(serverDir.path(),
                                          std::vector<std::string>{"-dedicated", "+set", "sv_lanServer", "1", "+set",
                                                                   "base_rcon", "1", "+set", "base_rconPassword",
                                                                   "river stone", "+set", "map", "forge"});
        opArgs.insert(opArgs.begin(), "-dedicated");
        opArgs.insert(opArgs.end(), {"+set", "base_rconPassword", "river stone"});
        op = std::make_unique<Engine>(operatorDir.path(), opArgs);
        if (!server->waitFor("Server is up and running", 60) || !op->waitFor("Base_Init Done")) return false;
        const int port = e2e::EnginePort(*server);
        target = "localhost:" + std::to_string(port);
        operatorPort = e2e::EnginePort(*op);
        return port > 0 && operatorPort > 0;
    }
};

// Datagrams the system dropped because the socket bound to port had no room left in
// its queue (the last column of /proc/net/udp); -1 when no such socket is listed.
long SocketQueueDrops(int port) {
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
        std::istringstream words(line);
        std::string slot, local, word;
        words >> slot >> local;
        if (local.size() < 5 || std::stoi(local.substr(local.size() - 4), nullptr, 16) != port) continue;
        while (words >> word) {}
        return std::stol(word);
    }
    return -1;
}

// A command that prints hundreds of lines on the server (listVariables, then ipconfig,
// whose last line marks the end) sends every line back to the operator's console, whose
// socket has the system's default queue.
TEST(EngineConsole, RemoteConsoleBringsBackEveryLineOfALongAnswer) {
    RemoteConsole rc;
    ASSERT_TRUE(rc.Up()) << rc.server->output() << rc.op->output();
    const size_t from = rc.server->output().size();
    const std::string named = "\"listVariables; ipconfig\"";  // how the server shows the line it runs
    rc.op->send("rconIp " + rc.target + " \"listVariables; ipconfig\"\n");
    ASSERT_TRUE(e2e::WaitAfter(*rc.server, named, from, 10, rc.op.get())) << rc.server->output().substr(from);
    ASSERT_TRUE(e2e::WaitAfter(*rc.server, "My QPORT:", from, 10, rc.op.get())) << rc.server->output().substr(from);
    // The lines the command printed: after the line that names it, up to ipconfig's last.
    int printed = -1;
    std::vector<std::string> lines;
    for (const std::string &line : e2e::Lines(e2e::Plain(rc.server->output().substr(from)))) {
        if (printed >= 0) printed++;
        else if (line.find(named) != std::string::npos) printed = 0;
        if (printed > 0) lines.push_back(line);
        if (printed > 0 && line.find("My QPORT:") != std::string::npos) break;
    }
    std::vector<std::string> back;  // what the operator printed after "SV: "
    const auto echoed = [&] {
        back.clear();
        for (const std::string &line : e2e::Lines(e2e::Plain(rc.op->output())))
            if (line.rfind("SV: ", 0) == 0) back.push_back(line.substr(4));
        return static_cast<int>(back.size());
    };
    for (const e2e::Deadline deadline(10); !deadline.passed() && echoed() < printed;)
        e2e::WaitAfter(*rc.op, "\x01", 0, 0.2, rc.server.get());  // never printed: reads both on
    // What the operator's socket queue could not hold never reached its gate.
    const long queueDrops = SocketQueueDrops(rc.operatorPort);
    printf("rconIp listVariables: %d of %d lines the server printed came back (%ld dropped by the socket queue)\n",
           echoed(), printed, queueDrops);
    EXPECT_GT(printed, 200);
    EXPECT_GE(echoed(), printed) << rc.op->output();
    // Each of them, whole and in the order printed.
    auto at = back.begin();
    for (const std::string &line : lines) {
        at = std::find(at, back.end(), line);
        ASSERT_NE(at, back.end()) << "not back, or out of order: " << line;
    }
}

// Lines of the operator's console that came back from the server ("SV: " before them).
std::vector<std::string> Echoed(Engine &op, size_t from = 0) {
    std::vector<std::string> lines;
    for (const std::string &line : e2e::Lines(e2e::Plain(op.output().substr(from))))
        if (line.rfind("SV: ", 0) == 0) lines.push_back(line.substr(4));
    return lines;
}

// Rcon lines sent in one go, each making an alias of its own: every one runs on the
// server, in the order sent, the forty of a script as the ten.
TEST(EngineConsole, RemoteConsoleRunsEveryLineSentAtOnceInOrder) {
    RemoteConsole rc;
    ASSERT_TRUE(rc.Up()) << rc.server->output() << rc.op->output();
    for (const int count : {10, 40}) {
        const std::string mark = "rc" + std::to_string(count) + "x";
        std::string lines;
        for (int i = 0; i < count; i++) lines += "rconIp " + rc.target + " alias " + mark + std::to_string(i) + " ran\n";
        const size_t from = rc.server->output().size();
        rc.op->send(lines);
        // The server shows each line it takes; the last of them, or a generous wait.
        e2e::WaitAfter(*rc.server, "\"alias " + mark + std::to_string(count - 1) + " ran\"", from, 60, rc.op.get());
        const std::string shown = e2e::Plain(rc.server->output().substr(from));
        // The server's own console lists its aliases; ipconfig's last line marks the end.
        const size_t asked = rc.server->output().size();
        rc.server->send("listAlias\nipconfig\n");
        ASSERT_TRUE(e2e::WaitAfter(*rc.server, "My QPORT:", asked, 10, rc.op.get())) << rc.server->output().substr(asked);
        const std::string aliases = e2e::Plain(rc.server->output().substr(asked));
        int ran = 0;
        size_t previous = 0;
        bool inOrder = true;
        for (int i = 0; i < count; i++) {
            ran += aliases.find(mark + std::to_string(i) + " = \"ran\"") != std::string::npos;
            const size_t at = shown.find("\"alias " + mark + std::to_string(i) + " ran\"");
            inOrder = inOrder && at != std::string::npos && at >= previous;
            previous = at;
        }
        printf("%d rcon lines sent at once: %d run on the server%s\n", count, ran, inOrder ? ", in order" : "");
        EXPECT_EQ(ran, count) << shown;
        EXPECT_TRUE(inOrder) << shown;
        EXPECT_EQ(rc.server->output().find("is not run", from), std::string::npos) << shown;
    }
}

// Two operators whose lines reach the server in the same frame: each gets what its own
// line printed, and none of the other's.
TEST(EngineConsole, RemoteConsoleGivesEachOfTwoOperatorsItsOwnAnswer) {
    RemoteConsole rc;
    ASSERT_TRUE(rc.Up()) << rc.server->output() << rc.op->output();
    const int port = e2e::EnginePort(*rc.server);
    hm_test::UdpPeer first("127.0.0.5"), second("127.0.0.6");
    first.Send("127.0.0.2", port, e2e::RCon("river stone", "listVariables; ipconfig"));
    second.Send("127.0.0.2", port, e2e::RCon("river stone", "listFunctions; ipconfig"));
    auto receive = [&](hm_test::UdpPeer &peer) {
        std::string lines;
        for (const e2e::Deadline deadline(20); !deadline.passed() && lines.find("My QPORT:") == std::string::npos;) {
            const std::string d = peer.Receive(200);
            if (d.size() > 16 + 11) lines += e2e::Plain(std::string(d.c_str() + 16 + 11)) + "\n";
            rc.server->waitFor("\x01", 0);  // never printed: keeps reading its output
        }
        return lines;
    };
    const std::string a = receive(first), b = receive(second);
    const auto count = [](const std::string &text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); };
    printf("two operators in one frame: %d and %d lines back\n", count(a), count(b));
    EXPECT_NE(a.find("\"listVariables; ipconfig\""), std::string::npos) << a;
    EXPECT_NE(a.find("sv_rconEchoClearTime"), std::string::npos) << a;
    EXPECT_EQ(a.find("listFunctions"), std::string::npos) << a;
    EXPECT_EQ(a.find("clearRConEcho"), std::string::npos) << a;
    EXPECT_NE(b.find("\"listFunctions; ipconfig\""), std::string::npos) << b;
    EXPECT_NE(b.find("clearRConEcho"), std::string::npos) << b;
    EXPECT_EQ(b.find("sv_rconEchoClearTime"), std::string::npos) << b;
    EXPECT_GT(count(a), 200);
    EXPECT_GT(count(b), 100);
}

// A server that takes remote console lines and runs two frames a second, so that what
// the test sends at once reaches it in one frame.
struct SlowRemoteConsole {
    TempDir dir;
    std::unique_ptr<Engine> server;
    int port = 0;
    bool Up() {
        server = std::make_unique<Engine>(dir.path(), std::vector<std::string>{"-dedicated", "+set", "base_maxFps", "2",
                                                                               "+set", "base_rcon", "1", "+set",
                                                                               "base_rconPassword", "river stone"});
        port = e2e::EnginePort(*server);
        return port > 0;
    }
    // The echoes peer receives until one holds until, or for seconds at most, and half a
    // second after that: their texts, each after a line break.
    std::string Echoes(hm_test::UdpPeer &peer, const std::string &until, double seconds) {
        std::string lines;
        for (const e2e::Deadline deadline(seconds); !deadline.passed() && lines.find(until) == std::string::npos;) {
            const std::string text = peer.ReceiveText(100);
            if (!text.empty()) lines += "\n" + e2e::Plain(text);
            server->waitFor("\x01", 0);  // never printed: keeps reading its output
        }
        for (const e2e::Deadline more(0.5); !more.passed();) {
            const std::string text = peer.ReceiveText(100);
            if (!text.empty()) lines += "\n" + e2e::Plain(text);
        }
        return lines;
    }
};

// A console line the server reads in the frame an operator's line arrives in runs before
// that line is taken: what it prints is not echoed to the operator, whose line it did
// not follow.  Each operator is new to the server, so only this frame could echo to it.
TEST(EngineConsole, AConsoleLineReadInTheFrameOfAnOperatorsLineIsNotEchoedToIt) {
    SlowRemoteConsole rc;
    ASSERT_TRUE(rc.Up()) << rc.server->output();
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        const std::string n = std::to_string(round);
        hm_test::UdpPeer op(("127.0.7." + std::to_string(1 + round)).c_str());
        rc.server->send("console_probe" + n + "\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the console's line first
        op.Send("127.0.0.2", rc.port, e2e::RCon("river stone", "operator_probe" + n));
        const std::string echoed = rc.Echoes(op, "Unknown command \"operator_probe" + n + "\"", 10);
        EXPECT_NE(echoed.find("Unknown command \"operator_probe" + n + "\""), std::string::npos) << echoed;
        EXPECT_EQ(echoed.find("console_probe"), std::string::npos) << echoed;
    }
}

// A script that an operator's line runs prints to that operator only, though another
// operator's line came in the same frame after it (and so is the last line sent).
TEST(EngineConsole, AScriptAnOperatorsLineRunsPrintsToThatOperatorOnly) {
    SlowRemoteConsole rc;
    rc.dir.write("probe.cfg", "script_word_one\nscript_word_two\n");
    ASSERT_TRUE(rc.Up()) << rc.server->output();
    hm_test::UdpPeer first("127.0.7.11"), second("127.0.7.12");
    first.Send("127.0.0.2", rc.port, e2e::RCon("river stone", "exec probe.cfg"));
    second.Send("127.0.0.2", rc.port, e2e::RCon("river stone", "beta_word"));
    const std::string a = rc.Echoes(first, "Unknown command \"script_word_two\"", 10);
    const std::string b = rc.Echoes(second, "Unknown command \"beta_word\"", 2);
    EXPECT_NE(a.find("Unknown command \"script_word_one\""), std::string::npos) << a;
    EXPECT_NE(a.find("Unknown command \"script_word_two\""), std::string::npos) << a;
    EXPECT_EQ(a.find("beta_word"), std::string::npos) << a;
    EXPECT_NE(b.find("Unknown command \"beta_word\""), std::string::npos) << b;
    EXPECT_EQ(b.find("script_word"), std::string::npos) << b;
}

// What rconIp sends runs on the server as it was written: a quoted ';' stays in its word,
// a quoted blank in the password; a line of up to 1,023 characters runs whole, a longer
// one is refused at the operator's side; the server's longest printed lines come back
// whole.  The server shows each line as it arrived, but for a password's value.
TEST(EngineConsole, RemoteConsoleLinesRunAsWrittenOrNotAtAll) {
    RemoteConsole rc;
    ASSERT_TRUE(rc.Up()) << rc.server->output() << rc.op->output();
    // A line of length characters that says something and ends by banning 203.0.<k>.111.
    auto longLine = [](size_t length, int k) {
        const std::string ban = ";banIp 203.0." + std::to_string(k) + ".111";
        std::string line = "sg_say ";
        while (line.size() + ban.size() < length) line += line.size() % 100 == 99 ? ' ' : 'w';
        return line + ban;
    };
    const size_t lengths[] = {980, 982, 1000, 1019, 1022, 1024};
    std::string sent = "rconIp " + rc.target + " sg_say \"one;sg_timeLimit 12\"\n";
    for (size_t i = 0; i < std::size(lengths); i++)
        sent += "rconIp " + rc.target + " \"" + longLine(lengths[i], static_cast<int>(i)) + "\"\n";
    sent += "rconIp " + rc.target + " base_rconPassword \"sea wind\"\n";
    const size_t from = rc.server->output().size(), opFrom = rc.op->output().size();
    rc.op->send(sent);
    ASSERT_TRUE(e2e::WaitAfter(*rc.server, "\"base_rconPassword ********\"", from, 30, rc.op.get()))
        << rc.server->output().substr(from);
    // The operator learns the new password, and its next line gets in with it.
    rc.op->send("base_rconPassword \"sea wind\"\nrconIp " + rc.target + " \"sg_timeLimit; banList\"\n");
    ASSERT_TRUE(e2e::WaitAfter(*rc.op, " bans", opFrom, 30, rc.server.get())) << rc.op->output().substr(opFrom);
    const std::vector<std::string> echoed = Echoed(*rc.op, opFrom);
    const std::string server = e2e::Plain(rc.server->output().substr(from));
    EXPECT_EQ(server.find("bad password"), std::string::npos) << server;
    EXPECT_EQ(server.find("sea wind"), std::string::npos) << server;
    // sg_timeLimit kept its value: the first line said a text with a ';' in it.
    const auto has = [&](const std::string &line) { return std::find(echoed.begin(), echoed.end(), line) != echoed.end(); };
    EXPECT_TRUE(has("one;sg_timeLimit 12")) << server;
    const std::string limit = *std::find_if(echoed.begin(), echoed.end(), [](const std::string &l) {
        return l.find("sg_timeLimit = ") != std::string::npos;
    });
    EXPECT_EQ(limit.find("12"), std::string::npos) << limit;
    for (size_t i = 0; i < std::size(lengths); i++) {
        SCOPED_TRACE(lengths[i]);
        const std::string k = "203.0." + std::to_string(i) + ".";
        const bool banned = std::any_of(echoed.begin(), echoed.end(), [&](const std::string &l) { return l.find(k) != std::string::npos; });
        const bool whole = std::any_of(echoed.begin(), echoed.end(), [&](const std::string &l) {
            return l.size() >= k.size() + 3 && l.compare(l.size() - k.size() - 3, std::string::npos, k + "111") == 0;
        });
        printf("a line of %zu characters: %s\n", lengths[i], whole ? "ran whole" : banned ? "ran cut" : "not run");
        EXPECT_EQ(whole, lengths[i] <= 1023) << server;
        EXPECT_EQ(banned, whole) << server;
    }
    // Quoted whole, the line is one word longer than the operator's console takes: the
    // console refuses it before rconIp could.
    EXPECT_NE(rc.op->output().find("\"rconIp\": a word longer than 1023 characters; not run"), std::string::npos)
        << rc.op->output().substr(opFrom);
    // The server shows the line of 982 characters as a printed line of 990: it comes back whole.
    const std::string shown = "\"" + longLine(982, 1) + "\"";
    printf("a printed line of %zu characters: %s\n", shown.size() + 6,  // and its two colour keys
           has(shown) ? "came back whole" : "did not come back whole");
    EXPECT_TRUE(has(shown));
}

// banList of 10,000 bans, the longest answer a server command prints, comes back whole and
// in order to an operator's engine with the system's default socket queue.
TEST(EngineConsole, RemoteConsoleBringsBackBanListOfTenThousandBans) {
    RemoteConsole rc;
    std::string bans;
    for (int i = 0; i < 10000; i++) bans += "banIp 10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1) + "\n";
    rc.serverDir.write("bans.txt", bans);
    ASSERT_TRUE(rc.Up()) << rc.server->output() << rc.op->output();
    const size_t opFrom = rc.op->output().size();
    rc.op->send("rconIp " + rc.target + " banList\n");
    ASSERT_TRUE(e2e::WaitAfter(*rc.op, "10000 bans", opFrom, 120, rc.server.get())) << rc.op->output().substr(opFrom);
    int listed = 0;
    bool inOrder = true;
    for (const std::string &line : Echoed(*rc.op, opFrom)) {
        if (line.find(": IP ") == std::string::npos) continue;
        inOrder = inOrder && line.rfind("    " + std::to_string(listed) + ": IP ", 0) == 0;
        listed++;
    }
    printf("banList of 10000 bans: %d of 10002 lines back (%ld dropped by the socket queue)\n",
           listed + 2, SocketQueueDrops(rc.operatorPort));
    EXPECT_EQ(listed, 10000);
    EXPECT_TRUE(inOrder);
}

// An echo that puts words before its line breaks prints no more lines than the gate
// counts, whoever forges it.
TEST(EngineConsole, AForgedEchoPrintsNoMoreLinesThanTheGateAllows) {
    TempDir dir;
    Engine op(dir.path(), {"-dedicated", "-safe", "+set", "base_rconPassword", "river stone"});
    ASSERT_TRUE(op.waitFor("Base_Init Done")) << op.output();
    hm_test::UdpPeer server("127.0.0.7");
    op.send("rconIp 127.0.0.7:" + std::to_string(server.port()) + " status\n");
    const std::string asked = server.Receive(10000);
    ASSERT_NE(asked.find("rcon "), std::string::npos);
    const int operatorPort = e2e::EnginePort(op);
    const std::vector<uint8_t> forged = e2e::OutOfBand("rcon_echo a b c d e f g \"" + std::string(1000, '\n') + "\"");
    for (int i = 0; i < 100; i++) {
        server.Send("127.0.0.1", operatorPort, forged);
        if (i % 10 == 9) op.waitFor("\x01", 0.1);  // the operator's socket queue takes ten at a time
    }
    server.Send("127.0.0.1", operatorPort, e2e::OutOfBand("rcon_echo \"forged-end\""));
    ASSERT_TRUE(op.waitFor("SV: forged-end", 30)) << op.output().substr(0, 2000);
    const size_t printed = Echoed(op).size() - 1;
    printf("a forged echo of 7 words and 1000 line breaks, sent 100 times: %zu lines printed\n", printed);
    EXPECT_EQ(printed, static_cast<size_t>(NET_GATE_ECHO_LINES / 1001 * 1001));
}

// The operator's engine, itself a server, runs a script of 2,000 remote lines whose lines
// wait for its send queue: only the script waits.  A typed line, another operator's
// remote line to it (answered to that operator), the game's next map and `quit` each run
// in their frame while the script still has lines to go, and `quit` says how many.
TEST(EngineConsole, AScriptWhoseRemoteLinesWaitHoldsBackNothingElse) {
    RemoteConsole rc;
    e2e::CopyData(rc.operatorDir);
    ASSERT_TRUE(rc.Up({"+set", "sv_lanServer", "1", "+set", "base_rcon", "1", "+set", "map", "forge"}))
        << rc.server->output() << rc.op->output();
    ASSERT_TRUE(rc.op->waitFor("Server is up and running", 60)) << rc.op->output();
    constexpr int LINES = 2000;
    std::string script;
    for (int i = 0; i < LINES; i++) script += "rconIp " + rc.target + " alias w" + std::to_string(i) + " ran\n";
    rc.operatorDir.write("lines.cfg", script);
    Engine &op = *rc.op;
    const auto seconds = [](std::chrono::steady_clock::time_point since) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    };
    const size_t began = rc.server->output().size(), opBegan = op.output().size();
    // The game changes the map in two seconds, by a command of its own, while the script waits.
    op.send("nextMap 2\nexec lines.cfg\n");
    ASSERT_TRUE(e2e::WaitAfter(*rc.server, "\"alias w0 ran\"", began, 30, &op)) << rc.server->output().substr(began);
    const auto scriptBegan = std::chrono::steady_clock::now();

    size_t from = op.output().size();
    auto asked = std::chrono::steady_clock::now();
    op.send("typedmark\n");
    EXPECT_TRUE(e2e::WaitAfter(op, "Unknown command \"typedmark\"", from, 120, rc.server.get())) << op.output().substr(from);
    const double typed = seconds(asked);

    // A remote line typed meanwhile goes out ahead of the script's lines still waiting.
    asked = std::chrono::steady_clock::now();
    op.send("rconIp " + rc.target + " typedrcon\n");
    EXPECT_TRUE(e2e::WaitAfter(*rc.server, "Unknown command \"typedrcon\"", began, 120, &op))
        << rc.server->output().substr(began);
    const double typedRemote = seconds(asked);

    e2e::Peer other("127.0.0.5");
    asked = std::chrono::steady_clock::now();
    other.send(e2e::EnginePort(op), e2e::RCon("river stone", "remotemark"));
    bool answered = false;
    for (const e2e::Deadline deadline(120); !answered && !deadline.passed();) {
        answered = other.receiveText().find("Unknown command \"remotemark\"") != std::string::npos;
        e2e::WaitAfter(op, "\x01", 0, 0, rc.server.get());  // reads both on
    }
    EXPECT_TRUE(answered) << op.output().substr(from);
    const double remote = seconds(asked);

    EXPECT_TRUE(e2e::WaitAfter(op, "Next map...", opBegan, 120, rc.server.get())) << op.output().substr(opBegan);
    asked = std::chrono::steady_clock::now();
    from = std::min(op.output().find("Next map...", opBegan), op.output().size());
    EXPECT_TRUE(e2e::WaitAfter(op, "Server is up and running", from, 120, rc.server.get())) << op.output().substr(from);
    const double nextMap = seconds(asked);

    asked = std::chrono::steady_clock::now();
    op.send("quit\n");
    EXPECT_EQ(op.finish(120), 0) << op.output().substr(from);
    const double quit = seconds(asked);
    // What was left: the lines still in the send queue, and those of the script behind them.
    const std::string said = e2e::Plain(op.output().substr(from));
    const size_t unsent = said.find(" lines not sent to ");
    const size_t unrun = said.find("exec \"lines.cfg\": ");
    const int queued = unsent == std::string::npos ? 0 : atoi(said.c_str() + said.rfind("rcon: ", unsent) + 6);
    const int left = unrun == std::string::npos ? 0 : atoi(said.c_str() + unrun + strlen("exec \"lines.cfg\": "));
    printf("a script of %d remote lines, %.1f s under way: a typed line answered in %.1f s, a typed remote line run "
           "in %.1f s, another operator's line in %.1f s, the next map up in %.1f s, quit in %.1f s (%d lines left "
           "unsent)\n",
           LINES, seconds(scriptBegan), typed, typedRemote, remote, nextMap, quit, queued + left);
    EXPECT_EQ(queued, RCON_SEND_QUEUE) << said;
    EXPECT_GT(left, 0) << said;
}

// An operator who ends the server by remote console sees the lines of its shutdown.
TEST(EngineConsole, RemoteConsoleBringsBackTheShutdownsOwnLines) {
    RemoteConsole rc;
    ASSERT_TRUE(rc.Up()) << rc.server->output() << rc.op->output();
    rc.op->send("rconIp " + rc.target + " \"ipconfig; quit\"\n");
    EXPECT_EQ(rc.server->finish(60), 0) << rc.server->output();
    ASSERT_TRUE(rc.op->waitFor("SV: Shutting down Base modules...", 10)) << rc.op->output();
    const std::vector<std::string> echoed = Echoed(*rc.op);
    EXPECT_NE(std::find(echoed.begin(), echoed.end(), "Base_Shutdown: shutting down..."), echoed.end());
}

}  // namespace
