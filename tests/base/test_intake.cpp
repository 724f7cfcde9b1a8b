// The intake and its gate: what a pass reads from the socket, what the gate admits to
// the event buffer (and so to the journal), and the bounds on requests from outside a
// connection, per address and in all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/base.h"
#include "base/cmd.h"
#include "base/gate.h"
#include "base/gate_table.h"
#include "base/input.h"
#include "base/intake.h"
#include "base/net.h"
#include "base/sys.h"
#include "common/com_oob.h"
#include "server/server.h"
#include "tests/support/capture.h"
#include "tests/support/udp_peer.h"

namespace {

// The qport of the connection the tests' pipe finder knows, and of one it does not.
constexpr uint16_t CONNECTED = 7;
constexpr uint16_t STRANGER = 9;

// A datagram as the wire has it: the header, then the payload.
std::vector<uint8_t> Datagram(int32_t sequence, const std::string &payload, uint16_t qport = CONNECTED) {
    std::vector<uint8_t> d(NET_HEADER_SIZE);
    const netHeader_t header{NET_MAGIC_VERSION, qport, NF_WHOLE, sequence, 0, static_cast<int32_t>(8 * payload.size())};
    NET_WriteHeader(d.data(), &header);
    d.insert(d.end(), payload.begin(), payload.end());
    return d;
}
std::vector<uint8_t> OutOfBand(const std::string &text, uint16_t qport = CONNECTED) {
    return Datagram(NET_OOB_SEQUENCE, text + '\0', qport);
}

// Every sender with the qport CONNECTED has a pipe, on either side: the server's slot
// and the client's connection to its server.
netPipe_t pipe;
netPipe_t *PipeOf(const netadr_t *address) { return address->qport == CONNECTED ? &pipe : nullptr; }
// An out-of-band text from a sender this engine has no pipe to.
std::vector<uint8_t> Answer(const std::string &text) { return OutOfBand(text, STRANGER); }
std::vector<uint8_t> BadSize() {
    std::vector<uint8_t> d = OutOfBand("get_challenge");
    d[12] ^= 0x40;
    return d;
}
std::vector<uint8_t> BadMagic() {
    std::vector<uint8_t> d = OutOfBand("get_challenge");
    d[0] ^= 0x01;
    return d;
}

// A datagram record of the event buffer.
struct admitted_t {
    uint16_t port;  // the sender's
    bool outOfBand;
    std::string text;  // an out-of-band datagram's text, another's payload
};

// What the event buffer holds, oldest first: only datagram records are appended here.
std::vector<admitted_t> Admitted() {
    std::vector<admitted_t> out;
    for (int at = 0; at + IN_DATAGRAM_HEADER_SIZE <= qbase.in.length;) {
        netadr_t sender;
        uint32_t length;
        memcpy(&sender, qbase.in.buffer + at + 4, sizeof sender);
        memcpy(&length, qbase.in.buffer + at + 4 + IN_ADDRESS_SIZE, 4);
        const byte *d = qbase.in.buffer + at + IN_DATAGRAM_HEADER_SIZE;
        netHeader_t h{};
        const bool oob = NET_ReadHeader(d, static_cast<int>(length), &h) == NP_OK && h.sequence == NET_OOB_SEQUENCE;
        const char *payload = reinterpret_cast<const char *>(d + NET_HEADER_SIZE);
        const size_t bytes = length > static_cast<uint32_t>(NET_HEADER_SIZE) ? length - NET_HEADER_SIZE : 0;
        out.push_back({sender.port, oob, std::string(payload, oob ? strnlen(payload, bytes) : bytes)});
        at += IN_DATAGRAM_HEADER_SIZE + static_cast<int>(length);
    }
    return out;
}

// Nanoseconds on a clock: CLOCK_MONOTONIC for time that passed, CLOCK_THREAD_CPUTIME_ID
// for the time this thread ran.
int64_t Ns(clockid_t clock) {
    timespec t;
    clock_gettime(clock, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Waits of 1, 7 and 30 ms in turn until span ms passed: how many there were, how many
// ended before their time, and the time they took and ran.
struct waits_t {
    int waits = 0;
    int early = 0;
    int64_t wallNs = 0;
    int64_t cpuNs = 0;
};
waits_t WaitFor(int64_t spanMsec) {
    constexpr uint32_t lengths[] = {1, 7, 30};
    waits_t w;
    const int64_t start = Ns(CLOCK_MONOTONIC), cpuStart = Ns(CLOCK_THREAD_CPUTIME_ID);
    while (Ns(CLOCK_MONOTONIC) - start < spanMsec * 1000000) {
        const uint32_t msec = lengths[w.waits++ % 3];
        const int64_t before = Ns(CLOCK_MONOTONIC);
        NET_IntakeWait(msec);
        if (Ns(CLOCK_MONOTONIC) - before < int64_t{msec} * 1000000) w.early++;
    }
    w.wallNs = Ns(CLOCK_MONOTONIC) - start;
    w.cpuNs = Ns(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
    return w;
}
std::ostream &operator<<(std::ostream &os, const waits_t &w) {
    return os << w.waits << " waits (" << w.early << " ended early) in " << w.wallNs / 1000000 << " ms, "
              << w.cpuNs / 1000000 << " ms of CPU";
}

class Intake : public testing::Test {
protected:
    static void SetUpTestSuite() {
        hm_test::StartCapture();
        Cmd_Startup();
        NET_Imp();
        Cmd_SetCVar(Cmd_GetCVar("net_port"), "0", 1);
        NET_Init();
        NET_SetPipeFinders(PipeOf, PipeOf);
    }
    static void TearDownTestSuite() { NET_SetPipeFinders(nullptr, nullptr); }
    void SetUp() override {
        NET_GateClear();
        qbase.in.length = 0;
        qbase.in.journal = JOURNAL_OFF;
        qbase.clientRunning = 0;
        memset(&qbase.masterAddress, 0, sizeof qbase.masterAddress);
        memset(&qbase.rconTarget, 0, sizeof qbase.rconTarget);
        Drain();
    }
    void TearDown() override {
        Drain();
        qbase.in.length = 0;
    }
    // Empties the socket and the pass.
    static void Drain() {
        netDatagram_t d[NET_INTAKE_BATCH];
        while (Sys_GetNetBatch(d, NET_INTAKE_BATCH)) {
        }
        NET_IntakeIssued();
    }
    static void Send(const hm_test::UdpPeer &peer, const std::vector<uint8_t> &d) {
        peer.Send("127.0.0.2", qnet.localAddress.port, d);
    }
    // Sends the datagrams from peer, then a datagram of a connection as a marker, and
    // reads passes with the gate's clock held at t until the marker is in the event
    // buffer: what was admitted of peer's datagrams since, in order.
    static std::vector<admitted_t> SendAndRead(const hm_test::UdpPeer &peer, const std::vector<std::vector<uint8_t>> &ds,
                                               uint32_t t) {
        const size_t before = Admitted().size();
        for (const auto &d : ds) Send(peer, d);
        Send(peer, Datagram(1, "marker"));
        for (int i = 0; i < 2000; i++) {
            NET_IntakeRead(t);
            const std::vector<admitted_t> all = Admitted();
            std::vector<admitted_t> own;
            for (size_t k = before; k < all.size(); k++)
                if (all[k].port == peer.port()) own.push_back(all[k]);
            if (!own.empty() && !own.back().outOfBand && own.back().text == "marker") {
                own.pop_back();
                return own;
            }
            usleep(1000);
        }
        ADD_FAILURE() << "the marker never came";
        return {};
    }
};

// A request over its address's bound is dropped as it is read, before it costs a
// record of the event buffer (and so of the journal), whatever its word.
TEST_F(Intake, EveryKindOfRequestOverItsBoundIsDroppedBeforeItsRecord) {
    const std::string kinds[] = {
        "get_challenge", "connect 110 none \"Ada\" -1 12345 0 110", "poll 1 2", "master_poll", "rcon pw status",
        "what_is_this", "",
        // A word that only begins like an answer's; one the gate cannot read whole.
        "challenges 5", "challenge" + std::string(40, 'x'),
    };
    const uint32_t t = Base_Time() + 1000;
    for (const std::string &kind : kinds) {
        SCOPED_TRACE(kind);
        hm_test::UdpPeer peer("127.0.3.1");
        qbase.in.length = 0;
        NET_GateClear();
        std::vector<std::vector<uint8_t>> ds(NET_GATE_BURST + 3, OutOfBand(kind));
        EXPECT_EQ(SendAndRead(peer, ds, t).size(), static_cast<size_t>(NET_GATE_BURST));
        // Over the bound, not a byte more in the buffer than the marker's record.
        const int before = qbase.in.length;
        EXPECT_TRUE(SendAndRead(peer, {OutOfBand(kind)}, t).empty());
        EXPECT_EQ(qbase.in.length, before + IN_DATAGRAM_HEADER_SIZE + NET_HEADER_SIZE + 6);
    }
}

// An answer is taken only from the address and port this engine sent its request to,
// of the kind that request is answered with, and only as many as it opened; an answer
// nobody asked for is dropped before its record.  A connection's own datagrams go on
// to their pipe; malformed ones are dropped.
TEST_F(Intake, AnswersAreTakenWithinWhatTheirRequestOpenedAndAConnectionsOwnDatagramsPass) {
    enum to_t { NOBODY, PEER, OTHER_PORT, BROADCAST };
    const struct {
        const char *request;  // sent before the answers, to
        to_t to;
        std::vector<uint8_t> answer;
        int admitted;  // of 100
    } cases[] = {
        // From a server this client is not connected to (a qport it has no pipe for).
        {"poll 3000 7", PEER, Answer("serverinfo 3000 7 N"), NET_GATE_POLL_ANSWERS},
        {"poll 3000 7", PEER, Answer("\"serverinfo\" 3000 7 N"), NET_GATE_POLL_ANSWERS},  // as the handlers split it
        {"poll 3000 7", PEER, Answer("serverinfo 3000 8 N"), 0},                  // not the poll's numbers
        {"poll", PEER, Answer("serverinfo 0 0 N"), NET_GATE_POLL_ANSWERS},        // a poll without them
        {"poll 3000 7", OTHER_PORT, Answer("serverinfo 3000 7 N"), 0},
        {"poll 5000 7", BROADCAST, Answer("serverinfo 5000 7 N"), NET_GATE_POLL_ANSWERS},  // any host on the port
        {"poll 3000 7", PEER, Answer("cg_server_list 1 127.0.0.9:5"), 0},  // not what was asked
        {"getservers 1 2 0", PEER, Answer("cg_server_list 2 127.0.0.9:5"), NET_GATE_LIST_DATAGRAMS},
        {"getservers 1 2 0", PEER, Answer("cg_server_list 1 127.0.0.9:5"), 0},  // another session's
        {"get_master_challenge 1", PEER, Answer("master_challenge 1 2"), 2},
        {"master_version_check 1", PEER, Answer("master_version 1 2"), 2},
        {"rcon abc \"status\"", PEER, Answer("rcon_echo \"map forge\""), 100},
        {"get_challenge", PEER, Answer("challenge 5"), 2},
        {"connect 110 x \"A\" 0 5 0 110", PEER, Answer("disconnect 5 \"Server is full\""), 2},
        {"connect 110 x \"A\" 0 5 0 110", PEER, Answer("disconnect 6 \"Server is full\""), 0},
        {nullptr, NOBODY, Answer("challenge 5"), 0},
        {nullptr, NOBODY, Answer("serverinfo 1 2 N"), 0},
        // The server this client joined sends its serverinfo unasked: charged like a request.
        {nullptr, NOBODY, OutOfBand("serverinfo 0 0 N"), NET_GATE_BURST},
        {"get_challenge", PEER, Answer("challenge" + std::string(40, '5')), NET_GATE_BURST},  // another word: a request
        {nullptr, NOBODY, Datagram(5, "in band"), 100},
        {nullptr, NOBODY, Datagram(5, "in band", STRANGER), 0},  // no pipe: dropped before its record
        {nullptr, NOBODY, {}, 0},                                       // empty
        {nullptr, NOBODY, std::vector<uint8_t>(10, NET_MAGIC_VERSION), 0},  // shorter than a header
        {nullptr, NOBODY, BadSize(), 0},                                // a bit count that is not its length
        {nullptr, NOBODY, BadMagic(), 0},
    };
    const uint32_t t = Base_Time() + 1000;
    int row = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(row++);
        hm_test::UdpPeer peer("127.0.4.1");
        qbase.in.length = 0;
        NET_IntakeIssued();
        NET_GateClear();
        if (c.request) {
            netadr_t to{NA_IP, {127, 0, 4, 1}, peer.port(), 0};
            if (c.to == OTHER_PORT) to.port = static_cast<uint16_t>(peer.port() + 1);
            if (c.to == BROADCAST) to = {NA_IP_ALT, {255, 255, 255, 255}, peer.port(), 0};
            NET_GateAsked(&to, reinterpret_cast<const byte *>(c.request), static_cast<int>(strlen(c.request) + 1), t);
        }
        std::vector<std::vector<uint8_t>> ds(100, c.answer);
        EXPECT_EQ(SendAndRead(peer, ds, t).size(), static_cast<size_t>(c.admitted));
    }
}

// What a request opened ends with its time; asked again, it opens more, up to four
// requests' worth.  Echoes of the remote console last longer than other answers.
TEST_F(Intake, AnAnswerIsOpenForItsTimeAndRequestsAddUp) {
    const netadr_t server{NA_IP, {127, 0, 8, 1}, 9, 0};
    const std::vector<uint8_t> info = Answer("serverinfo 1 2 N");
    const std::vector<uint8_t> echo = Answer("rcon_echo \"status\"");
    auto ask = [&](const char *text, uint32_t at) {
        NET_GateAsked(&server, reinterpret_cast<const byte *>(text), static_cast<int>(strlen(text) + 1), at);
    };
    auto count = [&](const std::vector<uint8_t> &d, uint32_t at) {
        int n = 0;
        for (int i = 0; i < NET_GATE_ECHO_LINES + 100; i++)
            n += NET_GateAdmits(&server, d.data(), static_cast<int>(d.size()), at) ? 1 : 0;
        return n;
    };
    const uint32_t t = Base_Time() + 1000;
    for (int i = 0; i < 10; i++) ask("poll 1 2", t);
    EXPECT_EQ(count(info, t + NET_GATE_ASK_MSEC - 1), 4 * NET_GATE_POLL_ANSWERS);
    ask("poll 1 2", t);
    EXPECT_EQ(count(info, t + NET_GATE_ASK_MSEC), 0) << "too late";
    ask("rcon x \"listVariables\"", t);
    EXPECT_EQ(count(echo, t + NET_GATE_ECHO_MSEC - 1), NET_GATE_ECHO_LINES);
    // A later line keeps the echo open for its own time.
    ask("rcon x \"status\"", t + NET_GATE_ECHO_MSEC / 2);
    EXPECT_EQ(count(echo, t + NET_GATE_ECHO_MSEC + 1), NET_GATE_ECHO_LINES);
}

// A forged answer that does not echo what the request carried spends none of what the
// request opened; answers to a broadcast are still taken from a server that was polled
// on its own too.  A broadcast reaches whoever is on its network, which may use public
// addresses: its answers come from any address on its port, as many as it opened in all,
// and as many from each as a poll sent to it alone opens: one host answering it 512
// times leaves the other servers of the network their answers.
TEST_F(Intake, AForgedAnswerSpendsNothingAndABroadcastHearsAServerPolledAlone) {
    const netadr_t server{NA_IP, {192, 168, 1, 5}, 14666, 0};
    const netadr_t broadcast{NA_IP_ALT, {255, 255, 255, 255}, 14666, 0};
    auto ask = [&](const netadr_t &to, const char *text, uint32_t at) {
        NET_GateAsked(&to, reinterpret_cast<const byte *>(text), static_cast<int>(strlen(text) + 1), at);
    };
    auto count = [&](const std::vector<uint8_t> &d, int n, uint32_t at, const netadr_t &from) {
        int admitted = 0;
        for (int i = 0; i < n; i++) admitted += NET_GateAdmits(&from, d.data(), static_cast<int>(d.size()), at) ? 1 : 0;
        return admitted;
    };
    const uint32_t t = Base_Time() + 1000;
    ask(server, "poll 3001 900", t);
    EXPECT_EQ(count(Answer("serverinfo 3001 901 N"), 100, t, server), 0);
    EXPECT_EQ(count(Answer("serverinfo 3001 900 N"), 100, t, server), NET_GATE_POLL_ANSWERS);
    ask(broadcast, "poll 5000 950", t);
    const std::vector<uint8_t> lan = Answer("serverinfo 5000 950 N");
    EXPECT_EQ(count(lan, NET_GATE_BROADCAST_ANSWERS, t, server), NET_GATE_POLL_ANSWERS);
    const netadr_t otherPort{NA_IP, {198, 51, 100, 7}, 14667, 0};
    EXPECT_EQ(count(lan, 100, t, otherPort), 0) << "not the port the broadcast went to";
    int others = 0;  // public addresses, answering three times each
    for (int i = 0; i < NET_GATE_BROADCAST_ANSWERS; i++) {
        const netadr_t host{NA_IP, {198, 51, static_cast<uint8_t>(100 + i / 256), static_cast<uint8_t>(i)}, 14666, 0};
        const int admitted = count(lan, 3, t, host);
        EXPECT_LE(admitted, NET_GATE_POLL_ANSWERS) << i;
        others += admitted;
    }
    EXPECT_EQ(others, NET_GATE_BROADCAST_ANSWERS - NET_GATE_POLL_ANSWERS);
}

// An answer from the asked address but another port is no answer to the request, from
// whichever port it comes.
TEST_F(Intake, AnAnswerFromAnyOtherPortOfTheAskedAddressIsDropped) {
    const netadr_t server{NA_IP, {127, 0, 8, 5}, 5001, 0};
    const char poll[] = "poll 3000 7";
    const uint32_t t = Base_Time() + 1000;
    NET_GateAsked(&server, reinterpret_cast<const byte *>(poll), sizeof poll, t);
    const std::vector<uint8_t> answer = Answer("serverinfo 3000 7 N");
    int admitted = 0;
    for (uint16_t port = 1; port <= 5000; port++) {
        const netadr_t from{NA_IP, {127, 0, 8, 5}, port, 0};
        admitted += NET_GateAdmits(&from, answer.data(), static_cast<int>(answer.size()), t) ? 1 : 0;
    }
    EXPECT_EQ(admitted, 0);
    EXPECT_TRUE(NET_GateAdmits(&server, answer.data(), static_cast<int>(answer.size()), t)) << "the asked port's";
}

// A text as its sender prints it with format.
template <typename... Args> std::string Printed(const char *format, Args... args) {
    char text[NET_MAX_DATAGRAM];
    snprintf(text, sizeof text, format, args...);
    return text;
}

// Forged answers that do not echo the number their request carried spend nothing of
// what it opened, whatever the kind: the real answer still comes through after ten.
// Requests and answers are printed with the formats their senders use.
TEST_F(Intake, TenForgedAnswersLeaveTheRealOneItsPlace) {
    auto serverInfo = [](int first, int second) {
        return Printed(COM_OOB_SERVERINFO, first, second, "N", "Mere", "forge", "DM", 0, 8, "hollowmere", 110, 0, 3,
                       27960, "1");
    };
    const struct {
        std::string request, forged, real;
    } cases[] = {
        {Printed(COM_OOB_POLL, 3000, 7), serverInfo(3000, 8), serverInfo(3000, 7)},
        {Printed(COM_OOB_GETSERVERS, 5, 6, 0), Printed(COM_OOB_SERVER_LIST, 7) + " 127.0.0.9:5",
         Printed(COM_OOB_SERVER_LIST, 6) + " 127.0.0.9:5"},
        {Printed(COM_OOB_GET_MASTER_CHALLENGE, 77), Printed(COM_OOB_MASTER_CHALLENGE, 78, 5u),
         Printed(COM_OOB_MASTER_CHALLENGE, 77, 5u)},
        {Printed(COM_OOB_MASTER_VERSION_CHECK, 77), Printed(COM_OOB_MASTER_VERSION, 78, 110),
         Printed(COM_OOB_MASTER_VERSION, 77, 110)},
        {Printed(COM_OOB_CONNECT, 110, "x", "A", 0, 5, 0, 110), Printed(COM_OOB_DISCONNECT, 6, "Server full"),
         Printed(COM_OOB_DISCONNECT, 5, "Server full")},
    };
    const netadr_t server{NA_IP, {127, 0, 8, 6}, 5002, 0};
    const uint32_t t = Base_Time() + 1000;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.request);
        NET_GateClear();
        NET_GateAsked(&server, reinterpret_cast<const byte *>(c.request.c_str()), static_cast<int>(c.request.size() + 1),
                      t);
        const std::vector<uint8_t> forged = Answer(c.forged), real = Answer(c.real);
        int admitted = 0;
        for (int i = 0; i < 10; i++)
            admitted += NET_GateAdmits(&server, forged.data(), static_cast<int>(forged.size()), t) ? 1 : 0;
        EXPECT_EQ(admitted, 0);
        EXPECT_TRUE(NET_GateAdmits(&server, real.data(), static_cast<int>(real.size()), t));
    }
}

// An echo of the remote console spends one of what its rcon line opened for each line
// it carries, wherever its line breaks stand, so an echo of many lines cannot print
// more than the lines opened; a bound holds banList's answer of 10,000 bans.
TEST_F(Intake, AnEchoSpendsOneForEachLineItCarries) {
    static_assert(NET_GATE_ECHO_LINES >= 10002);
    const std::string breaks(99, '\n');
    struct Case {
        std::string echo;
        int lines;  // what the operator prints of it
    } const cases[] = {
        {"rcon_echo \"" + breaks + "\"", 100},
        {"rcon_echo a b c d e f g \"" + breaks + "\"", 100},  // words before the breaks
        {"rcon_echo \"a\" \"b\" c \"" + breaks + breaks + "\" x" + breaks, 199 + 99},
    };
    uint8_t port = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        const netadr_t server{NA_IP, {127, 0, 8, 3}, static_cast<uint16_t>(9 + port++), 0};
        const char rcon[] = "rcon x \"listVariables\"";
        NET_GateAsked(&server, reinterpret_cast<const byte *>(rcon), sizeof rcon, Base_Time());
        const std::vector<uint8_t> echo = Answer(c.echo);
        int admitted = 0;
        for (int i = 0; i < NET_GATE_ECHO_LINES; i++)
            admitted += NET_GateAdmits(&server, echo.data(), static_cast<int>(echo.size()), Base_Time()) ? 1 : 0;
        EXPECT_EQ(admitted, NET_GATE_ECHO_LINES / c.lines);
    }
}

