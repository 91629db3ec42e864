#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
//
// The steps of the orders that change the world: attack, harvest, produce
// and construct. Their moves are move and go-to-position sub-orders
// (MoveOrders.cpp); what they cannot do is told to the owner as an event:
//  12 the unit limit is reached (production waits),
//  15 the builder is too far from its site,
//  17 the site is taken by units,
//  18 the site has gone,
//  20 the builder could not reach its site after 11 tries,
//  21 the builder has lost its site,
//  23 the unit could not be made,
//  24 the site is taken by obstacles,
//  25 a harvester has no depot to unload at.
// Every time is the tick's (the clock's tick step), every random number the
// unit's own: the same on every machine.
#include <vector>

#include "world/orders/FactoryExit.h"
#include "world/orders/OrderSteps.h"
#include "world/orders/UnitOrder.h"
#include "world/orders/WaypointList.h"
#include "world/players/Player.h"
#include "world/scene/GameScene.h"
#include "world/sight/ExplosionManager.h"
#include "world/space/ReachMap.h"
#include "world/space/WorldGrid.h"
#include "world/units/Unit.h"

namespace {

using namespace OrderSteps;

float WrapAngle(float a) {
    a = Math_Fmod(a, kTwoPi);
    return a < 0.0f ? a + kTwoPi : a;
}

float GroundDistance(const CTessarakObject* a, const CTessarakObject* b) {
    return Distance2D(a->m_position[0], a->m_position[2], b->m_position[0], b->m_position[2]);
}

// An object of the world that has not left play.
bool InPlay(const CTessarakObject* o) {
    return o && !o->IsReleased() && !(o->m_stateA & CTessarakObject::kA_Destroyed);
}

// The unit turns toward the point (its update turns it).
void Face(CUnit* unit, float x, float z) {
    unit->m_desiredHeading = Angle2DDeg(unit->m_position[0], unit->m_position[2], x, z);
}

bool Faces(const CUnit* unit, float x, float z) {
    return AngleWithin(DegToRad(unit->m_headingDeg), Angle2D(unit->m_position[0], unit->m_position[2], x, z),
                       0.1f);
}

}  // namespace

// ---- attack

CAttackOrder::~CAttackOrder() {
    if (!IsRunning()) return;
    m_unit->m_motionFlags |= CUnit::kM_Arrived;
    m_unit->m_motionFlags &= ~CUnit::kM_NoTargetScan;
    m_unit->m_attackTarget.Clear();
    m_unit->m_threat.Clear();
}

bool CAttackOrder::Execute() {
    CUnit* u = m_unit;
    const CUnitTemplate* t = UnitTemplateOf(u);
    if (!t) return false;
    CTessarakObject* target = m_targetLink.Get();
    if (!m_ground && (!InPlay(target) || !target->IsGridMember())) {
        m_finished = 1;
        return false;
    }
    if (t->m_warpNuke) return WarpNuke(target);
    if (m_step == 0) {
        if (!m_ground) {
            u->m_attackTarget.Set(target);
            u->m_motionFlags &= ~CUnit::kM_NoTargetScan;
            m_step = 3;
        } else {
            // The weapons aim at the order's point (the scene's weapon step).
            u->m_gameScene->ClampToScene(m_destination[0], m_destination[2]);
            m_destination[1] = 0.0f;
            u->m_attackTarget.Clear();
            if (t->m_groundFire)
                u->m_motionFlags |= CUnit::kM_NoTargetScan;
            else
                u->m_motionFlags &= ~CUnit::kM_NoTargetScan;
            m_step = 1;
        }
        if (!(u->m_unitState & CUnit::kU_Mobile)) m_step = 2;
        if (t->m_explodeOnAttack) {
            // A unit made to blow up where it attacks does so at once, there:
            // its orders go and it is moved to the aim point (as a warp
            // moves it) before it is destroyed.
            const float* at = m_ground ? m_destination : target->m_position;
            u->Relocate(nullptr, at[0], at[2]);
            u->m_gridFlags &= ~CUnit::kG_Avoiding;
            u->ApplyDamage(nullptr, u->m_power + 1.0f, true);
            return false;
        }
    }
    const float* aim = m_ground ? m_destination : target->m_position;
    const float d = Distance2D(u->m_position[0], u->m_position[2], aim[0], aim[2]);
    auto approach = [&]() {
        DeleteChildren();
        float at[3];
        const float rise = (u->m_motionFlags & CUnit::kM_Above) ? 2.0f : -2.0f;
        PointToward(aim, u->m_position, t->m_approachDistance - 2.0f, rise, at);
        CMoveOrder* move = new CMoveOrder(this, nullptr, u, at[0], at[2], 0);
        move->m_subLocalRef = m_localRef;
        RunOnce(move);
    };
    for (;;) {
        switch (m_step) {
            case 1:
                if (t->m_directFire || d >= t->m_fireRange) {
                    if (!m_firstChild) approach();
                    return true;
                }
                return t->m_groundFire != 0;
            case 2:
                return !(!t->m_groundFire && !u->m_attackTarget && !m_firstChild);
            case 3:
                if (d < t->m_fireRange) {
                    m_step = 4;
                    continue;
                }
                if (!m_firstChild) approach();
                return true;
            case 4:
                if (d >= t->m_fireRange) {
                    m_step = 3;
                    continue;
                }
                return true;
            default:
                return true;
        }
    }
}

