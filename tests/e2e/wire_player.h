// A player made of raw packages for the end-to-end tests: it joins a dedicated
// server over UDP, sends its commands as the client does and reads what comes back.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/compress.h"
#include "common/com_hash.h"
#include "tests/e2e/engine_process.h"
#include "tests/e2e/udp_peer.h"

namespace e2e {

// Wire values of the engine and the game that a player's packages use.
constexpr int32_t CLIENT_MAGIC = 0x56FC9A05;
constexpr uint8_t CL_COMMANDS = 1, CL_KEEPALIVE = 2, CL_PAGE_ACK = 3, CL_PAGE_ACK_NEXT = 4, CL_PING = 6, CL_INFO = 7;
constexpr size_t ACK_ROOM = 1300;  // bytes of a package, below a datagram's payload
constexpr int CLIENT_RATE = 25000;  // bytes/s a player declares, the client's default
constexpr uint8_t SV_SNAPSHOT = 1, SV_PAGE = 2, SV_PAGE_DELTA = 3, SV_WORLD_INFO = 4;
constexpr uint8_t CC_ANGLES = 0x02 | 0x04 | 0x08, CC_BYTES = 0x10, CC_BUTTONS = 0x80;
constexpr uint32_t FIRE = 0x80, FIRE2 = 0x100, JOIN_BLUE = 0x400;
constexpr uint8_t MINIGUN = 1, GRENGUN = 3, DIRTGUN = 5;
constexpr uint8_t DIRT_BUILD = 0;
constexpr uint8_t CC_TEXT = 0x20;
constexpr uint32_t FORWARD = 0x1, BACK = 0x2, SUICIDE = 0x4000, JOIN_RED = 0x800;
constexpr uint8_t RAILGUN = 4;

// Reads the engine's output for the given seconds.
inline void ReadFor(Engine &engine, double seconds) { engine.waitFor(std::string(1, '\x01'), seconds); }

inline void PutLong(std::string &out, int32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<char>(static_cast<uint32_t>(v) >> (8 * i)));
}
inline void PutShort(std::string &out, int16_t v) {
    for (int i = 0; i < 2; i++) out.push_back(static_cast<char>(static_cast<uint16_t>(v) >> (8 * i)));
}
inline int32_t GetLong(const std::vector<uint8_t> &p, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= static_cast<uint32_t>(p[at + i]) << (8 * i);
    return static_cast<int32_t>(v);
}

// What a player holds and presses in one command.
struct Input {
    uint8_t weapon = MINIGUN;
    uint8_t deformMode = DIRT_BUILD;
    uint32_t buttons = 0;
    std::array<float, 3> angles = {0, 0, 0};  // the view angles, degrees
    std::string text;                         // the command's text line, "" for none
};

// A client made of raw packages: it joins, sends its commands like the client does,
// acknowledges snapshots, world info and pages, and keeps what the server said of
// the world: the matter checksum of the newest snapshot and each page's sequence.
// It also keeps its own copy of the world from the pages, as a client does, and
// compares its checksum with every snapshot's.
class Player {
public:
    // engine: whose output is read on while the player plays, so that it never waits on a full pipe.
    // ip: the loop-back address it plays from.
    Player(Engine &engine, int port, const std::string &name, const char *ip = "127.0.0.1")
        : engine_(engine), port_(port), peer_(ip) {
        join(name);
    }
    bool joined() const { return joined_; }
    // Starts over as a client whose connection broke does: a fresh connection from the
    // same address, port and qport, its sequence, commands and snapshots from the start.
    void restart(const std::string &name) {
        sequence_ = 0;
        number_ = 0;
        std::fill(std::begin(recent_), std::end(recent_), sent_t{});
        snapshot_ = -1;
        worldInfo_ = executed_ = 0;
        snapshots_ = 0;
        ranAt_.clear();
        acks_.clear();
        connection_ = {};
        // Like a client's fresh pipe while it asks for a challenge, the connection takes
        // what the old slot still sends there, without reading it.
        for (const Deadline wait(0.2); !wait.passed();) {
            const std::vector<uint8_t> datagram = peer_.receive(50);
            if (!datagram.empty()) connection_.take(datagram);
        }
        connection_.packages.clear();
        connecting_ = true;
        join(name);
    }

