// A flood of requests from outside a connection against the real engine, with the
// system's default socket queue: from one address, or spread over 200, it keeps no
// joining player out, draws no more answers than the bounds on such requests, hides no
// line about a player who proved its address, and leaves the players of a match their
// snapshots and their latency.  The bounds leave honest traffic through: a crowd
// joining from behind one address, retrying as the client does, all gets in and stays
// in.  A joiner whose retry crosses a challenge window's end is not refused what it
// sends once in.  A flood of wrong rcon passwords from many addresses keeps no
// operator's line out.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/gate.h"
#include "base/remote.h"
#include "client/cl_local.h"
#include "server/server.h"
#include "tests/e2e/client_match.h"
#include "tests/e2e/engine_process.h"
#include "tests/e2e/udp_peer.h"
#include "tests/e2e/wire_player.h"

namespace {

using e2e::Deadline;
using e2e::Engine;
using e2e::Input;
using e2e::Player;
using e2e::TempDir;

// Sends text out of band from sockets bound to each of the addresses in turn, a batch
// from each, a new qport for every datagram, perSecond spread over the milliseconds (as
// far as the machine keeps up), until stopped, for at most maxSeconds or maxSent
// requests; counts the requests and the answers that came back.
class Flood {
public:
    Flood(int port, const std::vector<std::string> &ips, const std::string &text, long perSecond, double maxSeconds,
          long maxSent) {
        for (const std::string &ip : ips) {
            const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
            if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) bound_ = false;
            fds_.push_back(fd);
        }
        thread_ = std::thread([=, this] { run(port, text, perSecond, maxSeconds, maxSent); });
    }
    ~Flood() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (const int fd : fds_) close(fd);
        fds_.clear();
    }
    bool bound() const { return bound_; }
    long sent() const { return sent_; }
    long answers() const { return answers_; }
    long answerBytes() const { return answerBytes_; }
    size_t requestBytes() const { return requestBytes_; }
    double seconds() const { return seconds_; }  // of sending

private:
    void run(int port, const std::string &text, long perSecond, double maxSeconds, long maxSent) {
        // A batch of datagrams goes in one call, from one address, each with its own qport.
        constexpr int batch = 64;
        std::vector<std::vector<uint8_t>> ds(batch, e2e::OutOfBand(text));
        requestBytes_ = ds[0].size();
        std::vector<iovec> parts(batch);
        std::vector<mmsghdr> headers(batch);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.2", &to.sin_addr);
        const auto start = std::chrono::steady_clock::now();
        const Deadline deadline(maxSeconds);
        uint16_t qport = 1;
        char answer[2048];
        size_t next = 0;
        long due = 0;  // datagrams the milliseconds so far asked for
        for (long ms = 0; !stop_ && !deadline.passed() && sent_ < maxSent; ms++) {
            const long now = (ms + 1) * perSecond / 1000;
            for (long left = now - due; left > 0;) {
                const int n = static_cast<int>(std::min<long>(left, batch));
                for (int i = 0; i < n; i++) {
                    ds[i][1] = static_cast<uint8_t>(qport), ds[i][2] = static_cast<uint8_t>(qport >> 8);
                    qport = static_cast<uint16_t>(qport % 65535 + 1);
                    parts[i] = {ds[i].data(), ds[i].size()};
                    headers[i] = {};
                    headers[i].msg_hdr.msg_name = &to;
                    headers[i].msg_hdr.msg_namelen = sizeof to;
                    headers[i].msg_hdr.msg_iov = &parts[i];
                    headers[i].msg_hdr.msg_iovlen = 1;
                }
                const int got = sendmmsg(fds_[next++ % fds_.size()], headers.data(), static_cast<unsigned>(n), 0);
                if (got > 0) sent_ += got;
                left -= n;
            }
            due = now;
            if (ms % 16 == 0)
                for (const int fd : fds_)
                    for (ssize_t got; (got = recv(fd, answer, sizeof answer, 0)) > 0;) answers_++, answerBytes_ += got;
            std::this_thread::sleep_until(start + std::chrono::milliseconds(ms + 1));
        }
        seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // What is still on its way is counted too.
        for (const Deadline drain(0.3); !drain.passed();)
            for (const int fd : fds_)
                for (ssize_t got; (got = recv(fd, answer, sizeof answer, 0)) > 0;) answers_++, answerBytes_ += got;
    }

    const std::string text_;
    std::vector<int> fds_;
    bool bound_ = true;
    std::atomic<bool> stop_{false};
    std::atomic<long> sent_{0}, answers_{0}, answerBytes_{0};
    size_t requestBytes_ = 0;
    double seconds_ = 0;
    std::thread thread_;
};

// Addresses a flood comes from, count of them, none of them a player's: 127.10.10.1 on.
std::vector<std::string> FloodAddresses(int count) {
    std::vector<std::string> ips;
    for (int i = 0; i < count; i++)
        ips.push_back("127." + std::to_string(10 + i / 40000) + "." + std::to_string(10 + i / 200 % 200) + "." +
                      std::to_string(1 + i % 200));
    return ips;
}

