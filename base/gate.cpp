// Bounds on requests from outside a connection, per address and in all, and the answers
// this engine asked for.
#include "base/gate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "base/base.h"
#include "base/gate_table.h"
#include "base/net.h"
#include "common/com_oob.h"
#include "common/com_string.h"
#include "server/server.h"

namespace {

// An address's bucket is full at NET_GATE_BURST * NET_GATE_MSEC, one request costs
// NET_GATE_MSEC; a bucket of all is full at its burst in thousandths, one request costs
// 1000, and it gets back its rate a ms.
constexpr int64_t FULL = int64_t{NET_GATE_BURST} * NET_GATE_MSEC;
constexpr int64_t ALL_COST = 1000;
constexpr int64_t AllFull(gateKind_t kind) { return int64_t{NET_GATE_ALL[kind].burst} * ALL_COST; }

// The answers an out-of-band request opens: the word they begin with, how many of
// them one request opens, for how long, and the numbers the answer echoes (its words
// from answerToken on, the request's words from requestToken on, tokenWords of them; 0
// for an answer that echoes none).  Repeated requests add up to four times that many.
struct gateAskKind_t {
    const char *request;
    const char *answer;
    int32_t answers;
    int32_t msec;
    int requestToken, answerToken, tokenWords;
};
// The kind of a request written with requestFormat whose answer, written with
// answerFormat, echoes tokenWords numbers: the request's from its conversion echoed on,
// the answer's from its first.  Where they stand is read off the formats their senders
// print with (common/com_oob.h); a row whose words do not begin its formats, or that
// names a conversion its format lacks, does not build.
constexpr gateAskKind_t Echoing(const char *request, const char *requestFormat, const char *answer,
                                const char *answerFormat, int32_t answers, int echoed, int tokenWords) {
    const int requestToken = Com_FormatWord(requestFormat, echoed), answerToken = Com_FormatWord(answerFormat, 0);
    if (!Com_FormatBegins(requestFormat, request) || !Com_FormatBegins(answerFormat, answer) || requestToken < 0 ||
        answerToken < 0 || Com_FormatWord(requestFormat, echoed + tokenWords - 1) != requestToken + tokenWords - 1 ||
        Com_FormatWord(answerFormat, tokenWords - 1) != answerToken + tokenWords - 1)
        throw "the row does not match its formats";
    return {request, answer, answers, NET_GATE_ASK_MSEC, requestToken, answerToken, tokenWords};
}
// The kind of a request whose answer echoes no number: its words must begin the formats
// their senders print with, or the row does not build.
constexpr gateAskKind_t Opening(const char *request, const char *requestFormat, const char *answer,
                                const char *answerFormat, int32_t answers, int32_t msec) {
    if (!Com_FormatBegins(requestFormat, request) || !Com_FormatBegins(answerFormat, answer))
        throw "the row does not match its formats";
    return {request, answer, answers, msec, 0, 0, 0};
}
constexpr gateAskKind_t ASK_KINDS[] = {
    Echoing("poll", COM_OOB_POLL, "serverinfo", COM_OOB_SERVERINFO, NET_GATE_POLL_ANSWERS, 0, 2),  // both numbers
    Echoing("getservers", COM_OOB_GETSERVERS, "cg_server_list", COM_OOB_SERVER_LIST, NET_GATE_LIST_DATAGRAMS, 1,
            1),  // the session
    Echoing("get_master_challenge", COM_OOB_GET_MASTER_CHALLENGE, "master_challenge", COM_OOB_MASTER_CHALLENGE, 2, 0,
            1),  // the instance
    Echoing("master_version_check", COM_OOB_MASTER_VERSION_CHECK, "master_version", COM_OOB_MASTER_VERSION, 2, 0, 1),
    Opening("rcon", COM_OOB_RCON, "rcon_echo", COM_OOB_RCON_ECHO, NET_GATE_ECHO_LINES, NET_GATE_ECHO_MSEC),
    Opening("get_challenge", COM_OOB_GET_CHALLENGE, "challenge", COM_OOB_CHALLENGE, 2, NET_GATE_ASK_MSEC),
    Echoing("connect", COM_OOB_CONNECT, "disconnect", COM_OOB_DISCONNECT, 2, COM_OOB_CONNECT_CHALLENGE,
            1),  // the challenge the connect carried
};
constexpr int ASK_STACK = 4;  // requests whose answers add up
// How far a request's place in the table may lie from where its hash points.
constexpr int ASK_PROBES = 16;
// The most words of a request or an answer the gate reads.
constexpr int ASK_WORDS = 8;

// Answers expected from an address and port, of one kind (an index of ASK_KINDS); a
// broadcast's address is 255.255.255.255.
struct gateAsk_t {
    uint8_t ip[4];
    uint16_t port;
    uint8_t kind;
    uint32_t token;   // the mix of the numbers the answers echo
    int32_t answers;  // still open
    int64_t until;    // ms on Base_LongTime; 0: the place is free
};

struct gate_t {
    gateBucket_t all[GK_KINDS];  // credit is thousandths of a request
    gateTable_t<NET_GATE_SETS, NET_GATE_WAYS> from;
    // Proved connects come only from addresses that see their answers: a small table.
    gateTable_t<NET_GATE_SETS / 16, NET_GATE_WAYS> proved;
    uint32_t askKey;
    gateAsk_t asks[NET_GATE_ASKS];
};
gate_t gate;

constexpr uint8_t BROADCAST[4] = {255, 255, 255, 255};

}  // namespace

