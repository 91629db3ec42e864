// Saved games in the game program: a skirmish on Skerry saved with
// SaveCurrentGame in an installation that cannot be written (the file goes
// to the player's own data folder), then a new run whose start continues it
// (LoadSavedGame): its units stand where they stood, the game goes on, and
// the next save takes the next number. A name that is not there is refused
// with the file's name and the start stays a new game.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/GameRun.h"
#include "tests/support/Installation.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The installation made read-only: where the tests run as root, the game
// runs as nobody, who may write only its home.
bool MakeReadOnly(const CTempDir& dir, bool& asNobody) {
    fs::create_directories(dir.File("home/data"));
    fs::create_directories(dir.File("home/config"));
    asNobody = geteuid() == 0;
    if (asNobody) {
        if (chmod(dir.Path().c_str(), 0755) != 0) return false;
        const std::string game = dir.File("System/Tessarak");
        const fs::path built = fs::read_symlink(game);
        fs::remove(game);
        fs::copy_file(built, game);
        return std::system(("chown -R 65534:65534 '" + dir.File("home") + "'").c_str()) == 0;
    }
    return std::system(("chmod -R a-w '" + dir.File("Tessarak") + "' '" + dir.Path() + "'").c_str()) == 0;
}

bool Start(CTestProcess& game, const CTempDir& dir, bool asNobody) {
    SProcessOptions options = Test_GameOptions(dir);
    if (asNobody) options.asUser = 65534;
    return game.Start(options);
}

}  // namespace

TEST(SavedGame, ASkirmishSavedWhereTheInstallationIsReadOnlyIsContinuedByTheNextStart) {
    CTempDir dir;
    if (!Test_CopyInstallation(dir)) FAIL() << "the game program is not built";
    // The installation's own start: a skirmish on Skerry.
    ASSERT_TRUE(
        dir.Write("Tessarak/Scripts/Autoexec.cfg",
                  "GameMode(GM_Skirmish);\nStartLocalServer();\nMap(\"Skerry\");\nAI_AddCommander();\n"
                  "AI_Active(0);\nStartGame();\n"));
    bool asNobody = false;
    ASSERT_TRUE(MakeReadOnly(dir, asNobody));
    const std::string user = "home/data/tessarak/Tessarak/";

    // A tank drives off, the game is saved.
    {
        CTestProcess game;
        ASSERT_TRUE(Start(game, dir, asNobody));
        ASSERT_EQ(Test_DriveOffAndSave(game), "");
        EXPECT_NE(game.Output().find("Game saved"), std::string::npos);
        game.Write("Quit();\n");
        EXPECT_EQ(game.Wait(30), 0) << game.Output();
    }
    EXPECT_TRUE(fs::exists(dir.File(user + "Save/Skerry (2) 1")));
    EXPECT_FALSE(fs::exists(dir.File("Tessarak/Save")));

    // The player's own start continues it; a name that is not there first.
    ASSERT_TRUE(dir.Write(user + "Scripts/Autoexec.cfg",
                          "StartLocalServer();\nLoadSavedGame(\"Nothing\");\n"
                          "LoadSavedGame(\"Skerry (2) 1\");\nStartGame();\n"));
    if (asNobody) {
        ASSERT_EQ(std::system(("chown -R 65534:65534 '" + dir.File("home") + "'").c_str()), 0);
    }
    CTestProcess game;
    ASSERT_TRUE(Start(game, dir, asNobody));
    std::vector<SUnitSeen> units = Test_UnitsOnceRunning(game, 30.0);
    ASSERT_GE(units.size(), 4u) << game.Output();
    const std::string out = game.Output();
    EXPECT_NE(out.find("Error loading saved game 'Nothing': the file is not there"), std::string::npos)
        << out;
    EXPECT_NE(out.find("The next start continues the saved game 'Skerry (2) 1' on 'Skerry'"),
              std::string::npos)
        << out;
    // The tank stands where the saved game left it, not at the map's start.
    EXPECT_TRUE(Test_Near(Test_NearestUnit(units, "Granite_LightTank", -8, -22), -8, -22, 2.5f)) << out;
    EXPECT_TRUE(Test_Near(Test_NearestUnit(units, "Granite_Headquarters", -30, -30), -30, -30)) << out;
    // It goes on: an order, and the next save's number.
    game.Write("AddMoveOrder(12, -10, 0, -10, 0);\n");
    EXPECT_TRUE(Test_WaitForUnitAt(game, "Granite_LightTank", -10.0f, -10.0f, 2.5f, 20.0)) << game.Output();
    game.Write("SaveCurrentGame;\n");
    EXPECT_TRUE(game.WaitForOutput("Game saved", 20)) << game.Output();
    game.Write("Quit();\n");
    EXPECT_EQ(game.Wait(30), 0) << game.Output();
    EXPECT_TRUE(fs::exists(dir.File(user + "Save/Skerry (2) 2")));
    if (!asNobody) std::system(("chmod -R u+w '" + dir.Path() + "'").c_str());
}

