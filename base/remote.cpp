#include "base/remote.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/base.h"
#include "base/cmd.h"
#include "base/console.h"
#include "base/gate.h"
#include "base/gate_table.h"
#include "base/sys.h"
#include "client/client.h"
#include "common/com_hash.h"
#include "common/com_oob.h"
#include "common/com_string.h"
#include "server/server.h"

cmdVar_t base_masterServer;

// Addresses whose rcon packages were refused (a wrong password, or none may be right),
// each with a bucket of RCON_WRONG_BURST waits that a refusal takes one of.  The
// buckets fill on the frames' own clock, not a stored time, so no clock restart can
// stretch a wait.
namespace {
gateTable_t<RCON_GUARD_SETS, RCON_GUARD_WAYS> rconGuards;
int64_t rconGuardClock;  // ms of frames since the start
constexpr int64_t GUARD_FULL = int64_t{RCON_WRONG_BURST} * RCON_WRONG_WAIT_MSEC;
// Refusals of all addresses together, which bound only what is printed of them: the
// debt, RCON_ALL_WAIT_MSEC for each, paid off by the frames.
int32_t rconAllDebt;
// The addresses that sent the right password last, the latest first (used: taken).
gateBucket_t rconProven[RCON_PROVEN];
}  // namespace

static gateBucket_t *GuardOf(const netadr_t *address) {
    for (gateBucket_t &b : rconProven) {
        if (b.used && !memcmp(b.ip, address->ip, sizeof b.ip)) {
            Gate_Fill(&b, rconGuardClock, GUARD_FULL);
            return &b;
        }
    }
    return Gate_AddressBucket(&rconGuards, address, rconGuardClock, GUARD_FULL);
}

// The address sent the right password: first among the proven, with what it has left of
// its bucket; the one proven longest ago makes room.
static void RConProven(const netadr_t *address) {
    const gateBucket_t own = *GuardOf(address);
    int at = RCON_PROVEN - 1;
    for (int i = 0; i < RCON_PROVEN; i++)
        if (rconProven[i].used && !memcmp(rconProven[i].ip, address->ip, sizeof own.ip)) at = i;
    for (; at > 0; at--) rconProven[at] = rconProven[at - 1];
    rconProven[0] = own;
}

// An address with a full burst of refusals not yet paid off is not heard.
static bool RConWaits(const netadr_t *address) { return GuardOf(address)->credit < RCON_WRONG_WAIT_MSEC; }

// Takes one wait of the address's bucket; true when the refusal may be printed, within
// the bound of all refusals.
static bool RConRefused(const netadr_t *address) {
    GuardOf(address)->credit -= RCON_WRONG_WAIT_MSEC;
    if (rconAllDebt > (RCON_ALL_BURST - 1) * RCON_ALL_WAIT_MSEC) return false;
    rconAllDebt += RCON_ALL_WAIT_MSEC;
    return true;
}

// The MD5 text of the current remote-console password.
static const char *PasswordDigest() {
    return Com_MD52String(Com_GetMD5(nullptr, base_rconPassword.string,
                                     static_cast<int>(strlen(base_rconPassword.string))));
}

// A number word of the master's texts; written with %d, so it may be negative.
static uint32_t WordNumber(const char *text) { return static_cast<uint32_t>(strtoll(text, nullptr, 10)); }

static void SetMasterVariable() {
    char text[MAX_ADRSTR + 32];
    snprintf(text, sizeof text, "%s challenge: %d", Com_adrstr(&qbase.masterAddress),
             static_cast<int32_t>(qbase.masterChallenge));
    Cmd_SetCVar(&base_master, text, 1);
}

// Bytes of an out-of-band package's text, zero bytes in it and after it counted.
static int PayloadBytes(const netPackage_t *package) {
    return std::clamp((package->msg.curBits + 7) / 8, 0, NET_MAX_PAYLOAD);
}

