// The GUI's rows of the command set: loading and appending GUI packfiles,
// binding the panels, switching screens, the cursor and unit-status
// pictures, the texts (SetLid, TestLocalization) and the localization check,
// the edit boxes and the confirm dialog, the briefing's texts and picture,
// the load screen's layout, the settings lists, the multiplayer join and
// lobby screens' lists and tabs, the unit status bars' look and the
// interface options that Interface.cfg keeps. GUI scripts, key bindings and
// the GUI's own buttons drive the interface through them.
#include <algorithm>
#include <cstdio>
#include <string>

#include "console/CommandInterpreter.h"
#include "console/CommandTable.h"
#include "console/ConsoleCommand.h"
#include "e3d/BitmapSurface.h"
#include "e3d/Video.h"
#include "netgame/NetGame.h"
#include "netgame/lobby/MasterClient.h"
#include "netgame/lobby/ServerBrowser.h"
#include "nwe/Peer.h"
#include "platform/sys/Path.h"
#include "ui/GUIRoles.h"
#include "ui/Interface.h"
#include "ui/gui/GUIObject.h"
#include "ui/lists/LobbyLists.h"
#include "ui/lists/Settings.h"
#include "ui/lists/SettingsLists.h"

namespace {

// The interface a row works on: the context it was registered with.
CInterface* UI(CConsoleCommand* record, CVFSFile* file) {
    // Every row here that leads to this helper is registered with .Context(&m_ui), so the stored
    // context is the CInterface the rows were built with, and the cast back to it matches.
    if (file) return nullptr;  // function rows write no configuration lines
    return static_cast<CInterface*>(record->GetContext());
}

// A missing argument block counts as zero arguments, so the helpers below can test counts without
// checking args for null first.
int Count(SCommandArgs* args) {
    return args ? args->count : 0;
}

// Needs exactly one argument that reads as an integer; for example, "G_SetActiveGUI(3, 4)" fails
// because the count is 2.
bool IntArg(SCommandArgs* args, int32_t& value) {
    return Count(args) == 1 && args->arg[0].GetInt(value);
}

// The first argument as an integer (at least one argument).
bool FirstInt(SCommandArgs* args, int32_t& value) {
    return Count(args) >= 1 && args->arg[0].GetInt(value);
}

// The first argument as a flag ("true", "false", 1, 0).
bool FirstBool(SCommandArgs* args, bool& value) {
    return Count(args) >= 1 && args->arg[0].GetBool(value);
}

// Hands a command line to the interface's console interpreter; when there is none, nothing runs.
void Run(CInterface* ui, const char* text) {
    if (CCommandInterpreter* ip = ui->ConsoleInterpreter()) ip->Execute(false, text);
}

// m_ChildrenHidden is the inverse of the flag: showing writes 0 and hiding writes 1. A null object
// is skipped, so panels absent from the loaded GUI are ignored.
void ShowChildren(CGUIObject* o, bool shown) {
    if (o) o->m_ChildrenHidden = shown ? 0 : 1;
}

// A null object is skipped here too; the flag is stored as 1 or 0.
void SetVisible(CGUIObject* o, bool visible) {
    if (o) o->m_Visible = visible ? 1 : 0;
}

void Cmd_Load(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    // Only the first argument is used as the file name; any further arguments are ignored.
    if (CInterface* ui = UI(record, file); ui && Count(args) >= 1) ui->Screens().LoadGUI(args->Text(0));
}

void Cmd_Append(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    if (CInterface* ui = UI(record, file); ui && Count(args) >= 1) ui->Screens().AppendGUI(args->Text(0));
}

void Cmd_IdentifyPanels(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    if (CInterface* ui = UI(record, file)) ui->Screens().IdentifyPanels();
}

// Switches the menu screen, then resets the mode to 0 and refreshes the lists, so the lists are
// rebuilt for the screen just chosen.
void Cmd_SetActiveGUI(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CInterface* ui = UI(record, file);
    int32_t id = 0;
    if (!ui || !IntArg(args, id)) return;
    ui->Screens().SetMenuGUI(id);
    ui->Screens().SetMode(0);
    ui->Screens().RefreshLists();
}

// Only the menu screen changes; unlike G_SetActiveGUI, the mode and the lists stay as they were.
void Cmd_SetDirectActiveGUI(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CInterface* ui = UI(record, file);
    int32_t id = 0;
    if (ui && IntArg(args, id)) ui->Screens().SetMenuGUI(id);
}

void Cmd_LoadMouse(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    if (CInterface* ui = UI(record, file)) ui->Screens().LoadMouse();
}

void Cmd_LoadUnitInfo(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    if (CInterface* ui = UI(record, file)) ui->Screens().LoadUnitInfo();
}

// Opens the in-game menu on the screen of the id, or closes it (the id then
// does not matter).
void Cmd_JumpToMenu(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CInterface* ui = UI(record, file);
    int32_t id = 0;
    if (!ui || !IntArg(args, id)) return;
    if (!ui->Screens().InGameMenu()) {
        ui->Screens().SetActiveGUI(id);
        // Opening always starts on page 0 of the chosen screen, whatever page was shown last time.
        ui->Screens().SetMenuPage(0);
        ui->Screens().SetInGameMenu(1);
    } else {
        ui->Screens().SetInGameMenu(0);
    }
    // Both branches mark the screens changed, so opening and closing both redraw.
    ui->Screens().MarkChanged();
}

void Cmd_SetLid(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    // Exactly two arguments, the identifier and its text; any other count is ignored.
    if (CInterface* ui = UI(record, file); ui && Count(args) == 2)
        ui->Screens().SetLid(args->Text(0), args->Text(1));
}

void Cmd_PostLocalizationCheck(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    // With no root object (no GUI loaded yet) no check is made.
    if (CInterface* ui = UI(record, file); ui && ui->Screens().Root())
        ui->Screens().CheckLocalization(ui->Screens().Root());
}

void Remeasure(CGUIObject* o) {
    // Clears the cached size of this object and, recursively, of each descendant, so every one is
    // measured again on the next draw; recursion depth equals the tree's depth.
    o->m_SizeKnown = 0;
    for (CGUIObject* child : o->m_Children) Remeasure(child);
}

// A change of TestLocalization shows at once: every text is measured and the
// screens drawn again.
void OnTestLocalization(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CInterface* ui = UI(record, file);
    if (!ui) return;
    // The root may not exist yet; the redraw is still requested.
    if (ui->Screens().Root()) Remeasure(ui->Screens().Root());
    ui->Screens().MarkChanged();
}

// ---- scrolling and the lists of the join screen

void Cmd_ServerListScrollDown(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    // One line per call: +1 scrolls down; the next row uses -1 to scroll up.
    if (CInterface* ui = UI(record, file)) ui->Lobby().Scroll(CLobbyLists::kServers, 1);
}

void Cmd_ServerListScrollUp(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    if (CInterface* ui = UI(record, file)) ui->Lobby().Scroll(CLobbyLists::kServers, -1);
}

// Shared by the three briefing rows: reset sets the position to 0, otherwise the change is added.
// For example, a position of 3 becomes 2 after BriefingScrollDown and 4 after BriefingScrollUp.
// Nothing happens while the briefing text panel does not exist.
void Cmd_BriefingScroll(CConsoleCommand* record, int change, bool reset) {
    // The wrappers have already returned when given a file, so no file is passed on.
    CInterface* ui = UI(record, nullptr);
    if (!ui || !ui->Screens().Panel(kPanelBriefingText)) return;
    // No bound is applied to the new position on this line.
    ui->Screens().SetBriefingScroll(reset ? 0 : ui->Screens().BriefingScroll() + change);
    ui->Screens().MarkChanged();
}
void Cmd_BriefingScrollDown(CConsoleCommand* r, SCommandArgs*, CVFSFile* f) {
    // The file test repeats UI()'s rule, because the helper is not given the file.
    if (!f) Cmd_BriefingScroll(r, -1, false);
}
void Cmd_BriefingScrollUp(CConsoleCommand* r, SCommandArgs*, CVFSFile* f) {
    if (!f) Cmd_BriefingScroll(r, +1, false);
}
void Cmd_BriefingScrollReset(CConsoleCommand* r, SCommandArgs*, CVFSFile* f) {
    if (!f) Cmd_BriefingScroll(r, 0, true);
}

void Cmd_ForceOutFromEditMode(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    // This row and g_EditEnter both end edit mode and differ only in the flag passed: true here,
    // false there.
    if (CInterface* ui = UI(record, file)) ui->Screens().LeaveEditMode(true);
}

void Cmd_EditEnter(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    if (CInterface* ui = UI(record, file)) ui->Screens().LeaveEditMode(false);
}

void Cmd_SetLoadScreenImage(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    if (CInterface* ui = UI(record, file)) ui->Screens().SetLoadScreenImage();
}

// Exactly twenty arguments (the syntax shows eight; twenty are taken); one
// that is no number leaves its value as it was.
void Cmd_SetLoadScreenConfig(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CInterface* ui = UI(record, file);
    if (!ui || Count(args) != 20) return;
    // Twenty slots, to match the count checked above; SetLoadScreenLayout receives all of them at
    // once.
    int32_t values[20];
    for (int i = 0; i < 20; ++i) {
        // Each slot starts from the current layout value, before the argument is read into it.
        values[i] = ui->Screens().LoadScreenLayout(i);
        args->arg[i].GetInt(values[i]);
    }
    // A call with any other number of arguments, such as the eight the syntax lists, returned
    // above and changes nothing.
    ui->Screens().SetLoadScreenLayout(values);
}

void Cmd_FlipDummyBar(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CInterface* ui = UI(record, file);
    CGUIObject* bar = ui ? ui->Screens().Panel(kPanelDummyBar) : nullptr;
    if (!bar) return;
    bar->m_Visible = bar->m_Visible ? 0 : 1;
    bar->m_ChildrenHidden = bar->m_Visible ? 0 : 1;
    ui->Screens().MarkChanged();
}

void Cmd_ClearScreenConsole(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    // Clears the messages the console shows on screen.
    if (CInterface* ui = UI(record, file)) ui->Console().ClearScreenMessages();
}

// ---- the briefing

// A text of the campaign's mission into its panel (lines at carriage
// returns); kept for the briefing when the panel is made again.
void SetBriefingText(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file, EGUIPanel panel,
                     void (CScreens::*keep)(const char*)) {
    CInterface* ui = UI(record, file);
    // Exactly one argument, the text; the keep member chooses which CScreens text store receives
    // it.
    if (!ui || Count(args) != 1) return;
    (ui->Screens().*keep)(args->Text(0));
    // The panel's text is set only when the panel currently exists.
    if (CGUIObject* o = ui->Screens().Panel(panel)) o->SetText(args->Text(0));
}
void Cmd_SetCampaignMissionText(CConsoleCommand* r, SCommandArgs* a, CVFSFile* f) {
    // Mission text pairs the briefing text panel with SetMissionText; objective text pairs the
    // objectives panel with SetObjectiveText.
    SetBriefingText(r, a, f, kPanelBriefingText, &CScreens::SetMissionText);
}
void Cmd_SetCampaignObjectiveText(CConsoleCommand* r, SCommandArgs* a, CVFSFile* f) {
    SetBriefingText(r, a, f, kPanelBriefingObjectives, &CScreens::SetObjectiveText);
}

// The briefing's picture or movie from the mission's folder, in the place of
// the picture the panel shows.
void Cmd_SetCampaignBriefingAnimation(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CInterface* ui = UI(record, file);
    CGUIObject* panel = ui ? ui->Screens().Panel(kPanelBriefingMovie) : nullptr;
    // Needs the briefing movie panel and exactly one argument, the file name relative to the
    // mission's folder.
    if (!panel || Count(args) != 1) return;
    ui->Screens().SetBriefingAnimation(args->Text(0));
    // The image resources live on the panel when it owns them or has no screen object; otherwise
    // they live on its screen object.
    CGUIObject* owner = panel->m_OwnsResources || !panel->m_Screen ? panel : panel->m_Screen;
    // Finds the resource whose index equals the bitmap id the panel shows. Null handles are
    // skipped, and since the loop does not stop early, the last match wins.
    const int32_t id = panel->BitmapIdShown();
    CImageHandle* entry = nullptr;
    for (std::unique_ptr<CImageHandle>& h : owner->m_Resources)
        if (h && h->m_index == id) entry = h.get();
    // With no matching entry there is no picture to replace, so nothing is loaded.
    if (!entry) return;
    // Only a name inside the mission's folder.
    CStrBuf relative;
    // Builds campaign\mission\name. For example, campaign "C1", mission "M2" and argument
    // "intro.avi" give "C1\M2\intro.avi", looked up under the Campaigns path.
    relative.Format("%s\\%s\\%s", ui->Screens().CampaignName(), ui->Screens().MissionName(), args->Text(0));
    if (!Sys_IsSafeRelativePath(relative.GetText())) {
        // The error goes to the command's record, and the entry keeps the picture it had.
        record->ReportError("The animation must lie in the mission's folder");
        return;
    }
    CE3DScreen* screen = ui->Screen();
    // Without a screen no surface can be made, and the old picture stays.
    if (!screen) return;
    CBitmapSurface* picture = new CBitmapSurface(screen);
    picture->AddRef();
    if (!picture->Load(ui->GetPath("Campaigns", relative.GetText()), true, -1, -1)) {
        picture->Release();
        return;
    }
    if (entry->m_bitmap) entry->m_bitmap->Release();
    entry->m_bitmap = picture;
    // Only a load that produced a video gets the colour key and playback; a still picture skips
    // this block.
    if (picture->m_video) {
        // The panel's pictures' colour key; the frames come at the video's
        // own rate, over and over.
        picture->SetColorKey(0, 255, 255);
        picture->m_video->m_timedByEngine = 0;
        picture->m_video->m_loop = 1;
        picture->m_video->Play();
    }
    // The panel's size is forgotten so it is measured again for the new picture.
    panel->m_SizeKnown = 0;
    ui->Screens().MarkChanged();
}

void Cmd_BriefingExecute(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CInterface* ui = UI(record, file);
    if (!ui) return;
    // The choice depends on GuiWord: nonzero starts the campaign game through the console; zero
    // returns to screen 1000 with the in-game menu closed.
    if (ui->GuiWord() != 0) {
        Run(ui, "startcampaigngame;");
    } else {
        // Back to the running game.
        ui->Screens().SetMenuGUI(1000);
        ui->Screens().SetInGameMenu(0);
    }
}

// Leaves the briefing: back to the running game it was shown over (F1), or
// outside a game to the main menu.
void Cmd_LeaveBriefing(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CInterface* ui = UI(record, file);
    if (!ui) return;
    // GuiWord 0 picks screen 1000 and any other value picks screen 1. The steps that follow close
    // the in-game menu, reset the mode and refresh the lists, as G_SetActiveGUI does.
    ui->Screens().SetMenuGUI(ui->GuiWord() == 0 ? 1000 : 1);
    ui->Screens().SetInGameMenu(0);
    ui->Screens().SetMode(0);
    ui->Screens().RefreshLists();
}

void Cmd_JumpToBriefing(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CInterface* ui = UI(record, file);
    // Jumps to screen 500 only when the game type is 0; for other game types the row does nothing.
    if (ui && ui->GUIGame().GameType() == 0) ui->Screens().JumpToGUI(500);
}

// ---- the radar

void Cmd_RadarLockMode(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CInterface* ui = UI(record, file);
    if (!ui) return;
    // Each call toggles the radar's lock mode; there is no argument to set it directly.
    ui->Hud().Radar().ToggleLockMode();
}

// A test: ten red rings at the world's middle, the first the size of the
// map's half extent, each later one a step larger, darker and later.
void Cmd_RadarMessage(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    if (CInterface* ui = UI(record, file)) ui->Hud().AddTestRings();
}

void Cmd_ActivateConfirmDialog(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CInterface* ui = UI(record, file);
    if (!ui) return;
    // Any arguments are ignored; the dialog always shows this fixed text with "Yes" and "No"
    // buttons.
    ui->Screens().ActivateConfirmDialog(
        "Can't connect to master, master has diffrent protocol version. To play Tessarak online you have to "
        "download the latest patch. Look for it where you got the game, or build it again from its sources.",
        "Yes", nullptr, "No", false);
}

// ---- the settings lists

void Cmd_ParseSettingsList(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    // Hands the work to the lobby lists; the row takes no arguments.
    if (CInterface* ui = UI(record, file)) ui->Lobby().ParseSettingsList();
}

// The server list's two looks: the servers (normal) and their details
// (statistics). g_SwitchToNormalList flips between them, as the join
// screen's button does (the parent of the shown one hides its children, the
// other's shows them); g_SwitchToStatList does nothing.
void Cmd_SwitchToNormalList(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CInterface* ui = UI(record, file);
    if (!ui) return;
    CGUIObject* normal = ui->Screens().Panel(kPanelNormalServerList);
    CGUIObject* stats = ui->Screens().Panel(kPanelStatServerList);
    CGUIObject* a = normal ? normal->m_Parent : nullptr;
    CGUIObject* b = stats ? stats->m_Parent : nullptr;
    // Both lists' parents are needed; if either panel or parent is missing, nothing flips.
    if (!a || !b) return;
    // The current state decides the direction. If the normal list's parent hides its children (1),
    // showNormal is true: it gets 0 and the statistics parent gets 1. The next call reverses this.
    const bool showNormal = a->m_ChildrenHidden != 0;
    a->m_ChildrenHidden = showNormal ? 0 : 1;
    b->m_ChildrenHidden = showNormal ? 1 : 0;
    // The lists are refreshed before the redraw, so the newly shown list is up to date.
    ui->Screens().RefreshLists();
    ui->Screens().MarkChanged();
}
// Takes no action; it exists only so the command name is registered.
void Cmd_SwitchToStatList(CConsoleCommand*, SCommandArgs*, CVFSFile*) {}

void Cmd_PressColumn(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CInterface* ui = UI(record, file);
    int32_t column = 0;
    // The column number is passed to the lobby as given; only the first argument is read.
    if (ui && FirstInt(args, column)) ui->Lobby().PressColumn(column);
}

void Cmd_SetLobbyOptionsReadOnly(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CInterface* ui = UI(record, file);
    bool on = false;
    // The first argument must read as a flag; further arguments are ignored.
    if (!ui || !FirstBool(args, on)) return;
    if (CSettingClass* c = ui->Lobby().FindSettingClass("MultiplayerLobby")) c->SetReadOnly(on);
    // The create-team panel gets system text 296 whether the flag is on or off.
    if (CGUIObject* team = ui->Screens().Panel(kPanelCreateTeam))
        team->SetText(ui->Screens().GetSystemText(296));
}

// Two lines of the list of the join screen's area under the mouse.
void Cmd_ScrollMulti(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CInterface* ui = UI(record, file);
    bool up = false;
    if (!ui || !FirstBool(args, up)) return;
    // Up scrolls by -2 and down by +2, two lines per call.
    const int32_t step = up ? -2 : 2;
    // The area code under the cursor picks the list. Codes 1 to 5 are handled, and any other code,
    // such as outside every area, scrolls nothing.
    switch (ui->Screens().HitTestJoinAreas(ui->Mouse().CursorX(), ui->Mouse().CursorY())) {
        case 1:
            ui->Lobby().Scroll(CLobbyLists::kServers, step);
            break;
        case 2:
            ui->Lobby().Scroll(CLobbyLists::kUsers, step);
            break;
        case 3:
            ui->Lobby().Scroll(CLobbyLists::kChannels, step);
            break;
        case 4:
            if (CSettingClass* c = ui->Lobby().FindSettingClass("MatchServers"); c && c->m_list)
                c->m_list->m_ListScroll += step;
            break;
        case 5:
            // The chat list takes 1 for up and 0 for down, the same values g_ChatListUp and
            // g_ChatListDown pass.
            ui->Lobby().ScrollChatList(up ? 1 : 0);
            break;
        default:
            break;
    }
}

void Cmd_ChatListUp(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    // 1 scrolls the chat list up; the next row passes 0 for down.
    if (CInterface* ui = UI(record, file)) ui->Lobby().ScrollChatList(1);
}

void Cmd_ChatListDown(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    if (CInterface* ui = UI(record, file)) ui->Lobby().ScrollChatList(0);
}

// The join screen of the local network, or of the internet (the master's
// servers and chat).
void MakeJoinScreen(CInterface* ui, bool internet) {
    // The channel list's children are shown only on the internet screen.
    ShowChildren(ui->Screens().Panel(kPanelChannelList), internet);
    if (CGUIObject* title = ui->Screens().Panel(kPanelMultiplayerTitleText))
        title->SetText(ui->Screens().GetSystemText(internet ? 26 : 27));
    // Covers every panel id from kPanelMP1 through kPanelMP6, all shown for the internet screen
    // and hidden for the local network.
    for (int p = kPanelMP1; p <= kPanelMP6; ++p) SetVisible(ui->Screens().Panel(p), internet);
    for (EGUIPanel p : {kPanelRefreshServer, kPanelRefreshProgress, kPanelOpenClosedRefreshing})
        SetVisible(ui->Screens().Panel(p), internet);
    // g_HostMultiGame reads this mode later to choose which server configuration to run.
    ui->Lobby().SetInternetMode(internet);
    // The screen's look is marked changed before the net game check, so the switch shows even
    // without a net game.
    ui->Screens().MarkChanged();
    CNetGame* net = ui->NetGame();
    if (!net) return;
    if (CSettingsLists* lists = ui->Lobby().Settings()) {
        // The find rows get network 3 for the internet and 1 for the local network, while the
        // filter gets 3 in both modes. Applying both pushes the values on.
        lists->m_find.network = internet ? 3 : 1;
        lists->m_filter.network = 3;
        lists->ApplyFindServers();
        lists->ApplyServerFilter();
    } else if (net->Session().Browser()) {
        // Without settings lists, the browser's fields are written directly while holding its
        // recursive mutex, using the same values as above.
        std::lock_guard<std::recursive_mutex> hold(net->Session().Browser()->m_lock);
        net->Session().Browser()->m_querySources = internet ? 3 : 1;
        net->Session().Browser()->m_filter.sources = 3;
    }
    // In both modes the browser is disconnected, and the master's chat is closed and its channels
    // deleted, before the new screen is used.
    if (net->Session().Browser()) net->Session().Browser()->Disconnect();
    if (net->Session().Master()) {
        net->Session().Master()->CloseChat();
        net->Session().Master()->DeleteChannels();
    }
    // The join screen's chat begins afresh: the lines of a game played or
    // a chat left before are not its.
    net->Lobby().ClearChat();
    ui->Lobby().ShowNewestChat();
}
void Cmd_MakeLANGUI(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    if (CInterface* ui = UI(record, file)) MakeJoinScreen(ui, false);
}
void Cmd_MakeInternetGUI(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    if (CInterface* ui = UI(record, file)) MakeJoinScreen(ui, true);
}

// A server that could not start opens no lobby: the screen the player
// hosted from stays, and the dialog says why.
void Cmd_HostMultiGame(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CInterface* ui = UI(record, file);
    if (!ui) return;
    // The current screen is remembered before the exec runs, so it can be restored if the server
    // does not start.
    const int32_t from = ui->Screens().MenuGUI();
    // The configuration file follows the mode last set by g_MakeLANGUI or g_MakeInternetGUI.
    Run(ui, ui->Lobby().InternetMode() ? "exec(\"StartPublicServer.cfg\");" : "exec(\"StartServer.cfg\");");
    CNetGame* net = ui->NetGame();
    // With no net game, or a server that is running, the row is done.
    if (!net || net->Server().Running()) return;
    ui->Screens().SetMenuGUI(from);
    // The server's own failure text is preferred; an empty one is replaced by the generic message.
    const std::string why =
        net->Server().StartFailure().empty() ? "Could not start a server" : net->Server().StartFailure();
    // Here the dialog has a single "OK" button, unlike the Yes/No test dialog above.
    ui->Screens().ActivateConfirmDialog(why.c_str(), nullptr, "OK", nullptr, true);
}

void Cmd_SetServerOptionsAdv(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CInterface* ui = UI(record, file);
    bool on = false;
    if (!ui || !FirstBool(args, on)) return;
    // Sets the advanced flag of the "MultiplayerLobby" settings class from the first argument;
    // nothing happens if the class is not found.
    if (CSettingClass* c = ui->Lobby().FindSettingClass("MultiplayerLobby")) c->m_advanced = on ? 1 : 0;
}

// The server search's tabs: 0 the find rows, 1 the filter rows, 3 the
// server's statistics.
void Cmd_SetQFO(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CInterface* ui = UI(record, file);
    int32_t tab = 0;
    // Tab 2 and any value other than 0, 1 or 3 are ignored.
    if (!ui || !FirstInt(args, tab) || (tab != 0 && tab != 1 && tab != 3)) return;
    CSettingClass* match = ui->Lobby().FindSettingClass("MatchServers");
    CSettingClass* stats = ui->Lobby().FindSettingClass("ServerStats");
    // The match-server class and the settings lists are both required; the statistics class is
    // optional.
    if (!match || !ui->Lobby().Settings()) return;
    // The search's list shows the class of the tab.
    CGUIObject* list = match->m_list ? match->m_list : stats ? stats->m_list : nullptr;
    // Tab 3 shows the statistics class only when that class exists; otherwise it falls back to the
    // match class.
    CSettingClass* shown = tab == 3 && stats ? stats : match;
    ui->Lobby().Settings()->m_searchClass = shown;
    // Advanced (filter) rows are on only for tab 1.
    match->m_advanced = tab == 1 ? 1 : 0;
    if (list && list->m_SettingsClass != shown) {
        // The list is rebound only when it shows another class. It points at the shown class's
        // name string, which then has to outlive the binding.
        list->m_DefineList = shown->m_name.c_str();
        ui->Lobby().BindSettingsLists();
    }
    for (int t = 0; t < 3; ++t)
        ShowChildren(ui->Screens().Panel(kPanelQFOTab1 + t), t == (tab == 3 ? 2 : tab));
    ui->Screens().MarkChanged();
}

void Cmd_PlayerTitleListScroll(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CInterface* ui = UI(record, file);
    int32_t n = 0;
    // Accepts 0 to 7: n/2 picks one of the four lists and an odd n scrolls +1, an even n -1. For
    // example, n = 5 gives kPlayerStats and +1.
    if (!ui || !FirstInt(args, n) || n < 0 || n > 7) return;
    static const CLobbyLists::EList kLists[4] = {CLobbyLists::kUsers, CLobbyLists::kChannels,
                                                 CLobbyLists::kPlayerStats, CLobbyLists::kTeamStats};
    ui->Lobby().Scroll(kLists[n / 2], n % 2 ? 1 : -1);
}

// The variables' changes set the speeds as the options' rows do.
void Settings_OnGameSpeed(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    // Runs after Interfaceopt_GameSpeed changes; the next function applies the new setting.
    if (CInterface* ui = UI(record, file)) ui->Screens().ApplyGameSpeedSetting();
}

void Settings_OnScrollSpeed(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    if (CInterface* ui = UI(record, file)) ui->Screens().ApplyScrollSpeedSetting();
}

}  // namespace

