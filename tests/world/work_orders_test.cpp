// The orders that change the world, in a world of demo units with their
// session loop (CUnitWorld::Run): a tank destroys what it attacks at its
// reload rate, a thrown shell flies the time its way takes, an explosion
// damages by distance, a harvester feeds its owner, a headquarters produces
// and a builder puts up a building, each in the time its template gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/Math.h"
#include "e3d/Beam.h"
#include "e3d/Frame.h"
#include "e3d/VertexList.h"
#include "tests/support/UnitWorld.h"
#include "world/WorldQuery.h"
#include "world/orders/UnitOrder.h"
#include "world/players/Player.h"
#include "world/sight/ExplosionManager.h"
#include "world/space/GridMember.h"
#include "world/space/PathGrid.h"
#include "world/space/WorldGrid.h"
#include "world/units/Unit.h"
#include "world/units/UnitWeapon.h"

namespace {

constexpr float kTick = 1.0f / 15.0f;

class WorkOrdersTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(world.LoadDemoTemplates(error)) << error;
        world.players->m_local = world.red;
    }
    CUnitTemplate* Template(const char* name) { return world.UnitTemplate(name); }
    // The headquarters gives the energy that makes the owner's work count
    // (and nothing else here: no income of its own).
    CUnit* Headquarters(CPlayer* owner, float x, float z) {
        Template("Granite_Headquarters")->m_givesResources = 0.0f;
        return world.Spawn("Granite_Headquarters", x, z, owner);
    }
    // A red builder (2 seconds of work a second) told to put up the depot
    // at (10, 0), with a headquarters and the resources for it.
    CUnit* BuilderOfADepot(CTessarakObjectTemplate* depot) {
        Headquarters(world.red, -50.0f, -50.0f);
        world.red->m_resources = 5000.0f;
        CUnit* builder = world.Spawn("Granite_LightTank", -20.0f, 0.0f, world.red);
        builder->m_unitState |= CUnit::kU_Builder;
        Template("Granite_LightTank")->m_buildPowerAdd = 2.0f;
        world.Run(2);
        CBuildOrder::CBuildOrderAtPosition(builder->m_orderList, nullptr, depot, 10.0f, 0.0f);
        return builder;
    }
    template <typename Done>
    int TicksUntil(int limit, Done done) {
        for (int tick = 1; tick <= limit; ++tick) {
            world.Run();
            if (done()) return tick;
        }
        return -1;
    }
    // A crystal field of the demo's resource spot at (x, z).
    CTessarakObject* Field(float x, float z) {
        CTessarakObjectTemplate* spot = world.scene->FindTemplate("Game_Resource_Spot");
        CTessarakObject* f = world.scene->CreateObjectByClass(spot, std::vector<float>{x, 0.0f, z}.data(),
                                                              nullptr, world.scene->m_idTable.NewId());
        static_cast<CGridMember*>(f)->EnterGrid();
        return f;
    }
    CAttackOrder* Attack(CUnit* unit, CTessarakObject* target) {
        CAttackOrder* attack = new CAttackOrder(unit->m_orderList, nullptr, unit, 0);
        attack->m_targetLink.Set(target);
        return attack;
    }

    CUnitWorld world;
};

// A heavy tank of one side against two light tanks of the other that both
// attack it: the heavy one destroys both and stands, whether it was told to
// attack the first (and then left alone) or left idle all along; a tank on
// its way somewhere shoots at the enemy in reach that attacks it. (A unit
// fired only at the target of an attack order: left idle, or once its
// target fell, it stood, or circled the enemy, under fire without shooting.)
TEST(TankFight, ATankShootsBackAtTheEnemiesThatAttackIt) {
    enum EOrder { kIdle, kAttackTheFirst, kDriveBy };
    struct SCase {
        const char* what;
        EOrder order;
    };
    for (const SCase& c : {SCase{"told to attack the first", kAttackTheFirst}, SCase{"idle", kIdle},
                           SCase{"driving by", kDriveBy}}) {
        SCOPED_TRACE(c.what);
        CUnitWorld w;
        std::string error;
        ASSERT_TRUE(w.LoadDemoTemplates(error)) << error;
        w.players->m_local = w.red;
        // Energy for both sides' reloads.
        w.Spawn("Granite_Headquarters", -50.0f, -50.0f, w.red);
        w.Spawn("Coral_Headquarters", 50.0f, 50.0f, w.blue);
        CUnit* heavy = w.Spawn("Granite_HeavyTank", c.order == kDriveBy ? -30.0f : 0.0f, 0.0f, w.red);
        CUnit* lights[2] = {w.Spawn("Coral_LightTank", 0.0f, 14.0f, w.blue),
                            w.Spawn("Coral_LightTank", 4.0f, 14.0f, w.blue)};
        ASSERT_TRUE(heavy && lights[0] && lights[1]);
        w.Run(2);
        for (CUnit* light : lights)
            (new CAttackOrder(light->m_orderList, nullptr, light, 0))->m_targetLink.Set(heavy);
        if (c.order == kAttackTheFirst) {
            CAttackOrder* attack = new CAttackOrder(heavy->m_orderList, nullptr, heavy, 0);
            attack->m_targetLink.Set(lights[0]);
        } else if (c.order == kDriveBy) {
            new CMoveOrder(heavy->m_orderList, nullptr, heavy, 40.0f, 0.0f, 0);
        }
        // Read through the ids: a destroyed unit is deleted a little later.
        const int32_t heavyId = heavy->m_objectId,
                      lightIds[2] = {lights[0]->m_objectId, lights[1]->m_objectId};
        auto standing = [&w](int32_t id) -> const CUnit* {
            const CTessarakObject* o = w.scene->m_idTable.Find(id);
            if (!o || (o->m_stateA & CTessarakObject::kA_Destroyed)) return nullptr;
            const CUnit* u = static_cast<const CUnit*>(o);
            return u->IsAlive() ? u : nullptr;
        };
        auto gone = [&](int32_t id) { return standing(id) == nullptr; };
        auto power = [&](int32_t id) {
            const CUnit* u = standing(id);
            return u ? u->m_power : 0.0f;
        };
        int tick = 0;
        float hitOnTheWay = 0.0f;
        for (; tick < 15 * 120 && !gone(heavyId) && !(gone(lightIds[0]) && gone(lightIds[1])); ++tick) {
            const float before = power(lightIds[0]) + power(lightIds[1]);
            const CUnit* h = standing(heavyId);
            const bool driving = h && h->m_runningOrder && h->m_runningOrder->m_type == CUnitOrder::kMove;
            w.Run();
            if (driving) hitOnTheWay += before - (power(lightIds[0]) + power(lightIds[1]));
        }
        std::printf(
            "%s: after %.0f s the heavy tank has %.0f power, the light ones %.0f and %.0f (%.0f taken "
            "while it drove)\n",
            c.what, double(tick) / 15.0, double(power(heavyId)), double(power(lightIds[0])),
            double(power(lightIds[1])), double(hitOnTheWay));
        if (c.order == kDriveBy) {
            EXPECT_GT(hitOnTheWay, 0.0f);
        } else {
            EXPECT_FALSE(gone(heavyId));
            EXPECT_TRUE(gone(lightIds[0]) && gone(lightIds[1]));
        }
    }
}

// A light tank (14 damage a shot, 1100 ms to reload) ordered to attack a
// harvester (300 power) in range: its turret turns to it, and it destroys
// it with the 22nd shot, one shot every reload time.
TEST_F(WorkOrdersTest, ATankDestroysWhatItAttacksAtItsReloadRate) {
    Headquarters(world.red, -50.0f, -50.0f);
    CUnit* tank = world.Spawn("Granite_LightTank", 0.0f, 0.0f, world.red);
    CUnit* victim = world.Spawn("Granite_Harvester", 0.0f, -12.0f, world.blue);  // behind the turret
    CUnitWeapon* turret = static_cast<CUnitWeapon*>(tank->FirstChildObject());
    ASSERT_TRUE(turret && turret->IsWeapon());
    world.Run(2);
    Attack(tank, victim);
    std::vector<int> shots;
    float power = victim->m_power;
    const int end = TicksUntil(2000, [&] {
        static int tick = 0;
        ++tick;
        if (victim->m_power < power) {
            shots.push_back(tick);
            EXPECT_FLOAT_EQ(power - victim->m_power, 14.0f);
            power = victim->m_power;
        }
        return (victim->m_stateA & CTessarakObject::kA_Destroyed) != 0;
    });
    ASSERT_GT(end, 0) << "the harvester was not destroyed";
    EXPECT_EQ(shots.size(), 22u);  // ceil(300 / 14)
    // The turret first turned half round: a second at its speed of pi a
    // second, and the order's way back through the session.
    EXPECT_GT(shots.front(), 14);
    EXPECT_LT(shots.front(), 24);
    // One shot per reload time: 1.1 s, the first tick at or past it.
    const int reloadTicks = static_cast<int>(std::ceil(1.1f / kTick - 1e-4f));
    for (size_t i = 1; i < shots.size(); ++i) EXPECT_NEAR(shots[i] - shots[i - 1], reloadTicks, 1) << i;
    world.Run(3);
    EXPECT_EQ(tank->m_runningOrder, nullptr);  // the target gone, the attack ends
    // The statistics count what it destroyed by its cost; the loser gains
    // nothing.
    const float cost = static_cast<const CGridMemberTemplate*>(Template("Granite_Harvester"))->m_expense;
    EXPECT_GT(cost, 0.0f);
    EXPECT_FLOAT_EQ(world.red->m_scoreValue, cost);
    EXPECT_FLOAT_EQ(world.blue->m_scoreValue, 0.0f);
}

