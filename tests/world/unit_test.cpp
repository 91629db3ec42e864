// The unit: what it copies from its template, the draws of its construction,
// its messages, the orders it adds, sends and cancels, relocation, release,
// docking, and its saved record and sync image byte for byte.
#include "world/units/Unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/StateArchive.h"
#include "platform/sys/Memory.h"
#include "tests/support/Bytes.h"
#include "tests/support/UnitWorldTest.h"
#include "world/World.h"
#include "world/WorldCommands.h"
#include "world/orders/UnitOrder.h"
#include "world/orders/WaypointList.h"
#include "world/sight/CellMap.h"
#include "world/space/PhysicsEngine.h"
#include "world/space/WorldGrid.h"

namespace {

class UnitTest : public UnitWorldTest {
protected:
    int SentOf(int type) const {
        int n = 0;
        for (const auto& s : w.sent) n += s.type == type;
        return n;
    }
};

}  // namespace

TEST_F(UnitTest, ConstructionDrawsFromTheUnitsOwnGeneratorInOrder) {
    scene().m_idTable.SetCounter(0);
    w.gameTime = 123456;
    CUnit* u = w.Spawn("Granite_LightTank", 0, 0, w.red, false);
    ASSERT_EQ(u->m_objectId, 0);
    CRandom r;
    r.Seed(0);
    r.Rand();
    r.Rand();  // the object's own two
    EXPECT_EQ(u->m_scanCounter, r.Rand() % 20);
    EXPECT_EQ(u->m_hoverAmplitude, r.RandFloat() * 0.25f);
    EXPECT_EQ(u->m_hoverPhase, r.RandFloat() * 6.2831855f);
    EXPECT_EQ((u->m_motionFlags & CUnit::kM_Above) != 0, (r.Rand() & 1) != 0);
    EXPECT_EQ(u->m_orbitDirection, r.Rand() % 10 >= 5 ? -1 : 1);
    EXPECT_EQ(u->m_word, static_cast<uint32_t>(r.Rand() % 20));
    // The template's children took their ids after it; its generator has
    // drawn nothing more.
    EXPECT_EQ(u->m_random.m_state, r.m_state);
    EXPECT_EQ(u->m_contactTime, 123456u);
    EXPECT_EQ(u->m_steeringFlags, CUnit::kT_PathReady);
    EXPECT_EQ(u->m_guardDistance, 4.0f);
    EXPECT_EQ(u->m_gridFlags & (CGridMember::kG_Complete | CUnit::kG_Moving | CUnit::kG_Blocked), 0);
    EXPECT_TRUE(u->m_gridFlags & CGridMember::kG_Avoiding);
    EXPECT_FALSE(u->m_stateA & CTessarakObject::kA_DrawnSelected);  // drawn unselected by CreateFromTemplate
    EXPECT_EQ(scene().m_units, u);
    EXPECT_EQ(scene().m_unitCount, 1);
}

TEST_F(UnitTest, CapabilitiesComeFromTheTemplate) {
    struct SCase {
        const char* name;
        uint8_t bits;
        float maxSpeed;
        uint32_t queueMask;
    };
    const SCase cases[] = {
        {"Granite_LightTank", CUnit::kU_Mobile | CUnit::kU_Armed | CUnit::kU_Alive, 0.65f, 0},
        // Speed 0: immobile, and the maximum speed stays 0.7.
        {"Granite_Depot", CUnit::kU_Alive, 0.7f, 0},
        // An internal builder runs only its build orders.
        {"Granite_Headquarters", CUnit::kU_Radar | CUnit::kU_Builder | CUnit::kU_Alive, 0.7f,
         CUnitOrder::kProduce},
    };
    for (const SCase& c : cases) {
        CUnit* u = w.Spawn(c.name, 0, 0, w.red);
        ASSERT_NE(u, nullptr) << c.name;
        EXPECT_EQ(u->m_unitState, c.bits) << c.name;
        EXPECT_EQ(u->m_maxSpeed, c.maxSpeed) << c.name;
        EXPECT_EQ(u->m_orderList->m_childMask, c.queueMask) << c.name;
        EXPECT_TRUE(u->m_stateA & CTessarakObject::kA_Active) << c.name;
    }
    CUnit* hq = w.Spawn("Granite_Headquarters", 20, 0, w.red);
    ASSERT_NE(hq->m_buildCounters, nullptr);
    EXPECT_EQ(hq->m_buildCounters[1], 0);
    CUnit* tug =
        w.Spawn(w.MakeUnitTemplate("Tug", {{"Speed", "1"}, {"HasTowCaps", "1"}, {"HasPhasingCaps", "1"}}), 5,
                5, w.red);
    EXPECT_TRUE(tug->m_unitState & CUnit::kU_Tow);
    EXPECT_EQ(tug->m_towByte, 1);
    EXPECT_FALSE(tug->m_gridFlags & CGridMember::kG_Avoiding);
    EXPECT_TRUE(tug->m_gridFlags2 & CGridMember::kG2_Phasing);
}