    // Declares the client's rate, bytes/s, in its info string.
    void declareRate(int rate) {
        const std::string info = "rate \"" + std::to_string(rate) + "\";";
        std::string p;
        PutLong(p, CLIENT_MAGIC);
        PutLong(p, challenge_);
        p.push_back(static_cast<char>(CL_INFO));
        PutLong(p, ++infoVersion_);
        PutLong(p, static_cast<int32_t>(info.size()));
        send(p + info);
    }
    // Sends a package of ping echoes carrying stamps, as a client answers the server's
    // ping requests.
    void echoPings(const std::vector<uint32_t> &stamps) {
        std::string p;
        PutLong(p, CLIENT_MAGIC);
        PutLong(p, challenge_);
        for (const uint32_t stamp : stamps) {
            p.push_back(static_cast<char>(CL_PING));
            PutLong(p, static_cast<int32_t>(stamp));
        }
        send(p);
    }
    // false: pages are read but never acknowledged.
    void acknowledgePages(bool on) { ackPages_ = on; }

    // From now on each command claims msec more than the one before, whatever the
    // clock says (0: each command carries the player's clock, as a client's does).
    void claim(uint32_t msec) {
        // Back to the clock, it runs on from the time the claims reached: the
        // commands after them are honest, not stamped before the ones already sent.
        if (claim_ && !msec) lead_ = claimedTime_ - RealTime();
        claim_ = msec;
        claimedTime_ = now();
    }

