// Lockstep: two worlds that run the same battle with the same orders have
// the same sync CRC after every tick, whatever addresses their objects got;
// a world loaded from a saved game goes on in step with the one that saved
// it; the local view (the local player, its fog of war, the selection) never
// changes the simulation; two machines whose players each command their own
// side, their orders going round through one server's frames, stay in step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/Math.h"
#include "core/StateArchive.h"
#include "tests/support/LockstepScene.h"
#include "tests/support/UnitWorld.h"
#include "world/orders/UnitOrder.h"
#include "world/orders/WaypointList.h"
#include "world/sight/ExplosionManager.h"
#include "world/space/WorldGrid.h"
#include "world/units/Unit.h"

namespace {

struct SRun {
    SRun(int padding, bool orders, int units = 24) {
        // Allocations of varied sizes between the worlds' objects put them at
        // other addresses.
        for (int i = 0; i < padding; ++i) junk.emplace_back(new char[48 + (i * 131) % 4000]);
        std::string error;
        ok = world.LoadDemoTemplates(error);
        EXPECT_TRUE(ok) << error;
        for (int i = 0; i < padding; ++i) junk.emplace_back(new char[48 + (i * 71) % 3000]);
        scene = std::make_unique<CLockstepScene>(world, units, orders);
    }
    std::vector<std::unique_ptr<char[]>> junk;
    CUnitWorld world;
    bool ok = false;
    std::unique_ptr<CLockstepScene> scene;
};

// Names the objects whose sync images differ between two worlds, and where.
void ReportDifferences(CUnitWorld& a, CUnitWorld& b) {
    for (CTessarakObject* o = a.scene->m_allObjects; o; o = o->m_allNext) {
        if (o->m_objectId < 0) continue;  // the view's, in no sync image
        CTessarakObject* other = b.scene->m_idTable.Find(o->m_objectId);
        std::vector<uint8_t> x = SyncImageOf(o), y = other ? SyncImageOf(other) : std::vector<uint8_t>();
        if (x == y) continue;
        size_t k = 0;
        while (k < x.size() && k < y.size() && x[k] == y[k]) ++k;
        ADD_FAILURE() << "object " << o->m_objectId << " (" << o->m_template->m_name.GetText()
                      << ") differs at byte " << k << " of " << x.size();
    }
}

// The objects of one world saved and loaded into another emptied for them,
// with the game's counters that come with the rest of a saved game.
bool LoadSceneInto(CUnitWorld& from, CUnitWorld& to) {
    CStateArchive saved;
    from.scene->SaveObjects(saved);
    std::vector<uint8_t> bytes = saved.GetBuffer();
    to.scene->Clear();
    to.grid->Reset();
    CStateArchive in(bytes.data(), bytes.size(), CStateArchive::kApply);
    if (!to.scene->LoadObjects(in)) return false;
    to.scene->m_idTable.SetCounter(from.scene->m_idTable.GetCounter());
    to.scene->m_frameCounter = from.scene->m_frameCounter;
    to.gameTime = from.gameTime;
    return true;
}

// The cells of two worlds' path grids whose counts differ ("x,y a/b").
std::vector<std::string> PathGridDifferences(CUnitWorld& a, CUnitWorld& b) {
    std::vector<std::string> out;
    const CPathGrid& ga = a.grid->m_pathGrid;
    const CPathGrid& gb = b.grid->m_pathGrid;
    if (ga.Width() != gb.Width() || ga.Height() != gb.Height()) return {"sizes differ"};
    for (int y = 0; y < ga.Height(); ++y)
        for (int x = 0; x < ga.Width(); ++x)
            if (ga.Count(x, y) != gb.Count(x, y))
                out.push_back(std::to_string(x) + "," + std::to_string(y) + " " +
                              std::to_string(ga.Count(x, y)) + "/" + std::to_string(gb.Count(x, y)));
    return out;
}

}  // namespace

