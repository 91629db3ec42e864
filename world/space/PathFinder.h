// The path finder: an A* search on the fine path grid, in slices of a fixed
// number of node expansions so that a long search spreads over several logic
// ticks.
//
// Nodes lie on the lattice of every third cell from the start; a step goes
// three cells straight (cost 3) or diagonally (cost 4), plus the penalty a
// computer player's area grid puts on the map square stepped into. A step is
// taken only when the clearance square of every cell it passes (the two
// between and the one it ends on) is free. The search arrives at the first
// node nearer the goal than 6 cells. The heuristic is the exact cost of the
// unobstructed way to the nearest lattice node in that disc, so it never
// overestimates and never drops by more than a step costs: the first node to
// arrive ends a shortest way on the grid's costs, and a node's key is lowered
// in place when a cheaper way reaches it (a closed node is reopened). Being
// exact on open ground, it lets the search (which prefers the deeper of two
// nodes of equal cost) walk straight down one of the many equal ways instead
// of opening all of them.
//
// A goal walled in (inside a ring, inside a structure) would otherwise cost
// a flood of the whole reachable map. Once the forward search has worked
// longer than a direct way needs, a breadth-first flood from the goal's side
// runs beside it; when that flood closes without meeting the forward search,
// no way exists and the search ends at once.
//
// A unit that cannot get out (walled in by buildings, say) or cannot get on
// (held up by others on its way) asks again and again for the same way. A
// search without a cost grid that ends within its first slice is remembered
// with the free cells it saw: the same request on the same free cells ends
// the same way, with the same nodes, and is answered at once.
//
// The search never reads a clock: a slice ends after a fixed count of
// expansions, so the same request on the same grid ends in the same slice
// with the same way on every machine, however fast or busy the machine is.
// The unit's orders may therefore take part in lockstep while they wait for
// a search.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CPathGrid;
struct SCellRect;

// Extra cost per map square that a computer player puts on the paths of its
// units: one signed byte per square, row by row (negative values count as 0;
// a step into a square costs byte / 5 more).
class CPathCosts {
public:
    virtual ~CPathCosts() = default;
    virtual const int8_t* GetPathCosts(int& width, int& height) const = 0;
};

struct SPathNode {
    int32_t x, y;  // fine cells
    int32_t g;     // cost from the start, in thirds of a cell step
    int32_t h;     // heuristic, same unit
    SPathNode* parent;
    uint32_t lattice;  // its lattice cell (the place of its slot in the search's nodes)
};

class CPathFinder {
public:
    enum EResult { kRunning, kArrived, kExhausted };

    CPathFinder();
    ~CPathFinder();
    CPathFinder(const CPathFinder&) = delete;
    CPathFinder& operator=(const CPathFinder&) = delete;

    // Binds to a grid (after every map reset): forgets any search and frees
    // the node slots. A null grid unbinds, as does one wider or higher than
    // kMaxSide (no search then finds a way).
    void Prepare(const CPathGrid* grid);
    // Unbinds and frees everything (shutdown).
    void Release();
    // Forgets the nodes of the last search (their slots are free again).
    void ReleaseSearch();

    // Settings of the next search that begins.
    void SetClearance(int r) { m_nextClearance = r < 0 ? 0 : r; }
    // The clearance of the current (or last) search.
    int Clearance() const { return m_clearance; }
    void SetCosts(const CPathCosts* costs) { m_nextCosts = costs; }
    // Whether the next search looks for the reachable node nearest the goal
    // as well: it runs without the goal-side flood (which would end it as
    // soon as the goal is proved walled in), so that a search that finds no
    // way ends with every node the unit can reach behind it, BestNode() the
    // one nearest the goal. Such a search is never remembered.
    void SetNearest(bool nearest) { m_nextNearest = nearest; }
    bool Nearest() const { return m_nearest; }

    // One slice of at most maxExpansions node expansions (0 counts as 1).
    // When idle it begins a new search from the start cell to the goal cell
    // (both clamped into the grid less the clearance and a margin); while
    // running it goes on with the search it has. kRunning: the slice's
    // expansions are spent. kArrived: ResultNode() is the last node of the
    // way. kExhausted: no way exists.
    EResult Search(int startX, int startY, int goalX, int goalY, uint32_t maxExpansions);
    bool IsRunning() const { return m_running; }
    // Ends the search (the next Search begins anew).
    void SetIdle() { m_running = false; }

