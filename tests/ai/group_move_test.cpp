// A big group of tanks sent to one point of open ground on Skerry, headless,
// as a player's right click sends the selection: the tanks set off at once
// (none gives its way up for the bumps of the rows it stood in), most of the
// group gets there, and none stands on another.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/ai/AIGame.h"
#include "world/WorldCommands.h"
#include "world/orders/UnitOrder.h"
#include "world/orders/WaypointList.h"
#include "world/players/Player.h"

namespace {

constexpr int kTicksPerSecond = 15;

std::string Why(const CUnit* u) {
    char text[256];
    const CUnitOrder* o = u->m_runningOrder;
    std::snprintf(text, sizeof text,
                  "tank %d at %.2f, %.2f: order %u step %u, path %d points (no path %d), speed %.2f, "
                  "steering 0x%02x motion 0x%02x grid 0x%02x stuck %u",
                  u->m_objectId, u->m_position[0], u->m_position[2], o ? o->m_type : 0u, o ? o->m_step : 0u,
                  u->m_waypoints ? u->m_waypoints->Count() : -1,
                  u->m_waypoints ? u->m_waypoints->m_noPath : -1, u->m_speed, u->m_steeringFlags,
                  u->m_motionFlags, u->m_gridFlags, u->m_stuckCount);
    std::string out = text;
    out += " r " + std::to_string(u->m_objectRadius) + " way";
    if (u->m_waypoints)
        for (CWaypointPoint* p = u->m_waypoints->Head(); p; p = p->next)
            out += " (" + std::to_string(p->x) + "," + std::to_string(p->z) +
                   (p == u->m_waypoints->Cursor() ? "*" : "") + ")";
    return out;
}

}  // namespace

TEST(GroupMove, TwentyFiveTanksSentToOnePointGoOnTogetherAndStandApart) {
    CAISession s;
    CAIMachine* host = s.StartGraniteOnSkerry();
    ASSERT_TRUE(host) << "the installation is not built, or the game did not start";
    CPlayer* local = host->net->LocalPlayer();
    const int32_t me = local->m_id;
    ASSERT_TRUE(s.RunTicks(kTicksPerSecond));

    // Rows of light and heavy tanks 4 apart before the base (as the
    // console's Create puts them), with the tanks the start gave.
    CTessarakObjectTemplate* heavy = host->scene->FindTemplate("Granite_HeavyTank");
    CTessarakObjectTemplate* light = host->scene->FindTemplate("Granite_LightTank");
    ASSERT_TRUE(heavy && light);
    auto tanks = [&] {
        std::vector<CUnit*> mine;
        for (CUnit* u = host->scene->m_units; u; u = u->m_unitNext)
            if (u->IsAlive() && u->IsComplete() && u->m_owner && u->m_owner->m_id == me &&
                (u->m_template == heavy || u->m_template == light))
                mine.push_back(u);
        return mine;
    };
    const size_t given = tanks().size();
    ASSERT_LT(given, 25u);
    for (size_t i = 0; i < 25 - given; ++i)
        host->RequestUnit(i % 3 ? heavy : light, -36.0f + 4.0f * float(i % 5), -16.0f + 4.0f * float(i / 5),
                          local->m_ownerId);
    ASSERT_TRUE(s.RunUntil([&] { return tanks().size() == 25; }));
    ASSERT_TRUE(s.RunTicks(10 * kTicksPerSecond));

    std::vector<CUnit*> army = tanks();
    ASSERT_EQ(army.size(), 25u);
    for (CUnit* u : army) u->HandleMessage(CTessarakObject::kMsgSelect, 0);
    const float x = -8.0f, z = -8.0f;
    ASSERT_TRUE(host->m_world->Commands().MoveSelected(x, z, 0));

    // Near the point: within a circle that holds 25 tanks side by side
    // (the heavy ones are 5.2 across).
    auto near = [&](const CUnit* u) {
        return std::hypot(u->m_position[0] - x, u->m_position[2] - z) < 14.0f;
    };
    // None of them gives its way up at once for the bumps of the rows it
    // stood in (they stood pressed together, 4 apart, for 10 s).
    ASSERT_TRUE(s.RunTicks(kTicksPerSecond));
    for (const CUnit* u : army) EXPECT_TRUE(u->m_runningOrder || near(u)) << "gave up: " << Why(u);

    // At least half of them get there, going the same way side by side
    // without braking each other to a crawl (before, 8 of the 25 in three
    // minutes).
    int seconds = 1, there = 0;
    for (; seconds < 180 && there < 25; ++seconds) {
        ASSERT_TRUE(s.RunTicks(kTicksPerSecond));
        there = 0;
        for (const CUnit* u : army) there += near(u) ? 1 : 0;
        if (seconds % 30 == 29) std::printf("%d s: %d of 25 near the point\n", seconds + 1, there);
    }
    std::printf("%d of 25 tanks near the point after %d s\n", there, seconds);
    EXPECT_GE(there, 13);
    for (const CUnit* u : army)
        if (!near(u)) std::printf("  %s\n", Why(u).c_str());

    // And none stands on another.
    for (size_t i = 0; i < army.size(); ++i)
        for (size_t j = i + 1; j < army.size(); ++j) {
            const CUnit *a = army[i], *b = army[j];
            EXPECT_GT(std::hypot(a->m_position[0] - b->m_position[0], a->m_position[2] - b->m_position[2]),
                      (a->m_objectRadius + b->m_objectRadius) * 0.5f)
                << Why(a) << "\n"
                << Why(b);
        }
}