// The text of an out-of-band package after its first words words, as it was sent, into
// out: a pair of quotes around the rest is the rest's, not part of it.  The words are
// told apart as the transport splits them (blanks between, quotes around).
static char *TextAfterWords(const netPackage_t *package, int words, char (&out)[NET_MAX_PAYLOAD + 1]) {
    const int bytes = PayloadBytes(package);
    memcpy(out, package->msg.data, static_cast<size_t>(bytes));
    out[bytes] = 0;
    char *p = out;
    for (int i = 0; i < words; i++) {
        while (*p == ' ') p++;
        if (*p == '"') {
            p = strchr(p + 1, '"');
            p = p ? p + 1 : out + strlen(out);
        } else {
            while (*p && *p != ' ' && *p != '"') p++;
        }
    }
    while (*p == ' ') p++;
    if (*p == '"') {
        p++;
        const size_t n = strlen(p);
        if (n && p[n - 1] == '"') p[n - 1] = 0;
    }
    return p;
}

// True when a zero byte stands inside the package's text, before bytes that are not
// zero: the text would end there, and what follows would be lost in silence.
static bool HoldsZeroByte(const netPackage_t *package) {
    const int bytes = PayloadBytes(package);
    const byte *const data = package->msg.data;
    const byte *const zero = static_cast<const byte *>(memchr(data, 0, static_cast<size_t>(bytes)));
    return zero && std::any_of(zero, data + bytes, [](byte b) { return b != 0; });
}

// ---- sending ----

static_assert(RCON_SEND_BURST * 2 <= NET_GATE_BURST && RCON_SEND_MSEC >= 2 * NET_GATE_MSEC,
              "an operator's lines take half of what its address may send a server at most");
static_assert(41 + RCON_MAX_LINE < NET_MAX_PAYLOAD, "a line travels whole in one datagram");

// Texts waiting to go out at a pace, oldest first: each costs its queue a number of ms
// of credit, which the frames' time refills up to a burst's worth.
namespace {
struct rconText_t {
    netadr_t to;
    char text[RCON_MAX_LINE + 1];  // an operator's line, or an echo datagram's text
};
static_assert(RCON_MAX_LINE >= NET_MAX_OOB_TEXT);
template <int SIZE> struct rconPaced_t {
    rconText_t texts[SIZE];
    int first, count;
    int32_t credit;  // ms
};
// The operator's lanes: lines of no script first, then the scripts' lines, at one pace
// (the first lane's credit).
rconPaced_t<RCON_SEND_QUEUE> rconOut{{}, 0, 0, RCON_SEND_BURST * RCON_SEND_MSEC};
rconPaced_t<RCON_SEND_QUEUE> rconScriptOut{{}, 0, 0, 0};
netPackage_t rconPackage;  // the text of one line: longer than a printf of the transport takes
}  // namespace

// The place of a text queued last; the queue has room.
template <int SIZE> static rconText_t &Queued(rconPaced_t<SIZE> &q) { return q.texts[(q.first + q.count++) % SIZE]; }

// Sends what waits, oldest first, as far as the credit goes.
template <int SIZE>
static void SendPaced(rconPaced_t<SIZE> &q, int32_t cost, void (*send)(const rconText_t &), int32_t &credit) {
    while (q.count && credit >= cost) {
        send(q.texts[q.first]);
        q.first = (q.first + 1) % SIZE;
        q.count--;
        credit -= cost;
    }
}
template <int SIZE> static void SendPaced(rconPaced_t<SIZE> &q, int32_t cost, void (*send)(const rconText_t &)) {
    SendPaced(q, cost, send, q.credit);
}

// Remembers a server a line goes to among those whose echoes are taken, first: the
// table runs from the server used last to the one unused longest, which makes room.
static void RememberTarget(const netadr_t &to) {
    qbase.rconTarget = to;
    int at = BASE_RCON_TARGETS - 1;
    for (int i = 0; i < BASE_RCON_TARGETS; i++)
        if (Com_adrcmp(&qbase.rconTargets[i], &to)) at = i;
    for (; at > 0; at--) qbase.rconTargets[at] = qbase.rconTargets[at - 1];
    qbase.rconTargets[0] = to;
}

