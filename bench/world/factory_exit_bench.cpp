// What a factory's way out costs as the open ground's labels are kept: mended
// change by change of the free cells (ours) against labelled whole again at
// every change (COpenGround::SetWholeLabelling, the way before), in one run.
//  - BM_FourPlayerEarlyMinutes: two games of four computer players on
//    FourWinds from the same seed, headless in the tests' harness on a
//    virtual time (as ai_four_winds_test), the first `minutes` of game
//    time, taking turns tick by tick: one game's open ground labels whole,
//    the other's mends. Every product a factory lets out asks its exit's way
//    on (CFactoryExit::Find), and buildings go up and fall as the players
//    build and fight. Each tick of each game is timed by the thread's
//    processor clock; after every tick both games' sync CRCs must be the
//    same. "vs_whole_labelling" is the whole game's time labelling whole over
//    ours (above 1, ours is faster), "ms_per_minute" and
//    "whole_ms_per_minute" the processor time of a game minute.
//  - BM_ExitsOnAChangingMap: the exits alone, on a map of 256 units a side
//    (769 cells): 60 buildings standing, and at each step one goes down or
//    one goes up (a change of the free cells), then `exits` factories ask for
//    a way out for a tank (the clearance of the demo's tanks). Both grounds
//    answer every question and must give the same answers.
//
//   bench/run.sh factory_exit_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench/support/MinMax.h"
#include "tests/ai/AIGame.h"
#include "tests/support/SessionPlayers.h"
#include "world/space/OpenGround.h"
#include "world/space/PathGrid.h"

namespace {

constexpr int kTicksPerMinute = 15 * 60;

struct SGame {
    CAISession session;
    CAIMachine* host = nullptr;
};

// Four computer players on FourWinds from the seed, the host's own player
// watching, on the machine's own local game with a virtual time.
bool StartFourWinds(SGame& g, uint32_t seed) {
    if (!std::getenv("TESSARAK_BUILD")) setenv("TESSARAK_BUILD", TESSARAK_BUILD_DIR, 1);
    g.host = g.session.AddAI("host", "FourWinds", 80);
    if (!g.host->ok || !g.host->net->IsHosting()) return false;
    g.host->UseVirtualTime(1.0f / 15.0f);
    g.host->sidesOut.insert(LocalPlayerOf(g.host->net)->m_id);
    g.host->logCrcs = true;
    g.host->ai->m_seed = seed;
    const char* races[4] = {"Granite", "Coral", "Granite", "Coral"};
    for (int i = 0; i < 4; ++i)
        if (!g.host->ai->AddCommander(2 + i, races[i])) return false;
    return g.session.StartGame();
}

void BM_FourPlayerEarlyMinutes(benchmark::State& state) {
    const int minutes = int(state.range(0));
    using Clock = SThreadClock;
    Clock::duration ours{}, whole{};
    int ticks = 0;
    for (auto _ : state) {
        SGame mended, relabelled;
        if (!StartFourWinds(mended, 1234) || !StartFourWinds(relabelled, 1234)) {
            state.SkipWithError("the installation is not built");
            return;
        }
        relabelled.host->grid->m_openGround.SetWholeLabelling(true);
        for (int t = 0; t < minutes * kTicksPerMinute; ++t) {
            const auto t0 = Clock::now();
            mended.session.RunTicks(1);
            const auto t1 = Clock::now();
            relabelled.session.RunTicks(1);
            const auto t2 = Clock::now();
            ours += t1 - t0;
            whole += t2 - t1;
        }
        if (mended.host->crcLog != relabelled.host->crcLog || mended.host->crcLog.empty()) {
            state.SkipWithError("the games' sync CRCs differ");
            return;
        }
        ticks += int(mended.host->crcLog.size());
    }
    const double games = double(std::max<int64_t>(1, state.iterations()));
    state.counters["ticks_compared"] = ticks;
    state.counters["ms_per_minute"] =
        std::chrono::duration<double, std::milli>(ours).count() / games / double(minutes);
    state.counters["whole_ms_per_minute"] =
        std::chrono::duration<double, std::milli>(whole).count() / games / double(minutes);
    state.counters["vs_whole_labelling"] =
        double(whole.count()) / double(std::max<Clock::rep>(1, ours.count()));
}
BENCHMARK(BM_FourPlayerEarlyMinutes)
    ->Arg(4)
    ->Arg(10)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->Apply(WithMinMax);

// A building's footprint on the grid: its square of cells.
struct SBuilding {
    int x, y, side;
};

void BM_ExitsOnAChangingMap(benchmark::State& state) {
    const int exits = int(state.range(0));
    CPathGrid grid;
    grid.Init(-128, 128, 128, -128);
    uint32_t seed = 99;
    auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % uint32_t(n));
    };
    auto place = [&](SBuilding b, int delta) { grid.AddRect(b.x, b.y, b.x + b.side, b.y + b.side, delta); };
    std::vector<SBuilding> standing;
    auto build = [&] {
        SBuilding b{8 + next(grid.Width() - 60), 8 + next(grid.Height() - 60), 12 + next(25)};
        standing.push_back(b);
        place(b, 1);
    };
    for (int i = 0; i < 60; ++i) build();
    COpenGround ours, whole;
    whole.SetWholeLabelling(true);
    // The tank's least clearance (5 cells) and the way's margin of one.
    constexpr int kClearance = 6;
    using Clock = SThreadClock;
    Clock::duration ourTime{}, wholeTime{};
    int asked = 0, open = 0;
    for (auto _ : state) {
        if (next(2) && standing.size() > 40) {
            const size_t i = size_t(next(int(standing.size())));
            place(standing[i], -1);
            standing.erase(standing.begin() + std::ptrdiff_t(i));
        } else {
            build();
        }
        // Places just outside some standing buildings, as their exits ask.
        std::vector<std::pair<int, int>> places;
        for (int e = 0; e < exits; ++e) {
            const SBuilding& b = standing[size_t(next(int(standing.size())))];
            places.push_back({b.x + next(b.side), b.y - 2 - next(6)});
        }
        std::vector<bool> ourAnswers, wholeAnswers;
        const auto t0 = Clock::now();
        for (const auto& p : places)
            ourAnswers.push_back(ours.OpenFrom(grid, kClearance, p.first, p.second, nullptr, 3));
        const auto t1 = Clock::now();
        for (const auto& p : places)
            wholeAnswers.push_back(whole.OpenFrom(grid, kClearance, p.first, p.second, nullptr, 3));
        const auto t2 = Clock::now();
        ourTime += t1 - t0;
        wholeTime += t2 - t1;
        asked += int(places.size());
        for (const bool a : ourAnswers) open += a;
        if (ourAnswers != wholeAnswers) {
            state.SkipWithError("the answers differ");
            return;
        }
    }
    state.counters["asked"] = asked;
    state.counters["open"] = open;
    state.counters["us_per_change"] = std::chrono::duration<double, std::micro>(ourTime).count() /
                                      double(std::max<int64_t>(1, state.iterations()));
    state.counters["whole_us_per_change"] = std::chrono::duration<double, std::micro>(wholeTime).count() /
                                            double(std::max<int64_t>(1, state.iterations()));
    state.counters["vs_whole_labelling"] =
        double(wholeTime.count()) / double(std::max<Clock::rep>(1, ourTime.count()));
}
BENCHMARK(BM_ExitsOnAChangingMap)->Arg(1)->Arg(8)->Iterations(300)->Apply(WithMinMax);

}  // namespace
