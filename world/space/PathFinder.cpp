#include "core/Determinism.h"

#include "world/space/PathFinder.h"

#include <algorithm>

#include "world/space/PathGrid.h"

namespace {

struct SStep {
    int dx, dy;
};
// Every lattice neighbour, in a fixed order (ties in the heap then resolve the
// same way on every run).
constexpr SStep kSteps[8] = {{-3, -3}, {-3, 0}, {-3, 3}, {0, 3}, {3, 3}, {3, 0}, {3, -3}, {0, -3}};

// The arrival disc: nodes nearer the goal than 6 cells.
constexpr int kArrivalRadius2 = 36;

}  // namespace

CPathFinder::CPathFinder() = default;

CPathFinder::~CPathFinder() {
    Release();
}

void CPathFinder::Prepare(const CPathGrid* grid) {
    Release();
    m_grid = grid;
    if (!grid) return;
    m_width = grid->Width();
    m_height = grid->Height();
    m_slot.assign(size_t((m_width + 2) / 3 + 1) * size_t((m_height + 2) / 3 + 1), SSlot{0, 0});
    m_stamp = 0;
    m_heap.assign(1, SHeapItem{0, 0});
    m_roomWords = (m_width + 63) / 64;
    m_roomBits.assign(size_t(m_roomWords) * size_t(m_height), 0);
    m_roomStamp.assign(m_roomBits.size(), 0);
    m_roomGen = 0;
    m_roomClearance = -1;
}

void CPathFinder::Release() {
    m_nodes.clear();
    m_nodes.shrink_to_fit();
    m_heapPlace.clear();
    m_heapPlace.shrink_to_fit();
    // The cells the last search found blocked are the old map's.
    m_blockedCount = 0;
    m_slot.clear();
    m_slot.shrink_to_fit();
    m_stamp = 0;
    m_roomBits.clear();
    m_roomBits.shrink_to_fit();
    m_roomStamp.clear();
    m_roomStamp.shrink_to_fit();
    m_roomWords = 0;
    m_roomClearance = -1;
    m_heap.clear();
    m_heap.shrink_to_fit();
    m_floodMark.clear();
    m_floodMark.shrink_to_fit();
    m_floodQueue.clear();
    m_floodGen = 0;
    m_grid = nullptr;
    m_width = m_height = 0;
    m_running = false;
    m_result = m_best = nullptr;
    m_costBytes = nullptr;
    m_answers.clear();
    m_answers.shrink_to_fit();
}

void CPathFinder::ReleaseSearch() {
    // New stamps forget every node and blocked cell (all of them are cleared
    // once in two billion searches, when the stamp comes round).
    m_stamp += 2;
    if (m_stamp < 2) {
        for (SSlot& slot : m_slot) slot.mark = 0;
        m_stamp = 2;
    }
    m_blockedCount = 0;
    if (m_nodes.size() != m_slot.size()) {
        m_nodes.resize(m_slot.size());
        m_heapPlace.resize(m_slot.size());
    }
    if (!m_heap.empty()) m_heap.resize(1);
    m_result = m_best = nullptr;
    m_running = false;
}

inline SPathNode* CPathFinder::NewNode(int x, int y, size_t lattice) {
    SPathNode* n = &m_nodes[lattice];
    n->x = x;
    n->y = y;
    n->parent = nullptr;
    n->lattice = uint32_t(lattice);
    m_slot[lattice].mark = m_stamp;
    return n;
}

// The unobstructed cost between lattice nodes (dx, dy) cells apart, in
// thirds: 3 per cell along the major axis, 1 more per cell along the minor.
static inline int32_t LatticeCost(int dx, int dy) {
    dx = dx < 0 ? -dx : dx;
    dy = dy < 0 ? -dy : dy;
    return dx > dy ? 3 * dx + dy : 3 * dy + dx;
}

int32_t CPathFinder::ArrivalCost(int vx, int vy) const {
    int32_t best = INT32_MAX;
    for (int i = 0; i < m_arrivalCount; ++i)
        best = std::min(best, LatticeCost(vx - m_arrivalX[i], vy - m_arrivalY[i]));
    return best;
}

