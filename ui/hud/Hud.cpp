// The HUD frame: the order its panels are drawn in each frame, the resource
// panel with its warning, the energy gauge, the canvas routines the HUD and
// the overlays share, the panel tests and the cursor.
#include "ui/hud/Hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "e3d/BitmapSurface.h"
#include "e3d/Font.h"
#include "e3d/Surface.h"
#include "e3d/Viewport.h"
#include "ui/GUIRoles.h"
#include "ui/Interface.h"
#include "ui/gui/GUIObject.h"
#include "world/World.h"

namespace {

// Rounds half away from zero and narrows to int32_t, so 2.5 gives 3 and -2.5 gives -3.
int32_t Round(float v) {
    return static_cast<int32_t>(std::lround(v));
}

}  // namespace

CHud::CHud(CInterface& ui) : m_ui(ui), m_radar(ui) {}

// The HUD holds a reference on each cached icon and on both fonts, and releases them here. Icon
// caches null for icons that could not be loaded, hence the check.
CHud::~CHud() {
    for (auto& entry : m_icons)
        if (entry.second) entry.second->Release();
    if (m_SmallFont) m_SmallFont->Release();
    if (m_AsianFont) m_AsianFont->Release();
}

// Both fonts are built before the old ones are released, and whatever BuildFont returns replaces
// the old font.
void CHud::CreateFonts() {
    CE3DFont* small = m_ui.BuildFont("Tahoma", 0, 13, 400, 0, 0);
    CE3DFont* asian = m_ui.BuildFont("MS Mincho", 6, 11, 400, 4, 0);
    if (m_SmallFont) m_SmallFont->Release();
    if (m_AsianFont) m_AsianFont->Release();
    m_SmallFont = small;
    m_AsianFont = asian;
}

void CHud::ResetForGame() {
    m_radar.m_RadarMessages.clear();
    m_radar.m_RadarLockMode = m_radar.m_RadarZoomDone = m_radar.m_RadarZoomFlipped = 0;
    m_ui.Fields().m_LastEventValid = 0;
    m_ui.Fields().m_LastEventX = m_ui.Fields().m_LastEventZ = 0.0f;
    // Zero lets the first low-resource check of the next game warn as soon as game time is past
    // zero.
    m_nextResourceWarning = 0;
    m_ui.Screens().SetBuildIconOffset(0);
    m_ui.Screens().SetMultiSelectOffset(0);
    m_slotUnits.clear();
    m_buildItems.clear();
    m_hoverObject = -1;
    m_MouseAction = kActionNone;
    m_orderHover = SOrderHover();
    m_PlaceBlocked = 0;
    // Nothing of the game before stays: no building at the mouse, no
    // selection's slots nor a builder's icons, no end screen.
    m_ui.Mouse().SetPlaceTemplate(nullptr);
    // Only modes 1 and 2 fall back to 0; any other screen mode survives the reset.
    if (m_ui.Screens().Mode() == 1 || m_ui.Screens().Mode() == 2) m_ui.Screens().SetMode(0);
    m_ui.Mouse().SetLeadUnit(-1);
    m_ui.Screens().SetGameScreen(0);
    // The three selection panels keep their objects but have their children hidden.
    for (EGUIPanel p : {kPanelBuild, kPanelSingleSelect, kPanelMultiSelect})
        if (CGUIObject* panel = m_ui.Screens().Panel(p)) panel->m_ChildrenHidden = 1;
    m_ui.Screens().MarkChanged();
}

void CHud::LoadRadar(const void* data, size_t size) {
    m_radar.CreateRadar(data, size);
    m_skipFrames = 0;
}