// An operator's line that its address's bound drops is not lost without a word.
TEST_F(Intake, AnRConLineOverItsBoundIsSaid) {
    const netadr_t op{NA_IP, {127, 0, 8, 9}, 9, 0};
    const std::vector<uint8_t> line = OutOfBand("rcon x \"status\"");
    NET_GateLinesClear();  // nothing an earlier test dropped is left to tell
    const uint32_t t = Base_Time();
    hm_test::captured.prints.clear();
    int admitted = 0;
    for (int i = 0; i <= NET_GATE_BURST; i++)
        admitted += NET_GateAdmits(&op, line.data(), static_cast<int>(line.size()), t) ? 1 : 0;
    EXPECT_EQ(admitted, NET_GATE_BURST);
    EXPECT_EQ(hm_test::captured.prints,
              std::vector<std::string>{"rcon lines dropped unheard or refused unprinted: 1, the last from 127.0.8.9:9"});
    // A flood of them is told of once a second, with its count, even when it has stopped.
    hm_test::captured.prints.clear();
    for (int i = 0; i < 100; i++) NET_GateAdmits(&op, line.data(), static_cast<int>(line.size()), t);
    NET_GateRConFrame(t + NET_LINES_TELL_MSEC - 1);
    EXPECT_TRUE(hm_test::captured.prints.empty());
    NET_GateRConFrame(t + NET_LINES_TELL_MSEC);
    EXPECT_EQ(hm_test::captured.prints,
              std::vector<std::string>{"rcon lines dropped unheard or refused unprinted: 100, the last from 127.0.8.9:9"});
}

