/*
 * Read-only queries for the mouse and the console, plus the order messages. The queries find units
 * by object id in the scene's id table and skip released objects and non-units. Describe turns
 * each object into an SMouseObject with drawn, local, pickable, unit and complete flags. GiveMove
 * adds a move order and notes moves given to the local player's units. SendQueuedOrder and
 * SendStop pack a unit id and an order type into an archive and send it through the world's
 * sender.
 */
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
//
// What the interface's mouse and the console's read-outs learn of the world
// (world/WorldQuery.h); the order names the door gives above the world and
// the order messages, which are made here only (world/WorldCommands.h).
#include <strings.h>

#include "core/StateArchive.h"
#include "e3d/Frame.h"
#include "world/GameMessages.h"
#include "world/World.h"
#include "world/WorldCommands.h"
#include "world/WorldQuery.h"
#include "world/objects/GameNode.h"
#include "world/objects/TessarakObject.h"
#include "world/orders/UnitOrder.h"
#include "world/players/Player.h"
#include "world/scene/GameScene.h"
#include "world/space/GridMember.h"
#include "world/space/PhysicsEngine.h"
#include "world/space/WorldGrid.h"
#include "world/templates/UnitTemplate.h"
#include "world/units/Unit.h"

// These tie the command constants to the unit order types, control groups and script points, so a
// value can pass unchanged; a change on either side stops the build.
static_assert(CWorldCommands::kOrderMove == CUnitOrder::kMove, "order type");
static_assert(CWorldCommands::kOrderGoToPosition == CUnitOrder::kGotoPosition, "order type");
static_assert(CWorldCommands::kOrderAttack == CUnitOrder::kAttack, "order type");
static_assert(CWorldCommands::kOrderProduce == CUnitOrder::kProduce, "order type");
static_assert(CWorldCommands::kOrderConstruct == CUnitOrder::kConstruct, "order type");
static_assert(CWorldCommands::kOrderHarvest == CUnitOrder::kHarvest, "order type");
static_assert(CWorldCommands::kOrderRepair == CUnitOrder::kRepair, "order type");
static_assert(CWorldCommands::kOrderGoToObject == CUnitOrder::kGoToObject, "order type");
static_assert(CWorldCommands::kOrderGuard == CUnitOrder::kGuard, "order type");
static_assert(CWorldCommands::kOrderPatrol == CUnitOrder::kPatrol, "order type");
static_assert(CWorldCommands::kOrderTow == CUnitOrder::kTow, "order type");
static_assert(CWorldCommands::kGroups == CGameScene::kGroupLists, "control groups");
static_assert(CWorldCommands::kScriptPoints == CGameScene::kScriptPoints, "script points");