TEST(LockstepTest, TwoRunsOfOneBattleStayInStepForThreeThousandTicks) {
    SRun a(0, true), b(300, true);
    ASSERT_TRUE(a.ok && b.ok);
    // The second machine's local player is the other side, with fog of war
    // and a selection: what it sees is its own, what happens is the same.
    b.world.players->m_local = b.world.blue;
    b.world.grid->m_cellMap.m_fogOfWar = true;
    std::vector<int32_t> selection;
    for (CUnit* u = b.world.scene->m_units; u; u = u->m_unitNext)
        if (u->m_owner == b.world.blue) selection.push_back(u->m_objectId);
    std::sort(selection.begin(), selection.end());
    b.world.world.MarkSelection(selection);  // the interface's selection, drawn
    int moving = 0;
    for (int tick = 0; tick < 3000; ++tick) {
        a.scene->Step();
        b.scene->Step();
        uint32_t crcA = a.world.scene->ComputeSyncCRC(), crcB = b.world.scene->ComputeSyncCRC();
        if (crcA != crcB) ReportDifferences(a.world, b.world);
        ASSERT_EQ(crcA, crcB) << "tick " << tick;
        if (tick == 1500)
            for (CUnit* u = a.world.scene->m_units; u; u = u->m_unitNext) moving += u->m_speed > 0.0f;
    }
    // It was a battle: units moved, fought and died.
    EXPECT_GT(moving, 4);
    EXPECT_LT(a.world.scene->m_unitCount, 52);
    EXPECT_EQ(a.world.scene->m_unitCount, b.world.scene->m_unitCount);
}

TEST(LockstepTest, ALoadedWorldGoesOnInStepWithTheOneThatSavedIt) {
    SRun a(0, false);
    ASSERT_TRUE(a.ok);
    for (int tick = 0; tick < 400; ++tick) a.scene->Step();

    SRun b(200, false);
    ASSERT_TRUE(b.ok);
    ASSERT_TRUE(LoadSceneInto(a.world, b.world));
    // The players' economy comes with the rest of a saved game; here it is
    // taken over as it is.
    for (size_t i = 0; i < a.world.players->m_players.size(); ++i) {
        CPlayer* from = a.world.players->m_players[i];
        CPlayer* to = b.world.players->m_players[i];
        to->m_resources = from->m_resources;
        to->m_energyRatio = from->m_energyRatio;
        to->m_energyProducedSmooth = from->m_energyProducedSmooth;
        to->m_energyConsumedSmooth = from->m_energyConsumedSmooth;
        to->m_energyAccelerator = from->m_energyAccelerator;
    }
    b.scene->m_script = a.scene->m_script;
    b.scene->m_ticks = a.scene->m_ticks;
    b.scene->m_ids = a.scene->m_ids;
    ASSERT_EQ(b.world.scene->ComputeSyncCRC(), a.world.scene->ComputeSyncCRC());
    {
        std::vector<std::string> d = PathGridDifferences(a.world, b.world);
        EXPECT_TRUE(d.empty()) << d.size() << " cells, first " << d.front();
    }
    // The active list of the loaded world walks its objects in the same order.
    std::vector<int32_t> activeA, activeB;
    for (CTessarakObject* o = a.world.scene->m_activeObjects; o; o = o->m_sceneActiveNext)
        activeA.push_back(o->m_objectId);
    for (CTessarakObject* o = b.world.scene->m_activeObjects; o; o = o->m_sceneActiveNext)
        activeB.push_back(o->m_objectId);
    EXPECT_EQ(activeA, activeB);
    for (int tick = 0; tick < 600; ++tick) {
        a.scene->Step();
        b.scene->Step();
        uint32_t crcA = a.world.scene->ComputeSyncCRC(), crcB = b.world.scene->ComputeSyncCRC();
        if (crcA != crcB) ReportDifferences(a.world, b.world);
        ASSERT_EQ(crcA, crcB) << "tick " << tick;
    }
}

