// The UDP socket and the datagram transport over it: pipes, out-of-band texts,
// the loop-back and received rings, statistics and the console commands.
#include "base/net.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/base.h"
#include "base/cmd.h"
#include "base/compress.h"
#include "base/files.h"
#include "base/gate.h"
#include "base/sys.h"
#include "common/com_noise.h"
#include "common/com_string.h"

// ================================================================
// Socket layer
// ================================================================

static int qsocket = -1;
static netConf_t netConf;

// Reads errno at the moment of the call, so it has to come before any other call that may change
// errno.
static const char *SysErrorText() { return strerror(errno); }

// Resets the descriptor and netConf together, so after any failure path Sys_NetDescriptor returns
// -1 and SendDatagram refuses to send.
static void CloseSocket() {
    if (qsocket >= 0) close(qsocket);
    qsocket = -1;
    memset(&netConf, 0, sizeof netConf);
}

// Opens a nonblocking UDP socket that may broadcast, then binds it to port or to the next ports
// upwards. It returns a copy of netConf, whose initialised field is 1 only when a bind succeeded.
// Every failure calls Com_Error with ER_FATAL and then still closes and returns, so callers check
// initialised.
netConf_t Sys_InitNet(int port) {
    // Closing first lets a second call bind again without keeping the earlier descriptor open.
    CloseSocket();
    Com_Printf("Sys_InitNet: Initialize Network...");
    qsocket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (qsocket < 0) {
        Com_Error(ER_FATAL, "Sys_InitNet: socket() failed. %s", SysErrorText());
        return netConf;
    }
    int on = 1;
    // FIONBIO with on set to 1 makes calls on the socket return at once instead of waiting for
    // data or room.
    if (ioctl(qsocket, FIONBIO, &on) < 0) {
        Com_Error(ER_FATAL, "Sys_InitNet: ioctlsocket() failed. %s", SysErrorText());
        CloseSocket();
        return netConf;
    }
    // SO_BROADCAST lets sendto reach a broadcast address, which the system otherwise refuses.
    if (setsockopt(qsocket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) < 0) {
        Com_Error(ER_FATAL, "Sys_InitNet: setsockopt() failed. %s", SysErrorText());
        CloseSocket();
        return netConf;
    }
    char hostName[256];
    if (gethostname(hostName, sizeof hostName) < 0) {
        Com_Error(ER_FATAL, "Sys_InitNet: gethostname() failed. %s", SysErrorText());
        CloseSocket();
        return netConf;
    }
    // gethostname may leave a truncated name without a terminator, so the last byte is forced to 0
    // before printing.
    hostName[sizeof hostName - 1] = 0;
    Com_Printf("My computer name: %s", hostName);

    netadr_t bound{NA_IP, {0, 0, 0, 0}, 0, 0};
    bool ok = false;
    // Port 0 lets the system choose: one try is all it takes, and the ones after it
    // would be the system's own low ports.
    const int tries = port == 0 ? 1 : NET_PORT_TRIES;
    // These two bracket the ports that failed, for the final message. firstTried stays -1 when
    // every candidate was skipped as out of range.
    int firstTried = -1, lastTried = -1;
    int why = 0;  // errno of the last bind that failed, taken at that call
    for (int i = 0; i < tries && !ok; i++) {
        // A candidate past NET_MAX_PORT is skipped rather than cast to uint16_t, where for example
        // 65536 would wrap to 0.
        if (port + i < 0 || port + i > NET_MAX_PORT) continue;  // never a wrapped-around port
        bound.port = static_cast<uint16_t>(port + i);
        sockaddr_in sa;
        addr2sockaddr(&sa, &bound);
        // A successful bind ends the loop through ok; a failed one moves on to the next port.
        if (bind(qsocket, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) == 0) {
            // Port 0 lets the system choose: report the port it chose.
            sockaddr_in got{};
            socklen_t len = sizeof got;
            if (getsockname(qsocket, reinterpret_cast<sockaddr *>(&got), &len) == 0) {
                // With a fixed port this reads back the same number. With port 0 it replaces 0 by
                // the system's pick, so the message and netConf show the real port. If getsockname
                // fails, the requested port is kept.
                bound.port = ntohs(got.sin_port);
            }
            Com_Printf("Sys_InitNet: bind() %s successful", Com_adrstr(&bound));
            ok = true;
        } else {
            // errno is saved at once, since Com_adrstr and Com_Printf run before the final report
            // and may change it.
            why = errno;
            if (firstTried < 0) firstTried = port + i;
            lastTried = port + i;
            Com_Printf("Sys_InitNet: bind() %s failed: %s", Com_adrstr(&bound), strerror(why));
        }
    }
    if (!ok) {
        // The three messages cover: no port in range at all, a single port tried, or a range of
        // ports tried.
        if (firstTried < 0)
            Com_Error(ER_FATAL, "Sys_InitNet: bind() failed: no port to try from %d, a port is 0 to 65535", port);
        else if (firstTried == lastTried)
            Com_Error(ER_FATAL, "Sys_InitNet: bind() failed on port %d. Error %s", firstTried, strerror(why));
        else
            Com_Error(ER_FATAL, "Sys_InitNet: bind() failed on ports %d to %d. Error %s", firstTried, lastTried,
                      strerror(why));
        CloseSocket();
        // Also clears the transport state in qnet, but only when qnet.initialised is set.
        NET_Shutdown();
        return netConf;
    }
    Com_Printf("My LAN Port: %d", bound.port);
    // netConf becomes initialised only here, after a bind has succeeded.
    netConf.address = bound;
    netConf.initialised = 1;
    Com_Printf("Sys_InitNet: Initialized network successful");
    return netConf;
}

