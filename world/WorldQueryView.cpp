/*
 * Builds the local interface's views of the world: Describe fills one SObjectView from an object,
 * and Object, Objects and Selection run it over the objects that InPlay lets through. Orders and
 * BuildList walk a unit's order list from its last child backward, and the site tests combine the
 * grid's cell tests, a reach map kept in m_reach and the build order's own test. The last two
 * functions are CWorld's: an announcer sample picked by event code and the radar painter's
 * hook-up.
 */
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
// The query's reads for the local player's interface: the HUD's economy,
// the radar's dots, the panels' units, the order paths, the build icons
// and the site tests of a placement. Nothing here changes the world.
#include <algorithm>

#include "core/Math.h"
#include "e3d/Frame.h"
#include "world/World.h"
#include "world/WorldQuery.h"
#include "world/objects/TessarakObject.h"
#include "world/orders/UnitOrder.h"
#include "world/orders/WayOut.h"
#include "world/orders/WaypointList.h"
#include "world/players/Objectives.h"
#include "world/players/Player.h"
#include "world/scene/GameScene.h"
#include "world/space/ReachMap.h"
#include "world/space/WorldGrid.h"
#include "world/templates/UnitTemplate.h"
#include "world/units/Unit.h"
#include "world/units/UnitWeapon.h"

namespace {

// Null, released or destroyed objects are out; a unit must also be alive, while other objects need
// nothing more.
bool InPlay(const CTessarakObject* o) {
    if (!o || o->IsReleased() || (o->m_stateA & CTessarakObject::kA_Destroyed)) return false;
    return !o->IsUnit() || static_cast<const CUnit*>(o)->IsAlive();
}

// Null for null or a non-unit template, so callers test the result instead of the class mask.
const CUnitTemplate* UnitTemplateOf(const CTessarakObjectTemplate* t) {
    return t && (t->m_classMask & kClassUnit) ? static_cast<const CUnitTemplate*>(t) : nullptr;
}

// The work on a unit: its build value over its template's build time.
float BuiltFraction(const CTessarakObject* work) {
    if (!work || !work->IsUnit()) return 0.0f;
    const CUnit* u = static_cast<const CUnit*>(work);
    if (u->IsComplete()) return 1.0f;
    const CUnitTemplate* t = u->UnitTemplate();
    // A complete unit reads 1; a missing template or a build time not above 0 reads 0, so no
    // division by zero happens.
    if (!t || !(t->m_buildTime > 0.0f)) return 0.0f;
    // Clamped to 0..1: a build value of 30 against a build time of 60 gives 0.5, and 75 against 60
    // gives 1.
    return std::min(1.0f, std::max(0.0f, u->m_powerWord1 / t->m_buildTime));  // its build value
}

// The first weapon below the unit (its reload bar), or null.
const CUnitWeapon* FirstWeapon(const CTessarakObject* o) {
    // Depth first: a child, then its own subtree, before the next sibling, so a weapon nested
    // under an earlier child wins over a later sibling.
    for (const CTessarakObject* c = o->FirstChildObject(); c; c = c->NextSiblingObject()) {
        if (c->IsWeapon()) return static_cast<const CUnitWeapon*>(c);
        if (const CUnitWeapon* w = FirstWeapon(c)) return w;
    }
    return nullptr;
}

}  // namespace

bool CWorldQuery::LocalPlayer(SPlayerView* out) const {
    const CPlayerList* players = m_world.Players();
    const CPlayer* p = players ? players->m_local : nullptr;
    // Player fills the record first and the counts below add to what it set; with out null only
    // existence is checked.
    if (!p || !Player(p->m_id, out)) return false;
    if (!out) return true;
    for (const CUnit* u = m_world.Scene().m_units; u; u = u->m_unitNext) {
        // Only complete local units in play count: each adds to units, an armed mobile one also to
        // offensive, an armed fixed one to defensive.
        if (u->m_owner != p || !InPlay(u) || !u->IsComplete()) continue;
        ++out->units;
        if (!(u->m_unitState & CUnit::kU_Armed)) continue;
        if (u->m_unitState & CUnit::kU_Mobile)
            ++out->offensive;
        else
            ++out->defensive;
    }
    return true;
}

