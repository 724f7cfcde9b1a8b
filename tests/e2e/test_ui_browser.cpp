// The interface's server browser in the test build with the headless renderer, against
// dedicated servers of the shipped engine: the public list from the stand-in master,
// the favourites kept in config.cfg across a restart, and the LAN query; and the
// master's whole list of 1,024 servers, and several servers on one host.  Each test
// runs in a network of its own (loop-back only), so nothing it sends leaves the machine.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/engine_process.h"
#include "tests/e2e/master_process.h"
#include "tests/e2e/udp_peer.h"
#include "tests/support/private_net.h"

namespace {

using e2e::CopyData;
using e2e::Deadline;
using e2e::Engine;
using e2e::MasterProcess;
using e2e::Plain;
using e2e::TempDir;

constexpr const char *SERVER_NAME = "Browse Probe";
constexpr int LAN_PORT = 14667;  // one of the ports the LAN query reaches

// Waits until the engine has run every line sent before: a word it does not know comes
// back as its complaint.
bool Settle(Engine &engine, const std::string &word) {
    engine.send(word + "\n");
    return engine.waitFor("Unknown command \"" + word + "\"", 20);
}

// A dedicated server of the shipped engine on a map under a known name, printing its
// answers to polls; extra arguments go before the map.
std::unique_ptr<Engine> StartServer(const TempDir &dir, std::vector<std::string> extra) {
    std::vector<std::string> args{"-dedicated", "+set",    "sv_pure", "0", "+set", "sv_name", SERVER_NAME,
                                  "+set",       "sv_printPoll", "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"+set", "map", "planet"});
    return std::make_unique<Engine>(dir.path(), args);
}

// A client of the test build without a server, its console kept out of the way.
std::unique_ptr<Engine> StartClient(const TempDir &dir, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"+set", "client", "1", "+set", "cg_skipIntro", "1", "+set", "con_skipConsole", "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto client = std::make_unique<Engine>(dir.path(), args, "engine_headless");
    if (client->waitFor("CL_Init: Starting up client done")) client->send("con_toggle\n");  // up, and it stays up
    return client;
}

// What the client's last frame wrote, one text per line, colours stripped.
std::string ShownText(Engine &client) {
    static int reads;
    const size_t from = client.output().size();
    client.send("re_text\n");
    Settle(client, "text_read_" + std::to_string(++reads));
    return Plain(client.output().substr(from));
}

// A click of the first mouse button at a point of the virtual 640 x 480 screen (the
// headless screen has twice as many pixels each way).  One line: the engine places the
// pointer anew every frame, and all three must run before it does.
void Click(Engine &client, int x, int y) {
    client.send("in_mouse " + std::to_string(2 * x) + " " + std::to_string(2 * y) + ";in_key_down 200;in_key_up 200\n");
}

// Waits until the screen shows text; the shown text then.
std::string WaitToShow(Engine &client, const std::string &text, double seconds = 20) {
    std::string shown;
    for (const e2e::Deadline deadline(seconds); !deadline.passed();) {
        shown = ShownText(client);
        if (shown.find(text) != std::string::npos) return shown;
        client.waitFor("\x01", 0.25);  // never printed: only waits
    }
    return shown;
}

// Opens the browser from the title screen (its CONNECT button) and, unless public,
// shows the list of the tab whose left edge is at tabX.
void OpenBrowser(Engine &client, int tabX = -1) {
    ASSERT_NE(WaitToShow(client, "CONNECT").find("CONNECT"), std::string::npos) << client.output();
    Click(client, 110, 40);
    ASSERT_NE(WaitToShow(client, "Public Servers").find("Public Servers"), std::string::npos) << client.output();
    if (tabX >= 0) Click(client, tabX + 50, 80 + 30 + 15);
}

struct row_t {
    std::string rules, map;
    int players = -1, maxPlayers = -1, ping = -1;
};

// The server's row in the shown text: its name, then rules, map, players/slots and ping.
row_t FindRow(const std::string &shown) {
    static const std::regex ROW(std::string(SERVER_NAME) + R"(\s+(\S+)\s+(\S+)\s+(\d+)/(\d+)\s+(\d+))");
    std::smatch m;
    row_t row;
    if (std::regex_search(shown, m, ROW)) {
        row.rules = m[1];
        row.map = m[2];
        row.players = std::stoi(m[3]);
        row.maxPlayers = std::stoi(m[4]);
        row.ping = std::stoi(m[5]);
    }
    return row;
}

// Waits until the list shows the server's row (asking again with command every few
// seconds, unless empty); the row, its fields unset when it did not come.
row_t WaitForRow(Engine &client, const std::string &command = "", double seconds = 30) {
    constexpr double ASK_AGAIN = 3;
    e2e::Deadline askAgain(ASK_AGAIN);
    for (const e2e::Deadline deadline(seconds); !deadline.passed();) {
        const row_t row = FindRow(ShownText(client));
        if (row.players >= 0) return row;
        if (!command.empty() && askAgain.passed()) {
            client.send(command + "\n");
            askAgain = e2e::Deadline(ASK_AGAIN);
        }
        client.waitFor("\x01", 0.5);
    }
    return {};
}

// The row holds what the server says of itself in the "serverinfo" answers it printed
// (sv_printPoll): map, rules, players and slots; and a ping.
void ExpectServerRow(const row_t &row, Engine &server, Engine &client) {
    static const std::regex ANSWER(std::string("serverinfo -?\\d+ -?\\d+ [NP] \"") + SERVER_NAME +
                                   R"re(" "([^"]*)" (\S+) (\d+) (\d+))re");
    ASSERT_GE(row.players, 0) << "the server's row in the browser's list, within its wait\n" << client.output();
    ASSERT_TRUE(server.waitFor(": serverinfo ", 10)) << server.output();
    std::smatch m;
    const std::string &said = server.output();
    ASSERT_TRUE(std::regex_search(said, m, ANSWER)) << said;
    EXPECT_EQ(row.map, m[1]) << client.output();
    EXPECT_EQ(row.rules, m[2]);
    EXPECT_EQ(row.players, std::stoi(m[3]));
    EXPECT_EQ(row.maxPlayers, std::stoi(m[4]));
    EXPECT_EQ(row.map, "planet");
    EXPECT_GE(row.ping, 0);
    EXPECT_LT(row.ping, 5000);
}

