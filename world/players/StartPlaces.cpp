#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include "core/Math.h"
#include "world/players/Player.h"
#include "world/players/StartPlaces.h"
#include "world/scene/GameScene.h"
#include "world/space/GridMember.h"
#include "world/space/WorldGrid.h"
#include "world/templates/UnitTemplate.h"
#include "world/units/Unit.h"

namespace {

// A place taken and the room another start unit keeps from it.
struct STaken {
    float x, z, radius, gap;
};

// The room kept between start units and what stands still by them: ways
// wide enough for a harvester between every two (a base that walls in its
// own harvester leaves it no way to its field); units that move keep less.
constexpr float kStartUnitGap = 3.5f;
constexpr float kMovingUnitGap = 1.0f;

// Where a further start unit of the given reach stands by the start unit:
// on rings around it (the first clears both units by the gap, each next one
// lies 1 farther out) in 32 directions, the place nearest the start unit
// and the direction given (a turn of a quarter counts as 6 more), inside
// the map by the unit's reach and 1 more, clear of every place taken.
bool FurtherStartPlace(const CWorldGrid& grid, const std::vector<STaken>& taken, const SStartSite& start,
                       float toward, float radius, float& outX, float& outZ) {
    const float margin = radius + 1.0f;
    const float first = start.radius + radius + kStartUnitGap;
    float best = -1.0f;
    for (float ring = first; ring < first + 40.0f; ring += 1.0f) {
        if (best >= 0.0f && ring - first >= best) break;  // nothing farther out can do better
        for (int k = 0; k < 32; ++k) {
            const float turn = static_cast<float>((k + 1) / 2) * (kTwoPi / 32.0f);
            const float angle = toward + ((k & 1) ? turn : -turn);
            const float x = start.x + Math_Cos(angle) * ring, z = start.z + Math_Sin(angle) * ring;
            const float score = ring - first + turn * (6.0f / 1.5707964f);
            if ((best >= 0.0f && score >= best) || x < float(grid.m_x1) + margin ||
                x > float(grid.m_x2) - margin || z < float(grid.m_y2) + margin ||
                z > float(grid.m_y1) - margin)
                continue;
            bool clear = true;
            for (const STaken& t : taken)
                clear = clear && Distance2D(x, z, t.x, t.z) >= t.radius + radius + t.gap - 0.01f;
            if (!clear) continue;
            best = score;
            outX = x;
            outZ = z;
        }
    }
    return best >= 0.0f;
}

}  // namespace

float StartPlaces_Reach(const CTessarakObjectTemplate* t) {
    return t ? t->m_collisionRadius : 1.0f;
}

std::vector<SStartUnitPlace> StartPlaces_Further(const CGameScene& scene, const CWorldGrid& grid,
                                                 const std::vector<SStartSite>& starts) {
    std::vector<SStartUnitPlace> out;
    std::vector<STaken> taken;
    for (const SStartSite& s : starts) taken.push_back({s.x, s.z, s.radius, kStartUnitGap});
    for (const CGridMember* m = scene.m_gridMembers; m; m = m->m_gridNext) {
        const bool moves = m->IsUnit() && (static_cast<const CUnit*>(m)->m_unitState & CUnit::kU_Mobile);
        taken.push_back(
            {m->m_position[0], m->m_position[2], m->m_objectRadius, moves ? kMovingUnitGap : kStartUnitGap});
    }
    for (const SStartSite& s : starts) {
        if (!s.player || !s.player->m_race) continue;
        const float toMiddle = Math_Atan2(-s.z, -s.x);
        float toField = toMiddle, nearest = 40.0f;
        for (const CGridMember* m = scene.m_gridMembers; m; m = m->m_gridNext) {
            const float d = Distance2D(s.x, s.z, m->m_position[0], m->m_position[2]);
            if (m->m_resourceType > 0 && d < nearest) {
                nearest = d;
                toField = Math_Atan2(m->m_position[2] - s.z, m->m_position[0] - s.x);
            }
        }
        for (CTessarakObjectTemplate* t : s.player->m_race->m_moreStartUnits) {
            const CUnitTemplate* u =
                t->m_classMask & kClassUnit ? static_cast<const CUnitTemplate*>(t) : nullptr;
            const bool carries = u && (u->m_harvestDepot || u->m_harvestType);
            float x = 0.0f, z = 0.0f;
            const float toward = carries ? toField : toMiddle + kTwoPi * 0.5f;
            const float reach = StartPlaces_Reach(t);
            if (!FurtherStartPlace(grid, taken, s, toward, reach, x, z)) continue;
            taken.push_back({x, z, reach, kStartUnitGap});
            out.push_back({s.player, t, x, z});
        }
    }
    return out;
}