// A warp nuke neither drives nor fires: it jumps to the point (the target's
// place) and bursts there. It waits while its owner's energy ratio is below
// 0.5; a point beyond its WarpMaxRange x that ratio ends the order with the
// warp failed and the nuke where it stood. An enemy's anti-warp unit that
// covers the point catches it there, as it catches every warped object:
// destroyed before it bursts.
bool CAttackOrder::WarpNuke(CTessarakObject* target) {
    CUnit* u = m_unit;
    const CUnitTemplate* t = UnitTemplateOf(u);
    if (m_step == 0 && m_ground) u->m_gameScene->ClampToScene(m_destination[0], m_destination[2]);
    m_step = 1;
    if (!u->IsAlive() || !u->IsComplete()) return true;
    CPlayer* owner = u->m_owner;
    const float ratio = owner ? owner->m_energyRatio : 0.0f;
    if (ratio < 0.5f) return true;
    const float x = m_ground ? m_destination[0] : target->m_position[0];
    const float z = m_ground ? m_destination[2] : target->m_position[2];
    const float fromX = u->m_position[0], fromZ = u->m_position[2];
    CExplosionManager* effects = Effects(u);
    if (Distance2D(fromX, fromZ, x, z) > t->m_warpMaxRange * ratio) {
        if (effects) effects->PlayWarp(false, fromX, fromZ, x, z);
        m_finished = 1;
        return false;
    }
    u->m_orderList->RemoveQueued();
    // The burst is at the nuke's own height over the point.
    u->SetPosition(x, u->m_position[1], z);
    u->Invalidate();
    u->ResetMatrixHistory();
    if (u->CatchArrival()) {
        m_finished = 1;
        return false;
    }
    if (effects) effects->PlayWarp(true, fromX, fromZ, x, z);
    // The blast: every object of the world within DamageRadius of the point
    // takes DamagePower, less the farther it stands (x its splash modifier),
    // as the nuke's damage.
    const float radius = t->m_damageRadius;
    std::vector<CGridMember*> hit;
    for (CTessarakObject* o = u->m_gameScene->m_allObjects; o; o = o->m_allNext)
        if (o != u && o->IsGridMember() && o->m_objectId >= 0 && !o->Dying() &&
            Distance2D(x, z, o->m_position[0], o->m_position[2]) < radius)
            hit.push_back(static_cast<CGridMember*>(o));
    for (CGridMember* o : hit) {
        const CTessarakObjectTemplate* ot = o->m_template;
        const float splash = ot && (ot->m_classMask & kClassGridMember)
                                 ? static_cast<const CGridMemberTemplate*>(ot)->m_splashDamageModifier
                                 : 1.0f;
        const float d = Distance2D(x, z, o->m_position[0], o->m_position[2]);
        o->ApplyDamage(u, (radius - d) / radius * t->m_damagePower * splash, false);
    }
    u->ApplyDamage(nullptr, u->m_power + 1.0f, true);
    return false;
}

// ---- harvest
//
// The unit takes its resource field piece by piece until it holds
// MaxResourcesHeld (or the field runs out), carries the load to the nearest
// depot of its owner (a unit whose template's HarvestDepot names the
// harvester's), unloads it there at 100 a second into the owner's resources
// (as far as the owner's storage takes them) and goes back for more: to the
// same field while it lasts, else to the nearest other.
// Steps: 0 go to the field, 1 on the way, 2 choose what to take, 4 draw a
// piece in, 5 go to the depot, 6 on the way, 7 unload, 9 choose the next
// field.
//
// A field's pieces: a field with child objects (kind 1) gives its children
// in turn, each drawn in and then back in its place as the next layer; a
// field without (kind 2) is drawn in itself. Its resource layers are the
// pieces left (a kind 2 field of none counts one), each worth the
// template's ResourceHeld shared among its ResourceLayers; the field's
// amount falls by that much a piece, and with the last it leaves the world.
// A field is taken while a unit draws one of its pieces in (its harvest is
// at step 4 on it): no other unit chooses it then. All of it is in the
// records: the pieces' places and sizes, the layers, the orders' steps.

// The harvest beam (the view's): births a second, speed jitter, growth.
constexpr float kBeamRate = 25.0f;
constexpr float kBeamJitter = 2.5f;
constexpr float kBeamGrowth = 1.1f;

CHarvestOrder::~CHarvestOrder() {
    if (IsRunning()) m_unit->m_motionFlags |= CUnit::kM_Arrived;
    if (m_unit) m_unit->TurnDownHarvestEmitter();
}

namespace {

// The pieces a field has left (a kind 2 field without layers is one).
int32_t PiecesLeft(const CTessarakObject* field) {
    if (field->m_resourceLayers > 0) return field->m_resourceLayers;
    return field->FirstChildObject() ? 0 : (field->m_resourceAmount > 0.0f ? 1 : 0);
}

// What a piece of the field is worth: its template's ResourceHeld shared
// among its ResourceLayers.
float AmountPerPiece(const CTessarakObject* field) {
    const CTessarakObjectTemplate* t = field->m_template;
    if (!t) return field->m_resourceAmount;
    return t->m_resourceLayers > 0 ? t->m_resourceAmount / static_cast<float>(t->m_resourceLayers)
                                   : t->m_resourceAmount;
}

// The piece to draw in next: a kind 1 field's children in turn (by the
// pieces left), a kind 2 field itself.
CTessarakObject* PieceOf(CTessarakObject* field) {
    int32_t children = field->CountChildObjects();
    if (children == 0) return field;
    int32_t index = (PiecesLeft(field) + children - 1) % children;
    CTessarakObject* c = field->FirstChildObject();
    while (index-- > 0 && c) c = c->NextSiblingObject();
    return c;
}

// A kind 1 piece back in its place at its size (the field's next layer).
void RestorePiece(CTessarakObject* piece) {
    const CTessarakObjectTemplate* t = piece->m_template;
    if (!t || !piece->m_rootObject) return;
    piece->SetPosition(t->m_position[0], t->m_position[1], t->m_position[2]);
    piece->SetScale(t->m_scale[0], t->m_scale[1], t->m_scale[2]);
}

// Whether another unit draws a piece of the field in now.
bool Taken(const CTessarakObject* field, const CUnit* self) {
    for (const CUnit* u = self->m_gameScene->m_units; u; u = u->m_unitNext) {
        const CUnitOrder* o = u->m_runningOrder;
        if (u == self || !o || o->m_type != CUnitOrder::kHarvest) continue;
        const CHarvestOrder* h = static_cast<const CHarvestOrder*>(o);
        if (h->m_step == 4 && h->m_resource.Get() == field) return true;
    }
    return false;
}

// The piece's place in the world.
void PiecePlace(CTessarakObject* piece, float* at) {
    piece->UpdateMatrixUp();
    for (int i = 0; i < 3; ++i) at[i] = piece->m_world[3][i];
}

// The piece comes toward the unit by the tick's step and shrinks by the
// field's radius x 1.6666666 x 0.25 a second on each axis, to 0.2 at least.
void DrawIn(CTessarakObject* field, CTessarakObject* piece, const CUnit* unit, float dt) {
    float at[3];
    PiecePlace(piece, at);
    float d[3] = {unit->m_position[0] - at[0], unit->m_position[1] - at[1], unit->m_position[2] - at[2]};
    const float length = Math_Sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const float step = std::min(dt, length);
    if (length > 0.0f) {
        float move[3] = {d[0] / length * step, d[1] / length * step, d[2] / length * step};
        if (piece == field) {
            // (It keeps its cells in the grid until it leaves it.)
            piece->SetPosition(at[0] + move[0], at[1] + move[1], at[2] + move[2]);
        } else {
            // In the field's own axes (it may be turned and scaled).
            CE3DFrame* parent = piece->m_parent;
            parent->UpdateMatrixUp();
            float local[3];
            for (int i = 0; i < 3; ++i) {
                const float* axis = parent->m_world[i];
                const float square = axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2];
                local[i] = square > 0.0f
                               ? (move[0] * axis[0] + move[1] * axis[1] + move[2] * axis[2]) / square
                               : 0.0f;
            }
            piece->SetPosition(piece->m_position[0] + local[0], piece->m_position[1] + local[1],
                               piece->m_position[2] + local[2]);
        }
    }
    const float shrink = field->m_objectRadius * 1.6666666f * 0.25f * dt;
    float s[3];
    for (int i = 0; i < 3; ++i) s[i] = std::max(piece->m_scale[i] - shrink, 0.2f);
    piece->SetScale(s[0], s[1], s[2]);
}

}  // namespace