namespace {

// One machine of a two-player session: the demo battle with this machine's
// player as the local one (set before the units are made, as a game does).
// The second machine shows less (no view effects, fog of war, another frame
// rate).
struct SMachine {
    SMachine(bool redHere, int padding) {
        for (int i = 0; i < padding; ++i) junk.emplace_back(new char[48 + (i * 131) % 4000]);
        std::string error;
        ok = world.LoadDemoTemplates(error);
        EXPECT_TRUE(ok) << error;
        world.players->m_local = redHere ? world.red : world.blue;
        if (!redHere) {
            world.grid->m_cellMap.m_fogOfWar = true;
            world.explosions->m_viewEffects = 0;
        }
        scene = std::make_unique<CLockstepScene>(world, 24, true);
    }
    // The local player's unit of that id, alive; null for another's.
    CUnit* OwnUnit(int32_t id) {
        CTessarakObject* o = world.scene->m_idTable.Find(id);
        if (!o || !o->IsUnit() || o->m_owner != world.players->m_local) return nullptr;
        CUnit* u = static_cast<CUnit*>(o);
        return u->IsAlive() ? u : nullptr;
    }
    // The player's orders, given at this machine: mobile units go to a point;
    // armed ones attack the nearest enemy (the queue cleared first); the
    // factory makes a unit and sends it to the middle.
    void Command(CRandom& script, int tick) {
        const float reach = static_cast<float>(world.grid->m_x2) * 0.8f;
        if (tick % 30 == 0)
            for (int n = 0; n < 8; ++n) {
                int32_t id = scene->m_ids[static_cast<size_t>(script.Rand()) % scene->m_ids.size()];
                float x = (script.RandFloat() * 2.0f - 1.0f) * reach;
                float z = (script.RandFloat() * 2.0f - 1.0f) * reach;
                if (CUnit* u = OwnUnit(id))
                    if (u->m_unitState & CUnit::kU_Mobile)
                        u->World()->Commands().GiveMove(u->m_objectId, x, z, false);
            }
        if (tick % 50 == 25)
            for (CUnit* u = world.scene->m_units; u; u = u->m_unitNext) {
                if (!OwnUnit(u->m_objectId) || !(u->m_unitState & CUnit::kU_Armed) || script.Rand() % 3)
                    continue;
                CUnit* best = nullptr;
                float bestD = 1e30f;
                for (CUnit* e = world.scene->m_units; e; e = e->m_unitNext) {
                    float d = DistanceSquared2D(u->m_position[0], u->m_position[2], e->m_position[0],
                                                e->m_position[2]);
                    if (e->m_owner != u->m_owner && e->IsAlive() && d < bestD) {
                        bestD = d;
                        best = e;
                    }
                }
                if (!best) continue;
                u->m_orderList->RemoveAll();
                (new CAttackOrder(u->m_orderList, nullptr, u, 0))->m_targetLink.Set(best);
            }
        if (tick % 300 == 10)
            for (CUnit* u = world.scene->m_units; u; u = u->m_unitNext) {
                if (!OwnUnit(u->m_objectId) || !std::strstr(u->m_template->m_name.GetText(), "Factory"))
                    continue;
                const char* what = u->m_owner == world.red ? "Granite_LightTank" : "Coral_Harvester";
                CBuildOrder::Produce(u->m_orderList, nullptr, world.scene->FindTemplate(what));
                u->QueueMoveOrder(0.0f, 0.0f, 0);
            }
    }
    std::vector<std::unique_ptr<char[]>> junk;
    CUnitWorld world;
    bool ok = false;
    std::unique_ptr<CLockstepScene> scene;
};

}  // namespace

TEST(LockstepTest, TwoMachinesWhosePlayersCommandTheirOwnSidesStayInStep) {
    SMachine a(true, 0), b(false, 300);
    ASSERT_TRUE(a.ok && b.ok);
    // Both players follow one script; each machine gives only its own
    // player's orders.
    CRandom scriptA, scriptB;
    scriptA.Seed(777);
    scriptB.Seed(777);
    int32_t most = 0;
    for (int tick = 0; tick < 2000; ++tick) {
        a.Command(scriptA, tick);
        b.Command(scriptB, tick);
        // The server's frame: both machines' messages, in one order, to both.
        UnitWorld_TickTogether({&a.world, &b.world});
        uint32_t crcA = a.world.scene->ComputeSyncCRC();
        uint32_t crcB = b.world.scene->ComputeSyncCRC();
        if (crcA != crcB) ReportDifferences(a.world, b.world);
        ASSERT_EQ(crcA, crcB) << "tick " << tick;
        most = std::max(most, a.world.scene->m_unitCount);
    }
    // Units were made and destroyed.
    EXPECT_GT(most, 52);
    EXPECT_LT(a.world.scene->m_unitCount, 40);
}

