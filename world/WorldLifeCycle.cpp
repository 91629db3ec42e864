#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
//
// The game's life cycle at the world's door (world/World.h): the unit file,
// the map's load and start, the mission's end, and what a drawn frame shows.
#include <algorithm>
#include <vector>

#include "core/Math.h"
#include "e3d/Frame.h"
#include "world/World.h"
#include "world/editing/MapEditor.h"
#include "world/objects/ObjectIdTable.h"
#include "world/objects/TessarakObject.h"
#include "world/players/Player.h"
#include "world/players/StartPlaces.h"
#include "world/scene/GameScene.h"
#include "world/sight/CellMap.h"
#include "world/sight/ExplosionManager.h"
#include "world/space/GridMember.h"
#include "world/space/WorldGrid.h"
#include "world/templates/Project.h"
#include "world/templates/UnitTemplate.h"
#include "world/units/Unit.h"

CProjectList* CWorld::MakeProjects(CE3DScreen* screen) {
    CProjectList* projects = new CProjectList(screen, m_scene);
    SetProjects(projects);
    return projects;
}

void CWorld::DeleteProjects(CProjectList* projects) {
    delete projects;
}

bool CWorld::LoadUnitFile(const char* defaultPath) {
    CStrBuf name;
    if (!m_scene->m_unitSource.IsEmpty() && !m_scene->m_unitSource.EqualsNoCase("local"))
        name = m_scene->m_unitSource;
    else
        name.Assign(defaultPath);
    if (m_scene->LoadUnits(name.GetText())) return true;
    m_scene->m_unitSource.Clear();
    return false;
}

void CWorld::DeriveTemplateSizes() {
    m_scene->DeriveTemplateSizes();
}

void CWorld::StartNewMap() {
    m_startUnitsDue.clear();
    m_scene->Clear();
    // Every machine numbers the new map's objects from the start: one that
    // played a game before must not go on from its old count.
    m_scene->m_idTable.SetCounter(0);
}

bool CWorld::ResetMap(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const bool ok = m_grid->SetMapRect(left, top, right, bottom);
    m_grid->Reset();
    return ok;
}

void CWorld::RestartExplosions() {
    m_explosions->Restart();
}

int32_t CWorld::NewObjectId() {
    return m_scene->m_idTable.NewId();
}

CTessarakObjectTemplate* CWorld::FindTemplate(const char* name) const {
    return m_scene->FindTemplate(name);
}

CTessarakObjectTemplate* CWorld::FindTemplateById(uint16_t projectId, int32_t templateId) const {
    return m_scene->FindTemplateById(projectId, templateId);
}

CTessarakObject* CWorld::CreateMapObject(const CTessarakObjectTemplate* tmpl, float x, float z) {
    if (!tmpl) return nullptr;
    const int32_t id = NewObjectId();
    CTessarakObjectTemplate* t = m_scene->FindTemplateById(tmpl->m_projectId, int32_t(tmpl->m_nodeId));
    return t ? CreateUnitInFrame(t, x, z, nullptr, m_scene->NeutralPlayer(), id) : nullptr;
}

int CWorld::EncodeCreateUnit(const CTessarakObjectTemplate* tmpl, float x, float y, float z,
                             float headingIncrement, float scaleIncrement, int32_t mapId, int32_t layer,
                             int32_t ownerId, const float* spot, uint8_t out[50]) const {
    CGameScene::SPlacement p;
    p.x = x;
    p.y = y;
    p.z = z;
    p.headingIncrement = headingIncrement;
    p.scaleIncrement = scaleIncrement;
    p.mapId = mapId;
    p.layer = layer;
    p.ownerId = ownerId;
    p.spot = spot;
    return CreateUnit_Encode(*m_scene, tmpl, p, out);
}

namespace {
// The start template of a player's race (null when the race names none).
CTessarakObjectTemplate* StartTemplateOf(const CPlayer* player) {
    return player && player->m_race ? player->m_race->m_startUnit : nullptr;
}
}  // namespace

