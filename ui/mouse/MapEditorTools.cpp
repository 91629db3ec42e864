// The map editor's mouse tools (ui/mouse/MapEditorTools.h): the interface's part.
// What they change is the world's, through its edit interface
// (world/WorldEdit.h).
#include "ui/mouse/MapEditorTools.h"

#include <algorithm>
#include <string>

#include "core/Math.h"
#include "e3d/Viewport.h"
#include "ui/Interface.h"
#include "ui/gui/GUIObject.h"
#include "ui/gui/GUIPanels.h"
#include "world/World.h"
#include "world/WorldEdit.h"

namespace {
enum : int32_t {
    kPaintMark = 0,
    kPaintPaint = 1,
    kPaintLayer = 2,
    kPaintCamera = 3,
    kPaintRotate = 4,
    kPaintScale = 5,
    kPaintRotateGroup = 6,
    kPaintScaleGroup = 7,
};
}  // namespace

SMapEditorPanel MapEditorTools_Panel(CInterface& ui) {
    SMapEditorPanel p;
    CE3DViewport* view = ui.Viewport();
    const int32_t x0 = view ? view->m_x : 0, y0 = view ? view->m_y : 0;
    const int32_t right = view && view->m_width > 0 ? x0 + view->m_width : 640;
    const int32_t bottom0 = view && view->m_height > 0 ? y0 + view->m_height : 480;
    p.left = x0 + 500;
    // Between the HUD's panels in the strip: those in the upper half lie
    // above the rows, the others below.
    int32_t top = y0 + 6, bottom = bottom0;
    if (ui.DrawGUI())
        for (EGUIPanel id :
             {kPanelRadarPanel, kPanelEnergyPanel, kPanelTotalPanel, kPanelLeftRadarArea, kPanelResourceArea,
              kPanelMainBackground, kPanelConsoleBackground, kPanelDummyBar}) {
            const CGUIObject* o = ui.Screens().Panel(id);
            if (!o || !o->m_Visible || o->m_Size[0] <= 0 || o->m_Size[1] <= 0) continue;
            if (o->m_ScreenX + o->m_Size[0] <= p.left || o->m_ScreenX >= right) continue;
            if (o->m_ScreenY + o->m_Size[1] / 2 < (y0 + bottom0) / 2)
                top = std::max(top, o->m_ScreenY + o->m_Size[1] + 4);
            else
                bottom = std::min(bottom, o->m_ScreenY - 2);
        }
    p.top = top;
    p.rows = std::max(0, (bottom - top) / 12);
    return p;
}

float MapEditorTools_Snap(float v) {
    return static_cast<float>(Math_RoundToInt(v * 3.0f)) * 0.33333334f;
}

bool CMouseDispatch::MapEditorHoldsBox() const {
    if (!m_ui.World() || !m_ui.MapEditMode()) return false;
    const int32_t mode = m_ui.World()->Edit().Settings().paintMode;
    return mode >= kPaintLayer && mode <= kPaintScaleGroup;
}

void CMouseDispatch::Cursor(int32_t* x, int32_t* y) const {
    *x = m_MouseX;
    *y = m_MouseY;
}

bool CMouseDispatch::LeftButtonDown() const {
    return m_mouseState.left != 0;
}

bool CMouseDispatch::WorldPointUnderCursor(float point[3]) {
    return m_ui.GetMouseWorldPosition(m_MouseX, m_MouseY, point);
}