void Sys_ShutdownNet() {
    // Does nothing unless Sys_InitNet succeeded; its failure paths have already closed the socket.
    if (netConf.initialised) CloseSocket();
}

// Hands one datagram to the system; reports a failure only when asked, so the
// print path can send without raising an error from inside an error.
static int SendDatagram(const netadr_t *address, const void *data, int length, bool report) {
    // Before initialisation, or after a failed one, every send returns 0 without any message.
    if (!netConf.initialised) return 0;
    sockaddr_in sa;
    addr2sockaddr(&sa, address);
    const ssize_t sent = sendto(qsocket, data, static_cast<size_t>(length), 0,
                                reinterpret_cast<const sockaddr *>(&sa), sizeof sa);
    if (sent < 0) {
        if (report) {
            // Answers go where requests came from: a failure to send there is a line about what it sent.
            NET_GateError(address, ER_ERROR, "Sys_SendNetData: Fail sending to %s. Size of data: %d bytes. %s",
                          Com_adrstr(address), length, SysErrorText());
        }
        return 0;
    }
    // A partial send counts as a failure, just like a refused one; either way the caller gets 0.
    if (sent != length) {
        if (report) {
            Com_Error(ER_ERROR, "Sys_SendNetData: %d bytes was send (%d was expected)",
                      static_cast<int>(sent), length);
        }
        return 0;
    }
    return 1;
}

int Sys_SendNetData(const netadr_t *address, const void *data, int length) {
    // The public entry always reports failures.
    return SendDatagram(address, data, length, true);
}

// Returns -1 whenever no socket is bound, for example after CloseSocket.
int Sys_NetDescriptor() { return netConf.initialised ? qsocket : -1; }

