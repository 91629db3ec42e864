// The build planner of a computer player in a world of the demo units: it
// orders only what the player can pay for, puts structures on sites that
// are free and that its builder can drive to, and reports when it finds
// none; the world's reachability query it relies on.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ai/AIGroup.h"
#include "ai/AIManager.h"
#include "ai/ComputerPlayer.h"
#include "tests/support/TempDir.h"
#include "tests/support/UnitWorld.h"
#include "world/World.h"
#include "world/orders/UnitOrder.h"
#include "world/scene/GameScene.h"
#include "world/space/PathGrid.h"
#include "world/space/WorldGrid.h"
#include "world/templates/UnitTemplate.h"
#include "world/units/Unit.h"

namespace {

class BuildPlanner : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(world.LoadDemoTemplates(error)) << error;
        // The learning files: the red player's race wants a factory most.
        world.root = dir.Win();
        dir.Write("AIVALUES/Granite/BuildFitness0.ai",
                  "// wanted\nGranite_Factory 500\nGranite_Harvester 1\n");
        hq = world.Spawn("Granite_Headquarters", 0, 0, world.red);
        constructor = world.Spawn("Granite_Constructor", 12, 12, world.red);
        ASSERT_TRUE(hq && constructor);
        world.red->m_storage = world.red->m_resources = 0.0f;
        // The test world's own local player plays no side: blue is red's
        // only enemy.
        world.red->m_allies.push_back(world.players->m_local);
        manager.m_debug = 1;
        manager.InitializeCommanders("Test", "");
        cp.reset(new CComputerPlayer(manager, world.world, world.red->m_id, 3));
        cp->Reset();
        ASSERT_TRUE(cp->Active());
    }
    // Logic ticks of the computer player alone (the world stands still, so
    // its orders stay queued where the test can read them).
    void Step(int ticks) {
        for (int i = 0; i < ticks; ++i) {
            units.all = world.world.Query().AllUnits();
            units.index.clear();
            for (size_t k = 0; k < units.all.size(); ++k) units.index[units.all[k].id] = k;
            cp->Update(units);
        }
    }
    // The construction the constructor was told to put up, or null.
    const CBuildOrder* Site() const {
        for (CUnitOrder* o = constructor->m_orderList->FirstChild(); o; o = o->Next())
            if (o->m_type == CUnitOrder::kConstruct) return static_cast<const CBuildOrder*>(o);
        return nullptr;
    }
    int Orders() const { return hq->m_orderList->ChildCount() + constructor->m_orderList->ChildCount(); }

    CTempDir dir;
    CUnitWorld world{64};
    CAIManager manager{&world.world, nullptr};
    std::unique_ptr<CComputerPlayer> cp;
    SAIUnits units;
    CUnit* hq = nullptr;
    CUnit* constructor = nullptr;
};

}  // namespace

TEST_F(BuildPlanner, OrdersNothingThePlayerCannotPayFor) {
    // 350 pays for a light tank (250) or a harvester (300), never the
    // factory it wants most (800) nor the depot its want of resources asks
    // for (500): it builds the best mobile unit it can pay for.
    world.red->m_storage = world.red->m_resources = 350.0f;
    Step(12);
    EXPECT_EQ(Site(), nullptr);
    EXPECT_EQ(world.FindLine("Building Granite_Factory"), "");
    EXPECT_EQ(world.FindLine("Building Granite_Depot"), "");
    EXPECT_GT(hq->m_orderList->ChildCount(), 0);
    for (CUnitOrder* o = hq->m_orderList->FirstChild(); o; o = o->Next()) {
        ASSERT_EQ(o->m_type, CUnitOrder::kProduce);
        EXPECT_LT(static_cast<CUnitTemplate*>(static_cast<CBuildOrder*>(o)->m_template)->m_expense, 350.0f);
    }
    // Nothing at all with nothing to pay.
    hq->m_orderList->RemoveQueued();
    world.red->m_resources = 0.0f;
    Step(12);
    EXPECT_EQ(Orders(), 0);
}