// The game speed and the scroll speed of their options 1 to 5; another
// value changes nothing.
void CScreens::ApplyGameSpeedSetting() {
    // An option picks the entry at option - 1: option 3 gives 1.0 and option 5 gives 100.0. The
    // speed is applied only when a net game exists.
    static const float kSpeeds[5] = {0.2f, 0.5f, 1.0f, 1.7f, 100.0f};
    const int32_t o = m_GameSpeedSetting;
    if (o >= 1 && o <= 5 && m_ui.NetGame()) m_ui.NetGame()->Server().SetSettingSpeed(kSpeeds[o - 1]);
}

void CScreens::ApplyScrollSpeedSetting() {
    // For example, option 1 gives a scroll speed of 0.3 and option 4 gives 1.7; it needs no net
    // game.
    static const float kSpeeds[5] = {0.3f, 0.5f, 1.0f, 1.7f, 3.0f};
    const int32_t o = m_ScrollSpeedSetting;
    if (o >= 1 && o <= 5) m_ui.SetScrollSpeed(kSpeeds[o - 1]);
}

void CScreens::RegisterGUICommands(CCommandInterpreter* ip) {
    // Without an interpreter nothing is registered.
    if (!ip) return;
    // The console's command line, which the edit field follows when it
    // changes behind its back.
    CStrBuf* commandLine = &m_ui.Console().CommandLine();
    // The CommandLine row is bound to the console's command-line buffer with a limit of 4096, and
    // is registered before every other row of this method.
    const SCommandRow first[] = {
        SCommandRow::String("CommandLine", commandLine, 4096, "The string in the commandline", "CommandLine")
            .Context(&m_ui),
    };
    CommandTable_Register(ip, first);
    // Registration runs in order: the command line, the canvas settings, the main rows, the lobby
    // settings, and then the lobby rows.
    m_ui.RegisterCanvasSettings(ip);
    // Bool, String and Int rows write straight into the CScreens fields they name. The two speed
    // rows are limited to 1 to 5, kept in Interface.cfg and applied through their change handlers.
    // TestLocalization redraws through OnTestLocalization, and the bitmap counts are limited to 1
    // to 1024.
    const SCommandRow rows[] = {
        SCommandRow::Function("ServerListScrollDown", Cmd_ServerListScrollDown,
                              "Scrolls the server list down", "ServerListScrollDown();")
            .Context(&m_ui),
        SCommandRow::Function("ServerListScrollUp", Cmd_ServerListScrollUp, "Scrolls the server list up",
                              "ServerListScrollUp();")
            .Context(&m_ui),
        SCommandRow::Function("BriefingScrollDown", Cmd_BriefingScrollDown, "Scrolls the briefing up",
                              "BriefingScrollDown();")
            .Context(&m_ui),
        SCommandRow::Function("BriefingScrollUp", Cmd_BriefingScrollUp, "Scrolls the briefing up",
                              "BriefingScrollUp();")
            .Context(&m_ui),
        SCommandRow::Function("BriefingScrollReset", Cmd_BriefingScrollReset, "Scrolls the briefing up",
                              "BriefingScrollReset();")
            .Context(&m_ui),
        SCommandRow::Function("g_Load", Cmd_Load, "Loads the supplied GUI", "G_Load(str FileName);")
            .Context(&m_ui),
        SCommandRow::Function("g_Append", Cmd_Append, "Append the supplied GUI", "G_Append(str FileName);")
            .Context(&m_ui),
        SCommandRow::Function("g_IdentifyPanels", Cmd_IdentifyPanels, "Loads the supplied GUI",
                              "g_IdentifyPanels();")
            .Context(&m_ui),
        SCommandRow::Function("G_SetActiveGUI", Cmd_SetActiveGUI,
                              "The specified ID tells which GUI to be shown", "G_SetActiveGUI( int ID );")
            .Context(&m_ui),
        SCommandRow::Function("G_SetDirectActiveGUI", Cmd_SetDirectActiveGUI,
                              "The specified ID tells which GUI to be directly shown",
                              "G_SetDirectActiveGUI( int ID );")
            .Context(&m_ui),
        SCommandRow::Function("G_LoadMouse", Cmd_LoadMouse, "Loads mouse bitmaps", "G_LoadMouse();")
            .Context(&m_ui),
        SCommandRow::Function("G_LoadUnitInfo", Cmd_LoadUnitInfo, "Loads unit info bitmaps",
                              "G_LoadUnitInfo();")
            .Context(&m_ui),
        SCommandRow::Function("G_JumpToMenu", Cmd_JumpToMenu,
                              "The specified ID tells which GUI to be shown (inside game)",
                              "G_JumpToMenu( int ID );")
            .Context(&m_ui),
        SCommandRow::Function("g_ForceOutFromEditMode", Cmd_ForceOutFromEditMode, "Exits from a edit",
                              "g_ForceOutFromEditMode();")
            .Context(&m_ui),
        SCommandRow::Function("g_SetLoadScreenImage", Cmd_SetLoadScreenImage,
                              "Loads the screen that is displayed when the game is loading",
                              "g_SetLoadScreenImage(char Image);")
            .Context(&m_ui),
        SCommandRow::Function(
            "g_SetLoadScreenConfig", Cmd_SetLoadScreenConfig,
            "Defines the LoadScreen two areas, text and bar",
            "g_SetLoadScreenConfig(int ax1,int ay1,int ax2,int ay2,int bx1,int by1,int bx2,int by2);")
            .Context(&m_ui),
        SCommandRow::Function("FlipDummyBar", Cmd_FlipDummyBar, "Turns dummybar on or off", "FlipDummyBar();")
            .Mask(4)
            .Context(&m_ui),
        m_ui.Hud().SettingRow(CHud::kToolTipsSetting),
        SCommandRow::Bool("G_ScoreMenu", &m_ScoreMenu, "Turns the tool tip feature on or off", "G_ScoreMenu")
            .Context(&m_ui),
        m_ui.Hud().SettingRow(CHud::kBuildOrderDuplicationSetting),
        SCommandRow::Function("g_EditEnter", Cmd_EditEnter, "Executes the current text in the edit box",
                              "g_EditEnter();")
            .Context(&m_ui),
        SCommandRow::String("g_TCPAdress", &m_TCPAddress, kAddressLength,
                            "Sets the current TCP adress when joing a game", "g_TCPAdress")
            .Context(&m_ui),
        SCommandRow::Function("g_ClearScreenConsole", Cmd_ClearScreenConsole, "Clears the screen console.",
                              "g_ClearScreenConsole();")
            .Context(&m_ui),
        SCommandRow::Function("g_SetCampaignMissionText", Cmd_SetCampaignMissionText,
                              "Sets the mission text shown in a GUI object",
                              "g_SetCampaignMissionText( char Text );")
            .Context(&m_ui),
        SCommandRow::Function("g_SetCampaignObjectiveText", Cmd_SetCampaignObjectiveText,
                              "Sets the objective text shown in a GUI object",
                              "g_SetCampaignObjectiveText( char Text);")
            .Context(&m_ui),
        SCommandRow::Function("g_SetCampaignBriefingAnimation", Cmd_SetCampaignBriefingAnimation,
                              "g_SetCampaignBriefingAnimation", "g_SetCampaignBriefingAnimation( char Text);")
            .Context(&m_ui),
        SCommandRow::Function("g_BriefingExecute", Cmd_BriefingExecute, "g_BriefingExecute",
                              "g_BriefingExecute;")
            .Context(&m_ui),
        SCommandRow::Function("g_JumpToBriefing", Cmd_JumpToBriefing, "g_JumpToBriefing", "g_JumpToBriefing;")
            .Context(&m_ui),
        SCommandRow::Function("g_LeaveBriefing", Cmd_LeaveBriefing,
                              "Leaves the briefing: back to the running game, or to the main menu",
                              "g_LeaveBriefing;")
            .Context(&m_ui),
        SCommandRow::Function("G_RadarLockMode", Cmd_RadarLockMode,
                              "Changes how the radar should be locked to screen or showing whole world.",
                              "G_RadarLockMode();")
            .Context(&m_ui),
        SCommandRow::Function("G_RadarMessage", Cmd_RadarMessage, "Makes a radar message test",
                              "G_RadarMessage();")
            .Context(&m_ui),
        SCommandRow::Function("G_ActivateConfirmDialog", Cmd_ActivateConfirmDialog,
                              "Makes a confirmdialog test", "G_ActivateConfirmDialog(char TestString);")
            .Context(&m_ui),
        SCommandRow::Function("SetLid", Cmd_SetLid, "Sets a text to a local identifier",
                              "SetLid(char LID, char Text);")
            .Context(&m_ui),
        SCommandRow::Bool("TestLocalization", &m_TestLocalization,
                          "If true, the gui will replace all text with *LOC*", "TestLocalization")
            .OnChange(OnTestLocalization)
            .Context(&m_ui),
        SCommandRow::Function("g_ParseSettingsList", Cmd_ParseSettingsList, "Adds settings to GUI",
                              "g_ParseSettingsList();")
            .Context(&m_ui),
        SCommandRow::Function("g_SwitchToNormalList", Cmd_SwitchToNormalList,
                              "Switch to normal mode in the global server list", "g_SwitchToNormalList();")
            .Context(&m_ui),
        SCommandRow::Function("g_SwitchToStatList", Cmd_SwitchToStatList,
                              "Switch to status mode in the global server list", "g_SwitchToStatList();")
            .Context(&m_ui),
        SCommandRow::Function(
            "g_PostLocalizationCheck", Cmd_PostLocalizationCheck,
            "Posts a localization check to the interface to check for gui localization errors",
            "g_PostLocalizationCheck();")
            .Context(&m_ui),
        m_ui.Hud().SettingRow(CHud::kMessageLinesSetting),
        SCommandRow::Int("Interfaceopt_GameSpeed", &m_GameSpeedSetting, 1, 5,
                         "Interface Options -> Game Speed", "Interfaceopt_GameSpeed(int GameSpeed);")
            .Config("Interface.cfg")
            .OnChange(Settings_OnGameSpeed)
            .Context(&m_ui),
        SCommandRow::Int("Interfaceopt_ScrollSpeed", &m_ScrollSpeedSetting, 1, 5,
                         "Interface Options -> Scroll Speed", "Interfaceopt_ScrollSpeed(int ScrollSpeed);")
            .Config("Interface.cfg")
            .OnChange(Settings_OnScrollSpeed)
            .Context(&m_ui),
        SCommandRow::Int("g_NumMouseBitmaps", &m_NumMouseBitmaps, 1, 1024,
                         "Sets the number of bitmaps on the mouse pointer",
                         "g_NumMouseBitmaps(int NumBitmaps);")
            .Context(&m_ui),
        SCommandRow::Int("g_NumUnitInfoBitmaps", &m_NumUnitInfoBitmaps, 1, 1024,
                         "Sets the number of bitmaps on unit info icons",
                         "g_NumUnitInfoBitmaps(int NumBitmaps);")
            .Context(&m_ui),
        SCommandRow::Function("g_PressColumn", Cmd_PressColumn, "Reports the column to be pressed",
                              "g_PressColumn(int Column);")
            .Context(&m_ui),
    };
    // The main rows are registered in one call; the three Hud setting rows inside them come from
    // the Hud itself.
    CommandTable_Register(ip, rows);
    // The lobby's settings are registered before the lobby rows, which look up their classes such
    // as "MultiplayerLobby" and "MatchServers" when they run.
    m_ui.Lobby().RegisterSettings(ip);
    const SCommandRow lobbyRows[] = {
        SCommandRow::Function("g_SetLobbyOptionsReadOnly", Cmd_SetLobbyOptionsReadOnly,
                              "Sets lobby options readonly", "g_SetLobbyOptionsReadOnly(bool true);")
            .Context(&m_ui),
        SCommandRow::Function("g_ScrollMulti", Cmd_ScrollMulti, "Scrolls in multiplayers join gui",
                              "g_ScrollMulti(bool up);")
            .Context(&m_ui),
        SCommandRow::Function("g_ChatListUp", Cmd_ChatListUp, "Scrolls in multiplayers join gui",
                              "g_ChatListUp;")
            .Context(&m_ui),
        SCommandRow::Function("g_ChatListDown", Cmd_ChatListDown, "Scrolls in multiplayers join gui",
                              "g_ChatListDown;")
            .Context(&m_ui),
        SCommandRow::Function("g_MakeLANGUI", Cmd_MakeLANGUI, "Makes the GUI Lan", "g_MakeLANGUI;")
            .Context(&m_ui),
        SCommandRow::Function("g_MakeInternetGUI", Cmd_MakeInternetGUI, "Makes the GUI Internet",
                              "g_MakeInternetGUI;")
            .Context(&m_ui),
        SCommandRow::Function("g_HostMultiGame", Cmd_HostMultiGame, "Hosts a LAN or Internet game",
                              "g_HostMultiGame;")
            .Context(&m_ui),
        SCommandRow::Function("g_SetServerOptionsAdv", Cmd_SetServerOptionsAdv,
                              "Show advanced or not advanced server options", "g_SetServerOptionsAdv;")
            .Context(&m_ui),
        SCommandRow::Function("g_SetQFO", Cmd_SetQFO, "Sets qfo tab level", "g_SetQFO;").Context(&m_ui),
        SCommandRow::Function("PlayerTitleListScroll", Cmd_PlayerTitleListScroll, "Scroll",
                              "PlayerTitleListScroll;")
            .Context(&m_ui),
    };
    // The lobby rows are registered last.
    CommandTable_Register(ip, lobbyRows);
}
