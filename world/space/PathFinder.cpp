#include "core/Determinism.h"

#include "world/space/PathFinder.h"

#include <algorithm>
#include <cstring>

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

// The open heap's keys hold every node of the widest grid (see Key).
static_assert(int64_t((CPathFinder::kMaxSide + 2) / 3 + 1) * ((CPathFinder::kMaxSide + 2) / 3 + 1) <
                  (1 << 21),
              "lattice cells fit their field");
static_assert(6 * CPathFinder::kMaxSide + 32 < (1 << 15), "heuristics fit their field");
static_assert(int64_t(87) * ((CPathFinder::kMaxSide + 2) / 3 + 1) * ((CPathFinder::kMaxSide + 2) / 3 + 1) +
                      6 * CPathFinder::kMaxSide + 32 <
                  (int64_t(1) << 28),
              "costs fit their field");

CPathFinder::CPathFinder() = default;

CPathFinder::~CPathFinder() {
    Release();
}

void CPathFinder::Prepare(const CPathGrid* grid) {
    Release();
    if (!grid || grid->Width() > kMaxSide || grid->Height() > kMaxSide) return;
    m_grid = grid;
    m_width = grid->Width();
    m_height = grid->Height();
    m_slotCount = size_t((m_width + 2) / 3 + 1) * size_t((m_height + 2) / 3 + 1);
    m_stamp = 0;
    m_heapCount = 0;
    m_roomWords = (m_width + 63) / 64 + 1;
}

void CPathFinder::Release() {
    m_way.clear();
    m_way.shrink_to_fit();
    m_bestWay.clear();
    m_bestWay.shrink_to_fit();
    m_slotCount = 0;
    for (SMapSet& set : m_sets) set = SMapSet();
    m_set = nullptr;
    m_roomBits = nullptr;
    m_roomStamp = nullptr;
    m_stepMasks = nullptr;
    m_stepStamp = nullptr;
    m_blockLog.clear();
    m_blockLog.shrink_to_fit();
    // The cells the last search found blocked are the old map's.
    m_blockedCount = 0;
    m_slot.clear();
    m_slot.shrink_to_fit();
    m_place.clear();
    m_place.shrink_to_fit();
    m_stamp = 0;
    m_roomWords = 0;
    m_heap.clear();
    m_heap.shrink_to_fit();
    m_heapCount = 0;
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
    // once in 32,767 searches, when the stamp comes round).
    m_stamp += 2;
    if (m_stamp > UINT16_MAX) {
        for (SSlot& slot : m_slot) slot.mark = 0;
        m_stamp = 2;
    }
    m_blockedCount = 0;
    m_blockLog.clear();
    if (m_slot.size() != m_slotCount) {
        m_slot.assign(m_slotCount, SSlot{0, kNoParent, 0});
        m_place.assign(m_slotCount, 0);
        m_heap.assign(m_slotCount + 1, 0);
        m_stamp = 2;
    }
    m_heapCount = 0;
    m_result = m_best = nullptr;
    m_running = false;
}

