// Bounds on requests from outside a connection, per address and in all.
#include "base/gate.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/base.h"
#include "base/net.h"
#include "common/com_string.h"
#include "common/com_time.h"

namespace {

// A bucket of requests: level is ms of refill for an address's bucket (full at
// NET_GATE_BURST * NET_GATE_MSEC, one request costs NET_GATE_MSEC), requests for the
// bucket of all (full at NET_GATE_ALL_BURST, one request costs 1, one comes back a ms).
struct gateBucket_t {
    uint8_t ip[4];      // the address it counts for (per-address buckets)
    uint8_t used;
    int32_t level;
    uint32_t filledAt;  // Base_Time of its last fill
};

struct gate_t {
    uint32_t key[2];  // secret: nobody outside can choose addresses that share a set
    gateBucket_t all;
    gateBucket_t from[NET_GATE_SETS * NET_GATE_WAYS];
};
gate_t gate;

// The longest first word that the gate recognises, and the bytes of a payload it reads
// to find it.
constexpr int GATE_WORD_ROOM = 32;

}  // namespace

// The key is drawn here, where the engine starts its network, and not at the first
// datagram: a journal's draws then come in the same order when it is replayed, and
// the replay never runs the gate.
void NET_GateClear() {
    memset(&gate, 0, sizeof gate);
    for (uint32_t &word : gate.key) word = Base_UnpredictableRandom();
    gate.all = {{0, 0, 0, 0}, 1, NET_GATE_ALL_BURST, Base_Time()};
}

// Refills a bucket by the ms since its last fill, up to full.  The age holds across
// the engine clock's restart.
static void FillBucket(gateBucket_t *bucket, uint32_t now, int32_t full) {
    const int64_t age = std::max(Com_AgeOn(qbase.clockRestart, now, bucket->filledAt), 0);
    bucket->level = static_cast<int32_t>(std::min<int64_t>(bucket->level + age, full));
    bucket->filledAt = now;
}

// The set of per-address buckets an IPv4 address falls in: a keyed mix.
static int BucketSet(const netadr_t *address) {
    uint32_t h;
    memcpy(&h, address->ip, 4);
    h ^= gate.key[0];
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h ^= gate.key[1];
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return static_cast<int>(h % NET_GATE_SETS);
}

// The address's bucket, filled to now: its own, else a free one, else the fullest of
// its set, taken over with what it has left (a full one is as good as a free one).
static gateBucket_t *AddressBucket(const netadr_t *address, uint32_t now) {
    constexpr int32_t full = NET_GATE_BURST * NET_GATE_MSEC;
    gateBucket_t *const set = &gate.from[BucketSet(address) * NET_GATE_WAYS];
    gateBucket_t *fullest = nullptr;
    for (int i = 0; i < NET_GATE_WAYS; i++) {
        gateBucket_t *b = &set[i];
        if (!b->used) {
            *b = {{address->ip[0], address->ip[1], address->ip[2], address->ip[3]}, 1, full, now};
            return b;
        }
        FillBucket(b, now, full);
        if (!memcmp(b->ip, address->ip, 4)) return b;
        if (!fullest || b->level > fullest->level) fullest = b;
    }
    memcpy(fullest->ip, address->ip, 4);
    return fullest;
}

// Charges one request or answer to address and to all; false when either bound is spent.
static bool Charge(const netadr_t *address, uint32_t now) {
    if (address->type == NA_LOCAL) return true;  // the in-process loop-back is not bounded
    gateBucket_t *const own = AddressBucket(address, now);
    FillBucket(&gate.all, now, NET_GATE_ALL_BURST);
    if (own->level < NET_GATE_MSEC || gate.all.level < 1) return false;
    own->level -= NET_GATE_MSEC;
    gate.all.level -= 1;
    return true;
}

// Out-of-band answers to what this engine's client asked: a challenge or a refusal
// from the server it joins, the information of the servers its browser polls, the
// master's list of servers.
static bool ClientAnswer(const char *word) {
    static constexpr const char *words[] = {"challenge", "disconnect", "serverinfo", "cg_server_list"};
    return std::any_of(std::begin(words), std::end(words), [word](const char *w) { return !strcmp(word, w); });
}

// An answer this engine asked for, from the address it asked.
static bool AskedFor(const netadr_t *from, const char *word) {
    if (!strcmp(word, "master_challenge") || !strcmp(word, "master_version"))
        return qbase.masterAddress.type == NA_IP && Com_adrcmp(from, &qbase.masterAddress);
    if (!strcmp(word, "rcon_echo")) return qbase.rconTarget.type == NA_IP && Com_adrcmp(from, &qbase.rconTarget);
    return qbase.clientRunning && ClientAnswer(word);
}

bool NET_GateAdmits(const netadr_t *from, const byte *datagram, int length, uint32_t now) {
    if (from->type == NA_LOCAL) return true;
    netHeader_t header;
    if (NET_ReadHeader(datagram, length, &header) != NP_OK) return false;
    if (header.sequence != NET_OOB_SEQUENCE) return true;
    // The first word as the handlers will split it from the text.  A word that runs to
    // the end of what was read here and goes on beyond it is none the gate knows.
    const int payload = length - NET_HEADER_SIZE;
    char text[GATE_WORD_ROOM + 1];
    const int taken = std::min(payload, GATE_WORD_ROOM);
    memcpy(text, datagram + NET_HEADER_SIZE, static_cast<size_t>(taken));
    text[taken] = 0;
    char *words[1] = {text + taken};
    Com_SplitArgs(text, words, 1);
    const bool cut = taken < payload && words[0] + strlen(words[0]) == text + taken;
    if (!cut && AskedFor(from, words[0])) return true;
    return Charge(from, now);
}

bool NET_GateMaySendTo(const netadr_t *to, uint32_t now) { return Charge(to, now); }
