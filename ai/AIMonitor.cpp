/*
 * Shows one computer player's state in its own window. Open makes a private window, a surface and
 * a font, then lists the manager's players. Refresh, called from the manager's tick, rebuilds the
 * text lines from the selected player's and group's values through the row bindings, and records
 * where each clickable line sits. OnEvent hit-tests left clicks against those positions to pick
 * the next player or group, toggle fog or tracking, or cycle which value a row shows. Draw
 * repaints only the lines that differ from the last drawn set, and a close request only sets a
 * flag that the manager polls.
 */
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source (the monitor
// only reads).
#include <algorithm>
#include <cstdio>

#include "ai/AIGroup.h"
#include "ai/AIManager.h"
#include "ai/AIMonitor.h"
#include "ai/ComputerPlayer.h"
#include "e3d/Font.h"
#include "e3d/Screen.h"
#include "e3d/Surface.h"
#include "platform/display/Display.h"
#include "world/World.h"
#include "world/WorldQuery.h"

namespace {

std::string Int(int64_t v) {
    return std::to_string(v);
}

// "%f" always gives six decimals, so 2.5 shows as "2.500000".
std::string Float(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(v));
    return text;
}

std::string Flag(bool v) {
    return v ? "True" : "False";
}

// Both tables are indexed by a group's m_role and m_state from 0 to 3; GroupValues shows "?" for
// anything outside that range.
const char* const kRoles[] = {"attack", "defend", "?", "spy"};
const char* const kStates[] = {"attacking", "guarding", "idle", "spying"};

}  // namespace

// Each row starts bound to the value of its own index, so commander row 0 shows Resources and row
// 1 EnergyHelp until a click cycles it.
CAIMonitorDialog::CAIMonitorDialog(CAIManager& manager, CE3DScreen* screen)
    : m_manager(manager), m_screen(screen) {
    for (int i = 0; i < kCommanderRows; ++i) m_commanderBinding[i] = i;
    for (int i = 0; i < kGroupRows; ++i) m_groupBinding[i] = i;
}

// The font is reference counted (Open either took one from the screen or set its own to 1), so it
// is released rather than deleted.
CAIMonitorDialog::~CAIMonitorDialog() {
    m_surface.reset();
    if (m_font) m_font->Release();
    delete m_window;  // its listener goes with it
}

bool CAIMonitorDialog::Open() {
    int x = 0, y = 0, w = 1024, h = 768;
    Display_GetBounds(0, &x, &y, &w, &h);
    // The window is the desktop height less 100, but never under 300: a 768-high desktop gives
    // 668, a 350-high one gives 300.
    m_height = h - 100 > 300 ? h - 100 : 300;
    m_window = CDisplayWindow::CreatePrivate("AI Monitor", x, y, kWidth, m_height);
    if (!m_window) return false;
    Display_AddWindowListener(m_window->Id(), EventThunk, this);
    m_surface.reset(new CE3DSurface(m_screen));
    // On failure the window is deleted and nulled, so WindowId returns 0 and Refresh never draws.
    if (!m_surface->Create(kWidth, m_height, true, SSurfacePixelFormat::Xrgb8888())) {
        delete m_window;
        m_window = nullptr;
        return false;
    }
    // The game screen's font (counted); without a screen one of our own.
    if (m_screen) {
        m_font = m_screen->GetFont(kFontFace, 0, kFontHeight, 400, 0, 0);
    } else {
        m_font = new CE3DFont(nullptr);
        m_font->Build(kFontFace, 0, kFontHeight, 400, 0, 0);
        // The own font starts with one reference so that the destructor's Release balances it.
        m_font->m_refCount = 1;
    }
    m_surface->SetFont(m_font);
    // Players that already exist get their rows now; AddComputerPlayer skips names it already has.
    for (const auto& cp : m_manager.Players()) AddComputerPlayer(cp->Name());
    return true;
}

uint32_t CAIMonitorDialog::WindowId() const {
    return m_window ? m_window->Id() : 0u;
}

// self is the dialog pointer given to Display_AddWindowListener in Open.
void CAIMonitorDialog::EventThunk(const SDisplayEvent& event, void* self) {
    static_cast<CAIMonitorDialog*>(self)->OnEvent(event);
}

