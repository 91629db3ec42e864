// The mouse action: every frame, before anything is drawn over the game
// view, what a click would do at the mouse (the object under it, whether
// the square is hidden or outside the map, the order the selection would
// get), the cursor that shows it, the footprint of an item being placed,
// and the tooltips: at once over the HUD's panels, over the game view once
// the mouse has rested a second.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "e3d/BitmapSurface.h"
#include "e3d/Surface.h"
#include "e3d/Viewport.h"
#include "ui/GUIRoles.h"
#include "ui/Interface.h"
#include "ui/gui/GUIObject.h"
#include "ui/hud/Hud.h"
#include "world/World.h"

namespace {

int32_t Round(float v) {
    return static_cast<int32_t>(std::lround(v));
}

std::string Number(float v) {
    return std::to_string(Round(v));
}

// The system text of each action's tooltip.
int ActionText(int32_t action) {
    if (action >= kActionSelect && action <= kActionOutsideMap) return 80 + action;
    if (action == kActionOutOfReach) return 84;
    return -1;
}

// The cursor of each action: the sequence (0 select, 1 harvest, 2 no_select,
// 3 attack, 4 move), or a single picture (-2 IdleAdd, -3 IdleSub), -1 Idle.
int CursorOf(int32_t action) {
    switch (action) {
        case kActionSelect:
            return 0;
        case kActionMove:
        case kActionPatrol:
        case kActionWarp:
        case kActionUnexplored:
            return 4;
        case kActionCantSelect:
        case kActionCantBuild:
        case kActionCantGuard:
        case kActionCantConnect:
        case kActionCantRepair:
        case kActionOutOfWarpRange:
        case kActionTeamMember:
        case kActionOutsideMap:
        case kActionRadarOff:
        case kActionOutOfReach:
            return 2;
        case kActionAttack:
            return 3;
        case kActionHarvest:
        case kActionGuard:
        case kActionConnect:
        case kActionRepair:
            return 1;
        case kActionAddWaypoint:
            return -2;
        case kActionDeleteWaypoint:
            return -3;
        default:
            return -1;
    }
}

}  // namespace

void CHud::ChooseCursor() {
    static const char* const kSequences[5] = {"select", "harvest", "no_select", "attack", "move"};
    static const char* const kPictures[3] = {"Idle", "IdleAdd", "IdleSub"};
    const int which = CursorOf(m_MouseAction);
    CBitmapSurface* picture = nullptr;
    const char* name = nullptr;
    if (which == -1) {
        picture = m_ui.Screens().Cursor(0);
        name = kPictures[0];
    } else if (which <= -2) {
        picture = m_ui.Screens().Cursor(-which - 1);
        name = kPictures[-which - 1];
    } else {
        const std::vector<CBitmapSurface*>& frames = m_ui.Screens().MouseSequence(which);
        if (!frames.empty()) picture = frames[size_t(Round(m_cursorTime)) % frames.size()];
        name = kSequences[which];
    }
    if (picture) {  // a missing frame keeps the last
        m_Cursor = picture;
        m_cursorName = name;
    }
    m_CursorOffsetX = m_CursorOffsetY = -16;
}

void CHud::KeepRadarCursor(const float point[3]) {
    // On the radar (or the full-screen radar) a click picks what stands in
    // the cells about the map place it shows, not about the map's corner.
    CWorld* world = m_ui.World();
    if (!world || !(m_ui.Fields().m_overRadar || m_ui.Fields().m_DrawFullScreenRadar)) return;
    world->Query().CellOf(point[0], point[2], &m_ui.Fields().m_radarCursor[0],
                          &m_ui.Fields().m_radarCursor[1]);
}