namespace {
// Saves the running game ("Skerry (2) 1" in a fresh installation) and quits.
bool SaveAndQuit(CTestProcess& game) {
    game.Write("SaveCurrentGame;\n");
    if (!game.WaitForOutput("Game saved", 30)) return false;
    game.Write("Quit();\n");
    return game.Wait(30) == 0;
}
// A skirmish on Skerry against a computer player (idle unless active),
// started and saved ("Skerry (2) 1" in a fresh installation); "" when it
// was saved, else what went wrong with the game's output.
std::string SaveASkirmish(const CTempDir& dir, bool computerActive) {
    if (!dir.Write("Tessarak/Scripts/Autoexec.cfg",
                   std::string("GameMode(GM_Skirmish);\nStartLocalServer();\nMap(\"Skerry\");\n"
                               "AI_AddCommander();\n") +
                       (computerActive ? "" : "AI_Active(0);\n") + "StartGame();\n"))
        return "the start script could not be written";
    CTestProcess game;
    if (!game.Start(Test_GameOptions(dir))) return "the game did not start";
    if (Test_UnitsOnceRunning(game, 30.0).empty()) return "no game ran: " + game.Output();
    if (!SaveAndQuit(game)) return "not saved: " + game.Output();
    return "";
}
// Starts the game with "Load game"'s own commands for that saved game.
bool StartTheSavedGame(const CTempDir& dir, CTestProcess& game) {
    return dir.Write("Tessarak/Scripts/Autoexec.cfg",
                     "StartLocalServer();\nLoadSavedGame(\"Skerry (2) 1\");\nStartGame();\n") &&
           game.Start(Test_GameOptions(dir));
}
}  // namespace

// A skirmish against a computer player, saved, is continued by "Load game"'s
// own commands (LoadSavedGame, StartGame): the file is checked when the
// start names it, before the saved game's map has loaded, and the computer
// player's records (its danger grid is of that map) are taken with the rest.
TEST(SavedGame, ASkirmishAgainstAComputerPlayerIsContinued) {
    CTempDir dir;
    if (!Test_CopyInstallation(dir)) FAIL() << "the game program is not built";
    ASSERT_EQ(SaveASkirmish(dir, true), "");
    CTestProcess game;
    ASSERT_TRUE(StartTheSavedGame(dir, game));
    const std::vector<SUnitSeen> units = Test_UnitsOnceRunning(game, 30.0);
    const std::string out = game.Output();
    EXPECT_EQ(out.find("Error loading saved game"), std::string::npos) << out;
    EXPECT_EQ(out.find("could not start"), std::string::npos) << out;
    EXPECT_NE(out.find("The next start continues the saved game 'Skerry (2) 1' on 'Skerry'"),
              std::string::npos)
        << out;
    // The game runs on from the saved one: the player's headquarters stands.
    int headquarters = 0;
    for (const SUnitSeen& u : units) headquarters += u.name == "Granite_Headquarters" ? 1 : 0;
    EXPECT_EQ(headquarters, 1) << out;
    game.Write("Quit();\n");
    EXPECT_EQ(game.Wait(30), 0) << game.Output();
}

// A saved game cut short says so, wherever the cut falls: seven bytes (the
// head cut), and half the file (the cut falls among the scene's objects,
// which said "its objects do not fit the game's units").
TEST(SavedGame, ASaveCutShortIsRefusedAsCutShort) {
    CTempDir dir;
    if (!Test_CopyInstallation(dir)) FAIL() << "the game program is not built";
    ASSERT_EQ(SaveASkirmish(dir, false), "");
    const std::string saved = dir.Read("Tessarak/Save/Skerry (2) 1");
    ASSERT_GT(saved.size(), 1000u);
    ASSERT_TRUE(dir.Write("Tessarak/Save/Seven", saved.substr(0, 7)));
    ASSERT_TRUE(dir.Write("Tessarak/Save/Half", saved.substr(0, saved.size() / 2)));
    // The head of seven bytes is refused as the start names it; half a file
    // holds its head whole and is refused when the start loads it.
    ASSERT_TRUE(dir.Write("Tessarak/Scripts/Autoexec.cfg",
                          "StartLocalServer();\nLoadSavedGame(\"Seven\");\nLoadSavedGame(\"Half\");\n"
                          "StartGame();\n"));
    CTestProcess game;
    ASSERT_TRUE(game.Start(Test_GameOptions(dir)));
    ASSERT_TRUE(game.WaitForOutput("Error loading saved game 'Half'", 60)) << game.Output();
    for (const char* name : {"Seven", "Half"})
        EXPECT_NE(game.Output().find(std::string("Error loading saved game '") + name + "': it is cut short"),
                  std::string::npos)
            << name << "\n"
            << game.Output();
    EXPECT_EQ(game.Output().find("do not fit"), std::string::npos) << game.Output();
    game.Write("Quit();\n");
    EXPECT_EQ(game.Wait(30), 0) << game.Output();
}

