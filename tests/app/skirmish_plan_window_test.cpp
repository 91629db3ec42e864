// The README's plan for the easiest level, played in a window as a newcomer
// plays it, with real X events (xdotool) and what a player sees: Skerry
// against the easiest computer player, started from the main menu; the
// headquarters clicked and its constructor's icon clicked; the start's
// factory clicked and its heavy tank icon clicked four times; the
// constructor, once out, clicked and its icons clicked for two power plants
// and a second
// factory, each placed with a click on free ground near the headquarters
// (on its side away from the crystals the harvester works at) and waited
// for until it is ready; both factories clicked and their heavy tank icon
// clicked (eight times each), and again while the army is short of twelve
// more tanks than the start's; the tanks that came gathered in front of
// the base every minute; the army, once they came, selected with boxes and
// sent at the computer's base, kept together, its enemies right-clicked as
// they come in sight (those that fight back first), more heavy tanks queued
// meanwhile, until the end screen names the player the winner. The game
// runs at the Interface options' "High" speed, set in the main menu's
// Options before the skirmish as a player sets it; nothing comes from the
// console but what it reads for its log. It prints the game time, the
// resources and the tanks at each step, each right click of the fight and
// the game time of the win: the README's figures for the plan are these.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/SkirmishPlayer.h"

using namespace skirmish;

namespace {

// The player's resources as the bar shows them (dbg_UnitState's last line).
std::string Resources(CTestProcess& game) {
    return Test_Answer(game, "dbg_UnitState();", "Resources: ");
}

// How many times the text stands in the output.
size_t Lines(const std::string& out, const std::string& text) {
    size_t count = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++count;
    return count;
}

// Whether a unit of the template comes out of the building at (x, z)
// within the seconds of game time: the player sees it stand beside the
// building (while it is made it is inside).
bool ComesOut(CSkirmishPlayer& p, const char* name, float x, float z, double seconds) {
    CSkirmishPlayer::SGameWait wait(p);
    do {
        for (const SUnitSeen& u : Test_EveryUnit(p.game))
            if (u.name == name && u.shown && std::hypot(u.x - x, u.z - z) > 5.0f) return true;
        Test_RunAndDraw(p.game, "");
    } while (wait.Elapsed() < seconds && !wait.Stopped());
    return false;
}

// The player's resources as a number (-1 without an answer).
double Stock(CTestProcess& game) {
    double stock = -1.0;
    std::sscanf(Resources(game).c_str(), "%lf", &stock);
    return stock;
}

// What the player's harvesters brought home in all, as the bar shows it
// (-1 without an answer).
double Harvested(CTestProcess& game) {
    double stock = 0.0, harvested = -1.0;
    std::sscanf(Resources(game).c_str(), "%lf, harvested %lf", &stock, &harvested);
    return harvested;
}

// The harvester clicked and sent to the crystals at (x, z): the mouse
// rests on points of the field until the cursor offers the harvest, and
// right-clicks there. Whether it did.
bool SendHarvester(CSkirmishPlayer& p, float homeX, float homeZ, float x, float z) {
    if (!p.SelectOne("Granite_Harvester", homeX, homeZ)) return false;
    p.hand->LookAt(x, z);
    for (const std::pair<float, float>& off :
         {std::make_pair(0.0f, 0.0f), std::make_pair(1.0f, 0.0f), std::make_pair(-1.0f, 0.0f),
          std::make_pair(0.0f, 1.0f), std::make_pair(0.0f, -1.0f)}) {
        const std::vector<int> at = p.hand->Pixel(x + off.first, z + off.second);
        p.hand->Move(at[0], at[1]);
        if (Test_MouseActionOnceIs(p.game, "5, cursor harvest", 1.0).rfind("5, cursor harvest", 0) == 0) {
            p.hand->RightClick(at[0], at[1]);
            Test_RunAndDraw(p.game, "");
            return true;
        }
    }
    return false;
}

// A click on the build icon until the resources the bar shows go down (the
// product is paid for while it is made), three clicks at most: whether
// they did.
bool ClickUntilPaid(CSkirmishPlayer& p, const std::vector<int>& icon) {
    for (int click = 0; click < 3; ++click) {
        const double before = Stock(p.game);
        p.hand->Press(icon[0], icon[1]);
        // The headquarters' income and the power's upkeep move the stock
        // by a few units a second; a product takes 20 a second at least:
        // four seconds of game time tell.
        CSkirmishPlayer::SGameWait wait(p);
        while (wait.Elapsed() < 4.0 && !wait.Stopped()) {
            Test_RunAndDraw(p.game, "");
            if (Stock(p.game) < before - 30.0) return true;
        }
    }
    return false;
}

}  // namespace

