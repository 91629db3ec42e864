/*
 * A weapon template reads its configuration keys into fields and keeps itself on the scene's list
 * of weapon templates. A weapon built from a weapon template copies the rotation speed, the firing
 * method and three flags from it, and joins the scene's weapon list when it is a world object.
 * Saving, loading and sync all go through TransferPart, so the weapon's fields always move in one
 * order. Saving adds the resource type first. AfterLoad turns the target link back into an object
 * once the base object has loaded.
 */
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
//
// The weapon's part of the records, after the base object's:
//   [save] u8 the object's resource type (again)
//   i32 target link id
//   f32 x 3 vector A, f32 x 3 vector B
//   f32 x 4 the four words
//   u8 method, u8 the byte
//   u8 x 5 weapon flags 0x01, 0x02, 0x04, 0x08, 0x10
// 52 bytes saved, 51 in sync.
#include <cstring>

#include "core/StateArchive.h"
#include "world/scene/GameScene.h"
#include "world/scene/SceneList.h"
#include "world/units/UnitWeapon.h"

CUnitWeaponTemplate::CUnitWeaponTemplate(CGameScene* scene, CE3DFrame* parent, uint8_t topLevel,
                                         CProject* project)
    : CTessarakObjectTemplate(scene, parent, topLevel, project) {
    m_classMask |= kClassWeapon;
    if (topLevel) CUnitWeaponTemplate::SetOnSceneList(true);
}

CUnitWeaponTemplate::~CUnitWeaponTemplate() {
    CUnitWeaponTemplate::SetOnSceneList(false);
}

void CUnitWeaponTemplate::SetOnSceneList(bool on) {
    CTessarakObjectTemplate::SetOnSceneList(on);
    CGameScene* scene = m_gameScene;
    // The base list is updated on every call, but this list only changes when the state flips, so
    // repeated calls with the same value never link twice or unlink an absent node.
    if (on == (m_onWeaponList != 0)) return;
    constexpr auto next = &CUnitWeaponTemplate::m_weaponNext;
    constexpr auto prev = &CUnitWeaponTemplate::m_weaponPrev;
    if (on)
        SceneList_PushFront<next, prev>(scene->m_weaponTemplates, &scene->m_weaponTemplateCount, this);
    else
        SceneList_Unlink<next, prev>(scene->m_weaponTemplates, &scene->m_weaponTemplateCount, this);
    m_onWeaponList = on ? 1 : 0;
}

void CUnitWeaponTemplate::LoadProperties() {
    CTessarakObjectTemplate::LoadProperties();
    CPropertyList& cfg = m_config;
    CGameScene* scene = m_gameScene;
    CProperty* p;
    char text[256];
    auto findTemplate = [&](CProperty* key) -> CTessarakObjectTemplate* {
        key->GetText(text);
        return scene->FindTemplate(text);
    };
    p = cfg.Find("AngleMovement");
    // Degrees are turned into radians, so 90 gives 1.5707964. Without the key the weapon turns at
    // pi radians per second.
    m_rotationSpeed = p ? p->GetFloat() * 0.017453292f : 3.1415927f;
    p = cfg.Find("VisibleRange");
    m_visibleRange = p ? p->GetFloat() : 0.0f;
    if (cfg.Find("UpdatesReloadBar")) m_updatesReloadBar = 1;
    if (cfg.Find("NoTargeting")) m_noTargeting = 1;
    m_weaponMethod = kDisabled;
    if ((p = cfg.Find("WeaponMethod"))) {
        p->GetText(text);
        static const char* const kMethods[6] = {"Disabled",  "ObjectThrower", "Laser",
                                                "DirectHit", "Thunder",       "ScaleObject"};
        // There is no break, and each index equals its enum value. Text that matches no name
        // leaves the method Disabled.
        for (int i = 0; i < 6; ++i)
            if (std::strcmp(text, kMethods[i]) == 0) m_weaponMethod = i;
    }
    if (m_weaponMethod == kObjectThrower) {
        CProperty* object = cfg.Find("ThrowObject");
        CProperty* speed = cfg.Find("ThrowSpeed");
        // A thrower without both keys is disabled rather than left with no object or speed.
        if (object && speed) {
            m_throwObject = findTemplate(object);
            m_throwSpeed = speed->GetFloat();
        } else {
            m_weaponMethod = kDisabled;
        }
    }
    // This runs after the thrower's lookup, so when both keys are present the ScaleObject key
    // overwrites m_throwObject whatever the method is.
    if ((p = cfg.Find("ScaleObject"))) m_throwObject = findTemplate(p);
    // The key sets the weapon's flame or impact flag whatever it names: a
    // weapon whose object is missing fires (and draws its impact heading)
    // as one with it, and only shows nothing.
    if ((p = cfg.Find("FlameObject"))) {
        m_flameObject = findTemplate(p);
        m_hasFlameObject = true;
    }
    if ((p = cfg.Find("LaserObject"))) m_laserObject = findTemplate(p);
    if ((p = cfg.Find("HitObject"))) {
        m_hitObject = findTemplate(p);
        m_hasHitObject = true;
    }
    if (m_weaponMethod == kDirectHit && (p = cfg.Find("TraceObject"))) m_traceObject = findTemplate(p);
    if (m_weaponMethod == kDirectHit || m_weaponMethod == kLaser) {
        p = cfg.Find("HitDamage");
        m_hitDamage = p ? p->GetFloat() : 10.0f;
    }
    if (m_weaponMethod == kLaser) {
        // The key is in milliseconds: 200 gives 200 × 1193.182 = 238636 game-time units, the
        // field's default.
        if ((p = cfg.Find("LaserBurnTime"))) m_laserBurnTime = Math_RoundToInt(p->GetFloat() * 1193.182f);
        if ((p = cfg.Find("LaserWidth"))) m_laserWidth = p->GetFloat();
    }
    p = cfg.Find("ReloadTime");
    // Milliseconds become seconds, so 500 gives 0.5. Without the key the reload is 0.25 s.
    m_reloadTime = p ? p->GetFloat() * 0.001f : 0.25f;
    if (cfg.Find("LockedRotation")) m_lockedRotation = 1;
    if (cfg.Find("ImmidiateDestruction")) m_immediateDestruction = 1;
    p = cfg.Find("DefineWeapon");
    m_weaponNumber = p ? p->GetInt() : 0;
}

