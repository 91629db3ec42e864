// Path searches per second on a 256 x 256 map (a fine path grid of 769 x 769
// cells, clearance 1): ours and a textbook A* written here, tuned: a binary
// heap of packed 64-bit keys (f, then h, then the cell: the deeper of two
// nodes of equal f first), sifted by moving a hole, stale entries skipped; g
// and parent in arrays made valid for one search by a stamp (nothing is
// cleared between searches; one stamp word says seen and closed); the steps'
// cell offsets and costs in a table; a closed or no cheaper neighbour passed
// over before its cells are tested. The same lattice, steps, costs and
// arrival disc as ours, and the plain heuristic (the diagonal distance to the
// goal less the disc's reach, which is consistent, so no closed cell is
// opened again). Both walk the way back from the arrival node.
//
// BM_PathOurs and BM_PathTextbook: the five layouts of the path finder's
// tests, one search each ("ring" is a goal walled in, which ours answers
// without searching the map). BM_PathRandom: 40 random queries on each of
// five large maps (open ground, 400 and 800 rectangles, scattered blocks, a
// maze), the two taking turns query by query in the same iteration. Before
// timing, every query's way must cost the same in both, and ours must answer
// every query exactly as the finder it replaced did (see SameAsBefore: the
// digests of that finder's answers are kept): with clearance 0, 1 and 2,
// with and without a computer player's costs, looking for the nearest place
// or not, whole and in slices (also while the grid changes between slices:
// ChangingAnswers), and answered again from memory. "vs_textbook" is the
// textbook's processor time over ours (the thread's own; above 1, ours is
// faster); bench/run.sh's repetitions give their min, median and max. The
// finders forget the answers they remember before every timed search: the
// searches themselves are timed, not a repeated request. What ours keeps of
// the map while no cell turns free or taken (which cells have room, each
// cell's open steps) it keeps across the timed searches, as it does in a
// game between the changes of the map; BM_PathRandomChanged times the same
// with a cell turned taken and free again before every search, so that ours
// works out again what lies within reach of it; BM_PathRandomClearances with
// the searches at clearances 0, 1 and 2 in turn (units of three sizes in one
// tick); BM_PathRandomBurst with 80 changes before every search (a base
// going up); BM_PathRandomAnew with everything ours keeps of the map
// forgotten before every search (ForgetMap).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/MinMax.h"
#include "tests/support/PathGrids.h"
#include "tests/world/GridTestUnit.h"
#include "world/space/PathFinder.h"
#include "world/space/PathGrid.h"
#include "world/space/WorldGrid.h"

namespace {

constexpr int kClearance = 1;
constexpr uint32_t kWhole = 100000000;  // expansions of a slice that never ends a search

struct SGridCase {
    CPathGrid grid;
    SPathCase path;
};

SGridCase& Grid(int index) {
    static std::vector<std::unique_ptr<SGridCase>> cases;
    if (cases.empty()) {
        using Builder = SPathCase (*)(CPathGrid&);
        const Builder builders[] = {PathGrids::OpenField, PathGrids::WallWithGap,
                                    [](CPathGrid& g) { return PathGrids::Maze(g); },
                                    PathGrids::GoalOnBlockedCell, PathGrids::ClosedRing};
        for (Builder b : builders) {
            auto c = std::make_unique<SGridCase>();
            c->grid.Init(-128, 128, 128, -128);
            c->path = b(c->grid);
            cases.push_back(std::move(c));
        }
    }
    return *cases[size_t(index)];
}

// The textbook search, on the same graph as ours.
class CTextbookAStar {
public:
    explicit CTextbookAStar(const CPathGrid& grid)
        : m_grid(grid), m_cells(size_t(grid.CellCount())), m_parent(size_t(grid.CellCount())) {
        const int w = grid.Width();
        const int steps[8][2] = {{-3, -3}, {-3, 0}, {-3, 3}, {0, 3}, {3, 3}, {3, 0}, {3, -3}, {0, -3}};
        for (int i = 0; i < 8; ++i) {
            m_step[i] = {steps[i][0], steps[i][1], steps[i][1] * w + steps[i][0],
                         steps[i][0] && steps[i][1] ? 12 : 9};
        }
        // The key's fields hold every cell, every heuristic and every cost
        // of a way through each lattice node once.
        if (uint64_t(grid.CellCount()) >= kCellLimit ||
            uint64_t(4 * (grid.Width() + grid.Height())) >= kHLimit ||
            uint64_t(12) * uint64_t(grid.CellCount() / 9 + 1) + kHLimit >= kFLimit)
            std::abort();
    }

