// The mouse dispatch of the interface (ui/mouse/MouseDispatch.h): who gets a
// mouse event (the confirm dialog, the full-screen radar, the map editor,
// the GUI or the game view), and what the game view makes of it: the
// selection box, the right press and the double click, which the
// interface's mouse orders (Orders()) turn into the world's commands in
// world terms. The interface's own points and picks through its game view
// are here too.
//
// A press runs as a small state machine over the events: the press (0 and
// 5, or 2 and 7), the held button (0 again on every step), the release (1)
// and the idle state (1 again on every step). The per-press bytes are
// cleared when both buttons are up, so each press acts once.
//
// Screen points are the window's pixels; the world's are the game view's,
// the window's less the view's corner.
#include <algorithm>
#include <cstdlib>

#include "e3d/Surface.h"
#include "e3d/Viewport.h"
#include "ui/GUIRoles.h"
#include "ui/Interface.h"
#include "ui/gui/GUIObject.h"
#include "world/World.h"
#include "world/WorldCommands.h"
#include "world/WorldQuery.h"

namespace {

// The event codes.
enum : int {
    kLeftDown = 0,
    kLeftUp = 1,
    kRightPress = 2,
    kMoved = 3,
    kLeftPress = 5,
    kDoubleClick = 6,
    kRightPressAfter = 7,
};

// The interface's modes.
enum : int32_t { kModeNormal = 0, kModePlacing = 1, kModeDragging = 2, kModeConfirm = 4 };

constexpr int32_t kGameScreen = 1000;  // the active GUI id of the running game

}  // namespace

bool CInterface::GetGroundUnderMouse(int x, int y, float point[3]) const {
    CE3DViewport* view = m_screen->Viewport();
    if (!view) return false;
    D3DVECTOR p;
    view->ScreenToRay(&p, static_cast<float>(x - view->m_x), static_cast<float>(y - view->m_y));
    point[0] = p.x;
    point[1] = 0.0f;
    point[2] = p.z;
    return true;
}

bool CInterface::ProjectToScreen(const float point[3], int32_t pixel[2]) const {
    CE3DViewport* view = m_screen->Viewport();
    if (!view || !view->ProjectPoint(pixel, D3DVECTOR{point[0], point[1], point[2]})) return false;
    pixel[0] += view->m_x;
    pixel[1] += view->m_y;
    return true;
}

void CMouseDispatch::ProjectSelection() {
    int32_t now[2];
    if (!m_BoxActive || !m_boxAnchored) return;
    // While the mouse stays within a click of the press it is a click, also
    // when the view moves meanwhile (it glides, it follows a unit).
    if (std::abs(m_BoxEndScreen[0] - m_boxPressScreen[0]) < 4 &&
        std::abs(m_BoxEndScreen[1] - m_boxPressScreen[1]) < 4) {
        m_BoxStartScreen[0] = m_boxPressScreen[0];
        m_BoxStartScreen[1] = m_boxPressScreen[1];
        return;
    }
    if (!m_ui.ProjectToScreen(m_boxAnchor, now)) return;
    // Moved by as much as its ground moved since the press: a view that
    // stood keeps the pressed pixel exactly.
    m_BoxStartScreen[0] = m_boxPressScreen[0] + (now[0] - m_boxAnchorPixel[0]);
    m_BoxStartScreen[1] = m_boxPressScreen[1] + (now[1] - m_boxAnchorPixel[1]);
}

bool CInterface::GetMouseWorldPosition(int x, int y, float point[3]) {
    if (x == m_mouse.CursorX() && y == m_mouse.CursorY()) return m_hud.GetMouseWorldPosition(point);
    return GetGroundUnderMouse(x, y, point);
}

int32_t CInterface::PickObjectAt(int x, int y) {
    CE3DViewport* view = m_screen->Viewport();
    if (!view || !m_world) return -1;
    m_orders.SetViewport(view);
    return m_orders.PickInView(x - view->m_x, y - view->m_y);
}

CE3DViewport* CInterface::Viewport() const {
    return m_screen->Viewport();
}

uint32_t CInterface::OrderModes() {
    return m_state->OrderModes();
}

bool CInterface::MapEditMode() const {
    return m_state->MapEditMode();
}

bool CInterface::PointerInWindow() const {
    return m_state->PointerInWindow();
}

