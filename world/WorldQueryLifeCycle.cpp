/*
 * Reads the world's player list, scene and grid and copies what it finds into plain records and
 * values for the computer players and the game flow. Unit template records turn the template's
 * integer flags into bools and keep only build entries and depots that are unit templates. Player
 * and race lookups return false, -1 or an empty list when there is no player list or the id is
 * unknown, so callers may ask before a game is set up.
 */
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
//
// The computer players' and the game's life cycle's reads of the world
// (world/WorldQuery.h): template and race records, the players' ids, the
// map's start view, the statistics read-outs.
#include "world/World.h"
#include "world/WorldQuery.h"
#include "world/objects/ObjectIdTable.h"
#include "world/objects/TessarakObject.h"
#include "world/orders/UnitOrder.h"
#include "world/players/Player.h"
#include "world/scene/GameScene.h"
#include "world/space/WorldGrid.h"
#include "world/templates/UnitTemplate.h"
#include "world/units/Unit.h"

// Lets UnitTemplateRecord copy m_buildMethod with no translation; the build stops here if the two
// sets of build-method values ever differ.
static_assert(int32_t(CWorldQuery::SUnitTemplate::kBuildInternal) == int32_t(CUnitTemplate::kBuildInternal) &&
                  int32_t(CWorldQuery::SUnitTemplate::kBuildExternal) ==
                      int32_t(CUnitTemplate::kBuildExternal),
              "the build methods are the templates'");

namespace {
// Only a template whose class mask has the unit bit counts, and null never does; every static_cast
// to CUnitTemplate below relies on this test.
bool IsUnitTemplate(const CTessarakObjectTemplate* t) {
    return t && (t->m_classMask & kClassUnit);
}
}  // namespace

// False for null or a non-unit template; out may be null to test the kind alone.
bool CWorldQuery::UnitTemplate(const CTessarakObjectTemplate* tmpl, SUnitTemplate* out) const {
    if (!IsUnitTemplate(tmpl)) return false;
    if (out) *out = UnitTemplateRecord(static_cast<const CUnitTemplate*>(tmpl));
    return true;
}

// A null template yields a default-constructed record; product is the same template with const
// removed.
CWorldQuery::SUnitTemplate CWorldQuery::UnitTemplateRecord(const CUnitTemplate* t) const {
    SUnitTemplate r;
    if (!t) return r;
    r.tmpl = t;
    r.product = const_cast<CUnitTemplate*>(t);
    r.name = t->m_name.GetText();
    r.raceName = t->m_race ? t->m_race->m_name.GetText() : "";
    r.speed = t->m_speed;
    r.expense = t->m_expense;
    r.givesEnergy = t->m_givesEnergy;
    r.givesResources = t->m_givesResources;
    // A positive footprint radius wins, else the collision radius: a footprint of 0 with a
    // collision radius of 12 gives 12.
    r.footprint = t->m_footprintRadius > 0.0f ? t->m_footprintRadius : t->m_collisionRadius;
    r.warpMaxRange = t->m_warpMaxRange;
    r.damageRadius = t->m_damageRadius;
    r.maxResourcesHeld = t->m_maxResourcesHeld;
    r.harvestType = t->m_harvestType;
    r.weaponCount = t->m_weaponCount;
    r.buildMethod = t->m_buildMethod;
    r.hasSpot = t->m_hasSpot != 0;
    r.canTow = t->m_canTow != 0;
    r.noAttackScan = t->m_noAttackScan != 0;
    r.canBuild = t->m_canBuild != 0;
    r.hasRadar = t->m_hasRadar != 0;
    r.antiWarp = t->m_antiWarp != 0;
    r.warpNuke = t->m_warpNuke != 0;
    r.canWarp = t->m_canWarp != 0;
    r.friendly = t->m_friendly != 0;
    r.singlePlayerBuild = t->m_singlePlayerBuild != 0;
    const CTessarakObjectTemplate* h = t->m_harvestDepot;
    // The depot becomes the harvester only when it is a unit template with a harvest type above 0;
    // otherwise harvester keeps its default.
    if (IsUnitTemplate(h) && static_cast<const CUnitTemplate*>(h)->m_harvestType > 0)
        r.harvester = static_cast<const CUnitTemplate*>(h);
    // Keeps the build list's order and skips entries whose template is null or not a unit's.
    for (const CUnitTemplateBuildEntry* e = t->m_buildList; e; e = e->m_next)
        if (IsUnitTemplate(e->m_template)) r.builds.push_back(e->m_template);
    return r;
}