// True when address is a server this engine sent one of its latest lines to.  The gate
// holds each one's echoes to what the lines sent it opened.
static bool IsTarget(const netadr_t *address) {
    if (Com_adrcmp(address, &qbase.rconTarget)) return true;
    for (const netadr_t &t : qbase.rconTargets)
        if (t.type != NA_BAD && Com_adrcmp(address, &t)) return true;
    return false;
}

static void SendLine(const rconText_t &out) {
    RememberTarget(out.to);
    char text[NET_MAX_PAYLOAD + 1];
    const int n = snprintf(text, sizeof text, COM_OOB_RCON, PasswordDigest(), out.text);
    msg_t *const writing = Msg_WriteCurrent();
    rconPackage.address = out.to;
    Msg_WriteBegin(&rconPackage.msg);
    Msg_WriteBytes(text, n + 1);
    Msg_ContinueWrite(writing);
    NET_SendOutOfBandPackage(NS_CLIENT, &rconPackage);
}

static void SendLines() {
    SendPaced(rconOut, RCON_SEND_MSEC, SendLine);
    SendPaced(rconScriptOut, RCON_SEND_MSEC, SendLine, rconOut.credit);
}

// The lane of the statement that runs now.
static rconPaced_t<RCON_SEND_QUEUE> &Lane() { return Cmd_RunsFromScript() ? rconScriptOut : rconOut; }

void Base_RCon(const netadr_t *address, const char *line) {
    const size_t n = strlen(line);
    if (n > RCON_MAX_LINE) {
        Com_Printf("rcon: the line is %zu characters long, more than the %d that travel in one datagram; not sent",
                   n, RCON_MAX_LINE);
        return;
    }
    rconPaced_t<RCON_SEND_QUEUE> &lane = Lane();
    if (lane.count == RCON_SEND_QUEUE) {
        Com_Printf("rcon: %d lines are still waiting to go; \"%s\" is not sent", lane.count, Cmd_HideSecrets(line));
        return;
    }
    rconText_t &out = Queued(lane);
    out.to = *address;
    memcpy(out.text, line, n + 1);
    SendLines();
}

// The line of the rcon command whose words from first on were given: their text as
// written, quotes and all.  A line given whole between one pair of quotes (so that its
// ';' stays out of this console's own statements) is what stands inside them.
static const char *LineFrom(int first) {
    const char *text = Cmd_Args(first);
    const size_t n = strlen(text);
    const char *const close = text[0] == '"' ? strchr(text + 1, '"') : nullptr;
    if (!close || close != text + n - 1) return text;
    static char inside[CMD_BUFFER_SIZE];
    Com_strncpyz(inside, text + 1, static_cast<int>(n - 1));  // the closing quote left out
    return inside;
}

// True when the line of the statement that runs now waits its turn: the lines before it
// still fill the queue of lines to send.  It holds back its own script (or the lines of
// its sender that wait too) and nothing else: so a script of any number of remote lines
// goes out whole, in order, at the pace, while every other line runs in its frame.
static bool WaitsItsTurn() { return Lane().count == RCON_SEND_QUEUE && Cmd_RunAgain(); }

static void Base_RCon_f() {
    if (Cmd_Argc() < 2) {
        Com_Printf("USAGE: rcon <command string>");
        return;
    }
    netadr_t server;
    if (!CL_IsConnected(&server)) {
        Com_Printf("Must be connected to a server to use rcon");
        return;
    }
    if (WaitsItsTurn()) return;
    Base_RCon(&server, LineFrom(1));
}

static void Base_RConIp_f() {
    // A server and no line: nothing to send.
    if (Cmd_Argc() < 3) {
        Com_Printf("USAGE: rconIp <server ip> <command string>");
        return;
    }
    if (WaitsItsTurn()) return;
    netadr_t server;
    // Nothing goes out to a host that has no address: nor does it take the place among
    // the servers whose echoes are taken that a real one holds.
    if (!Sys_LookupDNS(&server, Cmd_Argv(1))) {
        Com_Printf("rconIp: \"%s\" does not resolve to an address; the line is not sent", Cmd_Argv(1));
        return;
    }
    Base_RCon(&server, LineFrom(2));
}

