// The console of the real engine: lines on standard input, scripts, aliases, the
// end of standard input, the daemon's questions at a terminal and fork, and the
// operator's remote console from another engine over the wire.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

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
    // config.cfg held a line that did not run as written: it is kept, and what ran is
    // saved beside it.
    EXPECT_EQ(dir.read("config.cfg"), "sv_cheats 4294967297\n");
    const std::string saved = dir.read("config.new.cfg");
    EXPECT_NE(saved.find("sg_timeLimit \"14\""), std::string::npos) << saved;
    EXPECT_EQ(saved.find("4294967297"), std::string::npos) << saved;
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

// Waits for the daemon's fork, ends the quiet child and returns the parent's status.
int FinishDaemon(Engine &engine) {
    const pid_t child = e2e::DaemonPid(engine);
    if (child <= 1) return -3;
    // The child runs on, quiet, holding the output pipe: end it before reading to the end.
    kill(child, SIGKILL);
    return engine.finish();
}

// At a terminal the daemon asks, and the password is the whole line typed, blanks
// inside it kept and those around it dropped.
TEST(EngineConsole, DaemonAtATerminalAsksItsQuestionsThenItsParentEndsWithZero) {
    TempDir dir;
    Engine engine(dir.path(), {"-dedicated", "-safe", "-D", "+set", "net_port", FreePort()}, "engine",
                  e2e::Console::Terminal);
    ASSERT_TRUE(engine.waitFor("Please set rcon password: \n")) << engine.output();
    engine.send("  river stone \n");
    ASSERT_TRUE(engine.waitFor("Please enter map: \n")) << engine.output();
    engine.send("\n");
    EXPECT_EQ(FinishDaemon(engine), 0) << engine.output();
    EXPECT_NE(engine.output().find("New rcon password \"river stone\" set"), std::string::npos) << engine.output();
}

TEST(EngineConsole, DaemonWithAPasswordSetAsksOnlyForTheMap) {
    TempDir dir;
    Engine engine(dir.path(), {"-dedicated", "-safe", "-D", "+set", "base_rcon", "1", "+set", "base_rconPassword",
                               "hunter2", "+set", "net_port", FreePort()},
                  "engine", e2e::Console::Terminal);
    ASSERT_TRUE(engine.waitFor("Please enter map: \n")) << engine.output();
    engine.send("\n");
    EXPECT_EQ(FinishDaemon(engine), 0) << engine.output();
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
    // The parent ends at the fork; the output ends when the daemon has quit.
    const int status = engine.finish();
    const pid_t daemon = e2e::DaemonPid(engine, 0);
    ASSERT_GT(daemon, 1) << engine.output();
    if (status == -1) kill(daemon, SIGKILL);  // a daemon that did not quit
    EXPECT_EQ(status, 0) << engine.output();
    EXPECT_EQ(engine.output().find("Please"), std::string::npos) << engine.output();
    EXPECT_EQ(engine.output().find("rcon password"), std::string::npos) << engine.output();
    EXPECT_NE(dir.read("config.cfg").find("sv_name \"Piped daemon\""), std::string::npos) << dir.read("config.cfg");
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
    bool Up() {
        e2e::CopyData(serverDir);
        server = std::make_unique<Engine>(serverDir.path(),
                                          std::vector<std::string>{"-dedicated", "+set", "sv_lanServer", "1", "+set",
                                                                   "base_rcon", "1", "+set", "base_rconPassword",
                                                                   "river stone", "+set", "map", "forge"});
        op = std::make_unique<Engine>(operatorDir.path(), std::vector<std::string>{"-dedicated", "-safe", "+set",
                                                                                   "base_rconPassword", "river stone"});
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
    const std::string named = "\"listVariables; ipconfig \"";  // how the server shows the line it runs
    rc.op->send("rconIp " + rc.target + " \"listVariables; ipconfig\"\n");
    ASSERT_TRUE(e2e::WaitAfter(*rc.server, named, from, 10, rc.op.get())) << rc.server->output().substr(from);
    ASSERT_TRUE(e2e::WaitAfter(*rc.server, "My QPORT:", from, 10, rc.op.get())) << rc.server->output().substr(from);
    // The lines the command printed: after the line that names it, up to ipconfig's last.
    int printed = -1;
    for (const std::string &line : e2e::Lines(e2e::Plain(rc.server->output().substr(from)))) {
        if (printed >= 0) printed++;
        else if (line.find(named) != std::string::npos) printed = 0;
        if (printed > 0 && line.find("My QPORT:") != std::string::npos) break;
    }
    const auto echoed = [&] {
        int n = 0;
        for (const std::string &line : e2e::Lines(e2e::Plain(rc.op->output()))) n += line.rfind("SV: ", 0) == 0;
        return n;
    };
    for (const e2e::Deadline deadline(10); !deadline.passed() && echoed() < printed;)
        e2e::WaitAfter(*rc.op, "\x01", 0, 0.2, rc.server.get());  // never printed: reads both on
    // What the operator's socket queue could not hold never reached its gate.
    const long queueDrops = SocketQueueDrops(rc.operatorPort);
    printf("rconIp listVariables: %d of %d lines the server printed came back (%ld dropped by the socket queue)\n",
           echoed(), printed, queueDrops);
    EXPECT_GT(printed, 200);
    EXPECT_GE(echoed(), printed) << rc.op->output();
}

// Ten rcon lines sent in one go, each making an alias of its own: all ten run on the server.
TEST(EngineConsole, RemoteConsoleRunsEveryOneOfTenLinesSentAtOnce) {
    RemoteConsole rc;
    ASSERT_TRUE(rc.Up()) << rc.server->output() << rc.op->output();
    constexpr int LINES = 10;
    std::string lines;
    for (int i = 0; i < LINES; i++) lines += "rconIp " + rc.target + " alias rcMark" + std::to_string(i) + " ran\n";
    const size_t from = rc.server->output().size();
    rc.op->send(lines);
    // The server shows each line it takes; the last of them, or a generous wait.
    e2e::WaitAfter(*rc.server, "\"alias rcMark" + std::to_string(LINES - 1) + " ran \"", from, 10, rc.op.get());
    // The server's own console lists its aliases; ipconfig's last line marks the end.
    const size_t asked = rc.server->output().size();
    rc.server->send("listAlias\nipconfig\n");
    ASSERT_TRUE(e2e::WaitAfter(*rc.server, "My QPORT:", asked, 10, rc.op.get())) << rc.server->output().substr(asked);
    const std::string aliases = e2e::Plain(rc.server->output().substr(asked));
    int ran = 0;
    for (int i = 0; i < LINES; i++)
        ran += aliases.find("rcMark" + std::to_string(i) + " = \"ran\"") != std::string::npos;
    printf("%d rcon lines sent at once: %d run on the server\n", LINES, ran);
    EXPECT_EQ(ran, LINES) << rc.server->output().substr(from);
}

}  // namespace
