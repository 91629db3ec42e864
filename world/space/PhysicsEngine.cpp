/*
 * Runs the physics side of the world: a pool of force records, pressure waves that fill it, and
 * tow cables between units. AddForce takes records from a free list that grows in blocks and
 * appends each one to a doubly linked list on its object. The Release methods unlink records and
 * put them back on the free list. ApplyPressureWave walks every scene object and queues an
 * impulse, a delay and sometimes damage through AddForce. The size helpers work out radius, cross
 * section and mass from a template. The cable helpers create cable objects from a race's cable
 * template and tie each end to a unit.
 */
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <algorithm>
#include <new>

#include "console/CommandTable.h"
#include "world/World.h"
#include "world/objects/TessarakObject.h"
#include "world/players/Player.h"
#include "world/scene/GameScene.h"
#include "world/space/GridMember.h"
#include "world/space/PhysicsEngine.h"
#include "world/units/Unit.h"

CPhysicsEngine::CPhysicsEngine(CWorld* world) : m_world(world) {}

CPhysicsEngine::~CPhysicsEngine() {
    ClearForces();
}

// When the free list is empty, a block of kBlockSize records is allocated and threaded from the
// last record to the first, so block[0] ends up at the head. The method returns false only if that
// allocation fails. A new record goes on the object's tail, so its records stay in the order they
// were added.
bool CPhysicsEngine::AddForce(CTessarakObject* object, const float impulse[3], float delay, float damage) {
    if (!m_free) {
        SForceRecord* block = new (std::nothrow) SForceRecord[kBlockSize];
        if (!block) return false;
        m_blocks.push_back(block);
        for (int i = kBlockSize - 1; i >= 0; --i) {
            block[i].m_next = m_free;
            m_free = &block[i];
        }
    }
    // kB_MayRest is set only on an object that was not already active, and it is set before
    // Activate runs.
    if (!(object->m_stateA & CTessarakObject::kA_Active)) object->m_stateB |= CTessarakObject::kB_MayRest;
    object->Activate();
    SForceRecord* r = m_free;
    m_free = r->m_next;
    r->m_object = object;
    r->m_delay = delay;
    r->m_damage = damage;
    for (int i = 0; i < 3; ++i) r->m_impulse[i] = impulse[i];
    r->m_next = nullptr;
    r->m_prev = object->m_forcesTail;
    if (object->m_forcesTail)
        object->m_forcesTail->m_next = r;
    else
        object->m_forces = r;
    object->m_forcesTail = r;
    return true;
}

// Clearing m_object is what marks a record as unused, and ReleaseAllForces relies on it.
void CPhysicsEngine::ReleaseForces(CTessarakObject* object) {
    while (SForceRecord* r = object->m_forces) {
        object->m_forces = r->m_next;
        r->m_object = nullptr;
        r->m_prev = nullptr;
        r->m_next = m_free;
        m_free = r;
    }
    object->m_forcesTail = nullptr;
}

// Does nothing for null or for a record that belongs to another object. It fixes the object's head
// or tail when the record sits at either end of the list.
void CPhysicsEngine::ReleaseForce(CTessarakObject* object, SForceRecord* r) {
    if (!r || r->m_object != object) return;
    if (r->m_prev)
        r->m_prev->m_next = r->m_next;
    else
        object->m_forces = r->m_next;
    if (r->m_next)
        r->m_next->m_prev = r->m_prev;
    else
        object->m_forcesTail = r->m_prev;
    r->m_object = nullptr;
    r->m_prev = nullptr;
    r->m_next = m_free;
    m_free = r;
}

void CPhysicsEngine::ReleaseAllForces() {
    // Any record whose m_object is set is in use. ReleaseForces frees all of that object's records
    // at once, so its later records are already cleared when the loop reaches them.
    for (SForceRecord* block : m_blocks)
        for (int i = 0; i < kBlockSize; ++i)
            if (CTessarakObject* o = block[i].m_object) ReleaseForces(o);
}

void CPhysicsEngine::ClearForces() {
    // The records are released before the blocks are deleted, so that no object's list still
    // points into freed memory.
    ReleaseAllForces();
    for (SForceRecord* block : m_blocks) delete[] block;
    m_blocks.clear();
    m_free = nullptr;
}