CUnitWeapon::CUnitWeapon(CGameScene* scene, CTessarakObjectTemplate* tmpl, CE3DFrame* parent,
                         const float* position, uint8_t worldObject, CPlayer* owner, int32_t id)
    : CTessarakObject(scene, tmpl, parent, position, worldObject, nullptr, id) {
    m_classMask |= kClassWeapon;
    if (worldObject) {
        // Only world objects join the scene's weapon list; m_onSceneList records this so that an
        // unlink happens only after a push.
        SceneList_PushFront<&CUnitWeapon::m_weaponNext, &CUnitWeapon::m_weaponPrev>(
            scene->m_weapons, &scene->m_weaponCount, this);
        m_onSceneList = 1;
    }
    // A new weapon starts without homing; Throw reads this bit on the shells it makes.
    m_stateB &= ~kB_Homing;
    m_homingStrength = 0.0f;
    // The base constructor is given no owner; the owner is set here instead.
    SetOwner(owner);
}

CUnitWeapon::~CUnitWeapon() {
    LeaveSceneList();
}

void CUnitWeapon::LeaveSceneList() {
    // Release and the destructor both call this, and the guard keeps the second call from
    // unlinking again.
    if (!m_onSceneList) return;
    SceneList_Unlink<&CUnitWeapon::m_weaponNext, &CUnitWeapon::m_weaponPrev>(
        m_gameScene->m_weapons, &m_gameScene->m_weaponCount, this);
    m_onSceneList = 0;
}

void CUnitWeapon::HandleMessage(int, intptr_t) {}

bool CUnitWeapon::CreateFromTemplate(CTessarakObjectTemplate* tmpl) {
    if (!tmpl) return false;
    if (tmpl->m_classMask & kClassWeapon) {
        CUnitWeaponTemplate* w = static_cast<CUnitWeaponTemplate*>(tmpl);
        m_words[1] = w->m_rotationSpeed;
        m_method = static_cast<uint8_t>(w->m_weaponMethod);
        // Only the three template-driven bits are replaced; Aligned and GroundShot keep their
        // current values.
        m_weaponFlags = static_cast<uint8_t>(
            (m_weaponFlags & ~(kW_HasFlame | kW_HasHit | kW_LockedRotation)) |
            (w->m_hasFlameObject ? kW_HasFlame : 0) | (w->m_hasHitObject ? kW_HasHit : 0) |
            (w->m_lockedRotation ? kW_LockedRotation : 0));
    }
    Activate();
    m_byte = 1;  // runs until it turns out to have no fire point
    return CTessarakObject::CreateFromTemplate(tmpl);
}

void CUnitWeapon::Release() {
    // Repeated releases are ignored, so the weapon leaves its list once and the base Release runs
    // once.
    if (IsReleased()) return;
    LeaveSceneList();
    CTessarakObject::Release();
}

void CUnitWeapon::AfterLoad() {
    CTessarakObject::AfterLoad();
    // This links the target read by TransferPart to the scene's id table, and runs only after the
    // base object's AfterLoad.
    m_target.Resolve(m_gameScene->m_idTable);
}

void CUnitWeapon::TransferPart(CStateArchive& ar) {
    m_target.Transfer(ar);
    ar.F32s(m_vectorA, 3);
    ar.F32s(m_vectorB, 3);
    ar.F32s(m_words, 4);
    ar.U8(m_method);
    ar.U8(m_byte);
    // The bit order is part of the record; changing it breaks existing saves and the match between
    // machines.
    for (uint8_t bit : {kW_Aligned, kW_HasFlame, kW_HasHit, kW_LockedRotation, kW_GroundShot})
        ar.Bit(m_weaponFlags, bit);
}

void CUnitWeapon::WriteSyncState(CStateArchive& ar) {
    CTessarakObject::WriteSyncState(ar);
    TransferPart(ar);
}

int CUnitWeapon::ReadSyncState(CStateArchive& ar) {
    int r = CTessarakObject::ReadSyncState(ar);
    // A nonzero result from the base is passed on, and the weapon's part is then not read.
    if (r) return r;
    // While the network game holds the sync, the part is read but not taken.
    CStateArchive::EMode mode = ar.GetMode();
    // The earlier mode is restored afterwards, so a held sync affects only this part.
    if (m_gameScene->m_syncHold) ar.SetReadMode(CStateArchive::kCheck);
    TransferPart(ar);
    ar.SetReadMode(mode);
    return ar.Ok() ? kSyncTaken : kSyncRefused;
}

void CUnitWeapon::SaveState(CStateArchive& ar) {
    CTessarakObject::SaveState(ar);
    // LoadState reads the same byte at the same point; the two must stay in step.
    ar.U8(m_resourceType);
    TransferPart(ar);
}

bool CUnitWeapon::LoadState(CStateArchive& ar) {
    if (!CTessarakObject::LoadState(ar)) return false;
    ar.U8(m_resourceType);
    TransferPart(ar);
    return ar.Ok();
}
