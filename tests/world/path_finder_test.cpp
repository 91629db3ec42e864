// The path finder: on a table of grids and on random grids the way found is
// valid and exactly as cheap as a plain Dijkstra search of the same lattice;
// walled-in goals are answered without a flood of the map; requests run in
// slices, give up when they must, and their lists have the promised shape.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <queue>
#include <random>
#include <vector>

#include "tests/support/PathGrids.h"
#include "tests/world/GridTestUnit.h"
#include "world/space/WorldGrid.h"

namespace {

class CTestCosts : public CPathCosts {
public:
    CTestCosts(int w, int h, std::mt19937& rng) : w(w), h(h), bytes(size_t(w) * size_t(h)) {
        for (auto& b : bytes) b = int8_t(int(rng() % 100) - 30);
    }
    const int8_t* GetPathCosts(int& width, int& height) const override {
        width = w;
        height = h;
        return bytes.data();
    }
    int Penalty(int x, int y) const {
        int b = bytes[size_t(std::min(y / 3, h - 1)) * size_t(w) + size_t(std::min(x / 3, w - 1))];
        return b > 0 ? b / 5 : 0;
    }
    int w, h;
    std::vector<int8_t> bytes;
};

// The lattice graph spelled out plainly: a node can stand where the square of
// its clearance is inside the grid and free; a step of 3 cells (straight or
// diagonal) needs that for the two cells it passes and the one it ends on.
bool SquareFree(const CPathGrid& g, int r, int x, int y) {
    if (x - r < 0 || y - r < 0 || x + r >= g.Width() || y + r >= g.Height()) return false;
    for (int j = y - r; j <= y + r; ++j)
        for (int i = x - r; i <= x + r; ++i)
            if (!g.IsFree(i, j)) return false;
    return true;
}

bool StepOk(const CPathGrid& g, int r, int x, int y, int dx, int dy) {
    for (int k = 1; k <= 3; ++k)
        if (!SquareFree(g, r, x + k * dx / 3, y + k * dy / 3)) return false;
    return true;
}

int StepCost(int dx, int dy, int x, int y, const CTestCosts* costs) {
    return (dx && dy ? 12 : 9) + (costs ? 3 * costs->Penalty(x, y) : 0);
}

struct SCells {
    int sx, sy, gx, gy;      // as the search clamps them
    int requestX, requestY;  // the goal cell asked for, which ends the list
};

// Start and goal as the search clamps them.
SCells Clamped(const CPathGrid& g, int r, const SPathCase& c) {
    int lo = r + 4, hx = g.Width() - r - 5, hy = g.Height() - r - 5;
    return {std::clamp(c.startX, lo, hx),
            std::clamp(c.startY, lo, hy),
            std::clamp(c.goalX, lo, hx),
            std::clamp(c.goalY, lo, hy),
            c.goalX,
            c.goalY};
}

bool InDisc(int x, int y, int gx, int gy) {
    return (x - gx) * (x - gx) + (y - gy) * (y - gy) < 36;
}

// Cheapest cost from the start to a node nearer the goal than 6 cells; -1
// when there is none.
int Dijkstra(const CPathGrid& g, int r, SCells c, const CTestCosts* costs) {
    std::vector<int> dist(size_t(g.CellCount()), INT32_MAX);
    using Item = std::pair<int, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    dist[size_t(g.Index(c.sx, c.sy))] = 0;
    open.push({0, g.Index(c.sx, c.sy)});
    const int steps[8][2] = {{-3, -3}, {-3, 0}, {-3, 3}, {0, 3}, {3, 3}, {3, 0}, {3, -3}, {0, -3}};
    while (!open.empty()) {
        auto [d, cell] = open.top();
        open.pop();
        if (d != dist[size_t(cell)]) continue;
        int x = cell % g.Width(), y = cell / g.Width();
        if (InDisc(x, y, c.gx, c.gy)) return d;
        for (auto& s : steps) {
            if (!StepOk(g, r, x, y, s[0], s[1])) continue;
            int nx = x + s[0], ny = y + s[1];
            int nd = d + StepCost(s[0], s[1], nx, ny, costs);
            int next = g.Index(nx, ny);
            if (nd < dist[size_t(next)]) {
                dist[size_t(next)] = nd;
                open.push({nd, next});
            }
        }
    }
    return -1;
}

int Sign(int v) {
    return (v > 0) - (v < 0);
}

// Walks a finished list from the start (the search's own, which the list
// names first when it is not the unit's cell): every corner lies on a straight or
// diagonal line of steps from the one before, every step is allowed, no corner
// repeats the direction before it, and the last corner is in the arrival disc
// of the goal, which ends the list. Returns the cost, or -1 with a failure.
int ListCost(const CPathGrid& g, int r, SCells c, const CWaypointList& list, const CTestCosts* costs) {
    EXPECT_GE(list.Count(), 1);
    if (list.Count() < 1) return -1;
    const CWaypointPoint* goal = list.Tail();
    EXPECT_EQ(goal->x, float(c.requestX));
    EXPECT_EQ(goal->z, float(c.requestY));
    EXPECT_EQ(goal->y, 0.0f);
    int x = c.sx, y = c.sy, cost = 0, lastDx = 0, lastDy = 0;
    // A way that sets out from a cell beside the unit leads there first.
    const CWaypointPoint* first = list.Head();
    if (first != goal && int(first->x) == c.sx && int(first->z) == c.sy) first = first->next;
    for (const CWaypointPoint* p = first; p != goal; p = p->next) {
        EXPECT_EQ(p->y, 65535.0f);
        int dx = int(p->x) - x, dy = int(p->z) - y;
        bool line = dx % 3 == 0 && dy % 3 == 0 && (dx == 0 || dy == 0 || std::abs(dx) == std::abs(dy));
        EXPECT_TRUE(line && (dx || dy)) << "corner (" << p->x << ", " << p->z << ")";
        if (!line || !(dx || dy)) return -1;
        int sdx = 3 * Sign(dx), sdy = 3 * Sign(dy);
        EXPECT_FALSE(sdx == lastDx && sdy == lastDy) << "a corner where the way goes straight on";
        for (int n = std::max(std::abs(dx), std::abs(dy)) / 3; n > 0; --n) {
            EXPECT_TRUE(StepOk(g, r, x, y, sdx, sdy)) << "step from (" << x << ", " << y << ")";
            if (!StepOk(g, r, x, y, sdx, sdy)) return -1;
            x += sdx;
            y += sdy;
            cost += StepCost(sdx, sdy, x, y, costs);
        }
        lastDx = sdx;
        lastDy = sdy;
    }
    EXPECT_TRUE(InDisc(x, y, c.gx, c.gy)) << "the way ends at (" << x << ", " << y << ")";
    return cost;
}

class PathFinderTest : public ::testing::Test {
protected:
    void SetUp() override { Map(64); }
    void Map(int side) {
        grid.SetMapRect(0, side, side, 0);
        grid.Reset();
    }
    CPathGrid& Cells() { return grid.m_pathGrid; }
    // Runs a request to its end; returns the number of calls.
    int Run(CTestGridObject& unit, int gx, int gy, std::unique_ptr<CWaypointList>& out, int budget = 20,
            int maxSlices = 100000, const CPathCosts* costs = nullptr, bool orNearest = false) {
        float wx, wz;
        Cells().PointOf(gx, gy, wx, wz);
        int calls = 1;
        while (!grid.FindPath(unit, wx, 0.0f, wz, budget, maxSlices, out, costs, orNearest)) ++calls;
        return calls;
    }
    CTestGridObject UnitAt(int cx, int cy, int clearance) {
        float x, z;
        Cells().PointOf(cx, cy, x, z);
        CTestGridObject u(7, x, z, 1.0f, CGridObject::kGridUnit | CGridObject::kGridMobile);
        u.clearance = clearance;
        return u;
    }

