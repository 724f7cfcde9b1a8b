// The engine clock held still, and the game time set, for a case of a time limit; or
// both at once, for a case that may read either.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "base/base.h"
#include "base/sys.h"

namespace hm_test {

// At(t, run) sets the engine clock to read t and runs the case, and runs it again when
// a millisecond passed before it was done, so that every reading inside it was t.  A
// case that never fits in a millisecond fails after HELD_CLOCK_TRIES runs instead of
// running for ever; a short one, even on a loaded machine, fits long before.
// The clock runs on as before once the holder goes.
constexpr int HELD_CLOCK_TRIES = 1000;
struct HeldClock {
    const uint32_t timeBase = qbase.timeBase;
    ~HeldClock() { qbase.timeBase = timeBase; }
    template <typename F>
    auto At(uint32_t t, F run) {
        for (int tries = 1;; tries++) {
            qbase.timeBase = static_cast<uint32_t>(Sys_Milliseconds()) + BASE_CLOCK_START - t;
            auto result = run();
            if (Base_Time() == t) return result;
            if (tries == HELD_CLOCK_TRIES) {
                ADD_FAILURE() << "a case held at " << t << " ms never ran within one millisecond in " << tries
                              << " runs";
                return result;
            }
        }
    }
};

// The game time set for a case: it moves only when a frame runs, so a case run At(t)
// reads t throughout.  The game time, its restarts with it, is put back once the
// holder goes.
struct HeldGameTime {
    const uint32_t time = qbase.time, previousTime = qbase.previousTime;
    const comRestart_t timeRestart = qbase.timeRestart;
    const uint64_t timeCarried = qbase.timeCarried;
    ~HeldGameTime() {
        qbase.time = time;
        qbase.previousTime = previousTime;
        qbase.timeRestart = timeRestart;
        qbase.timeCarried = timeCarried;
    }
    template <typename F>
    auto At(uint32_t t, F run) {
        qbase.time = qbase.previousTime = t;
        return run();
    }
};

// Both clocks held for a case whatever clock it reads: At(t, run) runs it with the
// engine clock and the game time both reading t, each held as its own holder holds it
// (and put back when this one goes).
struct HeldClocks {
    HeldClock clock;
    HeldGameTime time;
    template <typename F>
    auto At(uint32_t t, F run) {
        return clock.At(t, [&] { return time.At(t, run); });
    }
};

}  // namespace hm_test
