// Loading a saved game from the menus in a real window, with real X events
// (xdotool): a skirmish saved with SaveCurrentGame (a tank driven off
// first), then a new run that opens the main menu; its "Load game" button
// shows the saved games with when each was written, and a click on the
// saved game's row starts the game that continues it: the tank stands where
// the save left it. Without Xvfb, xdotool or ImageMagick the test is
// skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/GameRun.h"
#include "tests/support/Process.h"
#include "tests/support/WindowTest.h"

namespace {

// The saved games' list: the row of a saved game in its dark green.
bool DarkGreen(const unsigned char* p) {
    return p[1] > 100 && p[0] < 60 && p[2] < 60;
}
bool SavedGameRow(const STestShot& s) {
    return s.Valid() && s.width == 640 && Test_CountPixels(s, 122, 168, 300, 190, DarkGreen) > 40;
}

// The HUD's radar: the window's top right 128 x 128 pixels.
constexpr int kRadarLeft = 512, kRadarSize = 128;

// A radar pixel of ground the player has seen: neither the black of ground
// never seen nor the dark blue of the radar's empty panel.
bool Ground(const unsigned char* p) {
    return std::max(p[0], std::max(p[1], p[2])) > 40;
}

}  // namespace

using LoadWindow = CWindowTest;

TEST_F(LoadWindow, ASavedGameIsContinuedFromTheMainMenusLoadScreen) {
    // A skirmish whose tank drives off, saved.
    ASSERT_TRUE(Test_WriteSkirmishStart(dir));
    {
        CTestProcess game;
        ASSERT_TRUE(Test_StartGame(game, dir));
        ASSERT_EQ(Test_DriveOffAndSave(game), "");
        game.Write("Quit();\n");
        EXPECT_EQ(game.Wait(30), 0) << game.Output();
    }

    // The shipped start: the main menu, in a window.
    ASSERT_EQ(std::remove(dir.File("Tessarak/Scripts/Autoexec.cfg").c_str()), 0);
    CTestProcess game;
    const std::string window = Test_MenuWindow(game, dir, x);
    ASSERT_FALSE(window.empty()) << game.Output();
    auto click = [&](int px, int py) { Test_ClickAt(x, window, px, py); };
    // "Load game", then the saved game's row.
    click(290, 324);
    ASSERT_TRUE(SavedGameRow(Test_ShotUntil(x, window, SavedGameRow, 20.0))) << game.Output();
    click(150, 177);
    const std::vector<SUnitSeen> units = Test_UnitsOnceRunning(game, 30.0);
    ASSERT_GE(units.size(), 4u) << game.Output();
    EXPECT_NE(game.Output().find("The next start continues the saved game 'Skerry (2) 1' on 'Skerry'"),
              std::string::npos)
        << game.Output();
    EXPECT_TRUE(Test_Near(Test_NearestUnit(units, "Granite_LightTank", -8, -22), -8, -22, 2.5f))
        << game.Output();

    // The radar about the player's headquarters: the ground its sight
    // reaches, not black. The radar's pixel of the headquarters is found
    // from places the mouse reads on it.
    const SUnitSeen* hq = Test_NearestUnit(units, "Granite_Headquarters", -30, -30);
    ASSERT_TRUE(hq) << game.Output();
    Test_RunAndDraw(game, kTestCamera);
    SRadarMapping radarMap;
    ASSERT_TRUE(Test_RadarMapping(x, window, game, &radarMap)) << "the radar did not open\n" << game.Output();
    int hx = 0, hy = 0;
    radarMap.Pixel(hq->x, hq->z, &hx, &hy);
    ASSERT_TRUE(hx >= kRadarLeft + 10 && hx < kRadarLeft + kRadarSize - 10 && hy >= 10 &&
                hy < kRadarSize - 10)
        << hx << " " << hy;
    x.Shell("xdotool mousemove --window " + window + " 200 200");
    auto shown = [](const STestShot& s, int px, int py) {
        return Test_CountPixels(s, px - 10, py - 10, px + 11, py + 11, Ground);
    };
    auto seen = [&](const STestShot& s) { return s.Valid() && shown(s, hx, hy) > 21 * 21 * 9 / 10; };
    const STestShot radar = Test_ShotUntil(x, window, seen, 20.0);
    ASSERT_TRUE(radar.Valid());
    EXPECT_TRUE(seen(radar)) << "the radar is black about the base: " << shown(radar, hx, hy)
                             << " of 441 pixels show ground at " << hx << " " << hy;
    // The enemy's base across the map, never seen: black.
    EXPECT_LT(shown(radar, 2 * radarMap.cx - hx, 2 * radarMap.cy - hy), 441 / 10);
    game.Write("Quit();\n");
    EXPECT_EQ(game.Wait(30), 0) << game.Output();
}
