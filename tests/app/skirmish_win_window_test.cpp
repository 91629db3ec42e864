// A new player's whole skirmish in a window, played with real X events
// (xdotool): from the main menu through the skirmish set-up's buttons to a
// game on Skerry against the easiest computer player; the factory clicked
// and its build icon clicked for heavy tanks; the army selected with boxes
// (the later ones with Shift held, adding to the selection); the
// computer's units and buildings that the player sees right-clicked one
// after another until the computer has nothing left; and the end screen
// names the player the winner and the computer the loser. The game runs
// faster (srv_GameSpeed, back to normal while the mouse works); nothing
// else comes from the console: the player has the start's stock and units
// alone, and every order that wins is a click or a drag.
//
// The test knows what a player knows. The player's own units are read from
// the game (the points clicked are their places, projected through the
// camera the test sets). Of the computer's, only those the radar shows: the
// HUD's radar draws the units the player sees as squares of their owner's
// colour, which the set-up screen's colour squares tell, and a unit of the
// game's list counts as seen only where the radar's screenshot has such a
// square. The computer's base is at the map's other start position (read
// from the map's file, as the set-up knows it). With nothing in sight the
// army moves a short way at a time toward the enemies the radar shows
// farther off, else the enemy buildings it last saw, else that start
// position, else around the island. Each right click waits for the cursor
// to show the order wanted (dbg_MouseAction reads the cursor and its
// tooltip). Its waits for the game count the game's own time (the game
// time it reports), not the wall clock's: on a loaded computer the game runs
// slower and the test waits as much longer; only a game whose time stands
// still ends a wait early. Without Xvfb, xdotool or ImageMagick the test is
// skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/SkirmishPlayer.h"

using namespace skirmish;

TEST(SkirmishWin, ANewPlayerBeatsTheEasiestComputerOnSkerryWithTheMouse) {
    if (!Test_OnPath("Xvfb") || !Test_OnPath("xdotool") || !Test_OnPath("import"))
        GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick";
    const auto began = Clock::now();
    CSkirmishPlayer p;
    const std::string why = p.Start();
    ASSERT_EQ(why, "");
    Test_RunAndDraw(p.game, "srv_GameSpeed(8);");

    // The factory clicked, then its second build icon (the heavy tank) ten
    // times: the start's stock pays for eight, the harvester's loads for
    // the rest (a product is paid for while it is built).
    const SUnitSeen* factory = Test_NearestUnit(p.start, "Granite_Factory", 0.0f, 0.0f);
    ASSERT_TRUE(factory);
    ASSERT_TRUE(p.SelectOne("Granite_Factory", factory->x, factory->z));
    p.hand->Move(150, 100);
    ASSERT_TRUE(BuildIcons(Test_ShotUntil(p.x, p.window, BuildIcons, 30.0))) << p.game.Output();
    // Each click held over a drawn frame: the game reads the button once a
    // frame, and a loaded computer draws few, so that quick clicks between
    // two frames would pass unseen.
    for (int i = 0; i < 10; ++i) p.hand->Press(446, 406);
    const size_t tanks = size_t(std::count_if(p.start.begin(), p.start.end(), Tank)) + 10;
    // The army sets out once the last has come, or none came for a while:
    // two minutes of the game's time (15 s at its eight times speed), 16
    // minutes in all. The waits count the game's own time, so that a loaded
    // computer, which runs the game slower, waits as much longer.
    const size_t made = p.WaitForTanks(tanks, 960.0, 120.0);
    ASSERT_GE(made + 3, tanks) << "the factory's tanks did not come";

    // The army selected, the game at normal speed, and sent at the
    // computer's base.
    Test_RunAndDraw(p.game, "srv_GameSpeed(1);");
    // Of the tanks there (the computer may attack meanwhile): a tank that
    // drove on while the boxes were drawn is boxed at a later try.
    size_t there = 0;
    const size_t selected = p.SelectMostOfArmy(3, there);
    EXPECT_GE(selected * 5, there * 4) << "of " << there << " (" << made << " made)" << p.ArmyWhereabouts();
    const CSkirmishPlayer::SFight fight = p.Fight(2400.0);
    ASSERT_EQ(fight.failure, "");

    // The end screen: the player won, the computer lost.
    const std::string end = Test_ScreenTexts(p.game);
    ASSERT_TRUE(fight.over) << fight.clicks << " right clicks:\n" << fight.rounds << p.game.Output();
    EXPECT_EQ(ResultOf(end, "Player"), "Victory") << end;
    EXPECT_EQ(ResultOf(end, "Computer 2"), "Defeat") << end;
    std::printf("%sWon with %d right clicks, %.1f s after the start\n", fight.rounds.c_str(), fight.clicks,
                std::chrono::duration<double>(Clock::now() - began).count());
    p.game.Write("Quit();\n");
    EXPECT_EQ(p.game.Wait(30), 0);
}