// A probe server's information after the two numbers that open it (a poll's identifier
// and time, or a heartbeat's challenge and 0), under the name "Probe NNNN", its number.
std::string ProbeInfo(int k, uint16_t port, const std::string &first, const std::string &second) {
    char name[16];
    snprintf(name, sizeof name, "Probe %04d", k);
    return "serverinfo " + first + " " + second + " N \"" + name + "\" \"planet\" DM 0 8 \"hollowmere\" 110 0 3 " +
           std::to_string(port) + " \"probe\"";
}

// Reads what reaches the sockets fds until stop, and hands each out-of-band text to take
// with the index of its socket and its sender.
template <typename Take>
void ServeTexts(const std::vector<int> &fds, const std::atomic<bool> &stop, Take take) {
    std::vector<pollfd> set;
    for (const int fd : fds) set.push_back({fd, POLLIN, 0});
    char d[2048];
    while (!stop) {
        if (poll(set.data(), set.size(), 50) <= 0) continue;
        for (size_t k = 0; k < set.size(); k++) {
            if (!(set[k].revents & POLLIN)) continue;
            sockaddr_in from{};
            socklen_t size = sizeof from;
            for (ssize_t n; (n = recvfrom(set[k].fd, d, sizeof d - 1, 0, reinterpret_cast<sockaddr *>(&from), &size)) > 0;
                 size = sizeof from) {
                if (n <= hm_test::PEER_HEADER_SIZE) continue;
                d[n] = 0;
                take(static_cast<int>(k), from, d + hm_test::PEER_HEADER_SIZE);
            }
        }
    }
}

