// The README's plan for the easiest level, played in a window as a newcomer
// plays it, with real X events (xdotool) and what a player sees: Skerry
// against the easiest computer player, started from the main menu; the
// headquarters clicked and its constructor's icon clicked; the constructor,
// once out, clicked and its icons clicked for two power plants and a second
// factory, each placed with a click where the build cursor offers it among
// places a newcomer tries (anywhere on the headquarters' side away from the
// crystals the harvester works at, in an order a seed draws) and waited
// for until it is ready; both factories clicked and their heavy tank icon
// clicked (eight times each), and again while the army is short of twelve
// more tanks than the start's; the tanks that came gathered in front of
// the base every minute or so; the newcomer looks about for a while before
// each step, as long as the seed draws (TESSARAK_PLAN_SEED, 1 unless set);
// the army, once they came, selected with boxes and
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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/SkirmishPlayer.h"

using namespace skirmish;

namespace {

// The seed of the newcomer's places and pace (TESSARAK_PLAN_SEED, else 1).
uint32_t PlanSeed() {
    const char* text = std::getenv("TESSARAK_PLAN_SEED");
    return text ? uint32_t(std::strtoul(text, nullptr, 10)) : 1u;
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
                      p.Resources().c_str(), p.Army().size(), game.OutputSize() / 1024);
        log += line;
        std::printf("%s", line);
        std::fflush(stdout);
    };
    note("the game runs");
    const SUnitSeen* home = Test_NearestUnit(p.start, "Granite_Headquarters", 0.0f, 0.0f);
    ASSERT_TRUE(home);
    const SUnitSeen hq = *home;

    // The newcomer's places and pace: where it tries the buildings and how
    // long it looks about before each step, by the seed.
    const uint32_t seed = PlanSeed();
    STestSeeded pace(seed);
    auto dawdle = [&] {
        const double wanted = pace.In(0.0, 12.0);
        CSkirmishPlayer::SGameWait wait(p);
        while (wait.Elapsed() < wanted && !wait.Stopped()) Test_RunAndDraw(game, "");
    };
    note("seed " + std::to_string(seed));

    // The headquarters clicked, its constructor's icon clicked.
    ASSERT_TRUE(p.SelectOne("Granite_Headquarters", hq.x, hq.z)) << game.Output();
    std::vector<int> icon = p.Icon("Constructor (");
    ASSERT_FALSE(icon.empty()) << game.Output();
    ASSERT_TRUE(p.ClickUntilPaid(icon)) << game.Output();
    ASSERT_TRUE(p.ComesOut("Granite_Constructor", hq.x, hq.z, 120.0)) << game.Output();
    note("the constructor is out");

    // Its buildings, one after another, each where the cursor offers it
    // among the places a newcomer tries on the headquarters' side away from
    // the crystals the harvester works at (PutUp), until it stands there and
    // its health is full.
    const std::vector<SUnitSeen> working = Test_EveryUnit(game);
    const SUnitSeen* harvester = Test_NearestUnit(working, "Granite_Harvester", hq.x, hq.z);
    ASSERT_TRUE(harvester);
    std::vector<SPlace> places = BasePlaces(seed, hq.x, hq.z, harvester->x, harvester->z);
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
            dawdle();
            SPlace site;
            ASSERT_TRUE(p.PutUp(b.name, b.tip, hq.x, hq.z, places, &site, &log))
                << b.name << " found no place\n"
                << log << game.Output();
            note(std::string(b.shown) + " placed at " + std::to_string(int(site.x)) + ", " +
                 std::to_string(int(site.z)));
            // Whole once its health bar is full, within four minutes of game
            // time; gone when the site is seen no more for three seconds.
            const double begun = p.GameTime();
            double seen = begun;
            for (double now = begun; now - begun < 240.0 && !whole && now - seen < 3.0; now = p.GameTime()) {
                Test_RunAndDraw(game, "");
                const std::vector<SUnitSeen> units = Test_EveryUnit(game);
                const SUnitSeen* at = Test_NearestUnit(units, b.name, site.x, site.z);
                whole = Test_Near(at, site.x, site.z, 5.0f) && at->power >= b.full;
                if (Test_Near(at, site.x, site.z, 5.0f)) seen = now;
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
    double harvested = p.Harvested(), harvestedAt = p.GameTime();
    bool sent = false;
    auto aside = [&] {
        if (sent) return;
        const double now = p.GameTime(), h = p.Harvested();
        if (h > harvested || now - harvestedAt < 60.0) {
            if (h > harvested) harvested = h, harvestedAt = now;
            return;
        }
        sent = p.SendHarvester(hq.x, hq.z, 4.0f, -5.0f);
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
            const double look = pace.In(40.0, 80.0);  // the newcomer's pace
            const size_t came = p.WaitForTanks(tanks, look, look);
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
    size_t army = made;
    const size_t selected = p.SelectMostOfArmy(4, army);
    note(std::to_string(selected) + " of the army's " + std::to_string(army) + " tanks selected");
    EXPECT_GE(selected * 5, army * 4) << "of " << army << p.ArmyWhereabouts();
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
        if (p.Stock() < 1200.0) return;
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
