// The lists of the lobby screen: the maps this machine can host, the
// players of the session and the server's name. A list panel bound by its
// "ID" holds its rows in its first child (one row object each, their
// columns their children); its second and third children hold the scroll
// buttons. Every frame the list is filled from the network game and the
// file table: texts, colours, which rows show, and the row kind and data
// that a click on the row acts on (ui/gui/GUIBehaviour.cpp).
#include <strings.h>

#include <algorithm>
#include <cmath>

#include "console/CommandInterpreter.h"
#include "console/ConfigText.h"
#include "core/VFSTable.h"
#include "e3d/Surface.h"
#include "netgame/NetGame.h"
#include "netgame/lobby/MasterClient.h"
#include "nwe/Socket.h"
#include "ui/GUIRoles.h"
#include "ui/Interface.h"
#include "ui/gui/GUIObject.h"
#include "ui/gui/Screens.h"
#include "ui/lists/GUIListRows.h"
#include "ui/lists/LobbyLists.h"
#include "world/WorldView.h"

namespace {

using GUIRows::Child;
using GUIRows::Rows;
using GUIRows::Scroll;
using GUIRows::SetLine;
using GUIRows::Show;

constexpr uint32_t kWhite = 0xFFFFFF, kGrey = 0x808080, kDarkGreen = 0x008000, kGreen = 0x00FF00;

void SetRow(CGUIObject* o, const char* text, uint32_t normal, uint32_t hover, int32_t kind, int32_t data) {
    if (!o) return;
    SetLine(o, text);
    o->m_Color1 = normal;
    o->m_Color2 = hover;
    o->m_RowKind = kind;
    o->m_RowData = data;
    Show(o, true);
}

}  // namespace

bool CLobbyLists::SelectMap(const char* name) {
    CNetGame* net = m_ui.NetGame();
    if (!net || !net->IsHosting() || !name) return false;
    // The map command names the map for this machine and tells the clients.
    // A map it refuses (its box is not there or does not read) stays
    // unchosen, and the command says why (MapRefused).
    CCommandInterpreter* ip = m_ui.ConsoleInterpreter();
    if (ip) ip->Execute(false, ("Map(" + ConfigText_Quote(name) + ");").c_str());
    return net->Session().ServerInfo().m_mapFile.EqualsNoCase(name);
}

void CLobbyLists::MapRefused(const char* name, const char* why) {
    m_mapRefused.Assign(name ? name : "");
    m_ui.Screens().ActivateConfirmDialog(why ? why : "", nullptr, "OK", nullptr, true);
}