// Reads what the engine prints for the given seconds, so that it never waits on a full pipe.
void ReadOn(Engine &engine, double seconds) { engine.waitFor(std::string(1, '\x01'), seconds); }

// A package a client with nothing to say sends on its connection: the magic, the
// challenge its slot checks, a keep-alive; sequence is its pipe's next.
std::vector<uint8_t> KeepAlive(int32_t sequence, int32_t challenge) {
    std::string p;
    e2e::PutLong(p, e2e::CLIENT_MAGIC);
    e2e::PutLong(p, challenge);
    p.push_back(static_cast<char>(e2e::CL_KEEPALIVE));
    return e2e::Datagram(0x1E, 0x04, sequence, static_cast<int32_t>(8 * p.size()), p);
}

// Lines of what the engine printed that hold text.
int LinesWith(Engine &engine, const std::string &text) {
    int n = 0;
    for (const std::string &line : e2e::Lines(engine.output())) n += line.find(text) != std::string::npos;
    return n;
}

// A player from ip joins as the real client does: it asks for a challenge, and 150 ms
// (a round trip) after the answer connects with it; without an answer, or without
// being let in, it starts again after 2 s, for at most 10 s.  The attempts it took,
// 0 when it was not let in.
int JoinsAfterARoundTrip(Engine &engine, int port, const char *ip, const std::string &name) {
    e2e::Peer peer(ip);
    int attempts = 0;
    for (const Deadline giveUp(10); !giveUp.passed();) {
        attempts++;
        peer.send(port, e2e::OutOfBand("get_challenge"));
        const Deadline retry(2);
        std::string challenge;
        // The engine's output is read on all the while: a flood's lines must not fill
        // the pipe and hold the engine up.
        while (!retry.passed() && challenge.empty()) {
            const std::vector<uint8_t> d = peer.receive(1);
            const std::string text = d.size() > 16 ? std::string(d.begin() + 16, d.end()).c_str() : "";
            if (text.rfind("challenge ", 0) == 0) challenge = text.substr(10);
            ReadOn(engine, 0.01);
        }
        if (challenge.empty()) continue;
        ReadOn(engine, 0.15);
        peer.send(port, e2e::OutOfBand("connect 110 none \"" + name + "\" -1 " + challenge + " 0 110"));
        if (engine.waitFor(name + " connects to server", std::max(retry.left(), 0.1))) return attempts;
    }
    return 0;
}

// A client joining as the real one does (CL_ConnectToServer, CL_CheckServerConnection):
// it asks for a challenge and connects as soon as one comes; once CL_RETRY_INTERVAL ms
// passed since it last asked, it asks again and sends its connect again with the
// challenge it has; it gives up CL_CONNECT_TIMEOUT ms after it began without the
// server's first in-band datagram.  Stepped from one loop beside others, each from its
// own port.
class Joiner {
public:
    using Clock = std::chrono::steady_clock;
    Joiner(const char *ip, std::string name) : peer_(ip), name_(std::move(name)) {}
    void start(int port) {
        port_ = port;
        began_ = lastRetry_ = Clock::now();
        started_ = true;
        peer_.send(port_, e2e::OutOfBand("get_challenge"));
    }
    // Reads what came and retries, or gives up, when it is time.
    void step() {
        if (!started_ || done()) return;
        for (std::vector<uint8_t> d = peer_.receive(0); !d.empty() && !done(); d = peer_.receive(0)) {
            if (d.size() < 16) continue;
            if (e2e::GetLong(d, 4) != -1) {  // in band: the server took the connect
                in_ = true;
                inAt_ = Clock::now();
                return;
            }
            const std::string text(reinterpret_cast<const char *>(d.data()) + 16, d.size() - 16);
            if (text.rfind("challenge ", 0) == 0) {
                challenge_ = atol(text.c_str() + 10);
                connect();
            } else if (text.rfind("disconnect ", 0) == 0) {
                refusal_ = text.c_str();
            }
        }
        if (done()) return;
        if (Since(began_) > CL_CONNECT_TIMEOUT) {
            gaveUp_ = true;
        } else if (Since(lastRetry_) > CL_RETRY_INTERVAL) {
            lastRetry_ = Clock::now();
            peer_.send(port_, e2e::OutOfBand("get_challenge"));
            if (challenge_) connect();
        }
    }
    // Once in, sends a keep-alive with the challenge it holds, as a client sends its
    // packages, and takes what came.
    void keepAlive() {
        if (!in_) return;
        peer_.send(port_, KeepAlive(++sequence_, static_cast<int32_t>(challenge_)));
        while (!peer_.receive(0).empty()) {
        }
    }
    bool done() const { return in() || gaveUp_ || !refusal_.empty(); }
    bool in() const { return in_; }
    // When the server's first in-band datagram came.
    Clock::time_point inAt() const { return inAt_; }
    const std::string &refusal() const { return refusal_; }

private:
    static double Since(Clock::time_point t) {
        return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    }
    void connect() {
        const std::string challenge = std::to_string(challenge_);
        peer_.send(port_, e2e::OutOfBand("connect 110 none \"" + name_ + "\" -1 " + challenge + " 0 110"));
    }