// Either bit marks a build order, so an order type is tested against this mask with &.
uint32_t CWorldQuery::BuildOrderBits() {
    return CUnitOrder::kProduce | CUnitOrder::kConstruct;
}

uint32_t CWorldQuery::ConstructOrderBit() {
    return CUnitOrder::kConstruct;
}

namespace {
// race must be non-null; isDefault compares it with the list's default race by pointer.
CWorldQuery::SRace RaceView(const CRace* race, const CPlayerList& list) {
    CWorldQuery::SRace v;
    v.race = race;
    v.name = race->m_name.GetText();
    v.hidden = race->m_hidden != 0;
    v.watching = race->m_watching != 0;
    v.isDefault = race == list.m_defaultRace;
    v.startUnit = race->m_startUnit;
    return v;
}
}  // namespace

// Empty without a player list; otherwise one view per race, in the list's order.
std::vector<CWorldQuery::SRace> CWorldQuery::Races() const {
    std::vector<SRace> races;
    if (const CPlayerList* list = m_world.Players())
        for (const CRace* r : list->m_races) races.push_back(RaceView(r, *list));
    return races;
}

// False with no player list, no player of the id or a player without race.
bool CWorldQuery::RaceOf(int32_t playerId, SRace* out) const {
    const CPlayerList* list = m_world.Players();
    const CPlayer* p = list ? list->FindPlayerById(playerId) : nullptr;
    if (!p || !p->m_race) return false;
    if (out) *out = RaceView(p->m_race, *list);
    return true;
}

bool CWorldQuery::PlayedHere(int32_t playerId) const {
    const CPlayerList* list = m_world.Players();
    const CPlayer* p = list ? list->FindPlayerById(playerId) : nullptr;
    return p && p->m_computerHere;
}

// -1 when there is no player list or no player with that owner id.
int32_t CWorldQuery::PlayerIdOfOwner(int32_t ownerId) const {
    const CPlayerList* list = m_world.Players();
    const CPlayer* p = list ? list->FindPlayerByOwnerId(ownerId) : nullptr;
    return p ? p->m_id : -1;
}

// Writes each local-owned unit's x and z in list order and stops at the first of the race's start
// template, so without one the last owned unit wins: units A, start unit B, C give B. With none
// owned, x and z stay untouched and false returns.
bool CWorldQuery::LocalStartView(float* x, float* z) const {
    const CGameScene& scene = m_world.Scene();
    const CPlayer* local = scene.LocalPlayer();
    if (!local) return false;
    const CTessarakObjectTemplate* start = local->m_race ? local->m_race->m_startUnit : nullptr;
    bool found = false;
    for (const CUnit* u = scene.m_units; u; u = u->m_unitNext) {
        if (u->m_owner != local) continue;
        *x = u->m_position[0];
        *z = u->m_position[2];
        found = true;
        if (u->m_template == start) break;
    }
    return found;
}

bool CWorldQuery::DevMapMode() const {
    return m_world.Scene().m_DevmapMode != 0;
}

int32_t CWorldQuery::GameType() const {
    return m_world.Scene().Objectives().GameType();
}

// At most max entries in the active list's order; max 0 gives an empty list.
std::vector<CWorldQuery::SNamedObject> CWorldQuery::ActiveObjects(size_t max) const {
    std::vector<SNamedObject> list;
    for (const CTessarakObject* o = m_world.Scene().m_activeObjects; o && list.size() < max;
         o = o->m_sceneActiveNext)
        list.push_back({o->m_objectId, o->m_template ? o->m_template->m_name.GetText() : ""});
    return list;
}

// An id the table no longer finds is still listed, with an empty name.
std::vector<CWorldQuery::SNamedObject> CWorldQuery::PathRequesters(size_t max) const {
    std::vector<SNamedObject> list;
    const CGameScene& scene = m_world.Scene();
    for (int32_t id : m_world.Grid().Requesters()) {
        if (list.size() >= max) break;
        const CTessarakObject* o = scene.m_idTable.Find(id);
        list.push_back({id, o && o->m_template ? o->m_template->m_name.GetText() : ""});
    }
    return list;
}
