/*
 * Builds, serializes and checks the saved record of one computer player. Fresh sizes an empty
 * danger grid from the map's rectangle. Transfer writes or reads every field in one fixed order.
 * Check holds a read record against the map's rectangle and the game time.
 */
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <algorithm>

#include "core/StateArchive.h"
#include "netgame/saved/ComputerRecord.h"

namespace {
constexpr uint32_t kMaxFileIndex = 1000;
}

SComputerPlayerRecord SComputerPlayerRecord::Fresh(uint32_t fileIndex, const int32_t rect[4]) {
    SComputerPlayerRecord r;
    r.fileIndex = fileIndex;
    // Widened to 64 bits so that the span between two extreme int32 edges cannot overflow. Rows
    // run from bottom to top: rect {0, 63, 63, 0} gives 64 columns, 64 rows and 4096 cells. An
    // inverted rectangle, or one over 2^26 cells, leaves the grid empty with count 0.
    const int64_t columns = int64_t(rect[2]) - rect[0] + 1, rows = int64_t(rect[1]) - rect[3] + 1;
    if (columns > 0 && rows > 0 && columns * rows <= int64_t(1) << 26) {
        r.columns = static_cast<uint32_t>(columns);
        r.rows = static_cast<uint32_t>(rows);
        r.count = r.rows * r.columns;
        r.cells.assign(r.count, 0);
    }
    std::copy(rect, rect + 4, r.rect);
    std::copy(rect, rect + 4, r.bounds);
    return r;
}

bool ComputerRecord_Transfer(CStateArchive& ar, SComputerPlayerRecord& r) {
    // Read into the record in both reading modes: nothing else is touched.
    const CStateArchive::EMode mode = ar.SetReadMode(CStateArchive::kApply);
    ar.U32(r.fileIndex);
    ar.U8(r.learningMatch);
    ar.U8(r.harvestPossible);
    for (uint64_t* v : {&r.sinceAttack, &r.sinceDecay, &r.sinceWarp, &r.sinceBuild}) ar.U64(*v);
    // Count refuses a cell count beyond the bytes left, at one byte a cell.
    ar.Count(r.count, 1);
    ar.U32(r.rows);
    ar.U32(r.columns);
    ar.U32(r.scale);
    for (int32_t& v : r.rect) ar.I32(v);
    for (int32_t& v : r.bounds) ar.I32(v);
    if (ar.Ok()) {
        // The cells are sized only after the header read well, so a damaged count never allocates;
        // when writing, the vector goes out as it stands.
        if (ar.IsReading()) r.cells.assign(r.count, 0);
        if (r.count) ar.Bytes(r.cells.data(), r.count);
    }
    ar.SetReadMode(mode);
    return ar.Ok();
}

bool ComputerRecord_Check(const SComputerPlayerRecord& r, const int32_t rect[4], uint64_t now,
                          std::string* why) {
    auto fail = [why](const char* text) {
        if (why) *why = text;
        return false;
    };
    if (r.fileIndex > kMaxFileIndex) return fail("no difficulty of that file index");
    if (r.learningMatch > 1 || r.harvestPossible > 1) return fail("a switch that is neither on nor off");
    const int64_t columns = int64_t(rect[2]) - rect[0] + 1, rows = int64_t(rect[1]) - rect[3] + 1;
    // The product is taken in 64 bits so that rows times columns cannot wrap.
    if (r.scale != 1 || int64_t(r.columns) != columns || int64_t(r.rows) != rows ||
        uint64_t(r.count) != uint64_t(r.rows) * r.columns || r.cells.size() != r.count ||
        !std::equal(rect, rect + 4, r.rect) || !std::equal(rect, rect + 4, r.bounds))
        return fail("the danger grid is not the map's");
    // Only -128 falls outside this range, the one int8 value beyond -127..127.
    for (int8_t c : r.cells)
        if (c < -127) return fail("a cell of the danger grid is out of range");
    for (uint64_t since : {r.sinceAttack, r.sinceDecay, r.sinceWarp, r.sinceBuild})
        if (since > now) return fail("a time before the game began");
    return true;
}
