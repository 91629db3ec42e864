// A map exported from a running skirmish (M_Export), played: the game on it
// makes each player's start units at its start positions once, as a game on
// the map it came from does. The installed game, headless, through its
// console.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/GameRun.h"
#include "tests/support/Installation.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace {

// How many units of each template the map holds once a skirmish on it runs.
std::map<std::string, int> UnitsAtTheStart(CTestProcess& game) {
    std::map<std::string, int> count;
    if (Test_UnitsOnceRunning(game, 90.0).empty()) return count;
    for (const SUnitSeen& u : Test_EveryUnit(game)) ++count[u.name];
    return count;
}

}  // namespace

// Item 8 of the issue: the export kept the game's start units as placed
// objects, so a game on the exported map made them a second time over them
// (a headquarters inside another).
TEST(MapExport, AMapExportedFromASkirmishMakesEachStartUnitOnce) {
    CTempDir dir;
    if (!Test_CopyInstallation(dir)) FAIL() << "the game program is not built";
    ASSERT_TRUE(Test_WriteSkirmishStart(dir));
    // The computer player builds nothing: what stands is what the start made.
    ASSERT_TRUE(dir.Write("Tessarak/Scripts/ai.cfg", "AI_Active(0);\n"));
    CTestProcess game;
    ASSERT_TRUE(Test_StartGame(game, dir));
    const std::map<std::string, int> onSkerry = UnitsAtTheStart(game);
    ASSERT_EQ(onSkerry.count("Granite_Headquarters"), 1u) << game.Output();
    ASSERT_EQ(onSkerry.at("Granite_Headquarters"), 1) << game.Output();
    ASSERT_EQ(onSkerry.count("Coral_Headquarters"), 1u) << game.Output();

    const size_t before = game.OutputSize();
    game.Write("M_EditMode(1); M_Export(\"FromSkirmish\"); M_EditMode(0); echo(\"exported\");\n");
    ASSERT_TRUE(game.WaitForLine("exported", 60.0, false, before)) << game.Output();
    // The map's own objects are there (its crystals, rocks and the tanks it
    // gives each side), the start units of the game are not.
    std::ifstream in(dir.File("Tessarak/Maps/FromSkirmish/visual.vxm"));
    const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(script.find("Create (\"Granite_LightTank\""), std::string::npos) << script;
    for (const char* start : {"Granite_Headquarters", "Coral_Headquarters", "Granite_Factory", "Coral_Depot"})
        EXPECT_EQ(script.find("Create (\"" + std::string(start) + "\""), std::string::npos) << start;

    game.Write("StartLocalServer(); Map(\"FromSkirmish\"); AI_AddCommander(); StartGame();\n");
    const std::map<std::string, int> onExported = UnitsAtTheStart(game);
    EXPECT_EQ(onExported, onSkerry) << game.Output();
    game.Write("Quit();\n");
    EXPECT_EQ(game.Wait(30), 0);
}
