#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
//
// The selection in world terms. The selection is the interface's: the ids
// it hands in, ascending. Lists are walked in their link order, never in the
// order of addresses or ids. (Picking from the screen is the interface's:
// ui/mouse/MouseOrders.cpp.)
#include <algorithm>
#include <iterator>
#include <vector>

#include "world/objects/TessarakObject.h"
#include "world/players/Player.h"
#include "world/scene/GameScene.h"
#include "world/space/GridMember.h"
#include "world/units/Unit.h"

bool CGameScene::Holds(const std::vector<int32_t>& ids, int32_t id) {
    return id >= 0 && std::binary_search(ids.begin(), ids.end(), id);
}

bool CGameScene::IsAnyUnitSelected(const std::vector<int32_t>& selection) const {
    for (CUnit* u = m_units; u; u = u->m_unitNext)
        if (Holds(selection, u->m_objectId)) return true;
    return false;
}

bool CGameScene::HasSelectedUnitWithFlags(const std::vector<int32_t>& selection) const {
    const uint8_t both = CUnit::kU_Builder | CUnit::kU_Mobile;
    for (CUnit* u = m_units; u; u = u->m_unitNext)
        if (Holds(selection, u->m_objectId) && (u->m_unitState & both) == both) return true;
    return false;
}

namespace {

// Every selected world object moves to its distance d from (cx, cz) in the
// direction of the heading h (degrees): x = cx - cos(h) d, z = cz - sin(h) d.
template <class Place>
void MoveSelected(CTessarakObject* all, const std::vector<int32_t>& selection, float cx, float cz,
                  Place place) {
    for (CTessarakObject* o = all; o; o = o->m_allNext) {
        if (!CGameScene::Holds(selection, o->m_objectId)) continue;
        float h = 0.0f, d = 0.0f;
        place(o, &h, &d);
        const float r = DegToRad(h);
        o->SetPosition(cx - Math_Cos(r) * d, o->m_position[1], cz - Math_Sin(r) * d);
        o->Invalidate();
    }
}

}  // namespace

bool CGameScene::RotateSelection(const std::vector<int32_t>& selection, float cx, float cz, float angleDeg) {
    MoveSelected(m_allObjects, selection, cx, cz, [=](CTessarakObject* o, float* h, float* d) {
        *h = -Angle2DDeg(cx, cz, o->m_position[0], o->m_position[2]) - 90.0f + angleDeg;
        *d = Distance2D(cx, cz, o->m_position[0], o->m_position[2]);
    });
    return true;
}

bool CGameScene::ScaleSelection(const std::vector<int32_t>& selection, float cx, float cz, float factor) {
    MoveSelected(m_allObjects, selection, cx, cz, [=](CTessarakObject* o, float* h, float* d) {
        *h = -Angle2DDeg(cx, cz, o->m_position[0], o->m_position[2]) - 90.0f;
        *d = Distance2D(cx, cz, o->m_position[0], o->m_position[2]) * factor;
    });
    return true;
}

void CGameScene::FilterSelection(std::vector<int32_t>& selection) const {
    const uint8_t mobile = CUnit::kU_Mobile, armed = CUnit::kU_Armed;
    int32_t armedCount = 0, unarmedCount = 0;
    for (CUnit* u = m_units; u; u = u->m_unitNext) {
        if (!Holds(selection, u->m_objectId) || !(u->m_unitState & mobile)) continue;
        if (u->m_unitState & armed)
            ++armedCount;
        else
            ++unarmedCount;
    }
    const bool keepArmed = armedCount >= unarmedCount;
    std::vector<int32_t> dropped;
    for (CUnit* u = m_units; u; u = u->m_unitNext) {
        if (!Holds(selection, u->m_objectId)) continue;
        const bool keep = (u->m_unitState & mobile) && ((u->m_unitState & armed) != 0) == keepArmed;
        if (!keep) dropped.push_back(u->m_objectId);
    }
    std::sort(dropped.begin(), dropped.end());
    std::vector<int32_t> kept;
    std::set_difference(selection.begin(), selection.end(), dropped.begin(), dropped.end(),
                        std::back_inserter(kept));
    selection.swap(kept);
}
