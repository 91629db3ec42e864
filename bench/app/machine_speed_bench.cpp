// The machine's speed as the game measures it at every start, each run on
// memory the process has given back to the system (as a new process has
// none), beside the baseline: a fresh 16 MB block of the C library's heap
// written once, as the measurement's block was before it came in large
// pages. Both are timed in the same run; their ratio is worked out by hand.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "app/Game.h"
#include "app/loop/GameClock.h"
#include "app/start/GameLifeCycle.h"
#include "core/VFSTable.h"
#include "platform/sys/Memory.h"

namespace {
void BM_FreshHeapBlock16MB(benchmark::State& state) {
    Sys_TuneAllocator();
    const size_t bytes = 0xFFFFFF + 16;
    for (auto _ : state) {
        state.PauseTiming();
        Sys_ReturnFreeMemory();
        state.ResumeTiming();
        auto* block = static_cast<unsigned char*>(std::malloc(bytes));
        std::memset(block, 3, bytes);
        benchmark::DoNotOptimize(block[bytes / 2]);
        std::free(block);
    }
}

void BM_MachineSpeedAtStart(benchmark::State& state) {
    Sys_TuneAllocator();
    CGame game{nullptr, "No datafile", g_VFS};
    CGameClock clock;
    clock.Start();
    game.SetClock(&clock);
    for (auto _ : state) {
        state.PauseTiming();
        Sys_ReturnFreeMemory();
        state.ResumeTiming();
        game.LifeCycle().Benchmark();
        benchmark::DoNotOptimize(game.LifeCycle().BenchmarkSpeed());
    }
    state.counters["speed"] = game.LifeCycle().BenchmarkSpeed();
    game.SetClock(nullptr);
}

BENCHMARK(BM_FreshHeapBlock16MB)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MachineSpeedAtStart)->Unit(benchmark::kMillisecond)->MinTime(2.0);
}  // namespace
