// The gate's work per datagram read from the socket: what a flood costs before any
// bound drops it.  A get_challenge from one of 5,000 addresses (a table lookup), a
// connect whose challenge the gate checks (two keyed digests), and an answer this
// engine asked for (a lookup among the requests it sent).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/base.h"
#include "base/gate.h"
#include "base/net.h"
#include "server/server.h"

namespace {

std::vector<byte> OutOfBand(const std::string &text) {
    std::vector<byte> d(NET_HEADER_SIZE);
    const netHeader_t header{NET_MAGIC_VERSION, 1, NF_WHOLE, NET_OOB_SEQUENCE, 0,
                             static_cast<int32_t>(8 * (text.size() + 1))};
    NET_WriteHeader(d.data(), &header);
    d.insert(d.end(), text.begin(), text.end());
    d.push_back(0);
    return d;
}

std::vector<netadr_t> Addresses(int count) {
    std::vector<netadr_t> out(static_cast<size_t>(count));
    for (int i = 0; i < count; i++)
        out[static_cast<size_t>(i)] = {NA_IP, {10, static_cast<uint8_t>(i >> 16), static_cast<uint8_t>(i >> 8),
                                               static_cast<uint8_t>(i)}, 9, 0};
    return out;
}

void Admit(benchmark::State &state, const std::vector<byte> &d, const std::vector<netadr_t> &from) {
    NET_GateClear();
    const uint32_t now = Base_Time();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(NET_GateAdmits(&from[i], d.data(), static_cast<int>(d.size()), now));
        i = i + 1 == from.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_GateGetChallengeFrom5000Addresses(benchmark::State &state) {
    Admit(state, OutOfBand("get_challenge"), Addresses(5000));
}
BENCHMARK(BM_GateGetChallengeFrom5000Addresses);

void BM_GateConnectWithAWrongChallenge(benchmark::State &state) {
    const std::vector<netadr_t> from = Addresses(200);
    SV_Challenge(&from[0]);  // the server has made challenges: the gate checks them
    Admit(state, OutOfBand("connect 110 0123456789abcdef0123456789abcdef \"Flood\" -1 12345 0 110"), from);
}
BENCHMARK(BM_GateConnectWithAWrongChallenge);

void BM_GateAnswerFromAPolledServer(benchmark::State &state) {
    const std::vector<netadr_t> from = Addresses(1024);
    const std::vector<byte> answer =
        OutOfBand("serverinfo 3000 7 N \"A server\" \"planet\" CR 3 12 \"Hollowmere\" 110 0 1 14666 \"1.0\"");
    NET_GateClear();
    const char poll[] = "poll 3000 7";
    for (auto _ : state) {
        state.PauseTiming();
        for (const netadr_t &a : from) NET_GateAsked(&a, reinterpret_cast<const byte *>(poll), sizeof poll, Base_Time());
        state.ResumeTiming();
        for (const netadr_t &a : from)
            benchmark::DoNotOptimize(NET_GateAdmits(&a, answer.data(), static_cast<int>(answer.size()), Base_Time()));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(from.size()));
}
BENCHMARK(BM_GateAnswerFromAPolledServer);

}  // namespace
