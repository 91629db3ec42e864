// Picking and orders from the mouse, through a viewport of the game view's
// shape (no display needed: the pick ray and the projection are the view's
// arithmetic): what a click, a drag, a double click and a right click on the
// ground, an enemy or a resource field select and order through the
// interface's mouse orders and the world's order interface, checked in the
// units' queues, the messages sent and the interface's fields.
#include "ui/mouse/Selection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Math.h"
#include "e3d/View.h"
#include "e3d/Viewport.h"
#include "platform/d3d/D3DDeviceState.h"
#include "tests/support/UnitWorld.h"
#include "ui/InterfaceFields.h"
#include "ui/mouse/MouseOrders.h"
#include "world/GameMessages.h"
#include "world/World.h"
#include "world/WorldCommands.h"
#include "world/orders/UnitOrder.h"
#include "world/players/Player.h"
#include "world/space/WorldGrid.h"
#include "world/units/Unit.h"

namespace {

constexpr int kOrderMessage = NS_NOTIFYTYPE_ORDER;

class SelectionTest : public ::testing::Test {
protected:
    SelectionTest() : view(nullptr) {}
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(w.LoadDemoTemplates(error)) << error;
        w.players->m_local = w.red;
        view.SetRect(0, 0, 640, 480);
        view.m_view->LookAt(D3DVECTOR{0.0f, 30.0f, -20.0f}, D3DVECTOR{0.0f, 0.0f, 0.0f}, 0.0f);
        view.m_view->SetProjection(1.0f, 200.0f, 1.0471976f, 640.0f / 480.0f, true);
        view.m_combined = D3D_Multiply(view.m_view->view, view.m_view->projection);
        orders.SetWorld(&w.world);
        orders.SetViewport(&view);
    }

    CUnit* Spawn(const char* name, float x, float z, CPlayer* owner) {
        CUnit* u = w.Spawn(name, x, z, owner);
        EXPECT_NE(u, nullptr) << name;
        return u;
    }
    std::vector<int32_t> Pixel(float x, float z) {
        int32_t p[2] = {0, 0};
        view.ProjectPoint(p, D3DVECTOR{x, 0.0f, z});
        return {p[0], p[1]};
    }
    // A click of mode at the ground point, the cursor on it.
    bool Click(float x, float z, int32_t mode) {
        std::vector<int32_t> p = Pixel(x, z);
        ui.m_cursorX = p[0];
        ui.m_cursorY = p[1];
        return orders.IssueOrder(x, z, x, z, p[0], p[1], p[0], p[1], mode, false, Modes(), false);
    }
    bool ClickOn(CTessarakObject* o, int32_t mode) { return Click(o->m_position[0], o->m_position[2], mode); }
    // A box between two ground points.
    bool Drag(float x1, float z1, float x2, float z2) {
        std::vector<int32_t> a = Pixel(x1, z1), b = Pixel(x2, z2);
        ui.m_cursorX = b[0];
        ui.m_cursorY = b[1];
        return orders.IssueOrder(x1, z1, x2, z2, std::min(a[0], b[0]), std::min(a[1], b[1]),
                                 std::max(a[0], b[0]), std::max(a[1], b[1]), 1, false, Modes(), false);
    }
    // In the interface's selection.
    bool Selected(const CTessarakObject* o) { return orders.Selection().Has(o->m_objectId); }
    static std::vector<CUnitOrder*> Queue(CUnit* u) {
        std::vector<CUnitOrder*> q;
        for (CUnitOrder* o = u->m_orderList->LastChild(); o; o = o->Prev()) q.push_back(o);  // front first
        return q;
    }
    int Sent(int type) const {
        int n = 0;
        for (const auto& s : w.sent) n += s.type == type;
        return n;
    }

    // The modes the input holds: the queue mode while queued is set.
    uint32_t Modes() const { return queued ? kCommandQueue : 0u; }

    CUnitWorld w;
    CE3DViewport view;
    SInterfaceFields ui;
    CMouseOrders orders{ui};
    bool queued = false;
};