CTessarakObject* CHarvestOrder::FindNearestResource(int n, float maxDistance, float x, float z,
                                                    bool taken) const {
    CWorldGrid* grid = Grid(m_unit);
    if (!grid) return nullptr;
    CGameScene* scene = m_unit->m_gameScene;
    // The cells around (x, z) are searched; the distance is the harvester's
    // own (the first found wins a tie).
    const float ux = m_unit->m_position[0], uz = m_unit->m_position[2];
    CTessarakObject* found = nullptr;
    float bestD2 = maxDistance * maxDistance;
    grid->m_layer[0].FindNearest(x, z, n, 1e30f, [&](const CGridObject& g) {
        CTessarakObject* o = scene->m_idTable.Find(g.GridId());
        if (!InPlay(o) || o->m_resourceType == 0 || PiecesLeft(o) <= 0 || (!taken && Taken(o, m_unit)))
            return false;
        const float dx = g.GridX() - ux, dz = g.GridZ() - uz;
        const float d2 = dx * dx + dz * dz;
        if (d2 < bestD2) {
            bestD2 = d2;
            found = o;
        }
        return false;
    });
    return found;
}

void CHarvestOrder::ApproachPoint(CTessarakObject* object) {
    CUnit* u = m_unit;
    const CUnitTemplate* t = UnitTemplateOf(u);
    u->m_steeringFlags &= ~CUnit::kT_Direct;
    const float rise = static_cast<float>(u->m_random.Rand() % 3) - 1.5f;
    float at[3];
    PointToward(object->m_position, u->m_position, u->m_objectRadius + object->m_objectRadius, rise, at);
    if (!t || !t->m_flying) u->m_gridFlags |= CUnit::kG_Yields;
    CGotoPositionOrder* go = new CGotoPositionOrder(this, nullptr, u);
    for (int i = 0; i < 3; ++i) go->m_target[i] = at[i];
    for (int i = 0; i < 3; ++i) u->m_gotoDestination[i] = at[i];
    RunOnce(go);
}

