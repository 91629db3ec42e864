// The map editor's overlay: a marker on every shown object of the current
// layer (white when marked, green otherwise), the panel of templates right
// of the game view (the rows the paint tool takes from, ui/mouse/MapEditorTools.h)
// and a line with the tools' settings.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/GameConsole.h"
#include "app/loop/GameFrameLoop.h"
#include "app/view/GameView.h"
#include "e3d/Font.h"
#include "e3d/Frame.h"
#include "e3d/Surface.h"
#include "e3d/Viewport.h"
#include "ui/Interface.h"
#include "ui/gui/SystemTexts.h"
#include "ui/mouse/MapEditorTools.h"
#include "world/World.h"
#include "world/WorldEdit.h"

namespace {
// The editor's system texts (the language script's SYSLID_MAPEDITOR_).
enum : int {
    kTextCreation = 304,
    kTextLayers = 305,
    kTextView = 306,
    kTextObject = 307,
    kTextAction = 308,
    kTextMark = 309,  // the paint modes' names follow in their order
    kTextObjectTeam = 317,
    kTextPaintCollision = 319,
    kTextActive = 320,
    kTextLevel = 321,
    kTextMouseX = 322,
    kTextMouseY = 323,
    kTextCameraDistance = 324,
    kTextClass = 325,
    kTextPositionX = 326,
    kTextPositionZ = 327,
    kTextLayer = 328,
    kTextMapId = 329,
    kTextTeam = 330,
    kTextEmpty = 1,  // SYSLID_GENERAL_EMPTY
};

// One table of the panel at the left: the interface's framed box with the
// title in its first row and a row of 12 pixels for each label and value,
// the values right of the box's column. The column stands right of the
// widest label, the box as wide as its widest value needs (at least
// kTableWidth and kTableColumn): no value runs into its label.
constexpr int kTableWidth = 150, kTableColumn = 80;
int TextWidth(CE3DSurface* surface, const std::string& text) {
    int32_t w = 0, h = 0;
    if (surface && surface->m_font) surface->m_font->MeasureText(text.c_str(), &w, &h);
    return w;
}
// The bottom of the table drawn at y.
int DrawTable(CInterface* ui, CE3DSurface* surface, int y, const char* title,
              const std::vector<std::pair<std::string, std::string>>& rows) {
    // The box first as its least: it leaves the surface with the font the
    // rows are written in, which measures them.
    ui->Hud().DrawTextBox(surface, 12, y, kTableWidth, kTableColumn, 1 + static_cast<int>(rows.size()),
                          title);
    int column = kTableColumn, values = 0;
    for (const auto& row : rows) {
        column = std::max(column, TextWidth(surface, row.first) + 8);
        values = std::max(values, TextWidth(surface, row.second));
    }
    const int width = std::min(std::max(kTableWidth, column + values + 8), kMapEditorMessagesLeft - 12 - 8);
    ui->Hud().DrawTextBox(surface, 12, y, width, column, 1 + static_cast<int>(rows.size()), title);
    for (size_t i = 0; i < rows.size(); ++i) {
        const int top = y + 13 + 12 * static_cast<int>(i);
        Game_DrawSurfaceText(surface, rows[i].first.c_str(), 15, top, 230, 230, 230);
        Game_DrawSurfaceText(surface, rows[i].second.c_str(), 12 + column + 3, top, 230, 230, 230);
    }
    return y + 12 * (1 + static_cast<int>(rows.size()));
}

std::pair<std::string, std::string> Row(const char* label, const char* format, double value) {
    char text[96];
    std::snprintf(text, sizeof text, format, value);
    return {label, text};
}
}  // namespace

