// What an earlier game of the same program leaves behind, in a real window
// (Xvfb, xdotool, ImageMagick; skipped without them): the campaign's second
// mission runs with its countdown at the top left, the map editor is turned
// on in it, and the running game's menu opened over it shows no editor
// tables; a skirmish started next shows no countdown and is no map editor,
// and neither does a network game hosted right after the mission again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/GameRun.h"
#include "tests/support/Process.h"
#include "tests/support/ScreenLayout.h"
#include "tests/support/WindowTest.h"

namespace {

// The mission clock's digits: pure green.
bool ClockGreen(const unsigned char* p) {
    return p[1] > 230 && p[0] < 40 && p[2] < 40;
}
int ClockPixels(const STestShot& s) {
    return s.Valid() ? Test_CountPixels(s, 4, 4, 90, 34, ClockGreen) : -1;
}
// The map editor's tables at the top left: their boxes' dark green frame.
bool EditorTables(const STestShot& s) {
    const unsigned char* c = s.Valid() ? s.At(13, 9) : nullptr;
    return c && c[0] < 8 && std::abs(c[1] - 60) < 8 && c[2] < 8 && s.At(12, 20)[1] > 180;
}

// The most clock pixels over ten drawn frames, or once there were `enough`.
int MostClockPixels(CTestProcess& game, const CTestXServer& x, const std::string& window, int enough) {
    int most = 0;
    for (int i = 0; i < 10 && most < enough; ++i) {
        Test_RunAndDraw(game, "");
        most = std::max(most, ClockPixels(x.Screenshot(window)));
    }
    return most;
}

// Whether the game started after `from` in the output runs: the in-game
// screen with the player's units.
bool Running(CTestProcess& game, size_t from) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    do {
        if (game.Output().find("Starting up game", from) != std::string::npos &&
            Test_ScreenTexts(game).find("Screen 1000\n") != std::string::npos &&
            !Test_ReadUnits(game).empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

class LeftoversWindow : public CWindowTest {};

}  // namespace

TEST_F(LeftoversWindow, ACountdownAndTheEditorEndWithTheGameTheyWereIn) {
    ASSERT_TRUE(
        dir.Write("Tessarak/Scripts/Autoexec.cfg",
                  "SetActiveCampaign(\"Demo\");\nStartCampaignMission(\"Mission2\");\nStartCampaignGame;\n"));
    CTestProcess game;
    ASSERT_TRUE(Test_StartGameOn(game, dir, x));
    ASSERT_TRUE(game.WaitForOutput("Mission 2: The Convoy", 60)) << game.Output();
    ASSERT_FALSE(Test_UnitsOnceRunning(game, 60.0).empty()) << game.Output();
    const std::string window = Test_GameWindow(x);
    ASSERT_FALSE(window.empty());

    // The mission's countdown shows.
    EXPECT_GE(MostClockPixels(game, x, window, 20), 20) << "no countdown in the mission";

    // The editor in the mission; the game's menu opened over it hides its
    // tables, and they come back with the game.
    bool tables = false;
    Test_RunAndDraw(game, "M_EditMode(1);");
    for (int i = 0; i < 20 && !tables; ++i) {
        Test_RunAndDraw(game, "");
        tables = EditorTables(x.Screenshot(window));
    }
    ASSERT_TRUE(tables) << game.Output();
    // The bar's "Menu" button opens the game's menu (Escape leaves the
    // editor's tool).
    const SScreenLayout layout = Test_ScreenLayout(game);
    const SLayoutBox* button = nullptr;
    for (const SLayoutBox& b : layout.boxes)
        if (!button && (b.shown == "Menu" || b.name == "Menu")) button = &b;
    ASSERT_TRUE(button) << game.Output();
    x.Shell("xdotool mousemove --window " + window + " " + std::to_string(button->x + button->width / 2) +
            " " + std::to_string(button->y + button->height / 2) + " click 1");
    bool menu = false;
    for (int i = 0; i < 20 && !menu; ++i) {
        Test_RunAndDraw(game, "");
        const std::string texts = Test_ScreenTexts(game);
        menu = !texts.empty() && texts.find("Screen 1000\n") == std::string::npos;
    }
    ASSERT_TRUE(menu) << game.Output();
    EXPECT_FALSE(EditorTables(x.Screenshot(window))) << "the editor's tables over the game's menu";
    // Escape closes the menu: the game again.
    x.Shell("xdotool key --window " + window + " Escape");
    for (int i = 0; i < 20 && menu; ++i) {
        Test_RunAndDraw(game, "");
        menu = Test_ScreenTexts(game).find("Screen 1000\n") == std::string::npos;
    }
    ASSERT_FALSE(menu) << game.Output();

    // A skirmish next: no countdown, no editor.
    size_t from = game.Output().size();
    game.Write(
        "GameMode(GM_Skirmish);\nStartLocalServer();\nMap(\"Skerry\");\nAI_AddCommander();\nAI_Active(0);\n"
        "StartGame();\n");
    ASSERT_TRUE(Running(game, from)) << game.Output().substr(from);
    EXPECT_EQ(Test_Answer(game, "M_EditMode;", "M_EditMode = "), "false") << game.Output().substr(from);
    for (int i = 0; i < 5; ++i) {
        Test_RunAndDraw(game, "");
        EXPECT_FALSE(EditorTables(x.Screenshot(window)));
    }
    EXPECT_LT(MostClockPixels(game, x, window, 1000), 5) << "the mission's countdown in the skirmish";

    // The mission again, then a network game hosted on this machine (its
    // host against a computer player): no countdown there either.
    from = game.Output().size();
    game.Write("SetActiveCampaign(\"Demo\");\nStartCampaignMission(\"Mission2\");\nStartCampaignGame;\n");
    ASSERT_TRUE(Running(game, from)) << game.Output().substr(from);
    EXPECT_GE(MostClockPixels(game, x, window, 20), 20) << "no countdown in the mission played again";
    from = game.Output().size();
    game.Write(
        "StartLocalServer(); GameMode(GM_Multi); StartServer(0); Map(\"Skerry\"); AI_AddCommander(); "
        "AI_Active(0);\n");
    ASSERT_TRUE(game.WaitForOutput("Server started on port", 60)) << game.Output().substr(from);
    game.Write("StartGame();\n");
    ASSERT_TRUE(Running(game, from)) << game.Output().substr(from);
    EXPECT_LT(MostClockPixels(game, x, window, 1000), 5) << "the mission's countdown in the network game";
    game.Write("Quit();\n");
    EXPECT_EQ(game.Wait(30), 0) << game.Output();
}