bool CHarvestOrder::Execute() {
    CUnit* u = m_unit;
    const CUnitTemplate* t = UnitTemplateOf(u);
    CWorldGrid* grid = Grid(m_unit);
    if (!t || !grid) return false;
    CGameScene* scene = u->m_gameScene;
    CPlayer* owner = u->m_owner;
    const float dt = TickStep(m_unit);
    const float capacity = t->m_maxResourcesHeld;
    float& load = u->m_harvestLoad;
    // The beam is out unless a step below shows it again.
    u->TurnDownHarvestEmitter();
    // The depot: the nearest ready one of the owner's, kept while it stands.
    CTessarakObject* depot = u->UnloadingUnit().Get();
    if (!InPlay(depot) || !depot->IsUnit() || !static_cast<CUnit*>(depot)->IsComplete()) {
        const CTessarakObjectTemplate* depotTemplate = nullptr;
        for (CUnitTemplate* d = scene->m_unitTemplates; d; d = d->m_unitNext)
            if (d->m_harvestDepot == t) {
                depotTemplate = d;
                break;
            }
        CGridObject* found =
            grid->FindNearestOwnUnit(owner, depotTemplate, 20, 1000.0f, u->m_position[0], u->m_position[2]);
        depot = found ? scene->m_idTable.Find(found->GridId()) : nullptr;
        u->UnloadingUnit().Set(depot);
        if (!depot) {
            if (CWorld* world = u->World())
                world->View().PostEventMessage(25, owner ? owner->m_ownerId : -1, u->m_position[0],
                                               u->m_position[2], t->DisplayName());
            m_finished = 1;
            return false;
        }
        if (m_step != 0) m_step = 5;
    }
    if (m_returnNow) {
        // Back now, whatever it holds: a load below 1.0 is raised to it, so
        // that the depot is where it goes.
        m_returnNow = 0;
        load = std::max(load, 1.0f);
        m_step = 5;
    }
    for (int steps = 0; steps < 16; ++steps) {
        switch (m_step) {
            case 0:  // to the field
                scene->ClampToScene(m_destination[0], m_destination[2]);
                m_step = 1;
                u->DoubleSearchRadius() = 1;
                RunOnce(new CMoveOrder(this, nullptr, u, m_destination[0], m_destination[2], 0));
                return true;
            case 1:
                if (m_firstChild) return true;
                m_step = 2;
                continue;
            case 2: {  // what to take: a field by the unit, else the nearest far one
                u->DoubleSearchRadius() = 0;
                // Within 5.0 of the unit's edge: it stands beside the
                // field's footprint, not on it.
                CTessarakObject* field =
                    FindNearestResource(3, 5.0f + u->m_objectRadius, u->m_position[0], u->m_position[2]);
                m_resource.Set(field);
                if (!field) {
                    CTessarakObject* far =
                        FindNearestResource(25, 1000.0f, u->m_position[0], u->m_position[2]);
                    // Every field left is drawn from by another unit now: the
                    // nearest, once it is free (by it, it waits for that).
                    if (!far) {
                        far = FindNearestResource(25, 1000.0f, u->m_position[0], u->m_position[2], true);
                        if (far && far == FindNearestResource(3, 5.0f + u->m_objectRadius, u->m_position[0],
                                                              u->m_position[2], true))
                            return true;
                    }
                    if (!far) {
                        // No field left: what it holds goes home first (the
                        // search after unloading then ends the harvest).
                        if (load >= 1.0f) {
                            m_step = 5;
                            continue;
                        }
                        m_finished = 1;
                        return false;
                    }
                    for (int i = 0; i < 3; ++i) m_destination[i] = far->m_position[i];
                    m_step = 0;
                    continue;
                }
                // The piece is bound: a kind 1 piece starts from its place
                // (one a unit left half drawn in too); a kind 2 field moves
                // without pushing others.
                CTessarakObject* piece = PieceOf(field);
                if (piece != field)
                    RestorePiece(piece);
                else if (field->IsGridMember())
                    static_cast<CGridMember*>(field)->m_gridFlags &= ~CGridMember::kG_Avoiding;
                m_step = 4;
                continue;
            }
            case 3:
                m_step = 4;
                continue;
            case 4: {  // drawing a piece in
                CTessarakObject* field = m_resource.Get();
                if (!InPlay(field) || PiecesLeft(field) <= 0) {
                    m_resource.Clear();
                    m_step = load >= 1.0f ? 5 : 2;
                    if (m_step == 2 && steps > 0) return true;  // look again next tick
                    continue;
                }
                CTessarakObject* piece = PieceOf(field);
                float at[3];
                PiecePlace(piece, at);
                Face(u, at[0], at[2]);
                if (!Faces(u, at[0], at[2])) return true;
                DrawIn(field, piece, u, dt);
                PiecePlace(piece, at);
                u->AimHarvestEmitter(at, kBeamRate, kBeamJitter, kBeamGrowth);
                const float dx = at[0] - u->m_position[0], dy = at[1] - u->m_position[1],
                            dz = at[2] - u->m_position[2];
                if (Math_Sqrt(dx * dx + dy * dy + dz * dz) >= u->m_objectRadius * 0.5f) return true;
                // In: the load takes the piece's worth, the field one piece less.
                const float worth = AmountPerPiece(field);
                load += worth;
                field->m_resourceAmount = std::max(field->m_resourceAmount - worth, 0.0f);
                if (field->m_resourceLayers > 0) --field->m_resourceLayers;
                if (piece != field) RestorePiece(piece);
                if (PiecesLeft(field) <= 0) {
                    field->m_resourceAmount = 0.0f;
                    field->m_resourceLayers = 0;
                    field->RemoveFromGrid();
                }
                m_resource.Clear();
                // Full (a load above the capacity is cut to it): to the
                // depot. A full load goes at once, not after one more piece
                // that would be cut away whole.
                if (load >= capacity) {
                    load = capacity;
                    m_step = 5;
                    continue;
                }
                m_step = 2;
                continue;
            }
            case 5:  // to the depot
                if (load < 1.0f) {
                    m_step = 9;
                    continue;
                }
                m_slowTime = 0.0f;
                DeleteChildren();
                ApproachPoint(depot);
                m_step = 6;
                return true;
            case 6: {
                const float* at = u->m_gotoDestination;
                if (Distance2D(u->m_position[0], u->m_position[2], at[0], at[2]) >= 6.0f) {
                    // Crept for five seconds without arriving: it tries anew.
                    if (u->m_speed < 0.2f) m_slowTime += dt;
                    if (m_slowTime > 5.0f) m_step = 5;
                    return true;
                }
                Face(u, depot->m_position[0], depot->m_position[2]);
                m_step = 7;
                continue;
            }
            case 7: {  // unloading
                // It unloads within 10.0 of the depot's centre; a depot so
                // large that the unit's place beside it (the two radii away)
                // lies beyond that lets it unload from there.
                const float reach = std::max(10.0f, u->m_objectRadius + depot->m_objectRadius + 1.0f);
                if (GroundDistance(u, depot) >= reach) {
                    m_step = 5;
                    continue;
                }
                // 100 a second, as far as the owner's storage takes it.
                float amount = static_cast<float>(Math_Truncate(dt * 100.0f));
                if (owner) {
                    float room = static_cast<float>(
                        Math_Truncate(owner->m_storageLast - owner->m_resources - owner->m_resourcesGained));
                    amount = std::min(amount, std::max(room, 0.0f));
                }
                amount = std::min(amount, load);
                // The beam into the depot carries what flows: the full rate
                // at 100 a second, less while the storage takes less.
                const int32_t full = Math_Truncate(dt * 100.0f);
                u->AimHarvestEmitter(depot->m_position, full > 0 ? amount * kBeamRate / float(full) : 0.0f,
                                     kBeamJitter, kBeamGrowth);
                load -= amount;
                if (owner) {
                    owner->m_resourcesGained += amount;
                    owner->m_harvested += amount;
                    if (owner->m_team) owner->m_team->m_harvested += amount;
                }
                m_finished = 1;
                if (load <= 0.0f) {
                    load = 0.0f;
                    // The statistics' resources: the loads brought home, one
                    // for each load emptied into a depot.
                    if (owner) {
                        ++owner->m_scoreCounters[1];
                        if (owner->m_team) ++owner->m_team->m_scoreCounters[1];
                    }
                    m_step = 9;
                    continue;
                }
                return true;
            }
            case 9: {  // the nearest field to where it harvested
                CTessarakObject* field = FindNearestResource(10, 1000.0f, m_destination[0], m_destination[2]);
                if (!field)
                    field = FindNearestResource(10, 1000.0f, m_destination[0], m_destination[2], true);
                if (!field) {
                    m_finished = 1;
                    return false;
                }
                float beside[3];
                PointToward(field->m_position, u->m_position, field->m_objectRadius + 4.0f + 1.5f, 0.0f,
                            beside);
                for (int i = 0; i < 3; ++i) m_destination[i] = beside[i];
                m_step = 0;
                continue;
            }
            default:
                return true;
        }
    }
    return true;
}

// ---- build

