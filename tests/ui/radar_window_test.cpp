// The HUD's radar of a skirmish on Skerry, in a real window on an X server of
// the test's own: the computer player's units it shows are those the
// player's side sees. Its dots are read from the window's screenshots (the
// radar, the window's top right 128 x 128 pixels, north up under the test's
// camera, its scale measured on the player's own units); the computer's
// units are placed with AI_Create and wear a colour nothing else on the
// radar has. Without Xvfb, xdotool or ImageMagick the test is skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/GameRun.h"
#include "tests/support/SkirmishPlayer.h"
#include "tests/support/WindowTest.h"

namespace {

using skirmish::CRadarView;
using skirmish::SColour;
using RadarWindow = CWindowTest;

// The local player's colour as Color() answers it.
bool OwnColour(CTestProcess& game, SColour* out) {
    float r = 0.0f, g = 0.0f, b = 0.0f;
    const std::string answer = Test_Answer(game, "Color();", "Your color is ");
    if (std::sscanf(answer.c_str(), "R %f G %f B %f", &r, &g, &b) != 3) return false;
    *out = SColour{int(r), int(g), int(b)};
    return true;
}

// The game time the game reports (seconds; -1 without an answer).
double GameTime(CTestProcess& game) {
    double t = -1.0;
    std::sscanf(Test_Answer(game, "dbg_FrameStats();", "game time ").c_str(), "%lf", &t);
    return t;
}

// Whether the condition came true (asked again and again) before the
// seconds of game time ran out; false at once when the game gives no time.
template <typename F>
bool WithinGameTime(CTestProcess& game, double seconds, F condition) {
    const double from = GameTime(game);
    for (double now = from; from >= 0.0 && now >= 0.0 && now - from < seconds; now = GameTime(game))
        if (condition()) return true;
    return false;
}

// Whether the game's list holds a unit of the template within reach of the
// place, read after each of up to twenty drawn frames (a unit asked for
// comes with a frame of the session).
bool UnitAt(CTestProcess& game, const char* name, float x, float z) {
    for (int frame = 0; frame < 20; ++frame) {
        const std::vector<SUnitSeen> every = Test_EveryUnit(game);
        const SUnitSeen* u = Test_NearestUnit(every, name, x, z);
        if (u && Test_Near(u, x, z, 2.0f)) return true;
        Test_RunAndDraw(game, "");
    }
    return false;
}

}  // namespace

