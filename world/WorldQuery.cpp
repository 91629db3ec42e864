/*
 * Answers read-only questions about a CWorld held by const reference: units, players, map bounds,
 * resource fields, free space, reachability, build sites, danger and the local player's selection.
 * Each answer walks the scene's linked lists (m_units, m_allObjects, m_unitTemplates) or the world
 * grid afresh. The answers are plain values, ids or template pointers. Most queries skip released
 * objects, and units must also be alive to count as in play. Where the same result is needed on
 * every machine, the result is sorted by id, or by distance and then id.
 */
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <strings.h>

#include <algorithm>
#include <cmath>

#include "core/Math.h"
#include "world/World.h"
#include "world/WorldQuery.h"
#include "world/objects/TessarakObject.h"
#include "world/orders/UnitOrder.h"
#include "world/players/Player.h"
#include "world/scene/GameScene.h"
#include "world/space/PathGrid.h"
#include "world/space/ReachMap.h"
#include "world/space/WorldGrid.h"
#include "world/templates/UnitTemplate.h"
#include "world/units/Unit.h"

namespace {

// -1 stands for no object. A null reference and a released one read alike, so a view never names
// the id of an object that is gone.
int32_t IdOf(const CTessarakObject* o) {
    return o && !o->IsReleased() ? o->m_objectId : -1;
}

// spent is the spend rate times the clock's tick step; for example, a rate of 2.0 with a step of
// 0.5 gives 1.0. storage reports the larger of the current and last storage. local is not set
// here; Player fills it in.
SPlayerView PlayerViewOf(const CPlayer* p, float tickStep) {
    SPlayerView v;
    v.id = p->m_id;
    v.ownerId = p->m_ownerId;
    v.neutral = p->IsNeutral();
    v.computer = p->m_computer != 0;
    v.outOfGame = p->m_outOfGame != 0;
    v.watching = p->m_race && p->m_race->m_watching;
    v.resources = p->m_resources;
    v.storage = p->m_storageLast > p->m_storage ? p->m_storageLast : p->m_storage;
    v.energyProduced = p->m_energyProduced;
    v.energyConsumed = p->m_energyConsumed;
    v.energyRatio = p->m_energyRatio;
    v.energyHelp = p->m_energyHelp;
    v.spent = p->m_spendRate * tickStep;
    v.gainRate = p->m_gainRate;
    v.spendRate = p->m_spendRate;
    for (int i = 0; i < 3; ++i) v.colour[i] = p->m_colour[i];
    v.startUnit = p->m_race ? p->m_race->m_startUnit : nullptr;
    return v;
}

// tmpl stays null unless the template has the unit class bit. harvester and cost depend on it, so
// a unit with any other template reports neither, while maxPower reads m_template directly. orders
// is the order list's child count, or 0 without a list. Each referenced object goes through IdOf,
// so a released one reads as -1.
SUnitView ViewOf(const CUnit* u) {
    SUnitView v;
    v.id = u->m_objectId;
    v.ownerId = u->m_owner ? u->m_owner->m_id : -1;
    const CUnitTemplate* t = u->UnitTemplate();
    v.tmpl = t && (t->m_classMask & kClassUnit) ? t : nullptr;
    v.x = u->m_position[0];
    v.z = u->m_position[2];
    v.power = u->m_power;
    v.complete = u->IsComplete();
    v.mobile = (u->m_unitState & CUnit::kU_Mobile) != 0;
    v.armed = (u->m_unitState & CUnit::kU_Armed) != 0;
    v.builder = (u->m_unitState & CUnit::kU_Builder) != 0;
    v.harvester = v.tmpl && v.tmpl->m_maxResourcesHeld > 0.0f;
    v.on = (u->m_mode & 0x80) != 0;
    v.towing = (u->m_unitState & CUnit::kU_Tow) != 0;
    v.waitSignal = u->m_waitSignal;
    v.orders = u->m_orderList ? static_cast<uint32_t>(u->m_orderList->ChildCount()) : 0;
    v.radius = u->m_objectRadius;
    v.maxPower = u->m_template ? u->m_template->m_power : 0.0f;
    v.cost = v.tmpl ? v.tmpl->m_expense : 0.0f;
    v.running = u->m_runningOrder ? u->m_runningOrder->m_type : 0;
    v.building = IdOf(u->m_buildTarget.Get());
    v.lastAttacker = IdOf(u->m_lastAttacker.Get());
    v.scanned = IdOf(u->m_threat.Get());
    v.scripted = u->m_scriptControl != 0;
    v.valueLost = u->m_valueLost;
    v.valueDestroyed = u->m_valueDestroyed;
    return v;
}

// In play means alive and not released. UnitsOf, AllUnits, Unit, FindBuildSite and Danger all
// filter with it.
bool InPlay(const CUnit* u) {
    return u->IsAlive() && !u->IsReleased();
}

}  // namespace