bool CHud::UpdateMouseInfo(CE3DSurface* canvas) {
    SCost cost(*this, kCostMouse);
    ++m_costFrames;
    // Frames to skip (a display change): no cursor, nothing decided.
    if (m_skipFrames > 0) {
        --m_skipFrames;
        m_Cursor = nullptr;
        m_cursorName = "";
        return true;
    }
    // A pointer that left the window points at nothing here: the game draws
    // no cursor of its own (the desktop's shows), nothing is hovered, no
    // tooltip comes (its last place on the window's edge is no place the
    // player points at).
    if (!m_ui.PointerInWindow()) {
        m_Cursor = nullptr;
        m_cursorName = "";
        m_MouseAction = kActionNone;
        m_hoverObject = -1;
        m_hoverTime = 0.0f;
        m_panelTooltip = 0;
        m_forcedTooltip = 0;
        m_tooltipName.clear();
        return true;
    }
    // 2. While the scene halts (a map loads, the overlays are held back)
    // over the running game, and in the map editor with Ctrl held (the
    // editor's tools have the mouse), nothing is decided.
    CWorld* world = m_ui.World();
    if (m_ui.GuiWord() == 0 && world && world->Display().OverlaysHeld()) return false;
    if (m_ui.MapEditMode() && m_ui.Mouse().MouseState().ctrl) return false;
    const float frame = m_ui.GUIGame().FrameTime();
    const int32_t mx = m_ui.Mouse().CursorX(), my = m_ui.Mouse().CursorY();
    m_cursorTime += 10.0f * frame;
    const bool menu = m_ui.Screens().InGameMenu() || m_ui.Screens().ActiveGUI() != 1000;
    const bool consoleHolds = m_ui.Console().IsVisible() && !m_ui.Console().m_MiniConsole;
    if (consoleHolds || m_ui.GuiWord() != 0 || menu || m_ui.Screens().Mode() == 4 || !world) {
        m_Cursor = m_ui.Screens().Cursor(0);
        m_cursorName = "Idle";
        m_CursorOffsetX = m_CursorOffsetY = -16;
        m_MouseAction = kActionNone;
        if (consoleHolds || menu || m_ui.Screens().Mode() == 4) m_hoverObject = -1;
        m_panelTooltip = 0;
        return true;
    }
    CWorldQuery const& query = world->Query();
    m_haveLocal = query.LocalPlayer(&m_local);
    query.Selection(m_ui.Orders().Selection().Ids(), m_selection);
    const bool anySelected = !m_selection.empty();
    m_ui.Fields().m_AnyUnitSelected = anySelected ? 1 : 0;
    m_shiftHeld = m_ui.Mouse().MouseState().shift != 0;
    const bool ctrl = m_ui.Mouse().MouseState().ctrl != 0;

    // 4. The world point under the mouse, snapped to thirds.
    float point[3] = {0.0f, 0.0f, 0.0f};
    const CGUIObject* radarPanel = m_ui.Screens().Panel(kPanelRadarPanel);
    const bool fullScreen = m_ui.Fields().m_DrawFullScreenRadar != 0;
    const bool overRadar = IsMouseOverRadar();
    m_ui.Fields().m_overRadar = overRadar ? 1 : 0;
    const bool havePoint = GetMouseWorldPosition(point);
    KeepRadarCursor(point);
    m_MouseWorld[0] = float(Round(3.0f * point[0])) * (1.0f / 3.0f);
    m_MouseWorld[1] = float(Round(3.0f * point[2])) * (1.0f / 3.0f);

    // 5. The object under the mouse.
    m_hoverObject = -1;
    if (overRadar) {
        // On the radar: the nearest dot within 6 pixels.
        int32_t best = 7 * 7;
        for (const SObjectView& o : m_objects) {
            if (!o.Is(SObjectView::kShown) || !o.Is(SObjectView::kUnit) ||
                !(o.Is(SObjectView::kAllied) || o.Is(SObjectView::kSeen)))
                continue;
            int32_t px, py;
            m_radar.WorldToRadar(o.x, o.z, &px, &py);
            const int32_t d = (px - mx) * (px - mx) + (py - my) * (py - my);
            if (d < best) {
                best = d;
                m_hoverObject = o.id;
            }
        }
    } else if (!IsMouseOverHUD()) {
        // Over the HUD's panels nothing of the world lies under the mouse.
        m_hoverObject = m_ui.PickObjectAt(mx, my);
    }
    m_hiddenUnderMouse = query.Hidden(m_MouseWorld[0], m_MouseWorld[1]) ? 1 : 0;
    m_unseenUnderMouse = query.Unseen(m_MouseWorld[0], m_MouseWorld[1]) ? 1 : 0;
    SObjectView hover;
    const bool haveHover = m_hoverObject >= 0 && query.Object(m_hoverObject, &hover);
    if (!haveHover) m_hoverObject = -1;
    // A hidden enemy is not there for the mouse.
    const bool hoverSeen = haveHover && (hover.Is(SObjectView::kAllied) || hover.Is(SObjectView::kSeen) ||
                                         !hover.Is(SObjectView::kUnit));
    // A unit of another side that the view draws as seen is in sight where
    // the mouse points at it, whatever the fog of the ground the mouse's ray
    // meets beside or behind it (the click takes it so too).
    if (haveHover && hover.Is(SObjectView::kUnit) && hover.Is(SObjectView::kSeen) &&
        hover.Is(SObjectView::kShown))
        m_hiddenUnderMouse = m_unseenUnderMouse = 0;

    // The unit the information panel shows leads the selection's orders.
    SObjectView lead;
    SUnitKindView leadKind, hoverKind;
    const bool haveLead = anySelected && query.Object(m_ui.Mouse().LeadUnit(), &lead) &&
                          CWorldView::UnitKind(lead.unitTmpl, &leadKind);
    const bool leadWarps = haveLead && leadKind.canWarp;
    const bool hoverKnown = haveHover && CWorldView::UnitKind(hover.unitTmpl, &hoverKind);

    // 6. The action: each later rule over the earlier ones.
    int32_t action = kActionNone;
    bool selectionMoves = false;
    for (const SObjectView& s : m_selection)
        if (s.Is(SObjectView::kLocal) && s.Is(SObjectView::kMobile) && s.Is(SObjectView::kComplete))
            selectionMoves = true;
    if ((!haveHover || !hoverSeen) && anySelected && selectionMoves) action = kActionMove;
    if (haveHover && hoverSeen) {
        if (hover.Is(SObjectView::kUnit)) {
            if (hover.Is(SObjectView::kLocal)) {
                action = hover.Is(SObjectView::kComplete) ? kActionSelect : kActionCantSelect;
                // A working warp gate of one's own takes the selection
                // through, unless the unit shown is a gate itself.
                if (anySelected && hover.Is(SObjectView::kComplete) && hoverKnown && hoverKind.canWarp)
                    action = leadWarps ? kActionSelect : kActionWarp;
            } else if (anySelected && !hover.Is(SObjectView::kAllied) && !hover.Is(SObjectView::kNeutral)) {
                action = hoverKnown && hoverKind.friendly ? kActionNone : kActionAttack;
            } else {
                action = kActionNone;
            }
        } else if (hover.Is(SObjectView::kGridMember)) {
            action = hover.Is(SObjectView::kResource) ? kActionHarvest : kActionCantSelect;
        }
    }
    m_tooltipName.clear();
    const CTessarakObjectTemplate* placing =
        static_cast<const CTessarakObjectTemplate*>(m_ui.Mouse().PlaceTemplate());
    if (placing && m_ui.Screens().Mode() == 1 && !IsMouseOverHUD()) {
        m_PlacePosition[0] = m_MouseWorld[0];
        m_PlacePosition[1] = m_MouseWorld[1];
        m_PlaceBlocked =
            DrawPlacementFootprint(canvas, placing, m_MouseWorld[0], m_MouseWorld[1], 255, 255, 255, true)
                ? 1
                : 0;
        action = m_PlaceBlocked ? kActionCantBuild : kActionBuild;
        m_tooltipName = CWorldView::DisplayName(placing);
    }
    const int32_t forced = m_ui.Fields().m_ForcedAction;
    if (forced != 0 && m_ui.Screens().Mode() == 1) {
        m_ui.Screens().SetMode(0);
        m_ui.Mouse().SetPlaceTemplate(nullptr);
    }
    if (m_ui.Screens().Mode() == 2) action = kActionNone;
    if (m_orderHover.m_HoverLineSeen && !m_orderHover.m_HoverLineBlocked && !m_orderHover.m_HoverMarkerSeen)
        action = kActionAddWaypoint;
    if (m_orderHover.m_HoverMarkerSeen) action = ctrl ? kActionDeleteWaypoint : kActionNone;
    // The path's first segment takes no waypoint, and offers nothing else.
    if (m_orderHover.m_HoverLineBlocked) action = kActionNone;
    if (haveHover && hoverSeen && hover.Is(SObjectView::kUnit) &&
        (hover.Is(SObjectView::kAllied) || hover.Is(SObjectView::kNeutral)) && !hover.Is(SObjectView::kLocal))
        action = kActionTeamMember;
    // Hidden and unexplored ground is said so whatever is selected, and
    // whatever stands there: a right click on a square under 200 is a move
    // (the orders' own fog test), so the cursor never offers an attack on a
    // building that is only coming into sight.
    if (m_ui.Screens().Mode() != 1) {
        if (m_unseenUnderMouse)
            action = kActionUnexplored;
        else if (m_hiddenUnderMouse)
            action = kActionMove;
    }
    // A right click on the radar is no attack: the selection moves to the
    // place the radar shows (with control type 0 the radar panel's click
    // only moves the camera), whatever dot lies there.
    if (overRadar && action == kActionAttack && forced == 0)
        action = fullScreen || query.ControlType() != 0 ? kActionMove : kActionNone;
    int32_t left, top, right, bottom;
    query.MapRect(&left, &top, &right, &bottom);
    if (havePoint && (point[0] < float(left) || point[0] > float(right) || point[2] > float(top) ||
                      point[2] < float(bottom)))
        action = kActionOutsideMap;
    if (forced & CWorldCommands::kOrderAttack) action = kActionAttack;
    if (forced & CWorldCommands::kOrderPatrol) action = kActionPatrol;
    if (forced & CWorldCommands::kOrderMove) action = kActionMove;
    if (forced & CWorldCommands::kOrderGuard)
        action = haveHover && hover.Is(SObjectView::kLocal) ? kActionGuard : kActionCantGuard;
    if (forced & CWorldCommands::kOrderTow) {
        action = haveHover ? kActionConnect : kActionCantConnect;
        if (haveHover) m_tooltipName = m_ui.Screens().FormatSystemText(281, {hover.name});
    }
    if (forced & CWorldCommands::kOrderRepair)
        action = haveHover && hover.Is(SObjectView::kLocal) ? kActionRepair : kActionCantRepair;
    // Outside the game view nothing happens.
    if (CE3DViewport* view = m_ui.Viewport())
        if (!overRadar && (mx < view->m_x || my < view->m_y || mx >= view->m_x + view->m_width ||
                           my >= view->m_y + view->m_height)) {
            action = kActionNone;
            m_hoverObject = -1;
        }
    // A forced order the lead cannot carry out from where it stands: a unit
    // that attacks from its place cannot reach the point, a warp unit
    // cannot jump that far.
    if (forced != 0 && haveLead && havePoint && action != kActionNone) {
        const float distance = std::hypot(point[0] - lead.x, point[2] - lead.z);
        const SUnitKindView& t = leadKind;
        if (lead.Is(SObjectView::kForceAttack) && !t.friendly && distance > lead.reach)
            action = kActionOutOfReach;
        if ((forced & CWorldCommands::kOrderAttack) && (t.canWarp || t.warpNuke) && distance > t.warpMaxRange)
            action = kActionOutOfWarpRange;
    }
    // The radar without power shows nothing to point at.
    if (overRadar && !fullScreen && m_haveLocal && !m_local.watching && m_local.energyRatio < 0.5f)
        action = kActionRadarOff;
    // Over the box a text is typed into the mouse points at no order.
    const CGUIObject* typedInto = m_ui.Screens().Mode() == 3 ? m_ui.Screens().EditObject() : nullptr;
    if (m_ui.MapEditMode() || m_panelTooltip || DrawnAtMouse(typedInto)) action = kActionNone;
    if (!overRadar && !fullScreen && IsMouseOverHUD()) action = kActionNone;
    m_MouseAction = action;

    // 7. The cursor; 8. in the map editor nothing more.
    ChooseCursor();
    m_forcedTooltip = 0;
    if (m_ui.MapEditMode()) return true;

    // 9. A forced action over an object says so at once, and the update
    // ends here.
    if (forced != 0 && haveHover) {
        if (m_tooltipName.empty() &&
            (action == kActionAttack || action == kActionGuard || action == kActionOutOfReach))
            m_tooltipName = hover.name;
        m_forcedTooltip = 1;
        return true;
    }
    // 11. The tooltip's name.
    if (haveHover && hoverSeen && m_tooltipName.empty() &&
        (action == kActionSelect || action == kActionCantSelect || action == kActionAttack ||
         action == kActionOutOfReach || (action == kActionHarvest && !m_hiddenUnderMouse))) {
        m_tooltipName = hover.name;
        const bool unit = hover.Is(SObjectView::kUnit), complete = hover.Is(SObjectView::kComplete);
        if (unit && complete && hover.giveEnergy != 0.0f)
            m_tooltipName =
                m_ui.Screens().FormatSystemText(282, {hover.name, Number(hover.giveEnergy).c_str()});
        if (unit && complete && hover.takeEnergy != 0.0f)
            m_tooltipName =
                m_ui.Screens().FormatSystemText(283, {hover.name, Number(hover.takeEnergy).c_str()});
        if (hover.Is(SObjectView::kGridMember) && !complete) {
            const float pct = hover.maxPower > 0.0f ? 100.0f * hover.power / hover.maxPower : 0.0f;
            m_tooltipName = m_ui.Screens().FormatSystemText(284, {hover.name, Number(pct).c_str()});
            m_MouseAction = action = kActionCantSelect;
        }
        // How far the work has come, as the build icon's trail and the
        // information bar show it (a factory's product has its full power
        // from its first second).
        if (unit && hover.building)
            m_tooltipName = m_ui.Screens().FormatSystemText(
                285, {hover.name, Number(100.0f * hover.buildFraction).c_str(),
                      CWorldView::DisplayName(hover.building)});
        if (unit && hover.held > 0.0f && hover.maxHeld > 0.0f)
            m_tooltipName = m_ui.Screens().FormatSystemText(286, {hover.name, Number(hover.held).c_str()});
    }
    if (hover.Is(SObjectView::kResource) && haveHover && action == kActionHarvest) m_tooltipName = hover.name;

    // 10, 12. The hover time: the mouse rests (moves under 6 pixels a
    // frame); over the HUD's panels the tooltips show at once.
    const int32_t dx = std::abs(mx - m_lastMouse[0]), dy = std::abs(my - m_lastMouse[1]);
    m_lastMouse[0] = mx;
    m_lastMouse[1] = my;
    if (dx < 6 && dy < 6)
        m_hoverTime += frame;
    else
        m_hoverTime = 0.0f;
    if (radarPanel && !IsMouseOverPanel(radarPanel) && !fullScreen && IsMouseOverHUD()) m_hoverTime = 1.1f;
    return true;
}

