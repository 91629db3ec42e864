// Tanks sent where their way cannot end, on Skerry as the game starts it
// (headless, the player's whole start, the easiest computer player and the
// fog of war): the corner behind the player's own base is walled in by the
// base's buildings and the shore, and the north-east corner lies past the
// enemy's base under the fog. A tank sent there goes as near as its way
// allows (heavy tanks sent to the north-east corner stood where they were,
// their way search given up, 0.0 moved); sent to a corner it can reach, it
// gets there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

#include "tests/ai/AIGame.h"
#include "tests/support/SessionPlayers.h"
#include "world/WorldCommands.h"
#include "world/orders/WaypointList.h"
#include "world/players/Player.h"
#include "world/templates/UnitTemplate.h"

namespace {

constexpr int kTicksPerSecond = 15;

CUnit* UnitById(CAIMachine* m, int32_t id) {
    for (CUnit* u = m->scene->m_units; u; u = u->m_unitNext)
        if (u->m_objectId == id && u->IsAlive()) return u;
    return nullptr;
}

// The game as a player starts it: the whole start, Granite against the
// easiest Coral computer player, once its factory stands.
bool StartAgainstTheEasiestComputer(CAISession& s, CAIMachine* host) {
    host->UseVirtualTime(1.0f / 15.0f);
    host->fullStart = true;
    host->gameType = 1;
    host->SetRace(LocalPlayerOf(host->net), "Granite");
    host->ai->m_seed = 7;
    host->ai->m_fileIndex = 0;
    return host->ai->AddCommander(2, "Coral") && s.StartGame() &&
           s.RunUntil([&] { return host->UnitsOf(2, "Coral_Factory") == 1; });
}

// The id of a unit of the template made for the player at (x, z), once it
// stands in the game; -1 when none came.
int32_t MadeUnit(CAISession& s, CAIMachine* host, CTessarakObjectTemplate* t, float x, float z,
                 CPlayer* owner) {
    std::set<int32_t> before;
    for (CUnit* u = host->scene->m_units; u; u = u->m_unitNext) before.insert(u->m_objectId);
    host->RequestUnit(t, x, z, owner->m_ownerId);
    if (!s.RunTicks(5)) return -1;
    int32_t id = -1;
    for (CUnit* u = host->scene->m_units; u; u = u->m_unitNext)
        if (u->m_owner == owner && u->m_template == t && u->IsAlive() && !before.count(u->m_objectId))
            id = u->m_objectId;
    return id;
}

// The host of that game on Skerry, begun in s; null (and the test failed)
// when it did not begin.
CAIMachine* GameAgainstTheEasiestComputer(CAISession& s) {
    CAIMachine* host = s.AddAI("host", "Skerry", 48);
    EXPECT_TRUE(host->ok) << "the installation is not built";
    if (!host->ok) return nullptr;
    EXPECT_TRUE(StartAgainstTheEasiestComputer(s, host));
    return host;
}

}  // namespace