static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "name[:port]": the longest run of letters, digits and dots is the name; a port
// follows a colon right after it.
static int LookupName(netadr_t *address, const char *text) {
    char name[1024];
    int n = 0;
    // Example: "server1:27960" gives the name "server1" and stops at the colon. The name is capped
    // at 1023 characters.
    while (n < static_cast<int>(sizeof name) - 1 && (IsLetter(text[n]) || IsDigit(text[n]) || text[n] == '.')) {
        name[n] = text[n];
        n++;
    }
    name[n] = 0;
    // "local" becomes NA_LOCAL without any lookup, and a port after it is not read.
    if (strcmp(name, "local") == 0) {
        address->type = NA_LOCAL;
        return 1;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    // Only IPv4 results are asked for, and only the first one found is used.
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return 0;
    // The four bytes of sin_addr are copied in network order, so ip[0] is the first dotted part of
    // the address.
    memcpy(address->ip, &reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr.s_addr, 4);
    freeaddrinfo(found);
    const char *p = text + n;
    // Without a colon, the port stays as Sys_LookupDNS preset it, NET_DEFAULT_PORT.
    if (*p == ':') {
        p++;
        uint32_t port = 0;
        // The port ends at the first non-digit, and anything after it is ignored. A running value
        // above 65535 fails the whole lookup, for example ":70000".
        for (int digits = 0; IsDigit(*p) && digits < 1023; p++, digits++) {
            port = port * 10 + static_cast<uint32_t>(*p - '0');
            if (port > 65535) return 0;
        }
        address->port = static_cast<uint16_t>(port);
    }
    address->type = NA_IP;
    return 1;
}

// "a.b.c.d[:port]" with exactly three dots; an empty part counts 0, the port is
// taken modulo 65,536.
static int LookupDotted(netadr_t *address, const char *text) {
    uint32_t parts[4] = {0, 0, 0, 0};
    int part = 0, digits = 0;
    bool hasPort = false;
    uint32_t port = 0;
    for (const char *p = text; *p; p++) {
        if (*p == '.') {
            // Fails on a fourth dot, or on a dot after the colon.
            if (hasPort || ++part > 3) return 0;
            digits = 0;
        } else if (*p == ':') {
            // Fails on a colon before the third dot, or on a second colon.
            if (hasPort || part < 3) return 0;
            hasPort = true;
            digits = 0;
        } else if (IsDigit(*p)) {
            digits++;
            if (hasPort) {
                if (digits > 6) return 0;
                port = port * 10 + static_cast<uint32_t>(*p - '0');
            } else {
                if (digits > 4) return 0;
                parts[part] = parts[part] * 10 + static_cast<uint32_t>(*p - '0');
            }
        } else {
            return 0;
        }
    }
    // Fewer than three dots, as in "1.2.3", fails.
    if (part < 3) return 0;
    for (int i = 0; i < 4; i++) {
        // Parts are range-checked only here, after the whole text has been read.
        if (parts[i] > 255) return 0;
        address->ip[i] = static_cast<uint8_t>(parts[i]);
    }
    if (hasPort) address->port = static_cast<uint16_t>(port % 65536);
    if (parts[0] == 127 && parts[1] == 0 && parts[2] == 0 && parts[3] == 1) {
        memset(address, 0, sizeof *address);
        address->type = NA_LOCAL;
        return 1;
    }
    address->type = NA_IP;
    return 1;
}

int Sys_LookupDNS(netadr_t *address, const char *text) {
    // Every lookup starts from a zeroed address holding the default port, so a text without a port
    // gets NET_DEFAULT_PORT.
    memset(address, 0, sizeof *address);
    address->port = NET_DEFAULT_PORT;
    if (!text) return 0;
    while (*text == ' ') text++;
    // A leading letter selects name lookup; anything else, digits included, goes to the dotted
    // parser, so "1host" fails.
    const int ok = IsLetter(*text) ? LookupName(address, text) : LookupDotted(address, text);
    // A failed lookup leaves the address all zero, not partly filled.
    if (!ok) memset(address, 0, sizeof *address);
    return ok;
}

// ================================================================
// Transport
// ================================================================

qnet_t qnet;

static cmdVar_t net_port;
static cmdVar_t net_fakedrop;
static cmdVar_t net_countloop;
static cmdVar_t net_distribution;

// Zeroed and rebuilt from net_dist on every NET_Init.
static huffTree_t net_hufftree;

// One loop-back datagram. ClearState zeroes every slot, so a slot never written has length 0.
struct loopSlot_t {
    int32_t length;
    byte data[NET_MAX_DATAGRAM];
};
struct loopRing_t {
    loopSlot_t slots[NET_LOOP_SLOTS];
    // Both are free-running unsigned counters: head minus tail is the number queued, and unsigned
    // subtraction keeps that right across the wrap at 2^32.
    uint32_t head, tail;  // counters; slot = counter mod NET_LOOP_SLOTS
};
// SendNetData fills ring [side == NS_CLIENT], and NET_GetPackage drains ring [ringSide ==
// NS_CLIENT]. A reader therefore names the side that sent.
static loopRing_t loopRings[2];  // indexed by the sending pipe's side

struct receivedSlot_t {
    netadr_t sender;
    int32_t length;
    byte data[NET_MAX_DATAGRAM];
};
// Filled by NET_EnqueueFragment and drained in arrival order by NET_DequeueFragment, with the same
// counter scheme as the loop-back rings.
static receivedSlot_t receivedRing[NET_RECEIVE_SLOTS];
static uint32_t receivedHead, receivedTail;

// Payload of the last out-of-band package handed out.
static byte outOfBand_data[NET_MAX_DATAGRAM];

// Both are set through NET_SetPipeFinders or NET_SetPipeFinder; a null finder means no pipe is
// found on that side.
static netPipeFinder_t findClientSidePipe;  // the server's slots
static netPipeFinder_t findServerSidePipe;  // the client's connection

static uint32_t Now() { return Base_Time(); }

// The pipe a sequenced datagram from sender (its qport filled in) belongs to: a
// client's among the server's slots, else the client's connection.
static netPipe_t *FindPipe(const netadr_t *sender, uint8_t flags) {
    // SideFlag sets NET_FLAG_CLIENT on everything a client-side pipe sends, so such datagrams are
    // looked up among the server's slots.
    const netPipeFinder_t find = (flags & NET_FLAG_CLIENT) ? findClientSidePipe : findServerSidePipe;
    return find ? find(sender) : nullptr;
}

// The sender of everything that travels through the loop-back rings.
static netadr_t LoopAddress() {
    // Keeps the local ip, port and qport, and changes only the type.
    netadr_t a = qnet.localAddress;
    a.type = NA_LOCAL;
    return a;
}

// Traffic between this process and itself stays out of the statistics unless
// net_countloop asks for it.
static bool Counted(const netadr_t *peer) {
    // Example: with net_countloop at 0, a peer of type NA_LOCAL or equal to the local address is
    // skipped, while any other NA_IP peer counts.
    return net_countloop.integer != 0 || (peer->type != NA_LOCAL && !Com_adrcmp(peer, &qnet.localAddress));
}

// up selects packetsUp and bytesUp, otherwise packetsDown and bytesDown; packetsLost is left as it
// is.
static void AddStats(netStats_t *s, int64_t packets, int64_t bytes, bool up) {
    if (up) {
        s->packetsUp += packets;
        s->bytesUp += bytes;
    } else {
        s->packetsDown += packets;
        s->bytesDown += bytes;
    }
}

// ---- sending ----

static int SendNetData(int side, const netadr_t *address, const byte *datagram, int length, bool report) {
    // The generator's largest value is exactly 1: a share of 1 or more drops all.
    if (net_fakedrop.value >= 1.0f || (net_fakedrop.value > 0.0f && Com_frand() < net_fakedrop.value)) return 1;
    if (net_distribution.integer) {
        // Counts every byte value sent, header included, indexed by the byte's value.
        for (int i = 0; i < length; i++) qnet.distribution[datagram[i]]++;
    }
    // Only datagrams sent by the client side count as up. NET_ParseRawData counts as down only
    // datagrams without NET_FLAG_CLIENT, so the same traffic is not counted in both directions in
    // one process.
    if (side == NS_CLIENT && Counted(address)) {
        AddStats(&qnet.window, 1, length, true);
        AddStats(&qnet.total, 1, length, true);
    }
    switch (address->type) {
    case NA_LOCAL: {
        // Loop-back traffic never touches the socket and works before Sys_InitNet.
        loopRing_t *ring = &loopRings[side == NS_CLIENT];
        // A full ring drops its oldest datagram by advancing tail; the warning appears only when
        // report is set.
        if (ring->head - ring->tail >= NET_LOOP_SLOTS) {
            if (report) Com_Error(ER_WARNING, "Net_SendLoopData: overflow");
            ring->tail++;
        }
        loopSlot_t *slot = &ring->slots[ring->head++ % NET_LOOP_SLOTS];
        slot->length = length;
        memcpy(slot->data, datagram, static_cast<size_t>(length));
        return 1;
    }
    case NA_IP:
    case NA_IP_ALT:
        // NA_IP_ALT takes the same path as NA_IP.
        return SendDatagram(address, datagram, length, report);
    default:
        if (report) Com_Error(ER_WARNING, "NET_SendNetData: Bad address");
        return 0;
    }
}

static uint8_t SideFlag(int side) { return side == NS_CLIENT ? NET_FLAG_CLIENT : 0; }

// Splits msg into chunks of at most NET_FRAGMENT_BITS bits, one datagram each, and each chunk
// takes one outgoingSequence number. It returns 1 only if every datagram went out. A message of 0
// bits sends nothing and returns 1.
int NET_SendPackage(netPipe_t *pipe, const msg_t *msg) {
    if (msg->overflowed) {
        Com_Error(ER_DEVWARNING, "NET_SendPackage: package overflow");
        return 0;
    }
    if (msg->curBits > MAX_MSGBITS || msg->curBits < 0) {
        Com_Error(ER_FATAL, "NET_SendPackage: Try to send %d bytes of data (max: %d) data will be dropped",
                  (msg->curBits + 7) / 8, MAX_MSGLEN);
        return 0;
    }
    byte datagram[NET_MAX_DATAGRAM];
    int sent = 1;
    for (int offset = 0; offset < msg->curBits;) {
        const int left = msg->curBits - offset;
        const int chunk = left < NET_FRAGMENT_BITS ? left : NET_FRAGMENT_BITS;
        uint8_t kind;
        // Example: with F as the fragment size and curBits = 2F + 10, the kinds go out as NF_FIRST
        // at offset 0, NF_MIDDLE at F, and NF_LAST at 2F with a chunk of 10. curBits up to F goes
        // out as one NF_WHOLE.
        if (offset == 0) {
            kind = chunk == msg->curBits ? NF_WHOLE : NF_FIRST;
        } else {
            kind = offset + chunk >= msg->curBits ? NF_LAST : NF_MIDDLE;
        }
        // incomingSequence goes along as the highest sequence this pipe has taken through
        // NET_AcceptPackage.
        const netHeader_t header{NET_MAGIC_VERSION, qnet.myQport,
                                 static_cast<uint8_t>(kind | SideFlag(pipe->side)),
                                 pipe->outgoingSequence, pipe->incomingSequence, chunk};
        NET_WriteHeader(datagram, &header);
        // Whole bytes are copied: a 10-bit chunk takes 2 bytes, and the unused bits of the second
        // byte go as they stand in msg->data.
        const int bytes = (chunk + 7) / 8;
        memcpy(datagram + NET_HEADER_SIZE, msg->data + offset / 8, static_cast<size_t>(bytes));
        // Once any datagram fails, &= keeps sent at 0, yet the remaining fragments are still sent
        // and the sequence still advances.
        sent &= SendNetData(pipe->side, &pipe->remote, datagram, NET_HEADER_SIZE + bytes, true);
        pipe->outgoingSequence++;
        offset += chunk;
    }
    return sent;
}

// One out-of-band datagram of bits payload bits.
static int SendOutOfBand(int side, const netadr_t *address, const byte *payload, int bits, bool report) {
    // This is the larger bound and fails at fatal level; the check below refuses the rest with a
    // warning.
    if (bits > NET_MAX_OOB_BITS) {
        if (report) {
            Com_Error(ER_FATAL,
                      "NET_SendOutOfBandPackage: Try to send %d bytes of data (max: %d) data will be dropped",
                      (bits + 7) / 8, NET_MAX_DATAGRAM);
        }
        return 0;
    }
    // Between 11,073 and 11,200 bits the datagram would outgrow every receiving
    // buffer: such a package is refused rather than cut.
    if (bits > NET_FRAGMENT_BITS || bits < 0) {
        if (report) {
            Com_Error(ER_WARNING, "NET_SendOutOfBandPackage: %d bits do not fit one datagram (max: %d)", bits,
                      NET_FRAGMENT_BITS);
        }
        return 0;
    }
    static const uint8_t zero[4] = {0, 0, 0, 0};
    if (address->type == NA_IP && memcmp(address->ip, zero, 4) == 0) {
        if (report) Com_Error(ER_WARNING, "NET_SendOutOfBandPackage: Try to send data to 0.0.0.0");
        return 0;
    }
    byte datagram[NET_MAX_DATAGRAM];
    // Out-of-band datagrams always carry NF_WHOLE, sequence NET_OOB_SEQUENCE and acknowledgement
    // 0. The receiver tells them apart from pipe traffic by that sequence alone.
    const netHeader_t header{NET_MAGIC_VERSION, qnet.myQport, static_cast<uint8_t>(NF_WHOLE | SideFlag(side)),
                             NET_OOB_SEQUENCE, 0, bits};
    NET_WriteHeader(datagram, &header);
    const int bytes = (bits + 7) / 8;
    // A request opens the answers it asks for, before they can arrive.
    NET_GateAsked(address, payload, bytes, Base_Time());
    memcpy(datagram + NET_HEADER_SIZE, payload, static_cast<size_t>(bytes));
    return SendNetData(side, address, datagram, NET_HEADER_SIZE + bytes, report);
}

// An overflowed message is refused before any bits are counted.
int NET_SendOutOfBandPackage(int side, const netPackage_t *package) {
    if (package->msg.overflowed) {
        Com_Error(ER_DEVWARNING, "NET_SendOutOfBandPackage: package overflow");
        return 0;
    }
    return SendOutOfBand(side, &package->address, package->msg.data, package->msg.curBits, true);
}

int NET_SendOutOfBandPrintf(int side, const netadr_t *address, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const int sent = NET_SendOutOfBandVPrintf(side, address, fmt, ap);
    va_end(ap);
    return sent;
}

int NET_SendOutOfBandVPrintf(int side, const netadr_t *address, const char *fmt, va_list ap) {
    char text[NET_MAX_OOB_TEXT + 1];
    // vsnprintf returns the length it would have written, which can exceed the buffer, so len
    // clamps it to NET_MAX_OOB_TEXT.
    const int n = vsnprintf(text, sizeof text, fmt, ap);
    if (n < 0) return 0;
    const int len = n < NET_MAX_OOB_TEXT ? n : NET_MAX_OOB_TEXT;
    text[len] = 0;
    // The terminating zero is sent too: for "ping", len is 4, so 5 bytes or 40 bits go out.
    return SendOutOfBand(side, address, reinterpret_cast<const byte *>(text), 8 * (len + 1), true);
}

// Sends without reporting any failure. At most NET_MAX_OOB_TEXT characters are copied, so the
// payload always ends in a zero even when text is longer.
int NET_SendOutOfBandQuiet(int side, const netadr_t *address, const char *text) {
    const size_t len = strnlen(text, NET_MAX_OOB_TEXT);
    char copy[NET_MAX_OOB_TEXT + 1];
    memcpy(copy, text, len);
    copy[len] = 0;
    return SendOutOfBand(side, address, reinterpret_cast<const byte *>(copy), 8 * static_cast<int>(len + 1), false);
}

// ---- receiving ----

int NET_ParseRawData(netadr_t *sender, const byte *datagram, int length, const byte **payload,
                     int32_t *sequence) {
    netHeader_t header;
    // Each header rejection goes through NET_GateError with the sender and returns 0 bits.
    switch (NET_ReadHeader(datagram, length, &header)) {
    case NP_OK: break;
    case NP_UNDERSIZED:
        NET_GateError(sender, ER_DEVWARNING, "NET_ParseRawData: Undersized package (%d) from %s", length,
                      Com_adrstr(sender));
        return 0;
    case NP_OVERSIZED:
        NET_GateError(sender, ER_DEVWARNING, "NET_ParseRawData: Oversized package (%d) from %s", length,
                      Com_adrstr(sender));
        return 0;
    case NP_BAD_MAGIC:
        NET_GateError(sender, ER_DEVWARNING, "NET_ParseRawData: Bad net magic from %s", Com_adrstr(sender));
        return 0;
    case NP_BAD_VERSION:
        NET_GateError(sender, ER_DEVWARNING, "NET_ParseRawData: Bad net version from %s", Com_adrstr(sender));
        return 0;
    default:
        NET_GateError(sender, ER_DEVWARNING, "NET_ParseRawData: Bad size in head from %s", Com_adrstr(sender));
        return 0;
    }
    // The qport is filled in here, because FindPipe matches a sender together with its qport.
    sender->qport = header.qport;
    // Only traffic from a server side counts as down; see SendNetData for the matching up count.
    if (!(header.flags & NET_FLAG_CLIENT) && Counted(sender)) {
        AddStats(&qnet.window, 1, length, false);
        AddStats(&qnet.total, 1, length, false);
    }
    const byte *body = datagram + NET_HEADER_SIZE;
    if (sequence) *sequence = header.sequence;
    // Out-of-band payloads skip the pipe lookup entirely, so they arrive even from senders with no
    // connection.
    if (header.sequence == NET_OOB_SEQUENCE) {
        memcpy(outOfBand_data, body, static_cast<size_t>(length - NET_HEADER_SIZE));
        *payload = outOfBand_data;
        return header.bits;
    }

    netPipe_t *pipe = FindPipe(sender, header.flags);
    if (!pipe) {
        NET_GateDPrintf(sender, "NET_ParseRawData: %s sends us band data but he is not connected!", Com_adrstr(sender));
        return 0;
    }
    // Set before the join, so even a stale or bad fragment from a known pipe counts as a sign of
    // life.
    pipe->lastReceiveTime = static_cast<int32_t>(Now());
    // Taken before NET_JoinDatagram, which gets the pipe, so the stale message shows the value as
    // it was before the call.
    const int32_t incoming = pipe->incomingSequence;
    int ready = 0;
    uint32_t lost = 0;
    const netParse_t result = NET_JoinDatagram(pipe, &header, body, &ready, &lost);
    // Losses are added whatever the result, including for a datagram that is then rejected.
    qnet.window.packetsLost += lost;
    qnet.total.packetsLost += lost;
    switch (result) {
    case NP_OK: break;
    case NP_STALE:
        NET_GateError(sender, ER_DEVWARNING, "NET_ParseRawData: packSequence (%d) <= incomingSequence (%d) from %s",
                      header.sequence, incoming, Com_adrstr(sender));
        return 0;
    case NP_OVERFRAGMENTED:
        NET_GateError(sender, ER_ERROR, "NET_ParseRawData: Over fragmented data from %s dropping data",
                      Com_adrstr(sender));
        return 0;
    case NP_BAD_FRAGMENT:
        NET_GateError(sender, ER_DEVWARNING, "NET_ParseRawData: Bad fragment size (%d bits) from %s", header.bits,
                      Com_adrstr(sender));
        return 0;
    default:  // a middle or last part whose first never came: the package is lost
        return 0;
    }
    // ready is the bit count of a completed package. It is 0 when a fragment was stored to wait
    // for the rest, and then *payload is left untouched.
    if (ready > 0) *payload = pipe->buffer;
    return ready;
}

// Copies ceil(bits / 8) bytes and resets the read position and overflow flag, so the package is
// read from its start.
static void FillPackage(netPackage_t *package, const netadr_t *sender, const byte *payload, int bits,
                        int32_t sequence) {
    package->address = *sender;
    package->sequence = sequence;
    memcpy(package->msg.data, payload, static_cast<size_t>((bits + 7) / 8));
    package->msg.curBits = bits;
    package->msg.readBits = 0;
    package->msg.overflowed = 0;
}

// Drains the loop-back ring for ringSide first, then the received ring, and returns 1 with the
// first package that yields bits, or 0 when both are empty. Datagrams yielding 0 bits are consumed
// and skipped, up to NET_GET_GUARD of them per ring before a fatal error.
int NET_GetPackage(int ringSide, netPackage_t *package) {
    loopRing_t *ring = &loopRings[ringSide == NS_CLIENT];
    int walked = 0;
    while (ring->head != ring->tail) {
        const loopSlot_t *slot = &ring->slots[ring->tail++ % NET_LOOP_SLOTS];
        // A slot of length 0 ends the loop-back pass; tail has already moved past it.
        if (slot->length < 1) break;
        netadr_t sender = LoopAddress();
        const byte *payload = nullptr;
        // Preset so that a parse which never writes the sequence leaves the out-of-band value.
        int32_t sequence = NET_OOB_SEQUENCE;
        const int bits = NET_ParseRawData(&sender, slot->data, slot->length, &payload, &sequence);
        if (bits > 0) {
            FillPackage(package, &sender, payload, bits, sequence);
            return 1;
        }
        if (++walked > NET_GET_GUARD) Com_Error(ER_FATAL, "NET_GetNetPackage: loop > 1000 (1)");
    }
    walked = 0;
    // Static, so this array of NET_MAX_DATAGRAM bytes is not on the stack; its contents matter
    // only within one call.
    static byte datagram[NET_MAX_DATAGRAM];
    for (;;) {
        netadr_t sender;
        const int length = NET_DequeueFragment(&sender, datagram);
        // A queued datagram of length 0 also ends the call with 0, and the later ones wait for the
        // next call.
        if (length < 1) return 0;
        const byte *payload = nullptr;
        int32_t sequence = NET_OOB_SEQUENCE;
        const int bits = NET_ParseRawData(&sender, datagram, length, &payload, &sequence);
        if (bits > 0) {
            FillPackage(package, &sender, payload, bits, sequence);
            return 1;
        }
        if (++walked > NET_GET_GUARD) Com_Error(ER_FATAL, "NET_GetNetPackage: loop > 1000 (2)");
    }
}

void NET_EnqueueFragment(const netadr_t *sender, const byte *data, int length) {
    // Lengths from 0 to NET_MAX_DATAGRAM are accepted, 0 included.
    if (length < 0 || length > NET_MAX_DATAGRAM) {
        NET_GateError(sender, ER_DEVWARNING, "NET_EnqueueFragment: Bad datagram length (%d) from %s", length,
                      Com_adrstr(sender));
        return;
    }
    // A full queue drops its oldest datagram so the newest one fits.
    if (receivedHead - receivedTail >= NET_RECEIVE_SLOTS) {
        NET_GateError(sender, ER_WARNING, "Net_EnqueueReadyPackage: Net queue overflow");
        receivedTail++;
    }
    receivedSlot_t *slot = &receivedRing[receivedHead++ % NET_RECEIVE_SLOTS];
    slot->sender = *sender;
    slot->length = length;
    memcpy(slot->data, data, static_cast<size_t>(length));
}

// Returns 0 when the queue is empty; otherwise it returns the datagram's length and fills sender
// and buffer.
int NET_DequeueFragment(netadr_t *sender, byte buffer[NET_MAX_DATAGRAM]) {
    if (receivedHead == receivedTail) return 0;
    const receivedSlot_t *slot = &receivedRing[receivedTail++ % NET_RECEIVE_SLOTS];
    *sender = slot->sender;
    memcpy(buffer, slot->data, static_cast<size_t>(slot->length));
    return slot->length;
}

// ---- pipes ----

bool NET_HasPipeFor(const netadr_t *from, const netHeader_t *header) {
    // Works on a copy, so the caller's address keeps its own qport.
    netadr_t sender = *from;
    sender.qport = header->qport;
    return FindPipe(&sender, header->flags) != nullptr;
}

bool NET_IsOwnServer(const netadr_t *from, uint16_t qport) {
    netadr_t sender = *from;
    sender.qport = qport;
    // Asks only the server-side finder, that is whether this address and qport are the server this
    // client's connection points at.
    return findServerSidePipe && findServerSidePipe(&sender);
}

void NET_SetPipeFinders(netPipeFinder_t clientSidePipes, netPipeFinder_t serverSidePipes) {
    findClientSidePipe = clientSidePipes;
    findServerSidePipe = serverSidePipes;
}

void NET_SetPipeFinder(int senderSide, netPipeFinder_t find) {
    // NS_CLIENT sets the finder for datagrams sent by clients, which searches the server's slots.
    if (senderSide == NS_CLIENT) findClientSidePipe = find;
    else findServerSidePipe = find;
}

void NET_SetupPipe(netPipe_t *pipe, int side, const netadr_t *remote) {
    memset(pipe, 0, sizeof *pipe);
    pipe->remote = *remote;
    pipe->side = side;
    pipe->lastReceiveTime = static_cast<int32_t>(Now());
    // Starting at -1 lets a first sequence of 0 count as newer.
    pipe->incomingSequence = -1;
    pipe->joinedSequence = -1;
}

// After this the pipe's side reads as 0 and its remote as all zero.
void NET_ShutdownPipe(netPipe_t *pipe) { memset(pipe, 0, sizeof *pipe); }

void NET_AcceptPackage(netPipe_t *pipe, const netPackage_t *package) {
    // Only raises the value: an older or repeated package leaves it unchanged.
    if (package->sequence > pipe->incomingSequence) pipe->incomingSequence = package->sequence;
}

void NET_UpdatePipeStatistics() {}
void Net_PrintPipe() {}

// ---- life cycle ----

static void ClearState() {
    // Clears the local address, the qport, the statistics, the byte counts and both kinds of
    // rings. The socket, the pipe finders and the console variables stay.
    memset(&qnet, 0, sizeof qnet);
    memset(loopRings, 0, sizeof loopRings);
    receivedHead = receivedTail = 0;
}

static void NET_IpConfig_f() {
    // Shows the address NET_Init stored, which is all zero before NET_Init or after NET_Shutdown.
    const uint8_t *ip = qnet.localAddress.ip;
    Com_Printf("    My IP:    \xA4" "08%d.%d.%d.%d\xA4" "00", ip[0], ip[1], ip[2], ip[3]);
    Com_Printf("    My PORT:  \xA4" "08%d\xA4" "00", qnet.localAddress.port);
    Com_Printf("    My QPORT: \xA4" "08%d\xA4" "00", qnet.myQport);
}

static void NET_Stats_f() {
    // NET_Frame refreshes perSecond, while total only grows until ClearState; bytes are divided by
    // 1000 for KB.
    const netStats_t &s = qnet.perSecond;
    const netStats_t &t = qnet.total;
    Com_Printf("Per Second - DOWN: \xA4" "08%" PRId64 "\xA4" "00pks @ \xA4" "08%.1f\xA4" "00KB UP: \xA4" "08%" PRId64
               "\xA4" "00pks @ \xA4" "08%.1f\xA4" "00KB",
               s.packetsDown, s.bytesDown / 1000.0, s.packetsUp, s.bytesUp / 1000.0);
    Com_Printf("Total      - DOWN: \xA4" "08%" PRId64 "\xA4" "00pks @ \xA4" "08%.1f\xA4" "00KB UP: \xA4" "08%" PRId64
               "\xA4" "00pks @ \xA4" "08%.1f\xA4" "00KB",
               t.packetsDown, t.bytesDown / 1000.0, t.packetsUp, t.bytesUp / 1000.0);
}

static void NET_PrintDistribution_f() {
    double sum = 0;
    for (const int64_t c : qnet.distribution) sum += static_cast<double>(c);
    // Nothing counted yet: every share is 0, not a division by zero.
    const double scale = sum > 0 ? 100.0 / sum : 0.0;
    double d[NET_DIST_SIZE];
    for (int i = 0; i < NET_DIST_SIZE; i++) d[i] = static_cast<double>(qnet.distribution[i]) * scale;
    for (int i = 0; i < NET_DIST_SIZE; i += 8) {
        Com_Printf("%.1f %.1f %.1f %.1f | %.1f %.1f %.1f %.1f", d[i], d[i + 1], d[i + 2], d[i + 3], d[i + 4],
                   d[i + 5], d[i + 6], d[i + 7]);
    }
}

static void NET_DumpDistribution_f() {
    // Four counters to a line, each at most 20 characters and ", ".
    char text[NET_DIST_SIZE / 4 * (4 * 22 + 1) + 1];
    int len = 0;
    const int64_t *d = qnet.distribution;
    for (int i = 0; i < NET_DIST_SIZE; i += 4) {
        // len adds up snprintf's returns, so each call writes where the previous one ended.
        len += snprintf(text + len, sizeof text - static_cast<size_t>(len),
                        "%" PRId64 ", %" PRId64 ", %" PRId64 ", %" PRId64 ",\n", d[i], d[i + 1], d[i + 2], d[i + 3]);
    }
    // Writes len bytes, without the terminator.
    if (FS_WriteFile("net.txt", len, text) < 0) Com_Printf("Could not write net.txt");
}

// Returns 0 to NET_MAX_PORT, or -1 for an empty, too long, non-digit or too large text. Examples:
// "27960" gives 27960, "0" gives 0, and both "-1" and "+5" give -1.
int32_t NET_ReadPort(const char *text) {
    int32_t port = 0;
    // A longer text is refused whatever its digits: the variable keeps only the start of
    // one, and 300 zeros then "15000" must not pass as the zeros kept.
    if (!text[0] || strnlen(text, NET_PORT_DIGITS + 1) > NET_PORT_DIGITS) return -1;
    for (const char *c = text; *c; c++) {
        if (!IsDigit(*c)) return -1;
        port = port * 10 + (*c - '0');
        if (port > NET_MAX_PORT) return -1;
    }
    return port;
}

// Puts back the port net_port held before a text no socket could open on; the default
// when that, too, was one (set while variable callbacks were withheld).
static void RefusePort() {
    // previousInteger is the value the variable held before the change being refused.
    const int32_t previous = net_port.previousInteger;
    char kept[16];
    snprintf(kept, sizeof kept, "%d", previous >= 0 && previous <= NET_MAX_PORT ? previous : NET_DEFAULT_PORT);
    Com_Printf("net_port \"%s\" refused: a port is 1 to %d in at most %d digits (up to %d ports are tried from it "
               "upwards) or 0 for any free port; net_port stays %s",
               net_port.string, NET_MAX_PORT, NET_PORT_DIGITS, NET_PORT_TRIES, kept);
    // Writes back the kept value as text, so the variable and its string agree again.
    Cmd_SetCVar(&net_port, kept, 0);
}

// Every way of setting the variable comes here (the command line, the console, a
// script), so a port that cannot be opened never stays, nor reaches config.cfg.
static void NET_Port_v() {
    if (NET_ReadPort(net_port.string) < 0) RefusePort();
}

void NET_Imp() {
    ClearState();
    char port[16];
    snprintf(port, sizeof port, "%d", NET_DEFAULT_PORT);
    // net_port starts at NET_DEFAULT_PORT, and NET_Port_v checks every later change to it.
    Cmd_CreateCVarEx(&net_port, "net_port", port, 0, NET_Port_v);
    // net_fakedrop is a share from 0 to 1 of datagrams to drop (see SendNetData), created with
    // CMD_CHEAT.
    Cmd_CreateCVar(&net_fakedrop, "net_fakedrop", "0", CMD_CHEAT);
    Cmd_CreateCVar(&net_countloop, "net_countloop", "0", 0);
    Cmd_CreateCVar(&net_distribution, "net_distribution", "0", 0);
    Cmd_CreateFunction("ipconfig", NET_IpConfig_f, 0);
    Cmd_CreateFunction("ifconfig", NET_IpConfig_f, 0);
    Cmd_CreateFunction("netstats", NET_Stats_f, 0);
    Cmd_CreateFunction("printdistribution", NET_PrintDistribution_f, 0);
    Cmd_CreateFunction("dumpdistribution", NET_DumpDistribution_f, 0);
}

void NET_Init() {
    ClearState();
    // The variable may have been set while callbacks were withheld, so it is checked again here
    // before anything binds.
    if (NET_ReadPort(net_port.string) < 0) RefusePort();
    // Reads the string again, since RefusePort may just have replaced it.
    const netConf_t conf = Sys_InitNet(NET_ReadPort(net_port.string));
    if (!conf.initialised) {
        Com_Error(ER_FATAL, "Net_Init: Network could not initialize");
        return;
    }
    qnet.localAddress = conf.address;
    // The qport lies in 1 to 65534, never 0 or 65535: a remainder of 0 gives 1, and 65533 gives
    // 65534.
    qnet.myQport = static_cast<uint16_t>(Base_UnpredictableRandom() % 65534u + 1u);
    // The local address carries the same qport, which is what Counted compares against.
    qnet.localAddress.qport = qnet.myQport;
    qnet.lastStatsTime = Now();
    NET_GateClear();  // the bounds begin again with the socket
    // The tree is zeroed before Com_HuffTree builds into it.
    memset(&net_hufftree, 0, sizeof net_hufftree);
    Com_HuffTree(&net_hufftree, net_dist);
    qnet.initialised = 1;
    Com_Printf("Net_Init: sizeof( netPipe_t ) == \xA4" "08%d\xA4" "00", static_cast<int>(sizeof(netPipe_t)));
    Com_Printf("Net_Init: Network up and running (my qport: \xA4" "08%d\xA4" "00)", qnet.myQport);
}

void NET_Shutdown() {
    // Clears the transport state only; the socket stays open until Sys_ShutdownNet.
    if (qnet.initialised) ClearState();
}

void NET_Frame() {
    const uint32_t now = Now();
    // Unsigned subtraction keeps the interval right when Base_Time wraps.
    if (now - qnet.lastStatsTime < static_cast<uint32_t>(NET_STATS_INTERVAL)) return;
    qnet.lastStatsTime = now;
    const netStats_t &w = qnet.window;
    // Every count in the window is doubled, so 30 packets down in the window shows as 60; the
    // window then starts again from zero.
    qnet.perSecond = netStats_t{2 * w.packetsUp, 2 * w.bytesUp, 2 * w.packetsDown, 2 * w.packetsLost, 2 * w.bytesDown};
    qnet.window = netStats_t{};
}
