#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <algorithm>

#include "world/space/OpenGround.h"
#include "world/space/PathGrid.h"

namespace {

// The labellings kept (one per clearance asked about, and the rectangles
// the build cursor asks about).
constexpr size_t kKeptLabels = 8;

bool InTaken(const SCellRect& r, int clearance, int cx, int cy) {
    return cx >= r.x0 - clearance && cx <= r.x1 - 1 + clearance && cy >= r.y0 - clearance &&
           cy <= r.y1 - 1 + clearance;
}

}  // namespace

// The room of every cell: its chessboard distance to the nearest taken cell
// (a cell within kEdge of the grid's edge counts as taken), less one. Two
// passes, each over the neighbours already done.
void COpenGround::MakeRoom(const CPathGrid& grid) {
    if (m_grid == &grid && m_freeChanges == grid.FreeChanges() && m_width == grid.Width() &&
        m_height == grid.Height())
        return;
    m_grid = &grid;
    m_freeChanges = grid.FreeChanges();
    m_width = grid.Width();
    m_height = grid.Height();
    m_labels.clear();
    const int w = m_width, h = m_height;
    m_room.assign(size_t(w) * size_t(h), 0);
    constexpr uint16_t kFar = 0xFFFF;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool taken =
                x < kEdge || y < kEdge || x >= w - kEdge || y >= h - kEdge || !grid.IsFree(x, y);
            m_room[size_t(y) * size_t(w) + size_t(x)] = taken ? 0 : kFar;
        }
    auto at = [&](int x, int y) -> uint16_t& { return m_room[size_t(y) * size_t(w) + size_t(x)]; };
    for (int y = kEdge; y < h - kEdge; ++y)
        for (int x = kEdge; x < w - kEdge; ++x) {
            uint16_t& d = at(x, y);
            if (!d) continue;
            d = uint16_t(std::min<int>(
                d, std::min({at(x - 1, y), at(x - 1, y - 1), at(x, y - 1), at(x + 1, y - 1)}) + 1));
        }
    for (int y = h - kEdge - 1; y >= kEdge; --y)
        for (int x = w - kEdge - 1; x >= kEdge; --x) {
            uint16_t& d = at(x, y);
            if (!d) continue;
            d = uint16_t(std::min<int>(
                d, std::min({at(x + 1, y), at(x + 1, y + 1), at(x, y + 1), at(x - 1, y + 1)}) + 1));
        }
}

int COpenGround::Room(const CPathGrid& grid, int cx, int cy) {
    MakeRoom(grid);
    if (cx < 0 || cy < 0 || cx >= m_width || cy >= m_height) return -1;
    return int(m_room[size_t(cy) * size_t(m_width) + size_t(cx)]) - 1;
}

bool COpenGround::HasRoom(int clearance, int cx, int cy, const SCellRect* taken) const {
    if (cx < 0 || cy < 0 || cx >= m_width || cy >= m_height) return false;
    if (int(m_room[size_t(cy) * size_t(m_width) + size_t(cx)]) - 1 < clearance) return false;
    return !taken || !InTaken(*taken, clearance, cx, cy);
}

// The stretches of ground with room for the clearance (the cells with room,
// each joined to the eight around it), labelled in the order of their first
// cell row by row; the open ground is the largest (the first of two alike).
const COpenGround::SLabels& COpenGround::Labels(const CPathGrid& grid, int clearance,
                                                const SCellRect* taken) {
    MakeRoom(grid);
    ++m_uses;
    for (SLabels& l : m_labels)
        if (l.clearance == clearance && l.hasTaken == (taken != nullptr) && (!taken || l.taken == *taken)) {
            l.used = m_uses;
            return l;
        }
    if (m_labels.size() >= kKeptLabels)
        m_labels.erase(std::min_element(m_labels.begin(), m_labels.end(),
                                        [](const SLabels& a, const SLabels& b) { return a.used < b.used; }));
    m_labels.emplace_back();
    SLabels& l = m_labels.back();
    l.clearance = clearance;
    l.hasTaken = taken != nullptr;
    if (taken) l.taken = *taken;
    l.used = m_uses;
    const int w = m_width, h = m_height;
    l.label.assign(size_t(w) * size_t(h), -1);
    std::vector<uint32_t> queue;
    int32_t next = 0;
    size_t largest = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            if (l.label[i] >= 0 || !HasRoom(clearance, x, y, taken)) continue;
            const int32_t id = next++;
            queue.clear();
            queue.push_back(uint32_t(i));
            l.label[i] = id;
            for (size_t at = 0; at < queue.size(); ++at) {
                const int qx = int(queue[at] % uint32_t(w)), qy = int(queue[at] / uint32_t(w));
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = qx + dx, ny = qy + dy;
                        if (!HasRoom(clearance, nx, ny, taken)) continue;
                        const size_t n = size_t(ny) * size_t(w) + size_t(nx);
                        if (l.label[n] >= 0) continue;
                        l.label[n] = id;
                        queue.push_back(uint32_t(n));
                    }
            }
            if (queue.size() > largest) {
                largest = queue.size();
                l.open = id;
            }
        }
    return l;
}

bool COpenGround::Open(const CPathGrid& grid, int clearance, int cx, int cy, const SCellRect* taken) {
    const SLabels& l = Labels(grid, clearance, taken);
    if (cx < 0 || cy < 0 || cx >= m_width || cy >= m_height) return false;
    const int32_t id = l.label[size_t(cy) * size_t(m_width) + size_t(cx)];
    return id >= 0 && id == l.open;
}

bool COpenGround::OpenFrom(const CPathGrid& grid, int clearance, int cx, int cy, const SCellRect* taken,
                           int reach) {
    MakeRoom(grid);
    if (!HasRoom(clearance, cx, cy, taken)) {
        // The nearest cell with room, ring by ring, on each ring the cells
        // across from it first (the way search's order).
        bool found = false;
        for (int ring = 1; ring <= reach && !found; ++ring)
            for (int k = 0; k <= 2 * ring && !found; ++k) {
                const int i = (k & 1) ? -(k + 1) / 2 : k / 2;
                const int cells[4][2] = {
                    {cx + i, cy - ring}, {cx + i, cy + ring}, {cx - ring, cy + i}, {cx + ring, cy + i}};
                for (const auto& c : cells)
                    if (HasRoom(clearance, c[0], c[1], taken)) {
                        cx = c[0];
                        cy = c[1];
                        found = true;
                        break;
                    }
            }
        if (!found) return false;
    }
    return Open(grid, clearance, cx, cy, taken);
}
