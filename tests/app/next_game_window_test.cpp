// One game played to its end screen and the next one started after it, in a
// real 800 x 600 window with real X events (xdotool), as a new player goes:
// the main menu's "Campaign", the demo campaign's first briefing, "Play the
// mission"; the tanks selected with a box, driven toward the outpost in
// unexplored ground until they see it, its depot and then its factory
// right-clicked until the mission is won (the game runs faster meanwhile:
// the console sets the speed, nothing else); the end screen,
// "Continue", the next mission's briefing and its "Play". The next game's
// own screen shows from its first frame: its bar and its radar where the
// window's corner is, none of the end screen, no slots of the tanks selected
// in the game before, and its clock counts from its own start. Without Xvfb,
// xdotool or ImageMagick the test is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/GameRun.h"
#include "tests/support/Process.h"
#include "tests/support/ScreenLayout.h"
#include "tests/support/WindowTest.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 800, kHeight = 600, kMenuX = (kWidth - 640) / 2;
// dbg_MouseAction's attack, its move into unexplored ground and its move
// onto ground explored but out of sight.
const char* const kAttack = "4,";
const char* const kUnexplored = "19,";
const char* const kMoveThere = "2,";

bool Gold(const unsigned char* p) {  // titles
    return p[0] > 180 && p[1] > 140 && p[2] < 150 && p[0] > p[2] + 60;
}
bool Grass(const unsigned char* p) {
    return p[1] > p[0] + 15 && p[1] > p[2] + 15;
}
bool HudBlue(const unsigned char* p) {  // the bar of the in-game screen
    return p[2] > p[0] + 12 && p[2] < 110 && p[1] < 90;
}
bool Sized(const STestShot& s) {
    return s.Valid() && s.width == kWidth && s.height == kHeight;
}
// The end screen's title at the top.
bool TitleShown(const STestShot& s) {
    return Sized(s) && Test_CountPixels(s, 280, 20, 520, 46, Gold) > 30;
}
// The in-game screen: the bar along the whole bottom edge and the radar's
// map in the window's top right corner (the ground explored so far, the
// player's base at least: the rest is dark under the fog of war).
bool HudShown(const STestShot& s) {
    return Sized(s) && Test_CountPixels(s, 120, kHeight - 30, kWidth, kHeight - 4, HudBlue) > 600 * 20 &&
           Test_CountPixels(s, kWidth - 120, 8, kWidth, 120, Grass) > 600;
}
// Pixels of the rectangle alike in both pictures.
int Alike(const STestShot& a, const STestShot& b, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const unsigned char *p = a.At(x, y), *q = b.At(x, y);
            n += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) < 12 ? 1 : 0;
        }
    return n;
}

// The game time dbg_FrameStats reads (-1 without an answer).
double GameSeconds(CTestProcess& game) {
    const std::string said = Test_Answer(game, "dbg_FrameStats();", "game time ");
    return said.empty() ? -1.0 : std::atof(said.c_str());
}

bool Tank(const SUnitSeen& u) {
    return u.name == "Granite_LightTank" || u.name == "Granite_HeavyTank";
}
const SUnitSeen* Find(const std::vector<SUnitSeen>& units, const char* name) {
    for (const SUnitSeen& u : units)
        if (u.name == name) return &u;
    return nullptr;
}