TEST(FarMoves, ATankSentWhereItsWayCannotEndGoesAsNearAsItCan) {
    CAISession s;
    CAIMachine* host = GameAgainstTheEasiestComputer(s);
    ASSERT_TRUE(host && !::testing::Test::HasFailure());
    ASSERT_TRUE(host->m_world->FogOfWar());
    CPlayer* local = LocalPlayerOf(host->net);
    const int32_t me = local->m_id;

    struct SCase {
        const char* kind;
        float x, z;    // where they are sent
        bool reaches;  // whether the point is in reach
    };
    for (const SCase& c :
         {SCase{"Granite_HeavyTank", -48.0f, -48.0f, false},
          SCase{"Granite_LightTank", -48.0f, -48.0f, false}, SCase{"Granite_HeavyTank", 48.0f, 48.0f, false},
          SCase{"Granite_HeavyTank", -48.0f, 48.0f, true}}) {
        SCOPED_TRACE(std::string(c.kind) + " to " + std::to_string(int(c.x)) + ", " +
                     std::to_string(int(c.z)));
        // Three tanks east of the base.
        std::set<int32_t> before;
        for (CUnit* u = host->scene->m_units; u; u = u->m_unitNext) before.insert(u->m_objectId);
        for (int i = 0; i < 3; ++i)
            host->RequestUnit(host->scene->FindTemplate(c.kind), -18.0f + 6.0f * float(i), -20.0f,
                              local->m_ownerId);
        ASSERT_TRUE(s.RunTicks(5));
        std::vector<int32_t> ids;
        std::vector<float> startX, startZ;
        for (CUnit* u = host->scene->m_units; u; u = u->m_unitNext)
            if (u->m_owner && u->m_owner->m_id == me && u->IsAlive() && !before.count(u->m_objectId)) {
                ids.push_back(u->m_objectId);
                startX.push_back(u->m_position[0]);
                startZ.push_back(u->m_position[2]);
            }
        ASSERT_EQ(ids.size(), 3u);
        host->m_world->Commands().Move(ids, c.x, c.z, 0);
        // Each second for a minute, where each tank is while it lives (past
        // the enemy's base its defences may destroy it) and whether it gave
        // its way up. (The last of three sent to one corner drives in behind
        // the others, round the computer's units that now leave their
        // factory's door: 47 s left it 17 short, still on its way.)
        std::vector<float> lastX = startX, lastZ = startZ;
        std::vector<int> noPath(ids.size(), 0);
        for (int second = 0; second < 60; ++second) {
            ASSERT_TRUE(s.RunTicks(kTicksPerSecond));
            for (size_t i = 0; i < ids.size(); ++i)
                if (CUnit* u = UnitById(host, ids[i])) {
                    lastX[i] = u->m_position[0];
                    lastZ[i] = u->m_position[2];
                    noPath[i] = u->m_waypoints->m_noPath;
                }
        }
        for (size_t i = 0; i < ids.size(); ++i) {
            const float moved = std::hypot(lastX[i] - startX[i], lastZ[i] - startZ[i]);
            const float was = std::hypot(startX[i] - c.x, startZ[i] - c.z);
            const float now = std::hypot(lastX[i] - c.x, lastZ[i] - c.z);
            std::printf("%s to %.0f, %.0f: moved %.1f, from %.1f to %.1f of the point\n", c.kind, c.x, c.z,
                        moved, was, now);
            EXPECT_EQ(noPath[i], 0) << "gave its way up";
            EXPECT_GT(moved, 4.0f);
            EXPECT_LT(now, was - 4.0f);
            if (c.reaches) {
                EXPECT_LT(now, 15.0f);
            }
            if (CUnit* u = UnitById(host, ids[i])) host->scene->DeleteObject(u);
        }
        ASSERT_TRUE(s.RunTicks(2));
    }
}

// A constructor sent to build north-west of the player's base (a power plant
// at -33.4, -14.4, from -6, -20) bumps the base's light tanks on its way;
// each time it set out again after that it stopped about 2 short of the place
// it was sent to stand (the bumps of its first way counted on the next),
// 8.4 from the site, past its working distance, and told that it could not
// reach the site, or began it from the edge of that distance. It comes to
// its place and begins the site from there.
TEST(FarMoves, AConstructorComesToThePlaceItWorksFrom) {
    CAISession s;
    CAIMachine* host = GameAgainstTheEasiestComputer(s);
    ASSERT_TRUE(host && !::testing::Test::HasFailure());
    CPlayer* local = LocalPlayerOf(host->net);
    CTessarakObjectTemplate* plant = host->scene->FindTemplate("Granite_PowerPlant");
    ASSERT_NE(plant, nullptr);
    const float footprint = (plant->m_classMask & kClassUnit)
                                ? static_cast<CUnitTemplate*>(plant)->m_footprintRadius
                                : plant->m_collisionRadius;
    struct SCase {
        float from[2];
        float site[2];
    };
    for (const SCase& c :
         {SCase{{-6.0f, -20.0f}, {-33.4f, -14.4f}}, SCase{{-6.0f, -24.0f}, {-33.4f, -17.5f}},
          SCase{{-6.0f, -16.0f}, {-33.4f, -20.5f}}, SCase{{-6.0f, -16.0f}, {-33.4f, -16.0f}}}) {
        SCOPED_TRACE(::testing::Message() << "from " << c.from[0] << ", " << c.from[1] << " to " << c.site[0]
                                          << ", " << c.site[1]);
        const int32_t builder =
            MadeUnit(s, host, host->scene->FindTemplate("Granite_Constructor"), c.from[0], c.from[1], local);
        ASSERT_GE(builder, 0);
        ASSERT_TRUE(host->m_world->Commands().Build(builder, plant, c.site[0], c.site[1], 0));
        auto site = [&]() -> CUnit* {
            for (CUnit* u = host->scene->m_units; u; u = u->m_unitNext)
                if (u->m_template == plant &&
                    std::hypot(u->m_position[0] - c.site[0], u->m_position[2] - c.site[1]) < 0.5f)
                    return u;
            return nullptr;
        };
        s.RunUntilTicks([&] { return site() != nullptr; }, 60 * kTicksPerSecond);
        CUnit* u = UnitById(host, builder);
        ASSERT_NE(u, nullptr);
        const float from = std::hypot(u->m_position[0] - c.site[0], u->m_position[2] - c.site[1]);
        EXPECT_NE(site(), nullptr) << "not begun within a minute";
        // Where it counts as come: beside the site, well inside its working
        // distance (the footprint, its radius and 3).
        EXPECT_LT(from, footprint + u->m_objectRadius + 1.5f)
            << "begun from " << u->m_position[0] << ", " << u->m_position[2];
        if (CUnit* p = site()) host->scene->DeleteObject(p);
        host->scene->DeleteObject(u);
        ASSERT_TRUE(s.RunTicks(2));
    }
}