// Clicks are tested against the line positions from the last Refresh. Value rows only react in the
// left half of the window.
void CAIMonitorDialog::OnEvent(const SDisplayEvent& event) {
    if (event.type == EDisplayEvent::WindowClose) {
        m_closeAsked = true;
        return;
    }
    if (event.type == EDisplayEvent::Exposed) m_exposed = true;
    if (event.type != EDisplayEvent::MouseButtonDown || event.button != kDisplayMouseLeft) return;
    const int y = event.y;
    // True for y in [top, top + m_lineHeight).
    auto on = [&](int top) { return y >= top && y < top + m_lineHeight; };
    if (on(m_playerLineY)) {
        SelectNextPlayer();
    } else if (on(m_groupLineY)) {
        SelectNextGroup();
    } else if (on(m_fogLineY)) {
        SetFogOfWar(!m_fog);
    } else if (on(m_trackLineY)) {
        SetTrackGroup(!m_track);
    } else if (on(m_buttonsLineY)) {
        // "OK" and "Cancel" both close the monitor, as closing its window does.
        m_closeAsked = true;
    } else if (y >= m_commanderY && y < m_commanderY + kCommanderRows * m_lineHeight &&
               event.x < kWidth / 2) {
        // With a line height of 16, a click 40 pixels below m_commanderY picks row 2.
        CycleCommanderRow((y - m_commanderY) / m_lineHeight);
    } else if (y >= m_groupRowsY && y < m_groupRowsY + kGroupRows * m_lineHeight && event.x < kWidth / 2) {
        CycleGroupRow((y - m_groupRowsY) / m_lineHeight);
    }
}

// Names stay unique, and the first one added becomes the selection. The history line is kept only
// when this name is the selected one.
void CAIMonitorDialog::AddComputerPlayer(const std::string& name) {
    for (const std::string& n : m_names)
        if (n == name) return;
    m_names.push_back(name);
    if (m_selected.empty()) m_selected = name;
    AppendHistory(name, "added to list...");
}

// Only the selected player's lines are kept, and at most kHistoryLines of them, oldest dropped
// first.
void CAIMonitorDialog::AppendHistory(const std::string& player, const std::string& text) {
    if (player != m_selected) return;
    m_history.push_back(text);
    while (m_history.size() > static_cast<size_t>(kHistoryLines)) m_history.pop_front();
}

// Looked up by name each time, so a player that has left gives null.
CComputerPlayer* CAIMonitorDialog::SelectedPlayer() const {
    return m_selected.empty() ? nullptr : m_manager.FindByName(m_selected.c_str());
}

// The next player after the current one, wrapping around. If the selected name is gone, at stays 0
// and the first player is taken: with A, B, C and C selected, A follows. History and group
// belonged to the old player, so both are cleared.
void CAIMonitorDialog::SelectNextPlayer() {
    // The players of now: gone ones leave the list.
    std::vector<std::string> names;
    for (const auto& cp : m_manager.Players()) names.push_back(cp->Name());
    m_names = names;
    if (m_names.empty()) return;
    size_t at = 0;
    for (size_t i = 0; i < m_names.size(); ++i)
        if (m_names[i] == m_selected) at = (i + 1) % m_names.size();
    m_selected = m_names[at];
    m_history.clear();
    m_group = -1;
}

void CAIMonitorDialog::SelectNextGroup() {
    CComputerPlayer* cp = SelectedPlayer();
    const int count = cp ? static_cast<int>(cp->Groups().size()) : 0;
    // From -1 the first group (0) is taken; with 3 groups, 2 wraps to 0; with no groups the result
    // is -1.
    m_group = count > 0 ? (m_group + 1) % count : -1;
}

void CAIMonitorDialog::CycleCommanderRow(int row) {
    CComputerPlayer* cp = SelectedPlayer();
    if (row < 0 || row >= kCommanderRows || !cp) return;
    const int count = static_cast<int>(CommanderValues(*cp).size());
    // CommanderValues always has at least its nine fixed entries, so count is never zero. The
    // binding can outgrow another player's list; Refresh takes it modulo again.
    m_commanderBinding[row] = (m_commanderBinding[row] + 1) % count;
}

void CAIMonitorDialog::CycleGroupRow(int row) {
    CComputerPlayer* cp = SelectedPlayer();
    if (row < 0 || row >= kGroupRows || !cp || m_group < 0 ||
        m_group >= static_cast<int>(cp->Groups().size()))
        return;
    const int count = static_cast<int>(GroupValues(*cp->Groups()[static_cast<size_t>(m_group)]).size());
    // GroupValues always yields ten entries, so a row cycles through 0 to 9.
    m_groupBinding[row] = (m_groupBinding[row] + 1) % count;
}