void CLobbyLists::FillMapList(CGUIObject* list) {
    CNetGame* net = m_ui.NetGame();
    std::vector<CGUIObject*>* rows = Rows(list);
    if (!net || !rows) return;
    const CServerInfo& info = net->Session().JoinedInfo();
    if (CGUIObject* title = m_ui.Screens().Panel(kPanelMapTitle)) SetLine(title, info.m_mapFile.GetText());
    CStrBuf size, description;
    size.Format("     %dx%d, %d Player(s), by %s", (int)info.m_width, (int)info.m_height,
                (int)info.m_designedPlayers, info.m_author.GetText());
    description.Format("     %s.", info.m_description.GetText());
    // The map's two lines of detail end before the list's arrows.
    const int32_t room = GUIRows::RowRoom(list);
    auto detail = [&](CGUIObject* row, const CStrBuf& text) {
        SetRow(row, GUIRows::FitText(row, text.GetText(), room).c_str(), kGrey, kGrey, 0, 0);
    };
    if (!net->IsHosting()) {
        // A client plays the server's map: its name and its two lines, once
        // the map's box was read (until then the details are another map's).
        for (size_t i = 0; i < rows->size(); ++i) {
            CGUIObject* row = (*rows)[i];
            if (i == 0)
                SetRow(row, info.m_mapFile.GetText(), kWhite, kWhite, 0, 0);
            else if (i < 3 && info.m_mapDescribed)
                detail(row, i == 1 ? size : description);
            else
                Show(row, false);
        }
        return;
    }
    // The maps: the folders below "Maps", by name.
    m_mapNames.clear();
    {
        CStrBuf maps(m_ui.GetPath("Maps", ""));
        SVFSEntry* folder = VFS_Find(maps.GetText(), m_ui.FileTable());
        for (SVFSEntry* e = folder && folder->isFolder ? folder->firstChild : nullptr; e;
             e = e->nextSibling) {
            if (!e->isFolder) continue;
            const char* slash = std::strrchr(e->path.GetText(), '\\');
            m_mapNames.emplace_back(slash ? slash + 1 : e->path.GetText());
        }
    }
    // The first map is chosen while none is, unless the Map command refused
    // it (it stays unchosen until the player chooses: the refusal was said
    // once), and once at the remake-map-change byte.
    const char* first = m_mapNames.empty() ? "" : m_mapNames[0].GetText();
    const bool none = net->Session().ServerInfo().m_mapFile.IsEmpty();
    if (!none) m_mapRefused.Clear();  // a map chosen since: the next time none is, it is tried again
    bool choose = none && !m_mapRefused.EqualsNoCase(first);
    if (m_RemakeMapChange && *first) {
        choose = true;
        m_RemakeMapChange = 0;
    }
    if (choose && *first) SelectMap(first);
    const int32_t count = (int32_t)m_mapNames.size();
    m_scroll[kMaps] = GUIRows::Scroll(m_scroll[kMaps], count, (int32_t)rows->size() - 2);
    size_t row = 0;
    for (int32_t i = m_scroll[kMaps]; i < count && row < rows->size(); ++i) {
        const char* name = m_mapNames[i].GetText();
        if (net->Session().ServerInfo().m_mapFile.EqualsNoCase(name)) {
            SetRow((*rows)[row++], name, kWhite, kWhite, 200, 1);
            if (row < rows->size()) detail((*rows)[row++], size);
            if (row < rows->size()) detail((*rows)[row++], description);
        } else {
            SetRow((*rows)[row++], name, kDarkGreen, kGreen, 200, 1);
        }
    }
    for (; row < rows->size(); ++row) Show((*rows)[row], false);
}