    const SPathNode* ResultNode() const { return m_result; }
    // The node nearest the goal so far.
    const SPathNode* BestNode() const { return m_best; }
    int GoalX() const { return m_goalX; }
    int GoalY() const { return m_goalY; }
    // Where the current (or last) search began, and whether that is not the
    // start cell it was given: a unit standing where the grid has no room
    // for it (by a building's footprint, at a crystal field) sets out from
    // the nearest cell with room, within kStartReach cells: enough for a
    // product on its factory's door to set out on the building's far side
    // with the room of a heavy tank (the door's own side may be the map's
    // edge), where 24 cells left it standing inside the factory for good.
    int StartX() const { return m_startX; }
    int StartY() const { return m_startY; }
    bool StartMoved() const { return m_startMoved; }
    static constexpr int kStartReach = 48;
    // Work of the current (or last) search: forward expansions and cells the
    // goal-side flood took.
    uint32_t Expansions() const { return m_expansions; }
    uint32_t FloodCount() const { return m_floodDone; }
    // Blocks of kNodesPerBlock node slots held for the map (one slot per
    // lattice cell, allocated by the first search on the map).
    size_t NodeBlocks() const { return (m_slot.size() + kNodesPerBlock - 1) / kNodesPerBlock; }
    // The cells the last search found blocked (forgotten as the next begins):
    // those of a search that could pause (a slice shorter than the lattice
    // has nodes); one that could not keeps no record of them and counts
    // only those it marked.
    size_t BlockedCells() {
        MarkBlocked();
        return m_blockedCount;
    }
    // Requests answered from a remembered search.
    uint32_t Recalled() const { return m_recalled; }
    // Drops every remembered answer (a benchmark that asks the same again
    // times the searches themselves).
    void ForgetAnswers() {
        for (SAnswer& a : m_answers) a.valid = false;
    }
    // Drops every room bit and step mask it keeps of the map, as when more
    // cells changed than the grid lists (a benchmark times the searches that
    // work them out anew).
    void ForgetMap();

