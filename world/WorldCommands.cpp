#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
//
// The world-space order interface (world/WorldCommands.h). What a command
// makes of the selection and the queues: what was picked, the order left
// pending, the queue mode and what the local player sees of the point's
// cell decide which.
#include <algorithm>
#include <vector>

#include "core/LittleEndian.h"
#include "world/GameMessages.h"
#include "world/World.h"
#include "world/WorldCommands.h"
#include "world/WorldQuery.h"
#include "world/objects/TessarakObject.h"
#include "world/orders/UnitOrder.h"
#include "world/players/Player.h"
#include "world/scene/GameScene.h"
#include "world/space/GridMember.h"
#include "world/space/WorldGrid.h"
#include "world/templates/ObjectTemplate.h"
#include "world/units/Unit.h"

namespace {

// The selection is the interface's: the ids it hands in, ascending, each
// once; a command works on a copy and hands back what it made of it.
using Ids = std::vector<int32_t>;

bool Selected(const Ids& selection, const CTessarakObject* o) {
    return CGameScene::Holds(selection, o->m_objectId);
}

void Add(Ids& selection, int32_t id) {
    if (id < 0) return;
    auto at = std::lower_bound(selection.begin(), selection.end(), id);
    if (at == selection.end() || *at != id) selection.insert(at, id);
}

void Drop(Ids& selection, int32_t id) {
    auto at = std::lower_bound(selection.begin(), selection.end(), id);
    if (at != selection.end() && *at == id) selection.erase(at);
}

// Every unit that is not leaving play leaves the selection (what else it
// holds, the map editor's marked objects, stays).
void DropUnits(const CGameScene& scene, Ids& selection) {
    for (const CTessarakObject* o = scene.m_allObjects; o; o = o->m_allNext)
        if ((o->m_classMask & kClassUnit) && !(o->m_flagsA & kFrameOnUpdateList))
            Drop(selection, o->m_objectId);
}

// A unit the player can command: complete and selected.
bool Commandable(const Ids& selection, const CUnit* u) {
    return u->IsComplete() && Selected(selection, u);
}

bool InternalBuilder(const CUnit* u) {
    const CUnitTemplate* t = u->UnitTemplate();
    return t && (t->m_classMask & kClassUnit) && t->m_buildMethod == CUnitTemplate::kBuildInternal;
}

// Every queued order but the running one goes, without a message; a factory
// that builds inside itself keeps its build orders.
void DeleteQueued(CUnit* u) {
    COrderList* list = u->m_orderList;
    if (!InternalBuilder(u)) {
        list->RemoveQueued();
        return;
    }
    for (CUnitOrder* o = list->FirstChild(); o;) {
        CUnitOrder* next = o->Next();
        if (o != u->m_runningOrder && !(o->m_type & CUnitOrder::kProduce)) delete o;
        o = next;
    }
}

// The unit's orders are cleared: every order but the running one goes and
// the order-list reset is sent; a factory that builds inside itself keeps
// its build orders, and sends the reset only when it runs something else.
void ClearOrders(CUnit* u) {
    if (!InternalBuilder(u)) {
        u->m_orderList->RemoveAll();
        return;
    }
    DeleteQueued(u);
    CUnitOrder* running = u->m_runningOrder;
    if (running && !(running->m_type & CUnitOrder::kProduce)) u->m_orderList->SendReset();
}

// A move to (x, 0, z): given at once (the unit has it when the turn applies
// its message), or, with the queue mode, appended unsent at the back of the
// unit's queue for the queue to send in turn.
void MoveUnit(CWorldCommands& commands, CUnit* u, float x, float z, bool queued) {
    if (!queued) {
        DeleteQueued(u);
        commands.GiveMove(u->m_objectId, x, z, false);
        return;
    }
    u->QueueMoveOrder(x, z, 0);
}

template <class T>
T* TargetOrder(CUnit* u, CTessarakObject* target) {
    T* order = new T(u->m_orderList, nullptr, u);
    order->m_targetLink.Set(target);
    return order;
}

// The order's target and destination (x, 0, z).
CUnitOrder* AtPoint(CUnitOrder* order, float x, float z) {
    order->m_target[0] = order->m_destination[0] = x;
    order->m_target[2] = order->m_destination[2] = z;
    return order;
}

// ---- one unit's part of each order (the selection's and a named unit's)

// An attack on the object, or on the ground point when there is none.
bool GiveAttack(CUnit* u, CTessarakObject* target, float x, float z, bool queued) {
    const CUnitTemplate* t = u->UnitTemplate();
    const bool nuke = t && (t->m_classMask & kClassUnit) && t->m_warpNuke;
    if (!(u->m_unitState & CUnit::kU_Armed) && !nuke) return false;
    if (!queued) ClearOrders(u);
    if (target) {
        CAttackOrder* attack = new CAttackOrder(u->m_orderList, nullptr, u, 0);
        attack->m_targetLink.Set(target);
    } else {
        AtPoint(new CAttackOrder(u->m_orderList, nullptr, u, 1), x, z);
    }
    return true;
}

// A harvest of the field, by a unit that can hold resources.
bool GiveHarvest(CUnit* u, CTessarakObject* field, bool queued) {
    const CUnitTemplate* t = u->UnitTemplate();
    if (!t || !(t->m_classMask & kClassUnit) || !(t->m_maxResourcesHeld > 0.0f)) return false;
    if (!queued) u->m_orderList->RemoveAll();
    CHarvestOrder* harvest = new CHarvestOrder(u->m_orderList, nullptr, u);
    AtPoint(harvest, field->m_position[0], field->m_position[2]);
    harvest->m_resource.Set(field);
    return true;
}

// A patrol to (x, z): a mobile unit patrols from where it stands, the new
// point just before the last patrol point of its last patrol command; a
// structure's is its rally point.
bool GivePatrol(CUnit* u, float x, float z, bool queued) {
    if ((u->m_gridFlags & CUnit::kG_Blocked) || InternalBuilder(u)) return false;
    bool hasPatrol = false;
    for (CUnitOrder* o = u->m_orderList->FirstChild(); o && !hasPatrol; o = o->Next())
        hasPatrol = o->m_type == CUnitOrder::kPatrol;
    if (hasPatrol && queued) return false;
    const bool mobile = (u->m_unitState & CUnit::kU_Mobile) != 0;
    const bool empty = u->m_orderList->ChildCount() == 0;
    if (mobile) {
        if (!queued) ClearOrders(u);
        CPatrolOrder* first = new CPatrolOrder(u->m_orderList, nullptr, u);
        AtPoint(first, u->m_position[0], u->m_position[2])->m_issuedHere = 1;
        u->m_lastPatrolPoint = first;
    } else if (empty && !queued) {
        ClearOrders(u);
    }
    if (!mobile && (!queued || empty)) {
        // A structure's rally point.
        if (!queued) DeleteQueued(u);
        AtPoint(new CMoveOrder(u->m_orderList, nullptr, u, x, z, 0), x, z)->m_issuedHere = 1;
        return true;
    }
    // The new point runs just before the last patrol point of the last
    // patrol command (at the queue's back when that order is gone).
    CUnitOrder* last = u->m_lastPatrolPoint;
    bool alive = false;
    for (CUnitOrder* o = u->m_orderList->FirstChild(); o && !alive; o = o->Next()) alive = o == last;
    CPatrolOrder* point = new CPatrolOrder(u->m_orderList, alive ? last->Prev() : nullptr, u);
    AtPoint(point, x, z)->m_issuedHere = 1;
    u->m_lastPatrolPoint = point;
    return true;
}

// A tow of a structure, or of a grid member that is no unit, by a towing unit.
bool GiveTow(CUnit* u, CTessarakObject* target, bool queued) {
    if (!queued) ClearOrders(u);
    if (!target || target == u || !(u->m_unitState & CUnit::kU_Tow)) return false;
    const bool towable = target->IsUnit() ? !(static_cast<CUnit*>(target)->m_unitState & CUnit::kU_Mobile)
                                          : target->IsGridMember();
    if (towable) TargetOrder<CTowOrder>(u, target);
    return towable;
}

// What the command's acknowledgement is.
enum EAck { kAckNone, kAckMove, kAckAttack, kAckHarvest };

// The steps of the square spiral that spreads a group around its goal.
constexpr int8_t kSpiral[22][2] = {{0, 0},  {1, 0},  {0, 1},  {-1, 0}, {-1, 0}, {0, -1}, {0, -1}, {1, 0},
                                   {1, 0},  {1, 0},  {0, 1},  {0, 1},  {0, 1},  {-1, 0}, {-1, 0}, {-1, 0},
                                   {-1, 0}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {1, 0}};

// Step i of the square spiral: the table's first 22, then on round the same
// way (runs of 5 east, 5 north, 6 west, 6 south, 7 east, ...), so that every
// unit of a large group has a place of its own (started again at the goal,
// units 22 on stood on the places of the first ones and jostled there).
void SpiralStep(size_t i, int& dx, int& dz) {
    if (i < 22) {
        dx = kSpiral[i][0];
        dz = kSpiral[i][1];
        return;
    }
    // Step 1 starts the runs: run r (from 0) has r / 2 + 1 steps, heading
    // east, north, west, south in turn.
    size_t at = 1, run = 0;
    while (at + run / 2 + 1 <= i) at += run++ / 2 + 1;
    constexpr int8_t kHeading[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    dx = kHeading[run % 4][0];
    dz = kHeading[run % 4][1];
}

// The places of a group sent to (x, z), one for each unit (the units
// ordered as the places go to them): the points of a square spiral round the
// goal, with the group's units nearest its centre first (a pass swaps one
// pair out of order and starts again: the result is the stable order by
// distance), neighbouring places the two radii apart, so that each unit has
// room to stand on its own (closer places left a crowd jostling there). With
// keepShape each place, the middle first, then goes to the unit not yet
// placed whose spot in the group (seen from its centre, scaled to the places'
// spread) lies nearest it: the group keeps its shape on the way and its
// units' ways do not cross.
void GroupPlaces(std::vector<CUnit*>& units, float x, float z, bool keepShape,
                 std::vector<std::pair<float, float>>& places) {
    places.clear();
    if (units.empty()) return;
    float cx = 0.0f, cz = 0.0f;
    for (CUnit* u : units) {
        cx += u->m_position[0];
        cz += u->m_position[2];
    }
    cx /= static_cast<float>(units.size());
    cz /= static_cast<float>(units.size());
    std::stable_sort(units.begin(), units.end(), [cx, cz](const CUnit* a, const CUnit* b) {
        return DistanceSquared2D(cx, cz, a->m_position[0], a->m_position[2]) <
               DistanceSquared2D(cx, cz, b->m_position[0], b->m_position[2]);
    });
    float px = x, pz = z, previous = 0.0f, spread = 0.0f, spreadUnits = 0.0f;
    for (size_t i = 0; i < units.size(); ++i) {
        int dx = 0, dz = 0;
        SpiralStep(i, dx, dz);
        const float spacing = previous + units[i]->m_objectRadius;
        px += static_cast<float>(dx) * spacing;
        pz += static_cast<float>(dz) * spacing;
        previous = units[i]->m_objectRadius;
        places.emplace_back(px, pz);
        spread += DistanceSquared2D(x, z, px, pz);
        spreadUnits += DistanceSquared2D(cx, cz, units[i]->m_position[0], units[i]->m_position[2]);
    }
    if (!keepShape) return;
    const float scale = spreadUnits > 0.0f ? Math_Sqrt(spread / spreadUnits) : 0.0f;
    std::vector<CUnit*> left = units;
    for (size_t i = 0; i < places.size(); ++i) {
        size_t best = 0;
        float bestD2 = 0.0f;
        for (size_t j = 0; j < left.size(); ++j) {
            const float ux = x + (left[j]->m_position[0] - cx) * scale,
                        uz = z + (left[j]->m_position[2] - cz) * scale;
            const float d2 = DistanceSquared2D(ux, uz, places[i].first, places[i].second);
            if (j == 0 || d2 < bestD2) best = j, bestD2 = d2;
        }
        units[i] = left[best];
        left.erase(left.begin() + std::ptrdiff_t(best));
    }
}

// The moves given at once are recorded for the length of a command.
class CGivenScope {
public:
    CGivenScope(std::vector<SCommandResult::SGiven>*& slot, std::vector<SCommandResult::SGiven>& list)
        : m_slot(slot), m_was(slot) {
        slot = &list;
    }
    ~CGivenScope() { m_slot = m_was; }

private:
    std::vector<SCommandResult::SGiven>*& m_slot;
    std::vector<SCommandResult::SGiven>* m_was;
};

// The queue mode of a command holds in the units' messages for its length.
class CQueueScope {
public:
    CQueueScope(CGameScene& scene, uint32_t modes) : m_scene(scene), m_was(scene.CommandQueued()) {
        scene.SetCommandQueued((modes & kCommandQueue) != 0);
    }
    ~CQueueScope() { m_scene.SetCommandQueued(m_was); }

private:
    CGameScene& m_scene;
    bool m_was;
};

}  // namespace

CWorldCommands::CWorldCommands(CWorld& world) : m_world(world) {}

CTessarakObject* CWorldCommands::ObjectOf(int32_t id) const {
    if (id < 0) return nullptr;
    CTessarakObject* o = m_world.Scene().m_idTable.Find(id);
    return o && !o->IsReleased() ? o : nullptr;
}

CUnit* CWorldCommands::UnitOf(int32_t id) const {
    CTessarakObject* o = ObjectOf(id);
    CUnit* u = o && o->IsUnit() ? static_cast<CUnit*>(o) : nullptr;
    return u && u->IsComplete() && u->m_orderList ? u : nullptr;
}

// The end of every command that changed the selection or gave orders: what
// is selected goes back to the interface, and the first selected unit of the
// list acknowledges at the command's point: with its Move sounds for a
// movement or a command on no object (other than a harvest), its Attack
// sounds for an attack, else its Clicked sounds.
SCommandResult CWorldCommands::Selection(const std::vector<int32_t>& selection) const {
    SCommandResult result;
    result.selection = selection;
    for (CUnit* u = m_world.Scene().m_units; u; u = u->m_unitNext)
        if (Selected(selection, u)) {
            result.singleUnit = result.selected == 0 ? u->m_objectId : -1;
            ++result.selected;
        }
    return result;
}

SCommandResult CWorldCommands::Finish(const std::vector<int32_t>& selection, float x, float z, int ack,
                                      bool objectClicked) {
    SCommandResult result = Selection(selection);
    result.refresh = true;
    CUnit* first = nullptr;
    for (CUnit* u = m_world.Scene().m_units; u && !first; u = u->m_unitNext)
        if (Selected(selection, u)) first = u;
    const CUnitTemplate* t = first ? first->UnitTemplate() : nullptr;
    if (!t || !(t->m_classMask & kClassUnit)) return result;
    CUnitTemplate::ESound sound = CUnitTemplate::kClicked;
    if (ack == kAckMove || (!objectClicked && ack != kAckHarvest))
        sound = CUnitTemplate::kMove;
    else if (ack == kAckAttack)
        sound = CUnitTemplate::kAttack;
    const SSoundSet& set = t->m_sounds[sound];
    first->PlaySoundAt(set, static_cast<int>(set.m_samples.size()), x, z);
    return result;
}

// ---- the selection

SCommandResult CWorldCommands::Box(const std::vector<int32_t>& inside, bool radar, float x, float z,
                                   uint32_t modes, const std::vector<int32_t>& selection) {
    CGameScene& scene = m_world.Scene();
    CPlayer* local = scene.LocalPlayer();
    const bool queued = (modes & kCommandQueue) != 0;
    std::vector<CUnit*> units;
    for (int32_t id : inside) {
        CTessarakObject* o = ObjectOf(id);
        if (o && o->IsUnit() && static_cast<CUnit*>(o)->IsComplete()) units.push_back(static_cast<CUnit*>(o));
    }
    auto isInside = [&](const CUnit* u) { return std::find(units.begin(), units.end(), u) != units.end(); };
    SCommandResult unchanged = Selection(selection);
    unchanged.selected = 0;
    unchanged.singleUnit = -1;
    if (scene.m_controlType == 1) {
        bool allowed = false;
        for (CUnit* u = scene.m_units; u && !allowed; u = u->m_unitNext)
            allowed = local && local->IsAlliedWith(u->m_owner) && isInside(u);
        if (!allowed) return unchanged;
    }
    Ids sel = selection;
    int32_t selected = 0;
    if (!radar) {
        if (!queued) DropUnits(scene, sel);
        for (CUnit* u = scene.m_units; u; u = u->m_unitNext)
            if (u->m_owner == local && isInside(u)) {
                Add(sel, u->m_objectId);
                ++selected;
            }
    } else {
        for (CUnit* u = scene.m_units; u; u = u->m_unitNext) {
            if (!u->IsComplete()) continue;
            if (isInside(u) && u->m_owner == local) {
                Add(sel, u->m_objectId);
                ++selected;
            } else if (!queued) {
                Drop(sel, u->m_objectId);
            }
        }
    }
    if (scene.m_majoritySelection && selected > 1 && !queued) scene.FilterSelection(sel);
    return Finish(sel, x, z, kAckNone, selected > 0);
}

SCommandResult CWorldCommands::SelectUnits(const std::vector<int32_t>& ids,
                                           const std::vector<int32_t>& selection) {
    CPlayer* local = m_world.Scene().LocalPlayer();
    Ids sel = selection;
    for (int32_t id : ids) {
        CTessarakObject* o = ObjectOf(id);
        if (o && o->IsUnit() && local && o->m_owner == local && static_cast<CUnit*>(o)->IsComplete())
            Add(sel, id);
    }
    return Selection(sel);
}

SCommandResult CWorldCommands::SelectAll(const std::vector<int32_t>& selection) {
    CGameScene& scene = m_world.Scene();
    CPlayer* local = scene.LocalPlayer();
    Ids sel = selection;
    for (CUnit* u = scene.m_units; u; u = u->m_unitNext)
        if (local && u->m_owner == local) Add(sel, u->m_objectId);
    return Selection(sel);
}

SCommandResult CWorldCommands::SelectInLayer(const std::vector<int32_t>& inside, uint32_t modes,
                                             const std::vector<int32_t>& selection) {
    CGameScene& scene = m_world.Scene();
    const bool queued = (modes & kCommandQueue) != 0;
    Ids sel = selection;
    for (CTessarakObject* o = scene.m_allObjects; o; o = o->m_allNext) {
        if (o->m_layer != scene.m_editLayer) continue;
        if (std::find(inside.begin(), inside.end(), o->m_objectId) != inside.end() && o->m_objectId >= 0)
            Add(sel, o->m_objectId);
        else if (!queued)
            Drop(sel, o->m_objectId);
    }
    return Selection(sel);
}

void CWorldCommands::AssignGroup(int32_t group, const std::vector<int32_t>& selection) {
    if (group <= 0 || group >= CGameScene::kGroupLists) return;
    // The selected units take the group; the others of it leave it.
    for (CTessarakObject* o = m_world.Scene().m_allObjects; o; o = o->m_allNext) {
        if (!(o->m_classMask & kClassUnit) || (o->m_flagsA & kFrameOnUpdateList)) continue;
        CUnit* u = static_cast<CUnit*>(o);
        if (Selected(selection, u))
            u->HandleMessage(CUnit::kMsgGroupAssign, group);
        else if (u->m_group == group)
            u->HandleMessage(CUnit::kMsgGroupAssign, 0);
    }
}

SCommandResult CWorldCommands::SelectGroup(int32_t group, uint32_t modes,
                                           const std::vector<int32_t>& selection) {
    if (group <= 0 || group >= CGameScene::kGroupLists) return Selection(selection);
    // The group's units join the selection; without the queue mode every
    // other unit leaves it.
    Ids sel = selection;
    for (CTessarakObject* o = m_world.Scene().m_allObjects; o; o = o->m_allNext) {
        if (!(o->m_classMask & kClassUnit) || (o->m_flagsA & kFrameOnUpdateList)) continue;
        if (static_cast<CUnit*>(o)->m_group == group)
            Add(sel, o->m_objectId);
        else if (!(modes & kCommandQueue))
            Drop(sel, o->m_objectId);
    }
    return Selection(sel);
}

void CWorldCommands::JoinGroup(int32_t group, const std::vector<int32_t>& selection) {
    if (group <= 0 || group >= CGameScene::kGroupLists) return;
    m_world.Scene().SendToObjects(selection, kClassUnit, CUnit::kMsgGroupJoin, group);
}

SCommandResult CWorldCommands::SelectSameTemplates(const std::vector<int32_t>& selection) {
    CGameScene& scene = m_world.Scene();
    CPlayer* local = scene.LocalPlayer();
    std::vector<const CTessarakObjectTemplate*> kinds;
    for (CUnit* u = scene.m_units; u; u = u->m_unitNext)
        if (Selected(selection, u) && std::find(kinds.begin(), kinds.end(), u->m_template) == kinds.end())
            kinds.push_back(u->m_template);
    Ids sel = selection;
    for (CUnit* u = scene.m_units; u; u = u->m_unitNext)
        if (local && u->m_owner == local &&
            std::find(kinds.begin(), kinds.end(), u->m_template) != kinds.end())
            Add(sel, u->m_objectId);
    return Selection(sel);
}

// ---- the selection's group orders

bool CWorldCommands::OrderSelectedToHarvest(const std::vector<int32_t>& selection, int32_t field,
                                            uint32_t modes) {
    CTessarakObject* target = ObjectOf(field);
    if (!target) return false;
    const bool queued = (modes & kCommandQueue) != 0;
    bool any = false;
    for (CUnit* u = m_world.Scene().m_units; u; u = u->m_unitNext)
        if (Selected(selection, u)) any = GiveHarvest(u, target, queued) || any;
    return any;
}

bool CWorldCommands::OrderSelectedToRepair(const std::vector<int32_t>& selection, int32_t target,
                                           uint32_t modes) {
    CTessarakObject* object = ObjectOf(target);
    const bool queued = (modes & kCommandQueue) != 0;
    for (CUnit* u = m_world.Scene().m_units; u; u = u->m_unitNext) {
        if (!Selected(selection, u)) continue;
        if (!queued) u->m_orderList->RemoveAll();
        TargetOrder<CRepairOrder>(u, object);
    }
    return true;
}

bool CWorldCommands::OrderSelectedToMove(const std::vector<int32_t>& selection, float x, float z,
                                         uint32_t modes) {
    std::vector<CUnit*> units;
    for (CUnit* u = m_world.Scene().m_units; u; u = u->m_unitNext)
        if (Selected(selection, u) && (u->m_unitState & CUnit::kU_Mobile)) units.push_back(u);
    const bool queued = (modes & kCommandQueue) != 0;
    if (modes & kCommandDirect) {
        for (CUnit* u : units) {
            if (!queued) DeleteQueued(u);
            GiveMove(u->m_objectId, x, z, false);
        }
        return true;
    }
    if (modes & kCommandFormation) {
        if (units.empty()) return false;
        float minX = 10000.0f, maxX = -10000.0f, minZ = 10000.0f, maxZ = -10000.0f;
        for (CUnit* u : units) {
            minX = std::min(minX, u->m_position[0]);
            maxX = std::max(maxX, u->m_position[0]);
            minZ = std::min(minZ, u->m_position[2]);
            maxZ = std::max(maxZ, u->m_position[2]);
        }
        const float halfW = (maxX - minX) * 0.5f, halfD = (maxZ - minZ) * 0.5f;
        for (CUnit* u : units)
            MoveUnit(*this, u, x - halfW + u->m_position[0] - minX, z - halfD + u->m_position[2] - minZ,
                     queued);
        return true;
    }
    if (units.empty()) return true;
    std::vector<std::pair<float, float>> places;
    GroupPlaces(units, x, z, false, places);
    // With the queue mode the move goes behind what the unit has (as the
    // other moves do), not in place of its running order.
    for (size_t i = 0; i < units.size(); ++i)
        MoveUnit(*this, units[i], places[i].first, places[i].second, queued);
    return true;
}

// ---- the click

SCommandResult CWorldCommands::Point(const SPointCommand& c, const std::vector<int32_t>& selection) {
    // The moves it gives at once go back to the interface, which shows them
    // until their turn applies them.
    std::vector<SCommandResult::SGiven> given;
    CGivenScope record(m_given, given);
    Ids sel = selection;
    SCommandResult result = PointOrders(c, sel);
    result.given.swap(given);
    return result;
}

SCommandResult CWorldCommands::PointOrders(const SPointCommand& c, std::vector<int32_t>& sel) {
    CGameScene& scene = m_world.Scene();
    CWorldGrid& grid = m_world.Grid();
    CPlayer* local = scene.LocalPlayer();
    const bool queued = (c.modes & kCommandQueue) != 0;
    CQueueScope scope(scene, c.modes);
    SCommandResult outside = Selection(sel);
    outside.done = false;
    outside.selected = 0;
    outside.singleUnit = -1;
    if (c.x < static_cast<float>(grid.m_x1) || c.x > static_cast<float>(grid.m_x2) ||
        c.z < static_cast<float>(grid.m_y2) || c.z > static_cast<float>(grid.m_y1))
        return outside;

    EAck ack = kAckNone;
    CTessarakObject* picked = ObjectOf(c.target);
    const bool objectClicked = picked != nullptr;
    bool fogged = grid.IsCellUnder200(c.x, c.z);
    bool hidden = grid.IsCellUnder120(c.x, c.z);
    // A unit of another side that the view draws as seen is in sight where
    // the click meets it, whatever the fog of the ground point beside or
    // behind it (the cursor offers the attack on it so).
    SObjectView clicked;
    if (picked && picked->IsUnit() && m_world.Query().Object(picked->m_objectId, &clicked) &&
        clicked.Is(SObjectView::kSeen) && clicked.Is(SObjectView::kShown))
        fogged = hidden = false;
    const uint32_t pending = c.order;
    uint32_t order = pending;
    bool applied = false;
    bool pendingTaken = false;
    if (c.kind == SPointCommand::kSelect && !pending) {
        if (!picked) {
            SCommandResult nothing = Selection(sel);
            nothing.selected = 0;
            nothing.singleUnit = -1;
            return nothing;
        }
        CUnit* unit = picked->IsUnit() ? static_cast<CUnit*>(picked) : nullptr;
        if (unit && unit->m_owner == local && unit->IsComplete()) {
            if (!queued) {
                DropUnits(scene, sel);
                Add(sel, unit->m_objectId);
            } else if (Selected(sel, unit)) {
                Drop(sel, unit->m_objectId);
                unit->m_group = 0;
            } else {
                Add(sel, unit->m_objectId);
            }
        }
    } else {
        if (!pending && ((c.kind == SPointCommand::kRightPress && c.overRadar) || fogged ||
                         c.kind == SPointCommand::kMove))
            order = CUnitOrder::kMove;
        const bool localTarget = picked && picked->m_owner == local;
        switch (order) {
            case CUnitOrder::kMove:
                applied = true;
                ack = kAckMove;
                for (CUnit* u = scene.m_units; u; u = u->m_unitNext)
                    if (Commandable(sel, u)) MoveUnit(*this, u, c.x, c.z, queued);
                break;
            case CUnitOrder::kAttack: {
                applied = true;
                ack = kAckAttack;
                const bool onObject = picked && ((!hidden && picked->IsUnit()) || !fogged);
                for (CUnit* u = scene.m_units; u; u = u->m_unitNext)
                    if (Commandable(sel, u)) GiveAttack(u, onObject ? picked : nullptr, c.x, c.z, queued);
                break;
            }
            case CUnitOrder::kRepair:
            case CUnitOrder::kGuard:
                applied = true;
                ack = kAckMove;
                if (!localTarget) break;
                for (CUnit* u = scene.m_units; u; u = u->m_unitNext) {
                    if (!Commandable(sel, u) || u == picked) continue;
                    if (!queued) ClearOrders(u);
                    if (order == CUnitOrder::kRepair)
                        TargetOrder<CRepairOrder>(u, picked);
                    else
                        TargetOrder<CGuardOrder>(u, picked);
                }
                break;
            case CUnitOrder::kPatrol:
                applied = true;
                ack = kAckMove;
                for (CUnit* u = scene.m_units; u; u = u->m_unitNext)
                    if (Commandable(sel, u)) GivePatrol(u, c.x, c.z, queued);
                break;
            case CUnitOrder::kTow:
                applied = true;
                ack = kAckMove;
                for (CUnit* u = scene.m_units; u; u = u->m_unitNext)
                    if (Commandable(sel, u)) GiveTow(u, picked, queued);
                break;
            default: {
                // The smart order: by what was clicked.
                if (!picked) break;
                CUnit* unit = picked->IsUnit() ? static_cast<CUnit*>(picked) : nullptr;
                const CUnitTemplate* ut = unit ? unit->UnitTemplate() : nullptr;
                if (ut && !(ut->m_classMask & kClassUnit)) ut = nullptr;
                // The neutral player is everyone's ally: its units are never
                // attacked by a click.
                const bool allied = unit && local && unit->m_owner && local->IsAlliedWith(unit->m_owner);
                if (unit && !allied) {
                    if (ut && ut->m_friendly) {
                        SCommandResult none = Selection(sel);
                        none.selected = 0;
                        none.singleUnit = -1;
                        return none;
                    }
                    // Every selected unit attacks it (queued: behind its orders).
                    scene.SendToObjects(sel, kClassUnit, CUnit::kMsgAttack,
                                        reinterpret_cast<intptr_t>(picked));
                    ack = kAckAttack;
                } else if (unit && !unit->IsComplete()) {
                    for (CUnit* u = scene.m_units; u; u = u->m_unitNext) {
                        const CUnitTemplate* t = u->UnitTemplate();
                        if (Commandable(sel, u) && (u->m_unitState & CUnit::kU_Builder) && t &&
                            t->m_buildMethod == CUnitTemplate::kBuildExternal && !queued)
                            ClearOrders(u);
                    }
                    // Every selected builder that puts up outside helps build it.
                    scene.SendToObjects(sel, kClassUnit, CUnit::kMsgHelpBuild,
                                        reinterpret_cast<intptr_t>(picked));
                    ack = kAckMove;
                } else if (unit && ut && ut->m_repairCaps) {
                    OrderSelectedToRepair(sel, picked->m_objectId, c.modes);
                    ack = kAckMove;
                } else if (unit) {
                    bool wentTo = false;
                    if (ut && ut->m_childUnit) {
                        for (CUnit* u = scene.m_units; u; u = u->m_unitNext) {
                            const CUnitTemplate* t = u->UnitTemplate();
                            if (!Selected(sel, u) || !t || !(t->m_classMask & kClassUnit) ||
                                !t->m_harvestType || u->m_template != ut->m_childUnit)
                                continue;
                            u->m_orderList->RemoveAll();
                            CHarvestOrder* harvest = new CHarvestOrder(u->m_orderList, nullptr, u);
                            AtPoint(harvest, picked->m_position[0], picked->m_position[2]);
                            harvest->m_resource.Set(picked);
                            ack = kAckMove;
                        }
                    }
                    CTessarakObject* shownObject = ObjectOf(c.shownUnit);
                    CUnit* shown =
                        shownObject && shownObject->IsUnit() ? static_cast<CUnit*>(shownObject) : nullptr;
                    if ((unit->m_unitState & CUnit::kU_Warp) && scene.IsAnyUnitSelected(sel) &&
                        !(shown && (shown->m_unitState & CUnit::kU_Warp))) {
                        // Every selected mobile unit goes to it; only this
                        // machine's own units take the order.
                        scene.SendToObjects(sel, kClassUnit, CUnit::kMsgGoToObject,
                                            reinterpret_cast<intptr_t>(picked));
                        wentTo = true;
                        ack = kAckMove;
                    }
                    if (!wentTo && c.kind != SPointCommand::kRightPress) {
                        if (!queued) DropUnits(scene, sel);
                        Add(sel, unit->m_objectId);
                    }
                }
                if (picked->m_resourceType > 0 && OrderSelectedToHarvest(sel, picked->m_objectId, c.modes))
                    ack = kAckHarvest;
                break;
            }
        }
        pendingTaken = applied && !queued && pending != 0;
    }
    // A plain right click on the ground moves the selection.
    if (!applied && !picked && c.kind != SPointCommand::kSelect) {
        const bool moved = OrderSelectedToMove(sel, c.x, c.z, c.modes);
        SCommandResult result = Finish(sel, c.x, c.z, kAckMove, false);
        result.done = moved;
        return result;
    }
    SCommandResult result = Finish(sel, c.x, c.z, ack, objectClicked);
    result.pendingTaken = pendingTaken;
    return result;
}

// ---- orders for named units

bool CWorldCommands::Move(const std::vector<int32_t>& units, float x, float z, uint32_t modes) {
    bool any = false;
    for (int32_t id : units)
        if (CUnit* u = UnitOf(id))
            if (u->m_unitState & (CUnit::kU_Mobile | CUnit::kU_Warp)) {
                MoveUnit(*this, u, x, z, (modes & kCommandQueue) != 0);
                any = true;
            }
    return any;
}

bool CWorldCommands::Attack(const std::vector<int32_t>& units, int32_t target, uint32_t modes) {
    CTessarakObject* object = ObjectOf(target);
    if (!object) return false;
    bool any = false;
    for (int32_t id : units)
        if (CUnit* u = UnitOf(id))
            if (u != object) any = GiveAttack(u, object, 0.0f, 0.0f, (modes & kCommandQueue) != 0) || any;
    return any;
}

bool CWorldCommands::AttackGround(const std::vector<int32_t>& units, float x, float z, uint32_t modes) {
    bool any = false;
    for (int32_t id : units)
        if (CUnit* u = UnitOf(id)) any = GiveAttack(u, nullptr, x, z, (modes & kCommandQueue) != 0) || any;
    return any;
}

bool CWorldCommands::Harvest(const std::vector<int32_t>& units, int32_t field, uint32_t modes) {
    CTessarakObject* object = ObjectOf(field);
    if (!object || object->m_resourceType <= 0) return false;
    bool any = false;
    for (int32_t id : units)
        if (CUnit* u = UnitOf(id)) any = GiveHarvest(u, object, (modes & kCommandQueue) != 0) || any;
    return any;
}

// An order of class T on the target for each of the units but the target
// itself (behind their orders in the queue mode, else in their place).
template <class T>
bool CWorldCommands::TargetOrders(const std::vector<int32_t>& units, int32_t target, uint32_t modes) {
    CTessarakObject* object = ObjectOf(target);
    if (!object) return false;
    bool any = false;
    for (int32_t id : units)
        if (CUnit* u = UnitOf(id)) {
            if (u == object) continue;
            if (!(modes & kCommandQueue)) ClearOrders(u);
            TargetOrder<T>(u, object);
            any = true;
        }
    return any;
}

bool CWorldCommands::Repair(const std::vector<int32_t>& units, int32_t target, uint32_t modes) {
    return TargetOrders<CRepairOrder>(units, target, modes);
}

bool CWorldCommands::Guard(const std::vector<int32_t>& units, int32_t target, uint32_t modes) {
    return TargetOrders<CGuardOrder>(units, target, modes);
}

bool CWorldCommands::Patrol(const std::vector<int32_t>& units, float x, float z, uint32_t modes) {
    bool any = false;
    for (int32_t id : units)
        if (CUnit* u = UnitOf(id)) any = GivePatrol(u, x, z, (modes & kCommandQueue) != 0) || any;
    return any;
}

bool CWorldCommands::Tow(const std::vector<int32_t>& units, int32_t target, uint32_t modes) {
    CTessarakObject* object = ObjectOf(target);
    bool any = false;
    for (int32_t id : units)
        if (CUnit* u = UnitOf(id)) any = GiveTow(u, object, (modes & kCommandQueue) != 0) || any;
    return any;
}

bool CWorldCommands::HarvestAt(const std::vector<int32_t>& units, float x, float z, uint32_t modes) {
    bool any = false;
    for (int32_t id : units) {
        CUnit* u = UnitOf(id);
        const CUnitTemplate* t = u ? u->UnitTemplate() : nullptr;
        if (!t || !(t->m_maxResourcesHeld > 0.0f)) continue;
        if (!(modes & kCommandQueue)) u->m_orderList->RemoveAll();
        AtPoint(new CHarvestOrder(u->m_orderList, nullptr, u), x, z);
        any = true;
    }
    return any;
}

bool CWorldCommands::Stop(const std::vector<int32_t>& units) {
    bool any = false;
    for (int32_t id : units)
        if (CUnit* u = UnitOf(id)) {
            u->m_orderList->RemoveAll();
            any = true;
        }
    return any;
}

bool CWorldCommands::Kill(const std::vector<int32_t>& objects, bool remove) {
    bool any = false;
    for (int32_t id : objects)
        if (CTessarakObject* o = ObjectOf(id)) {
            // KILLUNIT: u32 object id, u32 command (0 destroy, else remove).
            uint8_t payload[8];
            LE_StoreU32(payload, static_cast<uint32_t>(id));
            LE_StoreU32(payload + 4, remove ? 1u : 0u);
            m_world.Sender().SendForPlayer(o->m_owner ? o->m_owner->m_id : -1, NS_NOTIFYTYPE_KILLUNIT,
                                           payload, 8);
            any = true;
        }
    return any;
}

// One message per unit of the list: its id (u32) and the extra bytes.
bool CWorldCommands::SendForUnits(const std::vector<int32_t>& units, uint16_t type, const uint8_t* extra,
                                  int extraLength) {
    bool any = false;
    for (int32_t id : units) {
        CTessarakObject* o = ObjectOf(id);
        if (!o || !o->IsUnit()) continue;
        uint8_t payload[8];
        LE_StoreU32(payload, static_cast<uint32_t>(id));
        for (int i = 0; i < extraLength; ++i) payload[4 + i] = extra[i];
        m_world.Sender().SendForPlayer(o->m_owner ? o->m_owner->m_id : -1, type, payload, 4 + extraLength);
        any = true;
    }
    return any;
}

bool CWorldCommands::SwitchOn(const std::vector<int32_t>& units, bool on) {
    return SendForUnits(units, on ? NS_NOTIFYTYPE_MODE_ON : NS_NOTIFYTYPE_MODE_OFF, nullptr, 0);
}

bool CWorldCommands::ReleaseTow(const std::vector<int32_t>& units) {
    return SendForUnits(units, NS_NOTIFYTYPE_UNIT_DISCONNECT, nullptr, 0);
}

bool CWorldCommands::Signal(const std::vector<int32_t>& units, int32_t signal) {
    if (signal < 0 || signal > 255) return false;
    const uint8_t value = static_cast<uint8_t>(signal);
    return SendForUnits(units, NS_NOTIFYTYPE_SIGNAL, &value, 1);
}

bool CWorldCommands::BuildAllowed(const CTessarakObjectTemplate* item) const {
    return !m_world.Scene().m_buildRestrictionMode || item->m_noBuildRestriction;
}

bool CWorldCommands::Build(int32_t builder, CTessarakObjectTemplate* structure, float x, float z,
                           uint32_t modes) {
    CUnit* u = UnitOf(builder);
    if (!u || !structure || !(u->m_unitState & CUnit::kU_Builder) || !BuildAllowed(structure)) return false;
    if (!(modes & kCommandQueue)) ClearOrders(u);
    CBuildOrder::CBuildOrderAtPosition(u->m_orderList, nullptr, structure, x, z);
    return true;
}

bool CWorldCommands::HelpBuild(int32_t builder, int32_t site, uint32_t modes) {
    CUnit* u = UnitOf(builder);
    CTessarakObject* target = ObjectOf(site);
    if (!u || !target || !(u->m_unitState & CUnit::kU_Builder) || !target->IsGridMember()) return false;
    if (!(modes & kCommandQueue)) ClearOrders(u);
    CBuildOrder::CBuildOrderOnObject(u->m_orderList, nullptr, target);
    return true;
}

bool CWorldCommands::Produce(int32_t factory, CTessarakObjectTemplate* product, uint32_t repeat,
                             uint32_t modes) {
    CUnit* u = UnitOf(factory);
    if (!u || !product || !(u->m_unitState & CUnit::kU_Builder) || !BuildAllowed(product)) return false;
    if (!(modes & kCommandQueue)) DeleteQueued(u);
    CBuildOrder::Produce(u->m_orderList, nullptr, product, repeat);
    return true;
}

// ---- the map scripts' orders

bool CWorldCommands::ScriptControl(int32_t mapId) {
    bool any = false;
    for (CUnit* u = m_world.Scene().m_units; u; u = u->m_unitNext)
        if (u->m_mapId == mapId) {
            u->m_scriptControl = 1;
            any = true;
        }
    return any;
}

bool CWorldCommands::ScriptMove(int32_t mapId, float x, float y, float z, bool force) {
    // The units of the map id that drive share the point as a group sent
    // there does, each to a place of its own round it, keeping the group's
    // shape (sent to the point itself, a crowd met there from all sides and
    // jostled on for good).
    std::vector<CUnit*> units, group;
    for (CUnit* u = m_world.Scene().m_units; u; u = u->m_unitNext)
        if (u->m_mapId == mapId && u->m_orderList) {
            units.push_back(u);
            if (u->m_unitState & CUnit::kU_Mobile) group.push_back(u);
        }
    std::vector<std::pair<float, float>> places;
    GroupPlaces(group, x, z, true, places);
    for (CUnit* u : units) {
        const auto place = std::find(group.begin(), group.end(), u);
        const float px = place == group.end() ? x : places[size_t(place - group.begin())].first;
        const float pz = place == group.end() ? z : places[size_t(place - group.begin())].second;
        // A harvest never ends on its own: the move takes its place, as a
        // player's move does (behind it the move would never run).
        u->m_orderList->DeleteOfType(CUnitOrder::kHarvest);
        CMoveOrder* move = new CMoveOrder(u->m_orderList, nullptr, u, px, pz, force ? 1 : 0);
        move->m_target[1] = move->m_destination[1] = y;
        move->m_issuedHere = 1;
        u->m_scriptControl = 1;
    }
    return !units.empty();
}

bool CWorldCommands::ScriptAttack(int32_t mapId, int32_t targetMapId) {
    CTessarakObject* target = nullptr;
    for (CTessarakObject* o = m_world.Scene().m_allObjects; o && !target; o = o->m_allNext)
        if (o->m_mapId == targetMapId && !o->Dying()) target = o;
    if (!target) return false;
    for (CUnit* u = m_world.Scene().m_units; u; u = u->m_unitNext) {
        if (u->m_mapId != mapId || !u->m_orderList || u == target || !(u->m_unitState & CUnit::kU_Armed))
            continue;
        CAttackOrder* attack = new CAttackOrder(u->m_orderList, nullptr, u, 0);
        attack->m_targetLink.Set(target);
        attack->m_issuedHere = 1;
        u->m_scriptControl = 1;
    }
    return true;
}

bool CWorldCommands::ScriptPatrol(int32_t mapId, float x, float z) {
    bool any = false;
    for (CUnit* u = m_world.Scene().m_units; u; u = u->m_unitNext) {
        if (u->m_mapId != mapId || !u->m_orderList) continue;
        CPatrolOrder* patrol = new CPatrolOrder(u->m_orderList, nullptr, u);
        AtPoint(patrol, x, z)->m_issuedHere = 1;
        u->m_scriptControl = 1;
        any = true;
    }
    return any;
}

bool CWorldCommands::SetScriptPoint(int32_t point, float x, float z) {
    if (point < 0 || point >= CGameScene::kScriptPoints) return false;
    m_world.Scene().SetScriptPoint(point, x, z, true);
    return true;
}

void CWorldCommands::RemoveScriptPoints() {
    m_world.Scene().SetScriptPoint(CGameScene::kScriptPoints, 0.0f, 0.0f, false);
}