static int64_t LongNow(uint32_t now) { return static_cast<int64_t>(Base_LongTime(now)); }

// The key is drawn here, where the engine starts its network, and not at the first
// datagram: a journal's draws then come in the same order when it is replayed, and
// the replay never runs the gate.  The bounds on lines (NET_GateLinesClear) stay: they
// guard the console, which goes on past a reopened socket; clearing them would give
// every sender a fresh burst of lines at each reopening and lose the count not yet told.
void NET_GateClear() {
    memset(&gate, 0, sizeof gate);
    for (uint32_t &word : gate.from.key) word = Base_UnpredictableRandom();
    for (uint32_t &word : gate.proved.key) word = Base_UnpredictableRandom();
    gate.askKey = Base_UnpredictableRandom();
    const int64_t at = LongNow(Base_Time());
    for (int kind = 0; kind < GK_KINDS; kind++)
        gate.all[kind] = {{}, true, AllFull(static_cast<gateKind_t>(kind)), at};
}

// ---- requests ----

// Takes one request from the bucket of all of kind; false when it is spent.
static bool ChargeAll(gateKind_t kind, int64_t at) {
    gateBucket_t &all = gate.all[kind];
    const int64_t rate = NET_GATE_ALL[kind].perSecond;  // thousandths a ms
    if (at > all.filledAt) {
        all.credit = std::min(all.credit + (at - all.filledAt) * rate, AllFull(kind));
        all.filledAt = at;
    }
    if (all.credit < ALL_COST) return false;
    all.credit -= ALL_COST;
    return true;
}

// Charges one request of kind to its address and to its kind's bound of all, if it has
// one; false when either is spent.  The address pays even when the bound of all turns
// the request away.
template <int SETS, int WAYS>
static bool Charge(gateTable_t<SETS, WAYS> *table, const netadr_t *address, gateKind_t kind, uint32_t now) {
    if (address->type == NA_LOCAL) return true;  // the in-process loop-back is not bounded
    const int64_t at = LongNow(now);
    gateBucket_t *const own = Gate_AddressBucket(table, address, at, FULL);
    if (own->credit < NET_GATE_MSEC) return false;
    own->credit -= NET_GATE_MSEC;
    return NET_GATE_ALL[kind].burst == 0 || ChargeAll(kind, at);
}

// ---- answers asked for ----

// The mix of count numbers from words[first] on (a missing word reads 0, as the server
// reads it), each read as its 32 bits, written signed or not, as the handlers read an
// echoed number.
static uint32_t Token(char *const *words, int argc, int first, int count) {
    uint32_t token = 0;
    for (int i = first; i < first + count; i++) {
        const long long n = i < argc ? strtoll(words[i], nullptr, 10) : 0;
        token = token * 0x9E3779B1u + static_cast<uint32_t>(n);
    }
    return token;
}

// What an answer spends of what its request opened: an echo one for each line it
// carries, every line break of its whole text, as many as the operator prints.
static int32_t AnswerCost(int kind, const byte *payload, int length) {
    if (strcmp(ASK_KINDS[kind].answer, "rcon_echo") != 0) return 1;
    int32_t lines = 1;
    for (int i = 0; i < length && payload[i]; i++) lines += payload[i] == '\n';
    return lines;
}

static uint32_t AskHash(const uint8_t *ip, uint16_t port, uint8_t kind, uint32_t token) {
    uint32_t h;
    memcpy(&h, ip, 4);
    h = (h ^ gate.askKey) * 0x9E3779B1u;
    h = (h ^ (h >> 15) ^ (static_cast<uint32_t>(port) << 8 | kind)) * 0x85EBCA77u;
    h = (h ^ (h >> 13) ^ token) * 0xC2B2AE35u;
    return h ^ (h >> 16);
}

