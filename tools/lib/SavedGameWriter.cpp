/*
 * Builds a saved game byte by byte in a growing buffer. CBytes appends little-endian integers, raw
 * float bits and length-prefixed texts, and SavedGameFixture_Write calls it block by block in the
 * file's order, with Description, Player and Session filling the pieces that repeat. Most fields
 * are fixed zeros or constants; only the fixture's fields vary. When offsets is given, each mark
 * records where the next field begins, so a test can spoil that field.
 */
#include "tools/lib/SavedGameWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Every multi-byte value goes low byte first: U16(0x1234) appends 0x34 then 0x12, and U64 writes
// its low word before its high word.
class CBytes {
public:
    std::vector<uint8_t> b;
    void U8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
    void U16(uint32_t v) {
        U8(v & 0xFF);
        U8(v >> 8);
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) U8((v >> (8 * i)) & 0xFF);
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void U64(uint64_t v) {
        U32(static_cast<uint32_t>(v));
        U32(static_cast<uint32_t>(v >> 32));
    }
    // The float's bit pattern is copied unchanged, so 1.0f goes out as the u32 0x3F800000.
    void F32(float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        U32(u);
    }
    // The text is its byte count as a u16 followed by the bytes themselves, with no terminator.
    void Text(const std::string& s) {
        U16(static_cast<uint32_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    }
};

void Description(CBytes& f, const SSavedGameFixture& x) {
    f.U8(0);
    f.U8(x.fogOfWar);
    f.I32(x.maxPlayers);
    f.I32(x.maxUnits);
    f.I32(x.startResources);
    f.Text(x.mapFile);
}

void Player(CBytes& f, const SSavedGameFixture::SPlayer& p) {
    f.I32(p.id);
    f.U8(1);  // first flag: the player stands
    f.U8(0);  // second flag: not out of the game
    for (int i = 0; i < 3; ++i) f.U32(0);
    f.I32(p.team);
    f.I32(0);  // kills
    f.U8(p.computer);
    f.F32(1.0f);  // scale
    f.Text(p.race);
    for (int i = 0; i < 4; ++i) f.I32(0);
    f.I32(p.ownerId);
    for (float c : p.colour) f.F32(c);
    f.U8(0);
    f.F32(0.0f);  // harvested
    f.F32(p.resources);
    for (int i = 1; i < 11; ++i) f.F32(0.0f);
    f.F32(1.0f);  // second scale
    f.F32(0.0f);
    f.I32(0);
    f.I32(0);
    f.U8(0);
    f.U8(0);
    for (int i = 0; i < 9; ++i) f.U64(0);
}

// The session's record's words (their text in netgame/saved/SavedGame.h).
std::string Float(float v) {
    char t[32];
    std::snprintf(t, sizeof t, "%.9g", static_cast<double>(v));
    return t;
}

// Each byte outside 33..126, and each '%' or ',', becomes % and two lowercase hex digits, so "A b"
// becomes "A%20b". Commas must be escaped because Session separates a player's fields with them.
std::string Name(const std::string& name) {
    std::string t;
    for (unsigned char c : name) {
        char x[4];
        std::snprintf(x, sizeof x, "%%%02x", c);
        t +=
            c > 32 && c < 127 && c != '%' && c != ',' ? std::string(1, static_cast<char>(c)) : std::string(x);
    }
    return t;
}

// A player with id 2, allies {1, 3} and the name "Bo" adds " player=2,0,1:3,Bo". A player without
// allies writes "-" in their place.
std::string Session(const SSavedGameFixture& x) {
    std::string t = "session 1 time=" + std::to_string(x.gameTime) + " rate=" + Float(x.tickRate) +
                    " speed=" + Float(x.gameSpeed) + " allied=0 out=- fielded=-";
    for (const SSavedGameFixture::SPlayer& p : x.players) {
        t += " player=" + std::to_string(p.id) + ",0,";
        std::string allies;
        for (int32_t a : p.allies) allies += (allies.empty() ? "" : ":") + std::to_string(a);
        t += (allies.empty() ? "-" : allies) + "," + Name(p.name);
    }
    return t;
}

}  // namespace