CWorldQuery::CWorldQuery(const CWorld& world) : m_world(world) {}

CWorldQuery::~CWorldQuery() = default;

// Matches by the owner's player id, so units without an owner never appear. The result follows the
// scene's unit list order.
std::vector<SUnitView> CWorldQuery::UnitsOf(int32_t playerId) const {
    std::vector<SUnitView> units;
    for (const CUnit* u = m_world.Scene().m_units; u; u = u->m_unitNext)
        if (InPlay(u) && u->m_owner && u->m_owner->m_id == playerId) units.push_back(ViewOf(u));
    return units;
}

std::vector<SUnitView> CWorldQuery::AllUnits() const {
    std::vector<SUnitView> units;
    for (const CUnit* u = m_world.Scene().m_units; u; u = u->m_unitNext)
        if (InPlay(u)) units.push_back(ViewOf(u));
    return units;
}

// Empty while the world has no player list. Every view uses the clock's current tick step.
std::vector<SPlayerView> CWorldQuery::Players() const {
    std::vector<SPlayerView> list;
    if (const CPlayerList* players = m_world.Players())
        for (const CPlayer* p : players->m_players)
            list.push_back(PlayerViewOf(p, m_world.Clock().TickStep()));
    return list;
}

// A null out still reports existence. local is set only here, by comparing with the list's local
// pointer.
bool CWorldQuery::Player(int32_t playerId, SPlayerView* out) const {
    const CPlayerList* players = m_world.Players();
    const CPlayer* p = players ? players->FindPlayerById(playerId) : nullptr;
    if (!p) return false;
    if (out) {
        *out = PlayerViewOf(p, m_world.Clock().TickStep());
        out->local = p == players->m_local;
    }
    return true;
}

// A neutral b counts as allied whatever a's alliances are, but a neutral a gets no such rule, so
// Allied(a, b) and Allied(b, a) can differ. Either id missing gives false.
bool CWorldQuery::Allied(int32_t a, int32_t b) const {
    const CPlayerList* players = m_world.Players();
    const CPlayer* pa = players ? players->FindPlayerById(a) : nullptr;
    const CPlayer* pb = players ? players->FindPlayerById(b) : nullptr;
    return pa && pb && (pa->IsAlliedWith(pb) || pb->IsNeutral());
}

uint64_t CWorldQuery::GameTime() const {
    return CWorld::TickGameTime(m_world.Scene().m_frameCounter);
}

// All four outputs must be non-null; they receive the grid's stored bounds as they are.
void CWorldQuery::MapRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const {
    const CWorldGrid& grid = m_world.Grid();
    *left = grid.m_x1;
    *top = grid.m_y1;
    *right = grid.m_x2;
    *bottom = grid.m_y2;
}