namespace {
// The game time the game shows, as FrameStats prints it; -1 when it says
// nothing.
float ShownGameTime(CTestProcess& game) {
    const std::string said = Test_Answer(game, "dbg_FrameStats();", "game time ");
    return said.empty() ? -1.0f : std::strtof(said.c_str(), nullptr);
}
// The player's constructors out of the headquarters' door (a product grows
// inside it), read until there is one or the seconds ran out.
int ConstructorsOut(CTestProcess& game, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        const std::vector<SUnitSeen> units = Test_ReadUnits(game);
        const SUnitSeen* hq = nullptr;
        for (const SUnitSeen& u : units)
            if (u.name == "Granite_Headquarters") hq = &u;
        int out = 0;
        for (const SUnitSeen& u : units)
            out +=
                hq && u.name == "Granite_Constructor" && std::hypot(u.x - hq->x, u.z - hq->z) > 5.0f ? 1 : 0;
        if (out > 0 || std::chrono::steady_clock::now() >= end) return out;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}
// The units of the template among those read.
int Count(const std::vector<SUnitSeen>& units, const std::string& name) {
    int n = 0;
    for (const SUnitSeen& u : units) n += u.name == name ? 1 : 0;
    return n;
}
}  // namespace

// A game loaded goes on as it was saved: the game time shown counts on from
// the saved game's (it started again at 0), and a unit made before the save
// stands there once: its production is not run again. The game runs on
// past the time a second production would take (20 s of work at the
// headquarters' speed, about 13 s, and the drive out of the door) and the
// player then owns one constructor, as before the load.
TEST(SavedGame, ALoadedGameGoesOnFromItsTimeWithoutMakingItsUnitsAgain) {
    CTempDir dir;
    if (!Test_CopyInstallation(dir)) FAIL() << "the game program is not built";
    ASSERT_TRUE(dir.Write("Tessarak/Scripts/Autoexec.cfg",
                          "GameMode(GM_Skirmish);\nStartLocalServer();\nMap(\"Skerry\");\n"
                          "AI_AddCommander();\nAI_Active(0);\nStartGame();\n"));
    float saved = 0.0f;
    {
        CTestProcess game;
        ASSERT_TRUE(game.Start(Test_GameOptions(dir)));
        ASSERT_FALSE(Test_UnitsOnceRunning(game, 30.0).empty()) << game.Output();
        game.Write("srv_GameSpeed(4);\nSelectAllUnits();\nss_Build(\"Granite_Constructor\");\n");
        // Made once it has driven out of the headquarters' door.
        ASSERT_TRUE(ConstructorsOut(game, 60.0) == 1) << game.Output();
        Test_WaitForGrowth([&] { return long((saved = ShownGameTime(game)) * 10.0f); }, 250);
        ASSERT_GE(saved, 25.0f) << game.Output();
        ASSERT_EQ(Count(Test_ReadUnits(game), "Granite_Constructor"), 1) << game.Output();
        ASSERT_TRUE(SaveAndQuit(game)) << game.Output();
    }
    CTestProcess game;
    ASSERT_TRUE(StartTheSavedGame(dir, game));
    ASSERT_FALSE(Test_UnitsOnceRunning(game, 30.0).empty()) << game.Output();
    const float shown = ShownGameTime(game);
    std::printf("saved at %.1f s of game time, shown %.1f s after the load\n", saved, shown);
    // (The time read before the save may run into a tick the save does not
    // hold yet: a tick of game time at speed 4 is allowed.)
    EXPECT_GE(shown, saved - 4.0f / 15.0f) << game.Output();
    // Longer than a second production and its drive out: still one.
    game.Write("srv_GameSpeed(4);\n");
    float now = shown;
    Test_WaitForGrowth([&] { return long((now = ShownGameTime(game)) * 10.0f); },
                       long((shown + 30.0f) * 10.0f) + 1);
    ASSERT_GE(now, shown + 30.0f) << game.Output();
    EXPECT_EQ(Count(Test_ReadUnits(game), "Granite_Constructor"), 1) << game.Output();
    EXPECT_EQ(ConstructorsOut(game, 0.0), 1) << game.Output();
    game.Write("Quit();\n");
    EXPECT_EQ(game.Wait(30), 0) << game.Output();
}
