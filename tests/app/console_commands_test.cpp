// The console's own commands, run through the game's interpreter.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/AIManager.h"
#include "app/Game.h"
#include "app/GameRoles.h"
#include "app/GameServices.h"
#include "app/input/InputManager.h"
#include "app/loop/GameClock.h"
#include "app/sound/SoundEngine.h"
#include "app/view/GameView.h"
#include "commands/CommandAreas.h"
#include "console/CommandInterpreter.h"
#include "console/CommandTable.h"
#include "core/VFSTable.h"
#include "netgame/NetGame.h"
#include "platform/d3d/Recorder.h"
#include "tests/support/TempDir.h"
#include "ui/Interface.h"
#include "world/World.h"

namespace {
// One line as the console hands it to the sink: its text, its colour as red, green and blue, and
// the echo flag, which ScreenEcho sets and echo leaves clear.
struct SLine {
    std::string text;
    int r, g, b;
    bool echo;
};

// Each test gets a game with an interface, a console and an interpreter holding every registered
// command; every line the console puts out lands in `lines`, in order.
class ConsoleCommandsTest : public ::testing::Test {
protected:
    // The order matters: console() reaches through game.Interface(), so the interface comes first,
    // and the interpreter belongs to the input manager, so Game_CreateInput must run before it is
    // read.
    void SetUp() override {
        game.SetInterface(new CInterface(game.Roles().Interface()));
        console().Init(500, 17, 8);
        // The fixture itself is passed as the user pointer, so the static Sink can reach this
        // test's `lines`.
        console().SetLineSink(&Sink, this);
        Commands_Install();
        Game_CreateInput(&game);
        ip = game.InputManager()->Interpreter();
        ip->RegisterAllCommands();
        lines.clear();
    }
    // The input is deleted before the interface, the reverse of the order SetUp made them in; the
    // interface pointer is cleared so nothing keeps a deleted one.
    void TearDown() override {
        Game_DeleteInput(&game);
        delete game.Interface();
        game.SetInterface(nullptr);
    }
    static void Sink(void* user, const char* text, int r, int g, int b, bool echo) {
        static_cast<ConsoleCommandsTest*>(user)->lines.push_back({text, r, g, b, echo});
    }
    CConsole& console() { return game.Interface()->Console(); }
    // Clearing first means each check sees only the lines of the one command just run.
    void Run(const char* text) {
        lines.clear();
        ip->Execute(false, text);
    }
    // Only the texts, so a whole run can be compared with a list of strings at once.
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const SLine& l : lines) out.push_back(l.text);
        return out;
    }
    CGame game{nullptr, "No datafile", g_VFS};
    CCommandInterpreter* ip = nullptr;
    std::vector<SLine> lines;
};
}  // namespace

// echo writes plain console text and ScreenEcho sets the echo flag; echo with no argument prints
// nothing at all.
TEST_F(ConsoleCommandsTest, EchoAndScreenEcho) {
    Run("echo(\"hello there\");");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "hello there");
    EXPECT_FALSE(lines[0].echo);
    Run("ScreenEcho(\"on screen\");");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].echo);
    Run("echo();");
    EXPECT_TRUE(lines.empty());
}

// Only the first word of the argument is looked up: "echo and more" gives the help for echo,
// framed by blank lines.
TEST_F(ConsoleCommandsTest, HelpAndSyntax) {
    Run("Help(\"echo and more\");");
    std::vector<std::string> expected = {"",
                                         "",
                                         "Help for command: echo",
                                         "",
                                         "",
                                         "SYNTAX",
                                         "",
                                         "echo(str String);",
                                         "",
                                         "",
                                         "DESCRIPTION",
                                         "",
                                         "Echos the supplied string to the console",
                                         "",
                                         ""};
    EXPECT_EQ(Texts(), expected);
    EXPECT_EQ(lines[2].b, 128);  // help colour
    Run("Help();");
    // Help without an argument answers with one line instead of help text.
    EXPECT_EQ(Texts(), std::vector<std::string>{"To arguments"});
    Run("?(\"NoSuchThing\");");
    EXPECT_EQ(Texts(), std::vector<std::string>{"No such command"});
    Run("Syntax(\"Console_Show\");");
    EXPECT_EQ(Texts(), std::vector<std::string>{"Console_Show();"});
    // A 3000-character name is simply not found, the same answer as any unknown name.
    std::string longName = "Help(\"" + std::string(3000, 'x') + "\");";
    Run(longName.c_str());
    EXPECT_EQ(Texts(), std::vector<std::string>{"No such command"});
}

TEST_F(ConsoleCommandsTest, ShowHideAndMini) {
    Run("Console_Show();");
    EXPECT_TRUE(console().IsVisible());
    EXPECT_EQ(console().m_MiniConsole, 0);
    Run("Console_Hide();");
    EXPECT_FALSE(console().IsVisible());
    // While a GUI word is set (the menus), ShowMini shows the full console, so m_MiniConsole stays
    // 0; only with the word at 0 does the mini console come up.
    game.SetGuiWord(1);  // menus: the full console shows instead
    Run("Console_ShowMini();");
    EXPECT_TRUE(console().IsVisible());
    EXPECT_EQ(console().m_MiniConsole, 0);
    game.SetGuiWord(0);
    Run("Console_ShowMini();");
    EXPECT_EQ(console().m_MiniConsole, 1);
}

