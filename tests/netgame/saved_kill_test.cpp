// A save killed with SIGKILL while it writes leaves the saved game that was
// there before whole: a skirmish of many units that saves itself again and
// again into one file is killed at a random moment, over and over; after
// every kill the file reads whole (every field to its last byte). Each
// kill that caught a write in its middle leaves that write's temporary file
// behind, which the test counts. A few kills in the suite; SAVED_GAME_KILLS
// asks for more (the run of 100 in the notes).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "netgame/NetGame.h"
#include "netgame/saved/SavedGame.h"
#include "tests/netgame/SavedSkirmish.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

TEST(SavedGameKill, ASaveKilledWhileItWritesLeavesThePreviousSaveWhole) {
    const char* build = std::getenv("TESSARAK_BUILD");
    ASSERT_NE(build, nullptr);
    const char* asked = std::getenv("SAVED_GAME_KILLS");
    const int kills = asked ? std::atoi(asked) : 6;
    CTempDir dir;
    const std::string file = dir.File("Save/skirmish");
    std::mt19937 random(20261210);
    // A machine of the same units reads what the kills left.
    CSkirmishMachine reader("reader", dir.Path());
    std::string loadError;
    ASSERT_TRUE(reader.LoadDemoUnits(loadError)) << loadError;
    int caughtWriting = 0;
    for (int k = 0; k < kills; ++k) {
        SCOPED_TRACE(k);
        CTestProcess game;
        SProcessOptions options;
        options.program = std::string(build) + "/tests/netgame/saved_skirmish";
        options.args = {"churn", dir.Path()};
        ASSERT_TRUE(game.Start(options));
        // A save is there before the kill (the first run makes one).
        ASSERT_TRUE(game.WaitForOutput("written 1 ", 60)) << game.Output();
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 60000));
        ASSERT_EQ(kill(game.Pid(), SIGKILL), 0);
        game.Wait(30);
        // The file reads whole.
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The file reads whole: every field of it, to its last byte.
        CSavedGameFile parsed;
        std::string error;
        EXPECT_TRUE(reader.net->SavedGames().ParseSavedGame(bytes, parsed, error))
            << error << " (" << bytes.size() << " bytes)";
        // What the killed write left: its temporary file.
        for (const auto& e : fs::directory_iterator(dir.File("Save")))
            if (e.path().filename().string() != "skirmish") {
                ++caughtWriting;
                fs::remove(e.path());
            }
    }
    std::printf("%d kills, %d of them while a save was being written\n", kills, caughtWriting);
}
