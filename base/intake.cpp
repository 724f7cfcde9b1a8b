// Reading the socket: waiting on it, batches, the gate and the pass's room.
#include "base/intake.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/base.h"
#include "base/gate.h"
#include "base/input.h"
#include "base/sys.h"
#include "common/common.h"

namespace {

constexpr int64_t NS_PER_MS = 1000000;
// A whole datagram's record, and the records every pass adds after its datagrams.
constexpr int DATAGRAM_RECORD = IN_DATAGRAM_HEADER_SIZE + NET_MAX_DATAGRAM;
constexpr int PASS_RECORDS = IN_MOUSE_SIZE + IN_FRAME_SIZE;

struct intake_t {
    int admitted;  // datagrams of this pass in the event buffer
    bool full;     // the pass's room ran out
    bool failed;   // the last read of the socket failed: the read stops
    int64_t errorSaidAt;  // ClockNs of the last line about a failed read
};
intake_t intake;
netDatagram_t batch[NET_INTAKE_BATCH];

}  // namespace

// The wait's own clock: nanoseconds, so a wait lasts what it was asked to, not what
// whole milliseconds round it to.
static int64_t ClockNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int Sys_GetNetBatch(netDatagram_t *out, int most) {
    const int fd = Sys_NetDescriptor();
    most = std::min(most, NET_INTAKE_BATCH);
    if (fd < 0 || most < 1) return 0;
    mmsghdr headers[NET_INTAKE_BATCH];
    iovec parts[NET_INTAKE_BATCH];
    sockaddr_in senders[NET_INTAKE_BATCH];
    memset(headers, 0, sizeof headers);
    for (int i = 0; i < most; i++) {
        parts[i] = {out[i].data, sizeof out[i].data};
        headers[i].msg_hdr.msg_name = &senders[i];
        headers[i].msg_hdr.msg_namelen = sizeof senders[i];
        headers[i].msg_hdr.msg_iov = &parts[i];
        headers[i].msg_hdr.msg_iovlen = 1;
    }
    const int got = recvmmsg(fd, headers, static_cast<unsigned>(most), MSG_DONTWAIT, nullptr);
    if (got < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            // An error may last while the socket stays readable: the line is said at
            // most once a second.
            intake.failed = true;
            const int64_t now = ClockNs();
            if (!intake.errorSaidAt || now - intake.errorSaidAt >= 1000 * NS_PER_MS) {
                intake.errorSaidAt = now;
                Com_Error(ER_ERROR, "Sys_GetNetBatch: %s", strerror(errno));
            }
        }
        return 0;
    }
    for (int i = 0; i < got; i++) {
        sockaddr2addr(&out[i].sender, &senders[i]);
        // A datagram cut to the buffer is longer than any: the header check drops it.
        out[i].length = (headers[i].msg_hdr.msg_flags & MSG_TRUNC) ? NET_MAX_DATAGRAM + 1
                                                                   : static_cast<int32_t>(headers[i].msg_len);
    }
    return got;
}

// Datagrams the pass may still take in one read: the received ring's free slots, and
// whole datagrams' records that fit in the event buffer beside the pass's own.
static int Room() {
    const int most = std::min(NET_INTAKE_BATCH, NET_RECEIVE_SLOTS - intake.admitted);
    int n = 0;
    while (n < most && IN_HasRoom((n + 1) * DATAGRAM_RECORD + PASS_RECORDS)) n++;
    return n;
}

static bool Reading() { return Sys_NetDescriptor() >= 0 && qbase.in.journal != JOURNAL_PLAYING; }

// Reads batches until the socket is empty, the pass's room is full or the clock passes
// deadline (ns).
static void ReadUntil(int64_t deadline, uint32_t now) {
    for (;;) {
        const int room = Room();
        if (room < 1) {
            intake.full = true;
            return;
        }
        intake.failed = false;
        const int got = Sys_GetNetBatch(batch, room);
        if (intake.failed) return;
        for (int i = 0; i < got; i++) {
            const netDatagram_t &d = batch[i];
            if (!NET_GateAdmits(&d.sender, d.data, d.length, now)) continue;
            IN_NetEvent(&d.sender, d.data, d.length);
            intake.admitted++;
        }
        if (got < room || ClockNs() >= deadline) return;
    }
}

void NET_IntakeWait(uint32_t msec) {
    if (!Reading()) {
        Sys_Sleep(static_cast<int32_t>(msec));
        return;
    }
    const int64_t end = ClockNs() + static_cast<int64_t>(msec) * NS_PER_MS;
    bool failed = false;
    while (!intake.full) {
        const int64_t left = end - ClockNs();
        if (left <= 0) return;
        // A socket whose read failed may well stay readable to poll (a pending error is
        // readable at once): a round of the wait sleeps without it, so a lasting error
        // neither ends the wait nor spins on it, and one that passes costs a round.
        const int ready = failed ? Sys_WaitReadable(-1, std::min(left, NET_INTAKE_ROUND_MSEC * NS_PER_MS))
                                 : Sys_WaitReadable(Sys_NetDescriptor(), left);
        if (ready < 0) return;  // a shutdown signal: the loop runs it now
        if (failed) {
            failed = false;
            continue;
        }
        // A flood keeps the socket readable: the clock and the signals are looked at
        // again after each round of reading.
        if (ready > 0) {
            ReadUntil(std::min(end, ClockNs() + NET_INTAKE_ROUND_MSEC * NS_PER_MS), Base_Time());
            failed = intake.failed;
        }
    }
}

void NET_IntakeRead(uint32_t now) {
    if (Reading() && !intake.full) ReadUntil(ClockNs() + NET_INTAKE_READ_MSEC * NS_PER_MS, now);
}

bool NET_IntakeFull() { return intake.full; }

bool NET_IntakeIssued() {
    const bool full = intake.full;
    const int64_t errorSaidAt = intake.errorSaidAt;
    intake = {};
    intake.errorSaidAt = errorSaidAt;
    return full;
}