void CAIMonitorDialog::SetFogOfWar(bool on) {
    m_fog = on;
    // Goes through the manager's interpreter; nothing runs when it has none.
    m_manager.Execute(on ? "Effect_FogOfWar (1);" : "Effect_FogOfWar (0);");
    // Without fog every cell of the map is shown at once.
    if (!on)
        if (CWorld* world = m_manager.World()) world->ForgetExplored();
}

void CAIMonitorDialog::SetTrackGroup(bool on) {
    m_track = on;
    CWorld* world = m_manager.World();
    if (!world) return;
    if (!on) {
        // -1 stops the view following any object.
        world->View().FollowObject(-1);
        return;
    }
    // The selected group's leader, while it lives.
    CComputerPlayer* cp = SelectedPlayer();
    if (!cp || m_group < 0 || m_group >= static_cast<int>(cp->Groups().size())) return;
    const int32_t leader = cp->Groups()[static_cast<size_t>(m_group)]->m_leader;
    float x = 0.0f, z = 0.0f;
    // Without a leader or a known position, the flag stays set but the view is left as it was.
    if (leader >= 0 && world->Query().Position(leader, &x, &z)) world->View().FollowObject(leader);
}

// Nine fixed entries come first, then every parameter. A player the world no longer knows shows 0
// resources. Role 2 is counted but not listed.
std::vector<CAIMonitorDialog::SValue> CAIMonitorDialog::CommanderValues(const CComputerPlayer& cp) const {
    std::vector<SValue> v;
    SPlayerView p;
    CWorld* world = m_manager.World();
    const bool known = world && world->Query().Player(cp.PlayerId(), &p);
    int roles[4] = {0, 0, 0, 0};
    for (const auto& g : cp.Groups())
        if (g->m_role >= 0 && g->m_role < 4) ++roles[g->m_role];
    const int units = world ? static_cast<int>(world->Query().UnitsOf(cp.PlayerId()).size()) : 0;
    v.push_back({"Resources", Float(known ? p.resources : 0.0f)});
    v.push_back({"EnergyHelp", Float(known ? p.energyHelp : 0.0f)});
    v.push_back({"Units", Int(units)});
    v.push_back({"Groups", Int(static_cast<int64_t>(cp.Groups().size()))});
    v.push_back({"AttackGroups", Int(roles[0])});
    v.push_back({"DefendGroups", Int(roles[1])});
    v.push_back({"SpyGroups", Int(roles[3])});
    v.push_back({"Phase", Int(cp.Phase())});
    v.push_back({"LearningMatch", Flag(cp.m_learningMatch)});
    // A parameter's kind picks its format: float text, True/False for nonzero, or the value
    // truncated to an integer.
    for (const CAIParameter& par : cp.Parameters())
        v.push_back({par.name, par.kind == CAIParameter::kFloat  ? Float(par.value)
                               : par.kind == CAIParameter::kBool ? Flag(par.value != 0.0f)
                                                                 : Int(static_cast<int64_t>(par.value))});
    return v;
}

std::vector<CAIMonitorDialog::SValue> CAIMonitorDialog::GroupValues(const CAIGroup& g) {
    std::vector<SValue> v;
    v.push_back({"Role", g.m_role >= 0 && g.m_role < 4 ? kRoles[g.m_role] : "?"});
    v.push_back({"State", g.m_state >= 0 && g.m_state < 4 ? kStates[g.m_state] : "?"});
    v.push_back({"Size", Int(g.m_size)});
    v.push_back({"Members", Int(static_cast<int64_t>(g.m_members.size()))});
    v.push_back({"Full", Flag(g.m_full)});
    v.push_back({"Leader", Int(g.m_leader)});
    v.push_back({"Target", Int(g.m_target)});
    v.push_back({"Guarded", Int(g.m_guarded)});
    v.push_back({"TargetPlayer", Int(g.m_targetPlayer)});
    v.push_back({"AttackFlag", Flag(g.m_attackFlag)});
    return v;
}

