#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include "core/Math.h"
#include "world/orders/FactoryExit.h"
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
    // The door's heading, then a step to one side and to the other, two
    // steps, ... up to a quarter turn to either side.
    constexpr int kSteps = 4;
    for (int i = 0; i <= 2 * kSteps; ++i) {
        const int k = (i + 1) / 2;
        const float a = door + ((i & 1) ? float(k) : -float(k)) * kHeadingStep;
        const float x = cx + reach * Math_Sin(a), z = cz + reach * Math_Cos(a);
        if (!Clear(m_product, x, z)) continue;
        heading = a;
        outX = x;
        outZ = z;
        return true;
    }
    heading = door;
    outX = cx + reach * Math_Sin(door);
    outZ = cz + reach * Math_Cos(door);
    return false;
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
