// The menu screens as a new player meets them, in a real window with real X
// events (xdotool), the game installed: the end screen of a mission won or
// lost stays reachable through the game's menu over it and leads on to the
// next mission, while "Leave the game" and Disconnect leave it for the main
// menu; the confirm dialog shows its question and buttons inside its
// picture; the skirmish set-up's settings show the computer players'
// difficulty through their advanced view; hosting on a port in use stays on
// the multiplayer screen and says why; "Join" joins the address typed in the
// box. Without Xvfb, xdotool or ImageMagick the tests are skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/Udp.h"
#include "tests/support/GameRun.h"
#include "tests/support/Installation.h"
#include "tests/support/Process.h"
#include "tests/support/ScreenLayout.h"
#include "tests/support/WindowTest.h"

namespace {

// The main menu's buttons, the game menu's, the end screen's "Continue", the
// briefing's "Play" (the 640 x 480 window).
constexpr int kSkirmish[2] = {290, 189}, kMultiplayer[2] = {290, 234}, kCampaign[2] = {290, 369};
constexpr int kBackToGame[2] = {300, 187}, kLeaveGame[2] = {300, 259};
constexpr int kContinue[2] = {540, 455}, kPlay[2] = {500, 439};
constexpr int kTitle[4] = {200, 20, 440, 46};  // the end screen's

// The confirm dialog's picture (300 x 150, centred), the room its message
// takes above the buttons, and the buttons' bands.
constexpr int kBox[4] = {170, 165, 470, 315};
constexpr int kMessage[4] = {190, 183, 450, 266};
constexpr int kYes[4] = {188, 276, 265, 299}, kOk[4] = {285, 276, 356, 299}, kNo[4] = {377, 276, 455, 299};

bool Green(const unsigned char* p) {  // the dialog's message, a label under the mouse
    return p[1] > 150 && p[0] < 100 && p[2] < 100;
}
bool DimGreen(const unsigned char* p) {  // a label
    return p[1] > 80 && p[0] < 60 && p[2] < 60;
}
bool Gold(const unsigned char* p) {  // titles
    return p[0] > 180 && p[1] > 140 && p[2] < 150 && p[0] > p[2] + 60;
}
int Count(const STestShot& s, const int r[4], bool (*test)(const unsigned char*)) {
    return s.Valid() ? Test_CountPixels(s, r[0], r[1], r[2], r[3], test) : 0;
}
// Pixels of the dialog's picture that differ from the screen before it.
int BoxDiffers(const STestShot& s, const STestShot& before) {
    if (!s.Valid() || !before.Valid() || s.width != before.width || s.height != before.height) return 0;
    int n = 0;
    for (int y = kBox[1]; y < kBox[3]; ++y)
        for (int px = kBox[0]; px < kBox[2]; ++px) n += std::memcmp(s.At(px, y), before.At(px, y), 3) != 0;
    return n;
}
// The whole picture stands over the screen (all but a few of its 45,000
// pixels changed), the message in its room, each label in its band.
bool DialogInside(const STestShot& s, const STestShot& before, const std::vector<const int*>& labels) {
    bool labelled = true;
    for (const int* band : labels)
        labelled = labelled && Count(s, band, DimGreen) + Count(s, band, Green) > 10;
    return BoxDiffers(s, before) > 40000 && Count(s, kMessage, Green) > 40 && labelled;
}

class CHand {
public:
    CHand(CTestXServer& x, CTestProcess& game, const std::string& window)
        : m_x(x), m_game(game), m_w(window) {}
    // The move first: the interface finds what lies under the mouse in the
    // frames between the move and the press.
    void Click(const int at[2]) {
        m_x.Shell("xdotool mousemove --window " + m_w + " " + std::to_string(at[0]) + " " +
                  std::to_string(at[1]) + " sleep 0.3 click 1");
    }
    void Click(int px, int py) {
        const int at[2] = {px, py};
        Click(at);
    }
    void Key(const char* key) {
        m_x.Shell("xdotool windowfocus --sync " + m_w + " keydown " + key + " sleep 0.2 keyup " + key);
    }
    void Type(const std::string& text) {
        m_x.Shell("xdotool windowfocus --sync " + m_w + " type --delay 60 '" + text + "'");
    }
    STestShot Shot() { return m_x.Grab(m_w); }
    // The window once two drawn frames show the same dialog's place, and
    // it stands so through thirty frames more (a screen's map picture comes
    // frames after the screen, on a busy machine many).
    STestShot Settled() {
        STestShot last = Shot();
        for (int i = 0; i < 50; ++i) {
            Test_RunAndDraw(m_game, "");
            STestShot now = Shot();
            if (last.Valid() && BoxDiffers(now, last) == 0) {
                for (int frame = 0; frame < 30; ++frame) Test_RunAndDraw(m_game, "");
                STestShot later = Shot();
                if (later.Valid() && BoxDiffers(later, now) == 0) return later;
                now = later;
            }
            last = now;
        }
        return last;
    }
    STestShot Until(const std::function<bool(const STestShot&)>& check) {
        return Test_ShotUntil(m_x, m_w, check, 20.0);
    }
    // The screen shown once it is the id, read after drawn frames (the last
    // read when it never came); -1 without an answer.
    int ScreenOnceIs(int id, int frames = 300) {
        int now = -1;
        for (int i = 0; i < frames && now != id; ++i) {
            Test_RunAndDraw(m_game, "");
            now = Screen();
        }
        return now;
    }
    int Screen() {
        const std::string texts = Test_ScreenTexts(m_game);
        const size_t at = texts.find("Screen ");
        return at == std::string::npos ? -1 : std::atoi(texts.c_str() + at + 7);
    }

private:
    CTestXServer& m_x;
    CTestProcess& m_game;
    std::string m_w;
};

}  // namespace