bool CWorldQuery::AlliedWithLocal(int32_t playerId) const {
    const CPlayerList* players = m_world.Players();
    // False with no player list, no local player or an unknown id.
    if (!players || !players->m_local) return false;
    const CPlayer* p = players->FindPlayerById(playerId);
    return p && players->m_local->IsAlliedWith(p);
}

namespace {

void Describe(const CWorld& world, const CTessarakObject* o, SObjectView& v) {
    const CGameScene& scene = world.Scene();
    const CPlayerList* players = world.Players();
    const CPlayer* local = players ? players->m_local : nullptr;
    // Resets the whole view first, so a reused record keeps nothing from the object it described
    // before.
    v = SObjectView();
    v.id = o->m_objectId;
    v.tmpl = o->m_template;
    // The object's own name first, else its template's display name, else empty.
    v.name = !o->m_name.IsEmpty() ? o->m_name.GetText() : o->m_template ? o->m_template->DisplayName() : "";
    v.x = o->m_position[0];
    v.y = o->m_position[1];
    v.z = o->m_position[2];
    v.radius = o->m_objectRadius;
    v.power = o->m_power;
    // Full power comes from the template when there is one, the object's own maximum only without.
    v.maxPower = o->m_template ? o->m_template->m_power : o->m_maxPower;
    if (const CPlayer* owner = o->m_owner) {
        v.playerId = owner->m_id;
        // A neutral owner leaves the colour at its default and never gets kAllied, even when
        // IsAlliedWith holds.
        if (!owner->IsNeutral())
            for (int i = 0; i < 3; ++i) v.colour[i] = owner->m_colour[i];
        if (owner == local) v.flags |= SObjectView::kLocal;
        if (local && local->IsAlliedWith(owner) && !owner->IsNeutral()) v.flags |= SObjectView::kAllied;
        if (owner->IsNeutral()) v.flags |= SObjectView::kNeutral;
    }
    const uint8_t frameFlags = o->CE3DFrame::m_flagsA;
    // Shown needs a frame that is neither hidden nor queued and an object in play.
    if (!(frameFlags & (kFrameHidden | kFrameQueued)) && InPlay(o)) v.flags |= SObjectView::kShown;
    if (o->m_stateA & CTessarakObject::kA_DrawnSelected) v.flags |= SObjectView::kSelected;
    // Either a resource spot or a template with resources marks it and copies its amount.
    if (o->m_resourceSpot || (o->m_template && o->m_template->m_hasResource)) {
        v.flags |= SObjectView::kResource;
        v.resourceAmount = o->m_resourceAmount;
    }
    // Seen: the local side's own and everything while all is revealed; an
    // object that is no unit where its ground is explored (the radar's
    // static objects); a unit below.
    const bool revealed = players && players->m_revealAll;
    // The grid clause applies to non-units only; an unseen unit goes through the fog test below.
    if ((v.flags & SObjectView::kAllied) || revealed ||
        (!o->IsUnit() && !world.Grid().IsCellUnder120(o->m_position[0], o->m_position[2])))
        v.flags |= SObjectView::kSeen;
    if (o->IsGridMember()) v.flags |= SObjectView::kGridMember;
    // A non-unit always counts as complete and gets none of the unit fields below.
    if (!o->IsUnit()) {
        v.flags |= SObjectView::kComplete;
        return;
    }
    const CUnit* u = static_cast<const CUnit*>(o);
    const CUnitTemplate* t = u->UnitTemplate();
    v.flags |= SObjectView::kUnit;
    if (u->IsAlive()) v.flags |= SObjectView::kOn;
    if (u->m_waypoints && u->m_waypoints->m_noPath) v.flags |= SObjectView::kNoPath;
    v.waitSignal = u->m_waitSignal;
    v.unitTmpl = t;
    if (u->IsComplete()) v.flags |= SObjectView::kComplete;
    if (u->m_unitState & CUnit::kU_Builder) v.flags |= SObjectView::kBuilder;
    if (u->m_unitState & CUnit::kU_Mobile) v.flags |= SObjectView::kMobile;
    if (u->m_unitState & CUnit::kU_Armed) v.flags |= SObjectView::kArmed;
    // An armed unit that cannot move is marked for forced attack.
    if ((u->m_unitState & CUnit::kU_Armed) && !(u->m_unitState & CUnit::kU_Mobile))
        v.flags |= SObjectView::kForceAttack;
    if (u->m_steeringFlags & CUnit::kT_PathPending) v.flags |= SObjectView::kPathing;
    // Another side's unit is seen where the view shows it (its ground
    // watched now, or only explored for one that does not move: a building
    // as it was last seen), or where the local side's radar covers it. The
    // explored ground alone shows no unit that moves: it may be anywhere now.
    if (!(v.flags & SObjectView::kSeen)) {
        const CCellMap& cells = world.Grid().m_cellMap;
        // With no cells in the map the level is taken as 2, so every unit counts as seen. Level 1
        // shows a fixed unit but not a mobile one; any other level shows it only with a nonzero
        // m_areaByte.
        const int level = cells.CellCount() > 0 ? cells.FogLevel(v.x, v.z, v.radius) : 2;
        if (level == 2 || (level == 1 && !(u->m_unitState & CUnit::kU_Mobile)) || u->m_areaByte)
            v.flags |= SObjectView::kSeen;
    }
    v.group = u->m_group;
    v.barTimer = u->m_selectionFade;
    // Without a template the held, energy, radar and range fields keep their defaults.
    if (t) {
        v.maxHeld = t->m_maxResourcesHeld;
        v.held = u->m_harvestLoad;
        v.giveEnergy = t->m_givesEnergy;
        v.takeEnergy = t->m_takesEnergy;
        if (t->m_hasRadar) v.flags |= SObjectView::kRadar;
        if (t->m_antiRadar) v.flags |= SObjectView::kAntiRadar;
        v.radarRange = t->m_radarRange;
        v.warpRange = t->m_warpMaxRange;
        v.reach = t->m_fireRange;
        if (t->m_reloadBar)
            if (const CUnitWeapon* w = FirstWeapon(u)) {
                const CUnitWeaponTemplate* wt = w->WeaponTemplate();
                const float full = wt ? wt->m_reloadTime : 0.0f;
                const float left = w->m_words[3];  // its reload timer
                // The share of the reload time already passed: full 2 with 0.5 left gives 0.75; no
                // reload time reads 1.
                v.reload = full > 0.0f ? std::min(1.0f, std::max(0.0f, 1.0f - left / full)) : 1.0f;
            }
    }
    // What it builds: a factory's product or a builder's site.
    const CTessarakObject* work = u->m_buildTarget.Get();
    const CUnitOrder* running = u->m_runningOrder;
    // The build target counts only while a produce or construct order runs.
    if (work && running && (running->m_type & (CUnitOrder::kProduce | CUnitOrder::kConstruct))) {
        v.building = work->m_template;
        v.buildFraction = BuiltFraction(work);
        const float full = work->m_template ? work->m_template->m_power : 0.0f;
        // Power over the template's full power, capped at 1 but not floored; no full power gives
        // 0.
        v.buildPower = full > 0.0f ? std::min(1.0f, work->m_power / full) : 0.0f;
    }
    (void)scene;
}

}  // namespace