TEST_F(BuildPlanner, PutsAStructureOnAFreeSiteItsBuilderCanReach) {
    world.red->m_storage = world.red->m_resources = 5000.0f;
    Step(12);
    const CBuildOrder* site = Site();
    ASSERT_NE(site, nullptr) << world.FindLine("Computer");
    EXPECT_STREQ(site->m_template->m_name.GetText(), "Granite_Factory");
    EXPECT_NE(world.FindLine("Computer 2: Building Granite_Factory..."), "");
    const float x = site->m_destination[0], z = site->m_destination[2];
    const CUnitTemplate* factory = world.UnitTemplate("Granite_Factory");
    // Clear of the headquarters and every other object by the footprint and
    // the clearance between buildings, inside the map, reachable.
    const CWorldQuery& q = world.world.Query();
    EXPECT_TRUE(q.IsAreaFree(factory->m_footprintRadius + 2.0f, x, z)) << x << ", " << z;
    EXPECT_TRUE(q.Reachable(constructor->m_position[0], constructor->m_position[2], x, z, 3.0f));
    EXPECT_LT(x * x + z * z, 40.0f * 40.0f);  // near the base
}

// The spiral around a centre: the centre itself when free, else the rings; it
// ends without a site once its lower-z, upper-z and lower-x sides lie
// outside the map, even where its upper-x side would reach into it.
TEST_F(BuildPlanner, TheSpiralSearchEndsWhenThreeOfItsSidesLieOutside) {
    const CUnitTemplate* depot = world.UnitTemplate("Granite_Depot");
    int32_t left, top, right, bottom;
    world.world.Query().MapRect(&left, &top, &right, &bottom);
    float x = 0.0f, z = 0.0f;
    ASSERT_TRUE(cp->SpiralSearch(depot, float(left + right) / 2 + 12, float(top + bottom) / 2, &x, &z));
    EXPECT_TRUE(world.world.Query().IsAreaFree(depot->m_footprintRadius, x, z));
    // A free centre is the site as it stands, between cells too.
    ASSERT_TRUE(cp->SpiralSearch(depot, 20.4f, -10.7f, &x, &z));
    EXPECT_EQ(x, 20.4f);
    EXPECT_EQ(z, -10.7f);
    // Left of the map: its first ring has three sides outside.
    EXPECT_FALSE(cp->SpiralSearch(depot, float(left - 10), float(top + bottom) / 2, &x, &z));
}

TEST_F(BuildPlanner, ASiteItsBuilderCannotReachIsNoSite) {
    // The constructor is walled in: no way leads out of the square around it.
    CPathGrid& cells = world.grid->m_pathGrid;
    int cx, cz;
    cells.CellOf(12, 12, cx, cz);
    cells.AddRect(cx - 12, cz - 12, cx + 13, cz - 9, 1);
    cells.AddRect(cx - 12, cz + 10, cx + 13, cz + 13, 1);
    cells.AddRect(cx - 12, cz - 12, cx - 9, cz + 13, 1);
    cells.AddRect(cx + 10, cz - 12, cx + 13, cz + 13, 1);
    const CWorldQuery& q = world.world.Query();
    EXPECT_TRUE(q.Reachable(12, 12, 13, 11, 0.5f));
    EXPECT_FALSE(q.Reachable(12, 12, -20, -20, 3.0f));
    EXPECT_FALSE(q.Reachable(-20, -20, 12, 12, 0.5f));

    world.red->m_storage = world.red->m_resources = 5000.0f;
    Step(12);
    EXPECT_EQ(Site(), nullptr);
    EXPECT_NE(world.FindLine("Couldn\xB4t find build position for Granite_Factory..."), "");
}

TEST_F(BuildPlanner, NeverPlansWhatTheMapsRestrictionOrTheGamesKindLeavesOut) {
    // The factory it wants most is refused by the world under the map's
    // build restriction: the planner turns to what it may build.
    CUnitTemplate* factory = world.UnitTemplate("Granite_Factory");
    CGameScene& scene = world.world.Scene();
    for (const CComputerPlayer::SKnowledge& k : cp->Knowledge())
        const_cast<CUnitTemplate*>(k.tmpl)->m_noBuildRestriction = k.tmpl != factory;
    scene.m_buildRestrictionMode = 1;
    world.red->m_storage = world.red->m_resources = 5000.0f;
    Step(12);
    EXPECT_EQ(world.FindLine("Building Granite_Factory"), "");
    const CBuildOrder* site = Site();
    ASSERT_NE(site, nullptr) << world.FindLine("Computer");
    EXPECT_NE(site->m_template, factory);

    // Without the restriction, a template built only in a single-player
    // game is not planned in a skirmish or a multiplayer game...
    scene.m_buildRestrictionMode = 0;
    factory->m_singlePlayerBuild = 1;
    for (int32_t type : {1, 2}) {
        scene.Objectives().SetGameType(type);
        cp->Reset();
        constructor->m_orderList->RemoveQueued();
        Step(12);
        EXPECT_EQ(world.FindLine("Building Granite_Factory"), "") << type;
        for (const CComputerPlayer::SKnowledge& k : cp->Knowledge())
            EXPECT_NE(k.parent, factory) << k.tmpl->m_name.GetText();  // nor what only it builds
    }
    // ... and is in a single-player game.
    scene.Objectives().SetGameType(0);
    cp->Reset();
    constructor->m_orderList->RemoveQueued();
    Step(12);
    ASSERT_NE(Site(), nullptr);
    EXPECT_EQ(Site()->m_template, factory);
}

