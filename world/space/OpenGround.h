// The open ground of the path grid: where a unit of a given clearance can
// drive and where that leads. A cell has room for a clearance r when the
// square of side 2r + 1 around it lies on free cells, kept off the grid's
// edges as the way search keeps its nodes; cells with room that touch (the
// eight around each) form stretches of ground, and the largest stretch is
// the open ground, where the map's ways run. A place off it (in a pocket
// between buildings and the map's edge, walled in) has no way to the rest
// of the map, whatever way a unit there asks for.
//
// A building that is not there yet is asked about as a rectangle of taken
// cells: whether the places that are on the open ground now stay on it with
// the rectangle taken as well (a building put up there walls in none of
// them).
//
// Everything here follows from the path grid's free cells alone, the same on
// every machine: the labels are a cache, made again when the free cells
// change, never saved or sent.
#pragma once

#include <cstdint>
#include <vector>

class CPathGrid;

// A rectangle of fine cells, [x0, x1) x [y0, y1).
struct SCellRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const SCellRect& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

class COpenGround {
public:
    // The cells the way search keeps between the grid's edge and a node's
    // square (its nodes stand r + 4 cells or more from the edge).
    static constexpr int kEdge = 4;
    // How far from a cell without room a unit's way sets out, at most (the
    // way search's reach for it).
    static constexpr int kStartReach = 24;

    // Whether the cell has room for the clearance and lies on the open
    // ground; with taken, with the rectangle's cells taken as well.
    bool Open(const CPathGrid& grid, int clearance, int cx, int cy, const SCellRect* taken = nullptr);
    // The same for a unit standing at the cell: where it has no room, the
    // cell its way sets out from (the nearest with room within reach, ring by
    // ring, as the way search finds it) is asked.
    bool OpenFrom(const CPathGrid& grid, int clearance, int cx, int cy, const SCellRect* taken = nullptr,
                  int reach = kStartReach);
    // The room of the cell: the largest clearance whose square around it
    // lies on free cells off the edge (-1: the cell itself is taken or
    // outside).
    int Room(const CPathGrid& grid, int cx, int cy);

private:
    struct SLabels {
        int clearance = 0;
        bool hasTaken = false;
        SCellRect taken;
        uint32_t freeChanges = 0;
        uint32_t used = 0;
        int32_t open = -1;           // the open ground's label
        std::vector<int32_t> label;  // per cell, -1 without room
    };
    void MakeRoom(const CPathGrid& grid);
    bool HasRoom(int clearance, int cx, int cy, const SCellRect* taken) const;
    const SLabels& Labels(const CPathGrid& grid, int clearance, const SCellRect* taken);

    const CPathGrid* m_grid = nullptr;
    uint32_t m_freeChanges = 0;
    int m_width = 0, m_height = 0;
    std::vector<uint16_t> m_room;   // per cell: its room + 1 (0: no room at all)
    std::vector<SLabels> m_labels;  // the last few asked for
    uint32_t m_uses = 0;
};
