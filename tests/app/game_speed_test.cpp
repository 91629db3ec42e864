// The game speed the player chose among the interface's options is the
// speed of the games that start after it: "Very high" (option 5) asked for
// in the settings before a skirmish starts runs that skirmish far faster
// than real time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/GameRun.h"
#include "tests/support/Installation.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace {
// The game time dbg_FrameStats reads (-1 without an answer).
double GameSeconds(CTestProcess& game) {
    const std::string said = Test_Answer(game, "dbg_FrameStats();", "game time ");
    return said.empty() ? -1.0 : std::atof(said.c_str());
}
}  // namespace

TEST(GameSpeedSetting, VeryHighRunsTheNextSkirmishFasterThanRealTime) {
    CTempDir dir;
    if (!Test_CopyInstallation(dir)) FAIL() << "the game program is not built";
    ASSERT_TRUE(Test_WriteSkirmishStart(dir, "Interfaceopt_GameSpeed(5);\n"));
    CTestProcess game;
    ASSERT_TRUE(Test_StartGame(game, dir));
    ASSERT_EQ(Test_UnitsOnceRunning(game, 60.0).size(), 7u) << game.Output();
    EXPECT_EQ(Test_Answer(game, "srv_GameSpeed;", "srv_GameSpeed = "), "100.000000");

    // At speed 1 game time keeps to real time; here it runs at least three
    // times as fast, however loaded the machine (the speed itself is what the
    // machine keeps up with).
    const double from = GameSeconds(game);
    ASSERT_GE(from, 0.0) << game.Output();
    const auto start = std::chrono::steady_clock::now();
    double gained = 0.0, real = 0.0;
    while (real < 60.0) {
        gained = GameSeconds(game) - from;
        real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (gained >= 30.0) break;
    }
    std::printf("%.1f s of game time in %.1f s of real time\n", gained, real);
    EXPECT_GE(gained, 30.0) << "in " << real << " s of real time";
    EXPECT_GE(gained, 3.0 * real) << "in " << real << " s of real time";
    game.Write("Quit();\n");
    EXPECT_EQ(game.Wait(30), 0);
}