// Game servers as the wire shows them to the master and to the browser: count sockets,
// perAddress of them (each at a port of its own) on each address of 127.20.0.0/16.
// Each lists itself with the master as a server does (it asks a challenge, and its
// information with that challenge is the heartbeat), and answers every poll twice with
// its information, as a server does against loss, under the name "Probe NNNN", its
// number.  A thread answers, and counts the polls each one received.
class FakeServers {
public:
    // Servers before the answering-th hear polls and never answer them: dead servers the
    // master still lists.  The others miss the first missed polls each hears, as if
    // those were lost on the way.
    FakeServers(int count, int perAddress, int answering = 0, int missed = 0)
        : challenge_(count), polls_(count), pollId_(count), pollTime_(count), answering_(answering), missed_(missed) {
        for (int k = 0; k < count; k++) {
            const int a = k / perAddress;
            const std::string ip = "127.20." + std::to_string(a / 250) + "." + std::to_string(a % 250 + 1);
            const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
            sockaddr_in at{};
            at.sin_family = AF_INET;
            inet_pton(AF_INET, ip.c_str(), &at.sin_addr);
            socklen_t size = sizeof at;
            if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 ||
                getsockname(fd, reinterpret_cast<sockaddr *>(&at), &size) != 0) {
                if (fd >= 0) close(fd);
                return;  // bound() tells
            }
            fds_.push_back(fd);
            addresses_.push_back(ip + ":" + std::to_string(ntohs(at.sin_port)));
            ports_.push_back(ntohs(at.sin_port));
        }
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeServers() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (const int fd : fds_) close(fd);
    }
    FakeServers(const FakeServers &) = delete;
    FakeServers &operator=(const FakeServers &) = delete;

    bool bound() const { return fds_.size() == polls_.size(); }
    int count() const { return static_cast<int>(fds_.size()); }
    const std::string &Address(int k) const { return addresses_[k]; }

    // Lists every server with the master at masterPort; true once the master's own list
    // names them all.  Challenges are asked a window at a time, so that the master's
    // default socket queue is never the limit.
    bool List(int masterPort, double seconds) {
        masterPort_ = masterPort;
        constexpr int WINDOW = 64;
        for (const Deadline deadline(seconds); !deadline.passed();) {
            for (int first = 0; first < count(); first += WINDOW) {
                const int end = std::min(count(), first + WINDOW);
                for (int k = first; k < end; k++)
                    if (!challenge_[k]) SendText(k, masterPort_, "get_master_challenge " + std::to_string(k));
                for (const Deadline window(1); !window.passed() && !Challenged(first, end);)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            const std::set<std::string> listed = MasterList(masterPort_);
            int missing = 0;
            for (int k = 0; k < count(); k++) {
                if (listed.count(addresses_[k])) continue;
                missing++;
                if (challenge_[k]) Heartbeat(k);
                if (missing % WINDOW == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (!missing) return true;
        }
        return false;
    }

    // Waits until every server was polled, or until quiet seconds passed without a new
    // one polled, within seconds; the number polled then.
    int WaitForPolls(double quiet, double seconds) {
        int polled = Polled();
        Deadline lull(quiet);
        for (const Deadline deadline(seconds); polled < count() && !lull.passed() && !deadline.passed();) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const int now = Polled();
            if (now != polled) lull = Deadline(quiet);
            polled = now;
        }
        return polled;
    }
    int Polled() const {
        int n = 0;
        for (const auto &p : polls_) n += p > 0;
        return n;
    }
    long Polls() const {
        long n = 0;
        for (const auto &p : polls_) n += p;
        return n;
    }
    // The identifier of the last poll server k received (the browser's record index
    // plus its list's base), -1 when it was never polled.
    int PollId(int k) const { return polls_[k] ? pollId_[k].load() : -1; }
    // The client's game time its first poll to server k carried (since ForgetPolls), and
    // the earliest of them all: the browser's own account of when it asked.
    long FirstPollTime(int k) const { return polls_[k] ? pollTime_[k].load() : -1; }
    long EarliestPollTime() const {
        long earliest = -1;
        for (int k = 0; k < count(); k++)
            if (polls_[k] && (earliest < 0 || pollTime_[k] < earliest)) earliest = pollTime_[k];
        return earliest;
    }
    // Counts the polls from now on only.
    void ForgetPolls() {
        for (auto &p : polls_) p = 0;
    }

private:
    void SendText(int k, int port, const std::string &text) {
        const std::vector<uint8_t> d = e2e::OutOfBand(text);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, port == masterPort_ ? "127.0.0.2" : "127.0.0.1", &to.sin_addr);
        sendto(fds_[k], d.data(), d.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    }
    void SendTo(int k, const sockaddr_in &to, const std::string &text) {
        const std::vector<uint8_t> d = e2e::OutOfBand(text);
        sendto(fds_[k], d.data(), d.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    }
    std::string Info(int k, const std::string &first, const std::string &second) const {
        return ProbeInfo(k, ports_[k], first, second);
    }
    void Heartbeat(int k) { SendText(k, masterPort_, Info(k, std::to_string(challenge_[k].load()), "0")); }
    bool Challenged(int first, int end) const {
        for (int k = first; k < end; k++)
            if (!challenge_[k]) return false;
        return true;
    }

    void Serve() {
        ServeTexts(fds_, stop_, [this](int k, const sockaddr_in &from, const char *text) { Take(k, from, text); });
    }
    void Take(int k, const sockaddr_in &from, const char *text) {
        unsigned long instance = 0, challenge = 0;
        int id = 0;
        long time = 0;
        if (sscanf(text, "master_challenge %lu %lu", &instance, &challenge) == 2 && instance == static_cast<unsigned>(k)) {
            challenge_[k] = static_cast<uint32_t>(challenge);
            Heartbeat(k);
        } else if (sscanf(text, "poll %d %ld", &id, &time) == 2) {
            pollId_[k] = id;
            if (!polls_[k]) pollTime_[k] = time;
            if (++polls_[k] <= missed_ || k < answering_) return;
            const std::string answer = Info(k, std::to_string(id), std::to_string(time));
            for (int i = 0; i < 2; i++) SendTo(k, from, answer);
        }
    }

    // The addresses the master lists now, as a browser asks for them.
    static std::set<std::string> MasterList(int masterPort) {
        hm_test::UdpPeer asker("127.0.0.1");
        const auto ask = [&](const std::string &text) {
            asker.Send("127.0.0.2", masterPort, e2e::OutOfBand(text));
        };
        std::set<std::string> listed;
        unsigned long instance = 0, challenge = 0;
        ask("get_master_challenge 1");
        if (sscanf(asker.ReceiveText(2000).c_str(), "master_challenge %lu %lu", &instance, &challenge) != 2) return listed;
        ask("getservers " + std::to_string(challenge) + " 1 0");
        for (std::string text; !(text = asker.ReceiveText(500)).empty();) {
            std::istringstream words(text);
            std::string word;
            words >> word >> word;  // cg_server_list <session>
            while (words >> word) listed.insert(word);
        }
        return listed;
    }

    std::vector<int> fds_;
    std::vector<std::string> addresses_;
    std::vector<uint16_t> ports_;
    std::vector<std::atomic<uint32_t>> challenge_;
    std::vector<std::atomic<int>> polls_, pollId_;
    std::vector<std::atomic<long>> pollTime_;
    const int answering_, missed_;
    int masterPort_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Game servers on the local network as a LAN search finds them: count servers, one at
// each port the search reaches (LAN_FIRST_PORT and the nine after it), ten to an address
// of 127.20.0.0/16.  A broadcast reaches only the sockets bound to every address, so one
// such socket at each port hears the search for all the servers there, and each server
// answers it twice from its own address, as a server does, all at once.
class FakeLan {
public:
    explicit FakeLan(int count) {
        for (int p = 0; p < LAN_PORTS; p++) listeners_.push_back(Bind("0.0.0.0", LAN_FIRST_PORT + p));
        for (int k = 0; k < count; k++)
            servers_.push_back(Bind("127.20.0." + std::to_string(k / LAN_PORTS + 1), LAN_FIRST_PORT + k % LAN_PORTS));
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeLan() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (const int fd : listeners_) close(fd);
        for (const int fd : servers_) close(fd);
    }
    FakeLan(const FakeLan &) = delete;
    FakeLan &operator=(const FakeLan &) = delete;

    bool bound() const {
        for (const std::vector<int> *fds : {&listeners_, &servers_})
            for (const int fd : *fds)
                if (fd < 0) return false;
        return true;
    }
    // The ports at which a search was heard.
    int PortsSearched() const { return portsSearched_; }

    static constexpr int LAN_PORTS = 10;
    static constexpr int LAN_FIRST_PORT = 14666;

private:
    static int Bind(const std::string &ip, int port) {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        const int on = 1;
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, ip.c_str(), &at.sin_addr);
        if (fd >= 0 && (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
                        bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0)) {
            close(fd);
            return -1;
        }
        return fd;
    }
    void Serve() {
        std::vector<bool> searched(listeners_.size());
        ServeTexts(listeners_, stop_, [&](int p, const sockaddr_in &from, const char *text) {
            int id = 0;
            long time = 0;
            if (sscanf(text, "poll %d %ld", &id, &time) != 2) return;
            if (!searched[p]) portsSearched_++;
            searched[p] = true;
            for (size_t k = p; k < servers_.size(); k += LAN_PORTS) {
                const std::vector<uint8_t> answer = e2e::OutOfBand(ProbeInfo(
                    static_cast<int>(k), static_cast<uint16_t>(LAN_FIRST_PORT + p), std::to_string(id), std::to_string(time)));
                for (int i = 0; i < 2; i++)
                    sendto(servers_[k], answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr *>(&from), sizeof from);
            }
        });
    }

    std::vector<int> listeners_, servers_;
    std::atomic<int> portsSearched_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Room for one socket per fake server beside the test's own files; empty when there is,
// else why not.
std::string RoomForSockets(int sockets) {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0) return "getrlimit failed";
    const rlim_t wanted = static_cast<rlim_t>(sockets) + 256;
    if (files.rlim_cur >= wanted) return "";
    if (files.rlim_max < wanted) return "the limit on open files is " + std::to_string(files.rlim_max);
    files.rlim_cur = wanted;
    return setrlimit(RLIMIT_NOFILE, &files) == 0 ? "" : "setrlimit failed";
}

// The datagrams the system dropped from the engine's UDP socket (bound to every
// interface at the port) for want of room in its queue, as this network's
// /proc/net/udp counts them; -1 when no such socket is there.
long QueueDrops(int port) {
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ref pointer drops
        std::istringstream words(line);
        std::string slot, local, word;
        words >> slot >> local;
        if (local.size() != 13 || local.compare(0, 9, "00000000:") != 0 || std::stoi(local.substr(9), nullptr, 16) != port)
            continue;
        for (int i = 0; i < 10; i++) words >> word;
        return words >> word ? std::stol(word) : -1;
    }
    return -1;
}

// Where the browser's scroll bar lies (virtual units): its track's middle column, the
// track's top, and how far its thumb (a fifth of the track) travels.
constexpr int SCROLL_X = 418, SCROLL_TOP = 170, SCROLL_THUMB = 34, SCROLL_TRAVEL = 136;

// A drag with the first mouse button from one point of the virtual screen to another,
// and waits until the engine has run it (the next frame draws what it moved).  One
// line: the engine places the pointer anew every frame, which would end the drag.
void Drag(Engine &client, int x, int fromY, int toY) {
    static int drags;
    const auto at = [](int x, int y) { return "in_mouse " + std::to_string(2 * x) + " " + std::to_string(2 * y); };
    client.send(at(x, fromY) + ";in_key_down 200;" + at(x, toY) + ";in_key_up 200\n");
    Settle(client, "dragged_" + std::to_string(++drags));
}

// The numbers of the probes whose rows the list shows, every row of it: the thumb of
// the scroll bar is dragged from the top of its track to the bottom a virtual unit at a
// time (the list moves by less than the rows it shows), and each page is read.
std::set<int> ShownProbes(Engine &client) {
    static const std::regex ROW(R"(Probe (\d{4})\s+\S+\s+\S+\s+\d+/\d+\s+\d+)");
    std::set<int> probes;
    const int grip = SCROLL_TOP + SCROLL_THUMB / 2;  // the thumb's middle at the top
    for (int step = 0; step < SCROLL_TRAVEL; step++) {
        if (step) Drag(client, SCROLL_X, grip + step - 1, grip + step);
        const std::string shown = ShownText(client);
        for (std::sregex_iterator m(shown.begin(), shown.end(), ROW), end; m != end; ++m)
            probes.insert(std::stoi((*m)[1]));
    }
    // The thumb back to the top: a drag past the track's end ends there.
    Drag(client, SCROLL_X, grip + SCROLL_TRAVEL - 1, SCROLL_TOP - 5);
    return probes;
}

// Lists every fake server with a master of its own, starts a client of it into *client,
// and shows the public list, which asks the master for its list.
void ShowMastersList(FakeServers &servers, MasterProcess &master, const TempDir &dir, std::unique_ptr<Engine> *client) {
    ASSERT_NE(master.port(), 0);
    ASSERT_TRUE(servers.List(master.port(), 120)) << "the master did not list every server";
    *client = StartClient(dir, {"-set", "base_masterServer", master.address()});
    ASSERT_TRUE((*client)->waitFor("New master challenge: ", 20)) << (*client)->output();
    ASSERT_NO_FATAL_FAILURE(OpenBrowser(**client));
}

class UiBrowser : public testing::Test {
protected:
    void SetUp() override {
        const std::string why = hm_test::EnterPrivateNetwork();
        if (!why.empty()) GTEST_SKIP() << "no network of the test's own: " << why;
        CopyData(serverDir);
        CopyData(clientDir);
    }
    TempDir serverDir, clientDir;
};

TEST_F(UiBrowser, PublicListShowsAServerThatHeartbeatsToTheMaster) {
    MasterProcess master;
    ASSERT_NE(master.port(), 0);
    auto server = StartServer(serverDir, {"-set", "base_masterServer", master.address(), "+set", "sv_lanServer", "0"});
    ASSERT_TRUE(server->waitFor("Server is up and running")) << server->output();
    // The heartbeat: the server's information sent to the master.
    ASSERT_TRUE(server->waitFor(master.address() + ": serverinfo ", 20)) << server->output();

    auto client = StartClient(clientDir, {"-set", "base_masterServer", master.address()});
    ASSERT_TRUE(client->waitFor("New master challenge: ", 20)) << client->output();
    ASSERT_NO_FATAL_FAILURE(OpenBrowser(*client));  // the first showing of the public list asks the master
    const row_t row = WaitForRow(*client, "getGlobalServers");
    ExpectServerRow(row, *server, *client);
    // The browser polled the server itself (the public list's polls count from 3000).
    EXPECT_TRUE(server->waitFor(": serverinfo 3000 ", 10)) << server->output();
    client->send("quit\n");
    EXPECT_EQ(client->finish(), 0) << client->output();
}

TEST_F(UiBrowser, FavouriteIsPolledAndSurvivesARestart) {
    auto server = StartServer(serverDir, {"+set", "sv_lanServer", "1"});
    ASSERT_TRUE(server->waitFor("Server is up and running")) << server->output();
    const int port = e2e::EnginePort(*server);
    ASSERT_GT(port, 0) << server->output();
    const std::string address = "127.0.0.1:" + std::to_string(port);
    {
        auto client = StartClient(clientDir);
        client->send("addFavorite " + address + "\n");
        ASSERT_NO_FATAL_FAILURE(OpenBrowser(*client, 365));  // the Favorites tab polls its servers
        ExpectServerRow(WaitForRow(*client), *server, *client);
        client->send("quit\n");
        ASSERT_EQ(client->finish(), 0) << client->output();
    }
    const std::string config = clientDir.read("config.cfg");
    EXPECT_NE(config.find("addfavorite " + address + "\n"), std::string::npos) << config;

    auto client = StartClient(clientDir);
    ASSERT_NO_FATAL_FAILURE(OpenBrowser(*client, 365));
    ExpectServerRow(WaitForRow(*client), *server, *client);
    client->send("quit\n");
    EXPECT_EQ(client->finish(), 0) << client->output();
}

// The server binds a fixed port that the LAN query reaches.
TEST_F(UiBrowser, FixedPortsLanQueryFindsAServerOnTheLoopBack) {
    auto server = StartServer(serverDir, {"+set", "sv_lanServer", "1", "+set", "net_port", std::to_string(LAN_PORT)});
    ASSERT_TRUE(server->waitFor("Server is up and running")) << server->output();
    ASSERT_EQ(e2e::EnginePort(*server), LAN_PORT) << server->output();
    auto client = StartClient(clientDir);
    ASSERT_NO_FATAL_FAILURE(OpenBrowser(*client, 195));  // the first showing of the LAN tab searches the network
    ExpectServerRow(WaitForRow(*client, "getLanServers"), *server, *client);
    EXPECT_TRUE(server->waitFor(": serverinfo 5000 ", 10)) << server->output();  // the LAN poll's identifier
    client->send("quit\n");
    EXPECT_EQ(client->finish(), 0) << client->output();
}

// The master's whole list: 1,024 servers (what a list holds), sent as the master sends it,
// all at once in as many datagrams as it takes, and twice, since the client asks twice.
// Every server on it is polled, and every row the list has room for fills with its own
// server's answer, those at the end of the list too: one server on each address, or ten
// on each, as hosts that run several servers have them.
class UiBrowserWholeList : public UiBrowser, public testing::WithParamInterface<int> {};

constexpr int LIST_SERVERS = 1024;      // what the browser's list holds
constexpr int LIST_ROWS = 1023;         // the rows it shows at most
constexpr int LATE_RECORD = 1000;       // records from here on are the end of the list
constexpr int PUBLIC_POLL_BASE = 3000;  // the public list's poll identifiers
constexpr int FAVOURITE_POLL_BASE = 1000;

TEST_P(UiBrowserWholeList, EveryServerOfTheMastersListIsPolledAndItsRowFills) {
    const int perAddress = GetParam();
    const std::string why = RoomForSockets(LIST_SERVERS);
    if (!why.empty()) GTEST_SKIP() << "no room for a socket per server: " << why;
    FakeServers servers(LIST_SERVERS, perAddress);
    ASSERT_TRUE(servers.bound()) << servers.count() << " of " << LIST_SERVERS << " sockets bound";
    MasterProcess master;
    std::unique_ptr<Engine> client;
    ASSERT_NO_FATAL_FAILURE(ShowMastersList(servers, master, clientDir, &client));
    const int clientPort = e2e::EnginePort(*client);
    const int polled = servers.WaitForPolls(10, 120);
    // The rows once the browser is done: two readings agree and no server was polled
    // between them (a poll asked again fills its row meanwhile).  However slow the
    // machine, the rows are judged, not how soon they came: the deadline only ends a hang.
    std::set<int> shown, before{-1};
    for (const Deadline deadline(240); static_cast<int>(shown.size()) < LIST_ROWS && !deadline.passed();) {
        const long polls = servers.Polls();
        before = shown;
        shown = ShownProbes(*client);
        if (shown == before && servers.Polls() == polls) break;
    }
    int late = 0, lateShown = 0;
    for (int k = 0; k < LIST_SERVERS; k++) {
        if (servers.PollId(k) < PUBLIC_POLL_BASE + LATE_RECORD) continue;
        late++;
        lateShown += static_cast<int>(shown.count(k));
    }
    printf("whole list, %d per address: %d of %d servers polled (%ld polls), %zu of %d rows filled, "
           "%d of %d rows from record %d on, %ld datagrams dropped by the client's socket queue\n",
           perAddress, polled, LIST_SERVERS, servers.Polls(), shown.size(), LIST_ROWS, lateShown, late, LATE_RECORD,
           QueueDrops(clientPort));
    EXPECT_EQ(polled, LIST_SERVERS);
    // Every server polled has a row but one: the list shows one row fewer than it holds.
    EXPECT_EQ(static_cast<int>(shown.size()), LIST_ROWS) << ShownText(*client);
    EXPECT_EQ(late, LIST_SERVERS - LATE_RECORD);
    EXPECT_GE(lateShown, late - 1);
    for (const int k : shown) EXPECT_GE(servers.PollId(k), PUBLIC_POLL_BASE) << "a row of a server never polled";
    client->send("quit\n");
    EXPECT_EQ(client->finish(), 0) << client->output();
}

INSTANTIATE_TEST_SUITE_P(PerAddress, UiBrowserWholeList, testing::Values(1, 10),
                         [](const testing::TestParamInfo<int> &info) {
                             return info.param == 1 ? std::string("OneServerAnAddress")
                                                    : std::to_string(info.param) + "ServersAnAddress";
                         });

// A host that runs several servers: six dedicated servers on one address, all of them
// favourites.  Each answers a poll twice; the browser shows all six.
TEST_F(UiBrowser, SixServersOnOneHostAllShowAmongTheFavourites) {
    constexpr int SERVERS = 6;
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<std::unique_ptr<Engine>> hosted;
    for (int i = 0; i < SERVERS; i++) {
        dirs.push_back(std::make_unique<TempDir>());
        CopyData(*dirs.back());
        hosted.push_back(StartServer(*dirs.back(), {"+set", "sv_lanServer", "1", "+set", "sv_name",
                                                    "Host Probe " + std::to_string(i)}));
    }
    auto client = StartClient(clientDir);
    for (auto &server : hosted) {
        const int port = e2e::EnginePort(*server);
        ASSERT_GT(port, 0) << server->output();
        client->send("addFavorite 127.0.0.1:" + std::to_string(port) + "\n");
    }
    ASSERT_NO_FATAL_FAILURE(OpenBrowser(*client, 365));  // the Favorites tab polls its servers
    for (auto &server : hosted) ASSERT_TRUE(server->waitFor("POLL from ", 30)) << server->output();
    // Every server was polled and answered at once: the rows fill within a few frames.
    static const std::regex ROW(R"(Host Probe (\d)\s+\S+\s+planet\s+\d+/\d+\s+\d+)");
    std::set<std::string> shown;
    for (const Deadline deadline(15); static_cast<int>(shown.size()) < SERVERS && !deadline.passed();) {
        shown.clear();
        const std::string text = ShownText(*client);
        for (std::sregex_iterator m(text.begin(), text.end(), ROW), end; m != end; ++m) shown.insert((*m)[1]);
        client->waitFor("\x01", 0.25);  // never printed: only waits
    }
    printf("one host: %zu of %d servers shown\n", shown.size(), SERVERS);
    EXPECT_EQ(static_cast<int>(shown.size()), SERVERS) << ShownText(*client);
    client->send("quit\n");
    EXPECT_EQ(client->finish(), 0) << client->output();
}

// A LAN that uses public addresses: a server on it answers the LAN query from
// 198.51.100.7 (an address of the test's own network), and the browser lists it.  The
// server is the test's: one socket hears the broadcast on the LAN port, the other
// answers from the public address and the same port, as a server bound there would.
TEST_F(UiBrowser, FixedPortsLanQueryListsAServerWithAPublicAddress) {
    constexpr const char *PUBLIC = "198.51.100.7";
    ASSERT_EQ(hm_test::AddLoopBackAddress(PUBLIC), "");
    auto bound = [](const char *ip) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(LAN_PORT);
        inet_pton(AF_INET, ip, &a.sin_addr);
        return bind(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0 ? fd : -1;
    };
    const int hear = bound("0.0.0.0"), speak = bound(PUBLIC);
    ASSERT_GE(hear, 0);
    ASSERT_GE(speak, 0);
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::thread server([&] {
        pollfd set[2] = {{hear, POLLIN, 0}, {speak, POLLIN, 0}};
        char d[2048];
        while (!stop) {
            if (poll(set, 2, 50) <= 0) continue;
            for (const pollfd &p : set) {
                if (!(p.revents & POLLIN)) continue;
                sockaddr_in from{};
                socklen_t size = sizeof from;
                const ssize_t n = recvfrom(p.fd, d, sizeof d - 1, 0, reinterpret_cast<sockaddr *>(&from), &size);
                if (n <= hm_test::PEER_HEADER_SIZE) continue;
                d[n] = 0;
                int id = 0;
                long time = 0;
                if (sscanf(d + hm_test::PEER_HEADER_SIZE, "poll %d %ld", &id, &time) != 2) continue;
                const std::vector<uint8_t> answer = e2e::OutOfBand(
                    "serverinfo " + std::to_string(id) + " " + std::to_string(time) + " N \"" + SERVER_NAME +
                    "\" \"planet\" DM 0 8 \"hollowmere\" 110 0 3 " + std::to_string(LAN_PORT) + " \"probe\"");
                for (int i = 0; i < 2; i++)
                    sendto(speak, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr *>(&from), size);
                answered++;
            }
        }
    });
    auto client = StartClient(clientDir);
    ASSERT_NO_FATAL_FAILURE(OpenBrowser(*client, 195));
    const row_t row = WaitForRow(*client, "getLanServers");
    stop = true;
    server.join();
    close(hear);
    close(speak);
    printf("a LAN server answering from %s: %d polls answered, %s\n", PUBLIC, answered.load(),
           row.players >= 0 ? "listed" : "not listed");
    EXPECT_GT(answered, 0);
    EXPECT_EQ(row.map, "planet") << client->output();
    EXPECT_EQ(row.maxPlayers, 8);
    client->send("quit\n");
    EXPECT_EQ(client->finish(), 0) << client->output();
}

// A LAN search of many servers answering at once, each twice: every one is listed.
class UiBrowserLanFixedPorts : public UiBrowser, public testing::WithParamInterface<int> {};

TEST_P(UiBrowserLanFixedPorts, EveryServerAnsweringTheSearchIsListed) {
    const int count = GetParam();
    FakeLan lan(count);
    ASSERT_TRUE(lan.bound()) << "the LAN's ports are taken";
    auto client = StartClient(clientDir);
    ASSERT_NO_FATAL_FAILURE(OpenBrowser(*client, 195));  // the first showing of the LAN tab searches the network
    for (const Deadline deadline(30); lan.PortsSearched() < FakeLan::LAN_PORTS && !deadline.passed();)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(lan.PortsSearched(), FakeLan::LAN_PORTS);
    // The rows, once two readings agree.
    std::set<int> shown, before{-1};
    for (const Deadline deadline(120); shown != before && !deadline.passed();) {
        before = shown;
        shown = ShownProbes(*client);
    }
    printf("LAN search: %zu of %d servers listed\n", shown.size(), count);
    EXPECT_EQ(static_cast<int>(shown.size()), count) << ShownText(*client);
    client->send("quit\n");
    EXPECT_EQ(client->finish(), 0) << client->output();
}

INSTANTIATE_TEST_SUITE_P(Servers, UiBrowserLanFixedPorts, testing::Values(20, 24, 40),
                         [](const testing::TestParamInfo<int> &info) { return std::to_string(info.param) + "Servers"; });

// Master lists and favourites hold dead servers.  A live server behind a thousand that
// never answer fills its row soon, in the public list and among the favourites: the
// figure is the browser's own clock, the game time its polls carry, from its first poll
// of the list to the live server's.
constexpr int DEAD_SERVERS = 1000;
constexpr double LIVE_ROW_SECONDS = 15;

// Waits until the list on show has a row of the probe k; true when it came.
bool WaitForProbeRow(Engine &client, int k, double seconds) {
    char name[16];
    snprintf(name, sizeof name, "Probe %04d", k);
    return WaitToShow(client, name, seconds).find(name) != std::string::npos;
}

TEST_F(UiBrowser, ALiveServerBehindAThousandDeadOnesFillsItsRowSoon) {
    const std::string why = RoomForSockets(DEAD_SERVERS + 1);
    if (!why.empty()) GTEST_SKIP() << "no room for a socket per server: " << why;
    FakeServers servers(DEAD_SERVERS + 1, 1, DEAD_SERVERS);
    ASSERT_TRUE(servers.bound());
    MasterProcess master;
    std::unique_ptr<Engine> client;
    ASSERT_NO_FATAL_FAILURE(ShowMastersList(servers, master, clientDir, &client));
    const auto opened = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitForProbeRow(*client, DEAD_SERVERS, 120)) << ShownText(*client);
    const double seen = std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
    const double seconds = static_cast<double>(servers.FirstPollTime(DEAD_SERVERS) - servers.EarliestPollTime()) / 1000;
    const int record = servers.PollId(DEAD_SERVERS) - PUBLIC_POLL_BASE;
    printf("public list: the live server of record %d polled %.1f s after the list's first poll, its row seen %.1f s "
           "after the list showed\n", record, seconds, seen);
    EXPECT_GE(record, DEAD_SERVERS) << "the live server is listed behind the dead ones";
    EXPECT_LE(seconds, LIVE_ROW_SECONDS);
    client->send("quit\n");
    EXPECT_EQ(client->finish(), 0) << client->output();
}