// A connect that carries the challenge made for its address proved the address: it is
// not charged with what the address sent that did not, and it has bounds of its own.
TEST_F(Intake, AConnectWithItsChallengeIsNotChargedWithUnprovedRequests) {
    const netadr_t a{NA_IP, {127, 0, 9, 1}, 9, 0};
    const std::string proved = "connect 110 x \"A\" 0 " + std::to_string(SV_Challenge(&a)) + " 0 110";
    const std::vector<uint8_t> good = OutOfBand(proved), wrong = OutOfBand("connect 110 x \"A\" 0 12345 0 110");
    const std::vector<uint8_t> request = OutOfBand("get_challenge");
    auto count = [&](const std::vector<uint8_t> &d, int n, uint32_t at) {
        int admitted = 0;
        for (int i = 0; i < n; i++) admitted += NET_GateAdmits(&a, d.data(), static_cast<int>(d.size()), at) ? 1 : 0;
        return admitted;
    };
    const uint32_t t = Base_Time() + 1000;
    EXPECT_EQ(count(request, 100, t) + count(wrong, 100, t), NET_GATE_BURST);
    EXPECT_EQ(count(good, 100, t), NET_GATE_BURST) << "a burst of its own";
    EXPECT_EQ(count(good, 100, t + NET_GATE_MSEC), 1);
    EXPECT_EQ(count(request, 100, t + NET_GATE_MSEC), 1) << "the proved spent none of the unproved";
    // Wrong connects from 2,000 addresses at one instant spend the bound of all of wrong
    // connects; a proved one still passes.
    for (int i = 0; i < 2000; i++) {
        const netadr_t from{NA_IP, {127, static_cast<uint8_t>(20 + i / 200), static_cast<uint8_t>(i % 200), 9}, 9, 0};
        NET_GateAdmits(&from, wrong.data(), static_cast<int>(wrong.size()), t + 10000);
    }
    const netadr_t b{NA_IP, {127, 0, 9, 2}, 9, 0};
    const std::vector<uint8_t> bGood =
        OutOfBand("connect 110 x \"B\" 0 " + std::to_string(SV_Challenge(&b)) + " 0 110");
    EXPECT_FALSE(NET_GateAdmits(&b, wrong.data(), static_cast<int>(wrong.size()), t + 10000));
    EXPECT_TRUE(NET_GateAdmits(&b, bGood.data(), static_cast<int>(bGood.size()), t + 10000));
}