    CWorldGrid grid{nullptr};
};

TEST_F(PathFinderTest, TableOfGridsGivesValidShortestWays) {
    using Builder = SPathCase (*)(CPathGrid&);
    const Builder builders[] = {PathGrids::OpenField,
                                PathGrids::WallWithGap,
                                PathGrids::ClosedRing,
                                PathGrids::StartIsGoal,
                                PathGrids::GoalOnBlockedCell,
                                PathGrids::GoalInsideStructure,
                                [](CPathGrid& g) { return PathGrids::Maze(g); }};
    for (Builder build : builders) {
        for (int r : {0, 1, 2}) {
            grid.Reset();
            SPathCase c = build(Cells());
            SCOPED_TRACE(c.name + ", clearance " + std::to_string(r));
            SCells cells = Clamped(Cells(), r, c);
            int expect = Dijkstra(Cells(), r, cells, nullptr);
            ASSERT_EQ(expect >= 0, c.reachable);

            CTestGridObject unit = UnitAt(c.startX, c.startY, r);
            std::unique_ptr<CWaypointList> list;
            EXPECT_EQ(Run(unit, c.goalX, c.goalY, list), 1);
            ASSERT_TRUE(list);
            if (!c.reachable) {
                EXPECT_EQ(list->Count(), 0);
                EXPECT_EQ(list->m_noPath, 1);
                EXPECT_EQ(grid.m_noPath, 1);
                continue;
            }
            EXPECT_EQ(list->m_noPath, 0);
            EXPECT_EQ(ListCost(Cells(), r, cells, *list, nullptr), expect);
            if (c.startX == c.goalX && c.startY == c.goalY) {
                EXPECT_EQ(list->Count(), 1);
            }
        }
    }
}

// The rows of room the finder reads, 64 cells at a time from the free bits,
// against the square tested cell by cell (from the runs): clearances read
// from the bits and one too wide for them, words that start inside, at and
// beyond the grid's edges, rows at its top and bottom; on blocks set, and
// again once a band across them is lowered (cells turned free again).
TEST(PathGridRows, SquareFreeBitsEqualTheSquareTestedCellByCell) {
    CPathGrid g;
    g.Init(0, 50, 50, 0);  // 151 cells a side: the last word is a short one
    std::mt19937 rng(99);
    PathGrids::Scatter(g, rng, 12);
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) g.AddRect(20, 0, 90, g.Height(), -1);
        for (int r : {0, 1, 2, 3, 32}) {
            for (int y : {0, 1, 2, 3, 40, 75, 147, 148, 149, 150}) {
                for (int x0 : {0, 5, 64, 100, 128, 140, 150}) {
                    const uint64_t bits = g.SquareFreeBits(r, x0, y);
                    // And up to 8 rows from y at once, every second word of out.
                    const int count = std::min(8, g.Height() - y);
                    uint64_t rows[16];
                    g.SquareFreeRows(r, x0, y, count, rows, 2);
                    for (int k = 0; k < 64; ++k) {
                        const bool expect = x0 + k < g.Width() && g.IsSquareFree(r, x0 + k, y);
                        ASSERT_EQ((bits >> k & 1) != 0, expect)
                            << "r " << r << " cell (" << x0 + k << ", " << y << ")";
                        for (int j = 0; j < count; ++j)
                            ASSERT_EQ((rows[2 * j] >> k & 1) != 0,
                                      x0 + k < g.Width() && g.IsSquareFree(r, x0 + k, y + j))
                                << "r " << r << " cell (" << x0 + k << ", " << y + j << ") of rows from "
                                << y;
                    }
                }
            }
        }
    }
}