// The typed line is echoed first, in the input colour (green 128), then its output follows. The
// command line is emptied and the text becomes the newest history entry, which PrevHistory brings
// back.
TEST_F(ConsoleCommandsTest, CommandLineRunsAndKeepsTheTypedLine) {
    console().CommandLine() = "echo(\"typed\")";
    Run("Console_ExecuteCommandLine();");
    std::vector<std::string> expected = {"echo(\"typed\")", "typed"};
    EXPECT_EQ(Texts(), expected);
    EXPECT_EQ(lines[0].g, 128);
    EXPECT_TRUE(console().CommandLine().IsEmpty());
    EXPECT_STREQ(console().GetHistory(CConsole::kHistoryLines - 1), "echo(\"typed\")");
    Run("Console_PrevHistory();");
    EXPECT_STREQ(console().CommandLine().GetText(), "echo(\"typed\")");
}

TEST_F(ConsoleCommandsTest, CmdlistCountsEveryRecord) {
    // The last line reports the interpreter's count, so the listing and the table agree;
    // ScreenEcho appears in exactly two rows of the list.
    Run("Cmdlist();");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.back().text, "A total of " + std::to_string(ip->GetCount()) + " commands");
    int screenEcho = 0;
    for (const SLine& l : lines)
        if (l.text.rfind("ScreenEcho ", 0) == 0) ++screenEcho;
    EXPECT_EQ(screenEcho, 2);

    // Into a file of a folder that is there, and of one that is not: the
    // missing folder is not made and nothing is written.
    CTempDir dir;
    // Written into a folder that exists, the file starts with a tab-separated header row ending in
    // CRLF.
    Run(("Cmdlist(\"Z:" + dir.File("list.txt") + "\");").c_str());
    EXPECT_EQ(dir.Read("list.txt").rfind("Name\tSyntax\tDescription\r\n", 0), 0u);
    // Written into folders that do not exist, the folder is not created.
    Run(("Cmdlist(\"Z:" + dir.File("missing/deeper/list.txt") + "\");").c_str());
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

// The rows each area enters, counted as the game's start-up enters them:
// the subsystems made first (clock, input, view, interface with its GUI
// rows, sound, world, network game, computer players), then area by area.
// Together with those entered before the areas they are every row there
// is. The counts are printed (commands/README.md quotes them).
TEST(CommandRows, TheRowsOfEachAreaMakeUpEveryRow) {
    // The recorder serves as the drawing factory while the view and interface exist; it is unset
    // at the end.
    CD3DRecorder rec;
    DDraw_SetFactory(&rec);
    Commands_Install();
    CGame game{nullptr, "No datafile", g_VFS};
    game.SetClock(new CGameClock);
    Game_CreateInput(&game);
    Game_CreateView(&game);
    game.SetInterface(new CInterface(game.Roles().Interface()));
    CCommandInterpreter* ip = game.InputManager()->Interpreter();
    game.Interface()->Screens().RegisterGUICommands(ip);
    game.SetSound(new SoundEngine(&game));
    game.CreateWorld(nullptr);
    game.SetNetGame(new CNetGame(game.Roles().Net()));
    game.SetAIManager(new CAIManager(game.World(), game.NetGame()));
    // Indexed by ECommandArea, so the order must match the enum; the names only label the messages
    // and the printed counts.
    static const char* const kNames[kCommandAreaCount] = {"computer players",
                                                          "console",
                                                          "game",
                                                          "developer tests",
                                                          "emitter editor",
                                                          "play",
                                                          "GUI and map-script orders",
                                                          "input",
                                                          "map",
                                                          "network",
                                                          "debug",
                                                          "sound",
                                                          "effects",
                                                          "view"};
    // Whatever the subsystems registered while they were made counts as the rows before the areas.
    int total = ip->GetCount();
    std::printf("rows before the areas: %d\n", total);
    for (int area = 0; area < kCommandAreaCount; ++area) {
        // Each area hands back a function that registers its commands into the interpreter; the
        // rise in the count is that area's rows, and every area must add at least one.
        CommandAreaFn fn = CommandArea_Get(static_cast<ECommandArea>(area));
        ASSERT_NE(fn, nullptr) << kNames[area];
        const int before = ip->GetCount();
        fn(ip);
        const int rows = ip->GetCount() - before;
        EXPECT_GT(rows, 0) << kNames[area];
        std::printf("%s: %d\n", kNames[area], rows);
        total += rows;
    }
    std::printf("every row: %d\n", total);
    EXPECT_EQ(total, ip->GetCount());
    // The subsystems are torn down in the reverse of the order they were made, and each pointer is
    // cleared after its delete.
    delete game.AIManager();
    game.SetAIManager(nullptr);
    delete game.NetGame();
    game.SetNetGame(nullptr);
    game.DeleteWorld();
    delete game.Sound();
    game.SetSound(nullptr);
    Game_DeleteInput(&game);
    delete game.Interface();
    game.SetInterface(nullptr);
    delete game.GameView();
    game.SetGameView(nullptr);
    delete game.Clock();
    game.SetClock(nullptr);
    DDraw_SetFactory(nullptr);
}
