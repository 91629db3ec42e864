// The main window on whatever video driver the environment gives (Xvfb in
// CI, offscreen elsewhere): its smallest size.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "app/Game.h"
#include "app/MainApp.h"
#include "core/VFSTable.h"
#include "platform/display/Display.h"

namespace {
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ASSERT_TRUE(window.Create()) << "no window could be had";
    }
    CMainDialog window;
};
}  // namespace

TEST_F(MainWindowTest, NeverSmallerThanOneHundredPixels) {
    CDisplayWindow* w = window.Window();
    int minW = 0, minH = 0;
    w->GetMinimumSize(&minW, &minH);
    EXPECT_EQ(minW, 100);
    EXPECT_EQ(minH, 100);
    // A smaller size is widened to the minimum, across and down separately.
    const struct {
        int w, h, expectW, expectH;
    } cases[] = {{40, 30, 100, 100}, {40, 300, 100, 300}, {300, 99, 300, 100}, {100, 100, 100, 100}};
    for (const auto& c : cases) {
        ASSERT_TRUE(w->SetWindowed(0, c.w, c.h));
        int cw = 0, ch = 0;
        w->GetClientSize(&cw, &ch);
        EXPECT_EQ(cw, c.expectW) << c.w << " x " << c.h;
        EXPECT_EQ(ch, c.expectH) << c.w << " x " << c.h;
    }
}

// A fatal exit sets the stop flag (no frame runs once the game is going),
// deletes the game and its window, and ends the process with its code: 0
// unless a loader's fatal path gives 1.
TEST(FatalExit, StopsTheFramesAndEndsWithItsCode) {
    static CMainApp* s_app = nullptr;
    for (int code : {0, 1}) {
        EXPECT_EXIT(
            {
                if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
                s_app = new CMainApp(g_VFS);
                CGame* game = new CGame(nullptr, "No datafile", g_VFS);
                game->SetMainWindow(new CMainDialog(s_app));
                std::atexit([] { std::fprintf(stderr, "stopped %d\n", s_app->Stopped() ? 1 : 0); });
                if (code == 0)
                    game->FatalExit();
                else
                    game->FatalExit(code);
            },
            ::testing::ExitedWithCode(code), "stopped 1");
    }
}