// What a finder answers to a request searched whole (not from memory): the
// result, its work, the node nearest the goal and the way.
std::vector<int> SearchedAnswer(CPathFinder& f, const SPathCase& q, int clearance, bool nearest) {
    f.SetIdle();
    f.ForgetAnswers();
    f.SetClearance(clearance);
    f.SetNearest(nearest);
    std::vector<int> out{int(f.Search(q.startX, q.startY, q.goalX, q.goalY, 100000000)), int(f.Expansions()),
                         int(f.FloodCount())};
    if (const SPathNode* b = f.BestNode()) out.insert(out.end(), {b->x, b->y, b->g, b->h});
    for (const SPathNode* n = f.ResultNode(); n; n = n->parent) out.insert(out.end(), {n->x, n->y, n->g});
    return out;
}

// A finder kept on a grid of 241 x 241 cells with 60 rectangles set at
// random, and the random numbers that go on changing it.
struct SKeptFinder {
    explicit SKeptFinder(unsigned seed) : rng(seed) {
        grid.Init(-40, 40, 40, -40);
        PathGrids::Rectangles(grid, rng, 60);
        finder.Prepare(&grid);
    }
    CPathGrid grid;
    std::mt19937 rng;
    CPathFinder finder;
};

// A finder keeps what it worked out of the grid (which cells have room,
// each node's open steps) from search to search and forgets only what a
// change of the grid may have changed: one kept across hundreds of changes
// (small rectangles taken or freed, now and then more at once than the grid
// keeps a list of) answers every request exactly as a new one.
TEST(PathFinderMemory, AFinderKeptAcrossChangesOfTheGridAnswersAsANewOne) {
    SKeptFinder k(31);
    CPathGrid& g = k.grid;
    std::mt19937& rng = k.rng;
    CPathFinder& kept = k.finder;
    const auto answer = &SearchedAnswer;
    for (int round = 0; round < 400; ++round) {
        const int changes = round % 37 == 36 ? 70 : 1 + int(rng() % 3);
        for (int k = 0; k < changes; ++k) {
            const int x = int(rng() % 241), y = int(rng() % 241);
            g.AddRect(x, y, x + 1 + int(rng() % 8), y + 1 + int(rng() % 8), rng() % 2 ? 1 : -1);
        }
        const int clearance = round / 20 % 5;  // runs of one clearance keep the room bits
        const SPathCase q{"random",         int(rng() % 241), int(rng() % 241),
                          int(rng() % 241), int(rng() % 241), true};
        const bool nearest = rng() % 4 == 0;
        CPathFinder fresh;
        fresh.Prepare(&g);
        ASSERT_EQ(answer(kept, q, clearance, nearest), answer(fresh, q, clearance, nearest))
            << "round " << round;
    }
}

// A finder tells the nodes of this search from those of earlier ones by a
// stamp that comes round after some tens of thousands of searches; when it
// does, what the first search marked must not read as this search's. A
// finder whose first search is wide, then forgets tens of thousands (a
// number from before the turn to after it), answers as a new one.
TEST(PathFinderMemory, AFinderKeptAcrossItsStampsComingRoundAnswersAsANewOne) {
    SKeptFinder k(59);
    CPathFinder& kept = k.finder;
    CPathFinder fresh;
    fresh.Prepare(&k.grid);
    const SPathCase wide{"corners", 2, 2, 238, 238, true};
    const SPathCase back{"corners back", 238, 238, 2, 2, true};
    const std::vector<int> wideAnswer = SearchedAnswer(fresh, wide, 0, false);
    const std::vector<int> backAnswer = SearchedAnswer(fresh, back, 0, false);
    for (int forgotten = 32740; forgotten < 32800; ++forgotten) {
        kept.Prepare(&k.grid);
        ASSERT_EQ(SearchedAnswer(kept, wide, 0, false), wideAnswer);
        for (int i = 0; i < forgotten; ++i) kept.ReleaseSearch();
        ASSERT_EQ(SearchedAnswer(kept, back, 0, false), backAnswer) << forgotten << " searches forgotten";
    }
}

// Units of every size search in turn, each clearance's room bits and masks
// kept apart while the others' searches run and the grid changes between
// them, now and then in bursts (more changes than the grid lists for other
// readers, more than it keeps at all): each answer is a new finder's.
TEST(PathFinderMemory, ClearancesSearchingInTurnAnswerAsANewFinder) {
    SKeptFinder k(47);
    CPathGrid& g = k.grid;
    std::mt19937& rng = k.rng;
    CPathFinder& kept = k.finder;
    for (int round = 0; round < 300; ++round) {
        const int bursts[] = {1, 2, 70, 3, 600, 1, 1100};
        const int changes = round % 10 == 9 ? bursts[round / 10 % 7] : int(rng() % 3);
        for (int k = 0; k < changes; ++k) {
            const int x = int(rng() % 241), y = int(rng() % 241);
            g.AddRect(x, y, x + 1 + int(rng() % 6), y + 1 + int(rng() % 6), rng() % 2 ? 1 : -1);
        }
        // 0, 1, 2 in turn, now and then a wider one (4 and 5 share one set).
        const int clearance = round % 4 < 3 ? round % 4 : 3 + int(rng() % 3);
        const SPathCase q{"random",         int(rng() % 241), int(rng() % 241),
                          int(rng() % 241), int(rng() % 241), true};
        CPathFinder fresh;
        fresh.Prepare(&g);
        ASSERT_EQ(SearchedAnswer(kept, q, clearance, round % 5 == 4),
                  SearchedAnswer(fresh, q, clearance, round % 5 == 4))
            << "round " << round;
    }
}