void CHud::DrawTooltips(CE3DSurface* canvas) {
    SCost cost(*this, kCostTooltips);
    // The map editor shows none.
    if (!canvas || m_ui.GuiWord() != 0 || m_ui.Screens().InGameMenu() || m_ui.Screens().ActiveGUI() != 1000 ||
        m_ui.MapEditMode())
        return;
    if (m_forcedTooltip) {
        m_panelTooltip = 0;
        if (m_MouseAction != kActionNone) DrawActionTooltip(canvas, m_MouseAction, m_tooltipName);
    } else if (m_hoverTime > 1.0f) {
        if (DrawPanelTooltip(canvas)) return;
        // A resource spot's own text (Shift held over it) comes before the
        // mouse action's.
        if (m_orderHover.m_ResourceSpotHover)
            DrawText(canvas, m_orderHover.m_HoverText.c_str(), m_ui.Mouse().CursorX(),
                     m_ui.Mouse().CursorY() + 20, false);
        else if (m_MouseAction != kActionNone)
            DrawActionTooltip(canvas, m_MouseAction, m_tooltipName);
    } else {
        m_panelTooltip = 0;
    }
}

std::string CHud::ActionTooltip(int32_t action, const std::string& name) const {
    std::string text;
    if (action == kActionRadarOff) {
        text = m_ui.Screens().FormatSystemText(263, {" ", ""});
    } else {
        const int index = ActionText(action);
        if (index < 0) return "";
        text = m_ui.Screens().GetSystemText(index);
    }
    // The action's text, a blank and the name (the blank stays without one).
    return text + " " + name;
}