namespace {

const CUnit* UnitIn(const CWorld& world, int32_t id) {
    // A negative id is never looked up.
    if (id < 0) return nullptr;
    CTessarakObject* o = const_cast<CWorld&>(world).Scene().m_idTable.Find(id);
    return o && !o->IsReleased() && o->IsUnit() ? static_cast<const CUnit*>(o) : nullptr;
}

const CUnitTemplate* UnitTemplateIn(const CWorld& world, int32_t id) {
    const CUnit* u = UnitIn(world, id);
    const CUnitTemplate* t = u ? u->UnitTemplate() : nullptr;
    // A template counts here only when its class mask has kClassUnit.
    return t && (t->m_classMask & kClassUnit) ? t : nullptr;
}

CWorldQuery::SMouseObject Describe(const CTessarakObject* o, const CPlayer* local) {
    CWorldQuery::SMouseObject m;
    m.id = o->m_objectId;
    m.tmpl = o->m_template;
    m.x = o->m_position[0];
    m.y = o->m_position[1];
    m.z = o->m_position[2];
    m.radius = o->m_objectRadius;
    // The object counts as drawn only when neither the hidden flag nor the queued flag is set.
    if (!(o->CE3DFrame::m_flagsA & (kFrameHidden | kFrameQueued)))
        m.flags |= CWorldQuery::SMouseObject::kDrawn;
    if (local && o->m_owner == local) m.flags |= CWorldQuery::SMouseObject::kLocal;
    // A scaffold is not picked (its structure stands for it), nor a unit of
    // grid flag 0x40 inside its factory (the factory stands for it). Complete
    // and out of the factory's pick sphere, such a unit drives on out of the
    // door: it is drawn beside the building and picked there as a box takes
    // it, whether or not a tick has come since to clear the flag (a stopped
    // game steps none).
    if (o->IsGridMember()) {
        const uint8_t grid = static_cast<const CGridMember*>(o)->m_gridFlags;
        bool leaving = false;
        if (o->IsUnit() && static_cast<const CUnit*>(o)->IsComplete()) {
            const CTessarakObject* factory = static_cast<const CUnit*>(o)->m_blocking.Get();
            // Leaving means farther than the factory's radius plus 0.5 on the ground plane. For a
            // factory of radius 4, a unit 4.6 away is leaving and one 4.4 away is not.
            leaving = factory && Distance2D(o->m_position[0], o->m_position[2], factory->m_position[0],
                                            factory->m_position[2]) > factory->m_objectRadius + 0.5f;
        }
        // A marked member is never pickable. A blocked one is pickable only while it is leaving.
        if (!(grid & CGridMember::kG_Marked) && (!(grid & CUnit::kG_Blocked) || leaving))
            m.flags |= CWorldQuery::SMouseObject::kPickable;
    }
    if (o->IsUnit()) {
        m.flags |= CWorldQuery::SMouseObject::kUnit;
        if (static_cast<const CUnit*>(o)->IsComplete()) m.flags |= CWorldQuery::SMouseObject::kComplete;
    }
    return m;
}

}  // namespace

void CWorldQuery::MouseObjects(EMouseList list, std::vector<SMouseObject>& out) const {
    out.clear();
    const CGameScene& scene = m_world.Scene();
    const CPlayer* local = scene.LocalPlayer();
    switch (list) {
        case kBelowRoot:
            // Without a root frame the list stays empty.
            if (!scene.m_rootFrame) return;
            for (CE3DFrame* f = scene.m_rootFrame->m_firstChild; f; f = f->m_siblingNext)
                if (const CTessarakObject* o = CGameNode::AsObject(f)) out.push_back(Describe(o, local));
            return;
        case kGridMembers:
            for (const CGridMember* m = scene.m_gridMembers; m; m = m->m_gridNext) {
                if (m->IsMarked()) continue;  // a scaffold: its structure stands for it
                out.push_back(Describe(m, local));
                // The cell is written onto the entry that was just pushed.
                int c = 0, r = 0;
                m_world.Grid().m_cellMap.CellOf(m->m_position[0], m->m_position[2], c, r);
                out.back().column = c;
                out.back().row = r;
            }
            return;
        case kUnits:
            for (const CUnit* u = scene.m_units; u; u = u->m_unitNext) out.push_back(Describe(u, local));
            return;
        case kEditLayer:
            for (const CTessarakObject* o = scene.m_allObjects; o; o = o->m_allNext)
                if (o->m_layer == scene.m_editLayer) out.push_back(Describe(o, local));
            return;
    }
}

bool CWorldQuery::AwaitsOrder(int32_t unitId) const {
    const CUnit* u = UnitIn(m_world, unitId);
    return u && (u->m_serviceFlags & CUnit::kS_AwaitingOrder);
}

bool CWorldQuery::SelectedMobileBuilder(const std::vector<int32_t>& selection) const {
    return m_world.Scene().HasSelectedUnitWithFlags(selection);
}

bool CWorldQuery::BuildsInside(int32_t unitId) const {
    const CUnitTemplate* t = UnitTemplateIn(m_world, unitId);
    return t && t->m_buildMethod == CUnitTemplate::kBuildInternal;
}

bool CWorldQuery::BuildsOutside(int32_t unitId) const {
    const CUnitTemplate* t = UnitTemplateIn(m_world, unitId);
    return t && t->m_buildMethod == CUnitTemplate::kBuildExternal;
}