bool CWorldQuery::Object(int32_t id, SObjectView* out) const {
    // Negative ids skip the lookup; an object out of play or not a world object gives false and
    // leaves out untouched.
    const CTessarakObject* o = id >= 0 ? m_world.Scene().m_idTable.Find(id) : nullptr;
    if (!o || !InPlay(o) || !o->IsWorldObject()) return false;
    if (out) Describe(m_world, o, *out);
    return true;
}

void CWorldQuery::Objects(uint32_t kinds, std::vector<SObjectView>& out) const {
    out.clear();
    // A mask of exactly kUnit walks only the scene's unit list; any other mask walks every object.
    const bool units = kinds == SObjectView::kUnit;
    if (units) {
        for (const CUnit* u = m_world.Scene().m_units; u; u = u->m_unitNext)
            if (InPlay(u) && u->IsWorldObject()) {
                out.emplace_back();
                Describe(m_world, u, out.back());
            }
        return;
    }
    for (const CTessarakObject* o = m_world.Scene().m_allObjects; o; o = o->m_allNext) {
        // A construction scaffold is its structure's look: the structure
        // stands for it (on the radar, under the mouse).
        if (!InPlay(o) || o->IsMarked()) continue;
        // A mask of 0 keeps everything; otherwise any shared kind keeps the object, so
        // kUnit|kGridMember also keeps a grid member that is no unit.
        if (kinds) {
            uint32_t is =
                (o->IsUnit() ? SObjectView::kUnit : 0u) | (o->IsGridMember() ? SObjectView::kGridMember : 0u);
            if (!(is & kinds)) continue;
        }
        out.emplace_back();
        Describe(m_world, o, out.back());
    }
}