TEST_F(UnitTest, GroupMessagesSelectAssignAndJoin) {
    CUnit* a = w.Spawn("Granite_LightTank", 0, 0, w.red);
    CUnit* b = w.Spawn("Granite_LightTank", 4, 0, w.red);
    CUnit* c = w.Spawn("Granite_LightTank", 8, 0, w.red);
    b->m_group = 3;
    c->m_group = 2;
    // The selection is the interface's: the ids it hands to the commands.
    CWorldCommands& commands = w.world.Commands();
    std::vector<int32_t> selection = {a->m_objectId};
    auto selected = [&](const CUnit* u) {
        return std::binary_search(selection.begin(), selection.end(), u->m_objectId);
    };
    commands.AssignGroup(3, selection);
    EXPECT_EQ(a->m_group, 3);  // selected: takes it
    EXPECT_EQ(b->m_group, 0);  // unselected of group 3: drops it
    EXPECT_EQ(c->m_group, 2);  // unselected of another group: unchanged

    selection = commands.SelectGroup(2, 0, selection).selection;
    EXPECT_FALSE(selected(a));
    EXPECT_TRUE(selected(c));
    // With the queue mode the group is added to the selection.
    selection = commands.SelectGroup(3, kCommandQueue, selection).selection;
    EXPECT_TRUE(selected(a));
    EXPECT_TRUE(selected(c));

    // Joining a group: the selected units leave their old group's list and
    // enter the new one's, at the template's speed.
    a->m_maxSpeed = 0.1f;
    commands.JoinGroup(7, selection);
    EXPECT_EQ(a->m_group, 7);
    EXPECT_EQ(a->m_maxSpeed, 0.65f);
    EXPECT_EQ(scene().m_groupLists[7].m_count, 2);
    EXPECT_EQ(scene().m_groupLists[3].m_count, 0);
}