// Sorted by id so the list is the same on every machine whatever the object list's order. Objects
// with no resource type or a negative id are skipped.
std::vector<int32_t> CWorldQuery::ResourceFields() const {
    std::vector<int32_t> ids;
    for (const CTessarakObject* o = m_world.Scene().m_allObjects; o; o = o->m_allNext)
        if (o->m_resourceType > 0 && o->m_objectId >= 0 && !o->IsReleased()) ids.push_back(o->m_objectId);
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool CWorldQuery::IsAreaFree(float radius, float x, float z) const {
    // Every cell an object covering the disc could be linked into: the
    // largest structures reach kReach beyond their cell.
    constexpr float kReach = 8.0f;
    const CWorldGridLayer& layer = m_world.Grid().m_layer[0];
    // n is the search radius in cells. For example, a radius of 4 with cells of size 8 gives
    // int(12 / 8) + 1 = 2. The spot counts as taken when any grid object's own radius reaches into
    // the disc, so true means no object overlaps it.
    const int n = static_cast<int>((radius + kReach) / layer.CellSize()) + 1;
    return !layer.FindNearest(x, z, n, radius + 2.0f * kReach, [&](const CGridObject& o) {
        const float reach = radius + o.GridRadius();
        return DistanceSquared2D(x, z, o.GridX(), o.GridZ()) < reach * reach;
    });
}

bool CWorldQuery::IsFreeOfEnemyUnits(int32_t playerId, float radius, float x, float z) const {
    const CPlayerList* players = m_world.Players();
    const CPlayer* p = players ? players->FindPlayerById(playerId) : nullptr;
    // An unknown player id hands null to the layer, which decides what counts as an enemy without
    // a player.
    return m_world.Grid().m_layer[0].IsFreeOfEnemyUnits(p, radius, x, z);
}

bool CWorldQuery::Reachable(float fromX, float fromZ, float toX, float toZ, float reach) const {
    const CPathGrid& cells = m_world.Grid().m_pathGrid;
    // A grid without cells reaches nothing. The target cell is taken as given, while the start is
    // clamped, so a start off the map begins at the nearest edge cell.
    if (cells.CellCount() <= 0) return false;
    int gx, gz, sx, sz;
    cells.CellOf(toX, toZ, gx, gz);
    cells.ClampedCellOf(fromX, fromZ, sx, sz);
    // r widens the goal into a square of cells around the target. For example, a reach of 1.5 at 2
    // cells per unit gives 3 + 1 = 4.
    const int r = static_cast<int>(reach * static_cast<float>(CPathGrid::kCellsPerUnit)) + 1;
    // A breadth-first walk over free cells from the start; the cells of the
    // start's own footprint are walked too until the walk leaves them.
    std::vector<uint8_t> seen(static_cast<size_t>(cells.CellCount()), 0);
    std::vector<int> queue;
    queue.push_back(cells.Index(sx, sz));
    seen[static_cast<size_t>(queue.back())] = 1;
    bool inFootprint = !cells.IsFree(sx, sz);
    for (size_t head = 0; head < queue.size(); ++head) {
        // The queue is a FIFO read by index, which gives breadth-first order. Indices are stored
        // row by row, so the width splits an index back into column and row.
        const int cx = queue[head] % cells.Width(), cz = queue[head] / cells.Width();
        // Success needs a free cell within r of the target on both axes, so an occupied start cell
        // inside the square does not count as reaching it.
        if (std::abs(cx - gx) <= r && std::abs(cz - gz) <= r && cells.IsFree(cx, cz)) return true;
        const bool here = cells.IsFree(cx, cz);
        static const int kSteps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& s : kSteps) {
            const int nx = cx + s[0], nz = cz + s[1];
            if (!cells.Contains(nx, nz)) continue;
            const size_t i = static_cast<size_t>(cells.Index(nx, nz));
            if (seen[i]) continue;
            // Occupied cells are walked only from occupied cells of the
            // start's footprint (the way out of it).
            if (!cells.IsFree(nx, nz) && !(inFootprint && !here)) continue;
            seen[i] = 1;
            queue.push_back(static_cast<int>(i));
        }
    }
    return false;
}

bool CWorldQuery::Unit(int32_t id, SUnitView* out) const {
    // Negative ids are not looked up. The object must be a unit and in play, so a dead unit reads
    // as missing.
    const CTessarakObject* o = id >= 0 ? m_world.Scene().m_idTable.Find(id) : nullptr;
    if (!o || !o->IsUnit() || !InPlay(static_cast<const CUnit*>(o))) return false;
    if (out) *out = ViewOf(static_cast<const CUnit*>(o));
    return true;
}

bool CWorldQuery::Position(int32_t id, float* x, float* z) const {
    // Any unreleased object reports a position, unit or not, including a dead unit not yet
    // released. x and z must be non-null.
    const CTessarakObject* o = id >= 0 ? m_world.Scene().m_idTable.Find(id) : nullptr;
    if (!o || o->IsReleased()) return false;
    *x = o->m_position[0];
    *z = o->m_position[2];
    return true;
}