TEST_F(SelectionTest, TheViewPickTakesTheNearestShownGridMember) {
    CUnit* a = Spawn("Granite_LightTank", -6.0f, 0.0f, w.red);
    CUnit* b = Spawn("Granite_LightTank", 6.0f, 2.0f, w.red);
    std::vector<int32_t> pa = Pixel(-6.0f, 0.0f), pb = Pixel(6.0f, 2.0f), empty = Pixel(0.0f, -8.0f);
    EXPECT_EQ(orders.PickObject(pa[0], pa[1]), a->m_objectId);
    EXPECT_EQ(orders.PickObject(pb[0], pb[1]), b->m_objectId);
    EXPECT_EQ(orders.PickObject(empty[0], empty[1]), -1);
    // Two at the same place: the first of the root's children (the newest).
    CUnit* c = Spawn("Granite_LightTank", 6.0f, 2.0f, w.red);
    EXPECT_EQ(orders.PickObject(pb[0], pb[1]), c->m_objectId);
    // A scaffold, or a unit of grid flag 0x40 not complete (still made in its
    // factory), is never picked.
    c->m_gridFlags |= CGridMember::kG_Marked;
    EXPECT_EQ(orders.PickObject(pb[0], pb[1]), b->m_objectId);
    c->m_gridFlags &= ~CGridMember::kG_Marked;
    c->m_gridFlags = uint8_t((c->m_gridFlags | CUnit::kG_Blocked) & ~CGridMember::kG_Complete);
    EXPECT_EQ(orders.PickObject(pb[0], pb[1]), b->m_objectId);
    c->m_gridFlags = uint8_t((c->m_gridFlags & ~CUnit::kG_Blocked) | CGridMember::kG_Complete);
    // With the full-screen radar shown the radar's cursor cell decides,
    // within 6 cells, wherever the mouse is.
    ui.m_DrawFullScreenRadar = 1;
    int cx = 0, cy = 0;
    w.grid->m_cellMap.CellOf(-6.0f, 0.0f, cx, cy);
    ui.m_radarCursor[0] = cx + 5;
    ui.m_radarCursor[1] = cy;
    EXPECT_EQ(orders.PickObject(pb[0], pb[1]), a->m_objectId);
    ui.m_radarCursor[0] = cx + 6;
    EXPECT_EQ(orders.PickObject(pb[0], pb[1]), -1);
}

// A product its factory has finished drives out of the door through nothing
// (grid flag 0x40) until it is clear of the building. Drawn beside the
// factory, complete, it is the player's to click as a box takes it, though
// no tick has come since to clear the flag (a stopped game steps none): the
// click picks it, not the factory behind it. Still growing inside, the
// factory stands for it.
TEST_F(SelectionTest, AProductOnItsWayOutOfItsFactoryIsClickedAsItIsBoxed) {
    // The camera before the factory's door (+z).
    view.m_view->LookAt(D3DVECTOR{0.0f, 30.0f, 34.0f}, D3DVECTOR{0.0f, 0.0f, 6.0f}, 0.0f);
    view.m_combined = D3D_Multiply(view.m_view->view, view.m_view->projection);
    w.UnitTemplate("Granite_Headquarters")->m_givesResources = 0.0f;
    Spawn("Granite_Headquarters", -40.0f, -40.0f, w.red);
    CUnit* factory = Spawn("Granite_Factory", 0.0f, 0.0f, w.red);
    w.red->m_resources = 5000.0f;
    w.Run(2);
    CTessarakObjectTemplate* tank = w.scene->FindTemplate("Granite_LightTank");
    CBuildOrder::Produce(factory->m_orderList, nullptr, tank);
    CUnit* product = nullptr;
    const float reach = factory->m_objectRadius + 0.5f;  // the factory's pick sphere
    bool growingSeen = false;
    for (int tick = 0; tick < 15 * 120; ++tick) {
        w.Run();
        for (CUnit* u = w.scene->m_units; u && !product; u = u->m_unitNext)
            if (u->m_template == tank) product = u;
        if (!product) continue;
        const float d = std::hypot(product->m_position[0], product->m_position[2]);
        if (!product->IsComplete() && !growingSeen) {
            growingSeen = true;
            const std::vector<int32_t> p = Pixel(product->m_position[0], product->m_position[2]);
            EXPECT_EQ(orders.PickObject(p[0], p[1]), factory->m_objectId) << "growing inside";
            EXPECT_FALSE(ClickOn(product, 1) && Selected(product));
        }
        if (product->IsComplete() && (product->m_gridFlags & CUnit::kG_Blocked) && d > reach) break;
    }
    ASSERT_TRUE(growingSeen);
    ASSERT_TRUE(product && product->IsComplete()) << "no tank finished";
    ASSERT_TRUE(product->m_gridFlags & CUnit::kG_Blocked) << "out of the door before it passed the factory";
    const std::vector<int32_t> p = Pixel(product->m_position[0], product->m_position[2]);
    EXPECT_EQ(orders.PickObject(p[0], p[1]), product->m_objectId);
    EXPECT_TRUE(ClickOn(product, 1));
    EXPECT_TRUE(Selected(product));
    EXPECT_FALSE(Selected(factory));
    EXPECT_TRUE(ClickOn(factory, 1));
    EXPECT_FALSE(Selected(product));
    const float x = product->m_position[0], z = product->m_position[2];
    EXPECT_TRUE(Drag(x - 2.0f, z - 2.0f, x + 2.0f, z + 2.0f));
    EXPECT_TRUE(Selected(product));
}

