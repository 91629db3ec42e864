/*
 * Gives a unit template its unit keys, its build list and its sounds, and keeps it on the scene's
 * list of unit templates. Build lists are doubly linked lists of entries. m_listedBy counts how
 * many builders' entries name a template, and the destructor uses that count to find and drop
 * those entries. LoadProperties reads the grid member's keys first, then this class's keys, then
 * fills build lists from the CanBuildUnit and ConstructedBy keys, then reloads the sounds. The
 * unit loader calls LoadProperties for every template and only afterwards calls SortBuildList on
 * every unit template, so each list is sorted once it is complete.
 */
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Math.h"
#include "world/World.h"
#include "world/scene/GameScene.h"
#include "world/scene/SceneList.h"
#include "world/templates/UnitTemplate.h"

CUnitTemplate::CUnitTemplate(CGameScene* scene, CE3DFrame* parent, uint8_t topLevel, CProject* project)
    : CGridMemberTemplate(scene, parent, topLevel, project) {
    // FindUnitTemplate and the size pass test this bit before they cast a template to
    // CUnitTemplate.
    m_classMask |= kClassUnit;
    // A template on the scene's list (a top-level one) is a unit template of
    // the scene from the start.
    if (m_onTemplateList) CUnitTemplate::SetOnSceneList(true);
}

CUnitTemplate::~CUnitTemplate() {
    // Leaving the unit list first keeps the walk below from visiting this template's own build
    // list.
    CUnitTemplate::SetOnSceneList(false);
    // Each removed entry lowers the m_listedBy of the template it names, so the counts of other
    // templates stay right.
    ClearBuildList();
    // Builders that list this template forget it.
    for (CUnitTemplate* t = m_gameScene->m_unitTemplates; t && m_listedBy > 0; t = t->m_unitNext) {
        // The outer walk stops as soon as m_listedBy reaches zero, because each removal of an
        // entry naming this template lowers that count by one.
        for (CUnitTemplateBuildEntry* e = t->m_buildList; e;) {
            // The next entry is taken before RemoveBuildEntry deletes e.
            CUnitTemplateBuildEntry* next = e->m_next;
            if (e->m_template == this) t->RemoveBuildEntry(e);
            e = next;
        }
    }
    FreeSounds();
}

void CUnitTemplate::SetOnSceneList(bool on) {
    CGridMemberTemplate::SetOnSceneList(on);
    // A repeated call with the same state returns here, so the count is never raised or lowered
    // twice.
    if (on == (m_onUnitList != 0)) return;
    CGameScene* scene = m_gameScene;
    // These member pointers link the template through m_unitNext/m_unitPrev, a chain separate from
    // the m_listNext chain of the template list.
    constexpr auto next = &CUnitTemplate::m_unitNext;
    constexpr auto prev = &CUnitTemplate::m_unitPrev;
    if (on)
        SceneList_PushFront<next, prev>(scene->m_unitTemplates, &scene->m_unitTemplateCount, this);
    else
        SceneList_Unlink<next, prev>(scene->m_unitTemplates, &scene->m_unitTemplateCount, this);
    m_onUnitList = on ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Build lists

CUnitTemplateBuildEntry* CUnitTemplate::AddBuildEntry(CUnitTemplate* buildable) {
    CUnitTemplateBuildEntry* e = new CUnitTemplateBuildEntry;
    e->m_template = buildable;
    e->m_owner = this;
    // A null entry is allowed but is not counted; the destructor relies on this count matching the
    // entries that name buildable.
    if (buildable) ++buildable->m_listedBy;
    e->m_next = m_buildList;
    if (m_buildList) m_buildList->m_prev = e;
    m_buildList = e;
    ++m_buildCount;
    return e;
}

void CUnitTemplate::RemoveBuildEntry(CUnitTemplateBuildEntry* e) {
    // An entry of another builder is refused, because unlinking it here would rewrite this list's
    // head.
    if (!e || e->m_owner != this) return;
    if (e->m_prev)
        e->m_prev->m_next = e->m_next;
    else
        m_buildList = e->m_next;
    if (e->m_next) e->m_next->m_prev = e->m_prev;
    --m_buildCount;
    // Undoes the increment of AddBuildEntry.
    if (e->m_template) --e->m_template->m_listedBy;
    delete e;
}

void CUnitTemplate::ClearBuildList() {
    while (m_buildList) RemoveBuildEntry(m_buildList);
}

// Orders entries by ascending priority, and an entry without a template counts as 0. For example,
// priorities 5, 0, 5 sort to 0, 5, 5.
int LoadUnitsByBuildPriority(const CUnitTemplateBuildEntry* a, const CUnitTemplateBuildEntry* b) {
    const int32_t pa = a->m_template ? a->m_template->m_buildListPriority : 0;
    const int32_t pb = b->m_template ? b->m_template->m_buildListPriority : 0;
    return pa < pb ? -1 : pa > pb ? 1 : 0;
}

// Entries are pushed at the front, so the later added come first; the stable sort keeps that order
// among equal priorities.
void CUnitTemplate::SortBuildList() {
    std::vector<CUnitTemplateBuildEntry*> entries;
    for (CUnitTemplateBuildEntry* e = m_buildList; e; e = e->m_next) entries.push_back(e);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const CUnitTemplateBuildEntry* a, const CUnitTemplateBuildEntry* b) {
                         return LoadUnitsByBuildPriority(a, b) < 0;
                     });
    // The relink sets the head's m_prev to null (prev starts null) and ends the last entry's
    // m_next.
    CUnitTemplateBuildEntry* prev = nullptr;
    m_buildList = entries.empty() ? nullptr : entries[0];
    for (CUnitTemplateBuildEntry* e : entries) {
        e->m_prev = prev;
        if (prev) prev->m_next = e;
        prev = e;
    }
    if (prev) prev->m_next = nullptr;
}