// A unit made to explode on attack goes at once to what it attacks (its
// orders cleared, the queued ones too) and is destroyed there, its power
// at -1; on the ground, at the point it aims at.
TEST_F(WorkOrdersTest, AUnitThatExplodesOnAttackIsDestroyedWhereItAims) {
    Headquarters(world.red, -50.0f, -50.0f);
    CUnitTemplate* t = Template("Granite_LightTank");
    t->m_explodeOnAttack = 1;
    CUnit* victim = world.Spawn("Granite_Harvester", 20.0f, -12.0f, world.blue);
    CUnit* bomber = world.Spawn("Granite_LightTank", 0.0f, 0.0f, world.red);
    CUnit* grounder = world.Spawn("Granite_LightTank", -10.0f, 10.0f, world.red);
    world.Run(2);
    Attack(bomber, victim);
    new CMoveOrder(bomber->m_orderList, nullptr, bomber, 30.0f, 30.0f, 0);  // queued behind it
    CAttackOrder* ground = new CAttackOrder(grounder->m_orderList, nullptr, grounder, 1);
    ground->m_destination[0] = -14.0f;
    ground->m_destination[2] = 25.0f;
    const int end = TicksUntil(30, [&] {
        return (bomber->m_stateA & CTessarakObject::kA_Destroyed) &&
               (grounder->m_stateA & CTessarakObject::kA_Destroyed);
    });
    t->m_explodeOnAttack = 0;
    ASSERT_GT(end, 0) << "the units did not explode";
    EXPECT_FLOAT_EQ(bomber->m_position[0], 20.0f);
    EXPECT_FLOAT_EQ(bomber->m_position[2], -12.0f);
    EXPECT_FLOAT_EQ(bomber->m_power, -1.0f);
    bool queuedMove = false;
    for (CUnitOrder* o = bomber->m_orderList ? bomber->m_orderList->FirstChild() : nullptr; o; o = o->Next())
        queuedMove |= o->m_type == CUnitOrder::kMove;
    EXPECT_FALSE(queuedMove);
    EXPECT_FLOAT_EQ(grounder->m_position[0], -14.0f);
    EXPECT_FLOAT_EQ(grounder->m_position[2], 25.0f);
}

// An artillery piece throws its shell (speed 22) at a target 22 away: the
// shell moves by its velocity twice a tick (with its pushes, then on its
// own), so it hits half a second later.
TEST_F(WorkOrdersTest, AThrownShellFliesTheTimeItsWayTakes) {
    Headquarters(world.red, -50.0f, -50.0f);
    CUnit* artillery = world.Spawn("Granite_Artillery", 0.0f, 0.0f, world.red);
    CUnit* target = world.Spawn("Granite_Depot", 0.0f, 22.0f, world.blue);
    world.Run(2);
    Attack(artillery, target);
    CTessarakObjectTemplate* shellTemplate = world.scene->FindTemplate("Artillery_Shell");
    int thrown = -1, hit = -1;
    const float power = target->m_power;
    TicksUntil(300, [&, tick = 0]() mutable {
        ++tick;
        if (thrown < 0)
            for (CTessarakObject* o = world.scene->m_allObjects; o; o = o->m_allNext)
                if (o->m_template == shellTemplate) thrown = tick;
        if (hit < 0 && target->m_power < power) hit = tick;
        return hit >= 0;
    });
    ASSERT_GE(thrown, 0) << "nothing was thrown";
    ASSERT_GE(hit, 0) << "the shell never hit";
    // 22 / (2 x 22) = 0.5 s of flight from the fire point, a little above
    // and before the turret's centre: 7 to 8 ticks.
    EXPECT_NEAR(float(hit - thrown) * kTick, 0.5f, 2.5f * kTick);
    EXPECT_FLOAT_EQ(power - target->m_power, shellTemplate->m_collisionDamage);
}

// A shell of an area weapon explodes at its point: everything within 0.8 of
// the damage radius loses (radius - distance) / radius x the damage power,
// later the farther it stands (the wave's speed), nothing beyond.
TEST_F(WorkOrdersTest, AnAreaWeaponDamagesByDistanceWithinItsRadius) {
    Headquarters(world.red, -50.0f, -50.0f);
    CTessarakObjectTemplate* shell = world.scene->FindTemplate("Artillery_Shell");
    shell->m_homing = 1;  // it flies to the point it is thrown at
    shell->m_destructionMethod = CTessarakObjectTemplate::kDestructionExplosion;
    shell->m_explosion = new CExplosionType(world.explosions, "Blast");
    shell->m_spreadingSpeed = 40.0f;
    shell->m_explosionMass = 0.01f;
    shell->m_damagePower = 300.0f;
    shell->m_damageRadius = 20.0f;
    // It fires only where it is told (not at the enemies it would find).
    world.UnitTemplate("Granite_Artillery")->m_noAttackScan = 1;
    CUnit* artillery = world.Spawn("Granite_Artillery", 0.0f, -20.0f, world.red);
    // Harvesters (no splash modifier) around the point (0, 4).
    const float distances[] = {3.0f, 7.0f, 11.0f, 15.0f, 17.0f, 23.0f};
    std::vector<CUnit*> targets;
    for (size_t i = 0; i < 6; ++i) {
        const float a = 0.5f + float(i);
        targets.push_back(world.Spawn("Granite_Harvester", Math_Sin(a) * distances[i],
                                      4.0f + Math_Cos(a) * distances[i], world.blue));
        targets.back()->m_power = 1000.0f;  // none is destroyed
    }
    world.Run(2);
    CAttackOrder* attack = new CAttackOrder(artillery->m_orderList, nullptr, artillery, 1);
    attack->m_destination[0] = 0.0f;
    attack->m_destination[2] = 4.0f;
    // Where the shell was last seen is where it burst (it goes at the end
    // of the tick it explodes in).
    float at[3] = {0, 0, 0};
    bool seen = false, exploded = false;
    TicksUntil(600, [&] {
        bool now = false;
        for (CTessarakObject* o = world.scene->m_allObjects; o; o = o->m_allNext)
            if (o->m_template == shell) {
                now = seen = true;
                for (int i = 0; i < 3; ++i) at[i] = o->m_position[i] + o->m_velocity[i] * kTick;
                if (artillery->m_runningOrder) delete artillery->m_runningOrder;  // one shell only
            }
        exploded = seen && !now;
        return exploded;
    });
    ASSERT_TRUE(exploded);
    EXPECT_LT(Distance2D(at[0], at[2], 0.0f, 4.0f), 2.0f) << "the shell burst away from its point";
    world.Run(30);  // the wave reaches the farthest
    for (CUnit* t : targets) {
        const float d = Distance3D(t->m_position[0], t->m_position[1], t->m_position[2], at[0], at[1], at[2]);
        const float loss = 1000.0f - t->m_power;
        float expect = d < 16.0f ? (20.0f - d) / 20.0f * 300.0f : 0.0f;
        if (expect <= 10.0f) expect = 0.0f;
        EXPECT_NEAR(loss, expect, 0.6f) << "at " << d;
    }
}

