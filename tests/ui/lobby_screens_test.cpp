// The interface's lists, edit boxes and dialog on a GUI without a display:
// a settings list's rows, scrolling, views and presses; edit boxes that act
// on what was typed (a value clamped, a name cut, a team, a chat line) or,
// cancelled, on nothing; the confirm dialog's buttons; the statistics, the
// save slots and the server list filled from their records; the GUI rows of
// the command set.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "netgame/NetGame.h"
#include "netgame/lobby/ServerBrowser.h"
#include "nwe/MessageTypes.h"
#include "nwe/Socket.h"
#include "platform/net/Udp.h"
#include "tests/netgame/NetTestMachine.h"
#include "tests/support/InterfaceTest.h"
#include "tests/support/SessionPlayers.h"
#include "tools/lib/GUIPackWriter.h"
#include "ui/GUIRoles.h"
#include "ui/Interface.h"
#include "ui/gui/GUIObject.h"
#include "ui/lists/Settings.h"
#include "ui/lists/SettingsLists.h"
#include "world/objects/ObjectLink.h"
#include "world/players/Player.h"

namespace {

using Lines = std::vector<std::string>;

// The game's results as a test sets them.
class CResults : public IGUIGame {
public:
    int32_t GameType() override { return type; }
    bool MissionWon() override { return won; }
    bool MissionLost() override { return lost; }
    bool Watching() override { return watching; }
    int32_t type = 1;
    bool won = false, lost = false, watching = false;
};

SGUIObjectRecord Group(const std::string& name, int32_t x = 0, int32_t y = 0) {
    SGUIObjectRecord o;
    o.kind = 3;
    o.name = name;
    o.x = x;
    o.y = y;
    o.layer = 1;
    return o;
}

SGUIObjectRecord Text(const std::string& name, const std::string& text, int32_t x = 0, int32_t y = 0) {
    SGUIObjectRecord o = Group(name, x, y);
    o.textLines = {text};
    return o;
}

SGUIObjectRecord WithId(SGUIObjectRecord o, const std::string& id) {
    o.properties.push_back({"ID", id});
    return o;
}

// A settings list of the class with n rows (label, value, button) and a
// scroll bar (down, up).
SGUIObjectRecord SettingsList(const std::string& klass, int rows) {
    SGUIObjectRecord list = Group("List of " + klass);
    list.properties.push_back({"DefineList", klass});
    SGUIObjectRecord box = Group("Rows");
    for (int r = 0; r < rows; ++r) {
        SGUIObjectRecord row = Text("Row", " ", 0, 20 * r);
        SGUIObjectRecord cells = Group("Cells");
        SGUIObjectRecord button = Group("Button", 300);
        button.children.push_back(Text("Step", "< >"));
        cells.children = {Group("Label"), Text("Value", " ", 200), button};
        row.children.push_back(cells);
        box.children.push_back(row);
    }
    SGUIObjectRecord bar = Group("Bar");
    SGUIObjectRecord down = Group("Down holder"), up = Group("Up holder");
    down.children.push_back(Text("Down", "v"));
    up.children.push_back(Text("Up", "^"));
    bar.children = {down, up};
    list.children = {box, bar};
    return list;
}

// A list panel: its rows in its first child, each with the columns.
SGUIObjectRecord ListPanel(const std::string& id, int rows, int columns) {
    SGUIObjectRecord list = WithId(Group(id), id);
    SGUIObjectRecord box = Group("Rows");
    for (int r = 0; r < rows; ++r) {
        SGUIObjectRecord row = Group("Row", 0, 20 * r);
        for (int c = 0; c < columns; ++c) row.children.push_back(Text("Column", " ", 60 * c));
        box.children.push_back(row);
    }
    list.children.push_back(box);
    return list;
}

class LobbyScreens : public InterfaceTest {
protected:
    void SetUp() override {
        StartInterface(&results);
        AddTestRace(net, "Humans");
        ui->SetGUIResourceFolder(dir.WinFile("GUI").c_str());
        ui->Console().Hide();
        // The language gives every text its identifier's name, so that the
        // screens' texts say which they are.
        for (int i = 0; i < kSystemTextCount; ++i)
            ui->Screens().SetLid(kSystemTextNames[i], kSystemTextNames[i]);
    }

    // Loads a packfile of one screen (GUI 1) with these objects, builds the
    // settings lists and binds the panels.
    void Load(std::vector<SGUIObjectRecord> objects) {
        SGUIPack pack;
        pack.root.ownsResources = 1;
        pack.root.kind = -1;
        SGUIObjectRecord screen = Group("Screen");
        screen.ownsResources = 1;
        screen.guiId = 1;
        screen.layer = 0;
        screen.children = std::move(objects);
        pack.root.children.push_back(screen);
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(GUIPack_Build(pack, bytes, error)) << error;
        dir.Write("GUI/test.gui", std::string(bytes.begin(), bytes.end()));
        ASSERT_TRUE(ui->Screens().LoadGUI("test.gui"));
        console.Run("g_ParseSettingsList(); g_IdentifyPanels();");
        Frame();
    }
    void Frame() {
        ui->Screens().MarkScriptsStarted();
        ui->Screens().UpdateGUIContext();
        ui->Update(0, 0);
    }
    CGUIObject* Screen() { return ui->Screens().Root()->m_Children[0]; }
    static CGUIObject* At(CGUIObject* o, std::initializer_list<size_t> path) {
        for (size_t i : path) o = o->m_Children.at(i);
        return o;
    }
    static std::string TextOf(CGUIObject* o) {
        return o->m_TextLines.empty() ? "" : o->m_TextLines[0].GetText();
    }
    // A left press and release on an object (its press and its action).
    void Press(CGUIObject* o) {
        o->OnPressed(5);
        o->OnPressed(1);
        ui->Screens().RunGUICommands();
    }

    CResults results;
};

}  // namespace