SPathNode* CPathFinder::WriteWay(uint32_t lattice, std::vector<SPathNode>& way) {
    way.clear();
    for (uint32_t cell = lattice;; cell = uint32_t(int64_t(cell) - m_stepOffset[m_slot[cell].from])) {
        SPathNode n;
        CellOf(cell, n.x, n.y);
        n.g = m_slot[cell].g;
        n.h = Heuristic(n.x, n.y);
        n.lattice = cell;
        n.parent = nullptr;
        way.push_back(n);
        if (m_slot[cell].from == kNoParent) break;
    }
    for (size_t i = 0; i + 1 < way.size(); ++i) way[i].parent = &way[i + 1];
    return way.data();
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

void CPathFinder::NewGeneration(SMapSet& set) {
    if (++set.gen == 0) {
        std::fill(set.roomStamp.begin(), set.roomStamp.end(), 0);
        for (auto& stamp : set.stamp) std::fill(stamp.begin(), stamp.end(), 0);
        set.gen = 1;
    }
}

void CPathFinder::CheckRoom() {
    SMapSet& set = *m_set;
    const int r = m_clearance;
    const uint32_t changes = m_grid->FreeChanges();
    m_mapGen = set.gen;
    if (set.gen != 0 && set.clearance == r && set.changes == changes) return;
    if (set.gen != 0 && set.clearance == r &&
        m_grid->ChangesSince(set.changes, m_changed, CPathGrid::kKeptChanges)) {
        // Only what lies within reach of the changed rectangles is worked
        // out again.
        for (const SCellRect& c : m_changed) {
            ForgetRoom(set, r, c);
            if (r < kStepClearances) ForgetSteps(set, r, c);
        }
    } else {
        NewGeneration(set);
    }
    set.clearance = r;
    set.changes = changes;
    m_mapGen = set.gen;
}

void CPathFinder::ForgetMap() {
    for (SMapSet& set : m_sets)
        if (set.gen != 0) NewGeneration(set);
    if (m_set) m_mapGen = m_set->gen;
}

void CPathFinder::ForgetRoom(SMapSet& set, int r, const SCellRect& changed) {
    // The cells whose square meets the changed rectangle.
    const int x0 = std::max(changed.x0 - r, 0), x1 = std::min(changed.x1 + r, m_width);
    const int y0 = std::max(changed.y0 - r, 0), y1 = std::min(changed.y1 + r, m_height);
    if (x0 >= x1 || y0 >= y1) return;
    for (int band = y0 >> kBandShift; band <= (y1 - 1) >> kBandShift; ++band)
        for (int w = x0 >> 6; w <= (x1 - 1) >> 6; ++w)
            set.roomStamp[size_t(band) * size_t(m_roomWords) + size_t(w)] = 0;
}

void CPathFinder::FillRoom(size_t tile) {
    const int band = int(tile / size_t(m_roomWords)), word = int(tile % size_t(m_roomWords));
    const int y0 = band << kBandShift, rows = std::min(kBand, m_height - y0);
    m_grid->SquareFreeRows(m_clearance, word * 64, y0, rows, &m_roomBits[tile * kBand], 1);
    m_roomStamp[tile] = m_mapGen;
}

inline void CPathFinder::FillRoomAround(int y, int x0, int x1) {
    const size_t words = size_t(m_roomWords), w0 = size_t(x0 >> 6), w1 = size_t(x1 >> 6);
    for (int band = (y - 3) >> kBandShift; band <= (y + 3) >> kBandShift; ++band) {
        const size_t tile = size_t(band) * words + w0;
        if (m_roomStamp[tile] != m_mapGen) FillRoom(tile);
        if (w1 != w0 && m_roomStamp[tile + 1] != m_mapGen) FillRoom(tile + 1);
    }
}

inline bool CPathFinder::CanPass(int x, int y, int dx, int dy, bool fromFree) {
    // Between two free squares of clearance 1 or more a straight step passes
    // only cells that one of them covers.
    const int r = m_clearance;
    if ((dx == 0 || dy == 0) && r >= 1 && fromFree) return true;
    const int sx = dx / 3, sy = dy / 3;
    return Room(x + sx, y + sy) && Room(x + 2 * sx, y + 2 * sy);
}

inline bool CPathFinder::Arrived(int x, int y) const {
    const int dx = x - m_goalX, dy = y - m_goalY;
    return dx * dx + dy * dy < kArrivalRadius2;
}

inline void CPathFinder::HeapPush(uint64_t key) {
    HeapUp(++m_heapCount, key);
}

// A node's entry rises from place i, past every entry of a greater key.
inline void CPathFinder::HeapUp(uint32_t i, uint64_t key) {
    const uint64_t stop = key | kCellMask;  // an entry of a key not above this one's
    uint64_t* heap = m_heap.data();
    while (i > 1) {
        const uint64_t p = heap[i / 2];
        if (p <= stop) break;
        heap[i] = p;
        m_place[p & kCellMask] = i;
        i /= 2;
    }
    heap[i] = key;
    m_place[key & kCellMask] = i;
}

// Takes the least entry off the heap (m_heapCount > 0).
inline uint64_t CPathFinder::HeapPop() {
    uint64_t* heap = m_heap.data();
    const uint64_t top = heap[1], last = heap[m_heapCount];
    const uint32_t size = --m_heapCount;
    m_place[top & kCellMask] = 0;
    if (size == 0) return top;
    // The hole at the top goes down by the lesser child (the left one of
    // two equal) to a leaf, and the last node rises into it from there past
    // every key not below its own. Keys only grow down the hole's way, so
    // the last node ends where sifting it down from the top would have put
    // it (above the first key not below its own): the same heap, with
    // fewer comparisons, since the last node mostly belongs near the leaves.
    uint32_t i = 1;
    for (uint32_t c = 2; c <= size; c = 2 * i) {
        c += uint32_t(c < size) & uint32_t((heap[c + 1] | kCellMask) < heap[c]);
        heap[i] = heap[c];
        m_place[heap[i] & kCellMask] = i;
        i = c;
    }
    const uint64_t lastKey = last & ~kCellMask;
    while (i > 1 && heap[i / 2] >= lastKey) {
        heap[i] = heap[i / 2];
        m_place[heap[i] & kCellMask] = i;
        i /= 2;
    }
    heap[i] = last;
    m_place[last & kCellMask] = i;
    return top;
}

template <bool kCosts>
void CPathFinder::ExpandMarking(uint32_t lattice0, int x, int y) {
    const int r = m_clearance;
    const SSlot& self = m_slot[lattice0];
    const bool fromFree = self.from != kNoParent || m_startFree;
    const int32_t g = self.g;
    const uint32_t stamp = m_stamp;
    // Steps off the grid less the clearance are never taken; within it only
    // the nodes near its edges test them.
    const bool inside = x - 3 >= r && y - 3 >= r && x + 3 < m_width - r && y + 3 < m_height - r;
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        const SStep& s = kSteps[i];
        const int nx = x + s.dx, ny = y + s.dy;
        if (!inside && (nx < r || ny < r || nx >= m_width - r || ny >= m_height - r)) continue;
        const uint32_t lattice = uint32_t(int64_t(lattice0) + m_stepOffset[i]);
        SSlot& slot = m_slot[lattice];
        if (slot.mark == stamp + 1) continue;  // found blocked
        const int32_t cost = g + (s.dx && s.dy ? kDiagonal : kStraight) + (kCosts ? 3 * Penalty(nx, ny) : 0);
        if (slot.mark != stamp) {
            // A cell first met: where the unit cannot stand is remembered for
            // the rest of the search, so no other neighbour tests it again.
            if (!Room(nx, ny)) {
                slot.mark = uint16_t(stamp + 1);
                ++m_blockedCount;
                continue;
            }
            if (!CanPass(x, y, s.dx, s.dy, fromFree)) continue;
            slot.mark = uint16_t(stamp);
            slot.g = cost;
            slot.from = uint8_t(i);
            HeapPush(Key(cost, Heuristic(nx, ny), lattice));
        } else if (cost < slot.g && CanPass(x, y, s.dx, s.dy, fromFree)) {
            // A cheaper way to a known node: its key drops in place, or it is
            // opened again when it was closed.
            slot.g = cost;
            slot.from = uint8_t(i);
            if (const uint32_t place = m_place[lattice]) {
                const uint64_t key = Key(cost, KeyH(m_heap[place]), lattice);
                HeapUp(place, key);
            } else {
                HeapPush(Key(cost, Heuristic(nx, ny), lattice));
            }
        }
    }
}

