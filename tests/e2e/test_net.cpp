// The engine on the network: hostile datagrams from a real UDP socket, the remote
// console between two engines, and the master challenge from the stand-in master.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/remote.h"
#include "common/com_hash.h"
#include "tests/e2e/engine_process.h"
#include "tests/e2e/master_process.h"
#include "tests/e2e/udp_peer.h"

namespace {

using e2e::Engine;
using e2e::MasterProcess;
using e2e::TempDir;
using e2e::Datagram;
using e2e::EnginePort;
using e2e::OutOfBand;
using e2e::Peer;

std::string Md5Text(const std::string &text) {
    return Com_MD52String(Com_GetMD5(nullptr, text.data(), static_cast<int>(text.size())));
}

std::vector<std::string> RConServerArgs(const char *rcon) {
    return {"-dedicated", "-developer", "+set", "net_port", "0", "+set", "base_rcon", rcon,
            "+set", "base_rconPassword", "opensesame"};
}

TEST(EngineNet, MalformedDatagramsAreDroppedAndTheEngineStillAnswersRCon) {
    TempDir dir;
    Engine engine(dir.path(), RConServerArgs("1"));
    const int port = EnginePort(engine);
    ASSERT_GT(port, 0) << engine.output();

    auto withBits = [](int32_t bits) { return Datagram(0x1E, 0x04, -1, bits, "abcd"); };
    // A datagram whose header is wrong is dropped as it is read, before anything prints;
    // one with a right header goes on to the transport and its handler.
    struct Case {
        const char *name;
        std::vector<uint8_t> datagram;
        const char *warning;  // null: dropped without a word
    } const cases[] = {
        {"too short", std::vector<uint8_t>(15, 0x1E), nullptr},
        {"wrong magic", Datagram(0x1F, 0x04, -1, 32, "abcd"), nullptr},
        {"wrong version", Datagram(0x2E, 0x04, -1, 32, "abcd"), nullptr},
        {"negative bit count", withBits(-32), nullptr},
        {"bit count beyond the datagram", withBits(33), nullptr},
        {"bit count that wraps", withBits(0x7FFFFFFF), nullptr},
        {"longer than a datagram (cut on receipt)", Datagram(0x1E, 0x04, -1, 8 * 1500, std::string(1500, 'x')), nullptr},
        {"fragment from no connection", Datagram(0x1E, 0x04 | 0x02, 0, 32, "abcd"), nullptr},
        {"unterminated text", Datagram(0x1E, 0x04, -1, 32, "rcon"), "but bad password"},
    };
    // Each case is followed by a correct line whose print marks the case's end, so
    // every warning is looked for in its own stretch of the output.  The address's
    // requests are bounded: a case and its line go again until both came through.
    Peer peer;
    const std::string password = Md5Text("opensesame");
    size_t from = engine.output().size();
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string stretch;
        bool marked = false;
        auto done = [&] { return marked && (!c.warning || stretch.find(c.warning) != std::string::npos); };
        for (const e2e::Deadline deadline(10); !done() && !deadline.passed();) {
            if (!c.warning || engine.output().find(c.warning, from) == std::string::npos) peer.send(port, c.datagram);
            const std::string marker = "\"marker_" + std::to_string(n++) + "\"";
            peer.send(port, OutOfBand("rcon " + password + " " + marker));
            marked = engine.waitFor(marker, 0.3);
            if (!marked) continue;
            const size_t to = engine.output().find(marker);
            stretch += engine.output().substr(from, to - from);
            from = to;
        }
        ASSERT_TRUE(marked) << engine.output();
        if (c.warning) EXPECT_NE(stretch.find(c.warning), std::string::npos) << engine.output();
        else EXPECT_EQ(stretch.find("NET_ParseRawData"), std::string::npos) << stretch;
    }

    // The engine still runs a correct remote-console line and echoes its output.
    // The line goes again until it comes through the address's bound.
    std::string echoed;
    for (const e2e::Deadline deadline(10); !deadline.passed() && echoed.find("My PORT:") == std::string::npos;) {
        peer.send(port, OutOfBand("rcon " + Md5Text("opensesame") + " \"ipconfig\""));
        for (std::string text; !(text = peer.receiveText()).empty();)
            if (text.rfind("rcon_echo ", 0) == 0) echoed += text + "\n";
    }
    EXPECT_NE(echoed.find(std::to_string(port)), std::string::npos)
        << "the echo of ipconfig naming the port, within 10 s\n" << echoed << engine.output();
    engine.send("quit\n");
    EXPECT_EQ(engine.finish(), 0) << engine.output();
}