// A harvester mines its field up to its capacity (150), carries the load to
// its owner's depot and unloads it: the owner's resources grow by exactly
// what it carried.
TEST_F(WorkOrdersTest, AHarvesterFillsAtItsFieldAndUnloadsAtItsDepot) {
    CTessarakObject* field = world.scene->CreateObjectByClass(world.scene->FindTemplate("Game_Resource_Spot"),
                                                              std::vector<float>{20.0f, 0.0f, 0.0f}.data(),
                                                              nullptr, world.scene->m_idTable.NewId());
    static_cast<CGridMember*>(field)->EnterGrid();
    const float held = field->m_resourceAmount;
    world.Spawn("Granite_Depot", -20.0f, 0.0f, world.red);
    Headquarters(world.red, -50.0f, -50.0f);
    CUnit* harvester = world.Spawn("Granite_Harvester", -10.0f, 0.0f, world.red);
    world.red->m_resources = 100.0f;
    // Mining and unloading step by the tick (the frames' time never reaches
    // the world).
    world.Run(2);
    CHarvestOrder* harvest = new CHarvestOrder(harvester->m_orderList, nullptr, harvester);
    harvest->m_destination[0] = 20.0f;
    const float before = world.red->m_resources;
    int full = -1;
    const int unloaded = TicksUntil(3000, [&, tick = 0]() mutable {
        ++tick;
        if (full < 0 && harvester->m_harvestLoad >= 150.0f) full = tick;
        return full >= 0 && harvester->m_harvestLoad == 0.0f;
    });
    ASSERT_GT(full, 0) << "it never filled up";
    ASSERT_GT(unloaded, 0) << "it never unloaded";
    EXPECT_NEAR(field->m_resourceAmount, held - 150.0f, 0.01f);
    world.Run(1);  // the economy pass of the last unloading tick is done
    EXPECT_FLOAT_EQ(world.red->m_harvested, 150.0f);
    EXPECT_FLOAT_EQ(world.red->m_resources - before, 150.0f);
    EXPECT_EQ(world.red->m_scoreCounters[1], 1);  // the statistics: one load home
    // It goes back for more on its own.
    ASSERT_NE(harvester->m_runningOrder, nullptr);
    EXPECT_EQ(harvester->m_runningOrder->m_type, CUnitOrder::kHarvest);
}

// The score: blue's harvester brings three loads home while red gathers
// nothing; then red's tanks destroy blue's harvester and depot. Each side's
// statistics count what it did (the loads home, the cost destroyed), and the
// side that destroyed out-scores the side that gathered.
TEST_F(WorkOrdersTest, TheSideThatDestroysOutScoresTheSideThatGathered) {
    CTessarakObject* field = world.scene->CreateObjectByClass(world.scene->FindTemplate("Game_Resource_Spot"),
                                                              std::vector<float>{20.0f, 0.0f, 30.0f}.data(),
                                                              nullptr, world.scene->m_idTable.NewId());
    static_cast<CGridMember*>(field)->EnterGrid();
    CUnit* depot = world.Spawn("Granite_Depot", -20.0f, 30.0f, world.blue);
    Headquarters(world.blue, -50.0f, 50.0f);
    Headquarters(world.red, -50.0f, -50.0f);
    CUnit* harvester = world.Spawn("Granite_Harvester", -10.0f, 30.0f, world.blue);
    world.blue->m_resources = 100.0f;  // room in the storage
    world.Run(2);
    CHarvestOrder* harvest = new CHarvestOrder(harvester->m_orderList, nullptr, harvester);
    harvest->m_destination[0] = 20.0f;
    harvest->m_destination[2] = 30.0f;
    ASSERT_GT(TicksUntil(30000, [&] { return world.blue->m_scoreCounters[1] >= 3; }), 0)
        << "three loads never came home";
    EXPECT_EQ(world.blue->m_scoreCounters[1], 3);
    EXPECT_FLOAT_EQ(world.blue->m_harvested, 450.0f);
    EXPECT_EQ(world.red->m_scoreCounters[1], 0);
    const int32_t gathered = world.blue->GetScore();
    EXPECT_GT(gathered, 0);

    // Red's tanks destroy both (made weak: the fight is short).
    harvester->m_power = depot->m_power = 20.0f;
    std::vector<CUnit*> tanks;
    for (int i = 0; i < 2; ++i)
        tanks.push_back(world.Spawn("Granite_LightTank", -20.0f + 6.0f * i, 10.0f, world.red));
    world.Run(2);
    Attack(tanks[0], depot);
    Attack(tanks[1], harvester);
    const auto gone = [](CUnit* u) { return (u->m_stateA & CTessarakObject::kA_Destroyed) != 0; };
    ASSERT_GT(TicksUntil(1500, [&] { return gone(depot) && gone(harvester); }), 0) << "the tanks missed";
    const float cost = static_cast<const CGridMemberTemplate*>(Template("Granite_Harvester"))->m_expense +
                       static_cast<const CGridMemberTemplate*>(Template("Granite_Depot"))->m_expense;
    EXPECT_FLOAT_EQ(world.red->m_scoreValue, cost);
    EXPECT_FLOAT_EQ(world.blue->m_scoreValue, 0.0f);
    EXPECT_GT(world.red->GetScore(), world.blue->GetScore());
    EXPECT_EQ(world.blue->GetScore(), gathered);  // a loss takes nothing away
}

// A harvester on its run takes a move as every unit does: given while it
// drives to its field, mines there, carries its load home or stands at its
// depot unable to unload (the storage full), by the player (the selection
// right-clicked to a point) or by a map's script (by its map id), it sets
// off within a second, goes to the point and stays there; its harvest is
// over. (A harvester given a move waited behind its harvest.)
TEST_F(WorkOrdersTest, AHarvesterOnItsRunObeysAMove) {
    CTessarakObject* field = world.scene->CreateObjectByClass(world.scene->FindTemplate("Game_Resource_Spot"),
                                                              std::vector<float>{20.0f, 0.0f, 0.0f}.data(),
                                                              nullptr, world.scene->m_idTable.NewId());
    static_cast<CGridMember*>(field)->EnterGrid();
    world.Spawn("Granite_Depot", -20.0f, 0.0f, world.red);
    Headquarters(world.red, -50.0f, -50.0f);
    CUnit* harvester = world.Spawn("Granite_Harvester", -10.0f, 0.0f, world.red);
    harvester->m_mapId = 41;
    world.Run(2);
    enum EWhen { kToField, kMining, kHome, kStorageFull };
    struct SCase {
        const char* when;
        EWhen at;
        bool script;
        float x, z;
    };
    const SCase cases[] = {
        {"mining, the player's move", kMining, false, 0.0f, 30.0f},
        {"carrying its load home, the player's move", kHome, false, -5.0f, -30.0f},
        {"mining, a script's move", kMining, true, 5.0f, -30.0f},
        {"carrying its load home, a script's move", kHome, true, 0.0f, 30.0f},
        {"driving to its field, the player's move", kToField, false, -5.0f, 30.0f},
        {"at its depot with the storage full, the player's move", kStorageFull, false, 0.0f, -30.0f}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.when);
        harvester->m_orderList->RemoveAll();
        world.Run(2);
        // Room for what it brings home, or none.
        world.red->m_resources = c.at == kStorageFull ? world.red->m_storage : 100.0f;
        CHarvestOrder* harvest = new CHarvestOrder(harvester->m_orderList, nullptr, harvester);
        harvest->m_destination[0] = 20.0f;
        ASSERT_GT(TicksUntil(3000,
                             [&] {
                                 if (c.at == kStorageFull) world.red->m_resources = world.red->m_storage;
                                 const CUnitOrder* running = harvester->m_runningOrder;
                                 if (!running || running->m_type != CUnitOrder::kHarvest) return false;
                                 const int32_t step = static_cast<const CHarvestOrder*>(running)->m_step;
                                 const float load = harvester->m_harvestLoad;
                                 switch (c.at) {
                                     case kToField:
                                         return step == 1 && harvester->m_speed > 1.0f;
                                     case kMining:
                                         return load > 0.0f && step == 4;
                                     case kHome:
                                         return load >= 150.0f && step == 6;
                                     case kStorageFull:
                                         return load >= 150.0f && step == 7;
                                 }
                                 return false;
                             }),
                  0);
        if (c.at == kStorageFull) world.Run(30);  // it stands there, its load on board
        const float fromX = harvester->m_position[0], fromZ = harvester->m_position[2];
        if (c.script)
            ASSERT_TRUE(world.world.Commands().ScriptMove(41, c.x, 0.0f, c.z, false));
        else
            ASSERT_TRUE(world.world.Commands().OrderSelectedToMove({harvester->m_objectId}, c.x, c.z, 0));
        // On its way within 15 ticks: the move runs, and it has left where
        // it stood toward the point.
        const int setOff = TicksUntil(15, [&] {
            const CUnitOrder* running = harvester->m_runningOrder;
            return running && running->m_type == CUnitOrder::kMove;
        });
        EXPECT_GT(setOff, 0) << "the move did not run within 15 ticks (a second of game time)";
        world.Run(30);
        EXPECT_GT(Distance2D(harvester->m_position[0], harvester->m_position[2], fromX, fromZ), 1.0f)
            << "it had not set off after three seconds";
        const int arrived = TicksUntil(900, [&] {
            return Distance2D(harvester->m_position[0], harvester->m_position[2], c.x, c.z) < 3.0f;
        });
        EXPECT_GT(arrived, 0) << "it stands at " << harvester->m_position[0] << ", "
                              << harvester->m_position[2];
        world.Run(60);
        EXPECT_LT(Distance2D(harvester->m_position[0], harvester->m_position[2], c.x, c.z), 3.0f);
        for (CUnitOrder* o = harvester->m_orderList->FirstChild(); o; o = o->Next())
            EXPECT_NE(o->m_type, CUnitOrder::kHarvest);
    }
}