    // Nodes on the way found, or 0 when there is none; cost: the way's cost.
    int Search(int sx, int sy, int gx, int gy, int32_t* cost = nullptr, int r = kClearance) {
        const int w = m_grid.Width();
        const int lo = r + 4, hx = w - r - 5, hy = m_grid.Height() - r - 5;
        sx = std::clamp(sx, lo, hx), sy = std::clamp(sy, lo, hy);
        gx = std::clamp(gx, lo, hx), gy = std::clamp(gy, lo, hy);
        // New stamps forget every cell of the searches before.
        m_stamp += 2;
        if (m_stamp < 2) {
            for (SCell& c : m_cells) c.stamp = 0;
            m_stamp = 2;
        }
        const uint32_t seen = m_stamp, closed = m_stamp + 1;
        auto h = [&](int x, int y) {
            int dx = std::abs(x - gx), dy = std::abs(y - gy);
            int n = dx > dy ? 3 * dx + dy : 3 * dy + dx;
            return std::max(n - 18, 0);
        };
        m_heap.clear();
        const int start = sy * w + sx;
        m_cells[size_t(start)] = {seen, 0};
        m_parent[size_t(start)] = -1;
        Push(Key(h(sx, sy), h(sx, sy), start));
        const int width = m_grid.Width(), height = m_grid.Height();
        while (!m_heap.empty()) {
            const int cell = int(Pop() & (kCellLimit - 1));
            SCell& c = m_cells[size_t(cell)];
            if (c.stamp == closed) continue;  // a stale entry
            c.stamp = closed;
            const int x = cell % w, y = cell / w;
            if ((x - gx) * (x - gx) + (y - gy) * (y - gy) < 36) {
                int n = 0;
                for (int p = cell; p >= 0; p = m_parent[size_t(p)]) ++n;
                if (cost) *cost = c.g;
                return n;
            }
            for (const SStep& s : m_step) {
                const int nx = x + s.dx, ny = y + s.dy;
                if (unsigned(nx) >= unsigned(width) || unsigned(ny) >= unsigned(height)) continue;
                const int next = cell + s.offset;
                SCell& n = m_cells[size_t(next)];
                const int32_t gNext = c.g + s.cost;
                if (n.stamp == closed || (n.stamp == seen && gNext >= n.g)) continue;
                if (!m_grid.IsSquareFree(r, nx, ny)) {
                    n.stamp = closed;  // no unit stands there in this search
                    continue;
                }
                if (!m_grid.IsSquareFree(r, x + s.dx / 3, y + s.dy / 3) ||
                    !m_grid.IsSquareFree(r, x + 2 * s.dx / 3, y + 2 * s.dy / 3))
                    continue;
                n = {seen, gNext};
                m_parent[size_t(next)] = cell;
                const int32_t hn = h(nx, ny);
                Push(Key(gNext + hn, hn, next));
            }
        }
        return 0;
    }

private:
    static constexpr uint64_t kCellLimit = uint64_t(1) << 24, kHLimit = uint64_t(1) << 18,
                              kFLimit = uint64_t(1) << 22;
    static uint64_t Key(int32_t f, int32_t h, int cell) {
        return uint64_t(f) << 42 | uint64_t(h) << 24 | uint64_t(cell);
    }
    void Push(uint64_t key) {
        size_t i = m_heap.size();
        m_heap.push_back(key);
        while (i > 0) {
            const size_t p = (i - 1) / 2;
            if (m_heap[p] <= key) break;
            m_heap[i] = m_heap[p];
            i = p;
        }
        m_heap[i] = key;
    }
    // The least key: the hole it leaves goes down by the lesser child to a
    // leaf, and the last key rises into it from there.
    uint64_t Pop() {
        const uint64_t top = m_heap[0], last = m_heap.back();
        m_heap.pop_back();
        const size_t n = m_heap.size();
        if (n == 0) return top;
        size_t i = 0;
        for (size_t c = 1; c < n; c = 2 * i + 1) {
            if (c + 1 < n && m_heap[c + 1] < m_heap[c]) ++c;
            m_heap[i] = m_heap[c];
            i = c;
        }
        while (i > 0) {
            const size_t p = (i - 1) / 2;
            if (m_heap[p] <= last) break;
            m_heap[i] = m_heap[p];
            i = p;
        }
        m_heap[i] = last;
        return top;
    }

