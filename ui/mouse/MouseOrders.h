// The game view's part of the mouse: what a click, a box or a double click
// at points of the screen means on the ground, handed to the world's order
// interface (CWorldCommands) in world terms. Picking from pixels, the
// projection of objects onto the screen and onto the radar are here; what the orders do is the world's.
//
// Screen points are the game view's pixels (the window's less the view's
// corner). The interface owns one (CInterface::m_orders) and gives it the
// world and the game view's viewport.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/InterfaceFields.h"
#include "ui/mouse/Selection.h"
#include "world/WorldCommands.h"
#include "world/WorldQuery.h"

class CWorld;
class CE3DViewport;
class CRadar;
class CTessarakObjectTemplate;

class CMouseOrders {
public:
    explicit CMouseOrders(SInterfaceFields& fields) : m_fields(fields) {}

    void SetWorld(CWorld* world) {
        m_world = world;
        m_selection.SetWorld(world);
    }
    CWorld* World() const { return m_world; }
    // The game view's viewport: its pick rays and projections (null without
    // a display: nothing is picked).
    void SetViewport(CE3DViewport* view) { m_view = view; }
    // The HUD's radar: where a box drawn on it finds the units' dots.
    void SetRadar(const CRadar* radar) { m_radar = radar; }

    // ---- picking
    // The object under a screen point: with the full-screen radar shown the
    // radar pick with a tolerance of 6 cells, over the radar panel with 3,
    // otherwise the view pick. The object's id; -1 when none.
    int32_t PickObject(int32_t x, int32_t y) const;
    // The first grid member of the world's list whose cell (column c, row r)
    // lies within the tolerance of the radar cursor's cell (strictly).
    int32_t PickOnRadar(int32_t tolerance) const;
    // The pick ray through the point against every shown world object below
    // the scene root that is a grid member, not leaving play and not a
    // scaffold, as a sphere of its radius + 0.5 about its place; the nearest
    // along the ray wins, the first found of equal distances.
    int32_t PickInView(int32_t x, int32_t y) const;
    // Where a world point is on the screen, rounded to pixels: false when
    // there is no view or the point is behind the eye.
    bool ScreenPointOf(float x, float y, float z, int32_t pixel[2]) const;
    // The map editor's object at a point of the view (its pixels): of the
    // current layer's shown objects, the one whose marker (its place on the
    // screen) lies nearest, closer than 7 pixels; -1 when none. The object
    // the editor's table describes, and the one a click of the marking tool
    // marks.
    int32_t EditorObjectAt(int32_t x, int32_t y) const;
    // The local player's complete units of the template whose screen points
    // lie inside the view (strictly: a point on the view's edge is outside)
    // join the selection, which has changed.
    void SelectSameTypeOnScreen(const CTessarakObjectTemplate* tmpl);
    // The same for the local player's complete units of every template
    // (SelectAllUnitsOnScreen).
    std::vector<int32_t> UnitsOnScreen() const;

    // ---- the local player's selection (the world holds none)
    CSelection& Selection() { return m_selection; }
    // What a command made of the selection becomes it; the panels follow
    // (any unit selected, the one unit shown, a rebuild).
    void TakeSelection(const SCommandResult& result);

    // ---- one command of the mouse in the game view
    // Ground points (x1, z1) and (x2, z2) (a dragged rectangle's corners;
    // the first is the click's point), the screen rectangle, the click mode
    // (0 a left release that orders, 1 a selecting click, 2 the right press,
    // 3 a move; SPointCommand's kinds), the double click, the command's
    // modes (kCommandQueue and its kin) and whether the map editor has the
    // mouse. A rectangle of 4 pixels or more both ways is a box, anything
    // else a click at the cursor. False only for a click outside the map,
    // or a plain move that moved nothing.
    bool IssueOrder(float x1, float z1, float x2, float z2, int32_t left, int32_t top, int32_t right,
                    int32_t bottom, int32_t mode, bool doubleClick, uint32_t modes, bool mapEditing);

    // ---- the orders given and not yet applied
    // The moves the mouse gave at once stand here until a turn applies them
    // (the unit no longer awaits its order): the order paths show them
    // behind the unit's own orders. The unit's, appended to its orders.
    void AppendPending(int32_t unit, std::vector<SOrderView>& orders);
    // Those that stand (each unit's last); the ones applied go first.
    const std::vector<SCommandResult::SGiven>& Pending();

private:
    // What a command left goes into the interface's fields.
    void Take(const SCommandResult& result);
    // The picks with the object's record (false: nothing picked).
    bool Pick(int32_t x, int32_t y, CWorldQuery::SMouseObject* out) const;
    bool PickOnRadar(int32_t tolerance, CWorldQuery::SMouseObject* out) const;
    bool PickInView(int32_t x, int32_t y, CWorldQuery::SMouseObject* out) const;
    // The local player's complete shown units on the screen, of the template
    // (null: of any).
    std::vector<int32_t> OnScreen(const CTessarakObjectTemplate* tmpl) const;

    SInterfaceFields& m_fields;
    std::vector<SCommandResult::SGiven> m_pending;
    CSelection m_selection;
    CWorld* m_world = nullptr;
    CE3DViewport* m_view = nullptr;
    const CRadar* m_radar = nullptr;
};