// A right click on an object gives its order to the selected units only,
// made in their queues by the order interface (the units send each when its
// turn comes).
TEST_F(UnitTest, AClickOnAnObjectOrdersTheSelectedUnitsOnly) {
    w.players->m_local = w.red;
    CUnit* a = w.Spawn("Granite_LightTank", 0, 0, w.red);
    CUnit* idle = w.Spawn("Granite_LightTank", 4, 0, w.red);
    CUnit* enemy = w.Spawn("Coral_LightTank", 20, 0, w.blue);
    CWorldCommands& commands = w.world.Commands();
    // The interface's selection, which each click hands to the world.
    std::vector<int32_t> selection;
    auto click = [&](CUnit* target, uint32_t modes) {
        SPointCommand c;
        c.x = target->m_position[0];
        c.z = target->m_position[2];
        c.target = target->m_objectId;
        c.kind = SPointCommand::kRightPress;
        c.modes = modes;
        const SCommandResult result = commands.Point(c, selection);
        selection = result.selection;
        return result;
    };
    selection = {a->m_objectId};
    click(enemy, 0);
    ASSERT_NE(a->m_orderList->FirstChild(), nullptr);
    EXPECT_EQ(a->m_orderList->FirstChild()->m_type, CUnitOrder::kAttack);
    auto* attack = static_cast<CAttackOrder*>(a->m_orderList->FirstChild());
    EXPECT_EQ(attack->m_targetLink.Get(), enemy);
    EXPECT_EQ(attack->m_ground, 0);
    EXPECT_FALSE(attack->m_sent);
    EXPECT_EQ(idle->m_orderList->ChildCount(), 0);
    // A second attack replaces the queue; with the queue mode it is appended.
    click(enemy, 0);
    EXPECT_EQ(a->m_orderList->ChildCount(), 1);
    click(enemy, kCommandQueue);
    EXPECT_EQ(a->m_orderList->ChildCount(), 2);
    // Go to a warp unit: the selected mobile units go there, and only this
    // machine's own units take the order.
    CUnit* gate = w.Spawn("Granite_LightTank", -20, 0, w.red);
    gate->m_unitState |= CUnit::kU_Warp;
    a->m_stateB &= ~CTessarakObject::kB_LocalOwner;
    click(gate, 0);
    EXPECT_EQ(a->m_orderList->ChildCount(), 0);
    a->m_stateB |= CTessarakObject::kB_LocalOwner;
    click(gate, 0);
    ASSERT_EQ(a->m_orderList->ChildCount(), 1);
    EXPECT_EQ(a->m_orderList->FirstChild()->m_type, CUnitOrder::kGoToObject);
    EXPECT_EQ(idle->m_orderList->ChildCount(), 0);
    // Help build an unfinished unit: only a builder that puts up outside.
    CUnit* builder =
        w.Spawn(w.MakeUnitTemplate(
                    "Crane", {{"HasBuildCaps", "1"}, {"BuildPowerAdd", "1"}, {"BuildMethod", "External"}}),
                12, 0, w.red);
    selection = {a->m_objectId, builder->m_objectId};
    idle->m_gridFlags &= ~CGridMember::kG_Complete;
    click(idle, 0);
    ASSERT_EQ(builder->m_orderList->ChildCount(), 1);
    EXPECT_EQ(builder->m_orderList->FirstChild()->m_type, CUnitOrder::kConstruct);
    ASSERT_EQ(a->m_orderList->ChildCount(), 1);  // a tank builds nothing: its way to the gate stays
    EXPECT_EQ(a->m_orderList->FirstChild()->m_type, CUnitOrder::kGoToObject);
}

// A right click on an enemy's building attacks it while the view draws it:
// its ground watched now or fading (above 128), or only explored (a building
// stands as it was last seen). On ground never seen, where no building is
// drawn, the same click is a move to the point. A player then sees the units
// drive to the building and stand by it.
TEST_F(UnitTest, ARightClickOnABuildingTheViewDoesNotDrawIsAMove) {
    w.players->m_local = w.red;
    CUnit* tank = w.Spawn("Granite_LightTank", 0, 0, w.red);
    CUnit* factory = w.Spawn("Coral_Factory", 20, 0, w.blue);
    CCellMap& fog = w.world.Grid().m_cellMap;
    int cx = 0, cy = 0;
    fog.CellOf(factory->m_position[0], factory->m_position[2], cx, cy);
    ASSERT_NE(fog.At(cx, cy), nullptr);
    struct SCase {
        uint8_t state;
        uint32_t order;
    };
    for (const SCase& c :
         {SCase{255, CUnitOrder::kAttack}, SCase{200, CUnitOrder::kAttack}, SCase{199, CUnitOrder::kAttack},
          SCase{128, CUnitOrder::kAttack}, SCase{0, CUnitOrder::kMove}}) {
        SCOPED_TRACE(int(c.state));
        // The building's ground and around it, as far as the view looks.
        for (int dy = -8; dy <= 8; ++dy)
            for (int dx = -8; dx <= 8; ++dx)
                if (SMapCell* cell = fog.At(cx + dx, cy + dy)) cell->state = c.state;
        SPointCommand click;
        click.x = factory->m_position[0];
        click.z = factory->m_position[2];
        click.target = factory->m_objectId;
        click.kind = SPointCommand::kRightPress;
        w.world.Commands().Point(click, {tank->m_objectId});
        w.Run(2);  // the order's turn
        const CUnitOrder* given = tank->m_runningOrder;
        ASSERT_NE(given, nullptr);
        EXPECT_EQ(given->m_type, c.order);
        if (c.order == CUnitOrder::kAttack) {
            EXPECT_EQ(static_cast<const CAttackOrder*>(given)->m_targetLink.Get(), factory);
        }
    }
}