// The grid lists the rectangles of its last changes of free cells in order,
// up to kKeptChanges of them, and no more than a reader asks for.
TEST(PathGridRows, ChangesSinceListsTheLastChangesUpToTheAskedCount) {
    CPathGrid g;
    g.Init(0, 40, 40, 0);
    const uint32_t first = g.FreeChanges();
    const int total = int(CPathGrid::kKeptChanges) + 300;  // the kept ones wrap round
    for (int k = 0; k < total; ++k) g.AddRect(k % 121, k / 121, k % 121 + 1, k / 121 + 1, 1);
    g.AddRect(5, 5, 6, 6, 1);  // taken already: no change
    ASSERT_EQ(g.FreeChanges(), first + uint32_t(total));
    std::vector<SCellRect> out;
    struct SCase {
        uint32_t later;
        size_t most;
        bool listed;
    };
    const SCase cases[] = {{0, CPathGrid::kListedChanges, true},   {64, CPathGrid::kListedChanges, true},
                           {65, CPathGrid::kListedChanges, false}, {1024, CPathGrid::kKeptChanges, true},
                           {1025, CPathGrid::kKeptChanges, false}, {1025, 5000, false}};
    for (const SCase& c : cases) {
        ASSERT_EQ(g.ChangesSince(g.FreeChanges() - c.later, out, c.most), c.listed) << c.later;
        if (!c.listed) continue;
        ASSERT_EQ(out.size(), c.later);
        for (uint32_t i = 0; i < c.later; ++i) {
            const int k = total - int(c.later) + int(i);
            EXPECT_EQ(out[i], (SCellRect{k % 121, k / 121, k % 121 + 1, k / 121 + 1})) << c.later << " " << i;
        }
    }
    g.Init(0, 40, 40, 0);  // sized again: nothing listed
    EXPECT_FALSE(g.ChangesSince(g.FreeChanges() - 1, out, CPathGrid::kKeptChanges));
    EXPECT_TRUE(g.ChangesSince(g.FreeChanges(), out));
    EXPECT_TRUE(out.empty());
}

TEST_F(PathFinderTest, RandomGridsMatchDijkstraWithAndWithoutComputerPlayerCosts) {
    Map(40);
    std::mt19937 rng(2024);
    int reachable = 0, unreachable = 0;
    for (int round = 0; round < 80; ++round) {
        grid.Reset();
        PathGrids::Scatter(Cells(), rng, 3 + round % 4);
        CTestCosts costs(40, 40, rng);
        // The widest units last (clearance 4 is searched without the steps'
        // masks).
        const int r = round < 60 ? round % 3 : 3 + round % 2;
        const CTestCosts* use = round % 2 ? &costs : nullptr;
        SPathCase c{"random", int(rng() % 121), int(rng() % 121), int(rng() % 121), int(rng() % 121), true};
        SCOPED_TRACE("round " + std::to_string(round));
        CTestGridObject unit = UnitAt(c.startX, c.startY, r);
        std::unique_ptr<CWaypointList> list;
        Run(unit, c.goalX, c.goalY, list, 20, 100000, use);
        ASSERT_TRUE(list);
        // The shortest way from where the search set out (a start without
        // room moves to the nearest cell with room).
        SCells cells = Clamped(Cells(), r, c);
        if (grid.m_pathFinder.StartMoved()) {
            EXPECT_FALSE(Cells().IsSquareFree(r, cells.sx, cells.sy));
            EXPECT_LE(std::max(std::abs(grid.m_pathFinder.StartX() - cells.sx),
                               std::abs(grid.m_pathFinder.StartY() - cells.sy)),
                      CPathFinder::kStartReach);
            cells.sx = grid.m_pathFinder.StartX();
            cells.sy = grid.m_pathFinder.StartY();
        }
        int expect = Dijkstra(Cells(), r, cells, use);
        if (expect < 0) {
            ++unreachable;
            EXPECT_EQ(list->m_noPath, 1);
            EXPECT_EQ(list->Count(), 0);
        } else {
            ++reachable;
            EXPECT_EQ(ListCost(Cells(), r, cells, *list, use), expect);
        }
    }
    // The grids must exercise both answers.
    EXPECT_GT(reachable, 20);
    EXPECT_GT(unreachable, 3);
}

TEST_F(PathFinderTest, OpenGroundIsSearchedAlongTheWayOnly) {
    // The heuristic is the exact cost on open ground, whatever the goal's
    // place against the start's lattice: a search expands the nodes of its
    // way and nothing else (an underestimate would open the many equal ways).
    std::mt19937 rng(5);
    CPathFinder& finder = grid.m_pathFinder;
    for (int round = 0; round < 200; ++round) {
        int sx = 8 + int(rng() % 170), sy = 8 + int(rng() % 170), gx = 8 + int(rng() % 170),
            gy = 8 + int(rng() % 170);
        SCOPED_TRACE(std::to_string(sx) + "," + std::to_string(sy) + " to " + std::to_string(gx) + "," +
                     std::to_string(gy));
        finder.SetClearance(int(rng() % 3));
        finder.SetIdle();
        ASSERT_EQ(finder.Search(sx, sy, gx, gy, 100000), CPathFinder::kArrived);
        uint32_t nodes = 0;
        for (const SPathNode* n = finder.ResultNode(); n; n = n->parent) ++nodes;
        EXPECT_EQ(finder.Expansions(), nodes - 1);
    }
}

TEST_F(PathFinderTest, WalledInGoalIsAnsweredWithoutFloodingTheMap) {
    Map(256);
    const int lattice = Cells().CellCount() / 9;
    for (auto build : {PathGrids::ClosedRing, PathGrids::GoalInsideStructure}) {
        grid.Reset();
        SPathCase c = build(Cells());
        SCOPED_TRACE(c.name);
        CTestGridObject unit = UnitAt(c.startX, c.startY, 1);
        std::unique_ptr<CWaypointList> list;
        EXPECT_EQ(Run(unit, c.goalX, c.goalY, list), 1);
        EXPECT_EQ(list->m_noPath, 1);
        uint32_t work = grid.m_pathFinder.Expansions() + grid.m_pathFinder.FloodCount();
        EXPECT_LT(work, uint32_t(lattice / 20)) << "the search flooded the map";
    }
    // A walled-in start ends as soon as its own room is searched.
    grid.Reset();
    SPathCase c = PathGrids::ClosedRing(Cells());
    CTestGridObject unit = UnitAt(c.goalX, c.goalY, 1);
    std::unique_ptr<CWaypointList> list;
    EXPECT_EQ(Run(unit, 20, 20, list), 1);
    EXPECT_EQ(list->m_noPath, 1);
    EXPECT_LT(grid.m_pathFinder.Expansions(), 200u);
}