// A harvester whose field is empty goes on to the nearest field left, with
// what it holds, and brings loads home from there; with no field left
// anywhere it carries what it holds home and its harvest ends by its depot.
// (It stood for good by the emptied field, the last pieces on board.)
TEST_F(WorkOrdersTest, AHarvesterWhoseFieldIsEmptyGoesOnToTheNearestFieldLeftElseStopsByItsDepot) {
    for (const bool another : {true, false}) {
        SCOPED_TRACE(another ? "another field left" : "no field left");
        CUnitWorld w;
        std::string error;
        ASSERT_TRUE(w.LoadDemoTemplates(error)) << error;
        w.players->m_local = w.red;
        w.UnitTemplate("Granite_Headquarters")->m_givesResources = 0.0f;
        w.Spawn("Granite_Headquarters", -50.0f, -50.0f, w.red);
        w.Spawn("Granite_Depot", -20.0f, 0.0f, w.red);
        CTessarakObjectTemplate* spot = w.scene->FindTemplate("Game_Resource_Spot");
        auto field = [&](float x, float z) {
            CTessarakObject* f = w.scene->CreateObjectByClass(spot, std::vector<float>{x, 0.0f, z}.data(),
                                                              nullptr, w.scene->m_idTable.NewId());
            static_cast<CGridMember*>(f)->EnterGrid();
            return f;
        };
        CTessarakObject* own = field(0.0f, 0.0f);
        // Four pieces left: a load and a third.
        own->m_resourceLayers = 4;
        own->m_resourceAmount = 200.0f;
        CTessarakObject* far = another ? field(30.0f, 30.0f) : nullptr;
        CUnit* harvester = w.Spawn("Granite_Harvester", -6.0f, 0.0f, w.red);
        w.red->m_resources = 100.0f;
        w.Run(2);
        CHarvestOrder* harvest = new CHarvestOrder(harvester->m_orderList, nullptr, harvester);
        harvest->m_destination[0] = 0.0f;
        const auto until = [&](int limit, const std::function<bool()>& done) {
            for (int i = 0; i < limit; ++i) {
                w.Run();
                if (done()) return true;
            }
            return false;
        };
        ASSERT_TRUE(until(3000, [&] { return own->m_resourceAmount <= 0.0f; }))
            << "its field was never emptied";
        if (another) {
            ASSERT_TRUE(until(3000, [&] { return far->m_resourceAmount < 4000.0f; }))
                << "it never drew from the field left; it stands at " << harvester->m_position[0] << ", "
                << harvester->m_position[2];
            ASSERT_TRUE(until(3000, [&] { return w.red->m_harvested > 200.0f; }))
                << "nothing came home from the field left";
            ASSERT_TRUE(harvester->m_runningOrder);
            EXPECT_EQ(harvester->m_runningOrder->m_type, CUnitOrder::kHarvest);
        } else {
            ASSERT_TRUE(until(900, [&] { return w.red->m_harvested >= 200.0f; }))
                << "its last pieces never came home";
            w.Run(150);
            EXPECT_FLOAT_EQ(w.red->m_harvested, 200.0f);
            EXPECT_EQ(harvester->m_runningOrder, nullptr) << "its harvest went on without a field";
            EXPECT_EQ(harvester->m_harvestLoad, 0.0f);
            const float x = harvester->m_position[0], z = harvester->m_position[2];
            EXPECT_LT(Distance2D(x, z, -20.0f, 0.0f), 12.0f) << "not by its depot";
            w.Run(150);
            EXPECT_LT(Distance2D(harvester->m_position[0], harvester->m_position[2], x, z), 0.5f)
                << "it drove off";
        }
    }
}

// A harvester as a player starts with it: by its headquarters, next to a
// crystal field, where the path grid has no room for it (the two footprints
// and its clearance). It mines where it stands, then finds its way out to
// the depot, unloads, and goes back for more.
TEST_F(WorkOrdersTest, AHarvesterPressedByItsHeadquartersAndItsFieldStillCarriesItsLoadHome) {
    CTessarakObject* field = world.scene->CreateObjectByClass(world.scene->FindTemplate("Game_Resource_Spot"),
                                                              std::vector<float>{-18.0f, 0.0f, -34.0f}.data(),
                                                              nullptr, world.scene->m_idTable.NewId());
    static_cast<CGridMember*>(field)->EnterGrid();
    Headquarters(world.red, -30.0f, -30.0f);
    world.Spawn("Granite_Depot", -34.5f, -19.0f, world.red);
    CUnit* harvester = world.Spawn("Granite_Harvester", -22.94f, -37.06f, world.red);
    world.red->m_resources = 100.0f;
    world.Run(2);
    CHarvestOrder* harvest = new CHarvestOrder(harvester->m_orderList, nullptr, harvester);
    harvest->m_destination[0] = -18.0f;
    harvest->m_destination[2] = -34.0f;
    int full = -1;
    const int unloaded = TicksUntil(3000, [&, tick = 0]() mutable {
        ++tick;
        if (full < 0 && harvester->m_harvestLoad >= 150.0f) full = tick;
        return full >= 0 && harvester->m_harvestLoad == 0.0f;
    });
    ASSERT_GT(full, 0) << "it never filled up";
    ASSERT_GT(unloaded, 0) << "it never came home: it stands at " << harvester->m_position[0] << ", "
                           << harvester->m_position[2];
    world.Run(1);
    EXPECT_FLOAT_EQ(world.red->m_harvested, 150.0f);
    ASSERT_NE(harvester->m_runningOrder, nullptr);
    EXPECT_EQ(harvester->m_runningOrder->m_type, CUnitOrder::kHarvest);
}