void CWorldQuery::Selection(const std::vector<int32_t>& selection, std::vector<SObjectView>& out) const {
    out.clear();
    // Output follows the scene's object order, not the selection's; ids not found or out of play
    // are dropped.
    for (const CTessarakObject* o = m_world.Scene().m_allObjects; o; o = o->m_allNext)
        if (CGameScene::Holds(selection, o->m_objectId) && InPlay(o)) {
            out.emplace_back();
            Describe(m_world, o, out.back());
        }
}

void CWorldQuery::Orders(int32_t unitId, std::vector<SOrderView>& out) const {
    out.clear();
    const CTessarakObject* o = unitId >= 0 ? m_world.Scene().m_idTable.Find(unitId) : nullptr;
    if (!o || !o->IsUnit() || !InPlay(o)) return;
    const CUnit* u = static_cast<const CUnit*>(o);
    if (!u->m_orderList) return;
    int32_t index = 0;
    // Walks back from the list's last child, so index 0 is that last child.
    for (const CUnitOrder* order = u->m_orderList->LastChild(); order; order = order->Prev(), ++index) {
        SOrderView v;
        v.type = order->m_type;
        v.index = index;
        v.running = order == u->m_runningOrder;
        // The running order counts as sent even when its own flag is clear.
        v.sent = order->m_sent != 0 || v.running;
        v.finished = order->m_finished != 0;
        const CTessarakObject* target = nullptr;
        switch (order->m_type) {
            case CUnitOrder::kMove:
            case CUnitOrder::kPatrol:
                v.hasPoint = true;
                v.x = order->m_target[0];
                v.y = order->m_target[1];
                v.z = order->m_target[2];
                break;
            case CUnitOrder::kAttack: {
                const CAttackOrder* a = static_cast<const CAttackOrder*>(order);
                // A ground attack shows its destination; an attack on an object gets the target's
                // place further down.
                if (a->m_ground) {
                    v.hasPoint = true;
                    v.x = order->m_destination[0];
                    v.y = order->m_destination[1];
                    v.z = order->m_destination[2];
                } else {
                    target = a->m_targetLink.Get();
                }
                break;
            }
            case CUnitOrder::kGuard:
            case CUnitOrder::kGoToObject:
                target = static_cast<const CTargetOrder*>(order)->m_targetLink.Get();
                break;
            case CUnitOrder::kConstruct:
            case CUnitOrder::kProduce: {
                const CBuildOrder* b = static_cast<const CBuildOrder*>(order);
                v.item = b->m_template;
                v.repeat = b->m_repeat != 0;
                if (order->m_type == CUnitOrder::kConstruct) {
                    v.hasPoint = true;
                    v.x = order->m_destination[0];
                    v.y = order->m_destination[1];
                    v.z = order->m_destination[2];
                }
                break;
            }
            default:
                break;
        }
        // A target that has left play gives no point, so such an order shows no position.
        if (target && InPlay(target)) {
            v.hasPoint = true;
            v.x = target->m_position[0];
            v.y = target->m_position[1];
            v.z = target->m_position[2];
        }
        out.push_back(v);
    }
}

