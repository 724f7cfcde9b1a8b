// The gate: the one owner of the bounds on what arrives from outside a connection.
//
// Every datagram the intake reads from the socket passes NET_GateAdmits before it
// costs anything (a journal record, a parse, an answer or a line): a request from
// outside a connection over its bound is dropped there, as it is read.  Every
// out-of-band request this engine sends tells the gate what answers it opens
// (NET_GateAsked); answers sent somewhere other than to their sender ask
// NET_GateMaySendTo, and every line printed because of what a remote sent goes
// through NET_GatePrintf (or NET_GateProvedPrintf).
//
// How every bound here is sized, and how the next one must be:
// - against the honest peak that shares it, measured over the wire: a crowd behind one
//   address as large as the slot rule admits (16), each joining as the client does and
//   retrying every 2 s; the master's whole list, sent at once and asked twice; a browser
//   polling 1,024 servers, several on one host, each answering twice; an operator's
//   command that prints hundreds of lines, several rcon lines sent at once; the replay
//   of any journal.
// - traffic that proved its address is never charged with traffic that did not: a
//   connect carrying the challenge made for its address, and an answer from the address
//   this engine asked, of the kind it asked for, draw on bounds of their own.
// - each kind of request has its own bound of all, so that a flood of one kind starves
//   no other; what costs (an answer larger than its request, a line, work per
//   datagram) is what a bound of all holds.  An answer barely larger than its request
//   (get_challenge's) needs none: its address's bucket bounds what any address is sent.
//   A bound of all is charged to what proves nothing (a wrong password), never to what
//   proved itself: rcon lines are bounded in all only once their password was refused.
#pragma once

#include <cstdint>

#include "common/com_msg.h"

// Lines printed because of what a remote sent: each address has a burst of
// NET_LINES_BURST and then NET_LINES_PER_SECOND, all addresses together a burst of
// NET_LINES_ALL_BURST and then NET_LINES_ALL_PER_SECOND.  Lines about senders that
// proved their address have buckets of their own, per address and in all, with the
// same sizes.  What is over a bound is not printed, and counted: one line at most every
// NET_LINES_TELL_MSEC says how many.
constexpr int NET_LINES_BURST = 10;
constexpr int NET_LINES_PER_SECOND = 1;
constexpr int NET_LINES_ALL_BURST = 50;
constexpr int NET_LINES_ALL_PER_SECOND = 20;
constexpr int NET_LINES_TELL_MSEC = 1000;
// The per-address buckets: NET_LINES_SETS sets of NET_LINES_WAYS, an address's set
// chosen by a keyed hash, so nobody can pick addresses that crowd one set.
constexpr int NET_LINES_SETS = 64;
constexpr int NET_LINES_WAYS = 4;

// Requests from outside a connection that did not prove their address draw on their
// IPv4 address's bucket: a burst of NET_GATE_BURST refilled one per NET_GATE_MSEC, a
// crowd of 16 behind one address asking for its challenges and retrying every 2 s.
// An address finds its bucket among the NET_GATE_WAYS of its set (a keyed mix of the
// address picks the set); a newcomer takes a free one, else the fullest, with what that
// one has left.  The table holds thousands of flooding addresses before a set overflows.
constexpr int NET_GATE_SETS = 2048;
constexpr int NET_GATE_WAYS = 8;
constexpr int32_t NET_GATE_BURST = 16;
constexpr int32_t NET_GATE_MSEC = 125;

// The kinds of request, each with its own bound of all as it is read (get_challenge's and
// rcon's are none).
enum gateKind_t : uint8_t {
    GK_CHALLENGE,   // get_challenge: its answer is barely larger than the request
    GK_CONNECT,     // a connect whose challenge is not the one made for its address
    GK_PROVED,      // a connect carrying the challenge made for its address
    GK_SERVERINFO,  // poll and master_poll: answered with two serverinfo texts
    GK_RCON,        // a remote console line
    GK_OTHER,       // any other word
    GK_KINDS
};
// The bound of all of each kind: a burst, then so many a second.
struct gateBound_t {
    gateKind_t kind;  // the row stands at its kind's place
    int32_t burst;
    int32_t perSecond;
};
constexpr gateBound_t NET_GATE_ALL[] = {
    // get_challenge has none: its answer is barely larger than the request, and its
    // address's bucket bounds what any address is sent.  So no flood of addresses keeps
    // a joiner, or a crowd behind one router, from its challenge.
    {GK_CHALLENGE, 0, 0},
    // A connect with a wrong challenge costs a check and at most a line.
    {GK_CONNECT, 1000, 1000},
    // Proved connects, which only addresses that see their answers can send; they have
    // per-address buckets of their own, sized as the others.
    {GK_PROVED, 1000, 1000},
    // Each poll sends back about thirty times its size: 200 a second is 80 KB/s.
    {GK_SERVERINFO, 200, 200},
    // None as they are read: a line with the right password pays only its address's
    // bound.  What proves nothing, a refused line, is bounded in all where the password
    // is checked (RCON_ALL_BURST in base/remote.h), so no flood of wrong passwords
    // keeps the operator out.
    {GK_RCON, 0, 0},
    {GK_OTHER, 100, 100},
};
// A kind without its row, or a row out of its place, does not build.
static_assert(sizeof NET_GATE_ALL / sizeof NET_GATE_ALL[0] == GK_KINDS && [] {
    for (int kind = 0; kind < GK_KINDS; kind++)
        if (NET_GATE_ALL[kind].kind != kind) return false;
    return true;
}(), "NET_GATE_ALL holds one row for each gateKind_t, in the kinds' order");