// Each template is loaded at most once. The result is cached in m_icons, whether it is a surface
// or null after a failure, so a missing bitmap is reported on the console only the first time.
// Without a screen nothing is loaded and null is cached as well.
CBitmapSurface* CHud::Icon(const CTessarakObjectTemplate* tmpl) {
    if (!tmpl) return nullptr;
    auto at = m_icons.find(tmpl);
    if (at != m_icons.end()) return at->second;
    CBitmapSurface* icon = nullptr;
    if (CE3DScreen* screen = m_ui.Screen()) {
        CStrBuf path;
        // The units' own folder holds their icons: "Units\Icons\<template>.bmp".
        path.Format("Icons\\%s.bmp", CWorldView::TemplateName(tmpl));
        icon = CBitmapSurface_LoadShared(screen, m_ui.GetPath("Units", path.GetText()));
        if (icon)
            icon->SetColorKey(0, 0, 0);  // black is transparent
        else                             // missing or damaged: the icon stays empty, once told
            m_ui.Console().PrintfColor("Failed to load 'Units/Icons/%s.bmp'", 255, 255, 255, 0,
                                       CWorldView::TemplateName(tmpl));
    }
    m_icons[tmpl] = icon;
    return icon;
}

// ---------------------------------------------------------------------------
// The frame

void CHud::DrawHUD(CE3DSurface* canvas) {
    if (!canvas) return;
    CWorld* world = m_ui.World();
    // m_haveLocal and m_local are refreshed here every frame, and DrawResourcePanel and
    // DrawEnergyPanel read them, so those two must run after this line.
    m_haveLocal = world && world->Query().LocalPlayer(&m_local);
    // 1. The full-screen radar covers everything.
    if (m_ui.Fields().m_DrawFullScreenRadar) {
        canvas->ResetClip();
        // Clearing needs the lock; if Lock fails, the radar still draws over the old contents.
        if (canvas->Lock()) {
            canvas->DrawFilledRect(0, 0, canvas->m_width, canvas->m_height, 0, 0, 0);
            canvas->Unlock();
        }
        SCost cost(*this, kCostRadar);
        m_radar.DrawRadar(canvas, 0, 0, canvas->m_width, canvas->m_height);
        return;
    }
    // Panels() is indexed by EGUIPanel; a null slot skips that panel's part of the frame.
    CGUIObject* const* panels = m_ui.Screens().Panels();
    // 2. The radar in its panel.
    if (const CGUIObject* radar = panels[kPanelRadarPanel]) {
        SCost cost(*this, kCostRadar);
        m_radar.DrawRadar(canvas, radar->m_ScreenX, radar->m_ScreenY, radar->m_Size[0], radar->m_Size[1]);
    }
    // This SCost lives until the end of DrawHUD, so it spans the gauge, the held info, the
    // resources, the slots and the build icons.
    SCost cost(*this, kCostPanels);
    // 3. The energy gauge.
    if (const CGUIObject* energy = panels[kPanelEnergyPanel])
        if (energy->m_ExtraA) DrawEnergyPanel(canvas, energy->m_ScreenX, energy->m_ScreenY);
    // 4. The object under the mouse.
    if (const CGUIObject* held = panels[kPanelHeldInfo])
        if (held->m_ExtraA) DrawHeldInfo(canvas, held->m_ScreenX, held->m_ScreenY);
    // 5. The resources.
    DrawResourcePanel(canvas);
    // 6. The selected units' slots and the build icons.
    DrawSelectionSlots(canvas);
    DrawBuildIcons(canvas);
    // Leaves the clip at the full canvas for whatever is drawn after the HUD.
    canvas->ResetClip();
}

void CHud::DrawResourcePanel(CE3DSurface* canvas) {
    CWorld* world = m_ui.World();
    if (!world || !m_haveLocal) return;
    // 1. The warning: at most once in 30 seconds of game time.
    const uint64_t now = world->Clock().GameTime();
    // A warning needs stock under 500 and game time past the stored deadline. The deadline then
    // moves 30u * 1193182u game-clock units ahead, so the warning repeats as long as stock stays
    // low.
    if (m_local.resources < 500.0f && now > m_nextResourceWarning) {
        PostEventMessage(3, m_local.id, 0.0f, 0.0f, m_ui.Screens().GetSystemText(kSysLidSystemComputer),
                         nullptr);
        m_nextResourceWarning = now + 30u * 1193182u;
    }
    CGUIObject* total = m_ui.Screens().Panels()[kPanelTotalPanel];
    const CGUIObject* bar = m_ui.Screens().Panel(kPanelResourceBar);
    // The warning above still runs when either panel is missing; only the drawing stops.
    if (!total || !bar) return;
    // 2. The count, ending at the panel's left edge.
    canvas->ResetClip();
    if (m_SmallFont && canvas->Lock()) {
        // SetFontMode returns the previous text flags, which are restored before Unlock. Mode 2
        // selects kE3DTextRight, which is why the count ends at the panel's left edge.
        const uint32_t flags = SetFontMode(canvas, false, 2);
        // Negative stock shows as 0. For example, 1234.5 rounds to 1235.
        const std::string count = std::to_string(std::max(0, Round(m_local.resources)));
        canvas->DrawGlyphs(count.c_str(), total->m_ScreenX + 2, total->m_ScreenY - 1, 0, 255, 0, true, false,
                           0, false);
        canvas->m_textFlags = flags;
        canvas->Unlock();
    }
    // The count stands for the panel's own contents this frame.
    total->m_ExtraA = 0;
    // 3. The bar: the stock against the storage.
    if (m_local.storage > 0.0f)
        DrawSegmentBar(canvas, bar->m_ScreenX, bar->m_ScreenY, bar->m_Size[0], 4,
                       m_local.resources / m_local.storage, 0, 255, 0);
}

