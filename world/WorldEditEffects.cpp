/*
 * Scripts edit explosion types by name. DefineExplosion makes a type once, and the setters then
 * change it only while it is unlocked; after LockExplosion every setter returns false, as it does
 * for a null or unknown name. Each setter gets its type through OpenType, so a script's settings
 * must come between the definition and the lock. The remaining methods pass their work on: stars
 * and setting registration to the explosion manager, materials and the screen to the content's
 * project list, and the emitter reload to the scene's root frame.
 */
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
//
// The edit interface's part for the effect scripts (world/WorldEdit.h): the
// explosion types they define, the effects' settings, the star field and
// the content's materials.
#include "e3d/Engine.h"
#include "e3d/Frame.h"
#include "world/World.h"
#include "world/WorldEdit.h"
#include "world/scene/GameScene.h"
#include "world/sight/ExplosionManager.h"
#include "world/templates/GameMaterial.h"
#include "world/templates/Project.h"

namespace {
// The unlocked type of the name (null: none, or locked).
CExplosionType* OpenType(CWorld& world, const char* name) {
    // A null name never reaches FindType.
    CExplosionType* type = name ? world.Explosions().FindType(name) : nullptr;
    // A locked type is treated like a missing one, so the setters cannot tell the two cases apart.
    return type && !type->m_locked ? type : nullptr;
}
}  // namespace

bool CWorldEdit::ExplosionDefined(const char* name) const {
    // This is true for a locked type as well.
    return name && m_world.Explosions().FindType(name);
}

bool CWorldEdit::ExplosionLocked(const char* name) const {
    const CExplosionType* type = name ? m_world.Explosions().FindType(name) : nullptr;
    return type && type->m_locked;
}

void CWorldEdit::DefineExplosion(const char* name) {
    CExplosionManager& effects = m_world.Explosions();
    // A name that is already defined, locked or not, is left as it is, and a null name defines
    // nothing.
    if (name && !effects.FindType(name)) new CExplosionType(&effects, name);
}

bool CWorldEdit::SetExplosionMaterial(const char* name, CE3DMaterial* material) {
    CExplosionType* type = OpenType(m_world, name);
    if (type) type->m_debrisMaterial = material;
    return type != nullptr;
}

bool CWorldEdit::SetExplosionDebris(const char* name, const char* debrisExplosion) {
    CExplosionType* type = OpenType(m_world, name);
    if (type)
        type->m_debrisExplosion = debrisExplosion ? type->m_manager->FindType(debrisExplosion) : nullptr;
    return type != nullptr;
}

bool CWorldEdit::SetExplosionDescription(const char* name, const char* description) {
    CExplosionType* type = OpenType(m_world, name);
    // A null description is stored as an empty string.
    if (type) type->m_debrisDescription = description ? description : "";
    return type != nullptr;
}

bool CWorldEdit::SetExplosionScale(const char* name, float x, float y, float z) {
    CExplosionType* type = OpenType(m_world, name);
    if (!type) return false;
    type->m_scale[0] = x;
    type->m_scale[1] = y;
    type->m_scale[2] = z;
    // The flag records that a scale was given.
    type->m_scaleSet = 1;
    return true;
}

bool CWorldEdit::SetExplosionShake(const char* name, float amount) {
    CExplosionType* type = OpenType(m_world, name);
    if (type) type->m_shake = amount;
    return type != nullptr;
}

bool CWorldEdit::SetExplosionPolyBlowSpeed(const char* name, float speed) {
    CExplosionType* type = OpenType(m_world, name);
    if (type) type->m_polyBlowSpeed = speed;
    return type != nullptr;
}

bool CWorldEdit::SetExplosionSound(const char* name, const char* path) {
    CExplosionType* type = OpenType(m_world, name);
    // The sample comes from the world's sound role, which frees it again.
    IWorldSound& sound = m_world.Sound();
    // Nothing is loaded with the sound off, so the type keeps whatever sample it had.
    if (!type || sound.SoundOff()) return false;
    SWorldSample* sample = sound.LoadSample(path);
    if (!sample) return false;
    // The old sample is freed only after the new one has loaded, so a failed load leaves the type
    // as it was.
    if (type->m_sound) sound.FreeSample(type->m_sound);
    type->m_sound = sample;
    return true;
}

bool CWorldEdit::LockExplosion(const char* name) {
    CExplosionType* type = OpenType(m_world, name);
    if (type) type->m_locked = 1;
    return type != nullptr;
}

bool CWorldEdit::AddExplosionObject(const char* name, const char* objectName, const SExplosionObject& object,
                                    bool* found) {
    CExplosionType* type = OpenType(m_world, name);
    if (!type) return false;
    // A null or unknown object name still adds an instance. It gets a null template, and found
    // reports false.
    CTessarakObjectTemplate* tmpl = objectName ? m_world.Scene().FindTemplate(objectName) : nullptr;
    if (found) *found = tmpl != nullptr;
    CExplosionInstance* inst = new CExplosionInstance(type);
    inst->m_objectName = objectName ? objectName : "";
    inst->m_template = tmpl;
    inst->m_thrown = object.thrown ? 1 : 0;
    inst->m_size = object.size;
    inst->m_sizeRange = object.sizeRange;
    inst->m_time = object.time;
    inst->m_timeRange = object.timeRange;
    // Only one group of fields is set, chosen by the thrown flag; the other group keeps what the
    // constructor gave it.
    if (object.thrown) {
        inst->m_speed = object.speed;
        inst->m_speedRange = object.speedRange;
    } else {
        inst->m_randomPosition = object.randomPosition ? 1 : 0;
        inst->m_top = object.top ? 1 : 0;
        inst->m_keepHeading = object.keepHeading ? 1 : 0;
    }
    return true;
}

bool CWorldEdit::GenerateStars(const char* emitterName, int32_t count, float yLevel, float yRandom,
                               float size, float sizeRandom, float overlap) {
    CE3DNode* tmpl = nullptr;
    if (emitterName) {
        CE3DEngine* engine = m_world.Engine();
        // With a null name or no engine, a null template goes on to GenerateStars, and the call
        // still returns true.
        tmpl = engine ? engine->FindEmitterTemplateByName(emitterName) : nullptr;
    }
    m_world.Explosions().GenerateStars(tmpl, count, yLevel, yRandom, size, sizeRandom, overlap);
    return true;
}

void CWorldEdit::RegisterEffectSettings(CCommandInterpreter* ip, std::initializer_list<const char*> names) {
    m_world.Explosions().RegisterSettings(ip, names);
}

void CWorldEdit::RegisterSunSettings(CCommandInterpreter* ip) {
    m_world.Explosions().RegisterSunSettings(ip);
}

CE3DMaterial* CWorldEdit::FindMaterial(CProjectList* content, const char* name) {
    // Either pointer being null gives null.
    return content && name ? content->FindMaterialByName(name) : nullptr;
}

CE3DScreen* CWorldEdit::ContentScreen(CProjectList* content) {
    return content ? content->m_screen : nullptr;
}

void CWorldEdit::ReloadEmitters() {
    CGameScene& scene = m_world.Scene();
    // Without a root frame, nothing is reloaded.
    if (scene.m_rootFrame) scene.m_rootFrame->Message(kFrameMsgReloadEmitter, nullptr);
}
