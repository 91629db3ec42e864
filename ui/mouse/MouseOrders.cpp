/*
 * Turns the mouse's screen points into picked objects and into commands for the world. Pick
 * chooses between a grid-cell test around the radar cursor and a ray-sphere test in the game view,
 * while ScreenPointOf's projection serves the editor marker search, the on-screen unit lists and
 * box selection. IssueOrder sends a double click, an editor click or box, a unit box, or a plain
 * click to CWorldCommands, and Take folds each result into the selection, the pending moves and
 * the interface fields. Without SetWorld (and SetViewport for the view) the picks find nothing and
 * IssueOrder returns false.
 */
#include "ui/mouse/MouseOrders.h"

#include <algorithm>

#include "e3d/Viewport.h"
#include "ui/hud/Radar.h"
#include "world/World.h"
#include "world/WorldCommands.h"
#include "world/WorldQuery.h"

namespace {

using SMouseObject = CWorldQuery::SMouseObject;

}  // namespace

// ---- picking

int32_t CMouseOrders::PickObject(int32_t x, int32_t y) const {
    SMouseObject picked;
    return Pick(x, y, &picked) ? picked.id : -1;
}

bool CMouseOrders::Pick(int32_t x, int32_t y, SMouseObject* out) const {
    // The full-screen radar is tested before the radar panel, so it wins when both flags are set.
    // Radar picks ignore x and y and use m_radarCursor instead.
    if (m_fields.m_DrawFullScreenRadar) return PickOnRadar(6, out);
    if (m_fields.m_overRadar) return PickOnRadar(3, out);
    return PickInView(x, y, out);
}

int32_t CMouseOrders::PickOnRadar(int32_t tolerance) const {
    SMouseObject picked;
    return PickOnRadar(tolerance, &picked) ? picked.id : -1;
}

bool CMouseOrders::PickOnRadar(int32_t d, SMouseObject* out) const {
    if (!m_world) return false;
    const int32_t cc = m_fields.m_radarCursor[0], cr = m_fields.m_radarCursor[1];
    std::vector<SMouseObject> members;
    m_world->Query().MouseObjects(CWorldQuery::kGridMembers, members);
    for (const SMouseObject& m : members) {
        const int32_t c = m.column, r = m.row;
        // Strict on both axes: with d = 3 and a member at column 10, cursor columns 8 to 12 match
        // (7 < cc < 13). The first match in the world's list wins, not the nearest one.
        if (c - d < cc && cc < c + d && r - d < cr && cr < r + d) {
            *out = m;
            return true;
        }
    }
    return false;
}

int32_t CMouseOrders::PickInView(int32_t x, int32_t y) const {
    SMouseObject picked;
    return PickInView(x, y, &picked) ? picked.id : -1;
}

bool CMouseOrders::PickInView(int32_t x, int32_t y, SMouseObject* out) const {
    if (!m_view || !m_world) return false;
    std::vector<SMouseObject> objects;
    m_world->Query().MouseObjects(CWorldQuery::kBelowRoot, objects);
    // The ray has to be computed before the loop, because each RaySphere call below tests against
    // it.
    m_view->ComputePickRay(static_cast<float>(x), static_cast<float>(y));
    const SMouseObject* best = nullptr;
    float bestDistance = 0.0f;
    for (const SMouseObject& o : objects) {
        if (!o.Is(SMouseObject::kDrawn) || !o.Is(SMouseObject::kPickable)) continue;
        float distance = 0.0f;
        const D3DVECTOR centre{o.x, o.y, o.z};
        if (!m_view->RaySphere(centre, o.radius + 0.5f, &distance)) continue;
        // The strict comparison keeps the earlier object when two are at an equal distance.
        if (!best || distance < bestDistance) {
            // best points into objects, so it is copied out before the vector goes out of scope.
            best = &o;
            bestDistance = distance;
        }
    }
    if (!best) return false;
    *out = *best;
    return true;
}

bool CMouseOrders::ScreenPointOf(float x, float y, float z, int32_t pixel[2]) const {
    if (!m_view) return false;
    return m_view->ProjectPoint(pixel, D3DVECTOR{x, y, z});
}

int32_t CMouseOrders::EditorObjectAt(int32_t x, int32_t y) const {
    if (!m_world) return -1;
    std::vector<SMouseObject> layer;
    m_world->Query().MouseObjects(CWorldQuery::kEditLayer, layer);
    // The starting best of 49 (7 squared) admits only markers closer than 7 pixels. An offset of
    // (4, 5) gives 41 and is taken; (5, 5) gives 50 and is not. On ties the earlier object stays.
    int32_t found = -1, best = 7 * 7;
    for (const SMouseObject& o : layer) {
        int32_t p[2];
        if (!o.Is(SMouseObject::kDrawn) || !ScreenPointOf(o.x, o.y, o.z, p)) continue;
        const int32_t d = (p[0] - x) * (p[0] - x) + (p[1] - y) * (p[1] - y);
        if (d < best) {
            best = d;
            found = o.id;
        }
    }
    return found;
}