void CWorldQuery::BuildList(int32_t builderId, std::vector<SBuildItemView>& out) const {
    out.clear();
    const CTessarakObject* o = builderId >= 0 ? m_world.Scene().m_idTable.Find(builderId) : nullptr;
    if (!o || !o->IsUnit() || !InPlay(o)) return;
    const CUnit* u = static_cast<const CUnit*>(o);
    const CUnitTemplate* t = u->UnitTemplate();
    // Nothing for a unit without template or without the builder state.
    if (!t || !(u->m_unitState & CUnit::kU_Builder)) return;
    const CTessarakObject* work = u->m_buildTarget.Get();
    for (const CUnitTemplateBuildEntry* e = t->m_buildList; e; e = e->m_next) {
        SBuildItemView item;
        item.tmpl = e->m_template;
        if (!item.tmpl) continue;
        item.method = item.tmpl->m_buildMethod;
        // The method a builder uses for what it builds: its own.
        item.method = t->m_buildMethod;
        item.cost = item.tmpl->m_expense;
        item.singlePlayerOnly = item.tmpl->m_singlePlayerBuild != 0;
        item.restricted = m_world.Scene().m_buildRestrictionMode && !item.tmpl->m_noBuildRestriction;
        // Counts this builder's unfinished build orders of the item: a construct order adds a
        // site, a repeating produce order a repeat, any other produce order a queued one.
        if (u->m_orderList)
            for (const CUnitOrder* order = u->m_orderList->LastChild(); order; order = order->Prev()) {
                if (!(order->m_type & (CUnitOrder::kProduce | CUnitOrder::kConstruct))) continue;
                const CBuildOrder* b = static_cast<const CBuildOrder*>(order);
                if (b->m_template != item.tmpl || order->m_finished) continue;
                if (order->m_type == CUnitOrder::kConstruct)
                    ++item.sites;
                else if (b->m_repeat)
                    ++item.repeating;
                else
                    ++item.queued;
            }
        // In production whenever the current build target is of this template, whatever order
        // runs.
        if (work && work->m_template == item.tmpl) {
            item.inProduction = true;
            item.progress = BuiltFraction(work);
        }
        out.push_back(item);
    }
}

float CWorldQuery::FootprintOf(const CTessarakObjectTemplate* tmpl) const {
    const CUnitTemplate* t = UnitTemplateOf(tmpl);
    // The template records' rule: a positive footprint, else the collision radius; null gives 0.
    if (t && t->m_footprintRadius > 0.0f) return t->m_footprintRadius;
    return tmpl ? tmpl->m_collisionRadius : 0.0f;
}

int32_t CWorldQuery::MadeInGame(int32_t playerId, const CTessarakObjectTemplate* tmpl) const {
    const CPlayerList* players = m_world.Players();
    const CPlayer* p = players ? players->FindPlayerById(playerId) : nullptr;
    if (!p || !tmpl) return 0;
    // The player's own entry for the template gives its live count; no entry, an unknown player or
    // a null template give 0.
    for (const STemplatePlayerData* d : tmpl->m_playerData)
        if (d->m_player == p) return d->m_group.m_liveCount;
    return 0;
}

bool CWorldQuery::NearQueuedSite(float x, float z, float radius) const {
    for (const CUnit* u = m_world.Scene().m_units; u; u = u->m_unitNext) {
        if (!InPlay(u) || !u->m_orderList) continue;
        for (const CUnitOrder* order = u->m_orderList->LastChild(); order; order = order->Prev()) {
            if (!(order->m_type & CUnitOrder::kConstruct)) continue;
            // Circles overlap in the x-z plane when the squared distance is under the squared sum
            // of radii: radius 5 plus footprint 10 gives 15, so dx 9, dz 12 (distance 15) is not
            // near.
            const float reach = radius + FootprintOf(static_cast<const CBuildOrder*>(order)->m_template);
            const float dx = x - order->m_destination[0], dz = z - order->m_destination[2];
            if (dx * dx + dz * dz < reach * reach) return true;
        }
    }
    return false;
}

