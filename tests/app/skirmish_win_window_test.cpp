// A new player's whole skirmish in a window, played with real X events
// (xdotool): from the main menu through the skirmish set-up's buttons to a
// game on Skerry against the easiest computer player; the factory clicked
// and its build icon clicked for heavy tanks; the army selected with boxes
// (the later ones with Shift held, adding to the selection); the
// computer's units and buildings that the army sees right-clicked one
// after another (the army moved a short way toward the computer's base
// while it sees none) until the computer has nothing left; and the end
// screen names the player the winner and the computer the loser. The game
// runs faster (srv_GameSpeed, back to normal while the mouse works);
// nothing else comes from the console: the player has the start's stock
// and units alone, and every order that wins is a click or a drag. The
// points clicked are the units' places read from the game, projected
// through the camera the test sets. Without Xvfb, xdotool or ImageMagick
// the test is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/GameRun.h"
#include "tests/support/Installation.h"
#include "tests/support/Process.h"
#include "tests/support/ScreenLayout.h"
#include "tests/support/TempDir.h"
#include "tests/support/XServer.h"

namespace {

using Clock = std::chrono::steady_clock;

bool Grass(const unsigned char* p) {
    return p[1] > p[0] + 15 && p[1] > p[2] + 15;
}

bool Theirs(const SUnitSeen& u) {
    return u.name.rfind("Coral_", 0) == 0;
}
bool Tank(const SUnitSeen& u) {
    return u.name == "Granite_LightTank" || u.name == "Granite_HeavyTank";
}

// The main menu: its buttons' texts.
bool MainMenu(const STestShot& s) {
    return Test_CountPixels(s, 250, 180, 440, 340, [](const unsigned char* p) {
               return p[0] > 180 && p[1] > 180 && p[2] > 180;
           }) > 300;
}
// The skirmish set-up with Skerry's picture (its grass) beside the list.
bool SkerryChosen(const STestShot& s) {
    return Test_CountPixels(s, 282, 242, 402, 362, Grass) > 120 * 120 / 2;
}

// The selected factory's build icons in the bar (their frames' blue).
bool BuildIcons(const STestShot& s) {
    return Test_CountPixels(s, 388, 388, 588, 424, [](const unsigned char* p) {
               return std::abs(p[0] - 111) <= 12 && std::abs(p[1] - 134) <= 12 && std::abs(p[2] - 168) <= 12;
           }) > 200;
}

// The result the end screen's lines give the player of the name ("" when
// its row has none).
std::string ResultOf(const std::string& texts, const std::string& name) {
    const size_t row = texts.find("Screen text \"Name\" \"" + name + "\"");
    if (row == std::string::npos) return "";
    const std::string key = "Screen text \"Result\" \"";
    const size_t at = texts.find(key, row), next = texts.find("Screen text \"Name\"", row + 1);
    if (at == std::string::npos || at > next) return "";
    const size_t from = at + key.size();
    return texts.substr(from, texts.find('"', from) - from);
}

// The camera the test looks through: kTestCamera's, from farther off.
constexpr float kDistance = 30.0f, kZoom = 1.0471976f;
// How far the player's tanks see, and how far the army moves at a time
// toward an enemy it does not see.
constexpr float kSight = 20.0f, kStep = 12.0f;

class CPlayerHand {
public:
    CPlayerHand(CTestXServer& x, CTestProcess& game, const std::string& window)
        : m_x(x), m_game(game), m_window(window) {}