TEST_F(UiBrowser, ALiveFavouriteBehindAThousandDeadOnesFillsItsRowSoon) {
    const std::string why = RoomForSockets(DEAD_SERVERS + 1);
    if (!why.empty()) GTEST_SKIP() << "no room for a socket per server: " << why;
    FakeServers servers(DEAD_SERVERS + 1, 1, DEAD_SERVERS);
    ASSERT_TRUE(servers.bound());
    {
        std::ofstream config(clientDir.path() + "/config.cfg");
        for (int k = 0; k <= DEAD_SERVERS; k++) config << "addfavorite " << servers.Address(k) << "\n";
    }
    auto client = StartClient(clientDir);
    // The favourites are polled from the start; the Favorites tab asks them all again.
    ASSERT_NO_FATAL_FAILURE(OpenBrowser(*client));
    servers.ForgetPolls();
    const auto opened = std::chrono::steady_clock::now();
    Click(*client, 365 + 50, 80 + 30 + 15);
    ASSERT_TRUE(WaitForProbeRow(*client, DEAD_SERVERS, 120)) << ShownText(*client);
    const double seen = std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
    const double seconds = static_cast<double>(servers.FirstPollTime(DEAD_SERVERS) - servers.EarliestPollTime()) / 1000;
    printf("favourites: the live server polled %.1f s after the list's first poll, its row seen %.1f s after the "
           "tab opened\n", seconds, seen);
    EXPECT_EQ(servers.PollId(DEAD_SERVERS), FAVOURITE_POLL_BASE + DEAD_SERVERS);
    EXPECT_LE(seconds, LIVE_ROW_SECONDS);
    client->send("quit\n");
    EXPECT_EQ(client->finish(), 0) << client->output();
}