TEST_F(SelectionTest, ClicksAndBoxesSelect) {
    CUnit* a = Spawn("Granite_LightTank", -6.0f, 0.0f, w.red);
    CUnit* b = Spawn("Granite_LightTank", 6.0f, 2.0f, w.red);
    CUnit* enemy = Spawn("Coral_LightTank", 0.0f, 6.0f, w.blue);
    // A selecting click on a unit selects it alone.
    EXPECT_TRUE(ClickOn(a, 1));
    EXPECT_TRUE(Selected(a));
    EXPECT_EQ(ui.m_singleUnit, a->m_objectId);
    EXPECT_TRUE(ui.m_AnyUnitSelected);
    EXPECT_TRUE(ClickOn(b, 1));
    EXPECT_FALSE(Selected(a));
    EXPECT_TRUE(Selected(b));
    // With the queue modifier a click adds, and a second takes away.
    queued = true;
    ClickOn(a, 1);
    EXPECT_TRUE(Selected(a) && Selected(b));
    EXPECT_EQ(ui.m_singleUnit, -1);
    ClickOn(a, 1);
    EXPECT_FALSE(Selected(a));
    queued = false;
    // On the ground or on an enemy nothing changes.
    ui.m_SelectionChanged = 0;
    EXPECT_TRUE(Click(0.0f, -8.0f, 1));
    EXPECT_TRUE(ClickOn(enemy, 1));
    EXPECT_TRUE(Selected(b));
    EXPECT_FALSE(Selected(enemy));
    // A box over both: both, never the enemy; a box over nothing but ground
    // leaves the selection as it was.
    EXPECT_TRUE(Drag(-10.0f, -4.0f, 10.0f, 8.0f));
    EXPECT_TRUE(Selected(a) && Selected(b));
    EXPECT_FALSE(Selected(enemy));
    EXPECT_TRUE(Drag(20.0f, -20.0f, 30.0f, -10.0f));
    EXPECT_TRUE(Selected(a) && Selected(b));

    // 3 pixels wide and 10 high is a click (at the cursor); 4 by 4 is a box.
    std::vector<int32_t> pa = Pixel(-6.0f, 0.0f), pb = Pixel(6.0f, 2.0f);
    ui.m_cursorX = pa[0];
    ui.m_cursorY = pa[1];
    orders.IssueOrder(-6.0f, 0.0f, -6.0f, 0.0f, pb[0] - 1, pb[1] - 5, pb[0] + 2, pb[1] + 5, 1, false, Modes(),
                      false);
    EXPECT_TRUE(Selected(a));
    EXPECT_FALSE(Selected(b));
    orders.IssueOrder(-6.0f, 0.0f, -6.0f, 0.0f, pb[0] - 2, pb[1] - 2, pb[0] + 2, pb[1] + 2, 1, false, Modes(),
                      false);
    EXPECT_FALSE(Selected(a));
    EXPECT_TRUE(Selected(b));

    // A click outside the map changes nothing and says so.
    EXPECT_FALSE(Click(70.0f, 0.0f, 1));
    EXPECT_TRUE(Selected(b));
}

