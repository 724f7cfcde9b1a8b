// The ban list's costs beside a list of 10,000 bans read from bans.txt: a ban made
// (what each banIp line costs the frame that runs it) and a save of the list (what the
// frame that saves pays, at most once a second however many bans come).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/base.h"
#include "base/cmd.h"
#include "base/files.h"
#include "common/common.h"
#include "server/server.h"

namespace {

constexpr int kListed = 10000;

// A directory of its own with bans.txt listing kListed bans, read as a map's start
// reads it.  Left and removed when the benchmark ends.
struct BanDir {
    std::filesystem::path previous = std::filesystem::current_path();
    std::string path;
    BanDir() {
        char tmpl[] = "/tmp/hm_bench_bans_XXXXXX";
        if (!mkdtemp(tmpl)) abort();
        path = tmpl;
        Com_SetupPrintf(PRF_SILENT, nullptr, nullptr);
        Cmd_Startup();
        FS_StartUp(path.c_str());
        std::string text;
        for (int i = 0; i < kListed; i++)
            text += "banIp 10." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ".1\n";
        FS_WriteFile(SV_BANS_FILE, static_cast<int32_t>(text.size()), text.data());
        SV_InitBans();
    }
    ~BanDir() {
        SV_ShutdownBans(true);
        FS_Shutdown();
        std::filesystem::current_path(previous);
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// The n-th new address, none of them listed.
netadr_t NewAddress(uint32_t n) {
    return netadr_t{NA_IP, {11, static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)}, 0, 0};
}

// A ban made beside the list: the check that it is new and its entry, for each of a
// burst of 300.
void BM_BanMade(benchmark::State &state) {
    BanDir dir;
    uint32_t n = 0;
    for (auto _ : state) {
        const netadr_t a = NewAddress(++n);
        benchmark::DoNotOptimize(SV_AddBan(&a));
    }
}
BENCHMARK(BM_BanMade)->Iterations(300)->Unit(benchmark::kMicrosecond);

// A save of the changed list into bans.txt, flushed to the disk.
void BM_BanSave(benchmark::State &state) {
    BanDir dir;
    uint32_t n = 0, now = Base_Time();
    for (auto _ : state) {
        state.PauseTiming();
        const netadr_t a = NewAddress(++n);
        SV_AddBan(&a);
        now += SV_BANS_SAVE_MSEC;
        state.ResumeTiming();
        SV_SaveBansAt(now);
    }
}
BENCHMARK(BM_BanSave)->Unit(benchmark::kMillisecond);

}  // namespace
