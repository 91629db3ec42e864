// The demo campaign played through by a script in the game program: the
// first mission's briefing, its game won by destroying the Coral outpost,
// the second mission's briefing (what the end screen's button opens; the
// window test presses it), the second mission lost when the headquarters
// falls, then won by keeping the convoy's harvester alive for the minute.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/GameRun.h"
#include "tests/support/Installation.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

TEST(Campaign, TheDemoCampaignIsWonMissionByMission) {
    CTempDir dir;
    if (!Test_CopyInstallation(dir)) FAIL() << "the game program is not built";
    // What the campaign's own script does (the menu's campaign list runs
    // it): its first mission's briefing; the mission is played from the
    // briefing's button (StartCampaignGame).
    ASSERT_TRUE(
        dir.Write("Tessarak/Scripts/Autoexec.cfg",
                  "SetActiveCampaign(\"Demo\");\nStartCampaignMission(\"Mission1\");\nStartCampaignGame;\n"));
    CTestProcess game;
    ASSERT_TRUE(Test_StartGame(game, dir));
    ASSERT_TRUE(game.WaitForOutput("Mission 1: The Outpost", 30)) << game.Output();

    // Mission 1: the Coral outpost is a player's, not the neutral map's.
    ASSERT_FALSE(Test_UnitsOnceRunning(game, 30.0).empty()) << game.Output();
    EXPECT_NE(Test_Answer(game, "ListPlayers();", "2         "), "") << game.Output();
    // The harvester the briefing speaks of gathers from the start.
    auto gathers = [&game] {
        game.Write("srv_GameSpeed(4);\n");
        bool gathering = false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (!gathering && std::chrono::steady_clock::now() < until) {
            const std::string said = Test_Answer(game, "dbg_UnitState();", "Resources: ");
            gathering = said.find("harvested ") != std::string::npos &&
                        std::atoi(said.c_str() + said.find("harvested ") + 10) > 0;
            if (!gathering) std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        return gathering;
    };
    EXPECT_TRUE(gathers()) << game.Output();
    // Every tank attacks the depot, then the factory; the game runs four
    // times as fast.
    for (const char* target : {"501", "502"})
        for (const char* tank : {"510", "511", "11", "12", "13"})
            game.Write(std::string("AddAttackOrder(") + tank + ", " + target + ");\n");
    ASSERT_TRUE(game.WaitForOutput("Mission 1 won.", 120)) << game.Output();
    EXPECT_EQ(game.Output().find("Mission 2: The Convoy"), std::string::npos) << game.Output();
    // What the end screen's button does after a won mission (its end.cfg):
    // the next mission's briefing.
    game.Write("StartCampaignMission(\"Mission2\");\n");
    ASSERT_TRUE(game.WaitForOutput("Mission 2: The Convoy", 10)) << game.Output();
    // Until the mission's own script chooses the map, the session's map
    // names the mission's folder.
    const std::string mapFile = Test_Answer(game, "si_Map_File;", "si_Map_File = ");
    const std::string folder = "\\Tessarak\\Campaigns\\Demo\\Mission2";
    ASSERT_GT(mapFile.size(), folder.size()) << mapFile;
    EXPECT_EQ(mapFile.substr(mapFile.size() - folder.size()), folder) << mapFile;

    // Mission 2, lost: the player gives up its own headquarters.
    game.Write("StartCampaignGame;\n");
    const std::vector<SUnitSeen> convoy = Test_UnitsOnceRunning(game, 30.0);
    ASSERT_TRUE(Test_Near(Test_NearestUnit(convoy, "Granite_Harvester", -66, -62), -66, -62))
        << game.Output();
    // The convoy's harvester has its depot and gathers too.
    EXPECT_TRUE(gathers()) << game.Output();
    game.Write("SelectAllUnits();\nKillSelected();\n");
    ASSERT_TRUE(game.WaitForOutput("Mission 2 lost.", 60)) << game.Output();

    // Mission 2 again, won: each tank takes on a raider, the harvester
    // keeps out of the way until the minute is over.
    game.Write("StartCampaignGame;\n");
    ASSERT_FALSE(Test_UnitsOnceRunning(game, 30.0).empty()) << game.Output();
    game.Write("srv_GameSpeed(4);\nAddMoveOrder(601, -70, 0, -70, 0);\n");
    for (int i = 0; i < 6; ++i)
        game.Write("AddAttackOrder(" + std::to_string(610 + i) + ", " + std::to_string(620 + i) + ");\n");
    ASSERT_TRUE(game.WaitForOutput("Mission 2 won. The demo campaign is won.", 120)) << game.Output();
    const std::string out = game.Output();
    EXPECT_EQ(out.find("Mission 1 lost."), std::string::npos) << out;
    // Nothing reads as an error: the missions' folders are no maps to
    // refuse, a win goes with the first system text, and the end scripts'
    // paths are this machine's.
    EXPECT_EQ(out.find("Invalid map name"), std::string::npos) << out;
    EXPECT_NE(out.find("Say what? : Mission accomplished"), std::string::npos) << out;
    // The player reads texts and names: no format's placeholders, no
    // template's name in an event line, no harvester without its depot.
    EXPECT_EQ(out.find("%s"), std::string::npos) << out;
    EXPECT_EQ(out.find("No depot found"), std::string::npos) << out;
    EXPECT_EQ(out.find("Granite_Harvester :"), std::string::npos) << out;
    const size_t ran = out.find("Executing Mission End Script '/");
    ASSERT_NE(ran, std::string::npos) << out;
    const std::string line = out.substr(ran, out.find('\n', ran) - ran);
    EXPECT_NE(line.find("/Tessarak/Campaigns/Demo/Mission1/Win.cfg'"), std::string::npos) << line;
    EXPECT_EQ(line.find('\\'), std::string::npos) << line;
    game.Write("Quit();\n");
    EXPECT_EQ(game.Wait(30), 0) << game.Output();
}

// The second mission opens looking at the player's headquarters, with the
// convoy and the tanks beside it, not at the middle of Four Winds: the map
// gives that side no start units to look at, and its minute runs from the
// first second.
TEST(Campaign, TheSecondMissionOpensOnThePlayersForces) {
    CTempDir dir;
    if (!Test_CopyInstallation(dir)) FAIL() << "the game program is not built";
    ASSERT_TRUE(
        dir.Write("Tessarak/Scripts/Autoexec.cfg",
                  "SetActiveCampaign(\"Demo\");\nStartCampaignMission(\"Mission2\");\nStartCampaignGame;\n"));
    CTestProcess game;
    ASSERT_TRUE(Test_StartGame(game, dir));
    const std::vector<SUnitSeen> units = Test_UnitsOnceRunning(game, 60.0);
    const SUnitSeen* hq = Test_NearestUnit(units, "Granite_Headquarters", -56.0f, -56.0f);
    ASSERT_NE(hq, nullptr) << game.Output();
    // The camera's focus is x and minus z of the point it looks at.
    const float x =
        std::strtof(Test_Answer(game, "View_GameSceneCenterX;", "View_GameSceneCenterX = ").c_str(), nullptr);
    const float z = -std::strtof(
        Test_Answer(game, "View_GameSceneCenterY;", "View_GameSceneCenterY = ").c_str(), nullptr);
    EXPECT_NEAR(x, hq->x, 1.0f) << game.Output();
    EXPECT_NEAR(z, hq->z, 1.0f) << game.Output();
    game.Write("Quit();\n");
    EXPECT_EQ(game.Wait(30), 0) << game.Output();
}