// An address has its burst, then one per NET_GATE_MSEC.  Many addresses together draw
// no more than their kind's bound of all, which no other kind shares: polls over theirs
// leave get_challenge and rcon their own.  A get_challenge is held to no bound of all:
// its answer is barely larger than it; nor is rcon as it is read.  An answer sent elsewhere than to its sender
// draws on its destination's bucket.
TEST_F(Intake, RequestsAreBoundedPerAddressAndInAllByKind) {
    const std::vector<uint8_t> challenge = OutOfBand("get_challenge"), poll = OutOfBand("poll 1 2"),
                               rcon = OutOfBand("rcon x status");
    const uint32_t t = Base_Time() + 1000;
    auto count = [&](const std::vector<uint8_t> &d, uint32_t at, int requests, auto address) {
        int n = 0;
        for (int i = 0; i < requests; i++)
            n += NET_GateAdmits(address(i), d.data(), static_cast<int>(d.size()), at) ? 1 : 0;
        return n;
    };
    // A crowd of 1,000 addresses (127.<first + i / 200>.<i % 200>.7), each sending
    // `each` requests in turn: how many of each address's came through.
    auto crowd = [&](const std::vector<uint8_t> &d, uint32_t at, int first, int each) {
        std::vector<netadr_t> from(1000);
        for (size_t i = 0; i < from.size(); i++)
            from[i] = {NA_IP, {127, static_cast<uint8_t>(first + i / 200), static_cast<uint8_t>(i % 200), 7}, 9, 0};
        std::vector<int> admitted(from.size());
        for (int round = 0; round < each; round++)
            for (size_t i = 0; i < from.size(); i++)
                admitted[i] += NET_GateAdmits(&from[i], d.data(), static_cast<int>(d.size()), at) ? 1 : 0;
        return admitted;
    };
    netadr_t a{NA_IP, {127, 0, 5, 1}, 9, 0};
    auto one = [&](int) { return &a; };
    EXPECT_EQ(count(challenge, t, 100, one), NET_GATE_BURST);
    EXPECT_EQ(count(challenge, t + NET_GATE_MSEC - 1, 100, one), 0);
    EXPECT_EQ(count(challenge, t + NET_GATE_MSEC, 100, one), 1);
    EXPECT_EQ(count(poll, t + 100 * NET_GATE_MSEC, 100, one), NET_GATE_BURST);
    EXPECT_FALSE(NET_GateMaySendTo(&a, t + 100 * NET_GATE_MSEC));

    // 1,000 addresses poll over the bound of all of polls: they get that and no more.
    const uint32_t u = t + 200 * NET_GATE_MSEC;
    auto sum = [](const std::vector<int> &admitted) {
        int n = 0;
        for (const int k : admitted) n += k;
        return n;
    };
    EXPECT_EQ(sum(crowd(poll, u, 1, 3)), NET_GATE_ALL[GK_SERVERINFO].burst);
    netadr_t other{NA_IP, {127, 0, 0, 3}, 9, 0};
    EXPECT_EQ(count(poll, u, 1, [&](int) { return &other; }), 0) << "the polls' bound of all is spent";
    EXPECT_EQ(count(OutOfBand("master_poll"), u, 1, [&](int) { return &other; }), 0) << "master_poll draws on it too";
    EXPECT_EQ(count(rcon, u, 1, [&](int) { return &other; }), 1) << "the remote console's is not";
    // 1,000 others ask for challenges twenty times each, and 1,000 more send rcon lines
    // twenty times each: rcon lines have no bound of all as they are read (only a wrong
    // password is charged to one, once it was checked, so the right one from anywhere is
    // never crowded out).  No address gets more than its burst, whatever the key.  No
    // bound of all holds them: they get their bursts, but for what an overflowing set
    // costs the few addresses it pushes out (with 3,000 addresses in the table a set of
    // 8 overflows now and then under a random key, and a newcomer takes over a bucket
    // with what it has left); losing one in sixteen of the bursts would take hundreds.
    for (const auto &[kind, first] : {std::pair{&challenge, 101}, std::pair{&rcon, 201}}) {
        SCOPED_TRACE(first == 101 ? "get_challenge" : "rcon");
        const std::vector<int> admitted = crowd(*kind, u, first, 20);
        const int most = *std::max_element(admitted.begin(), admitted.end());
        EXPECT_LE(most, NET_GATE_BURST) << "an address's bound";
        const int bursts = static_cast<int>(admitted.size()) * NET_GATE_BURST;
        EXPECT_GE(sum(admitted), bursts - bursts / 16) << "no bound of all";
    }
    EXPECT_FALSE(NET_GateMaySendTo(&other, u)) << "the bound of all of polls";
    // The in-process loop-back is not bounded.
    const netadr_t local{NA_LOCAL, {}, 0, 0};
    EXPECT_EQ(count(poll, u, 10, [&](int) { return &local; }), 10);
}

