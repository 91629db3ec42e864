// A large group right-clicked to one point on open ground gets there: the
// tanks of a crowd (made pressed together, standing in one another's way)
// set off at once, keep going side by side, and nearly all of them arrive
// within twice the time one tank alone takes for the same way. Orders and
// ways travel as in a session of this machine alone (CUnitWorld::Run).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Math.h"
#include "tests/support/UnitWorld.h"
#include "world/WorldCommands.h"
#include "world/orders/UnitOrder.h"
#include "world/orders/WaypointList.h"
#include "world/units/Unit.h"

namespace {

constexpr float kStartX = -40.0f, kGoalX = 40.0f, kZ = 0.0f;

class GroupMoveTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(w.LoadDemoTemplates(error)) << error;
        w.players->m_local = w.red;
    }
    // The units right-clicked to the ground point, as the mouse orders a
    // selection there.
    void RightClick(const std::vector<CUnit*>& units, float x, float z) {
        std::vector<int32_t> selection;
        for (const CUnit* u : units) selection.push_back(u->m_objectId);
        std::sort(selection.begin(), selection.end());
        SPointCommand click;
        click.x = x;
        click.z = z;
        click.kind = SPointCommand::kRightPress;
        ASSERT_TRUE(w.world.Commands().Point(click, selection).done);
    }
    static float ToGoal(const CUnit* u) { return Distance2D(u->m_position[0], u->m_position[2], kGoalX, kZ); }
    static bool Idle(const CUnit* u) {
        return !u->m_runningOrder && !u->m_orderList->FirstChild() && !(u->m_gridFlags & CUnit::kG_Moving);
    }
    static std::string Why(const CUnit* u) {
        char text[256];
        const CUnitOrder* o = u->m_runningOrder;
        std::snprintf(text, sizeof text,
                      "tank %d at %.1f, %.1f: order %u, way %d points, speed %.2f, grid 0x%02x motion 0x%02x "
                      "steering 0x%02x stuck %u",
                      u->m_objectId, u->m_position[0], u->m_position[2], o ? o->m_type : 0u,
                      u->m_waypoints ? u->m_waypoints->Count() : -1, u->m_speed, u->m_gridFlags,
                      u->m_motionFlags, u->m_steeringFlags, u->m_stuckCount);
        return text;
    }

    CUnitWorld w{80};
};

TEST_F(GroupMoveTest, TwentyFiveTanksOfACrowdArriveWithinTwiceTheTimeOfOneAlone) {
    // One heavy tank (the slower kind) alone on the way.
    CUnit* alone = w.Spawn("Granite_HeavyTank", kStartX, kZ, w.red);
    ASSERT_NE(alone, nullptr);
    w.Run(15);
    RightClick({alone}, kGoalX, kZ);
    int ticksAlone = 0;
    while (ticksAlone < 3000 && !(ticksAlone > 0 && Idle(alone))) {
        w.Run();
        ++ticksAlone;
    }
    ASSERT_LT(ToGoal(alone), 1.0f) << Why(alone);
    std::printf("one heavy tank alone: %.1f s for the way\n", float(ticksAlone) / 15.0f);
    w.scene->DeleteObject(alone);
    w.Run();

    // 25 light and heavy tanks made in a crowd, 4 apart (the heavy ones
    // overlap), standing pressed together for 10 s.
    std::vector<CUnit*> tanks;
    float widest = 0.0f;
    for (int i = 0; i < 25; ++i) {
        const char* kind = i % 3 ? "Granite_HeavyTank" : "Granite_LightTank";
        tanks.push_back(
            w.Spawn(kind, kStartX - 8.0f + 4.0f * float(i % 5), kZ - 8.0f + 4.0f * float(i / 5), w.red));
        ASSERT_NE(tanks.back(), nullptr);
        widest = std::max(widest, 2.0f * tanks.back()->m_objectRadius);
    }
    w.Run(150);
    RightClick(tanks, kGoalX, kZ);

    // None gives its way up for the bumps of the crowd it stood in.
    w.Run(15);
    for (const CUnit* u : tanks) EXPECT_TRUE(u->m_runningOrder) << "gave up: " << Why(u);

    // Arrived: at the place where the group stands around the point, a
    // disc that holds the 25 side by side in a square block five of the
    // widest wide (they cannot all stand on the point itself).
    const float place = 5.0f * widest * 0.70710678f;
    int there = 0, ticks = 15;
    for (; ticks < 2 * ticksAlone && there < 25; ++ticks) {
        w.Run();
        there = 0;
        for (const CUnit* u : tanks) there += ToGoal(u) < place ? 1 : 0;
    }
    std::printf("%d of 25 tanks within %.1f of the point after %.1f s (one alone: %.1f s)\n", there, place,
                float(ticks) / 15.0f, float(ticksAlone) / 15.0f);
    EXPECT_GE(there, 23);
    for (const CUnit* u : tanks)
        if (ToGoal(u) >= place) std::printf("  %s\n", Why(u).c_str());
}