namespace {

// A unit of the builder's own side that drives: it is sent off a site it
// stands on, and does not keep the building from it.
bool OwnDriver(const CUnit* builder, const CGridObject& o) {
    if (!(o.GridTraits() & CGridObject::kGridUnit)) return false;
    const CUnit& u = static_cast<const CUnit&>(o);
    return u.m_owner == builder->m_owner && (u.m_unitState & CUnit::kU_Mobile) && u.IsComplete();
}

// Whether something other than the builder stands on the site: an object
// nearer its centre than the footprint and its own radius less the margin
// (with ignoreMoving, what moves along its waypoints passes and is not
// counted; with ignoreOwn, the builder's side's units that drive).
bool SiteTaken(const CWorldGrid& grid, const CUnit* builder, float x, float z, float footprint, float margin,
               bool ignoreMoving, bool ignoreOwn = false) {
    const CGridObject* self = builder;
    return grid.m_layer[0].FindNearest(x, z, 1, 1e30f, [&](const CGridObject& o) {
        if (&o == self || (ignoreMoving && (o.GridTraits() & CGridObject::kGridOnWaypoints))) return false;
        if (ignoreOwn && OwnDriver(builder, o)) return false;
        const float reach = footprint + o.GridRadius() - margin;
        return DistanceSquared2D(o.GridX(), o.GridZ(), x, z) < reach * reach;
    }) != nullptr;
}

// Whether this machine gives the unit's own orders: the local player's
// unit, or that of a computer player this machine runs.
bool OrdersHere(const CUnit* unit) {
    return (unit->m_stateB & CTessarakObject::kB_LocalOwner) ||
           (unit->m_owner && unit->m_owner->m_computerHere);
}

// The finished product is led out of its factory along the exit heading
// (FactoryExit.h): an own unit that stands in the exit is sent aside, and
// the product drives straight to its place outside the building, passing
// through nothing (no contact, no avoiding) until it is clear of the
// building. Every machine leads it out alike: the way is the one point.
// False when buildings wall the factory in: no place round it has a way on.
bool LeadOut(CUnit* f, CUnit* product, float dirX, float dirZ) {
    CWorldGrid* grid = Grid(f);
    if (!grid) return true;
    const CFactoryExit door(*grid, *f, *product);
    float heading = 0.0f, x = 0.0f, z = 0.0f;
    const bool wayOn = door.Find(dirX, dirZ, heading, x, z);
    // Own units in the exit step aside.
    std::vector<CUnit*> inTheWay;
    grid->m_layer[0].FindNearest(x, z, 3, 1e30f, [&](const CGridObject& o) {
        if (o.GridTraits() & CGridObject::kGridUnit) {
            const CUnit& u = static_cast<const CUnit&>(o);
            if (door.InTheExit(u, x, z)) inTheWay.push_back(const_cast<CUnit*>(&u));
        }
        return false;
    });
    for (CUnit* u : inTheWay) {
        if (!OrdersHere(u) || !u->m_orderList) continue;
        float ax = 0.0f, az = 0.0f;
        door.Aside(*u, heading, x, z, ax, az);
        new CMoveOrder(u->m_orderList, nullptr, u, ax, az, 1);
    }
    // Out of the door: through nothing until clear of the building. It is
    // no longer the building's work (the building's loss no longer takes it
    // along).
    if (f->m_buildTarget.Get() == product) f->m_buildTarget.Clear();
    product->m_gridFlags =
        static_cast<uint8_t>((product->m_gridFlags & ~CUnit::kG_Avoiding) | CUnit::kG_Blocked);
    if (product->m_blocking.Get() != f) product->m_blocking.Set(f);
    product->m_motionFlags &= ~CUnit::kM_NoTargetScan;
    if (!(product->m_unitState & CUnit::kU_Mobile) || !product->m_waypoints) {
        // What cannot drive stands at its place at once.
        const float y = product->KeepsToGround() ? product->RestHeight() : product->m_position[1];
        product->SetPosition(x, y, z);
        return wayOn;
    }
    CWaypointList* way = product->m_waypoints;
    way->Clear();
    way->PushFront(x, 0.0f, z);
    way->First();
    product->m_gotoDestination[0] = x;
    product->m_gotoDestination[1] = 0.0f;
    product->m_gotoDestination[2] = z;
    product->m_gridFlags |= CUnit::kG_Moving;
    product->m_motionFlags &= ~CUnit::kM_Arrived;
    product->m_steeringFlags = static_cast<uint8_t>(
        (product->m_steeringFlags | CUnit::kT_PathReady | CUnit::kT_Direct) & ~CUnit::kT_PathPending);
    product->Activate();
    return wayOn;
}

// Where a builder stands to work on a site at (x, z): `distance` from its
// centre on the side the builder comes from, or, where that place is not
// free for the builder (a building beside the site covers it, or the corner
// of the site's own square), the free place nearest that side, turned by
// eighths of a half turn either way and moved out at most to `farthest`. A
// place is free when the builder's clearance square lies on free cells of
// the path grid and off the square the site marks there, and no other unit
// stands within its radius and the builder's. No free place: the one on
// its side.
void StandingPoint(const CWorldGrid* grid, const CUnit* u, const CTessarakObjectTemplate* site, float x,
                   float z, float distance, float farthest, float* out) {
    const float heading = Angle2D(x, z, u->m_position[0], u->m_position[2]);
    out[0] = x + Math_Sin(heading) * distance;
    out[2] = z + Math_Cos(heading) * distance;
    if (!grid || !site) return;
    const CPathGrid& cells = grid->m_pathGrid;
    const int clearance = u->GridLeastClearance(), half = site->m_footprintHalfSize;
    int sx = 0, sy = 0;
    cells.CellOf(x, z, sx, sy);
    for (int turn = 0; turn <= 16; ++turn) {
        const float a = heading + float((turn + 1) / 2) * (turn % 2 ? 1.0f : -1.0f) * (3.1415927f / 8.0f);
        for (float r = distance; r <= farthest; r += 0.5f) {
            const float px = x + Math_Sin(a) * r, pz = z + Math_Cos(a) * r;
            int cx = 0, cy = 0;
            cells.CellOf(px, pz, cx, cy);
            const bool offSite = cx + clearance < sx - half || cx - clearance >= sx + half ||
                                 cy + clearance < sy - half || cy - clearance >= sy + half;
            const bool unitThere = grid->m_layer[0].FindNearest(px, pz, 2, 1e30f, [&](const CGridObject& o) {
                if (&o == static_cast<const CGridObject*>(u) || !(o.GridTraits() & CGridObject::kGridUnit))
                    return false;
                const float room = o.GridRadius() + u->m_objectRadius;
                return DistanceSquared2D(o.GridX(), o.GridZ(), px, pz) < room * room;
            }) != nullptr;
            if (offSite && !unitThere && cells.IsSquareFree(clearance, cx, cy)) {
                out[0] = px;
                out[2] = pz;
                return;
            }
        }
    }
}

// The builder's own units that stand idle in its way to (tx, tz), just
// ahead of it, are sent aside (as a factory's exit is cleared): off its
// lane, to the side they stand on.
void ClearTheWay(CUnit* u, float tx, float tz) {
    CWorldGrid* grid = Grid(u);
    float dx = tx - u->m_position[0], dz = tz - u->m_position[2];
    const float length = Math_Sqrt(dx * dx + dz * dz);
    if (!grid || length < 0.01f) return;
    dx /= length;
    dz /= length;
    std::vector<CUnit*> inTheWay;
    grid->m_layer[0].FindNearest(u->m_position[0], u->m_position[2], 2, 1e30f, [&](const CGridObject& o) {
        if (&o == static_cast<const CGridObject*>(u) || !(o.GridTraits() & CGridObject::kGridUnit))
            return false;
        const CUnit& other = static_cast<const CUnit&>(o);
        if (other.m_owner != u->m_owner || (other.m_gridFlags & CUnit::kG_Moving) ||
            !(other.m_unitState & CUnit::kU_Mobile))
            return false;
        const float ox = o.GridX() - u->m_position[0], oz = o.GridZ() - u->m_position[2];
        const float ahead = ox * dx + oz * dz, side = ox * dz - oz * dx;
        const float room = u->m_objectRadius + other.m_objectRadius + 1.0f;
        if (ahead > 0.0f && ahead < room + 2.0f && std::fabs(side) < room)
            inTheWay.push_back(const_cast<CUnit*>(&other));
        return false;
    });
    for (CUnit* other : inTheWay) {
        if (!OrdersHere(other) || !other->m_orderList) continue;
        const float ox = other->m_position[0] - u->m_position[0],
                    oz = other->m_position[2] - u->m_position[2];
        const float side = ox * dz - oz * dx, turn = side >= 0.0f ? 1.0f : -1.0f;
        const float push = u->m_objectRadius + other->m_objectRadius + 1.5f - std::fabs(side);
        new CMoveOrder(other->m_orderList, nullptr, other, other->m_position[0] + turn * dz * push,
                       other->m_position[2] - turn * dx * push, 1);
    }
}

// The builder's own units that stand on the site (as SiteTaken finds them)
// are sent off it (as a factory's exit is cleared): straight out from the
// site's centre to a place just clear of the footprint (away from the
// builder when one stands on the centre). Each goes when its queue is
// empty; one busy with orders of its own is waited for.
void ClearTheSite(CUnit* u, float x, float z, float footprint, float margin) {
    CWorldGrid* grid = Grid(u);
    if (!grid) return;
    std::vector<CUnit*> onSite;
    grid->m_layer[0].FindNearest(x, z, 1, 1e30f, [&](const CGridObject& o) {
        if (&o == static_cast<const CGridObject*>(u) || !OwnDriver(u, o) ||
            (o.GridTraits() & CGridObject::kGridOnWaypoints))
            return false;
        const float reach = footprint + o.GridRadius() - margin;
        if (DistanceSquared2D(o.GridX(), o.GridZ(), x, z) < reach * reach)
            onSite.push_back(const_cast<CUnit*>(static_cast<const CUnit*>(&o)));
        return false;
    });
    for (CUnit* other : onSite) {
        if (!OrdersHere(other) || !other->m_orderList || other->m_orderList->FirstChild()) continue;
        float dx = other->m_position[0] - x, dz = other->m_position[2] - z;
        float length = Math_Sqrt(dx * dx + dz * dz);
        if (length < 0.1f) {
            dx = x - u->m_position[0];
            dz = z - u->m_position[2];
            length = Math_Sqrt(dx * dx + dz * dz);
            if (length < 0.1f) dx = 1.0f, dz = 0.0f, length = 1.0f;
        }
        const float out = footprint + other->m_objectRadius + 1.5f;
        new CMoveOrder(other->m_orderList, nullptr, other, x + dx / length * out, z + dz / length * out, 1);
    }
}

float FootprintOf(const CTessarakObjectTemplate* t) {
    if (!t) return 0.0f;
    if (t->m_classMask & kClassUnit) return static_cast<const CUnitTemplate*>(t)->m_footprintRadius;
    return t->m_collisionRadius;
}

}  // namespace