// A list shows its class's rows, scrolls within them, flips its view, and a
// press on a row's button steps its entry.
TEST_F(LobbyScreens, ASettingsListShowsItsClassAndStepsItsEntries) {
    Load({SettingsList("InterfaceClass", 4), SettingsList("GraphicsClass", 2), SettingsList("NoSuchList", 1),
          SettingsList("NoSuchList", 1)});
    CGUIObject* list = Screen()->m_Children[0];
    CGUIObject* rows = list->m_Children[0];
    // The labels of the first four entries; the bar while six entries do not fit.
    EXPECT_EQ(TextOf(rows->m_Children[2]), "SYSLID_GUISETTING_GAMESPEED");
    EXPECT_EQ(TextOf(At(rows, {2, 0, 1})), "SYSLID_GENERAL_NORMAL");
    EXPECT_EQ(list->m_Children[1]->m_Visible, 1);
    // An empty class hides its rows and its bar.
    CGUIObject* empty = Screen()->m_Children[1];
    EXPECT_EQ(empty->m_Children[0]->m_Children[0]->m_Visible, 0);
    EXPECT_EQ(empty->m_Children[1]->m_Visible, 0);
    // A list no class has binds nothing and says nothing.
    CGUIObject* unknown = Screen()->m_Children[2];
    EXPECT_EQ(unknown->m_SettingsClass, nullptr);
    EXPECT_EQ(unknown->m_Children[0]->m_SettingsClass, nullptr);
    console.Run("g_IdentifyPanels();");
    for (const std::string& l : console.lines) EXPECT_EQ(l.find("NoSuchList"), std::string::npos);
    Frame();

    // Left steps on, right steps back.
    CGUIObject* step = At(rows, {2, 0, 2, 0});
    step->OnPressed(5);
    EXPECT_EQ(ui->Screens().GameSpeedSetting(), 4);
    step->OnPressed(7);
    step->OnPressed(7);
    EXPECT_EQ(ui->Screens().GameSpeedSetting(), 2);
    Frame();
    EXPECT_EQ(TextOf(At(rows, {2, 0, 1})), "SYSLID_GENERAL_SLOW");
    // A float's cell shows its decimals; one of a precision outside 0 to 7
    // is left as it was.
    CGUIObject* cell = At(rows, {2, 0, 1});
    CSettingEntry* speed = cell->m_SettingEntry;
    ASSERT_NE(speed, nullptr);
    const ESettingKind kind = speed->m_kind;
    speed->m_kind = kSettingFloat;
    speed->m_decimals = 2;
    Frame();
    EXPECT_EQ(TextOf(cell), "2.00");
    speed->m_decimals = 8;
    cell->SetText("as it was");
    Frame();
    EXPECT_EQ(TextOf(cell), "as it was");
    speed->m_kind = kind;
    speed->m_decimals = 0;

    // Scrolling: down to the last page and no further, up not below 0.
    CGUIObject* down = At(list, {1, 0, 0});
    CGUIObject* up = At(list, {1, 1, 0});
    for (int i = 0; i < 5; ++i) {
        down->OnPressed(1);
        Frame();
    }
    EXPECT_EQ(list->m_ListScroll, 2);
    EXPECT_EQ(TextOf(rows->m_Children[3]), "SYSLID_GUISETTING_MESSAGELINES");
    for (int i = 0; i < 5; ++i) up->OnPressed(1);
    EXPECT_EQ(list->m_ListScroll, 0);

    // The advanced view of a class shows its advanced rows in their order.
    ui->Lobby().FindSettingClass("InterfaceClass")->m_advanced = 1;
    Frame();
    EXPECT_EQ(rows->m_Children[0]->m_Visible, 0);
}

// What is typed into an edit box: a value clamped as its list says, a
// name no longer than its field, nothing when editing was cancelled.
TEST_F(LobbyScreens, EditBoxesTakeWhatWasTypedWithinTheirFields) {
    SGUIObjectRecord team = WithId(Text("Create team", "Create team"), "CreateTeam");
    SGUIObjectRecord chat = WithId(Group("Chat"), "LobbyChat");
    SGUIObjectRecord say = Text("Say", "Say:");
    say.children.push_back(Text("Line", " "));
    chat.children.push_back(say);
    Load({SettingsList("InterfaceClass", 6), ListPanel("LobbyPlayerList", 2, 9), team, chat});
    CGUIObject* rows = Screen()->m_Children[0]->m_Children[0];
    // Double click on the message lines' button: edit its value.
    CGUIObject* step = At(rows, {5, 0, 2, 0});
    step->OnPressed(6);
    ASSERT_EQ(ui->Screens().Mode(), 3);
    EXPECT_EQ(ui->Screens().EditObject(), At(rows, {5, 0, 1}));
    ui->Screens().EditLine() = "25";
    console.Run("g_EditEnter();");
    EXPECT_EQ(ui->Hud().MessageLines(), 10);
    EXPECT_EQ(ui->Screens().Mode(), 0);
    step->OnPressed(6);
    ui->Screens().EditLine() = "3";
    console.Run("g_ForceOutFromEditMode();");
    EXPECT_EQ(ui->Hud().MessageLines(), 10);
    // A bool or a choice is never typed.
    At(rows, {2, 0, 2, 0})->OnPressed(6);
    EXPECT_EQ(ui->Screens().Mode(), 0);

    // The local player's name in the lobby: cut to the name's field.
    Frame();
    CGUIObject* name = At(Screen(), {1, 0, 0, 1});
    ASSERT_EQ(name->m_RowKind, 101);
    Press(name);
    ASSERT_EQ(ui->Screens().EditObject(), name);
    ui->Screens().EditLine() = "A name of far more letters than a player's name has room for";
    ui->Screens().DrawEditCaret(nullptr);
    EXPECT_EQ(ui->Screens().EditLine().GetLength(), CPlayer::kMaxNameLength);
    // The list's refill leaves the name being typed as the box shows it.
    const std::string typed = ui->Screens().EditLine().GetText();
    name->m_TextLines.at(0) = typed.c_str();
    Frame();
    EXPECT_EQ(TextOf(name), typed);
    console.Run("g_EditEnter();");
    EXPECT_EQ(ui->Screens().Mode(), 0);

    // A team: an empty name makes "Unnamed team"; a cancel makes none.
    CGUIObject* create = Screen()->m_Children[2];
    Press(create);
    EXPECT_EQ(TextOf(create), "SYSLID_LOBBY_ENTERNAME");
    ui->Screens().EditLine() = "Reds";
    console.Run("g_ForceOutFromEditMode();");
    EXPECT_STREQ(ui->Screens().CreatedTeam(), "");
    EXPECT_EQ(TextOf(create), "SYSLID_LOBBY_CREATETEAM");
    Press(create);
    ui->Screens().EditLine() = " ";
    console.Run("g_EditEnter();");
    EXPECT_STREQ(ui->Screens().CreatedTeam(), "Unnamed team");

    // A chat line: "/" runs a console line; the box goes on taking lines.
    Press(At(Screen(), {3, 0}));
    ASSERT_EQ(ui->Screens().EditObject(), At(Screen(), {3, 0, 0}));
    ui->Screens().EditLine() = "/echo(\"said\")";
    const Lines ran = console.Run("g_EditEnter();");
    EXPECT_EQ(ran, Lines({"echo(\"said\") ;", "said"}));
    EXPECT_EQ(ui->Screens().Mode(), 3);
    EXPECT_STREQ(ui->Screens().EditLine().GetText(), "");
}