int CMouseDispatch::MapEditorTools(int x, int y, CGUIObject* gui, bool gameViewTakes) {
    if (!m_ui.World()) return 1;
    CWorldEdit& editor = m_ui.World()->Edit();
    const SMapEditSettings settings = editor.Settings();
    SMapEditorTools& tools = m_editorTools;
    const int32_t mode = settings.paintMode;
    const SMapEditorPanel panel = MapEditorTools_Panel(m_ui);
    const bool onPanel = x > panel.left && panel.RowAt(y) >= 0;
    const float dy = tools.held ? static_cast<float>(y - tools.lastY) : 0.0f;
    tools.held = 1;
    tools.lastY = y;
    if (tools.m_EditorWaitCreate && editor.CreatesHandled() != tools.waitFrom) tools.m_EditorWaitCreate = 0;

    // 1. The panel: the row's template goes to the cursor.
    if (onPanel) {
        if (mode == kPaintPaint) tools.tmpl = editor.PanelTemplate(panel.RowAt(y));
        return 1;
    }
    // 2. Any tool but the paint: the GUI and the game view's rectangle.
    if (mode != kPaintPaint) {
        if (gui) gui->OnMouse(x, y, 0);
        if (!m_ui.Screens().Pressing() && gameViewTakes) IssueOrderAtMouse(x, y, 0);
    }
    float ground[3] = {0.0f, 0.0f, 0.0f};
    const bool hasGround = m_ui.GetMouseWorldPosition(x, y, ground);
    const int32_t layer = settings.layer;
    switch (mode) {
        case kPaintPaint: {
            // 3. Paint: one object at the snapped point.
            if (tools.m_EditorWaitCreate || !tools.tmpl || !hasGround) break;
            const float px = MapEditorTools_Snap(ground[0]), pz = MapEditorTools_Snap(ground[2]);
            if (!settings.collisionMode && m_EditorPlaced != 0) break;
            std::string blocker;
            if (settings.collisionMode && editor.Blocked(tools.tmpl, px, pz, &blocker)) {
                // Said once a press: what stands there, and how to paint
                // over it.
                // A press that painted here already says nothing of the
                // object it just put down.
                if (!tools.refusalTold && !m_EditorPlaced) {
                    const std::string line =
                        std::string(editor.TemplateName(tools.tmpl)) +
                        " is not placed: " + (blocker.empty() ? "an object" : blocker.c_str()) +
                        " stands there on this layer (M_CollisionMode(false); paints over it)";
                    m_ui.Console().Print(line.c_str(), false, 255, 200, 0, true);
                    tools.refusalTold = 1;
                }
                break;
            }
            SMapPlacement p;
            p.x = px;
            p.z = pz;
            p.y = settings.layerHeight;
            p.layer = layer;
            p.team = settings.teamMode;
            if (!editor.RequestCreate(tools.tmpl, p)) break;
            m_EditorPlaced = 1;
            tools.m_EditorWaitCreate = 1;
            tools.waitFrom = editor.CreatesHandled();
            break;
        }
        case kPaintLayer:
            // 4. The current layer rises or falls, its objects with it.
            editor.RaiseLayer(layer, dy * 0.1f);
            break;
        case kPaintCamera:
            // 5. The camera comes nearer or goes farther.
            m_ui.Camera().m_distance += dy * 0.33333334f;
            break;
        case kPaintRotate:
            // 6. The marked objects turn about themselves.
            editor.TurnMarked(m_ui.Orders().Selection().Ids(), dy * 0.05f);
            break;
        case kPaintScale:
            // 7. The marked objects grow or shrink.
            editor.GrowMarked(m_ui.Orders().Selection().Ids(), dy * 0.05f);
            break;
        case kPaintRotateGroup:
        case kPaintScaleGroup:
            // 8. The marked objects turn about, or move from, the point
            // under the mouse at the press.
            if (!tools.m_EditorPivotSet && hasGround) {
                tools.m_EditorPivot[0] = ground[0];
                tools.m_EditorPivot[1] = ground[2];
                tools.m_EditorPivotSet = 1;
            }
            if (!tools.m_EditorPivotSet) break;
            if (mode == kPaintRotateGroup)
                editor.TurnMarkedAbout(m_ui.Orders().Selection().Ids(), tools.m_EditorPivot[0],
                                       tools.m_EditorPivot[1], dy * 0.4f);
            else
                editor.SpreadMarkedFrom(m_ui.Orders().Selection().Ids(), tools.m_EditorPivot[0],
                                        tools.m_EditorPivot[1], 1.0f + dy * 0.025f);
            break;
        default:
            break;
    }
    return 1;
}