// A builder's lightning is the view's: where its bolts strike is drawn anew
// now and then, and a builder loaded in the middle of its work (its bolt
// timers start again) goes on in step with the one that was not.
TEST(LockstepTest, ABuilderLoadedInTheMiddleOfItsWorkGoesOnInStep) {
    struct SBuild {
        SBuild() {
            std::string error;
            EXPECT_TRUE(world.LoadDemoTemplates(error)) << error;
            CUnitTemplate* t = world.MakeUnitTemplate(
                "Mason", {{"HasBuildCaps", "1"}, {"BuildPowerAdd", "1"}, {"BuildMethod", "Internal"}});
            world.MakeTemplate<CTessarakObjectTemplate>(t, world.m_nextTemplateId++, "FirePoint");
            // The headquarters stores what the builder spends.
            world.Spawn("Granite_Headquarters", -30.0f, 0.0f, world.red);
            world.red->m_resources = 5000.0f;
            builder = world.Spawn(t, 0.0f, 0.0f, world.red);
            CUnit* site = world.Spawn("Granite_Depot", 6.0f, 0.0f, world.red, false);
            builder->m_buildTarget.Set(site);
        }
        CUnitWorld world;
        CUnit* builder = nullptr;
    } a, b;
    ASSERT_EQ(a.builder->m_firePoints.size(), 1u);
    for (SBuild* s : {&a, &b}) s->world.Tick(20);
    // The second builder is saved and loaded again (after its record's
    // header, as a loader reads it).
    const std::vector<uint8_t> record = SavedRecordOf(b.builder);
    CStateArchive in(record.data() + 10, record.size() - 10, CStateArchive::kApply);
    ASSERT_TRUE(b.builder->LoadRecord(in));
    b.builder->AfterLoad();
    for (int tick = 0; tick < 90; ++tick) {
        for (SBuild* s : {&a, &b}) s->world.Tick();
        const std::vector<uint8_t> imageA = SyncImageOf(a.builder);
        ASSERT_TRUE(imageA == SyncImageOf(b.builder)) << "tick " << tick;
    }
}

// A world saved while a factory's product is under construction, and loaded
// again, goes on in step with the one that saved it until the product is
// finished and drives out of the door.
namespace {

// A headquarters and a factory of red's with resources to spend.
struct SFactory {
    SFactory() {
        std::string error;
        EXPECT_TRUE(world.LoadDemoTemplates(error)) << error;
        world.Spawn("Granite_Headquarters", -30.0f, -30.0f, world.red);
        factory = world.Spawn("Granite_Factory", 0.0f, 0.0f, world.red);
        world.red->m_resources = 5000.0f;
    }
    // The factory's light tank, begun and under construction; null when none
    // was begun within a minute.
    CUnit* BeginATank() {
        world.Run(2);
        CBuildOrder::Produce(factory->m_orderList, nullptr, world.scene->FindTemplate("Granite_LightTank"));
        for (int tick = 0; tick < 15 * 60; ++tick) {
            world.Run();
            for (CUnit* u = world.scene->m_units; u; u = u->m_unitNext)
                if (!u->IsComplete() && u->BuildValue() > 1.0f) return u;
        }
        return nullptr;
    }
    CUnitWorld world;
    CUnit* factory = nullptr;
};

}  // namespace

