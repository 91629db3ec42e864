// The cell map: one cell per map unit carrying the fog of war. Each cell has
// a visibility state (0 unexplored, 128 explored but not watched, up to 255
// watched), what the radar last painted there, and how many of the local
// side's units watch it. Units stamp discs of observers into it as they move
// (their sight); once per logic tick the states follow the observer counts.
//
// The map is the local player's view: it is never part of a unit's sync
// image, although saved games keep it.
#pragma once

#include <cstdint>
#include <vector>

#include "world/WorldView.h"  // CCellMapPainter

struct SMapCell {
    uint8_t state = 255;  // visibility
    uint8_t paint = 0;    // 0 none, 1 visible, 2 explored
    uint16_t count = 0;   // observers
};

class CCellMap {
public:
    static constexpr int kMaxSightRadius = 63;

    CCellMap();

    // Sizes the map for the rectangle (width = x2 - x1, height = y1 - y2):
    // paints and counts 0, states 0 with fog of war, else 255; not finished.
    void Init(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool fogOfWar);
    void Free();
    // Fog of war off: every state 255, counts 0, then one rebuild.
    void Reset();
    // One tick: observed cells brighten by 15 per observer, unobserved ones
    // fade by 5 towards 128; the radar follows. Without fog of war the pass
    // runs once and the map is finished. The tick visits only the cells that
    // can change (brightening, fading, or stamped since the last tick); the
    // rest stand still, so the result is that of a walk over every cell.
    void Rebuild();
    // Repaints every explored cell (a new radar).
    void PaintRadar();

    // The cell of a world point: cx = round(x - x1), cy = round(-(y2 + z)).
    void CellOf(float x, float z, int& cx, int& cy) const;
    bool Contains(int cx, int cy) const { return cx >= 0 && cy >= 0 && cx < m_width && cy < m_height; }
    // The writable cells: whoever holds them may change any cell, so from
    // then on until the next Init every tick walks the whole map.
    SMapCell* At(int cx, int cy) {
        m_written = true;
        return Contains(cx, cy) ? &m_cells[Index(cx, cy)] : nullptr;
    }
    const SMapCell* At(int cx, int cy) const { return Contains(cx, cy) ? &m_cells[Index(cx, cy)] : nullptr; }

    // Adds (delta 1) or removes (delta -1) one observer on every cell of the
    // disc of the radius around (cx, cy) that lies inside the map: rows dy =
    // 1 - R .. R - 1, columns dx = 1 - w .. w - 1 with w = HalfChord(R, |dy|).
    // R is at most 63; nothing for R of 0 or less. Counts stay within 0 ..
    // 65535.
    void StampDisc(int cx, int cy, int radius, int delta);
    // The fog over a point: 2 where a cell within the radius (and 0.8 more)
    // is watched, 1 where one is only explored, 0 where all are unexplored
    // (or outside the map). Explored is what the radar shows as explored: a
    // cell that has faded to 128. A cell seen for a moment only (the edge of
    // a passing unit's sight) rose by less and stays below 128 for good: the
    // radar leaves it black and the cursor calls it unknown, and so do the
    // view and the radar's dots.
    int FogLevel(float x, float z, float radius) const;
    // round(sqrt(r^2 - i^2)) for 0 <= i <= r < 64; 0 elsewhere.
    int32_t HalfChord(int r, int i) const;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int CellCount() const { return int(m_cells.size()); }
    std::vector<SMapCell>& Cells() {
        m_written = true;
        return m_cells;
    }
    const std::vector<SMapCell>& Cells() const { return m_cells; }
    // A loaded map's cell i: its state and paint, no observers.
    void SetLoadedCell(size_t i, uint8_t state, uint8_t paint);

    bool m_fogOfWar = true;  // the game's fog-of-war switch (on until a game or a reset turns it off)
    uint8_t m_finished = 0;
    CCellMapPainter* m_painter = nullptr;

private:
    size_t Index(int cx, int cy) const { return size_t(cy) * size_t(m_width) + size_t(cx); }
    void Paint(size_t i, uint8_t paint);
    // One cell's tick; true when the next tick may change it again.
    bool Step(size_t i);
    void MarkRange(size_t first, size_t last);
    void ClearMarks();

    // The cells a tick visits: one bit a cell, and one bit for each word of
    // those that is not zero (the words are walked in index order, so the
    // radar is painted in the order of a walk over every cell).
    std::vector<uint64_t> m_active;
    std::vector<uint64_t> m_activeWords;
    bool m_wholePass = true;  // the next tick walks every cell (and marks anew)
    bool m_written = false;   // writable cells were handed out: every tick walks every cell
    const CCellMapPainter* m_paintedBy = nullptr;  // the painter of the last tick

    std::vector<SMapCell> m_cells;
    int32_t m_chord[64][64];
    int m_width = 0;
    int m_height = 0;
    int32_t m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;
    bool m_painting = false;
};
