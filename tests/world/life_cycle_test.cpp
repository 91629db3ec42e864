// The game's life cycle at the world's door: the start units of a skirmish,
// and the template records the computer players weigh.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/Math.h"
#include "tests/support/WorldTestHost.h"
#include "world/World.h"
#include "world/WorldQuery.h"
#include "world/objects/GameNode.h"
#include "world/players/Player.h"
#include "world/templates/UnitTemplate.h"
#include "world/units/Unit.h"

namespace {

// The game nodes in the frame tree under root (root itself not counted).
int GameNodesUnder(const CE3DFrame* root) {
    int n = 0;
    for (const CE3DFrame* f = root->m_firstChild; f; f = f->m_siblingNext)
        n += (f->m_type == kFrameGameNode) + GameNodesUnder(f);
    return n;
}

// A world ends with its units standing on the grid, one of them out of play
// and lingering in the view's frames, another queued for deletion and not
// yet taken out of play: every one goes with the world, none is left in the
// root frame that outlives it (the root frame's end would delete it then, and
// it would leave a grid, a scene and a world already gone: under filled
// freed memory the test then crashes as the root frame ends).
TEST(LifeCycleTest, AWorldThatEndsTakesEveryUnitFromTheFramesThatOutliveIt) {
    CE3DFrame root(nullptr);
    CPlayerList players;
    CTestGameHost host;
    {
        CWorld world(host.Roles());
        world.SetRootFrame(&root);
        world.SetPlayers(&players);
        ASSERT_TRUE(world.ResetMap(-32, 32, 32, -32));
        CGameScene& scene = world.Scene();
        CUnitTemplate* tank = new CUnitTemplate(&scene, &root, 1, nullptr);
        tank->m_projectId = 1;
        tank->m_nodeId = 10;
        tank->m_name = "Tank";
        tank->m_power = 100.0f;
        std::vector<CTessarakObject*> units;
        for (int i = 0; i < 4; ++i) {
            const float at[3] = {-12.0f + 8.0f * float(i), 0.0f, 4.0f};
            units.push_back(scene.CreateObjectByClass(tank, at, players.m_local, scene.m_idTable.NewId()));
            ASSERT_NE(units.back(), nullptr);
            ASSERT_TRUE(units.back()->IsUnit());
        }
        units[0]->QueueForDeletion();
        scene.DeleteQueuedFrames(0.0f);
        ASSERT_TRUE(units[0]->IsReleased());
        units[1]->QueueForDeletion();
        EXPECT_EQ(GameNodesUnder(&root), 4);
    }
    EXPECT_EQ(GameNodesUnder(&root), 0);
}

// Each playing player's start unit stands on the map's next start place; a
// player beyond them gets the free place farthest from every start taken,
// which becomes a start place; a watching race's player gets none.
TEST(LifeCycleTest, StartUnitsTakeTheMapsPlacesThenTheFarthestFreePlace) {
    CWorldTestHost host;
    ASSERT_TRUE(host.world.ResetMap(-60, 60, 60, -60));
    CUnitTemplate* hq = host.MakeTemplate<CUnitTemplate>(host.m_root, 1, "HQ");
    hq->m_collisionRadius = 4.0f;
    CRace* granite = new CRace(host.players, "Granite");
    granite->m_startUnit = hq;
    CRace* watchers = new CRace(host.players, "Watchers");
    watchers->m_startUnit = hq;
    watchers->m_watching = 1;
    CPlayer* local = host.players->m_local;
    CPlayer* second = new CPlayer(host.players);
    second->SetId(2);
    CPlayer* watcher = new CPlayer(host.players);
    watcher->SetId(3);
    CPlayer* fourth = new CPlayer(host.players);
    fourth->SetId(4);
    for (CPlayer* p : {local, second, fourth}) p->m_race = granite;
    watcher->m_race = watchers;
    host.scene->m_startX = {-40.0f, 40.0f};
    host.scene->m_startZ = {0.0f, 0.0f};

    const std::vector<CWorld::SStartUnit> plan = host.world.PlanStartUnits();
    ASSERT_EQ(plan.size(), 3u);
    const int32_t owners[3] = {local->m_ownerId, second->m_ownerId, fourth->m_ownerId};
    for (size_t i = 0; i < plan.size(); ++i) {
        EXPECT_EQ(plan[i].tmpl, hq);
        EXPECT_EQ(plan[i].ownerId, owners[i]) << i;
    }
    EXPECT_EQ(plan[0].x, -40.0f);
    EXPECT_EQ(plan[1].x, 40.0f);
    // The third: inside the map, far from both starts (the middle of the
    // map's upper or lower edge is farthest), and a start place from now on.
    const CWorld::SStartUnit& third = plan[2];
    EXPECT_GT(Distance2D(third.x, third.z, -40.0f, 0.0f), 60.0f);
    EXPECT_GT(Distance2D(third.x, third.z, 40.0f, 0.0f), 60.0f);
    EXPECT_LT(std::fabs(third.x), 60.0f);
    EXPECT_LT(std::fabs(third.z), 60.0f);
    ASSERT_EQ(host.scene->m_startX.size(), 3u);
    EXPECT_EQ(host.scene->m_startX[2], third.x);
    EXPECT_EQ(host.scene->m_startZ[2], third.z);
}

// A template's record: its build list in its order, its depot named as its
// harvester only when that has a harvest type, its footprint; a template of
// no unit has no record.
TEST(LifeCycleTest, TheTemplateRecordKeepsTheUnitsItBuildsAndItsHarvester) {
    CWorldTestHost host;
    CUnitTemplate* factory = host.MakeTemplate<CUnitTemplate>(host.m_root, 1, "Factory");
    CUnitTemplate* tank = host.MakeTemplate<CUnitTemplate>(host.m_root, 2, "Tank");
    CUnitTemplate* harvester = host.MakeTemplate<CUnitTemplate>(host.m_root, 3, "Harvester");
    CTessarakObjectTemplate* rock = host.MakeTemplate<CTessarakObjectTemplate>(host.m_root, 4, "Rock");
    harvester->m_harvestType = 1;
    factory->m_footprintRadius = 0.0f;
    factory->m_collisionRadius = 6.0f;
    factory->m_buildMethod = CUnitTemplate::kBuildInternal;
    factory->AddBuildEntry(harvester);
    factory->AddBuildEntry(tank);  // the list's first now

    const CWorldQuery& q = host.world.Query();
    CWorldQuery::SUnitTemplate r;
    EXPECT_FALSE(q.UnitTemplate(rock, &r));
    factory->m_harvestDepot = tank;  // no harvest type: no harvester
    ASSERT_TRUE(q.UnitTemplate(factory, &r));
    EXPECT_EQ(r.harvester, nullptr);
    factory->m_harvestDepot = harvester;
    ASSERT_TRUE(q.UnitTemplate(factory, &r));
    EXPECT_EQ(r.tmpl, factory);
    EXPECT_STREQ(r.name, "Factory");
    EXPECT_EQ(r.harvester, harvester);
    EXPECT_EQ(r.builds, (std::vector<const CUnitTemplate*>{tank, harvester}));
    EXPECT_EQ(r.footprint, 6.0f);
    EXPECT_EQ(r.buildMethod, CWorldQuery::SUnitTemplate::kBuildInternal);
}

}  // namespace
