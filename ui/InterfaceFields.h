// What the interface keeps about the mouse, the radar and the selection
// panels: its own state (no world code reads or writes it). The mouse
// dispatch keeps the inputs up to date every event; the world's order
// interface answers each command with what the panels then show
// (SCommandResult), which the interface takes in here.
#pragma once

#include <cstdint>

struct SInterfaceFields {
    // The cursor in pixels of the game view.
    int32_t m_cursorX = 0, m_cursorY = 0;
    // The unit order type that a HUD button left pending (0 none); cleared
    // after it was given, unless queued.
    uint32_t m_pendingOrder = 0;
    // The radar: the mouse is over the radar panel, a left press that began
    // on the radar holds (it moves the camera, or its box selects by the
    // radar's dots, until the release, even off the radar's edge), the
    // full-screen radar is shown, and the radar cursor's cell (column, row).
    uint8_t m_overRadar = 0;
    uint8_t m_radarDrag = 0;
    uint8_t m_DrawFullScreenRadar = 0;
    int32_t m_radarCursor[2] = {0, 0};

    // ---- the radar's settings (the view commands), which the HUD's radar
    // draws by (its scale is the radar's own, CRadar::m_RadarScale): the
    // share of the screen it takes when it is the whole game view, whether
    // it is drawn, and its
    // three surfaces' valid marks (the radar sets them once it drew a
    // surface; a change clears them, so that it draws them again): the
    // composite it shows, the explored ground the cell map paints, the
    // static objects.
    enum : int { kRadarComposite = 0, kRadarExplored = 1, kRadarObjects = 2 };
    float m_radarScreenPortion = 0.28f;
    uint8_t m_DrawRadar = 1;
    uint8_t m_radarSurfaceValid[3] = {0, 0, 0};
    // The local player's last event and its ground point (JumpToEvent).
    uint8_t m_LastEventValid = 0;
    float m_LastEventX = 0.0f, m_LastEventZ = 0.0f;

    // ---- what the commands left
    // Whether any unit is selected; the one selected unit's object id (shown
    // in the information panel; -1 none); the selection or the orders
    // changed (the panels are rebuilt).
    uint8_t m_AnyUnitSelected = 0;
    int32_t m_singleUnit = -1;
    uint8_t m_SelectionChanged = 0;
    // The forced action of the last command (the fm_ commands' order type):
    // cleared by every command that reaches the world.
    int32_t m_ForcedAction = 0;
};