int32_t CPhysicsEngine::CountFree() const {
    int32_t n = 0;
    // Walks the whole free list, so the cost grows with the number of free records.
    for (SForceRecord* r = m_free; r; r = r->m_next) ++n;
    return n;
}

// ---- sizes

float PhysicsEngine_Radius(const CTessarakObjectTemplate* tmpl) {
    // A null template counts as radius 1.0, and the result never drops below kMinRadius.
    return std::max(tmpl ? tmpl->m_collisionRadius : 1.0f, kMinRadius);
}

float PhysicsEngine_CrossSection(const CTessarakObjectTemplate* tmpl) {
    float r = PhysicsEngine_Radius(tmpl);
    return 3.1415927f * r * r;
}

float PhysicsEngine_Mass(const CTessarakObjectTemplate* tmpl) {
    float r = PhysicsEngine_Radius(tmpl);
    float density = tmpl ? tmpl->m_density : 1.0f;
    // Mass grows with the cube of the radius times the density. For example, r = 1 and density 1
    // give 2.3561945, unless kMinMass is larger.
    return std::max(2.3561945f * r * r * r * density, kMinMass);
}

// ---- the pressure wave

bool CPhysicsEngine::ApplyPressureWave(float x, float y, float z, float spreadingSpeed, float explosionMass,
                                       float damagePower, float damageRadius) {
    CGameScene* scene = m_world ? &m_world->Scene() : nullptr;
    // Without a world there is nothing to push, and the method still reports success.
    if (!scene) return true;
    const float reach = spreadingSpeed * explosionMass;
    for (CTessarakObject* o = scene->m_allObjects; o; o = o->m_allNext) {
        float dir[3] = {o->m_position[0] - x, o->m_position[1] - y, o->m_position[2] - z};
        float d = Math_Sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
        // An object is kept when it lies strictly between 0.015 and reach, or when it is inside
        // damageRadius. So d can be 0 here only when damageRadius is positive.
        if (!((d > 0.015f && d < reach) || d < damageRadius)) continue;
        if (d == 0.0f) {
            // At the centre itself the wave goes along +z, a thousandth long,
            // from a thousandth away.
            dir[2] = 0.001f;
            d = 0.001f;
        } else {
            for (float& c : dir) c /= d;
        }
        const CTessarakObjectTemplate* t = o->m_template;
        // The magnitude is the square root of the share of a sphere of radius d that the object's
        // cross section covers, times damagePower, times explosionMass squared, divided by the
        // object's mass. It is capped at 1.5 on the next line.
        float m = Math_Sqrt(PhysicsEngine_CrossSection(t) / (4.0f * 3.1415927f * d * d) * damagePower *
                            explosionMass * explosionMass / PhysicsEngine_Mass(t));
        m = std::min(m, 1.5f);
        float impulse[3] = {dir[0] * m, dir[1] * m, dir[2] * m};
        // The delay is the time the wave needs to travel d. It is 0 when spreadingSpeed is not
        // positive.
        float delay = spreadingSpeed > 0.0f ? d / spreadingSpeed : 0.0f;
        if (damageRadius > 0.0f && d < 0.8f * damageRadius) {
            // Damage falls off in a straight line with distance. For example, damageRadius 10, d 4
            // and damagePower 50 give 0.6 * 50 = 30. That is above 10, so one force carries both
            // the impulse and the damage, and no second force is added.
            float damage = (damageRadius - d) / damageRadius * damagePower;
            if (damage > 10.0f) {
                // The grid member's splash modifier is applied only after the damage has passed
                // the 10 threshold.
                if (t && (t->m_classMask & kClassGridMember))
                    damage *= static_cast<const CGridMemberTemplate*>(t)->m_splashDamageModifier;
                AddForce(o, impulse, delay, damage);
                continue;
            }
        }
        // A push with no damage is queued only if its length is above 0.1.
        if (Math_Sqrt(impulse[0] * impulse[0] + impulse[1] * impulse[1] + impulse[2] * impulse[2]) > 0.1f)
            AddForce(o, impulse, delay, 0.0f);
    }
    return true;
}

// ---- tow cables