// Each test's game, started as shipped in the window, the main menu up.
class ScreensWindow : public CWindowTest {
protected:
    bool OpenMenu() {
        window = Test_MenuWindow(game, dir, x);
        if (window.empty()) return false;
        hand = std::make_unique<CHand>(x, game, window);
        return hand->ScreenOnceIs(1) == 1;
    }
    void Quit() {
        game.Write("Quit();\n");
        EXPECT_EQ(game.Wait(30), 0) << game.Output();
    }
    // The game started (by what came after the output's offset) runs with
    // the player's units.
    bool Runs(size_t from) {
        return game.WaitForLine("Starting up game", 60, true, from) &&
               !Test_UnitsOnceRunning(game, 60.0).empty();
    }
    // The briefing's "Play": the mission runs.
    bool Play() {
        const size_t from = game.Output().size();
        hand->Click(kPlay);
        return Runs(from);
    }
    // The running game ended by the command: its end screen, then Escape and
    // the game's menu over it. The end waits three seconds of frames and
    // more: the screen is read over many frames.
    bool EndThenMenu(const char* end) {
        game.Write(std::string(end) + "\n");
        if (hand->ScreenOnceIs(700, 2000) != 700) return false;
        hand->Key("Escape");
        return hand->ScreenOnceIs(2) == 2;
    }

    CTestProcess game;
    std::string window;
    std::unique_ptr<CHand> hand;
};

// Escape over the end screen opens the game's menu; "Back to the game" and
// Escape go back to the end screen (F1's briefing does not take its place),
// whose "Continue" leads on to the next mission. Over the next mission's
// end screen "Leave the game" goes to the main menu, and over a skirmish's
// Disconnect does.
TEST_F(ScreensWindow, TheEndScreenOutlivesTheGamesMenuAndLeavingItGoesToTheMainMenu) {
    ASSERT_TRUE(OpenMenu()) << game.Output();
    hand->Click(kCampaign);
    ASSERT_EQ(hand->ScreenOnceIs(6), 6) << game.Output();
    hand->Click(140, 178);
    ASSERT_TRUE(game.WaitForOutput("Mission 1: The Outpost", 20)) << game.Output();
    ASSERT_EQ(hand->ScreenOnceIs(500), 500);
    ASSERT_TRUE(Play()) << game.Output();
    ASSERT_TRUE(EndThenMenu("WinGame(1);")) << game.Output();
    EXPECT_TRUE(game.WaitForOutput("Mission 1 won.", 30)) << game.Output();

    hand->Click(kBackToGame);
    EXPECT_EQ(hand->ScreenOnceIs(700), 700) << game.Output();
    EXPECT_GT(
        Count(hand->Until([](const STestShot& s) { return Count(s, kTitle, Gold) > 30; }), kTitle, Gold), 30)
        << "the end screen's title";
    hand->Key("Escape");
    ASSERT_EQ(hand->ScreenOnceIs(2), 2) << game.Output();
    hand->Key("Escape");
    EXPECT_EQ(hand->ScreenOnceIs(700), 700) << game.Output();
    hand->Key("F1");
    for (int i = 0; i < 5; ++i) Test_RunAndDraw(game, "");
    EXPECT_EQ(hand->Screen(), 700) << game.Output();

    hand->Click(kContinue);
    ASSERT_TRUE(game.WaitForOutput("Mission 2: The Convoy", 20)) << game.Output();
    ASSERT_EQ(hand->ScreenOnceIs(500), 500);
    ASSERT_TRUE(Play()) << game.Output();
    ASSERT_TRUE(EndThenMenu("LooseGame(1);")) << game.Output();
    EXPECT_TRUE(game.WaitForOutput("Mission 2 lost.", 30)) << game.Output();
    hand->Click(kLeaveGame);
    EXPECT_EQ(hand->ScreenOnceIs(1), 1) << game.Output();
    for (int i = 0; i < 5; ++i) Test_RunAndDraw(game, "");
    EXPECT_EQ(hand->Screen(), 1) << game.Output();

    const size_t from = game.Output().size();
    game.Write(
        "GameMode(GM_Skirmish); StartLocalServer(); Map(\"Skerry\"); AI_AddCommander(); AI_Active(0); "
        "StartGame();\n");
    ASSERT_TRUE(Runs(from)) << game.Output();
    ASSERT_TRUE(EndThenMenu("WinGame(1);")) << game.Output();
    game.Write("Disconnect();\n");
    EXPECT_EQ(hand->ScreenOnceIs(1), 1) << game.Output();
    Quit();
}