std::vector<uint8_t> SavedGameFixture_Write(const SSavedGameFixture& x,
                                            std::vector<std::pair<std::string, size_t>>* offsets) {
    CBytes f;
    // The mark is the buffer's size at the moment of the call, which is the offset of the next
    // byte written.
    auto mark = [&](const char* name) {
        if (offsets) offsets->emplace_back(name, f.b.size());
    };
    // 1 to 3
    f.U32(1);
    f.U32(x.gameType);
    Description(f, x);
    Description(f, x);
    f.Text("Fixture");
    mark("session");
    f.Text(Session(x));
    f.Text(x.briefingAnimation);
    f.I32(x.nextOwnerId);
    f.U32(x.nextTeamId);
    // The first player is written alone, before the count. The count covers only the players after
    // it, and an empty list writes no player and a count of 0.
    if (!x.players.empty()) Player(f, x.players[0]);
    mark("players");
    f.U32(x.players.empty() ? 0 : static_cast<uint32_t>(x.players.size() - 1));
    for (size_t i = 1; i < x.players.size(); ++i) Player(f, x.players[i]);
    f.I32(x.nextPlayerId);
    f.Text("Maps\\" + x.mapFile);
    // 4: the grid, every cell unexplored.
    for (int32_t v : x.rect) f.I32(v);
    for (int32_t v : x.rect) f.I32(3 * v);
    // With the default rect {-8, 8, 8, -8} this gives (8 - -8) * (8 - -8) = 256 cells, each
    // written as 0.
    const uint32_t cells = static_cast<uint32_t>((x.rect[2] - x.rect[0]) * (x.rect[1] - x.rect[3]));
    mark("grid cells");
    f.U32(cells);
    for (uint32_t i = 0; i < cells; ++i) f.U32(0);
    f.U8(0);
    // 5: the scene, without objects.
    f.U32(0);
    f.U32(x.frameCounter);
    f.U32(0xFFFFFFFFu);
    mark("lists");
    for (int i = 0; i < 255; ++i) f.U32(0);
    for (int i = 0; i < 256; ++i) f.F32(0.0f);
    for (int i = 0; i < 256; ++i) f.U8(0);
    f.I32(0);
    mark("objectives");
    f.U32(static_cast<uint32_t>(x.objectives.size()));
    for (const SSavedGameFixture::SObjective& o : x.objectives) {
        f.U8(o.active);
        f.I32(o.group);
        f.I32(o.kind);
        for (int i = 0; i < 4; ++i) f.F32(0.0f);
        f.I32(-1);  // no unit
        f.U64(o.deadline);
        f.U32(0xFFFFFFFFu);  // no template: project id, template id
        f.U16(0xFFFF);
        f.I32(o.count);
        f.I32(o.resources);
        f.I32(o.side);
        f.U8(o.finished);
        f.Text(o.text);
        f.U8(0);
    }
    f.U8(1);  // on
    f.U8(0);
    f.U8(0);
    f.F32(0.0f);
    f.F32(0.0f);
    f.U32(0);
    f.U8(0);
    f.U32(0);
    f.F32(0.0f);
    f.F32(0.0f);
    f.U8(0);
    f.F32(0.0f);
    f.I32(x.objectIdCounter);
    // 6 to 11: the effects of a new game, the camera, no music, the
    // interface's strings.
    mark("effects");
    for (float v : {270.0f, 12.0f, 17.0f, 1.0471976f}) f.F32(v);
    for (uint32_t v : {0u, 0u, 1u, 1u, 60u, 128u, 64u, 64u, 256u, 256u, 256u}) f.U32(v);
    for (int i = 0; i < 3; ++i) f.F32(0.7853982f);
    for (int i = 0; i < 6; ++i) f.F32(0.0f);
    f.Text(x.music);
    // The flag comes after the music's name, and the position follows only when there is music. A
    // reader must therefore read the flag to know whether a u32 comes next.
    f.U8(x.music.empty() ? 0 : 1);
    if (!x.music.empty()) f.U32(x.musicPosition);
    f.Text(x.campaign);
    f.Text(x.mission);
    // 12: a record for each computer player, by id.
    mark("computer players");
    // stable_sort orders the computer players by id, and players that share an id keep their order
    // in the list.
    std::vector<const SSavedGameFixture::SPlayer*> computers;
    for (const SSavedGameFixture::SPlayer& p : x.players)
        if (p.computer) computers.push_back(&p);
    std::stable_sort(computers.begin(), computers.end(),
                     [](const SSavedGameFixture::SPlayer* a, const SSavedGameFixture::SPlayer* b) {
                         return a->id < b->id;
                     });
    // Rows and columns count both edges, so the default rect gives 17 by 17 = 289 danger cells,
    // not the 256 of the grid above.
    const uint32_t columns = static_cast<uint32_t>(x.rect[2] - x.rect[0] + 1);
    const uint32_t rows = static_cast<uint32_t>(x.rect[1] - x.rect[3] + 1);
    for (const SSavedGameFixture::SPlayer* p : computers) {
        f.U32(p->fileIndex);
        f.U8(0);  // learning match
        f.U8(1);  // harvest possible
        for (int i = 0; i < 4; ++i) f.U64(0);
        f.U32(rows * columns);
        f.U32(rows);
        f.U32(columns);
        f.U32(1);
        for (int i = 0; i < 2; ++i)
            for (int32_t v : x.rect) f.I32(v);
        // Cells beyond the grid in dangerCells are not written, and any cell the vector lacks is
        // written as 0.
        for (uint32_t i = 0; i < rows * columns; ++i)
            f.U8(i < p->dangerCells.size() ? static_cast<uint8_t>(p->dangerCells[i]) : 0);
    }
    return f.b;
}