// Draws two columns of segments on a 3-pixel pitch: green supply at x-1 and red demand at x+2,
// each filled from the bottom. The scale is the first step from 2500 to 500000 that exceeds the
// larger value, so the bars shrink each time the scale steps up.
bool CHud::DrawEnergyPanel(CE3DSurface* canvas, int32_t x, int32_t y) {
    const CGUIObject* panel = m_ui.Screens().Panel(kPanelEnergyPanel);
    if (!panel || panel->m_Size[0] <= 0 || panel->m_Size[1] <= 0 || !m_haveLocal) return false;
    const int32_t w = panel->m_Size[0], h = panel->m_Size[1];
    // The clip reaches 5 pixels past each side, so the column at x-1 is not cut off.
    canvas->m_clipRect = SSurfaceRect{x - 5, y, x + w + 5, y + h};
    canvas->ClampClip();
    // n is the number of segments per column, one per 3 pixels below a 2-pixel top margin; for
    // example, h = 62 gives 20.
    const int32_t n = (h - 2) / 3;
    // A negative supply or demand counts as none.
    const float supply = std::max(0.0f, m_local.energyProduced),
                demand = std::max(0.0f, m_local.energyConsumed);
    // Example: supply 1800 and demand 3100 give m = 3100 and a scale of 5000. With n = 20 that
    // gives a = round(7.2) = 7 and b = round(12.4) = 12. Above 500000 the scale is m itself, so
    // the taller column is full.
    const float m = float(Round(std::max(supply, demand)));
    float full = m;
    for (float step : {2500.0f, 5000.0f, 10000.0f, 25000.0f, 50000.0f, 100000.0f, 500000.0f})
        if (m < step) {
            full = step;
            break;
        }
    const int32_t a = supply > 0.0f ? Round(supply / full * float(n)) : 0;
    const int32_t b = demand > 0.0f ? Round(demand / full * float(n)) : 0;
    bool showDemand = true;
    // Demand blinks when half of b, rounded down, exceeds a: b = 10 with a = 4 blinks, while b = 9
    // with a = 4 does not. m_energyBlink advances only while this holds, wraps at 1, and hides the
    // red column for the second half of each period.
    if (b / 2 > a) {
        m_energyBlink += m_ui.GUIGame().FrameTime();
        if (m_energyBlink >= 1.0f) m_energyBlink = 0.0f;
        showDemand = !(m_energyBlink >= 0.5f);
    }
    if (!canvas->Lock()) return false;
    // Dim segments are drawn first, with tops at y+2, y+5 and so on. The lit ones then start at
    // the bottom edge y+h and step up 3 pixels; the t > y test also stops them at the top.
    for (int32_t i = 0, t = y + 2; i < n; ++i, t += 3) {
        canvas->DrawRect(x - 1, t, x + 1, t + 1, 0, 128, 0);
        canvas->DrawRect(x + 2, t, x + 4, t + 1, 128, 0, 0);
    }
    for (int32_t i = 0, t = y + h; i < a && t > y; ++i, t -= 3)
        canvas->DrawRect(x - 1, t, x + 1, t + 1, 0, 255, 0);
    if (showDemand)
        for (int32_t i = 0, t = y + h; i < b && t > y; ++i, t -= 3)
            canvas->DrawRect(x + 2, t, x + 4, t + 1, 255, 0, 0);
    canvas->Unlock();
    canvas->ResetClip();
    return true;
}

