// A saved skirmish against a computer player goes on, loaded in a new run of
// the game program, as the game that saved it went on: the sync CRC after
// every tick (dbg_SyncCrc(1)) is the same for 1,300 ticks after
// the save. Both runs share one core with two busy loops, so their ticks come
// late and unevenly, the speed control changes the pace, and the two runs'
// paces differ (the game that saved runs at speed 4, the loaded one at 1).
// The save itself is written within a few ticks of the request on that core,
// also at speed 8, and a save asked for once the game is over says why it is
// not written.
#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/GameRun.h"
#include "tests/support/Installation.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace {

// One core of those the test may use, shared by the game and two loops that
// spin without end: a loaded machine, whatever else runs.
class CLoadedCore {
public:
    CLoadedCore() {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0)
            for (int c = 0; c < CPU_SETSIZE; ++c)
                if (CPU_ISSET(c, &set)) {
                    m_core = std::to_string(c);
                    break;
                }
        for (auto& loop : m_loops) {
            loop.reset(new CTestProcess);
            SProcessOptions busy;
            busy.program = "taskset";
            busy.args = {"-c", m_core, "sh", "-c", "while :; do :; done"};
            loop->Start(busy);
        }
    }
    // The game started on the core.
    bool Start(CTestProcess& game, const CTempDir& dir) const {
        SProcessOptions options = Test_GameOptions(dir);
        options.args.insert(options.args.begin(), {"-c", m_core, options.program});
        options.program = "taskset";
        return game.Start(options);
    }

private:
    std::string m_core = "0";
    std::unique_ptr<CTestProcess> m_loops[2];
};

// The game's output read line by line: the sync CRCs in order, and where the
// lines of interest fall among them (the number of CRCs before each).
struct SRunLines {
    std::vector<std::string> crcs;
    std::vector<size_t> saved;  // "Game saved"
    size_t marker = std::string::npos;

    explicit SRunLines(const std::string& out, const std::string& mark = "") {
        std::istringstream in(out);
        std::string line;
        while (std::getline(in, line)) {
            int frame = 0;
            char crc[16] = {};
            if (std::sscanf(line.c_str(), "Sync CRC of frame %d: %15s", &frame, crc) == 2)
                crcs.push_back(crc);
            else if (line == "Game saved")
                saved.push_back(crcs.size());
            else if (!mark.empty() && line == mark && marker == std::string::npos)
                marker = crcs.size();
        }
    }
};

// Waits until the game has printed n more sync CRCs than at `from` (its
// output's size then); false when it ended or stood for the minutes.
bool WaitForTicks(CTestProcess& game, size_t from, size_t n) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(15);
    for (;;) {
        if (SRunLines(game.OutputFrom(from)).crcs.size() >= n) return true;
        if (std::chrono::steady_clock::now() >= end || game.WaitForExit(0.0) != -1) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

// Asks for a save as a player types it, after the commands given, with a
// mark printed in the same frame; true once "Game saved" came (within the
// hang bound). ticks: those the game ran from the request to the save.
bool SaveAndCount(CTestProcess& game, const std::string& mark, size_t* ticks,
                  const std::string& before = "") {
    const size_t from = game.OutputSize();
    game.Write(before + "echo(\"" + mark + "\"); SaveCurrentGame;\n");
    if (!game.WaitForLine("Game saved", 600, false, from)) return false;
    const SRunLines lines(game.OutputFrom(from), mark);
    if (lines.marker == std::string::npos || lines.saved.empty()) return false;
    *ticks = lines.saved.front() - lines.marker;
    return true;
}

constexpr size_t kBeforeSave = 700;
// The loaded game is compared over more ticks than a player's save parted
// within on the old frame choice (after 5 to 385 ticks of 1,291).
constexpr size_t kAfterSave = 1300;

}  // namespace

TEST(SavedGameSync, ASkirmishAgainstTheComputerLoadedGoesOnAsTheGameThatSavedItOnALoadedCore) {
    CTempDir dir;
    if (!Test_CopyInstallation(dir)) FAIL() << "the game program is not built";
    CLoadedCore core;
    ASSERT_TRUE(dir.Write("Tessarak/Scripts/Autoexec.cfg",
                          "GameMode(GM_Skirmish);\nStartLocalServer();\nMap(\"Skerry\");\n"
                          "AI_AddCommander();\nStartGame();\nsrv_GameSpeed(4);\ndbg_SyncCrc(1);\n"));
    std::string played;
    {
        CTestProcess game;
        ASSERT_TRUE(core.Start(game, dir));
        ASSERT_TRUE(WaitForTicks(game, 0, kBeforeSave)) << game.Output();
        size_t ticks = 0;
        ASSERT_TRUE(SaveAndCount(game, "save asked", &ticks)) << game.Output();
        std::printf("saved %zu ticks after the request\n", ticks);
        EXPECT_LE(ticks, 5u);
        ASSERT_TRUE(WaitForTicks(game, 0, kBeforeSave + kAfterSave + 50)) << game.Output();
        // At speed 8 too; and a game that is over says why it is not saved.
        game.Write("srv_GameSpeed(8);\n");
        ASSERT_TRUE(WaitForTicks(game, game.OutputSize(), 100)) << game.Output();
        ASSERT_TRUE(SaveAndCount(game, "save asked at speed 8", &ticks)) << game.Output();
        std::printf("at speed 8, saved %zu ticks after the request\n", ticks);
        EXPECT_LE(ticks, 5u);
        // Just after every unit of the player was sent across the map: the
        // ways searched then do not hold the save.
        ASSERT_TRUE(SaveAndCount(game, "save asked after a move", &ticks,
                                 "SelectAllUnits(); ss_Move(60, 60); UnselectAll(); "))
            << game.Output();
        std::printf("after a move of every unit, saved %zu ticks after the request\n", ticks);
        EXPECT_LE(ticks, 5u);
        game.Write("WinGame(1); SaveCurrentGame;\n");
        EXPECT_TRUE(game.WaitForLine("Unable to save the game now: the game is over", 60)) << game.Output();
        game.Write("Quit();\n");
        EXPECT_EQ(game.Wait(60), 0);
        played = game.Output();
    }
    const SRunLines kept(played);
    ASSERT_FALSE(kept.saved.empty());
    // The loaded game's first tick is the one after which the saving game
    // printed its next CRC.
    ASSERT_TRUE(dir.Write("Tessarak/Scripts/Autoexec.cfg",
                          "StartLocalServer();\nLoadSavedGame(\"Skerry (2) 1\");\nStartGame();\n"
                          "dbg_SyncCrc(1);\n"));
    CTestProcess game;
    ASSERT_TRUE(core.Start(game, dir));
    ASSERT_TRUE(WaitForTicks(game, 0, kAfterSave)) << game.Output();
    game.Write("Quit();\n");
    game.Wait(60);
    const SRunLines loaded(game.Output());
    // Up to the second save: the saving machine starts its way searches and
    // computer players again there, which the loaded game does not.
    const size_t first = kept.saved.front();
    const size_t last = kept.saved.size() > 1 ? kept.saved[1] : kept.crcs.size();
    size_t compared = 0, alike = 0, parted = std::string::npos;
    for (size_t i = 0; i < loaded.crcs.size() && first + i < last; ++i) {
        ++compared;
        if (loaded.crcs[i] == kept.crcs[first + i])
            ++alike;
        else if (parted == std::string::npos)
            parted = i;
    }
    std::printf("%zu ticks compared after the save, %zu alike\n", compared, alike);
    EXPECT_GE(compared, kAfterSave);
    EXPECT_EQ(alike, compared) << "the loaded game parts after " << parted << " ticks";
}