void CAIMonitorDialog::Refresh() {
    // Rows start empty, so with no selected player or group they draw as blank indented lines.
    m_commanderRows.assign(kCommanderRows, SValue());
    m_groupRows.assign(kGroupRows, SValue());
    if (CComputerPlayer* cp = SelectedPlayer()) {
        const std::vector<SValue> values = CommanderValues(*cp);
        for (int i = 0; i < kCommanderRows; ++i)
            m_commanderRows[static_cast<size_t>(i)] =
                values[static_cast<size_t>(m_commanderBinding[i]) % values.size()];
        // A group index past the player's current groups drops the group selection.
        if (m_group >= static_cast<int>(cp->Groups().size())) m_group = -1;
        if (m_group >= 0) {
            const std::vector<SValue> gv = GroupValues(*cp->Groups()[static_cast<size_t>(m_group)]);
            for (int i = 0; i < kGroupRows; ++i)
                m_groupRows[static_cast<size_t>(i)] = gv[static_cast<size_t>(m_groupBinding[i]) % gv.size()];
        }
    }
    // The lines, top down.
    m_lines.clear();
    // line returns the y of the line it appends, so the recorded click positions match the 4 + i *
    // m_lineHeight layout that Draw uses.
    int y = 4;
    auto line = [&](const std::string& text) {
        m_lines.push_back(text);
        const int at = y;
        y += m_lineHeight;
        return at;
    };
    m_playerLineY = line("Computer player: " + (m_selected.empty() ? std::string("(none)") : m_selected));
    line("Commander");
    m_commanderY = y;
    for (const SValue& r : m_commanderRows) line("  " + r.name + (r.name.empty() ? "" : ": " + r.text));
    line("  Editable:");
    m_groupLineY = line("Group: " + (m_group < 0 ? std::string("(none)") : std::to_string(m_group)));
    m_groupRowsY = y;
    for (const SValue& r : m_groupRows) line("  " + r.name + (r.name.empty() ? "" : ": " + r.text));
    line("  Editable:");
    m_fogLineY = line(std::string("Fog of war: ") + (m_fog ? "[x]" : "[ ]"));
    m_trackLineY = line(std::string("Track group: ") + (m_track ? "[x]" : "[ ]"));
    line("Selected unit");
    m_buttonsLineY = line(kButtons);
    line("Commander history:");
    for (const std::string& h : m_history) line("  " + h);
    // The picture is drawn again when a line changed (or the window was
    // uncovered): most ticks change no text.
    if (m_window && (m_lines != m_drawn || m_exposed)) {
        Draw();
        m_drawn = m_lines;
        m_exposed = false;
    }
}

void CAIMonitorDialog::Draw() {
    // Only the lines that changed are drawn again, and only their band of
    // rows is shown anew (all of them after an uncovering).
    CE3DSurface* s = m_surface.get();
    if (!s || !s->Lock()) return;
    // Everything is painted when the window was uncovered or nothing has been drawn yet.
    const bool all = m_exposed || m_drawn.empty();
    if (all) s->Fill(s->Pack(24, 24, 32));
    const int count = static_cast<int>(std::max(m_lines.size(), m_drawn.size()));
    int top = -1, bottom = -1;
    for (int i = 0; i < count; ++i) {
        const int y = 4 + i * m_lineHeight;
        // Lines that would pass the window's bottom edge are not drawn.
        if (y + m_lineHeight > m_height) break;
        const std::string* now =
            i < static_cast<int>(m_lines.size()) ? &m_lines[static_cast<size_t>(i)] : nullptr;
        const std::string* was =
            i < static_cast<int>(m_drawn.size()) ? &m_drawn[static_cast<size_t>(i)] : nullptr;
        // A changed line, or an old one with no new text, is first blanked in the background
        // colour and then drawn again.
        if (!all && now && was && *now == *was) continue;
        if (!all) s->DrawFilledRect(0, y, kWidth - 1, y + m_lineHeight - 1, 24, 24, 32);
        if (now && m_font) {
            // Lines that do not begin with two spaces are headings, drawn in a warm colour; value
            // lines are grey.
            const bool heading = now->compare(0, 2, "  ") != 0;
            s->DrawGlyphs(now->c_str(), 8, y, heading ? 255 : 200, heading ? 220 : 200, heading ? 120 : 200,
                          true, true, 0, false);
        }
        if (top < 0) top = y;
        bottom = y + m_lineHeight;
    }
    // A partial update shows the band from the first changed line to the last, including any
    // unchanged lines between them.
    if (all)
        m_window->Present(s->Bits(), s->m_width, s->m_height, s->Pitch());
    else if (top >= 0)
        m_window->Present(s->Bits(), s->m_width, s->m_height, s->Pitch(), top, bottom);
    s->Unlock();
}