// ---------------------------------------------------------------------------
// The canvas routines

void CHud::DrawSegmentBar(CE3DSurface* canvas, int32_t x, int32_t y, int32_t width, int32_t height,
                          float fraction, uint8_t r, uint8_t g, uint8_t b) {
    // Saves the caller's clip, clips to the bar, and restores the saved clip afterwards. One
    // narrow rect is drawn every 3 pixels while i < width * fraction: width 60 and fraction 0.5
    // give segments at 0, 3, ..., 27, ten in all. Each rect spans y to y+2 whatever the height;
    // height only sizes the clip.
    if (!canvas) return;
    const SSurfaceRect saved = canvas->m_clipRect;
    canvas->m_clipRect = SSurfaceRect{x, y, x + width, y + height};
    canvas->ClampClip();
    if (canvas->Lock()) {
        const float end = float(width) * fraction;
        for (int32_t i = 0; float(i) < end; i += 3) canvas->DrawRect(x + i, y, x + i + 1, y + 2, r, g, b);
        canvas->Unlock();
    }
    canvas->m_clipRect = saved;
}

uint32_t CHud::SetFontMode(CE3DSurface* canvas, bool asian, int mode) {
    // The Asian font is used only when it is asked for and loaded; otherwise the small font is
    // used, and with neither font the canvas keeps its current one.
    if (CE3DFont* font = asian && m_AsianFont ? m_AsianFont : m_SmallFont) canvas->SetFont(font);
    const uint32_t before = canvas->m_textFlags;
    static constexpr uint32_t kModes[3] = {0, kE3DTextCentre, kE3DTextRight};
    // Mode 0 clears the flags, 1 centres and 2 right-aligns; any other mode keeps the current
    // flags. The returned flags let the caller restore them.
    if (mode >= 0 && mode < 3) canvas->m_textFlags = kModes[mode];
    return before;
}

void CHud::DrawHealthBar(CE3DSurface* canvas, int32_t x, int32_t y, int32_t width, int32_t height,
                         float fraction) {
    // Green above 0.534, yellow above 0.2, red above 0. A zero or negative fraction draws nothing.
    // For example, 0.5 is yellow and exactly 0.2 is red.
    if (fraction > 0.534f)
        DrawSegmentBar(canvas, x, y, width, height, fraction, 0, 255, 0);
    else if (fraction > 0.2f)
        DrawSegmentBar(canvas, x, y, width, height, fraction, 255, 255, 0);
    else if (fraction > 0.0f)
        DrawSegmentBar(canvas, x, y, width, height, fraction, 255, 0, 0);
}

void CHud::DrawProgressBar(CE3DSurface* canvas, int32_t left, int32_t top, int32_t right, int32_t bottom,
                           float fraction) {
    if (!canvas || !canvas->Lock()) return;
    if (fraction > 1.001f) fraction = 1.0f;
    // There are n dark slots, 3 pixels each, and lit is a pixel length capped at 3n. For example,
    // right - left = 30 gives n = 10, and a fraction of 0.45 gives lit = 13.5, which lights
    // segments at 0, 3, 6, 9 and 12. A negative fraction lights none.
    const int32_t n = (right - left) / 3;
    for (int32_t i = 0; i < n; ++i) canvas->DrawRect(left + 3 * i, top, left + 3 * i + 1, bottom, 0, 128, 0);
    const float lit = 3.0f * std::min(float(n) * fraction, float(n));
    for (int32_t i = 0; float(i) < lit; i += 3)
        canvas->DrawRect(left + i, top, left + i + 1, bottom, 0, 255, 0);
    canvas->Unlock();
}