// The dialog's buttons answer inside their bands only, and a button's
// command runs when it is chosen.
TEST_F(LobbyScreens, TheConfirmDialogAnswersWithinItsBands) {
    Load({});
    const char* commands[3] = {"echo(\"yes\");", nullptr, "echo(\"no\");"};
    ui->Screens().ActivateConfirmDialog("Sure?", "Yes", nullptr, "No", false, commands);
    struct {
        int x, answer;
    } presses[] = {{188, 0}, {189, 1}, {265, 0}, {320, 0}, {378, 3}, {455, 0}};
    for (const auto& p : presses) {
        ui->Mouse().SetCursor(p.x, 280);
        ui->Screens().ConfirmHoverAt(640, 480);
        EXPECT_EQ(ui->Screens().ConfirmHover(), p.answer) << p.x;
    }
    ui->Mouse().SetCursor(ui->Mouse().CursorX(), 298);  // on the band's lower border: outside
    ui->Screens().ConfirmHoverAt(640, 480);
    EXPECT_EQ(ui->Screens().ConfirmHover(), 0);
    // A press on "No" closes the dialog and runs its command.
    console.lines.clear();
    ui->Mouse().OnMouseEvent(0, 400, 285);
    ui->Mouse().OnMouseEvent(1, 400, 285);
    EXPECT_EQ(ui->Screens().Mode(), 0);
    EXPECT_EQ(console.lines, Lines({"no"}));
    // An information closes on any press.
    ui->Screens().ActivateConfirmDialog("Done.", nullptr, "OK", nullptr, true);
    ui->Mouse().OnMouseEvent(0, 10, 10);
    EXPECT_EQ(ui->Screens().Mode(), 0);
}

TEST_F(LobbyScreens, StatisticsShowEveryPlayersAndTeamsResult) {
    Load({ListPanel("PlayerStats", 2, 9), ListPanel("TeamStats", 2, 5),
          WithId(Text("Built", "Built"), "StatPlayerConstructed"),
          WithId(Text("Score", "Score"), "StatPlayerScore")});
    CPlayer* a = AddTestPlayer(net, "Alpha");
    a->SetId(7);
    CPlayer* b = AddTestPlayer(net, "Beta");
    b->SetId(8);
    CGUIObject* players = Screen()->m_Children[0];
    // In a game of one machine: "-" for the ping; every score 0: the first
    // row is the best.
    Frame();
    CGUIObject* first = At(players, {0, 0});
    EXPECT_EQ(TextOf(first->m_Children[4]), "-");
    EXPECT_EQ(first->m_Children[1]->m_Pulsing, 1);
    EXPECT_EQ(At(players, {0, 1, 1})->m_Pulsing, 0);
    EXPECT_EQ(TextOf(Screen()->m_Children[2]), "SYSLID_STATS_PING");
    EXPECT_EQ(Screen()->m_Children[3]->m_Visible, 0);
    // The end: what each built, the best score, defeat for a player with
    // nothing left; a scroll past the end is pulled back.
    results.lost = true;
    b->m_scoreCounters[0] = 12;
    ui->Lobby().SetScrollPosition(CLobbyLists::kPlayerStats, 5);
    Frame();
    EXPECT_EQ(ui->Lobby().ScrollPosition(CLobbyLists::kPlayerStats), 1);  // three players, two rows
    EXPECT_EQ(TextOf(At(players, {0, 1, 1})), "Beta");
    EXPECT_EQ(TextOf(At(players, {0, 1, 4})), "12");
    EXPECT_EQ(At(players, {0, 1, 1})->m_Pulsing, 1);
    EXPECT_EQ(TextOf(At(players, {0, 1, 8})), "SYSLID_GAME_DEFEAT");
    EXPECT_EQ(TextOf(Screen()->m_Children[2]), "SYSLID_STATS_CONSTRUCTED");
    EXPECT_EQ(Screen()->m_Children[3]->m_Visible, 1);
    // Players without a team are sides of their own in the team table.
    CGUIObject* teams = Screen()->m_Children[1];
    ui->Lobby().SetScrollPosition(CLobbyLists::kTeamStats, 1);
    Frame();
    EXPECT_EQ(At(teams, {0, 0})->m_ChildrenHidden, 0);
    EXPECT_EQ(TextOf(At(teams, {0, 0, 0})), "Alpha");
    EXPECT_EQ(TextOf(At(teams, {0, 1, 0})), "Beta");
    EXPECT_EQ(TextOf(At(teams, {0, 1, 1})), "12");
    EXPECT_EQ(At(teams, {0, 1, 0})->m_Pulsing, 1);
    // Watching the game, the local player is no loser.
    results.watching = true;
    ui->Lobby().SetScrollPosition(CLobbyLists::kPlayerStats, 0);
    Frame();
    EXPECT_EQ(TextOf(At(players, {0, 0, 2})), "Watching");
    EXPECT_EQ(TextOf(At(players, {0, 0, 8})), "");
}