TEST(LockstepTest, AWorldSavedWhileAFactoryBuildsGoesOnInStep) {
    SFactory a, b;
    CUnit* product = a.BeginATank();
    ASSERT_NE(product, nullptr) << "no tank was begun";
    // Its scaffold is a marked grid member with an id of its own, which the
    // loaded world holds as the saving one does.
    auto* scaffold = static_cast<CGridMember*>(product->m_carried.Get());
    ASSERT_NE(scaffold, nullptr);
    ASSERT_TRUE(scaffold->IsGridMember() && scaffold->IsMarked());
    ASSERT_GE(scaffold->m_objectId, 0);
    ASSERT_TRUE(LoadSceneInto(a.world, b.world));
    b.world.red->m_resources = a.world.red->m_resources;
    b.world.red->m_energyRatio = a.world.red->m_energyRatio;
    b.world.red->m_energyProducedSmooth = a.world.red->m_energyProducedSmooth;
    b.world.red->m_energyConsumedSmooth = a.world.red->m_energyConsumedSmooth;
    b.world.red->m_energyAccelerator = a.world.red->m_energyAccelerator;
    CTessarakObject* loaded = b.world.scene->m_idTable.Find(product->m_objectId);
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(static_cast<CUnit*>(loaded)->IsComplete());
    CTessarakObject* back = static_cast<CUnit*>(loaded)->m_carried.Get();
    ASSERT_NE(back, nullptr) << "the loaded product shows no scaffold";
    EXPECT_EQ(back->m_objectId, scaffold->m_objectId);
    EXPECT_TRUE(back->IsMarked());
    EXPECT_TRUE(SyncImageOf(back) == SyncImageOf(scaffold));
    ASSERT_EQ(b.world.scene->ComputeSyncCRC(), a.world.scene->ComputeSyncCRC());
    {
        std::vector<std::string> d = PathGridDifferences(a.world, b.world);
        EXPECT_TRUE(d.empty()) << d.size() << " cells, first " << d.front();
    }

    const int32_t productId = product->m_objectId;
    bool finished = false;
    for (int tick = 0; tick < 15 * 60 && !finished; ++tick) {
        a.world.Run();
        b.world.Run();
        uint32_t crcA = a.world.scene->ComputeSyncCRC(), crcB = b.world.scene->ComputeSyncCRC();
        if (crcA != crcB) ReportDifferences(a.world, b.world);
        ASSERT_EQ(crcA, crcB) << "tick " << tick;
        const CTessarakObject* made = a.world.scene->m_idTable.Find(productId);
        finished = made && static_cast<const CUnit*>(made)->IsComplete();
    }
    EXPECT_TRUE(finished);
    EXPECT_EQ(static_cast<CUnit*>(b.world.scene->m_idTable.Find(productId))->m_carried.Get(), nullptr);
    // And on, as the tank drives out of the door.
    for (int tick = 0; tick < 15 * 5; ++tick) {
        a.world.Run();
        b.world.Run();
        ASSERT_EQ(a.world.scene->ComputeSyncCRC(), b.world.scene->ComputeSyncCRC()) << "tick " << tick;
    }
}

// A machine resynchronised while a factory builds takes the product's
// scaffold from its sync image: a marked grid member of the product's
// template, with its id, carried by the product, as on the server.
TEST(LockstepTest, AProductResynchronisedWhileBuiltShowsItsScaffold) {
    SFactory server, client;
    CUnit* product = server.BeginATank();
    ASSERT_NE(product, nullptr) << "no tank was begun";
    CTessarakObject* scaffold = product->m_carried.Get();
    ASSERT_NE(scaffold, nullptr);

    client.world.scene->Clear();
    client.world.grid->Reset();
    for (int32_t id : server.world.world.ObjectsInPlay(false)) {
        CStateArchive image;
        ASSERT_TRUE(server.world.world.WriteObjectSyncState(id, image));
        const std::vector<uint8_t> bytes = image.GetBuffer();
        ASSERT_TRUE(client.world.world.TakeObjectSyncImage(bytes.data(), bytes.size())) << "object " << id;
    }
    client.world.world.SetIdCounter(server.world.world.IdCounter());
    client.world.world.FinishResync();

    auto* synced = static_cast<CUnit*>(client.world.scene->m_idTable.Find(product->m_objectId));
    ASSERT_NE(synced, nullptr);
    EXPECT_FALSE(synced->IsComplete());
    auto* back = static_cast<CGridMember*>(synced->m_carried.Get());
    ASSERT_NE(back, nullptr) << "the product shows no scaffold";
    EXPECT_EQ(back->m_objectId, scaffold->m_objectId);
    EXPECT_TRUE(back->IsGridMember() && !back->IsUnit() && back->IsMarked());
    ASSERT_NE(synced->m_owner, nullptr);
    EXPECT_EQ(back->m_owner, synced->m_owner);
    EXPECT_TRUE(back->m_footprint.IsEmpty());
    EXPECT_TRUE(SyncImageOf(back) == SyncImageOf(scaffold));
    EXPECT_EQ(client.world.scene->ComputeSyncCRC(), server.world.scene->ComputeSyncCRC());
}

