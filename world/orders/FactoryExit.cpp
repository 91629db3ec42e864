#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include "core/Math.h"
#include "world/orders/FactoryExit.h"
#include "world/space/WorldGrid.h"
#include "world/units/Unit.h"

namespace {

// The fine cells from a lattice point to the next (one map unit).
constexpr int kStep = CPathGrid::kCellsPerUnit;

// A place leads on when a way from it reaches this far (map units).
constexpr int kLeadsOnReach = 16;

// The way search keeps this many fine cells beyond a unit's clearance from
// the grid's edge: a place there would not be where the unit's way starts.
constexpr int kWayBorder = 4;

}  // namespace

CFactoryExit::CFactoryExit(const CWorldGrid& grid, const CUnit& product)
    : m_grid(grid), m_product(product), m_clearance(product.GridClearance()) {}

CFactoryExit::EAnswer CFactoryExit::Find(float x, float z, float dirX, float dirZ, bool crowdWaited,
                                         float& outX, float& outZ) const {
    if (Nearest(x, z, dirX, dirZ, kDoorReach, true, false, true, outX, outZ)) return kOut;
    float ignoredX = 0.0f, ignoredZ = 0.0f;
    if (!crowdWaited && Nearest(x, z, dirX, dirZ, kDoorReach, true, true, true, ignoredX, ignoredZ))
        return kWait;
    if (Nearest(x, z, dirX, dirZ, kAroundReach, false, false, true, outX, outZ)) return kOut;
    // Walled in with its building (a base grown shut around it): out onto
    // the nearest free ground all the same, rather than keeping the factory
    // from its work for good.
    return Nearest(x, z, dirX, dirZ, kAroundReach, false, false, false, outX, outZ) ? kOut : kWait;
}

bool CFactoryExit::Nearest(float x, float z, float dirX, float dirZ, int reach, bool beforeDoor,
                           bool ignoreMobile, bool wayOn, float& outX, float& outZ) const {
    int best = -1;
    // Ring by ring (the points whose larger offset is `ring`); a point of a
    // ring lies at least `ring` away, so the search ends once that passes
    // the best found.
    for (int ring = 0; ring <= reach && (best < 0 || ring * ring < best); ++ring)
        for (int dz = -ring; dz <= ring; ++dz)
            for (int dx = -ring; dx <= ring; dx += (dz == -ring || dz == ring || ring == 0) ? 1 : 2 * ring) {
                const int d2 = dx * dx + dz * dz;
                if (d2 > reach * reach || (best >= 0 && d2 >= best)) continue;
                if (beforeDoor && float(dx) * dirX + float(dz) * dirZ < 0.0f) continue;
                const float px = x + float(dx), pz = z + float(dz);
                if (!Stands(px, pz, ignoreMobile) || (wayOn && !LeadsOn(px, pz))) continue;
                best = d2;
                outX = px;
                outZ = pz;
            }
    return best >= 0;
}

bool CFactoryExit::Stands(float x, float z, bool ignoreMobile) const {
    const float r = m_product.GridRadius();
    if (x < float(m_grid.m_x1) + r || x > float(m_grid.m_x2) - r || z < float(m_grid.m_y2) + r ||
        z > float(m_grid.m_y1) - r)
        return false;
    // Its square of the path grid free: no building's footprint (the
    // factory's own too) nor any other obstacle's covers it, and its way
    // starts there.
    const CPathGrid& cells = m_grid.m_pathGrid;
    int cx, cy;
    cells.CellOf(x, z, cx, cy);
    const int lo = m_clearance + kWayBorder, hiX = cells.Width() - m_clearance - kWayBorder - 1,
              hiY = cells.Height() - m_clearance - kWayBorder - 1;
    if (cx < lo || cy < lo || cx > hiX || cy > hiY || !cells.IsSquareFree(m_clearance, cx, cy)) return false;
    // Clear of every object by the two radii (the coarse cells within two of
    // the point hold every object that near).
    const CGridObject* self = &m_product;
    return m_grid.m_layer[0].FindNearest(x, z, 2, 1e30f, [&](const CGridObject& o) {
        const uint32_t traits = o.GridTraits();
        if (&o == self || (traits & CGridObject::kGridAside) ||
            (ignoreMobile && (traits & CGridObject::kGridMobile)))
            return false;
        const float reach = r + o.GridRadius();
        return DistanceSquared2D(o.GridX(), o.GridZ(), x, z) < reach * reach;
    }) == nullptr;
}

bool CFactoryExit::LeadsOn(float x, float z) const {
    // The lattice of points a map unit apart around the place, walked by
    // its four neighbours over points where the product has room, until one
    // lies kLeadsOnReach away; the points nearer than that all lie in the
    // square window.
    const CPathGrid& cells = m_grid.m_pathGrid;
    int cx, cy;
    cells.CellOf(x, z, cx, cy);
    const int lo = m_clearance + kWayBorder, hiX = cells.Width() - m_clearance - kWayBorder - 1,
              hiY = cells.Height() - m_clearance - kWayBorder - 1;
    constexpr int kSide = 2 * kLeadsOnReach + 1;
    std::vector<uint8_t>& seen = m_seen;
    std::vector<int>& open = m_open;
    seen.assign(size_t(kSide * kSide), 0);
    open.clear();
    const int centre = kLeadsOnReach * kSide + kLeadsOnReach;
    seen[size_t(centre)] = 1;
    open.push_back(centre);
    for (size_t next = 0; next < open.size(); ++next) {
        const int i = open[next] % kSide - kLeadsOnReach, j = open[next] / kSide - kLeadsOnReach;
        static const int kNeighbours[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& n : kNeighbours) {
            const int ni = i + n[0], nj = j + n[1];
            const int fx = cx + ni * kStep, fy = cy + nj * kStep;
            if (fx < lo || fy < lo || fx > hiX || fy > hiY || !cells.IsSquareFree(m_clearance, fx, fy))
                continue;
            if (ni * ni + nj * nj >= kLeadsOnReach * kLeadsOnReach) return true;
            const int at = (nj + kLeadsOnReach) * kSide + (ni + kLeadsOnReach);
            if (seen[size_t(at)]) continue;
            seen[size_t(at)] = 1;
            open.push_back(at);
        }
    }
    return false;
}
