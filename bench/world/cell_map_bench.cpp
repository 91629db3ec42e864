// The cell map's tick (the fog of war) against the walk over every cell that
// the rule describes, taking turns tick by tick in the same run: a map of
// side S with fog of war, a radar painter, and U watching units of sight 12
// to 30 that wander, each stepping to a neighbouring cell in one tick of
// four (a tank at full speed crosses a cell in three to five ticks; one that
// stays in its cell stamps nothing). Each side stamps its
// units' discs again and runs its tick; after every measured run both maps
// must hold the same bytes and have painted the same blocks in the same
// order. "vs_whole_walk" is the walk's processor time over ours (the
// thread's own; above 1, ours is faster), the stamps and the tick;
// "tick_vs_whole_walk" the same of the tick alone. bench/run.sh's
// repetitions give their min, median and max.
//
//   bench/run.sh cell_map_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/support/MinMax.h"
#include "world/sight/CellMap.h"

namespace {

class CCountingPainter : public CCellMapPainter {
public:
    bool BeginPaint() override { return true; }
    void EndPaint() override {}
    void PaintBlock(int x, int y, uint8_t paint) override {
        hash = (hash ^ uint64_t(uint32_t(x) * 2654435761u ^ uint32_t(y) << 1 ^ paint)) * 1099511628211ull;
        ++blocks;
    }
    uint64_t hash = 1469598103934665603ull;
    uint64_t blocks = 0;
};

// The walk over every cell: the cells, and the tick as the rule states it.
struct SWholeWalk {
    int width = 0, height = 0;
    std::vector<SMapCell> cells;
    CCellMapPainter* painter = nullptr;
    const CCellMap* chords = nullptr;  // the half-chord table

    void Stamp(int cx, int cy, int radius, int delta) {
        for (int dy = 1 - radius; dy <= radius - 1; ++dy) {
            int y = cy + dy;
            if (y < 0 || y >= height) continue;
            int w = chords->HalfChord(radius, dy < 0 ? -dy : dy);
            int x0 = std::max(cx + 1 - w, 0), x1 = std::min(cx + w - 1, width - 1);
            for (int x = x0; x <= x1; ++x) {
                SMapCell& c = cells[size_t(y) * size_t(width) + size_t(x)];
                c.count = uint16_t(std::clamp(int(c.count) + delta, 0, 0xFFFF));
            }
        }
    }
    void Tick() {
        bool painting = false;
        for (size_t i = 0; i < cells.size(); ++i) {
            SMapCell& c = cells[i];
            if (c.count)
                c.state = uint8_t(std::min(255, int(c.state) + 15 * int(c.count)));
            else if (c.state >= 129)
                c.state = uint8_t(std::max(128, int(c.state) - 5));
            uint8_t paint = 0;
            if (c.state >= 150 && c.paint != CCellMapPainter::kPaintVisible)
                paint = CCellMapPainter::kPaintVisible;
            else if (c.state >= 128 && c.state < 150 && c.paint != CCellMapPainter::kPaintExplored)
                paint = CCellMapPainter::kPaintExplored;
            if (!paint) continue;
            c.paint = paint;
            if (!painting) painting = painter->BeginPaint();
            if (painting)
                painter->PaintBlock(int(2 * (i % size_t(width))), int(2 * (i / size_t(width))), paint);
        }
        if (painting) painter->EndPaint();
    }
};

struct SWatcher {
    int x, y, radius;
};

void CellMapTick(benchmark::State& state) {
    const int side = int(state.range(0)), units = int(state.range(1));
    CCellMap ours;
    ours.Init(0, side, side, 0, true);
    CCountingPainter ourPainter, wholePainter;
    ours.m_painter = &ourPainter;
    SWholeWalk whole;
    whole.width = whole.height = side;
    whole.cells.assign(size_t(side) * size_t(side), SMapCell{0, 0, 0});
    whole.painter = &wholePainter;
    whole.chords = &ours;

    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    std::vector<SWatcher> watchers;
    for (int u = 0; u < units; ++u) {
        SWatcher w{int(next(uint32_t(side))), int(next(uint32_t(side))), 12 + int(next(19))};
        ours.StampDisc(w.x, w.y, w.radius, 1);
        whole.Stamp(w.x, w.y, w.radius, 1);
        watchers.push_back(w);
    }
    using Clock = SThreadClock;
    Clock::duration ourTime{}, wholeTime{}, ourTick{}, wholeTick{};  // stamps and tick; the tick alone
    std::vector<SWatcher> from = watchers;
    int ticks = 0;
    for (auto _ : state) {
        from = watchers;
        for (SWatcher& w : watchers) {
            if (next(4) != 0) continue;
            w.x = std::clamp(w.x + int(next(3)) - 1, 0, side - 1);
            w.y = std::clamp(w.y + int(next(3)) - 1, 0, side - 1);
        }
        // Each side lifts the disc of every unit that changed its cell and
        // stamps it where it stands now.
        auto restamp = [&](auto stamp) {
            for (size_t u = 0; u < watchers.size(); ++u) {
                if (from[u].x == watchers[u].x && from[u].y == watchers[u].y) continue;
                stamp(from[u], -1);
                stamp(watchers[u], 1);
            }
        };
        const auto t0 = Clock::now();
        restamp([&](const SWatcher& w, int delta) { ours.StampDisc(w.x, w.y, w.radius, delta); });
        const auto t0b = Clock::now();
        ours.Rebuild();
        const auto t1 = Clock::now();
        restamp([&](const SWatcher& w, int delta) { whole.Stamp(w.x, w.y, w.radius, delta); });
        const auto t1b = Clock::now();
        whole.Tick();
        const auto t2 = Clock::now();
        ourTime += t1 - t0;
        wholeTime += t2 - t1;
        ourTick += t1 - t0b;
        wholeTick += t2 - t1b;
        ++ticks;
    }
    const std::vector<SMapCell>& a = static_cast<const CCellMap&>(ours).Cells();
    if (a.size() != whole.cells.size() ||
        std::memcmp(a.data(), whole.cells.data(), a.size() * sizeof(SMapCell)) ||
        ourPainter.hash != wholePainter.hash || ourPainter.blocks != wholePainter.blocks)
        state.SkipWithError("the maps differ");
    state.counters["ticks"] = ticks;
    state.counters["us_per_tick"] =
        std::chrono::duration<double, std::micro>(ourTime).count() / std::max(1, ticks);
    state.counters["whole_us_per_tick"] =
        std::chrono::duration<double, std::micro>(wholeTime).count() / std::max(1, ticks);
    state.counters["vs_whole_walk"] =
        double(wholeTime.count()) / double(std::max<Clock::rep>(1, ourTime.count()));
    state.counters["tick_vs_whole_walk"] =
        double(wholeTick.count()) / double(std::max<Clock::rep>(1, ourTick.count()));
}
BENCHMARK(CellMapTick)->Args({256, 30})->Args({1024, 30})->Args({1024, 200})->Apply(WithMinMax);

}  // namespace