class CHand {
public:
    CHand(CTestXServer& x, CTestProcess& game, const std::string& window)
        : m_x(x), m_game(game), m_window(window) {}
    void Move(int px, int py, const std::string& then = "") {
        m_x.Shell("xdotool mousemove --window " + m_window + " " + std::to_string(px) + " " +
                  std::to_string(py) + (then.empty() ? "" : " " + then));
    }
    void Click(int px, int py) { Move(px, py, "sleep 0.3 click 1"); }
    // The camera of kTestCamera over (x, z), drawn.
    void LookAt(float x, float z) {
        m_fx = x;
        m_fz = z;
        Test_RunAndDraw(m_game, kTestCamera);
        Test_LookAt(m_game, x, z);
    }
    std::vector<int> Pixel(float x, float z) const {
        return Test_GroundPixelIn(kWidth, kHeight, m_fx, m_fz, x, z);
    }
    // A drag of the left button, each step drawn.
    void Drag(int ax, int ay, int bx, int by) {
        Move(ax, ay, "mousedown 1");
        Test_RunAndDraw(m_game, "");
        for (float f : {0.25f, 0.5f, 0.75f, 1.0f}) {
            Move(int(ax + (bx - ax) * f), int(ay + (by - ay) * f));
            Test_RunAndDraw(m_game, "");
        }
        Move(bx, by, "mouseup 1");
        Test_RunAndDraw(m_game, "");
    }
    // The selection sent on the building at (x, z) as a player sends it:
    // while the ground there is unexplored or out of sight (the cursor
    // offers a move), a right click drives the units toward it (the game
    // eight times as fast meanwhile) until they see it; then a right click
    // under the attack cursor. The cursor's action follows what lies under
    // the mouse a frame or two after it came. False when the attack cursor
    // never came.
    bool AttackAt(float x, float z) {
        LookAt(x, z);
        const std::vector<int> p = Pixel(x, z);
        Move(p[0], p[1]);
        std::string said;
        for (int i = 0; i < 40 && said.rfind(kAttack, 0) != 0 && said.rfind(kUnexplored, 0) != 0; ++i) {
            Test_RunAndDraw(m_game, "");
            said = Test_Answer(m_game, "dbg_MouseAction();", "Mouse action ");
        }
        if (said.rfind(kUnexplored, 0) == 0 || said.rfind(kMoveThere, 0) == 0) {
            Move(p[0], p[1], "click 3");
            Test_RunAndDraw(m_game, "srv_GameSpeed(8);");
            said = Test_MouseActionOnceIs(m_game, kAttack, 120.0);
            Test_RunAndDraw(m_game, "srv_GameSpeed(1);");
        }
        if (said.rfind(kAttack, 0) != 0) return false;
        Move(p[0], p[1], "click 3");
        Test_RunAndDraw(m_game, "");
        return true;
    }

private:
    CTestXServer& m_x;
    CTestProcess& m_game;
    std::string m_window;
    float m_fx = 0.0f, m_fz = 0.0f;
};

// The selection sent on the building of the template at (x, z) until gone()
// tells it is gone, the game eight times as fast while it is attacked. A
// player clicks again when the tanks stand by the building and it takes no
// hit: a right click that the cursor offered as an attack is a move when the
// ground there fell back under the fog before the click came (the tanks that
// see it stand at the edge of their sight), and the tanks then drive to the
// building's place and stand there. So while the building's power has not
// gone down for a minute of the game's own time, it is right-clicked again.
// False when the attack cursor never came or the building still stands
// after the seconds.
template <class Gone>
bool AttackUntilGone(CHand& hand, CTestProcess& game, const char* name, float x, float z, double seconds,
                     Gone gone) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
        if (!hand.AttackAt(x, z)) return false;
        Test_RunAndDraw(game, "srv_GameSpeed(8);");
        float power = -1.0f;
        double hitAt = GameSeconds(game);
        for (;;) {
            if (gone()) {
                Test_RunAndDraw(game, "srv_GameSpeed(1);");
                return true;
            }
            if (Clock::now() >= until) return false;
            const std::vector<SUnitSeen> units = Test_EveryUnit(game);
            const SUnitSeen* building = Find(units, name);
            const double now = GameSeconds(game);
            if (building && (power < 0.0f || building->power < power)) {
                power = building->power;
                hitAt = now;
            } else if (building && now >= 0.0 && hitAt >= 0.0 && now - hitAt > 60.0) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        Test_RunAndDraw(game, "srv_GameSpeed(1);");
    }
    return false;
}

}  // namespace

using NextGameWindow = CWindowTest;

