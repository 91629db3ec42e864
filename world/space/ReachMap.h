// Where a unit can get to on the path grid, for the interface's questions
// (may a builder build there?): every node of the path finder's lattice
// (every third fine cell from the unit's start) that a flood from the unit
// reaches, stepping as the path finder steps and testing the square of the
// unit's clearance where it lands. Such a flood takes every step the path
// finder can take, and a few more between squares whose way between is
// narrower than the unit: it may call a place reachable that a search
// misses, never the other way round.
//
// The map is the view's: nothing simulated reads it. It is flooded again
// only when the free cells change, when the unit leaves the region it
// reached, or when asked for another clearance.
#pragma once

#include <cstdint>
#include <vector>

class CPathGrid;

class CReachMap {
public:
    // Makes the map valid for a unit of the clearance (path cells) at
    // (x, z): flooded again unless the one held covers it.
    void Update(const CPathGrid& grid, int clearance, float x, float z);
    // Whether a node the unit reaches lies within radius of (x, z).
    bool ReachesWithin(const CPathGrid& grid, float x, float z, float radius) const;
    bool Valid() const { return m_valid; }
    void Forget() { m_valid = false; }

private:
    bool Reached(int cx, int cy) const;
    void Flood(const CPathGrid& grid, int cx, int cy);

    bool m_valid = false;
    const CPathGrid* m_grid = nullptr;
    uint32_t m_freeChanges = 0;
    int m_clearance = 0;
    int m_width = 0, m_height = 0;       // the fine grid's, when flooded
    int m_latticeX = 0, m_latticeY = 0;  // the lattice's offset (fine cells)
    int m_latticeWidth = 0, m_latticeHeight = 0;
    std::vector<uint8_t> m_reached;  // per lattice node
};