CBuildOrder* CBuildOrder::Produce(CUnitOrder* parent, CUnitOrder* predecessor, CTessarakObjectTemplate* tmpl,
                                  uint32_t repeat) {
    CBuildOrder* order = new CBuildOrder(parent, predecessor, nullptr, 0);
    order->m_template = tmpl;
    order->m_repeat = repeat;
    if (CUnit* u = order->m_unit)
        for (int i = 0; i < 3; ++i) order->m_destination[i] = u->m_position[i];
    return order;
}

// The builder's side's units that drive do not refuse a site: the order
// sends them off it (ClearTheSite) and waits for it to clear.
bool CBuildOrder::SiteOffered(const CWorldGrid& grid, const CUnit* builder,
                              const CTessarakObjectTemplate* tmpl, float x, float z, const CReachMap* reach) {
    const CUnitTemplate* ut = UnitTemplateOf(builder);
    if (!ut || !tmpl || !(builder->m_unitState & CUnit::kU_Builder)) return false;
    const float footprint = FootprintOf(tmpl);
    if (SiteTaken(grid, builder, x, z, footprint, 0.8f, false, true)) return false;
    return ut->m_flying || !reach ||
           reach->ReachesWithin(grid.m_pathGrid, x, z, WorkingDistance(footprint, builder->m_objectRadius));
}

CBuildOrder* CBuildOrder::CBuildOrderAtPosition(CUnitOrder* parent, CUnitOrder* predecessor,
                                                CTessarakObjectTemplate* tmpl, float x, float z) {
    CBuildOrder* order = new CBuildOrder(parent, predecessor, nullptr, 1);
    order->m_template = tmpl;
    order->m_target[0] = order->m_destination[0] = x;
    order->m_target[2] = order->m_destination[2] = z;
    return order;
}

CBuildOrder* CBuildOrder::CBuildOrderOnObject(CUnitOrder* parent, CUnitOrder* predecessor,
                                              CTessarakObject* site) {
    CBuildOrder* order = new CBuildOrder(parent, predecessor, nullptr, 1);
    order->m_site.Set(site);
    if (site) {
        order->m_template = site->m_template;
        for (int i = 0; i < 3; ++i) order->m_destination[i] = site->m_position[i];
    }
    return order;
}

CBuildOrder::~CBuildOrder() {
    CUnit* u = m_unit;
    if (!IsRunning()) return;
    if (!m_construct) {
        // A production broken off: the unit not yet led out (unfinished, or
        // finished in this tick) goes; one driving out stays.
        CTessarakObject* product = m_site.Get();
        if (product && product->IsUnit() && (!static_cast<CUnit*>(product)->IsComplete() || m_step == 1))
            product->RemoveFromGrid();
        if (u->m_buildTarget.Get() == product) u->m_buildTarget.Clear();
        return;
    }
    u->m_motionFlags |= CUnit::kM_Arrived;
    u->m_buildTarget.Clear();
    if (CExplosionManager* effects = Effects(m_unit)) effects->StopBuilderEffect(u);
}

void CBuildOrder::Event(int code) {
    CWorld* world = m_unit ? m_unit->World() : nullptr;
    if (!world) return;
    world->View().PostEventMessage(code, m_unit->m_owner ? m_unit->m_owner->m_ownerId : -1,
                                   m_unit->m_position[0], m_unit->m_position[2],
                                   m_template ? m_template->DisplayName() : "");
}

bool CBuildOrder::AtUnitLimit() {
    CWorld* world = m_unit ? m_unit->World() : nullptr;
    const int32_t limit = world ? world->Session().UnitLimit() : 0;
    if (limit <= 0) return false;
    int32_t count = 0;
    for (const CUnit* unit = m_unit->m_gameScene->m_units; unit; unit = unit->m_unitNext)
        if (unit->m_owner == m_unit->m_owner && unit->IsAlive()) ++count;
    if (limit > count) return false;
    if (++m_aux > kTickCounterLimit) {
        Event(12);
        m_aux = 0;
    }
    return true;
}