// A linear scan, used by ScanBuildList so that a pair named from both sides gets only one entry.
bool CUnitTemplate::CanBuild(const CUnitTemplate* buildable) const {
    for (const CUnitTemplateBuildEntry* e = m_buildList; e; e = e->m_next)
        if (e->m_template == buildable) return true;
    return false;
}

// Weapons are numbered from 1 up to at most 64 by LoadUnitSounds; any other number, or a template
// without sound, gives null.
const SSoundSet* CUnitTemplate::WeaponFireSound(int32_t weapon) const {
    for (const SWeaponFireSound* w : m_weaponFireSounds)
        if (w->m_weapon == weapon) return &w->m_set;
    return nullptr;
}

void CUnitTemplate::ApplySizeDefaults() {
    // The size pass calls this again after it sets m_collisionRadius. Without a FootprintRadius
    // key the footprint therefore follows the collision radius.
    if (!m_footprintRadiusGiven) m_footprintRadius = m_collisionRadius;
}

// ---------------------------------------------------------------------------
// Keys

namespace {

// A unit template of that name (without regard to case), or null.
CUnitTemplate* FindUnitTemplate(CGameScene* scene, const char* name) {
    CTessarakObjectTemplate* t = scene->FindTemplate(name);
    // The class bit is checked so that a non-unit template of that name gives null rather than a
    // bad cast.
    return t && (t->m_classMask & kClassUnit) ? static_cast<CUnitTemplate*>(t) : nullptr;
}

}  // namespace