    void Move(int px, int py, const std::string& then = "") {
        m_x.Shell("xdotool mousemove --window " + m_window + " " + std::to_string(px) + " " +
                  std::to_string(py) + (then.empty() ? "" : " " + then));
    }
    // The camera over (fx, fz), drawn.
    void LookAt(float fx, float fz) {
        m_fx = fx;
        m_fz = fz;
        m_game.Write(std::string(kTestCamera) + " View_GameSceneDistance(" + std::to_string(kDistance) +
                     "); View_GameSceneZoom(" + std::to_string(kZoom) + ");\n");
        Test_LookAt(m_game, fx, fz);
    }
    std::vector<int> Pixel(float x, float z) const {
        return Test_GroundPixelFrom(kDistance, kZoom, m_fx, m_fz, x, z);
    }
    // A drag of the left button from one pixel to another, in steps, each
    // drawn; with Shift held it adds to the selection. Two left clicks
    // within the double-click time make a double click (every unit of the
    // kind on the screen): a drag waits for the double-click time to pass
    // since the last left click.
    void Drag(int ax, int ay, int bx, int by, bool shift) {
        PastDoubleClick();
        Move(ax, ay, shift ? "keydown shift mousedown 1" : "mousedown 1");
        Test_RunAndDraw(m_game, "");
        for (float f : {0.25f, 0.5f, 0.75f, 1.0f}) {
            Move(int(ax + (bx - ax) * f), int(ay + (by - ay) * f));
            Test_RunAndDraw(m_game, "");
        }
        Move(bx, by, shift ? "mouseup 1 keyup shift" : "mouseup 1");
        m_lastLeft = Clock::now();
        Test_RunAndDraw(m_game, "");
    }
    void LeftClick(int px, int py) {
        PastDoubleClick();
        Move(px, py, "click 1");
        m_lastLeft = Clock::now();
    }
    // A right click on the point, the mouse resting there for a drawn frame
    // first (the cursor's action follows what lies under it).
    void RightClick(int px, int py) {
        Move(px, py);
        Test_RunAndDraw(m_game, "");
        Move(px, py, "click 3");
    }

private:
    void PastDoubleClick() {
        const auto since = Clock::now() - m_lastLeft;
        if (since < std::chrono::milliseconds(700))
            std::this_thread::sleep_for(std::chrono::milliseconds(700) - since);
    }

    CTestXServer& m_x;
    CTestProcess& m_game;
    std::string m_window;
    float m_fx = 0.0f, m_fz = 0.0f;
    Clock::time_point m_lastLeft = Clock::now() - std::chrono::seconds(10);
};

}  // namespace

