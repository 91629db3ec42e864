// The computer players' records of a saved game: a game of two computer
// players on Skerry whose computer players are saved (each starts again from
// its record) and loaded into a new manager plays on tick for tick as the
// game that kept its own; a damaged block is refused whole, with the reason,
// and changes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ai/AIRecords.h"
#include "core/LittleEndian.h"
#include "core/StateArchive.h"
#include "tests/ai/AIGame.h"
#include "tests/support/SessionPlayers.h"

namespace {

constexpr int kTicksPerMinute = 15 * 60;

// Two computer players on Skerry (the host's own player watches), on a
// virtual time: the same seed gives the same game.
struct SSkerry {
    CAISession session;
    CAIMachine* host = nullptr;
    bool Start() {
        host = session.AddAI("host", "Skerry", 48);
        if (!host->ok || !host->net->IsHosting()) return false;
        host->UseVirtualTime(1.0f / 15.0f);
        host->sidesOut.insert(LocalPlayerOf(host->net)->m_id);
        host->logCrcs = true;
        host->ai->m_seed = 99;
        return host->ai->AddCommander(2, "Granite") && host->ai->AddCommander(3, "Coral") &&
               session.StartGame();
    }
};

std::vector<uint8_t> Saved(CAIManager& ai) {
    CStateArchive ar;
    ai.SaveState(ar);
    return ar.GetBuffer();
}

}  // namespace

// Saved after three minutes of play and loaded into a new manager of a game
// that stood where the saved one stood: both play on alike for the next
// three minutes (every tick's sync CRC), and the loaded manager saves the
// same bytes it read.
TEST(SavedRecords, ALoadedGamePlaysOnAsTheSavedOneDid) {
    SSkerry kept, loaded;
    ASSERT_TRUE(kept.Start()) << "the installation is not built";
    ASSERT_TRUE(loaded.Start());
    ASSERT_TRUE(kept.session.RunTicks(3 * kTicksPerMinute));
    ASSERT_TRUE(loaded.session.RunTicks(3 * kTicksPerMinute));
    ASSERT_EQ(kept.host->crcLog, loaded.host->crcLog);
    ASSERT_GT(kept.host->ai->Find(2)->Groups().size() + kept.host->ai->Find(3)->Groups().size(), 0u)
        << "no groups yet to carry over";
    const std::vector<uint8_t> bytes = Saved(*kept.host->ai);

    // The loaded game's computer players come from the saved block alone: a
    // new manager, started on the map as a map load starts it.
    CAIMachine* h = loaded.host;
    h->ai.reset(new CAIManager(h->m_world.get(), h->net.get()));
    h->ai->InitializeCommanders("Skerry", (h->root + "\\Maps\\Skerry").c_str());
    std::string why;
    ASSERT_TRUE(h->ai->LoadState(bytes.data(), bytes.size(), &why)) << why;
    ASSERT_EQ(h->ai->Count(), 2u);
    EXPECT_EQ(Saved(*h->ai), bytes);

    const size_t from = kept.host->crcLog.size();
    ASSERT_TRUE(kept.session.RunTicks(3 * kTicksPerMinute));
    ASSERT_TRUE(loaded.session.RunTicks(3 * kTicksPerMinute));
    ASSERT_EQ(kept.host->crcLog.size(), h->crcLog.size());
    size_t differing = h->crcLog.size();
    for (size_t i = from; i < h->crcLog.size() && differing == h->crcLog.size(); ++i)
        if (kept.host->crcLog[i] != h->crcLog[i]) differing = i;
    EXPECT_EQ(differing, h->crcLog.size())
        << "the games part " << differing - from << " ticks after the load";
}

// A damaged block is refused whole with its reason: cut short anywhere, a
// byte past its end, a danger grid not of the map, a time before the game
// began, a difficulty that is none, a cell count beyond the bytes. The
// manager stands as it was.
TEST(SavedRecords, ADamagedBlockIsRefusedWholeAndChangesNothing) {
    SSkerry game;
    ASSERT_TRUE(game.Start()) << "the installation is not built";
    ASSERT_TRUE(game.session.RunTicks(kTicksPerMinute));
    CAIManager& ai = *game.host->ai;
    const std::vector<uint8_t> good = Saved(ai);
    std::string why;
    ASSERT_TRUE(ai.LoadState(good.data(), good.size(), &why)) << why;

    // The first record's fields (netgame/saved/ComputerRecord.h): the file
    // index, two bytes, four times, then the grid's cell count and rows.
    const uint32_t cells = LE_LoadU32(good.data() + 38);
    ASSERT_EQ(good.size(), 2 * (86 + size_t(cells))) << "two records";
    auto with = [&good](size_t at, uint32_t value) {
        std::vector<uint8_t> b = good;
        LE_StoreU32(b.data() + at, value);
        return b;
    };
    const struct {
        std::vector<uint8_t> bytes;
        const char* why;
    } cases[] = {
        {with(42, 7), "computer player 2: the danger grid is not the map's"},
        {with(86 + cells + 42, 7), "computer player 3: the danger grid is not the map's"},
        {with(10, 0x7FFFFFFF), "a time before the game began"},
        {with(0, 5000), "no difficulty of that file index"},
        {with(38, 0xFFFFFF), "damaged or cut short"},
    };
    const std::vector<uint8_t> before = Saved(ai);
    for (const auto& c : cases) {
        why.clear();
        EXPECT_FALSE(ai.LoadState(c.bytes.data(), c.bytes.size(), &why)) << c.why;
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
    for (size_t cut = 0; cut < good.size(); cut += 7)
        EXPECT_FALSE(ai.LoadState(good.data(), cut, &why)) << "cut at " << cut;
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    EXPECT_FALSE(ai.LoadState(longer.data(), longer.size(), &why));
    EXPECT_EQ(Saved(ai), before);
}
