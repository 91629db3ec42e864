// A new player's skirmish on Skerry in a window, played with real X events
// (xdotool), as the window tests of a whole game share it: from the main
// menu through the skirmish set-up's buttons to a game against the easiest
// computer player; the player's army selected with boxes and sent at the
// computer's units the player sees until the end screen shows.
//
// It knows what a player knows. The player's own units are read from the
// game (the points clicked are their places, projected through the camera
// it sets). Of the computer's, only those the radar shows: the HUD's radar
// draws the units the player sees as squares of their owner's colour, which
// the set-up screen's colour squares tell, and a unit of the game's list
// counts as seen only where the radar's screenshot has such a square. The
// computer's base is at the map's other start position (read from the map's
// file, as the set-up knows it).
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/GameRun.h"
#include "tests/support/Installation.h"
#include "tests/support/Process.h"
#include "tests/support/ScreenLayout.h"
#include "tests/support/TempDir.h"
#include "tests/support/XServer.h"

namespace skirmish {

using Clock = std::chrono::steady_clock;

inline bool Grass(const unsigned char* p) {
    return p[1] > p[0] + 15 && p[1] > p[2] + 15;
}

inline bool Theirs(const SUnitSeen& u) {
    return u.name.rfind("Coral_", 0) == 0;
}
inline bool Tank(const SUnitSeen& u) {
    return u.name == "Granite_LightTank" || u.name == "Granite_HeavyTank";
}
// What stays where it was built (what the army comes back to).
inline bool Building(const SUnitSeen& u) {
    for (const char* mobile : {"Tank", "Artillery", "Harvester", "Constructor"})
        if (u.name.find(mobile) != std::string::npos) return false;
    return true;
}

// A pixel's colour (red, green, blue).
struct SColour {
    int r = 0, g = 0, b = 0;
    bool Is(const unsigned char* p) const {
        return std::abs(p[0] - r) <= 8 && std::abs(p[1] - g) <= 8 && std::abs(p[2] - b) <= 8;
    }
};
inline SColour ColourAt(const STestShot& s, int px, int py) {
    return SColour{s.At(px, py)[0], s.At(px, py)[1], s.At(px, py)[2]};
}

struct SPlace {
    float x = 0.0f, z = 0.0f;
};
inline float Distance(float ax, float az, const SPlace& p) {
    return std::hypot(ax - p.x, az - p.z);
}

// The HUD's radar, the window's top right 128 x 128 pixels: the map around
// its middle, turned with the camera. The test's camera looks along the
// map's z axis (its angle 270), so the radar shows x to the right and z up;
// its scale (pixels per map unit, the radar zooms itself to fit the map)
// is measured on the player's own units.
class CRadarView {
public:
    static constexpr int kLeft = 512, kTop = 0, kSize = 128;