// A harvester takes its field piece by piece: the field's next crystal (a
// child of the field) comes toward it, shrinking, and once in, the load
// grows by a piece's worth (4000 shared among 80 layers), the field has a
// layer less and the crystal is back in its place. A field a unit draws from
// is taken: another harvester chooses another.
TEST_F(WorkOrdersTest, AHarvesterDrawsItsFieldsPiecesInOneByOne) {
    CTessarakObject* near = Field(6.0f, 0.0f);
    CTessarakObject* other = Field(6.0f, 10.0f);
    ASSERT_EQ(near->CountChildObjects(), 3);
    EXPECT_EQ(near->m_resourceLayers, 80);
    world.Spawn("Granite_Depot", -20.0f, 0.0f, world.red);
    Headquarters(world.red, -50.0f, -50.0f);
    CUnit* first = world.Spawn("Granite_Harvester", 2.0f, 0.0f, world.red);
    CUnit* second = world.Spawn("Granite_Harvester", 1.0f, 5.0f, world.red);
    world.Run(2);
    CHarvestOrder* a = new CHarvestOrder(first->m_orderList, nullptr, first);
    a->m_destination[0] = 6.0f;
    world.Run(1);
    // The first draws from the near field: for the second it is taken, and
    // the other is the nearest it may choose.
    ASSERT_TRUE(TicksUntil(300, [&] { return a->m_step == 4; }) > 0);
    EXPECT_EQ(a->m_resource.Get(), near);
    CHarvestOrder* b = new CHarvestOrder(second->m_orderList, nullptr, second);
    EXPECT_EQ(b->FindNearestResource(25, 1000.0f, 6.0f, 0.0f), other);
    EXPECT_EQ(a->FindNearestResource(25, 1000.0f, 6.0f, 0.0f), near);  // not taken from itself
    // Searched around a point by the other field, the nearest is the one
    // nearest to the harvester, not to the point.
    EXPECT_EQ(a->FindNearestResource(25, 1000.0f, 6.0f, 12.0f), near);
    // A field of another resource than the harvester's is chosen as well.
    other->m_resourceType = 2;
    EXPECT_EQ(b->FindNearestResource(25, 1000.0f, 6.0f, 0.0f), other);
    other->m_resourceType = 1;
    delete b;

    // Piece after piece: each shrinks on its way in (never below 0.2) and is
    // back in its place at its size once in; the load grows by a piece's
    // worth, the field has a layer and that worth less.
    const float worth = 4000.0f / 80.0f;
    std::map<CTessarakObject*, float> smallest;
    CTessarakObject* drawn = nullptr;
    int pieces = 0;
    float load = first->m_harvestLoad;
    ASSERT_GT(
        TicksUntil(900,
                   [&] {
                       if (first->m_harvestLoad > load) {
                           ++pieces;
                           EXPECT_FLOAT_EQ(first->m_harvestLoad - load, worth);
                           load = first->m_harvestLoad;
                           // The piece drawn in the tick before is back.
                           if (drawn) {
                               const CTessarakObjectTemplate* pt = drawn->m_template;
                               for (int i = 0; i < 3; ++i) {
                                   EXPECT_EQ(drawn->m_scale[i], pt->m_scale[i]) << i;
                                   EXPECT_EQ(drawn->m_position[i], pt->m_position[i]) << i;
                               }
                           }
                       }
                       drawn = nullptr;
                       for (CTessarakObject* c = near->FirstChildObject(); c; c = c->NextSiblingObject())
                           if (c->m_scale[0] < 1.0f) {
                               drawn = c;
                               smallest[c] = std::min(smallest.count(c) ? smallest[c] : 1.0f, c->m_scale[0]);
                           }
                       return a->m_step >= 5;
                   }),
        0);
    EXPECT_EQ(pieces, 3);
    for (const auto& s : smallest) EXPECT_GE(s.second, 0.2f);
    // Full at three pieces: it goes to its depot at once.
    EXPECT_FLOAT_EQ(first->m_harvestLoad, 3.0f * worth);
    EXPECT_EQ(near->m_resourceLayers, 77);
    EXPECT_FLOAT_EQ(near->m_resourceAmount, 4000.0f - 3.0f * worth);
}

// A harvester with no field by it, whose only field left another harvester
// draws a piece of in just then, drives there and takes its turn at the
// field, rather than giving its harvest up for good (as a harvester did
// whose field by the base was empty while the computer's harvesters worked
// the island's middle).
TEST_F(WorkOrdersTest, AHarvesterGoesToTheFieldLeftThoughAnotherDrawsFromItNow) {
    Field(6.0f, 20.0f);
    world.Spawn("Granite_Depot", -20.0f, 10.0f, world.red);
    Headquarters(world.red, -50.0f, -50.0f);
    CUnit* first = world.Spawn("Granite_Harvester", 2.0f, 20.0f, world.red);
    CUnit* second = world.Spawn("Granite_Harvester", 0.0f, -10.0f, world.red);
    world.Run(2);
    CHarvestOrder* a = new CHarvestOrder(first->m_orderList, nullptr, first);
    a->m_destination[0] = 6.0f;
    a->m_destination[2] = 20.0f;
    ASSERT_GT(TicksUntil(300, [&] { return a->m_step == 4; }), 0);
    CHarvestOrder* b = new CHarvestOrder(second->m_orderList, nullptr, second);
    for (int i = 0; i < 3; ++i) b->m_destination[i] = second->m_position[i];
    ASSERT_EQ(b->FindNearestResource(25, 1000.0f, 0.0f, -10.0f), nullptr);  // taken now
    EXPECT_GT(TicksUntil(90 * 15, [&] { return second->m_harvestLoad > 0.0f; }), 0)
        << "the second harvester never drew from the field";
    ASSERT_TRUE(second->m_runningOrder);
    EXPECT_EQ(second->m_runningOrder->m_type, CUnitOrder::kHarvest);
    EXPECT_LT(Distance2D(second->m_position[0], second->m_position[2], 6.0f, 20.0f), 12.0f);
}

// A harvester driving into the field it mines is put back by the field's
// contact as by any other; only the field (or its piece drawn in) passes
// through its harvester.
TEST_F(WorkOrdersTest, AHarvesterBumpsTheFieldItMines) {
    CTessarakObjectTemplate* spot = world.scene->FindTemplate("Game_Resource_Spot");
    CTessarakObject* field = world.scene->CreateObjectByClass(
        spot, std::vector<float>{6.0f, 0.0f, 0.0f}.data(), nullptr, world.scene->m_idTable.NewId());
    static_cast<CGridMember*>(field)->EnterGrid();
    CUnit* harvester = world.Spawn("Granite_Harvester", 0.0f, 0.0f, world.red);
    const float reach = harvester->m_objectRadius + field->m_objectRadius;
    harvester->SetPosition(6.0f - reach + 0.5f, harvester->m_position[1], 0.0f);
    harvester->RegisterInGrid(world.grid);
    harvester->m_velocity[0] = 1.0f;
    harvester->m_speed = 1.0f;
    const float before = field->m_position[0] - harvester->m_position[0];
    harvester->Integrate();
    EXPECT_GT(field->m_position[0] - harvester->m_position[0], before);
}

// A field without child objects is drawn in itself and leaves the world once
// its pieces are taken; a harvester told to return at once goes to its depot
// even with less than 1.0 on board (its load is raised to 1.0).
TEST_F(WorkOrdersTest, AFieldWithoutPiecesIsTakenWholeAndReturnNowCarriesAtLeastOne) {
    CGridMemberTemplate* crate = world.MakeTemplate<CGridMemberTemplate>(world.m_root, 9900, "Crate");
    crate->m_resourceType = 1;
    crate->m_resourceAmount = 40.0f;
    crate->m_hasResource = 1;
    CTessarakObject* box = world.scene->CreateObjectByClass(
        crate, std::vector<float>{5.0f, 0.0f, 0.0f}.data(), nullptr, world.scene->m_idTable.NewId());
    box->m_resourceAmount = 40.0f;
    static_cast<CGridMember*>(box)->EnterGrid();
    world.Spawn("Granite_Depot", -20.0f, 0.0f, world.red);
    Headquarters(world.red, -50.0f, -50.0f);
    CUnit* harvester = world.Spawn("Granite_Harvester", 2.0f, 0.0f, world.red);
    world.Run(2);
    CHarvestOrder* h = new CHarvestOrder(harvester->m_orderList, nullptr, harvester);
    h->m_destination[0] = 5.0f;
    ASSERT_TRUE(TicksUntil(900, [&] { return harvester->m_harvestLoad > 0.0f; }) > 0);
    EXPECT_FLOAT_EQ(harvester->m_harvestLoad, 40.0f);
    EXPECT_TRUE(box->m_flagsA & kFrameOnUpdateList);  // out of the world
    EXPECT_EQ(box->m_resourceAmount, 0.0f);

    // Return now, with a little.
    CUnit* other = world.Spawn("Granite_Harvester", -5.0f, 8.0f, world.red);
    other->m_harvestLoad = 0.25f;
    CHarvestOrder* back = new CHarvestOrder(other->m_orderList, nullptr, other);
    back->m_returnNow = 1;
    back->m_step = 2;
    ASSERT_TRUE(TicksUntil(30, [&] { return back->m_step >= 5; }) > 0);
    EXPECT_EQ(other->m_harvestLoad, 1.0f);
    EXPECT_EQ(back->m_returnNow, 0);
}

TEST_F(WorkOrdersTest, AHarvesterWithoutADepotTellsItsOwnerAndStops) {
    CUnit* harvester = world.Spawn("Granite_Harvester", -10.0f, 0.0f, world.red);
    new CHarvestOrder(harvester->m_orderList, nullptr, harvester);
    world.Run(3);
    ASSERT_FALSE(world.events.empty());
    EXPECT_EQ(world.events.back().code, 25);
    EXPECT_EQ(world.events.back().ownerId, world.red->m_ownerId);
    EXPECT_EQ(harvester->m_runningOrder, nullptr);
}

