// The game object's path resolver, name lists and game-directory checks.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "app/Game.h"
#include "app/GameRoles.h"
#include "app/start/Progress.h"
#include "core/VFSTable.h"
#include "ui/Interface.h"

namespace {
// Collects every line the game's console prints, so tests can check that nothing was printed or
// exactly which error was.
struct SCapture {
    std::vector<std::string> lines;
    // The user pointer must be the SCapture registered in SetUp; the other arguments are ignored
    // and only the text is kept.
    static void Sink(void* user, const char* text, int, int, int, bool) {
        static_cast<SCapture*>(user)->lines.push_back(text);
    }
};

class GamePathTest : public ::testing::Test {
protected:
    // The fixed root makes every expected path absolute, and the campaign name set here is the
    // "Northern" that the "!campaign" cases expect.
    void SetUp() override {
        game.LifeCycle().SetRootDir("Z:\\opt\\inst\\Tessarak");
        game.SetInterface(new CInterface(game.Roles().Interface()));
        game.Interface()->Console().Init(100, 17, 8);
        game.Interface()->Console().SetLineSink(&SCapture::Sink, &printed);
        game.Interface()->Screens().SetCampaignName("Northern");
    }
    // The pointer is cleared after the delete so the game is not left holding freed memory.
    void TearDown() override {
        delete game.Interface();
        game.SetInterface(nullptr);
    }
    CGame game{nullptr, "No datafile", g_VFS};
    SCapture printed;
};
}  // namespace