bool CBuildOrder::Execute() {
    return m_construct ? ExecuteConstruct() : ExecuteProduce();
}

// Produce: the factory makes the unit at its exit, builds it (its own work
// goes into it as a builder's: CUnit::Update) and lets it go once complete.
bool CBuildOrder::ExecuteProduce() {
    CUnit* f = m_unit;
    const CUnitTemplate* ft = UnitTemplateOf(f);
    if (!ft || !(f->m_unitState & CUnit::kU_Builder) || !f->IsComplete() || !m_template) return false;
    CTessarakObject* made = m_site.Get();
    CUnit* product = made && made->IsUnit() ? static_cast<CUnit*>(made) : nullptr;
    const float exit[3] = {f->m_position[0] + ft->m_exitOffset[0], 0.0f,
                           f->m_position[2] + ft->m_exitOffset[1]};
    CGameScene* scene = f->m_gameScene;
    if (m_step == 0) m_step = 3;
    switch (m_step) {
        case 3: {
            if (AtUnitLimit()) return true;
            CTessarakObject* o =
                scene->CreateObjectByClass(m_template, exit, f->m_owner, scene->m_idTable.NewId());
            if (!o || !o->IsUnit()) {
                if (o) scene->DeleteObject(o);
                Event(23);
                m_finished = 1;
                return false;
            }
            product = static_cast<CUnit*>(o);
            product->m_power = m_template->m_power;
            product->BuildValue() = 0.0f;
            // Under construction in the factory: no contact, no avoiding.
            product->m_gridFlags = static_cast<uint8_t>(
                (product->m_gridFlags & ~(CUnit::kG_Complete | CUnit::kG_Avoiding)) | CUnit::kG_Blocked);
            product->SetOrientation(WrapAngle(product->m_yaw + 3.1415927f), product->m_pitch,
                                    product->m_roll);
            product->SetVisibleFraction(0.0f);
            m_site.Set(product);
            f->m_buildTarget.Set(product);
            if (CExplosionManager* effects = Effects(m_unit)) {
                effects->StartConstruction(product);
                effects->StartBuilderEffect(f);
            }
            m_step = 1;
            m_aux = 0;
            m_auxPoint[0] = 2.0f;
            return true;
        }
        case 1:
            if (!product || !InPlay(product)) {
                Event(18);
                m_finished = 1;
                return false;
            }
            product->SetPosition(exit[0], product->m_position[1], exit[2]);
            if (!product->IsComplete()) return true;
            // Walled in by buildings: the owner hears that the exit is blocked.
            if (!LeadOut(f, product, ft->m_exitOffset[0], ft->m_exitOffset[1])) Event(24);
            m_step = 2;
            return true;
        case 2: {
            // The product's first orders and the repeat are the owner's own:
            // made on the owner's machine alone ("the unit uses path-finding"
            // read as the factory being the local player's), and sent to the
            // others when the product takes them up; made on every machine
            // they would stand twice on each.
            const bool local = (f->m_stateB & CTessarakObject::kB_LocalOwner) != 0;
            if (product && local) {
                // The factory's queue is its rally orders.
                product->CopyQueuedOrders(f);
                const CUnitTemplate* pt = UnitTemplateOf(product);
                if (pt && pt->m_harvestType) {
                    CHarvestOrder* harvest = new CHarvestOrder(product->m_orderList, nullptr, product);
                    for (int i = 0; i < 3; ++i) harvest->m_destination[i] = product->m_position[i];
                }
            }
            if (f->m_buildTarget.Get() == product) f->m_buildTarget.Clear();
            m_site.Clear();
            f->PlaySound(ft->m_readySound, static_cast<int>(ft->m_readySound.m_samples.size()));
            m_finished = 1;
            if (m_repeat && local) Produce(f->m_orderList, nullptr, m_template, 1);
            return false;
        }
        default:
            return true;
    }
}

// Construct: the builder goes to the site, makes the building there (or
// takes the existing site) and works on it (its update transfers the work)
// until the building is whole.
// How long a builder works on its site between two build steps.
constexpr uint32_t kBuildStepMillis = 50000;
// How long a builder on its way to a site may stay within a unit of one
// place before it counts as halted.
constexpr uint32_t kHeldUpMillis = 5000;

