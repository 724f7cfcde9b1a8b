// The bounds on lines printed because of what a remote sent, where the engine clock
// restarts and where the console would not show a line at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/base.h"
#include "base/gate.h"
#include "tests/support/capture.h"
#include "tests/support/held_clock.h"

namespace {

using hm_test::captured;
using hm_test::HeldClock;

struct GateLines : testing::Test {
    void SetUp() override {
        hm_test::StartCapture();
        NET_GateLinesClear();
        qbase.developer = 0;
    }
    void TearDown() override { qbase.developer = 0; }
    // Offers n lines from `from` at t on the held clock; the lines printed.  A case the
    // held clock runs again offers them again, at the same time: what it printed the
    // first time is counted, and the bounds print nothing more for the same time.
    int Offer(uint32_t t, int n) {
        captured.prints.clear();
        clock.At(t, [&] {
            for (int i = 0; i < n; i++) NET_GatePrintf(&remote, "line from a remote");
            return 0;
        });
        return static_cast<int>(std::count(captured.prints.begin(), captured.prints.end(), "line from a remote"));
    }
    HeldClock clock;
    const netadr_t remote{NA_IP, {192, 0, 2, 7}, 5000, 0};
};

// The stamp of an empty bucket taken just before the engine clock restarted is 15 ms
// old just after it, not the clock's whole run.
TEST_F(GateLines, AClockRestartBetweenTwoLinesCountsOnlyTheTimeThatPassed) {
    const comRestart_t keptRestart = qbase.clockRestart;
    const uint64_t keptCarried = qbase.clockCarried;
    EXPECT_EQ(Offer(BASE_CLOCK_WRAP - 5, NET_LINES_BURST + 1), NET_LINES_BURST);
    // What the restart keeps of the run it ends, as the main loop's restart does.
    qbase.clockRestart = comRestart_t{keptRestart.count + 1, BASE_CLOCK_WRAP, BASE_CLOCK_START};
    qbase.clockCarried += BASE_CLOCK_WRAP - BASE_CLOCK_START;
    EXPECT_EQ(Offer(BASE_CLOCK_START + 10, 1), 0);
    EXPECT_EQ(Offer(BASE_CLOCK_START + 1000, 1), 1);
    qbase.clockRestart = keptRestart;
    qbase.clockCarried = keptCarried;
}

// A flood that lasts is told of once a second while it lasts, not only once it stops:
// five lines every 100 ms for 5 s spend the burst at 200 ms, and each second after that
// one line tells how many were not printed in it.
TEST_F(GateLines, ALastingFloodIsToldOfOnceASecondWhileItLasts) {
    const uint32_t t = Base_Time() + 1000;
    captured.prints.clear();
    for (uint32_t ms = 0; ms <= 5000; ms += 100) {
        // A case the held clock runs again offers no lines again: on a slow machine the
        // first case's reruns would spend the burst at once and move every telling.
        bool offered = false;
        clock.At(t + ms, [&] {
            for (int i = 0; i < 5 && !offered; i++) NET_GatePrintf(&remote, "line from a remote");
            offered = true;
            NET_GateLinesFrame();
            return 0;
        });
    }
    std::vector<std::string> tellings;
    for (const std::string &p : captured.prints)
        if (p.find("caused by remote senders") != std::string::npos) tellings.push_back(p);
    ASSERT_EQ(tellings.size(), 4u);
    for (const std::string &p : tellings) EXPECT_NE(p.find("not printed in the last 1.0 s"), std::string::npos) << p;
}

// A flood of developer warnings outside developer mode still reaches the error sink
// whole, and takes nothing from the lines the console does show.
TEST_F(GateLines, LinesTheConsoleWouldNotShowDrawOnNoBound) {
    const uint32_t t = Base_Time() + 1000;
    captured.errors.clear();
    const int runs = clock.At(t, [&, runs = 0]() mutable {
        for (int i = 0; i < 100; i++) NET_GateError(&remote, ER_DEVWARNING, "hidden %d", i);
        for (int i = 0; i < 100; i++) NET_GateDPrintf(&remote, "hidden");
        return ++runs;
    });
    EXPECT_EQ(captured.errors.size(), 100u * static_cast<size_t>(runs));
    EXPECT_EQ(Offer(t, NET_LINES_BURST), NET_LINES_BURST);

    // In developer mode they are lines like any other.
    qbase.developer = 1;
    NET_GateLinesClear();
    captured.errors.clear();
    clock.At(t, [&] {
        for (int i = 0; i < 100; i++) NET_GateError(&remote, ER_DEVWARNING, "shown %d", i);
        return 0;
    });
    EXPECT_EQ(captured.errors.size(), static_cast<size_t>(NET_LINES_BURST));
}

// Lines about senders that proved their address have bounds of their own: a flood of
// lines from many senders that did not, spending every bound of theirs, hides none of
// them, even about an address the flood also used.
TEST_F(GateLines, AFloodOfUnprovedSendersHidesNoLineAboutAProvedOne) {
    const uint32_t t = Base_Time() + 1000;
    // A run again at the same time prints no more: what all runs printed is counted.
    captured.prints.clear();
    clock.At(t, [&] {
        for (int i = 0; i < 200; i++) {
            const netadr_t flooder{NA_IP, {10, 0, static_cast<uint8_t>(i / 100), static_cast<uint8_t>(i % 100)}, 9, 0};
            NET_GatePrintf(&flooder, "unproved");
            NET_GatePrintf(&remote, "unproved");
        }
        for (int i = 0; i < NET_LINES_BURST; i++) NET_GateProvedPrintf(&remote, "proved");
        return 0;
    });
    EXPECT_EQ(std::count(captured.prints.begin(), captured.prints.end(), "proved"), NET_LINES_BURST);
}

}  // namespace