// A headquarters (BuildPowerAdd 1.5) produces a light tank (BuildTime 10,
// Expense 250): done in 10 / 1.5 seconds, paid for as it is built.
TEST_F(WorkOrdersTest, AHeadquartersBuildsAUnitInItsBuildTimeForItsCost) {
    CUnit* hq = Headquarters(world.red, 0.0f, 0.0f);
    world.red->m_resources = 1000.0f;
    world.Run(2);
    CTessarakObjectTemplate* tank = world.scene->FindTemplate("Granite_LightTank");
    CBuildOrder::Produce(hq->m_orderList, nullptr, tank);
    const float before = world.red->m_resources;
    const int32_t constructed = world.red->m_scoreCounters[0];
    CUnit* product = nullptr;
    int started = -1;
    const int done = TicksUntil(600, [&, tick = 0]() mutable {
        ++tick;
        if (!product)
            for (CUnit* u = world.scene->m_units; u; u = u->m_unitNext)
                if (u->m_template == tank) {
                    product = u;
                    started = tick;
                }
        return product && product->IsComplete();
    });
    ASSERT_GT(done, 0) << "the tank was never finished";
    EXPECT_NEAR(float(done - started) * kTick, 10.0f / 1.5f, 2.5f * kTick);
    // It drives out of the door (the exit lies inside the building, by its
    // door) onto the ground just clear of the building, ready.
    ASSERT_GT(TicksUntil(15 * 10,
                         [&] { return !hq->m_runningOrder && !(product->m_gridFlags & CUnit::kG_Moving); }),
              0)
        << "it never came out";
    EXPECT_NEAR(before - world.red->m_resources, 250.0f, 0.5f);
    EXPECT_NEAR(product->m_position[0], 0.0f, 0.5f);
    EXPECT_GE(product->m_position[2], hq->m_objectRadius + product->m_objectRadius);
    EXPECT_LT(product->m_position[2], hq->m_objectRadius + product->m_objectRadius + 1.5f);
    EXPECT_TRUE(product->m_gridFlags & CGridMember::kG_Avoiding);
    EXPECT_EQ(world.red->m_scoreCounters[0], constructed + 1);  // the statistics' "constructed"
    // Nothing is announced (no "Unit ready"): the owner sees it come out.
    for (const auto& e : world.events) EXPECT_NE(e.code, 9);
}

// A factory makes four tanks in a row (as a player queues them): each
// drives out of the door to just before it, the one before it, standing
// there, steps aside. No two stand on one another.
TEST_F(WorkOrdersTest, UnitsLeavingAFactoryNeverStandOnOneAnother) {
    Headquarters(world.red, -20.0f, -20.0f);
    CUnit* factory = world.Spawn("Granite_Factory", 0.0f, 0.0f, world.red);
    world.red->m_resources = 5000.0f;
    world.Run(2);
    CTessarakObjectTemplate* tank = world.scene->FindTemplate("Granite_LightTank");
    for (int i = 0; i < 4; ++i) CBuildOrder::Produce(factory->m_orderList, nullptr, tank);
    std::vector<CUnit*> made;
    const int done = TicksUntil(15 * 120, [&] {
        made.clear();
        for (CUnit* u = world.scene->m_units; u; u = u->m_unitNext)
            if (u->m_template == tank && u->IsComplete() && !(u->m_gridFlags & CUnit::kG_Blocked))
                made.push_back(u);
        return made.size() == 4;
    });
    ASSERT_GT(done, 0) << made.size() << " tanks were led out";
    world.Run(15 * 5);
    const float doorZ = factory->m_position[2] + factory->m_objectRadius;
    // The last made (the highest id) stands before the door, just clear of
    // the factory.
    const CUnit* first = *std::max_element(made.begin(), made.end(), [](const CUnit* a, const CUnit* b) {
        return a->m_objectId < b->m_objectId;
    });
    const float clear = factory->m_objectRadius + first->m_objectRadius;
    EXPECT_NEAR(first->m_position[0], factory->m_position[0], 1.5f);
    // The tanks about it push it back toward the factory, whose walls hold
    // it (a tank touching them stands two of the coarse cells away).
    const float walls = clear - 0.05f;
    EXPECT_GE(first->m_position[2] - factory->m_position[2], walls);
    EXPECT_LT(first->m_position[2] - factory->m_position[2], clear + 1.5f);
    for (size_t i = 0; i < made.size(); ++i) {
        // Near the door, clear of the factory's walls.
        EXPECT_LT(std::hypot(made[i]->m_position[0] - factory->m_position[0], made[i]->m_position[2] - doorZ),
                  10.0f)
            << i;
        EXPECT_GE(std::hypot(made[i]->m_position[0] - factory->m_position[0],
                             made[i]->m_position[2] - factory->m_position[2]),
                  walls)
            << i;
        for (size_t j = i + 1; j < made.size(); ++j)
            EXPECT_GE(std::hypot(made[i]->m_position[0] - made[j]->m_position[0],
                                 made[i]->m_position[2] - made[j]->m_position[2]),
                      made[i]->m_objectRadius + made[j]->m_objectRadius - 0.3f)
                << i << " and " << j;
    }
}

// The factory's door: a finished product drives out along the exit
// heading, the door's unless something that does not move stands there
// (then the nearest side, a sixteenth of a turn at a time, at most a
// quarter turn either way); own units that stand in the exit step aside
// (a move of force 1), and the product passes through nothing until it is
// clear of its factory.
class FactoryDoorTest : public WorkOrdersTest {
protected:
    // The factory at (0, 0) with its door north (+z), what stands around it,
    // and its light tank made; returns the tick the tank was finished.
    int MakeATank() {
        Headquarters(world.red, -40.0f, -40.0f);
        factory = world.Spawn("Granite_Factory", 0.0f, 0.0f, world.red);
        world.red->m_resources = 5000.0f;
        tank = world.scene->FindTemplate("Granite_LightTank");
        world.Run(2);
        CBuildOrder::Produce(factory->m_orderList, nullptr, tank);
        return TicksUntil(15 * 120, [&] {
            for (CUnit* u = world.scene->m_units; u && !product; u = u->m_unitNext)
                if (u->m_template == tank && std::find(crowd.begin(), crowd.end(), u) == crowd.end())
                    product = u;
            return product && product->IsComplete();
        });
    }
    // Until the factory's order has ended and nothing moves.
    bool Settle() {
        return TicksUntil(15 * 20, [&] {
                   if (factory->m_runningOrder) return false;
                   for (CUnit* u = world.scene->m_units; u; u = u->m_unitNext)
                       if ((u->m_gridFlags & CUnit::kG_Moving) || u->m_runningOrder) return false;
                   return true;
               }) > 0;
    }
    float Reach() const { return factory->m_objectRadius + product->m_objectRadius; }

    CUnit* factory = nullptr;
    CUnit* product = nullptr;
    CTessarakObjectTemplate* tank = nullptr;
    std::vector<CUnit*> crowd;
};

TEST_F(FactoryDoorTest, OwnUnitsInTheExitStepAsideAndTheProductDrivesOutOfTheDoor) {
    // Own tanks on the exit's line before the door; an enemy's beside it.
    // Neither side looks for enemies (they would fight): this is the door's.
    const float r = world.UnitTemplate("Granite_LightTank")->m_collisionRadius;
    world.UnitTemplate("Granite_LightTank")->m_noAttackScan = 1;
    world.UnitTemplate("Coral_LightTank")->m_noAttackScan = 1;
    for (float z : {9.0f, 12.5f}) crowd.push_back(world.Spawn("Granite_LightTank", 0.0f, z, world.red));
    CUnit* enemy = world.Spawn("Coral_LightTank", 0.0f, 14.0f, world.blue);
    ASSERT_GT(MakeATank(), 0) << "the tank was never finished";
    EXPECT_TRUE(product->m_gridFlags & CUnit::kG_Blocked) << "finished, it is still inside";
    world.Run();
    // Sent aside at once, each by a move of force 1.
    for (CUnit* u : crowd) {
        const CUnitOrder* o = u->m_orderList->FirstChild();
        ASSERT_TRUE(o && o->m_type == CUnitOrder::kMove) << "at " << u->m_position[2];
        EXPECT_EQ(static_cast<const CMoveOrder*>(o)->m_force, 1);
    }
    EXPECT_EQ(enemy->m_orderList->FirstChild(), nullptr) << "an enemy's unit is not told";
    // Through nothing while it leaves: no contact, no avoiding.
    EXPECT_FALSE(product->m_gridFlags & CGridMember::kG_Avoiding);
    ASSERT_TRUE(Settle());
    EXPECT_NEAR(product->m_position[0], 0.0f, 0.5f);
    EXPECT_GE(product->m_position[2], Reach());
    EXPECT_LE(product->m_position[2], Reach() + 1.5f);
    EXPECT_TRUE(product->m_gridFlags & CGridMember::kG_Avoiding) << "out, it takes part again";
    EXPECT_FALSE(product->m_gridFlags & CUnit::kG_Blocked);
    for (CUnit* u : crowd)
        EXPECT_GE(
            std::hypot(u->m_position[0] - product->m_position[0], u->m_position[2] - product->m_position[2]),
            r + product->m_objectRadius - 0.3f)
            << "on the tank that stood at " << u->m_position[2];
}