std::vector<CWorld::SStartUnit> CWorld::PlanStartUnits() {
    std::vector<SStartUnit> plan;
    if (!m_players) return plan;
    CPlayer* placeholder = m_players->m_neutral;
    std::vector<float> placedX, placedZ;
    std::vector<CPlayer*> extra;
    std::vector<SStartSite> starts;
    size_t next = 0;
    for (CPlayer* p : m_players->m_players) {
        if (p == placeholder || (p->m_race && p->m_race->m_watching)) continue;
        if (next < m_scene->m_startX.size()) {
            float x = m_scene->m_startX[next], z = m_scene->m_startZ[next];
            ++next;
            placedX.push_back(x);
            placedZ.push_back(z);
            starts.push_back({p, x, z, StartPlaces_Reach(StartTemplateOf(p))});
            plan.push_back({StartTemplateOf(p), x, z, p->m_ownerId});
        } else {
            extra.push_back(p);
        }
    }
    // Players beyond the map's start positions: the free place farthest from
    // every start position taken so far, on a lattice over the map.
    if (!extra.empty()) {
        CWorldGrid* grid = m_grid;
        float gl = (float)grid->m_x1, gr = (float)grid->m_x2, gt = (float)grid->m_y1, gb = (float)grid->m_y2;
        float diagonal = Distance2D(0.0f, 0.0f, gr - gl, gt - gb);
        for (CPlayer* p : extra) {
            CTessarakObjectTemplate* start = StartTemplateOf(p);
            float radius = start ? start->m_collisionRadius : 1.0f;
            float step = 2.0f * radius > 0.5f ? 2.0f * radius : 0.5f;
            float bestX = 0.0f, bestZ = 0.0f, bestScore = -1.0f;
            for (float x = gl + 5.0f; x < gr - 5.0f; x += step)
                for (float z = gb + 5.0f; z < gt - 5.0f; z += step) {
                    if (!grid->m_layer[0].QueryAround(2.0f * radius, x, z)) continue;
                    float score = 100000000.0f;
                    for (size_t i = 0; i < placedX.size(); ++i) {
                        float d = Distance2D(x, z, placedX[i], placedZ[i]) / diagonal;
                        if (d > 0.00001f) d *= d;
                        if (d < score) score = d;
                    }
                    if (score > bestScore) {
                        bestScore = score;
                        bestX = x;
                        bestZ = z;
                    }
                }
            placedX.push_back(bestX);
            placedZ.push_back(bestZ);
            m_scene->m_startX.push_back(bestX);
            m_scene->m_startZ.push_back(bestZ);
            starts.push_back({p, bestX, bestZ, radius});
            plan.push_back({start, bestX, bestZ, p->m_ownerId});
        }
    }
    // The races' further start units by their players' start units.
    for (const SStartUnitPlace& u : StartPlaces_Further(*m_scene, *m_grid, starts))
        plan.push_back({u.tmpl, u.x, u.z, u.player->m_ownerId});
    m_startUnitsDue = plan;
    return plan;
}

void CWorld::StartLocalHarvesters() {
    CPlayer* local = m_scene->LocalPlayer();
    for (CUnit* u = local ? m_scene->m_units : nullptr; u; u = u->m_unitNext) {
        const CUnitTemplate* t = u->UnitTemplate();
        if (u->m_owner != local || !t || !(t->m_classMask & kClassUnit) || !t->m_harvestType ||
            !(t->m_maxResourcesHeld > 0.0f))
            continue;
        CGridMember* field = nullptr;
        float nearest = 0.0f;
        for (CGridMember* m = m_scene->m_gridMembers; m; m = m->m_gridNext) {
            const float d =
                Distance2D(u->m_position[0], u->m_position[2], m->m_position[0], m->m_position[2]);
            if (m->m_resourceType > 0 && m->m_resourceAmount > 0.0f && (!field || d < nearest)) {
                field = m;
                nearest = d;
            }
        }
        if (field) m_commands.Harvest({u->m_objectId}, field->m_objectId, 0);
    }
}

void CWorld::SetObjectivesMode(int32_t gameType, bool editor) {
    m_scene->Objectives().SetGameType(gameType);
    m_scene->Objectives().SetEditorMode(editor);
}

float CWorld::CountMissionEndTime(float step) {
    return m_scene->CountEndTime(step);
}

bool CWorld::MissionFinished() const {
    return m_scene->Finished();
}

void CWorld::SetMissionFinished(bool finished) {
    m_scene->SetFinished(finished);
}

void CWorld::SetMissionLost() {
    m_scene->LooseGame = 1;
}

void CWorld::WatchTheOthers() {
    m_scene->Watch();
    m_grid->m_cellMap.Reset();
}

bool CWorld::HighlightMapIds(int32_t first, int32_t last, std::vector<int32_t>* selection) const {
    bool reached = false;
    selection->clear();
    for (CTessarakObject* o = m_scene->m_allObjects; o; o = o->m_allNext) {
        if (o->Dying()) continue;
        if (o->m_mapId > first && o->m_objectId >= 0) selection->push_back(o->m_objectId);
        reached = reached || o->m_mapId >= last;
    }
    std::sort(selection->begin(), selection->end());
    return reached;
}

