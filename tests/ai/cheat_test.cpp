// The computer player's cheat: each tick a share ("cheating" percent) of
// what its player's resources fell below the last tick's (as the refund left
// them) comes back as a gift of resources through the session; a rise gives
// nothing back, and what was spent before it is not given back again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ai/AIManager.h"
#include "ai/ComputerPlayer.h"
#include "core/LittleEndian.h"
#include "tests/support/TempDir.h"
#include "tests/support/UnitWorld.h"
#include "world/GameMessages.h"

TEST(Cheat, AShareOfTheDropBelowTheLastResourcesComesBack) {
    CTempDir dir;
    CUnitWorld world{64};
    std::string error;
    ASSERT_TRUE(world.LoadDemoTemplates(error)) << error;
    world.root = dir.Win();
    CAIManager manager(&world.world, nullptr);
    manager.InitializeCommanders("Test", "");
    world.red->m_resources = 5000.0f;
    CComputerPlayer cp(manager, world.world, world.red->m_id, 3);
    cp.Reset();
    ASSERT_TRUE(cp.Active());
    cp.Parameter(CComputerPlayer::kCheating).value = 50.0f;
    const SAIUnits units;
    // The player's resources as the world has them this tick (the last
    // tick's gift arrived), then the computer player's tick: what it gives.
    auto tick = [&](float resources) {
        world.red->m_resources = resources;
        world.sent.clear();
        cp.Update(units);
        float given = 0.0f;
        for (const auto& m : world.sent)
            if (m.type == NS_NOTIFYTYPE_GIVERESOURCESTOALL && m.data.size() >= 8 &&
                static_cast<int32_t>(LE_LoadU32(m.data.data())) == world.red->m_id) {
                float amount;
                std::memcpy(&amount, m.data.data() + 4, 4);
                given += amount;
            }
        return given;
    };
    const struct {
        float resources, given;
    } ticks[] = {
        {5000.0f, 0.0f},    // as it was
        {4000.0f, 500.0f},  // 1,000 spent: half back
        {4200.0f, 150.0f},  // the 500 came, 300 more spent
        {9000.0f, 0.0f},    // income: nothing back
        {8600.0f, 200.0f},  // spent after it: half of that alone
        {8800.0f, 0.0f},    // the gift came, nothing spent
    };
    for (const auto& t : ticks) EXPECT_FLOAT_EQ(tick(t.resources), t.given) << t.resources;
}
