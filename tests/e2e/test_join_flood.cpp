// A flood of challenge requests against the real engine: from one address, or spread
// over 200, it keeps no player out, and it draws no more answers than the server's
// bounds on answers outside a connection.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/gate.h"
#include "tests/e2e/engine_process.h"
#include "tests/e2e/udp_peer.h"

namespace {

using e2e::Deadline;
using e2e::Engine;
using e2e::TempDir;

// Sends get_challenge from sockets bound to each of the addresses in turn, a new qport
// each time, FLOOD_PER_MS a millisecond (as far as the machine keeps up), until
// stopped, for at most maxSeconds or maxSent requests; counts the requests and the
// answers that came back.  Faster floods only fill the kernel's queue of the server's
// socket, where the players' requests are lost before the server sees any.
constexpr int FLOOD_PER_MS = 50;
class Flood {
public:
    Flood(int port, const std::vector<std::string> &ips, double maxSeconds, long maxSent) {
        for (const std::string &ip : ips) {
            const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
            if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) bound_ = false;
            fds_.push_back(fd);
        }
        thread_ = std::thread([this, port, maxSeconds, maxSent] { run(port, maxSeconds, maxSent); });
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
    double seconds() const { return seconds_; }

private:
    void run(int port, double maxSeconds, long maxSent) {
        std::vector<uint8_t> d = e2e::OutOfBand("get_challenge");
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.2", &to.sin_addr);
        const auto start = std::chrono::steady_clock::now();
        const Deadline deadline(maxSeconds);
        uint16_t qport = 1;
        char answer[2048];
        size_t next = 0;
        for (long ms = 0; !stop_ && !deadline.passed() && sent_ < maxSent; ms++) {
            for (int i = 0; i < FLOOD_PER_MS; i++) {
                const int fd = fds_[next++ % fds_.size()];
                d[1] = static_cast<uint8_t>(qport), d[2] = static_cast<uint8_t>(qport >> 8);
                qport = static_cast<uint16_t>(qport % 65535 + 1);
                if (sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to) > 0) sent_++;
            }
            if (ms % 16 == 0)
                for (const int fd : fds_)
                    while (recv(fd, answer, sizeof answer, 0) > 0) answers_++;
            std::this_thread::sleep_until(start + std::chrono::milliseconds(ms + 1));
        }
        // What is still on its way is counted too.
        for (const Deadline drain(0.3); !drain.passed();)
            for (const int fd : fds_)
                while (recv(fd, answer, sizeof answer, 0) > 0) answers_++;
        seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    std::vector<int> fds_;
    bool bound_ = true;
    std::atomic<bool> stop_{false};
    std::atomic<long> sent_{0}, answers_{0};
    double seconds_ = 0;
    std::thread thread_;
};

// Reads what the engine prints for the given seconds, so that it never waits on a full pipe.
void ReadOn(Engine &engine, double seconds) { engine.waitFor(std::string(1, '\x01'), seconds); }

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
        while (!retry.passed() && challenge.empty()) {
            const std::string text = peer.receiveText();
            if (text.rfind("challenge ", 0) == 0) challenge = text.substr(10);
            ReadOn(engine, 0.001);
        }
        if (challenge.empty()) continue;
        ReadOn(engine, 0.15);
        peer.send(port, e2e::OutOfBand("connect 110 none \"" + name + "\" -1 " + challenge + " 0 110"));
        if (engine.waitFor(name + " connects to server", std::max(retry.left(), 0.1))) return attempts;
    }
    return 0;
}

TEST(JoinFlood, APlayerGetsInWhileChallengeRequestsFloodFromOneAddressOrFromMany) {
    std::vector<std::string> many;
    for (int i = 0; i < 200; i++) many.push_back("127.0." + std::to_string(10 + i / 100) + "." + std::to_string(1 + i % 100));
    struct row_t {
        const char *name;
        std::vector<std::string> ips;
    } const rows[] = {{"one address", {"127.0.0.5"}}, {"200 addresses", many}};
    for (const row_t &r : rows) {
        SCOPED_TRACE(r.name);
        TempDir dir;
        std::filesystem::copy(std::filesystem::path(HM_SOURCE_DIR) / "data", dir.path(),
                              std::filesystem::copy_options::recursive);
        // A frame cap of 20 a second: the loop sleeps 50 ms a frame, in which 2,500
        // requests of the flood arrive, and must still read the players' among them.
        Engine engine(dir.path(),
                      {"-dedicated", "+set", "sv_lanServer", "1", "+set", "base_maxFps", "20", "+set", "map", "forge"});
        ASSERT_TRUE(engine.waitFor("Server is up and running", 60)) << engine.output();
        const int port = e2e::EnginePort(engine);
        ASSERT_GT(port, 0) << engine.output();

        Flood flood(port, r.ips, 60, 3'000'000);
        ASSERT_TRUE(flood.bound());
        ReadOn(engine, 1);  // the flood under way
        int admitted = 0, attempts = 0;
        for (int i = 0; i < 5; i++) {
            const std::string ip = "127.0.0." + std::to_string(21 + i);
            const int took = JoinsAfterARoundTrip(engine, port, ip.c_str(), "Joiner" + std::to_string(i));
            admitted += took ? 1 : 0;
            attempts += took;
        }
        flood.stop();
        const double seconds = flood.seconds();
        const long addresses = static_cast<long>(r.ips.size());
        printf("flood from %s: %.0f requests/s for %.1f s, %.1f answers/s; %d of 5 players admitted, in %d attempts\n",
               r.name, flood.sent() / seconds, seconds, flood.answers() / seconds, admitted, attempts);
        EXPECT_GE(admitted, 4);
        // Each address has its burst and then one answer per NET_GATE_MSEC, and all
        // together no more than the bound of all.
        const double perAddress = NET_GATE_BURST + seconds * 1000.0 / NET_GATE_MSEC;
        EXPECT_LE(flood.answers(), static_cast<long>(addresses * perAddress) + 1);
        EXPECT_LE(flood.answers(), static_cast<long>(NET_GATE_ALL_BURST + seconds * 1000.0) + 1);
    }
}

}  // namespace