void CUnitTemplate::LoadProperties() {
    // Most keys below reset their field to a default when the key is missing, so a second load
    // keeps nothing of the first.
    CGridMemberTemplate::LoadProperties();
    CPropertyList& cfg = m_config;
    CProperty* p;
    char text[256];

    p = cfg.Find("CanHarvestType");
    m_harvestType = p ? p->GetInt() : 0;
    m_reloadBar = cfg.Find("HasReloadBar") != nullptr;
    p = cfg.Find("HarvestSpeed");
    m_harvestSpeed = p ? p->GetFloat() : 0.0f;
    p = cfg.Find("MaxResourcesHeld");
    m_maxResourcesHeld = p ? p->GetFloat() : 0.0f;
    m_childUnit = nullptr;
    if ((p = cfg.Find("AddChildUnit"))) {
        p->GetText(text);
        m_childUnit = m_gameScene->FindTemplate(text);
    }
    static const char* const kChildKeys[2] = {"ChildUnitOffsetX", "ChildUnitOffsetZ"};
    static const char* const kDockKeys[2] = {"DockPositionX", "DockPositionZ"};
    for (int i = 0; i < 2; ++i) {
        p = cfg.Find(kChildKeys[i]);
        m_childUnitOffset[i] = p ? p->GetFloat() : 0.0f;
        p = cfg.Find(kDockKeys[i]);
        m_dockPosition[i] = p ? p->GetFloat() : 0.0f;
    }
    p = cfg.Find("DockingAngle");
    m_dockingAngle = p ? p->GetFloat() : 0.0f;
    p = cfg.Find("OnlySinglePlayerBuild");
    m_singlePlayerBuild = p && p->GetInt() != 0;
    p = cfg.Find("BuildListPriority");
    m_buildListPriority = p ? p->GetInt() : 0;

    p = cfg.Find("HasBuildCaps");
    const bool buildCaps = p && p->GetInt() != 0;
    m_canBuild = buildCaps;
    m_buildPowerAdd = 0.0f;
    m_buildMethod = kBuildNone;
    // A builder also needs BuildPowerAdd and a BuildMethod of Internal or External. For example,
    // HasBuildCaps=1 with BuildMethod "Orbital" leaves m_canBuild 0 and m_buildMethod kBuildNone.
    // ScanBuildList looks only at HasBuildCaps, so such a template still gets its entries.
    if (buildCaps) {
        // A builder needs its power and a method it knows, or it cannot build.
        if ((p = cfg.Find("BuildPowerAdd")))
            m_buildPowerAdd = p->GetFloat();
        else
            m_canBuild = 0;
        // A missing BuildMethod compares as the empty text and refuses building.
        text[0] = 0;
        if ((p = cfg.Find("BuildMethod"))) p->GetText(text);
        if (strcasecmp(text, "Internal") == 0)
            m_buildMethod = kBuildInternal;
        else if (strcasecmp(text, "External") == 0)
            m_buildMethod = kBuildExternal;
        else
            m_canBuild = 0;
    }

    p = cfg.Find("HasRadarCaps");
    m_hasRadar = p && p->GetInt() != 0;
    m_radarRange = 0.0f;
    // A radar without a RadarRange key is switched off.
    if (m_hasRadar) {
        if ((p = cfg.Find("RadarRange")))
            m_radarRange = p->GetFloat();
        else
            m_hasRadar = 0;
    }
    p = cfg.Find("GivesEnergy");
    m_givesEnergy = p ? p->GetFloat() : 0.0f;
    // Only GivesEnergy is clamped at zero; GiveEnergy, when present, replaces the value after the
    // clamp. TakesEnergy and TakeEnergy behave the same way below.
    if (m_givesEnergy < 0.0f) m_givesEnergy = 0.0f;
    if ((p = cfg.Find("GiveEnergy"))) m_givesEnergy = p->GetFloat();
    p = cfg.Find("TakesEnergy");
    m_takesEnergy = p ? p->GetFloat() : 0.0f;
    if (m_takesEnergy < 0.0f) m_takesEnergy = 0.0f;
    if ((p = cfg.Find("TakeEnergy"))) m_takesEnergy = p->GetFloat();
    if ((p = cfg.Find("HasSpotCaps"))) {
        m_hasSpot = 1;
        m_spotValue = p->GetFloat();
    } else {
        m_hasSpot = 0;
        m_spotValue = 0.0f;
    }
    p = cfg.Find("HasRepairCaps");
    m_repairCaps = p ? p->GetInt() : 0;
    p = cfg.Find("PowerTransformValue");
    m_powerTransform = p ? p->GetFloat() : 0.0f;
    p = cfg.Find("HasWarpCaps");
    m_canWarp = p && p->GetInt() != 0;
    p = cfg.Find("WarpMaxRange");
    m_warpMaxRange = p ? p->GetFloat() : 0.0f;
    p = cfg.Find("HasAntiWarpCaps");
    m_antiWarp = p && p->GetInt() != 0;
    p = cfg.Find("HasWarpNukeCaps");
    m_warpNuke = p && p->GetInt() != 0;
    p = cfg.Find("Speed");
    m_speed = p ? p->GetFloat() : 0.0f;
    p = cfg.Find("Storage");
    m_storage = p ? p->GetFloat() : 0.0f;
    p = cfg.Find("GivesResources");
    m_givesResources = p ? p->GetFloat() : 0.0f;
    if ((p = cfg.Find("GiveResources"))) m_givesResources = p->GetFloat();
    p = cfg.Find("TakesResources");
    m_takesResources = p ? p->GetFloat() : 0.0f;
    if ((p = cfg.Find("TakeResources"))) m_takesResources = p->GetFloat();
    p = cfg.Find("HasTowCaps");
    m_canTow = p && p->GetInt() != 0;
    p = cfg.Find("TowMaxCableLength");
    m_maxCableLength = p ? p->GetFloat() : 0.0f;
    p = cfg.Find("VisibleRange");
    m_visibleRange = p ? p->GetFloat() : 0.0f;
    m_visibleRangeSq = m_visibleRange * m_visibleRange;
    // The lock range copies the visible range, and its square copies the visible range's square.
    m_lockRange = m_visibleRange;
    m_lockRangeSq = m_visibleRangeSq;
    p = cfg.Find("EnergyAccelerator");
    m_energyAccelerator = p ? p->GetFloat() : 0.0f;
    p = cfg.Find("Friendly");
    m_friendly = p && p->GetInt() != 0;
    // The anti-radar value takes the radar range's place.
    if ((p = cfg.Find("AntiRadar"))) {
        m_antiRadar = 1;
        m_radarRange = p->GetFloat();
    } else {
        m_antiRadar = 0;
    }
    if ((p = cfg.Find("LaserFence"))) {
        m_laserFence = 1;
        m_laserFenceRange = p->GetFloat();
    } else {
        m_laserFence = 0;
        m_laserFenceRange = 0.0f;
    }
    p = cfg.Find("LaserFenceDamage");
    // Without the key, fence damage defaults to 1.
    m_laserFenceDamage = p ? p->GetFloat() : 1.0f;
    p = cfg.Find("DisableCUnitUpdate");
    m_updateDisabled = p && p->GetInt() != 0;
    m_phasing = cfg.Find("HasPhasingCaps") != nullptr;
    p = cfg.Find("DontScanForAttack");
    m_noAttackScan = p && p->GetInt() != 0;
    p = cfg.Find("HasKamikazeCaps");
    m_kamikaze = p && p->GetInt() != 0;
    p = cfg.Find("SpaceAttack");
    m_spaceAttack = p && p->GetInt() != 0;
    p = cfg.Find("NumWeapons");
    m_weaponCount = p ? p->GetInt() : 0;
    // A negative NumWeapons gives no weapons and loads no weapon fire sounds.
    m_hasWeapons = m_weaponCount > 0;

    // The keys beyond the classic set, each defaulting to what keeps a unit
    // without it working.
    p = cfg.Find("FireRange");
    // Defaults chain through the ranges. With VisibleRange 40 and neither key present, the fire
    // range is 40 and the approach distance is 40; this needs m_visibleRange to be read first.
    m_fireRange = p ? p->GetFloat() : m_visibleRange;
    p = cfg.Find("ApproachDistance");
    m_approachDistance = p ? p->GetFloat() : m_fireRange;
    static const char* const kExitKeys[2] = {"ExitOffsetX", "ExitOffsetZ"};
    for (int i = 0; i < 2; ++i) {
        p = cfg.Find(kExitKeys[i]);
        m_exitOffset[i] = p ? p->GetFloat() : 0.0f;
    }
    if ((p = cfg.Find("FootprintRadius"))) {
        m_footprintRadius = p->GetFloat();
        // The flag keeps ApplySizeDefaults from overwriting a radius that was given.
        m_footprintRadiusGiven = 1;
    } else {
        m_footprintRadiusGiven = 0;
        ApplySizeDefaults();
    }
    p = cfg.Find("Flying");
    m_flying = p && p->GetInt() != 0;
    p = cfg.Find("GroundFire");
    // Ground fire defaults to on.
    m_groundFire = p ? p->GetInt() != 0 : 1;
    p = cfg.Find("DirectFire");
    m_directFire = p && p->GetInt() != 0;
    p = cfg.Find("ExplodeOnAttack");
    m_explodeOnAttack = p && p->GetInt() != 0;
    p = cfg.Find("NoTarget");
    // NoTarget defaults to the Friendly value, so it must come after that key is read.
    m_noTarget = p ? p->GetInt() != 0 : m_friendly;
    m_harvestDepot = nullptr;
    if ((p = cfg.Find("HarvestDepot"))) {
        p->GetText(text);
        m_harvestDepot = m_gameScene->FindTemplate(text);
    }
    p = cfg.Find("GuardDistance");
    m_guardDistance = p ? p->GetFloat() : 10.0f;
    p = cfg.Find("TowDistance");
    m_towDistance = p ? p->GetFloat() : 5.0f;
    p = cfg.Find("BaseHeading");
    // The key is in degrees and is stored in radians.
    m_baseHeading = p ? DegToRad(p->GetFloat()) : 0.0f;

    // FreeSounds runs before the load so that a second load does not add samples to the sets of
    // the first; the weapon sounds use m_weaponCount read above.
    ScanBuildList();
    FreeSounds();
    if (World() && !World()->Sound().SoundOff()) LoadUnitSounds();
}

