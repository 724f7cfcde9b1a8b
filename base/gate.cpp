// Bounds on requests from outside a connection, per address and in all.
#include "base/gate.h"

#include <algorithm>
#include <cstring>

#include "base/base.h"
#include "base/gate_table.h"
#include "base/net.h"
#include "common/com_string.h"

namespace {

// The bucket of each address is full at NET_GATE_BURST * NET_GATE_MSEC, one request
// costs NET_GATE_MSEC; the bucket of all is full at NET_GATE_ALL_BURST, one request
// costs 1, one comes back a ms.
constexpr int64_t FULL = int64_t{NET_GATE_BURST} * NET_GATE_MSEC;

struct gate_t {
    gateBucket_t all;
    gateBucket_t answers;  // answers asked for: credit is ms of refill, as an address's
    gateTable_t<NET_GATE_SETS, NET_GATE_WAYS> from;
};
gate_t gate;

// The longest first word that the gate recognises, and the bytes of a payload it reads
// to find it.
constexpr int GATE_WORD_ROOM = 32;

}  // namespace

// The key is drawn here, where the engine starts its network, and not at the first
// datagram: a journal's draws then come in the same order when it is replayed, and
// the replay never runs the gate.  The bounds on lines (NET_GateLinesClear) stay: they
// guard the console, which goes on past a reopened socket; clearing them would give
// every sender a fresh burst of lines at each reopening and lose the count not yet told.
void NET_GateClear() {
    memset(&gate, 0, sizeof gate);
    for (uint32_t &word : gate.from.key) word = Base_UnpredictableRandom();
    gate.all = {{}, true, NET_GATE_ALL_BURST, static_cast<int64_t>(Base_LongTime(Base_Time()))};
    gate.answers = {{}, true, int64_t{NET_GATE_ANSWERS_BURST} * NET_GATE_ANSWERS_MSEC,
                    static_cast<int64_t>(Base_LongTime(Base_Time()))};
}

// Charges one request or answer to address and to all; false when either bound is spent.
static bool Charge(const netadr_t *address, uint32_t now) {
    if (address->type == NA_LOCAL) return true;  // the in-process loop-back is not bounded
    const int64_t at = static_cast<int64_t>(Base_LongTime(now));
    gateBucket_t *const own = Gate_AddressBucket(&gate.from, address, at, FULL);
    Gate_Fill(&gate.all, at, NET_GATE_ALL_BURST);
    if (own->credit < NET_GATE_MSEC || gate.all.credit < 1) return false;
    own->credit -= NET_GATE_MSEC;
    gate.all.credit -= 1;
    return true;
}

static bool FromMaster(const netadr_t *from) {
    return qbase.masterAddress.type == NA_IP && Com_adrcmp(from, &qbase.masterAddress);
}

// An answer this engine asked for, from the address it asked: the master's, a remote
// console's echo, and while the client runs, a challenge or a refusal from the server
// it joins and the master's list of servers.  The servers' information its browser
// polls comes from anyone and is charged like a request: a burst covers one server's
// answers.
static bool AskedFor(const netadr_t *from, uint16_t qport, const char *word) {
    if (!strcmp(word, "master_challenge") || !strcmp(word, "master_version")) return FromMaster(from);
    if (!strcmp(word, "rcon_echo")) return qbase.rconTarget.type == NA_IP && Com_adrcmp(from, &qbase.rconTarget);
    if (!qbase.clientRunning) return false;
    if (!strcmp(word, "challenge") || !strcmp(word, "disconnect")) return NET_IsOwnServer(from, qport);
    if (!strcmp(word, "cg_server_list")) return FromMaster(from);
    return false;
}

// Answers asked for are not charged to their sender, yet they draw on a small bound
// of their own, so that no sender, however it came to be trusted, fills a pass.
static bool ChargeAnswer(uint32_t now) {
    Gate_Fill(&gate.answers, static_cast<int64_t>(Base_LongTime(now)),
              int64_t{NET_GATE_ANSWERS_BURST} * NET_GATE_ANSWERS_MSEC);
    if (gate.answers.credit < NET_GATE_ANSWERS_MSEC) return false;
    gate.answers.credit -= NET_GATE_ANSWERS_MSEC;
    return true;
}

bool NET_GateAdmits(const netadr_t *from, const byte *datagram, int length, uint32_t now) {
    if (from->type == NA_LOCAL) return true;
    netHeader_t header;
    if (NET_ReadHeader(datagram, length, &header) != NP_OK) return false;
    // A connection's own datagram goes on to its pipe; one that has no pipe would only
    // be dropped by the parse, after its record.
    if (header.sequence != NET_OOB_SEQUENCE) return NET_HasPipeFor(from, &header);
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
    if (!cut && AskedFor(from, header.qport, words[0])) return ChargeAnswer(now);
    return Charge(from, now);
}

bool NET_GateMaySendTo(const netadr_t *to, uint32_t now) { return Charge(to, now); }
