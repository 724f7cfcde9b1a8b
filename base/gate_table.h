// The per-address bucket table both bounds of the gate keep (requests from outside a
// connection, lines caused by remotes): keyed, set-associative, on the clock that
// never restarts.  Only the gate (base/gate.cpp, base/gate_lines.cpp), the remote console's
// bound on refused passwords (base/remote.cpp) and their tests include it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/com_msg.h"

// A bucket: credit is ms of refill; a use takes its cost, time gives it back up to full.
struct gateBucket_t {
    uint8_t ip[4];     // the address it counts for (per-address buckets)
    bool used;
    int64_t credit;
    int64_t filledAt;  // ms on Base_LongTime: no restart of Base_Time stretches an age
};

// SETS sets of WAYS buckets; an IPv4 address's set is a keyed mix of its four bytes.
template <int SETS, int WAYS> struct gateTable_t {
    uint32_t key[2];  // secret: nobody outside can choose addresses that crowd one set
    gateBucket_t buckets[SETS * WAYS];
};

// Gives the bucket the time since its last fill, up to full.  A reading not after
// that fill (a clock held back for a test) gives nothing, so no time is given twice.
inline void Gate_Fill(gateBucket_t *bucket, int64_t now, int64_t full) {
    if (now <= bucket->filledAt) return;
    bucket->credit = std::min(bucket->credit + (now - bucket->filledAt), full);
    bucket->filledAt = now;
}

// The address's bucket, filled to now: its own, else a free one, else the fullest of
// its set, taken over with the credit it has left: a newcomer never starts fuller than
// what it pushes out, so pushing out gains a flood of addresses nothing (a full one is
// as good as a free one).
template <int SETS, int WAYS>
gateBucket_t *Gate_AddressBucket(gateTable_t<SETS, WAYS> *table, const netadr_t *from, int64_t now, int64_t full) {
    uint32_t h;
    memcpy(&h, from->ip, 4);
    h = (h ^ table->key[0]) * 0x9E3779B1u;
    h = (h ^ (h >> 15) ^ table->key[1]) * 0x85EBCA77u;
    h ^= h >> 13;
    gateBucket_t *const set = &table->buckets[static_cast<int>(h % SETS) * WAYS];
    gateBucket_t *fullest = nullptr;
    for (int i = 0; i < WAYS; i++) {
        gateBucket_t *const b = &set[i];
        if (!b->used) {
            *b = {{from->ip[0], from->ip[1], from->ip[2], from->ip[3]}, true, full, now};
            return b;
        }
        Gate_Fill(b, now, full);
        if (!memcmp(b->ip, from->ip, 4)) return b;
        if (!fullest || b->credit > fullest->credit) fullest = b;
    }
    memcpy(fullest->ip, from->ip, 4);
    return fullest;
}

// Forgets the rcon lines dropped and not yet told of (base/gate.cpp): part of
// NET_GateLinesClear.
void Gate_ForgetDroppedRCon();