    // Sends one package with this command and the two before it, then reads what
    // came within waitMsec.
    void command(const Input &in, int waitMsec = 30) {
        commandAt(in, claim_ ? (claimedTime_ += claim_) : now(), waitMsec);
    }
    // The same with the command stamped at time on the player's clock (see now()), as a
    // client sends a command it made earlier.
    void commandAt(const Input &in, uint32_t time, int waitMsec = 30) {
        sendCommand(in, time);
        for (Player *other : beside_) other->keepUp();
        read(waitMsec);
        ReadFor(engine_, 0.001);
    }
    // Plays other from the same loop: whenever this player sends or waits, other keeps up.
    void playBeside(Player &other) {
        if (std::find(beside_.begin(), beside_.end(), &other) == beside_.end()) beside_.push_back(&other);
    }
    // No player keeps up beside this one any longer.
    void playAlone() { beside_.clear(); }
    // What the player sends when it keeps up beside another, from now on.
    void holds(const Input &in) { held_ = in; }
    // Sends what the player holds when it sent nothing for 25 ms, as a client sends its
    // commands at 40 a second: a player played beside another never stalls.
    void keepUp() {
        if (RealTime() - lastSent_ < 25) return;
        sendCommand(held_, claim_ ? (claimedTime_ += claim_) : now());
        read(0);
    }
    // Waits until the given moment, reading what comes, while the players beside keep up.
    void waitUntil(std::chrono::steady_clock::time_point until) {
        for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
            for (Player *other : beside_) other->keepUp();
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
            read(static_cast<int>(std::clamp<int64_t>(left, 0, 5)));
            ReadFor(engine_, 0.001);
        }
    }
    // Sends the same command again and again (about every 30 ms) for the given seconds.
    void hold(const Input &in, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) command(in);
    }
    // Presses fire (or fire2) and lets go in turn, for weapons that fire once per press.
    void tap(Input in, uint32_t button, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (int i = 0; std::chrono::steady_clock::now() < end; i++) {
            in.buttons = (i / 3) % 2 ? button : 0;
            command(in);
        }
    }

    // The player's clock, ms: the real time and the lead its claims left.
    uint32_t now() const { return RealTime() + lead_; }
    bool hasChecksum() const { return snapshots_ > 0; }
    // The number of the player's last command the server ran, as its newest snapshot says.
    int32_t executed() const { return executed_; }
    // The number of the player's last command sent.
    uint32_t sent() const { return number_; }
    int snapshots() const { return snapshots_; }
    // The ms that its commands which walk (forward or back) claimed, all told: each claims
    // the time since the command before it.
    uint32_t walkedMs() const { return walkedMs_; }
    // The server's own account of the time in which it ran the player's commands
    // first..last, ms: from the server time of the newest snapshot that came before it
    // ran the first (the frame whose clock the first one's time is paid from) to that
    // of the first snapshot after it ran the last.  A snapshot the server skipped only
    // widens it.  NAN while no such snapshots came.
    double serverSpan(uint32_t first, uint32_t last) const {
        const auto ran = [](const ran_t &r, uint32_t number) { return r.executed >= static_cast<int32_t>(number); };
        const auto end = std::find_if(ranAt_.begin(), ranAt_.end(), [&](const ran_t &r) { return ran(r, last); });
        const auto start = std::find_if(ranAt_.begin(), ranAt_.end(), [&](const ran_t &r) { return ran(r, first); });
        if (end == ranAt_.end() || start == ranAt_.begin() || start == ranAt_.end()) return NAN;
        return static_cast<int32_t>(end->serverTime - std::prev(start)->serverTime);
    }
    // The server's text commands to this player (cg_print ...), oldest first.
    const std::vector<std::string> &texts() const { return texts_; }
    // Sends a datagram of the player's own connection, numbered in its sequence.
    void send(const std::string &payload) {
        peer_.send(port_, e2e::Datagram(0x1E, 0x04, ++sequence_, static_cast<int32_t>(8 * payload.size()), payload));
    }
    int32_t checksum() const { return checksum_; }
    // The newest package that began with a snapshot, whole.
    const std::vector<uint8_t> &snapshotPackage() const { return snapshotPackage_; }
    // Each page's newest sequence number, by its grid index.
    const std::map<int, int32_t> &pages() const { return pages_; }
    // Bytes of every datagram that came, headers included.
    int64_t received() const { return received_; }
    // The matter checksum of the player's own copy of the world.
    uint32_t worldChecksum() const { return worldChecksum_; }
    // Whether the newest snapshot's checksum is the player's own world's.
    bool worldMatches() const { return hasChecksum() && static_cast<uint32_t>(checksum_) == worldChecksum_; }
    // The most snapshots that came, since the last page record, with a checksum other
    // than the player's world's: how long a difference outlasted the pages in flight.
    int staleMismatch() const { return staleMismatch_; }

