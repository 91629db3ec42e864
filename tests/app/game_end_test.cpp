// A game ended while units stand in the view and others, just destroyed,
// still linger in its frames: by Quit (the way out a fatal error takes too),
// by the window's close, after leaving the game, after a new game and after
// the map editor's reset. The game program of the build runs headless
// (SDL's offscreen driver, the view and its camera there as in a window);
// the fuzzing build runs this test against its program built under the
// address sanitizer, where a use of the freed world by the view's last frames
// is reported and fails the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/GameRun.h"
#include "tests/support/Installation.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace {

const char* const kSkirmish =
    "GameMode(GM_Skirmish); StartLocalServer(); Map(\"Skerry\"); AI_AddCommander(); AI_Active(0); "
    "StartGame();\n";

// How many units the local player has in play; -1 without an answer.
int OwnUnits(CTestProcess& game) {
    static int s_serial = 0;
    const std::string mark = "own units " + std::to_string(++s_serial);
    const size_t at = game.OutputSize();
    game.Write("SelectAllUnits(1); dbg_UnitState(); echo(\"" + mark + "\");\n");
    if (!game.WaitForLine(mark, 30.0, false, at)) return -1;
    return static_cast<int>(Test_UnitsIn(game.OutputFrom(at)).size());
}

// Destroys every unit of the local player and waits until none is in play:
// their frames linger in the view from then on, for five seconds of game
// time. False when the player had none or they did not go.
bool DestroyOwnUnits(CTestProcess& game) {
    if (Test_UnitsOnceRunning(game, 120.0).empty()) return false;
    game.Write("SelectAllUnits(1); KillSelected();\n");
    for (int i = 0; i < 100; ++i) {
        const int left = OwnUnits(game);
        if (left < 0) return false;
        if (left == 0) return true;
    }
    return false;
}

struct SEnding {
    const char* name;
    // What runs after the units were destroyed, before the end (each line
    // given at once, the units still lingering).
    std::vector<std::string> before;
    // Waits for the new game's units before the end.
    bool newGame;
    // Quit() ends the program; otherwise SIGTERM, the window's close.
    bool quit;
};

}  // namespace

TEST(GameEnd, NothingReachesTheFreedWorldOnAnyWayOut) {
    CTempDir dir;
    if (!Test_CopyInstallation(dir)) FAIL() << "the game program is not built";
    ASSERT_TRUE(Test_WriteSkirmishStart(dir));
    const std::vector<SEnding> endings = {
        {"quit", {}, false, true},
        {"window closed", {}, false, false},
        {"quit after leaving the game", {"Disconnect();\n"}, false, true},
        {"closed in a new game", {"Disconnect();\n", kSkirmish}, true, false},
        {"quit after the map editor's reset", {"m_Devmap(\"Skerry\");\n"}, false, true},
    };
    for (const SEnding& e : endings) {
        SCOPED_TRACE(e.name);
        CTestProcess game;
        // Freed memory filled; leaks are not what this looks for (the
        // drivers' own stay to the end).
        ASSERT_TRUE(Test_StartGame(game, dir,
                                   {{"MALLOC_PERTURB_", "165"},
                                    {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0"},
                                    {"UBSAN_OPTIONS", "print_stacktrace=1"}}));
        ASSERT_TRUE(DestroyOwnUnits(game)) << game.Output();
        for (const std::string& line : e.before) game.Write(line);
        if (e.newGame) {
            // The next game's units in play, the last game's destroyed ones
            // destroyed again in this one.
            ASSERT_TRUE(DestroyOwnUnits(game)) << game.Output();
        }
        int code = -1;
        if (e.quit) {
            game.Write("Quit();\n");
            bool timedOut = false;
            code = game.Wait(120.0, &timedOut);
            EXPECT_FALSE(timedOut);
        } else {
            code = game.Stop(120.0);
        }
        const std::string out = game.Output();
        EXPECT_EQ(code, 0) << out;
        for (const char* fault : {"AddressSanitizer", "runtime error:", "malloc():", "free():"})
            EXPECT_EQ(out.find(fault), std::string::npos) << fault << "\n" << out;
    }
}