TEST_F(SelectionTest, AMixedBoxKeepsTheLargerHalf) {
    struct {
        int tanks, harvesters;
        bool keepTanks;
    } cases[] = {{3, 2, true}, {2, 2, true}, {1, 2, false}};
    for (const auto& c : cases) {
        std::vector<CUnit*> tanks, harvesters;
        for (int i = 0; i < c.tanks; ++i)
            tanks.push_back(Spawn("Granite_LightTank", -8.0f + 3.0f * i, 0.0f, w.red));
        for (int i = 0; i < c.harvesters; ++i)
            harvesters.push_back(Spawn("Granite_Harvester", -8.0f + 3.0f * i, 4.0f, w.red));
        CUnit* depot = Spawn("Granite_Depot", 6.0f, 2.0f, w.red);
        Drag(-10.0f, -2.0f, 9.0f, 6.0f);
        for (CUnit* t : tanks) EXPECT_EQ(Selected(t), c.keepTanks) << c.tanks << " and " << c.harvesters;
        for (CUnit* h : harvesters)
            EXPECT_EQ(Selected(h), !c.keepTanks) << c.tanks << " and " << c.harvesters;
        EXPECT_FALSE(Selected(depot));
        for (CUnit* u : tanks) w.scene->DeleteObject(u);
        for (CUnit* u : harvesters) w.scene->DeleteObject(u);
        w.scene->DeleteObject(depot);
    }
}