// The lobby's players: one more than the rows brings the scroll buttons,
// and the down button reaches the last player; a page that holds them all
// shows none.
TEST_F(LobbyScreens, TheLobbyScrollsToItsLastPlayer) {
    SGUIObjectRecord list = ListPanel("LobbyPlayerList", 2, 9);
    SGUIObjectRecord bar = Group("Bar");
    SGUIObjectRecord down = Group("Down holder"), up = Group("Up holder");
    down.children.push_back(Text("Down", "v"));
    up.children.push_back(Text("Up", "^"));
    bar.children = {down, up};
    list.children.push_back(bar);
    Load({list});
    CGUIObject* lobby = Screen()->m_Children[0];
    auto buttonsShown = [&] {
        return At(lobby, {1, 0})->m_Visible == 1 && At(lobby, {1, 1})->m_Visible == 1;
    };
    // The local player and one more: a full page.
    AddTestPlayer(net, "Computer 1");
    Frame();
    EXPECT_FALSE(buttonsShown());
    // One more than the rows.
    AddTestPlayer(net, "Computer 2");
    Frame();
    ASSERT_TRUE(buttonsShown());
    // The local player (made first) is the last.
    EXPECT_EQ(TextOf(At(lobby, {0, 0, 1})), "Computer 1");
    EXPECT_EQ(TextOf(At(lobby, {0, 1, 1})), "Computer 2");
    Press(At(lobby, {1, 0, 0}));
    Frame();
    EXPECT_EQ(TextOf(At(lobby, {0, 0, 1})), "Computer 2");
    EXPECT_EQ(TextOf(At(lobby, {0, 1, 1})), "Player");
    // No further than the last page.
    Press(At(lobby, {1, 0, 0}));
    Frame();
    EXPECT_EQ(ui->Lobby().ScrollPosition(CLobbyLists::kLobbyPlayers), 1);
    EXPECT_EQ(TextOf(At(lobby, {0, 1, 1})), "Player");
}

// The end of a game the player lost: the side left standing reads its
// victory and the player its defeat; while two sides stand nobody won.
TEST_F(LobbyScreens, TheSideLeftStandingReadsItsVictoryOnTheEndScreen) {
    Load({ListPanel("PlayerStats", 3, 9)});
    CPlayer* a = AddTestPlayer(net, "Alpha");
    a->SetId(7);
    CPlayer* b = AddTestPlayer(net, "Beta");
    b->SetId(8);
    CPlayer* local = LocalPlayerOf(net);
    ASSERT_NE(local, nullptr);
    CGUIObject* players = Screen()->m_Children[0];
    auto resultOf = [&](const char* name) {
        for (CGUIObject* row : players->m_Children[0]->m_Children)
            if (TextOf(row->m_Children[1]) == name) return TextOf(row->m_Children[8]);
        return std::string("no row");
    };
    // The local player lost with a unit left; Beta stands alone.
    ObjectMembership localUnit(nullptr, &local->m_categories[CPlayer::kCategoryAll]);
    ObjectMembership betaUnit(nullptr, &b->m_categories[CPlayer::kCategoryAll]);
    results.lost = true;
    Frame();
    EXPECT_EQ(resultOf("Beta"), "SYSLID_GAME_VICTORY");
    EXPECT_EQ(resultOf("Alpha"), "SYSLID_GAME_DEFEAT");
    EXPECT_EQ(resultOf(local->m_name.GetText()), "SYSLID_GAME_DEFEAT");
    // Alpha stands too, on no side of Beta's: nobody won yet.
    ObjectMembership alphaUnit(nullptr, &a->m_categories[CPlayer::kCategoryAll]);
    Frame();
    EXPECT_EQ(resultOf("Beta"), "");
    EXPECT_EQ(resultOf("Alpha"), "");
    // While the game runs nobody's result shows.
    results.lost = false;
    alphaUnit.Detach();
    Frame();
    EXPECT_EQ(resultOf("Beta"), "");
    // The player won: Beta lost its last unit, its wreck still burning (an
    // object it owns) when the end screen shows: the player's victory and
    // Beta's defeat, Alpha (nothing left) defeated too.
    results.won = true;
    b->m_outOfGame = 1;
    Frame();
    EXPECT_EQ(resultOf(local->m_name.GetText()), "SYSLID_GAME_VICTORY");
    EXPECT_EQ(resultOf("Beta"), "SYSLID_GAME_DEFEAT");
    EXPECT_EQ(resultOf("Alpha"), "SYSLID_GAME_DEFEAT");
}

TEST_F(LobbyScreens, SaveSlotsListTheSavedGamesWithTheirTimes) {
    dir.Write("Save/Skerry (2) 1", "a");
    dir.Write("Save/Folder/inside", "b");
    struct tm when = {};
    when.tm_year = 101;
    when.tm_mon = 2;
    when.tm_mday = 2;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 3;
    when.tm_isdst = -1;
    struct utimbuf times;
    times.actime = times.modtime = mktime(&when);
    ASSERT_EQ(utime(dir.File("Save/Skerry (2) 1").c_str(), &times), 0);
    Load({ListPanel("SaveSlots", 3, 3)});
    CGUIObject* slots = Screen()->m_Children[0];
    EXPECT_EQ(TextOf(At(slots, {0, 0, 0})), "Skerry (2) 1");
    EXPECT_EQ(TextOf(At(slots, {0, 0, 1})), "2001-03-02");
    EXPECT_EQ(TextOf(At(slots, {0, 0, 2})), "09:05:03");
    EXPECT_EQ(At(slots, {0, 0, 0})->m_RowKind, 301);
    EXPECT_EQ(At(slots, {0, 1})->m_ChildrenHidden, 1);  // the folder is no slot
}