TEST_F(UnitTest, MoveOrdersAreSentUnlessTheQueueHoldsThem) {
    CUnit* tank = w.Spawn("Granite_LightTank", 0, 0, w.red);
    EXPECT_TRUE(w.world.Commands().GiveMove(tank->m_objectId, 10.0f, -5.0f, true));
    ASSERT_EQ(w.sent.size(), 1u);
    // Message 134: unit id, type, destination, target, a local reference of
    // 0, the force flag and the extra word.
    SBytes m;
    m.I32(tank->m_objectId).U32(1).F32(10).F32(0).F32(-5).F32(10).F32(0).F32(-5).U32(0).U32(1).U32(0);
    EXPECT_EQ(w.sent[0].type, 134);
    EXPECT_EQ(w.sent[0].data, m.b);
    // The unit awaits it and has no copy of it before a turn applies it.
    EXPECT_TRUE(tank->m_serviceFlags & CUnit::kS_AwaitingOrder);
    EXPECT_EQ(tank->m_orderList->ChildCount(), 0);

    // A factory that builds inside keeps a move as its rally point, unsent;
    // a unit relocated with the factory as its source takes it over.
    CUnit* hq = w.Spawn("Granite_Headquarters", 20, 20, w.players->m_local);
    hq->World()->Commands().GiveMove(hq->m_objectId, 30.0f, 30.0f, false);
    EXPECT_EQ(w.sent.size(), 1u);
    EXPECT_EQ(hq->m_orderList->ChildCount(), 1);
    CUnit* made = w.Spawn("Granite_LightTank", 20, 26, w.players->m_local);
    made->Relocate(hq, 22.0f, 27.0f);
    EXPECT_EQ(made->m_position[0], 22.0f);
    EXPECT_EQ(made->m_position[2], 27.0f);
    EXPECT_TRUE(made->m_motionFlags & CUnit::kM_Arrived);
    ASSERT_EQ(made->m_orderList->ChildCount(), 1);
    EXPECT_EQ(made->m_orderList->FirstChild()->m_type, CUnitOrder::kMove);
    EXPECT_EQ(made->m_orderList->FirstChild()->m_target[0], 30.0f);
    // The order the source runs comes along too, before its queue.
    CUnit* gate = w.Spawn("Granite_LightTank", -20, -20, w.players->m_local);
    CMoveOrder* running = new CMoveOrder(gate->m_orderList, nullptr, gate, -40.0f, -40.0f, 0);
    new CMoveOrder(gate->m_orderList, running, gate, -50.0f, -45.0f, 1);
    gate->m_runningOrder = running;
    CUnit* rider = w.Spawn("Granite_LightTank", -22, -20, w.players->m_local);
    rider->Relocate(gate, -30.0f, -30.0f);
    ASSERT_EQ(rider->m_orderList->ChildCount(), 2);
    EXPECT_EQ(rider->m_orderList->FirstChild()->m_target[0], -40.0f);
    EXPECT_EQ(rider->m_orderList->FirstChild()->Next()->m_target[0], -50.0f);
    EXPECT_EQ(static_cast<CMoveOrder*>(rider->m_orderList->FirstChild()->Next())->m_force, 1);
    gate->m_runningOrder = nullptr;
    // Another player's relocated unit loses its queue and takes nothing over.
    tank->Relocate(hq, 0.0f, 5.0f);
    EXPECT_EQ(tank->m_orderList->ChildCount(), 0);
}

