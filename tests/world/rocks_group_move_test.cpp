// 25 light tanks sent round Skerry's two rocks at (-12, 10) and (-8, 14), on
// Skerry as the game starts it (headless, the player's whole start and the
// easiest computer player): from the island's open north-west (-28, 20)
// into its middle (8, 4), by one script move for all of them (a group, each
// tank to a place of its own round the point) or by a move of its own for
// each (all to the point itself). At three times a lone tank's time for the
// way, the group stands within 15 of the point (23 of them at least) and
// the tanks each sent on their own within 30, all of them. Every tank's way
// bends at one point north-east of the small rock: the crowd there pushed
// the inner tanks into the rocks, where each touch braked them and counted
// toward giving the way up, and the tail stood jammed behind them (group:
// 16 to 20 within 15; each on its own: 20 to 22 within 30). The tanks each
// sent on their own that saw no point past the first corner of the way one
// of them had found all drove to that corner first and went on from it in
// single file (each on its own: 24, 25 and 24 within 30).
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/Math.h"
#include "tests/ai/AIGame.h"
#include "tests/support/SessionPlayers.h"
#include "world/WorldCommands.h"
#include "world/players/Player.h"

namespace {

constexpr float kFromX = -28.0f, kFromZ = 20.0f, kToX = 8.0f, kToZ = 4.0f;

// The local player's live units that were not there before.
std::vector<CUnit*> NewUnits(CAIMachine* host, std::set<int32_t>& before) {
    std::vector<CUnit*> fresh;
    const int32_t me = LocalPlayerOf(host->net)->m_id;
    for (CUnit* u = host->scene->m_units; u; u = u->m_unitNext)
        if (u->m_owner && u->m_owner->m_id == me && u->IsAlive() && !before.count(u->m_objectId))
            fresh.push_back(u);
    for (CUnit* u = host->scene->m_units; u; u = u->m_unitNext) before.insert(u->m_objectId);
    return fresh;
}

// Of 25 light tanks made 4 apart in a square round the start and sent to the
// point (each by a move of its own, or all by one), those within reach of it
// at three times the lone tank's time; the tanks are sent after the ticks
// given (the crowd set off at another moment of the computer player's game).
int Arrived(bool each, float reach, int wait) {
    CAISession s;
    CAIMachine* host = s.AddAI("host", "Skerry", 48);
    EXPECT_TRUE(host->ok) << "the installation is not built";
    if (!host->ok) return -1;
    host->UseVirtualTime(1.0f / 15.0f);
    host->fullStart = true;
    host->gameType = 1;
    CPlayer* local = LocalPlayerOf(host->net);
    host->SetRace(local, "Granite");
    host->ai->m_seed = 7;
    host->ai->m_fileIndex = 0;
    EXPECT_TRUE(host->ai->AddCommander(2, "Coral") && s.StartGame() && s.RunTicks(30));
    CTessarakObjectTemplate* tank = host->scene->FindTemplate("Granite_LightTank");
    EXPECT_NE(tank, nullptr);
    if (!tank) return -1;
    std::set<int32_t> before;
    NewUnits(host, before);

    // One tank alone on the way.
    host->RequestUnit(tank, kFromX, kFromZ, local->m_ownerId);
    EXPECT_TRUE(s.RunTicks(15));
    std::vector<CUnit*> lone = NewUnits(host, before);
    EXPECT_EQ(lone.size(), 1u);
    if (lone.size() != 1) return -1;
    lone[0]->m_mapId = 600;
    host->m_world->Commands().ScriptMove(600, kToX, 0.0f, kToZ, false);
    int ticks = 0;
    while (ticks < 1500 && Distance2D(lone[0]->m_position[0], lone[0]->m_position[2], kToX, kToZ) >= 1.0f) {
        EXPECT_TRUE(s.RunTicks(1));
        ++ticks;
    }
    EXPECT_LT(ticks, 1500) << "the lone tank never got there";
    // Out of the way, south of the rocks.
    host->m_world->Commands().ScriptMove(600, -6.0f, 0.0f, -22.0f, false);

    for (int i = 0; i < 25; ++i)
        host->RequestUnit(tank, kFromX - 8.0f + 4.0f * float(i % 5), kFromZ - 8.0f + 4.0f * float(i / 5),
                          local->m_ownerId);
    EXPECT_TRUE(s.RunTicks(30 + wait));
    std::vector<CUnit*> tanks = NewUnits(host, before);
    EXPECT_EQ(tanks.size(), 25u);
    for (size_t i = 0; i < tanks.size(); ++i) tanks[i]->m_mapId = each ? 601 + int32_t(i) : 601;
    for (size_t i = 0; i < (each ? tanks.size() : 1); ++i)
        host->m_world->Commands().ScriptMove(601 + int32_t(i), kToX, 0.0f, kToZ, false);
    EXPECT_TRUE(s.RunTicks(3 * ticks));
    int near = 0;
    for (const CUnit* u : tanks) {
        const float d = Distance2D(u->m_position[0], u->m_position[2], kToX, kToZ);
        if (d < reach)
            ++near;
        else
            std::printf("  at %.1f, %.1f (%.1f from the point)\n", u->m_position[0], u->m_position[2], d);
    }
    std::printf("%s, sent %d ticks later: %d of 25 within %.0f (the lone tank %.1f s)\n",
                each ? "each its own move" : "one move", wait, near, reach, float(ticks) / 15.0f);
    return near;
}

}  // namespace

TEST(RocksGroupMove, TanksSentRoundTheRocksArriveInThreeTimesALoneTanksTime) {
    struct SCase {
        bool each;
        float reach;
        int least;
    };
    for (const SCase& c : {SCase{false, 15.0f, 23}, SCase{true, 30.0f, 25}})
        for (int wait : {0, 3, 8}) {
            SCOPED_TRACE(std::string(c.each ? "each its own move" : "one move") + ", sent " +
                         std::to_string(wait) + " ticks later");
            EXPECT_GE(Arrived(c.each, c.reach, wait), c.least);
        }
}
