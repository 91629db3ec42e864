// A campaign's mission saved from the running game's menu and continued
// from the main menu's "Load game", in a real window (Xvfb, xdotool,
// ImageMagick; skipped without them): the menu's "Save the game" writes the
// save under the mission's name, "Load game" lists it, a click on it
// continues the mission, and the mission's countdown shows again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/support/GameRun.h"
#include "tests/support/Process.h"
#include "tests/support/ScreenLayout.h"
#include "tests/support/WindowTest.h"

namespace fs = std::filesystem;

namespace {

// The mission clock's digits at the top left: pure green.
bool ClockGreen(const unsigned char* p) {
    return p[1] > 230 && p[0] < 40 && p[2] < 40;
}
// The most clock pixels over ten drawn frames, or once there were `enough`.
int MostClockPixels(CTestProcess& game, const CTestXServer& x, const std::string& window, int enough) {
    int most = 0;
    for (int i = 0; i < 10 && most < enough; ++i) {
        Test_RunAndDraw(game, "");
        const STestShot s = x.Screenshot(window);
        if (s.Valid()) most = std::max(most, Test_CountPixels(s, 4, 4, 90, 34, ClockGreen));
    }
    return most;
}

class MissionSaveWindow : public CWindowTest {
protected:
    // The active screen once it is the id (read after drawn frames).
    bool ScreenOnceIs(int id) {
        const std::string line = "Screen " + std::to_string(id) + "\n";
        for (int i = 0; i < 300; ++i) {
            if (Test_ScreenTexts(game).find(line) != std::string::npos) return true;
            Test_RunAndDraw(game, "");
        }
        return false;
    }
    // A click on the middle of the first shown text that holds the words
    // (or of the object of that name), once the screen shows it.
    bool Click(const std::string& words) {
        for (int i = 0; i < 50; ++i) {
            for (const SLayoutBox& b : Test_ScreenLayout(game).boxes)
                if (b.shown.find(words) != std::string::npos || b.name == words) {
                    x.Shell("xdotool mousemove --window " + window + " " + std::to_string(b.x + b.width / 2) +
                            " " + std::to_string(b.y + b.height / 2) + " sleep 0.3 click 1");
                    return true;
                }
            Test_RunAndDraw(game, "");
        }
        return false;
    }

    CTestProcess game;
    std::string window;
};

}  // namespace

// Issue 90, items 4 and 6: the game's menu had no save (the console's
// SaveCurrentGame was the only way), a saved mission 2 was named after the
// map it plays on ("FourWinds (2) 1"), and loaded from "Load game" it showed
// no countdown.
TEST_F(MissionSaveWindow, AMissionSavedFromTheGameMenuIsListedLoadedAndCountsDownAgain) {
    ASSERT_TRUE(
        dir.Write("Tessarak/Scripts/Autoexec.cfg",
                  "SetActiveCampaign(\"Demo\");\nStartCampaignMission(\"Mission2\");\nStartCampaignGame;\n"));
    ASSERT_TRUE(Test_StartGameOn(game, dir, x));
    ASSERT_TRUE(game.WaitForOutput("Mission 2: The Convoy", 60)) << game.Output();
    ASSERT_FALSE(Test_UnitsOnceRunning(game, 60.0).empty()) << game.Output();
    window = Test_GameWindow(x);
    ASSERT_FALSE(window.empty());
    ASSERT_GE(MostClockPixels(game, x, window, 20), 20) << "no countdown in the mission";

    // The bar's "Menu": the game's menu, and its "Save the game".
    ASSERT_TRUE(Click("Menu")) << game.Output();
    ASSERT_TRUE(ScreenOnceIs(2)) << game.Output();
    const size_t before = game.Output().size();
    ASSERT_TRUE(Click("Save the game")) << game.Output();
    ASSERT_TRUE(game.WaitForLine("Game saved", 30, true, before)) << game.Output().substr(before);
    EXPECT_TRUE(fs::exists(dir.File("Tessarak/Save/Mission2 (2) 1"))) << game.Output().substr(before);
    // The menu closes with the save: the game again.
    EXPECT_TRUE(ScreenOnceIs(1000)) << game.Output();

    // To the main menu (the menu's "Leave the game" line), its "Load game":
    // the save is listed; a click continues it.
    game.Write("G_JumpToMenu(2); StartLocalServer(); G_SetActiveGUI(1);\n");
    ASSERT_TRUE(ScreenOnceIs(1)) << game.Output();
    ASSERT_TRUE(Click("Load game")) << game.Output();
    ASSERT_TRUE(ScreenOnceIs(5)) << game.Output();
    EXPECT_NE(Test_ScreenTexts(game).find("\"Mission2 (2) 1\""), std::string::npos) << Test_ScreenTexts(game);
    const size_t load = game.Output().size();
    ASSERT_TRUE(Click("Mission2 (2) 1")) << Test_ScreenTexts(game);
    ASSERT_TRUE(game.WaitForLine("The next start continues the saved game 'Mission2 (2) 1'", 30, true, load))
        << game.Output().substr(load);
    ASSERT_TRUE(game.WaitForLine("Starting up game", 60, true, load)) << game.Output().substr(load);
    ASSERT_FALSE(Test_UnitsOnceRunning(game, 60.0).empty()) << game.Output().substr(load);
    EXPECT_EQ(game.Output().find("Error loading saved game", load), std::string::npos) << game.Output();
    ASSERT_TRUE(ScreenOnceIs(1000)) << game.Output();

    // The mission's countdown is there again.
    EXPECT_GE(MostClockPixels(game, x, window, 20), 20) << "no countdown in the loaded mission";
    game.Write("Quit();\n");
    EXPECT_EQ(game.Wait(30), 0) << game.Output();
}