    e2e::Peer peer_;
    const std::string name_;
    int port_ = 0;
    bool started_ = false, in_ = false, gaveUp_ = false;
    long challenge_ = 0;
    int32_t sequence_ = 0;
    std::string refusal_;
    Clock::time_point began_, lastRetry_, inAt_;
};

// Twelve players behind one address, and then sixteen (a whole server), start joining
// 150 ms apart, each from its own port, with the client's own handshake and retries: on
// the loop-back, which the slot rule leaves unlimited, and from another address with the
// limit per address lifted.  A server of 16 slots takes every one of them before its
// client gives up.
TEST(JoinFlood, ACrowdBehindOneAddressAllGetsIn) {
    constexpr auto APART = std::chrono::milliseconds(150);
    const std::vector<std::string> lifted = {"+set", "sv_maxPlayersPerIp", "0"};
    struct row_t {
        const char *ip;
        std::vector<std::string> settings;
        int crowd;
    } const rows[] = {{"127.0.0.1", {}, 12}, {"127.0.0.7", lifted, 12}, {"127.0.0.1", {}, 16}, {"127.0.0.7", lifted, 16}};
    for (const row_t &r : rows) {
        SCOPED_TRACE(r.ip);
        TempDir dir;
        e2e::CopyData(dir);
        std::vector<std::string> args = {"-dedicated", "+set", "sv_lanServer", "1"};
        args.insert(args.end(), r.settings.begin(), r.settings.end());
        args.insert(args.end(), {"+set", "map", "forge"});
        Engine engine(dir.path(), args);
        ASSERT_TRUE(engine.waitFor("Server is up and running", 60)) << engine.output();
        const int port = e2e::EnginePort(engine);
        ASSERT_GT(port, 0) << engine.output();
        engine.send("sv_maxPlayers\n");
        ASSERT_TRUE(engine.waitFor("sv_maxPlayers = \"16\"", 10)) << engine.output();

        std::vector<std::unique_ptr<Joiner>> crowd;
        for (int i = 0; i < r.crowd; i++) crowd.push_back(std::make_unique<Joiner>(r.ip, "Crowd" + std::to_string(i)));
        const auto begin = std::chrono::steady_clock::now();
        // The clients' own deadlines end the loop; the test's is only a backstop.
        int started = 0;
        for (const Deadline backstop(60); !backstop.passed();) {
            while (started < r.crowd && std::chrono::steady_clock::now() >= begin + started * APART)
                crowd[started++]->start(port);
            bool all = started == r.crowd;
            for (auto &j : crowd) {
                j->step();
                all = all && j->done();
            }
            if (all) break;
            ReadOn(engine, 0.002);  // the engine's output is read on, and the loop paces itself
        }
        int in = 0, refused = 0;
        double last = 0;
        for (const auto &j : crowd) {
            in += j->in();
            refused += !j->refusal().empty();
            if (j->in()) last = std::max(last, std::chrono::duration<double>(j->inAt() - begin).count());
        }
        printf("%d players from %s, %.2f s apart: %d of %d in, the last %.1f s after the first began; %d gave up, "
               "%d refused\n",
               r.crowd, r.ip, std::chrono::duration<double>(APART).count(), in, r.crowd, last, r.crowd - in - refused,
               refused);
        EXPECT_EQ(in, r.crowd);
    }
}

// A dedicated server on forge with a frame cap of 20 a second: the loop sleeps 50 ms a
// frame, in which thousands of requests of a flood arrive, and must still read the
// players' among them, with the system's default socket queue.
struct CappedServer {
    TempDir dir;
    std::unique_ptr<Engine> engine;
    int port = 0;
    CappedServer() {
        std::filesystem::copy(std::filesystem::path(HM_SOURCE_DIR) / "data", dir.path(),
                              std::filesystem::copy_options::recursive);
        engine = std::make_unique<Engine>(
            dir.path(), std::vector<std::string>{"-dedicated", "+set", "sv_lanServer", "1", "+set", "base_maxFps", "20",
                                                 "+set", "map", "forge"});
    }
    bool Up() {
        if (!engine->waitFor("Server is up and running", 60)) return false;
        port = e2e::EnginePort(*engine);
        return port > 0;
    }
};

// A socket for each flooding address: thousands of them need more descriptors than a
// shell's usual 1,024.
bool EnoughDescriptors(size_t count) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    const rlim_t want = count + 512;
    if (limit.rlim_cur >= want) return true;
    if (limit.rlim_max < want) return false;
    limit.rlim_cur = want;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

