// Switching the game directory: the new directory's start-up script runs,
// the commands are registered only once.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/GameRoles.h"
#include "app/GameServices.h"
#include "app/input/InputManager.h"
#include "commands/CommandAreas.h"
#include "console/CommandInterpreter.h"
#include "core/VFSTable.h"
#include "tests/support/TempDir.h"
#include "ui/Interface.h"

namespace {
// Collects each line the console prints through its line sink, so the test can look for exact
// messages afterwards.
struct SCapture {
    std::vector<std::string> lines;
    static void Sink(void* user, const char* text, int, int, int, bool) {
        static_cast<SCapture*>(user)->lines.push_back(text);
    }
    // Only a whole printed line counts as a match; a message with other text around it does not.
    bool Has(const std::string& line) const {
        for (const std::string& l : lines)
            if (l == line) return true;
        return false;
    }
};
}  // namespace

TEST(GameDirectoryTest, SwitchRunsTheNewStartupAndRegistersCommandsOnce) {
    CTempDir dir;
    // Two game folders below the temporary installation, each with a start-up script that echoes
    // its own folder name, so the output shows which script ran.
    dir.Write("Tessarak/Scripts/Startup.cfg", "echo(\"startup of Tessarak\");\n");
    dir.Write("Mod/Scripts/Startup.cfg", "echo(\"startup of Mod\");\n");

    CGame game(nullptr, "No datafile", g_VFS);
    game.LifeCycle().SetInstallDir(dir.Win().c_str());
    game.SetInterface(new CInterface(game.Roles().Interface()));
    game.Interface()->Console().Init(200, 17, 8);
    SCapture printed;
    game.Interface()->Console().SetLineSink(&SCapture::Sink, &printed);
    // The commands and the input layer are set up before the first switch, so the interpreter
    // exists and its command count can serve as a baseline.
    Commands_Install();
    Game_CreateInput(&game);
    CCommandInterpreter* ip = game.InputManager()->Interpreter();
    ASSERT_NE(ip, nullptr);

    game.LifeCycle().SetGameDir("None");
    ASSERT_TRUE(game.ExecStartup("Tessarak"));
    EXPECT_TRUE(printed.Has("Executing 'Startup.cfg'..."));
    EXPECT_TRUE(printed.Has("startup of Tessarak"));
    EXPECT_EQ(game.GuiWord(), 1);
    EXPECT_TRUE(game.Interface()->Console().IsVisible());
    // A second switch that registered the commands again would raise this count.
    int32_t commands = ip->GetCount();
    EXPECT_GT(commands, 0);

    printed.lines.clear();
    ASSERT_TRUE(game.ExecStartup("Mod"));
    EXPECT_TRUE(printed.Has("startup of Mod"));
    EXPECT_EQ(ip->GetCount(), commands);
    // The root becomes the installation path in Windows form, joined with the folder name by a
    // backslash.
    EXPECT_EQ(std::string(game.LifeCycle().RootDir().GetText()), dir.Win() + "\\Mod");
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("Mod/Cache")));

    // The folder must exist below the installation.
    printed.lines.clear();
    // A missing folder fails the switch and leaves the game directory at "Mod".
    EXPECT_FALSE(game.ExecStartup("Missing"));
    EXPECT_TRUE(printed.Has("Game directory not found: Missing"));
    EXPECT_STREQ(game.LifeCycle().GameDir().GetText(), "Mod");

    // The input layer is removed before the interface, the reverse of the order they were created
    // in.
    Game_DeleteInput(&game);
    delete game.Interface();
    game.SetInterface(nullptr);
}