// Answers this engine asked for.  Each out-of-band request it sends opens answers from
// the address and port it went to, of the kind that request is answered with, echoing
// the numbers it carried (a poll's two, the master's session or instance, a connect's
// challenge), for NET_GATE_ASK_MSEC (an rcon line's echo for NET_GATE_ECHO_MSEC); a
// broadcast opens NET_GATE_BROADCAST_ANSWERS of them from any address on the port it
// went to (whoever is on its network, public addresses too), each address taking from
// them what a request sent to it alone opens.
// NET_GATE_ASKS requests are remembered at once; a newer one takes a free place among
// the 16 its hash points at, else pushes out the one of them that ends first.
constexpr int NET_GATE_ASKS = 8192;
constexpr int32_t NET_GATE_ASK_MSEC = 10000;
constexpr int32_t NET_GATE_ECHO_MSEC = 60000;  // twice the time a server echoes by default
constexpr int32_t NET_GATE_POLL_ANSWERS = 2;      // a server answers each poll twice
constexpr int32_t NET_GATE_LIST_DATAGRAMS = 64;   // a list of 1,024 servers is 23 datagrams
// Lines one rcon line may print back, many to a datagram: the longest answer a server
// command prints, banList of 10,000 bans, and room to spare.  The lines sent to one
// server within NET_GATE_ECHO_MSEC add theirs up, to four times that at most.
constexpr int32_t NET_GATE_ECHO_LINES = 16384;
constexpr int32_t NET_GATE_BROADCAST_ANSWERS = 512;  // answers to one broadcast poll

// Forgets every bucket and request and draws a new key (Base_UnpredictableRandom): the
// socket opened anew.
void NET_GateClear();
// True when the datagram may go on to the journal and the handlers; false drops it,
// silently.  A malformed datagram is dropped; a sequenced one goes on when a pipe takes
// it (the pipe checks it), else is dropped; an out-of-band answer goes on within what
// its request opened (the serverinfo of the server this client joined is charged like a
// request), else is dropped; any other out-of-band text is a request charged to its
// sender and its kind's bound of all where it has one, a proved connect to bounds of its own.
bool NET_GateAdmits(const netadr_t *from, const byte *datagram, int length, uint32_t now);
// The out-of-band payload of length bytes this engine sends to address at now: what it
// opens, if it is a request.  The transport calls it for every out-of-band send.
void NET_GateAsked(const netadr_t *to, const byte *payload, int length, uint32_t now);

// Counts an rcon line that a bound outside the gate left without a line of its own (the
// waits of refused passwords, refusals past the bound of all that prints them) with
// those the gate drops, to be said as they are.
void NET_GateRConDropped(const netadr_t *from, uint32_t now);
// Says how many rcon lines the bounds dropped: at once, then at most one line every
// NET_LINES_TELL_MSEC with the count since; run every engine frame.
void NET_GateRConFrame(uint32_t now);

// True when an answer may go to an address other than the requester's (a master).
bool NET_GateMaySendTo(const netadr_t *to, uint32_t now);

// Prints a line caused by what from sent, within the bounds on such lines.
void NET_GatePrintf(const netadr_t *from, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// The same for a sender that proved its address (a connect with the challenge made for
// it): such lines draw on bounds that nobody else's spend.
void NET_GateProvedPrintf(const netadr_t *from, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// The same for a text the error sink shows at level (ER_WARNING, ER_DEVWARNING, ...).
// A text the sink would not show draws on no bound.
void NET_GateError(const netadr_t *from, int level, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
// The same for a developer print; outside developer mode it draws on no bound.
void NET_GateDPrintf(const netadr_t *from, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Says how many lines were not printed, once NET_LINES_TELL_MSEC passed since the
// first of them, even when no further line comes; run every engine frame.
void NET_GateLinesFrame();
// Forgets every bucket and the lines not yet told of.
void NET_GateLinesClear();
