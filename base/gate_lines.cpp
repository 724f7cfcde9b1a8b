// Bounds on the lines printed because of what a remote sent: a flood of bad requests
// costs the console a few lines a second, and one line a second tells how many more
// came, whoever and however many sent them.
#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/base.h"
#include "base/console.h"
#include "base/gate.h"
#include "base/gate_table.h"
#include "base/sys.h"
#include "common/com_print.h"
#include "common/com_string.h"

namespace {
// Credit is kept in ms of refill: a line costs what its bucket refills in the time of one line.
constexpr int64_t LINE_MSEC = 1000 / NET_LINES_PER_SECOND;
constexpr int64_t ALL_LINE_MSEC = 1000 / NET_LINES_ALL_PER_SECOND;
constexpr int64_t FULL = NET_LINES_BURST * LINE_MSEC;
constexpr int64_t ALL_FULL = NET_LINES_ALL_BURST * ALL_LINE_MSEC;
static_assert(1000 % NET_LINES_PER_SECOND == 0 && 1000 % NET_LINES_ALL_PER_SECOND == 0);

// One table of addresses and one bucket of all: lines about senders that did not prove
// their address spend one pair, lines about senders that did the other.
struct gateLineBounds_t {
    gateTable_t<NET_LINES_SETS, NET_LINES_WAYS> from;
    gateBucket_t all;
};

struct gateLines_t {
    bool started;          // the keys and the buckets of all are set
    gateLineBounds_t unproved, proved;
    int64_t untold;        // lines not printed since the last telling
    int64_t firstUntoldAt; // ms on Base_LongTime
};
gateLines_t lines;
}  // namespace

// ms on the engine's clock that never restarts: no restart of Base_Time stretches an age.
static int64_t LinesClock() {
    const int64_t now = static_cast<int64_t>(Base_LongTime(Base_Time()));
    if (!lines.started) {
        lines.started = true;
        for (gateLineBounds_t *b : {&lines.unproved, &lines.proved}) {
            Sys_RandomBytes(b->from.key, sizeof b->from.key);
            b->all = {{}, true, ALL_FULL, now};
        }
    }
    return now;
}

// Writes n with a comma between groups of three digits.
static void Grouped(char (&out)[32], int64_t n) {
    char digits[24];
    const int length = snprintf(digits, sizeof digits, "%" PRId64, n);
    int o = 0;
    for (int i = 0; i < length; i++) {
        if (i > 0 && (length - i) % 3 == 0) out[o++] = ',';
        out[o++] = digits[i];
    }
    out[o] = 0;
}

static void TellUntold(int64_t now) {
    if (!lines.untold || now - lines.firstUntoldAt < NET_LINES_TELL_MSEC) return;
    char count[32];
    Grouped(count, lines.untold);
    const int64_t span = now - lines.firstUntoldAt;
    const bool one = lines.untold == 1;
    Com_Printf("%s %s caused by remote senders %s not printed in the last %d.%d s (too many at once)", count,
               one ? "line" : "lines", one ? "was" : "were", static_cast<int>(span / 1000),
               static_cast<int>(span % 1000 / 100));
    lines.untold = 0;
}

// True when a line caused by from may be printed now; else it is counted for the telling.
// This process's own loop-back is no remote.
static bool MayPrint(const netadr_t *from, bool proved = false) {
    if (!from || from->type == NA_LOCAL) return true;
    const int64_t now = LinesClock();
    TellUntold(now);
    gateLineBounds_t &bounds = proved ? lines.proved : lines.unproved;
    gateBucket_t *const own = Gate_AddressBucket(&bounds.from, from, now, FULL);
    Gate_Fill(&bounds.all, now, ALL_FULL);
    if (own->credit >= LINE_MSEC && bounds.all.credit >= ALL_LINE_MSEC) {
        own->credit -= LINE_MSEC;
        bounds.all.credit -= ALL_LINE_MSEC;
        return true;
    }
    if (lines.untold++ == 0) lines.firstUntoldAt = now;
    return false;
}

static void PrintWithin(const netadr_t *from, bool proved, const char *fmt, va_list ap) {
    if (!MayPrint(from, proved)) return;
    char line[MAX_PRINT_TEXT];
    Com_vsprintf(line, sizeof line, fmt, ap);
    Com_Printf("%s", line);
}

void NET_GatePrintf(const netadr_t *from, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    PrintWithin(from, false, fmt, ap);
    va_end(ap);
}

void NET_GateProvedPrintf(const netadr_t *from, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    PrintWithin(from, true, fmt, ap);
    va_end(ap);
}

void NET_GateError(const netadr_t *from, int level, const char *fmt, ...) {
    if (Base_ErrorShown(level) && !MayPrint(from)) return;
    char text[MAX_PRINT_TEXT];
    va_list ap;
    va_start(ap, fmt);
    Com_vsprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    Com_Error(level, "%s", text);
}

void NET_GateDPrintf(const netadr_t *from, const char *fmt, ...) {
    if (qbase.developer && !MayPrint(from)) return;
    char line[MAX_PRINT_TEXT];
    va_list ap;
    va_start(ap, fmt);
    Com_vsprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    Com_DPrintf("%s", line);
}

void NET_GateLinesFrame() { TellUntold(LinesClock()); }

void NET_GateLinesClear() {
    lines = gateLines_t{};
    Gate_ForgetDroppedRCon();
}