    struct SCell {
        uint32_t stamp;  // seen in the search of this stamp; closed with the stamp one above
        int32_t g;
    };
    struct SStep {
        int dx, dy, offset, cost;
    };
    const CPathGrid& m_grid;
    SStep m_step[8];
    std::vector<SCell> m_cells;
    std::vector<int32_t> m_parent;
    std::vector<uint64_t> m_heap;
    uint32_t m_stamp = 0;
};

int OursSearch(CPathFinder& finder, const SPathCase& c) {
    if (finder.Search(c.startX, c.startY, c.goalX, c.goalY, 1000000) != CPathFinder::kArrived) return 0;
    int n = 0;
    for (const SPathNode* p = finder.ResultNode(); p; p = p->parent) ++n;
    return n;
}

// The large random maps and their queries.
struct SRandomCase {
    const char* name;
    CPathGrid grid;
    std::vector<SPathCase> queries;
};

SRandomCase& RandomCase(int index) {
    static std::vector<std::unique_ptr<SRandomCase>> cases;
    if (cases.empty()) {
        const char* names[] = {"open ground", "400 rectangles", "800 rectangles", "scattered blocks", "maze"};
        for (int i = 0; i < 5; ++i) {
            auto c = std::make_unique<SRandomCase>();
            c->name = names[i];
            c->grid.Init(-128, 128, 128, -128);
            std::mt19937 rng(1000u + unsigned(i));
            if (i == 1) PathGrids::Rectangles(c->grid, rng, 400);
            if (i == 2) PathGrids::Rectangles(c->grid, rng, 800);
            if (i == 3) PathGrids::Scatter(c->grid, rng);
            if (i == 4) PathGrids::Maze(c->grid, 11);
            c->queries = PathGrids::RandomQueries(c->grid, kClearance, 40, 77u + unsigned(i));
            cases.push_back(std::move(c));
        }
    }
    return *cases[size_t(index)];
}

// A computer player's costs on every map square, for both finders.
struct SCosts : CPathCosts {
    SCosts(const CPathGrid& grid, unsigned seed)
        : width(grid.Width() / 3 + 1), height(grid.Height() / 3 + 1), bytes(size_t(width * height)) {
        std::mt19937 rng(seed);
        for (int8_t& b : bytes) b = int8_t(int(rng() % 256) - 128);
    }
    const int8_t* GetPathCosts(int& w, int& h) const override {
        w = width;
        h = height;
        return bytes.data();
    }
    int width, height;
    std::vector<int8_t> bytes;
};

// What a finder answers to a query, slice by slice, as a digest: each
// slice's result, its work and where it began, the node nearest the goal and
// the node it gives (with its way when it ends one), then the same request
// answered again (from memory where it is remembered).
template <class Finder, class Costs>
uint64_t Answers(Finder& f, const SPathCase& q, int clearance, const Costs* costs, bool nearest,
                 uint32_t slice) {
    uint64_t digest = 1469598103934665603u;
    auto add = [&](std::initializer_list<int64_t> values) {
        for (int64_t v : values) digest = (digest ^ uint64_t(v)) * 1099511628211u;
    };
    f.SetIdle();
    f.ForgetAnswers();
    for (int round = 0; round < 2; ++round) {
        f.SetClearance(clearance);
        f.SetCosts(costs);
        f.SetNearest(nearest);
        for (int s = 0;; ++s) {
            const auto result = f.Search(q.startX, q.startY, q.goalX, q.goalY, slice);
            add({int64_t(result), f.Expansions(), f.FloodCount(), f.StartX(), f.StartY(), f.StartMoved(),
                 f.GoalX(), f.GoalY(), f.Clearance(), f.Nearest(), f.Recalled()});
            if (auto* b = f.BestNode()) add({-2, b->x, b->y, b->g, b->h});
            for (auto* n = f.ResultNode(); n; n = result == Finder::kRunning ? nullptr : n->parent)
                add({-3, n->x, n->y, n->g, n->h});
            if (result != Finder::kRunning || s > 100000) break;
        }
    }
    return digest;
}

// Every way a unit's request may ask for each query (clearance 0, 1 and 2,
// with and without a computer player's costs, looking for the nearest place
// or not): answer(digest, query, clearance, costs, nearest) folds what the
// finder answers into the digest.
template <class Costs, class Answer>
uint64_t FoldRequests(const std::vector<SPathCase>& queries, const Costs& costs, Answer answer) {
    uint64_t digest = 1469598103934665603u;
    for (const SPathCase& q : queries)
        for (int clearance = 0; clearance <= 2; ++clearance)
            for (const Costs* c : {static_cast<const Costs*>(nullptr), &costs})
                for (bool nearest : {false, true}) answer(digest, q, clearance, c, nearest);
    return digest;
}

// Every answer a finder gives to the queries, in every way a request may
// ask, whole and in slices, folded into one digest.
template <class Finder, class Costs>
uint64_t AllAnswers(const CPathGrid& grid, const std::vector<SPathCase>& queries, unsigned seed) {
    Finder f;
    f.Prepare(&grid);
    const Costs costs(grid, seed);
    return FoldRequests(
        queries, costs,
        [&](uint64_t& digest, const SPathCase& q, int clearance, const Costs* c, bool nearest) {
            for (uint32_t slice : {kWhole, 61u}) {
                // Sliced only where the timed searches run and with everything on.
                if (slice != kWhole && !(clearance == kClearance && !c && !nearest) &&
                    !(clearance == 2 && c && nearest))
                    continue;
                digest = (digest ^ Answers(f, q, clearance, c, nearest, slice)) * 1099511628211u;
            }
        });
}

// What a finder answers to a query searched in slices while the grid
// changes between them, as a digest: after each slice a patch around the
// node nearest the goal turns free (cells the search may have found
// blocked) or a block turns taken ahead of it, and what the finder says
// (with, every fifth slice, the cells it found blocked) is added after every
// slice.
template <class Finder, class Costs>
uint64_t ChangingAnswers(const CPathGrid& grid, const SPathCase& q, int clearance, const Costs* costs,
                         bool nearest) {
    CPathGrid changed = grid;
    Finder f;
    f.Prepare(&changed);
    f.SetClearance(clearance);
    f.SetCosts(costs);
    f.SetNearest(nearest);
    uint64_t digest = 1469598103934665603u;
    auto add = [&](std::initializer_list<int64_t> values) {
        for (int64_t v : values) digest = (digest ^ uint64_t(v)) * 1099511628211u;
    };
    for (int s = 0;; ++s) {
        const auto result = f.Search(q.startX, q.startY, q.goalX, q.goalY, 61);
        add({int64_t(result), f.Expansions(), f.FloodCount()});
        if (auto* b = f.BestNode()) add({-2, b->x, b->y, b->g, b->h});
        for (auto* n = f.ResultNode(); n; n = result == Finder::kRunning ? nullptr : n->parent)
            add({-3, n->x, n->y, n->g, n->h});
        if (result != Finder::kRunning || s > 100000) break;
        if (s % 5 == 4) add({int64_t(f.BlockedCells())});
        const int x = f.BestNode()->x, y = f.BestNode()->y;
        if (s % 2 == 0)
            changed.AddRect(x - 9, y - 9, x + 10, y + 10, -1);
        else
            changed.AddRect(x + 3, y - 4, x + 7, y + 5, 1);
    }
    return digest;
}

template <class Finder, class Costs>
uint64_t AllChangingAnswers(const CPathGrid& grid, const std::vector<SPathCase>& queries, unsigned seed) {
    const Costs costs(grid, seed);
    return FoldRequests(
        queries, costs,
        [&](uint64_t& digest, const SPathCase& q, int clearance, const Costs* c, bool nearest) {
            digest =
                (digest ^ ChangingAnswers<Finder, Costs>(grid, q, clearance, c, nearest)) * 1099511628211u;
        });
}

// The digests of every answer of the finder the present one replaced (its
// node blocks from a free list, its heap of node pointers), taken from it
// when it was replaced: the five layouts of the tests, then the five random
// maps. The present finder must answer alike to the bit.
const uint64_t kLayoutsBefore[5] = {0xa61a4ebdc6916128u, 0xaad9732d459353dcu, 0x8814ddd50bba9d36u,
                                    0x0f4ad50ded83d90eu, 0x5ec3afe16763c70bu};
const uint64_t kRandomBefore[5] = {0x800125fde3b762fdu, 0xdafcd1ede1e38679u, 0x3fa60dd2d1edc1dbu,
                                   0x39657e3ebdad68abu, 0x0f8717f7ee10768fu};
// And of its answers while the grid changes between slices (ChangingAnswers)
// on the random maps, taken from the finder as it stood before it kept its
// steps' masks.
const uint64_t kChangingBefore[5] = {0x34f03ac11f332da4u, 0x8541fbce1dc55aedu, 0xb0b50c3e8906a027u,
                                     0x94058e397dc7e62fu, 0xdaa6234e49574e6au};

bool SameAsBefore(const CPathGrid& grid, const std::vector<SPathCase>& queries, unsigned seed,
                  uint64_t before) {
    return AllAnswers<CPathFinder, SCosts>(grid, queries, seed) == before;
}

// A finder's answer: the way's cost, or -1 when there is none.
template <class Finder>
int32_t FinderCost(Finder& finder, const SPathCase& c, int clearance = kClearance) {
    finder.SetIdle();
    finder.SetClearance(clearance);
    if (finder.Search(c.startX, c.startY, c.goalX, c.goalY, kWhole) != Finder::kArrived) return -1;
    return finder.ResultNode()->g;
}

int32_t TextbookCost(CTextbookAStar& textbook, const SPathCase& c, int clearance = kClearance) {
    int32_t cost = -1;
    return textbook.Search(c.startX, c.startY, c.goalX, c.goalY, &cost, clearance) ? cost : -1;
}

// What happens to the map (or to what ours keeps of it) before every timed
// search.
enum EBefore {
    kStanding,    // nothing: ours reads what the searches before worked out
    kChanged,     // a cell turns taken and free again (what lies within its reach is worked out anew)
    kClearances,  // nothing, but the searches take clearance 0, 1 and 2 in turn (units of three sizes)
    kBurst,       // 40 cells spread over the map turn taken and free again (80 changes, a base going up)
    kAnew,        // ours forgets everything it keeps of the map (ForgetMap)
};
constexpr int kBurstCells = 40;
const char* const kBeforeLabels[] = {"", ", changed before each search", ", clearances 0, 1, 2 in turn",
                                     ", 80 changes before each search", ", all worked out anew"};

void PathRandom(benchmark::State& state, EBefore before) {
    const int index = int(state.range(0));
    SRandomCase& c = RandomCase(index);
    static int checked[5];  // 0 unchecked, 1 the same, -1 differing (checked once per map)
    if (!checked[index])
        checked[index] = SameAsBefore(c.grid, c.queries, 500u + unsigned(index), kRandomBefore[index]) &&
                                 AllChangingAnswers<CPathFinder, SCosts>(
                                     c.grid, c.queries, 700u + unsigned(index)) == kChangingBefore[index]
                             ? 1
                             : -1;
    if (checked[index] < 0) {
        state.SkipWithError("ours answers a query otherwise than the finder it replaced");
        return;
    }
    CPathFinder finder;
    finder.Prepare(&c.grid);
    CTextbookAStar textbook(c.grid);
    auto clearanceOf = [&](size_t i) { return before == kClearances ? int(i % 3) : kClearance; };
    // Units of every size stand at the queries of clearances in turn (ours
    // would move a start without room, the textbook not).
    const std::vector<SPathCase> queries =
        before == kClearances ? PathGrids::RandomQueries(c.grid, 2, 40, 77u + unsigned(index)) : c.queries;
    int reachable = 0;
    for (size_t i = 0; i < queries.size(); ++i) {
        const SPathCase& q = queries[i];
        const int32_t ours = FinderCost(finder, q, clearanceOf(i)),
                      theirs = TextbookCost(textbook, q, clearanceOf(i));
        if (ours != theirs) {
            state.SkipWithError("a random query's way costs differ between ours and the textbook");
            return;
        }
        reachable += ours >= 0;
    }
    // The burst's cells: free ones spread over the map, the same every time.
    std::vector<SPathCase> burst = PathGrids::RandomQueries(c.grid, 0, kBurstCells, 900u + unsigned(index));
    using Clock = SThreadClock;
    Clock::duration oursTime{}, theirsTime{};
    int64_t sum = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < queries.size(); ++i) {
            const SPathCase& q = queries[i];
            // The finders remember what they answered: each query is searched.
            finder.ForgetAnswers();
            if (before == kChanged) {
                c.grid.AddRect(q.startX, q.startY, q.startX + 1, q.startY + 1, 1);
                c.grid.AddRect(q.startX, q.startY, q.startX + 1, q.startY + 1, -1);
            }
            if (before == kBurst) {
                for (const SPathCase& b : burst)
                    c.grid.AddRect(b.startX, b.startY, b.startX + 1, b.startY + 1, 1);
                for (const SPathCase& b : burst)
                    c.grid.AddRect(b.startX, b.startY, b.startX + 1, b.startY + 1, -1);
            }
            if (before == kAnew) finder.ForgetMap();
            const auto t0 = Clock::now();
            sum += FinderCost(finder, q, clearanceOf(i));
            const auto t1 = Clock::now();
            sum += TextbookCost(textbook, q, clearanceOf(i));
            oursTime += t1 - t0;
            theirsTime += Clock::now() - t1;
        }
    }
    benchmark::DoNotOptimize(sum);
    const double searches = double(state.iterations()) * double(queries.size());
    auto us = [&](Clock::duration d) {
        return std::chrono::duration<double, std::micro>(d).count() / searches;
    };
    auto over = [](Clock::duration a, Clock::duration b) {
        return double(a.count()) / double(std::max<Clock::rep>(1, b.count()));
    };
    state.counters["ours_us"] = us(oursTime);
    state.counters["textbook_us"] = us(theirsTime);
    state.counters["vs_textbook"] = over(theirsTime, oursTime);
    state.counters["reachable"] = reachable;
    state.SetLabel(std::string(c.name) + kBeforeLabels[before]);
}