// Every machine of a network game serves the same request in the same tick:
// a slice is a count of expansions (the budget's milliseconds times
// kExpansionsPerMs), so the call that finishes a request and the way it gives
// follow from the grid alone, never from how fast the machine runs.
TEST_F(PathFinderTest, SlicesAreCountedInExpansionsSoTheFinishingCallIsTheSameEverywhere) {
    Map(256);
    SPathCase c = PathGrids::WallWithGap(Cells());
    CTestGridObject unit = UnitAt(c.startX, c.startY, 1);
    std::unique_ptr<CWaypointList> whole;
    EXPECT_EQ(Run(unit, c.goalX, c.goalY, whole, 1000), 1);
    ASSERT_EQ(whole->m_noPath, 0);
    const uint32_t total = grid.m_pathFinder.Expansions();
    ASSERT_GT(total, 3 * CWorldGrid::kExpansionsPerMs) << "the maze must take several slices";

    for (int budgetMs : {1, 2, 3}) {
        SCOPED_TRACE("budget " + std::to_string(budgetMs) + " ms");
        const uint32_t perSlice = uint32_t(budgetMs) * CWorldGrid::kExpansionsPerMs;
        float wx, wz;
        Cells().PointOf(c.goalX, c.goalY, wx, wz);
        std::unique_ptr<CWaypointList> sliced;
        const CPathCosts* costs = nullptr;
        uint32_t calls = 1;
        while (!grid.FindPath(unit, wx, 0.0f, wz, budgetMs, 100000, sliced, costs)) {
            ASSERT_EQ(grid.m_pathFinder.Expansions(), calls * perSlice);
            ++calls;
        }
        EXPECT_EQ(calls, total / perSlice + 1);
        EXPECT_EQ(grid.m_pathFinder.Expansions(), total);
        ASSERT_EQ(sliced->Count(), whole->Count());
        for (const CWaypointPoint *a = whole->Head(), *b = sliced->Head(); a; a = a->next, b = b->next) {
            EXPECT_EQ(a->x, b->x);
            EXPECT_EQ(a->z, b->z);
        }
    }
}

// The distance to the goal of the lattice node nearest it that a unit of
// clearance r reaches from the start (steps of the search's lattice).
float NearestReachable(const CPathGrid& g, int r, int sx, int sy, int gx, int gy) {
    std::vector<char> seen(size_t(g.CellCount()), 0);
    std::vector<int> queue{g.Index(sx, sy)};
    seen[size_t(queue[0])] = 1;
    float best = 1e9f;
    const int steps[8][2] = {{-3, -3}, {-3, 0}, {-3, 3}, {0, 3}, {3, 3}, {3, 0}, {3, -3}, {0, -3}};
    for (size_t i = 0; i < queue.size(); ++i) {
        const int x = queue[i] % g.Width(), y = queue[i] / g.Width();
        best = std::min(best, std::hypot(float(x - gx), float(y - gy)));
        for (auto& st : steps) {
            const int nx = x + st[0], ny = y + st[1];
            if (nx < r + 4 || ny < r + 4 || nx > g.Width() - r - 5 || ny > g.Height() - r - 5) continue;
            if (!StepOk(g, r, x, y, st[0], st[1]) || seen[size_t(g.Index(nx, ny))]) continue;
            seen[size_t(g.Index(nx, ny))] = 1;
            queue.push_back(g.Index(nx, ny));
        }
    }
    return best;
}

// A request that asks for the nearest place when no way reaches the goal
// (a move order's) gets a valid way to the reachable node nearest the goal:
// into a closed ring, into a structure, through a gap too narrow for the
// unit. A unit that gets no nearer than it stands (walled in itself) has no
// way.
TEST_F(PathFinderTest, AnUnreachableGoalIsAnsweredWithTheWayToTheNearestReachablePlace) {
    struct SCase {
        const char* name;
        SPathCase (*build)(CPathGrid&);
        int clearance;
    };
    const SCase cases[] = {{"ring", PathGrids::ClosedRing, 1},
                           {"structure", PathGrids::GoalInsideStructure, 2},
                           {"gap narrower than the unit", PathGrids::WallWithGap, 9}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        grid.Reset();
        SPathCase pc = c.build(Cells());
        SCells cells = Clamped(Cells(), c.clearance, pc);
        ASSERT_LT(Dijkstra(Cells(), c.clearance, cells, nullptr), 0) << "the goal must be out of reach";
        CTestGridObject unit = UnitAt(pc.startX, pc.startY, c.clearance);
        std::unique_ptr<CWaypointList> list;
        Run(unit, pc.goalX, pc.goalY, list, 20, 100000, nullptr, true);
        ASSERT_TRUE(list);
        ASSERT_EQ(list->m_noPath, 0);
        const CWaypointPoint* end = list->Tail();
        cells.requestX = int(end->x);
        cells.requestY = int(end->z);
        cells.gx = cells.requestX;
        cells.gy = cells.requestY;
        // Every step of the way is allowed, the last run to its end too.
        CWaypointList walk;
        for (const CWaypointPoint* p = list->Head(); p; p = p->next)
            walk.AppendRaw(p->x, p == end ? 65535.0f : p->y, p->z);
        walk.AppendRaw(end->x, 0.0f, end->z);
        EXPECT_GE(ListCost(Cells(), c.clearance, cells, walk, nullptr), 0);
        const float nearest = NearestReachable(Cells(), c.clearance, cells.sx, cells.sy, pc.goalX, pc.goalY);
        const float got = std::hypot(end->x - float(pc.goalX), end->z - float(pc.goalY));
        std::printf("%s: the way ends %.1f from the goal (nearest reachable %.1f, start %.1f)\n", c.name, got,
                    nearest, std::hypot(float(cells.sx - pc.goalX), float(cells.sy - pc.goalY)));
        EXPECT_LE(got, nearest + 3.0f);
        // The same request without asking has no way.
        Run(unit, pc.goalX, pc.goalY, list);
        EXPECT_EQ(list->m_noPath, 1);
        // Asked again from where it ended: no nearer place, no way.
        CTestGridObject there = UnitAt(cells.requestX, cells.requestY, c.clearance);
        Run(there, pc.goalX, pc.goalY, list, 20, 100000, nullptr, true);
        EXPECT_EQ(list->m_noPath, 1);
        EXPECT_EQ(list->Count(), 0);
    }
}

