// The computer player's cheat share: its "cheating" percent while it plays,
// held to 0 to 100 (the world's share of the spending and the energy deficit
// it gives back; a negative or larger value from a learning file must not
// take or give more), and 0 before it starts on a map.
#include <gtest/gtest.h>

#include <string>

#include "ai/AIManager.h"
#include "ai/ComputerPlayer.h"
#include "tests/support/TempDir.h"
#include "tests/support/UnitWorld.h"

TEST(Cheat, TheShareIsTheCheatingPercentWithinZeroToAHundredWhilePlaying) {
    CTempDir dir;
    CUnitWorld world{64};
    std::string error;
    ASSERT_TRUE(world.LoadDemoTemplates(error)) << error;
    world.root = dir.Win();
    CAIManager manager(&world.world, nullptr);
    CComputerPlayer cp(manager, world.world, world.red->m_id, 3);
    cp.Parameter(CComputerPlayer::kCheating).value = 70.0f;
    EXPECT_EQ(cp.CheatShare(), 0);  // not started on a map
    manager.InitializeCommanders("Test", "");
    cp.Reset();
    ASSERT_TRUE(cp.Active());
    const struct {
        float cheating;
        int32_t share;
    } rows[] = {{70.0f, 70}, {0.0f, 0}, {100.0f, 100}, {250.0f, 100}, {-40.0f, 0}, {1e9f, 100}};
    for (const auto& r : rows) {
        cp.Parameter(CComputerPlayer::kCheating).value = r.cheating;
        EXPECT_EQ(cp.CheatShare(), r.share) << r.cheating;
    }
}