bool CInterface::IsNearQueuedBuildSite(float x, float z, float radius) const {
    return m_world && m_world->Query().NearQueuedSite(x, z, radius);
}

int32_t CInterface::SelectUnitsOnScreen() {
    if (!m_world) return -1;
    m_orders.SetViewport(m_screen->Viewport());
    const SCommandResult result =
        m_world->Commands().SelectUnits(m_orders.UnitsOnScreen(), m_orders.Selection().Ids());
    m_orders.TakeSelection(result);
    return result.selected;
}

int CMouseDispatch::OnMouseEvent(int code, int x, int y) {
    m_MouseX = x;
    m_MouseY = y;
    CE3DViewport* view = m_ui.Viewport();
    m_ui.Fields().m_cursorX = view ? x - view->m_x : x;
    m_ui.Fields().m_cursorY = view ? y - view->m_y : y;
    const bool nonGameGUI = m_ui.Screens().ActiveGUI() != kGameScreen;
    const bool gameViewTakes = m_ui.GuiWord() == 0 && !nonGameGUI;
    const bool confirm = m_ui.Screens().Mode() == kModeConfirm;
    // The screen shown takes the mouse before the game view; what a release
    // on one of its objects runs, runs after its walk.
    CGUIObject* gui = confirm ? nullptr : m_ui.Screens().FindActiveGUI();
    switch (code) {
        case kLeftDown:
            if (confirm) {
                // The press answers the dialog once (a held button repeats 0).
                if (!m_ui.Screens().ConfirmPressed()) {
                    CE3DSurface* canvas = m_ui.Surface();
                    m_ui.Screens().ConfirmHoverAt(canvas ? canvas->m_width : 640,
                                                  canvas ? canvas->m_height : 480);
                    m_ui.Screens().ConfirmPress();
                }
                m_ui.Screens().RunGUICommands();
                return 1;
            }
            if (gameViewTakes && m_ui.Fields().m_DrawFullScreenRadar)
                return IssueOrderAtMouse(x, y, kLeftDown);
            if (m_ui.MapEditMode() && !nonGameGUI) {
                MapEditorTools(x, y, gui, gameViewTakes);
                break;
            }
            if (gui && !m_BoxActive) gui->OnMouse(x, y, kLeftDown);
            if (!m_ui.Screens().Pressing() && gameViewTakes) IssueOrderAtMouse(x, y, kLeftDown);
            break;
        case kRightPress: {
            if (confirm) return 1;
            // A right press on a build icon is the build panel's: it cancels
            // or queues, and the map under the HUD gets nothing.
            if (!m_BuildPanelRightPress) {
                bool refused = false, queued = false;
                if (m_ui.Hud().BuildPanelRightPress(m_mouseState.shift != 0, &refused, &queued)) {
                    m_BuildPanelRightPress = 1;
                    // A cancel or a refusal ends here; a queue goes on to
                    // end the reject mode.
                    if (!queued) return refused ? 0 : 1;
                }
            }
            if (!m_BuildPanelRightPress && gameViewTakes) IssueOrderAtMouse(x, y, kRightPress);
            m_ui.Lobby().SetRejecting(false);
            return 1;
        }
        case kLeftUp:
            m_ui.Screens().ReleaseConfirmPress();
            if (confirm) return 1;
            m_EditorPlaced = 0;
            // A paint waiting for its create reply waits on (the reply ends
            // the wait, whatever came of it).
            m_editorTools.held = 0;
            m_editorTools.refusalTold = 0;
            if (m_ui.Screens().Pressing()) {
                m_ui.Screens().SetPressing(0);
                if (gui) gui->OnMouse(x, y, kLeftUp);
            }
            m_ui.Screens().SetCommandRan(0);
            if (gameViewTakes) IssueOrderAtMouse(x, y, kLeftUp);
            break;
        case kMoved:
            if (confirm) return 1;
            m_ui.Screens().SetHovered(nullptr);
            if (gui) gui->OnMouse(x, y, kMoved);
            break;
        case kDoubleClick:
        case kLeftPress:
        case kRightPressAfter:
            if (confirm) return 1;
            if (code == kDoubleClick && gameViewTakes) IssueOrderAtMouse(x, y, kDoubleClick);
            if (gui) gui->OnMouse(x, y, code);
            break;
        default:
            return 1;
    }
    m_ui.Screens().RunGUICommands();
    return 1;
}