// An address's bucket ages on the clock that never restarts: one that spent its burst
// early in a run of the engine clock has it again a whole run later, when the clock
// reads the same time once more.
TEST_F(Intake, AnAddressBucketRefillsAcrossTheClocksRestart) {
    const std::vector<uint8_t> request = OutOfBand("get_challenge");
    const netadr_t a{NA_IP, {127, 0, 5, 2}, 9, 0};
    const uint32_t early = BASE_CLOCK_START + 1000;
    auto admitted = [&] {
        int n = 0;
        for (int i = 0; i < 2 * NET_GATE_BURST; i++)
            n += NET_GateAdmits(&a, request.data(), static_cast<int>(request.size()), early) ? 1 : 0;
        return n;
    };
    const qbase_t kept = qbase;
    NET_GateClear();
    EXPECT_EQ(admitted(), NET_GATE_BURST);
    // The clock runs to its end and restarts.
    qbase.timeBase = static_cast<uint32_t>(Sys_Milliseconds()) - (BASE_CLOCK_WRAP - BASE_CLOCK_START);
    Base_RestartClock();
    EXPECT_EQ(admitted(), NET_GATE_BURST) << "a whole run of the clock later";
    qbase.timeBase = kept.timeBase;
    qbase.wrapCount = kept.wrapCount;
    qbase.wrapLength = kept.wrapLength;
    qbase.clockRestart = kept.clockRestart;
    qbase.clockCarried = kept.clockCarried;
}