// Wrong passwords from many addresses are printed no faster than the allowance of all
// refusals; the rest are counted.
TEST(EngineNet, RefusalsFromManyAddressesArePrintedNoFasterThanTheSharedAllowance) {
    TempDir dir;
    Engine engine(dir.path(), RConServerArgs("1"));
    const int port = EnginePort(engine);
    ASSERT_GT(port, 0) << engine.output();
    std::vector<std::unique_ptr<Peer>> guessers;  // each at an address of its own
    for (int i = 1; i <= 100; i++) guessers.push_back(std::make_unique<Peer>(("127.0.1." + std::to_string(i)).c_str()));

    const size_t from = engine.output().size();
    const auto start = std::chrono::steady_clock::now();
    for (const e2e::Deadline deadline(3); !deadline.passed();) {
        for (const auto &g : guessers) g->send(port, OutOfBand("rcon " + Md5Text("guess") + " \"quit\""));
        engine.waitFor(std::string(1, '\x01'), 0.05);  // reads the output meanwhile
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Once the guessing stops, the operator gets in.
    Peer op("127.0.2.1");
    bool in = false;
    for (const e2e::Deadline deadline(10); !deadline.passed() && !in;) {
        op.send(port, OutOfBand("rcon " + Md5Text("opensesame") + " \"operator_in\""));
        in = engine.waitFor("\"operator_in\"", 0.2);
    }
    ASSERT_TRUE(in) << engine.output();
    int printed = 0;
    for (const std::string &line : e2e::Lines(engine.output().substr(from)))
        printed += line.find("sends rcon package, but bad password") != std::string::npos;
    // The burst, then one per wait; the engine's clock may run a frame behind the test's.
    const int allowed = RCON_ALL_BURST + static_cast<int>(std::ceil((seconds + 0.5) * 1000 / RCON_ALL_WAIT_MSEC));
    printf("%d refusals printed in %.2f s from %zu addresses, %d allowed\n", printed, seconds, guessers.size(), allowed);
    EXPECT_GE(printed, RCON_ALL_BURST);
    EXPECT_LE(printed, allowed);
    engine.send("quit\n");
    EXPECT_EQ(engine.finish(), 0) << engine.output();
}

TEST(EngineNet, TwoEnginesExchangeRemoteConsoleCommands) {
    TempDir serverDir, operatorDir;
    Engine server(serverDir.path(), RConServerArgs("1"));
    const int port = EnginePort(server);
    ASSERT_GT(port, 0) << server.output();

    Engine op(operatorDir.path(), {"-dedicated", "+set", "net_port", "0", "+set", "base_rconPassword", "opensesame"});
    ASSERT_GT(EnginePort(op), 0) << op.output();
    // A name, not 127.0.0.1, which means this very process.
    op.send("rconIp localhost:" + std::to_string(port) + " ipconfig\n");
    EXPECT_TRUE(server.waitFor("\"ipconfig\"", 10)) << server.output();
    EXPECT_TRUE(op.waitFor("SV:     My PORT:  " + std::to_string(port), 10)) << op.output();

    // A wrong password and a disabled console run nothing.
    op.send("base_rconPassword guess\nrconIp localhost:" + std::to_string(port) + " quit\n");
    EXPECT_TRUE(server.waitFor("sends rcon package, but bad password", 10)) << server.output();

    TempDir closedDir;
    Engine closed(closedDir.path(), RConServerArgs("0"));
    const int closedPort = EnginePort(closed);
    ASSERT_GT(closedPort, 0);
    op.send("base_rconPassword opensesame\nrconIp localhost:" + std::to_string(closedPort) + " quit\n");
    EXPECT_TRUE(closed.waitFor("sends rcon package, but rcon is disabled", 10)) << closed.output();

    for (Engine *e : {&server, &op, &closed}) {
        e->send("quit\n");
        EXPECT_EQ(e->finish(), 0) << e->output();
    }
}

TEST(EngineNet, EngineGetsItsMasterChallengeFromTheStandInMaster) {
    MasterProcess master("8");
    ASSERT_NE(master.port(), 0);
    TempDir dir;
    // The port chosen on the command line reopens the socket after start-up asked
    // the master: the engine asks again, so the answer finds the socket it has.
    Engine engine(dir.path(), {"-dedicated", "-set", "base_masterServer", master.address(), "+set", "net_port", "0"});
    EXPECT_TRUE(engine.waitFor("Resolved master address " + master.address(), 10)) << engine.output();
    EXPECT_TRUE(engine.waitFor("New master challenge: ", 10)) << engine.output();
    engine.send("master\n");
    EXPECT_TRUE(engine.waitFor(master.address() + " challenge: ", 10)) << engine.output();
    engine.send("quit\n");
    EXPECT_EQ(engine.finish(), 0) << engine.output();
}

TEST(EngineNet, StandInMasterRefusesWhatIsNotAPortOrAnAddressAndExplainsItself) {
    struct case_t {
        std::vector<std::string> args;
        int status;
        const char *says;
    };
    const case_t cases[] = {
        {{"-port", "70000"}, 1, "hm_master: -port needs a port number from 0 to 65535, not \"70000\""},
        {{"-port", "abc"}, 1, "hm_master: -port needs a port number from 0 to 65535, not \"abc\""},
        {{"-port", "-1"}, 1, "not \"-1\""},
        {{"-ip", "999.1.1.1"}, 1, "hm_master: -ip needs an IPv4 address A.B.C.D, not \"999.1.1.1\""},
        {{"-newest", "7x"}, 1, "hm_master: -newest needs a release number, not \"7x\""},
        {{"-port"}, 1, "usage: hm_master"},
        {{"-ip", "127.0.0.2", "--help"}, 0, "usage: hm_master"},
        {{"-h"}, 0, "-port N"},
    };
    TempDir dir;
    for (const case_t &c : cases) {
        Engine master(dir.path(), c.args, "hm_master");
        EXPECT_EQ(master.finish(), c.status) << c.args[0] << master.output();
        EXPECT_NE(master.output().find(c.says), std::string::npos) << master.output();
        EXPECT_EQ(master.output().find("listening"), std::string::npos) << master.output();
    }
}

TEST(EngineNet, OfflineEngineCannotResolveItsMasterAndGoesOn) {
    TempDir dir;
    Engine engine(dir.path(), {"-dedicated", "+set", "net_port", "0"});
    EXPECT_TRUE(engine.waitFor("Could not resolve master DNS", 10)) << engine.output();
    ASSERT_TRUE(engine.waitFor("Base_Init Done"));
    engine.send("quit\n");
    EXPECT_EQ(engine.finish(), 0) << engine.output();
}

}  // namespace
