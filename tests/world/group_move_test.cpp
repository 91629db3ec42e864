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

}  // namespace