// A newcomer to a set whose every way is taken takes over the fullest bucket: the one
// that has what a newcomer would have.  Every set full of idle buckets, then 128
// addresses spend their bursts: 20 newcomers still find full buckets.
TEST_F(Intake, ANewcomerTakesOverTheFullestBucketOfItsSet) {
    const std::vector<uint8_t> request = OutOfBand("get_challenge");
    auto admits = [&](uint8_t b, uint8_t c, uint8_t d, uint32_t at) {
        const netadr_t a{NA_IP, {10, b, c, d}, 9, 0};
        return NET_GateAdmits(&a, request.data(), static_cast<int>(request.size()), at);
    };
    const uint32_t t0 = Base_Time() + 1000;
    for (int i = 0; i < NET_GATE_SETS * NET_GATE_WAYS; i++)
        admits(1, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i & 255), t0);  // past the bound of all, still a bucket
    const uint32_t t1 = t0 + 10000;
    for (int i = 0; i < 128; i++)
        for (int k = 0; k < NET_GATE_BURST; k++) admits(2, 0, static_cast<uint8_t>(i), t1);
    int admitted = 0;
    for (int i = 0; i < 20; i++) admitted += admits(3, 0, static_cast<uint8_t>(i), t1 + 100) ? 1 : 0;
    EXPECT_EQ(admitted, 20);
}