// Item 4 of the issue: the radar saw through the fog. It shows another
// side's unit only where the player's side sees it: where one of its units
// watches the ground, a building on ground it explored (as the view shows
// it), and what its own radar (the headquarters', reach 60) covers; not a
// tank on ground explored but no longer watched, nor anything in the
// computer's own radar cover on ground the player never saw.
TEST_F(RadarWindow, TheRadarShowsOnlyTheEnemiesThePlayersSideSees) {
    CTestProcess game;
    ASSERT_TRUE(Test_WriteSkirmishStart(dir) && Test_StartGameOn(game, dir, x));
    const std::vector<SUnitSeen> own = Test_UnitsOnceRunning(game, 90.0);
    const std::string window = Test_GameWindow(x);
    ASSERT_FALSE(window.empty()) << game.Output();
    const SUnitSeen* home = Test_NearestUnit(own, "Granite_Headquarters", -30.0f, -30.0f);
    ASSERT_TRUE(home && Test_Near(home, -30.0f, -30.0f, 1.0f)) << game.Output();
    SColour ours, theirs{0, 255, 255};
    ASSERT_TRUE(OwnColour(game, &ours)) << game.Output();
    game.Write("AI_Active(0); AI_CommanderColor(2, 0, 1, 1);\n");
    game.Write(std::string(kTestCamera) + "\n");
    Test_LookAt(game, home->x, home->z);
    x.Shell("xdotool mousemove --window " + window + " 300 300");
    CRadarView radar;
    Test_ShotUntil(
        x, window, [&](const STestShot& s) { return radar.Measure(s, ours, own) >= own.size() - 1; }, 60.0);
    ASSERT_GE(radar.Measure(x.Screenshot(window), ours, own), own.size() - 1) << "the radar shows no units";

    auto create = [&](const char* name, float px, float pz) {
        char line[160];
        std::snprintf(line, sizeof line, "AI_Create(\"%s\", %g, %g, 2, 0);\n", name, px, pz);
        game.Write(line);
    };
    // Shown at once, or after drawn frames: the first screenshot that shows
    // it (the area check runs every 20th tick).
    auto shows = [&](float px, float pz) {
        return radar.Shows(
            Test_ShotUntil(
                x, window, [&](const STestShot& s) { return radar.Shows(s, theirs, px, pz, 1.5f); }, 30.0),
            theirs, px, pz, 1.5f);
    };
    // Not shown in any of twenty drawn frames.
    auto neverShows = [&](float px, float pz) {
        for (int frame = 0; frame < 20; ++frame) {
            Test_RunAndDraw(game, "");
            if (radar.Shows(x.Screenshot(window), theirs, px, pz, 1.5f)) return false;
        }
        return true;
    };

    // A harvester where the headquarters watches the ground, out of the
    // tanks' reach; a depot that only the headquarters' radar covers (36
    // from it, never explored); a depot in the computer's own radar cover
    // (21 from its headquarters, 83 from the player's).
    create("Coral_Harvester", -32.0f, -44.0f);
    create("Coral_Depot", 6.0f, -32.0f);
    create("Coral_Depot", 10.0f, 38.0f);
    ASSERT_TRUE(UnitAt(game, "Coral_Harvester", -32.0f, -44.0f)) << game.Output();
    EXPECT_TRUE(shows(-32.0f, -44.0f)) << "watched";
    EXPECT_TRUE(shows(6.0f, -32.0f)) << "in the player's radar";
    ASSERT_TRUE(UnitAt(game, "Coral_Depot", 10.0f, 38.0f)) << game.Output();
    EXPECT_TRUE(neverShows(10.0f, 38.0f)) << "in the computer's radar only";

    // A tank of the player's explores (-12, 32), 65 from the headquarters,
    // and comes home; the ground there stays explored, watched by nobody.
    game.Write("AddMoveOrder(11, -12, 0, 32, 0);\n");
    ASSERT_TRUE(WithinGameTime(game, 180.0, [&] {
        const std::vector<SUnitSeen> tanks = Test_ReadUnits(game);
        return Test_Near(Test_NearestUnit(tanks, "Granite_LightTank", -12.0f, 32.0f), -12.0f, 32.0f, 3.0f);
    })) << game.Output();
    game.Write("AddMoveOrder(11, -20, 0, -22, 0);\n");
    // Home once no tank of the player's is within 40 of the place (its
    // sight reaches 20; the ground it left fades to explored meanwhile),
    // within three minutes of game time.
    ASSERT_TRUE(WithinGameTime(game, 180.0, [&] {
        const std::vector<SUnitSeen> tanks = Test_ReadUnits(game);
        const SUnitSeen* tank = Test_NearestUnit(tanks, "Granite_LightTank", -12.0f, 32.0f);
        return tank && !Test_Near(tank, -12.0f, 32.0f, 40.0f);
    })) << game.Output();
    // A depot there shows as the view shows it (a building as it was last
    // seen); a tank there does not: the explored ground alone shows nothing
    // that moves.
    create("Coral_Depot", -4.0f, 30.0f);
    create("Coral_LightTank", -12.0f, 32.0f);
    ASSERT_TRUE(UnitAt(game, "Coral_LightTank", -12.0f, 32.0f)) << game.Output();
    EXPECT_TRUE(shows(-4.0f, 30.0f)) << "a building on explored ground";
    EXPECT_TRUE(neverShows(-12.0f, 32.0f)) << "a tank on explored ground";
    EXPECT_TRUE(UnitAt(game, "Coral_LightTank", -12.0f, 32.0f)) << game.Output();
    game.Write("Quit();\n");
    EXPECT_EQ(game.Wait(30), 0);
}