inline uint32_t CPathFinder::Inside(int x, int y) const {
    const int r = m_clearance;
    if (x - 3 >= r && y - 3 >= r && x + 3 < m_width - r && y + 3 < m_height - r) return 0xFF;
    uint32_t inside = 0;
    for (int i = 0; i < 8; ++i) {
        const int nx = x + kSteps[i].dx, ny = y + kSteps[i].dy;
        if (nx >= r && ny >= r && nx < m_width - r && ny < m_height - r) inside |= 1u << i;
    }
    return inside;
}

uint16_t CPathFinder::WorkOutSteps(int x, int y) {
    const uint32_t inside = Inside(x, y);
    uint32_t room = 0, open = 0;
    if (inside != 0xFF) {
        for (int i = 0; i < 8; ++i) {
            if (!(inside >> i & 1) || !Room(x + kSteps[i].dx, y + kSteps[i].dy)) continue;
            room |= 1u << i;
            if (CanPass(x, y, kSteps[i].dx, kSteps[i].dy, true)) open |= 1u << i;
        }
        return uint16_t(room << 8 | open);
    }
    // Away from the edges: the room bits of the 7 x 7 cells around the
    // node, bit j of a[k] the cell (x - 3 + j, y - 3 + k), from the tiles
    // they lie in (at most two words, the next one always there, across at
    // most two bands).
    const int x0 = x - 3, shift = x0 & 63;
    const size_t words = size_t(m_roomWords), w0 = size_t(x0 >> 6);
    FillRoomAround(y, x0, x + 3);
    uint32_t a[7];
    for (int k = 0; k < 7; ++k) {
        const int row = y - 3 + k;
        const uint64_t* bits =
            &m_roomBits[(size_t(row >> kBandShift) * words + w0) * kBand + size_t(row & (kBand - 1))];
        a[k] = uint32_t(((bits[0] >> shift) | ((bits[kBand] << 1) << (63 - shift))) & 0x7F);
    }
    // Bit i for kSteps[i]: the neighbour's room, and the room of the two
    // cells the step passes (as CanPass from a cell with room).
    room = (a[0] & 1) | (a[3] & 1) << 1 | (a[6] & 1) << 2 | (a[6] >> 3 & 1) << 3 | (a[6] >> 6 & 1) << 4 |
           (a[3] >> 6 & 1) << 5 | (a[0] >> 6 & 1) << 6 | (a[0] >> 3 & 1) << 7;
    uint32_t pass = (a[2] >> 2 & a[1] >> 1 & 1) | (a[3] >> 2 & a[3] >> 1 & 1) << 1 |
                    (a[4] >> 2 & a[5] >> 1 & 1) << 2 | (a[4] >> 3 & a[5] >> 3 & 1) << 3 |
                    (a[4] >> 4 & a[5] >> 5 & 1) << 4 | (a[3] >> 4 & a[3] >> 5 & 1) << 5 |
                    (a[2] >> 4 & a[1] >> 5 & 1) << 6 | (a[2] >> 3 & a[1] >> 3 & 1) << 7;
    // Between two free squares of clearance 1 or more a straight step passes.
    if (m_clearance >= 1) pass |= 0xAA;
    open = room & pass;
    return uint16_t(room << 8 | open);
}