TEST_F(SelectionTest, ARightClickOrdersByWhatIsUnderIt) {
    CUnit* tank = Spawn("Granite_LightTank", -6.0f, 0.0f, w.red);
    CUnit* harvester = Spawn("Granite_Harvester", -3.0f, -3.0f, w.red);
    CUnit* enemy = Spawn("Coral_LightTank", 8.0f, 6.0f, w.blue);
    const float at[3] = {4.0f, 0.0f, -6.0f};
    CTessarakObject* spot = w.scene->CreateObjectByClass(w.scene->m_spotTemplate, at, w.players->m_neutral,
                                                         w.scene->m_idTable.NewId());
    ASSERT_NE(spot, nullptr);
    ASSERT_GT(spot->m_resourceType, 0);
    ClickOn(tank, 1);
    queued = true;  // adds to the selection
    ClickOn(harvester, 1);
    queued = false;
    ASSERT_TRUE(Selected(tank) && Selected(harvester));

    // The ground: both move there, each sent at once, to places of the
    // group's spiral around the point (the second one the two radii off).
    // No unit has its move before a turn applies it: the interface shows it
    // meanwhile, behind the unit's own orders.
    EXPECT_TRUE(Click(0.0f, 10.0f, 2));
    for (CUnit* u : {tank, harvester}) {
        EXPECT_TRUE(Queue(u).empty());
        EXPECT_TRUE(u->m_serviceFlags & CUnit::kS_AwaitingOrder);
        std::vector<SOrderView> shown;
        orders.AppendPending(u->m_objectId, shown);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].type, uint32_t(CUnitOrder::kMove));
        EXPECT_NEAR(shown[0].x, 0.0f, 5.0f);
        EXPECT_NEAR(shown[0].z, 10.0f, 5.0f);
        EXPECT_TRUE(shown[0].sent);
    }
    EXPECT_EQ(Sent(kOrderMessage), 2);
    // With the queue modifier a second ground click goes behind the first,
    // unsent until the first is done; the first stays given.
    queued = true;
    EXPECT_TRUE(Click(10.0f, 10.0f, 2));
    queued = false;
    for (CUnit* u : {tank, harvester}) {
        std::vector<CUnitOrder*> q = Queue(u);
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0]->m_type, CUnitOrder::kMove);
        EXPECT_NEAR(q[0]->m_target[0], 10.0f, 5.0f);
        EXPECT_FALSE(q[0]->m_sent);
        std::vector<SOrderView> shown;
        orders.AppendPending(u->m_objectId, shown);
        EXPECT_EQ(shown.size(), 1u);
    }
    EXPECT_EQ(Sent(kOrderMessage), 2);

    // An enemy: both attack it, in place of what they had queued.
    EXPECT_TRUE(ClickOn(enemy, 2));
    for (CUnit* u : {tank, harvester}) {
        std::vector<CUnitOrder*> q = Queue(u);
        ASSERT_FALSE(q.empty());
        CUnitOrder* last = q.back();
        ASSERT_EQ(last->m_type, CUnitOrder::kAttack);
        EXPECT_EQ(static_cast<CAttackOrder*>(last)->m_targetLink.Get(), enemy);
        EXPECT_EQ(static_cast<CAttackOrder*>(last)->m_ground, 0);
    }

    // An enemy building: the same, the armed and the unarmed alike.
    CUnit* base = Spawn("Coral_Headquarters", 20.0f, 20.0f, w.blue);
    EXPECT_TRUE(ClickOn(base, 2));
    for (CUnit* u : {tank, harvester}) {
        std::vector<CUnitOrder*> q = Queue(u);
        ASSERT_FALSE(q.empty());
        ASSERT_EQ(q.back()->m_type, CUnitOrder::kAttack);
        EXPECT_EQ(static_cast<CAttackOrder*>(q.back())->m_targetLink.Get(), base);
    }

    // A resource field: the harvester harvests it; the tank has nothing to
    // carry and keeps its orders.
    const size_t tankOrders = Queue(tank).size();
    EXPECT_TRUE(ClickOn(spot, 2));
    std::vector<CUnitOrder*> q = Queue(harvester);
    ASSERT_EQ(q.size(), 1u);
    ASSERT_EQ(q[0]->m_type, CUnitOrder::kHarvest);
    EXPECT_EQ(static_cast<CHarvestOrder*>(q[0])->m_resource.Get(), spot);
    EXPECT_FLOAT_EQ(q[0]->m_target[0], 4.0f);
    EXPECT_EQ(Queue(tank).size(), tankOrders);

    // An enemy of a Friendly template: nothing at all.
    enemy->UnitTemplate()->m_friendly = 1;
    ui.m_SelectionChanged = 0;
    const size_t before = Queue(tank).size();
    EXPECT_TRUE(ClickOn(enemy, 2));
    EXPECT_EQ(Queue(tank).size(), before);
    EXPECT_EQ(ui.m_SelectionChanged, 0);
}

// The neutral player is everyone's ally: a right click on its unit never
// attacks it (the selection stays); the cursor over it says so.
TEST_F(SelectionTest, ARightClickOnANeutralUnitNeverAttacksIt) {
    CUnit* tank = Spawn("Granite_LightTank", -6.0f, 0.0f, w.red);
    CUnit* outpost = Spawn("Coral_LightTank", 8.0f, 6.0f, w.players->m_neutral);
    ClickOn(tank, 1);
    ASSERT_TRUE(Selected(tank));
    EXPECT_TRUE(ClickOn(outpost, 2));
    for (CUnitOrder* o : Queue(tank)) EXPECT_NE(o->m_type, CUnitOrder::kAttack);
    EXPECT_EQ(Sent(kOrderMessage), 0) << "an order was given";
    EXPECT_TRUE(Selected(tank));
    SObjectView seen;
    ASSERT_TRUE(w.world.Query().Object(outpost->m_objectId, &seen));
    EXPECT_TRUE(seen.Is(SObjectView::kNeutral));
}