TEST_F(PathFinderTest, ZeroBudgetExpandsOneNodePerSliceAndGivesUpAtTheMaximum) {
    SPathCase c = PathGrids::OpenField(Cells());
    CTestGridObject unit = UnitAt(c.startX, c.startY, 1);
    float wx, wz;
    Cells().PointOf(c.goalX, c.goalY, wx, wz);
    std::unique_ptr<CWaypointList> list;
    const CPathCosts* costs = nullptr;
    for (int slice = 1; slice < 5; ++slice) {
        EXPECT_FALSE(grid.FindPath(unit, wx, 0.0f, wz, 0, 5, list, costs));
        EXPECT_EQ(grid.m_pathFinder.Expansions(), uint32_t(slice));
    }
    EXPECT_TRUE(grid.FindPath(unit, wx, 0.0f, wz, 0, 5, list, costs));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(list->m_noPath, 1);
    EXPECT_FALSE(grid.IsRequestInProgress());
}

TEST_F(PathFinderTest, OverlongWayIsRetriedABoundedNumberOfTimes) {
    // A serpentine: walls across the map every 12 cells, open at alternate
    // ends, make a way of some 16,000 nodes.
    Map(256);
    const int w = Cells().Width(), h = Cells().Height();
    for (int y = 12, k = 0; y < h - 12; y += 12, ++k) {
        if (k % 2)
            PathGrids::Block(Cells(), 12, y, w, y + 3);
        else
            PathGrids::Block(Cells(), 0, y, w - 12, y + 3);
    }
    CTestGridObject unit = UnitAt(6, 6, 1);
    std::unique_ptr<CWaypointList> list;
    int calls = Run(unit, 6, h - 7, list, 1000);  // each search in one slice
    EXPECT_EQ(calls, CWorldGrid::kMaxPathRetries + 1);
    EXPECT_EQ(list->m_noPath, 1);
    EXPECT_FALSE(grid.IsRequestInProgress());
}

TEST_F(PathFinderTest, ListHoldsTheGoalAndOnlyTheTurns) {
    // A straight corridor: the arrival node and the goal.
    PathGrids::Block(Cells(), 0, 40, Cells().Width(), 43);
    PathGrids::Block(Cells(), 0, 53, Cells().Width(), 56);
    CTestGridObject unit = UnitAt(10, 48, 1);
    std::unique_ptr<CWaypointList> list;
    Run(unit, 100, 48, list);
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->Head()->x, 97.0f);
    EXPECT_EQ(list->Head()->z, 48.0f);
    EXPECT_EQ(list->Tail()->x, 100.0f);

    // Within 6 cells of the goal: only the goal.
    CTestGridObject near = UnitAt(98, 50, 1);
    Run(near, 100, 48, list);
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->Head()->x, 100.0f);
    EXPECT_EQ(list->Head()->z, 48.0f);
}

// A unit that stands where the grid has no room for it (pressed against a
// building's footprint, by a crystal field) sets out from the nearest cell
// with room: its way leads there first, then on to the goal. Walled in all
// round beyond reach, it has no way.
TEST_F(PathFinderTest, AUnitWithoutRoomWhereItStandsSetsOutFromTheNearestCellWithRoom) {
    PathGrids::Block(Cells(), 20, 20, 40, 40);  // a building
    CTestGridObject unit = UnitAt(38, 30, 2);   // its east edge, inside the footprint
    std::unique_ptr<CWaypointList> list;
    Run(unit, 100, 30, list);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->m_noPath, 0);
    ASSERT_GE(list->Count(), 2);
    // Out of the footprint by the clearance, east: the first cell with room.
    EXPECT_EQ(list->Head()->x, 42.0f);
    EXPECT_EQ(list->Head()->z, 30.0f);
    EXPECT_EQ(list->Tail()->x, 100.0f);
    EXPECT_EQ(list->Tail()->z, 30.0f);

    PathGrids::Block(Cells(), 30, 30, 190, 190);  // a wide one
    CTestGridObject deep = UnitAt(110, 110, 2);   // farther than the reach from its edges
    Run(deep, 20, 100, list);
    EXPECT_EQ(list->m_noPath, 1);
}