    void Pixel(float x, float z, int& px, int& py) const {
        px = int(std::floor(m_scale * x + kLeft + kSize / 2));
        py = int(std::floor(kTop + kSize / 2 - m_scale * z));
    }
    // Whether the radar shows a square of the colour within reach (map
    // units, two pixels at least) of (x, z).
    bool Shows(const STestShot& s, const SColour& c, float x, float z, float reach = 0.0f) const {
        int px, py;
        Pixel(x, z, px, py);
        const int r = std::max(2, int(reach * m_scale));
        for (int y = std::max(kTop, py - r); y <= std::min(kTop + kSize - 1, py + r); ++y)
            for (int x = std::max(kLeft, px - r); x <= std::min(kLeft + kSize - 1, px + r); ++x)
                if (c.Is(s.At(x, y))) return true;
        return false;
    }
    // The scale at which most of the units show as squares of their colour
    // (tried by steps of a hundredth from half a pixel to three pixels a
    // unit; the middle of those that show the most): how many show.
    size_t Measure(const STestShot& s, const SColour& c, const std::vector<SUnitSeen>& units) {
        size_t best = 0;
        int sum = 0, count = 0;
        for (int i = 50; i <= 300; ++i) {
            m_scale = float(i) / 100.0f;
            size_t shown = 0;
            for (const SUnitSeen& u : units) shown += Shows(s, c, u.x, u.z) ? 1 : 0;
            if (shown > best) best = shown, sum = count = 0;
            if (shown == best) sum += i, ++count;
        }
        m_scale = count ? float(sum) / float(count) / 100.0f : 1.0f;
        return best;
    }

private:
    float m_scale = 1.0f;
};

// The main menu: its buttons' texts.
inline bool MainMenu(const STestShot& s) {
    return Test_CountPixels(s, 250, 180, 440, 340, [](const unsigned char* p) {
               return p[0] > 180 && p[1] > 180 && p[2] > 180;
           }) > 300;
}
// The skirmish set-up with Skerry's picture (its grass) beside the list.
inline bool SkerryChosen(const STestShot& s) {
    return Test_CountPixels(s, 282, 242, 402, 362, Grass) > 120 * 120 / 2;
}

// The selected factory's build icons in the bar (their frames' blue).
inline bool BuildIcons(const STestShot& s) {
    return Test_CountPixels(s, 388, 388, 588, 424, [](const unsigned char* p) {
               return std::abs(p[0] - 111) <= 12 && std::abs(p[1] - 134) <= 12 && std::abs(p[2] - 168) <= 12;
           }) > 200;
}

// The result the end screen's lines give the player of the name ("" when
// its row has none).
inline std::string ResultOf(const std::string& texts, const std::string& name) {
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
// How far the player's tanks see, how near one comes to a place to have
// seen it, and how far the army moves at a time with nothing in sight.
constexpr float kSight = 20.0f, kNear = 12.0f, kStep = 12.0f;
// The army stands together where its tanks are within kTogether of its
// middle; a tank farther than kApart is on its way to it (come out of a
// factory), not part of it yet.
constexpr float kTogether = 12.0f, kApart = 40.0f;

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
    // A left click held down over a drawn frame: the mouse rests on the
    // point for a frame, the button goes down, a frame is drawn, and it
    // comes up (a press and a release within one frame may pass unseen).
    void Press(int px, int py) {
        PastDoubleClick();
        Move(px, py);
        Test_RunAndDraw(m_game, "");
        Move(px, py, "mousedown 1");
        Test_RunAndDraw(m_game, "");
        Move(px, py, "mouseup 1");
        m_lastLeft = Clock::now();
        Test_RunAndDraw(m_game, "");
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

// The places of Test_BasePlaces as the player's.
inline std::vector<SPlace> BasePlaces(uint32_t seed, float hqX, float hqZ, float fromX, float fromZ) {
    std::vector<SPlace> places;
    for (const auto& p : Test_BasePlaces(hqX, hqZ, fromX, fromZ, seed)) places.push_back({p.first, p.second});
    return places;
}

// The player: its game in a window, its hand, its radar.
class CSkirmishPlayer {
public:
    CTempDir dir;
    CTestXServer x;
    CTestProcess game;
    std::string window;
    std::unique_ptr<CPlayerHand> hand;
    CRadarView radar;
    SColour ours, theirs;
    std::vector<SUnitSeen> start;
    SPlace enemyStart;
    // Steps of the Interface tab's "Game speed" up from "Normal" that Start
    // takes in the main menu's Options before the skirmish (the game runs at
    // that speed throughout); with none, Fight sets the speed of each round
    // from the console.
    int speedSteps = 0;
    // What the player types on the console as it begins to aim (clicks that
    // select, the cursor read over places and icons) and as it begins to
    // wait for an order it gave (PutUp, ClickUntilPaid): nothing by default,
    // the game running as it runs. A player may stop the game to aim
    // ("srv_GameSpeed(0);") and speed it while it waits.
    std::string aimCommand, waitCommand;
    void Aim() {
        if (!aimCommand.empty()) Test_RunAndDraw(game, aimCommand);
    }
    void Wait() {
        if (!waitCommand.empty()) Test_RunAndDraw(game, waitCommand);
    }

    // What dbg_MouseAction says: the mouse's action (its cursor and
    // tooltip), the window pixel the game has the pointer at, and a panel's
    // tooltip ("" when none shows).
    struct SMouseSaid {
        std::string action, pixel, tooltip;
        bool operator==(const SMouseSaid& o) const {
            return action == o.action && pixel == o.pixel && tooltip == o.tooltip;
        }
    };
    SMouseSaid MouseSaid() {
        static int s_serial = 0;
        const std::string end = "mouse-said " + std::to_string(++s_serial);
        const size_t before = game.OutputSize();
        game.Write("dbg_MouseAction(); echo(\"" + end + "\");\n");
        SMouseSaid said;
        if (!game.WaitForLine(end, 10.0, false, before)) return said;
        const std::string out = game.OutputFrom(before);
        const size_t stop = out.rfind(end);
        auto line = [&](const std::string& key) {
            const size_t at = out.rfind(key, stop);
            if (at == std::string::npos) return std::string();
            const size_t from = at + key.size();
            return out.substr(from, out.find('\n', from) - from);
        };
        said.action = line("Mouse action ");
        said.pixel = line("Mouse pixel ");
        said.tooltip = line("Panel tooltip \"");
        return said;
    }
    // The mouse moved to the pixel and resting there until the game has the
    // pointer there and says the same over two drawn frames (the cursor's
    // action and a panel's tooltip follow the frame after the move): what it
    // says then, or last after 30 drawn frames. A wait of drawn frames, not
    // of seconds: a loaded computer draws them later, and a stopped game
    // draws them too.
    SMouseSaid Hover(int px, int py) {
        hand->Move(px, py);
        const std::string there = std::to_string(px) + " " + std::to_string(py);
        SMouseSaid last, now;
        for (int frame = 0; frame < 30; ++frame) {
            Test_RunAndDraw(game, "");
            now = MouseSaid();
            if (now.pixel == there && now == last) break;
            last = now;
        }
        return now;
    }

    // From the installation's copy to the running game on Skerry: the main
    // menu's "Skirmish" (its buttons' texts drawn), then the set-up's
    // "Start" (Skerry's picture shown): Skerry against one computer player
    // at the easiest level are the set-up's choices. The set-up's colour
    // squares, the player's row first, tell whose units are whose; the
    // radar's scale is measured once it has opened on the start's units;
    // the computer's start is the start position farther from the player's
    // headquarters. "" once the game runs, else what went wrong.
    std::string Start() {
        if (!Test_CopyInstallation(dir)) return "the game program is not built";
        const std::vector<std::pair<float, float>> starts = Test_MapStarts(dir, "Skerry");
        if (starts.size() != 2u) return "Skerry is a map for two";
        if (!x.Start()) return "no X server";
        window = Test_MenuWindow(game, dir, x);
        if (window.empty()) return "no main menu: " + game.Output();
        hand = std::make_unique<CPlayerHand>(x, game, window);
        hand->Move(10, 10);
        if (!MainMenu(Test_ShotUntil(x, window, MainMenu, 30.0))) return "no main menu: " + game.Output();
        if (speedSteps > 0) {
            const std::string failed = FasterGame();
            if (!failed.empty()) return failed;
        }
        hand->LeftClick(290, 189);
        const STestShot setUp = Test_ShotUntil(x, window, SkerryChosen, 30.0);
        if (!SkerryChosen(setUp)) return "no set-up with Skerry: " + game.Output();
        ours = ColourAt(setUp, 40, 78);
        theirs = ColourAt(setUp, 40, 101);
        if (ours.Is(setUp.At(40, 101))) return "the computer's row has no colour of its own";
        hand->LeftClick(515, 459);
        start = Test_UnitsOnceRunning(game, 90.0);
        if (start.empty()) return "the game did not start: " + game.Output();
        Test_ShotUntil(
            x, window, [&](const STestShot& s) { return radar.Measure(s, ours, start) >= start.size() - 1; },
            60.0);
        if (radar.Measure(x.Screenshot(window), ours, start) < start.size() - 1)
            return "the radar shows no units";
        const SUnitSeen* home = Test_NearestUnit(start, "Granite_Headquarters", 0.0f, 0.0f);
        if (!home) return "no headquarters";
        enemyStart = {starts[0].first, starts[0].second};
        if (Distance(home->x, home->z, enemyStart) <
            Distance(home->x, home->z, {starts[1].first, starts[1].second}))
            enemyStart = {starts[1].first, starts[1].second};
        return "";
    }

    // The main menu's "Options", its Interface tab, a click on the "< >" of
    // its "Game speed" row for each step, "Back" to the main menu: "" once
    // the game's speed is the option's, else what went wrong.
    std::string FasterGame() {
        auto options = [](const STestShot& s) {
            int gold = 0;
            for (int y = 12; y < 36; ++y)
                for (int px = 270; px < 370; ++px)
                    gold += s.At(px, y)[0] > 200 && s.At(px, y)[2] < 120 ? 1 : 0;
            return gold > 100;
        };
        hand->LeftClick(290, 279);
        if (!options(Test_ShotUntil(x, window, options, 30.0))) return "no options: " + game.Output();
        hand->LeftClick(465, 61);
        Test_RunAndDraw(game, "");
        // The option's value the console shows (the speed it sets is the
        // host's, srv_GameSpeed's read-out).
        auto setting = [&] {
            int value = 0;
            std::sscanf(Test_Answer(game, "Interfaceopt_GameSpeed;", "Interfaceopt_GameSpeed = ").c_str(),
                        "%d", &value);
            return value;
        };
        const int from = setting();
        for (int i = 0; i < speedSteps; ++i) {
            const int before = setting();
            hand->LeftClick(530, 104 + 26 * 2 + 5);
            for (int tries = 0; tries < 20 && setting() == before; ++tries) Test_RunAndDraw(game, "");
        }
        if (setting() != from + speedSteps)
            return "the game speed option stands at " + std::to_string(setting()) + ": " + game.Output();
        hand->LeftClick(60, 449);
        if (!MainMenu(Test_ShotUntil(x, window, MainMenu, 30.0))) return "no main menu after the options";
        return "";
    }

    // The player's tanks: those built, not one its factory still makes
    // (which stands in the door, neither seen nor selected yet).
    std::vector<SUnitSeen> Army() {
        std::vector<SUnitSeen> mine;
        for (const SUnitSeen& u : Test_EveryUnit(game))
            if (Tank(u) && u.complete) mine.push_back(u);
        return mine;
    }

    // The army selected: a box around a group of its tanks (those within 10
    // of one not yet taken, the camera over their middle), then more boxes
    // with Shift held for the others. How many tanks are selected then.
    size_t SelectArmy() {
        std::vector<SUnitSeen> rest = Army();
        size_t wanted = 0;
        for (int boxes = 0; boxes < 8 && !rest.empty(); ++boxes) {
            std::vector<SUnitSeen> group, others;
            for (const SUnitSeen& u : rest)
                (std::hypot(u.x - rest[0].x, u.z - rest[0].z) < 10.0f ? group : others).push_back(u);
            float cx = 0.0f, cz = 0.0f;
            for (const SUnitSeen& u : group) {
                cx += u.x / float(group.size());
                cz += u.z / float(group.size());
            }
            hand->LookAt(cx, cz);
            int left = 10000, top = 10000, right = -10000, bottom = -10000;
            for (const SUnitSeen& u : group) {
                const std::vector<int> p = hand->Pixel(u.x, u.z);
                left = std::min(left, p[0]);
                right = std::max(right, p[0]);
                top = std::min(top, p[1]);
                bottom = std::max(bottom, p[1]);
            }
            const size_t had = Test_SelectedUnits(game).size();
            hand->Drag(std::max(left - 25, 4), std::max(top - 25, 4), std::min(right + 25, 636),
                       std::min(bottom + 25, 380), boxes > 0);
            // The game takes the box once the button's release comes through
            // the X server, which a loaded computer delivers later: the
            // selection is awaited until it holds the boxes' units, or (a
            // unit having left its box) until it changed, or 10 s passed.
            wanted += group.size();
            const auto dragged = Clock::now();
            for (size_t now = Test_SelectedUnits(game).size();
                 now < wanted && now == had && Clock::now() - dragged < std::chrono::seconds(10);
                 now = Test_SelectedUnits(game).size())
                Test_RunAndDraw(game, "");
            rest = others;
        }
        return SelectedTanks();
    }

    // How many tanks are selected.
    size_t SelectedTanks() {
        const std::vector<SUnitSeen> selected = Test_SelectedUnits(game);
        return size_t(std::count_if(selected.begin(), selected.end(), Tank));
    }

    // The army boxed (SelectArmy) until four in five of its tanks are
    // selected, `tries` times at most: the newcomer looks again three
    // seconds of game time after boxes that took fewer (tanks still driving
    // up stand by then). The tanks selected; `army` the army's size then.
    size_t SelectMostOfArmy(int tries, size_t& army) {
        size_t selected = 0;
        for (int box = 0; box < tries && (box == 0 || selected * 5 < army * 4); ++box) {
            if (box > 0) {
                SGameWait wait(*this);
                while (wait.Elapsed() < 3.0 && !wait.Stopped()) Test_RunAndDraw(game, "");
            }
            selected = SelectArmy();
            army = Army().size();
        }
        return selected;
    }

    // Where the army's tanks and the selected units stand (for a failure's
    // message).
    std::string ArmyWhereabouts() {
        auto list = [](const std::vector<SUnitSeen>& units) {
            std::string at;
            for (const SUnitSeen& u : units)
                at += " " + u.name + " (" + std::to_string(int(u.x)) + ", " + std::to_string(int(u.z)) + ")";
            return at;
        };
        return "\nthe army:" + list(Army()) + "\nselected:" + list(Test_SelectedUnits(game));
    }

    // The army selected (SelectArmy) and right-clicked to the ground at
    // (x, z), or near it where the cursor offers no move there (a tank
    // stands on it): whether it was.
    bool MoveArmyTo(float x0, float z0) {
        if (SelectArmy() == 0) return false;
        return RightClickWhereOffered(
            x0, z0,
            {SPlace{0.0f, 0.0f}, SPlace{3.0f, 0.0f}, SPlace{-3.0f, 0.0f}, SPlace{0.0f, 3.0f},
             SPlace{0.0f, -3.0f}, SPlace{5.0f, 5.0f}, SPlace{-5.0f, -5.0f}},
            "2, cursor move");
    }

    // The camera over (x, z), the mouse resting on the points off it in
    // turn until the cursor's action begins with `action`, and a right click
    // there: whether it came.
    bool RightClickWhereOffered(float x0, float z0, const std::vector<SPlace>& offsets, const char* action) {
        hand->LookAt(x0, z0);
        for (const SPlace& off : offsets) {
            const std::vector<int> at = hand->Pixel(x0 + off.x, z0 + off.z);
            if (Hover(at[0], at[1]).action.rfind(action, 0) == 0) {
                hand->RightClick(at[0], at[1]);
                Test_RunAndDraw(game, "");
                return true;
            }
        }
        return false;
    }

    // The unit of the template nearest to (x, z) clicked (the camera over
    // it, where it stands at each try; half a second of game time between
    // tries in a game stopped while the player aims) until the selection is
    // that one unit: whether it is.
    bool SelectOne(const char* name, float x0, float z0, int tries = 10) {
        for (int i = 0; i < tries; ++i) {
            const std::vector<SUnitSeen> units = Test_EveryUnit(game);
            const SUnitSeen* u = Test_NearestUnit(units, name, x0, z0);
            if (!u) {
                Test_RunAndDraw(game, "");
                continue;
            }
            hand->LookAt(u->x, u->z);
            const std::vector<int> at = hand->Pixel(u->x, u->z);
            hand->LeftClick(at[0], at[1]);
            const std::vector<SUnitSeen> selected = Test_SelectionOf(game, 1);
            if (selected.size() == 1 && selected[0].name == name) return true;
            // Missed (a unit in its factory's door is picked once out of
            // it): the player lets a moment of the game go by.
            if (!aimCommand.empty()) {
                Wait();
                SGameWait moment(*this);
                while (moment.Elapsed() < 0.5 && !moment.Stopped()) Test_RunAndDraw(game, "");
                Aim();
            }
        }
        return false;
    }
    // The build icon of the selected unit whose tooltip begins with the
    // text (the bar's icons, 40 pixels apart), the mouse resting on each in
    // turn: its middle's pixel, or {} when none shows it.
    std::vector<int> Icon(const std::string& tip) {
        hand->Move(150, 100);
        Test_ShotUntil(x, window, BuildIcons, 30.0);
        std::string last;
        for (int i = 0; i < 5; ++i) {
            // The icon's own tooltip once the game has the pointer on it
            // (the one before may show for a frame or two; an icon without
            // an item has none).
            const std::string shown = Hover(406 + 40 * i, 406).tooltip;
            if (shown.rfind(tip, 0) == 0) return {406 + 40 * i, 406};
            if (shown == last) break;
            last = shown;
        }
        return {};
    }
    // The tanks come one after another: until there have been `tanks` at
    // once, or none came for `quiet` seconds of game time (the stock ran
    // short), or `seconds` of game time passed, or the game's time stood
    // still (GameWait). The most there have been at once: a tank the
    // computer's early attack takes does not undo its coming, and a count
    // the game did not answer is no count. A tank its factory is making
    // counts (the stock pays for it as it is made; one the stock ran short
    // for stands in the door until the harvest pays the rest).
    size_t WaitForTanks(size_t tanks, double seconds, double quiet) {
        SGameWait wait(*this);
        double lastNew = 0.0;
        size_t made = 0;
        while (made < tanks && !wait.Stopped()) {
            Test_RunAndDraw(game, "");
            const double t = wait.Elapsed();
            const std::vector<SUnitSeen> every = Test_EveryUnit(game);
            const size_t now = size_t(std::count_if(every.begin(), every.end(), Tank));
            if (now > made) {
                lastNew = t;
                made = now;
            }
            if (t >= seconds || t - lastNew >= quiet) break;
        }
        return made;
    }

    // The player's resources as the bar shows them (dbg_UnitState's last
    // line: "stock, harvested total").
    std::string Resources() { return Test_Answer(game, "dbg_UnitState();", "Resources: "); }
    // The stock as a number (-1 without an answer).
    double Stock() {
        double stock = -1.0;
        std::sscanf(Resources().c_str(), "%lf", &stock);
        return stock;
    }
    // What the player's harvesters brought home in all (-1 without an answer).
    double Harvested() {
        double stock = 0.0, harvested = -1.0;
        std::sscanf(Resources().c_str(), "%lf, harvested %lf", &stock, &harvested);
        return harvested;
    }

    // Whether a unit of the template comes out of the building at (x, z)
    // within the seconds of game time: the player sees it stand beside the
    // building (while it is made it is inside).
    bool ComesOut(const char* name, float x0, float z0, double seconds) {
        SGameWait wait(*this);
        do {
            for (const SUnitSeen& u : Test_EveryUnit(game))
                if (u.name == name && u.shown && std::hypot(u.x - x0, u.z - z0) > 5.0f) return true;
            Test_RunAndDraw(game, "");
        } while (wait.Elapsed() < seconds && !wait.Stopped());
        return false;
    }

    // A click on the build icon until the resources the bar shows go down
    // (the product is paid for while it is made) within 4 s of game time
    // (Wait first), three clicks at most: whether they did.
    bool ClickUntilPaid(const std::vector<int>& icon) {
        for (int click = 0; click < 3; ++click) {
            const double before = Stock();
            hand->Press(icon[0], icon[1]);
            Wait();
            // The headquarters' income and the power's upkeep move the stock
            // by a few units a second; a product takes 20 a second at least.
            SGameWait paying(*this);
            while (paying.Elapsed() < 4.0 && !paying.Stopped()) {
                Test_RunAndDraw(game, "");
                if (Stock() < before - 30.0) return true;
            }
        }
        return false;
    }

    // The harvester nearest (homeX, homeZ) clicked and sent to the crystals
    // at (x, z): the mouse rests on points of the field until the cursor
    // offers the harvest, and right-clicks there. Whether it did.
    bool SendHarvester(float homeX, float homeZ, float x0, float z0) {
        // A harvester on its way is clicked again until it is taken; the
        // field's crystals are tried across it (those mined out offer none).
        if (!SelectOne("Granite_Harvester", homeX, homeZ, 30)) return false;
        return RightClickWhereOffered(x0, z0,
                                      {SPlace{0.0f, 0.0f}, SPlace{1.0f, 0.0f}, SPlace{-1.0f, 0.0f},
                                       SPlace{0.0f, 1.0f}, SPlace{0.0f, -1.0f}, SPlace{3.0f, 0.0f},
                                       SPlace{-3.0f, 0.0f}, SPlace{0.0f, 3.0f}, SPlace{0.0f, -3.0f}},
                                      "5, cursor harvest");
    }

    // The selection right-clicked to the ground at the first of the places
    // where the cursor offers a move (the camera over each in turn): the
    // place, or none.
    bool RightClickGround(const std::vector<SPlace>& places, SPlace* where = nullptr) {
        for (const SPlace& q : places)
            if (RightClickWhereOffered(q.x, q.z, {SPlace{0.0f, 0.0f}}, "2, cursor move")) {
                if (where) *where = q;
                return true;
            }
        return false;
    }

    // A building put up as a newcomer puts it up: the constructor (nearest
    // (hqX, hqZ)) clicked, the building's icon (its tooltip beginning with
    // tip) clicked, the footprint moved over the places in turn until the
    // cursor offers the building ("Build ..."; "Cannot build here"
    // elsewhere), and a click there; until the building stands there, or,
    // where the constructor cannot reach the site ("Cannot reach the
    // building site") or nothing comes within half a minute of game time,
    // at the next place offered. A place tried goes from the list. The
    // player aims (Aim) from the constructor's click to the site's, and waits
    // (Wait) after it. Whether it was begun (at, where); log gets a line for
    // each place given up.
    bool PutUp(const char* name, const char* tip, float hqX, float hqZ, std::vector<SPlace>& places,
               SPlace* at, std::string* log = nullptr) {
        for (int attempt = 0; attempt < 8; ++attempt) {
            Aim();
            if (!SelectOne("Granite_Constructor", hqX, hqZ)) return false;
            const std::vector<int> icon = Icon(tip);
            if (icon.empty()) return false;
            hand->Press(icon[0], icon[1]);
            std::vector<int> pixel;
            SPlace site;
            for (const SPlace& place : places) {
                hand->LookAt(place.x, place.z);
                pixel = hand->Pixel(place.x, place.z);
                if (Hover(pixel[0], pixel[1]).action.find("tooltip \"Build ") != std::string::npos) {
                    site = place;
                    break;
                }
                pixel.clear();
            }
            if (pixel.empty()) continue;  // the icon's click missed, or no place is free
            hand->Press(pixel[0], pixel[1]);
            places.erase(std::find_if(places.begin(), places.end(),
                                      [&](const SPlace& p) { return p.x == site.x && p.z == site.z; }));
            auto unreached = [&] {
                size_t count = 0;
                const std::string out = game.Output();
                for (size_t i = out.find("Cannot reach the building site"); i != std::string::npos;
                     i = out.find("Cannot reach the building site", i + 1))
                    ++count;
                return count;
            };
            const size_t before = unreached();
            Wait();
            SGameWait wait(*this);
            while (wait.Elapsed() < 30.0 && !wait.Stopped() && unreached() == before) {
                Test_RunAndDraw(game, "");
                const std::vector<SUnitSeen> units = Test_EveryUnit(game);
                if (Test_Near(Test_NearestUnit(units, name, site.x, site.z), site.x, site.z, 5.0f)) {
                    if (at) *at = site;
                    return true;
                }
            }
            if (log)
                *log += std::string(name) + " not begun at " + std::to_string(int(site.x)) + ", " +
                        std::to_string(int(site.z)) + "\n";
        }
        return false;
    }

    // The game time the game reports (seconds; -1 without an answer).
    double GameTime() { return Test_GameSeconds(game); }
    // A wait measured in the game's own time: on a loaded computer the game
    // runs slower than the clock on the wall, and the wait lasts as much
    // longer. Elapsed: the game seconds since the wait began. Stopped: the
    // game's time has not moved for a minute of real time (a game that
    // stands still ends every wait).
    struct SGameWait {
        explicit SGameWait(CSkirmishPlayer& player) : p(player), start(player.GameTime()), last(start) {}
        double Elapsed() {
            const double now = p.GameTime();
            if (start < 0.0) start = last = now;
            if (now > last) {
                last = now;
                moved = Clock::now();
            }
            return start < 0.0 ? 0.0 : last - start;
        }
        bool Stopped() const { return Clock::now() - moved > std::chrono::seconds(60); }
        CSkirmishPlayer& p;
        double start, last;
        Clock::time_point moved = Clock::now();
    };

    // What the fight came to: whether the end screen shows, what each right
    // click aimed at, how many there were; a failure's reason.
    struct SFight {
        bool over = false;
        int clicks = 0;
        std::string rounds, failure;
    };
    // Each round, at normal speed while the player looks and aims: the army
    // selected again when the selection has lost any; the radar read.
    // Of the computer's units it shows within sight of a tank, what fights
    // back and is weakest is right-clicked first (the game at twice its
    // speed while the army fights, so that the player keeps up), then the
    // nearest of the rest within sight of the army's middle (no chase of a
    // harvester that a lone tank saw), until the radar shows it no more
    // near where it was (gone, or moved off). With nothing in its sight the army is sent a
    // short way toward the nearest enemy the radar shows farther off, else toward the nearest building it saw
    // last, else toward the computer's start, else toward the nearest place of the island it has not been
    // near, until it gets there or sees an enemy it would aim at. A remembered place is let go once a tank
    // is near it and the radar shows nothing there. Until the end screen shows or the seconds of game time
    // passed (or the game's time stood still); a click's wait lasts 8 s at the speed it was given, in game
    // time as well. With nothing to aim at, an army spread out (fewer than four in five of its tanks near
    // its largest group's middle together there) is gathered at that middle first, until it stands
    // together; an attack on what does not fight back ends once something that does comes in sight.
    // Before each round, `aside` (when given) does what else the player does meanwhile (the selection it
    // leaves is boxed again). An army lost goes on as the new tanks the factories make come.
    SFight Fight(double seconds, const std::function<void()>& aside = {}) {
        SFight f;
        auto over = [&] { return Test_ScreenTexts(game).find("\"The game is over\"") != std::string::npos; };
        auto armed = [](const SUnitSeen& u) {
            return u.name.find("Tank") != std::string::npos ||
                   u.name.find("Artillery") != std::string::npos || u.name.find("Ack") != std::string::npos;
        };
        // A look at the game: the army's tanks and their middle, the radar, and
        // the computer's units it shows (apart, those within sight of a tank).
        struct SLook {
            STestShot radar;
            std::vector<SUnitSeen> mine, seen, inSight;
            float cx = 0.0f, cz = 0.0f;
            // Of the tanks within kApart of the middle, how many stand
            // together (within kTogether of it).
            size_t near = 0, together = 0;
            bool Spread() const { return together * 5 < near * 4; }
        };
        auto look = [&] {
            SLook l;
            l.radar = x.Grab(window);
            const std::vector<SUnitSeen> every = Test_EveryUnit(game);
            for (const SUnitSeen& u : every)
                if (Tank(u) && u.complete) l.mine.push_back(u);
            for (const SUnitSeen& u : every) {
                if (!Theirs(u) || !l.radar.Valid() || !radar.Shows(l.radar, theirs, u.x, u.z)) continue;
                l.seen.push_back(u);
            }
            // The army's middle: that of its largest group (the tanks within
            // kTogether of one of them, farther for a large army: its tanks
            // take room), not of tanks come out of a factory far behind it.
            const float close = std::max(kTogether, 4.0f * std::sqrt(float(l.mine.size())));
            size_t most = 0;
            for (const SUnitSeen& a : l.mine) {
                float sx = 0.0f, sz = 0.0f;
                size_t n = 0;
                for (const SUnitSeen& b : l.mine)
                    if (std::hypot(a.x - b.x, a.z - b.z) < close) sx += b.x, sz += b.z, ++n;
                if (n > most) most = n, l.cx = sx / float(n), l.cz = sz / float(n);
            }
            for (const SUnitSeen& u : l.mine) {
                const float d = std::hypot(u.x - l.cx, u.z - l.cz);
                l.near += d < kApart ? 1 : 0;
                l.together += d < close ? 1 : 0;
            }
            for (const SUnitSeen& u : l.seen)
                if (std::any_of(l.mine.begin(), l.mine.end(), [&](const SUnitSeen& t) {
                        return std::hypot(u.x - t.x, u.z - t.z) < kSight;
                    }))
                    l.inSight.push_back(u);
            return l;
        };
        // The enemy a round aims at, of those the army sees: what fights
        // back first, the weakest of it (its health bar the shortest), the
        // nearer of two alike; what does not fight back only within sight
        // of the army's middle. None: null.
        auto choose = [&](const SLook& l) {
            const SUnitSeen* target = nullptr;
            float best = 0.0f;
            for (const SUnitSeen& u : l.inSight) {
                if (!armed(u) && std::hypot(u.x - l.cx, u.z - l.cz) > kSight) continue;
                const float score =
                    u.power + 15.0f * std::hypot(u.x - l.cx, u.z - l.cz) + (armed(u) ? 0.0f : 100000.0f);
                if (!target || score < best) {
                    target = &u;
                    best = score;
                }
            }
            return target;
        };
        std::vector<SPlace> lastSeen, island;
        bool startVisited = false;
        double lastGather = -1e9;
        SGameWait fighting(*this);
        while (!over() && fighting.Elapsed() < seconds && !fighting.Stopped()) {
            const auto roundWall = Clock::now();
            SGameWait roundGame(*this);
            if (aside) aside();
            Test_RunAndDraw(game, speedSteps > 0 ? "" : "srv_GameSpeed(1);");
            size_t tanksNow = Army().size();
            if (tanksNow == 0) {
                // The army is lost: the player goes on with the tanks the
                // factories make meanwhile (`aside` queues them) once four
                // stand ready, or with what came when the fight's time runs
                // out. None by then fails the fight.
                f.rounds += "the army is gone after " + std::to_string(f.clicks) + " right clicks\n";
                while (!over() && Army().size() < 4 && fighting.Elapsed() < seconds && !fighting.Stopped()) {
                    if (aside) aside();
                    Test_RunAndDraw(game, "");
                }
                tanksNow = Army().size();
                if (tanksNow == 0 && !over()) {
                    f.failure = "the army is gone, and no tank came while the fight had time, after " +
                                std::to_string(f.clicks) + " right clicks:\n" + f.rounds;
                    return f;
                }
                if (tanksNow == 0) continue;
                SelectArmy();
            }
            if (SelectedTanks() < tanksNow) SelectArmy();
            const SLook l = look();
            if (!l.radar.Valid()) {
                f.failure = "no screenshot";
                return f;
            }
            if (l.mine.empty()) continue;
            // What the player remembers: the buildings seen, the places been.
            for (const SUnitSeen& u : l.seen)
                if (Building(u) && std::none_of(lastSeen.begin(), lastSeen.end(), [&](const SPlace& p) {
                        return Distance(u.x, u.z, p) < 3.0f;
                    }))
                    lastSeen.push_back({u.x, u.z});
            auto been = [&](const SPlace& p) {
                return std::any_of(l.mine.begin(), l.mine.end(),
                                   [&](const SUnitSeen& u) { return Distance(u.x, u.z, p) < kNear; });
            };
            lastSeen.erase(std::remove_if(lastSeen.begin(), lastSeen.end(),
                                          [&](const SPlace& p) {
                                              return been(p) && !radar.Shows(l.radar, theirs, p.x, p.z, 3.0f);
                                          }),
                           lastSeen.end());
            startVisited = startVisited || (been(enemyStart) &&
                                            !radar.Shows(l.radar, theirs, enemyStart.x, enemyStart.z, 6.0f));
            island.erase(std::remove_if(island.begin(), island.end(), been), island.end());
            if (island.empty())
                for (float px : {-30.0f, 0.0f, 30.0f})
                    for (float pz : {-30.0f, 0.0f, 30.0f}) island.push_back({px, pz});

            // The target, of what the army sees; else the goal a step goes
            // toward.
            const SUnitSeen* target = choose(l);
            // With nothing to aim at, an army spread out gathers first (tanks
            // that come one by one are beaten one by one): a short step from
            // its middle, where the ground is free, until it stands together;
            // once in half a minute of game time at most (a tank held up
            // behind the base's buildings does not hold the army back).
            roundGame.Elapsed();
            const double roundStart = roundGame.last;
            const bool gather = !target && l.Spread() && roundStart - lastGather >= 30.0;
            if (gather) lastGather = roundStart;
            SPlace aimed;
            if (target) {
                aimed = {target->x, target->z};
            } else {
                auto nearest = [&](std::vector<SPlace> places) {
                    return *std::min_element(places.begin(), places.end(),
                                             [&](const SPlace& a, const SPlace& b) {
                                                 return Distance(l.cx, l.cz, a) < Distance(l.cx, l.cz, b);
                                             });
                };
                std::vector<SPlace> farOff;
                for (const SUnitSeen& u : l.seen) farOff.push_back({u.x, u.z});
                const SPlace goal = !farOff.empty()     ? nearest(farOff)
                                    : !lastSeen.empty() ? nearest(lastSeen)
                                    : !startVisited     ? enemyStart
                                                        : nearest(island);
                const float away = Distance(l.cx, l.cz, goal),
                            step = std::min(gather ? kTogether / 2.0f : kStep, away);
                aimed = away > 0.0f ? SPlace{l.cx + (goal.x - l.cx) / away * step,
                                             l.cz + (goal.z - l.cz) / away * step}
                                    : goal;
            }
            // The mouse rests on the point until the cursor shows the order
            // wanted (an attack on the target, a move for a step); where it
            // shows another (a tank of the player's own under the mouse, say),
            // on points around it: for an attack a little way off the
            // target's middle, for a step farther on along the way and to
            // either side of it (past the army's front; where the cursor
            // offers an attack on an enemy there, the step attacks it). No
            // click where none shows the order: the next round looks again.
            hand->LookAt(aimed.x, aimed.z);
            const char* wanted = target ? "4, cursor attack" : "2, cursor move";
            std::vector<SPlace> points;
            if (target) {
                for (const SPlace& off :
                     {SPlace{0.0f, 0.0f}, SPlace{1.0f, 0.0f}, SPlace{-1.0f, 0.0f}, SPlace{0.0f, 1.0f},
                      SPlace{0.0f, -1.0f}, SPlace{1.5f, 1.5f}, SPlace{-1.5f, -1.5f}})
                    points.push_back({aimed.x + off.x, aimed.z + off.z});
            } else {
                const float away = Distance(l.cx, l.cz, aimed);
                const float ux = away > 0.0f ? (aimed.x - l.cx) / away : 0.0f,
                            uz = away > 0.0f ? (aimed.z - l.cz) / away : 0.0f;
                for (float further : {0.0f, 3.0f, 6.0f, 9.0f})
                    for (float aside : {0.0f, 3.0f, -3.0f})
                        points.push_back(
                            {aimed.x + ux * further - uz * aside, aimed.z + uz * further + ux * aside});
            }
            std::vector<int> p;
            std::string cursor;
            for (const SPlace& q : points) {
                if (std::hypot(q.x - aimed.x, q.z - aimed.z) > 8.0f) hand->LookAt(q.x, q.z);
                const std::vector<int> at = hand->Pixel(q.x, q.z);
                hand->Move(at[0], at[1]);
                cursor = Test_MouseActionOnceIs(game, wanted, 1.0);
                // A step onto an enemy the cursor offers to attack attacks it.
                if (cursor.rfind(wanted, 0) == 0 || cursor.rfind("4, cursor attack", 0) == 0) {
                    p = at;
                    aimed = q;
                    break;
                }
            }
            if (p.empty()) {
                const std::string none = std::string("no point offered ") + wanted + " near (" +
                                         std::to_string(int(aimed.x)) + ", " + std::to_string(int(aimed.z)) +
                                         "): " + cursor + "\n";
                f.rounds += none;
                std::printf("%s", none.c_str());
                std::fflush(stdout);
                continue;
            }
            hand->RightClick(p[0], p[1]);
            ++f.clicks;
            char round[300];
            std::snprintf(
                round, sizeof round,
                "%.0f s: %s (%.0f, %.0f), %zu seen, army of %zu at (%.0f, %.0f), %zu of %zu together: "
                "%s (the round took %.1f s of game time, %.1f s wall)\n",
                GameTime(),
                target   ? target->name.c_str()
                : gather ? "gather at"
                         : "toward",
                aimed.x, aimed.z, l.seen.size(), l.mine.size(), l.cx, l.cz, l.together, l.near,
                cursor.c_str(), roundGame.Elapsed(),
                std::chrono::duration<double>(Clock::now() - roundWall).count());
            f.rounds += round;
            std::printf("%s", round);
            std::fflush(stdout);
            Test_RunAndDraw(game, speedSteps > 0 ? "" : target ? "srv_GameSpeed(2);" : "srv_GameSpeed(8);");
            // Until the target is seen no more near where it was last seen (it
            // is followed as it moves), or the army has come to the point of its
            // step or sees an enemy it would aim at.
            const std::string name = target ? target->name : "";
            const double patience = (gather ? 6.0 : 8.0) * (speedSteps > 0 ? 1.0 : target ? 2.0 : 8.0);
            SGameWait clicked(*this);
            bool done = false;
            while (!done && clicked.Elapsed() < patience && !clicked.Stopped()) {
                Test_RunAndDraw(game, "");
                const SLook now = look();
                if (!now.radar.Valid()) continue;
                if (target) {
                    const SUnitSeen* still = Test_NearestUnit(now.seen, name.c_str(), aimed.x, aimed.z);
                    done = !Test_Near(still, aimed.x, aimed.z, 5.0f);
                    if (!done) aimed = {still->x, still->z};
                    // What does not fight back is left for what comes to.
                    const SUnitSeen* first = choose(now);
                    done = done || (!armed(*target) && first && armed(*first));
                } else if (gather) {
                    done = now.mine.empty() || !now.Spread() || choose(now) != nullptr;
                } else {
                    done =
                        now.mine.empty() || Distance(now.cx, now.cz, aimed) < 4.0f || choose(now) != nullptr;
                }
            }
        }
        f.over = over();
        return f;
    }
};

}  // namespace skirmish