    static constexpr int kNodesPerBlock = 8192;
    // The widest grid the finder searches (a map of kMaxMapSide units has
    // 3073 cells a side); it is bound to no wider one.
    static constexpr int kMaxSide = 3200;
    static constexpr int32_t kStraight = 9;  // a step of 3 cells, in thirds
    static constexpr int32_t kDiagonal = 12;
    // Goal-side flood: how many cells it may take before the search gives up
    // proving the goal walled in.
    static constexpr uint32_t kFloodCap = 1024;
    // How far on in its queue the flood asks for a cell's memory.
    static constexpr size_t kFloodAhead = 2;

private:
    bool Begin(int startX, int startY, int goalX, int goalY);
    // A request that ended (a way or none) in its first slice, and what the
    // search that ran for it left to read.
    struct SAnswer {
        bool valid = false;
        uint32_t used = 0;  // when last stored or given (the oldest of a set goes first)
        EResult result = kExhausted;
        uint32_t freeChanges = 0, slice = 0;
        int clearance = 0, askedStartX = 0, askedStartY = 0, askedGoalX = 0, askedGoalY = 0;
        int startX = 0, startY = 0, goalX = 0, goalY = 0;
        bool startMoved = false;
        uint32_t expansions = 0, flood = 0;
        std::vector<SPathNode> way;  // start first, the arrival node last
    };
    // Sets of kAnswerWays requests that share a hash; a unit held up asks
    // with a cell of its own, and hundreds wait at once in a big battle.
    static constexpr size_t kAnswerSets = 256, kAnswerWays = 4;
    // The set of a request.
    SAnswer* AnswerSet(int clearance, int startX, int startY, int goalX, int goalY);
    static bool Asked(const SAnswer& a, int clearance, int startX, int startY, int goalX, int goalY) {
        return a.valid && a.clearance == clearance && a.askedStartX == startX && a.askedStartY == startY &&
               a.askedGoalX == goalX && a.askedGoalY == goalY;
    }
    // The answer remembered for the request, when there is one (the search
    // then stands as that search left it); kRunning when there is none.
    EResult Remembered(int startX, int startY, int goalX, int goalY, uint32_t slice);
    EResult Remember(EResult result, int startX, int startY, int goalX, int goalY, uint32_t slice);
    // Whether a lattice cell holds a node of the current search.
    bool HasNode(size_t lattice) const { return m_slot[lattice].mark == m_stamp; }
    // The fine cell of a lattice cell.
    void CellOf(uint32_t lattice, int& x, int& y) const {
        const uint32_t row = uint32_t((uint64_t(lattice) * m_latticeRecip) >> 32);
        x = m_latticeX + 3 * int(lattice - row * uint32_t(m_latticeWidth));
        y = m_latticeY + 3 * int(row);
    }
    // The node of a lattice cell as the caller reads it, with the way that
    // leads to it, written out of the slots into `way` when a slice ends.
    SPathNode* WriteWay(uint32_t lattice, std::vector<SPathNode>& way);
    // The place of a lattice cell in the index (nodes and the flood).
    size_t Lattice(int x, int y) const {
        return size_t((y - m_latticeY) / 3) * size_t(m_latticeWidth) + size_t((x - m_latticeX) / 3);
    }
    int32_t Heuristic(int x, int y) const;
    // The cost of the unobstructed way from offset (vx, vy) off the goal to
    // the nearest arrival node, by trying them all.
    int32_t ArrivalCost(int vx, int vy) const;
    void PrepareHeuristic();
    int32_t Penalty(int x, int y) const;
    // Whether the square of the search's clearance around a cell inside the
    // grid is free (CPathGrid::IsSquareFree), from the room bits.
    bool Room(int x, int y) {
        const size_t word = size_t(x >> 6);
        const size_t tile = size_t(y >> kBandShift) * size_t(m_roomWords) + word;
        if (m_roomStamp[tile] != m_mapGen) FillRoom(tile);
        return (m_roomBits[tile * kBand + size_t(y & (kBand - 1))] >> (x & 63)) & 1;
    }
    // Works out the room bits of a tile (kBand rows of a word's 64 cells).
    void FillRoom(size_t tile);
    // Works out the tiles of room that the rows y - 3 .. y + 3 of the cells
    // x0 .. x1 lie in, where they are not (x1 < x0 + 64).
    void FillRoomAround(int y, int x0, int x1);
    // Makes what the search's set keeps of the map the grid's as it stands.
    void CheckRoom();
    // Whether a step to a free square passes only free squares on its way.
    bool CanPass(int x, int y, int dx, int dy, bool fromFree);
    // A node's expansion: from the steps' masks of its cell (Steps) while no
    // cell of the grid has changed since the search began, else (and from a
    // start without room) testing every neighbour and marking those without
    // room, as the search did before it kept the masks.
    template <bool kCosts>
    void Expand(uint32_t lattice, int x, int y);
    template <bool kCosts>
    void ExpandMarking(uint32_t lattice, int x, int y);
    // The masks of a node's steps for the search's clearance (bit i for
    // kSteps[i]): in the high byte the neighbours with room (inside the grid
    // less the clearance), in the low byte those of them that the step
    // passes to from a cell with room.
    uint16_t Steps(uint32_t lattice, int x, int y);
    uint16_t WorkOutSteps(int x, int y);
    // The masks of the group of kGroup lattice cells a cell's lies in (its
    // place in the lattice rounded down), all at once by the same shifts and
    // masks for every node, or else of the half of it the cell's lies in:
    // false (and none worked out) when neither lies on one row of the
    // lattice with every step of each inside the grid less the clearance. A
    // mask already worked out is the same again.
    bool WorkOutGroup(uint32_t lattice);
    bool WorkOutGroup(uint32_t first, int count);
    static constexpr int kGroup = 16;
    // The neighbours inside the grid less the clearance.
    uint32_t Inside(int x, int y) const;
    // Marks the neighbours without room the expansions by masks met, as the
    // marking expansions mark them (see m_blockLog).
    void MarkBlocked();
    bool Arrived(int x, int y) const;
    // The goal-side flood; false when it has proved that no way exists.
    bool FloodStep();
    bool StartFlood();