void CUnitTemplate::ScanBuildList() {
    // The section's entries in their stored order: the loaded list holds
    // them newest first, so walk it from its end.
    CProperty* last = m_config.GetFirst();
    while (last && last->GetNext()) last = last->GetNext();
    CProperty* hasCaps = m_config.Find("HasBuildCaps");
    const bool builder = hasCaps && hasCaps->GetInt() != 0;
    CWorld* world = World();
    char value[256];
    // The walk goes backward from the last property, which visits the keys in their stored order.
    for (CProperty* p = last; p; p = p->GetPrev()) {
        const char* key = p->GetName();
        const bool canBuild = strcasecmp(key, "CanBuildUnit") == 0;
        const bool constructedBy = strcasecmp(key, "ConstructedBy") == 0;
        if (!canBuild && !constructedBy) continue;
        p->GetText(value);
        CUnitTemplate* other = FindUnitTemplate(m_gameScene, value);
        if (canBuild) {
            // A template without HasBuildCaps ignores its CanBuildUnit keys without a console
            // line.
            if (!builder) continue;
            if (other) {
                // Without this check, a pair named by both CanBuildUnit and ConstructedBy would be
                // listed twice.
                if (!CanBuild(other)) AddBuildEntry(other);
            } else if (world)
                world->Console().Printf("Couldn't find buildtemplate '%s' in constructor '%s'", value,
                                        m_name.GetText());
        } else if (other) {
            // A unit names its builder: the builder's list gains it, whatever
            // this unit can build itself.
            if (!other->CanBuild(this)) other->AddBuildEntry(this);
        } else if (world) {
            // The lookup goes through FindUnitTemplate, so a name that exists but is not a unit
            // template also prints this line.
            world->Console().Printf("Couldn't find template '%s' in unit to be constructed '%s'", value,
                                    m_name.GetText());
        }
    }
}

