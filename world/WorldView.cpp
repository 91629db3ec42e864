/*
 * Gives the renderer and the HUD read-only pictures of the world. CWorldView reads the scene,
 * grid, explosion manager and player list through m_world and copies what it needs into plain rows
 * (SDrawState, SPlayerRow, STeamRow, SViewLight, SUnitKindView), so callers never hold a simulated
 * type's fields. The static asserts keep the view's constants equal to the simulation's, so values
 * pass between them unconverted. The CWorld methods at the end forward each drawn frame's work to
 * the scene and explosion manager, and send the selection ring's messages.
 */
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
// The world as the renderer and the HUD draw it, and the view's own steps
// per drawn frame. Nothing simulated changes here.
#include <algorithm>
#include <cmath>

#include "e3d/Frame.h"
#include "world/World.h"
#include "world/WorldView.h"
#include "world/objects/ObjectIdTable.h"
#include "world/objects/TessarakObject.h"
#include "world/orders/UnitOrder.h"
#include "world/players/Player.h"
#include "world/scene/GameScene.h"
#include "world/sight/CellMap.h"
#include "world/sight/ExplosionManager.h"
#include "world/space/GridMember.h"
#include "world/space/WorldGrid.h"
#include "world/templates/UnitTemplate.h"
#include "world/units/Unit.h"

namespace {
// A constexpr function so the static_asserts below can compare the two enums' values. If either
// side is renumbered, the build fails.
constexpr bool Same(uint32_t a, uint32_t b) {
    return a == b;
}
}  // namespace
static_assert(Same(CWorldView::kBuildNone, CUnitTemplate::kBuildNone) &&
                  Same(CWorldView::kBuildInternal, CUnitTemplate::kBuildInternal) &&
                  Same(CWorldView::kBuildExternal, CUnitTemplate::kBuildExternal),
              "the view's build methods are the templates' own");
static_assert(SPlayerRow::kMaxNameLength == CPlayer::kMaxNameLength, "a row's name is a player's");

namespace {

// Resets s first so no field from a reused row carries over. place is the simulated position,
// drawn is the translation row of the render matrix, and ground is the position, or a grid
// member's last grid position.
void Describe(const CTessarakObject* o, const CPlayer* local, SDrawState& s) {
    s = SDrawState();
    s.id = o->m_objectId;
    s.tmpl = o->m_template;
    // frame needs a non-const pointer; Describe itself writes nothing through it.
    s.frame = const_cast<CTessarakObject*>(o);
    for (int i = 0; i < 3; ++i) {
        s.place[i] = o->m_position[i];
        s.drawn[i] = o->m_render.m[3][i];
        s.ground[i] = o->m_position[i];
    }
    if (o->IsGridMember()) {
        const float* grid = static_cast<const CGridMember*>(o)->m_lastGridPosition;
        for (int i = 0; i < 3; ++i) s.ground[i] = grid[i];
        s.flags |= SDrawState::kGridMember;
    }
    s.radius = o->m_objectRadius;
    s.heading = o->m_yaw;
    // Health is power over the template's power, or over the object's own m_maxPower when it has
    // no template, clamped to 0..1. Power 30 of 120 gives 0.25 and power 150 gives 1. A maximum of
    // 0 or less gives 0 rather than a division by zero.
    const float most = o->m_template ? o->m_template->m_power : o->m_maxPower;
    s.health = most > 0.0f ? std::min(1.0f, std::max(0.0f, o->m_power / most)) : 0.0f;
    if (o->IsWorldObject()) s.flags |= SDrawState::kWorldObject;
    if (o->IsReleased()) s.flags |= SDrawState::kReleased;
    if (o->m_stateA & CTessarakObject::kA_Destroyed) s.flags |= SDrawState::kDestroyed;
    if (o->m_stateA & CTessarakObject::kA_DrawnSelected) s.flags |= SDrawState::kSelected;
    if (const CPlayer* owner = o->m_owner) {
        s.playerId = owner->m_id;
        if (owner == local) s.flags |= SDrawState::kLocal;
    }
    if (o->IsUnit()) {
        const CUnit* u = static_cast<const CUnit*>(o);
        s.flags |= SDrawState::kUnit;
        if (u->m_unitState & CUnit::kU_Mobile) s.flags |= SDrawState::kMobile;
        s.group = u->m_group;
    }
}

const CPlayer* LocalOf(const CWorld& world) {
    const CPlayerList* players = world.Players();
    return players ? players->m_local : nullptr;
}

}  // namespace