TEST(JoinFlood, APlayerGetsInWhileRequestsFloodFromOneAddressOrFromMany) {
    const std::vector<std::string> one = {"127.0.0.5"}, two00 = FloodAddresses(200), thousand = FloodAddresses(1000),
                                   many = FloodAddresses(5000);
    const std::string wrongConnect = "connect 110 none \"Flood\" -1 12345 0 110";
    struct row_t {
        const char *name;
        const std::vector<std::string> &ips;
        const std::string text;
        int perMs;
        gateKind_t kind;
        int answersEach;  // datagrams that answer one request
    } const rows[] = {
        {"get_challenge from one address", one, "get_challenge", 50, GK_CHALLENGE, 1},
        {"get_challenge from 200 addresses", two00, "get_challenge", 50, GK_CHALLENGE, 1},
        {"get_challenge from 1,000 addresses", thousand, "get_challenge", 50, GK_CHALLENGE, 1},
        {"get_challenge from 5,000 addresses", many, "get_challenge", 50, GK_CHALLENGE, 1},
        {"poll from 1,000 addresses", thousand, "poll 1 2", 50, GK_SERVERINFO, 2},
        {"connect with a wrong challenge from one address", one, wrongConnect, 100, GK_CONNECT, 0},
        {"connect with a wrong challenge from 200 addresses", two00, wrongConnect, 100, GK_CONNECT, 0},
    };
    ASSERT_TRUE(EnoughDescriptors(many.size()));
    for (const row_t &r : rows) {
        SCOPED_TRACE(r.name);
        CappedServer server;
        ASSERT_TRUE(server.Up()) << server.engine->output();
        Engine &engine = *server.engine;
        Flood flood(server.port, r.ips, r.text, r.perMs * 1000L, 60, 3'000'000);
        ASSERT_TRUE(flood.bound());
        ReadOn(engine, 1);  // the flood under way
        int admitted = 0, attempts = 0;
        for (int i = 0; i < 5; i++) {
            const std::string ip = "127.0.0." + std::to_string(21 + i);
            const int took = JoinsAfterARoundTrip(engine, server.port, ip.c_str(), "Joiner" + std::to_string(i));
            admitted += took ? 1 : 0;
            attempts += took;
        }
        flood.stop();
        const double seconds = flood.seconds();
        const double addresses = static_cast<double>(r.ips.size());
        printf("%s: %.0f requests/s for %.1f s, %.1f answers/s, %.2f bytes back per byte received; %d of 5 players "
               "admitted, in %d attempts\n",
               r.name, flood.sent() / seconds, seconds, flood.answers() / seconds,
               static_cast<double>(flood.answerBytes()) / (static_cast<double>(flood.sent()) * flood.requestBytes()),
               admitted, attempts);
        EXPECT_EQ(admitted, 5);
        // Each address has its burst and then one request per NET_GATE_MSEC; all together
        // no more than the kind's bound of all, where it has one (a get_challenge has
        // none: its answer is barely larger than the request).
        const double perAddress = NET_GATE_BURST + seconds * 1000.0 / NET_GATE_MSEC;
        const gateBound_t all = NET_GATE_ALL[r.kind];
        const double inAll = all.perSecond ? all.burst + seconds * all.perSecond : addresses * perAddress;
        EXPECT_LE(flood.answers(), static_cast<long>(r.answersEach * std::min(addresses * perAddress, inAll)) + 1);
    }
}

