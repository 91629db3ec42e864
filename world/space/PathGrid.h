// The fine path grid: three cells to each map unit, one occupancy count per
// cell (0 = free). Grid members that stand on the ground mark their footprint
// here; the path finder only walks free cells.
//
// Besides the counts the grid keeps, for every cell, how many free cells run
// from it to the right (up to a cap). A unit of clearance r needs the square
// of side 2r + 1 around its cell free; with the runs that is one read per row
// of the square instead of one per cell, and it stays exact as footprints come
// and go because a change only rewrites the runs of the rows it touches.
// It keeps the free cells once more as bits (a ninth of the runs' bytes),
// from which the rows of room are worked out a word at a time.
#pragma once

#include <cstdint>
#include <vector>

// A rectangle of fine cells, [x0, x1) x [y0, y1).
struct SCellRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const SCellRect& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

class CPathGrid {
public:
    static constexpr int kCellsPerUnit = 3;

    // Sizes the grid for the map rectangle x1, y1, x2, y2 (map units, y1 above
    // y2): width = (x2 - x1) * 3 + 1, height = (y1 - y2) * 3 + 1. Every cell
    // starts free.
    void Init(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void Clear();

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int CellCount() const { return m_width * m_height; }

    // The fine cell of a world point, unclamped (may lie outside the grid).
    void CellOf(float x, float z, int& cx, int& cy) const;
    // The same, clamped into the grid.
    void ClampedCellOf(float x, float z, int& cx, int& cy) const;
    // The world point at the centre of a fine cell.
    void PointOf(int cx, int cy, float& x, float& z) const;
    bool Contains(int cx, int cy) const { return cx >= 0 && cy >= 0 && cx < m_width && cy < m_height; }

    bool IsFree(int cx, int cy) const { return Contains(cx, cy) && m_count[Index(cx, cy)] == 0; }
    uint16_t Count(int cx, int cy) const { return Contains(cx, cy) ? m_count[Index(cx, cy)] : 0; }
    // True when every cell of [cx - r, cx + r] x [cy - r, cy + r] lies inside
    // the grid and is free. A negative r is taken as 0.
    bool IsSquareFree(int r, int cx, int cy) const {
        if (r < 0) r = 0;
        if (cx - r < 0 || cy - r < 0 || cx + r >= m_width || cy + r >= m_height) return false;
        const int side = 2 * r + 1;
        if (side > kRunCap) return IsWideSquareFree(r, cx, cy);
        const uint8_t* run = &m_run[size_t(Index(cx - r, cy - r))];
        for (int i = 0; i < side; ++i, run += m_width)
            if (*run < side) return false;
        return true;
    }

    // IsSquareFree(r, x0 + k, cy) as bit k, for the 64 cells from x0 >= 0
    // (0 past the grid's right edge): a row of the runs 8 cells at a time.
    uint64_t SquareFreeBits(int r, int x0, int cy) const {
        uint64_t bits;
        SquareFreeRows(r, x0, cy, 1, &bits, 1);
        return bits;
    }
    // The same for the rows cy0 .. cy0 + count - 1 (all inside the grid),
    // row k into out[k * stride]: each row of the free bits is read once for
    // all the squares that span it.
    void SquareFreeRows(int r, int x0, int cy0, int count, uint64_t* out, size_t stride) const;

    // Raises (delta > 0) or lowers (delta < 0) the count of every cell of
    // [cx0, cx1) x [cy0, cy1), clipped to the grid. Counts never go below 0.
    void AddRect(int cx0, int cy0, int cx1, int cy1, int delta);

    // Counts the changes of which cells are free (a count that only rises
    // or falls above 0 is none): two reads that see the same number saw the
    // same free cells.
    uint32_t FreeChanges() const { return m_freeChanges; }
    // The rectangles that held every change of which cells are free after
    // the count `since`, in order, into out: false when they are no longer
    // all kept (the grid was sized again) or more than `most` (at most
    // kKeptChanges) came.
    static constexpr size_t kKeptChanges = 1024, kListedChanges = 64;
    bool ChangesSince(uint32_t since, std::vector<SCellRect>& out, size_t most = kListedChanges) const;

    int Index(int cx, int cy) const { return cy * m_width + cx; }

private:
    // Longest run kept; a square of clearance up to (kRunCap - 1) / 2 is
    // answered from the runs, a wider one cell by cell.
    static constexpr int kRunCap = 63;
    void RebuildRuns(int cy, int cxBegin, int cxEnd);
    void RebuildBits(int cy, int cxBegin, int cxEnd);
    bool IsWideSquareFree(int r, int cx, int cy) const;

    int m_width = 0;
    int m_height = 0;
    int32_t m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;
    std::vector<uint16_t> m_count;
    std::vector<uint8_t> m_run;  // free cells from this one to the right, capped
    // Bit x + 64 of row y's m_bitWords words is whether cell (x, y) is free:
    // a word of 0 before every row and 0 after its end, so that the 64 + 2r
    // bits around any word of a row read as cells outside the grid taken.
    std::vector<uint64_t> m_bits;
    int m_bitWords = 0;
    uint32_t m_freeChanges = 0;
    // The rectangles of the last m_kept changes (up to kKeptChanges), the
    // one that made the count n at n % kKeptChanges.
    std::vector<SCellRect> m_changes;
    size_t m_kept = 0;
};
