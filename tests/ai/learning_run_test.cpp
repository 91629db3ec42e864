// Learning matches in the game program, headless, on the demo map
// FourWinds: AI_StartLearn plays matches between two computer players back
// to back at the game speed 20, rewrites the attack statistics after each
// result, and AI_StopLearn stops at once; a learning that cannot stage its
// next match ends as a stop ends it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "ai/LearningFiles.h"
#include "tests/support/GameRun.h"
#include "tests/support/Installation.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace {

const char* kStatistics = "Tessarak/AIVALUES/UnitsWithAttackStatistics.ai";

void StartFourWinds(const CTempDir& dir, CTestProcess& game) {
    ASSERT_TRUE(
        dir.Write("Tessarak/Scripts/Autoexec.cfg",
                  "GameMode(GM_Skirmish);\nStartLocalServer();\nMap(\"FourWinds\");\nAI_AddCommander();\n"
                  "StartGame();\n"));
    ASSERT_TRUE(Test_StartGame(game, dir));
    ASSERT_FALSE(Test_UnitsOnceRunning(game, 60.0).empty()) << game.Output();
}

// The number "Learning stopped after %d matches" gives (-1: no such line).
int StoppedAfter(const std::string& out) {
    const size_t at = out.rfind("Learning stopped after ");
    int n = -1;
    if (at != std::string::npos) std::sscanf(out.c_str() + at, "Learning stopped after %d matches", &n);
    return n;
}

// How often a line came.
size_t Count(const std::string& out, const char* line) {
    size_t n = 0;
    for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) ++n;
    return n;
}

// What an end of learning leaves: the game speed 1, cheats off, nothing
// for AI_StopLearn to stop (it ends no learning again).
void ExpectLearningUndone(CTestProcess& game) {
    EXPECT_EQ(Test_Answer(game, "srv_GameSpeed;", "srv_GameSpeed = "), "1.000000") << game.Output();
    EXPECT_EQ(Test_Answer(game, "Cheats;", "Cheats = "), "false") << game.Output();
    const size_t ends = Count(game.Output(), "Learning stopped after ");
    game.Write("AI_StopLearn();\n");
    // (the answer comes once the row before it ran)
    EXPECT_EQ(Test_Answer(game, "srv_GameSpeed;", "srv_GameSpeed = "), "1.000000") << game.Output();
    EXPECT_EQ(Count(game.Output(), "Learning stopped after "), ends) << game.Output();
}

}  // namespace

// AI_StartLearn in the running game stages a match through the game's own
// rows (the game speed is 20); once a match had a result (the statistics
// file is written) AI_StopLearn ends the run at once: the match under way
// counts for nobody, the scene is cleared, the two sides are gone, the game
// speed is 1 again. The file holds every result the stop counted, a win
// for one side's template and a match for both. The wall time of the first
// result is printed (matches an hour).
TEST(LearningRun, AMatchOnFourWindsThenAStopThatStopsAtOnce) {
    CTempDir dir;
    if (!Test_CopyInstallation(dir)) FAIL() << "the game program is not built";
    CTestProcess game;
    StartFourWinds(dir, game);
    const auto started = std::chrono::steady_clock::now();
    game.Write("AI_StartLearn();\n");
    EXPECT_EQ(Test_Answer(game, "srv_GameSpeed;", "srv_GameSpeed = "), "20.000000") << game.Output();
    CAIFile file;
    for (int i = 0;
         i < 2400 && file.Open(dir.File(kStatistics).c_str(), AIFile_StatisticsNumbers) != CAIFile::kRead;
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    game.Write("AI_StopLearn();\n");
    ASSERT_TRUE(game.WaitForOutput("Learning stopped after ", 20)) << game.Output();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const int matches = StoppedAfter(game.Output());
    ASSERT_EQ(file.Open(dir.File(kStatistics).c_str(), AIFile_StatisticsNumbers), CAIFile::kRead)
        << game.Output();
    int wins = 0, played = 0;
    for (const CAIFile::SEntry& e : file.Entries()) {
        EXPECT_LE(e.numbers[0], e.numbers[1]) << e.key;
        wins += static_cast<int>(e.numbers[0]);
        played += static_cast<int>(e.numbers[1]);
    }
    // Each result: a match for both templates, a win for at most one.
    EXPECT_EQ(played % 2, 0);
    EXPECT_GE(played / 2, 1);
    EXPECT_LE(played / 2, matches);
    EXPECT_LE(wins, played / 2);
    std::printf("Learning on FourWinds: a result in %.1f s of wall time (%.0f an hour)\n", seconds,
                3600.0 / seconds);
    // The units of the match are gone, and so is everything learning set.
    EXPECT_TRUE(Test_ReadUnits(game).empty());
    ExpectLearningUndone(game);
    game.Write("Quit();\n");
    EXPECT_EQ(game.Wait(30), 0) << game.Output();
}

// A side's computer player taken away while learning runs: the next match
// cannot be staged, and the learning ends as a stop ends it (the line with
// its matches, the game speed 1, cheats off, both sides gone), so that
// AI_StopLearn has nothing left to stop.
TEST(LearningRun, ALearningThatCannotStageItsNextMatchEndsAsAStopEndsIt) {
    CTempDir dir;
    if (!Test_CopyInstallation(dir)) FAIL() << "the game program is not built";
    CTestProcess game;
    StartFourWinds(dir, game);
    game.Write("AI_StartLearn();\n");
    EXPECT_EQ(Test_Answer(game, "srv_GameSpeed;", "srv_GameSpeed = "), "20.000000") << game.Output();
    EXPECT_EQ(Test_Answer(game, "Cheats;", "Cheats = "), "true") << game.Output();
    game.Write("AI_RemoveCommander(3);\n");
    ASSERT_TRUE(game.WaitForOutput("Learning stops: no match can be staged", 120)) << game.Output();
    ASSERT_TRUE(game.WaitForOutput("Learning stopped after ", 10)) << game.Output();
    ExpectLearningUndone(game);
    game.Write("Quit();\n");
    EXPECT_EQ(game.Wait(30), 0) << game.Output();
}