// A wall across the map with a gap 13 cells wide: a unit whose size needs 15
// goes through a wider gap farther off when there is one, else squeezes
// through the narrow one on its footprint's room; a unit that has no
// smaller room finds no way.
TEST_F(PathFinderTest, AUnitTakesAGapItsSizeFitsAndSqueezesThroughANarrowerOneOnlyWhenNoneFits) {
    struct SCase {
        const char* name;
        bool wideGap;
        int least;      // the footprint's room (-1: none smaller)
        int throughLo;  // the rows where the way crosses the wall (-1: no way)
    };
    for (const SCase& c :
         {SCase{"a wide gap farther off", true, 5, 150}, SCase{"the narrow gap alone", false, 5, 100},
          SCase{"no smaller room", false, -1, -1}}) {
        SCOPED_TRACE(c.name);
        Map(64);
        PathGrids::Block(Cells(), 90, 0, 94, 100);
        PathGrids::Block(Cells(), 90, 113, 94, c.wideGap ? 150 : 193);
        if (c.wideGap) PathGrids::Block(Cells(), 90, 172, 94, 193);
        CTestGridObject unit = UnitAt(60, 40, 7);
        unit.leastClearance = c.least;
        std::unique_ptr<CWaypointList> list;
        Run(unit, 130, 40, list);
        ASSERT_TRUE(list);
        if (c.throughLo < 0) {
            EXPECT_EQ(list->m_noPath, 1);
            continue;
        }
        ASSERT_EQ(list->m_noPath, 0);
        // Where the way crosses the wall: between the corners on either side.
        const CWaypointPoint* before = list->Head();
        while (before->next && before->next->x < 92.0f) before = before->next;
        ASSERT_TRUE(before->next);
        const CWaypointPoint* after = before->next;
        const float t = (92.0f - before->x) / (after->x - before->x);
        const float row = before->z + t * (after->z - before->z);
        EXPECT_GE(row, float(c.throughLo));
        EXPECT_LT(row, float(c.wideGap ? 172 : 113));
    }
}

TEST_F(PathFinderTest, CostlySquaresAreWalkedAroundAndTheCostsAreSpent) {
    // A band of expensive squares across the way with a cheap detour around
    // its lower end.
    std::mt19937 rng(1);
    CTestCosts costs(64, 64, rng);
    std::fill(costs.bytes.begin(), costs.bytes.end(), 0);
    for (int y = 0; y < 31; ++y)
        for (int x = 28; x < 33; ++x) costs.bytes[size_t(y) * 64 + size_t(x)] = 127;
    CTestGridObject unit = UnitAt(60, 60, 1);
    float wx, wz;
    Cells().PointOf(130, 60, wx, wz);
    std::unique_ptr<CWaypointList> list;
    const CPathCosts* use = &costs;
    while (!grid.FindPath(unit, wx, 0.0f, wz, 20, 1000, list, use)) {
    }
    EXPECT_EQ(use, nullptr);
    SCells cells = Clamped(Cells(), 1, {"", 60, 60, 130, 60, true});
    EXPECT_EQ(ListCost(Cells(), 1, cells, *list, &costs), Dijkstra(Cells(), 1, cells, &costs));
    bool below = false;
    for (const CWaypointPoint* p = list->Head(); p; p = p->next) below |= p->z >= 93.0f;
    EXPECT_TRUE(below) << "the way crosses the expensive band";
}

// A request with a computer player's costs is searched twice: its first
// arrival clears the caller's costs and goes on (the request still in
// progress), and the same search from its first slice gives the way. Costs
// of 0 everywhere: the way of a plain request, in twice its calls.
TEST_F(PathFinderTest, ARequestWithCostsIsSearchedOnceMoreFromItsFirstSlice) {
    std::mt19937 rng(1);
    CTestCosts zero(64, 64, rng);
    std::fill(zero.bytes.begin(), zero.bytes.end(), 0);
    PathGrids::Block(Cells(), 90, 20, 93, 150);  // a wall to go round
    CTestGridObject unit = UnitAt(20, 60, 1);
    std::unique_ptr<CWaypointList> plain, costly;
    const int once = Run(unit, 170, 60, plain, 0);
    ASSERT_GT(once, 10);
    float wx, wz;
    Cells().PointOf(170, 60, wx, wz);
    const CPathCosts* use = &zero;
    int calls = 1, clearedAt = 0;
    while (!grid.FindPath(unit, wx, 0.0f, wz, 0, 100000, costly, use)) {
        if (!use && !clearedAt) {
            clearedAt = calls;
            EXPECT_TRUE(grid.IsRequestInProgress());
        }
        ++calls;
    }
    EXPECT_EQ(clearedAt, once);
    EXPECT_EQ(calls, 2 * once);
    ASSERT_EQ(costly->Count(), plain->Count());
    for (const CWaypointPoint *a = plain->Head(), *b = costly->Head(); a && b; a = a->next, b = b->next) {
        EXPECT_EQ(a->x, b->x);
        EXPECT_EQ(a->y, b->y);
        EXPECT_EQ(a->z, b->z);
    }
}

TEST_F(PathFinderTest, OneRequestAtATimeAndReleasedWithItsUnit) {
    SPathCase c = PathGrids::Maze(Cells());
    CTestGridObject a = UnitAt(c.startX, c.startY, 1), b = UnitAt(c.startX, c.startY, 1);
    b.id = 8;
    grid.AddRequester(a.id);
    grid.AddRequester(b.id);
    grid.AddRequester(a.id);
    EXPECT_EQ(grid.RequesterCount(), 2u);
    EXPECT_EQ(grid.HeadRequester(), a.id);
    grid.m_pathOwner = a.id;

    float wx, wz;
    Cells().PointOf(c.goalX, c.goalY, wx, wz);
    std::unique_ptr<CWaypointList> list;
    const CPathCosts* costs = nullptr;
    EXPECT_FALSE(grid.FindPath(a, wx, 0.0f, wz, 0, 100, list, costs));
    EXPECT_TRUE(grid.IsRequestInProgress());
    // The unit's order ends: its request, its place in the queue and the
    // path owner go with it, and the next unit is at the head.
    grid.ReleasePathRequest(a.id);
    EXPECT_FALSE(grid.IsRequestInProgress());
    EXPECT_EQ(grid.m_pathOwner, -1);
    EXPECT_EQ(grid.HeadRequester(), b.id);
    EXPECT_EQ(grid.RequesterCount(), 1u);
}

