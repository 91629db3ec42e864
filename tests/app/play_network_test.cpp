// A game of two programs joined over UDP on 127.0.0.1: the host goes from
// the shipped start-up script's skirmish back to the lobby and hosts the
// small demo map, the other joins; the games take console commands on their
// standard input (the start, scripted orders, the read-out of the units) and
// print what they did, their worlds' sync CRCs among it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "netgame/session/NetMessages.h"
#include "tests/support/GameRun.h"
#include "tests/support/Installation.h"
#include "tests/support/Process.h"
#include "tests/support/Sniffer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TwoMachines.h"

namespace {

// Whether the text comes in the output after its first `from` bytes within
// the time.
bool WaitForOutputAfter(CTestProcess& game, const std::string& text, size_t from, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (game.Output().find(text, from) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The frames whose sync CRC both games printed.
long CommonFrames(CTestProcess& a, CTestProcess& b) {
    std::map<int, std::string> crcsA = Test_SyncCrcs(a.Output()), crcsB = Test_SyncCrcs(b.Output());
    long common = 0;
    for (const auto& f : crcsA) common += crcsB.count(f.first) ? 1 : 0;
    return common;
}

// Two machines joined (Test_JoinTwoMachinesAfter), each in its own installation.
class PlayTwoMachines : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Test_CopyInstallation(hostDir) || !Test_CopyInstallation(clientDir))
            FAIL() << "the game program is not built";
        std::string why;
        // The host edits its map while it plays alone (the game it hosts
        // next ends that).
        ASSERT_TRUE(Test_JoinTwoMachinesAfter(
            hostDir, clientDir, host, client, why,
            [](CTestProcess& game, std::string&) { return game.Write("M_EditMode(1);\n"); },
            [this](CTestProcess&, std::string&) {
                BeforeJoining();
                return true;
            }))
            << why;
    }
    // What happens to the other machine before it joins.
    virtual void BeforeJoining() {}
    CTempDir hostDir, clientDir;
    CTestProcess host, client;
};

// The same, the other machine's unit files gone before it joins (it loads
// them as it joins).
class PlayTwoMachinesWithoutUnits : public PlayTwoMachines {
protected:
    void BeforeJoining() override {
        std::filesystem::remove(clientDir.File("Tessarak/Units/PackedProject.VXP"));
    }
};

}  // namespace

// Two programs: one hosts the demo map, the other joins over UDP; the host
// starts the game, each machine orders its own tank, and both worlds print
// the same sync CRC frame after frame.
TEST_F(PlayTwoMachines, OverUdpTheyStayInStep) {
    ASSERT_TRUE(Test_StartWhenEveryoneHoldsTheMap(host)) << host.Output();
    // Each machine's start unit at its start position, the first player's
    // on the host, the second's on the client.
    std::vector<SUnitSeen> hostUnits = Test_UnitsOnceRunning(host, 30.0);
    std::vector<SUnitSeen> clientUnits = Test_UnitsOnceRunning(client, 30.0);
    EXPECT_TRUE(Test_Near(Test_NearestUnit(hostUnits, "Granite_Headquarters", -30, -30), -30, -30))
        << host.Output();
    EXPECT_TRUE(Test_Near(Test_NearestUnit(clientUnits, "Granite_Headquarters", 30, 30), 30, 30))
        << client.Output();
    EXPECT_EQ(clientUnits.size(), 7u) << client.Output();

    // Each machine orders its own player's tank.
    host.Write("AddMoveOrder(11, -8, 0, -22, 0);\n");
    client.Write("AddMoveOrder(21, 8, 0, 22, 0);\n");
    EXPECT_TRUE(Test_WaitForUnitAt(host, "Granite_LightTank", -8.0f, -22.0f, 2.5f, 15.0)) << host.Output();
    EXPECT_TRUE(Test_WaitForUnitAt(client, "Coral_LightTank", 8.0f, 22.0f, 2.5f, 15.0)) << client.Output();

    // Every frame both printed holds the same world (a few more frames, to
    // see the orders' way to its end).
    long common = 0;
    Test_WaitForGrowth([&] { return common = CommonFrames(host, client); }, 10);
    std::map<int, std::string> a = Test_SyncCrcs(host.Output()), b = Test_SyncCrcs(client.Output());
    for (const auto& f : a) {
        auto other = b.find(f.first);
        if (other != b.end()) {
            EXPECT_EQ(f.second, other->second) << "frame " << f.first;
        }
    }
    EXPECT_GE(common, 10) << host.Output() << client.Output();

    // With another machine in the game the map editor's rows are refused on
    // both (the editor works where the game runs on one machine alone), and
    // the host's editing mode ended when the game's map loaded (a new game
    // is no map editor).
    EXPECT_EQ(Test_Answer(host, "M_EditMode;", "M_EditMode = "), "false") << host.Output();
    EXPECT_FALSE(host.HasLine("M_EditMode cannot be run at this time or gamestate"));
    for (CTestProcess* game : {&host, &client}) {
        game->Write("M_EditMode(1); M_DeleteSelected();\n");
        EXPECT_TRUE(game->WaitForOutput("M_EditMode cannot be run at this time or gamestate", 15))
            << game->Output();
        EXPECT_TRUE(game->WaitForOutput("M_DeleteSelected cannot be run at this time or gamestate", 15));
    }

    client.Write("Quit();\n");
    host.Write("Quit();\n");
    EXPECT_EQ(client.Wait(30), 0) << client.Output();
    EXPECT_EQ(host.Wait(30), 0) << host.Output();
}

