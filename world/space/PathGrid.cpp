#include "core/Determinism.h"

#include "world/space/PathGrid.h"

#include <algorithm>

void CPathGrid::Init(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    int64_t w = (int64_t(x2) - x1) * kCellsPerUnit + 1;
    int64_t h = (int64_t(y1) - y2) * kCellsPerUnit + 1;
    m_width = w > 0 ? int(w) : 0;
    m_height = h > 0 ? int(h) : 0;
    m_count.assign(size_t(m_width) * size_t(m_height), 0);
    m_run.assign(m_count.size(), 0);
    m_bitWords = (m_width + 63) / 64 + 3;
    m_bits.assign(size_t(m_bitWords) * size_t(m_height), 0);
    for (int cy = 0; cy < m_height; ++cy) {
        RebuildRuns(cy, 0, m_width);
        RebuildBits(cy, 0, m_width);
    }
    ++m_freeChanges;
    m_kept = 0;
}

void CPathGrid::Clear() {
    m_width = m_height = 0;
    m_count.clear();
    m_count.shrink_to_fit();
    m_run.clear();
    m_run.shrink_to_fit();
    m_bits.clear();
    m_bits.shrink_to_fit();
    m_bitWords = 0;
    ++m_freeChanges;
    m_kept = 0;
}

void CPathGrid::CellOf(float x, float z, int& cx, int& cy) const {
    cx = Math_RoundToInt(3.0f * x - float(3 * int64_t(m_x1)));
    cy = Math_RoundToInt(-(float(3 * int64_t(m_y2)) + 3.0f * z));
}

void CPathGrid::ClampedCellOf(float x, float z, int& cx, int& cy) const {
    CellOf(x, z, cx, cy);
    // An out-of-range float rounds to INT32_MIN, which clamps to 0 like any
    // other point beyond the west or north edge.
    cx = std::clamp(cx, 0, std::max(m_width - 1, 0));
    cy = std::clamp(cy, 0, std::max(m_height - 1, 0));
}

void CPathGrid::PointOf(int cx, int cy, float& x, float& z) const {
    x = float(cx) / 3.0f + float(m_x1);
    z = -float(cy) / 3.0f - float(m_y2);
}

bool CPathGrid::IsWideSquareFree(int r, int cx, int cy) const {
    for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - r; x <= cx + r; ++x)
            if (m_count[size_t(Index(x, y))] != 0) return false;
    return true;
}

void CPathGrid::SquareFreeRows(int r, int x0, int cy0, int count, uint64_t* out, size_t stride) const {
    if (r < 0) r = 0;
    const int side = 2 * r + 1;
    // The cells whose square lies inside the grid; rows whose square does
    // not stay 0.
    const int lo = std::max(x0, r), hi = std::min(x0 + 64, m_width - r);
    for (int k = 0; k < count; ++k) {
        const int cy = cy0 + k;
        out[size_t(k) * stride] = lo < hi && cy - r >= 0 && cy + r < m_height ? ~uint64_t(0) : 0;
    }
    if (lo >= hi) return;
    if (side > kRunCap) {
        for (int k = 0; k < count; ++k) {
            uint64_t& bits = out[size_t(k) * stride];
            if (!bits) continue;
            bits = 0;
            for (int x = lo; x < hi; ++x) bits |= uint64_t(IsWideSquareFree(r, x, cy0 + k)) << (x - x0);
        }
        return;
    }
    // Row j's cells x0 - r .. x0 + 63 + r (at most 126 bits, from bit x0 -
    // r + 64 of its bits) shrunk by r on both sides: bit k stays set when
    // the 2r + 1 cells from x0 + k - r are free.
    const int j0 = std::max(cy0 - r, 0), j1 = std::min(cy0 + count - 1 + r, m_height - 1);
    const int first = x0 - r + 64, shift = first & 63;
    for (int j = j0; j <= j1; ++j) {
        const uint64_t* w = &m_bits[size_t(j) * size_t(m_bitWords) + size_t(first >> 6)];
        typedef unsigned __int128 U128;
        U128 cells = (U128(w[1]) << 64 | w[0]) >> shift;
        if (shift) cells |= U128(w[2]) << (128 - shift);
        // Runs of 1, 2, 4, ... cells up to side.
        for (int run = 1; run < side;) {
            const int more = std::min(run, side - run);
            cells &= cells >> more;
            run += more;
        }
        const uint64_t row = uint64_t(cells);
        // The rows whose square spans row j.
        for (int k = std::max(j - r - cy0, 0); k <= std::min(j + r - cy0, count - 1); ++k)
            out[size_t(k) * stride] &= row;
    }
}