void CHud::DrawActionTooltip(CE3DSurface* canvas, int32_t action, const std::string& name) {
    const std::string text = ActionTooltip(action, name);
    if (!text.empty())
        DrawText(canvas, text.c_str(), m_ui.Mouse().CursorX(), m_ui.Mouse().CursorY() + 20, false);
}

bool CHud::DrawPanelTooltip(CE3DSurface* canvas) {
    m_panelTooltip = 0;
    m_panelTooltipText.clear();
    if (m_ui.Fields().m_DrawFullScreenRadar) return false;
    std::string text;
    const int32_t mx = m_ui.Mouse().CursorX(), my = m_ui.Mouse().CursorY();
    const CGUIObject* energy = m_ui.Screens().Panel(kPanelEnergyPanel);
    const CGUIObject* total = m_ui.Screens().Panel(kPanelTotalPanel);
    if (energy && IsMouseOverPanel(energy) && m_haveLocal) {
        text = m_ui.Screens().FormatSystemText(
            102, {Number(m_local.energyProduced).c_str(), Number(m_local.energyConsumed).c_str()});
    } else if (total &&
               PointInRect(mx, my, total->m_ScreenX - std::max(total->m_Size[0], 40), total->m_ScreenY,
                           total->m_ScreenX + 2, total->m_ScreenY + std::max(total->m_Size[1], 12) + 2) &&
               m_haveLocal) {
        text = m_ui.Screens().FormatSystemText(
            106,
            {std::to_string(std::max(0, Round(m_local.resources))).c_str(), Number(m_local.storage).c_str(),
             Number(m_local.gainRate).c_str(), Number(m_local.spendRate).c_str()});
    } else if (!m_buildItems.empty()) {
        const CUnitTemplate* item = GetBuildIconItemAtMouse();
        for (const SBuildItemView& e : m_buildItems)
            if (item && e.tmpl == item && !Refused(e)) {
                text = std::string(CWorldView::DisplayName(CWorldView::ObjectTemplate(item))) + " (" +
                       Number(e.cost) + ")";
                break;
            }
    }
    if (text.empty()) return false;
    m_panelTooltip = 1;
    m_panelTooltipText = text;
    DrawText(canvas, text.c_str(), mx, my + 20, false);
    return true;
}