void CLobbyLists::FillLobbyPlayerList(CGUIObject* list) {
    CNetGame* net = m_ui.NetGame();
    std::vector<CGUIObject*>* rows = Rows(list);
    if (!net || !rows) return;
    // The lobby ends the master's chat: its channels go and the chat link
    // closes.
    if (CMasterClient* master = net->Session().Master()) {
        if (master->IsChatOpen()) master->CloseChat();
        master->DeleteChannels();
    }
    // The reject mode says so under the mouse, as a tooltip.
    if (m_RejectMode)
        m_ui.Hud().DrawText(m_ui.Surface(), "Reject Player", m_ui.Mouse().CursorX(),
                            m_ui.Mouse().CursorY() + 20, false);
    std::vector<SPlayerRow> players;
    net->Lobby().PlayerRows(players);
    const int32_t count = (int32_t)players.size(), shown = (int32_t)rows->size();
    // The scroll buttons only when there is more than a page (the rows
    // already leave the neutral player out).
    CGUIObject* scroll = Child(list, 1);
    for (size_t i = 0; scroll && i < scroll->m_Children.size(); ++i)
        Show(scroll->m_Children[i], count > shown);
    m_scroll[kLobbyPlayers] = GUIRows::Scroll(m_scroll[kLobbyPlayers], count, shown);
    const bool skirmish = m_ui.GUIGame().GameType() == 1;
    CE3DSurface* canvas = m_ui.Surface();
    for (int32_t r = 0; r < shown; ++r) {
        CGUIObject* row = (*rows)[r];
        const int32_t at = m_scroll[kLobbyPlayers] + r;
        if (at >= count) {
            Show(row, false);
            continue;
        }
        const SPlayerRow& p = players[at];
        const bool mine = p.local;
        const uint32_t colour = mine ? kGreen : kDarkGreen;
        Show(row, true);
        row->m_RowKind = 0;
        row->m_RowData = p.id;
        auto column = [&](size_t i, const char* text, int32_t kind) {
            CGUIObject* c = Child(row, i);
            if (!c) return;
            if (text) SetLine(c, text);
            c->m_Color1 = c->m_Color2 = colour;
            c->m_RowKind = kind;
            c->m_RowData = p.id;
        };
        // 0: the player's colour, filled over the column where it was drawn.
        column(0, nullptr, 100);
        if (CGUIObject* c = Child(row, 0);
            c && canvas && c->m_Size[0] > 0 && c->m_Size[1] > 0 && canvas->Lock()) {
            canvas->DrawFilledRect(c->m_ScreenX, c->m_ScreenY, c->m_ScreenX + c->m_Size[0] - 1,
                                   c->m_ScreenY + c->m_Size[1] - 1, (uint8_t)std::lround(p.colour[0]),
                                   (uint8_t)std::lround(p.colour[1]), (uint8_t)std::lround(p.colour[2]));
            canvas->Unlock();
        }
        // The name being typed in its box stays as it is typed.
        column(1, Child(row, 1) == m_ui.Screens().EditObject() ? nullptr : p.name.c_str(), 101);
        // The race played: a player on the unit file's default race plays
        // its start unit's race.
        column(2, p.hasRace ? p.playedRace.c_str() : "Unknown", 102);
        column(3, p.inTeam ? p.team.c_str() : "None", 103);
        CStrBuf ping;
        const int32_t ms = (int32_t)std::lround(p.latency * 1000.0f);
        if (ms > 0) ping.Format("%d", (int)ms);
        column(4, ping.GetText(), 0);
        CStrBuf link;
        link.Format("%s / %d", ConnectionText(p.connectionKind).c_str(),
                    (int)std::lround(p.latency * 1000.0f));
        column(5, p.computer ? "-" : link.GetText(), 0);
        column(6, nullptr, 0);
        if (CGUIObject* c = Child(row, 7)) {
            const bool offered = !mine && !skirmish;
            Show(c, offered);
            if (offered) {
                const int state = (p.alliedByLocal ? 1 : 0) | (p.alliesLocal ? 2 : 0);
                static const char* const kMarks[4] = {"-", ">", "<", "<>"};
                column(7, kMarks[state], 107);
            }
        }
        Show(Child(row, 8), mine);
    }
}

void CLobbyLists::ScreenChanged() {
    if (CNetGame* net = m_ui.NetGame()) net->Session().ForgetReachableAddress();
}

void CLobbyLists::FillServerName(CGUIObject* panel) {
    CNetGame* net = m_ui.NetGame();
    if (!panel || !net) return;
    std::string text;
    if (m_ui.GUIGame().GameType() != 2)
        text = m_ui.Screens().GetSystemText(kSysLidServerSkirmish);
    else if (m_ui.Screens().Mode() != 3)
        text = net->Session().ServerInfo().m_name.GetText();
    else
        return;  // the name is being typed
    // The second line: the address and port another machine joins at, once
    // the game's socket has a system socket. A local game's socket has none,
    // and asking it for its name would report an error every frame.
    SNetAddress bound;
    if (net->Session().ReachableAddress(&bound)) {
        CStrBuf address;
        address.Format("%s%d.%d.%d.%d:%d", m_ui.Screens().GetSystemText(kSysLidYourAddress),
                       int(bound.ip >> 24 & 0xFF), int(bound.ip >> 16 & 0xFF), int(bound.ip >> 8 & 0xFF),
                       int(bound.ip & 0xFF), int(bound.port));
        text += "\r";
        text += address.GetText();
    }
    SetLine(panel, text);
}

void CLobbyLists::ShowPanel(CGUIObject* object) {
    object->m_Visible = 1;
    object->m_ChildrenHidden = 0;
}