TEST(SkirmishWin, ANewPlayerBeatsTheEasiestComputerOnSkerryWithTheMouse) {
    if (!Test_OnPath("Xvfb") || !Test_OnPath("xdotool") || !Test_OnPath("import"))
        GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick";
    const auto began = Clock::now();
    CTempDir dir;
    ASSERT_TRUE(Test_CopyInstallation(dir)) << "the game program is not built";
    CTestXServer x;
    ASSERT_TRUE(x.Start());
    CTestProcess game;
    const std::string window = Test_MenuWindow(game, dir, x);
    ASSERT_FALSE(window.empty()) << game.Output();
    CPlayerHand hand(x, game, window);

    // The main menu's "Skirmish" (its buttons' texts drawn), then the
    // set-up's "Start" (Skerry's picture shown): Skerry against one computer
    // player at the easiest level are the set-up's choices.
    hand.Move(10, 10);
    const STestShot menu = Test_ShotUntil(x, window, MainMenu, 30.0);
    ASSERT_TRUE(MainMenu(menu)) << game.Output();
    hand.LeftClick(290, 189);
    ASSERT_TRUE(SkerryChosen(Test_ShotUntil(x, window, SkerryChosen, 30.0))) << game.Output();
    hand.LeftClick(515, 459);
    const std::vector<SUnitSeen> start = Test_UnitsOnceRunning(game, 90.0);
    ASSERT_FALSE(start.empty()) << game.Output();
    Test_RunAndDraw(game, "srv_GameSpeed(8);");
    std::vector<SUnitSeen> every = Test_EveryUnit(game);
    ASSERT_GT(std::count_if(every.begin(), every.end(), Theirs), 0) << "no computer player";

    // The factory clicked, then its second build icon (the heavy tank) ten
    // times: the start's stock pays for eight, the harvester's loads for
    // the rest (a product is paid for while it is built).
    const SUnitSeen* factory = Test_NearestUnit(start, "Granite_Factory", 0.0f, 0.0f);
    ASSERT_TRUE(factory);
    hand.LookAt(factory->x, factory->z);
    const std::vector<int> at = hand.Pixel(factory->x, factory->z);
    std::vector<SUnitSeen> selected;
    for (int i = 0; i < 5 && !(selected.size() == 1 && selected[0].name == "Granite_Factory"); ++i) {
        hand.LeftClick(at[0], at[1]);
        selected = Test_SelectionOf(game, 1);
    }
    ASSERT_EQ(selected.size(), 1u);
    ASSERT_EQ(selected[0].name, "Granite_Factory");
    hand.Move(150, 100);
    ASSERT_TRUE(BuildIcons(Test_ShotUntil(x, window, BuildIcons, 30.0))) << game.Output();
    hand.Move(446, 406, "click --repeat 10 --delay 80 1");
    const size_t tanks = size_t(std::count_if(start.begin(), start.end(), Tank)) + 10;
    auto army = [&] {
        std::vector<SUnitSeen> mine;
        for (const SUnitSeen& u : Test_EveryUnit(game))
            if (Tank(u)) mine.push_back(u);
        return mine;
    };
    // The tanks come one after another; the army sets out once the last
    // has come, or once none came for a while (one lost to an early
    // attack, or the stock ran short).
    const auto producing = Clock::now();
    auto lastNew = producing;
    size_t made = 0;
    while (made < tanks && Clock::now() - producing < std::chrono::seconds(120) &&
           Clock::now() - lastNew < std::chrono::seconds(15)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const size_t now = army().size();
        if (now > made) lastNew = Clock::now();
        made = now;
    }
    ASSERT_GE(made + 3, tanks) << "the factory's tanks did not come";

    // The army selected: a box around a group of its tanks (those within
    // 15 of one not yet taken, the camera over their middle), then more
    // boxes with Shift held for the others. The game goes at normal speed
    // while the mouse works.
    auto selectArmy = [&]() -> size_t {
        Test_RunAndDraw(game, "srv_GameSpeed(1);");
        std::vector<SUnitSeen> rest = army();
        for (int boxes = 0; boxes < 6 && !rest.empty(); ++boxes) {
            std::vector<SUnitSeen> group, others;
            for (const SUnitSeen& u : rest)
                (std::hypot(u.x - rest[0].x, u.z - rest[0].z) < 15.0f ? group : others).push_back(u);
            float cx = 0.0f, cz = 0.0f;
            for (const SUnitSeen& u : group) {
                cx += u.x / float(group.size());
                cz += u.z / float(group.size());
            }
            hand.LookAt(cx, cz);
            int left = 10000, top = 10000, right = -10000, bottom = -10000;
            for (const SUnitSeen& u : group) {
                const std::vector<int> p = hand.Pixel(u.x, u.z);
                left = std::min(left, p[0]);
                right = std::max(right, p[0]);
                top = std::min(top, p[1]);
                bottom = std::max(bottom, p[1]);
            }
            hand.Drag(std::max(left - 25, 4), std::max(top - 25, 4), std::min(right + 25, 636),
                      std::min(bottom + 25, 380), boxes > 0);
            rest = others;
        }
        Test_RunAndDraw(game, "srv_GameSpeed(8);");
        return Test_SelectedUnits(game).size();
    };
    EXPECT_GE(selectArmy() * 5, tanks * 4) << "of " << tanks;

    // The computer's units right-clicked one after another, at normal speed
    // while the mouse aims: of what fights back the nearest to the army
    // first, then the nearest of the rest; each until it is gone (or has
    // moved off), the army selected again when the selection has lost too
    // many. Until the end screen shows.
    auto over = [&] { return Test_ScreenTexts(game).find("\"The game is over\"") != std::string::npos; };
    auto armed = [](const SUnitSeen& u) {
        return u.name.find("Tank") != std::string::npos || u.name.find("Artillery") != std::string::npos ||
               u.name.find("Tower") != std::string::npos;
    };
    int clicks = 0;
    const auto fighting = Clock::now();
    while (!over() && Clock::now() - fighting < std::chrono::seconds(300)) {
        every = Test_EveryUnit(game);
        std::vector<SUnitSeen> theirs, mine;
        for (const SUnitSeen& u : every) {
            if (Theirs(u)) theirs.push_back(u);
            if (Tank(u)) mine.push_back(u);
        }
        if (theirs.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            continue;
        }
        ASSERT_FALSE(mine.empty()) << "the army is gone after " << clicks << " right clicks";
        if (Test_SelectedUnits(game).size() * 5 < mine.size() * 4) selectArmy();
        float cx = 0.0f, cz = 0.0f;
        for (const SUnitSeen& u : mine) {
            cx += u.x / float(mine.size());
            cz += u.z / float(mine.size());
        }
        // What the player sees: the enemies within sight of its tanks (the
        // rest lies under the fog, where a right click only moves). Of what
        // is seen and fights back the nearest to the army first, then the
        // nearest of the rest; with nothing seen, the army moves a short way
        // toward the nearest enemy it knows of.
        auto seen = [&](const SUnitSeen& e) {
            for (const SUnitSeen& u : mine)
                if (std::hypot(e.x - u.x, e.z - u.z) < kSight) return true;
            return false;
        };
        const SUnitSeen* target = nullptr;
        const SUnitSeen* nearest = nullptr;
        float best = 0.0f, nearestAt = 0.0f;
        for (const SUnitSeen& u : theirs) {
            const float d = std::hypot(u.x - cx, u.z - cz);
            if (!nearest || d < nearestAt) {
                nearest = &u;
                nearestAt = d;
            }
            if (!seen(u)) continue;
            const float score = d - (armed(u) ? 25.0f : 0.0f);
            if (!target || score < best) {
                target = &u;
                best = score;
            }
        }
        SUnitSeen aimed;
        if (target) {
            aimed = *target;
        } else {
            const float step = std::min(kStep, nearestAt);
            aimed.x = cx + (nearest->x - cx) / nearestAt * step;
            aimed.z = cz + (nearest->z - cz) / nearestAt * step;
        }
        Test_RunAndDraw(game, "srv_GameSpeed(1);");
        hand.LookAt(aimed.x, aimed.z);
        const std::vector<int> p = hand.Pixel(aimed.x, aimed.z);
        hand.RightClick(p[0], p[1]);
        ++clicks;
        Test_RunAndDraw(game, "srv_GameSpeed(8);");
        const auto clicked = Clock::now();
        bool gone = false;
        while (!gone && Clock::now() - clicked < std::chrono::seconds(target ? 6 : 3)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const std::vector<SUnitSeen> now = Test_EveryUnit(game);
            gone = target && !Test_Near(Test_NearestUnit(now, aimed.name.c_str(), aimed.x, aimed.z), aimed.x,
                                        aimed.z, 3.0f);
        }
    }

    // The end screen: the player won, the computer lost.
    const std::string end = Test_ScreenTexts(game);
    ASSERT_NE(end.find("\"The game is over\""), std::string::npos) << clicks << " right clicks\n"
                                                                   << game.Output();
    EXPECT_EQ(ResultOf(end, "Player"), "Victory") << end;
    EXPECT_EQ(ResultOf(end, "Computer 2"), "Defeat") << end;
    std::printf("Won with %d right clicks, %.1f s after the start\n", clicks,
                std::chrono::duration<double>(Clock::now() - began).count());
    game.Write("Quit();\n");
    EXPECT_EQ(game.Wait(30), 0);
}