void CHud::DrawTextBox(CE3DSurface* canvas, int32_t x, int32_t y, int32_t width, int32_t column, int32_t rows,
                       const char* text) {
    if (!canvas || !canvas->Lock()) return;
    canvas->ResetClip();
    // Rows are 12 pixels high, and the column divider starts below the first row.
    const int32_t bottom = y + 12 * rows, right = x + width;
    canvas->DrawFilledRect(x, y, right, bottom, 0, 60, 0);
    canvas->DrawRect(x, y, right, bottom, 0, 200, 0);
    for (int32_t line = y + 12; line < bottom; line += 12) canvas->DrawLine(x, line, right, line, 0, 200, 0);
    canvas->DrawLine(x + column, y + 12, x + column, bottom, 0, 200, 0);
    // The text is written only when the Asian font is loaded: first black, offset 2 pixels as a
    // shadow, then white on top.
    if (m_AsianFont && text) {
        const uint32_t flags = SelectFont(canvas, true);
        canvas->DrawGlyphs(text, x + 4, y + 4, 0, 0, 0, true, false, 0, false);
        canvas->DrawGlyphs(text, x + 2, y + 2, 255, 255, 255, true, false, 0, false);
        canvas->m_textFlags = flags;
    }
    canvas->Unlock();
}

void CHud::DrawText(CE3DSurface* canvas, const char* text, int32_t x, int32_t y, bool dimmed) {
    // Nothing is drawn with tooltips off, with null, empty or one-character text, or without the
    // small font.
    if (!canvas || !m_ToolTips || !text || std::strlen(text) < 2 || !m_SmallFont) return;
    int32_t w = 0, h = 0;
    m_SmallFont->MeasureText(text, &w, &h);
    // A box that is too far right is shifted left to stay on screen, but a box that is too low is
    // skipped rather than moved up.
    x = std::min(x, canvas->m_width - w - 3);
    if (y > canvas->m_height - h - 2) return;
    if (!canvas->Lock()) return;
    canvas->ResetClip();
    const uint32_t flags = SelectFont(canvas, false);
    canvas->DrawFilledRect(x - 2, y - 1, x + w + 2, y + h, 0, 40, 0);
    // Dimmed text and border use darker greens: 190 and 140 instead of 255 and 200.
    canvas->DrawGlyphs(text, x, y, 0, dimmed ? 190 : 255, 0, true, false, 0, false);
    if (dimmed)
        canvas->DrawRect(x - 2, y - 1, x + w + 2, y + h, 0, 140, 0);
    else
        canvas->DrawRect(x - 2, y - 1, x + w + 2, y + h, 0, 200, 0);
    canvas->m_textFlags = flags;
    canvas->Unlock();
}

// ---------------------------------------------------------------------------
// The panel tests

bool CHud::IsMouseOverPanel(const CGUIObject* panel) const {
    if (!panel) return false;
    const int32_t mx = m_ui.Mouse().CursorX(), my = m_ui.Mouse().CursorY();
    const CGUIObject* radar = m_ui.Screens().Panel(kPanelRadarPanel);
    const bool fullScreen = m_ui.Fields().m_DrawFullScreenRadar != 0;
    // With the GUI off and the panel invisible, outside the full-screen radar, only the radar
    // panel can report true, and then only over its map.
    if (!m_ui.DrawGUI() && !panel->m_Visible && !fullScreen) return panel == radar && IsMouseOverRadarMap();
    if (panel == radar && !m_ui.DrawGUI()) return IsMouseOverRadarMap();
    // The total panel also has a 34x12 hot area to its left, where the resource count is drawn.
    if (panel == m_ui.Screens().Panel(kPanelTotalPanel) &&
        PointInRect(mx, my, panel->m_ScreenX - 30, panel->m_ScreenY, panel->m_ScreenX + 4,
                    panel->m_ScreenY + 12))
        return true;
    // Otherwise the panel's own rectangle is tested, grown by 2 pixels to the right and down.
    return PointInRect(mx, my, panel->m_ScreenX, panel->m_ScreenY, panel->m_ScreenX + panel->m_Size[0] + 2,
                       panel->m_ScreenY + panel->m_Size[1] + 2);
}

bool CHud::IsMouseOverRadarMap() const {
    return m_radar.IsOverMap(m_ui.Mouse().CursorX(), m_ui.Mouse().CursorY());
}

