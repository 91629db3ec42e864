// The screens as the game draws them in a real window, read back through
// dbg_ScreenLayout: on each no two texts lie over each other and nothing
// reaches outside the window. The main menu, the campaigns and a briefing,
// the saved games, the join screen with its find panel (its first row's
// label and choice read), the options, the lobby of a hosted game with the
// address another machine joins at, the skirmish set-up with the larger
// map's description, a running skirmish's HUD with a factory's build icons,
// and the end screen with its tables.
// Without Xvfb, xdotool or ImageMagick the test is skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/GameRun.h"
#include "tests/support/Process.h"
#include "tests/support/ScreenLayout.h"
#include "tests/support/WindowTest.h"

namespace {

// The bar's pictures are drawn wider than any window, cut at its edges.
const std::vector<std::string> kWide = {"Bar", "Bar end"};

// The screen once it is the active one and drawn, its faults one a line.
std::string FaultsOf(CTestProcess& game, int screen, SScreenLayout* out = nullptr) {
    SScreenLayout layout;
    for (int i = 0; i < 20 && layout.screen != screen; ++i) {
        Test_RunAndDraw(game, "");
        layout = Test_ScreenLayout(game);
    }
    if (out) *out = layout;
    if (layout.screen != screen) return "screen " + std::to_string(screen) + " did not show";
    std::string all;
    for (const std::string& f : Test_LayoutFaults(layout, kWide)) all += f + "\n";
    return all;
}

}  // namespace

using ScreenLayoutWindow = CWindowTest;

TEST_F(ScreenLayoutWindow, NoTwoTextsOfAScreenLieOverEachOtherAndAllLiesInTheWindow) {
    CTestProcess game;
    const std::string window = Test_MenuWindow(game, dir, x);
    ASSERT_FALSE(window.empty()) << game.Output();

    EXPECT_EQ(FaultsOf(game, 1), "");
    game.Write("G_SetActiveGUI(6);\n");
    EXPECT_EQ(FaultsOf(game, 6), "");
    game.Write("SetActiveCampaign(\"Demo\"); StartCampaignMission(\"Mission1\");\n");
    EXPECT_EQ(FaultsOf(game, 500), "");
    game.Write("G_SetActiveGUI(5);\n");
    EXPECT_EQ(FaultsOf(game, 5), "");
    game.Write("g_MakeLANGUI; FindServers(); G_SetActiveGUI(4);\n");
    EXPECT_EQ(FaultsOf(game, 4), "");
    // The find panel's first row names itself and shows its choice.
    const std::string find = Test_ScreenTexts(game);
    EXPECT_NE(find.find("Screen text \"Row 1\" \"Default\"\nScreen text \"Value\" \"Say what?\""),
              std::string::npos)
        << find;
    // The multiplayer lobby as a host sees it: the server's name with a
    // second line, the address another machine joins at, above the player
    // list.
    game.Write(
        "StartLocalServer(); GameMode(GM_Multi); StartServer(0); g_RemakeMapChange(false); Map(\"Skerry\"); "
        "g_SetLobbyOptionsReadOnly(false); G_SetActiveGUI(600);\n");
    ASSERT_TRUE(game.WaitForOutput("Server started on port", 60)) << game.Output();
    SScreenLayout hosting;
    EXPECT_EQ(FaultsOf(game, 600, &hosting), "");
    game.Write("G_SetActiveGUI(3);\n");
    EXPECT_EQ(FaultsOf(game, 3), "");
    // The set-up with FourWinds chosen: its description is the longer.
    game.Write(
        "GameMode(GM_Skirmish); StartLocalServer(); g_RemakeMapChange(false); Map(\"FourWinds\"); "
        "g_SetLobbyOptionsReadOnly(false); AI_AddCommander(); G_SetActiveGUI(600);\n");
    SScreenLayout setup;
    EXPECT_EQ(FaultsOf(game, 600, &setup), "");
    EXPECT_TRUE(setup.Find("Map row 3")) << "no map description";
    // The hosted game's name stood on two lines, the set-up's on one.
    const SLayoutBox *two = hosting.Find("Server name"), *one = setup.Find("Server name");
    ASSERT_TRUE(two && one) << "no server name";
    EXPECT_GE(two->height, 2 * one->height) << "no address under the hosted game's name";

    // A skirmish on Skerry: its HUD with the factory's build icons, then
    // the end screen.
    game.Write("Map(\"Skerry\"); AI_Active(0); StartGame();\n");
    ASSERT_FALSE(Test_UnitsOnceRunning(game, 90.0).empty()) << game.Output();
    Test_RunAndDraw(game, "UnselectAll();");
    EXPECT_EQ(FaultsOf(game, 1000), "");
    const std::vector<SUnitSeen> units = Test_ReadUnits(game);
    const SUnitSeen* factory = Test_NearestUnit(units, "Granite_Factory", 0.0f, 0.0f);
    ASSERT_TRUE(factory);
    Test_RunAndDraw(game, kTestCamera);
    Test_LookAt(game, factory->x, factory->z);
    const std::vector<int> at = Test_GroundPixel(factory->x, factory->z, factory->x, factory->z);
    for (int i = 0; i < 5 && Test_SelectedUnits(game).size() != 1; ++i) {
        Test_RunAndDraw(game, "UnselectAll();");
        x.Shell("xdotool mousemove --window " + window + " " + std::to_string(at[0]) + " " +
                std::to_string(at[1]) + " sleep 0.3 click 1 sleep 0.8");
    }
    SScreenLayout hud;
    EXPECT_EQ(FaultsOf(game, 1000, &hud), "");
    const SLayoutBox* icon = hud.Find("Build icon 1");
    ASSERT_TRUE(icon) << "no build icons";
    // Two tanks queued: the icon's count shows.
    x.Shell("xdotool mousemove --window " + window + " " + std::to_string(icon->x + icon->width / 2) + " " +
            std::to_string(icon->y + icon->height / 2) + " sleep 0.3 click --repeat 2 --delay 300 1");
    EXPECT_EQ(FaultsOf(game, 1000, &hud), "");
    game.Write("G_ScoreMenu(true);\n");
    EXPECT_EQ(FaultsOf(game, 700), "");
    game.Write("Quit();\n");
    EXPECT_EQ(game.Wait(30), 0) << game.Output();
}