// The exit heading is stepped around the factory until nothing that does
// not move stands at the place: a power plant before the door turns it
// aside (within a quarter turn), a wall of them on three sides leaves the
// door's heading when nothing is free (the tank drives out even so).
TEST_F(FactoryDoorTest, ABlockedDoorTurnsTheExitHeadingAsideAtMostAQuarterTurn) {
    world.Spawn("Granite_PowerPlant", 0.0f, 9.0f, world.red);
    ASSERT_GT(MakeATank(), 0);
    ASSERT_TRUE(Settle());
    const float dx = product->m_position[0], dz = product->m_position[2];
    const float heading = std::atan2(dx, dz);
    EXPECT_GT(std::fabs(heading), 0.3f) << "out at the power plant";
    EXPECT_LE(std::fabs(heading), 3.1415927f / 2.0f + 0.01f);
    EXPECT_NEAR(std::fabs(heading) / (3.1415927f / 8.0f),
                std::round(std::fabs(heading) / (3.1415927f / 8.0f)), 0.05f)
        << "a sixteenth of a turn at a time";
    EXPECT_GE(std::hypot(dx, dz), Reach());
    EXPECT_LE(std::hypot(dx, dz), Reach() + 1.5f);
}

// A factory destroyed while its product grows takes it along; one destroyed
// while the finished product drives out does not (it is no longer the
// factory's).
TEST_F(FactoryDoorTest, AFactoryDestroyedTakesAlongOnlyTheProductStillInside) {
    ASSERT_GT(MakeATank(), 0);
    world.Run();
    ASSERT_TRUE(product->m_gridFlags & CUnit::kG_Blocked) << "not leaving";
    factory->ApplyDamage(nullptr, 0.0f, true);
    world.Run(3);
    EXPECT_FALSE(product->m_flagsA & kFrameOnUpdateList) << "it went with its factory";

    CUnit* second = world.Spawn("Granite_Factory", 25.0f, 0.0f, world.red);
    world.Run(2);
    CBuildOrder::Produce(second->m_orderList, nullptr, tank);
    CUnit* growing = nullptr;
    ASSERT_GT(TicksUntil(15 * 5,
                         [&] {
                             for (CUnit* u = world.scene->m_units; u && !growing; u = u->m_unitNext)
                                 if (u->m_template == tank && u != product) growing = u;
                             return growing != nullptr;
                         }),
              0);
    second->ApplyDamage(nullptr, 0.0f, true);
    world.Run(3);
    EXPECT_TRUE(growing->m_flagsA & kFrameOnUpdateList) << "it stayed when its factory went";
}

// A builder ordered to put up a depot goes there, lays the site down and
// works on it until it stands: BuildTime (40) over its BuildPowerAdd (2).
TEST_F(WorkOrdersTest, ABuildingPlacedByABuilderGoesUpOverItsBuildTime) {
    CTessarakObjectTemplate* depot = world.scene->FindTemplate("Granite_Depot");
    CUnit* builder = BuilderOfADepot(depot);
    CUnit* site = nullptr;
    int laid = -1;
    float halfway = -1.0f;
    const int done = TicksUntil(1200, [&, tick = 0]() mutable {
        ++tick;
        if (!site)
            for (CUnit* u = world.scene->m_units; u; u = u->m_unitNext)
                if (u->m_template == depot) {
                    site = u;
                    laid = tick;
                }
        if (site && tick - laid == 150) halfway = site->BuildValue();
        return site && site->IsComplete();
    });
    ASSERT_GT(done, 0) << "the depot never stood";
    EXPECT_NEAR(halfway, 20.0f, 2.0f * kTick * 2.0f);  // half its work after half its time
    EXPECT_NEAR(float(done - laid) * kTick, 20.0f, 3.0f * kTick);
    EXPECT_NEAR(site->m_position[0], 10.0f, 0.01f);
    world.Run(5);
    EXPECT_EQ(builder->m_runningOrder, nullptr);
    EXPECT_EQ(site->m_power, depot->m_power);
}

// A site brought to full power before its work is done (repaired meanwhile)
// stands at once: the builder's order gives it its whole build time and ends.
TEST_F(WorkOrdersTest, ASiteAtFullPowerStandsWhenItsBuilderNextFacesIt) {
    CTessarakObjectTemplate* depot = world.scene->FindTemplate("Granite_Depot");
    CUnit* builder = BuilderOfADepot(depot);
    ASSERT_GT(TicksUntil(900, [&] { return builder->m_buildTarget.Get() != nullptr; }), 0);
    CUnit* site = static_cast<CUnit*>(builder->m_buildTarget.Get());
    world.Run(30);
    ASSERT_FALSE(site->IsComplete());
    ASSERT_LT(site->BuildValue(), 10.0f);
    site->m_power = depot->m_power;
    EXPECT_GT(TicksUntil(5, [&] { return site->IsComplete(); }), 0) << "it stood only when its work was done";
    EXPECT_EQ(site->BuildValue(), static_cast<CUnitTemplate*>(depot)->m_buildTime);
    world.Run(2);
    EXPECT_EQ(builder->m_runningOrder, nullptr);
    EXPECT_EQ(builder->m_buildTarget.Get(), nullptr);
}