// A move given at once reaches the unit when a turn applies its message;
// the interface shows it until then, and a unit's next move stands in
// place of its first.
TEST_F(SelectionTest, AMoveGivenAtOnceShowsUntilItsTurnAppliesIt) {
    CUnit* tank = Spawn("Granite_LightTank", -6.0f, 0.0f, w.red);
    CUnit* other = Spawn("Granite_LightTank", 6.0f, 0.0f, w.red);
    ClickOn(tank, 1);
    Click(0.0f, 10.0f, 2);
    Click(4.0f, 12.0f, 2);
    EXPECT_EQ(Sent(kOrderMessage), 2);
    ASSERT_EQ(orders.Pending().size(), 1u);
    EXPECT_EQ(orders.Pending()[0].unit, tank->m_objectId);
    EXPECT_NEAR(orders.Pending()[0].x, 4.0f, 2.0f);
    std::vector<SOrderView> shown;
    orders.AppendPending(other->m_objectId, shown);
    EXPECT_TRUE(shown.empty());
    w.Deliver();
    ASSERT_NE(tank->m_runningOrder, nullptr);
    EXPECT_EQ(tank->m_runningOrder->m_type, CUnitOrder::kMove);
    EXPECT_NEAR(tank->m_runningOrder->m_target[0], 4.0f, 2.0f);
    EXPECT_EQ(Queue(tank).size(), 1u);
    EXPECT_FALSE(tank->m_serviceFlags & CUnit::kS_AwaitingOrder);
    EXPECT_TRUE(orders.Pending().empty());
}

TEST_F(SelectionTest, PendingOrdersQueueingAndFog) {
    CUnit* tank = Spawn("Granite_LightTank", -6.0f, 0.0f, w.red);
    CUnit* enemy = Spawn("Coral_LightTank", 8.0f, 6.0f, w.blue);
    ClickOn(tank, 1);
    // A pending attack with the queue modifier: appended to what the unit
    // has, and still pending for the next click.
    ui.m_pendingOrder = CUnitOrder::kAttack;
    queued = true;
    ClickOn(enemy, 0);
    ClickOn(enemy, 0);
    std::vector<CUnitOrder*> q = Queue(tank);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0]->m_type, CUnitOrder::kAttack);
    EXPECT_EQ(q[1]->m_type, CUnitOrder::kAttack);
    EXPECT_EQ(ui.m_pendingOrder, CUnitOrder::kAttack);
    // Without it the queue starts again and the order is used up.
    queued = false;
    ClickOn(enemy, 0);
    EXPECT_EQ(Queue(tank).size(), 1u);
    EXPECT_EQ(ui.m_pendingOrder, 0u);

    // Where the player does not see (the ground below 120 as far round as
    // the view looks for the unit, which it then does not draw), the ground
    // is attacked even with a unit under the cursor.
    int cx = 0, cy = 0;
    w.grid->m_cellMap.CellOf(8.0f, 6.0f, cx, cy);
    const auto fogAround = [&](uint8_t state) {
        for (int dy = -6; dy <= 6; ++dy)
            for (int dx = -6; dx <= 6; ++dx)
                if (SMapCell* cell = w.grid->m_cellMap.At(cx + dx, cy + dy)) cell->state = state;
    };
    fogAround(100);
    ui.m_pendingOrder = CUnitOrder::kAttack;
    ClickOn(enemy, 0);
    q = Queue(tank);
    ASSERT_EQ(q.size(), 1u);
    CAttackOrder* attack = static_cast<CAttackOrder*>(q[0]);
    EXPECT_EQ(attack->m_ground, 1);
    EXPECT_FALSE(attack->m_targetLink);
    EXPECT_FLOAT_EQ(attack->m_destination[0], 8.0f);
    EXPECT_FLOAT_EQ(attack->m_destination[2], 6.0f);
    fogAround(255);

    // A move given with the queue modifier is appended unsent: the queue
    // sends it in its turn.
    const int sent = Sent(kOrderMessage);
    queued = true;
    Click(0.0f, 10.0f, 3);
    q = Queue(tank);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[1]->m_type, CUnitOrder::kMove);
    EXPECT_FALSE(q[1]->m_sent);
    EXPECT_TRUE(q[1]->m_issuedHere);
    EXPECT_EQ(Sent(kOrderMessage), sent);
    queued = false;

    // A patrol given to a structure is its rally point: a move there.
    CUnit* depot = Spawn("Granite_Depot", 2.0f, -4.0f, w.red);
    ClickOn(depot, 1);
    ui.m_pendingOrder = CUnitOrder::kPatrol;
    Click(-2.0f, 8.0f, 0);
    q = Queue(depot);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0]->m_type, CUnitOrder::kMove);
    EXPECT_FLOAT_EQ(q[0]->m_target[2], 8.0f);
}