// Traced forms: "!!Maps" drops the subfolder and resolves from the root; "!campaign" matches in
// any case; "!Locale" maps to Local\English; a leading single backslash keeps only the root's
// drive; a leading double backslash is returned unchanged.
TEST_F(GamePathTest, ResolvesEveryForm) {
    const struct {
        const char* sub;
        const char* name;
        const char* expected;
    } cases[] = {
        {"Scripts", "Startup.cfg", "Z:\\opt\\inst\\Tessarak\\Scripts\\Startup.cfg"},
        {"Scripts", "", "Z:\\opt\\inst\\Tessarak\\Scripts"},
        {nullptr, "", "Z:\\opt\\inst\\Tessarak"},
        {nullptr, "Content.id", "Z:\\opt\\inst\\Tessarak\\Content.id"},
        {"Scripts", "!!Maps", "Z:\\opt\\inst\\Tessarak\\Maps"},
        {nullptr, "!campaign\\Win.cfg", "Z:\\opt\\inst\\Tessarak\\Campaigns\\Northern\\Win.cfg"},
        {nullptr, "!CAMPAIGN\\a\\b.txt", "Z:\\opt\\inst\\Tessarak\\Campaigns\\Northern\\a\\b.txt"},
        {nullptr, "!Locale\\Texts.cfg", "Z:\\opt\\inst\\Tessarak\\Local\\English\\Texts.cfg"},
        {"Scripts", "\\tmp\\x.cfg", "Z:\\tmp\\x.cfg"},
        {"Scripts", "\\\\server\\share\\x.cfg", "\\\\server\\share\\x.cfg"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(game.GetPath(c.sub, c.name), c.expected)
            << (c.sub ? c.sub : "(none)") << " / " << c.name;
    EXPECT_TRUE(printed.lines.empty());
}

// EXPECT_EQ compares pointers here, so the very same string comes back. Only the unknown folder
// prints an error, and it prints one line.
TEST_F(GamePathTest, AbsoluteNamesAndUnknownFoldersComeBackAsGiven) {
    const char* drive = "C:\\Games\\x.cfg";
    EXPECT_EQ(game.GetPath("Scripts", drive), drive);
    const char* unknown = "!Foo\\x.cfg";
    EXPECT_EQ(game.GetPath(nullptr, unknown), unknown);
    ASSERT_EQ(printed.lines.size(), 1u);
    EXPECT_EQ(printed.lines[0], "Error, unknown dir Foo");
}

TEST(GameTest, ConstructionDefaults) {
    {
        // The layers below reach the game through the roles it hands them:
        // the files role resolves names as the game does.
        CGame game(nullptr, "No datafile", g_VFS);
        // The files role hands out the same resolver, so the result matches GetPath with that
        // root.
        game.LifeCycle().SetRootDir("Z:\\r\\Tessarak");
        EXPECT_STREQ(game.Roles().Files().GetPath("Maps", "x"), "Z:\\r\\Tessarak\\Maps\\x");
    }
    // The game mounts in the table it was handed and hands it on.
    CGame game(nullptr, "No datafile", g_VFS);
    EXPECT_EQ(&game.Files(), &g_VFS);
    EXPECT_EQ(game.Progress()->Top(), nullptr);
    EXPECT_STREQ(game.LifeCycle().GameDir().GetText(), "Tessarak");
    EXPECT_STREQ(game.LifeCycle().DataFile().GetText(), "No datafile");
    EXPECT_FALSE(game.Variables().uniqueInstance.IsEmpty());
    // Page 1252 goes with the western character set and no other.
    EXPECT_EQ(game.LifeCycle().CodePage() == 1252, game.Variables().charSet == CS_WIN_WESTERN);
    for (int i = 0; i < kVideoSlots; ++i) {
        const SVideoSettings& slot = game.Video(i);
        EXPECT_EQ(slot.windowed, 1);
        EXPECT_STREQ(slot.driverName.GetText(), "display");
        EXPECT_EQ(slot.width, 640);
        EXPECT_EQ(slot.height, 480);
        EXPECT_EQ(slot.bitDepth, 16);
        EXPECT_EQ(slot.textureQuality, 32);
    }
}

// Unsupported pages such as 437 and 65001 fall back to 1252 with the western set.
TEST(GameTest, CodePageChoosesTheCharacterSet) {
    const struct {
        const char* codePage;
        int expectedPage, charSet;
    } cases[] = {
        {"1252", 1252, CS_WIN_WESTERN}, {"437", 1252, CS_WIN_WESTERN},        {"65001", 1252, CS_WIN_WESTERN},
        {"874", 874, CS_WIN_THAI},      {"1250", 1250, CS_WIN_CENTRALEUROPE}, {"1251", 1251, CS_WIN_CRYLLIC},
        {"1253", 1253, CS_WIN_GREEK},   {"1254", 1254, CS_WIN_TURKISH},       {"1255", 1255, CS_WIN_HEBREW},
        {"1256", 1256, CS_WIN_ARABIC},  {"1257", 1257, CS_WIN_BALTIC},
    };
    for (const auto& c : cases) {
        // The variable is set before each game is built, since the construction is where the page
        // is chosen.
        setenv("TESSARAK_CODEPAGE", c.codePage, 1);
        CGame game(nullptr, "No datafile", g_VFS);
        EXPECT_EQ(game.LifeCycle().CodePage(), c.expectedPage) << c.codePage;
        EXPECT_EQ(game.Variables().charSet, c.charSet) << c.codePage;
    }
    // Unset so that later tests in the same process start from the default page.
    unsetenv("TESSARAK_CODEPAGE");
}

TEST(GameTest, SplitNameList) {
    int count = -1;
    // Quotes keep the space inside a name, and they are not part of it.
    CStrBuf* names = SplitNameList("a \"b c\" d", &count);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(names[0].GetText(), "a");
    EXPECT_STREQ(names[1].GetText(), "b c");
    EXPECT_STREQ(names[2].GetText(), "d");
    delete[] names;

    // Two spaces in a row give no empty name.
    names = SplitNameList("x  y", &count);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(names[1].GetText(), "y");
    delete[] names;

    EXPECT_EQ(SplitNameList("", &count), nullptr);
    EXPECT_EQ(count, 0);
    // A list of blanks and an empty quoted pair holds no name: null is returned with a count of
    // zero.
    EXPECT_EQ(SplitNameList("   \"\" ", &count), nullptr);
    EXPECT_EQ(count, 0);

    // A text longer than the 255 characters the list reads is cut, not overrun.
    std::string longText(600, 'x');
    names = SplitNameList(longText.c_str(), &count);
    ASSERT_EQ(count, 1);
    // One name of 254 characters comes back from the 600.
    EXPECT_EQ(names[0].GetLength(), 254);
    delete[] names;
}

// Any separator, drive, "..", a lone dot, wildcard or control character is refused; spaces and
// single dots inside a name pass.
TEST(GameTest, GameDirectoryNamesFromOutsideMustBePlainFolders) {
    const struct {
        const char* name;
        bool ok;
    } cases[] = {
        {"Tessarak", true},     {"My Mod", true}, {"mod.v2", true}, {"", false},          {"..", false},
        {"..\\..\\etc", false}, {"a\\b", false},  {"a/b", false},   {"C:\\x", false},     {"Z:", false},
        {"x..y", false},        {".", false},     {"a*b", false},   {"tab\there", false},
    };
    for (const auto& c : cases) EXPECT_EQ(CGameLifeCycle::IsPlainFolderName(c.name), c.ok) << c.name;
    EXPECT_FALSE(CGameLifeCycle::IsPlainFolderName(nullptr));
}

TEST_F(GamePathTest, ExecStartupRefusesPathsAndIgnoresTheCurrentDirectory) {
    game.LifeCycle().SetInstallDir("Z:\\opt\\inst");
    // The directory in use: nothing runs, nothing is printed.
    EXPECT_TRUE(game.ExecStartup("tessarak"));
    EXPECT_TRUE(printed.lines.empty());
    // Each refused name prints one line and leaves the game folder, the root and the GUI word as
    // they were.
    for (const char* bad : {"..\\..\\etc", "Z:\\tmp", "a\\b"}) {
        printed.lines.clear();
        EXPECT_FALSE(game.ExecStartup(bad)) << bad;
        ASSERT_EQ(printed.lines.size(), 1u);
        EXPECT_EQ(printed.lines[0], std::string("Invalid game directory: ") + bad);
        EXPECT_STREQ(game.LifeCycle().GameDir().GetText(), "Tessarak");
        EXPECT_STREQ(game.LifeCycle().RootDir().GetText(), "Z:\\opt\\inst\\Tessarak");
        EXPECT_EQ(game.GuiWord(), 0);
    }
}
