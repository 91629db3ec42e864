/*
 * Keeps a sight grid: each cell has a state byte (0 never seen, 128 explored, up to 255 seen), a
 * watcher count raised and lowered by stamped discs, and a paint value mirrored to an optional
 * painter. StampDisc changes counts and marks the touched row ranges in a two-level bitset.
 * Rebuild then steps only the marked cells, or every cell after Init, Reset or a load, and keeps
 * marked only those still changing. With fog of war off, one pass finishes the map. Init must run
 * before any stamp, and painter output is bracketed by BeginPaint and EndPaint within each Rebuild
 * or PaintRadar.
 */
#include "core/Determinism.h"

#include "world/sight/CellMap.h"

#include <algorithm>

// m_chord[r][i] is the rounded half chord of a circle of radius r at row offset i: for r=5, i=3 it
// is sqrt(16)=4. Entries with i>r are 0.
CCellMap::CCellMap() {
    for (int r = 0; r < 64; ++r)
        for (int i = 0; i < 64; ++i)
            m_chord[r][i] = i <= r ? Math_RoundToInt(Math_Sqrt(float(r * r - i * i))) : 0;
}

void CCellMap::Init(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool fogOfWar) {
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    // Rows run from y1 down to y2, so y1=10 and y2=-20 give 30 rows. The 64-bit difference cannot
    // overflow, and an inverted box yields no cells.
    int64_t w = int64_t(x2) - x1, h = int64_t(y1) - y2;
    m_width = w > 0 ? int(w) : 0;
    m_height = h > 0 ? int(h) : 0;
    m_fogOfWar = fogOfWar;
    SMapCell cell;
    cell.state = fogOfWar ? 0 : 255;
    m_cells.assign(size_t(m_width) * size_t(m_height), cell);
    m_finished = 0;
    // m_active holds one bit per cell and m_activeWords one bit per m_active word, so 100 cells
    // need two words and one summary word.
    m_active.assign((m_cells.size() + 63) / 64, 0);
    m_activeWords.assign((m_active.size() + 63) / 64, 0);
    m_wholePass = true;
    m_written = false;
}

void CCellMap::Free() {
    m_cells.clear();
    m_cells.shrink_to_fit();
    m_active.clear();
    m_active.shrink_to_fit();
    m_activeWords.clear();
    m_activeWords.shrink_to_fit();
    m_width = m_height = 0;
    m_wholePass = true;
    m_written = false;
}

// Lifts the fog: every cell is seen with no watchers, and the Rebuild that follows finishes the
// map because fog is now off.
void CCellMap::Reset() {
    m_fogOfWar = false;
    for (SMapCell& c : m_cells) {
        c.state = 255;
        c.count = 0;
    }
    m_finished = 0;
    m_wholePass = true;
    Rebuild();
}

void CCellMap::Paint(size_t i, uint8_t paint) {
    m_cells[i].paint = paint;
    if (!m_painter) return;
    if (!m_painting) {
        if (!m_painter->BeginPaint()) return;
        m_painting = true;
    }
    // The painter works at twice the cell scale: in a 64-wide map, cell 130 paints at (4, 4).
    m_painter->PaintBlock(int(2 * (i % size_t(m_width))), int(2 * (i / size_t(m_width))), paint);
}

void CCellMap::SetLoadedCell(size_t i, uint8_t state, uint8_t paint) {
    if (i >= m_cells.size()) return;
    m_cells[i].state = state;
    m_cells[i].paint = paint;
    m_cells[i].count = 0;
    m_wholePass = true;
}

bool CCellMap::Step(size_t i) {
    SMapCell& c = m_cells[i];
    // Each watcher adds 15 per step, up to 255. An unwatched seen cell fades by 5 but never below
    // 128, so explored stays explored and a never-seen 0 stays 0.
    if (c.count)
        c.state = uint8_t(std::min(255, int(c.state) + 15 * int(c.count)));
    else if (c.state >= 129)
        c.state = uint8_t(std::max(128, int(c.state) - 5));
    if (m_painter) {
        if (c.state >= 150) {
            if (c.paint != CCellMapPainter::kPaintVisible) Paint(i, CCellMapPainter::kPaintVisible);
        } else if (c.state >= 128 && c.paint != CCellMapPainter::kPaintExplored) {
            Paint(i, CCellMapPainter::kPaintExplored);
        }
    }
    // What the next tick does to the cell unless a disc is stamped on it
    // (which marks it again): a watched cell brightens until 255, an
    // unwatched one fades until 128. With a radar its paint now matches its
    // state; without one the paint waits for a radar, whose coming walks the
    // whole map once.
    return c.count ? c.state < 255 : c.state > 128;
}

void CCellMap::ClearMarks() {
    std::fill(m_active.begin(), m_active.end(), 0);
    std::fill(m_activeWords.begin(), m_activeWords.end(), 0);
}