// A group of four behind one address joins together, each as the client does, while
// polls flood in from 1,000 addresses; once in, each sends its packages with the
// challenge it holds, past the server's time-out for a silent client.  Every one gets
// in, and none is dropped, wherever the challenge windows' ends fell.
TEST(JoinFlood, AGroupBehindOneAddressJoinsAndStaysInDuringAPollFlood) {
    const std::vector<std::string> thousand = FloodAddresses(1000);
    ASSERT_TRUE(EnoughDescriptors(thousand.size()));
    CappedServer server;
    ASSERT_TRUE(server.Up()) << server.engine->output();
    Engine &engine = *server.engine;
    Flood flood(server.port, thousand, "poll 1 2", 50'000, 60, 3'000'000);
    ASSERT_TRUE(flood.bound());
    ReadOn(engine, 1);  // the flood under way
    constexpr int GROUP = 4;
    std::vector<std::unique_ptr<Joiner>> group;
    for (int i = 0; i < GROUP; i++) group.push_back(std::make_unique<Joiner>("127.0.0.1", "Group" + std::to_string(i)));
    const auto begin = std::chrono::steady_clock::now();
    const double playSeconds = SV_TIMEOUT_MSEC / 1000.0 + 3;
    int started = 0;
    auto nextPackage = begin;
    std::optional<Deadline> play;
    for (const Deadline backstop(60); !backstop.passed() && !(play && play->passed());) {
        while (started < GROUP && std::chrono::steady_clock::now() >= begin + started * std::chrono::milliseconds(150))
            group[started++]->start(server.port);
        bool all = started == GROUP;
        for (auto &j : group) {
            j->step();
            all = all && j->done();
        }
        if (std::chrono::steady_clock::now() >= nextPackage) {
            nextPackage += std::chrono::milliseconds(100);
            for (auto &j : group) j->keepAlive();
        }
        if (all && !play) play.emplace(playSeconds);
        ReadOn(engine, 0.002);
    }
    flood.stop();
    int in = 0;
    for (const auto &j : group) in += j->in();
    const int dropped = LinesWith(engine, "(Timeout)");
    printf("a group of %d from one address under %.0f polls/s from 1,000 addresses: %d in, %d dropped for silence "
           "after %.0f s\n",
           GROUP, flood.sent() / flood.seconds(), in, dropped, playSeconds);
    EXPECT_EQ(in, GROUP);
    EXPECT_EQ(dropped, 0);
}

// Command-to-snapshot latencies (ms) and snapshots a second of players in a match.
struct Leg {
    std::vector<double> latencies;
    double snapshotsPerSecond = 0;
    double Quantile(double q) const {
        if (latencies.empty()) return INFINITY;
        std::vector<double> sorted = latencies;
        std::sort(sorted.begin(), sorted.end());
        return sorted[static_cast<size_t>(q * static_cast<double>(sorted.size() - 1))];
    }
};

// The players send a command each in turn, each reading what came for a millisecond,
// for the given seconds: how long each command took to show in a snapshot (the server
// ran it), and the snapshots that came a second per player.
Leg Play(std::vector<std::unique_ptr<Player>> &players, double seconds) {
    using Clock = std::chrono::steady_clock;
    std::vector<std::map<uint32_t, Clock::time_point>> sentAt(players.size());
    int snapshotsBefore = 0;
    for (const auto &p : players) snapshotsBefore += p->snapshots();
    Leg leg;
    const auto start = Clock::now();
    for (const Deadline end(seconds); !end.passed();) {
        for (size_t i = 0; i < players.size(); i++) {
            Player &p = *players[i];
            const auto at = Clock::now();
            p.command(Input{}, 1);
            sentAt[i][p.sent()] = at;
            const auto now = Clock::now();
            auto &pending = sentAt[i];
            for (auto it = pending.begin(); it != pending.end() && static_cast<int32_t>(it->first) <= p.executed();
                 it = pending.erase(it))
                leg.latencies.push_back(std::chrono::duration<double, std::milli>(now - it->second).count());
        }
    }
    int snapshots = -snapshotsBefore;
    for (const auto &p : players) snapshots += p->snapshots();
    const double spent = std::chrono::duration<double>(Clock::now() - start).count();
    leg.snapshotsPerSecond = snapshots / spent / static_cast<double>(players.size());
    return leg;
}

// Four players in a match go on as before while 200,000 requests a second flood in from
// one address: their commands show in snapshots about as soon, and the snapshots keep
// coming.  The quiet and the flooded leg run in the same test, one after the other, so
// a busy machine slows both.
TEST(JoinFlood, PlayersInAMatchKeepTheirSnapshotsAndLatencyUnderAFlood) {
    CappedServer server;
    ASSERT_TRUE(server.Up()) << server.engine->output();
    Engine &engine = *server.engine;
    std::vector<std::unique_ptr<Player>> players;
    for (int i = 0; i < 4; i++) {
        const std::string ip = "127.0.0." + std::to_string(31 + i), name = "Player" + std::to_string(i);
        players.push_back(std::make_unique<Player>(engine, server.port, name, ip.c_str()));
        ASSERT_TRUE(players.back()->joined() && engine.waitFor(name + " connects to server", 10)) << engine.output();
    }
    // Into the match, and until every player has its world and its snapshots.
    Input join;
    join.buttons = e2e::JOIN_BLUE;
    for (const Deadline settle(0.5); !settle.passed();)
        for (auto &p : players) p->command(join, 1);
    Play(players, 2);
    for (auto &p : players) ASSERT_TRUE(p->hasChecksum()) << engine.output();

    const Leg quiet = Play(players, 4);
    Flood flood(server.port, {"127.0.0.5"}, "get_challenge", 200'000, 60, 10'000'000);
    ASSERT_TRUE(flood.bound());
    Play(players, 0.5);  // the flood under way
    const Leg flooded = Play(players, 4);
    flood.stop();
    printf("quiet: median %.1f ms, p95 %.1f ms, %.1f snapshots/s; under %.0f requests/s: median %.1f ms, p95 %.1f ms, "
           "%.1f snapshots/s\n",
           quiet.Quantile(0.5), quiet.Quantile(0.95), quiet.snapshotsPerSecond, flood.sent() / flood.seconds(),
           flooded.Quantile(0.5), flooded.Quantile(0.95), flooded.snapshotsPerSecond);
    // Read as it arrives, the flood leaves the median where it was (a busy machine
    // moves both legs); a flood that waits in the socket's queue with the players'
    // commands, or pushes them out of it, delays them by frames.
    EXPECT_LE(flooded.Quantile(0.5), 2 * quiet.Quantile(0.5));
    EXPECT_GE(flooded.snapshotsPerSecond, quiet.snapshotsPerSecond / 2);
}

// Connects with a wrong challenge, from one address or from 200, for 3 s: the console
// shows each address's burst of refusals and then one a second, no more than the bound
// of all, and once a second a count of the rest.  Whatever the intake lets through, the
// lines stay few.
TEST(JoinFlood, WrongChallengeConnectsPrintFewLinesFromOneAddressOrFromMany) {
    const std::vector<std::string> many = FloodAddresses(200);
    struct row_t {
        const char *name;
        std::vector<std::string> ips;
        int burst, perSecond;  // the bound that holds for the row
    } const rows[] = {{"one address", {"127.0.0.5"}, NET_LINES_BURST, NET_LINES_PER_SECOND},
                      {"200 addresses", many, NET_LINES_ALL_BURST, NET_LINES_ALL_PER_SECOND}};
    for (const row_t &r : rows) {
        SCOPED_TRACE(r.name);
        TempDir dir;
        e2e::CopyData(dir);
        Engine engine(dir.path(), {"-dedicated", "+set", "sv_lanServer", "1", "+set", "map", "forge"});
        ASSERT_TRUE(engine.waitFor("Server is up and running", 60)) << engine.output();
        const int port = e2e::EnginePort(engine);
        ASSERT_GT(port, 0) << engine.output();

        const size_t before = engine.output().size();
        const auto start = std::chrono::steady_clock::now();
        Flood flood(port, r.ips, "connect 110 none \"Flo\" -1 12345 0 110", 50'000, 3, 3'000'000);
        ASSERT_TRUE(flood.bound());
        ReadOn(engine, 3.5);
        flood.stop();
        ReadOn(engine, 1.2);  // the last count, told a second after its first line
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        int refusals = 0, tellings = 0;
        for (const std::string &line : e2e::Lines(engine.output().substr(before))) {
            refusals += line.find("tries to connect with unknown challenge num") != std::string::npos;
            tellings += line.find("caused by remote senders were not printed") != std::string::npos;
        }
        printf("wrong-challenge connects from %s: %.0f sent/s for %.1f s; %.1f refusal lines/s, %d tellings\n",
               r.name, flood.sent() / flood.seconds(), flood.seconds(), refusals / seconds, tellings);
        EXPECT_GE(refusals, 1);
        EXPECT_LE(refusals, r.burst + static_cast<int>(seconds * r.perSecond) + 1);
        EXPECT_LE(tellings, static_cast<int>(seconds * 1000 / NET_LINES_TELL_MSEC) + 1);
    }
}

// While wrong-challenge connects flood in from 200 addresses at 5 a second each (their
// lines more than the bound of all lets through), a banned player and one with a bad
// password join with the challenge made for their address: the console says why each
// is refused.  Lines about senders that proved their address are not hidden by the
// lines of those that did not.
TEST(JoinFlood, RefusalsOfPlayersWhoProvedTheirAddressArePrintedDuringAFlood) {
    const std::vector<std::string> many = FloodAddresses(200);
    TempDir dir;
    e2e::CopyData(dir);
    Engine engine(dir.path(), {"-dedicated", "+set", "sv_lanServer", "1", "+set", "sv_password", "tidewell", "+set",
                               "map", "forge"});
    ASSERT_TRUE(engine.waitFor("Server is up and running", 60)) << engine.output();
    const int port = e2e::EnginePort(engine);
    ASSERT_GT(port, 0) << engine.output();
    engine.send("banIp 127.0.0.40\nbanList\n");
    ASSERT_TRUE(engine.waitFor("1 bans\n", 10)) << engine.output();

    const size_t before = engine.output().size();
    const auto start = std::chrono::steady_clock::now();
    Flood flood(port, many, "connect 110 none \"Flo\" -1 12345 0 110", 1'000, 60, 3'000'000);
    ASSERT_TRUE(flood.bound());
    // Every flooding address has spent its own burst of lines, and all of them the
    // burst of all.
    ReadOn(engine, 1.0 + NET_LINES_BURST / 5.0);
    const struct {
        const char *ip, *name, *line;
    } refused[] = {{"127.0.0.40", "Banned", "tries to connect but is IP banned"},
                   {"127.0.0.41", "Guesser", "tries to connect with bad password"}};
    int shown = 0;
    for (const auto &r : refused) {
        e2e::Peer peer(r.ip);
        ASSERT_TRUE(e2e::Join(peer, port, r.name).has_value()) << r.name << " had no challenge";
        // The line, when it is printed, comes before the refusal is sent; none of the
        // flood's connects gets as far as a ban or a password.
        const bool printed = engine.waitFor(std::string(r.name) + " (" + r.ip + ":", 5) && engine.waitFor(r.line, 1);
        EXPECT_TRUE(printed) << r.name << " " << r.line;
        shown += printed;
    }
    ReadOn(engine, 1);
    flood.stop();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int floodLines = 0;
    for (const std::string &line : e2e::Lines(engine.output().substr(before)))
        floodLines += line.find("tries to connect with unknown challenge num") != std::string::npos;
    printf("under %.0f wrong-challenge connects/s from 200 addresses: %d of 2 refusals of proved players printed; "
           "%.1f flood lines/s\n",
           flood.sent() / flood.seconds(), shown, floodLines / seconds);
}

// The answer to a get_challenge from peer, as the client takes it (the first "challenge"
// text that comes, whatever else came before it), 0 when none came within 2 s.
long ChallengeAnswer(Engine &engine, e2e::Peer &peer, int port) {
    peer.send(port, e2e::OutOfBand("get_challenge"));
    for (const Deadline deadline(2); !deadline.passed();) {
        const std::vector<uint8_t> d = peer.receive(10);
        const std::string text = d.size() > 16 ? std::string(d.begin() + 16, d.end()).c_str() : "";
        if (text.rfind("challenge ", 0) == 0) return atol(text.c_str() + 10);
        ReadOn(engine, 0.001);
    }
    return 0;
}

// Challenges are made per window of game time.  Two joiners meet a window's end: Early,
// whose connect made its slot before the end and whose retry (the server's first datagram
// was late) asks again after it; and Late, whose first connect was lost before the end
// and whose retry after it makes the slot with the challenge it had.  Each takes the
// answer to its retry, as the client does, and the connect carrying that one is lost.
// The server takes the packages both send with the challenge they hold, and keeps them
// past its time-out.
TEST(JoinHandshake, JoinersWhoseRetryCrossedAChallengeWindowsEndStayIn) {
    TempDir dir;
    e2e::CopyData(dir);
    Engine engine(dir.path(), {"-dedicated", "-developer", "+set", "sv_lanServer", "1", "+set", "map", "forge"});
    ASSERT_TRUE(engine.waitFor("Server is up and running", 60)) << engine.output();
    const int port = e2e::EnginePort(engine);
    ASSERT_GT(port, 0) << engine.output();
    // A window's end shows as the watcher's own challenge changing; it asks five times a
    // second, within its address's bound.
    e2e::Peer watcher("127.0.0.43");
    auto nextWindow = [&] {
        const long before = ChallengeAnswer(engine, watcher, port);
        for (const Deadline deadline(2.0 * SV_CHALLENGE_WINDOW_MSEC / 1000); !deadline.passed();) {
            ReadOn(engine, 0.2);
            if (ChallengeAnswer(engine, watcher, port) != before) return true;
        }
        return false;
    };
    auto connect = [&](e2e::Peer &peer, const char *name, long challenge) {
        peer.send(port, e2e::OutOfBand("connect 110 none \"" + std::string(name) + "\" -1 " +
                                       std::to_string(challenge) + " 0 110"));
    };
    e2e::Peer early("127.0.0.41"), late("127.0.0.42");
    ASSERT_TRUE(nextWindow()) << engine.output();
    const long earlyFirst = ChallengeAnswer(engine, early, port);
    connect(early, "Early", earlyFirst);
    ASSERT_TRUE(engine.waitFor("Early connects to server", 5)) << engine.output();
    const long lateFirst = ChallengeAnswer(engine, late, port);
    ASSERT_NE(lateFirst, 0);

    ASSERT_TRUE(nextWindow()) << engine.output();
    // The retries: a get_challenge, and the connect again with the challenge held.
    const long earlyHolds = ChallengeAnswer(engine, early, port);
    connect(early, "Early", earlyFirst);
    const long lateHolds = ChallengeAnswer(engine, late, port);
    connect(late, "Late", lateFirst);
    ASSERT_TRUE(engine.waitFor("Late connects to server", 5)) << engine.output();
    ASSERT_NE(lateHolds, lateFirst) << "the retry came in the window after";

    // Both play, ten packages a second, for longer than the server waits for a silent client.
    const double seconds = SV_TIMEOUT_MSEC / 1000.0 + 5;
    int32_t sequence = 0;
    for (const Deadline play(seconds); !play.passed();) {
        sequence++;
        early.send(port, KeepAlive(sequence, static_cast<int32_t>(earlyHolds)));
        late.send(port, KeepAlive(sequence, static_cast<int32_t>(lateHolds)));
        for (e2e::Peer *peer : {&early, &late})
            while (!peer->receive(0).empty()) {
            }
        ReadOn(engine, 0.1);
    }
    const int timedOut = LinesWith(engine, "(Timeout)");
    const int refusedEarly = LinesWith(engine, "Bad challenge num from 127.0.0.41");
    const int refusedLate = LinesWith(engine, "Bad challenge num from 127.0.0.42");
    printf("across a window's end: Early was answered %s challenge; %d packages each in %.0f s, refusals printed "
           "%d (Early) and %d (Late), %d dropped for silence\n",
           earlyHolds == earlyFirst ? "its slot's" : "a newer", sequence, seconds, refusedEarly, refusedLate, timedOut);
    EXPECT_EQ(earlyHolds, earlyFirst) << "a retry from the address and port of a slot gets the slot's challenge";
    EXPECT_EQ(refusedEarly + refusedLate, 0);
    EXPECT_EQ(timedOut, 0) << engine.output();
}

// Forged rcon lines with a wrong password, 100 a second from 10 addresses and 1,000 a
// second from 100, while an operator's engine sends 40 lines at its own pace: every
// line of the operator's runs, the flood gets no answer, and the server prints of it
// no more than the bound of all refusals and a line a second saying how many more.
TEST(JoinFlood, AFloodOfWrongRConPasswordsKeepsNoOperatorLineOut) {
    const std::vector<std::string> hundred = FloodAddresses(100);
    ASSERT_TRUE(EnoughDescriptors(hundred.size()));
    const std::vector<std::string> ten(hundred.begin(), hundred.begin() + 10);
    TempDir serverDir, operatorDir;
    Engine server(serverDir.path(), {"-dedicated", "+set", "base_rcon", "1", "+set", "base_rconPassword",
                                     "river stone"});
    Engine op(operatorDir.path(), {"-dedicated", "-safe", "+set", "base_rconPassword", "river stone"});
    const int port = e2e::EnginePort(server);
    ASSERT_GT(port, 0) << server.output();
    ASSERT_TRUE(op.waitFor("Base_Init Done")) << op.output();
    const char guessed[] = "guess";
    const std::string guess = "rcon " + std::string(Com_MD52String(Com_GetMD5(nullptr, guessed, 5))) + " \"quit\"";
    const struct {
        const char *name;
        const std::vector<std::string> &ips;
        long perSecond;
    } rows[] = {{"100 a second from 10 addresses", ten, 100}, {"1,000 a second from 100 addresses", hundred, 1000}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        const std::string mark = "fl" + std::to_string(r.perSecond) + "x";
        const size_t from = server.output().size();
        Flood flood(port, r.ips, guess, r.perSecond, 60, 3'000'000);
        ASSERT_TRUE(flood.bound());
        e2e::WaitAfter(server, "\x01", from, 1, &op);  // the flood under way
        const size_t during = server.output().size();
        std::string lines;
        for (int i = 0; i < 40; i++)
            lines += "rconIp localhost:" + std::to_string(port) + " alias " + mark + std::to_string(i) + " ran\n";
        op.send(lines);
        // Forty lines at the operator's pace take ten seconds; the last of them, or a generous wait.
        e2e::WaitAfter(server, "\"alias " + mark + "39 ran\"", during, 40, &op);
        const size_t ended = server.output().size();
        flood.stop();
        const double seconds = flood.seconds();
        const std::string shown = e2e::Plain(server.output().substr(during, ended - during));
        int ran = 0;
        for (int i = 0; i < 40; i++) ran += shown.find("\"alias " + mark + std::to_string(i) + " ran\"") != std::string::npos;
        int printed = 0, refusals = 0;
        for (const std::string &line : e2e::Lines(server.output().substr(from, ended - from))) {
            printed++;
            refusals += line.find("sends rcon package, but bad password") != std::string::npos;
        }
        const double floodSeconds = seconds;
        printf("rcon flood of %s (%.0f a second sent for %.1f s): %d of 40 operator lines run; the server printed "
               "%.1f lines a second (%d refusals in all)\n",
               r.name, flood.sent() / floodSeconds, floodSeconds, ran, printed / floodSeconds, refusals);
        EXPECT_EQ(ran, 40) << shown;
        EXPECT_EQ(flood.answers(), 0);
        // The burst of refusals, ten a second, and a second's margin for the engine's clock.
        EXPECT_LE(refusals, RCON_ALL_BURST + static_cast<int>((floodSeconds + 1) * 1000 / RCON_ALL_WAIT_MSEC));
        // Those, the forty lines shown, a line a second of the rest counted, and as much again.
        EXPECT_LE(printed, 2 * (RCON_ALL_BURST + 40 + static_cast<int>((floodSeconds + 1) * (1000 / RCON_ALL_WAIT_MSEC + 1))));
        ReadOn(server, 1.5);  // the bounds refill before the next row
    }
    for (Engine *e : {&server, &op}) {
        e->send("quit\n");
        EXPECT_EQ(e->finish(), 0) << e->output();
    }
}

}  // namespace