TEST_F(LobbyScreens, TheServerListShowsTheBrowsersServers) {
    SGUIObjectRecord servers = ListPanel("NormalServerList", 3, 7);
    Load({servers});
    CServerBrowser* b = net->Session().Browser();
    ASSERT_TRUE(b);
    const struct {
        const char* name;
        uint8_t location;
        uint16_t players;
    } found[] = {{"Zulu", 0, 1}, {"Alpha", 14, 3}, {"Mike", 4, 2}};
    uint16_t port = 47000;
    for (const auto& f : found) {
        CServerListEntry* e = b->AddEntry(SNetAddress{0x0A000001u, port++});
        e->m_name = f.name;
        e->m_location = f.location;
        e->m_players = f.players;
        e->m_maxPlayers = 8;
        e->m_sources = 2;  // the master knows it
    }
    b->FilterServerList();
    Frame();
    CGUIObject* rows = Screen()->m_Children[0]->m_Children[0];
    EXPECT_EQ(TextOf(At(rows, {0, 1})), "Alpha");  // sorted by name
    EXPECT_EQ(TextOf(At(rows, {0, 3})), "");       // a location no text has
    EXPECT_EQ(TextOf(At(rows, {1, 3})), "SYSLID_LOCATION_EUROPE");
    EXPECT_EQ(TextOf(At(rows, {2, 3})), "?");
    EXPECT_EQ(TextOf(At(rows, {0, 5})), "3 / 8");
    EXPECT_EQ(At(rows, {0, 1})->m_RowKind, 1);
    // By players, then the other way round.
    console.Run("g_PressColumn(5);");
    Frame();
    EXPECT_EQ(TextOf(At(rows, {0, 1})), "Zulu");
    console.Run("g_PressColumn(5);");
    Frame();
    EXPECT_EQ(TextOf(At(rows, {0, 1})), "Alpha");
    EXPECT_EQ(ui->Lobby().SortDirection(), 0);
    console.Run("g_PressColumn(2);");
    EXPECT_EQ(ui->Lobby().SortDirection(), 1);
    // A column the list lacks is kept all the same, pressed again it turns,
    // and the servers stand by name.
    console.Run("g_PressColumn(40);");
    console.Run("g_PressColumn(40);");
    EXPECT_EQ(ui->Lobby().SortColumn(), 39);
    EXPECT_EQ(ui->Lobby().SortDirection(), 0);
    Frame();
    EXPECT_EQ(TextOf(At(rows, {0, 1})), "Zulu");
    console.Run("g_PressColumn(1);");
    Frame();
    // A click on a server's row: its address is the one to join.
    Press(At(rows, {0, 1}));
    EXPECT_STREQ(ui->Screens().TCPAddress(), "10.0.0.1:47001");
}

// The server list's two looks: g_SwitchToNormalList flips which parent
// shows its children; g_SwitchToStatList changes nothing.
TEST_F(LobbyScreens, OnlyTheNormalListsRowFlipsTheServerLists) {
    SGUIObjectRecord normal = Group("Normal"), stats = Group("Stats");
    normal.children.push_back(ListPanel("NormalServerList", 2, 7));
    stats.children.push_back(ListPanel("StatServerList", 2, 7));
    stats.childrenHidden = 1;
    Load({normal, stats});
    CGUIObject* a = Screen()->m_Children[0];
    CGUIObject* b = Screen()->m_Children[1];
    // Each row in turn, and the parents' hidden children after it.
    const struct {
        const char* row;
        uint8_t a, b;
    } steps[] = {{"g_SwitchToStatList();", 0, 1},
                 {"g_SwitchToNormalList();", 1, 0},
                 {"g_SwitchToStatList();", 1, 0},
                 {"g_SwitchToNormalList();", 0, 1}};
    for (const auto& step : steps) {
        console.Run(step.row);
        EXPECT_EQ(a->m_ChildrenHidden, step.a) << step.row;
        EXPECT_EQ(b->m_ChildrenHidden, step.b) << step.row;
    }
}