TEST_F(SelectionTest, ADoubleClickSelectsTheTypeOnScreen) {
    std::vector<CUnit*> mine = {Spawn("Granite_LightTank", -6.0f, 0.0f, w.red),
                                Spawn("Granite_LightTank", 0.0f, 4.0f, w.red),
                                Spawn("Granite_LightTank", 6.0f, 2.0f, w.red)};
    CUnit* far = Spawn("Granite_LightTank", 60.0f, -60.0f, w.red);
    CUnit* other = Spawn("Granite_HeavyTank", 2.0f, -2.0f, w.red);
    CUnit* enemy = Spawn("Coral_LightTank", 3.0f, 6.0f, w.blue);
    std::vector<int32_t> p = Pixel(0.0f, 4.0f);
    ui.m_cursorX = p[0];
    ui.m_cursorY = p[1];
    EXPECT_TRUE(orders.IssueOrder(0, 0, 0, 0, 0, 0, 0, 0, 0, true, Modes(), false));
    for (CUnit* u : mine) EXPECT_TRUE(Selected(u));
    EXPECT_FALSE(Selected(far));
    EXPECT_FALSE(Selected(other));
    EXPECT_FALSE(Selected(enemy));
    EXPECT_TRUE(ui.m_SelectionChanged);
}

TEST_F(SelectionTest, TheEditorTools) {
    CUnit* a = Spawn("Granite_LightTank", 3.0f, 4.0f, w.red);
    CUnit* b = Spawn("Granite_LightTank", -5.0f, 1.0f, w.red);
    const std::vector<int32_t> marked = {a->m_objectId, b->m_objectId};
    // Angle 0 and factor 1 leave every place as it was; a quarter turn
    // about the origin turns (3, 4) into (4, -3) or (-4, 3).
    w.scene->RotateSelection(marked, 1.0f, 1.0f, 0.0f);
    w.scene->ScaleSelection(marked, 1.0f, 1.0f, 1.0f);
    EXPECT_NEAR(a->m_position[0], 3.0f, 1e-4f);
    EXPECT_NEAR(a->m_position[2], 4.0f, 1e-4f);
    EXPECT_NEAR(b->m_position[0], -5.0f, 1e-4f);
    w.scene->ScaleSelection(marked, 1.0f, 1.0f, 2.0f);
    EXPECT_NEAR(a->m_position[0], 5.0f, 1e-4f);
    EXPECT_NEAR(a->m_position[2], 7.0f, 1e-4f);
    w.scene->RotateSelection(marked, 0.0f, 0.0f, 90.0f);
    EXPECT_NEAR(Distance2D(0.0f, 0.0f, a->m_position[0], a->m_position[2]), Distance2D(0, 0, 5, 7), 1e-4f);
    EXPECT_NEAR(a->m_position[0] * 5.0f + a->m_position[2] * 7.0f, 0.0f, 1e-3f);  // at right angles
}