// Set while a print must not be echoed: the echo's own send (a warning it raises
// would echo again), and a line that is itself an echo from another engine (two
// engines echoing to each other would pass one line back and forth for ever).
static bool echoHeld;

// The lines printed for one operator since they were last packed, each after a line
// break: one datagram carries as many as fit.  Packed datagrams wait in a queue and go
// out at RCON_ECHO_PER_SECOND after a burst of RCON_ECHO_BURST, a pace the operator's
// default socket queue keeps up with even while its engine is held up for a second: a
// command that prints thousands of lines comes back whole, over seconds.
namespace {
// What stands before the lines in an echo's text: all of its format but the "%s" and
// the closing quote.
constexpr int ECHO_HEAD = static_cast<int>(sizeof COM_OOB_RCON_ECHO) - 1 - 3;
static_assert(COM_OOB_RCON_ECHO[ECHO_HEAD] == '%' && COM_OOB_RCON_ECHO[ECHO_HEAD + 1] == 's' &&
              COM_OOB_RCON_ECHO[ECHO_HEAD + 2] == '"', "the lines stand last, in quotes");
constexpr int ECHO_ROOM = RCON_ECHO_ROOM;
static_assert(ECHO_ROOM == NET_MAX_OOB_TEXT - ECHO_HEAD - 1, "the head and a quote");
static_assert(ECHO_ROOM >= CON_MAX_PRINT + CON_MAX_MARK, "any printed line fits one datagram whole");
constexpr int32_t ECHO_MSEC = 1000 / RCON_ECHO_PER_SECOND;
netadr_t echoTo;
char echoLines[ECHO_ROOM + 1];
int echoLength;
int echoCount;  // lines kept
rconPaced_t<RCON_ECHO_QUEUE> echoQueue{{}, 0, 0, RCON_ECHO_BURST * ECHO_MSEC};

// Lines that found the queue full, per operator, until a line saying so could be queued.
struct rconEchoLost_t {
    netadr_t to;
    int32_t lines;  // 0: the place is free
};
rconEchoLost_t echoLost[RCON_ECHO_LOST];
}  // namespace

static void QueueEcho(const netadr_t &to, const char *lines) {
    rconText_t &d = Queued(echoQueue);
    d.to = to;
    snprintf(d.text, NET_MAX_OOB_TEXT + 1, COM_OOB_RCON_ECHO, lines);
}

static void LoseLines(const netadr_t &to, int lines) {
    rconEchoLost_t *free = nullptr;
    for (rconEchoLost_t &l : echoLost) {
        if (l.lines && Com_adrcmp(&l.to, &to)) {
            l.lines += lines;
            return;
        }
        if (!l.lines && !free) free = &l;
    }
    if (free) {
        *free = {to, lines};
        return;
    }
    // Nowhere to keep the count: at least this console says it.
    const bool held = echoHeld;
    echoHeld = true;
    Com_Printf("rcon: %d lines printed for %s are left out: the echo queue is full", lines, Com_adrstr(&to));
    echoHeld = held;
}

// Queues, while there is room, the lines that say what was left out.
static void TellLost() {
    for (rconEchoLost_t &l : echoLost) {
        if (!l.lines || echoQueue.count == RCON_ECHO_QUEUE) continue;
        char line[128];
        snprintf(line, sizeof line, "rcon: %d lines printed here are left out: the echo queue was full", l.lines);
        QueueEcho(l.to, line);
        l.lines = 0;
    }
}

// Moves the lines kept into the queue as one datagram.
static void PackEcho() {
    if (!echoCount) return;
    TellLost();
    if (echoQueue.count < RCON_ECHO_QUEUE)
        QueueEcho(echoTo, echoLines);
    else
        LoseLines(echoTo, echoCount);
    echoLength = echoCount = 0;
    echoLines[0] = 0;
}

static void SendEchoDatagram(const rconText_t &d) { NET_SendOutOfBandQuiet(NS_SERVER, &d.to, d.text); }