TEST_F(NextGameWindow, TheGameAfterAnEndScreenShowsItsOwnScreenFromItsStart) {
    ASSERT_TRUE(dir.Write("Tessarak/Scripts/Config/Video.cfg", "Vid_Resolution(800,600);\r\n"));
    CTestProcess game;
    const std::string window = Test_MenuWindow(game, dir, x);
    ASSERT_FALSE(window.empty()) << game.Output();
    CHand hand(x, game, window);
    auto shotUntil = [&](bool (*check)(const STestShot&), double seconds = 30.0) {
        return Test_ShotUntil(x, window, check, seconds);
    };

    // "Campaign", the demo campaign's row, "Play the mission".
    hand.Click(kMenuX + 290, 369);
    for (int i = 0; i < 10 && game.Output().find("Mission 1: The Outpost") == std::string::npos; ++i) {
        hand.Click(kMenuX + 140, 178);
        game.WaitForOutput("Mission 1: The Outpost", 2);
    }
    ASSERT_TRUE(game.WaitForOutput("Mission 1: The Outpost", 10)) << game.Output();
    hand.Click(kMenuX + 500, 439);
    ASSERT_FALSE(Test_UnitsOnceRunning(game, 90.0).empty()) << game.Output();

    // The tanks in a box.
    Test_RunAndDraw(game, "UnselectAll();");
    std::vector<SUnitSeen> tanks, every = Test_EveryUnit(game);
    std::copy_if(every.begin(), every.end(), std::back_inserter(tanks), Tank);
    ASSERT_GE(tanks.size(), 5u);
    float cx = 0.0f, cz = 0.0f;
    for (const SUnitSeen& t : tanks) {
        cx += t.x / float(tanks.size());
        cz += t.z / float(tanks.size());
    }
    hand.LookAt(cx, cz);
    int left = kWidth, top = kHeight, right = 0, bottom = 0;
    for (const SUnitSeen& t : tanks) {
        const std::vector<int> p = hand.Pixel(t.x, t.z);
        left = std::min(left, p[0]);
        right = std::max(right, p[0]);
        top = std::min(top, p[1]);
        bottom = std::max(bottom, p[1]);
    }
    hand.Drag(std::max(left - 30, 4), std::max(top - 30, 140), std::min(right + 30, kWidth - 140),
              std::min(bottom + 30, kHeight - 60));
    ASSERT_EQ(Test_SelectionOf(game, tanks.size()).size(), tanks.size()) << game.Output();

    // The tanks sent on the depot, once it is gone on the factory; the game
    // runs eight times as fast meanwhile.
    const SUnitSeen* depot = Find(every, "Coral_Depot");
    const SUnitSeen* factory = Find(every, "Coral_Factory");
    ASSERT_TRUE(depot && factory) << game.Output();
    ASSERT_TRUE(AttackUntilGone(hand, game, "Coral_Depot", depot->x, depot->z, 120.0, [&game] {
        const std::vector<SUnitSeen> units = Test_EveryUnit(game);
        return !units.empty() && !Find(units, "Coral_Depot");
    })) << game.Output();
    ASSERT_TRUE(AttackUntilGone(hand, game, "Coral_Factory", factory->x, factory->z, 300.0, [&game] {
        return game.Output().find("Mission 1 won.") != std::string::npos;
    })) << game.Output();

    // The end screen; "Continue" opens the next briefing, its "Play" the
    // next mission.
    const STestShot end = shotUntil(TitleShown);
    ASSERT_TRUE(TitleShown(end)) << game.Output();
    ASSERT_NE(Test_ScreenTexts(game).find("\"The game is over\""), std::string::npos) << game.Output();
    const SScreenLayout ending = Test_ScreenLayout(game);
    const SLayoutBox* resume = ending.Find("Continue");
    ASSERT_TRUE(resume) << game.Output();
    hand.Click(resume->x + resume->width / 2, resume->y + resume->height / 2);
    ASSERT_TRUE(game.WaitForOutput("Mission 2: The Convoy", 20)) << game.Output();
    const size_t from = game.Output().size();
    hand.Click(kMenuX + 500, 439);
    const auto played = Clock::now();
    bool running = false;
    for (int i = 0; i < 600 && !running; ++i) {
        running = game.Output().find("Starting up game", from) != std::string::npos;
        if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(running) << game.Output().substr(from);

    // The next game's screen as it first shows, nothing selected in it: the
    // bar and the radar, none of the end screen's panels.
    const STestShot next = shotUntil(HudShown, 60.0);
    EXPECT_TRUE(HudShown(next)) << game.Output().substr(from);
    EXPECT_FALSE(TitleShown(next));
    EXPECT_LT(Alike(next, end, 100, 70, 700, 430), 600 * 360 / 4);
    const std::string texts = Test_ScreenTexts(game);
    EXPECT_NE(texts.find("Screen 1000"), std::string::npos) << texts;
    EXPECT_EQ(texts.find("The game is over"), std::string::npos) << texts;
    EXPECT_EQ(texts.find("Screen text \"Name\""), std::string::npos) << texts;
    // The radar and the bar where the window's edges are.
    const SScreenLayout layout = Test_ScreenLayout(game);
    const SLayoutBox* radar = layout.Find("Radar");
    ASSERT_TRUE(radar) << game.Output().substr(from);
    EXPECT_EQ(radar->x + radar->width, kWidth);
    EXPECT_EQ(radar->y, 0);
    const SLayoutBox* bar = layout.Find("Bar");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->y + bar->height, kHeight);
    // The clock counts this game's time alone.
    const double seconds = GameSeconds(game);
    const double since = std::chrono::duration<double>(Clock::now() - played).count();
    EXPECT_GE(seconds, 0.0);
    EXPECT_LT(seconds, since + 1.0);
    game.Write("Quit();\n");
    EXPECT_EQ(game.Wait(30), 0) << game.Output();
}