    // The open heap's entries: f = g + h in the high bits, then h, then the
    // lattice cell. Entries are ordered by f and h alone (the cell's bits are
    // masked out of every comparison), as if the cell stood beside the key:
    // the heap moves its entries exactly as it would move pairs of a key and
    // a cell. The fields hold every grid of up to kMaxSide cells a side: a
    // cell below 2^21, h below 3 (width + height) + 32 < 2^15, and g at most
    // 87 (a diagonal step with the highest penalty) for every lattice cell
    // on the way, below 2^28 with h.
    static constexpr int kCellBits = 21, kHBits = 15;
    static constexpr uint64_t kCellMask = (uint64_t(1) << kCellBits) - 1;
    static uint64_t Key(int32_t g, int32_t h, uint32_t lattice) {
        return uint64_t(uint32_t(g + h)) << (kCellBits + kHBits) | uint64_t(uint32_t(h)) << kCellBits |
               lattice;
    }
    static int32_t KeyH(uint64_t key) { return int32_t((key >> kCellBits) & ((uint64_t(1) << kHBits) - 1)); }
    void HeapPush(uint64_t key);
    void HeapUp(uint32_t i, uint64_t key);
    uint64_t HeapPop();

    const CPathGrid* m_grid = nullptr;
    int m_width = 0, m_height = 0;

    // The search's nodes, one slot per lattice cell (every node of a search
    // lies on the lattice of every third cell from its start, a ninth of the
    // grid's cells): a node's neighbours lie at fixed offsets beside it.
    // m_slot says which slots the current search uses: m_stamp a node, one
    // above it a cell found blocked; an older stamp nothing, so a new search
    // forgets the last by raising the stamp (all marks are cleared when it
    // comes round, once in 32,767 searches). Beside the mark a slot holds
    // what a step to its node reads and writes (g, the step from its parent:
    // eight bytes a slot, two thirds of the slot of a 32-bit mark and the
    // parent's cell, so that more of a search's slots stay in the caches);
    // its place in the open heap stands apart (m_place);
    // the nodes the caller reads are written out of the slots, with h worked
    // out again, for the ways a slice ends with: the result's in m_way and,
    // when it is another node, the best's in m_bestWay.
    std::vector<SPathNode> m_way, m_bestWay;
    size_t m_slotCount = 0;  // lattice cells of the bound grid (slots allocated by the first search)
    static constexpr uint8_t kNoParent = 8;
    struct SSlot {
        uint16_t mark;
        uint8_t from;  // the step (kSteps) from its parent, kNoParent for the start
        int32_t g;
    };
    std::vector<SSlot> m_slot;
    // Each node's 1-based place in the open heap, 0 when not in it, apart
    // from the slots: the heap's moves write it, half a slot's size.
    std::vector<uint32_t> m_place;
    uint32_t m_stamp = 0;
    size_t m_blockedCount = 0;
    int m_latticeX = 0, m_latticeY = 0, m_latticeWidth = 1;
    // 2^32 / m_latticeWidth rounded up: a cell's row by one product, exact
    // while cell x width < 2^32 (on every grid of up to kMaxSide cells).
    uint64_t m_latticeRecip = 0;
    int32_t m_stepOffset[8] = {};  // the lattice steps' offsets in the slots
    // The open heap (1-based, m_heap[1 .. m_heapCount]), one entry a node
    // (see Key), sized for every lattice cell at once.
    std::vector<uint64_t> m_heap;
    uint32_t m_heapCount = 0;