// The GUI rows of the command set: each is there, and the values and
// arguments outside what they take.
TEST_F(LobbyScreens, TheGUIRowsAreRegisteredAndHoldTheirLimits) {
    Load({WithId(Group("Tab 1"), "QFOTab1"), WithId(Group("Tab 3"), "QFOTab3")});
    const char* rows[] = {"CommandLine",
                          "vid_UseSeprate2DSurface",
                          "ui_Statusbar_PositionY",
                          "ui_Statusbar_Reload_EndColor_b",
                          "ServerListScrollDown",
                          "ServerListScrollUp",
                          "BriefingScrollDown",
                          "BriefingScrollUp",
                          "BriefingScrollReset",
                          "g_Load",
                          "g_Append",
                          "g_IdentifyPanels",
                          "G_SetActiveGUI",
                          "G_SetDirectActiveGUI",
                          "G_LoadMouse",
                          "G_LoadUnitInfo",
                          "G_JumpToMenu",
                          "g_ForceOutFromEditMode",
                          "g_SetLoadScreenImage",
                          "g_SetLoadScreenConfig",
                          "FlipDummyBar",
                          "Interfaceopt_ToolTips",
                          "G_ScoreMenu",
                          "G_BuildOrderDuplication",
                          "g_EditEnter",
                          "g_TCPAdress",
                          "g_ClearScreenConsole",
                          "g_SetCampaignMissionText",
                          "g_SetCampaignObjectiveText",
                          "g_SetCampaignBriefingAnimation",
                          "g_BriefingExecute",
                          "g_JumpToBriefing",
                          "G_RadarLockMode",
                          "G_RadarMessage",
                          "G_ActivateConfirmDialog",
                          "SetLid",
                          "TestLocalization",
                          "g_ParseSettingsList",
                          "g_SwitchToNormalList",
                          "g_SwitchToStatList",
                          "g_PostLocalizationCheck",
                          "Interfaceopt_NumMessagesLines",
                          "Interfaceopt_GameSpeed",
                          "Interfaceopt_ScrollSpeed",
                          "g_NumMouseBitmaps",
                          "g_NumUnitInfoBitmaps",
                          "g_PressColumn",
                          "g_RemakeMapChange",
                          "g_SetLobbyOptionsReadOnly",
                          "g_ScrollMulti",
                          "g_ChatListUp",
                          "g_ChatListDown",
                          "g_MakeLANGUI",
                          "g_MakeInternetGUI",
                          "g_HostMultiGame",
                          "g_SetServerOptionsAdv",
                          "g_SetQFO",
                          "PlayerTitleListScroll",
                          "perf_HudCost"};
    for (const char* name : rows) EXPECT_TRUE(ip->GetCommand(name)) << name;

    const struct {
        const char* set;
        const char* read;
        const char* expected;
    } values[] = {
        {"Interfaceopt_GameSpeed(9);", "Interfaceopt_GameSpeed;", "Interfaceopt_GameSpeed = 5"},
        {"ui_Statusbar_PowerInterlace(0);", "ui_Statusbar_PowerInterlace;",
         "ui_Statusbar_PowerInterlace = 1"},
        {"ui_Statusbar_Width(300);", "ui_Statusbar_Width;", "ui_Statusbar_Width = 255"},
        {"g_TCPAdress(\"255.255.255.255:655351\");", "g_TCPAdress;", "g_TCPAdress = 255.255.255.255:65535"},
        {"G_BuildOrderDuplication(-3);", "G_BuildOrderDuplication;", "G_BuildOrderDuplication = 0"},
        {"G_BuildOrderDuplication(400);", "G_BuildOrderDuplication;", "G_BuildOrderDuplication = 400"},
        {"G_BuildOrderDuplication(900);", "G_BuildOrderDuplication;", "G_BuildOrderDuplication = 512"},
    };
    for (const auto& v : values) {
        console.Run(v.set);
        EXPECT_EQ(console.Run(v.read), Lines({v.expected})) << v.set;
    }
    // Each row once, writing what the HUD reads.
    std::map<std::string, int> seen;
    for (CConsoleCommand* c = ip->First(); c; c = c->Next()) ++seen[c->GetName()];
    for (const char* name : rows) EXPECT_EQ(seen[name], 1) << name;
    EXPECT_EQ(seen["ui_Statusbar_OutlineColor_g"], 1);
    console.Run("ui_Statusbar_Width(44); ui_Statusbar_Reload_EndColor_b(7);");
    EXPECT_EQ(ui->Hud().StatusbarSettings()[1], 44);
    EXPECT_EQ(ui->Hud().StatusbarSettings()[26], 7);
    EXPECT_EQ(ui->Hud().BuildOrderDuplication(), 512);
    // What the HUD cost a frame since the last call, in one line.
    const Lines cost = console.Run("perf_HudCost();");
    ASSERT_EQ(cost.size(), 1u);
    EXPECT_EQ(cost[0].rfind("HUD: ", 0), 0u) << cost[0];
    EXPECT_NE(cost[0].find(" frames a second"), std::string::npos) << cost[0];
    const uint8_t locked = ui->Hud().Radar().m_RadarLockMode;
    console.Run("G_RadarLockMode();");
    EXPECT_NE(ui->Hud().Radar().m_RadarLockMode, locked);
    // The radar's test: ten rings on the radar, the first made (the newest
    // last) the brightest, each later one a step larger, darker and later.
    std::vector<CRadarMessage>& rings = ui->Hud().Radar().m_RadarMessages;
    rings.clear();
    console.Run("G_RadarMessage();");
    ASSERT_EQ(rings.size(), 10u);
    EXPECT_EQ(rings.back().r, 255);
    EXPECT_EQ(rings.front().r, 75);
    EXPECT_EQ(rings.front().g + rings.front().b, 0);
    EXPECT_FLOAT_EQ(rings.front().radius - rings.back().radius, 9.0f);
    EXPECT_FLOAT_EQ(rings.front().time, -0.9f);
    // The load screen's layout takes exactly twenty numbers.
    console.Run("g_SetLoadScreenConfig(1,2,3,4,5,6,7,8);");
    EXPECT_EQ(ui->Screens().LoadScreenLayout(0), 0);
    console.Run("g_SetLoadScreenConfig(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20);");
    EXPECT_EQ(ui->Screens().LoadScreenLayout(19), 20);
    // A value that is no number keeps its place's value; the others are taken.
    console.Run("g_SetLoadScreenConfig(21,x,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39,40);");
    EXPECT_EQ(ui->Screens().LoadScreenLayout(0), 21);
    EXPECT_EQ(ui->Screens().LoadScreenLayout(1), 2);
    EXPECT_EQ(ui->Screens().LoadScreenLayout(19), 40);
    // The search's tabs: 2 is none; 3 the server's statistics.
    CGUIObject* tab1 = Screen()->m_Children[0];
    CGUIObject* tab3 = Screen()->m_Children[1];
    console.Run("g_SetQFO(2);");
    EXPECT_EQ(ui->Lobby().Settings()->m_searchClass, ui->Lobby().FindSettingClass("MatchServers"));
    console.Run("g_SetQFO(3);");
    EXPECT_EQ(ui->Lobby().Settings()->m_searchClass, ui->Lobby().FindSettingClass("ServerStats"));
    EXPECT_EQ(tab1->m_ChildrenHidden, 1);
    EXPECT_EQ(tab3->m_ChildrenHidden, 0);
    // The in-game menu opens and closes again; the second id is not taken.
    console.Run("G_JumpToMenu(600);");
    EXPECT_EQ(ui->Screens().ActiveGUI(), 600);
    console.Run("G_JumpToMenu(2);");
    EXPECT_EQ(ui->Screens().InGameMenu(), 0);
    // The lobby's rows are the host's: read-only for a client.
    console.Run("g_SetLobbyOptionsReadOnly(true);");
    const int32_t before = net->Session().ServerInfo().m_maxUnits;
    CSettingEntry* maxUnits = ui->Lobby().FindSettingClass("MultiplayerLobby")->m_entries[4].get();
    maxUnits->Increase();
    EXPECT_EQ(net->Session().ServerInfo().m_maxUnits, before);
    console.Run("g_SetLobbyOptionsReadOnly(false);");
    maxUnits->Increase();
    EXPECT_EQ(net->Session().ServerInfo().m_maxUnits, before + 5);
}

