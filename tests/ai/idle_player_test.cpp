// The installed game program against a player who gives no order: a
// skirmish on Skerry with the easiest computer player (the start's own
// difficulty), as the README's "Playing" promises it. The computer player's
// first attack group sets out after about three minutes of game time, and
// the idle player's headquarters falls within the README's time. The test
// reads the game through its console alone (the computer player's debug
// lines, the units, the game time) and waits by game time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/GameRun.h"
#include "tests/support/Installation.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace {

// The README's figures, in seconds of game time: the first attack group
// "after about three minutes", the headquarters falling "after six to
// twelve minutes".
constexpr double kFirstAttackFrom = 150.0, kFirstAttackTo = 270.0;
constexpr double kFallsFrom = 330.0, kFallsBy = 720.0;
// The player's headquarters: Skerry's first start position.
constexpr float kHqX = -30.0f, kHqZ = -30.0f;

// The game time the game reports (seconds; -1 without an answer).
double GameTime(CTestProcess& game) {
    double t = -1.0;
    std::sscanf(Test_Answer(game, "dbg_FrameStats();", "game time ").c_str(), "%lf", &t);
    return t;
}

// Whether the output holds an attack group's order to attack (not a
// defence against a unit that came near).
bool AttackGroupSent(const std::string& out) {
    for (size_t at = out.find("Sending group to attack "); at != std::string::npos;
         at = out.find("Sending group to attack ", at + 1))
        if (out.compare(at, 38, "Sending group to attack dangerous unit") != 0) return true;
    return false;
}

}  // namespace

TEST(IdlePlayer, TheEasiestComputerPlayerAttacksAndTakesTheHeadquartersInTheReadmesTime) {
    CTempDir dir;
    if (!Test_CopyInstallation(dir)) FAIL() << "the game program is not built";
    // The computer player's debug lines say when a group sets out.
    ASSERT_TRUE(Test_WriteSkirmishStart(dir, "AI_Debug(1);\n", "Skerry", true));
    CTestProcess game;
    ASSERT_TRUE(Test_StartGame(game, dir));
    const std::vector<SUnitSeen> start = Test_UnitsOnceRunning(game, 60.0);
    ASSERT_TRUE(Test_Near(Test_NearestUnit(start, "Granite_Headquarters", kHqX, kHqZ), kHqX, kHqZ))
        << game.Output();
    game.Write("srv_GameSpeed(20);\n");

    // Looks every few seconds of game time until the headquarters has
    // fallen or the README's time is well past; the wall time only guards
    // against a game that stopped.
    double firstAttack = -1.0, fell = -1.0, last = 0.0;
    size_t seen = game.OutputSize();
    const auto wall = std::chrono::steady_clock::now() + std::chrono::minutes(9);
    while (fell < 0.0 && last < kFallsBy + 120.0 && std::chrono::steady_clock::now() < wall) {
        const double now = GameTime(game);
        ASSERT_GE(now, 0.0) << "the game stopped answering";
        if (firstAttack < 0.0 && AttackGroupSent(game.OutputFrom(seen))) firstAttack = now;
        seen = game.OutputSize();
        const std::vector<SUnitSeen> units = Test_EveryUnit(game);
        if (!units.empty() &&
            !Test_Near(Test_NearestUnit(units, "Granite_Headquarters", kHqX, kHqZ), kHqX, kHqZ))
            fell = now;
        last = now;
    }
    std::printf(
        "Skerry, easiest, an idle player: the first attack group by %.0f s of game time, the headquarters "
        "fell by %.0f s (looked at last at %.0f s)\n",
        firstAttack, fell, last);
    game.Write("Quit();\n");
    EXPECT_EQ(game.Wait(30), 0);

    EXPECT_GE(firstAttack, kFirstAttackFrom);
    EXPECT_LE(firstAttack, kFirstAttackTo);
    EXPECT_GE(fell, kFallsFrom);
    EXPECT_LE(fell, kFallsBy);
}