CE3DFrame* CWorldView::RootFrame() const {
    return m_world.Scene().m_rootFrame;
}

bool CWorldView::Drawn(int32_t id, SDrawState* out) const {
    // Negative ids are never looked up. A released object still in the table counts as not drawn.
    const CTessarakObject* o = id >= 0 ? m_world.Scene().m_idTable.Find(id) : nullptr;
    if (!o || o->IsReleased()) return false;
    if (out) Describe(o, LocalOf(m_world), *out);
    return true;
}

// When kinds is exactly kUnit, only the unit list is walked. Otherwise every object is described,
// and one is kept when its flags share a bit with kinds among kUnit and kGridMember. With kinds 0
// all are kept, released ones included. For example, kUnit|kGridMember keeps units and grid
// members.
void CWorldView::Drawn(uint32_t kinds, std::vector<SDrawState>& out) const {
    out.clear();
    const CPlayer* local = LocalOf(m_world);
    if (kinds == SDrawState::kUnit) {
        for (const CUnit* u = m_world.Scene().m_units; u; u = u->m_unitNext) {
            out.emplace_back();
            Describe(u, local, out.back());
        }
        return;
    }
    for (const CTessarakObject* o = m_world.Scene().m_allObjects; o; o = o->m_allNext) {
        out.emplace_back();
        Describe(o, local, out.back());
        // Bits of kinds outside kUnit and kGridMember are masked off here, so they select nothing.
        if (kinds && !(out.back().flags & kinds & (SDrawState::kUnit | SDrawState::kGridMember)))
            out.pop_back();
    }
}

bool CWorldView::HasFogCells() const {
    return m_world.Grid().m_cellMap.CellCount() > 0;
}

int32_t CWorldView::FogState(float x, float z) const {
    const CCellMap& cells = m_world.Grid().m_cellMap;
    int cx = 0, cy = 0;
    // CellOf maps the world x,z to cell coordinates. When At finds no cell there, -1 is returned
    // in place of a state.
    cells.CellOf(x, z, cx, cy);
    const SMapCell* cell = cells.At(cx, cy);
    return cell ? cell->state : -1;
}

bool CWorldView::OverlaysHeld() const {
    return m_world.Scene().m_overlaySuppress != 0;
}

bool CWorldView::Finished() const {
    return m_world.Scene().Finished();
}

SViewLight CWorldView::Light() const {
    SViewLight light;
    // Explosions() is reached through a non-const CWorld, but here the manager is only read.
    const CExplosionManager& e = const_cast<CWorld&>(m_world).Explosions();
    for (int i = 0; i < 3; ++i) {
        light.sunAngles[i] = e.m_sunAngles[i];
        light.sunColour[i] = e.m_sunColour[i];
        light.flashAt[i] = e.m_explosionLight.position[i];
        light.flashColour[i] = e.m_explosionLight.colour[i];
    }
    return light;
}

void CWorldView::DrawPathGrid(CE3DSurface& canvas) const {
    m_world.Grid().DrawDebug(canvas);
}

const char* CWorldView::TemplateName(const CTessarakObjectTemplate* tmpl) {
    return tmpl ? tmpl->m_name.GetText() : "";
}

const char* CWorldView::DisplayName(const CTessarakObjectTemplate* tmpl) {
    return tmpl ? tmpl->DisplayName() : "";
}

const CTessarakObjectTemplate* CWorldView::ObjectTemplate(const CUnitTemplate* tmpl) {
    return tmpl;
}

bool CWorldView::UnitKind(const CUnitTemplate* tmpl, SUnitKindView* out) {
    if (!tmpl) return false;
    if (!out) return true;
    out->canWarp = tmpl->m_canWarp != 0;
    out->warpNuke = tmpl->m_warpNuke != 0;
    out->friendly = tmpl->m_friendly != 0;
    out->fireRange = tmpl->m_fireRange;
    out->warpMaxRange = tmpl->m_warpMaxRange;
    return true;
}

