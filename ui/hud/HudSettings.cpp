// The HUD's own rows of the command set: the status bars' 27 settings
// (ui_Statusbar_, no configuration file), what it cost to draw, and what a
// click would do at the mouse.
#include <algorithm>
#include <string>

#include "console/CommandInterpreter.h"
#include "console/CommandTable.h"
#include "console/ConsoleCommand.h"
#include "e3d/Surface.h"
#include "netgame/NetGame.h"
#include "ui/Interface.h"
#include "ui/gui/GUIObject.h"
#include "ui/hud/Hud.h"
#include "ui/lists/LobbyLists.h"

namespace {

void Cmd_HudCost(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    if (CInterface* ui = file ? nullptr : static_cast<CInterface*>(record->GetContext()))
        record->GetInterpreter()->Printf("%s", ui->Hud().CostReport().c_str());
}

// What a click would do at the mouse now: the action's number, the cursor
// it shows and the tooltip that comes once the mouse rests.
void Cmd_MouseAction(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CInterface* ui = file ? nullptr : static_cast<CInterface*>(record->GetContext());
    if (!ui) return;
    for (const std::string& line : ui->Hud().MouseActionReport())
        record->GetInterpreter()->Printf("%s", line.c_str());
}

// Every text the active screen shows now, one line each with its object's
// name: what a player reads there (the selection's slots, the end screen's
// tables). Hidden objects and the children of a panel that hides them are
// left out, and so are empty texts. The lobby's map view says whether it
// shows the map's picture ("Screen picture"), a chat list its lines
// ("Screen chat"), the running game the timed messages' rows as drawn
// ("Screen message"), and the confirm dialog over the screen its question
// ("Screen confirm").
void PrintShownTexts(CCommandInterpreter* ip, const CGUIObject* o) {
    if (!o || !o->m_Visible) return;
    const char* text = o->m_TextLines.empty() ? "" : o->m_TextLines[0].GetText();
    if (*text) ip->Printf("Screen text \"%s\" \"%s\"", o->m_Name.GetText(), text);
    if (o->m_ShowScreenConsole || o->m_ui->Screens().Panel(kPanelServerChatList) == o)
        for (const std::string& line : o->m_ui->Lobby().ShownChatLines())
            ip->Printf("Screen chat \"%s\"", line.c_str());
    CNetGame* net = o->m_ui->NetGame();
    if (o->m_ui->Screens().Panel(kPanelMapView) == o && net && net->Session().JoinedInfo().m_picture)
        ip->Printf("Screen picture \"%s\" \"%s\"", o->m_Name.GetText(),
                   net->Session().JoinedInfo().m_mapFile.GetText());
    if (o->m_ChildrenHidden) return;
    for (const CGUIObject* c : o->m_Children) PrintShownTexts(ip, c);
}

void Cmd_ScreenTexts(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CInterface* ui = file ? nullptr : static_cast<CInterface*>(record->GetContext());
    if (!ui || !ui->Screens().Root()) return;
    record->GetInterpreter()->Printf("Screen %d", int(ui->Screens().ActiveGUI()));
    for (const CGUIObject* screen : ui->Screens().Root()->m_Children)
        if (screen->m_GUIId == ui->Screens().ActiveGUI()) PrintShownTexts(record->GetInterpreter(), screen);
    if (ui->GuiWord() == 0 && ui->Screens().ActiveGUI() == 1000 && !ui->Screens().InGameMenu())
        for (const std::string& row : ui->Console().ShownScreenRows())
            record->GetInterpreter()->Printf("Screen message \"%s\"", row.c_str());
    if (ui->Screens().Mode() == 4)
        record->GetInterpreter()->Printf("Screen confirm \"%s\"", ui->Screens().ConfirmMessage());
}

// Where the active screen's shown texts and pictures lie as last drawn,
// one line each: "Screen layout <id> <width> <height>" (the canvas), then
// "Layout text|picture "<name>" <x> <y> <width> <height>" ("text" lines end
// with the text). A text's box is its lines as they show (a briefing's from
// its first shown line, as many as its frame holds); blank texts are left out.
void PrintLayout(CCommandInterpreter* ip, const CGUIObject* o) {
    if (!o || !o->m_Visible) return;
    const char* text = o->m_TextLines.empty() ? "" : o->ShownLine(0);
    bool blank = true;
    for (size_t i = 0; i < o->m_TextLines.size() && blank; ++i)
        for (const char* c = o->ShownLine(i); *c && blank; ++c) blank = *c == ' ';
    if (!blank && o->m_Font) {
        int32_t x = o->m_ScreenX;
        if (o->m_TextAlign == 1) x -= o->m_TextSize[0] / 2;
        if (o->m_TextAlign == 2) x -= o->m_TextSize[0];
        int32_t lines = int32_t(o->m_TextLines.size());
        if (o->m_ui->Screens().Panel(kPanelBriefingText) == o && o->m_Parent && o->m_Parent->m_Size[1] > 0)
            lines = std::min(lines - o->m_ui->Screens().BriefingScroll(),
                             std::max(1, (o->m_Parent->m_ScreenY + o->m_Parent->m_Size[1] - o->m_ScreenY) /
                                             (o->m_FontHeight + 1)));
        ip->Printf("Layout text \"%s\" %d %d %d %d \"%s\"", o->m_Name.GetText(), int(x), int(o->m_ScreenY),
                   int(o->m_TextSize[0]), int(std::max(1, lines) * (o->m_FontHeight + 1)), text);
    } else if (o->m_Size[0] > 0 && o->m_Size[1] > 0 && o->m_Kind >= 0 && o->m_Kind <= 2 &&
               o->BitmapIdShown() != 0) {
        ip->Printf("Layout picture \"%s\" %d %d %d %d", o->m_Name.GetText(), int(o->m_ScreenX),
                   int(o->m_ScreenY), int(o->m_Size[0]), int(o->m_Size[1]));
    }
    if (o->m_ChildrenHidden) return;
    for (const CGUIObject* c : o->m_Children) PrintLayout(ip, c);
}

void Cmd_ScreenLayout(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CInterface* ui = file ? nullptr : static_cast<CInterface*>(record->GetContext());
    if (!ui || !ui->Screens().Root()) return;
    const CE3DSurface* canvas = ui->Surface();
    record->GetInterpreter()->Printf("Screen layout %d %d %d", int(ui->Screens().ActiveGUI()),
                                     canvas ? int(canvas->m_width) : 640,
                                     canvas ? int(canvas->m_height) : 480);
    for (const CGUIObject* screen : ui->Screens().Root()->m_Children)
        if (screen->m_GUIId == ui->Screens().ActiveGUI())
            for (const CGUIObject* c : screen->m_Children) PrintLayout(record->GetInterpreter(), c);
}

// The status bars' settings in the order of their values: name,
// description, syntax.
const char* const kBars[27][3] = {
    {"ui_Statusbar_PositionY", "Changes the y position of the unit statusbar", "ui_Statusbar_PositionY"},
    {"ui_Statusbar_Width", "Changes the width of the unit statusbar", "ui_Statusbar_Width"},
    {"ui_Statusbar_PowerHeight", "Changes the height of the unit statusbars powerbar",
     "ui_Statusbar_PowerHeight"},
    {"ui_Statusbar_ReloadHeight", "Changes the height of the unit statusbars reloadbar",
     "ui_Statusbar_ReloadHeight"},
    {"ui_Statusbar_PowerInterlace", "Changes the interlace count of the unit statusbars powerbar",
     "ui_Statusbar_PowerInterlace"},
    {"ui_Statusbar_ReloadInterlace", "Changes the interlace count of the unit statusbars reloadbar",
     "ui_Statusbar_ReloadInterlace"},
    {"ui_Statusbar_OutlineColor_r", "Changes the red component of the statusbar outline color",
     "ui_Statusbar_OutlineColor_r"},
    {"ui_Statusbar_OutlineColor_g", "Changes the green component of the statusbar outline color",
     "Statusbar_OutlineColor_g"},
    {"ui_Statusbar_OutlineColor_b", "Changes the blue component of the statusbar outline color",
     "ui_Statusbar_OutlineColor_b"},
    {"ui_Statusbar_Power_BegColor_r", "Changes the red component of the powerbar begin color",
     "Statusbar_Power_BegColor_r"},
    {"ui_Statusbar_Power_BegColor_g", "Changes the green component of the powerbar begin color",
     "Statusbar_Power_BegColor_g"},
    {"ui_Statusbar_Power_BegColor_b", "Changes the blue component of the powerbar begin color",
     "Statusbar_Power_BegColor_b"},
    {"ui_Statusbar_Power_MidColor_r", "Changes the red component of the powerbar middle color",
     "ui_Statusbar_Power_MidColor_r"},
    {"ui_Statusbar_Power_MidColor_g", "Changes the green component of the powerbar middle color",
     "Statusbar_Power_MidColor_g"},
    {"ui_Statusbar_Power_MidColor_b", "Changes the blue component of the powerbar middle color",
     "Statusbar_Power_MidColor_b"},
    {"ui_Statusbar_Power_EndColor_r", "Changes the red component of the powerbar end color",
     "ui_Statusbar_Power_EndColor_r"},
    {"ui_Statusbar_Power_EndColor_g", "Changes the green component of the powerbar end color",
     "Statusbar_Power_EndColor_g"},
    {"ui_Statusbar_Power_EndColor_b", "Changes the blue component of the powerbar end color",
     "Statusbar_Power_EndColor_b"},
    {"ui_Statusbar_Reload_BegColor_r", "Changes the red component of the reloadbar begin color",
     "Statusbar_Reload_BegColor_r"},
    {"ui_Statusbar_Reload_BegColor_g", "Changes the green component of the reloadbar begin color",
     "Statusbar_Reload_BegColor_g"},
    {"ui_Statusbar_Reload_BegColor_b", "Changes the blue component of the reloadbar begin color",
     "Statusbar_Reload_BegColor_b"},
    {"ui_Statusbar_Reload_MidColor_r", "Changes the red component of the reloadbar middle color",
     "ui_Statusbar_Reload_MidColor_r"},
    {"ui_Statusbar_Reload_MidColor_g", "Changes the green component of the reloadbar middle color",
     "Statusbar_Reload_MidColor_g"},
    {"ui_Statusbar_Reload_MidColor_b", "Changes the blue component of the reloadbar middle color",
     "Statusbar_Reload_MidColor_b"},
    {"ui_Statusbar_Reload_EndColor_r", "Changes the red component of the reloadbar end color",
     "ui_Statusbar_Reload_EndColor_r"},
    {"ui_Statusbar_Reload_EndColor_g", "Changes the green component of the reloadbar end color",
     "Statusbar_Reload_EndColor_g"},
    {"ui_Statusbar_Reload_EndColor_b", "Changes the blue component of the reloadbar end color",
     "Statusbar_Reload_EndColor_b"},
};

}  // namespace

