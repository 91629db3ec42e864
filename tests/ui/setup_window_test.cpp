// The skirmish set-up as a new player meets it, in a real window on an X
// server of the test's own with real X events (xdotool): the main menu's
// "Skirmish", the set-up's rows, its "Back", the colour square of the
// player's row, the window closed and the game started again. The colours
// are read from the window's screenshots, the texts of the rows from the
// screen's texts (dbg_ScreenTexts). Without Xvfb, xdotool or ImageMagick the
// test is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/GameRun.h"
#include "tests/support/Process.h"
#include "tests/support/ScreenLayout.h"
#include "tests/support/SkirmishPlayer.h"
#include "tests/support/WindowTest.h"

namespace {

using skirmish::ColourAt;
using skirmish::MainMenu;
using skirmish::SColour;
using skirmish::SkerryChosen;

// The colour squares of the set-up's rows: the player's first, then the
// computer player's.
constexpr int kSquareX = 40, kPlayerSquareY = 78, kComputerSquareY = 101;

bool Same(const SColour& a, const SColour& b) {
    return std::abs(a.r - b.r) <= 8 && std::abs(a.g - b.g) <= 8 && std::abs(a.b - b.b) <= 8;
}

// The texts of the rows' race column, from the first row down.
std::vector<std::string> Races(CTestProcess& game) {
    std::vector<std::string> races;
    const std::string texts = Test_ScreenTexts(game);
    const std::string key = "Screen text \"Race\" \"";
    for (size_t at = texts.find(key); at != std::string::npos; at = texts.find(key, at + 1)) {
        const size_t from = at + key.size();
        races.push_back(texts.substr(from, texts.find('"', from) - from));
    }
    return races;
}

class SetUpWindow : public CWindowTest {
protected:
    // The main menu's "Skirmish": the set-up once it shows Skerry.
    STestShot OpenSetUp() {
        Test_ClickAt(x, window, 290, 189);
        return Test_ShotUntil(x, window, SkerryChosen, 30.0);
    }
    // The set-up's "Back", asked first ("Leave the game?"): its "Yes"; the
    // main menu once it shows.
    bool Back() {
        Test_ClickAt(x, window, 60, 459);
        bool asked = false;
        for (int i = 0; i < 50 && !asked; ++i)
            asked = Test_ScreenTexts(*game).find("Screen confirm") != std::string::npos;
        if (!asked) return false;
        Test_ClickAt(x, window, 226, 287);
        return MainMenu(Test_ShotUntil(x, window, MainMenu, 30.0));
    }
    // The game of the installation started on the display (again), at its
    // main menu.
    bool Start() {
        game = std::make_unique<CTestProcess>();
        window = Test_MenuWindow(*game, dir, x);
        return !window.empty() && MainMenu(Test_ShotUntil(x, window, MainMenu, 30.0));
    }
    // The window closed as a window manager closes it; true once the game
    // ended well.
    bool Close() { return x.CloseWindow(window) && game->Wait(60) == 0; }

    // A click on the middle of the shown text, once the screen shows it.
    bool ClickText(const std::string& text) {
        for (int i = 0; i < 50; ++i) {
            const SScreenLayout layout = Test_ScreenLayout(*game);
            for (const SLayoutBox& b : layout.boxes)
                if (b.text && b.shown == text) {
                    Test_ClickAt(x, window, b.x + b.width / 2, b.y + b.height / 2);
                    return true;
                }
            Test_RunAndDraw(*game, "");
        }
        return false;
    }
    // The confirm dialog's message once it shows ("" when none came).
    std::string Dialog() {
        const std::string key = "Screen confirm \"";
        for (int i = 0; i < 50; ++i) {
            const std::string texts = Test_ScreenTexts(*game);
            const size_t at = texts.find(key);
            if (at != std::string::npos)
                return texts.substr(at + key.size(), texts.find('"', at + key.size()) - at - key.size());
            Test_RunAndDraw(*game, "");
        }
        return "";
    }
    // The dialog's "OK" pressed: true once it is gone.
    bool CloseDialog() {
        Test_ClickAt(x, window, 320, 287);
        for (int i = 0; i < 50; ++i) {
            if (Test_ScreenTexts(*game).find("Screen confirm") == std::string::npos) return true;
            Test_RunAndDraw(*game, "");
        }
        return false;
    }
    // How many lines of the output begin with the text (the dialog's
    // message, read back by dbg_ScreenTexts, stands inside its lines).
    size_t Said(const std::string& text) const {
        size_t n = 0;
        const std::string out = "\n" + game->Output();
        for (size_t at = out.find("\n" + text); at != std::string::npos; at = out.find("\n" + text, at + 1))
            ++n;
        return n;
    }