TEST_F(BuildPlanner, ASiteWithinTenOfAnEnemyStructureIsNoSite) {
    // Within 10 of an enemy's structure no site is free; an own structure,
    // an ally's, or an enemy's mobile unit there leaves it free (when it
    // stands clear of the footprint and the clearance).
    const CUnitTemplate* depot = world.UnitTemplate("Granite_Depot");
    CUnitTemplate* post = world.MakeUnitTemplate("Post", {});
    CUnitTemplate* scout = world.MakeUnitTemplate("Scout", {{"Speed", "1"}});
    const float x = 30.0f, z = -30.0f, reach = depot->m_footprintRadius + 2.0f;
    ASSERT_LT(reach, 9.0f);
    EXPECT_TRUE(cp->IsSiteFree(depot, 0.0f, x, z));
    CUnit* own = world.Spawn(post, x + 9.5f, z, world.red);
    CUnit* mobile = world.Spawn(scout, x, z + 9.5f, world.blue);
    ASSERT_TRUE(own && mobile);
    world.Tick();  // (the units take their cells)
    EXPECT_TRUE(cp->IsSiteFree(depot, 0.0f, x, z));
    CUnit* enemy = world.Spawn(post, x - 9.5f, z, world.blue);
    ASSERT_NE(enemy, nullptr);
    world.Tick();
    EXPECT_FALSE(cp->IsSiteFree(depot, 0.0f, x, z));
    EXPECT_TRUE(cp->IsSiteFree(depot, 0.0f, x + 1.0f, z));  // 10.5 away
}

TEST_F(BuildPlanner, ASiteKeepsTheClearanceFromTheMapsEdge) {
    // A building by the edge would close the way behind it: the edge is
    // kept at the clearance as another building is (on every side), and at
    // 1 beyond the footprint without one.
    const CUnitTemplate* plant = world.UnitTemplate("Granite_PowerPlant");
    const float f = plant->m_footprintRadius, edge = 64.0f;
    ASSERT_GT(f, 0.0f);
    struct {
        float clearance, fromEdge;
        bool free;
    } cases[] = {{4.0f, f + 4.0f, true},
                 {4.0f, f + 3.5f, false},
                 {4.0f, f + 1.0f, false},
                 {0.0f, f + 1.0f, true},
                 {0.0f, f + 0.5f, false}};
    for (const auto& c : cases) {
        const float at = edge - c.fromEdge;
        EXPECT_EQ(cp->IsSiteFree(plant, c.clearance, at, -30.0f), c.free) << c.clearance << " " << c.fromEdge;
        EXPECT_EQ(cp->IsSiteFree(plant, c.clearance, -30.0f, at), c.free) << c.clearance << " " << c.fromEdge;
        EXPECT_EQ(cp->IsSiteFree(plant, c.clearance, -at, 30.0f), c.free) << c.clearance << " " << c.fromEdge;
        EXPECT_EQ(cp->IsSiteFree(plant, c.clearance, 30.0f, -at), c.free) << c.clearance << " " << c.fromEdge;
    }
}