// The open request of (ip, port, kind, token), or null.
static gateAsk_t *FindAsk(const uint8_t *ip, uint16_t port, uint8_t kind, uint32_t token, int64_t at) {
    const uint32_t h = AskHash(ip, port, kind, token);
    for (int i = 0; i < ASK_PROBES; i++) {
        gateAsk_t *const a = &gate.asks[(h + static_cast<uint32_t>(i)) % NET_GATE_ASKS];
        if (a->until > at && a->kind == kind && a->port == port && a->token == token && !memcmp(a->ip, ip, 4))
            return a;
    }
    return nullptr;
}

static int AskKindOf(const char *word, bool answer) {
    for (int k = 0; k < static_cast<int>(std::size(ASK_KINDS)); k++)
        if (!strcmp(word, answer ? ASK_KINDS[k].answer : ASK_KINDS[k].request)) return k;
    return -1;
}

// Splits the first length bytes of payload (up to its zero) into text: the word count.
static int SplitText(char (&text)[NET_MAX_DATAGRAM + 1], const byte *payload, int length, char *(&words)[ASK_WORDS]) {
    const int taken = std::clamp(length, 0, NET_MAX_DATAGRAM);
    memcpy(text, payload, static_cast<size_t>(taken));
    text[taken] = 0;
    return Com_SplitArgs(text, words, ASK_WORDS);
}

// Opens answers from (ip, port, kind, token) until then: a free place near the hash's,
// else the one that ends first there, never keep.
static gateAsk_t *OpenAsk(const uint8_t *ip, uint16_t port, uint8_t kind, uint32_t token, int32_t answers,
                          int64_t until, int64_t at, const gateAsk_t *keep) {
    const uint32_t h = AskHash(ip, port, kind, token);
    gateAsk_t *place = nullptr;
    for (int i = 0; i < ASK_PROBES; i++) {
        gateAsk_t *const a = &gate.asks[(h + static_cast<uint32_t>(i)) % NET_GATE_ASKS];
        if (a == keep) continue;
        if (a->until <= at) {
            place = a;
            break;
        }
        if (!place || a->until < place->until) place = a;
    }
    *place = {{ip[0], ip[1], ip[2], ip[3]}, port, kind, token, answers, until};
    return place;
}

void NET_GateAsked(const netadr_t *to, const byte *payload, int length, uint32_t now) {
    if (to->type != NA_IP && to->type != NA_IP_ALT) return;
    char text[NET_MAX_DATAGRAM + 1];
    char *words[ASK_WORDS];
    const int argc = SplitText(text, payload, length, words);
    const int kind = argc > 0 ? AskKindOf(words[0], false) : -1;
    if (kind < 0) return;
    const gateAskKind_t &k = ASK_KINDS[kind];
    const uint32_t token = Token(words, argc, k.requestToken, k.tokenWords);
    const bool broadcast = !memcmp(to->ip, BROADCAST, 4);
    const int32_t answers = broadcast ? NET_GATE_BROADCAST_ANSWERS : k.answers;
    const int64_t at = LongNow(now);
    if (gateAsk_t *const open = FindAsk(to->ip, to->port, static_cast<uint8_t>(kind), token, at)) {
        open->answers = std::min(open->answers + answers, ASK_STACK * answers);
        open->until = at + k.msec;
        return;
    }
    OpenAsk(to->ip, to->port, static_cast<uint8_t>(kind), token, answers, at + k.msec, at, nullptr);
}

// True when the answer of kind (an index of ASK_KINDS) from from, split into words, is
// one this engine asked for and still open, echoing what the request carried: it takes
// one of the answers its request opened (an echo one for each line it carries).  An
// answer to a broadcast comes from any address on the port the broadcast went to: the
// broadcast reached whoever is on its network, whatever addresses that network uses.
// Each address that answers takes from it the share a request sent to that address
// alone opens, and answers within that share: one host answering again and again spends
// its own, never what the other servers of the network answer with.
static bool AskedFor(const netadr_t *from, int kind, char *const *words, int argc, const byte *payload, int length,
                     uint32_t now) {
    if (from->type != NA_IP) return false;
    const gateAskKind_t &k = ASK_KINDS[kind];
    const uint32_t token = Token(words, argc, k.answerToken, k.tokenWords);
    const int64_t at = LongNow(now);
    const int32_t cost = AnswerCost(kind, payload, length);
    const uint8_t askKind = static_cast<uint8_t>(kind);
    gateAsk_t *open = FindAsk(from->ip, from->port, askKind, token, at);
    if (!open) {
        gateAsk_t *const wide = FindAsk(BROADCAST, from->port, askKind, token, at);
        const int32_t share = wide ? std::min(k.answers, wide->answers) : 0;
        if (share < cost) return false;
        wide->answers -= share;
        open = OpenAsk(from->ip, from->port, askKind, token, share, wide->until, at, wide);
    }
    if (open->answers < cost) return false;
    open->answers -= cost;
    return true;
}