// The heuristic is min over the arrival nodes q of LatticeCost(v - q), v the
// node's offset from the goal. Away from the goal the minimum has a closed
// form, because the signs of v - q and which axis is major no longer depend
// on q (|q| < 6, so |qx|, |qy| <= 5 and |qx| + |qy| <= 8). With a = |vx|, b =
// |vy|, sx, sy their signs and qa = sx qx, qb = sy qy:
//  - b <= 5, a >= 16: x is major for every q: 3a + min(|vy - qy| - 3 qa);
//  - a <= 5, b >= 16: the same across;
//  - a, b >= 6 and a - b > 8: 3a + b - max(3 qa + qb); b - a > 8 likewise;
//  - a, b >= 6 and |a - b| <= 8: with u = a - b, cost = a + 3b + 2 max(u -
//    qa, -qb) - qa - qb, whose minimum over q depends on u and the signs only.
// Near the goal (a, b <= 15) every arrival node is tried.
void CPathFinder::PrepareHeuristic() {
    m_arrivalCount = 0;
    for (int dy = -5; dy <= 5; ++dy)
        for (int dx = -5; dx <= 5; ++dx) {
            if (dx * dx + dy * dy >= kArrivalRadius2) continue;
            if ((m_goalX + dx - m_startX) % 3 || (m_goalY + dy - m_startY) % 3) continue;
            m_arrivalX[m_arrivalCount] = int8_t(dx);
            m_arrivalY[m_arrivalCount] = int8_t(dy);
            ++m_arrivalCount;
        }
    for (int s = 0; s < 2; ++s) {
        const int sign = s ? -1 : 1;
        for (int v = -5; v <= 5; ++v) {
            int32_t x = INT32_MAX, y = INT32_MAX;
            for (int i = 0; i < m_arrivalCount; ++i) {
                x = std::min(x, std::abs(v - m_arrivalY[i]) - 3 * sign * m_arrivalX[i]);
                y = std::min(y, std::abs(v - m_arrivalX[i]) - 3 * sign * m_arrivalY[i]);
            }
            m_nearAxisX[s][v + 5] = x;
            m_nearAxisY[s][v + 5] = y;
        }
        for (int t = 0; t < 2; ++t) {
            const int signY = t ? -1 : 1;
            int32_t mx = INT32_MIN, my = INT32_MIN;
            for (int i = 0; i < m_arrivalCount; ++i) {
                const int qa = sign * m_arrivalX[i], qb = signY * m_arrivalY[i];
                mx = std::max(mx, 3 * qa + qb);
                my = std::max(my, qa + 3 * qb);
            }
            m_majorX[s][t] = mx;
            m_majorY[s][t] = my;
            for (int u = -8; u <= 8; ++u) {
                int32_t d = INT32_MAX;
                for (int i = 0; i < m_arrivalCount; ++i) {
                    const int qa = sign * m_arrivalX[i], qb = signY * m_arrivalY[i];
                    d = std::min(d, 2 * std::max(u - qa, -qb) - qa - qb);
                }
                m_diagonal[s][t][u + 8] = d;
            }
        }
    }
}

inline int32_t CPathFinder::Heuristic(int x, int y) const {
    const int vx = x - m_goalX, vy = y - m_goalY;
    const int a = vx < 0 ? -vx : vx, b = vy < 0 ? -vy : vy;
    const int sx = vx < 0, sy = vy < 0;
    if (a <= 15 && b <= 15) return ArrivalCost(vx, vy);
    if (b <= 5) return 3 * a + m_nearAxisX[sx][vy + 5];
    if (a <= 5) return 3 * b + m_nearAxisY[sy][vx + 5];
    const int u = a - b;
    if (u > 8) return 3 * a + b - m_majorX[sx][sy];
    if (u < -8) return 3 * b + a - m_majorY[sx][sy];
    return a + 3 * b + m_diagonal[sx][sy][u + 8];
}

int32_t CPathFinder::Penalty(int x, int y) const {
    if (!m_costBytes) return 0;
    int sx = std::min(x / 3, m_costWidth - 1), sy = std::min(y / 3, m_costHeight - 1);
    int b = m_costBytes[size_t(sy) * size_t(m_costWidth) + size_t(sx)];
    return b > 0 ? b / 5 : 0;
}