bool CWorld::SetPlayerRace(int32_t playerId, const CRace* race) {
    CPlayer* p = m_players ? m_players->FindPlayerById(playerId) : nullptr;
    if (!p || !race) return false;
    p->m_race = const_cast<CRace*>(race);
    p->m_raceName = race->m_name;
    p->SetRace(race);
    return true;
}

bool CWorld::SetLocalPlayerById(int32_t playerId) {
    CPlayer* p = m_players ? m_players->FindPlayerById(playerId) : nullptr;
    if (!p) return false;
    SetLocalPlayer(p);
    return true;
}

bool CWorld::MarkPlayedHere(int32_t playerId) {
    CPlayer* p = m_players ? m_players->FindPlayerById(playerId) : nullptr;
    if (!p) return false;
    p->m_computerHere = 1;
    return true;
}

bool CWorld::RequestPlayerColour(int32_t playerId, float red, float green, float blue) {
    CPlayer* p = m_players ? m_players->FindPlayerById(playerId) : nullptr;
    if (!p) return false;
    p->SetColor(red, green, blue);
    return true;
}

// Which objects the camera shows: those in view, except what the fog of war
// hides from this player (an object too large to hide shows anyway, unless
// another player owns it). Under watched squares everything shows; under
// squares only explored, what does not move shows as the player last saw it
// (its frame frozen: it keeps the matrices it was drawn with); under
// unexplored ones nothing. An object's fog bit says the fog hid it, or that
// its remembered look is out of date (its place on the grid is watched or
// unexplored again): it shows as it is now before it is remembered anew.
// The frames' flags are the view's alone: the simulation never reads them.
void CWorld::ShowVisibleObjects(const std::function<bool(float, float, float, float)>& inView, bool fogOfWar,
                                std::vector<const CTessarakObject*>& fogged,
                                std::vector<const CTessarakObject*>& next) {
    const CCellMap& cells = m_grid->m_cellMap;
    CPlayer* local = m_scene->LocalPlayer();
    const bool fog = fogOfWar && cells.CellCount() > 0;
    // The bits of the objects there are now (what went takes its bit along).
    next.clear();
    for (CTessarakObject* o = m_scene->m_allObjects; o; o = o->m_allNext) {
        const float x = o->m_position[0], y = o->m_position[1], z = o->m_position[2], r = o->m_objectRadius;
        bool fogBit = std::binary_search(fogged.begin(), fogged.end(), o);
        const float* grid =
            o->IsGridMember() ? static_cast<CGridMember*>(o)->m_lastGridPosition : o->m_position;
        if (fog && !fogBit && !(o->m_flagsA & kFrameQueued) && (o->m_flagsA & kFrameFrozen) &&
            inView(grid[0], grid[1], grid[2], r) && cells.FogLevel(grid[0], grid[2], r) != 1)
            fogBit = true;
        if (inView(x, y, z, r)) {
            int level = 2;
            // What is too large to hide (the map's great rocks) always
            // shows; another player's buildings, however large, only where
            // this player has looked.
            const bool othersObject = o->m_owner && o->m_owner != local && !o->m_owner->IsNeutral();
            if (fog && (r * 2.0f <= 20.0f || othersObject) && o->m_owner != local)
                level = cells.FogLevel(x, z, r);
            const bool moves = o->IsUnit() && (static_cast<CUnit*>(o)->m_unitState & CUnit::kU_Mobile);
            if (level == 2) {
                fogBit = false;
                o->m_flagsA &= uint8_t(~kFrameFrozen);
                o->SetActiveCount(2);
            } else if (level == 0 || moves) {
                fogBit = true;
                o->m_flagsA &= uint8_t(~kFrameFrozen);
                o->SetActiveCount(0);
            } else {
                // A frame not drawn yet has no look to keep: it is drawn as
                // it is first.
                const bool remembered = !fogBit && !(o->m_flagsA & kFrameNotUpdated);
                o->m_flagsA =
                    remembered ? uint8_t(o->m_flagsA | kFrameFrozen) : uint8_t(o->m_flagsA & ~kFrameFrozen);
                fogBit = false;
                o->SetActiveCount(2);
            }
        }
        if (fogBit) next.push_back(o);
    }
    std::sort(next.begin(), next.end());
    fogged.swap(next);
}