bool CBuildOrder::ExecuteConstruct() {
    CUnit* u = m_unit;
    const CUnitTemplate* ut = UnitTemplateOf(u);
    if (!ut || !(u->m_unitState & CUnit::kU_Builder)) return false;
    CWorldGrid* grid = Grid(m_unit);
    CGameScene* scene = u->m_gameScene;
    const float footprint = FootprintOf(m_template);
    const float near = footprint + u->m_objectRadius + 1.5f;
    const float far = WorkingDistance(footprint, u->m_objectRadius);
    for (int steps = 0; steps < 8; ++steps) {
        CTessarakObject* site = m_site.Get();
        const float* at = site ? site->m_position : m_destination;
        const float d = Distance2D(u->m_position[0], u->m_position[2], at[0], at[2]);
        switch (m_step) {
            case 0: {
                u->m_steeringFlags &= ~CUnit::kT_Direct;
                // It sets out afresh: the bumps of a way it gave up do not
                // count on this one (counted on, the builder took this
                // way's end as reached as soon as it came within 3 of it,
                // with no bump, and stopped short of its place).
                u->m_stuckCount = 0;
                // The unit's own generator: every machine draws the same.
                const float rise = static_cast<float>(u->m_random.Rand() % 3) - 1.5f;
                if (!ut->m_flying) u->m_gridFlags |= CUnit::kG_Yields;
                // It works from beside the site, on the side it comes from
                // or the free place nearest it.
                CGotoPositionOrder* go = new CGotoPositionOrder(this, nullptr, u);
                PointToward(m_destination, u->m_position, footprint + u->m_objectRadius + 1.0f, rise,
                            go->m_target);
                if (!ut->m_flying)
                    StandingPoint(grid, u, m_template, m_destination[0], m_destination[2],
                                  footprint + u->m_objectRadius + 1.0f, far - 0.5f, go->m_target);
                for (int i = 0; i < 3; ++i) u->m_gotoDestination[i] = go->m_target[i];
                m_step = 1;
                // Where it sets out from, and when (see step 1).
                m_auxPoint[0] = u->m_position[0];
                m_auxPoint[2] = u->m_position[2];
                m_auxPoint[1] = static_cast<float>(GameMillis(u));
                RunOnce(go);
                return true;
            }
            case 1: {
                if (d < near) u->m_motionFlags |= CUnit::kM_Arrived;
                // Held up on its way (a crowd it gives way to or jostles in
                // for good): a builder that stayed within a unit of one place
                // for kHeldUpMillis of game time has halted there. The place
                // and the time it came there are kept in the auxiliary point
                // (x, z; the time in its y, which step 2 takes over).
                const uint32_t now = GameMillis(u);
                bool heldUp = false;
                if (Distance2D(u->m_position[0], u->m_position[2], m_auxPoint[0], m_auxPoint[2]) > 1.0f) {
                    m_auxPoint[0] = u->m_position[0];
                    m_auxPoint[2] = u->m_position[2];
                    m_auxPoint[1] = static_cast<float>(now);
                } else if (now - static_cast<uint32_t>(m_auxPoint[1]) > kHeldUpMillis) {
                    heldUp = true;
                }
                const bool stopped =
                    (u->m_motionFlags & CUnit::kM_Arrived) || !(u->m_gridFlags & CUnit::kG_Moving);
                if (!heldUp && (!stopped || u->m_speed >= 0.05f)) return true;
                DeleteChildren();
                // Halted short of its place (its way ended early, or one of
                // its own side's units stood in it, which is sent aside):
                // it sets out again from where it stands, four times at
                // most, before it tells that it cannot reach the site.
                if (d > far && m_aux < 4) {
                    ClearTheWay(u, u->m_gotoDestination[0], u->m_gotoDestination[2]);
                    ++m_aux;
                    m_auxPoint[1] = static_cast<float>(GameMillis(u));
                    m_step = 2;
                    return true;
                }
                m_aux = 0;
                m_step = 3;
                continue;
            }
            case 2:
                // A second and a half for what it sent aside to go.
                if (GameMillis(u) - static_cast<uint32_t>(m_auxPoint[1]) < 1500u) return true;
                m_step = 0;
                continue;
            case 3:
                u->m_steeringFlags |= CUnit::kT_Direct;
                if (!site) {
                    if (m_retries == 0 && d > far) {
                        Event(15);
                        m_finished = 1;
                        return false;
                    }
                    if (!grid || SiteTaken(*grid, u, m_destination[0], m_destination[2], footprint, 0.8f,
                                           true, true)) {
                        Event(24);
                        m_finished = 1;
                        return false;
                    }
                    // What moves over the site passes; the side's own units
                    // standing on it are sent off it; the builder waits.
                    if (SiteTaken(*grid, u, m_destination[0], m_destination[2], footprint, 0.8f, false)) {
                        ClearTheSite(u, m_destination[0], m_destination[2], footprint, 0.8f);
                        m_step = 5;
                        Event(17);
                        m_aux = 0;
                        return true;
                    }
                    if (AtUnitLimit()) return true;
                    m_step = 7;
                    continue;
                }
                if (m_retries == 0 && d > far) {
                    Event(15);
                    m_finished = 1;
                    return false;
                }
                m_step = 4;
                continue;
            case 4: {
                if (!InPlay(site)) {
                    Event(18);
                    m_finished = 1;
                    return false;
                }
                Face(u, at[0], at[2]);
                if (++m_aux > 20) {
                    m_aux = 0;
                    if (d > far) {
                        // Pushed away from the site: it goes back, eleven times at most.
                        u->m_buildTarget.Clear();
                        m_extra = 0;  // its build state goes with the link
                        for (int i = 0; i < 3; ++i) m_destination[i] = site->m_position[i];
                        if (++m_retries > 11) {
                            Event(20);
                            m_finished = 1;
                            return false;
                        }
                        m_step = 0;
                        continue;
                    }
                }
                if (!Faces(u, at[0], at[2])) return true;
                const CTessarakObjectTemplate* st = site->m_template;
                if (st && site->m_power >= st->m_power) {
                    // At full power it stands: its build value is its
                    // template's whole build time (it is complete as its
                    // construction next updates).
                    site->m_power = st->m_power;
                    if (site->IsGridMember() && (st->m_classMask & kClassGridMember))
                        static_cast<CGridMember*>(site)->m_powerWord1 =
                            static_cast<const CGridMemberTemplate*>(st)->m_buildTime;
                    u->m_buildTarget.Clear();
                    u->PlaySound(ut->m_completionSound,
                                 static_cast<int>(ut->m_completionSound.m_samples.size()));
                    m_finished = 1;
                    return false;
                }
                // The builder works on the site: its update adds its work to
                // its build target. The order takes a build step when 50
                // seconds of game time have passed since its last one (at
                // once the first time): a builder whose build target is no
                // longer the site has lost it; otherwise the link is made
                // (again). The extra word keeps the game time of the last
                // step in milliseconds (at least 1; 0: none yet), a role of
                // ours for that word.
                const uint32_t now = std::max<uint32_t>(GameMillis(u), 1u);
                if (m_extra == 0 || now - m_extra > kBuildStepMillis) {
                    if (m_extra != 0 && u->m_buildTarget.Get() != site) {
                        Event(21);
                        m_finished = 1;
                        return false;
                    }
                    if (u->m_buildTarget.Get() != site) {
                        u->m_buildTarget.Set(site);
                        if (CExplosionManager* effects = Effects(m_unit)) effects->StartBuilderEffect(u);
                    }
                    m_extra = now;
                }
                return true;
            }
            case 5: {
                if (++m_aux <= 40) return true;
                m_aux = 0;
                ++m_waitRetries;
                if (grid &&
                    !SiteTaken(*grid, u, m_destination[0], m_destination[2], footprint, 0.8f, false)) {
                    // Pushed off its place while it waited, it goes back.
                    m_step = d > far ? 0 : 3;
                    continue;
                }
                Event(17);
                ClearTheSite(u, m_destination[0], m_destination[2], footprint, 0.8f);
                if (m_waitRetries > 4) {
                    m_finished = 1;
                    return false;
                }
                return true;
            }
            case 7: {
                // The building begins here: a site that the builder's work
                // raises from nothing to its full power over its BuildTime.
                const float place[3] = {m_destination[0], 0.0f, m_destination[2]};
                CTessarakObject* o = m_template ? scene->CreateObjectByClass(m_template, place, u->m_owner,
                                                                             scene->m_idTable.NewId())
                                                : nullptr;
                if (!o) {
                    Event(23);
                    m_finished = 1;
                    return false;
                }
                if (o->IsGridMember()) {
                    CGridMember* building = static_cast<CGridMember*>(o);
                    building->m_gridFlags &= ~CGridMember::kG_Complete;
                    building->m_powerWord1 = 0.0f;
                    building->m_power = 1.0f;
                    building->EnterGrid();
                    if (CExplosionManager* effects = Effects(m_unit)) effects->StartConstruction(building);
                }
                m_site.Set(o);
                m_aux = 0;
                m_step = 4;
                continue;
            }
            default:
                return true;
        }
    }
    return true;
}
