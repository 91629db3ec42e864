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
// every machine: the labels are a cache, never saved or sent. The stretches
// of each clearance are labelled once, and then mended change by change of
// the free cells (the grid keeps the rectangles of its last changes): only
// the cells within the clearance of a change can gain or lose room, cells
// that gain it join the stretches they touch, and a stretch that lost cells
// is searched from the cells round them, all at once a cell each in turn,
// until the searches meet (it holds together) or one ends (the cells it
// found are a stretch of their own). The answers are those of labelling the
// whole map again: the same stretches, the same sizes, the same open ground.
#pragma once

#include <cstdint>
#include <vector>

#include "world/space/PathGrid.h"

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

    // Labels the whole map again at every change of the free cells, as the
    // cache did before it was mended change by change (the benchmarks
    // measure against it; the answers are the same).
    void SetWholeLabelling(bool whole) { m_whole = whole; }

private:
    // The stretches of one clearance: a label per cell (-1 without room),
    // the labels joined as stretches came together (a label's parent; a
    // stretch's label is its own), and each stretch's cells.
    struct SGround {
        int clearance = 0;
        uint32_t freeChanges = 0;
        uint32_t used = 0;
        int32_t open = -1;  // the open ground's stretch
        std::vector<int32_t> label, parent, size;
    };
    // A labelling with a rectangle taken as well, made for the free cells
    // of one count.
    struct SLabels {
        int clearance = 0;
        SCellRect taken;
        uint32_t freeChanges = 0;
        uint32_t used = 0;
        int32_t open = -1;
        std::vector<int32_t> label;
    };
    void Know(const CPathGrid& grid);
    void MakeRoom(const CPathGrid& grid);
    SGround& Ground(const CPathGrid& grid, int clearance);
    void LabelWhole(const CPathGrid& grid, SGround& g);
    void Mend(const CPathGrid& grid, SGround& g);
    void CutOff(SGround& g, int32_t stretch, const std::vector<uint32_t>& seeds);
    void ChooseOpen(SGround& g);
    const SLabels& Labels(const CPathGrid& grid, int clearance, const SCellRect& taken);
    bool HasRoom(const SGround& g, int cx, int cy, const SCellRect* taken) const;

    const CPathGrid* m_grid = nullptr;
    int m_width = 0, m_height = 0;
    bool m_whole = false;
    uint32_t m_roomChanges = 0;
    bool m_roomMade = false;
    std::vector<uint16_t> m_room;    // per cell: its room + 1 (0: no room at all)
    std::vector<SGround> m_grounds;  // the last few clearances asked for
    std::vector<SLabels> m_labels;   // the last few rectangles asked about
    uint32_t m_uses = 0;
    // Scratch of the mending: the changes, the cells that lost and gained
    // room, and the cells a search found (the search's count per cell).
    std::vector<SCellRect> m_changes;
    std::vector<uint32_t> m_lost, m_gained;
    std::vector<uint32_t> m_seen;
    std::vector<int32_t> m_seenBy;
    uint32_t m_search = 0;
};