int CMouseDispatch::IssueOrderAtMouse(int x, int y, int code) {
    // Orders and selections need a world to go to.
    const bool hasWorld = m_ui.World() != nullptr;
    CE3DViewport* view = m_ui.Viewport();
    m_ui.Orders().SetViewport(view);
    const SMouseState& in = m_mouseState;
    const uint32_t modes = m_ui.OrderModes();
    const bool editing = m_ui.MapEditMode();
    const int32_t controlType = hasWorld ? m_ui.World()->Query().ControlType() : 1;
    // The view's pixels of the point.
    const int32_t vx = view ? x - view->m_x : x, vy = view ? y - view->m_y : y;
    float ground[3] = {0.0f, 0.0f, 0.0f};
    bool hasGround = m_ui.GetMouseWorldPosition(x, y, ground);
    auto centreCamera = [&] {
        if (hasGround) m_ui.Camera().LookAt(ground[0], ground[2]);
    };
    const CGUIObject* radarPanel = m_ui.Screens().Panel(kPanelRadarPanel);
    const bool overRadarPanel = m_ui.Hud().IsMouseOverPanel(radarPanel);
    // Where the mouse is now: a move and a press may come in one frame.
    m_ui.Fields().m_overRadar = m_ui.Hud().IsMouseOverRadar() ? 1 : 0;
    // A press that began on the radar keeps to it until the release: off its
    // edge the point is the radar's nearest pixel (the camera stops at the
    // edge, a box ends there), not the ground the view shows there.
    int32_t radarX = x, radarY = y;
    if (m_ui.Fields().m_radarDrag && !m_ui.Fields().m_overRadar && !m_ui.Hud().Radar().Disabled()) {
        m_ui.Hud().Radar().ClampToRadar(&radarX, &radarY);
        m_ui.Hud().Radar().RadarToWorld(radarX, radarY, &ground[0], &ground[2]);
        ground[1] = 0.0f;
        hasGround = true;
    }
    m_ui.Hud().KeepRadarCursor(ground);
    SPlayerView local;
    const float radarValue =
        m_ui.World() && m_ui.World()->Query().LocalPlayer(&local) ? local.energyRatio : 1.0f;
    SOrderEdit& drag = m_DragOrder;
    SOrderEdit& inserted = m_InsertedOrder;
    const SOrderHover& hover = m_ui.Hud().OrderHover();

    // 1. With Ctrl on the full-screen radar, the left button moves the camera.
    if (in.ctrl && m_ui.Fields().m_DrawFullScreenRadar && in.left) {
        centreCamera();
        m_BoxActive = 0;
        return 1;
    }
    // 2. Both buttons up: the press is over. A marker the right press took
    // goes now (the running order ends on every machine).
    if (!in.left && !in.right) {
        SOrderEdit& gone = m_orderRemoveAtRelease;
        if (m_RightPressHandled && m_removeAtReleaseUnit >= 0 && !m_InsertStarted && m_ui.World()) {
            m_ui.World()->Commands().RemoveOrder(m_removeAtReleaseUnit, gone.order, gone.type);
            m_ui.Fields().m_SelectionChanged = 1;
        }
        gone = drag = inserted = SOrderEdit();
        m_DragOrderUnit = m_InsertedOrderUnit = m_removeAtReleaseUnit = -1;
        m_InsertStarted = 0;
        m_RightPressHandled = 0;
        m_BuildPanelRightPress = 0;
        m_PlaceCancelled = 0;
        m_LeftPressHandled = 0;
        m_editorTools.m_EditorPivotSet = 0;
        // The release's own step ends a drag on the radar once its box went.
        if (code != kLeftUp) m_ui.Fields().m_radarDrag = 0;
    }
    // 3. The right press.
    if (code == kRightPress) {
        if (overRadarPanel && !m_ui.Fields().m_DrawFullScreenRadar) {
            if (controlType == 0 && !m_RightPressHandled) {
                if (radarValue >= 0.5f) centreCamera();
                m_RightPressHandled = 1;
                return 1;
            }
            if (controlType == 1 && radarValue < 0.5f) {
                m_RightPressHandled = 1;
                return 1;
            }
        }
        m_RightPressHandled = 1;
        // A waypoint goes into the path under the mouse (not into the way
        // from the unit to its first order, nor under a marker).
        if (hover.m_HoverLineSeen && !hover.m_HoverLineBlocked && !hover.m_HoverMarkerSeen &&
            !m_InsertStarted && m_ui.World() && hasGround) {
            m_InsertStarted = 1;
            if (m_ui.World()->Commands().InsertMove(hover.m_HoverLineUnit, hover.m_HoverLineNext, ground[0],
                                                    ground[2])) {
                m_InsertedOrderUnit = hover.m_HoverLineUnit;
                inserted.order = hover.m_HoverLineNext;
                inserted.type = CWorldCommands::kOrderMove;
                m_ui.Screens().SetMode(kModeDragging);
                m_ui.Fields().m_SelectionChanged = 1;
            }
        }
        if (m_InsertedOrderUnit >= 0 && m_ui.World() && hasGround)
            m_ui.World()->Commands().MoveOrderTarget(m_InsertedOrderUnit, inserted.order, inserted.type,
                                                     ground[0], ground[2]);
        // A marker: its order goes at the release.
        if (hover.m_HoverMarkerSeen) {
            m_removeAtReleaseUnit = hover.m_HoverOrderUnit;
            m_orderRemoveAtRelease = {hover.m_HoverOrder, hover.m_HoverOrderType};
        }
        if (m_ui.Screens().Mode() == kModePlacing) {
            // The press only ends the placement.
            m_ui.Screens().SetMode(kModeNormal);
            m_PlaceTemplate = nullptr;
            m_PlaceCancelled = 1;
        }
        if (!m_PlaceCancelled && !(hover.m_HoverLineSeen && hover.m_HoverLineOrder >= 0) &&
            !m_InsertStarted && !hover.m_HoverMarkerSeen && hasWorld) {
            if (controlType == 0) {
                m_ui.Orders().Selection().Clear();
                m_ui.Fields().m_AnyUnitSelected = 0;
                m_LeadUnit = -1;
                m_ui.Fields().m_SelectionChanged = 1;
                m_ui.Fields().m_ForcedAction = 0;
            } else if (!(m_ui.DrawGUI() && m_ui.Hud().IsMouseOverHUD() && !overRadarPanel)) {
                m_ui.Fields().m_ForcedAction = 0;
                if (hasGround)
                    m_ui.Orders().IssueOrder(ground[0], ground[2], ground[0], ground[2], vx, vy, vx, vy, 2,
                                             false, modes, editing);
                m_RightPressHandled = 0;
            }
        }
        m_ui.Fields().m_ForcedAction = 0;
    }
    // 4. A radar without power takes no clicks.
    if (radarValue < 0.5f && overRadarPanel) return 1;
    // 5. With control type 1 the held left button on the radar moves the
    // camera, also when the mouse slips off the radar's edge while held.
    if (controlType == 1 && in.left && m_ui.Fields().m_ForcedAction == 0 && !m_BoxActive &&
        (overRadarPanel || m_ui.Fields().m_radarDrag) && !m_RightPressHandled &&
        !m_ui.Fields().m_DrawFullScreenRadar) {
        m_ui.Fields().m_radarDrag = 1;
        if (!m_ui.Hud().Radar().m_RadarLockMode) centreCamera();
        return 1;
    }
    switch (code) {
        case kLeftDown: {
            // 6.1 A placement: the builder goes to build there (with Shift
            // behind its orders, and the placement goes on).
            const bool shift = in.shift != 0;
            float px = 0.0f, pz = 0.0f;
            if (m_ui.Screens().Mode() == kModePlacing && m_ui.Hud().PlaceSite(&px, &pz) && m_PlaceTemplate &&
                m_ui.World() && m_LeadUnit >= 0) {
                const CTessarakObjectTemplate* item =
                    static_cast<const CTessarakObjectTemplate*>(m_PlaceTemplate);
                if (!(shift && m_ui.IsNearQueuedBuildSite(px, pz, m_ui.World()->Query().FootprintOf(item)))) {
                    m_ui.World()->Commands().Build(m_LeadUnit, const_cast<CTessarakObjectTemplate*>(item), px,
                                                   pz, shift ? kCommandQueue : 0u);
                    m_ui.Fields().m_SelectionChanged = 1;
                    if (!shift) {
                        m_ui.Screens().SetMode(kModeNormal);
                        m_PlaceTemplate = nullptr;
                        m_LeftPressHandled = 1;
                    }
                }
            }
            // 6.2 A drag of a marker starts.
            if (m_DragOrderUnit < 0 && !m_DragStarted && hover.m_HoverMarkerSeen &&
                m_ui.Screens().Mode() != kModePlacing) {
                m_DragOrderUnit = hover.m_HoverOrderUnit;
                drag = {hover.m_HoverOrder, hover.m_HoverOrderType};
                m_ui.Screens().SetMode(kModeDragging);
                m_DragStarted = 1;
            }
            // 6.3 The dragged marker follows the mouse (a queued move, or a
            // site that is not the first to build).
            if (m_ui.Screens().Mode() == kModeDragging && m_DragOrderUnit >= 0 && m_ui.World() && hasGround &&
                (drag.type == CWorldCommands::kOrderMove ||
                 (drag.type == CWorldCommands::kOrderConstruct && drag.order > 0)))
                m_ui.World()->Commands().MoveOrderTarget(m_DragOrderUnit, drag.order, drag.type, ground[0],
                                                         ground[2]);
            // 6.4 The selection box starts inside the view and follows the
            // mouse while the button is held.
            if (m_ui.Screens().Mode() != kModeNormal || m_LeftPressHandled) break;
            // Over the HUD a box starts on the radar panel alone (with
            // control type 1 only for a forced action).
            if (!m_BoxActive && view && x > view->m_x && y > view->m_y && x < view->m_x + view->m_width - 1 &&
                y < view->m_y + view->m_height - 1 &&
                !(m_ui.Hud().IsMouseOverHUD() &&
                  !(overRadarPanel && (controlType == 0 || m_ui.Fields().m_ForcedAction)))) {
                m_BoxActive = 1;
                for (int i = 0; i < 3; ++i) m_BoxStartWorld[i] = ground[i];
                m_BoxStartScreen[0] = m_boxPressScreen[0] = x;
                m_BoxStartScreen[1] = m_boxPressScreen[1] = y;
                // A box begun on the radar selects by the radar's dots to
                // its end.
                if (m_ui.Fields().m_overRadar && !m_ui.Fields().m_DrawFullScreenRadar)
                    m_ui.Fields().m_radarDrag = 1;
                // Over the radar the box's ground is the radar's map, not
                // what lies under the mouse: such a box stays where it is.
                m_boxAnchored = !m_ui.Fields().m_overRadar && !m_ui.Fields().m_DrawFullScreenRadar &&
                                m_ui.GetGroundUnderMouse(x, y, m_boxAnchor) &&
                                m_ui.ProjectToScreen(m_boxAnchor, m_boxAnchorPixel);
            }
            if (m_BoxActive) {
                m_BoxEndScreen[0] = radarX;
                m_BoxEndScreen[1] = radarY;
            }
            break;
        }
        case kLeftUp:
            m_DragStarted = 0;
            // 7. The release gives the box to the world.
            if (m_BoxActive) {
                if (m_ui.Screens().Mode() == kModeNormal && !m_LeftPressHandled && MapEditorHoldsBox()) {
                    m_BoxActive = 0;  // an editor tool had the press
                } else if (m_ui.Screens().Mode() == kModeNormal && !m_LeftPressHandled) {
                    if (in.ctrl && m_ui.Fields().m_DrawFullScreenRadar) return 1;  // the box stays
                    // The box ends where the button went up (a quick drag has
                    // no held step at its end).
                    m_BoxEndScreen[0] = radarX;
                    m_BoxEndScreen[1] = radarY;
                    for (int i = 0; i < 3; ++i) m_BoxEndWorld[i] = ground[i];
                    const float wx1 = std::min(m_BoxStartWorld[0], m_BoxEndWorld[0]);
                    const float wx2 = std::max(m_BoxStartWorld[0], m_BoxEndWorld[0]);
                    const float wz1 = std::min(m_BoxStartWorld[2], m_BoxEndWorld[2]);
                    const float wz2 = std::max(m_BoxStartWorld[2], m_BoxEndWorld[2]);
                    const int32_t ox = view ? view->m_x : 0, oy = view ? view->m_y : 0;
                    const int32_t sx1 = std::min(m_BoxStartScreen[0], m_BoxEndScreen[0]) - ox;
                    const int32_t sx2 = std::max(m_BoxStartScreen[0], m_BoxEndScreen[0]) - ox;
                    const int32_t sy1 = std::min(m_BoxStartScreen[1], m_BoxEndScreen[1]) - oy;
                    const int32_t sy2 = std::max(m_BoxStartScreen[1], m_BoxEndScreen[1]) - oy;
                    const bool onRadar = m_ui.Fields().m_overRadar || m_ui.Fields().m_radarDrag;
                    const int32_t mode = (controlType == 0 ? 0 : 1) + (onRadar ? 2 : 0);
                    if (hasWorld)
                        m_ui.Orders().IssueOrder(wx1, wz1, wx2, wz2, sx1, sy1, sx2, sy2, mode, false, modes,
                                                 editing);
                    m_BoxActive = 0;
                    m_BoxStartScreen[0] = m_BoxStartScreen[1] = 0;
                    m_BoxEndScreen[0] = m_BoxEndScreen[1] = 0;
                } else if (m_ui.Screens().Mode() == kModePlacing) {
                    m_ui.Screens().SetMode(kModeNormal);
                    m_PlaceTemplate = nullptr;
                }
            }
            if (m_ui.Screens().Mode() == kModeDragging) {
                m_ui.Screens().SetMode(kModeNormal);
                drag = SOrderEdit();
                m_DragOrderUnit = -1;
            }
            m_ui.Fields().m_radarDrag = 0;
            break;
        case kDoubleClick:
            // 8. The units of the clicked unit's type on the screen; not over
            // the HUD.
            if (m_ui.Hud().IsMouseOverHUD()) {
                m_BoxActive = 0;
                break;
            }
            if (m_ui.Screens().Mode() == kModeNormal && hasWorld && !MapEditorHoldsBox())
                m_ui.Orders().IssueOrder(0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0, 0, 0, true, modes, editing);
            break;
        default:
            break;
    }
    return 1;
}
void CMouseDispatch::DrawSelectionBox(CE3DSurface* canvas) {
    m_boxShown = 0;
    if (!m_BoxActive || !canvas) return;
    const int32_t x0 = std::min(m_BoxStartScreen[0], m_BoxEndScreen[0]);
    const int32_t x1 = std::max(m_BoxStartScreen[0], m_BoxEndScreen[0]);
    const int32_t y0 = std::min(m_BoxStartScreen[1], m_BoxEndScreen[1]);
    const int32_t y1 = std::max(m_BoxStartScreen[1], m_BoxEndScreen[1]);
    // A box narrower or lower than 4 pixels is a click, not a box.
    if (x1 - x0 < 4 || y1 - y0 < 4 || !canvas->Lock()) return;
    canvas->DrawRect(x0, y0, x1, y1, 255, 255, 255);
    canvas->Unlock();
    m_boxShown = 1;
}