void CPathFinder::CheckRoom() {
    if (m_roomClearance == m_clearance && m_roomChanges == m_grid->FreeChanges()) return;
    m_roomClearance = m_clearance;
    m_roomChanges = m_grid->FreeChanges();
    if (++m_roomGen == 0) {
        std::fill(m_roomStamp.begin(), m_roomStamp.end(), 0);
        m_roomGen = 1;
    }
}

void CPathFinder::FillRoom(size_t word, int x0, int y) {
    const int end = std::min(x0 + 64, m_width);
    uint64_t bits = 0;
    for (int x = x0; x < end; ++x) bits |= uint64_t(m_grid->IsSquareFree(m_clearance, x, y)) << (x - x0);
    m_roomBits[word] = bits;
    m_roomStamp[word] = m_roomGen;
}

inline bool CPathFinder::CanPass(int x, int y, int dx, int dy, bool fromFree) {
    // Between two free squares of clearance 1 or more a straight step passes
    // only cells that one of them covers.
    const int r = m_clearance;
    if ((dx == 0 || dy == 0) && r >= 1 && fromFree) return true;
    const int sx = dx / 3, sy = dy / 3;
    return Room(x + sx, y + sy) && Room(x + 2 * sx, y + 2 * sy);
}

bool CPathFinder::Arrived(const SPathNode* n) const {
    int dx = n->x - m_goalX, dy = n->y - m_goalY;
    return dx * dx + dy * dy < kArrivalRadius2;
}

inline void CPathFinder::HeapPush(uint32_t lattice, uint64_t key) {
    m_heap.push_back({key, lattice});
    HeapUp(uint32_t(m_heap.size() - 1), lattice, key);
}

// The node of a lattice cell, with its key, rises from place i.
inline void CPathFinder::HeapUp(uint32_t i, uint32_t lattice, uint64_t key) {
    while (i > 1) {
        const SHeapItem& p = m_heap[i / 2];
        if (p.key <= key) break;
        m_heap[i] = p;
        m_heapPlace[p.lattice] = i;
        i /= 2;
    }
    m_heap[i] = {key, lattice};
    m_heapPlace[lattice] = i;
}

inline SPathNode* CPathFinder::HeapPop() {
    const size_t count = m_heap.size() - 1;
    if (count == 0) return nullptr;
    const uint32_t top = m_heap[1].lattice;
    const SHeapItem last = m_heap.back();
    m_heap.pop_back();
    m_heapPlace[top] = 0;
    if (count == 1) return &m_nodes[top];
    // The hole at the top goes down by the lesser child (the left one of
    // two equal) to a leaf, and the last node rises into it from there past
    // every key not below its own. Keys only grow down the hole's way, so
    // the last node ends where sifting it down from the top would have put
    // it (above the first key not below its own): the same heap, with
    // fewer comparisons, since the last node mostly belongs near the leaves.
    const uint32_t size = uint32_t(count - 1);
    uint32_t i = 1;
    for (uint32_t c = 2; c <= size; c = 2 * i) {
        if (c < size && m_heap[c + 1].key < m_heap[c].key) ++c;
        m_heap[i] = m_heap[c];
        m_heapPlace[m_heap[i].lattice] = i;
        i = c;
    }
    while (i > 1 && m_heap[i / 2].key >= last.key) {
        m_heap[i] = m_heap[i / 2];
        m_heapPlace[m_heap[i].lattice] = i;
        i /= 2;
    }
    m_heap[i] = last;
    m_heapPlace[last.lattice] = i;
    return &m_nodes[top];
}