// Sends queued datagrams as far as the credit goes.
static void SendEcho() {
    const bool held = echoHeld;
    echoHeld = true;
    SendPaced(echoQueue, ECHO_MSEC, SendEchoDatagram);
    echoHeld = held;
    TellLost();
}

static void PayCredit(int32_t &credit, uint32_t msec, int32_t full) {
    credit = static_cast<int32_t>(std::min<int64_t>(int64_t{credit} + msec, full));
}

// The lines an echo datagram's text carries: one more than its line breaks.
static int32_t EchoLines(const char *text) {
    int32_t lines = 1;
    for (const char *c = text; *c; c++) lines += *c == '\n';
    return lines;
}

void Base_RConEchoFlush() {
    PackEcho();
    for (int32_t waited = 0;; waited += ECHO_MSEC) {
        SendEcho();
        if (!echoQueue.count) return;
        if (waited >= RCON_ECHO_END_MSEC) break;
        Sys_Sleep(ECHO_MSEC);
        PayCredit(echoQueue.credit, ECHO_MSEC, RCON_ECHO_BURST * ECHO_MSEC);
    }
    // An end must not wait on a long answer: what still waits is left out, and each
    // operator hears it in one datagram past the pace (this console says it too).
    for (; echoQueue.count; echoQueue.count--, echoQueue.first = (echoQueue.first + 1) % RCON_ECHO_QUEUE) {
        const rconText_t &d = echoQueue.texts[echoQueue.first];
        LoseLines(d.to, EchoLines(d.text + ECHO_HEAD));
    }
    const bool held = echoHeld;
    echoHeld = true;
    for (rconEchoLost_t &l : echoLost) {
        if (!l.lines) continue;
        Com_Printf("rcon: %d lines printed for %s are left out: the engine is shutting down", l.lines,
                   Com_adrstr(&l.to));
        char line[96], text[128];
        snprintf(line, sizeof line, "rcon: %d lines printed here are left out: the server is shutting down", l.lines);
        snprintf(text, sizeof text, COM_OOB_RCON_ECHO, line);
        NET_SendOutOfBandQuiet(NS_SERVER, &l.to, text);
        l.lines = 0;
    }
    echoHeld = held;
}

void Base_RConEcho(const char *text) {
    if (echoHeld) return;
    // A line that an operator's own line printed goes to that operator; any other goes
    // to whoever sent the last line, while the echo is on.
    const netadr_t *to = Cmd_Sender();
    if (!to && qbase.rconEcho) to = &qbase.rconEchoAddress;
    if (!to) return;
    const int length = std::min(static_cast<int>(strlen(text)), ECHO_ROOM);
    if (echoCount && (!Com_adrcmp(&echoTo, to) || echoLength + 1 + length > ECHO_ROOM)) PackEcho();
    echoTo = *to;
    if (echoCount) echoLines[echoLength++] = '\n';
    // A line break inside a line would split it in two.
    for (int i = 0; i < length; i++) echoLines[echoLength++] = text[i] == '\n' ? ' ' : text[i];
    echoLines[echoLength] = 0;
    echoCount++;
}

void Base_RemoteFrame(uint32_t msec) {
    PackEcho();
    PayCredit(echoQueue.credit, msec, RCON_ECHO_BURST * ECHO_MSEC);
    SendEcho();
    PayCredit(rconOut.credit, msec, RCON_SEND_BURST * RCON_SEND_MSEC);
    SendLines();
    NET_GateRConFrame(Base_Time());
    rconGuardClock += msec;
    rconAllDebt = static_cast<uint32_t>(rconAllDebt) > msec ? rconAllDebt - static_cast<int32_t>(msec) : 0;
    // The engine's own frame ends the echo: with no map running, the server frame never runs.
    const int64_t clearMsec = static_cast<int64_t>(std::max(sv_rconEchoClearTime.integer, 0)) * 1000;
    if (qbase.rconEcho && Base_TimeAge(qbase.rconEchoStart) > clearMsec) qbase.rconEcho = 0;
}