// A wait on a quiet socket lasts its time, and sleeps it: an idle engine costs no CPU.
TEST_F(Intake, AQuietWaitLastsItsTime) {
    const waits_t w = WaitFor(200);
    EXPECT_EQ(w.early, 0) << w;
    EXPECT_LT(w.cpuNs, w.wallNs / 4) << w;
}

// The engine's socket swapped for a descriptor that poll finds readable at once and
// whose every read fails, as a pending socket error looks; mend() puts the socket back,
// and so does the end of the swap.
struct FailingSocket {
    const int socket = Sys_NetDescriptor();
    const int kept = dup(socket);
    FailingSocket() {
        const int failing = open("/dev/null", O_RDONLY);
        EXPECT_GE(kept, 0);
        EXPECT_GE(failing, 0);
        dup2(failing, socket);
        close(failing);
    }
    ~FailingSocket() {
        mend();
        close(kept);
    }
    void mend() const { dup2(kept, socket); }
};

// A read error that lasts ends no wait early and turns no wait into a busy loop; it is
// said at most once a second.
TEST_F(Intake, ALastingReadErrorEndsNoWaitEarlyAndIsSaidAtMostOnceASecond) {
    hm_test::captured.errors.clear();
    waits_t w;
    {
        const FailingSocket failing;
        w = WaitFor(1200);
    }
    EXPECT_EQ(w.early, 0) << w;
    EXPECT_LT(w.cpuNs, w.wallNs / 4) << w;
    int said = 0;
    for (const hm_test::errorRecord_t &e : hm_test::captured.errors) said += e.text.find("Sys_GetNetBatch") == 0 ? 1 : 0;
    EXPECT_GE(said, 1);
    EXPECT_LE(said, w.wallNs / 1000000000 + 1) << w;
}

// A read failure that passes (the socket swapped for a failing descriptor and back)
// costs the wait a round, not its rest: a datagram that came meanwhile is read within
// the same wait.
TEST_F(Intake, ADatagramQueuedAcrossABriefReadFailureIsReadWithinTheSameWait) {
    hm_test::UdpPeer peer("127.0.4.2");
    qbase.in.length = 0;
    {
        const FailingSocket failing;
        std::atomic<bool> waiting{false};
        std::thread mend([&] {
            while (!waiting) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            failing.mend();
            Send(peer, Datagram(5, "in band"));
        });
        waiting = true;
        NET_IntakeWait(3000);
        mend.join();
    }
    bool read = false;
    for (const admitted_t &a : Admitted()) read = read || (a.port == peer.port() && a.text == "in band");
    EXPECT_TRUE(read);
}