// A unit held up asks for the same way tick after tick: the answer is
// remembered, and given again only while the same cells are free for a unit
// of the same clearance without a cost grid.
TEST_F(PathFinderTest, ARepeatedRequestIsAnsweredFromMemoryWhileTheSameCellsAreFree) {
    Map(256);
    SPathCase c = PathGrids::WallWithGap(Cells());
    const int w = Cells().Width(), h = Cells().Height(), wall = w / 2;
    CTestGridObject narrow = UnitAt(c.startX, c.startY, 1), wide = UnitAt(c.startX, c.startY, 5);
    auto same = [](const CWaypointList& a, const CWaypointList& b) {
        if (a.Count() != b.Count() || a.m_noPath != b.m_noPath) return false;
        for (const CWaypointPoint *p = a.Head(), *q = b.Head(); p; p = p->next, q = q->next)
            if (p->x != q->x || p->y != q->y || p->z != q->z) return false;
        return true;
    };
    // A budget that ends the search in one slice: what is remembered.
    const int budget = 40;
    std::unique_ptr<CWaypointList> way, again;
    Run(narrow, c.goalX, c.goalY, way, budget);
    ASSERT_EQ(way->m_noPath, 0);
    const uint32_t expansions = grid.m_pathFinder.Expansions();
    std::mt19937 rng(3);
    CTestCosts costs(w / 3 + 1, h / 3 + 1, rng);
    struct SAsk {
        const char* what;
        std::function<void()> change;
        CTestGridObject* unit;
        const CPathCosts* costs;
        bool recalled, hasWay;
    } asks[] = {
        {"the same request", [] {}, &narrow, nullptr, true, true},
        {"a wider unit does not pass the gap", [] {}, &wide, nullptr, false, false},
        {"a cost grid is searched", [] {}, &narrow, &costs, false, true},
        {"a count that rises on a taken cell frees nothing",
         [&] { Cells().AddRect(wall, 0, wall + 3, 10, 1); }, &narrow, nullptr, true, true},
        {"the gap closed", [&] { PathGrids::Block(Cells(), wall, h - 24, wall + 3, h - 15); }, &narrow,
         nullptr, false, false},
        {"asked again while closed", [] {}, &narrow, nullptr, true, false},
        {"the gap open again", [&] { Cells().AddRect(wall, h - 24, wall + 3, h - 15, -1); }, &narrow, nullptr,
         false, true},
    };
    for (SAsk& a : asks) {
        SCOPED_TRACE(a.what);
        a.change();
        const uint32_t before = grid.m_pathFinder.Recalled();
        Run(*a.unit, c.goalX, c.goalY, again, budget, 100000, a.costs);
        EXPECT_EQ(grid.m_pathFinder.Recalled(), before + (a.recalled ? 1u : 0u));
        EXPECT_EQ(again->m_noPath, a.hasWay ? 0 : 1);
        if (a.hasWay && !a.costs && a.unit == &narrow) {
            EXPECT_TRUE(same(*again, *way));
            EXPECT_EQ(grid.m_pathFinder.Expansions(), expansions);
        }
    }
}

// Two units asking one after the other for a goal walled in from where they
// stand both go as near as they can: the second's search that finds no way
// is recalled from the first's, and then searched for the nearest place as
// the first's was (the recalled answer once kept the mode of the search
// before it, the nearest place's, and the unit gave its way up).
TEST_F(PathFinderTest, ARecalledSearchWithoutAWayStillLooksForTheNearestPlace) {
    SPathCase c = PathGrids::ClosedRing(Cells());
    CTestGridObject a = UnitAt(c.startX, c.startY, 1), b = UnitAt(c.startX, c.startY, 1);
    b.id = 8;
    std::unique_ptr<CWaypointList> first, second, plain;
    Run(a, c.goalX, c.goalY, first, 1000, 100000, nullptr, true);
    ASSERT_EQ(first->m_noPath, 0);
    ASSERT_GT(first->Count(), 0);
    const uint32_t recalled = grid.m_pathFinder.Recalled();
    Run(b, c.goalX, c.goalY, second, 1000, 100000, nullptr, true);
    EXPECT_EQ(grid.m_pathFinder.Recalled(), recalled + 1);
    EXPECT_EQ(second->m_noPath, 0);
    ASSERT_EQ(second->Count(), first->Count());
    for (const CWaypointPoint *p = first->Head(), *q = second->Head(); p; p = p->next, q = q->next)
        EXPECT_TRUE(p->x == q->x && p->y == q->y && p->z == q->z);
    // Not asking for the nearest place, the recalled answer is no way.
    Run(a, c.goalX, c.goalY, plain, 1000);
    EXPECT_EQ(plain->m_noPath, 1);
}

TEST_F(PathFinderTest, NodeBlocksAreKeptForTheMapAndFreedByAReset) {
    Map(256);
    PathGrids::Maze(Cells());
    CTestGridObject unit = UnitAt(5, 5, 1);
    std::unique_ptr<CWaypointList> list;
    Run(unit, 700, 700, list);
    size_t blocks = grid.m_pathFinder.NodeBlocks();
    EXPECT_GT(blocks, 1u);
    Run(unit, 700, 700, list);
    EXPECT_EQ(grid.m_pathFinder.NodeBlocks(), blocks);
    EXPECT_GT(grid.m_pathFinder.BlockedCells(), 0u);  // the maze's walls met
    grid.Reset();
    EXPECT_EQ(grid.m_pathFinder.NodeBlocks(), 0u);
    // Nothing of the old map's search stays for the next: its blocked cells
    // lie beyond a smaller map's index.
    EXPECT_EQ(grid.m_pathFinder.BlockedCells(), 0u);
    Map(32);
    CTestGridObject small = UnitAt(5, 5, 1);
    ASSERT_GT(Run(small, 80, 80, list), 0);
    EXPECT_NE(list, nullptr);
}

}  // namespace