// A machine that cannot start the game (its unit files are gone) says so and
// leaves the game as a player leaves it, back to the main menu: the host sees
// the player leave and its game starts and runs without it.
TEST_F(PlayTwoMachinesWithoutUnits, OneThatCannotStartLeavesAndTheHostPlaysOn) {
    ASSERT_TRUE(Test_StartWhenEveryoneHoldsTheMap(host)) << host.Output();
    EXPECT_TRUE(client.WaitForOutput("Error starting game: the unit files did not load", 30))
        << client.Output();
    EXPECT_TRUE(host.WaitForOutput(" disconnected", 30)) << host.Output();
    EXPECT_FALSE(Test_UnitsOnceRunning(host, 30.0).empty()) << host.Output();
    EXPECT_TRUE(Test_ReadUnits(client).empty());
    EXPECT_EQ(client.Output().find("Sync CRC of frame"), std::string::npos) << client.Output();
    for (CTestProcess* game : {&client, &host}) {
        game->Write("Quit();\n");
        EXPECT_EQ(game->Wait(30), 0) << game->Output();
    }
}

// A client that leaves with Disconnect() during the game is back where a
// player goes on: it says so, runs the script of a lost connection (back to
// the main menu), takes the next command and closes when asked.
TEST_F(PlayTwoMachines, DisconnectReturnsToTheMainMenu) {
    ASSERT_TRUE(Test_StartWhenEveryoneHoldsTheMap(host)) << host.Output();
    ASSERT_FALSE(Test_UnitsOnceRunning(client, 30.0).empty()) << client.Output();
    const size_t from = client.Output().size();
    client.Write("Disconnect();\n");
    EXPECT_TRUE(WaitForOutputAfter(client, "Disconnected from the server.", from, 10)) << client.Output();
    // The game is gone, and the game loop goes on taking commands.
    EXPECT_TRUE(Test_ReadUnits(client).empty());
    client.Write("echo(\"still here\");\n");
    EXPECT_TRUE(WaitForOutputAfter(client, "still here", from, 10)) << client.Output();
    client.Write("Quit();\n");
    EXPECT_EQ(client.Wait(30), 0) << client.Output();
    host.Write("Quit();\n");
    EXPECT_EQ(host.Wait(30), 0) << host.Output();
}