namespace {

// A loaded unit stands in the fine cell of its look-ahead point, where the
// world that saved it had registered it (not in the cell of its position):
// a unit that looks ahead for others finds it in both worlds alike.
TEST(LockstepTest, ALoadedUnitStandsInTheFineCellOfItsLookAheadPoint) {
    CUnitWorld a;
    std::string error;
    ASSERT_TRUE(a.LoadDemoTemplates(error)) << error;
    CUnit* tank = a.Spawn("Granite_LightTank", -20.0f, 0.0f, a.red);
    tank->m_waypoints->Append(20.0f, 0.0f, 0.0f);
    tank->m_waypoints->First();
    tank->m_steeringFlags |= CUnit::kT_PathReady;
    a.Tick(30);
    int cx, cy;
    a.grid->m_layer[1].ClampedCellOf(tank->m_position[0], tank->m_position[2], cx, cy);
    ASSERT_NE(tank->m_gridLink[1].cell, cy * a.grid->m_layer[1].Width() + cx)
        << "it looks ahead into its own cell";
    CStateArchive saved;
    a.scene->SaveObjects(saved);
    std::vector<uint8_t> bytes = saved.GetBuffer();

    CUnitWorld b;
    ASSERT_TRUE(b.LoadDemoTemplates(error)) << error;
    b.scene->Clear();
    b.grid->Reset();
    CStateArchive in(bytes.data(), bytes.size(), CStateArchive::kApply);
    ASSERT_TRUE(b.scene->LoadObjects(in));
    CTessarakObject* loaded = b.scene->m_idTable.Find(tank->m_objectId);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(static_cast<CUnit*>(loaded)->m_gridLink[1].cell, tank->m_gridLink[1].cell);
}

}  // namespace

// A loaded world's path grid is the one of the world that saved it, while
// buildings stand, are begun, are destroyed and their wrecks go, and units
// drive: the ways and the straight lines its units are given are asked of
// it, and it is in no sync CRC.
TEST(LockstepTest, ALoadedWorldsPathGridIsTheSaversAsBuildingsComeAndGo) {
    CUnitWorld a, b;
    std::string error;
    ASSERT_TRUE(a.LoadDemoTemplates(error)) << error;
    ASSERT_TRUE(b.LoadDemoTemplates(error)) << error;
    CUnitTemplate* mason = nullptr;
    for (CUnitWorld* w : {&a, &b}) {
        CUnitTemplate* t = w->MakeUnitTemplate(
            "Mason", {{"HasBuildCaps", "1"}, {"BuildPowerAdd", "1"}, {"BuildMethod", "Internal"}});
        w->MakeTemplate<CTessarakObjectTemplate>(t, w->m_nextTemplateId++, "FirePoint");
        if (w == &a) mason = t;
    }
    a.Spawn("Granite_Headquarters", -30.0f, 0.0f, a.red);
    a.red->m_resources = 5000.0f;
    CUnit* builder = a.Spawn(mason, 0.0f, 0.0f, a.red);
    builder->m_buildTarget.Set(a.Spawn("Granite_Depot", 6.0f, 0.0f, a.red, false));
    a.Spawn("Granite_Factory", 25.0f, -25.0f, a.blue, false);  // a site nobody builds
    CUnit* plant = a.Spawn("Granite_PowerPlant", 20.0f, 20.0f, a.red);
    CUnit* factory = a.Spawn("Granite_Factory", -20.0f, 25.0f, a.blue);
    CUnit* tank = a.Spawn("Granite_LightTank", 10.0f, -10.0f, a.red);
    tank->World()->Commands().GiveMove(tank->m_objectId, -10.0f, 40.0f, false);
    a.Run(20);
    const uint32_t changes = a.grid->m_pathGrid.FreeChanges();
    plant->ApplyDamage(nullptr, 1e9f, true);
    a.Run(5);
    factory->ApplyDamage(nullptr, 1e9f, true);
    for (int tick = 0; tick <= 300; ++tick) {
        a.Run(1);
        if (tick % 50 != 0) continue;
        ASSERT_TRUE(LoadSceneInto(a, b));
        const std::vector<std::string> d = PathGridDifferences(a, b);
        EXPECT_TRUE(d.empty()) << "tick " << tick << ": " << d.size() << " cells differ, first " << d.front();
    }
    EXPECT_NE(a.grid->m_pathGrid.FreeChanges(), changes) << "no building left the grid";
}