void BM_PathRandom(benchmark::State& state) {
    PathRandom(state, kStanding);
}
void BM_PathRandomChanged(benchmark::State& state) {
    PathRandom(state, kChanged);
}
void BM_PathRandomClearances(benchmark::State& state) {
    PathRandom(state, kClearances);
}
void BM_PathRandomBurst(benchmark::State& state) {
    PathRandom(state, kBurst);
}
void BM_PathRandomAnew(benchmark::State& state) {
    PathRandom(state, kAnew);
}

void BM_PathOurs(benchmark::State& state) {
    SGridCase& c = Grid(int(state.range(0)));
    static int checked[5];
    if (!checked[state.range(0)])
        checked[state.range(0)] =
            SameAsBefore(c.grid, {c.path}, 600u, kLayoutsBefore[state.range(0)]) ? 1 : -1;
    if (checked[state.range(0)] < 0) {
        state.SkipWithError("ours answers the layout otherwise than the finder it replaced");
        return;
    }
    CPathFinder finder;
    finder.Prepare(&c.grid);
    finder.SetClearance(kClearance);
    int nodes = 0;
    for (auto _ : state) {
        finder.SetIdle();
        finder.ForgetAnswers();  // searched every time, not answered from memory
        benchmark::DoNotOptimize(nodes = OursSearch(finder, c.path));
    }
    state.counters["way_nodes"] = nodes;
    state.counters["expansions"] = finder.Expansions();
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(c.path.name);
}
void BM_PathTextbook(benchmark::State& state) {
    SGridCase& c = Grid(int(state.range(0)));
    CTextbookAStar textbook(c.grid);
    int nodes = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            nodes = textbook.Search(c.path.startX, c.path.startY, c.path.goalX, c.path.goalY));
    state.counters["way_nodes"] = nodes;
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(c.path.name);
}