template <bool kCosts>
void CPathFinder::Expand(SPathNode* node) {
    const int x = node->x, y = node->y, r = m_clearance;
    const bool fromFree = node->parent || m_startFree;
    const int32_t g = node->g;
    const size_t lattice0 = node->lattice;
    const uint32_t stamp = m_stamp;
    // Steps off the grid less the clearance are never taken; within it only
    // the nodes near its edges test them.
    const bool inside = x - 3 >= r && y - 3 >= r && x + 3 < m_width - r && y + 3 < m_height - r;
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        const SStep& s = kSteps[i];
        const int nx = x + s.dx, ny = y + s.dy;
        if (!inside && (nx < r || ny < r || nx >= m_width - r || ny >= m_height - r)) continue;
        const size_t lattice = size_t(int64_t(lattice0) + m_stepOffset[i]);
        SSlot& slot = m_slot[lattice];
        if (slot.mark == stamp + 1) continue;  // found blocked
        const int32_t cost = g + (s.dx && s.dy ? kDiagonal : kStraight) + (kCosts ? 3 * Penalty(nx, ny) : 0);
        if (slot.mark != stamp) {
            // A cell first met: where the unit cannot stand is remembered for
            // the rest of the search, so no other neighbour tests it again.
            if (!Room(nx, ny)) {
                slot.mark = stamp + 1;
                ++m_blockedCount;
                continue;
            }
            if (!CanPass(x, y, s.dx, s.dy, fromFree)) continue;
            SPathNode* n = NewNode(nx, ny, lattice);
            n->g = slot.g = cost;
            n->h = Heuristic(nx, ny);
            n->parent = node;
            HeapPush(uint32_t(lattice), Key(cost, n->h));
        } else if (cost < slot.g && CanPass(x, y, s.dx, s.dy, fromFree)) {
            // A cheaper way to a known node: its key drops in place, or it is
            // opened again when it was closed.
            SPathNode* n = &m_nodes[lattice];
            n->g = slot.g = cost;
            n->parent = node;
            const uint32_t place = m_heapPlace[lattice];
            if (place) {
                m_heap[place].key = Key(cost, n->h);
                HeapUp(place, uint32_t(lattice), Key(cost, n->h));
            } else {
                HeapPush(uint32_t(lattice), Key(cost, n->h));
            }
        }
    }
}

bool CPathFinder::Begin(int startX, int startY, int goalX, int goalY) {
    ReleaseSearch();
    m_clearance = m_nextClearance;
    m_costs = m_nextCosts;
    m_nearest = m_nextNearest;
    if (!m_grid) return false;
    m_costBytes = nullptr;
    if (m_costs) {
        m_costBytes = m_costs->GetPathCosts(m_costWidth, m_costHeight);
        if (m_costWidth <= 0 || m_costHeight <= 0) m_costBytes = nullptr;
    }
    const int r = m_clearance;
    const int lo = r + 4, hiX = m_width - r - 5, hiY = m_height - r - 5;
    if (lo > hiX || lo > hiY) return false;  // the grid is narrower than the unit
    m_goalX = std::clamp(goalX, lo, hiX);
    m_goalY = std::clamp(goalY, lo, hiY);
    m_startX = std::clamp(startX, lo, hiX);
    m_startY = std::clamp(startY, lo, hiY);
    m_startFree = m_grid->IsSquareFree(r, m_startX, m_startY);
    m_startMoved = false;
    // No room where the unit stands: the nearest cell with room, ring by
    // ring around it (on each ring the cells across from it first), is where
    // its way begins (a search from a walled-in cell would find none, and the
    // unit would never move).
    for (int ring = 1; ring <= kStartReach && !m_startFree; ++ring)
        for (int k = 0; k <= 2 * ring && !m_startFree; ++k) {
            const int i = (k & 1) ? -(k + 1) / 2 : k / 2;
            const int cells[4][2] = {{m_startX + i, m_startY - ring},
                                     {m_startX + i, m_startY + ring},
                                     {m_startX - ring, m_startY + i},
                                     {m_startX + ring, m_startY + i}};
            for (const auto& c : cells)
                if (c[0] >= lo && c[0] <= hiX && c[1] >= lo && c[1] <= hiY &&
                    m_grid->IsSquareFree(r, c[0], c[1])) {
                    m_startX = c[0];
                    m_startY = c[1];
                    m_startFree = m_startMoved = true;
                    break;
                }
        }
    m_latticeX = m_startX % 3;
    m_latticeY = m_startY % 3;
    m_latticeWidth = (m_width - m_latticeX + 2) / 3;
    for (int i = 0; i < 8; ++i) m_stepOffset[i] = kSteps[i].dx / 3 + kSteps[i].dy / 3 * m_latticeWidth;
    PrepareHeuristic();

    SPathNode* start = NewNode(m_startX, m_startY, Lattice(m_startX, m_startY));
    start->g = m_slot[start->lattice].g = 0;
    start->h = Heuristic(m_startX, m_startY);
    HeapPush(start->lattice, Key(0, start->h));
    m_best = m_result = start;
    m_expansions = 0;
    m_floodDone = 0;
    // A direct way takes about max(|dx|, |dy|) / 3 expansions; a search that
    // needs many more than that may be walled in.
    int lattice = std::max(std::abs(m_goalX - m_startX), std::abs(m_goalY - m_startY)) / 3;
    m_floodAfter = 32 + 2 * uint32_t(lattice);
    m_flood = m_nearest ? kFloodOff : kFloodWaiting;
    m_running = true;
    return true;
}