// A row of pines across the way, 7.5 apart (a heavy tank is 5.2 wide, a
// pine 3.4: the gaps between them are narrower than the heavy tank, wide
// enough for a light one), with one opening 15 wide: the light tank goes
// through the gap next to its straight way (it may graze the pines, 0.3
// narrower than the gap), the heavy tank's way goes through the opening, and
// it never touches a tree.
TEST_F(GroupMoveTest, ATankIsRoutedByItsOwnSizeAroundGapsTooNarrowForIt) {
    CTessarakObjectTemplate* pine = w.scene->FindTemplate("Tree_Pine");
    ASSERT_NE(pine, nullptr);
    std::vector<CGridMember*> trees;
    for (float z = -45.0f; z <= 45.0f; z += 7.5f) {
        if (z == 15.0f) continue;  // the opening, 15 between two pines
        const float at[3] = {0.0f, 0.0f, z};
        CTessarakObject* o =
            w.scene->CreateObjectByClass(pine, at, w.scene->NeutralPlayer(), w.scene->m_idTable.NewId());
        ASSERT_TRUE(o && o->IsGridMember());
        trees.push_back(static_cast<CGridMember*>(o));
        trees.back()->EnterGrid();
    }
    struct SCase {
        const char* kind;
        float from, to;  // the pines between which it passes the row (z)
        bool grazes;
    };
    for (const SCase& c :
         {SCase{"Granite_LightTank", 0.0f, 7.5f, true}, SCase{"Granite_HeavyTank", 7.5f, 22.5f, false}}) {
        SCOPED_TRACE(c.kind);
        CUnit* tank = w.Spawn(c.kind, -20.0f, 1.0f, w.red);
        ASSERT_NE(tank, nullptr);
        w.Run(5);
        RightClick({tank}, 20.0f, 1.0f);
        float closest = 1e9f, crossedAt = 1e9f;
        int ticks = 0;
        for (; ticks < 1800 && !(ticks > 0 && Idle(tank)); ++ticks) {
            const float before = tank->m_position[0];
            w.Run();
            for (const CGridMember* t : trees)
                closest = std::min(closest, Distance2D(tank->m_position[0], tank->m_position[2],
                                                       t->m_position[0], t->m_position[2]) -
                                                t->m_objectRadius - tank->m_objectRadius);
            if (before < 0.0f && tank->m_position[0] >= 0.0f) crossedAt = tank->m_position[2];
        }
        std::printf("%s (%.1f wide) passed the row at %.1f, %.2f clear of the trees\n", c.kind,
                    2.0f * tank->m_objectRadius, crossedAt, closest);
        EXPECT_LT(Distance2D(tank->m_position[0], tank->m_position[2], 20.0f, 1.0f), 1.0f) << Why(tank);
        EXPECT_GT(crossedAt, c.from) << "the way did not go through the gap it fits";
        EXPECT_LT(crossedAt, c.to) << "the way did not go through the gap it fits";
        if (!c.grazes) {
            EXPECT_GT(closest, 0.0f) << "the tank touched a tree";
        }
        w.scene->DeleteObject(tank);
        w.Run();
    }
}

