// The selection box in a window, dragged with real X events (xdotool) over
// many of the player's tanks: at a zoomed-out view it selects every tank
// inside it and none outside, also when dragged at once, and with the
// other control type a box dragged on the radar selects the tanks whose
// dots it encloses. The tanks stand in a block made for the
// test; the pixels are their places projected through the test camera. Without
// Xvfb or xdotool the tests are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/GameRun.h"
#include "tests/support/Installation.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/XServer.h"

namespace {

// The radar panel's rectangle in the window (left, top, right, bottom).
constexpr int kRadar[4] = {512, 0, 640, 128};

struct SBlock {
    float x0, z0, step;
    int columns, rows;
};

}  // namespace

TEST(BoxWindow, ABoxAtAZoomedOutViewAndOnTheRadarSelectsEveryTankInIt) {
    if (!Test_OnPath("Xvfb") || !Test_OnPath("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    CTempDir dir;
    CTestXServer x;
    CTestProcess game;
    std::string window;
    ASSERT_TRUE(Test_SkirmishInWindow(dir, x, game, window, nullptr)) << game.Output();
    auto mouse = [&](const std::string& what) { x.Shell("xdotool " + what); };
    auto at = [&](int px, int py) { return std::to_string(px) + " " + std::to_string(py); };
    // Two releases of the left button within the double click time (half a
    // second, wherever they are) make a double click, which selects every
    // tank of the type on the screen: a box that follows another waits it
    // out first.
    auto pastDoubleClick = [] { std::this_thread::sleep_for(std::chrono::milliseconds(700)); };
    // A drag in steps, each drawn, from (ax, ay) to (bx, by).
    auto drag = [&](int ax, int ay, int bx, int by) {
        pastDoubleClick();
        mouse("mousemove --window " + window + " " + at(ax, ay) + " mousedown 1");
        Test_RunAndDraw(game, "");
        for (float f : {0.25f, 0.5f, 0.75f, 1.0f}) {
            mouse("mousemove --window " + window + " " +
                  at(int(ax + (bx - ax) * f), int(ay + (by - ay) * f)));
            Test_RunAndDraw(game, "");
        }
        mouse("mouseup 1");
        Test_RunAndDraw(game, "");
    };

    // Eighteen tanks in a block of six by three, four apart, in the open
    // middle of the map.
    const SBlock block{-10.0f, -4.0f, 4.0f, 6, 3};
    std::string create;
    int id = 900;
    for (int r = 0; r < block.rows; ++r)
        for (int c = 0; c < block.columns; ++c)
            create += "Create(\"Granite_LightTank\", " + std::to_string(block.x0 + block.step * c) + ", " +
                      std::to_string(block.z0 + block.step * r) + ", 1, 0, " + std::to_string(id++) + "); ";
    Test_RunAndDraw(game, create);
    const size_t made = size_t(block.columns * block.rows);
    auto inBlock = [&](const SUnitSeen& u) {
        return u.x > block.x0 - 1.0f && u.x < block.x0 + block.step * block.columns &&
               u.z > block.z0 - 1.0f && u.z < block.z0 + block.step * block.rows;
    };
    size_t tanks = 0;
    for (int i = 0; i < 40 && tanks < made; ++i) {
        const std::vector<SUnitSeen> units = Test_ReadUnits(game);
        tanks = size_t(std::count_if(units.begin(), units.end(), inBlock));
    }
    ASSERT_EQ(tanks, made) << game.Output();

    // Zoomed out two ways, looking at the block's middle: the camera as far
    // off as it goes, and nearer with the widest lens (each as far as the
    // view reaches). A box around the block takes all its tanks; a box over
    // its left half that half.
    const float fx = block.x0 + block.step * (block.columns - 1) * 0.5f,
                fz = block.z0 + block.step * (block.rows - 1) * 0.5f;
    struct SCamera {
        float distance, zoom;
    };
    for (const SCamera& camera : {SCamera{30.0f, 1.0471976f}, SCamera{20.0f, 1.5f}}) {
        SCOPED_TRACE(camera.distance);
        Test_RunAndDraw(game, kTestCamera);
        Test_RunAndDraw(game, "View_GameSceneDistance(" + std::to_string(camera.distance) +
                                  "); View_GameSceneZoom(" + std::to_string(camera.zoom) +
                                  "); UnselectAll();");
        Test_LookAt(game, fx, fz);
        ASSERT_TRUE(Test_SelectedUnits(game).empty());
        auto pixel = [&](float x, float z) {
            return Test_GroundPixelFrom(camera.distance, camera.zoom, fx, fz, x, z);
        };
        int left = 10000, top = 10000, right = -10000, bottom = -10000;
        for (int r = 0; r < block.rows; ++r)
            for (int c = 0; c < block.columns; ++c) {
                const std::vector<int> p = pixel(block.x0 + block.step * c, block.z0 + block.step * r);
                left = std::min(left, p[0]);
                right = std::max(right, p[0]);
                top = std::min(top, p[1]);
                bottom = std::max(bottom, p[1]);
            }
        ASSERT_GT(left, 20);
        ASSERT_LT(right, 620);
        ASSERT_GT(top, 20);
        ASSERT_LT(bottom, 350) << "the block lies under the HUD";
        const int near = Test_GroundPixelFrom(17.0f, 1.0471976f, fx, fz,
                                              block.x0 + block.step * (block.columns - 1), fz)[0] -
                         Test_GroundPixelFrom(17.0f, 1.0471976f, fx, fz, block.x0, fz)[0];
        ASSERT_LT(right - left, near * 3 / 4) << "not zoomed out";
        drag(left - 12, top - 12, right + 12, bottom + 12);
        std::vector<SUnitSeen> selected = Test_SelectionOf(game, made);
        EXPECT_EQ(selected.size(), made) << game.Output();
        for (const SUnitSeen& u : selected) EXPECT_TRUE(inBlock(u)) << u.name << " at " << u.x << ", " << u.z;

        // The same box dragged at once, from the other corner: the press,
        // one move and the release in one go, no frame drawn between them.
        Test_RunAndDraw(game, "UnselectAll();");
        pastDoubleClick();
        mouse("mousemove --window " + window + " " + at(right + 12, top - 12) +
              " mousedown 1 mousemove --window " + window + " " + at(left - 12, bottom + 12) + " mouseup 1");
        Test_RunAndDraw(game, "");
        selected = Test_SelectionOf(game, made);
        EXPECT_EQ(selected.size(), made) << "dragged at once";

        Test_RunAndDraw(game, "UnselectAll();");
        const std::vector<int> middle = pixel(block.x0 + block.step * 2.5f, fz);
        drag(left - 12, bottom + 12, middle[0], top - 12);
        selected = Test_SelectionOf(game, made / 2);
        EXPECT_EQ(selected.size(), made / 2) << game.Output();
        for (const SUnitSeen& u : selected) EXPECT_LT(u.x, block.x0 + block.step * 2.5f) << u.x;
    }

    // With the default control type off (a drag on the radar is no camera
    // move then), a box dragged across the radar (the whole map on it)
    // takes the player's units by their dots: the block's tanks among them.
    // A click on the radar selects nothing.
    Test_RunAndDraw(game, kTestCamera);
    Test_RunAndDraw(game, "Interfaceopt_ControlType(0); UnselectAll();");
    // (a single click: the last box's release is past the double click time,
    // or the click would select the tanks about the radar's place by type)
    pastDoubleClick();
    mouse("mousemove --window " + window + " 580 64 click 1");
    Test_RunAndDraw(game, "");
    EXPECT_TRUE(Test_SelectedUnits(game).empty());
    drag(kRadar[0] + 4, kRadar[1] + 4, kRadar[2] - 4, kRadar[3] - 4);
    size_t taken = 0;
    for (int i = 0; i < 20 && taken < made; ++i) {
        const std::vector<SUnitSeen> selected = Test_SelectedUnits(game);
        taken = size_t(std::count_if(selected.begin(), selected.end(), inBlock));
    }
    EXPECT_EQ(taken, made) << game.Output();
}