// A whole request for a walled-in goal, as a unit's order makes it: the
// world grid of a 256 x 256 map answers "no path" in one call.
void BM_UnreachableGoalRequest(benchmark::State& state) {
    CWorldGrid grid(nullptr);
    grid.SetMapRect(-128, 128, 128, -128);
    grid.Reset();
    SPathCase c = PathGrids::ClosedRing(grid.m_pathGrid);
    float ux, uz, gx, gz;
    grid.m_pathGrid.PointOf(c.startX, c.startY, ux, uz);
    grid.m_pathGrid.PointOf(c.goalX, c.goalY, gx, gz);
    CTestGridObject unit(1, ux, uz, 1.0f, CGridObject::kGridUnit | CGridObject::kGridMobile);
    unit.clearance = kClearance;
    std::unique_ptr<CWaypointList> list;
    for (auto _ : state) {
        const CPathCosts* costs = nullptr;
        grid.m_pathFinder.ForgetAnswers();  // searched every time, not answered from memory
        if (!grid.FindPath(unit, gx, 0.0f, gz, 20, 100, list, costs) || !list->m_noPath)
            state.SkipWithError("the walled-in goal was not answered in one call");
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_UnreachableGoalRequest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PathOurs)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PathTextbook)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PathRandom)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Apply(WithMinMax);
BENCHMARK(BM_PathRandomChanged)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Apply(WithMinMax);
BENCHMARK(BM_PathRandomClearances)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Apply(WithMinMax);
BENCHMARK(BM_PathRandomBurst)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Apply(WithMinMax);
BENCHMARK(BM_PathRandomAnew)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Apply(WithMinMax);