// A newcomer that takes over a bucket gets the credit left in it, filled to now, not a
// fresh burst: pushing buckets out gains a flood of new addresses nothing.  One set of
// two ways, both taken.
TEST(GateTable, ANewcomerTakesOverTheCreditLeftInTheBucketNotAFreshOne) {
    constexpr int64_t full = 1000;
    gateTable_t<1, 2> table{};
    const netadr_t a{NA_IP, {10, 9, 0, 1}, 9, 0}, b{NA_IP, {10, 9, 0, 2}, 9, 0}, newcomer{NA_IP, {10, 9, 0, 3}, 9, 0};
    Gate_AddressBucket(&table, &a, 0, full)->credit = 100;
    Gate_AddressBucket(&table, &b, 0, full)->credit = 300;
    const gateBucket_t *const taken = Gate_AddressBucket(&table, &newcomer, 50, full);
    EXPECT_EQ(taken->credit, 350) << "b's, the fullest, filled to now";
    EXPECT_EQ(memcmp(taken->ip, newcomer.ip, 4), 0);
    EXPECT_EQ(Gate_AddressBucket(&table, &a, 50, full)->credit, 150) << "a keeps its own";
}

// An empty datagram is read as one: it counts, it is dropped, and what comes behind it
// is read, however many empties come first.
TEST_F(Intake, EmptyDatagramsDoNotStopAPassesRead) {
    hm_test::UdpPeer peer("127.0.6.1");
    for (int i = 0; i < 3; i++) Send(peer, {});
    Send(peer, OutOfBand("get_challenge"));
    netDatagram_t batch[NET_INTAKE_BATCH];
    std::vector<int> lengths;
    for (int i = 0; i < 500 && lengths.size() < 4; i++) {
        const int n = Sys_GetNetBatch(batch, NET_INTAKE_BATCH);
        for (int k = 0; k < n; k++) lengths.push_back(batch[k].length);
        if (!n) usleep(1000);
    }
    EXPECT_EQ(lengths, (std::vector<int>{0, 0, 0, NET_HEADER_SIZE + 14}));

    // Empties over more than one batch, then a request: it is read, and it alone admitted.
    std::vector<std::vector<uint8_t>> ds(2 * NET_INTAKE_BATCH + 3);
    ds.push_back(OutOfBand("get_challenge"));
    const std::vector<admitted_t> got = SendAndRead(peer, ds, Base_Time());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, "get_challenge");
}

// A datagram longer than any is cut by the socket to the buffer; what is left could pass
// for a whole one (its header counts the bits up to the cut).  It is dropped.
TEST_F(Intake, ADatagramCutToTheBufferIsDropped) {
    hm_test::UdpPeer peer("127.0.6.2");
    std::string payload = "get_challenge";
    payload.resize(NET_MAX_PAYLOAD, '\0');
    std::vector<uint8_t> d = Datagram(NET_OOB_SEQUENCE, payload);
    ASSERT_EQ(static_cast<int>(d.size()), NET_MAX_DATAGRAM);
    EXPECT_EQ(SendAndRead(peer, {d}, Base_Time()).size(), 1u) << "whole, it is taken";
    d.resize(d.size() + 40, 'x');
    EXPECT_TRUE(SendAndRead(peer, {d}, Base_Time()).empty());
}

// A pass admits no more than the received ring and the event buffer hold; then it
// stops reading, and the rest waits in the socket for the next pass.
TEST_F(Intake, APassAdmitsWhatTheRingAndTheBufferHoldAndLeavesTheRest) {
    constexpr int ringRoom = NET_RECEIVE_SLOTS;
    // Whole datagrams beside the pass's own mouse and frame records and the end record.
    constexpr int record = IN_DATAGRAM_HEADER_SIZE + NET_MAX_DATAGRAM;
    constexpr int bufferRoom = (IN_BUFFER_SIZE - IN_END_SIZE - IN_MOUSE_SIZE - IN_FRAME_SIZE - 1) / record;
    const struct {
        int payload;  // bytes of each datagram's payload
        int room;
    } cases[] = {{8, ringRoom}, {NET_MAX_PAYLOAD, bufferRoom}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.payload);
        hm_test::UdpPeer peer("127.0.7.1");
        const std::string payload(static_cast<size_t>(c.payload), 'p'), markerPayload(payload.size(), 'm');
        const std::vector<uint8_t> d = Datagram(3, payload), marker = Datagram(3, markerPayload);
        // Passes read until a round's marker, of the datagrams' size, is in or the room is full.
        auto readRound = [&] {
            for (int i = 0; i < 2000 && !NET_IntakeFull(); i++) {
                NET_IntakeRead(Base_Time());
                const std::vector<admitted_t> all = Admitted();
                if (!all.empty() && all.back().text == markerPayload) return;
                usleep(1000);
            }
            if (!NET_IntakeFull()) ADD_FAILURE() << "the marker never came";
        };
        // In rounds the socket's default queue holds.
        int sent = 0;
        while (!NET_IntakeFull() && sent < c.room + 100) {
            for (int i = 0; i < 50; i++, sent++) Send(peer, d);
            Send(peer, marker);
            sent++;
            readRound();
        }
        EXPECT_EQ(static_cast<int>(Admitted().size()), c.room);
        EXPECT_TRUE(NET_IntakeIssued());
        qbase.in.length = 0;
        ASSERT_GT(sent, c.room);
        readRound();
        EXPECT_EQ(static_cast<int>(Admitted().size()), sent - c.room) << "the rest is read by the next passes";
        EXPECT_FALSE(NET_IntakeIssued());
        qbase.in.length = 0;
    }
}

}  // namespace