namespace {
CTessarakObjectTemplate* CableTemplateOf(const CUnit* unit) {
    const CRace* race = nullptr;
    // The race comes from the unit's template first and from its owner second. With neither, there
    // is no cable template and the result is null.
    if (unit->m_template && unit->m_template->m_race)
        race = unit->m_template->m_race;
    else if (unit->m_owner)
        race = unit->m_owner->m_race;
    return race ? race->m_cableObject : nullptr;
}

CTessarakObject* MakeCable(CUnit* a, CUnit* b, float rest) {
    CTessarakObjectTemplate* t = CableTemplateOf(a);
    CGameScene* scene = a->m_gameScene;
    if (!t) return nullptr;
    // The cable starts at a's x and z, at height 0.
    const float at[3] = {a->m_position[0], 0.0f, a->m_position[2]};
    CTessarakObject* cable =
        scene->CreateObjectByClass(t, at, scene->DefaultOwner(), scene->m_idTable.NewId());
    if (!cable) return nullptr;
    cable->m_stateB |= CTessarakObject::kB_TowCable;
    cable->Activate();
    cable->m_stateB &= ~CTessarakObject::kB_MayRest;
    cable->m_cableA.Set(a);
    cable->m_cableB.Set(b);
    cable->m_cableRestLength = rest;
    Object_TowAttached(a);
    Object_TowAttached(b);
    return cable;
}
}  // namespace

CTessarakObject* CPhysicsEngine::AttachTowCable(CUnit* a, CUnit* b) {
    if (!a || !b) return nullptr;
    // The rest length is both radii plus m_touchMargin. The cable is attached however far apart
    // the units are, and it is updated once before its matrix is set.
    CTessarakObject* cable = MakeCable(a, b, a->m_objectRadius + b->m_objectRadius + m_touchMargin);
    if (!cable) return nullptr;
    TowCable_Update(cable);
    cable->UpdateMatrix();
    return cable;
}

bool CPhysicsEngine::TryAttachTowCable(CUnit* a, CUnit* b) {
    if (!a || !b) return false;
    float rest = a->m_objectRadius + b->m_objectRadius + m_touchMargin;
    float d = Distance3D(a->m_position[0], a->m_position[1], a->m_position[2], b->m_position[0],
                         b->m_position[1], b->m_position[2]);
    // TryAttachTowCable attaches only when the units are already within the rest length, and it
    // skips TowCable_Update.
    if (d > rest) return false;
    CTessarakObject* cable = MakeCable(a, b, rest);
    if (cable) cable->UpdateMatrix();
    return cable != nullptr;
}

bool CPhysicsEngine::ReleaseLinksTo(CUnit* unit) {
    CTessarakObjectTemplate* t = unit ? CableTemplateOf(unit) : nullptr;
    if (!t) return true;
    // Only instances of the unit's own race cable template are searched. Object_TowsCleared is
    // called once for each cable end that points at the unit.
    for (ObjectMembership* m = t->m_instances.GetHead(); m; m = m->GetNextInGroup()) {
        CTessarakObject* cable = m->GetObject();
        if (!cable) continue;
        for (CObjectLink* end : {&cable->m_cableA, &cable->m_cableB})
            if (end->Get() == unit) {
                Object_TowsCleared(unit);
                end->Clear();
            }
    }
    return true;
}

void CPhysicsEngine::RegisterSettings(CCommandInterpreter* ip) {
    // Each setting is a float bound to a member field and accepts values from 0.001 to 1e32.
    const SCommandRow rows[] = {
        SCommandRow::Float("pe_SpringConstant", &m_springConstant, 0.001f, 1e32f,
                           "Sets the spring constant for tow cables", "pe_SpringConstant"),
        SCommandRow::Float("pe_MaxGridMemberMovement", &m_maxGridMemberMovement, 0.001f, 1e32f,
                           "Sets the max force movement of a gridmember", "pe_MaxGridMemberMovement"),
        SCommandRow::Float("pe_MaxTowObjectMovement", &m_maxTowObjectMovement, 0.001f, 1e32f,
                           "Sets the max force movement of a gridmember", "pe_MaxTowObjectMovement"),
    };
    CommandTable_Register(ip, rows);
}