void CMouseOrders::SelectSameTypeOnScreen(const CTessarakObjectTemplate* tmpl) {
    if (!m_world) return;
    // A null template sends an empty list, because OnScreen would read null as meaning every
    // template.
    const std::vector<int32_t> ids = tmpl ? OnScreen(tmpl) : std::vector<int32_t>();
    m_selection.Set(m_world->Commands().SelectUnits(ids, m_selection.Ids()).selection);
    m_fields.m_SelectionChanged = 1;
}

std::vector<int32_t> CMouseOrders::UnitsOnScreen() const {
    return OnScreen(nullptr);
}

std::vector<int32_t> CMouseOrders::OnScreen(const CTessarakObjectTemplate* tmpl) const {
    std::vector<int32_t> ids;
    if (!m_view || !m_world) return ids;
    std::vector<SMouseObject> objects;
    m_world->Query().MouseObjects(CWorldQuery::kBelowRoot, objects);
    for (const SMouseObject& o : objects) {
        if (!o.Is(SMouseObject::kDrawn) || !o.Is(SMouseObject::kUnit) || (tmpl && o.tmpl != tmpl) ||
            !o.Is(SMouseObject::kLocal) || !o.Is(SMouseObject::kComplete))
            continue;
        int32_t p[2];
        // Pixel column and row 0 are excluded, as are m_width and m_height. So for a 640-wide
        // view, x runs only from 1 to 639.
        if (ScreenPointOf(o.x, o.y, o.z, p) && p[0] >= 1 && p[1] >= 1 && p[0] < m_view->m_width &&
            p[1] < m_view->m_height)
            ids.push_back(o.id);
    }
    return ids;
}

// ---- the command

const std::vector<SCommandResult::SGiven>& CMouseOrders::Pending() {
    // erase returns the next entry, so nothing is skipped. With no world, every entry is dropped.
    for (auto it = m_pending.begin(); it != m_pending.end();)
        it = m_world && m_world->Query().AwaitsOrder(it->unit) ? it + 1 : m_pending.erase(it);
    return m_pending;
}

void CMouseOrders::AppendPending(int32_t unit, std::vector<SOrderView>& orders) {
    for (const SCommandResult::SGiven& g : Pending()) {
        if (g.unit != unit) continue;
        SOrderView v;
        v.type = g.type;
        // The index continues the numbering from the unit's own orders. Only x and z are carried;
        // hasPoint marks the point as set.
        v.index = static_cast<int32_t>(orders.size());
        v.sent = true;
        v.hasPoint = true;
        v.x = g.x;
        v.z = g.z;
        orders.push_back(v);
    }
}

void CMouseOrders::TakeSelection(const SCommandResult& result) {
    m_selection.Set(result.selection);
    m_fields.m_AnyUnitSelected = result.selected > 0;
    m_fields.m_singleUnit = result.singleUnit;
    m_fields.m_SelectionChanged = 1;
}

void CMouseOrders::Take(const SCommandResult& result) {
    m_selection.Set(result.selection);
    // A unit's new move stands in place of the one it was given before.
    for (const SCommandResult::SGiven& g : result.given) {
        // Any earlier entry for the same unit is erased first, so m_pending holds at most one
        // entry per unit: the newest one given.
        for (auto it = m_pending.begin(); it != m_pending.end();)
            it = it->unit == g.unit ? m_pending.erase(it) : it + 1;
        m_pending.push_back(g);
    }
    // The selection and the pending moves are updated even when refresh is not set; the interface
    // flags change only when it is.
    if (!result.refresh) return;
    m_fields.m_AnyUnitSelected = result.selected > 0;
    m_fields.m_singleUnit = result.singleUnit;
    m_fields.m_ForcedAction = 0;
    m_fields.m_SelectionChanged = 1;
    // The HUD's pending order is cleared only when the command reports that it used it.
    if (result.pendingTaken) m_fields.m_pendingOrder = 0;
}