// ---- the gate ----

// rcon lines the bounds dropped, not yet told of: an operator's line is never lost
// without a word, and a flood of them costs one line a second, on no sender's bounds.
namespace {
struct gateDropped_t {
    int32_t lines;
    netadr_t last;
    int64_t toldAt;  // ms on Base_LongTime
};
gateDropped_t droppedRCon;
}  // namespace

void Gate_ForgetDroppedRCon() { droppedRCon = {}; }

static void TellDroppedRCon(int64_t at) {
    if (!droppedRCon.lines || (droppedRCon.toldAt && at - droppedRCon.toldAt < NET_LINES_TELL_MSEC)) return;
    Com_Printf("rcon lines dropped unheard or refused unprinted: %d, the last from %s", droppedRCon.lines, Com_adrstr(&droppedRCon.last));
    droppedRCon.lines = 0;
    droppedRCon.toldAt = at;
}

static gateKind_t RequestKind(const char *word) {
    if (!strcmp(word, "get_challenge")) return GK_CHALLENGE;
    if (!strcmp(word, "connect")) return GK_CONNECT;
    if (!strcmp(word, "poll") || !strcmp(word, "master_poll")) return GK_SERVERINFO;
    if (!strcmp(word, "rcon")) return GK_RCON;
    return GK_OTHER;
}

bool NET_GateAdmits(const netadr_t *from, const byte *datagram, int length, uint32_t now) {
    if (from->type == NA_LOCAL) return true;
    netHeader_t header;
    if (NET_ReadHeader(datagram, length, &header) != NP_OK) return false;
    // A connection's own datagram goes on to its pipe; one that has no pipe would only
    // be dropped by the parse, after its record.
    if (header.sequence != NET_OOB_SEQUENCE) return NET_HasPipeFor(from, &header);
    // The words as the handlers will split them from the text.
    char text[NET_MAX_DATAGRAM + 1];
    char *words[ASK_WORDS];
    const int argc = SplitText(text, datagram + NET_HEADER_SIZE, length - NET_HEADER_SIZE, words);
    const char *const word = argc > 0 ? words[0] : "";
    // An answer goes on within what its request opened; one nobody here asked for, or
    // more of them than it opened, is dropped.  The server this client joined sends its
    // serverinfo unasked, now and then: that is charged like a request.
    if (const int answer = AskKindOf(word, true); answer >= 0) {
        if (AskedFor(from, answer, words, argc, datagram + NET_HEADER_SIZE, length - NET_HEADER_SIZE, now))
            return true;
        return !strcmp(word, "serverinfo") && NET_IsOwnServer(from, header.qport) &&
               Charge(&gate.from, from, GK_OTHER, now);
    }
    const gateKind_t kind = RequestKind(word);
    // The challenge's word of the connect, read as the server reads it.
    constexpr int challengeWord = Com_FormatWord(COM_OOB_CONNECT, COM_OOB_CONNECT_CHALLENGE);
    static_assert(challengeWord >= 0 && challengeWord < ASK_WORDS, "the gate reads the challenge's word");
    if (kind == GK_CONNECT && SV_KnownChallenge(from, argc > challengeWord ? Com_atoi(words[challengeWord]) : 0))
        return Charge(&gate.proved, from, GK_PROVED, now);
    if (Charge(&gate.from, from, kind, now)) return true;
    if (kind == GK_RCON) NET_GateRConDropped(from, now);
    return false;
}

void NET_GateRConDropped(const netadr_t *from, uint32_t now) {
    droppedRCon.lines++;
    droppedRCon.last = *from;
    TellDroppedRCon(LongNow(now));
}

void NET_GateRConFrame(uint32_t now) { TellDroppedRCon(LongNow(now)); }

bool NET_GateMaySendTo(const netadr_t *to, uint32_t now) { return Charge(&gate.from, to, GK_SERVERINFO, now); }