// Zero-size objects pass the test on to their children. m_ChildrenHidden stops the descent, but
// the object's own rectangle still counts, and an invisible object hides its whole subtree.
bool CHud::DrawnAtMouse(const CGUIObject* o) const {
    if (!o || !o->m_Visible) return false;
    const int32_t mx = m_ui.Mouse().CursorX(), my = m_ui.Mouse().CursorY();
    if (o->m_Size[0] > 0 && o->m_Size[1] > 0 && o->m_ScreenX <= mx && mx < o->m_ScreenX + o->m_Size[0] &&
        o->m_ScreenY <= my && my < o->m_ScreenY + o->m_Size[1])
        return true;
    if (o->m_ChildrenHidden) return false;
    for (const CGUIObject* child : o->m_Children)
        if (DrawnAtMouse(child)) return true;
    return false;
}

// Checks run in this order: the fixed backgrounds, the dummy bar while visible, multi-select
// buttons whose slot holds a unit, a build icon with an item, and then the rest depending on the
// GUI.
bool CHud::IsMouseOverHUD() const {
    CGUIObject* const* panels = m_ui.Screens().Panels();
    for (EGUIPanel p :
         {kPanelMainBackground, kPanelConsoleBackground, kPanelLeftRadarArea, kPanelResourceArea})
        if (panels[p] && IsMouseOverPanel(panels[p])) return true;
    if (const CGUIObject* dummy = panels[kPanelDummyBar])
        if (dummy->m_Visible && IsMouseOverPanel(dummy)) return true;
    // The selection's slots and the builder's icons hold the mouse while they
    // show something: what lies behind them is not hovered nor clicked.
    for (size_t i = 0; i < m_ui.Screens().MultiButtons().size() && i < m_slotUnits.size(); ++i)
        if (m_slotUnits[i] >= 0 && m_ui.Screens().MultiButtons()[i] &&
            IsMouseOverPanel(m_ui.Screens().MultiButtons()[i]))
            return true;
    if (GetBuildIconItemAtMouse()) return true;
    if (m_ui.DrawGUI()) {
        // Whatever of the selection's panels is drawn, an empty slot or an
        // icon without an item too, covers the world behind it.
        for (EGUIPanel p : {kPanelMultiSelect, kPanelSingleSelect, kPanelBuild})
            if (DrawnAtMouse(panels[p])) return true;
        return false;
    }
    // Without the GUI: the build icons that show an item.
    const int32_t mx = m_ui.Mouse().CursorX(), my = m_ui.Mouse().CursorY();
    for (const CGUIObject* icon : m_ui.Screens().BuildIcons()) {
        // An icon needs at least two children and is skipped while its first child is visible. Its
        // second child is hit-tested with strict bounds grown by 2 pixels.
        if (!icon || icon->m_Children.size() < 2 || icon->m_Children[0]->m_Visible) continue;
        const CGUIObject* picture = icon->m_Children[1];
        if (picture->m_ScreenX < mx && mx < picture->m_ScreenX + picture->m_Size[0] + 2 &&
            picture->m_ScreenY < my && my < picture->m_ScreenY + picture->m_Size[1] + 2)
            return true;
    }
    return false;
}

bool CHud::IsMouseOnGameView() const {
    // All of these must be clear before the viewport test: the pointer in the window, GuiWord at
    // zero, no in-game menu, ActiveGUI equal to 1000, and neither radar nor HUD under the pointer.
    if (!m_ui.PointerInWindow() || m_ui.GuiWord() != 0 || m_ui.Screens().InGameMenu() ||
        m_ui.Screens().ActiveGUI() != 1000 || IsMouseOverRadar() || IsMouseOverHUD())
        return false;
    const CE3DViewport* view = m_ui.Viewport();
    const int32_t mx = m_ui.Mouse().CursorX(), my = m_ui.Mouse().CursorY();
    return view && mx >= view->m_x && my >= view->m_y && mx < view->m_x + view->m_width &&
           my < view->m_y + view->m_height;
}

bool CHud::IsMouseOverRadar() const {
    // A disabled radar never counts. The full-screen radar covers everything; otherwise the radar
    // panel is tested when the GUI is drawn, and the map alone when it is not.
    if (m_radar.Disabled()) return false;
    return m_ui.Fields().m_DrawFullScreenRadar ||
           (m_ui.DrawGUI() ? IsMouseOverPanel(m_ui.Screens().Panel(kPanelRadarPanel))
                           : IsMouseOverRadarMap());
}