bool CMouseOrders::IssueOrder(float x1, float z1, float x2, float z2, int32_t left, int32_t top,
                              int32_t right, int32_t bottom, int32_t mode, bool doubleClick, uint32_t modes,
                              bool mapEditing) {
    if (!m_world) return false;
    CWorldCommands& commands = m_world->Commands();
    const CWorldQuery& query = m_world->Query();
    // Clicks and double clicks pick at the interface's cursor, not at (left, top).
    const int32_t cursorX = m_fields.m_cursorX, cursorY = m_fields.m_cursorY;

    // A double click selects the units of the clicked unit's type on screen.
    if (doubleClick) {
        SMouseObject picked;
        // True is returned even when nothing, or something other than a unit, is under the cursor.
        if (Pick(cursorX, cursorY, &picked) && picked.Is(SMouseObject::kUnit))
            SelectSameTypeOnScreen(picked.tmpl);
        return true;
    }

    // Both sides must be at least 4 pixels. A 10 by 3 drag counts as a click.
    const bool box = right - left >= 4 && bottom - top >= 4;
    // The map editor: the rectangle of the two ground points selects the
    // objects of the current layer, a click the object whose marker it
    // hits; the selection's slots follow.
    if (mapEditing) {
        std::vector<int32_t> inside;
        if (!box) {
            // An editor click searches at (left, top), not at the cursor.
            if (const int32_t id = EditorObjectAt(left, top); id >= 0) inside.push_back(id);
        } else {
            // Without a view both corners stay at (0, 0), so the strict test below admits nothing
            // and the selection in the layer gets an empty list.
            int32_t a[2] = {0, 0}, b[2] = {0, 0};
            if (m_view) {
                // The ground corners are projected at height 0. ProjectPoint's result is not
                // checked here.
                m_view->ProjectPoint(a, D3DVECTOR{x1, 0.0f, z1});
                m_view->ProjectPoint(b, D3DVECTOR{x2, 0.0f, z2});
            }
            const int32_t l = std::min(a[0], b[0]), r = std::max(a[0], b[0]);
            const int32_t t = std::min(a[1], b[1]), btm = std::max(a[1], b[1]);
            std::vector<SMouseObject> layer;
            query.MouseObjects(CWorldQuery::kEditLayer, layer);
            for (const SMouseObject& o : layer) {
                int32_t p[2];
                if (ScreenPointOf(o.x, o.y, o.z, p) && l < p[0] && p[0] < r && t < p[1] && p[1] < btm)
                    inside.push_back(o.id);
            }
        }
        m_selection.Set(commands.SelectInLayer(inside, modes, m_selection.Ids()).selection);
        m_fields.m_SelectionChanged = 1;
        return true;
    }

    if (box) {
        // A box: the units inside the rectangle, on the screen or the radar.
        const bool radar = m_fields.m_overRadar || m_fields.m_radarDrag;
        std::vector<int32_t> inside;
        std::vector<SMouseObject> units;
        query.MouseObjects(CWorldQuery::kUnits, units);
        for (const SMouseObject& u : units) {
            if (!u.Is(SMouseObject::kComplete)) continue;
            int32_t p[2];
            if (radar) {
                // Its dot as the radar last drew it, in the view's pixels as
                // the rectangle is.
                if (!m_radar) continue;
                m_radar->WorldToRadar(u.x, u.z, &p[0], &p[1]);
                if (m_view) {
                    // Radar positions are in window pixels; subtracting the view's corner puts
                    // them in the same view pixels as the rectangle.
                    p[0] -= m_view->m_x;
                    p[1] -= m_view->m_y;
                }
            } else if (!ScreenPointOf(u.x, u.y, u.z, p) || !u.Is(SMouseObject::kDrawn)) {
                continue;
            }
            if (left < p[0] && p[0] < right && top < p[1] && p[1] < bottom) inside.push_back(u.id);
        }
        Take(commands.Box(inside, radar, x1, z1, modes, m_selection.Ids()));
        return true;
    }

    // A click at the cursor.
    SPointCommand click;
    click.x = x1;
    click.z = z1;
    // -1 when nothing is under the cursor.
    click.target = PickObject(cursorX, cursorY);
    // A HUD button's pending order, else the forced action the fm_ commands
    // left.
    click.order =
        m_fields.m_pendingOrder ? m_fields.m_pendingOrder : static_cast<uint32_t>(m_fields.m_ForcedAction);
    click.modes = modes;
    // Out-of-range modes fall back to kind 0; for example, mode 5 becomes a left release that
    // orders.
    click.kind = static_cast<SPointCommand::EKind>(mode >= 0 && mode <= 3 ? mode : 0);
    click.overRadar = m_fields.m_overRadar != 0;
    click.shownUnit = m_fields.m_singleUnit;
    // The result is kept so that done can still be returned after Take.
    const SCommandResult result = commands.Point(click, m_selection.Ids());
    Take(result);
    return result.done;
}
