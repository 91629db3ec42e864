#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <algorithm>

#include "core/Math.h"
#include "world/orders/FactoryExit.h"
#include "world/orders/WayOut.h"
#include "world/scene/GameScene.h"
#include "world/space/OpenGround.h"
#include "world/space/WorldGrid.h"
#include "world/templates/UnitTemplate.h"
#include "world/units/Unit.h"

namespace {

// The places round a building asked: those a factory's exit is searched on
// (FactoryExit.h), every heading of the turn.
constexpr int kHeadings = 16;

// A ground unit that drives: what a way on is asked for.
bool Drives(const CTessarakObjectTemplate* t) {
    if (!t || !(t->m_classMask & kClassUnit)) return false;
    const CUnitTemplate* u = static_cast<const CUnitTemplate*>(t);
    return u->m_speed > 0.0f && !u->m_flying;
}

}  // namespace

bool WayOut_From(const CWorldGrid& grid, int leastClearance, float x, float z, int reach,
                 const SCellRect* taken) {
    int cx, cy;
    grid.m_pathGrid.CellOf(x, z, cx, cy);
    return grid.m_openGround.OpenFrom(grid.m_pathGrid, leastClearance + kWayMargin, cx, cy, taken, reach);
}

bool WayOut_Round(const CWorldGrid& grid, const CUnit& building, const CTessarakObjectTemplate& unit,
                  const SCellRect* taken) {
    const float reach = building.m_objectRadius + unit.m_collisionRadius + 1.0f;
    for (int j = 0; j <= CFactoryExit::kFarther; ++j)
        for (int k = 0; k < kHeadings; ++k) {
            const float a = float(k) * CFactoryExit::kHeadingStep,
                        r = reach + float(j) * CFactoryExit::kFartherStep;
            if (WayOut_From(grid, unit.m_footprintHalfSize, building.m_position[0] + r * Math_Sin(a),
                            building.m_position[2] + r * Math_Cos(a), CFactoryExit::kPlaceReach, taken))
                return true;
        }
    return false;
}

bool WayOut_WallsIn(const CWorldGrid& grid, const CGameScene& scene, const CPlayer* owner,
                    const CTessarakObjectTemplate& structure, float x, float z) {
    // The cells the building's footprint would take (as the grid marks it).
    const CPathGrid& cells = grid.m_pathGrid;
    const int half = structure.m_footprintHalfSize;
    int cx, cy;
    cells.CellOf(x, z, cx, cy);
    SCellRect site;
    site.x0 = std::max(0, cx - half);
    site.y0 = std::max(0, cy - half);
    site.x1 = std::min(cells.Width(), cx + half);
    site.y1 = std::min(cells.Height(), cy + half);
    if (half <= 0 || site.x1 <= site.x0 || site.y1 <= site.y0) return false;
    // Whether what has a way on now would have none with the building there.
    auto closes = [&](auto&& wayOut) { return wayOut(nullptr) && !wayOut(&site); };

    for (const CUnit* u = scene.m_units; u; u = u->m_unitNext) {
        if (u->m_owner != owner || !u->IsAlive() || u->IsReleased() || !u->IsComplete()) continue;
        const CUnitTemplate* t = u->UnitTemplate();
        if (!t || !(t->m_classMask & kClassUnit)) continue;
        if (Drives(t)) {
            if (closes([&](const SCellRect* taken) {
                    return WayOut_From(grid, u->GridLeastClearance(), u->m_position[0], u->m_position[2],
                                       COpenGround::kStartReach, taken);
                }))
                return true;
            continue;
        }
        // A factory lets its products out; a depot takes its harvesters in.
        if (t->m_buildMethod == CUnitTemplate::kBuildInternal)
            for (const CUnitTemplateBuildEntry* e = t->m_buildList; e; e = e->m_next)
                if (Drives(e->m_template) && closes([&](const SCellRect* taken) {
                        return WayOut_Round(grid, *u, *e->m_template, taken);
                    }))
                    return true;
        const CTessarakObjectTemplate* harvester = t->m_harvestDepot;
        if (Drives(harvester) &&
            closes([&](const SCellRect* taken) { return WayOut_Round(grid, *u, *harvester, taken); }))
            return true;
    }
    return false;
}
