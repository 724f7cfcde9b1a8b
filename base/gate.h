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

// True when the datagram may go on to the journal and the handlers; false drops it.
bool NET_GateAdmits(const netadr_t *from, const byte *datagram, int length, uint32_t now);

// True when an answer may go to an address other than the requester's (a master).
bool NET_GateMaySendTo(const netadr_t *to, uint32_t now);

// Prints a line caused by what from sent, within the bounds on such lines.
void NET_GatePrintf(const netadr_t *from, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
