/*
 * Answers the reach map's questions. Update keeps the flood it holds when the grid's free-change
 * count, the clearance and the grid size all match and one of the four lattice nodes around the
 * unit's cell was reached. Otherwise it moves a unit with no room to the nearest free cell and
 * floods again. Flood walks the lattice breadth-first, with node indices in a growing vector as
 * its queue. Reached maps a fine cell to its node, and ReachesWithin scans the nodes inside the
 * radius's box.
 */
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <algorithm>
#include <cmath>

#include "world/space/PathGrid.h"
#include "world/space/ReachMap.h"

namespace {

// The path finder's steps: every lattice neighbour.
constexpr int kSteps[8][2] = {{-3, -3}, {-3, 0}, {-3, 3}, {0, 3}, {3, 3}, {3, 0}, {3, -3}, {0, -3}};
// A unit that stands where it has no room sets off from the nearest cell
// with room within this many cells (as its way search does).
constexpr int kStartReach = 24;

}  // namespace

bool CReachMap::Reached(int cx, int cy) const {
    // A cell before the lattice, or not a multiple of 3 from its offset, is never reached; with
    // offset 1, cell 7 is node 2 while cell 8 is off the lattice.
    if (cx < m_latticeX || cy < m_latticeY || (cx - m_latticeX) % 3 || (cy - m_latticeY) % 3) return false;
    const int lx = (cx - m_latticeX) / 3, ly = (cy - m_latticeY) / 3;
    return lx < m_latticeWidth && ly < m_latticeHeight &&
           m_reached[size_t(ly) * size_t(m_latticeWidth) + size_t(lx)];
}

void CReachMap::Update(const CPathGrid& grid, int clearance, float x, float z) {
    int cx = 0, cy = 0;
    grid.ClampedCellOf(x, z, cx, cy);
    if (m_valid && m_grid == &grid && m_freeChanges == grid.FreeChanges() && m_clearance == clearance &&
        m_width == grid.Width() && m_height == grid.Height()) {
        // Still in the region flooded: a node of it within a step.
        const int bx = cx - ((cx - m_latticeX) % 3 + 3) % 3, by = cy - ((cy - m_latticeY) % 3 + 3) % 3;
        for (int dy = 0; dy <= 3; dy += 3)
            for (int dx = 0; dx <= 3; dx += 3)
                if (Reached(bx + dx, by + dy)) return;
    }
    m_grid = &grid;
    m_freeChanges = grid.FreeChanges();
    m_clearance = clearance;
    m_width = grid.Width();
    m_height = grid.Height();
    // No room where it stands: it sets off from the nearest cell with room.
    const int r = clearance;
    // The rings are searched outward, so the first free cell is in the nearest ring found. If no
    // ring up to kStartReach has room, the flood still sets off from the unit's own cell.
    if (!grid.IsSquareFree(r, cx, cy)) {
        bool found = false;
        for (int ring = 1; ring <= kStartReach && !found; ++ring)
            for (int i = -ring; i <= ring && !found; ++i) {
                const int cells[4][2] = {
                    {cx + i, cy - ring}, {cx + i, cy + ring}, {cx - ring, cy + i}, {cx + ring, cy + i}};
                for (const auto& c : cells)
                    if (grid.IsSquareFree(r, c[0], c[1])) {
                        cx = c[0];
                        cy = c[1];
                        found = true;
                        break;
                    }
            }
    }
    Flood(grid, cx, cy);
    m_valid = true;
}

void CReachMap::Flood(const CPathGrid& grid, int cx, int cy) {
    // The lattice is anchored at the start cell, so the start is always a node. A width of 100
    // with offset 1 gives (100 - 1 + 2) / 3 = 33 nodes, cells 1 to 97.
    m_latticeX = cx % 3;
    m_latticeY = cy % 3;
    m_latticeWidth = (m_width - m_latticeX + 2) / 3;
    m_latticeHeight = (m_height - m_latticeY + 2) / 3;
    m_reached.assign(size_t(m_latticeWidth) * size_t(m_latticeHeight), 0);
    std::vector<uint32_t> queue;
    const uint32_t start = uint32_t((cy - m_latticeY) / 3 * m_latticeWidth + (cx - m_latticeX) / 3);
    m_reached[start] = 1;
    queue.push_back(start);
    for (size_t at = 0; at < queue.size(); ++at) {
        const int lx = int(queue[at] % uint32_t(m_latticeWidth)),
                  ly = int(queue[at] / uint32_t(m_latticeWidth));
        const int x = m_latticeX + 3 * lx, y = m_latticeY + 3 * ly;
        for (const auto& s : kSteps) {
            const int nx = x + s[0], ny = y + s[1];
            if (!grid.Contains(nx, ny)) continue;
            // Every step is 0 or ±3 cells, so dividing by 3 moves exactly one node.
            const size_t next = size_t(ly + s[1] / 3) * size_t(m_latticeWidth) + size_t(lx + s[0] / 3);
            if (m_reached[next] || !grid.IsSquareFree(m_clearance, nx, ny)) continue;
            m_reached[next] = 1;
            queue.push_back(uint32_t(next));
        }
    }
}

bool CReachMap::ReachesWithin(const CPathGrid& grid, float x, float z, float radius) const {
    if (!m_valid || m_grid != &grid) return false;
    int cx = 0, cy = 0;
    grid.CellOf(x, z, cx, cy);
    const int cells = int(std::ceil(radius * float(CPathGrid::kCellsPerUnit)));
    const int x0 = cx - cells, y0 = cy - cells;
    // The first lattice node at or after each corner.
    const int fx = x0 + ((m_latticeX - x0) % 3 + 3) % 3, fy = y0 + ((m_latticeY - y0) % 3 + 3) % 3;
    const float r2 = radius * radius;
    for (int ny = fy; ny <= cy + cells; ny += 3)
        for (int nx = fx; nx <= cx + cells; nx += 3) {
            if (!Reached(nx, ny)) continue;
            float px = 0.0f, pz = 0.0f;
            grid.PointOf(nx, ny, px, pz);
            // The test uses the node's world point, not its cell index, against the circle around
            // (x, z).
            if ((px - x) * (px - x) + (pz - z) * (pz - z) <= r2) return true;
        }
    return false;
}