void CCellMap::MarkRange(size_t first, size_t last) {
    // Sets bits first through last inclusive, even across words: 60..70 sets bits 60-63 of word 0
    // and 0-6 of word 1, plus each word's summary bit.
    size_t w0 = first / 64, w1 = last / 64;
    for (size_t w = w0; w <= w1; ++w) {
        uint64_t bits = ~uint64_t(0);
        if (w == w0) bits &= ~uint64_t(0) << (first % 64);
        if (w == w1) bits &= ~uint64_t(0) >> (63 - last % 64);
        m_active[w] |= bits;
        m_activeWords[w / 64] |= uint64_t(1) << (w % 64);
    }
}

void CCellMap::Rebuild() {
    if (m_finished) return;
    // A whole pass clears all marks and re-marks only the cells that will still change.
    if (m_wholePass || m_written || m_paintedBy != m_painter) {
        ClearMarks();
        for (size_t i = 0; i < m_cells.size(); ++i)
            if (Step(i)) MarkRange(i, i);
        m_wholePass = false;
    } else {
        for (size_t s = 0; s < m_activeWords.size(); ++s) {
            uint64_t words = m_activeWords[s];
            while (words) {
                const size_t w = s * 64 + size_t(__builtin_ctzll(words));
                words &= words - 1;
                uint64_t bits = m_active[w], keep = 0;
                // A full word is stepped straight through rather than by peeling bits.
                if (bits == ~uint64_t(0)) {  // inside a stamped row: cell by cell
                    for (int b = 0; b < 64; ++b)
                        if (Step(w * 64 + size_t(b))) keep |= uint64_t(1) << b;
                } else {
                    while (bits) {
                        const int b = __builtin_ctzll(bits);
                        bits &= bits - 1;
                        if (Step(w * 64 + size_t(b))) keep |= uint64_t(1) << b;
                    }
                }
                // Cells that stopped changing lose their bit, and an emptied word loses its
                // summary bit, so later passes skip it.
                m_active[w] = keep;
                if (!keep) m_activeWords[s] &= ~(uint64_t(1) << (w % 64));
            }
        }
    }
    m_paintedBy = m_painter;
    if (m_painting) {
        m_painter->EndPaint();
        m_painting = false;
    }
    // Without fog nothing changes after one pass, so later calls return at once until Init or
    // Reset clears m_finished.
    if (!m_fogOfWar) m_finished = 1;
}

void CCellMap::PaintRadar() {
    if (!m_painter) return;
    for (size_t i = 0; i < m_cells.size(); ++i) {
        uint8_t s = m_cells[i].state;
        if (s >= 150)
            Paint(i, CCellMapPainter::kPaintVisible);
        else if (s >= 128)
            Paint(i, CCellMapPainter::kPaintExplored);
    }
    if (m_painting) {
        m_painter->EndPaint();
        m_painting = false;
    }
}

void CCellMap::CellOf(float x, float z, int& cx, int& cy) const {
    cx = Math_RoundToInt(x - float(m_x1));
    // With m_y2=-20, z=-5 maps to row 25.
    cy = Math_RoundToInt(-(float(m_y2) + z));
}

int CCellMap::FogLevel(float x, float z, float radius) const {
    int level = 0;
    // Scans a square reaching 0.8 past the radius in unit steps and skips off-map cells. It
    // returns 2 at the first seen cell, otherwise 1 if any cell was explored.
    for (float px = x - radius - 0.8f; px < x + radius + 0.8f; px += 1.0f)
        for (float pz = z - radius - 0.8f; pz < z + radius + 0.8f; pz += 1.0f) {
            int cx, cy;
            CellOf(px, pz, cx, cy);
            const SMapCell* cell = At(cx, cy);
            if (!cell) continue;
            if (cell->state > 128) return 2;
            if (cell->state == 128) level = 1;
        }
    return level;
}

int32_t CCellMap::HalfChord(int r, int i) const {
    if (r < 0 || r > 63 || i < 0 || i > 63) return 0;
    return m_chord[r][i];
}

void CCellMap::StampDisc(int cx, int cy, int radius, int delta) {
    radius = std::min(radius, kMaxSightRadius);
    if (radius <= 0 || delta == 0 || m_cells.empty()) return;
    // A disc lying wholly off the map changes nothing.
    if (cx <= -radius || cy <= -radius || cx >= m_width + radius || cy >= m_height + radius) return;
    // Each row spans cx±(w-1), so the disc stays strictly inside the radius: for radius 3 and
    // dy=0, w=3 covers cx-2..cx+2.
    for (int dy = 1 - radius; dy <= radius - 1; ++dy) {
        int y = cy + dy;
        if (y < 0 || y >= m_height) continue;
        int w = m_chord[radius][dy < 0 ? -dy : dy];
        int x0 = std::max(cx + 1 - w, 0), x1 = std::min(cx + w - 1, m_width - 1);
        if (x0 > x1) continue;
        for (int x = x0; x <= x1; ++x) {
            SMapCell& c = m_cells[Index(x, y)];
            // Counts saturate at 0 and 65535, so a negative removal stamp undoes its matching add
            // only when neither was clamped.
            c.count = uint16_t(std::clamp(int(c.count) + delta, 0, 0xFFFF));
        }
        // Marking the row makes the next Rebuild step these cells even though only their counts
        // changed.
        MarkRange(Index(x0, y), Index(x1, y));
    }
}