    std::unique_ptr<CTestProcess> game;
    std::string window;
};

}  // namespace

// Item 5 of the issue: the player's colour changed at every visit of the
// set-up without a click, and the races read "Default" until a game had
// loaded the unit files. The colour stays the player's from visit to visit
// and from one start to the next; a click on its square gives the next one;
// the race column names the races played at the first visit already.
TEST_F(SetUpWindow, TheColourAndTheRacesStayFromVisitToVisitAndAClickGivesTheNextColour) {
    ASSERT_TRUE(Start()) << game->Output();
    STestShot setUp = OpenSetUp();
    ASSERT_TRUE(SkerryChosen(setUp)) << game->Output();
    const SColour first = ColourAt(setUp, kSquareX, kPlayerSquareY);
    const std::vector<std::string> races = Races(*game);
    ASSERT_EQ(races, (std::vector<std::string>{"Granite", "Coral"})) << game->Output();
    for (int visit = 0; visit < 2; ++visit) {
        ASSERT_TRUE(Back()) << game->Output();
        setUp = OpenSetUp();
        ASSERT_TRUE(SkerryChosen(setUp)) << game->Output();
        EXPECT_TRUE(Same(ColourAt(setUp, kSquareX, kPlayerSquareY), first)) << "visit " << visit + 2;
        EXPECT_EQ(Races(*game), races) << "visit " << visit + 2;
    }

    // A click on the square: the next colour, not the computer player's.
    Test_ClickAt(x, window, kSquareX, kPlayerSquareY);
    setUp = Test_ShotUntil(
        x, window, [&](const STestShot& s) { return !Same(ColourAt(s, kSquareX, kPlayerSquareY), first); },
        30.0);
    const SColour next = ColourAt(setUp, kSquareX, kPlayerSquareY);
    ASSERT_FALSE(Same(next, first)) << game->Output();
    EXPECT_FALSE(Same(next, ColourAt(setUp, kSquareX, kComputerSquareY)));
    ASSERT_TRUE(Back()) << game->Output();
    setUp = OpenSetUp();
    EXPECT_TRUE(Same(ColourAt(setUp, kSquareX, kPlayerSquareY), next));

    // The window closed, the game started again: the colour is the one taken.
    ASSERT_TRUE(Close()) << game->Output();
    ASSERT_TRUE(Start()) << game->Output();
    setUp = OpenSetUp();
    ASSERT_TRUE(SkerryChosen(setUp)) << game->Output();
    EXPECT_TRUE(Same(ColourAt(setUp, kSquareX, kPlayerSquareY), next));
    EXPECT_EQ(Races(*game), races);
    EXPECT_TRUE(Close()) << game->Output();
}

