// The engine clock held still for a case of a time limit.
#pragma once

#include <cstdint>

#include "base/base.h"
#include "base/sys.h"

namespace hm_test {

// At(t, run) sets the engine clock to read t and runs the case, and runs it again when
// a millisecond passed before it was done, so that every reading inside it was t.
// The clock runs on as before once the holder goes.
struct HeldClock {
    const uint32_t timeBase = qbase.timeBase;
    ~HeldClock() { qbase.timeBase = timeBase; }
    template <typename F>
    auto At(uint32_t t, F run) {
        for (;;) {
            qbase.timeBase = static_cast<uint32_t>(Sys_Milliseconds()) + BASE_CLOCK_START - t;
            auto result = run();
            if (Base_Time() == t) return result;
        }
    }
};

}  // namespace hm_test
