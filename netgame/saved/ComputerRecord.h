// A computer player's record in a saved game (its block is the saved game's
// last field: one record per player of the game that a computer plays, in
// the players' order by id). Little-endian, unpadded:
//
//   u32   file index (the difficulty of the learning files)
//   u8    learning match, u8 harvest possible
//   u64   game time since the last attack, since the danger grid last
//         faded, since the last warp move, since the last build decision
//   the danger grid: u32 cell count, u32 rows, u32 columns, u32 scale, the
//         rectangle (left, top, right, bottom) and the bounds, 4 x u32 each;
//         then one signed byte a cell, row by row
//
// Nothing else of a computer player is kept: its groups, its generator, its
// build knowledge and the rest start again from the record and the world
// (CComputerPlayer::LoadState), and so does the saving machine's own
// computer player once the file is written, so a loaded game goes on as the
// saved one does.
//
// The network game walks the block without a computer-player manager (a
// reader takes nothing on trust: every count is bounded by the bytes left
// and by the map); the manager reads the same records through the same
// transfer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CStateArchive;

struct SComputerPlayerRecord {
    uint32_t fileIndex = 0;
    uint8_t learningMatch = 0, harvestPossible = 1;
    uint64_t sinceAttack = 0, sinceDecay = 0, sinceWarp = 0, sinceBuild = 0;
    // The danger grid.
    uint32_t count = 0, rows = 0, columns = 0, scale = 1;
    int32_t rect[4] = {0, 0, 0, 0};    // left, top, right, bottom
    int32_t bounds[4] = {0, 0, 0, 0};  // the same
    std::vector<int8_t> cells;

    // A record of a computer player that has not played yet: the file index,
    // no times, an empty grid over the map's rectangle.
    static SComputerPlayerRecord Fresh(uint32_t fileIndex, const int32_t rect[4]);
};

// Writes the record, or reads it into r in either reading mode (nothing
// else changes); false when the archive failed (cut short, a cell count
// beyond the bytes left).
bool ComputerRecord_Transfer(CStateArchive& ar, SComputerPlayerRecord& r);
// Whether a record read holds together for a map of the rectangle at the
// game time now: the grid is the map's (scale 1, rows x columns cells, the
// rectangle and the bounds the map's), cells in -127..127, every time
// difference at most now, a file index of a difficulty. False with the
// reason.
bool ComputerRecord_Check(const SComputerPlayerRecord& r, const int32_t rect[4], uint64_t now,
                          std::string* why);