// "Back" in the skirmish set-up asks "Leave the game?" in the dialog's
// picture: the question in its room, "Yes" and "No" in their bands, all
// inside the picture; "No" closes it and keeps the set-up.
TEST_F(ScreensWindow, TheConfirmDialogShowsItsQuestionAndButtonsInsideItsPicture) {
    ASSERT_TRUE(OpenMenu()) << game.Output();
    hand->Click(kSkirmish);
    ASSERT_EQ(hand->ScreenOnceIs(600), 600) << game.Output();
    const STestShot before = hand->Settled();
    hand->Click(60, 459);
    const STestShot asked = hand->Until([&](const STestShot& s) {
        return DialogInside(s, before, {kYes, kNo});
    });
    EXPECT_TRUE(DialogInside(asked, before, {kYes, kNo}))
        << "picture " << BoxDiffers(asked, before) << ", message " << Count(asked, kMessage, Green)
        << ", labels " << Count(asked, kYes, DimGreen) << " " << Count(asked, kNo, DimGreen);
    EXPECT_NE(Test_ScreenTexts(game).find("Screen confirm \"Leave the game?\""), std::string::npos);
    // Closed: the dialog's picture stands nowhere in its place (what the
    // set-up shows there may have changed since: its map picture and lists
    // come frames after the screen, on a busy machine many), and the
    // set-up shows no question.
    hand->Click(416, 287);
    const STestShot closed = hand->Until([&](const STestShot& s) { return BoxDiffers(s, asked) > 30000; });
    EXPECT_GT(BoxDiffers(closed, asked), 30000) << "the dialog's picture still stands";
    EXPECT_EQ(hand->Screen(), 600);
    EXPECT_EQ(Test_ScreenTexts(game).find("Screen confirm"), std::string::npos);
    Quit();
}

// The set-up's settings show their basic rows; "Advanced settings" shows
// the others, the computer players' difficulty among them, which its "< >"
// steps; "Basic settings" goes back.
TEST_F(ScreensWindow, TheSkirmishSetUpOffersTheComputerPlayersDifficulty) {
    ASSERT_TRUE(OpenMenu()) << game.Output();
    hand->Click(kSkirmish);
    ASSERT_EQ(hand->ScreenOnceIs(600), 600) << game.Output();
    const std::string basic = Test_ScreenTexts(game);
    EXPECT_NE(basic.find("Screen text \"Row 1\" \"Joining\""), std::string::npos) << basic;
    EXPECT_EQ(basic.find("Difficulty"), std::string::npos) << basic;
    EXPECT_NE(basic.find("Screen text \"Settings flip\" \"Advanced settings\""), std::string::npos) << basic;

    const std::string difficulty = "Screen text \"Row 4\" \"Difficulty\"\nScreen text \"Value\" ";
    auto shown = [&](const std::string& wanted) {
        std::string texts;
        for (int i = 0; i < 40 && texts.find(wanted) == std::string::npos; ++i) {
            Test_RunAndDraw(game, "");
            texts = Test_ScreenTexts(game);
        }
        return texts;
    };
    hand->Click(490, 381);
    std::string advanced = shown(difficulty + "\"Easy\"");
    EXPECT_NE(advanced.find(difficulty + "\"Easy\""), std::string::npos) << advanced;
    EXPECT_NE(advanced.find("Screen text \"Settings flip\" \"Basic settings\""), std::string::npos)
        << advanced;
    hand->Click(585, 322);
    advanced = shown(difficulty + "\"Medium\"");
    EXPECT_NE(advanced.find(difficulty + "\"Medium\""), std::string::npos) << advanced;
    hand->Click(480, 381);
    const std::string back = shown("Screen text \"Row 1\" \"Joining\"");
    EXPECT_EQ(back.find("Difficulty"), std::string::npos) << back;
    Quit();
}

