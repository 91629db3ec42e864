// The game played from its scripts, without anyone at the window: the
// shipped start-up script's skirmish on the small demo map, and a start that
// cannot find its map. The game takes console commands on its standard input
// (a scripted order, the read-out of the units) and prints what it did.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/GameRun.h"
#include "tests/support/Installation.h"
#include "tests/support/Process.h"
#include "tests/support/ScreenLayout.h"
#include "tests/support/TempDir.h"

namespace {

// The local player's resources and what its harvesters unloaded, as
// dbg_UnitState prints them last; -1 when the game gave no answer.
float Harvested(CTestProcess& game) {
    float resources = 0.0f, harvested = -1.0f;
    std::sscanf(Test_Answer(game, "dbg_UnitState();", "Resources: ").c_str(), "%f, harvested %f", &resources,
                &harvested);
    return harvested;
}

// The rate the frame statistics print last for the line's start ("Frames per
// second" or "Interface frames per second"), or -1.
double LastRate(const std::string& out, const std::string& start) {
    size_t at = out.rfind(start);
    double rate = -1.0;
    if (at != std::string::npos) std::sscanf(out.c_str() + at + start.size(), " %lf", &rate);
    return rate;
}

// Two calls of the frame statistics some seconds apart: the second prints
// the rates over that time.
std::string FrameStatsOver(CTestProcess& game, int seconds) {
    game.Write("dbg_FrameStats();\n");
    EXPECT_TRUE(game.WaitForOutput("Interface frames per second", 20)) << game.Output();
    // The first call's time is the game's own so far, not the machine's.
    double first = -1.0;
    const std::string out = game.Output();
    const size_t at = out.find(" over ", out.find("Frames per second"));
    if (at != std::string::npos) std::sscanf(out.c_str() + at, " over %lf s", &first);
    EXPECT_GE(first, 0.0);
    EXPECT_LT(first, 600.0) << out;
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    size_t before = game.Output().size();
    game.Write("dbg_FrameStats();\n");
    for (int i = 0; i < 200 && game.Output().find("Interface frames per second", before) == std::string::npos;
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return game.Output().substr(before);
}

}  // namespace

// A player's own start-up script starts a skirmish on Skerry, as the README
// tells: its map and the race's start units are there (the headquarters on
// the start position, the depot, the factory and the harvester around it),
// the harvester sets to work at the crystals by it and unloads at the depot,
// and a scripted order moves a tank.
TEST(Play, TheStartScriptsSkirmishTakesAScriptedOrder) {
    CTempDir dir;
    if (!Test_CopyInstallation(dir)) FAIL() << "the game program is not built";
    ASSERT_TRUE(Test_WriteSkirmishStart(dir));
    CTestProcess game;
    ASSERT_TRUE(Test_StartGame(game, dir));
    std::vector<SUnitSeen> units = Test_UnitsOnceRunning(game, 30.0);
    ASSERT_EQ(units.size(), 7u) << game.Output();
    // The start unit at the first start position, the race's further start
    // units by it, the map's three tanks of the first player.
    EXPECT_TRUE(Test_Near(Test_NearestUnit(units, "Granite_Headquarters", -30, -30), -30, -30))
        << game.Output();
    for (const char* name : {"Granite_Depot", "Granite_Factory", "Granite_Harvester"})
        EXPECT_TRUE(Test_Near(Test_NearestUnit(units, name, -30, -30), -30, -30, 20.0f)) << name << "\n"
                                                                                         << game.Output();
    // The economy runs from the first minute: loads come home to the depot.
    float harvested = 0.0f;
    Test_WaitInGameTime(game, 90.0, [&] { return (harvested = Harvested(game)) >= 150.0f; });
    EXPECT_GE(harvested, 150.0f) << game.Output();
    for (auto at :
         {std::make_pair(-20.0f, -22.0f), std::make_pair(-24.0f, -18.0f), std::make_pair(-16.0f, -18.0f)})
        EXPECT_TRUE(
            Test_Near(Test_NearestUnit(units, "Granite_LightTank", at.first, at.second), at.first, at.second))
            << at.first << ", " << at.second << "\n"
            << game.Output();
    // The map loaded whole, nothing went wrong on the way.
    const std::string out = game.Output();
    for (const char* fault : {"Error", "not found"})
        EXPECT_EQ(out.find(fault), std::string::npos) << fault << "\n" << out;

    // A map script's order: the tank of map id 11 drives to the point.
    game.Write("AddMoveOrder(11, -8, 0, -22, 0);\n");
    EXPECT_TRUE(Test_WaitForUnitAt(game, "Granite_LightTank", -8.0f, -22.0f, 2.5f, 15.0)) << game.Output();
    units = Test_ReadUnits(game);
    EXPECT_TRUE(Test_Near(Test_NearestUnit(units, "Granite_LightTank", -24, -18), -24, -18, 1.0f));

    // A map that is not there is refused, and the game goes on as it was.
    game.Write("Map(\"Nowhere\");\n");
    EXPECT_TRUE(
        game.WaitForOutput("There is no map Nowhere (Maps\\Nowhere\\MapData.box); the map stays Skerry", 10))
        << game.Output();
    EXPECT_EQ(Test_ReadUnits(game).size(), units.size());
    // A line longer than a command line holds is said to be so, not cut
    // into something else; a long one within it runs.
    game.Write("echo(\"" + std::string(20000, 'x') + "\");\n");
    // (the console keeps the first 4,096 characters of a line it shows)
    EXPECT_TRUE(game.WaitForOutput(std::string(4096, 'x'), 10)) << game.Output().substr(0, 2000);
    game.Write("echo(\"" + std::string(70000, 'y') + "\");\n");
    EXPECT_TRUE(game.WaitForOutput(
        "A line of 70009 characters is longer than the 65536 a command line holds; it is not run", 10));
    EXPECT_EQ(game.Output().find("Missing closing"), std::string::npos);
    game.Write("Quit();\n");
    EXPECT_EQ(game.Wait(30), 0) << game.Output();
}

// A game never starts on a map that cannot be read: with no map chosen (the
// chosen map's box cut short: the Map command refused it), or a chosen map
// whose box was cut after it was chosen, the start is refused with its line
// and the set-up stays; a map that reads then starts as ever.
TEST(Play, AStartOnAMapThatCannotBeReadIsRefused) {
    CTempDir dir;
    if (!Test_CopyInstallation(dir)) FAIL() << "the game program is not built";
    const std::string skerry = dir.Read("Tessarak/Maps/Skerry/MapData.box");
    const std::string fourWinds = dir.Read("Tessarak/Maps/FourWinds/MapData.box");
    ASSERT_GT(skerry.size(), 2275u);
    ASSERT_GT(fourWinds.size(), 2275u);
    ASSERT_TRUE(dir.Write("Tessarak/Maps/Skerry/MapData.box", skerry.substr(0, 2275)));
    dir.Write("Tessarak/Scripts/Autoexec.cfg",
              "GameMode(GM_Skirmish);\nStartLocalServer();\nMap(\"Skerry\");\nAI_AddCommander();\nAI_Active("
              "0);\nStartGame();\necho(\"first start asked\");\n");
    CTestProcess game;
    ASSERT_TRUE(Test_StartGame(game, dir));
    ASSERT_TRUE(game.WaitForOutput("first start asked", 60)) << game.Output();
    EXPECT_NE(
        game.Output().find("There is no map Skerry (Maps\\Skerry\\MapData.box); the map stays unchosen"),
        std::string::npos)
        << game.Output();
    EXPECT_NE(game.Output().find("No map is chosen; the game does not start"), std::string::npos)
        << game.Output();

    // A map chosen while it read, its box cut before the start.
    game.Write("Map(\"FourWinds\");\necho(\"FourWinds chosen\");\n");
    ASSERT_TRUE(game.WaitForOutput("FourWinds chosen", 30)) << game.Output();
    ASSERT_TRUE(dir.Write("Tessarak/Maps/FourWinds/MapData.box", fourWinds.substr(0, 2275)));
    game.Write("StartGame();\necho(\"second start asked\");\n");
    ASSERT_TRUE(game.WaitForOutput("second start asked", 30)) << game.Output();
    EXPECT_NE(game.Output().find("The map FourWinds cannot be read (Maps\\FourWinds\\MapData.box); the game "
                                 "does not start"),
              std::string::npos)
        << game.Output();
    // Neither start began: no game script ran, no map load was tried.
    for (const char* never : {"Starting a skirmish", "Error loading map:", "Initializing Game"})
        EXPECT_EQ(game.Output().find(never), std::string::npos) << never << "\n" << game.Output();

    // The set-up is there as it was: with the box whole again (the set-up's
    // description may have read it while it was cut), the start goes; asked
    // again while no game is seen running, as a player clicks again.
    ASSERT_TRUE(dir.Write("Tessarak/Maps/FourWinds/MapData.box", fourWinds));
    bool running = false;
    for (int tries = 0; tries < 5 && !running; ++tries) {
        game.Write("StartGame();\n");
        running = !Test_UnitsOnceRunning(game, 30.0).empty();
    }
    EXPECT_TRUE(running) << game.Output();
    EXPECT_NE(game.Output().find("Starting a skirmish"), std::string::npos) << game.Output();
    game.Write("Quit();\n");
    EXPECT_EQ(game.Wait(30), 0) << game.Output();
}

// The player's name and colour are the player's from one start to the next,
// also when the start-up script starts a skirmish at once (its session used
// to drop the settings' requests and save "Player" and a colour of the
// server's list over them).
TEST(Play, NameAndColourAreKeptFromRunToRun) {
    CTempDir dir;
    if (!Test_CopyInstallation(dir)) FAIL() << "the game program is not built";
    ASSERT_TRUE(Test_WriteSkirmishStart(dir));
    // Asks until the answer begins with what is wanted: the rest of the
    // answer's line, or "(never)".
    auto ask = [](CTestProcess& game, const char* command, const std::string& said, const std::string& want) {
        for (int i = 0; i < 40; ++i) {
            const std::string answer = Test_Answer(game, command, said);
            if (answer.compare(0, want.size(), want) == 0) return answer;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return std::string("(never)");
    };
    std::string colour;
    {
        CTestProcess game;
        ASSERT_TRUE(Test_StartGame(game, dir));
        ASSERT_FALSE(Test_UnitsOnceRunning(game, 60.0).empty()) << game.Output();
        game.Write("Name(\"Ann\");\n");
        ASSERT_EQ(ask(game, "Name();", "You are called ", "Ann"), "Ann") << game.Output();
        colour = ask(game, "Color();", "Your color is ", "R ");
        ASSERT_NE(colour, "(never)") << game.Output();
        game.Write("Quit();\n");
        ASSERT_EQ(game.Wait(30), 0) << game.Output();
    }
    {
        CTestProcess game;
        ASSERT_TRUE(Test_StartGame(game, dir));
        ASSERT_FALSE(Test_UnitsOnceRunning(game, 60.0).empty()) << game.Output();
        EXPECT_EQ(ask(game, "Name();", "You are called ", "Ann"), "Ann") << game.Output();
        // The colour of the first run, not another of the list.
        EXPECT_EQ(ask(game, "Color();", "Your color is ", colour), colour) << game.Output();
        game.Write("Color(200, 100, 0);\nQuit();\n");
        ASSERT_EQ(game.Wait(30), 0) << game.Output();
    }
    CTestProcess game;
    ASSERT_TRUE(Test_StartGame(game, dir));
    ASSERT_FALSE(Test_UnitsOnceRunning(game, 60.0).empty()) << game.Output();
    const std::string chosen = "R 200.000000 G 100.000000 B 0.000000";
    EXPECT_EQ(ask(game, "Color();", "Your color is ", chosen), chosen) << game.Output();
    EXPECT_EQ(ask(game, "Name();", "You are called ", "Ann"), "Ann") << game.Output();
    // The server's next colour, asked for, becomes the player's.
    game.Write("NextColor();\n");
    std::string next;
    for (int i = 0; i < 100 && (next.empty() || next == chosen); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        next = Test_Answer(game, "Color();", "Your color is ");
    }
    ASSERT_NE(next, chosen) << game.Output();
    game.Write("Quit();\n");
    EXPECT_EQ(game.Wait(30), 0) << game.Output();
    CTestProcess again;
    ASSERT_TRUE(Test_StartGame(again, dir));
    ASSERT_FALSE(Test_UnitsOnceRunning(again, 60.0).empty()) << again.Output();
    EXPECT_EQ(ask(again, "Color();", "Your color is ", next), next) << again.Output();
    again.Write("Quit();\n");
    EXPECT_EQ(again.Wait(30), 0) << again.Output();
}

// Left alone, the game does no more than it needs: a lobby nobody touches
// and a running game alike draw at most ge_MaxFPS frames a second (here 20;
// the lobby fewer when it can), neither spins to draw the same picture again
// and again. (That they draw at all is what is asked of the lower side: a
// loaded machine draws fewer.)
TEST(Play, AGameLeftAloneDoesNotSpin) {
    CTempDir dir;
    if (!Test_CopyInstallation(dir)) FAIL() << "the game program is not built";
    ASSERT_TRUE(dir.Write("Tessarak/Scripts/Autoexec.cfg",
                          "ge_MaxFPS(20);\nGameMode(GM_Multi);\nStartServer(0);\n"
                          "Map(\"Skerry\");\necho(\"lobby ready\");\n"));
    CTestProcess game;
    ASSERT_TRUE(Test_StartGame(game, dir));
    ASSERT_TRUE(game.WaitForOutput("lobby ready", 60)) << game.Output();
    std::string stats = FrameStatsOver(game, 3);
    double lobby = LastRate(stats, "Interface frames per second");
    EXPECT_GT(lobby, 0.0) << stats;
    EXPECT_LT(lobby, 23.0) << stats;

    game.Write(
        "GameMode(GM_Skirmish); StartLocalServer(); Map(\"Skerry\"); AI_AddCommander(); AI_Active(0); "
        "StartGame();\n");
    ASSERT_FALSE(Test_UnitsOnceRunning(game, 30.0).empty()) << game.Output();
    stats = FrameStatsOver(game, 3);
    double running = LastRate(stats, "Frames per second");
    EXPECT_GT(running, 0.0) << stats;
    EXPECT_LT(running, 23.0) << stats;
    game.Write("Quit();\n");
    EXPECT_EQ(game.Wait(30), 0) << game.Output();
}

// dbg_UnitState reads the player's stock as the resource panel shows it:
// a stock a production took a little below 0 (here taken far below by a
// cheat) reads 0, never a negative the HUD does not show.
TEST(Play, TheUnitReadoutGivesTheStockAsTheResourcePanelShowsIt) {
    CTempDir dir;
    if (!Test_CopyInstallation(dir)) FAIL() << "the game program is not built";
    // Cheats are a setting of the server, given before it starts.
    ASSERT_TRUE(Test_WriteSkirmishStart(dir, "Cheats(1);\n"));
    CTestProcess game;
    ASSERT_TRUE(Test_StartGame(game, dir));
    ASSERT_FALSE(Test_UnitsOnceRunning(game, 60.0).empty()) << game.Output();
    std::string stock = Test_Answer(game, "dbg_UnitState();", "Resources: ");
    ASSERT_GT(std::atoi(stock.c_str()), 1000) << game.Output();
    // The local player is the game's first.
    game.Write("AI_Resources(1, -50000);\n");
    for (int i = 0; i < 100 && std::atoi(stock.c_str()) > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stock = Test_Answer(game, "dbg_UnitState();", "Resources: ");
    }
    EXPECT_EQ(stock.substr(0, stock.find(',')), "0") << game.Output();
    game.Write("Quit();\n");
    EXPECT_EQ(game.Wait(30), 0) << game.Output();
}

// A chat line reaches the terminal as a player reads it, "<Name> text",
// without the colour codes the screen draws it with; the lobby's chat shows
// it, and the join screen's chat, opened afterwards, starts afresh without
// the lines of the game before.
TEST(Play, ChatLinesReachTheTerminalPlainAndTheJoinScreensChatStartsAfresh) {
    CTempDir dir;
    if (!Test_CopyInstallation(dir)) FAIL() << "the game program is not built";
    CTestProcess game;
    ASSERT_TRUE(Test_StartGame(game, dir));
    ASSERT_TRUE(game.WaitForOutput("Loading GUI Finished...", 60)) << game.Output();
    // The skirmish set-up, as the main menu's button opens it (the player
    // under the name a first start gives).
    game.Write("GameMode(GM_Skirmish); StartLocalServer(); Map(\"Skerry\"); G_SetActiveGUI(600);\n");
    game.Write("Say(\"hello from the lobby\");\n");
    ASSERT_TRUE(game.WaitForOutput("hello from the lobby", 20)) << game.Output();
    const std::string out = game.Output();
    const size_t at = out.rfind('\n', out.find("hello from the lobby")) + 1;
    const std::string line = out.substr(at, out.find('\n', at) - at);
    EXPECT_EQ(line, "<Player> hello from the lobby");
    for (char c : line) EXPECT_GE(static_cast<unsigned char>(c), 32u) << line;
    // What each screen shows, read once it is the active one.
    auto shown = [&game](int screen) {
        const std::string first = "Screen " + std::to_string(screen) + "\n";
        std::string texts;
        for (int i = 0; i < 50 && texts.rfind(first, 0) != 0; ++i) texts = Test_ScreenTexts(game);
        return texts;
    };
    EXPECT_NE(shown(600).find("Screen chat \"<Player> hello from the lobby\""), std::string::npos)
        << game.Output();
    // Back at the main menu as a client whose server quit is (the lines kept),
    // and on to the join screen as its button goes.
    game.Write("G_SetActiveGUI(1);\ng_MakeLANGUI; FindServers(); G_SetActiveGUI(4);\n");
    const std::string join = shown(4);
    EXPECT_NE(join.find("Screen 4\n"), std::string::npos) << game.Output();
    EXPECT_EQ(join.find("hello from the lobby"), std::string::npos) << join;
    game.Write("Quit();\n");
    EXPECT_EQ(game.Wait(30), 0) << game.Output();
}