TEST_F(BuildPlanner, AnIdleHarvesterIsToldToHarvestWhereItStands) {
    // Its order starts where it stands and finds the nearest field from
    // there; one that is busy is left alone.
    CUnit* harvester = world.Spawn("Granite_Harvester", -20, 15, world.red);
    CUnit* busy = world.Spawn("Granite_Harvester", 25, -10, world.red);
    ASSERT_TRUE(harvester && busy);
    ASSERT_TRUE(world.world.Commands().Stop({busy->m_objectId}));
    busy->QueueMoveOrder(30, -10, 0);
    const int busyOrders = busy->m_orderList->ChildCount();
    Step(11);  // one cycle: the harvest phase ran once
    const CUnitOrder* order = harvester->m_orderList->FirstChild();
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->m_type, CUnitOrder::kHarvest);
    EXPECT_EQ(order->m_destination[0], -20.0f);
    EXPECT_EQ(order->m_destination[2], 15.0f);
    EXPECT_EQ(busy->m_orderList->ChildCount(), busyOrders);
    for (CUnitOrder* o = busy->m_orderList->FirstChild(); o; o = o->Next())
        EXPECT_NE(o->m_type, CUnitOrder::kHarvest);
}

TEST_F(BuildPlanner, FullAttackGroupsGoOneAtATimeWhateverNrOfGroupsAttackingTogetherSays) {
    // Three groups of one tank each, free to attack at once: one goes in a
    // cycle (the attack delay holds the others), however many the
    // parameter would send together.
    auto set = [this](CComputerPlayer::EParameter p, float value) {
        CAIParameter& par = cp->Parameter(p);
        par.def = par.value = value;
        par.spread = 0.0f;
    };
    set(CComputerPlayer::kNrOfGroupsAttackingTogether, 3);
    set(CComputerPlayer::kFirstAttackDelay, 0);
    set(CComputerPlayer::kAttackDelay, 0);
    set(CComputerPlayer::kNumberInAttackGroups, 1);
    set(CComputerPlayer::kWantAttackingGroups, 5);
    set(CComputerPlayer::kWantDefendingGroups, 0);
    set(CComputerPlayer::kWantSpyingGroups, 0);
    ASSERT_NE(world.Spawn("Coral_LightTank", -40, -40, world.blue), nullptr);
    for (int i = 0; i < 3; ++i) {
        CUnit* tank = world.Spawn("Granite_LightTank", 20.0f + 4.0f * static_cast<float>(i), -20, world.red);
        ASSERT_NE(tank, nullptr);
        cp->AddUnit(tank->m_objectId);
    }
    ++world.scene->m_frameCounter;  // a tick of the world: its game time goes on
    auto attacking = [this] {
        int n = 0;
        for (const auto& g : cp->Groups()) n += g->m_state == CAIGroup::kAttacking;
        return n;
    };
    Step(11);
    ASSERT_EQ(cp->Groups().size(), 3u);
    EXPECT_EQ(attacking(), 1);
    ++world.scene->m_frameCounter;  // a tick of the world: its game time goes on
    Step(11);
    EXPECT_EQ(attacking(), 2);
}

// The sites the player's builders were ordered to put up (construction
// orders in their queues, not yet begun) are kept clear as built ones are;
// another player's orders are not the planner's business.
TEST_F(BuildPlanner, TheOwnBuildersQueuedSitesAreKeptClear) {
    const CUnitTemplate* depot = world.UnitTemplate("Granite_Depot");
    CTessarakObjectTemplate* product = world.scene->FindTemplate("Granite_Depot");
    CUnit* other = world.Spawn("Coral_Constructor", -40, -40, world.blue);
    ASSERT_TRUE(product && other);
    const float sx = 30.0f, sz = -30.0f;
    float x = 0.0f, z = 0.0f;
    Step(1);
    ASSERT_TRUE(cp->SpiralSearch(depot, sx, sz, &x, &z));
    EXPECT_EQ(x, sx);
    EXPECT_EQ(z, sz);
    // The enemy's builder ordered there: still free for this player.
    ASSERT_TRUE(world.world.Commands().Build(other->m_objectId, product, sx, sz, 0));
    Step(1);
    ASSERT_TRUE(cp->SpiralSearch(depot, sx, sz, &x, &z));
    EXPECT_EQ(x, sx);
    EXPECT_EQ(z, sz);
    // Its own constructor ordered there: the search keeps away by both
    // footprints and the clearance.
    ASSERT_TRUE(world.world.Commands().Build(constructor->m_objectId, product, sx, sz, 0));
    Step(1);
    ASSERT_TRUE(cp->SpiralSearch(depot, sx, sz, &x, &z));
    const float clearance = cp->Parameter(CComputerPlayer::kMinDistanceBetweenBuildings).value;
    const float apart = clearance + 2.0f * depot->m_footprintRadius;
    EXPECT_GE((x - sx) * (x - sx) + (z - sz) * (z - sz), apart * apart) << x << ", " << z;
}