CPathFinder::SAnswer* CPathFinder::AnswerSet(int clearance, int startX, int startY, int goalX, int goalY) {
    if (m_answers.empty()) m_answers.resize(kAnswerSets * kAnswerWays);
    uint32_t h = (uint32_t(clearance) + uint32_t(startX) * 0x9E3779B1u) * 0x165667B1u;
    h = (h ^ uint32_t(startY)) * 0x85EBCA77u;
    h = (h ^ uint32_t(goalX)) * 0xC2B2AE3Du;
    h = (h ^ uint32_t(goalY)) * 0x27D4EB2Fu;
    return &m_answers[((h >> 16) % kAnswerSets) * kAnswerWays];
}

CPathFinder::EResult CPathFinder::Remembered(int startX, int startY, int goalX, int goalY, uint32_t slice) {
    if (!m_grid || m_nextCosts || m_nextNearest) return kRunning;
    SAnswer* set = AnswerSet(m_nextClearance, startX, startY, goalX, goalY);
    SAnswer* found = nullptr;
    for (size_t i = 0; i < kAnswerWays && !found; ++i)
        if (Asked(set[i], m_nextClearance, startX, startY, goalX, goalY)) found = &set[i];
    if (!found || found->freeChanges != m_grid->FreeChanges() || found->slice != slice) return kRunning;
    SAnswer& a = *found;
    a.used = ++m_answerClock;
    ReleaseSearch();
    // The recalled search is what the caller asked for now: a plain one, not
    // the search for the nearest place that may have run before it (whose
    // caller looks for the best node that a recalled answer never has).
    m_clearance = m_nextClearance;
    m_nearest = false;
    m_costs = nullptr;
    m_costBytes = nullptr;
    m_startX = a.startX;
    m_startY = a.startY;
    m_goalX = a.goalX;
    m_goalY = a.goalY;
    m_startMoved = a.startMoved;
    m_expansions = a.expansions;
    m_floodDone = a.flood;
    // The way's nodes again, each its predecessor's child.
    SPathNode* parent = nullptr;
    for (const SPathNode& n : a.way) {
        SPathNode* copy = NewNode(n.x, n.y, n.lattice);
        *copy = n;
        m_slot[n.lattice].g = n.g;
        m_heapPlace[n.lattice] = 0;
        copy->parent = parent;
        parent = copy;
    }
    m_best = m_result = parent;
    ++m_recalled;
    return a.result;
}

CPathFinder::EResult CPathFinder::Remember(EResult result, int startX, int startY, int goalX, int goalY,
                                           uint32_t slice) {
    if (m_costs || m_nearest) return result;
    // The request's own entry, else a free one, else the one unused longest.
    SAnswer* set = AnswerSet(m_clearance, startX, startY, goalX, goalY);
    SAnswer* slot = &set[0];
    for (size_t i = 0; i < kAnswerWays; ++i) {
        if (Asked(set[i], m_clearance, startX, startY, goalX, goalY)) {
            slot = &set[i];
            break;
        }
        if (!set[i].valid ? slot->valid : slot->valid && set[i].used < slot->used) slot = &set[i];
    }
    SAnswer& a = *slot;
    a.valid = true;
    a.used = ++m_answerClock;
    a.result = result;
    a.freeChanges = m_grid->FreeChanges();
    a.slice = slice;
    a.clearance = m_clearance;
    a.askedStartX = startX;
    a.askedStartY = startY;
    a.askedGoalX = goalX;
    a.askedGoalY = goalY;
    a.startX = m_startX;
    a.startY = m_startY;
    a.goalX = m_goalX;
    a.goalY = m_goalY;
    a.startMoved = m_startMoved;
    a.expansions = m_expansions;
    a.flood = m_floodDone;
    a.way.clear();
    if (result == kArrived) {
        for (const SPathNode* n = m_result; n; n = n->parent) a.way.push_back(*n);
        std::reverse(a.way.begin(), a.way.end());
    }
    return result;
}