CTessarakObjectTemplate* CWorldQuery::BuildItemNamed(int32_t unitId, const char* name) const {
    const CUnitTemplate* t = UnitTemplateIn(m_world, unitId);
    if (!t || !name) return nullptr;
    for (CUnitTemplateBuildEntry* e = t->m_buildList; e; e = e->m_next)
        if (e->m_template && strcasecmp(e->m_template->m_name.GetText(), name) == 0) return e->m_template;
    return nullptr;
}

void CWorldQuery::UnitReadouts(const std::vector<int32_t>& selection, bool every,
                               std::vector<SUnitReadout>& out) const {
    out.clear();
    for (const CUnit* u = m_world.Scene().m_units; u; u = u->m_unitNext) {
        // With every set, the selection is ignored and each unit is read.
        if (!every && !CGameScene::Holds(selection, u->m_objectId)) continue;
        SUnitReadout r;
        r.id = u->m_objectId;
        r.tmplName = u->m_template ? u->m_template->m_name.GetText() : "";
        r.x = u->m_position[0];
        r.y = u->m_position[1];
        r.z = u->m_position[2];
        // Force is the sum of the impulses of all the unit's force records, added component by
        // component.
        for (const SForceRecord* f = u->m_forces; f; f = f->m_next)
            for (int i = 0; i < 3; ++i) r.force[i] += f->m_impulse[i];
        r.power = u->m_power;
        const CUnitTemplate* t = u->UnitTemplate();
        // A unit counts as a harvester when its template can hold more than zero resources.
        r.harvester = t && t->m_maxResourcesHeld > 0.0f;
        r.load = u->m_harvestLoad;
        // Shown means the active count is above zero; ShowVisibleObjects sets it to 0 or 2.
        r.shown = u->m_activeCount > 0;
        r.complete = u->IsComplete();
        out.push_back(r);
    }
}

bool CWorldQuery::LocalHarvest(float* resources, float* harvested) const {
    const CPlayer* local = m_world.Scene().LocalPlayer();
    // Without a local player the call returns false and leaves both outputs untouched.
    if (!local) return false;
    if (resources) *resources = local->m_resources;
    if (harvested) *harvested = local->m_harvested;
    return true;
}

// ---- the order messages

bool CWorldCommands::GiveMove(int32_t unit, float x, float z, bool force) {
    CTessarakObject* o = unit >= 0 ? m_world.Scene().m_idTable.Find(unit) : nullptr;
    CUnit* u = o && !o->IsReleased() && o->IsUnit() ? static_cast<CUnit*>(o) : nullptr;
    // False means only that there is no such unit or that it has no order list.
    if (!u || !u->m_orderList) return false;
    // If AddMoveOrder fails, the call still returns true and records nothing.
    if (!u->AddMoveOrder(x, z, force ? 1 : 0)) return true;
    // Moves are noted only when a result list is attached and the unit belongs to the local
    // player.
    if (m_given && u->m_owner && u->m_owner == m_world.Scene().LocalPlayer()) {
        // A later move of the command replaces the unit's earlier one.
        for (auto it = m_given->begin(); it != m_given->end();)
            it = it->unit == u->m_objectId ? m_given->erase(it) : it + 1;
        SCommandResult::SGiven given;
        given.unit = u->m_objectId;
        given.type = CUnitOrder::kMove;
        given.x = x;
        given.z = z;
        m_given->push_back(given);
    }
    return true;
}

void CWorldCommands::SendQueuedOrder(CUnitOrder& order) {
    CUnit* unit = order.m_unit;
    if (!unit) return;
    // The message holds the unit id, then the order type, then whatever the order packs for
    // itself.
    CStateArchive message;
    message.WriteI32(unit->m_objectId);
    message.WriteU32(order.m_type);
    order.Pack(message);
    m_world.Sender().Send(NS_NOTIFYTYPE_ORDER, message.GetData(), static_cast<int>(message.GetSize()));
}

void CWorldCommands::SendStop(int32_t unit, uint32_t orderId) {
    CStateArchive message;
    message.WriteI32(unit);
    message.WriteU32(orderId);
    // The size 8 is the 4-byte id plus the 4-byte order id written above.
    m_world.Sender().Send(NS_NOTIFYTYPE_STOPCURRENTORDER, message.GetData(), 8);
}