inline uint16_t CPathFinder::Steps(uint32_t lattice, int x, int y) {
    const uint32_t block = lattice >> 6;
    uint16_t* masks = m_stepMasks;
    if (m_stepStamp[block] != m_mapGen) {
        // Whole blocks (the masks are held for 64 lattice cells more).
        constexpr uint64_t kFour = uint64_t(kNoSteps) * 0x0001000100010001u;
        uint16_t* begin = masks + (size_t(block) << 6);
        for (int i = 0; i < 64; i += 4) std::memcpy(begin + i, &kFour, 8);
        m_stepStamp[block] = m_mapGen;
    }
    if (masks[lattice] == kNoSteps && !WorkOutGroup(lattice)) masks[lattice] = WorkOutSteps(x, y);
    return masks[lattice];
}

bool CPathFinder::WorkOutGroup(uint32_t lattice) {
    return WorkOutGroup(lattice & ~uint32_t(kGroup - 1), kGroup) ||
           WorkOutGroup(lattice & ~uint32_t(kGroup / 2 - 1), kGroup / 2);
}

bool CPathFinder::WorkOutGroup(uint32_t first, int count) {
    // The group's lattice cells, on one row of the lattice, with every step
    // of each inside the grid less the clearance.
    int x, y, lastX, lastY;
    CellOf(first, x, y);
    CellOf(first + uint32_t(count) - 1, lastX, lastY);
    const int r = m_clearance;
    if (lastY != y || x - 3 < r || y - 3 < r || lastX + 3 >= m_width - r || y + 3 >= m_height - r)
        return false;
    // The room bits of the 7 rows around the row, from 3 cells left of the
    // first node: bit 3n + j of w[k] is the cell (x + 3n - 3 + j, y - 3 + k)
    // (at most two words of at most two bands; the next word always there).
    const int x0 = x - 3, shift = x0 & 63;
    const size_t words = size_t(m_roomWords), w0 = size_t(x0 >> 6);
    FillRoomAround(y, x0, lastX + 3);
    // Node n's 7 x 7 room bits (WorkOutSteps's a[k]) in lane n % 8 of half
    // n / 8: bit 3n + j of w is the cell (x + 3n - 3 + j, y - 3 + k). The
    // lanes of nodes 0 to 3 take the 16 bits from bit 0 of w, those of 4 to
    // 7 from bit 12 (8 to 11 from bit 24, 12 to 15 from bit 36), and a
    // product moves each lane's 7 bits to its top (the lanes' own shifts).
    typedef uint16_t U16x8 __attribute__((vector_size(16)));
    const U16x8 toTop = {512, 64, 8, 1, 512, 64, 8, 1};
    U16x8 a[2][7];
    for (int k = 0; k < 7; ++k) {
        const int row = y - 3 + k;
        const uint64_t* bits =
            &m_roomBits[(size_t(row >> kBandShift) * words + w0) * kBand + size_t(row & (kBand - 1))];
        const uint64_t w = (bits[0] >> shift) | ((bits[kBand] << 1) << (63 - shift));
        for (int half = 0; half < count / 8; ++half) {
            const uint16_t lo = uint16_t(w >> (24 * half)), hi = uint16_t(w >> (24 * half + 12));
            a[half][k] = (U16x8{lo, lo, lo, lo, hi, hi, hi, hi} * toTop) >> 9;
        }
    }
    // WorkOutSteps's masks, lane by lane.
    const U16x8 one = U16x8{} + 1;
    for (int half = 0; half < count / 8; ++half) {
        const U16x8* b = a[half];
        const U16x8 room = (b[0] & one) | (b[3] & one) << 1 | (b[6] & one) << 2 | (b[6] >> 3 & one) << 3 |
                           (b[6] >> 6 & one) << 4 | (b[3] >> 6 & one) << 5 | (b[0] >> 6 & one) << 6 |
                           (b[0] >> 3 & one) << 7;
        U16x8 pass = (b[2] >> 2 & b[1] >> 1 & one) | (b[3] >> 2 & b[3] >> 1 & one) << 1 |
                     (b[4] >> 2 & b[5] >> 1 & one) << 2 | (b[4] >> 3 & b[5] >> 3 & one) << 3 |
                     (b[4] >> 4 & b[5] >> 5 & one) << 4 | (b[3] >> 4 & b[3] >> 5 & one) << 5 |
                     (b[2] >> 4 & b[1] >> 5 & one) << 6 | (b[2] >> 3 & b[1] >> 3 & one) << 7;
        if (r >= 1) pass |= 0xAA;
        const U16x8 masks = room << 8 | (room & pass);
        std::memcpy(m_stepMasks + first + 8 * half, &masks, sizeof masks);
    }
    return true;
}