// Whether the host's frames are to wait for the client: it asked for its
// first frame and has no answer yet, or it is more than 30 frames behind.
template <class Host>
bool HostAhead(Host& host, CNetMachine& client) {
    CGameSocket* link = client.net->Session().TakeClientLink();
    const bool awaits = !client.net->IsJoined() && link && link->m_joinState == 2 && !link->m_replied;
    const bool inStep = link && (link->m_joinState >= 3 || (link->m_joinState == 2 && link->m_replied));
    if (link) link->Release();
    if (awaits) return true;
    if (!inStep) return false;
    const uint16_t ahead = host.Session().FrameTable()->GetCurrentNumber();
    const uint16_t behind = client.net->Session().FrameTable()->GetCurrentNumber();
    return NWEFrameTable::Compare(ahead, behind) > 0 && (ahead - behind + 8191) % 8191 > 30;
}

// The server descriptions (117) a client's link takes, counted as they come.
struct SAttributesCount {
    NWEHandler handler = nullptr;
    void* context = nullptr;
    int count = 0;
    static void Take(NWEPeer* peer, NWEMessage* message, void* self) {
        SAttributesCount* c = static_cast<SAttributesCount*>(self);
        ++c->count;
        if (c->handler) c->handler(peer, message, c->context);
    }
};

// A lobby row the host changes reaches a client joined on UDP: the si_
// variable's own change and the row's each send the description, and no
// map comes with them. A new map file sends the map alone, as the map-send
// state says: below 0 it goes, 0 becomes 1 and sends nothing, above 0
// nothing.
TEST_F(LobbyScreens, AHostsRowAndMapChangesReachAJoinedClient) {
    Load({SettingsList("MultiplayerLobby", 8)});
    results.type = 2;
    ASSERT_TRUE(net->StartServer(0));
    SNetAddress address;
    ASSERT_TRUE(net->Session().GameSocket()->GetSocketName(&address));
    CNetMachine client("client");
    // The descriptions (117) and the maps (118) the client takes.
    SAttributesCount counted;
    SAttributesCount maps;
    NWEMessageTypes& types = client.net->Session().ClientTypes();
    for (const auto& [id, count] : {std::pair<int, SAttributesCount*>{117, &counted}, {118, &maps}}) {
        NWEMessageType* type = types.Get(id);
        ASSERT_NE(type, nullptr);
        count->handler = type->m_handler;
        count->context = type->m_context;
        type->m_handler = &SAttributesCount::Take;
        type->m_context = count;
        types.Release(type);
    }
    client.net->Connect(("127.0.0.1:" + std::to_string(address.port)).c_str());
    // Both machines' frames, as fast as the datagrams go, until done (or two
    // minutes pass with nothing done: a loaded machine is slow to join).
    const auto runUntil = [&](const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!done() && std::chrono::steady_clock::now() < end) {
            net->Update(0);
            net->FinishMarkReply();
            net->Session().Queue1().Flush();
            net->Session().Queue3().Flush();
            net->Session().Queue2().Flush();
            // The lobby's frames: clients that joined come in at a frame's end.
            // A server's clock runs a few dozen frames while a client joins;
            // a host without one ran thousands, more than a loaded client
            // takes (its link was given up with 16 MB waiting): the host's
            // frames wait while the client waits for its first frame or
            // lags more than 30 behind.
            if (!HostAhead(*net, client) && net->InterfaceTickGate()) net->ResyncClients();
            client.Step();
        }
        return done();
    };
    // Every description the host sent has been received (the client's
    // receipts came back for all of them).
    NWEList& sent = net->Session().ServerInfo().m_sendSlot;
    ASSERT_TRUE(runUntil([&] {
        return client.net->IsJoined() && counted.count > 0 && sent.GetMembers() == 0;
    })) << "joined "
        << client.net->IsJoined() << ", descriptions " << counted.count << ", unreceipted "
        << sent.GetMembers() << ", join state " <<
        [&] {
            CGameSocket* link = client.net->Session().TakeClientLink();
            const std::string state = link ? std::to_string(link->m_joinState) + "." +
                                                 std::to_string(link->m_subState) + " replied " +
                                                 std::to_string(link->m_replied) + " validated " +
                                                 std::to_string(link->m_validated)
                                           : "no link";
            if (link) link->Release();
            return state;
        }()
        << "\nclient: " << [&] {
               std::string all;
               for (const std::string& l : client.lines) all += l + " | ";
               all += "\nhost: ";
               for (const std::string& l : console.lines) all += l + " | ";
               return all;
           }();
    CSettingClass* lobby = ui->Lobby().FindSettingClass("MultiplayerLobby");
    ASSERT_NE(lobby, nullptr);
    const CServerInfo& joined = client.net->Session().JoinedInfo();
    const CServerInfo& hosted = net->Session().ServerInfo();
    const int maps0 = maps.count;
    // The maximum units (si_MaxUnits) five more.
    const int before = counted.count;
    const int32_t units = hosted.m_maxUnits;
    lobby->m_entries[4]->Increase();
    ASSERT_EQ(hosted.m_maxUnits, units + 5);
    ASSERT_TRUE(runUntil([&] { return joined.m_maxUnits == hosted.m_maxUnits && sent.GetMembers() == 0; }));
    EXPECT_EQ(counted.count - before, 2);
    // The description went alone: no map came with it.
    EXPECT_EQ(maps.count, maps0);

    // The map file: held back in states 0 and 1 (0 becomes 1), sent below
    // 0. The map's messages keep their order, so the client's last map is
    // the one sent and one map came.
    CSession& session = net->Session();
    ASSERT_LT(session.MapSendState(), 0);  // as a session starts
    const int described = counted.count;
    session.SetMapSendState(0);
    console.Run("si_Map_File(\"Second\");");
    EXPECT_EQ(session.MapSendState(), 1);
    console.Run("si_Map_File(\"Third\");");
    EXPECT_EQ(session.MapSendState(), 1);
    session.SetMapSendState(-1);
    console.Run("si_Map_File(\"Fourth\");");
    EXPECT_EQ(session.MapSendState(), -1);
    ASSERT_TRUE(runUntil([&] { return joined.m_mapFile.Equals("Fourth") && sent.GetMembers() == 0; }))
        << joined.m_mapFile.GetText();
    EXPECT_EQ(maps.count, maps0 + 1);
    EXPECT_EQ(counted.count, described);  // the attributes did not change
}

