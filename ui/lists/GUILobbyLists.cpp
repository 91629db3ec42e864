// The lists of the join screen and the file lists: the servers the browser
// found (with their details), the users of the chat channel or of the
// contacted server, the chat channels, the list's title, the chat lines, the
// campaigns and the saved games. Each is filled every frame from the
// network game's records (under the browser's lock) or from the disk; a row
// gets its texts, colours, and the row kind and data a click on it acts on
// (ui/gui/GUIBehaviour.cpp). A list panel holds its rows in its first child, one
// object per row whose columns are its children.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "console/CommandTable.h"
#include "core/VFSTable.h"
#include "e3d/Font.h"
#include "e3d/Surface.h"
#include "netgame/NetGame.h"
#include "netgame/lobby/MasterClient.h"
#include "netgame/lobby/ServerBrowser.h"
#include "platform/sys/Path.h"
#include "ui/Interface.h"
#include "ui/gui/GUIObject.h"
#include "ui/gui/GUIPanels.h"
#include "ui/lists/GUIListRows.h"
#include "ui/lists/LobbyLists.h"
#include "ui/lists/SettingsLists.h"

namespace {

using GUIRows::Child;
using GUIRows::Rows;
using GUIRows::Scroll;
using GUIRows::SetLine;
using GUIRows::Show;

constexpr uint32_t kGreen = 0x00FF00;

// Row kinds of these lists.
enum : int32_t { kRowServer = 1, kRowChannel = 2, kRowCampaign = 201, kRowSaveSlot = 301 };

// The room a column has across: up to the next column right of it, the
// last one up to the right edge of the picture the list lies on (0: not
// known yet, before the list was first drawn).
int32_t ColumnRoom(const CGUIObject* row, const CGUIObject* c) {
    int32_t next = 0;
    for (const CGUIObject* o : row->m_Children)
        if (o->m_X > c->m_X && (next == 0 || o->m_X < next)) next = o->m_X;
    if (next) return next - c->m_X - 6;
    int32_t x = c->m_X;
    for (const CGUIObject* o = row; o; o = o->m_Parent) {
        if (o->m_Kind == 0 && o->m_BitmapId != 0) return o->m_Size[0] > 0 ? o->m_Size[0] - x - 4 : 0;
        x += o->m_X;
    }
    return 0;
}

// A column: its text (cut to the column's room), and the row kind and data
// a click acts on.
void Column(CGUIObject* row, size_t i, const std::string& text, int32_t kind, int32_t data) {
    CGUIObject* c = Child(row, i);
    if (!c) return;
    SetLine(c, GUIRows::FitText(c, text, ColumnRoom(row, c)));
    c->m_RowKind = kind;
    c->m_RowData = data;
}

// A mark inside a column (its first child): shown with the data, or hidden.
void Mark(CGUIObject* row, size_t column, bool shown, int32_t kind, int32_t data) {
    CGUIObject* m = Child(Child(row, column), 0);
    if (!m) return;
    Show(m, shown);
    m->m_RowKind = shown ? kind : 0;
    m->m_RowData = shown ? data : 0;
}

CServerBrowser* Browser(CInterface* ui) {
    CNetGame* net = ui->NetGame();
    return net ? net->Session().Browser() : nullptr;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char text[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    return text;
}

// The system text of a code that a server sent (a number outside the texts
// it may name shows "?").
std::string CodeText(CInterface* ui, int32_t code, int32_t first, int32_t count, int32_t base) {
    if (code < first || code >= first + count) return "?";
    return ui->Screens().GetSystemText(base + code - first);
}

// The common fill of the two server lists: rows of the visible servers from
// the scroll position, a click on a row makes its server the contact.
template <class Fill>
void FillServers(CInterface* ui, int32_t& scroll, CGUIObject* list, Fill fill) {
    std::vector<CGUIObject*>* rows = Rows(list);
    CServerBrowser* b = Browser(ui);
    if (!rows) return;
    if (!b) {
        for (CGUIObject* row : *rows) Show(row, false);
        return;
    }
    std::lock_guard<std::recursive_mutex> hold(b->m_lock);
    const int32_t count = int32_t(b->m_visible.size());
    scroll = GUIRows::Scroll(scroll, count, int32_t(rows->size()));
    const CServerListEntry* contact = b->Contact();
    for (size_t r = 0; r < rows->size(); ++r) {
        CGUIObject* row = (*rows)[r];
        const size_t at = size_t(scroll) + r;
        if (at >= b->m_visible.size()) {
            Show(row, false);
            continue;
        }
        const CServerListEntry* e = b->m_visible[at];
        Show(row, true);
        fill(row, e);
        Mark(row, 0, e == contact, kRowServer, e->m_id);
        Mark(row, 6, e != contact && e->m_marked, kRowServer, e->m_id);
    }
}

// The browser's sort of a list column: the five columns of the servers'
// list (name, map, location, game, players), then the six of the details
// (name, address, ping, kind, connection, ping in seconds).
int BrowserColumn(int32_t column) {
    static const int kColumns[11] = {0, 3, 4, 7, 2, 0, 8, 1, 10, 5, 1};
    return column >= 0 && column < 11 ? kColumns[column] : -1;
}

}  // namespace

CLobbyLists::CLobbyLists(CInterface& ui) : m_ui(ui) {}

CLobbyLists::~CLobbyLists() = default;

void CLobbyLists::RegisterSettings(CCommandInterpreter* ip) {
    const SCommandRow row = SCommandRow::Bool("g_RemakeMapChange", &m_RemakeMapChange,
                                              "Chooses the first map", "g_RemakeMapChange")
                                .Context(&m_ui);
    CommandTable_Register(ip, &row, 1);
}

void CLobbyLists::Fill(CGUIObject* o, bool drawing, CE3DSurface* canvas) {
    CGUIObject* const* panels = m_ui.Screens().Panels();
    if (o == panels[kPanelNormalServerList]) FillMasterServerList(o);
    if (o == panels[kPanelStatServerList]) FillServerInfo(o);
    if (o == panels[kPanelServerName]) FillServerName(o);
    if (o == panels[kPanelPlayerListTitle]) FillListTitle(o);
    if (o == panels[kPanelPlayerList]) FillUserList(o);
    // The lists that paint their players' colours are filled when their rows
    // box comes, after the panel's own picture was drawn.
    auto rowsOf = [panels, o](EGUIPanel panel) {
        CGUIObject* list = panels[panel];
        return list && !list->m_Children.empty() && list->m_Children[0] == o ? list : nullptr;
    };
    if (CGUIObject* lobby = rowsOf(kPanelLobbyPlayerList)) FillLobbyPlayerList(lobby);
    if (o == panels[kPanelMapList]) FillMapList(o);
    if (o == panels[kPanelCampaignList]) FillCampaignList(o);
    if (CGUIObject* stats = rowsOf(kPanelPlayerStats)) FillPlayerStats(stats, canvas);
    if (o == panels[kPanelTeamStats]) FillTeamStats(o);
    if (drawing && o == panels[kPanelSaveSlots]) FillSaveSlots(o);
    if (drawing && o == panels[kPanelChannelList]) FillChatChannelList(o);
}

const std::string* CLobbyLists::SaveSlotName(int32_t row) const {
    if (row < 1 || row > int32_t(m_saveSlots.size())) return nullptr;
    return &m_saveSlots[size_t(row - 1)].name;
}

void CLobbyLists::PressColumn(int32_t column) {
    // Any number is kept (a column the lists do not have sorts by name); the
    // sums are taken wide so that no number overflows.
    m_sortDirection = int64_t(column) == int64_t(m_sortColumn) + 1 ? !m_sortDirection : 1;
    m_sortColumn = int32_t(int64_t(column) - 1);
    CServerBrowser* b = Browser(&m_ui);
    if (!b) return;
    std::lock_guard<std::recursive_mutex> hold(b->m_lock);
    b->m_filter.sortColumn = BrowserColumn(m_sortColumn);
    b->m_filter.sortDescending = m_sortDirection ? 0 : 1;
    b->FilterServerList();
    // The selected server at the top.
    if (const CServerListEntry* contact = b->Contact())
        for (size_t i = 0; i < b->m_visible.size(); ++i)
            if (b->m_visible[i] == contact) m_scroll[kServers] = int32_t(i);
}

void CLobbyLists::ScrollChatList(int32_t direction) {
    CNetGame* net = m_ui.NetGame();
    const int32_t lines = net ? int32_t(net->Lobby().ChatLines().size()) : 0;
    if (direction == 0 && m_chatView + 1 < lines) ++m_chatView;
    if (direction == 1 && m_chatView > 0) --m_chatView;
}

std::string CLobbyLists::ConnectionText(int32_t kind) {
    static const char* const kModems[4] = {"14.4", "28.8", "33.6", "57.6"};
    if (kind == 0) return m_ui.Screens().GetSystemText(48);
    if (kind >= 1 && kind <= 4) return kModems[kind - 1];
    if (kind >= 5 && kind <= 13) return m_ui.Screens().GetSystemText(48 + kind);
    return "?";
}

void CLobbyLists::DrawSortArrow(int32_t x, int32_t y, int32_t direction) {
    CE3DSurface* canvas = m_ui.Surface();
    if (!canvas || !canvas->Lock()) return;
    for (int row = 0; row < 5; ++row) {
        const int width = direction == 0 ? 9 - 2 * row : 1 + 2 * row;
        const int left = x + 4 - width / 2;
        for (int i = 0; i < width; ++i) canvas->PutPixel(left + i, y + row, 0, 255, 0);
    }
    canvas->Unlock();
}

void CLobbyLists::FillMasterServerList(CGUIObject* list) {
    // The header objects are the list's children after the rows and the
    // scroll bar; the arrow marks the column the list is sorted by.
    if (m_sortColumn >= 0 && m_sortColumn <= 4)
        if (CGUIObject* header = Child(list, 2 + size_t(m_sortColumn)))
            DrawSortArrow(
                m_sortColumn == 4 ? header->m_ScreenX - 12 : header->m_ScreenX + header->m_TextSize[0] + 1,
                header->m_ScreenY + 1, m_sortDirection);
    FillServers(&m_ui, m_scroll[kServers], list, [this](CGUIObject* row, const CServerListEntry* e) {
        Column(row, 1, e->m_name, kRowServer, e->m_id);
        Column(row, 2, e->m_map, kRowServer, e->m_id);
        // 0 "?", 1 to 13 the locations' texts, any other an empty column.
        Column(row, 3,
               e->m_location == 0                          ? std::string("?")
               : e->m_location >= 1 && e->m_location <= 13 ? CodeText(&m_ui, e->m_location, 1, 13, 31)
                                                           : std::string(),
               kRowServer, e->m_id);
        Column(row, 4, e->m_game, kRowServer, e->m_id);
        Column(row, 5, Format("%d / %d", (int)e->m_players, (int)e->m_maxPlayers), kRowServer, e->m_id);
    });
}

void CLobbyLists::FillServerInfo(CGUIObject* list) {
    if (m_sortColumn >= 5)
        if (CGUIObject* header = Child(list, 2 + size_t(m_sortColumn - 5)))
            DrawSortArrow(header->m_ScreenX + header->m_TextSize[0] + 1, header->m_ScreenY + 4,
                          m_sortDirection);
    FillServers(&m_ui, m_scroll[kServers], list, [this](CGUIObject* row, const CServerListEntry* e) {
        const uint32_t ip = e->m_address.ip;
        Column(row, 1, e->m_name, kRowServer, e->m_id);
        Column(row, 2,
               Format("%d %d %d %d:%d", int(ip >> 24), int((ip >> 16) & 255), int((ip >> 8) & 255),
                      int(ip & 255), int(e->m_address.port)),
               kRowServer, e->m_id);
        Column(row, 3, Format("%d", (int)std::lround(e->m_ping * 1000.0f)), kRowServer, e->m_id);
        Column(row, 4, e->m_systemKind == 0 ? std::string("?") : CodeText(&m_ui, e->m_systemKind, 1, 8, 178),
               kRowServer, e->m_id);
        Column(row, 5, CodeText(&m_ui, e->m_connection, 0, 14, 48), kRowServer, e->m_id);
        Column(row, 6, Format("%.1f", e->m_ping), kRowServer, e->m_id);
    });
}

void CLobbyLists::FillUserList(CGUIObject* list) {
    CServerBrowser* b = Browser(&m_ui);
    CNetGame* net = m_ui.NetGame();
    std::string status;
    bool flagged = false;
    float progress = 0.0f;
    if (b) {
        std::lock_guard<std::recursive_mutex> hold(b->m_lock);
        status = b->m_StatusText;
        flagged = b->m_StatusFlag;
        progress = std::min(b->m_StatusProgress, 1.0f);
    }
    if (CGUIObject* p = m_ui.Screens().Panel(kPanelRefreshProgress)) {
        Show(p, progress > 0.0f);
        if (progress > 0.0f) SetLine(p, Format("%d%%", int(progress * 100.0f)));
    }
    // The search's status line (the browser's).
    if (CGUIObject* s = m_ui.Screens().Panel(kPanelRefreshServer)) {
        SetLine(s, status);
        s->m_Color1 = s->m_Color2 = flagged ? 0x0000FFu : kGreen;
    }
    std::vector<CGUIObject*>* rows = Rows(list);
    if (!rows) return;
    // The users of the channel, else the players of the contacted server.
    std::vector<CChatUser> users;
    if (net && net->Session().Master() && net->Session().Master()->CurrentChannel()) {
        users = net->Session().Master()->CurrentChannel()->users;
    } else if (b) {
        std::lock_guard<std::recursive_mutex> hold(b->m_lock);
        if (const CServerListEntry* contact = b->Contact()) users = contact->m_playerList;
    }
    m_scroll[kUsers] = GUIRows::Scroll(m_scroll[kUsers], int32_t(users.size()), int32_t(rows->size()));
    for (size_t r = 0; r < rows->size(); ++r) {
        CGUIObject* row = (*rows)[r];
        const size_t at = size_t(m_scroll[kUsers]) + r;
        if (at >= users.size()) {
            Show(row, false);
            continue;
        }
        const CChatUser& u = users[at];
        Show(row, true);
        Column(row, 0, u.name, 0, 0);
        Column(row, 1, Format("%d", (int)u.value), 0, 0);
        Column(row, 2, ConnectionText(u.kind), 0, 0);
        // The connection's colour runs from green (quick) to red (slow).
        if (CGUIObject* c = Child(row, 2)) {
            const float t = std::min(u.latency * 1000.0f, 800.0f) * 0.00125f;
            const uint32_t red = uint32_t(255.0f * std::min(2.0f * t, 1.0f));
            const uint32_t green = uint32_t(255.0f * std::min(2.0f * (1.0f - t), 1.0f));
            c->m_Color1 = c->m_Color2 = red | (green << 8);
        }
    }
}

void CLobbyLists::FillChatChannelList(CGUIObject* list) {
    std::vector<CGUIObject*>* rows = Rows(list);
    CNetGame* net = m_ui.NetGame();
    if (!rows) return;
    CMasterClient* master = net ? net->Session().Master() : nullptr;
    const std::vector<CChatChannel> none;
    const std::vector<CChatChannel>& channels = master ? master->m_channels : none;
    m_scroll[kChannels] =
        GUIRows::Scroll(m_scroll[kChannels], int32_t(channels.size()), int32_t(rows->size()));
    for (size_t r = 0; r < rows->size(); ++r) {
        CGUIObject* row = (*rows)[r];
        const size_t at = size_t(m_scroll[kChannels]) + r;
        if (at >= channels.size()) {
            Show(row, false);
            continue;
        }
        const CChatChannel& c = channels[at];
        Show(row, true);
        Mark(row, 0, master && c.id == master->m_currentChannel, kRowChannel, c.id);
        Column(row, 1, c.name, kRowChannel, c.id);
        Column(row, 2, Format("%d", (int)c.users.size()), kRowChannel, c.id);
    }
}

void CLobbyLists::FillListTitle(CGUIObject* list) {
    CServerBrowser* b = Browser(&m_ui);
    CNetGame* net = m_ui.NetGame();
    std::string count, name;
    if (b) {
        std::lock_guard<std::recursive_mutex> hold(b->m_lock);
        if (const CServerListEntry* contact = b->Contact()) {
            count = Format("%s / %d", m_ui.Screens().GetSystemText(kSysLidPlayers), (int)contact->m_players);
            name = "SRV# " + contact->m_name;
        }
    }
    if (count.empty() && net && net->Session().Master())
        if (const CChatChannel* c = net->Session().Master()->CurrentChannel()) {
            count = Format("%s / %d", m_ui.Screens().GetSystemText(kSysLidPlayers), (int)c->users.size());
            name = "CH# " + c->name;
        }
    if (count.empty()) {
        Show(list, false);
        return;
    }
    Show(list, true);
    SetLine(Child(list, 0), count);
    SetLine(Child(list, 3), name);
}

void CLobbyLists::DrawChatLines(CGUIObject* object, int32_t left, int32_t top, int32_t right,
                                int32_t bottom) {
    CNetGame* net = m_ui.NetGame();
    CE3DSurface* canvas = m_ui.Surface();
    if (!net || !canvas || net->Lobby().ChatLines().empty()) return;
    // The font of the list's first child (the list's own, or the
    // interface's, where that child has none).
    CGUIObject* first = Child(object, 0);
    CE3DFont* font = first && first->m_Font     ? first->m_Font
                     : object && object->m_Font ? object->m_Font
                                                : m_ui.Font();
    if (!font || !canvas->Lock()) return;
    const SSurfaceRect clip = canvas->m_clipRect;
    const uint32_t flags = canvas->m_textFlags;
    canvas->SetFont(font);
    canvas->m_textFlags = 0;
    const int line = font->m_height + 1;
    // From the newest line up (the view may stand some lines back), each
    // wrapped to the width, until the top is passed.
    const int32_t count = int32_t(net->Lobby().ChatLines().size());
    int32_t y = bottom;
    for (int32_t i = count - 1 - std::min(m_chatView, count - 1); i >= 0 && y > top; --i) {
        const CNetLobby::SChatLine& l = net->Lobby().ChatLines()[size_t(i)];
        canvas->m_clipRect = SSurfaceRect{left, top, right, y};
        canvas->ClampClip();
        const int lines =
            canvas->DrawWords(l.text.c_str(), false, line, l.rgb[0], l.rgb[1], l.rgb[2], true, false);
        y -= std::max(1, lines) * line;
    }
    canvas->m_clipRect = clip;
    canvas->ClampClip();
    canvas->m_textFlags = flags;
    canvas->Unlock();
}

std::vector<std::string> CLobbyLists::ShownChatLines() const {
    std::vector<std::string> lines;
    const CNetGame* net = m_ui.NetGame();
    const int32_t count = net ? int32_t(net->Lobby().ChatLines().size()) : 0;
    for (int32_t i = 0; i < count - std::min(m_chatView, count - 1); ++i)
        lines.push_back(net->Lobby().ChatLines()[size_t(i)].text);
    return lines;
}

void CLobbyLists::FillCampaignList(CGUIObject* list) {
    std::vector<CGUIObject*>* rows = Rows(list);
    if (!rows) return;
    // The campaigns: the folders below "Campaigns".
    m_campaignNames.clear();
    CStrBuf folder(m_ui.GetPath("Campaigns", ""));
    SVFSEntry* entry = VFS_Find(folder.GetText(), m_ui.FileTable());
    for (SVFSEntry* e = entry && entry->isFolder ? entry->firstChild : nullptr; e; e = e->nextSibling) {
        if (!e->isFolder) continue;
        const char* slash = std::strrchr(e->path.GetText(), '\\');
        m_campaignNames.emplace_back(slash ? slash + 1 : e->path.GetText());
    }
    const int32_t count = int32_t(m_campaignNames.size());
    m_scroll[kCampaigns] = GUIRows::Scroll(m_scroll[kCampaigns], count, int32_t(rows->size()));
    for (size_t r = 0; r < rows->size(); ++r) {
        CGUIObject* row = (*rows)[r];
        const int32_t at = m_scroll[kCampaigns] + int32_t(r);
        if (at >= count) {
            Show(row, false);
            continue;
        }
        Show(row, true);
        SetLine(row, m_campaignNames[size_t(at)].GetText());
        row->m_RowKind = kRowCampaign;
        row->m_RowData = 1;
    }
}

void CLobbyLists::FillSaveSlots(CGUIObject* list) {
    std::vector<CGUIObject*>* rows = Rows(list);
    if (!rows) return;
    // One listing of the folder, files only.
    m_saveSlots.clear();
    std::vector<SSysFindData> found;
    CStrBuf pattern(m_ui.GetPath("Save", "*"));
    if (Sys_FindFiles(pattern.GetText(), found))
        for (const SSysFindData& f : found) {
            if (f.isFolder) continue;
            // A saved game being written (its temporary file) is no slot.
            if (f.name.find(".tmp") != std::string::npos) continue;
            SSaveSlot s;
            s.name = f.name;
            auto two = [](int32_t v) { return v < 10 ? Format("0%d", (int)v) : Format("%d", (int)v); };
            s.date =
                Format("%d-%s-%s", (int)f.written[0], two(f.written[1]).c_str(), two(f.written[2]).c_str());
            s.time = two(f.written[3]) + ":" + two(f.written[4]) + ":" + two(f.written[5]);
            m_saveSlots.push_back(s);
        }
    const int32_t count = int32_t(m_saveSlots.size());
    m_scroll[kSaveSlots] = GUIRows::Scroll(m_scroll[kSaveSlots], count, int32_t(rows->size()));
    for (size_t r = 0; r < rows->size(); ++r) {
        CGUIObject* row = (*rows)[r];
        const int32_t at = m_scroll[kSaveSlots] + int32_t(r);
        if (at >= count) {
            row->m_ChildrenHidden = 1;
            continue;
        }
        row->m_ChildrenHidden = 0;
        const SSaveSlot& s = m_saveSlots[size_t(at)];
        Column(row, 0, s.name, kRowSaveSlot, at + 1);
        Column(row, 1, s.date, kRowSaveSlot, at + 1);
        Column(row, 2, s.time, kRowSaveSlot, at + 1);
    }
}

void CLobbyLists::ResetScorePanel(CGUIObject* panel) {
    static const char* const kTexts[7] = {
        "Score : 0", "Time  : 0:00:00", "Kills : 0", "Losses : 0", "Resources : 0", "", ""};
    for (size_t i = 0; i < 7; ++i) SetLine(Child(panel, i), kTexts[i]);
}