namespace {

void DescribePlayer(const CPlayerList& list, const CPlayer* p, SPlayerRow& row) {
    row = SPlayerRow();
    const CPlayer* local = list.m_local;
    row.id = p->m_id;
    row.name = p->m_name.GetText();
    row.local = p == local;
    row.computer = p->m_computer != 0;
    for (int i = 0; i < 3; ++i) row.colour[i] = p->m_colour[i];
    if (const CRace* race = p->m_race) {
        row.hasRace = true;
        row.race = race->m_name.GetText();
        row.raceWatches = race->m_watching != 0;
        const CRace* played = race;
        // When the player's race is the list's default race and its start unit has a race of its
        // own, that race is shown as the one played. Otherwise it is the player's own race.
        if (played == list.m_defaultRace && played->m_startUnit && played->m_startUnit->m_race)
            played = played->m_startUnit->m_race;
        row.playedRace = played->m_name.GetText();
    }
    if (const CTeam* team = p->m_team) {
        row.inTeam = true;
        row.teamId = team->m_id;
        row.team = team->m_name.GetText();
    }
    row.connectionKind = p->m_connectionKind;
    // Alliance is asked in each direction separately, so alliedByLocal and alliesLocal can differ.
    // Both are false when there is no local player.
    row.alliedByLocal = local && local->IsAlliedWith(p);
    row.alliesLocal = local && p->IsAlliedWith(local);
    row.objects = p->m_categories[CPlayer::kCategoryAll].GetCount();
    row.outOfGame = p->m_outOfGame != 0;
    row.scoreCounters[0] = p->m_scoreCounters[0];
    row.scoreCounters[1] = p->m_scoreCounters[1];
    row.scoreValue = p->m_scoreValue;
    row.score = p->GetScore();
}

}  // namespace

// Rows follow m_players order, with the neutral player left out. With no list the output is just
// cleared.
void CWorldView::PlayerRows(const CPlayerList* players, std::vector<SPlayerRow>& out) {
    out.clear();
    if (!players) return;
    for (const CPlayer* p : players->m_players)
        if (p != players->m_neutral) {
            out.emplace_back();
            DescribePlayer(*players, p, out.back());
        }
}

// Fails when there is no list or no local player. A null out only tests for one.
bool CWorldView::LocalPlayerRow(const CPlayerList* players, SPlayerRow* out) {
    if (!players || !players->m_local) return false;
    if (out) DescribePlayer(*players, players->m_local, *out);
    return true;
}

void CWorldView::TeamRows(const CPlayerList* players, std::vector<STeamRow>& out) {
    out.clear();
    if (!players) return;
    // Teams are listed in reverse of their order in m_teams.
    for (auto it = players->m_teams.rbegin(); it != players->m_teams.rend(); ++it) {
        const CTeam* t = *it;
        STeamRow row;
        row.id = t->m_id;
        row.name = t->m_name.GetText();
        row.scoreCounters[0] = t->m_scoreCounters[0];
        row.scoreCounters[1] = t->m_scoreCounters[1];
        row.scoreValue = t->m_scoreValue;
        row.score = t->GetScore();
        out.push_back(row);
    }
}

// ---- the view's own steps

void CWorld::StepView(float seconds) {
    m_scene->StepView(seconds);
}

void CWorld::MarkSelection(const std::vector<int32_t>& selection) {
    // Messages 1 and 0 show and hide the ring (each only when it changes);
    // an object going (destroyed, released) shows none.
    for (CTessarakObject* o = m_scene->m_allObjects; o; o = o->m_allNext) {
        // Every object gets one of the two messages on each call. An object that is dying gets the
        // hide message even when the selection holds its id.
        const bool drawn = CGameScene::Holds(selection, o->m_objectId) && !o->Dying();
        o->HandleMessage(drawn ? CTessarakObject::kMsgSelect : CTessarakObject::kMsgDeselect, 0);
    }
}

// The explosion light is stepped through the manager's Draw.
void CWorld::StepExplosionLight(float step) {
    m_explosions->Draw(step);
}

// Update takes the focus point along with the step.
void CWorld::StepViewEffects(float step, float focusX, float focusZ) {
    m_explosions->Update(step, focusX, focusZ);
}