// 25 light tanks standing 4 apart, each given a move to one point 40 away
// by the map's script (one order each, not a group's right-click): the ones
// inside the crowd, hemmed in by their own side's tanks, set off once those
// move; none stands where it was, and within three times the time one tank
// alone takes for the way all but two stand round the point, in the place
// that holds them side by side (the square block five wide they started
// in). Sent to the point itself each, they met there from all sides and
// jostled on (8 of 25 there).
TEST_F(GroupMoveTest, ACrowdSentByTheScriptSetsOffWholeAndArrives) {
    constexpr float kGoal = 40.0f;
    CUnit* alone = w.Spawn("Granite_LightTank", 0.0f, 0.0f, w.red);
    ASSERT_NE(alone, nullptr);
    alone->m_mapId = 499;
    w.Run(15);
    ASSERT_TRUE(w.world.Commands().ScriptMove(499, kGoal, 0.0f, 0.0f, false));
    int ticksAlone = 0;
    while (ticksAlone < 3000 && Distance2D(alone->m_position[0], alone->m_position[2], kGoal, 0.0f) > 1.0f) {
        w.Run();
        ++ticksAlone;
    }
    w.scene->DeleteObject(alone);
    w.Run();

    std::vector<CUnit*> tanks;
    std::vector<float> startX, startZ;
    for (int i = 0; i < 25; ++i) {
        tanks.push_back(
            w.Spawn("Granite_LightTank", -8.0f + 4.0f * float(i % 5), -8.0f + 4.0f * float(i / 5), w.red));
        ASSERT_NE(tanks.back(), nullptr);
        tanks.back()->m_mapId = 500;
        startX.push_back(tanks.back()->m_position[0]);
        startZ.push_back(tanks.back()->m_position[2]);
    }
    w.Run(15);
    ASSERT_TRUE(w.world.Commands().ScriptMove(500, kGoal, 0.0f, 0.0f, false));
    // Each has a place of its own round the point, the last three too (the
    // spiral of places began again at the point after 22).
    for (size_t i = 0; i < tanks.size(); ++i)
        for (size_t j = 0; j < i; ++j) {
            const CUnitOrder* a = tanks[i]->m_orderList->LastChild();
            const CUnitOrder* b = tanks[j]->m_orderList->LastChild();
            ASSERT_TRUE(a && b);
            EXPECT_GT(Distance2D(a->m_destination[0], a->m_destination[2], b->m_destination[0],
                                 b->m_destination[2]),
                      tanks[0]->m_objectRadius)
                << i << " and " << j;
        }
    w.Run(3 * ticksAlone);
    const float place = 5.0f * 2.0f * tanks[0]->m_objectRadius * 0.70710678f;
    int stood = 0, there = 0;
    for (size_t i = 0; i < tanks.size(); ++i) {
        const CUnit* u = tanks[i];
        if (Distance2D(u->m_position[0], u->m_position[2], startX[i], startZ[i]) < 2.0f) {
            ++stood;
            std::printf("  stood: %s\n", Why(u).c_str());
        }
        there += Distance2D(u->m_position[0], u->m_position[2], kGoal, 0.0f) < place ? 1 : 0;
    }
    std::printf("%d of 25 stood, %d within %.1f of the point after %.1f s (one alone: %.1f s)\n", stood,
                there, place, 3.0f * float(ticksAlone) / 15.0f, float(ticksAlone) / 15.0f);
    EXPECT_EQ(stood, 0);
    EXPECT_GE(there, 23);
}

