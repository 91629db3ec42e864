// Saved games written by the fixture writer (tools/lib/SavedGameWriter),
// byte by byte from the file's layout and apart from the game's writer: the
// game reads such a file and takes it (its players, its objective records,
// its map's grid, its clock, its computer player's record), the game writes
// the effects field of a new game as the writer does, and the same file with
// any one count made impossible is refused with the field and the reason,
// before anything of the game changes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/LittleEndian.h"
#include "tests/netgame/NetTestMachine.h"
#include "tests/support/SessionPlayers.h"
#include "tools/lib/SavedGameWriter.h"

namespace {

SSavedGameFixture TwoPlayers() {
    SSavedGameFixture x;
    SSavedGameFixture::SPlayer local;
    local.id = 1;
    local.ownerId = 1;
    local.name = "Anna";
    local.resources = 1234.0f;
    SSavedGameFixture::SPlayer other;
    other.id = 7;
    other.ownerId = 7;
    other.name = "Bert";
    other.resources = 55.0f;
    other.allies = {1};
    other.computer = 1;
    other.fileIndex = 2;
    x.players = {local, other};
    x.rect[0] = -12;
    x.rect[1] = 10;
    x.rect[2] = 12;
    x.rect[3] = -10;
    x.gameTime = 1193182ull * 40;
    x.frameCounter = 600;
    x.objectIdCounter = 77;
    SSavedGameFixture::SObjective win, lose;
    win.group = 1;
    win.kind = 8;  // the team is dead
    win.side = 7;
    win.text = "Destroy Bert";
    lose.group = 2;
    lose.kind = 5;  // the time is up
    lose.deadline = 1193182ull * 3600;
    lose.text = "An hour";
    x.objectives = {win, lose};
    return x;
}

struct SMachine {
    SMachine() : m("fixture", false) { m.net->Session().JoinedInfo().m_mapFile = "Skerry"; }
    CNetMachine m;
};

// The session's record of a file of an earlier version: its player words
// hold four economy values after the docked income, read and left.
std::vector<uint8_t> WithEarlierPlayerWords(std::vector<uint8_t> bytes, size_t session) {
    const size_t length = bytes[session] | bytes[session + 1] << 8;
    std::string text(bytes.begin() + session + 2, bytes.begin() + session + 2 + length);
    for (const char* id : {" player=1,0,", " player=7,0,"}) {
        const size_t at = text.find(id);
        if (at != std::string::npos) text.insert(at + std::strlen(id), "0,9.5,123,4,");
    }
    bytes.erase(bytes.begin() + session, bytes.begin() + session + 2 + length);
    std::vector<uint8_t> field = {static_cast<uint8_t>(text.size()), static_cast<uint8_t>(text.size() >> 8)};
    field.insert(field.end(), text.begin(), text.end());
    bytes.insert(bytes.begin() + session, field.begin(), field.end());
    return bytes;
}

TEST(SavedGameFixture, AFileWrittenFromTheLayoutIsTakenWhole) {
    std::vector<std::pair<std::string, size_t>> at;
    const std::vector<uint8_t> fixture = SavedGameFixture_Write(TwoPlayers(), &at);
    for (const std::vector<uint8_t>& bytes : {fixture, WithEarlierPlayerWords(fixture, at[0].second)}) {
        ASSERT_EQ(at[0].first, "session");
        SMachine s;
        CNetGame& net = *s.m.net;
        CSavedGameFile file;
        std::string error;
        ASSERT_TRUE(net.SavedGames().ParseSavedGame(bytes, file, error)) << error;
        ASSERT_TRUE(net.SavedGames().CheckSavedGame(file, error)) << error;
        ASSERT_TRUE(net.SavedGames().LoadSavedGame(file, error)) << error;
        CPlayer* bert = PlayerOf(net, 7);
        ASSERT_NE(bert, nullptr);
        EXPECT_STREQ(bert->m_name.GetText(), "Bert");
        EXPECT_EQ(bert->m_resources, 55.0f);
        // The power level follows the record's smoothed energy values (none:
        // full power), whatever an earlier version's word said.
        EXPECT_EQ(bert->m_energyRatio, 1.0f);
        ASSERT_EQ(bert->m_allies.size(), 1u);
        EXPECT_EQ(bert->m_allies[0]->m_id, 1);
        int32_t rect[4];
        s.m.m_world->Query().MapRect(&rect[0], &rect[1], &rect[2], &rect[3]);
        EXPECT_EQ(rect[0], -12);
        EXPECT_EQ(rect[1], 10);
        EXPECT_EQ(rect[2], 12);
        EXPECT_EQ(rect[3], -10);
        EXPECT_EQ(s.m.scene->m_frameCounter, 600u);
        EXPECT_EQ(s.m.scene->m_idTable.GetCounter(), 77);
        SSessionPlayer p;
        ASSERT_TRUE(net.Players().Get(7, &p));
        EXPECT_TRUE(p.computer);
        // The objective records, as the layout gives them.
        const auto& objectives = s.m.scene->Objectives().Records();
        ASSERT_EQ(objectives.size(), 2u);
        EXPECT_STREQ(objectives[0]->m_text.GetText(), "Destroy Bert");
        EXPECT_EQ(objectives[0]->m_kind, 8);
        EXPECT_EQ(objectives[0]->m_side, 7);
        EXPECT_STREQ(objectives[1]->m_text.GetText(), "An hour");
        EXPECT_EQ(objectives[1]->m_deadline, int64_t(1193182) * 3600);
    }
}

// The effects field (6) of a new game: the game's one writer gives the
// construction values the fixture writer writes.
TEST(SavedGameFixture, TheGameWritesANewGamesEffectsAsTheWriterDoes) {
    SMachine s;
    CNetGame& net = *s.m.net;
    std::vector<uint8_t> ours;
    ASSERT_TRUE(net.SavedGames().SaveGame(ours));
    std::vector<std::pair<std::string, size_t>> at;
    const std::vector<uint8_t> fixture = SavedGameFixture_Write(TwoPlayers(), &at);
    CSavedGameFile a, b;
    std::string error;
    ASSERT_TRUE(net.SavedGames().ParseSavedGame(ours, a, error)) << error;
    ASSERT_TRUE(net.SavedGames().ParseSavedGame(fixture, b, error)) << error;
    const CSavedGameFile::SSection* viewA = a.Find(SavedGame::kTagView);
    const CSavedGameFile::SSection* viewB = b.Find(SavedGame::kTagView);
    ASSERT_TRUE(viewA && viewB && viewA->size >= 72 && viewB->size >= 72);
    EXPECT_EQ(std::vector<uint8_t>(viewA->bytes.begin(), viewA->bytes.begin() + 72),
              std::vector<uint8_t>(viewB->bytes.begin(), viewB->bytes.begin() + 72));
    EXPECT_EQ(LE_LoadU32(viewB->bytes.data()), 0x43870000u);  // 270.0
    EXPECT_EQ(LE_LoadU32(viewB->bytes.data() + 4 * 8), 60u);
}

TEST(SavedGameFixture, AnImpossibleCountAnywhereIsRefusedWithItsFieldAndChangesNothing) {
    std::vector<std::pair<std::string, size_t>> at;
    const std::vector<uint8_t> good = SavedGameFixture_Write(TwoPlayers(), &at);
    auto offset = [&](const std::string& name) {
        for (const auto& o : at)
            if (o.first == name) return o.second;
        ADD_FAILURE() << name;
        return size_t(0);
    };
    struct SCase {
        const char* field;
        const char* why;
    };
    const SCase cases[] = {
        {"players", "its network game block is cut short or damaged"},
        {"session", "its network game block is cut short or damaged"},
        {"grid cells", "its world grid is cut short"},
        {"lists", "its scene block is cut short or damaged"},
        {"objectives", "its scene block is cut short or damaged"},
        {"computer players", "its computer players' block is cut short or damaged"},
    };
    SMachine s;
    CNetGame& net = *s.m.net;
    const uint32_t before = s.m.m_world->StateHash();
    const int players = net.CountPlayers();
    auto reason = [&](const std::vector<uint8_t>& bytes) {
        CSavedGameFile file;
        std::string error;
        if (!net.SavedGames().ParseSavedGame(bytes, file, error) ||
            !net.SavedGames().CheckSavedGame(file, error))
            return error;
        return std::string();
    };
    for (const SCase& c : cases) {
        // The computer player's grid's cell count lies behind its first 38
        // bytes.
        const size_t field = offset(c.field) + (std::string(c.field) == "computer players" ? 38 : 0);
        for (uint32_t count : {0xFFFFFFu, 0xFFFFFFFFu}) {
            std::vector<uint8_t> bytes = good;
            LE_StoreU32(bytes.data() + field, count);
            EXPECT_EQ(reason(bytes), c.why) << c.field << " " << count;
        }
    }
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0);
    EXPECT_EQ(reason(trailing), "it has bytes past its end");
    // The session's record of another version; a danger grid of another
    // map; a time since the last attack before the game began.
    std::vector<uint8_t> version = good;
    version.at(offset("session") + 2 + 8) = '2';
    EXPECT_EQ(reason(version), "its session's record is damaged");
    const std::string ai = "its computer players' block does not fit: computer player 7: ";
    std::vector<uint8_t> rows = good;
    LE_StoreU32(rows.data() + offset("computer players") + 42, 5);
    EXPECT_EQ(reason(rows), ai + "the danger grid is not the map's");
    std::vector<uint8_t> early = good;
    LE_StoreU32(early.data() + offset("computer players") + 10, 0xFFFFFFFFu);
    EXPECT_EQ(reason(early), ai + "a time before the game began");
    EXPECT_EQ(s.m.m_world->StateHash(), before);
    EXPECT_EQ(net.CountPlayers(), players);
    EXPECT_EQ(reason(good), "");
}

}  // namespace
