// The gate: the one owner of the bounds on what arrives from outside a connection.
//
// Every datagram the intake reads from the socket passes NET_GateAdmits before it
// costs anything (a journal record, a parse, an answer or a line): a request from
// outside a connection over its bound is dropped there, as it is read.  Answers sent
// somewhere other than to their sender ask NET_GateMaySendTo, and every line printed
// because of what a remote sent goes through NET_GatePrintf.
#pragma once

#include <cstdint>

#include "common/com_msg.h"

// Lines printed because of what a remote sent: each address has a burst of
// NET_LINES_BURST and then NET_LINES_PER_SECOND, all addresses together a burst of
// NET_LINES_ALL_BURST and then NET_LINES_ALL_PER_SECOND.  What is over either is not
// printed, and counted: one line at most every NET_LINES_TELL_MSEC says how many.
constexpr int NET_LINES_BURST = 10;
constexpr int NET_LINES_PER_SECOND = 1;
constexpr int NET_LINES_ALL_BURST = 50;
constexpr int NET_LINES_ALL_PER_SECOND = 20;
constexpr int NET_LINES_TELL_MSEC = 1000;
// The per-address buckets: NET_LINES_SETS sets of NET_LINES_WAYS, an address's set
// chosen by a keyed hash, so nobody can pick addresses that crowd one set.
constexpr int NET_LINES_SETS = 64;
constexpr int NET_LINES_WAYS = 4;

// Requests from outside a connection, and answers sent elsewhere than to their sender,
// draw on two bounds.  Per IPv4 address: a bucket of NET_GATE_BURST refilled one per
// NET_GATE_MSEC.  Over all addresses: a bucket of NET_GATE_ALL_BURST refilled one per
// ms.  An address finds its bucket among the NET_GATE_WAYS of its set (a keyed mix of
// the address picks the set); a newcomer takes a free one, else the fullest, with what
// that one has left.  200 addresses at their own rate (800 a second) stay below the
// rate of all, so a flood over them leaves room for everyone else.
constexpr int NET_GATE_SETS = 128;
constexpr int NET_GATE_WAYS = 8;
constexpr int32_t NET_GATE_BURST = 4;
constexpr int32_t NET_GATE_MSEC = 250;
constexpr int32_t NET_GATE_ALL_BURST = 1000;
// Answers this engine asked for are charged to nobody, all of them together to a
// bucket of NET_GATE_ANSWERS_BURST refilled one per NET_GATE_ANSWERS_MSEC.
constexpr int32_t NET_GATE_ANSWERS_BURST = 16;
constexpr int32_t NET_GATE_ANSWERS_MSEC = 1000 / 16;

// Forgets every bucket and draws a new key (Base_UnpredictableRandom): the socket opened anew.
void NET_GateClear();
// True when the datagram may go on to the journal and the handlers; false drops it,
// silently.  A malformed datagram is dropped; a sequenced one goes on when a pipe takes
// it (the pipe checks it), else is dropped; an out-of-band one is a request charged to
// its sender, unless it is an answer this engine asked for: the master's from the
// master, a remote console's echo from the console it spoke to, and while the client
// runs, a challenge or refusal from the server it joins and the list from the master.
// Those draw on one small bound shared by all of them.
bool NET_GateAdmits(const netadr_t *from, const byte *datagram, int length, uint32_t now);

// True when an answer may go to an address other than the requester's (a master).
bool NET_GateMaySendTo(const netadr_t *to, uint32_t now);

// Prints a line caused by what from sent, within the bounds on such lines.
void NET_GatePrintf(const netadr_t *from, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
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