// "Host a game" while another program holds the game's port: the
// multiplayer screen stays, and the dialog says why until "OK"; with the
// port free again the same button opens the host's lobby.
TEST_F(ScreensWindow, HostingOnAPortInUseStaysOnTheMultiplayerScreenAndSaysWhy) {
    int err = 0;
    int holder = Net_UdpOpen(SNetAddress{0, 47222}, &err);  // -1: held by another already
    ASSERT_TRUE(OpenMenu()) << game.Output();
    hand->Click(kMultiplayer);
    ASSERT_EQ(hand->ScreenOnceIs(4), 4) << game.Output();
    const STestShot before = hand->Settled();
    hand->Click(310, 27);
    ASSERT_TRUE(game.WaitForOutput("Could not start a server on port 47222", 30)) << game.Output();
    const STestShot told = hand->Until([&](const STestShot& s) { return DialogInside(s, before, {kOk}); });
    EXPECT_TRUE(DialogInside(told, before, {kOk}))
        << "picture " << BoxDiffers(told, before) << ", message " << Count(told, kMessage, Green)
        << ", label " << Count(told, kOk, DimGreen);
    const std::string texts = Test_ScreenTexts(game);
    EXPECT_NE(texts.find("Screen 4\n"), std::string::npos) << texts;
    EXPECT_NE(texts.find("Screen confirm \"Could not start a server on port 47222\""), std::string::npos)
        << texts;
    for (int i = 0; i < 5; ++i) Test_RunAndDraw(game, "");
    EXPECT_EQ(hand->Screen(), 4);
    hand->Click(320, 287);
    const STestShot closed = hand->Until([&](const STestShot& s) { return BoxDiffers(s, before) < 2000; });
    EXPECT_LT(BoxDiffers(closed, before), 2000);

    if (holder < 0) GTEST_SKIP() << "another program holds port 47222";
    Net_UdpClose(holder);
    hand->Click(310, 27);
    ASSERT_TRUE(game.WaitForOutput("Server started on port 47222", 30)) << game.Output();
    EXPECT_EQ(hand->ScreenOnceIs(600), 600) << game.Output();
    Quit();
}

// The address typed into the multiplayer screen's box, and a click on
// "Join" (no Return): this game joins the host there. The box takes an
// address with its port whole.
TEST_F(ScreensWindow, JoinJoinsTheAddressTypedInTheBox) {
    CTempDir hostDir;
    ASSERT_TRUE(Test_CopyInstallation(hostDir));
    CTestProcess host;
    ASSERT_TRUE(Test_StartGame(host, hostDir));
    ASSERT_TRUE(host.WaitForOutput("Loading GUI Finished...", 60)) << host.Output();
    host.Write("StartLocalServer(); GameMode(GM_Multi); StartServer(0); Map(\"Skerry\");\n");
    ASSERT_TRUE(host.WaitForOutput("Server started on port ", 60)) << host.Output();
    const std::string out = host.Output();
    const int port = std::atoi(out.c_str() + out.find("Server started on port ") + 23);
    ASSERT_GT(port, 0);

    ASSERT_TRUE(OpenMenu()) << game.Output();
    game.Write("nw_ClientPort(0);\n");
    hand->Click(kMultiplayer);
    ASSERT_EQ(hand->ScreenOnceIs(4), 4) << game.Output();
    // The longest address with its port fits the box whole (Return takes it).
    hand->Click(100, 198);
    hand->Type("192.168.100.100:47222");
    hand->Key("Return");
    EXPECT_EQ(Test_Answer(game, "g_TCPAdress;", "g_TCPAdress = "), "192.168.100.100:47222");
    hand->Click(100, 198);
    for (int i = 0; i < 24; ++i) hand->Key("BackSpace");
    const std::string address = "127.0.0.1:" + std::to_string(port);
    hand->Type(address);
    for (int i = 0; i < 3; ++i) Test_RunAndDraw(game, "");
    EXPECT_NE(Test_ScreenTexts(game).find("Screen text \"Address\" \"" + address + "\""), std::string::npos);
    hand->Click(285, 197);
    EXPECT_TRUE(host.WaitForOutput("entered the game", 30)) << host.Output() << game.Output();
    EXPECT_TRUE(game.WaitForOutput("Connected to the server.", 30)) << game.Output();
    EXPECT_EQ(game.Output().find("not an address"), std::string::npos) << game.Output();
    EXPECT_EQ(hand->ScreenOnceIs(600), 600) << game.Output();
    game.Write("Quit();\n");
    host.Write("Quit();\n");
    EXPECT_EQ(game.Wait(30), 0) << game.Output();
    EXPECT_EQ(host.Wait(30), 0) << host.Output();
}