bool CHud::GetMouseWorldPosition(float point[3]) const {
    // Over the radar, the radar supplies x and z and the height is set to 0. Elsewhere the result
    // of the ground pick is returned.
    if (IsMouseOverRadar()) {
        m_radar.RadarToWorld(m_ui.Mouse().CursorX(), m_ui.Mouse().CursorY(), &point[0], &point[2]);
        point[1] = 0.0f;
        return true;
    }
    return m_ui.GetGroundUnderMouse(m_ui.Mouse().CursorX(), m_ui.Mouse().CursorY(), point);
}

bool CHud::Project(float x, float y, float z, int32_t pixel[2]) const {
    CE3DViewport* view = m_ui.Viewport();
    if (!view || !view->ProjectPoint(pixel, D3DVECTOR{x, y, z})) return false;
    // Adds the viewport's offset so the pixel is in window coordinates.
    pixel[0] += view->m_x;
    pixel[1] += view->m_y;
    return true;
}

// Projects two opposite corners of the object's bounding cube. The centre is their midpoint, and
// the half-size is half the larger screen extent: corners at (100,80) and (140,130) give a centre
// of (120,105) and a half of 25. It fails if either corner does not project.
bool CHud::ScreenSquare(const SObjectView& o, int32_t* cx, int32_t* cy, int32_t* half) const {
    int32_t a[2], b[2];
    if (!Project(o.x - o.radius, o.y - o.radius, o.z - o.radius, a) ||
        !Project(o.x + o.radius, o.y + o.radius, o.z + o.radius, b))
        return false;
    *cx = (a[0] + b[0]) / 2;
    *cy = (a[1] + b[1]) / 2;
    *half = std::max(std::abs(b[0] - a[0]), std::abs(b[1] - a[1])) / 2;
    return true;
}

// ---------------------------------------------------------------------------
// The cursor

void CHud::DrawMouseCursor(CE3DSurface* target) {
    SCost cost(*this, kCostCursor);
    CBitmapSurface* cursor = m_Cursor;
    // The cursor is blitted with the target's clip reset, so it can reach any edge, and the
    // caller's clip is put back afterwards. The offsets shift the bitmap relative to the pointer;
    // ShowIdleCursor sets both to -16.
    if (!cursor || !target || !cursor->Platform()) return;
    cursor->ResetClip();
    const SSurfaceRect saved = target->m_clipRect;
    target->ResetClip();
    cursor->BltTo(m_ui.Mouse().CursorX() + m_CursorOffsetX, m_ui.Mouse().CursorY() + m_CursorOffsetY, target);
    target->m_clipRect = saved;
}

// Averages each part's seconds over the frames since the last report, counting at least 1 frame,
// and adds the parts from kCostMouse onward as the total. It compares that with wall time per
// frame, then zeroes the counters and restarts the period. For example, 0.12 s of radar over 60
// frames reports 2.000 ms.
std::string CHud::CostReport() {
    const auto now = std::chrono::steady_clock::now();
    const double wall = std::chrono::duration<double>(now - m_costSince).count();
    const double frames = double(m_costFrames > 0 ? m_costFrames : 1);
    double ms[kCostParts], total = 0.0;
    for (int i = 0; i < kCostParts; ++i) ms[i] = 1000.0 * m_costSeconds[i] / frames;
    for (int i = kCostMouse; i < kCostParts; ++i) total += ms[i];
    char line[400];
    std::snprintf(
        line, sizeof line,
        "HUD: %lld frames, %.3f ms a frame of %.3f ms (mouse %.3f, overlays %.3f, status %.3f, panels "
        "%.3f, radar %.3f, tooltips %.3f, cursor %.3f; the back buffer's lock %.3f), %.1f frames a "
        "second",
        static_cast<long long>(m_costFrames), total, 1000.0 * wall / frames, ms[kCostMouse],
        ms[kCostOverlays], ms[kCostStatusIcons], ms[kCostPanels], ms[kCostRadar], ms[kCostTooltips],
        ms[kCostCursor], ms[kCostBackBuffer], wall > 0.0 ? double(m_costFrames) / wall : 0.0);
    for (double& s : m_costSeconds) s = 0.0;
    m_costFrames = 0;
    m_costSince = now;
    return line;
}