void CPathGrid::AddRect(int cx0, int cy0, int cx1, int cy1, int delta) {
    cx0 = std::max(cx0, 0);
    cy0 = std::max(cy0, 0);
    cx1 = std::min(cx1, m_width);
    cy1 = std::min(cy1, m_height);
    if (cx0 >= cx1 || cy0 >= cy1 || delta == 0) return;
    bool freed = false;
    for (int cy = cy0; cy < cy1; ++cy) {
        uint16_t* c = &m_count[Index(cx0, cy)];
        bool rowFreed = false;
        for (int cx = cx0; cx < cx1; ++cx, ++c) {
            const int v = std::clamp(int(*c) + delta, 0, 0xFFFF);
            rowFreed = rowFreed || (v == 0) != (*c == 0);
            *c = uint16_t(v);
        }
        // A row whose cells stay as free as they were keeps its runs.
        if (rowFreed) {
            RebuildRuns(cy, cx0, cx1);
            RebuildBits(cy, cx0, cx1);
        }
        freed = freed || rowFreed;
    }
    if (!freed) return;
    ++m_freeChanges;
    if (m_changes.size() != kKeptChanges) m_changes.resize(kKeptChanges);
    m_changes[m_freeChanges % kKeptChanges] = {cx0, cy0, cx1, cy1};
    m_kept = std::min(m_kept + 1, kKeptChanges);
}

bool CPathGrid::ChangesSince(uint32_t since, std::vector<SCellRect>& out, size_t most) const {
    out.clear();
    // The kept counts run on by one up to the grid's (sizing the grid again
    // forgets them): the last `later` of them came after since.
    const uint32_t later = m_freeChanges - since;
    if (later > std::min({m_kept, most, kKeptChanges})) return false;
    for (uint32_t n = since + 1; n != m_freeChanges + 1; ++n) out.push_back(m_changes[n % kKeptChanges]);
    return true;
}

void CPathGrid::RebuildBits(int cy, int cxBegin, int cxEnd) {
    uint64_t* bits = &m_bits[size_t(cy) * size_t(m_bitWords) + 1];
    const uint16_t* count = &m_count[size_t(Index(0, cy))];
    for (int cx = cxBegin; cx < cxEnd; ++cx) {
        const uint64_t bit = uint64_t(1) << (cx & 63);
        bits[cx >> 6] = count[cx] == 0 ? bits[cx >> 6] | bit : bits[cx >> 6] & ~bit;
    }
}

void CPathGrid::RebuildRuns(int cy, int cxBegin, int cxEnd) {
    // Runs right of cxEnd did not change. Left of cxBegin a run depends only
    // on its own cell and the run right of it, so the first one found
    // unchanged there ends the walk.
    const int row = cy * m_width;
    int next = cxEnd < m_width ? m_run[row + cxEnd] : 0;
    for (int cx = cxEnd - 1; cx >= 0; --cx) {
        int run = m_count[row + cx] == 0 ? std::min(next + 1, kRunCap) : 0;
        if (cx < cxBegin && m_run[row + cx] == run) break;
        m_run[row + cx] = uint8_t(run);
        next = run;
    }
}