// A row of pines across the way with one opening 7 wide, wide enough for
// one heavy tank (5.2) and not for two side by side.
class GapTest : public GroupMoveTest {
protected:
    void SetUp() override {
        GroupMoveTest::SetUp();
        CTessarakObjectTemplate* pine = w.scene->FindTemplate("Tree_Pine");
        ASSERT_NE(pine, nullptr);
        for (float z = 5.2f; z <= 50.0f; z += 7.5f)
            for (float side : {-1.0f, 1.0f}) {
                const float at[3] = {0.0f, 0.0f, side * z};
                CTessarakObject* o = w.scene->CreateObjectByClass(pine, at, w.scene->NeutralPlayer(),
                                                                  w.scene->m_idTable.NewId());
                ASSERT_TRUE(o && o->IsGridMember());
                static_cast<CGridMember*>(o)->EnterGrid();
            }
    }
    struct STrip {
        CUnit* tank;
        float toX, toZ;
    };
    // Runs until every tank stands within near of its point or the time is
    // up; the seconds taken.
    float RunUntilThere(const std::vector<STrip>& trips, float near, int seconds) {
        int ticks = 0;
        auto there = [&]() {
            for (const STrip& t : trips)
                if (Distance2D(t.tank->m_position[0], t.tank->m_position[2], t.toX, t.toZ) >= near)
                    return false;
            return true;
        };
        for (; ticks < seconds * 15 && !there(); ++ticks) w.Run();
        for (const STrip& t : trips)
            if (Distance2D(t.tank->m_position[0], t.tank->m_position[2], t.toX, t.toZ) >= near)
                std::printf("  not there: %s\n", Why(t.tank).c_str());
        return float(ticks) / 15.0f;
    }
};

// Two heavy tanks of one side meet in the opening: going through it from
// its two ends, or coming to its mouth from either side. Pressed head-on,
// each wedged between the other and a pine, one gives way and both get
// through in about the time of two trips one after the other.
TEST_F(GapTest, TwoTanksOfOneSideMeetingInAOneTankGapBothGetThrough) {
    struct SCase {
        const char* name;
        float ax, az, atx, atz, bx, bz, btx, btz;
    };
    for (const SCase& c : {SCase{"from its two ends", -20.0f, 0.0f, 20.0f, 0.0f, 20.0f, 0.5f, -20.0f, 0.5f},
                           SCase{"into its mouth from either side", -12.0f, -10.0f, 20.0f, 0.0f, -12.0f,
                                 10.0f, 20.0f, 0.0f}}) {
        SCOPED_TRACE(c.name);
        CUnit* a = w.Spawn("Granite_HeavyTank", c.ax, c.az, w.red);
        CUnit* b = w.Spawn("Granite_HeavyTank", c.bx, c.bz, w.red);
        ASSERT_TRUE(a && b);
        w.Run(5);
        RightClick({a}, c.atx, c.atz);
        RightClick({b}, c.btx, c.btz);
        const bool sameEnd = c.atx == c.btx && c.atz == c.btz;
        const float took = RunUntilThere({{a, c.atx, c.atz}, {b, c.btx, c.btz}}, sameEnd ? 7.0f : 2.0f, 60);
        std::printf("%s: both through in %.1f s\n", c.name, took);
        EXPECT_LT(took, 40.0f);
        w.scene->DeleteObject(a);
        w.scene->DeleteObject(b);
        w.Run();
    }
}

// Ten heavy tanks in a block right-clicked through the opening: they go
// through single file, those that meet at its mouth giving way to one
// another, and all are there in bounded time.
TEST_F(GapTest, AGroupOfTenGoesThroughAOneTankGap) {
    std::vector<CUnit*> group;
    std::vector<STrip> trips;
    for (int i = 0; i < 10; ++i) {
        group.push_back(
            w.Spawn("Granite_HeavyTank", -30.0f + 6.0f * float(i % 5), -3.0f + 6.0f * float(i / 5), w.red));
        ASSERT_NE(group.back(), nullptr);
        trips.push_back({group.back(), 30.0f, 0.0f});
    }
    w.Run(5);
    RightClick(group, 30.0f, 0.0f);
    const float took = RunUntilThere(trips, 16.0f, 240);
    std::printf("ten through the gap in %.1f s\n", took);
    EXPECT_LT(took, 120.0f);
}

}  // namespace