private:
    struct pageRecord_t {
        int x, y, z;
        int32_t sequence;
    };
    struct ran_t {
        int32_t executed;     // the last command the server ran, as a snapshot says
        uint32_t serverTime;  // the server time of the frame the snapshot left in
    };
    struct sent_t {
        uint32_t number, time;
        Input input;
    };

    // Sends one package with this command, stamped time, and the two before it.
    void sendCommand(const Input &in, uint32_t time) {
        std::string p;
        PutLong(p, CLIENT_MAGIC);
        PutLong(p, challenge_);
        p.push_back(static_cast<char>(CL_COMMANDS));
        PutLong(p, snapshot_);
        PutLong(p, worldInfo_);
        p.push_back(0);  // the world is complete
        if (in.buttons & (FORWARD | BACK)) walkedMs_ += time - recent_[2].time;
        recent_[0] = recent_[1];
        recent_[1] = recent_[2];
        recent_[2] = {++number_, time, in};
        for (const auto &[number, stamp, c] : recent_) {
            p.push_back(static_cast<char>(CC_ANGLES | CC_BYTES | CC_BUTTONS | (c.text.empty() ? 0 : CC_TEXT)));
            PutLong(p, static_cast<int32_t>(number));
            PutLong(p, static_cast<int32_t>(stamp));
            for (int i = 2; i >= 0; i--) PutShort(p, static_cast<int16_t>(c.angles[i] * 65536.0f / 360.0f));
            p.push_back(static_cast<char>(c.weapon));
            p.push_back(static_cast<char>(c.deformMode));
            PutLong(p, static_cast<int32_t>(c.buttons));
            if (!c.text.empty()) {
                p.push_back(static_cast<char>(c.text.size()));
                p += c.text;
            }
        }
        // Acknowledgements in the order the pages came (a short one names the page after
        // the one before), as many as fit beside the commands in one datagram.
        size_t acked = 0;
        while (acked < acks_.size() && p.size() + acks_[acked].size() < ACK_ROOM) p += acks_[acked++];
        acks_.erase(acks_.begin(), acks_.begin() + static_cast<std::ptrdiff_t>(acked));
        send(p);
        lastSent_ = RealTime();
    }

    void join(const std::string &name) {
        const std::optional<int32_t> challenge = e2e::Join(peer_, port_, name);
        joined_ = challenge.has_value();
        challenge_ = challenge.value_or(0);
        if (joined_) declareRate(CLIENT_RATE);
    }

    // Each cell's share of the matter checksum, by what it holds: empty and solid
    // cells by their coordinates, a stored page by the CRC of its 64 voxels.
    static uint32_t EmptyTerm(uint32_t x, uint32_t y, uint32_t z) { return (x << 16) ^ (z << 8) ^ y ^ 0x90F5F712u; }
    static uint32_t SolidTerm(uint32_t x, uint32_t y, uint32_t z) { return (z << 16) ^ (y << 8) ^ x ^ 0x67A20109u; }
    static uint32_t PageTerm(const uint8_t *streams, int32_t a, int32_t b) {
        uint8_t matter[64] = {}, density[64] = {}, voxels[128];
        Com_RunLengthDecode(matter, 64, streams, a);
        Com_RunLengthDecode(density, 64, streams + a, b);
        for (int i = 0; i < 64; i++) voxels[2 * i] = density[i], voxels[2 * i + 1] = matter[i];
        return Com_GetCRC(voxels, sizeof voxels);
    }
    // The checksum of a world of empty cells, the player's before any page came.
    static uint32_t EmptyWorld(std::array<uint32_t, 32768> &terms) {
        uint32_t sum = 0;
        for (int i = 0; i < 32768; i++) sum ^= terms[i] = EmptyTerm(i & 31, (i >> 5) & 31, i >> 10);
        return sum;
    }

    uint32_t RealTime() const {
        return static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count());
    }
    // Takes the datagrams that came within waitMsec.
    void read(int waitMsec) {
        for (int i = 0; i < 64; i++) {
            const std::vector<uint8_t> datagram = peer_.receive(i == 0 ? waitMsec : 0);
            if (datagram.empty()) return;
            received_ += static_cast<int64_t>(datagram.size());
            if (connection_.take(datagram)) parse(connection_.packages.back());
            connection_.packages.clear();
        }
    }
    void parse(const std::vector<uint8_t> &p) {
        if (p.empty()) return;
        // Like a client that connects, it reads nothing before the world info.
        if (connecting_ && p[0] != SV_WORLD_INFO) return;
        connecting_ = false;
        if (p[0] >= 'a' && p[0] <= 'z') {  // a text command: its bytes up to the zero
            texts_.emplace_back(reinterpret_cast<const char *>(p.data()), strnlen(reinterpret_cast<const char *>(p.data()), p.size()));
            return;
        }
        if (p[0] == SV_WORLD_INFO && p.size() >= 9) worldInfo_ = GetLong(p, 5);
        if (p[0] == SV_SNAPSHOT && p.size() >= 21) {
            // Type, number, base, executed, server time, then the game data's word mask and words.
            const int32_t number = GetLong(p, 1);
            const uint32_t mask = static_cast<uint32_t>(GetLong(p, 17));
            const size_t at = 21 + 4 * static_cast<size_t>(__builtin_popcount(mask));
            if (p.size() < at + 4 || number < snapshot_) return;
            snapshot_ = number;
            executed_ = GetLong(p, 9);
            ranAt_.push_back({executed_, static_cast<uint32_t>(GetLong(p, 13))});
            checksum_ = GetLong(p, at);
            snapshots_++;
            snapshotPackage_ = p;
            snapshotsSincePage_++;
            if (static_cast<uint32_t>(checksum_) != worldChecksum_ && snapshotsSincePage_ > staleMismatch_)
                staleMismatch_ = snapshotsSincePage_;
        }
        if (p[0] == SV_PAGE || p[0] == SV_PAGE_DELTA) {
            pageRecord_t last = {-1, 0, 0, 0};
            for (size_t at = 0; at < p.size();) {
                std::string ack;
                uint32_t term;  // the page's share of the world's matter checksum
                if (p[at] == SV_PAGE_DELTA && last.x >= 0) {
                    last.x++;
                    at++;
                    ack = std::string(1, static_cast<char>(CL_PAGE_ACK_NEXT));
                    term = EmptyTerm(last.x, last.y, last.z);
                } else if (p[at] == SV_PAGE && at + 20 <= p.size()) {
                    // Type, cell, sequence, world id, the sizes of the two streams, the streams.
                    last = {p[at + 1], p[at + 2], p[at + 3], GetLong(p, at + 4)};
                    const int32_t a = GetLong(p, at + 12), b = GetLong(p, at + 16);
                    const size_t streams = a > 0 && b > 0 ? static_cast<size_t>(a + b) : 0;
                    if (at + 20 + streams > p.size()) return;
                    term = a == -1 ? SolidTerm(last.x, last.y, last.z)
                                   : streams ? PageTerm(&p[at + 20], a, b) : EmptyTerm(last.x, last.y, last.z);
                    at += 20 + streams;
                    ack = {static_cast<char>(CL_PAGE_ACK), static_cast<char>(last.x), static_cast<char>(last.y),
                           static_cast<char>(last.z)};
                    PutLong(ack, last.sequence);
                } else {
                    return;  // not a page record: the rest cannot be read
                }
                if (last.x < 0 || last.x > 31 || last.y > 31 || last.z > 31) return;
                const int index = (last.z * 32 + last.y) * 32 + last.x;
                int32_t &newest = pages_.try_emplace(index, -1).first->second;
                if (last.sequence > newest) {  // a newer page: the player's world takes it
                    newest = last.sequence;
                    worldChecksum_ ^= terms_[index] ^ term;
                    terms_[index] = term;
                }
                snapshotsSincePage_ = 0;
                if (ackPages_) acks_.push_back(ack);
            }
        }
    }

    Engine &engine_;
    int port_;
    e2e::Peer peer_;
    int32_t challenge_ = 0;
    bool joined_ = false;
    bool connecting_ = false;  // restarted, no world info read since
    int32_t sequence_ = 0;
    uint32_t number_ = 0;
    sent_t recent_[3] = {};
    int32_t snapshot_ = -1, worldInfo_ = 0, checksum_ = 0, executed_ = 0;
    int snapshots_ = 0;
    std::vector<ran_t> ranAt_;  // of every snapshot, oldest first
    std::map<int, int32_t> pages_;
    std::vector<uint8_t> snapshotPackage_;
    std::vector<std::string> acks_;  // coded, oldest first
    bool ackPages_ = true;
    int32_t infoVersion_ = 0;
    int64_t received_ = 0;
    std::array<uint32_t, 32768> terms_;
    uint32_t worldChecksum_ = EmptyWorld(terms_);
    int snapshotsSincePage_ = 0, staleMismatch_ = 0;
    std::vector<std::string> texts_;
    uint32_t claim_ = 0, claimedTime_ = 0;
    uint32_t lead_ = 0;  // ms the player's clock runs ahead of the real time: what claims added
    uint32_t walkedMs_ = 0;
    uint32_t lastSent_ = 0;  // the real time of the last command sent
    std::vector<Player *> beside_;  // played from the same loop
    Input held_;                    // what it sends when it keeps up beside another
    e2e::Connection connection_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace e2e
