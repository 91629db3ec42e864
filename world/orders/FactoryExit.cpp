#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include "core/Math.h"
#include "world/orders/FactoryExit.h"
#include "world/orders/WayOut.h"
#include "world/space/WorldGrid.h"
#include "world/units/Unit.h"

namespace {

// How far beyond the two radii the product's place lies: it halts within
// 0.8 of its place, still clear of the building.
constexpr float kBeyondRadii = 1.0f;

// The way search keeps this many fine cells beyond a unit's clearance from
// the grid's edge: a place there would not be where the unit's way starts.
constexpr int kWayBorder = 4;

}  // namespace

CFactoryExit::CFactoryExit(const CWorldGrid& grid, const CUnit& factory, const CUnit& product)
    : m_grid(grid), m_factory(factory), m_product(product) {}

float CFactoryExit::Reach() const {
    return m_factory.m_objectRadius + m_product.m_objectRadius + kBeyondRadii;
}

bool CFactoryExit::Find(float dirX, float dirZ, float& heading, float& outX, float& outZ) const {
    const float door = dirX == 0.0f && dirZ == 0.0f ? 0.0f : Math_Atan2(dirX, dirZ);
    const float reach = Reach();
    const float cx = m_factory.m_position[0], cz = m_factory.m_position[2];
    // The place on the heading k steps to the side of the door (odd k to
    // one side, even to the other), `farther` beyond the reach: whether the
    // product has room there and, with wayOut, a way from there to the open
    // ground.
    auto tryPlace = [&](int i, float farther, bool wayOut) {
        const int k = (i + 1) / 2;
        const float a = door + ((i & 1) ? float(k) : -float(k)) * kHeadingStep;
        const float x = cx + (reach + farther) * Math_Sin(a), z = cz + (reach + farther) * Math_Cos(a);
        if (!Clear(m_product, x, z) || (wayOut && !WayOut(m_product, x, z))) return false;
        heading = a;
        outX = x;
        outZ = z;
        return true;
    };
    // Within a quarter turn of the door, nearest the building first, then the
    // rest of the turn round it: a place with a way on.
    constexpr int kSteps = 4, kRound = 8;
    for (const int last : {2 * kSteps, 2 * kRound - 1})
        for (int j = 0; j <= kFarther; ++j)
            for (int i = last == 2 * kSteps ? 0 : 2 * kSteps + 1; i <= last; ++i)
                if (tryPlace(i, float(j) * kFartherStep, true)) return true;
    // Walled in: the first place with room within a quarter turn, else the
    // door's.
    for (int i = 0; i <= 2 * kSteps; ++i)
        if (tryPlace(i, 0.0f, false)) return false;
    heading = door;
    outX = cx + reach * Math_Sin(door);
    outZ = cz + reach * Math_Cos(door);
    return false;
}

bool CFactoryExit::WayOut(const CUnit& who, float x, float z) const {
    return WayOut_From(m_grid, who.GridLeastClearance(), x, z, kPlaceReach);
}

bool CFactoryExit::Clear(const CUnit& who, float x, float z) const {
    const float r = who.GridRadius();
    if (x < float(m_grid.m_x1) + r || x > float(m_grid.m_x2) - r || z < float(m_grid.m_y2) + r ||
        z > float(m_grid.m_y1) - r)
        return false;
    // Its square of the path grid free (no building's footprint, the
    // factory's own too, nor any other obstacle covers it): its ways start
    // there.
    const CPathGrid& cells = m_grid.m_pathGrid;
    const int clearance = who.GridClearance();
    int cx, cy;
    cells.CellOf(x, z, cx, cy);
    const int lo = clearance + kWayBorder, hiX = cells.Width() - clearance - kWayBorder - 1,
              hiY = cells.Height() - clearance - kWayBorder - 1;
    if (cx < lo || cy < lo || cx > hiX || cy > hiY || !cells.IsSquareFree(clearance, cx, cy)) return false;
    // Clear of every object that does not move, by the two radii (the
    // coarse cells within two of the point hold every object that near).
    const CGridObject* self = &who;
    const CGridObject* factory = &m_factory;
    return m_grid.m_layer[0].FindNearest(x, z, 2, 1e30f, [&](const CGridObject& o) {
        const uint32_t traits = o.GridTraits();
        if (&o == self || &o == factory || (traits & (CGridObject::kGridAside | CGridObject::kGridMobile)))
            return false;
        const float reach = r + o.GridRadius();
        return DistanceSquared2D(o.GridX(), o.GridZ(), x, z) < reach * reach;
    }) == nullptr;
}

bool CFactoryExit::InTheExit(const CUnit& unit, float x, float z) const {
    if (&unit == &m_product || unit.m_owner != m_product.m_owner || !(unit.m_unitState & CUnit::kU_Mobile) ||
        (unit.GridTraits() & CGridObject::kGridAside))
        return false;
    // On the place, or on the way to it from the door.
    const float reach = unit.m_objectRadius + m_product.m_objectRadius;
    const float fx = m_factory.m_position[0], fz = m_factory.m_position[2];
    const float dx = x - fx, dz = z - fz, len2 = dx * dx + dz * dz;
    float t = len2 > 0.0f ? ((unit.m_position[0] - fx) * dx + (unit.m_position[2] - fz) * dz) / len2 : 1.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return DistanceSquared2D(unit.m_position[0], unit.m_position[2], fx + t * dx, fz + t * dz) <
           reach * reach;
}

void CFactoryExit::Aside(const CUnit& unit, float heading, float x, float z, float& outX, float& outZ) const {
    const float sideX = Math_Cos(heading), sideZ = -Math_Sin(heading);
    const float fx = m_factory.m_position[0], fz = m_factory.m_position[2];
    const float across = (unit.m_position[0] - fx) * sideX + (unit.m_position[2] - fz) * sideZ;
    const float own = across < 0.0f ? -1.0f : 1.0f;
    const float off = unit.m_objectRadius + m_product.m_objectRadius + 1.0f;
    for (const float side : {own, -own}) {
        const float shift = side * off - across;
        outX = unit.m_position[0] + shift * sideX;
        outZ = unit.m_position[2] + shift * sideZ;
        if (Clear(unit, outX, outZ)) return;
    }
    // On beyond the place, along the heading.
    const float along = unit.m_objectRadius + m_product.m_objectRadius + 1.0f;
    outX = x + along * Math_Sin(heading) - across * sideX;
    outZ = z + along * Math_Cos(heading) - across * sideZ;
}