// The placement cursor asks the world whether a builder's construction would
// begin at a site (CWorldQuery::SiteBlocked): open ground it offers, and
// ground where one of the player's own tanks stands (the order drives it
// off); on a building, where another side's tank stands, and inside a ring
// of buildings the builder cannot get into, it does not. For each site the
// builder is then sent to build there: the building begins exactly where
// the site was offered.
TEST_F(WorkOrdersTest, TheBuildCursorOffersASiteExactlyWhereTheBuildOrderBegins) {
    Headquarters(world.red, -50.0f, -50.0f);
    world.red->m_resources = 5000.0f;
    CTessarakObjectTemplate* depot = world.scene->FindTemplate("Granite_Depot");
    const float ring = 2.0f * CWorldQuery(world.world).FootprintOf(depot);
    // A ring of depots that touch around (30, 30), with room inside.
    const int count = int(std::ceil(2.0f * 3.14159265f * (ring + 4.0f) / ring)) + 1;
    for (int i = 0; i < count; ++i) {
        const float a = 6.2831853f * float(i) / float(count);
        world.Spawn(depot, 30.0f + Math_Cos(a) * (ring + 4.0f), 30.0f + Math_Sin(a) * (ring + 4.0f),
                    world.red);
    }
    world.Spawn(depot, 10.0f, -25.0f, world.red);
    world.Spawn("Granite_LightTank", -5.0f, 25.0f, world.red);
    world.Spawn("Granite_LightTank", 20.0f, 5.0f, world.blue);
    world.Run(2);
    struct SSite {
        const char* what;
        float x, z;
        bool offered;
        float wall;  // > 0: ground no unit crosses around the site, its edge this far beyond
                     // the working distance (< 0: within it)
    };
    const SSite sites[] = {
        {"open ground", 5.0f, 0.0f, true, 0.0f},
        {"on a building", 10.0f, -25.0f, false, 0.0f},
        {"where one of the player's tanks stands", -5.0f, 25.0f, true, 0.0f},
        {"where another side's tank stands", 20.0f, 5.0f, false, 0.0f},
        {"inside a ring of buildings", 30.0f, 30.0f, false, 0.0f},
        {"amid rough ground the builder comes near enough to", -20.0f, 30.0f, true, -1.2f},
        {"amid rough ground the builder cannot come near enough to", -20.0f, 30.0f, false, 1.2f}};
    for (const SSite& site : sites) {
        SCOPED_TRACE(site.what);
        CUnit* builder = world.Spawn("Granite_LightTank", -20.0f, 0.0f, world.red);
        builder->m_unitState |= CUnit::kU_Builder;
        Template("Granite_LightTank")->m_buildPowerAdd = 2.0f;
        world.Run(2);
        CTessarakObjectTemplate* plant = world.scene->FindTemplate("Granite_PowerPlant");
        ASSERT_NE(plant, nullptr);
        // A square of ground no unit crosses (the objects' grid sees nothing
        // there): the builder stops where its clearance meets the square.
        CPathGrid& paths = world.grid->m_pathGrid;
        int wall[4] = {0, 0, 0, 0};
        if (site.wall != 0.0f) {
            const float reach = CBuildOrder::WorkingDistance(CWorldQuery(world.world).FootprintOf(plant),
                                                             builder->m_objectRadius);
            const float half = reach + site.wall -
                               float(builder->GridLeastClearance() + 1) / float(CPathGrid::kCellsPerUnit);
            paths.CellOf(site.x - half, site.z - half, wall[0], wall[1]);
            paths.CellOf(site.x + half, site.z + half, wall[2], wall[3]);
            paths.AddRect(std::min(wall[0], wall[2]), std::min(wall[1], wall[3]),
                          std::max(wall[0], wall[2]) + 1, std::max(wall[1], wall[3]) + 1, 1);
        }
        EXPECT_EQ(!world.world.Query().SiteBlocked(builder->m_objectId, plant, site.x, site.z), site.offered);
        ASSERT_TRUE(world.world.Commands().Build(builder->m_objectId, plant, site.x, site.z, 0));
        CUnit* laid = nullptr;
        TicksUntil(900, [&] {
            for (CUnit* u = world.scene->m_units; u && !laid; u = u->m_unitNext)
                if (u->m_template == plant &&
                    Distance2D(u->m_position[0], u->m_position[2], site.x, site.z) < 0.5f)
                    laid = u;
            return laid != nullptr || !builder->m_orderList->FirstChild();  // built, or given up
        });
        EXPECT_EQ(laid != nullptr, site.offered);
        if (site.wall != 0.0f)
            paths.AddRect(std::min(wall[0], wall[2]), std::min(wall[1], wall[3]),
                          std::max(wall[0], wall[2]) + 1, std::max(wall[1], wall[3]) + 1, -1);
        builder->ApplyDamage(nullptr, builder->m_power + builder->m_maxPower + 1.0f, true);
        if (laid) laid->ApplyDamage(nullptr, laid->m_power + laid->m_maxPower + 1.0f, true);
        world.Run(150);  // the wrecks go
    }
}

// A builder takes a build step every 50 seconds of game time: a builder that
// lost its site in between (its build target is another, or none) is told
// so (event 21) at the next step, and its order ends; until then it stands.
TEST_F(WorkOrdersTest, ABuilderThatLostItsSiteIsToldAtItsNextBuildStep) {
    Headquarters(world.red, -50.0f, -50.0f);
    world.red->m_resources = 5000.0f;
    CUnit* builder = world.Spawn("Granite_LightTank", -20.0f, 0.0f, world.red);
    builder->m_unitState |= CUnit::kU_Builder;
    Template("Granite_LightTank")->m_buildPowerAdd = 0.1f;  // slow: the site stands long
    world.Run(2);
    CTessarakObjectTemplate* depot = world.scene->FindTemplate("Granite_Depot");
    CBuildOrder::CBuildOrderAtPosition(builder->m_orderList, nullptr, depot, 10.0f, 0.0f);
    ASSERT_GT(TicksUntil(900, [&] { return builder->m_buildTarget.Get() != nullptr; }), 0);
    // The order that runs (the confirmed copy of the one queued).
    ASSERT_NE(builder->m_runningOrder, nullptr);
    ASSERT_EQ(builder->m_runningOrder->m_type, CUnitOrder::kConstruct);
    CBuildOrder* order = static_cast<CBuildOrder*>(builder->m_runningOrder);
    const uint32_t stepped = order->m_extra;
    EXPECT_GT(stepped, 0u);
    CUnit* site = static_cast<CUnit*>(builder->m_buildTarget.Get());
    world.Run(15);
    const float work = site->BuildValue();
    EXPECT_GT(work, 0.0f);
    // It loses its site: no work, no word, until 50 seconds after the step.
    builder->m_buildTarget.Clear();
    world.events.clear();
    const int told = TicksUntil(900, [&] {
        site->GraceTimer() = 10.0f;  // it does not decay meanwhile (as if another builder worked on it)
        return std::any_of(world.events.begin(), world.events.end(),
                           [](const auto& e) { return e.code == 21; });
    });
    ASSERT_GT(told, 0);
    EXPECT_EQ(site->BuildValue(), work);
    const float seconds = float(builder->World()->Clock().GameTime() * 1000u / 1193182u - stepped) / 1000.0f;
    EXPECT_GT(seconds, 50.0f);
    EXPECT_LT(seconds, 50.0f + 2.0f * kTick);
    world.Run(2);
    EXPECT_EQ(builder->m_runningOrder, nullptr);
}

// A builder held up on its way to its site (here it crawls: it stays within
// a unit of one place for five seconds) counts as halted: it sets out
// again four times and then says that it cannot reach the site (event 15),
// and the order ends, well within two minutes of game time.
TEST_F(WorkOrdersTest, ABuilderHeldUpOnItsWaySaysSoAndGivesUp) {
    CUnit* builder = BuilderOfADepot(world.scene->FindTemplate("Granite_Depot"));
    world.events.clear();
    const int ended = TicksUntil(2 * 60 * 15, [&] {
        builder->m_maxSpeed = 0.002f;
        return builder->m_orderList->FirstChild() == nullptr;
    });
    ASSERT_GT(ended, 0) << "the order went on; the builder stands at " << builder->m_position[0] << ", "
                        << builder->m_position[2];
    ASSERT_FALSE(world.events.empty());
    EXPECT_EQ(world.events.back().code, 15);
}

// The demo's Granite constructor puts up a depot with its build beam: a bolt
// from the tip of its arm (its fire point) to the site, in the look of the
// build beam weapon's laser, shown while it works and hidden once the depot
// stands.
TEST_F(WorkOrdersTest, TheDemoConstructorThrowsItsBuildBeamWhileItBuilds) {
    Headquarters(world.red, -50.0f, -50.0f);
    world.red->m_resources = 5000.0f;
    CUnit* builder = world.Spawn("Granite_Constructor", -10.0f, 0.0f, world.red);
    ASSERT_EQ(builder->m_firePoints.size(), 1u);
    CE3DLightning* bolt = builder->m_firePoints[0].Lightning();
    ASSERT_NE(bolt, nullptr);
    const CUnitWeaponTemplate* beam =
        static_cast<const CUnitWeaponTemplate*>(world.scene->FindTemplate(CUnit::kBuildBeamWeapon));
    ASSERT_TRUE(beam && beam->m_laserObject && beam->m_laserObject->m_lists);
    EXPECT_EQ(bolt->VertexList()->m_material, beam->m_laserObject->m_lists->m_material);
    EXPECT_EQ(bolt->m_pendingVisibility, 1);

    CTessarakObjectTemplate* depot = world.scene->FindTemplate("Granite_Depot");
    CBuildOrder::CBuildOrderAtPosition(builder->m_orderList, nullptr, depot, 0.0f, 0.0f);
    CUnit* site = nullptr;
    bool shown = false;
    const int done = TicksUntil(1500, [&] {
        if (!site)
            for (CUnit* u = world.scene->m_units; u; u = u->m_unitNext)
                if (u->m_template == depot) site = u;
        if (site && !site->IsComplete() && bolt->m_pendingVisibility == -1 && !shown) {
            shown = true;
            const CTessarakObject* tip = builder->m_firePoints[0].m_object;
            for (int i = 0; i < 3; ++i) EXPECT_EQ(bolt->m_start[i], tip->m_world[3][i]) << i;
            EXPECT_GT(tip->m_world[3][1], builder->m_position[1] + 1.0f);  // the arm, above the hull
            EXPECT_LT(Distance2D(bolt->m_end[0], bolt->m_end[2], site->m_position[0], site->m_position[2]),
                      site->m_boundingRadius);
        }
        return site && site->IsComplete();
    });
    ASSERT_GT(done, 0) << "the depot never stood";
    EXPECT_TRUE(shown);
    world.Run(5);
    EXPECT_EQ(bolt->m_pendingVisibility, 1);
}

}  // namespace