void CPathFinder::ForgetSteps(SMapSet& set, int r, const SCellRect& changed) {
    // A node's masks read the room of the cells up to 3 away, and a cell's
    // room the grid's cells up to r away.
    const int reach = r + 3;
    const int x0 = std::max(changed.x0 - reach, 0), x1 = std::min(changed.x1 + reach, m_width);
    const int y0 = std::max(changed.y0 - reach, 0), y1 = std::min(changed.y1 + reach, m_height);
    // Only those masks go, not their blocks: a burst of small changes
    // leaves the masks of the cells beside them.
    for (int lattice = 0; lattice < 9; ++lattice) {
        const uint32_t* stamp = set.stamp[lattice].data();
        uint16_t* masks = set.masks[lattice].data();
        if (!stamp) continue;
        const int lx = lattice % 3, ly = lattice / 3, width = (m_width - lx + 2) / 3;
        // The lattice's columns and rows in [x0, x1) x [y0, y1).
        const int c0 = (std::max(x0, lx) - lx + 2) / 3, c1 = (x1 - lx + 2) / 3;
        const int r0 = (std::max(y0, ly) - ly + 2) / 3, r1 = (y1 - ly + 2) / 3;
        for (int row = r0; row < r1 && c0 < c1; ++row) {
            const size_t first = size_t(row) * size_t(width) + size_t(c0), last = first + size_t(c1 - c0 - 1);
            for (size_t cell = first; cell <= last; ++cell)
                if (stamp[cell >> 6] == set.gen) masks[cell] = kNoSteps;
        }
    }
}

