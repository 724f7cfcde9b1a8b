// The intake: how the engine reads its socket.
//
// The main loop sleeps by waiting on the socket: a datagram is read as it arrives,
// in batches, and the wait goes on until its time-out, so the frame cadence is what
// the sleeps make it.  Each datagram read passes the gate (base/gate.h) before it
// costs anything; what the gate admits becomes a record of the event buffer, and so of
// the journal, so a journal replays exactly what was admitted.  A pass admits no more
// than the received ring and the event buffer hold; when either is full the pass stops
// reading, its wait ends, its frame runs, and the next pass reads on without sleeping.
// While a journal plays nothing is read.
#pragma once

#include <cstdint>

#include "base/net.h"

constexpr int NET_INTAKE_BATCH = 64;      // datagrams one read of the socket takes at most
constexpr int NET_INTAKE_READ_MSEC = 4;   // the longest a pass reads outside its waits, ms
constexpr int NET_INTAKE_ROUND_MSEC = 1;  // the longest a wait reads before it looks at the clock and signals again

// One datagram as the socket gave it.
struct netDatagram_t {
    netadr_t sender;
    int32_t length;  // 0 for an empty datagram
    byte data[NET_MAX_DATAGRAM];
};

// Reads up to most (at most NET_INTAKE_BATCH) datagrams that wait in the socket,
// without waiting; empty ones count as read.  The number read, 0 when none waits.
int Sys_GetNetBatch(netDatagram_t *batch, int most);

// Waits up to msec ms, reading what arrives meanwhile; ends early when the pass's room
// is full or a shutdown signal came.  After a read that failed it sleeps a round
// (NET_INTAKE_ROUND_MSEC) without the socket, then waits on it again.
// Without a socket, or while a journal plays, it sleeps.
void NET_IntakeWait(uint32_t msec);
// Reads what waits in the socket, within the pass's room and NET_INTAKE_READ_MSEC; the
// gate takes now as the datagrams' time of arrival.
void NET_IntakeRead(uint32_t now);
// True when the pass's room is full.
bool NET_IntakeFull();
// The pass's records were issued: the next pass has the whole room again.  True when
// this pass stopped reading for want of room: datagrams still wait in the socket.
bool NET_IntakeIssued();