// Two machines of one game, each with its player's own selection: what each
// selects, groups and marks stays its own, and the same turns' orders give
// the same state on both, tick for tick. Machine a selects and orders the
// red tanks, machine b the blue ones; each keeps changing its selection
// while the battle runs.
TEST(SelectionLockstep, DifferentSelectionsGiveTheSameStateAfterTheSameOrders) {
    CUnitWorld a, b;
    std::string error;
    ASSERT_TRUE(a.LoadDemoTemplates(error)) << error;
    ASSERT_TRUE(b.LoadDemoTemplates(error)) << error;
    a.players->m_local = a.red;
    b.players->m_local = b.blue;
    std::vector<int32_t> red, blue;
    for (CUnitWorld* w : {&a, &b}) {
        red.clear();
        blue.clear();
        for (int i = 0; i < 5; ++i)
            red.push_back(w->Spawn("Granite_LightTank", -16.0f + 6.0f * i, -24.0f, w->red)->m_objectId);
        for (int i = 0; i < 5; ++i)
            blue.push_back(w->Spawn("Coral_LightTank", -16.0f + 6.0f * i, 24.0f, w->blue)->m_objectId);
    }
    ASSERT_EQ(a.world.StateHash(), b.world.StateHash());
    CSelection selA, selB;
    selA.SetWorld(&a.world);
    selB.SetWorld(&b.world);
    CWorldCommands& ca = a.world.Commands();
    CWorldCommands& cb = b.world.Commands();

    // a: every red tank, grouped; b: two blue tanks, grouped, then the rest.
    selA.Set(ca.SelectAll(selA.Ids()).selection);
    EXPECT_EQ(selA.Ids(), red);
    ca.AssignGroup(1, selA.Ids());
    ca.JoinGroup(1, selA.Ids());
    selB.Set(cb.SelectUnits({blue[0], blue[1]}, selB.Ids()).selection);
    cb.AssignGroup(4, selB.Ids());
    cb.JoinGroup(4, selB.Ids());
    selB.Set(cb.SelectAll(selB.Ids()).selection);
    EXPECT_EQ(selB.Ids(), blue);
    // Each machine's choice is drawn on its own world only.
    SObjectView seen;
    ASSERT_TRUE(a.world.Query().Object(red[0], &seen));
    EXPECT_TRUE(seen.Is(SObjectView::kSelected));
    ASSERT_TRUE(b.world.Query().Object(red[0], &seen));
    EXPECT_FALSE(seen.Is(SObjectView::kSelected));
    EXPECT_EQ(a.world.StateHash(), b.world.StateHash());

    // The orders: a sends the red tanks forward, b attacks a red tank.
    SPointCommand move;
    move.x = 0.0f;
    move.z = 6.0f;
    move.kind = SPointCommand::kRightPress;
    selA.Set(ca.Point(move, selA.Ids()).selection);
    SPointCommand attack;
    attack.x = -16.0f;
    attack.z = -24.0f;
    attack.target = red[0];
    attack.kind = SPointCommand::kRightPress;
    selB.Set(cb.Point(attack, selB.Ids()).selection);
    EXPECT_EQ(selA.Ids(), red);
    EXPECT_EQ(selB.Ids(), blue);

    SObjectView start;
    ASSERT_TRUE(a.world.Query().Object(red[2], &start));
    for (int tick = 0; tick < 400; ++tick) {
        // The selections change on their own machines only, apart from the orders.
        if (tick % 50 == 10) selA.Set(ca.SelectGroup(1, 0, {}).selection);
        if (tick % 50 == 30) selA.Clear();
        if (tick % 40 == 20) selB.Set(cb.SelectGroup(4, kCommandQueue, {blue[4]}).selection);
        if (tick == 200) ca.JoinGroup(2, selA.Ids());
        UnitWorld_TickTogether({&a, &b});
        ASSERT_EQ(a.world.StateHash(), b.world.StateHash()) << "tick " << tick;
    }
    // The orders ran (the red tanks set off toward the point and met the
    // blue ones), the same on both machines.
    SObjectView now, other;
    ASSERT_TRUE(a.world.Query().Object(red[2], &now));
    ASSERT_TRUE(b.world.Query().Object(red[2], &other));
    EXPECT_LT(Distance2D(now.x, now.z, 0.0f, 6.0f), Distance2D(start.x, start.z, 0.0f, 6.0f) - 2.0f);
    EXPECT_GT(Distance2D(now.x, now.z, start.x, start.z), 4.0f);
    EXPECT_EQ(now.x, other.x);
    EXPECT_EQ(now.z, other.z);
}

}  // namespace