    // What the finder keeps of the map, one set for each clearance below
    // kStepClearances and one for every wider one (the clearance it last
    // served), so that units of every size searching in turn each find
    // their own as they left it:
    //  - which cells have room for the set's clearance: one bit a cell, in
    //    words of 64 cells along a row (with one spare word at its end),
    //    held and worked out from the grid in tiles of kBand rows of a word
    //    (one cache line: the tiles of a band side by side, its rows in
    //    each tile in turn) when first read;
    //  - below kStepClearances, the steps' masks of every cell (see Steps),
    //    worked out when first read. The cells of each of the nine lattices
    //    (by the start's cell modulo 3) are held apart, by lattice cell as
    //    the slots, so that a search reads the masks of its own nodes side
    //    by side. Masks of kNoSteps are not yet worked out (a step never
    //    passes to a neighbour without room).
    // A stamp per tile of room bits and per 64 lattice cells of masks says
    // whether they are of the set's generation. They hold while the grid's
    // free cells stay as they were (changes): for the changes the grid
    // lists, only what lies within reach of a changed rectangle is forgotten
    // (a tile's stamp set to 0, never a generation, ForgetRoom; a mask set
    // to kNoSteps, ForgetSteps); a
    // new generation forgets everything at once (more changes than the grid
    // lists, another clearance for the wider set). A wider unit's search
    // expands by marking.
    static constexpr int kStepClearances = 4;
    static constexpr int kBandShift = 3, kBand = 1 << kBandShift;
    static constexpr uint16_t kNoSteps = 0x00FF;
    std::vector<SCellRect> m_changed;  // the grid's changes since a set's
    struct SMapSet {
        int clearance = -1;
        uint32_t gen = 0, changes = 0;
        std::vector<uint64_t> room;
        std::vector<uint32_t> roomStamp;
        std::vector<uint16_t> masks[9];
        std::vector<uint32_t> stamp[9];
    };
    SMapSet m_sets[kStepClearances + 1];
    void ForgetRoom(SMapSet& set, int r, const SCellRect& changed);
    void ForgetSteps(SMapSet& set, int r, const SCellRect& changed);
    static void NewGeneration(SMapSet& set);
    // The current search's set: its room bits and stamps, its masks and
    // stamps (its lattice's; null when it expands by marking), and their
    // generation.
    SMapSet* m_set = nullptr;
    uint64_t* m_roomBits = nullptr;
    uint32_t* m_roomStamp = nullptr;
    int m_roomWords = 0;
    uint16_t* m_stepMasks = nullptr;
    uint32_t* m_stepStamp = nullptr;
    uint32_t m_mapGen = 0;
    // Expansions by masks mark no neighbour without room: each that met one
    // logs its cell and those neighbours' mask, and MarkBlocked marks them
    // when the marks are needed (the grid changed while the search ran, so
    // it goes on by marking; or BlockedCells is asked). While the grid
    // stands still no such neighbour ever gets room, so a mark would only
    // have kept it from being tested again. An entry is the cell in the low
    // half, the neighbours' mask in the high half (one word made in
    // registers: a pair of fields written to the stack and read back whole
    // stalled every expansion that logged).
    std::vector<uint64_t> m_blockLog;
    bool m_logBlocked = false;     // the search may pause: m_blockLog is kept
    bool m_marking = false;        // the current search expands by marking
    uint32_t m_searchChanges = 0;  // the grid's changes of free cells when the search began

    int m_clearance = 0, m_nextClearance = 0;
    const CPathCosts* m_costs = nullptr;
    const CPathCosts* m_nextCosts = nullptr;
    bool m_nearest = false, m_nextNearest = false;
    const int8_t* m_costBytes = nullptr;
    int m_costWidth = 0, m_costHeight = 0;

    // The lattice nodes of the arrival disc (offsets from the goal) and the
    // heuristic's tables derived from them (see PrepareHeuristic).
    int m_arrivalCount = 0;
    int8_t m_arrivalX[16], m_arrivalY[16];
    int32_t m_nearAxisX[2][11], m_nearAxisY[2][11];
    int32_t m_majorX[2][2], m_majorY[2][2];
    int32_t m_diagonal[2][2][17];

    bool m_running = false;
    bool m_startFree = false;
    bool m_startMoved = false;
    int m_startX = 0, m_startY = 0, m_goalX = 0, m_goalY = 0;
    SPathNode* m_result = nullptr;
    SPathNode* m_best = nullptr;
    // The same nodes' lattice cells while the search runs, and the best's h.
    uint32_t m_resultCell = 0, m_bestCell = 0;
    int32_t m_bestH = 0;
    uint32_t m_expansions = 0;

    enum EFlood { kFloodWaiting, kFloodRunning, kFloodOff };
    EFlood m_flood = kFloodOff;
    uint32_t m_floodAfter = 0;  // forward expansions before the flood starts
    uint32_t m_floodDone = 0;
    std::vector<uint32_t> m_floodMark;  // lattice cell -> flood generation
    uint32_t m_floodGen = 0;
    std::vector<uint32_t> m_floodQueue;  // lattice cells
    size_t m_floodHead = 0;

    std::vector<SAnswer> m_answers;  // kAnswerSets x kAnswerWays once a search ends
    uint32_t m_answerClock = 0;
    uint32_t m_recalled = 0;
};