CPathFinder::EResult CPathFinder::Search(int startX, int startY, int goalX, int goalY,
                                         uint32_t maxExpansions) {
    const uint32_t slice = maxExpansions ? maxExpansions : 1;
    const bool first = !m_running;
    if (first) {
        const EResult known = Remembered(startX, startY, goalX, goalY, slice);
        if (known != kRunning) return known;
        if (!Begin(startX, startY, goalX, goalY)) return kExhausted;
    }
    // The grid may have changed since the last slice.
    CheckRoom();
    // The search ends (one that ends in its first slice is remembered).
    auto end = [&](EResult result) {
        m_running = false;
        return first ? Remember(result, startX, startY, goalX, goalY, slice) : result;
    };
    for (uint32_t done = 1;; ++done) {
        SPathNode* node = HeapPop();
        if (!node) return end(kExhausted);
        if (node->h < m_best->h) m_best = node;
        if (Arrived(node)) {
            m_best = m_result = node;
            return end(kArrived);
        }
        if (m_costBytes)
            Expand<true>(node);
        else
            Expand<false>(node);
        ++m_expansions;
        if (m_flood == kFloodWaiting && m_expansions >= m_floodAfter && !StartFlood()) return end(kExhausted);
        // One flood cell for every second expansion: a cell costs less than
        // an expansion, and a flood that has to run long is soon capped.
        if (m_flood == kFloodRunning && (m_expansions & 1) == 0 && !FloodStep()) return end(kExhausted);
        if (done >= slice) {
            m_result = m_best;
            return kRunning;
        }
    }
}

bool CPathFinder::StartFlood() {
    if (m_floodMark.size() != m_slot.size()) m_floodMark.assign(m_slot.size(), 0);
    if (++m_floodGen == 0) {
        std::fill(m_floodMark.begin(), m_floodMark.end(), 0);
        m_floodGen = 1;
    }
    m_floodQueue.clear();
    m_floodHead = 0;
    // Seeds: the nodes of the start's lattice inside the arrival disc on
    // which the unit can stand.
    for (int dy = -5; dy <= 5; ++dy)
        for (int dx = -5; dx <= 5; ++dx) {
            if (dx * dx + dy * dy >= kArrivalRadius2) continue;
            int x = m_goalX + dx, y = m_goalY + dy;
            if ((x - m_startX) % 3 || (y - m_startY) % 3) continue;
            if (!m_grid->IsSquareFree(m_clearance, x, y)) continue;
            const size_t cell = Lattice(x, y);
            m_floodMark[cell] = m_floodGen;
            m_floodQueue.push_back(uint32_t(cell));
        }
    m_flood = kFloodRunning;
    return !m_floodQueue.empty();
}

bool CPathFinder::FloodStep() {
    if (m_floodHead == m_floodQueue.size()) return false;  // closed: the goal is walled in
    const uint32_t cell = m_floodQueue[m_floodHead++];
    ++m_floodDone;
    // The flood holds every node from which the goal can be reached (and
    // more). Meeting a node the search has reached means there is nothing to
    // prove: the search goes on alone.
    if (HasNode(cell)) {
        m_flood = kFloodOff;
        return true;
    }
    const int x = m_latticeX + 3 * int(cell % uint32_t(m_latticeWidth));
    const int y = m_latticeY + 3 * int(cell / uint32_t(m_latticeWidth));
    for (const SStep& s : kSteps) {
        const int nx = x + s.dx, ny = y + s.dy;
        if (!m_grid->Contains(nx, ny)) continue;
        const size_t next = size_t(int64_t(cell) + s.dx / 3 + s.dy / 3 * m_latticeWidth);
        if (m_floodMark[next] == m_floodGen) continue;
        // Steps are symmetric between free squares, so the flood can step
        // back along every step the search could take forward; it checks only
        // where it lands, which lets it take more steps, never fewer.
        if (!Room(nx, ny)) continue;
        m_floodMark[next] = m_floodGen;
        m_floodQueue.push_back(uint32_t(next));
    }
    if (m_floodDone >= kFloodCap) m_flood = kFloodOff;
    return true;
}