void Base_RemoteShutdown() {
    Base_RConEchoFlush();
    for (auto *lane : {&rconOut, &rconScriptOut}) {
        if (lane->count)
            Com_Printf("rcon: %d lines not sent to %s: the engine is shutting down", lane->count,
                       Com_adrstr(&lane->texts[lane->first].to));
        lane->count = 0;
    }
}

void Base_UpdateMaster(uint8_t force) {
    if (qbase.masterChallenge && !force) return;
    const netadr_t remembered = qbase.masterAddress;
    memset(&qbase.masterAddress, 0, sizeof qbase.masterAddress);

    netadr_t address{};
    if (qbase.localMaster) {
        memcpy(address.ip, MASTER_LAN_NET, sizeof MASTER_LAN_NET);
        address.ip[3] = static_cast<uint8_t>(qbase.localMaster);
        address.port = NET_MASTER_PORT;
    } else {
        if (!Sys_LookupDNS(&address, base_masterServer.string)) {
            Com_Printf("Could not resolve master DNS");
            SetMasterVariable();
            return;
        }
        // "local" and 127.0.0.1 name this process's own loop-back rings, which have no
        // network address: the master's texts would go to 0.0.0.0.
        if (address.type == NA_LOCAL) {
            Com_Printf("Master server \"%s\" is this process's loop-back: give the master's network address",
                       base_masterServer.string);
            memset(&address, 0, sizeof address);
            SetMasterVariable();
            return;
        }
        if (!strchr(base_masterServer.string, ':')) address.port = NET_MASTER_PORT;
    }
    address.type = NA_IP;
    address.qport = 0;
    qbase.masterAddress = address;
    if (!Com_adrcmpip(&address, &remembered)) {
        Com_Printf("Resolved master address \xA4" "08%s\xA4" "00", Com_adrstr(&address));
    }
    SetMasterVariable();
    NET_SendOutOfBandPrintf(NS_CLIENT, &qbase.masterAddress, COM_OOB_GET_MASTER_CHALLENGE,
                            static_cast<int32_t>(qbase.instanceNumber));
}

// ---- receiving ----

static uint8_t HandleEcho(const netPackage_t *package) {
    if (!IsTarget(&package->address)) return 0;
    // A server in this process prints on this very console already.
    if (package->address.type == NA_LOCAL) return 1;
    char raw[NET_MAX_PAYLOAD + 1];
    char *const text = TextAfterWords(package, 1, raw);
    const bool held = echoHeld;
    echoHeld = true;
    // One echo carries the server's lines, each after a line break: every one is printed
    // (the gate counted them all), each as long as the server printed it.
    for (char *line = text; line;) {
        char *const next = strchr(line, '\n');
        if (next) *next = 0;
        Com_StripControlBytes(line);  // a server's text reaches this terminal
        if (strlen(line) > CON_MAX_PRINT) line[CON_MAX_PRINT] = 0;  // longer than any server prints
        Base_PrintMarked("\xA4" "09SV:\xA4" "00 ", line);
        line = next ? next + 1 : nullptr;
    }
    echoHeld = held;
    return 1;
}

// A master answer counts only from the master's own address and port, carrying
// this process's instance number; anything else is taken and ignored.
static bool FromMaster(const netPackage_t *package) {
    return qbase.masterAddress.type == NA_IP && Com_adrcmp(&package->address, &qbase.masterAddress) &&
           WordNumber(Msg_Argv(1)) == qbase.instanceNumber;
}

static uint8_t HandleMasterVersion(const netPackage_t *package) {
    if (!FromMaster(package)) return 1;
    if (Com_atoi(Msg_Argv(2)) > MASTER_LATEST_RELEASE) qbase.newerVersion = 1;
    return 1;
}

static uint8_t HandleMasterChallenge(const netPackage_t *package) {
    if (!FromMaster(package)) return 1;
    const uint32_t challenge = WordNumber(Msg_Argv(2));
    if (challenge != qbase.masterChallenge) {
        NET_GatePrintf(&package->address, "New master challenge: \xA4" "08%u\xA4" "00", challenge);
    }
    qbase.masterChallenge = challenge;
    SetMasterVariable();
    return 1;
}