// The most of a template built in one game counts what the player had of
// it in the game (the world's count of the player's objects made), not the
// planner's own orders: a factory made and lost counts.
TEST_F(BuildPlanner, APerGameMaximumCountsWhatThePlayerHadOfItInTheGame) {
    dir.Write("Maps/Test/AI/Granite/MaxNumberOfUnitsPerGame0.ai", "Granite_Factory 1\n");
    manager.InitializeCommanders("Test", (dir.Win() + "\\Maps\\Test").c_str());
    cp->Reset();
    CUnit* lost = world.Spawn("Granite_Factory", 30, 30, world.red);
    ASSERT_NE(lost, nullptr);
    lost->ApplyDamage(nullptr, lost->m_power + 1.0f, true);
    const CWorldQuery& q = world.world.Query();
    EXPECT_EQ(q.MadeInGame(world.red->m_id, world.scene->FindTemplate("Granite_Factory")), 1);
    world.red->m_storage = world.red->m_resources = 5000.0f;
    Step(12);
    EXPECT_EQ(world.FindLine("Building Granite_Factory"), "");
    ASSERT_NE(Site(), nullptr) << world.FindLine("Computer");
    EXPECT_STRNE(Site()->m_template->m_name.GetText(), "Granite_Factory");
}

// A weapon building goes up in a line of 1 to 5 across the way to the
// nearest enemy base, each the footprint's width and 1 apart: every order
// of the line stands in its builder's queue.
TEST_F(BuildPlanner, AWeaponBuildingGoesUpInALineAcrossTheWayToTheEnemy) {
    // (the demo's constructor does not build the tower: this one does)
    CUnitTemplate* tower = world.UnitTemplate("Granite_GunTower");
    ASSERT_NE(tower, nullptr);
    world.UnitTemplate("Granite_Constructor")->AddBuildEntry(tower);
    dir.Write("AIVALUES/Granite/BuildFitness0.ai",
              "Granite_GunTower 5000\nGranite_Factory 1\nGranite_Depot 1\nGranite_PowerPlant 1\n"
              "Granite_Constructor 1\nGranite_Harvester 1\nGranite_Headquarters 1\n");
    cp->Reset();
    ASSERT_NE(world.Spawn("Coral_Headquarters", -40, 0, world.blue), nullptr);
    // (a base centred on the map's middle knows of no enemy base)
    ASSERT_NE(world.Spawn("Granite_Depot", 20, 0, world.red), nullptr);
    world.red->m_storage = world.red->m_resources = 5000.0f;
    Step(12);
    int said = 0;
    const std::string line = world.FindLine("Computer 2: Building ");
    ASSERT_EQ(std::sscanf(line.c_str(), "Computer 2: Building %d Granite_GunTower...", &said), 1) << line;
    std::vector<const CBuildOrder*> towers;
    for (CUnitOrder* o = constructor->m_orderList->FirstChild(); o; o = o->Next())
        if (o->m_type == CUnitOrder::kConstruct) towers.push_back(static_cast<const CBuildOrder*>(o));
    ASSERT_GE(said, 2) << "a line of one tells nothing";
    ASSERT_EQ(static_cast<int>(towers.size()), said);
    const float step = 2.0f * tower->m_footprintRadius + 1.0f;
    for (size_t i = 1; i < towers.size(); ++i) {
        // The enemy lies along x: the line runs along z.
        EXPECT_NEAR(towers[i]->m_destination[0], towers[0]->m_destination[0], 0.01f);
        EXPECT_NEAR(towers[i]->m_destination[2] - towers[i - 1]->m_destination[2], step, 0.01f);
    }
}

