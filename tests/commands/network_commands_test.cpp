// The network area's rows through the game's interpreter: the location
// constants, the host's game speed held to its range, chat without a text,
// the server's name written back to Server.cfg, the browser's listing and
// its rows that take an address, and the switches this area took over from
// the game's area.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/loop/GameClock.h"
#include "console/CommandInterpreter.h"
#include "netgame/NetGame.h"
#include "netgame/lobby/MasterClient.h"
#include "netgame/lobby/ServerBrowser.h"
#include "tests/support/CommandConsole.h"
#include "tests/support/TempDir.h"
#include "ui/Interface.h"
#include "ui/lists/LobbyLists.h"
#include "ui/lists/SettingsLists.h"

namespace {

using Lines = std::vector<std::string>;

class NetworkCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        console.Start(game);
        game.SetGuiWord(1);
    }
    void TearDown() override { console.Stop(); }
    Lines Run(const char* text) { return console.Run(text); }

    CTempDir dir;
    CCommandGame session{dir.Win().c_str()};
    CGame& game = session.game;
    CNetGame* net = session.net;
    CCommandConsole console;
};

}  // namespace

TEST_F(NetworkCommandsTest, RowsOfTheArea) {
    EXPECT_EQ(Run("LOCATION_EUROPE;"), Lines({"LOCATION_EUROPE = 4"}));
    EXPECT_EQ(Run("LOCATION_EASTUS;"), Lines({"LOCATION_EASTUS = 13"}));
    EXPECT_EQ(Run("LOCATION_EUROPE(5);"), Lines({"LOCATION_EUROPE is read only"}));
    // The local game hosts: the host's rows run.
    Run("srv_GameSpeed(-1.0);");
    EXPECT_EQ(Run("srv_GameSpeed;"), Lines({"srv_GameSpeed = 0.000000"}));
    Run("srv_GameSpeed(1000000.0);");
    EXPECT_EQ(Run("srv_GameSpeed;"), Lines({"srv_GameSpeed = 99999.000000"}));
    // A speed that is no number changes nothing.
    EXPECT_EQ(Run("srv_GameSpeed(\"fast\");"), Lines());
    EXPECT_EQ(Run("srv_GameSpeed;"), Lines({"srv_GameSpeed = 99999.000000"}));
    EXPECT_EQ(Run("Say;"), Lines({"Error in Say: To few arguments"}));
    EXPECT_EQ(Run("Say(\"a\", \"b\", \"c\");"), Lines());
    // The server list's address rows run in a running game only.
    for (const char* row : {"nw_AddAddress", "nw_AddToFavourites", "nw_FindServersThatMatch"})
        EXPECT_EQ(Run((std::string(row) + "(\"10.0.0.7:47300\");").c_str()),
                  Lines({std::string(row) + " cannot be run at this time or gamestate"}));
    game.SetGuiWord(0);
    game.SetGameState(2);
    EXPECT_EQ(Run("nw_AddAddress(\"nowhere\");"), Lines({"Not a server's address: nowhere"}));
    EXPECT_EQ(Run("nw_MasterTimeout(1);nw_MasterTimeout;"), Lines({"nw_MasterTimeout = 5.000000"}));
    EXPECT_EQ(Run("ChatWith;"), Lines({"ChatWith = *"}));
    EXPECT_EQ(Run("Join;"), Lines({"Join = Main Chat"}));  // the main chat until another is asked for
    // Taken over from the game's area, where their switches live.
    EXPECT_EQ(Run("ge_MainSleep(1); ge_MaxFPS(25);ge_MainSleep;"), Lines({"ge_MainSleep = true"}));
    EXPECT_EQ(game.Variables().mainSleep, 1);

    // A server added by its address is listed, and marked.
    Run("nw_AddAddress(\"10.0.0.7:47300\");nw_AddToFavourites(\"10.0.0.7:47300\");");
    Lines listed = Run("ListServers();");
    ASSERT_EQ(listed.size(), 6u);  // the server's line, then its players' header (none listed)
    EXPECT_EQ(listed[0].rfind("Address", 0), 0u);
    EXPECT_EQ(listed[3], "Players:");
    EXPECT_EQ(listed[1].rfind("10.0.0.7:47300", 0), 0u) << listed[1];
    ASSERT_EQ(net->Session().Browser()->m_entries.size(), 1u);
    EXPECT_EQ(net->Session().Browser()->m_entries[0]->m_marked, 1);
    Run("nw_FindServersThatMatch(\"isle\");");
    EXPECT_EQ(net->Session().Browser()->m_filter.name, "isle");

    // srv_Name: the server's name, kept in Server.cfg as a line of its own.
    Run("srv_Name(\"My \\\"Server\\\"\");");
    EXPECT_EQ(Run("srv_Name;"), Lines({"srv_Name = My \"Server\""}));
    game.InputManager()->Interpreter()->SetConfigSaveEnabled(true);
    Run("SaveSettings();");
    std::ifstream in(dir.File("Scripts/Config/Server.cfg"));
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_NE(all.str().find("srv_Name(\"My \\\"Server\\\"\");\r\n"), std::string::npos) << all.str();
}

// A network setting's change has the option screens find the connection
// preset the rates and the packet size match now, whichever row changed.
TEST_F(NetworkCommandsTest, ANetworkSettingsChangeFindsTheConnectionPreset) {
    game.Interface()->Lobby().ParseSettingsList();
    CSettingsLists* lists = game.Interface()->Lobby().Settings();
    ASSERT_NE(lists, nullptr);
    Run("cl_Rate(3000000); srv_Rate(3000000); nw_MaxPacketSize(1350);");
    EXPECT_EQ(lists->m_connectionPreset, 13);
    Run("nw_MaxPacketSize(1000);");
    EXPECT_EQ(lists->m_connectionPreset, 0);
    // Rows of the game's own that change the network settings too.
    for (const char* row :
         {"ge_MainSleep(1); ge_MaxFPS(25);", "ge_Minimize(0);", "ge_UniqueTessarak(\"host 7\");"}) {
        net->Session().SetMaxPacketSize(1350);  // behind the rows' back
        lists->m_connectionPreset = 5;
        Run(row);
        EXPECT_EQ(lists->m_connectionPreset, 13) << row;
    }
}
