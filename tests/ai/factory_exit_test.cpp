// Tanks leaving the player's first factory on Skerry (its exit in the
// south-west corner, beside the headquarters and the depot), headless, from
// the game's whole start, after the base has grown around the factory on
// the sites the world's build-site search gives (as a player's helper
// builds): every tank the factory makes finds its way out and to where it
// is sent; none is walled in with a failed way search. The ids the objects
// take seed the units' own draws and order the grid's cell lists, so the
// run is repeated with the ids shifted (as by an object more made with each
// building): the tanks that crowd at a bend of their way, pushed past it,
// go on and do not jam whatever ids they have.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/ai/AIGame.h"
#include "tests/support/SessionPlayers.h"
#include "world/WorldCommands.h"
#include "world/WorldQuery.h"
#include "world/orders/WaypointList.h"
#include "world/players/Player.h"
#include "world/templates/UnitTemplate.h"

namespace {

constexpr int kTicksPerSecond = 15;

CUnit* FirstOf(CAIMachine* m, int32_t owner, const char* name) {
    for (CUnit* u = m->scene->m_units; u; u = u->m_unitNext)
        if (u->IsAlive() && u->m_owner && u->m_owner->m_id == owner && u->m_template->m_name.Equals(name))
            return u;
    return nullptr;
}

// One run: the base grows, each building followed by idShift ids taken
// from the counter, and twelve tanks leave the start factory.
void ExitRun(int idShift) {
    SCOPED_TRACE(testing::Message() << "ids shifted by " << idShift << " per building");
    CAISession s;
    CAIMachine* host = s.AddAI("host", "Skerry", 48);
    ASSERT_TRUE(host->ok) << "the installation is not built";
    ASSERT_TRUE(host->net->IsHosting());
    host->UseVirtualTime(1.0f / 15.0f);
    host->fullStart = true;
    host->SetRace(LocalPlayerOf(host->net), "Granite");
    ASSERT_TRUE(s.StartGame());
    CPlayer* local = LocalPlayerOf(host->net);
    const int32_t me = local->m_id;
    ASSERT_TRUE(s.RunUntil([&] { return host->UnitsOf(me, "Granite_Factory") == 1; }));
    const CUnit* hq = FirstOf(host, me, "Granite_Headquarters");
    CUnit* factory = FirstOf(host, me, "Granite_Factory");
    ASSERT_TRUE(hq && factory);
    const float baseX = hq->m_position[0], baseZ = hq->m_position[2];

    // The base grows where the search puts each building: behind the
    // headquarters, beside the factory, the way a player's helper asks.
    const CWorldQuery& q = host->m_world->Query();
    const char* const kBuildings[] = {"Granite_PowerPlant", "Granite_PowerPlant", "Granite_Factory",
                                      "Granite_PowerPlant"};
    int built = 0;
    for (const char* name : kBuildings) {
        float x = 0.0f, z = 0.0f;
        ASSERT_TRUE(q.FindBuildSite(q.FindUnitTemplate(name), baseX - 8.0f, baseZ + 2.0f, 32.0f, &x, &z))
            << name;
        host->RequestUnit(host->scene->FindTemplate(name), x, z, local->m_ownerId);
        for (int i = 0; i < idShift; ++i) host->scene->m_idTable.NewId();
        ++built;
        const int before = host->UnitsOf(me);
        ASSERT_TRUE(s.RunUntil([&] { return host->UnitsOf(me) > before; })) << name;
    }
    ASSERT_EQ(built, 4);

    // Heavy tanks (the widest) and light ones from the first factory, each
    // sent to the map's middle once it is made: all of them get there (the
    // walled-in ones stood inside the factory, at its exit).
    local->m_resources = 100000.0f;
    CWorldCommands& c = host->m_world->Commands();
    CTessarakObjectTemplate* heavy = host->scene->FindTemplate("Granite_HeavyTank");
    CTessarakObjectTemplate* light = host->scene->FindTemplate("Granite_LightTank");
    ASSERT_TRUE(heavy && light);
    const int heavies = host->UnitsOf(me, "Granite_HeavyTank"),
              lights = host->UnitsOf(me, "Granite_LightTank");
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(c.Produce(factory->m_objectId, heavy, 0, 0));
        ASSERT_TRUE(c.Produce(factory->m_objectId, light, 0, 0));
    }
    std::vector<int32_t> made;
    int noWay = 0;
    for (int second = 0; second < 300 && made.size() < 12; ++second) {
        ASSERT_TRUE(s.RunTicks(kTicksPerSecond));
        for (CUnit* u = host->scene->m_units; u; u = u->m_unitNext) {
            if (!u->m_owner || u->m_owner->m_id != me || (u->m_template != heavy && u->m_template != light))
                continue;
            if (u->m_waypoints && u->m_waypoints->m_noPath) ++noWay;
            if (std::hypot(u->m_position[0] - factory->m_position[0],
                           u->m_position[2] - factory->m_position[2]) > 20.0f ||
                std::find(made.begin(), made.end(), u->m_objectId) != made.end())
                continue;
            if (u->IsComplete() && u->m_orderList && u->m_orderList->ChildCount() == 0) {
                c.Move({u->m_objectId}, 0.0f, 0.0f, 0);
                made.push_back(u->m_objectId);
            }
        }
    }
    ASSERT_EQ(host->UnitsOf(me, "Granite_HeavyTank"), heavies + 6);
    ASSERT_EQ(host->UnitsOf(me, "Granite_LightTank"), lights + 6);
    ASSERT_EQ(made.size(), 12u);
    ASSERT_TRUE(s.RunTicks(60 * kTicksPerSecond));
    EXPECT_EQ(noWay, 0);
    for (CUnit* u = host->scene->m_units; u; u = u->m_unitNext) {
        if (std::find(made.begin(), made.end(), u->m_objectId) == made.end()) continue;
        EXPECT_GT(
            std::hypot(u->m_position[0] - factory->m_position[0], u->m_position[2] - factory->m_position[2]),
            30.0f)
            << "tank " << u->m_objectId << " at " << u->m_position[0] << ", " << u->m_position[2];
    }
}

}  // namespace

TEST(FactoryExit, TanksFromTheStartFactoryFindTheirWayOutOfAGrownBase) {
    for (int idShift : {0, 1, 2, 3, 4, 6, 8, 9}) {
        ExitRun(idShift);
        if (HasFatalFailure()) return;
    }
}