// Every construction under way gets every site builder that is free: in
// one decision a free constructor is sent to help each, the help orders
// one behind the other.
TEST_F(BuildPlanner, AFreeSiteBuilderIsSentToHelpEveryConstructionUnderWay) {
    CTessarakObjectTemplate* depot = world.scene->FindTemplate("Granite_Depot");
    CUnit* builders[2] = {world.Spawn("Granite_Constructor", -30, 30, world.red),
                          world.Spawn("Granite_Constructor", 30, -30, world.red)};
    ASSERT_TRUE(depot && builders[0] && builders[1]);
    world.red->m_storage = world.red->m_resources = 5000.0f;
    for (CUnit* b : builders)
        ASSERT_TRUE(
            world.world.Commands().Build(b->m_objectId, depot, b->m_position[0] + 8.0f, b->m_position[2], 0));
    auto underWay = [&] {
        for (CUnit* b : builders)
            if (!b->m_buildTarget.Get()) return false;
        return true;
    };
    for (int i = 0; i < 600 && !underWay(); ++i) world.Run();
    ASSERT_TRUE(underWay());
    world.red->m_resources = 0.0f;  // nothing else is built
    Step(1);
    std::vector<const CTessarakObject*> helped;
    for (CUnitOrder* o = constructor->m_orderList->FirstChild(); o; o = o->Next())
        if (o->m_type == CUnitOrder::kConstruct) helped.push_back(static_cast<CBuildOrder*>(o)->m_site.Get());
    ASSERT_EQ(helped.size(), 2u) << world.FindLine("Computer");
    EXPECT_EQ(helped[0], builders[0]->m_buildTarget.Get());
    EXPECT_EQ(helped[1], builders[1]->m_buildTarget.Get());
    int sent = 0;
    for (const std::string& l : world.lines)
        sent += l == "Computer 2: Sending Granite_Constructor to help building...";
    EXPECT_EQ(sent, 2);
}

// Groups of one role: the others' wants are 0, the delays as given.
class AIGroups : public BuildPlanner {
protected:
    void Set(CComputerPlayer::EParameter p, float value) {
        CAIParameter& par = cp->Parameter(p);
        par.def = par.value = value;
        par.spread = 0.0f;
    }
    CUnit* Tank(float x, float z) {
        CUnit* tank = world.Spawn("Granite_LightTank", x, z, world.red);
        if (tank) cp->AddUnit(tank->m_objectId);
        return tank;
    }
};

// AI_AttackWithCommander between two ticks: every group that finds a target
// attacks it at once (the units it picks from are those of the moment, not
// the empty view the player keeps between its ticks).
TEST_F(AIGroups, AGroupSentToAttackBetweenTicksTakesATarget) {
    Set(CComputerPlayer::kFirstAttackDelay, 100000);  // it would not go by itself
    Set(CComputerPlayer::kWantDefendingGroups, 5);
    Set(CComputerPlayer::kWantSpyingGroups, 0);
    Set(CComputerPlayer::kNumberInDefendGroups, 3);
    CUnit* enemy = world.Spawn("Coral_LightTank", -40, -40, world.blue);
    ASSERT_TRUE(enemy && Tank(20, -20));
    Step(11);
    ASSERT_EQ(cp->Groups().size(), 1u);
    const CAIGroup& g = *cp->Groups()[0];
    ASSERT_NE(g.m_state, CAIGroup::kAttacking);
    units.all = world.world.Query().AllUnits();
    units.index.clear();
    for (size_t k = 0; k < units.all.size(); ++k) units.index[units.all[k].id] = k;
    cp->SendGroupToAttack(units);
    EXPECT_EQ(g.m_state, CAIGroup::kAttacking);
    EXPECT_EQ(g.m_target, enemy->m_objectId);
}

// A guarding group turns on the enemy that hit a member when what hit the
// guarded structure (or another member) was its own side's: a shot of its
// own or an ally's passes, it does not hide the enemy behind it.
TEST_F(AIGroups, AGuardingGroupTurnsOnTheEnemyBehindItsOwnSidesShots) {
    Set(CComputerPlayer::kWantDefendingGroups, 5);
    Set(CComputerPlayer::kWantSpyingGroups, 0);
    Set(CComputerPlayer::kNumberInDefendGroups, 2);
    CUnit* enemy = world.Spawn("Coral_LightTank", -40, -40, world.blue);
    CUnit* own = world.Spawn("Granite_LightTank", 40, 40, world.red);  // in no group
    CUnit* first = Tank(20, -20);
    CUnit* second = Tank(24, -20);
    ASSERT_TRUE(enemy && own && first && second);
    hq->m_lastAttacker.Set(own);
    first->m_lastAttacker.Set(own);
    second->m_lastAttacker.Set(enemy);
    Step(11);  // sorted (2), sent to guard the headquarters (4), the guard step (6)
    ASSERT_EQ(cp->Groups().size(), 1u);
    const CAIGroup& g = *cp->Groups()[0];
    EXPECT_EQ(g.m_guarded, hq->m_objectId);
    EXPECT_EQ(g.m_state, CAIGroup::kAttacking);
    EXPECT_EQ(g.m_target, enemy->m_objectId);
}