std::vector<const CUnitTemplate*> CWorldQuery::UnitTemplates() const {
    std::vector<const CUnitTemplate*> list;
    // Keeps only templates with the unit class bit, in the scene's template order.
    // FindUnitTemplate and FindBuildSite search this list.
    for (const CUnitTemplate* t = m_world.Scene().m_unitTemplates; t; t = t->m_unitNext)
        if (t->m_classMask & kClassUnit) list.push_back(t);
    return list;
}

// Compares names without regard to case; the first match in list order wins.
const CUnitTemplate* CWorldQuery::FindUnitTemplate(const char* name) const {
    if (!name) return nullptr;
    for (const CUnitTemplate* t : UnitTemplates())
        if (strcasecmp(t->m_name.GetText(), name) == 0) return t;
    return nullptr;
}

std::vector<int32_t> CWorldQuery::ResourceFieldsNear(float x, float z, float radius) const {
    std::vector<std::pair<float, int32_t>> found;
    // Distances are compared squared, so a field exactly at radius is included.
    const float reach = radius * radius;
    for (const CTessarakObject* o = m_world.Scene().m_allObjects; o; o = o->m_allNext) {
        if (o->m_resourceType <= 0 || o->m_objectId < 0 || o->IsReleased()) continue;
        const float d = DistanceSquared2D(x, z, o->m_position[0], o->m_position[2]);
        if (d <= reach) found.push_back({d, o->m_objectId});
    }
    // Nearest first; of equal distances the lower id (the same on every machine).
    std::sort(found.begin(), found.end());
    std::vector<int32_t> ids;
    for (const auto& f : found) ids.push_back(f.second);
    return ids;
}

bool CWorldQuery::FindBuildSite(const CUnitTemplate* structure, float x, float z, float reach, float* outX,
                                float* outZ) const {
    if (!structure) return false;
    // The footprint radius is used when there is one; otherwise the collision radius is used.
    const float radius =
        structure->m_footprintRadius > 0.0f ? structure->m_footprintRadius : structure->m_collisionRadius;
    // A site keeps a lane as wide as the widest ground unit free between the
    // building's footprint and every other structure's: one put up touching another would
    // close the space in between, and a factory's exit (at its footprint's
    // edge) with it, so that what the factory makes stands walled in.
    int widest = 0;
    // Only ground units that move widen the lane. For example, a widest half-size of 2 cells gives
    // a lane of 5/3 unit.
    for (const CUnitTemplate* t : UnitTemplates())
        if (t->m_speed > 0.0f && !t->m_flying) widest = std::max<int>(widest, t->m_footprintHalfSize);
    const float lane = float(2 * widest + 1) / 3.0f;  // path cells are thirds of a unit
    const CWorldGridLayer& layer = m_world.Grid().m_layer[0];
    // Whole-unit steps outward from the point, nearest first.
    const int k = std::max(0, int(reach));
    std::vector<std::pair<int, int>> steps;
    for (int dz = -k; dz <= k; ++dz)
        for (int dx = -k; dx <= k; ++dx)
            if (float(dx * dx + dz * dz) <= reach * reach) steps.push_back({dx, dz});
    // Sorting by squared distance while keeping the scan order among ties makes the chosen site
    // the same on every machine.
    std::stable_sort(
        steps.begin(), steps.end(), [](const std::pair<int, int>& a, const std::pair<int, int>& b) {
            return a.first * a.first + a.second * a.second < b.first * b.first + b.second * b.second;
        });
    for (const auto& step : steps) {
        const float cx = x + float(step.first), cz = z + float(step.second);
        float fx = cx, fz = cz;  // the spot itself: inside the map, nothing on it
        // Only success matters here: the site returned is the candidate cx, cz, not the spot fx,
        // fz the layer writes.
        if (!layer.FindFreeSpot(radius, cx, cz, fx, fz, 0.0f)) continue;
        bool clear = true;
        for (const CUnit* u = m_world.Scene().m_units; u && clear; u = u->m_unitNext) {
            // Only units that are not mobile are kept apart, and the gap is measured as the larger
            // of the x and z distances. For example, half-sizes 3 and 3 with a lane of 1 give keep
            // = 3, so a structure 2.5 away on x and 4 away on z leaves the site clear. The loop
            // stops at the first structure that is too close.
            if (!InPlay(u) || (u->m_unitState & CUnit::kU_Mobile)) continue;
            // The footprints are squares of cells on the way grid.
            const float keep = float(structure->m_footprintHalfSize + u->m_footprintHalfSize) / 3.0f + lane;
            clear = std::max(std::fabs(cx - u->m_position[0]), std::fabs(cz - u->m_position[2])) >= keep;
        }
        if (clear) {
            *outX = cx;
            *outZ = cz;
            return true;
        }
    }
    return false;
}