bool CWorldQuery::SiteBlocked(int32_t builderId, const CTessarakObjectTemplate* structure, float x,
                              float z) const {
    const CTessarakObject* o = builderId >= 0 ? m_world.Scene().m_idTable.Find(builderId) : nullptr;
    // Missing or released inputs count as blocked, as does ground where IsCellUnder120 holds.
    if (!structure || !o || !o->IsUnit() || o->IsReleased()) return true;
    const CUnit* builder = static_cast<const CUnit*>(o);
    const CWorldGrid& grid = m_world.Grid();
    if (grid.IsCellUnder120(x, z)) return true;
    // Made on first use and kept across calls; it must be refreshed for this builder's clearance
    // and place before SiteOffered reads it.
    if (!m_reach) m_reach = std::make_unique<CReachMap>();
    m_reach->Update(grid.m_pathGrid, builder->GridLeastClearance(), builder->m_position[0],
                    builder->m_position[2]);
    // The order's own test (its side's units that drive on the site do not
    // count: the order sends them off).
    if (!CBuildOrder::SiteOffered(grid, builder, structure, x, z, m_reach.get())) return true;
    // Nor where the building would wall in the side's units, or the exits of
    // its factories and depots.
    return WayOut_WallsIn(grid, m_world.Scene(), builder->m_owner, *structure, x, z);
}

bool CWorldQuery::Hidden(float x, float z) const {
    return m_world.Grid().IsCellUnder200(x, z);
}

bool CWorldQuery::Unseen(float x, float z) const {
    return m_world.Grid().IsCellUnder120(x, z);
}

void CWorldQuery::CellOf(float x, float z, int32_t* column, int32_t* row) const {
    int c = 0, r = 0;
    // column and row must be non-null; they receive the cell map's column and row of the point.
    m_world.Grid().m_cellMap.CellOf(x, z, c, r);
    *column = c;
    *row = r;
}

bool CWorldQuery::RadarCovers(float x, float z) const {
    return m_world.Scene().FindUnitCovering(x, z);
}

bool CWorldQuery::WatchingOnly() const {
    return m_world.Scene().Watching();
}

bool CWorldQuery::RevealAll() const {
    const CPlayerList* players = m_world.Players();
    return players && players->m_revealAll;
}

int32_t CWorldQuery::ControlType() const {
    return m_world.Scene().m_controlType;
}

bool CWorldQuery::MissionWon() const {
    return m_world.Scene().WinGame != 0;
}

bool CWorldQuery::MissionLost() const {
    return m_world.Scene().LooseGame != 0;
}

uint64_t CWorldQuery::MissionDeadline() const {
    const CMissionObjectives& objectives = m_world.Scene().Objectives();
    const int64_t now = static_cast<int64_t>(GameTime());
    int64_t earliest = 0;
    // Keeps the earliest timed deadline still after now, with 0 meaning none: now 100 and
    // deadlines 50, 300 and 200 give 200.
    for (int32_t i = 0; i < objectives.Used(); ++i) {
        const CObjective& o = *objectives.Records()[static_cast<size_t>(i)];
        const bool timed = o.m_kind == CObjective::kAliveAtTime || o.m_kind == CObjective::kTimeIs;
        if (timed && o.m_deadline > now && (earliest == 0 || o.m_deadline < earliest))
            earliest = o.m_deadline;
    }
    return static_cast<uint64_t>(earliest);
}

// ---- the view's services of the world door

void CWorld::PlayEventSound(int32_t playerId, int code) {
    // The race's announcer samples, by event code (CRace::kAnnouncerEvents).
    static const int kAnnouncerOf[] = {
        -1,
        -1,
        4 /* low power */,
        5 /* low resources */,
        0 /* base */,
        2 /* central */,
        -1,
        9 /* radar */,
        -1,
        10 /* construction */,
        11 /* unit */,
        3 /* harvester */,
        -1,
        6 /* mission completed */,
        7 /* mission failed */,
    };
    // Codes outside the table play nothing.
    if (code < 0 || code >= static_cast<int>(sizeof kAnnouncerOf / sizeof kAnnouncerOf[0])) return;
    const int index = kAnnouncerOf[code];
    CPlayer* player = m_players ? m_players->FindPlayerById(playerId) : nullptr;
    // A -1 entry, an unknown player or a player without race plays nothing.
    if (index < 0 || !player || !player->m_race) return;
    // Plays the race's announcer sample at the mapped index, passing the event code along.
    player->PlayEventSound(player->m_race->m_announcer[index], code);
}

void CWorld::SetRadarPainter(CCellMapPainter* painter) {
    CCellMap& cells = Grid().m_cellMap;
    // A new painter repaints the radar at once; null only detaches it.
    cells.m_painter = painter;
    if (painter) cells.PaintRadar();
}