// Three machines: the host resyncs while the second client stands still
// (its process stopped). The resync waits its time (srv_ResyncTimeout, here
// 6 s), drops the silent client, and the game goes on at its pace for the
// other two, in step. The seconds everyone waited are nobody's lag: taken
// for the waiting client's, they slowed the server's game to a crawl that
// never ended.
TEST_F(PlayTwoMachines, AResyncDropsASilentClientAndTheGameGoesOn) {
    CTempDir silentDir;
    CTestProcess silent;
    ASSERT_TRUE(Test_CopyInstallation(silentDir));
    silentDir.Write("Tessarak/Scripts/Autoexec.cfg", "nw_ClientPort(0);\nName(\"Silent\");\n");
    ASSERT_TRUE(Test_StartGame(silent, silentDir));
    const std::string out = host.Output();
    const size_t portAt = out.find("Server started on port ");
    ASSERT_NE(portAt, std::string::npos);
    const int port = std::atoi(out.c_str() + portAt + 23);
    for (int i = 0; i < 200 && silent.Output().find("Silent") == std::string::npos; ++i) {
        silent.Write("ListPlayers();\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    silent.Write("Connect(\"127.0.0.1:" + std::to_string(port) + "\");\n");
    ASSERT_TRUE(host.WaitForOutput("Silent entered the game", 30)) << host.Output() << silent.Output();
    host.Write("srv_ResyncTimeout(6);\n");
    ASSERT_TRUE(Test_StartWhenEveryoneHoldsTheMap(host)) << host.Output();
    ASSERT_FALSE(Test_UnitsOnceRunning(client, 30.0).empty()) << client.Output();
    ASSERT_EQ(kill(silent.Pid(), SIGSTOP), 0);
    host.Write("srv_Resync();\n");
    ASSERT_TRUE(host.WaitForOutput("Silent did not answer the resync and is dropped", 30)) << host.Output();
    ASSERT_TRUE(client.WaitForOutput("Going out of sync mode", 20)) << client.Output();
    int resyncFrame = 0;
    const std::string hostOut = host.Output();
    std::sscanf(hostOut.c_str() + hostOut.find("Resyncing on frame"), "Resyncing on frame %d", &resyncFrame);
    // The game goes on: 100 frames come (as fast as the machine runs them).
    auto newest = [](CTestProcess& game) {
        std::map<int, std::string> crcs = Test_SyncCrcs(game.Output());
        return crcs.empty() ? 0 : crcs.rbegin()->first;
    };
    EXPECT_TRUE(Test_WaitForGrowth([&] { return long(newest(client)); }, resyncFrame + 100))
        << client.Output();
    std::map<int, std::string> a = Test_SyncCrcs(host.Output()), b = Test_SyncCrcs(client.Output());
    for (const auto& f : b)
        if (f.first > resyncFrame && a.count(f.first)) {
            EXPECT_EQ(a[f.first], f.second) << "frame " << f.first;
        }
    kill(silent.Pid(), SIGCONT);
    client.Write("Quit();\n");
    host.Write("Quit();\n");
    EXPECT_EQ(client.Wait(30), 0) << client.Output();
    EXPECT_EQ(host.Wait(30), 0) << host.Output();
    silent.Stop();
}

namespace {

// The active screen's texts (dbg_ScreenTexts) once they hold the text,
// asked again until they do or the seconds pass; empty when they never did.
std::string ScreenTextsWith(CTestProcess& game, const std::string& text, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    static int s_serial = 0;
    do {
        const std::string end = "screen texts end " + std::to_string(++s_serial);
        const size_t from = game.Output().size();
        game.Write("dbg_ScreenTexts(); echo(\"" + end + "\");\n");
        if (!WaitForOutputAfter(game, end, from, 10)) return "";
        const std::string out = game.Output();
        const size_t head = out.find("Screen ", from);
        const std::string texts = out.substr(head, out.find(end, from) - head);
        if (texts.find(text) != std::string::npos) return texts;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < until);
    return "";
}

}  // namespace

// Two machines, the client without the host's map (as one the host exported
// from its editor): the host's server sends the map's box when the client
// asks for it, the client keeps it in its maps' folder and plays the game.
// Until the box came the client's lobby shows the map's name and nothing of
// another map: neither the details nor the picture of the map its own
// set-up showed before, nor the description's defaults ("64x64, 4
// Player(s), by ..."); once it came, the map's own. Each line of the join
// and of the chat shows once on the client, and the client whose host
// leaves reads "The server has quit" over the main menu.
TEST(PlayTwoMachinesApart, TheHostsMapGoesToAClientThatLacksItAndEveryLineShowsOnce) {
    CTempDir hostDir, clientDir;
    CTestProcess host, client;
    if (!Test_CopyInstallation(hostDir) || !Test_CopyInstallation(clientDir))
        FAIL() << "the game program is not built";
    std::filesystem::remove_all(clientDir.File("Tessarak/Maps/Skerry"));
    ASSERT_FALSE(std::filesystem::exists(clientDir.File("Tessarak/Maps/Skerry/MapData.box")));
    // The box is held back at first: a file where its folder would go.
    ASSERT_TRUE(clientDir.Write("Tessarak/Maps/Skerry", "no folder"));
    std::string why;
    // The client's own skirmish set-up showed FourWinds before it joins.
    auto fourWindsShown = [](CTestProcess& game, std::string& why) {
        game.Write(
            "GameMode(GM_Skirmish); StartLocalServer(); g_RemakeMapChange(false); Map(\"FourWinds\"); "
            "g_SetLobbyOptionsReadOnly(false); AI_AddCommander(); G_SetActiveGUI(600);\n");
        const std::string texts = ScreenTextsWith(game, "160x160, 4 Player(s)", 30);
        if (texts.find("Screen picture") == std::string::npos)
            return why = "the client's set-up showed no FourWinds\n" + texts + game.Output(), false;
        game.Write("G_SetActiveGUI(1);\n");
        return true;
    };
    ASSERT_TRUE(Test_JoinTwoMachinesAfter(hostDir, clientDir, host, client, why, {}, fourWindsShown)) << why;
    ASSERT_TRUE(client.WaitForOutput("Error saving dynamicly loaded map", 30)) << client.Output();
    std::string lobby = ScreenTextsWith(client, "Skerry", 30);
    ASSERT_NE(lobby.find("Screen 600"), std::string::npos) << lobby << client.Output();
    EXPECT_EQ(lobby.find("Player(s)"), std::string::npos) << lobby;
    EXPECT_EQ(lobby.find("Four Winds"), std::string::npos) << lobby;
    EXPECT_EQ(lobby.find("Screen picture"), std::string::npos) << lobby;

    // The host names its map again: the box comes, whole, and the lobby
    // shows the map's details and picture.
    std::filesystem::remove(clientDir.File("Tessarak/Maps/Skerry"));
    host.Write("Map(\"Skerry\");\n");
    for (int i = 0; i < 300 && !std::filesystem::exists(clientDir.File("Tessarak/Maps/Skerry/MapData.box"));
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(std::filesystem::exists(clientDir.File("Tessarak/Maps/Skerry/MapData.box")))
        << client.Output();
    EXPECT_EQ(std::filesystem::file_size(clientDir.File("Tessarak/Maps/Skerry/MapData.box")),
              std::filesystem::file_size(hostDir.File("Tessarak/Maps/Skerry/MapData.box")));
    lobby = ScreenTextsWith(client, "Screen picture \"Map picture\" \"Skerry\"", 30);
    EXPECT_NE(lobby.find("96x96, 2 Player(s), by Tess"), std::string::npos) << lobby << client.Output();
    EXPECT_NE(lobby.find("Skerry: a small island for two"), std::string::npos) << lobby;

    host.Write("Say(\"hello from the host\");\n");
    ASSERT_TRUE(client.WaitForOutput("hello from the host", 20)) << client.Output();
    ASSERT_TRUE(Test_StartWhenEveryoneHoldsTheMap(host)) << host.Output();
    EXPECT_FALSE(Test_UnitsOnceRunning(client, 30.0).empty()) << client.Output();
    EXPECT_EQ(client.Output().find("Error loading map"), std::string::npos) << client.Output();
    // The console lines that say it (the screen's read-outs, "Screen ...",
    // quote what the screen shows and are left out).
    auto count = [](const std::string& out, const std::string& text) {
        size_t n = 0;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            n += line.find(text) != std::string::npos && line.rfind("Screen ", 0) != 0;
        return n;
    };
    EXPECT_EQ(count(client.Output(), "Clienty entered the game"), 1u) << client.Output();
    EXPECT_EQ(count(client.Output(), "hello from the host"), 1u) << client.Output();

    // The host leaves: the client is back at the main menu, the notice over
    // it.
    const size_t from = client.Output().size();
    host.Write("Quit();\n");
    EXPECT_EQ(host.Wait(30), 0) << host.Output();
    EXPECT_TRUE(WaitForOutputAfter(client, "Server quit", from, 20)) << client.Output();
    const std::string menu = ScreenTextsWith(client, "Screen 1\n", 30);
    EXPECT_NE(menu.find("Screen confirm \"The server has quit\""), std::string::npos)
        << menu << client.Output().substr(from);
    client.Write("Quit();\n");
    EXPECT_EQ(client.Wait(30), 0) << client.Output();
}

// A host that played the campaign's two missions, edited a map (crystal
// fields' settings among it) and played a skirmish in the same program
// before it hosts holds the same world as a client that starts fresh:
// nothing of the earlier games, missions or editing enters the new game's
// world, and the two print the same sync CRCs frame after frame while their
// tanks fight. (The editor's crystal-field movement stayed in the scene and
// swayed every field of the next games on the host alone.)
TEST(PlayAfterEarlierGames, AHostThatPlayedTheCampaignAndEditedStaysInStepWithAFreshClient) {
    CTempDir hostDir, clientDir;
    CTestProcess host, client;
    if (!Test_CopyInstallation(hostDir) || !Test_CopyInstallation(clientDir))
        FAIL() << "the game program is not built";
    std::string why;
    auto earlierGames = [](CTestProcess& game, std::string& why) {
        game.Write("SetActiveCampaign(\"Demo\");\nStartCampaignMission(\"Mission1\");\nStartCampaignGame;\n");
        if (!game.WaitForOutput("Mission 1: The Outpost", 30) || Test_UnitsOnceRunning(game, 30.0).empty())
            return why = "mission 1 did not start\n" + game.Output(), false;
        game.Write("srv_GameSpeed(4);\nAddAttackOrder(510, 501);\nAddAttackOrder(511, 501);\n");
        if (!Test_WaitForUnitAt(game, "Granite_LightTank", 0.0f, 0.0f, 1000.0f, 10.0))
            return why = "mission 1 does not run\n" + game.Output(), false;
        game.Write("StartCampaignMission(\"Mission2\");\nStartCampaignGame;\n");
        if (!game.WaitForOutput("Mission 2: The Convoy", 30) || Test_UnitsOnceRunning(game, 30.0).empty())
            return why = "mission 2 did not start\n" + game.Output(), false;
        // The convoy's harvester gathers at its depot on its own while the
        // raiders come: the mission runs its minute and is won.
        game.Write("srv_GameSpeed(4);\n");
        if (!game.WaitForOutput("Mission 2 won", 60))
            return why = "mission 2 does not run\n" + game.Output(), false;
        // The map editor on the mission's map: its tools, crystal fields
        // scattered, a layer hidden and one raised.
        game.Write(
            "M_EditMode(1); M_SelectLayer(2); M_TeamMode(0); M_PaintMode(1);\n"
            "M_SetSpotConfig(50, 90, 2); M_RandomizeSpots(4); M_HideLayer(0); M_SetLayerPosition(1, 4);\n");
        // Then a skirmish of its own against a computer player.
        game.Write(
            "GameMode(GM_Skirmish);\nStartLocalServer();\nMap(\"FourWinds\");\nAI_AddCommander();\n"
            "StartGame();\n");
        if (!game.WaitForOutput("Map editing ends", 1) && Test_UnitsOnceRunning(game, 30.0).empty())
            return why = "the skirmish did not start\n" + game.Output(), false;
        game.Write("srv_GameSpeed(4);\n");
        if (!Test_WaitForUnitAt(game, "Granite_Headquarters", 0.0f, 0.0f, 1000.0f, 10.0))
            return why = "the skirmish does not run\n" + game.Output(), false;
        return true;
    };
    ASSERT_TRUE(Test_JoinTwoMachinesAfter(hostDir, clientDir, host, client, why, earlierGames)) << why;
    ASSERT_TRUE(Test_StartWhenEveryoneHoldsTheMap(host)) << host.Output();
    ASSERT_FALSE(Test_UnitsOnceRunning(host, 30.0).empty()) << host.Output();
    ASSERT_FALSE(Test_UnitsOnceRunning(client, 30.0).empty()) << client.Output();
    // The two sides' tanks meet and fight (shots, explosions, wrecks).
    host.Write("AddAttackOrder(11, 21); AddAttackOrder(12, 21); AddAttackOrder(13, 22);\n");
    client.Write("AddAttackOrder(21, 11); AddAttackOrder(22, 12); AddAttackOrder(23, 13);\n");
    long common = 0;
    Test_WaitForGrowth([&] { return common = CommonFrames(host, client); }, 60);
    std::map<int, std::string> a = Test_SyncCrcs(host.Output()), b = Test_SyncCrcs(client.Output());
    int differ = 0;
    for (const auto& f : a) {
        auto other = b.find(f.first);
        if (other != b.end() && f.second != other->second && ++differ < 5)
            ADD_FAILURE() << "frame " << f.first << ": " << f.second << " against " << other->second;
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GE(common, 60) << host.Output() << client.Output();
    client.Write("Quit();\n");
    host.Write("Quit();\n");
    EXPECT_EQ(client.Wait(30), 0) << client.Output();
    EXPECT_EQ(host.Wait(30), 0) << host.Output();
}

// A late copy of the client's first datagram (its CONNECT), sent to the host
// again from the client's address by the relay between the two (as a
// duplicate on the way, a replay or a forged one would come), in the lobby
// and in the running game: the host answers it and nothing changes. The
// client plays on in step, and neither program says that it was refused,
// timed out or lost.
TEST(PlayTwoMachinesApart, AReplayedConnectChangesNothing) {
    CTempDir hostDir, clientDir;
    CTestProcess host, client;
    if (!Test_CopyInstallation(hostDir) || !Test_CopyInstallation(clientDir))
        FAIL() << "the game program is not built";
    std::unique_ptr<CSniffer> relay;
    std::string why;
    ASSERT_TRUE(Test_JoinTwoMachinesThrough(hostDir, clientDir, host, client, why, [&](uint16_t port) {
        relay.reset(new CSniffer(port));
        return Net_FormatAddress(relay->Address());
    })) << why;
    auto replay = [&](const char* when) {
        const double at = relay->Now();
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(relay->ReplayFirst()) << when;
        // The host answers it on the client's link.
        ASSERT_TRUE(relay->WaitForMessage(false, NS_NOTIFYTYPE_CONNECT, at, 30.0)) << when << host.Output();
    };
    replay("in the lobby");
    ASSERT_TRUE(Test_StartWhenEveryoneHoldsTheMap(host)) << host.Output();
    ASSERT_FALSE(Test_UnitsOnceRunning(client, 30.0).empty()) << client.Output();
    replay("in the running game");
    // A hundred frames more on both (a sync CRC every fifth: twenty CRCs
    // both printed past the newest the client had, however late the first
    // came), each the host's.
    auto newest = [](CTestProcess& game) {
        std::map<int, std::string> crcs = Test_SyncCrcs(game.Output());
        return crcs.empty() ? 0 : crcs.rbegin()->first;
    };
    const int from = newest(client);
    auto common = [&] {
        std::map<int, std::string> a = Test_SyncCrcs(host.Output()), b = Test_SyncCrcs(client.Output());
        int n = 0;
        for (const auto& f : b) n += f.first > from && a.count(f.first);
        return n;
    };
    for (int i = 0; i < 600 && common() < 20; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::map<int, std::string> a = Test_SyncCrcs(host.Output()), b = Test_SyncCrcs(client.Output());
    int compared = 0;
    for (const auto& f : b)
        if (f.first > from && a.count(f.first)) {
            EXPECT_EQ(a[f.first], f.second) << "frame " << f.first;
            ++compared;
        }
    EXPECT_GE(compared, 20) << host.Output() << client.Output();
    for (const char* line : {"Refused a client", "timed out", "Client reconnected"})
        EXPECT_EQ(host.Output().find(line), std::string::npos) << line << "\n" << host.Output();
    EXPECT_EQ(client.Output().find("Connection to server was lost"), std::string::npos) << client.Output();
    for (CTestProcess* game : {&client, &host}) {
        game->Write("Quit();\n");
        EXPECT_EQ(game->Wait(30), 0) << game->Output();
    }
}