// An answer lost on the way costs a row no more than a wait: servers that miss the
// browser's first poll are asked again, and their answers to that fill their rows.
TEST_F(UiBrowser, AServerThatMissesTheFirstPollStillFillsItsRow) {
    constexpr int SERVERS = 3;
    FakeServers servers(SERVERS, 1, 0, 1);
    ASSERT_TRUE(servers.bound());
    MasterProcess master;
    std::unique_ptr<Engine> client;
    ASSERT_NO_FATAL_FAILURE(ShowMastersList(servers, master, clientDir, &client));
    // The deadline only ends a hang: a repeat goes out half a second of game time after
    // the poll it repeats.
    std::string shown;
    const auto missing = [&] {
        int n = 0;
        for (int k = 0; k < SERVERS; k++) n += shown.find("Probe 000" + std::to_string(k)) == std::string::npos;
        return n;
    };
    for (const Deadline deadline(60); (shown = ShownText(*client), missing()) && !deadline.passed();)
        client->waitFor("\x01", 0.25);  // never printed: only waits
    EXPECT_EQ(missing(), 0) << servers.Polls() << " polls in all\n" << shown;
    for (int k = 0; k < SERVERS; k++) EXPECT_GE(servers.PollId(k), PUBLIC_POLL_BASE);
    client->send("quit\n");
    EXPECT_EQ(client->finish(), 0) << client->output();
}

}  // namespace