void CHud::RegisterSettings(CCommandInterpreter* ip) {
    for (int i = 0; i < 27; ++i) {
        // The two interlaces start at 1000, above the 1 to 255 they take.
        const bool interlace = i == 4 || i == 5;
        const SCommandRow row =
            SCommandRow::Int(kBars[i][0], &m_Statusbar[i], interlace ? 1 : 0, 255, kBars[i][1], kBars[i][2])
                .Context(&m_ui);
        CommandTable_Register(ip, &row, 1);
    }
    const SCommandRow rows[] = {
        SCommandRow::Function("perf_HudCost", Cmd_HudCost,
                              "Prints what the HUD cost a frame since the last call and the frame rate",
                              "perf_HudCost();")
            .Context(&m_ui),
        SCommandRow::Function("dbg_MouseAction", Cmd_MouseAction,
                              "Prints what a click would do at the mouse: the action, its cursor and tooltip",
                              "dbg_MouseAction();")
            .Context(&m_ui),
        SCommandRow::Function("dbg_ScreenTexts", Cmd_ScreenTexts,
                              "Prints every text the active screen shows, with its object's name",
                              "dbg_ScreenTexts();")
            .Context(&m_ui),
        SCommandRow::Function("dbg_ScreenLayout", Cmd_ScreenLayout,
                              "Prints where the active screen's texts and pictures lie as last drawn",
                              "dbg_ScreenLayout();")
            .Context(&m_ui),
    };
    CommandTable_Register(ip, rows);
}