// A harvester by the island's middle crystals sent west past a computer's
// power plant (at -6.2, -9.7, where the easiest computer player put one up
// in a game): its way goes north beside the plant, then west above it at a
// right angle. Driving up the first leg a little to its west, the inside of
// the bend, it went on to the bend's next point at once and headed straight
// across the plant's corner: it crept along the plant's side at a quarter
// of its speed (12 to 13 s for a way it drives in 7) and, with the computer's
// harvesters working beside it, stood pressed against the plant for good.
// It follows its way round the plant: each is there within 10 s.
TEST(FarMoves, AHarvesterSentPastABuildingDrivesRoundIt) {
    CAISession s;
    CAIMachine* host = GameAgainstTheEasiestComputer(s);
    ASSERT_TRUE(host && !::testing::Test::HasFailure());
    CPlayer* local = LocalPlayerOf(host->net);
    CPlayer* computer = nullptr;
    for (int32_t id = 0; id < 8 && !computer; ++id)
        if (CPlayer* p = PlayerOf(host->net, id))
            if (p != local && p->m_computer) computer = p;
    ASSERT_NE(computer, nullptr);
    CTessarakObjectTemplate* plant = host->scene->FindTemplate("Coral_PowerPlant");
    CTessarakObjectTemplate* harvester = host->scene->FindTemplate("Granite_Harvester");
    ASSERT_TRUE(plant && harvester);
    host->RequestUnit(plant, -6.2f, -9.7f, computer->m_ownerId);
    ASSERT_TRUE(s.RunTicks(5));
    bool stands = false;
    for (CUnit* u = host->scene->m_units; u; u = u->m_unitNext)
        stands = stands || (u->m_template == plant && u->IsComplete() &&
                            std::hypot(u->m_position[0] + 6.2f, u->m_position[2] + 9.7f) < 1.0f);
    ASSERT_TRUE(stands) << "no power plant in the harvesters' way";
    struct SCase {
        float from[2];
        float to[2];
    };
    for (const SCase& c : {SCase{{-0.9f, -12.4f}, {-7.4f, -4.9f}}, SCase{{-0.9f, -12.2f}, {-7.4f, -4.7f}},
                           SCase{{1.4f, -11.4f}, {-6.5f, -5.2f}}, SCase{{1.8f, -9.8f}, {-6.4f, -4.2f}}}) {
        SCOPED_TRACE(::testing::Message()
                     << "from " << c.from[0] << ", " << c.from[1] << " to " << c.to[0] << ", " << c.to[1]);
        const int32_t id = MadeUnit(s, host, harvester, c.from[0], c.from[1], local);
        ASSERT_GE(id, 0);
        ASSERT_TRUE(host->m_world->Commands().GiveMove(id, c.to[0], c.to[1], false));
        CUnit* u = nullptr;
        const int sent = host->tickCount;
        s.RunUntilTicks(
            [&] {
                u = UnitById(host, id);
                return !u || std::hypot(u->m_position[0] - c.to[0], u->m_position[2] - c.to[1]) < 3.0f;
            },
            20 * kTicksPerSecond);
        ASSERT_NE(u, nullptr);
        const int ticks = host->tickCount - sent;
        std::printf("harvester from %.1f, %.1f to %.1f, %.1f: at %.1f, %.1f after %.1f s\n", c.from[0],
                    c.from[1], c.to[0], c.to[1], u->m_position[0], u->m_position[2],
                    double(ticks) / kTicksPerSecond);
        EXPECT_LT(std::hypot(u->m_position[0] - c.to[0], u->m_position[2] - c.to[1]), 3.0f)
            << "stood at " << u->m_position[0] << ", " << u->m_position[2];
        EXPECT_LE(ticks, 10 * kTicksPerSecond);
        host->scene->DeleteObject(u);
        ASSERT_TRUE(s.RunTicks(2));
    }
}