void CPathFinder::MarkBlocked() {
    for (const uint64_t entry : m_blockLog)
        for (uint32_t bits = uint32_t(entry >> 32); bits; bits &= bits - 1) {
            SSlot& slot = m_slot[uint32_t(int64_t(uint32_t(entry)) + m_stepOffset[__builtin_ctz(bits)])];
            if (slot.mark == m_stamp || slot.mark == m_stamp + 1) continue;
            slot.mark = uint16_t(m_stamp + 1);
            ++m_blockedCount;
        }
    m_blockLog.clear();
}

template <bool kCosts>
void CPathFinder::Expand(uint32_t lattice0, int x, int y) {
    const SSlot& self = m_slot[lattice0];
    if (!m_stepMasks || m_marking || (self.from == kNoParent && !m_startFree)) {
        ExpandMarking<kCosts>(lattice0, x, y);
        return;
    }
    const uint32_t masks = Steps(lattice0, x, y);
    if (m_logBlocked)
        if (const uint32_t blocked = Inside(x, y) & ~(masks >> 8))
            m_blockLog.push_back(uint64_t(blocked) << 32 | lattice0);
    const int32_t g = self.g;
    const uint32_t stamp = m_stamp;
    // The open steps in the order of kSteps, as the marking expansion takes them.
    for (uint32_t open = masks & 0xFF; open; open &= open - 1) {
        const int i = __builtin_ctz(open);
        const SStep& s = kSteps[i];
        const uint32_t lattice = uint32_t(int64_t(lattice0) + m_stepOffset[i]);
        SSlot& slot = m_slot[lattice];
        const int32_t cost =
            g + (s.dx && s.dy ? kDiagonal : kStraight) + (kCosts ? 3 * Penalty(x + s.dx, y + s.dy) : 0);
        if (slot.mark != stamp) {
            // A new node's expansion reads the slots a step on beyond it
            // (often the next expansion: they are asked for now).
            const uint32_t beyond = uint32_t(int64_t(lattice) + m_stepOffset[i]);
            if (beyond < m_slotCount) __builtin_prefetch(&m_slot[beyond]);
            slot.mark = uint16_t(stamp);
            slot.g = cost;
            slot.from = uint8_t(i);
            HeapPush(Key(cost, Heuristic(x + s.dx, y + s.dy), lattice));
        } else if (cost < slot.g) {
            slot.g = cost;
            slot.from = uint8_t(i);
            if (const uint32_t place = m_place[lattice])
                HeapUp(place, Key(cost, KeyH(m_heap[place]), lattice));
            else
                HeapPush(Key(cost, Heuristic(x + s.dx, y + s.dy), lattice));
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
    m_latticeRecip = ((uint64_t(1) << 32) + uint64_t(m_latticeWidth) - 1) / uint64_t(m_latticeWidth);
    for (int i = 0; i < 8; ++i) m_stepOffset[i] = kSteps[i].dx / 3 + kSteps[i].dy / 3 * m_latticeWidth;
    PrepareHeuristic();

    // The clearance's set of what the finder keeps of the map (made the
    // grid's as it stands by CheckRoom, before the search reads it).
    m_marking = false;
    m_searchChanges = m_grid->FreeChanges();
    m_set = &m_sets[std::min(r, kStepClearances)];
    SMapSet& set = *m_set;
    if (set.room.empty()) {
        set.room.assign(size_t(m_roomWords) * size_t((m_height + kBand - 1) / kBand) * kBand, 0);
        set.roomStamp.assign(size_t(m_roomWords) * size_t((m_height + kBand - 1) / kBand), 0);
    }
    m_roomBits = set.room.data();
    m_roomStamp = set.roomStamp.data();
    m_stepMasks = nullptr;
    m_stepStamp = nullptr;
    if (r < kStepClearances) {
        const int lattice = m_latticeY * 3 + m_latticeX;
        if (set.masks[lattice].size() != m_slotCount + 64) {
            set.masks[lattice].assign(m_slotCount + 64, kNoSteps);
            set.stamp[lattice].assign((m_slotCount + 63) / 64, 0);
        }
        m_stepMasks = set.masks[lattice].data();
        m_stepStamp = set.stamp[lattice].data();
    }

    const uint32_t start = uint32_t(Lattice(m_startX, m_startY));
    m_slot[start] = {uint16_t(m_stamp), kNoParent, 0};
    m_bestH = Heuristic(m_startX, m_startY);
    HeapPush(Key(0, m_bestH, start));
    m_bestCell = m_resultCell = start;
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
    m_way.assign(a.way.rbegin(), a.way.rend());
    for (size_t i = 0; i < m_way.size(); ++i) {
        SPathNode& n = m_way[i];
        n.parent = i + 1 < m_way.size() ? &m_way[i + 1] : nullptr;
        uint8_t from = kNoParent;
        for (uint8_t step = 0; step < 8 && n.parent; ++step)
            if (n.x - n.parent->x == kSteps[step].dx && n.y - n.parent->y == kSteps[step].dy) from = step;
        m_slot[n.lattice] = {uint16_t(m_stamp), from, n.g};
        m_place[n.lattice] = 0;
    }
    m_best = m_result = m_way.empty() ? nullptr : m_way.data();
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
        // A slice as long as the lattice has nodes ends the search: each
        // node is expanded once at most (the heuristic is consistent, and
        // penalties only add to a step), so it never pauses, and the blocked
        // steps it meets are kept for no later slice.
        m_logBlocked = slice < m_slotCount;
    }
    // The grid may have changed since the last slice: the search goes on by
    // marking, with every cell it found blocked marked.
    CheckRoom();
    if (!m_marking && m_grid->FreeChanges() != m_searchChanges) {
        MarkBlocked();
        m_marking = true;
    }
    // The search ends (one that ends in its first slice is remembered),
    // its nodes written out for the caller: the node it gave before (or the
    // start) when it found no way, with the way to it as it stands now.
    auto end = [&](EResult result) {
        m_running = false;
        m_result = WriteWay(m_resultCell, m_way);
        m_best = m_bestCell == m_resultCell ? m_result : WriteWay(m_bestCell, m_bestWay);
        return first ? Remember(result, startX, startY, goalX, goalY, slice) : result;
    };
    for (uint32_t done = 1;; ++done) {
        if (m_heapCount == 0) return end(kExhausted);
        const uint64_t top = HeapPop();
        const uint32_t cell = uint32_t(top & kCellMask);
        // The next node to expand is mostly the heap's top now: its masks
        // (or the tiles of room they are worked out from) and its
        // neighbours' slots are read while this one expands.
        if (m_heapCount && m_stepMasks) {
            const uint32_t next = uint32_t(m_heap[1] & kCellMask), w = uint32_t(m_latticeWidth);
            __builtin_prefetch(&m_stepMasks[next]);
            // Its neighbours' slots, where the lattice has them (a node of
            // the first or last row has none on one side).
            if (next > w && next + w + 1 < m_slotCount) {
                const SSlot* around = &m_slot[next];
                __builtin_prefetch(around - w - 1);
                __builtin_prefetch(around - w + 1);
                __builtin_prefetch(around - 1);
                __builtin_prefetch(around + 1);
                __builtin_prefetch(around + w - 1);
                __builtin_prefetch(around + w + 1);
            }
            int nx, ny;
            CellOf(next, nx, ny);
            if (nx >= 3 && ny >= 3 && ny + 3 < m_height) {
                const size_t w = size_t(nx - 3) >> 6, words = size_t(m_roomWords);
                __builtin_prefetch(&m_roomBits[(size_t((ny - 3) >> kBandShift) * words + w) * kBand]);
                __builtin_prefetch(&m_roomBits[(size_t((ny + 3) >> kBandShift) * words + w) * kBand]);
            }
        }
        const int32_t h = KeyH(top);
        if (h < m_bestH) {
            m_bestCell = cell;
            m_bestH = h;
        }
        int x, y;
        CellOf(cell, x, y);
        if (Arrived(x, y)) {
            m_bestCell = m_resultCell = cell;
            return end(kArrived);
        }
        if (m_costBytes)
            Expand<true>(cell, x, y);
        else
            Expand<false>(cell, x, y);
        ++m_expansions;
        if (m_flood == kFloodWaiting && m_expansions >= m_floodAfter && !StartFlood()) return end(kExhausted);
        // One flood cell for every second expansion: a cell costs less than
        // an expansion, and a flood that has to run long is soon capped.
        if (m_flood == kFloodRunning && (m_expansions & 1) == 0 && !FloodStep()) return end(kExhausted);
        // (A search that keeps no log does not pause: its slice is as long
        // as the lattice has nodes.)
        if (done >= slice && m_logBlocked) {
            m_resultCell = m_bestCell;
            m_result = m_best = WriteWay(m_bestCell, m_way);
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
    // A step runs between expansions, which leave the flood's cells out of
    // the caches: a cell a few places on in the queue is asked for now
    // (its slot, its masks, its neighbours' marks), so that it is there
    // when its step comes.
    if (m_floodHead + kFloodAhead < m_floodQueue.size()) {
        const uint32_t ahead = m_floodQueue[m_floodHead + kFloodAhead], w = uint32_t(m_latticeWidth);
        __builtin_prefetch(&m_slot[ahead]);
        if (m_stepMasks) __builtin_prefetch(&m_stepMasks[ahead]);
        for (const uint32_t row : {ahead - w, ahead, ahead + w})
            if (row < m_floodMark.size()) __builtin_prefetch(&m_floodMark[row]);
    }
    ++m_floodDone;
    // The flood holds every node from which the goal can be reached (and
    // more). Meeting a node the search has reached means there is nothing to
    // prove: the search goes on alone.
    if (HasNode(cell)) {
        m_flood = kFloodOff;
        return true;
    }
    int x, y;
    CellOf(cell, x, y);
    // Steps are symmetric between free squares, so the flood can step back
    // along every step the search could take forward; it checks only where
    // it lands, which lets it take more steps, never fewer. Where it lands
    // has room only inside the grid less the clearance, which the steps'
    // masks say while the grid stands as they were worked out.
    uint32_t room = 0;
    if (m_stepMasks && !m_marking) {
        room = Steps(cell, x, y) >> 8;
    } else {
        for (int i = 0; i < 8; ++i)
            if (m_grid->Contains(x + kSteps[i].dx, y + kSteps[i].dy) &&
                Room(x + kSteps[i].dx, y + kSteps[i].dy))
                room |= 1u << i;
    }
    for (; room; room &= room - 1) {
        const uint32_t next = uint32_t(int64_t(cell) + m_stepOffset[__builtin_ctz(room)]);
        if (m_floodMark[next] == m_floodGen) continue;
        m_floodMark[next] = m_floodGen;
        m_floodQueue.push_back(next);
    }
    if (m_floodDone >= kFloodCap) m_flood = kFloodOff;
    return true;
}