TEST(SkirmishPlan, TheReadmesPlanBeatsTheEasiestComputerOnSkerry) {
    if (!Test_OnPath("Xvfb") || !Test_OnPath("xdotool") || !Test_OnPath("import"))
        GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick";
    const auto began = Clock::now();
    CSkirmishPlayer p;
    p.speedSteps = 1;  // "High"
    ASSERT_EQ(p.Start(), "");
    CTestProcess& game = p.game;
    std::string log;
    auto note = [&](const std::string& what) {
        char line[300];
        std::snprintf(line, sizeof line,
                      "%.1f s game time, %.0f s wall: %s (resources %s; %zu tanks; %zu kB read)\n",
                      p.GameTime(), std::chrono::duration<double>(Clock::now() - began).count(), what.c_str(),
                      Resources(game).c_str(), p.Army().size(), game.OutputSize() / 1024);
        log += line;
        std::printf("%s", line);
        std::fflush(stdout);
    };
    note("the game runs");
    const SUnitSeen* home = Test_NearestUnit(p.start, "Granite_Headquarters", 0.0f, 0.0f);
    ASSERT_TRUE(home);
    const SUnitSeen hq = *home;

    // The headquarters clicked, its constructor's icon clicked.
    ASSERT_TRUE(p.SelectOne("Granite_Headquarters", hq.x, hq.z)) << game.Output();
    std::vector<int> icon = p.Icon("Constructor (");
    ASSERT_FALSE(icon.empty()) << game.Output();
    ASSERT_TRUE(ClickUntilPaid(p, icon)) << game.Output();
    ASSERT_TRUE(ComesOut(p, "Granite_Constructor", hq.x, hq.z, 120.0)) << game.Output();
    note("the constructor is out");
    // The start's factory clicked and its heavy tank icon clicked four
    // times: it makes tanks while the base rises, and they stand by it when
    // the computer's first group comes (after about three minutes).
    const SUnitSeen* startFactory = Test_NearestUnit(p.start, "Granite_Factory", hq.x, hq.z);
    ASSERT_TRUE(startFactory);
    ASSERT_TRUE(p.SelectOne("Granite_Factory", startFactory->x, startFactory->z)) << game.Output();
    icon = p.Icon("Heavy Tank (");
    ASSERT_FALSE(icon.empty()) << game.Output();
    for (int i = 0; i < 4; ++i) p.hand->Press(icon[0], icon[1]);

    // Its buildings, one after another: the constructor clicked, the
    // building's icon, then a click on ground near the headquarters where
    // the cursor offers the building (places on the side of the headquarters away from the crystals the
    // harvester works at, apart, so that the ways between the buildings and the harvester's way stay open);
    // until the building stands there and its health is full.
    const std::vector<SUnitSeen> working = Test_EveryUnit(game);
    const SUnitSeen* harvester = Test_NearestUnit(working, "Granite_Harvester", hq.x, hq.z);
    ASSERT_TRUE(harvester);
    std::vector<std::pair<float, float>> places = Test_BasePlaces(hq.x, hq.z, harvester->x, harvester->z);
    struct SBuilding {
        const char* name;
        const char* tip;
        const char* shown;
        float full;  // its power when whole
    };
    for (const SBuilding& b : {SBuilding{"Granite_PowerPlant", "Power Plant (", "Power Plant", 1200.0f},
                               SBuilding{"Granite_PowerPlant", "Power Plant (", "Power Plant", 1200.0f},
                               SBuilding{"Granite_Factory", "Factory (", "Factory", 2000.0f}}) {
        // Built again where an attack destroyed the site before it rose,
        // twice at most.
        bool whole = false;
        for (int build = 0; build < 3 && !whole; ++build) {
            bool placed = false;
            float sx = 0.0f, sz = 0.0f;
            for (int attempt = 0; attempt < 8 && !placed; ++attempt) {
                ASSERT_TRUE(p.SelectOne("Granite_Constructor", hq.x, hq.z)) << game.Output();
                icon = p.Icon(b.tip);
                ASSERT_FALSE(icon.empty()) << b.tip << game.Output();
                p.hand->Press(icon[0], icon[1]);
                // The footprint moved over the places until the cursor offers
                // the building there ("Cannot build here" elsewhere).
                std::vector<int> at;
                for (const std::pair<float, float>& place : places) {
                    p.hand->LookAt(place.first, place.second);
                    at = p.hand->Pixel(place.first, place.second);
                    p.hand->Move(at[0], at[1]);
                    if (Test_MouseActionOnceIs(game, "8, cursor", 1.0).find("tooltip \"Build ") !=
                        std::string::npos) {
                        sx = place.first, sz = place.second;
                        break;
                    }
                    at.clear();
                }
                if (at.empty()) {  // the icon's click missed, or no place is free
                    note(std::string(b.shown) + " offered nowhere");
                    continue;
                }
                p.hand->Press(at[0], at[1]);
                // Given up where the constructor says it cannot reach the site
                // (another place is tried).
                const size_t unreached = Lines(game.Output(), "Cannot reach the building site");
                // The constructor drives there first: up to half a minute of
                // game time.
                const double clicked = p.GameTime();
                while (p.GameTime() - clicked < 30.0 && !placed &&
                       Lines(game.Output(), "Cannot reach the building site") == unreached) {
                    Test_RunAndDraw(game, "");
                    const std::vector<SUnitSeen> now = Test_EveryUnit(game);
                    placed = Test_Near(Test_NearestUnit(now, b.name, sx, sz), sx, sz, 5.0f);
                }
                if (!placed) places.erase(std::find(places.begin(), places.end(), std::make_pair(sx, sz)));
                if (!placed) {
                    const std::vector<SUnitSeen> now = Test_EveryUnit(game);
                    const SUnitSeen* by = Test_NearestUnit(now, "Granite_Constructor", sx, sz);
                    note(std::string(b.shown) + " not placed at " + std::to_string(int(sx)) + ", " +
                         std::to_string(int(sz)) +
                         (by ? ", the constructor at " + std::to_string(int(by->x)) + ", " +
                                   std::to_string(int(by->z))
                             : std::string()) +
                         (Lines(game.Output(), "Cannot reach the building site") > unreached
                              ? ": it cannot reach the site"
                              : ""));
                }
            }
            ASSERT_TRUE(placed) << b.name << " found no place\n" << log << game.Output();
            note(std::string(b.shown) + " placed at " + std::to_string(int(sx)) + ", " +
                 std::to_string(int(sz)));
            // Whole once its health bar is full, within four minutes of game
            // time; gone when the site is seen no more for three seconds.
            const double begun = p.GameTime();
            double seen = begun;
            for (double now = begun; now - begun < 240.0 && !whole && now - seen < 3.0; now = p.GameTime()) {
                Test_RunAndDraw(game, "");
                const std::vector<SUnitSeen> units = Test_EveryUnit(game);
                const SUnitSeen* site = Test_NearestUnit(units, b.name, sx, sz);
                whole = Test_Near(site, sx, sz, 5.0f) && site->power >= b.full;
                if (Test_Near(site, sx, sz, 5.0f)) seen = now;
            }
            if (!whole) note(std::string(b.shown) + " gone before it rose");
        }
        ASSERT_TRUE(whole) << b.name << " did not rise\n" << log << game.Output();
        note(std::string(b.shown) + " ready");
    }

    // Both factories make heavy tanks (the icon clicked eight times each:
    // more than the stock pays for at once, so that they go on making them
    // as the harvest comes in),
    // and again (twice each) while the army is short of eight more tanks
    // than the start's and none came for a while (an early attack took
    // some): the player keeps them making heavy tanks.
    // While the tanks are made and the army fights, the factories' queues
    // take what the stock gains, and the
    // harvester, once its field by the base is empty (what it brought home
    // stood still for a minute of game time), is sent to the crystals the
    // player sees in the island's middle.
    double harvested = Harvested(game), harvestedAt = p.GameTime();
    bool sent = false;
    auto aside = [&] {
        if (sent) return;
        const double now = p.GameTime(), h = Harvested(game);
        if (h > harvested || now - harvestedAt < 60.0) {
            if (h > harvested) harvested = h, harvestedAt = now;
            return;
        }
        sent = SendHarvester(p, hq.x, hq.z, 4.0f, -5.0f);
        harvestedAt = now;
        note(sent ? "the harvester is sent to the middle's crystals" : "the harvester could not be sent");
    };
    std::vector<SUnitSeen> factories;
    for (const SUnitSeen& u : Test_EveryUnit(game))
        if (u.name == "Granite_Factory") factories.push_back(u);
    ASSERT_EQ(factories.size(), 2u);
    const size_t tanks = size_t(std::count_if(p.start.begin(), p.start.end(), Tank)) + 12;
    const SPlace rally{hq.x + 12.0f * std::cos(std::atan2(-hq.z, -hq.x)),
                       hq.z + 12.0f * std::sin(std::atan2(-hq.z, -hq.x))};
    size_t made = 0;
    for (int round = 0; round < 4 && made < tanks; ++round) {
        for (const SUnitSeen& f : factories) {
            ASSERT_TRUE(p.SelectOne("Granite_Factory", f.x, f.z)) << game.Output();
            icon = p.Icon("Heavy Tank (");
            ASSERT_FALSE(icon.empty()) << game.Output();
            for (int i = 0; i < (round == 0 ? 8 : 2); ++i) p.hand->Press(icon[0], icon[1]);
        }
        // The tanks that came are gathered in front of the base, toward the
        // island's middle, every minute of game time: out of the factories'
        // and the harvester's ways, together when the computer attacks.
        size_t most = 0;
        for (int gathered = 0; gathered < 4 && most < tanks; ++gathered) {
            const size_t came = p.WaitForTanks(tanks, 60.0, 60.0);
            p.MoveArmyTo(rally.x, rally.z);
            aside();
            if (came <= most && gathered > 0) break;  // none came: the stock ran short
            most = std::max(most, came);
        }
        made = std::max(made, most);
        if (made < tanks) note(std::to_string(made) + " tanks, more queued");
    }
    note(std::to_string(made) + " tanks");
    ASSERT_GE(made + 3, tanks) << "the factories' tanks did not come\n" << log << game.Output();

    // The army selected in the groups it stands in and sent at the
    // computer's base.
    // (Boxed again while the boxes took less than four in five of it: the
    // tanks stand spread over the base after its defence.)
    size_t selected = 0, army = made;
    for (int box = 0; box < 4 && selected * 5 < army * 4; ++box) {
        selected = p.SelectArmy();
        army = p.Army().size();
    }
    EXPECT_GE(selected * 5, army * 4) << "of " << army;
    // While the army fights, the player keeps the factories making heavy
    // tanks: every minute and a half of game time, two more at each while
    // the stock pays for them (the factories' queues may have run dry);
    // they join the army, which its next orders take along.
    double queued = p.GameTime();
    auto meanwhile = [&] {
        aside();
        const double now = p.GameTime();
        if (now - queued < 90.0) return;
        queued = now;
        if (Stock(game) < 1200.0) return;
        for (const SUnitSeen& f : factories) {
            if (!p.SelectOne("Granite_Factory", f.x, f.z, 3)) continue;
            icon = p.Icon("Heavy Tank (");
            for (int i = 0; i < 2 && !icon.empty(); ++i) p.hand->Press(icon[0], icon[1]);
        }
        note("two more heavy tanks queued at each factory");
    };
    const CSkirmishPlayer::SFight fight = p.Fight(900.0, meanwhile);
    ASSERT_EQ(fight.failure, "") << log;
    note(fight.over ? "the game is over" : "the fight's time is out");

    const std::string end = Test_ScreenTexts(game);
    ASSERT_TRUE(fight.over) << log << fight.clicks << " right clicks:\n" << fight.rounds << game.Output();
    EXPECT_EQ(ResultOf(end, "Player"), "Victory") << log << fight.rounds << end;
    EXPECT_EQ(ResultOf(end, "Computer 2"), "Defeat") << end;
    std::printf("%s%sWon with %d right clicks\n", fight.rounds.c_str(), log.c_str(), fight.clicks);
    game.Write("Quit();\n");
    EXPECT_EQ(game.Wait(30), 0);
}
