#include "core/Determinism.h"

#include "world/space/PathGrid.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
// Sixteen bytes at a time by the compiler's vectors (the intrinsics' header
// brings the C library's names in, which the lockstep guard refuses).
typedef char Bytes16 __attribute__((vector_size(16)));
#endif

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
    for (int cy = 0; cy < m_height; ++cy) RebuildRuns(cy, 0, m_width);
    ++m_freeChanges;
    m_kept = 0;
}

void CPathGrid::Clear() {
    m_width = m_height = 0;
    m_count.clear();
    m_count.shrink_to_fit();
    m_run.clear();
    m_run.shrink_to_fit();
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
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a row's first run in the low byte");
    // A run (at most kRunCap, below 128) is at least side when adding 128 -
    // side sets its byte's top bit; the eight top bits are gathered by one
    // product.
    constexpr uint64_t kBytes = 0x0101010101010101u, kGather = 0x0102040810204080u;
    const uint64_t add = uint64_t(128 - side) * kBytes;
    const int j0 = std::max(cy0 - r, 0), j1 = std::min(cy0 + count - 1 + r, m_height - 1);
    for (int j = j0; j <= j1; ++j) {
        const uint8_t* run = &m_run[size_t(Index(0, j))];
        uint64_t row = 0;
        int x = lo;
#if defined(__SSE2__)
        // Sixteen runs at a time: those above side - 1 (every run is below 128).
        const Bytes16 least = Bytes16{} + char(side - 1);
        for (; x + 16 <= hi; x += 16) {
            Bytes16 v;
            std::memcpy(&v, run + (x - r), 16);
            const Bytes16 above = (v > least);
            row |= uint64_t(uint32_t(__builtin_ia32_pmovmskb128(above))) << (x - x0);
        }
#endif
        for (; x + 8 <= hi; x += 8) {
            uint64_t v;
            std::memcpy(&v, run + (x - r), 8);
            row |= (((((v + add) >> 7) & kBytes) * kGather) >> 56) << (x - x0);
        }
        for (; x < hi; ++x) row |= uint64_t(run[x - r] >= side) << (x - x0);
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
        if (rowFreed) RebuildRuns(cy, cx0, cx1);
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
