// The fixture of the interface's screen and list tests: a command game in a
// temporary folder with its session, its console started, the interface's
// GUI rows registered and the game as the GUI sees it given by the test.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/CommandConsole.h"
#include "tests/support/TempDir.h"
#include "ui/Interface.h"

class InterfaceTest : public ::testing::Test {
protected:
    // Starts the console and hands the interface its session and gui, the
    // test's own answers to what the GUI asks of the game.
    void StartInterface(IGUIGame* gui) {
        ip = console.Start(game);
        ui = game.Interface();
        ui->Screens().RegisterGUICommands(ip);
        ui->SetNetGame(net);
        SInterfaceRoles roles = game.Roles().Interface();
        roles.gui = gui;
        ui->SetRoles(roles);
    }
    void TearDown() override { console.Stop(); }

    CTempDir dir;
    CCommandGame session{dir.Win().c_str()};
    CGame& game = session.game;
    CNetGame* net = session.net;
    CCommandConsole console;
    CCommandInterpreter* ip = nullptr;
    CInterface* ui = nullptr;
};
