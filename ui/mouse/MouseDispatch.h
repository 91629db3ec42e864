// The mouse dispatch: who gets a mouse event (the confirm dialog, the
// full-screen radar, the map editor, the GUI or the game view), and what
// the game view makes of it: the selection box, the right press and the
// double click, which the mouse orders (CInterface::Orders()) turn into the
// world's commands in world terms. It keeps the cursor and the buttons as
// the input manager left them, the selection box, the per-press state, the
// order markers dragged, the map editor's tools and the item being placed.
// The interface owns one (CInterface::Mouse()).
#pragma once

#include <cstdint>

#include "ui/hud/Hud.h"
#include "ui/mouse/MapEditorTools.h"

class CInterface;
class CGUIObject;
class CE3DSurface;
class CTessarakObjectTemplate;

class CMouseDispatch {
public:
    explicit CMouseDispatch(CInterface& ui) : m_ui(ui) {}

    // The input manager's state at each mouse event; its sender sets it.
    struct SMouseState {
        uint8_t left = 0, right = 0;  // as m_SetLB and m_SetRB left them
        uint8_t shift = 0, ctrl = 0;
        int32_t dy = 0;  // the mouse's movement in y in the last step
    };
    const SMouseState& MouseState() const { return m_mouseState; }
    void SetMouseState(const SMouseState& state) { m_mouseState = state; }
    // The cursor on the screen (the window's pixels), as the input manager
    // left it.
    int32_t CursorX() const { return m_MouseX; }
    int32_t CursorY() const { return m_MouseY; }
    void SetCursor(int32_t x, int32_t y) {
        m_MouseX = x;
        m_MouseY = y;
    }

    // Every mouse-button event of the game, at the screen point (x, y):
    // 0 left down (at the press and on every step while held), 1 left up
    // (at the release and on every step while up), 2 right press, 3 moved,
    // 5 left press (after 0), 6 double click, 7 right press (after 2). In a
    // fixed order the confirm dialog, the full-screen radar, the map editor,
    // the GUI or the game view takes it. 1, or 0 when a build is refused.
    int OnMouseEvent(int code, int x, int y);
    // An event for the game view: the selection box, the right press, the
    // double click, which the mouse orders turn into the world's commands.
    // 1.
    int IssueOrderAtMouse(int x, int y, int code);
    // Each frame, before anything is drawn: the full-screen radar closes
    // while the local player's power is below half, a placement ends once
    // its builder is no longer selected, and a pause begun with nothing held
    // ends the placement under way.
    void KeepModesToTheGame();
    // The selection box being dragged, in white (not when it is smaller
    // than 4 pixels either way).
    void DrawSelectionBox(CE3DSurface* canvas);
    // Every render frame after the scene: the box's start corner goes where
    // its ground now lies on the screen (the view scrolled or turned while
    // the box is dragged); the end corner is the mouse.
    void ProjectSelection();
    // The selection box is being dragged; its corner where the drag began
    // (screen pixels); it is dropped.
    bool BoxActive() const { return m_BoxActive != 0; }
    const int32_t* BoxStartScreen() const { return m_BoxStartScreen; }
    void DropSelectionBox() { m_BoxActive = 0; }

    // The unit whose build icons the HUD shows (its object id; -1 none).
    int32_t LeadUnit() const { return m_LeadUnit; }
    void SetLeadUnit(int32_t id) { m_LeadUnit = id; }
    // The buildable item being placed (mode 1), none otherwise.
    const void* PlaceTemplate() const { return m_PlaceTemplate; }
    void SetPlaceTemplate(const void* item) { m_PlaceTemplate = item; }

    // The map editor's tools (ui/mouse/MapEditorTools.cpp): the held left button
    // in the map editing mode, on the panel or the map. 1.
    int MapEditorTools(int x, int y, CGUIObject* gui, bool gameViewTakes);
    // An editor tool that works by the mouse's movement (paint modes 2 to 7)
    // has the press: the rectangle it drags selects nothing.
    bool MapEditorHoldsBox() const;
    // The template the editor's cursor carries (null: none); it is dropped.
    const CTessarakObjectTemplate* EditorTemplate() const { return m_editorTools.tmpl; }
    void DropEditorTemplate() { m_editorTools.tmpl = nullptr; }
    // The cursor's place on the screen, whether the left button is down, and
    // the world point under the cursor (the interface's
    // GetMouseWorldPosition; false without a view): what the map editor's
    // rows and overlay read of the mouse.
    void Cursor(int32_t* x, int32_t* y) const;
    bool LeftButtonDown() const;
    bool WorldPointUnderCursor(float point[3]);

private:
    CInterface& m_ui;
    int32_t m_MouseX = 0, m_MouseY = 0;
    SMouseState m_mouseState;
    int32_t m_LeadUnit = -1;
    // The selection box: screen corners and the ground points under them.
    int32_t m_BoxActive = 0;
    uint8_t m_boxShown = 0;  // drawn in the last frame
    int32_t m_BoxStartScreen[2] = {0, 0};
    int32_t m_BoxEndScreen[2] = {0, 0};
    float m_BoxStartWorld[3] = {0.0f, 0.0f, 0.0f};
    float m_BoxEndWorld[3] = {0.0f, 0.0f, 0.0f};
    // The ground the box started on in the game view (not on the radar),
    // where the press was and where that ground then lay on the screen: the
    // box's start stays on that ground while the view moves.
    uint8_t m_boxAnchored = 0;
    float m_boxAnchor[3] = {0.0f, 0.0f, 0.0f};
    int32_t m_boxPressScreen[2] = {0, 0};
    int32_t m_boxAnchorPixel[2] = {0, 0};
    // Per press: each is cleared by the release of both buttons, so that a
    // press acts once.
    uint8_t m_RightPressHandled = 0;
    uint8_t m_BuildPanelRightPress = 0;
    uint8_t m_LeftPressHandled = 0;
    uint8_t m_PlaceCancelled = 0;
    uint8_t m_EditorPlaced = 0;
    SMapEditorTools m_editorTools;
    const void* m_PlaceTemplate = nullptr;
    // A pause may end the placement under way (once a pause).
    uint8_t m_pausePending = 1;
    // What the dispatch does with the order paths' parts under the mouse:
    // the marker dragged, the waypoint inserted (and dragged while the right
    // button is held), the marker a right press took (its order goes at the
    // release).
    SOrderEdit m_DragOrder, m_InsertedOrder, m_orderRemoveAtRelease;
    int32_t m_DragOrderUnit = -1, m_InsertedOrderUnit = -1, m_removeAtReleaseUnit = -1;
    uint8_t m_DragStarted = 0, m_InsertStarted = 0;
};