static uint8_t HandleRCon(const netPackage_t *package) {
    // An address still paying for its refused packages is not heard: not checked, and
    // counted with the lines the gate drops, so that a right password's line is not lost
    // in silence.  Every refusal below costs the same, so no reason for one floods the
    // log; past the bound of all refusals they are counted, not printed.  Nothing here
    // charges a bound of all before the password is checked: a flood of wrong ones from
    // other addresses never keeps the right one out.
    if (RConWaits(&package->address)) {
        NET_GateRConDropped(&package->address, Base_Time());
        return 1;
    }
    const char *refusal = nullptr;
    // The default password is known to everyone who has the engine, and an empty
    // one to everyone: with either, nobody may run lines remotely.
    if (!base_rcon.integer)
        refusal = "rcon is disabled";
    else if (!base_rconPassword.string[0] || !strcmp(base_rconPassword.string, base_rconPassword.defaultString))
        refusal = "the rcon password is not set";
    else if (strcmp(Msg_Argv(1), PasswordDigest()) != 0)
        refusal = "bad password";
    if (refusal) {
        if (RConRefused(&package->address))
            NET_GatePrintf(&package->address, "Base_HandlePackage: %s sends rcon package, but %s",
                           Com_adrstr(&package->address), refusal);
        else
            NET_GateRConDropped(&package->address, Base_Time());
        return 1;
    }
    RConProven(&package->address);
    // What is printed from here on, outside the lines other operators sent, goes here.
    qbase.rconEcho = 1;
    qbase.rconEchoStart = qbase.time;
    qbase.rconEchoAddress = package->address;
    // A console line with a zero byte is refused whole; so is an operator's.
    char raw[NET_MAX_PAYLOAD + 1];
    const char *const line = TextAfterWords(package, 2, raw);
    if (HoldsZeroByte(package)) {
        Com_Printf("rcon: the line from %s holds a zero byte; not run", Com_adrstr(&package->address));
        // Its statements past the zero byte are refused with it.
        Cmd_LineRefused(line, PayloadBytes(package) - static_cast<int32_t>(line - raw));
        return 1;
    }
    // The line is shown as it arrived, a secret's value aside; one too long for a printed
    // line, cut with a mark.
    constexpr size_t SHOWN = CON_MAX_PRINT - 8;  // the quotes and the two colour keys
    const char *const shown = Cmd_HideSecrets(line);
    if (strlen(shown) <= SHOWN)
        Com_Printf("\"\xA4" "02%s\xA4" "00\"", shown);
    else
        Com_Printf("\"\xA4" "02%.*s\xA4" "00...\" (%zu characters)", static_cast<int>(SHOWN) - 32, shown,
                   strlen(line));
    // It runs as a line typed here runs; what it prints goes back to its sender.
    if (!Cmd_AddRemoteLine(line, &package->address)) {
        Com_Printf("rcon: the line from %s is not run: the command buffer has no room for it now; send it again",
                   Com_adrstr(&package->address));
        Cmd_LineRefused(line, static_cast<int32_t>(strlen(line)));
    }
    return 1;
}

uint8_t Base_HandlePackage(netPackage_t *package) {
    const char *word = Msg_Argv(0);
    if (!strcmp(word, "rcon_echo")) return HandleEcho(package);
    if (!strcmp(word, "master_version")) return HandleMasterVersion(package);
    if (!strcmp(word, "master_challenge")) return HandleMasterChallenge(package);
    if (!strcmp(word, "rcon")) return HandleRCon(package);
    return 0;
}

void Base_RemoteImp() {
    for (uint32_t &word : rconGuards.key) word = Base_UnpredictableRandom();
    Cmd_CreateCVar(&base_masterServer, "base_masterServer", MASTER_DEFAULT_HOST, 0);
    Cmd_CreateFunction("rcon", Base_RCon_f, 0);
    Cmd_CreateFunction("rconIp", Base_RConIp_f, 0);
}