// Adds up the power of complete, armed units in play within radius, skipping the player's own
// units and its allies'. With an unknown player id, player is null and only ownerless units are
// skipped.
float CWorldQuery::Danger(int32_t playerId, float x, float z, float radius) const {
    const CPlayerList* players = m_world.Players();
    const CPlayer* player = players ? players->FindPlayerById(playerId) : nullptr;
    const float reach = radius * radius;
    float danger = 0.0f;
    for (const CUnit* u = m_world.Scene().m_units; u; u = u->m_unitNext) {
        if (!InPlay(u) || !u->IsComplete() || !(u->m_unitState & CUnit::kU_Armed)) continue;
        if (u->m_owner == player || (player && player->IsAlliedWith(u->m_owner))) continue;
        if (DistanceSquared2D(x, z, u->m_position[0], u->m_position[2]) <= reach) danger += u->m_power;
    }
    return danger;
}

// ---- the local player's view

std::vector<int32_t> CWorldQuery::SelectedUnits(const std::vector<int32_t>& selection) const {
    // The ids come in scene unit order, not selection order; CGameScene::Holds decides membership.
    std::vector<int32_t> ids;
    for (const CUnit* u = m_world.Scene().m_units; u; u = u->m_unitNext)
        if (CGameScene::Holds(selection, u->m_objectId) && !u->IsReleased()) ids.push_back(u->m_objectId);
    return ids;
}

std::vector<int32_t> CWorldQuery::SelectedObjects(const std::vector<int32_t>& selection) const {
    // Stricter than SelectedUnits: objects flagged kFrameQueued and objects with negative ids are
    // also left out.
    std::vector<int32_t> ids;
    for (const CTessarakObject* o = m_world.Scene().m_allObjects; o; o = o->m_allNext)
        if (CGameScene::Holds(selection, o->m_objectId) && !o->IsReleased() &&
            !(o->m_flagsA & kFrameQueued) && o->m_objectId >= 0)
            ids.push_back(o->m_objectId);
    return ids;
}

uint32_t CWorldQuery::SceneGeneration() const {
    return m_world.Scene().m_clearCount;
}

int32_t CWorldQuery::ObjectAt(float x, float z) const {
    // Gives the grid id of the object the layer finds at the point, or -1. No release check is
    // made here.
    const CGridObject* o = m_world.Grid().m_layer[0].QueryAt(x, z);
    return o ? o->GridId() : -1;
}

bool CWorldQuery::ScriptPoint(int32_t point, float* x, float* z) const {
    return m_world.Scene().ScriptPoint(point, x, z);
}

int32_t CWorldQuery::LocalStartUnit() const {
    const CGameScene& scene = m_world.Scene();
    const CPlayer* local = scene.LocalPlayer();
    // -1 when there is no local player, race or start template. Otherwise the answer is the first
    // unreleased unit in scene order that the local player owns with the race's start template.
    const CTessarakObjectTemplate* start = local && local->m_race ? local->m_race->m_startUnit : nullptr;
    if (!start) return -1;
    for (const CUnit* u = scene.m_units; u; u = u->m_unitNext)
        if (u->m_owner == local && u->m_template == start && !u->IsReleased()) return u->m_objectId;
    return -1;
}

std::vector<int32_t> CWorldQuery::LocalUnitsWaitingFor(int32_t signal) const {
    std::vector<int32_t> ids;
    const CGameScene& scene = m_world.Scene();
    const CPlayer* local = scene.LocalPlayer();
    // Signals of zero or below never match. The ids come in scene order, and without a local
    // player the list is empty.
    for (const CUnit* u = scene.m_units; u; u = u->m_unitNext)
        if (local && u->m_owner == local && signal > 0 && u->m_waitSignal == static_cast<uint32_t>(signal) &&
            !u->IsReleased())
            ids.push_back(u->m_objectId);
    return ids;
}