void CUnitTemplate::LoadUnitSounds() {
    // Read in this order: clicked, attack, active, deactive, move, cancel, damage.
    LoadSoundSet(m_sounds[kClicked], "Clicked");
    LoadSoundSet(m_sounds[kAttack], "Attack");
    LoadSoundSet(m_sounds[kActive], "Active");
    LoadSoundSet(m_sounds[kDeactive], "Deactive");
    LoadSoundSet(m_sounds[kMove], "Move");
    LoadSoundSet(m_sounds[kCancel], "Cancel");
    LoadSoundSet(m_sounds[kDamage], "Damage");
    CStrBuf base;
    // At most 64 sets are loaded. For template "Tank", weapon 2 reads the numbered sounds of
    // "Tank_weapon2_fire". Each set is inserted at the front, and WeaponFireSound finds a set by
    // its number, whatever its position.
    for (int32_t i = 1; i <= m_weaponCount && i <= 64; ++i) {
        SWeaponFireSound* w = new SWeaponFireSound;
        w->m_weapon = i;
        base.Format("%s_weapon%d_fire", m_name.GetText(), i);
        LoadNumberedSounds(w->m_set, base.GetText());
        m_weaponFireSounds.insert(m_weaponFireSounds.begin(), w);
    }
    CWorld* world = World();
    if (!world) return;
    static const char* const kKeys[2] = {"ReadySound", "CompletionSound"};
    SSoundSet* sets[2] = {&m_readySound, &m_completionSound};
    char name[256];
    for (int i = 0; i < 2; ++i)
        if (CProperty* p = m_config.Find(kKeys[i])) {
            p->GetText(name);
            if (SWorldSample* s = world->Sound().LoadSample(world->Files().GetPath("Units\\Sounds", name)))
                sets[i]->m_samples.push_back(s);
        }
}

// Frees every set and deletes the weapon entries. The cleared vector makes a second call free
// nothing more; LoadProperties and the destructor both call this.
void CUnitTemplate::FreeSounds() {
    CWorld* world = World();
    for (SSoundSet& s : m_sounds) s.Free(world);
    for (SWeaponFireSound* w : m_weaponFireSounds) {
        w->m_set.Free(world);
        delete w;
    }
    m_weaponFireSounds.clear();
    m_readySound.Free(world);
    m_completionSound.Free(world);
}