void CGameFrameLoop::DrawMapEditor(CE3DSurface* surface) {
    CInterface* ui = m_game.Interface();
    if (!ui || !m_game.World()) return;
    CWorldEdit& editor = m_game.World()->Edit();
    const SMapEditSettings settings = editor.Settings();
    CGameView* gameView = m_game.GameView();
    CE3DViewport* view = gameView ? gameView->m_viewport : nullptr;
    const int32_t mode = settings.paintMode;
    // The markers: 4 x 4 pixels about each object's place on the screen.
    std::vector<SPlacedObject> objects;
    if (view) editor.PlacedObjects(objects);
    for (const SPlacedObject& o : objects) {
        if (o.layer != static_cast<uint32_t>(settings.layer) || o.hidden) continue;
        int32_t p[2];
        if (!view->ProjectPoint(p, D3DVECTOR{o.x, o.y, o.z})) continue;
        const int x = view->m_x + p[0], y = view->m_y + p[1];
        surface->DrawRect(x - 2, y - 2, x + 2, y + 2, o.marked ? 255 : 0, o.marked ? 255 : 200,
                          o.marked ? 255 : 0);
    }
    // The panel's rows between the radar and the bottom bar, each 12
    // pixels, the cursor's template marked.
    const SMapEditorPanel panel = MapEditorTools_Panel(*ui);
    if (ui->Font()) surface->SetFont(ui->Font());
    for (int32_t row = 0; row < panel.rows; ++row) {
        const CTessarakObjectTemplate* t = editor.PanelTemplate(row);
        if (!t) break;
        const bool carried = t == ui->Mouse().EditorTemplate();
        // A name too long for the strip ends at the window's edge, whole.
        const char* name = editor.TemplateName(t);
        const int x = std::min(panel.left + 4, surface->m_width - 2 - TextWidth(surface, name));
        Game_DrawSurfaceText(surface, name, x, panel.top + 12 * row, carried ? 255 : 200, carried ? 255 : 200,
                             carried ? 0 : 200);
    }
    // The tables at the left: the tools' settings, the current layer, the
    // view and the object under the mouse (the nearest marker within 6
    // pixels).
    auto text = [this](int index) { return m_game.GetSystemText(index); };
    const CTessarakObjectTemplate* carried = ui->Mouse().EditorTemplate();
    DrawTable(ui, surface, 8, text(kTextCreation),
              {{text(kTextAction), text(kTextMark + (mode >= 0 && mode < 8 ? mode : 0))},
               Row(text(kTextObjectTeam), "%.0f", settings.teamMode),
               {text(kTextPaintCollision), text(settings.collisionMode ? kSysLidOn : kSysLidOff)},
               {carried ? editor.TemplateName(carried) : text(kTextEmpty), ""}});
    DrawTable(ui, surface, 80, text(kTextLayers),
              {Row(text(kTextActive), settings.layerHidden ? "%.0f (-)" : "%.0f", settings.layer),
               Row(text(kTextLevel), "%.2f", settings.layerHeight)});
    float ground[3] = {0.0f, 0.0f, 0.0f};
    ui->Mouse().WorldPointUnderCursor(ground);
    DrawTable(ui, surface, 128, text(kTextView),
              {Row(text(kTextMouseX), "%.1f", ground[0]), Row(text(kTextMouseY), "%.1f", ground[2]),
               Row(text(kTextCameraDistance), "%.1f", ui->Camera().m_distance)});
    DrawHoverInfo(surface);
}

void CGameFrameLoop::DrawHoverInfo(CE3DSurface* surface) {
    CInterface* ui = m_game.Interface();
    if (!ui || !m_game.World() || !surface) return;
    CWorldEdit& editor = m_game.World()->Edit();
    CGameView* gameView = m_game.GameView();
    CE3DViewport* view = gameView ? gameView->m_viewport : nullptr;
    auto text = [this](int index) { return m_game.GetSystemText(index); };
    int32_t cursorX = 0, cursorY = 0;
    ui->Mouse().Cursor(&cursorX, &cursorY);
    // The object a click of the marking tool would mark.
    const int32_t id = view ? ui->Orders().EditorObjectAt(cursorX - view->m_x, cursorY - view->m_y) : -1;
    std::vector<SPlacedObject> objects;
    if (id >= 0) editor.PlacedObjects(objects);
    const SPlacedObject* hovered = nullptr;
    for (const SPlacedObject& o : objects)
        if (o.id == id) hovered = &o;
    if (!hovered) return;
    // Its kind (a unit, an obstacle made from a template, or a bare
    // object), its player with the template it was made from, its place.
    char player[32];
    std::snprintf(player, sizeof player, "* Player %d", int(hovered->team));
    DrawTable(ui, surface, 188, text(kTextObject),
              {{text(kTextClass), hovered->unit   ? "Unit"
                                  : hovered->tmpl ? "Obstacle"
                                                  : "Object"},
               {player, hovered->templateName},
               Row(text(kTextPositionX), "%.1f", hovered->x),
               Row(text(kTextPositionZ), "%.1f", hovered->z),
               Row(text(kTextLayer), "%.0f", hovered->layer),
               Row(text(kTextMapId), "%.0f", hovered->mapId),
               Row(text(kTextTeam), "%.0f", hovered->team)});
}