// Item 5 of the issue, the colour kept: a saved Color(130,130,255) showed
// yellow, and quitting wrote another. The colour Player.cfg holds is the one
// the set-up shows (the local player's own start colour, and the first of
// the server's list, which a computer player would wear), and closing the
// window writes the colour shown.
TEST_F(SetUpWindow, TheSavedColourIsShownAndClosingWritesTheColourShown) {
    for (const SColour saved : {SColour{130, 130, 255}, SColour{220, 40, 30}}) {
        const std::string line = "Color(" + std::to_string(saved.r) + ", " + std::to_string(saved.g) + ", " +
                                 std::to_string(saved.b) + ");";
        SCOPED_TRACE(line);
        ASSERT_TRUE(dir.Write("Tessarak/Scripts/Config/Player.cfg", line + "\r\nName(\"Player\");\r\n"));
        ASSERT_TRUE(Start()) << game->Output();
        const STestShot setUp = OpenSetUp();
        ASSERT_TRUE(SkerryChosen(setUp)) << game->Output();
        const SColour shown = ColourAt(setUp, kSquareX, kPlayerSquareY);
        EXPECT_TRUE(Same(shown, saved)) << shown.r << " " << shown.g << " " << shown.b;
        EXPECT_FALSE(Same(ColourAt(setUp, kSquareX, kComputerSquareY), saved));
        ASSERT_TRUE(Close()) << game->Output();
        EXPECT_NE(dir.Read("Tessarak/Scripts/Config/Player.cfg").find(line), std::string::npos)
            << dir.Read("Tessarak/Scripts/Config/Player.cfg");
    }
}

// Issue 93, item 3: with Skerry's map box cut to half the set-up listed
// Skerry, chose nothing, said nothing on screen, and printed "There is no
// map Skerry ..." at every frame while it was open. The line comes once per
// choice, the set-up's own at its opening and each click on the map, and
// the dialog says it; "Start" with no map says why nothing starts; a map
// that reads is chosen as ever.
TEST_F(SetUpWindow, AMapThatCannotBeReadIsSaidOncePerChoiceAndOnScreen) {
    const std::string box = dir.Read("Tessarak/Maps/Skerry/MapData.box");
    ASSERT_GT(box.size(), 1000u);
    ASSERT_TRUE(dir.Write("Tessarak/Maps/Skerry/MapData.box", box.substr(0, box.size() / 2)));
    const std::string refused = "There is no map Skerry (Maps\\Skerry\\MapData.box); the map stays unchosen";
    ASSERT_TRUE(Start()) << game->Output();
    Test_ClickAt(x, window, 290, 189);
    EXPECT_EQ(Dialog(), refused) << game->Output();
    // Frames go by with the set-up open: the line stands once.
    for (int i = 0; i < 30; ++i) Test_RunAndDraw(*game, "");
    EXPECT_EQ(Said(refused), 1u) << game->Output();
    ASSERT_TRUE(CloseDialog()) << game->Output();

    // A click on Skerry: once more, on the console and in the dialog.
    ASSERT_TRUE(ClickText("Skerry")) << game->Output();
    EXPECT_EQ(Dialog(), refused) << game->Output();
    for (int i = 0; i < 30; ++i) Test_RunAndDraw(*game, "");
    EXPECT_EQ(Said(refused), 2u) << game->Output();
    ASSERT_TRUE(CloseDialog()) << game->Output();

    // "Start" with no map chosen says why nothing starts.
    Test_ClickAt(x, window, 515, 459);
    EXPECT_EQ(Dialog(), "No map is chosen; the game does not start") << game->Output();
    ASSERT_TRUE(CloseDialog()) << game->Output();
    EXPECT_EQ(game->Output().find("Starting a skirmish"), std::string::npos) << game->Output();

    // FourWinds reads: chosen, without a word.
    ASSERT_TRUE(ClickText("FourWinds")) << game->Output();
    bool chosen = false;
    for (int i = 0; i < 50 && !chosen; ++i) {
        Test_RunAndDraw(*game, "");
        chosen = Test_ScreenTexts(*game).find("Screen text \"Map title\" \"FourWinds\"") != std::string::npos;
    }
    EXPECT_TRUE(chosen) << Test_ScreenTexts(*game);
    EXPECT_EQ(Test_ScreenTexts(*game).find("Screen confirm"), std::string::npos);
    EXPECT_EQ(Said("There is no map"), 2u) << game->Output();
    EXPECT_TRUE(Close()) << game->Output();
}