void CMouseDispatch::KeepModesToTheGame() {
    if (!m_ui.World()) return;
    const CWorldQuery& query = m_ui.World()->Query();
    // The HUD value is the radar's power: the local player's energy ratio,
    // full while the player only watches. Below half of it the radar is
    // off: no full-screen radar, and the radar panel's flags go (the mouse
    // over it, a drag on it, its surfaces drawn).
    SPlayerView local;
    if (query.LocalPlayer(&local)) {
        const float hudValue = local.watching || query.WatchingOnly() ? 1.0f : local.energyRatio;
        if (hudValue < 0.5f) {
            SInterfaceFields& f = m_ui.Fields();
            f.m_DrawFullScreenRadar = 0;
            f.m_overRadar = 0;
            f.m_radarDrag = 0;
            for (uint8_t& valid : f.m_radarSurfaceValid) valid = 0;
        }
    }
    // A placement needs its builder: once it is no longer a selected
    // builder, the item goes back.
    SObjectView lead;
    if (m_ui.Screens().Mode() == 1 && !(query.Object(m_LeadUnit, &lead) && lead.Is(SObjectView::kBuilder) &&
                                        m_ui.Orders().Selection().Has(m_LeadUnit))) {
        m_ui.Screens().SetMode(0);
        m_PlaceTemplate = nullptr;
    }
    // A pause that starts while nothing is held ends the placement under
    // way, once; the next pause may again.
    const bool held = m_mouseState.left || m_mouseState.right || m_mouseState.shift || m_mouseState.ctrl;
    if (!m_ui.GUIGame().Paused()) {
        m_pausePending = 1;
    } else if (m_pausePending && !held) {
        m_pausePending = 0;
        if (m_ui.Screens().Mode() == 1) {
            m_ui.Screens().SetMode(0);
            m_PlaceTemplate = nullptr;
        }
    }
}