bool CHud::PlaceSite(float* x, float* z) const {
    *x = m_PlacePosition[0];
    *z = m_PlacePosition[1];
    // The stored position is handed out even when blocked; the return is false while
    // m_PlaceBlocked is set.
    return !m_PlaceBlocked;
}

void CHud::ShowIdleCursor(CBitmapSurface* arrow) {
    m_Cursor = arrow;
    m_CursorOffsetX = m_CursorOffsetY = -16;
}

float CHud::NoPathSecondsLeft(int32_t id) const {
    auto at = m_noPathTimers.find(id);
    // An id without a timer gives 0.
    return at == m_noPathTimers.end() ? 0.0f : at->second;
}

// Returns one line each for the action, the world point and the pointer pixel, plus a fourth line
// while a panel tooltip shows. snprintf cuts each line to 511 characters.
std::vector<std::string> CHud::MouseActionReport() const {
    char line[512];
    std::snprintf(line, sizeof line, "Mouse action %d, cursor %s, tooltip \"%s\"", int(m_MouseAction),
                  m_cursorName, ActionTooltip(m_MouseAction, m_tooltipName).c_str());
    std::vector<std::string> lines{line};
    // The ground the mouse points at (through the radar over it).
    std::snprintf(line, sizeof line, "Mouse world %.1f %.1f%s", double(m_MouseWorld[0]),
                  double(m_MouseWorld[1]), m_ui.Fields().m_overRadar ? " on the radar" : "");
    lines.push_back(line);
    // The window pixel the game last had the pointer at (a test waits for
    // its own pointer's move to have come through before it reads the rest).
    std::snprintf(line, sizeof line, "Mouse pixel %d %d", int(m_ui.Mouse().CursorX()),
                  int(m_ui.Mouse().CursorY()));
    lines.push_back(line);
    // A panel's tooltip (a build icon's item and cost, the energy, the
    // resources) while it shows.
    if (m_panelTooltip) lines.push_back("Panel tooltip \"" + m_panelTooltipText + "\"");
    return lines;
}

// Each row binds a setting name directly to the HUD field it changes, and an unknown setting falls
// to the message-lines row. Build-order duplication is bounded to 0..512 and names no config file;
// the other two name Interface.cfg.
SCommandRow CHud::SettingRow(ESetting setting) {
    switch (setting) {
        case kToolTipsSetting:
            return SCommandRow::Bool("Interfaceopt_ToolTips", &m_ToolTips,
                                     "Turns the tool tip feature on or off", "Interfaceopt(bool Active)")
                .Config("Interface.cfg")
                .Context(&m_ui);
        case kBuildOrderDuplicationSetting:
            return SCommandRow::Int("G_BuildOrderDuplication", &m_BuildOrderDuplication, 0, 512,
                                    "Sets how many extra build orders to add when pressing shift",
                                    "G_BuildOrderDuplication")
                .Context(&m_ui);
        case kMessageLinesSetting:
        default:
            return SCommandRow::Int("Interfaceopt_NumMessagesLines", &m_MessageLines, 0, 10,
                                    "Interface Options -> Message Lines",
                                    "Interfaceopt_NumMessagesLines(int Lines);")
                .Config("Interface.cfg")
                .Context(&m_ui);
    }
}

void CHud::AddTestRings() {
    // Ten red rings at the world's middle, the first the size of half the
    // map's width and height together, each later one a step larger,
    // darker and later.
    float extent = 0.0f;
    if (CWorld* world = m_ui.World()) {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        world->Query().MapRect(&left, &top, &right, &bottom);
        // Computed in 64 bits so the differences cannot overflow. For example, top 1000, bottom
        // -1000, left -1500 and right 1500 give (2000 + 3000) * 0.5 = 2500.
        extent = float((int64_t(top) - bottom) + (int64_t(right) - left)) * 0.5f;
    }
    for (int i = 0; i < 10; ++i) {
        CRadarMessage ring;
        ring.radius = extent + float(i);
        ring.r = 255 - 20 * i;
        ring.time = -0.1f * float(i);
        // Each ring is inserted at the front, so the last one built, the largest and darkest with
        // the earliest time, ends up first in the list.
        m_radar.m_RadarMessages.insert(m_radar.m_RadarMessages.begin(), ring);
    }
}
