// Two installed games in one lobby over UDP on 127.0.0.1 (one of them played
// a skirmish before, the other starts fresh): the lobby's rows read the same
// on both machines. The rows' texts come from each
// game's screen (dbg_ScreenTexts), headless.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "tests/support/GameRun.h"
#include "tests/support/Installation.h"
#include "tests/support/Process.h"
#include "tests/support/ScreenLayout.h"
#include "tests/support/TempDir.h"
#include "tests/support/TwoMachines.h"

namespace {

// One row of the lobby's player list: its race and its link's kind (the
// link column without the ping after " / ").
struct SLobbyRow {
    std::string race, link;
    bool operator==(const SLobbyRow& o) const { return race == o.race && link == o.link; }
};

// The player list's rows of the lobby (screen 600) by the players' names;
// empty while another screen shows.
std::map<std::string, SLobbyRow> LobbyRows(CTestProcess& game) {
    std::map<std::string, SLobbyRow> rows;
    const std::string texts = Test_ScreenTexts(game);
    if (texts.find("Screen 600\n") == std::string::npos) return rows;
    auto value = [&](size_t line) {
        const size_t from = texts.find("\" \"", line) + 3;
        return texts.substr(from, texts.find('"', from) - from);
    };
    std::string name;
    for (size_t at = texts.find("Screen text \""); at != std::string::npos;
         at = texts.find("Screen text \"", at + 1)) {
        const std::string key = texts.substr(at + 13, texts.find('"', at + 13) - at - 13);
        if (key == "Name") {
            name = value(at);
        } else if (key == "Race" && !name.empty()) {
            rows[name].race = value(at);
        } else if (key == "Link" && !name.empty()) {
            const std::string link = value(at);
            rows[name].link = link.substr(0, link.find(" / "));
        }
    }
    return rows;
}

// The rows once they list every name (read again while the lobby fills).
std::map<std::string, SLobbyRow> RowsOf(CTestProcess& game, size_t players) {
    std::map<std::string, SLobbyRow> rows;
    for (int i = 0; i < 100 && rows.size() < players; ++i) {
        rows = LobbyRows(game);
        if (rows.size() < players) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return rows;
}

std::string Describe(const std::map<std::string, SLobbyRow>& rows) {
    std::string s;
    for (const auto& [name, row] : rows) s += name + ": " + row.race + ", " + row.link + "\n";
    return s;
}

// The host hosts at once from its start-up script, the other plays a
// skirmish first and joins; true once both say the other entered.
bool JoinAfterTheClientPlayed(const CTempDir& hostDir, const CTempDir& clientDir, CTestProcess& host,
                              CTestProcess& client, std::string& why) {
    hostDir.Write("Tessarak/Scripts/Autoexec.cfg",
                  "ge_MainSleep(1); "
                  "ge_MaxFPS(25);\nName(\"Hosty\");\nGameMode(GM_Multi);\nStartServer(0);\nMap(\"Skerry\");\n"
                  "G_SetActiveGUI(600);\n");
    Test_WriteSkirmishStart(clientDir,
                            "ge_MainSleep(1); ge_MaxFPS(25);\nnw_ClientPort(0);\nName(\"Clienty\");\n");
    if (!Test_StartGame(host, hostDir) || !Test_StartGame(client, clientDir)) return why = "no start", false;
    if (!host.WaitForOutput("Server started on port ", 60)) return why = "no server\n" + host.Output(), false;
    const std::string out = host.Output(), key = "Server started on port ";
    const size_t at = out.find(key) + key.size();
    const std::string port = out.substr(at, out.find('\n', at) - at);
    if (Test_UnitsOnceRunning(client, 60.0).empty()) return why = "no skirmish\n" + client.Output(), false;
    client.Write("StartLocalServer();\n");
    return Test_ConnectClienty(host, client, "127.0.0.1:" + port, why);
}

}  // namespace

// Item 9 of the issue: a race read Granite or Coral on one machine and
// "Default" on the other, either way round (the machine that had played a
// game had loaded the unit files that make the races, the other had not,
// and a race travels by its id), and the host's link read "Dual ISDN" at
// home and "28.8" (the kind a player has before it is told) on the client,
// which joined after the host's kind went out.
TEST(LobbyMachines, EachPlayersRaceAndLinkReadTheSameOnBothMachines) {
    for (const bool hostPlayedFirst : {true, false}) {
        SCOPED_TRACE(hostPlayedFirst ? "the host played a skirmish first"
                                     : "the client played a skirmish first");
        CTempDir hostDir, clientDir;
        for (CTempDir* dir : {&hostDir, &clientDir})
            ASSERT_TRUE(Test_CopyInstallation(*dir)) << "the game program is not built";
        CTestProcess host, client;
        std::string why;
        ASSERT_TRUE(hostPlayedFirst ? Test_JoinTwoMachines(hostDir, clientDir, host, client, why)
                                    : JoinAfterTheClientPlayed(hostDir, clientDir, host, client, why))
            << why;
        host.Write("G_SetActiveGUI(600); AI_AddCommander(3, \"Coral\");\n");
        const std::map<std::string, SLobbyRow> atHost = RowsOf(host, 3), atClient = RowsOf(client, 3);
        ASSERT_EQ(atHost.size(), 3u) << Describe(atHost) << host.Output();
        EXPECT_EQ(atClient, atHost) << "host:\n" << Describe(atHost) << "client:\n" << Describe(atClient);
        // The races played, and the host's link as the host chose it.
        ASSERT_EQ(atHost.count("Computer 3"), 1u) << Describe(atHost);
        EXPECT_EQ(atHost.at("Computer 3").race, "Coral");
        EXPECT_EQ(atHost.at("Hosty").race, "Granite");
        EXPECT_EQ(atHost.at("Clienty").race, "Granite");
        EXPECT_EQ(atHost.at("Hosty").link, atHost.at("Clienty").link) << "both ask the same rate";
        host.Write("Quit();\n");
        client.Write("Quit();\n");
        EXPECT_EQ(host.Wait(30), 0);
        EXPECT_EQ(client.Wait(30), 0);
    }
}