TEST_F(UnitTest, CancellingABuildOrder) {
    CUnit* hq = w.Spawn("Granite_Headquarters", 0, 0, w.red);
    CUnitOrder* running = new CBuildOrder(hq->m_orderList, nullptr, hq, 0);
    running->m_orderId = 5;
    hq->m_runningOrder = running;
    CUnitOrder* queued = new CBuildOrder(hq->m_orderList, nullptr, hq, 0);
    queued->m_orderId = 6;
    hq->CancelBuildOrder(6);
    EXPECT_EQ(hq->m_orderList->ChildCount(), 1);
    EXPECT_EQ(SentOf(137), 0);
    // The running one is stopped on every machine alike: message 137 now,
    // the order stays until the reset comes back.
    hq->CancelBuildOrder(5);
    EXPECT_EQ(hq->m_orderList->ChildCount(), 1);
    ASSERT_EQ(SentOf(137), 1);
    EXPECT_EQ(w.sent.back().data, SBytes().I32(hq->m_objectId).U32(5).b);
    hq->CancelBuildOrder(99);  // none: nothing
    EXPECT_EQ(SentOf(137), 1);
}

TEST_F(UnitTest, ReleaseRunsOnceAndGivesEverythingBack) {
    CUnit* a = w.Spawn("Granite_LightTank", 0, 0, w.red);
    a->m_energyByte = 1;
    a->Release();
    a->Release();
    EXPECT_EQ(a->m_energyByte & 1, 0);
    EXPECT_EQ(a->m_orderList, nullptr);
    EXPECT_EQ(a->m_waypoints, nullptr);
    EXPECT_EQ(scene().m_unitCount, 0);
}

TEST_F(UnitTest, TheNearestDockIsTheFirstOfEqualDistances) {
    CTessarakObjectTemplate* spots = scene().m_spotTemplate;
    ASSERT_NE(spots, nullptr);
    const float far[3] = {-10, 0, 0}, near[3] = {0, 0, 4}, twin[3] = {0, 0, -4};
    CTessarakObject* f = scene().CreateObjectByClass(spots, far, nullptr, scene().m_idTable.NewId());
    CTessarakObject* n = scene().CreateObjectByClass(spots, near, nullptr, scene().m_idTable.NewId());
    scene().CreateObjectByClass(spots, twin, nullptr, scene().m_idTable.NewId());
    (void)f;
    CUnit* harvester =
        w.Spawn(w.MakeUnitTemplate("Miner", {{"Speed", "1"}, {"HasSpotCaps", "2"}}), 0, 0, w.red);
    EXPECT_EQ(harvester->FindNearestDock(), n);
    CUnit* tank = w.Spawn("Granite_LightTank", 0, 0, w.red);
    EXPECT_EQ(tank->FindNearestDock(), nullptr);  // no docking capability
}

// Units made and deleted the game's way (queued, released, deleted after
// their linger) over and over: each round's units take the slots of the
// round before in the heap of the objects walked every frame, which does
// not grow (the world's other objects stay, so it never starts again).
TEST_F(UnitTest, UnitsMadeAndDeletedInALoopReuseTheirMemory) {
    w.Spawn("Granite_HeavyTank", -50.0f, -50.0f, w.red);
    const int lingerTicks = static_cast<int>(CGameScene::kLingerSeconds / w.world.Clock().TickStep());
    const size_t staying = Sys_PageHeapUse().slots;
    SPageHeapUse afterFirst;
    for (int round = 0; round < 12; ++round) {
        std::vector<CUnit*> made;
        for (int i = 0; i < 60; ++i)
            made.push_back(w.Spawn(i % 2 ? "Granite_LightTank" : "Granite_HeavyTank",
                                   static_cast<float>(i % 10) * 6.0f - 30.0f,
                                   static_cast<float>(i / 10) * 6.0f - 15.0f, i % 3 ? w.red : w.blue));
        w.Tick(2);
        for (CUnit* u : made) u->QueueForDeletion();
        for (int t = 0; t < 4 * lingerTicks && Sys_PageHeapUse().slots != staying; ++t) w.Tick();
        ASSERT_EQ(scene().m_unitCount, 1) << round;
        const SPageHeapUse use = Sys_PageHeapUse();
        ASSERT_EQ(use.slots, staying) << round;  // the round's units and their parts are deleted
        if (round == 0) {
            afterFirst = use;
        } else {
            EXPECT_EQ(use.bytes, afterFirst.bytes) << round;
            EXPECT_EQ(use.blocks, afterFirst.blocks) << round;
        }
    }
}