// The lobby's map view without a preview shows the local player's ping in
// its first child; "Join" takes its plain colours while no server is chosen.
TEST_F(LobbyScreens, TheMapViewWithoutAPreviewShowsThePingAndJoinStaysPlainWithoutAServer) {
    SGUIObjectRecord view = WithId(Group("Map"), "MapView");
    view.children.push_back(Text("Ping", " "));
    Load({view, WithId(Text("Join", "Join"), "JoinServer")});
    ASSERT_NE(LocalPlayerOf(net), nullptr);
    net->Lobby().Link(LocalPlayerOf(net)->m_id).latency = 0.25f;
    Frame();
    CGUIObject* map = Screen()->m_Children[0];
    EXPECT_EQ(map->m_ChildrenHidden, 0);
    EXPECT_EQ(TextOf(map->m_Children[0]), "0.25");
    CGUIObject* join = Screen()->m_Children[1];
    for (uint8_t blink : {0, 1}) {
        ui->Screens().SetJoinBlink(blink != 0);
        Frame();
        EXPECT_EQ(join->m_Color1, 0x008000u);
        EXPECT_EQ(join->m_Color2, 0x00FF00u);
    }
}

// The server's name: the skirmish's text outside multiplayer, the session's
// name in it, and while the game's socket is open a second line with the
// address another machine joins at (the socket listens on every address:
// this machine's first that is not its loopback, never 0.0.0.0) and the
// port.
TEST_F(LobbyScreens, TheServerNameSaysWhereAnotherMachineJoinsTheHost) {
    Load({WithId(Text("Name", " "), "ServerName")});
    CGUIObject* name = Screen()->m_Children[0];
    Frame();
    EXPECT_EQ(TextOf(name), "SYSLID_SERVER_SKIRMISH");
    results.type = 2;
    ASSERT_TRUE(net->StartServer(0));
    Frame();
    ASSERT_EQ(name->m_TextLines.size(), 2u);
    EXPECT_EQ(TextOf(name), net->Session().ServerInfo().m_name.GetText());
    std::smatch m;
    const std::string second = name->m_TextLines[1].GetText();
    ASSERT_TRUE(std::regex_match(second, m, std::regex(R"(SYSLID_SERVER_YOURIPADRESSIS([\d.]+):(\d+))")))
        << second;
    EXPECT_NE(std::stoi(m[2]), 0);
    SNetAddress reachable{kNetLoopback, 0};
    for (const SNetInterfaceAddress& a : Net_LocalAddresses())
        if (a.ip >> 24 != 127) {
            reachable.ip = a.ip;
            break;
        }
    EXPECT_EQ(m[1].str(), Net_FormatAddress(reachable).substr(0, Net_FormatAddress(reachable).find(':')));
    EXPECT_NE(m[1].str(), "0.0.0.0");
    // Hosting again (the socket closed, another port bound): the address
    // shown is the new socket's, not the one found for the first.
    net->ResetGame(true);
    ASSERT_TRUE(net->StartServer(0));
    Frame();
    SNetAddress bound{0, 0};
    ASSERT_TRUE(net->Session().GameSocket()->GetSocketName(&bound));
    ASSERT_EQ(name->m_TextLines.size(), 2u);
    EXPECT_EQ(std::string(name->m_TextLines[1].GetText()),
              "SYSLID_SERVER_YOURIPADRESSIS" + m[1].str() + ":" + std::to_string(bound.port));
}

// The chat list scrolls back over the lines it has and forward again to
// the newest, also over lines that came in while it stood back.
TEST_F(LobbyScreens, TheChatListScrollsBackAndForwardOverLinesThatCameMeanwhile) {
    for (const char* line : {"one", "two", "three"}) net->Lobby().NoteChatLine(line, 255, 255, 255);
    for (int i = 0; i < 5; ++i) console.Run("g_ChatListDown;");
    EXPECT_EQ(ui->Lobby().ChatView(), 2);  // at the oldest
    for (const char* line : {"four", "five"}) net->Lobby().NoteChatLine(line, 255, 255, 255);
    for (int i = 0; i < 5; ++i) console.Run("g_ChatListUp;");
    EXPECT_EQ(ui->Lobby().ChatView(), 0);
    for (int i = 0; i < 9; ++i) console.Run("g_ChatListDown;");
    EXPECT_EQ(ui->Lobby().ChatView(), 4);
}

// The skirmish set-up and the lobby run ten minutes of frames (the clock
// stepped a fifteenth of a second each) without printing one console line
// twice: a local game's socket, which has no system socket, is not asked for
// its name each frame, and a hosted game's socket names its address.
TEST_F(LobbyScreens, TheLobbyRunsTenMinutesWithoutRepeatingAConsoleLine) {
    STestCounter counter;
    CGameClock* clock = game.Clock();
    clock->SetCounterSource(&STestCounter::Read, &counter, 1193182.0);
    clock->Start();
    Load({WithId(Text("Name", " "), "ServerName")});
    CGUIObject* name = Screen()->m_Children[0];
    struct SCase {
        const char* what;
        int32_t type;
        const char* statement;
        bool hosts;
    };
    const SCase cases[] = {
        {"skirmish set-up", 1, "GameMode(GM_Skirmish); StartLocalServer();", false},
        {"multiplayer lobby before hosting", 2, "GameMode(GM_Multi); StartLocalServer();", false},
        {"hosted lobby", 2, "GameMode(GM_Multi); StartLocalServer();", true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        results.type = c.type;
        console.Run(c.statement);
        if (c.hosts) {
            ASSERT_TRUE(net->StartServer(0));
        }
        console.lines.clear();
        for (int frame = 0; frame < 10 * 60 * 15; ++frame) {
            counter.now += 1193182 / 15;
            net->Update(0);
            Frame();
        }
        std::map<std::string, int> seen;
        std::set<std::string> repeated;
        for (const std::string& line : console.lines)
            if (++seen[line] > 1) repeated.insert(line + " (" + std::to_string(seen[line]) + " times)");
        EXPECT_TRUE(repeated.empty()) << *repeated.begin();
        EXPECT_EQ(name->m_TextLines.size(), c.hosts ? 2u : 1u);
    }
}
