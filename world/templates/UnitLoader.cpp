#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
//
// Loading the unit file: the packed project with every object template, the
// effect scripts around it, the races and the effect system that the
// project's "!GlobalSettings" node describes, then every template's keys, the
// builders' lists and the players' records; and the templates' size values.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/Math.h"
#include "e3d/Engine.h"
#include "e3d/Screen.h"
#include "world/World.h"
#include "world/players/Player.h"
#include "world/scene/GameScene.h"
#include "world/scene/SceneList.h"
#include "world/sight/ExplosionManager.h"
#include "world/space/PathGrid.h"
#include "world/templates/ObjectTemplate.h"
#include "world/templates/Project.h"
#include "world/templates/UnitTemplate.h"

int LoadUnitsTemplateByName(const CTessarakObjectTemplate* a, const CTessarakObjectTemplate* b) {
    return strcasecmp(a ? a->m_name.GetText() : "", b ? b->m_name.GetText() : "");
}

namespace {

enum : int { kSysTextWatching = 297 };

void RunEffectScript(CWorld& world, const char* name) {
    CStrBuf file;
    file.Format("Special Effects\\%s", name);
    world.Console().RunScriptFile(world.Files().GetPath("Units", file.GetText()));
}

// A text value of at most 255 characters, or null when the key is missing.
const char* Text(CUnitVisual* node, const char* key, char (&buf)[512], int maximum = 256) {
    CProperty* p = node->m_config.Find(key);
    if (!p) return nullptr;
    p->GetText(buf, maximum);
    return buf;
}

CTessarakObjectTemplate* TemplateKey(CGameScene* scene, CUnitVisual* node, const char* key,
                                     CTessarakObjectTemplate* old) {
    char buf[512];
    const char* name = Text(node, key, buf);
    return name ? scene->FindTemplate(name) : old;
}

CE3DMaterial* MaterialKey(CWorld& world, CUnitVisual* node, const char* key, CE3DMaterial* old) {
    char buf[512];
    const char* name = Text(node, key, buf);
    if (!name) return old;
    CProjectList* projects = world.Projects();
    CE3DScreen* screen = projects ? projects->m_screen : nullptr;
    return screen ? screen->FindMaterialByName(name) : nullptr;
}

CExplosionType* ExplosionKey(CWorld& world, CUnitVisual* node, const char* key, CExplosionType* old) {
    char buf[512];
    const char* name = Text(node, key, buf);
    if (!name) return old;
    return world.Explosions().FindType(name);
}

// A sample from a file below "Units\Sounds" (null when sound is off or the
// file does not load).
SWorldSample* SoundFile(CWorld& world, const char* name) {
    if (world.Sound().SoundOff() || !name || !name[0]) return nullptr;
    return world.Sound().LoadSample(world.Files().GetPath("Units\\Sounds", name));
}

void ReadRace(CGameScene* scene, CWorld& world, CRace* race, CUnitVisual* node) {
    race->m_node = node;
    char buf[512];
    CProperty* p;
    // StartUnit, once or more: the first template found (in the order
    // written) is the start unit, the others come with it.
    std::vector<CTessarakObjectTemplate*> start;
    CProperty* last = node->m_config.GetFirst();
    while (last && last->GetNext()) last = last->GetNext();
    for (p = last; p; p = p->GetPrev())
        if (strcasecmp(p->GetName(), "StartUnit") == 0) {
            p->GetText(buf, 256);
            if (CTessarakObjectTemplate* t = scene->FindTemplate(buf)) start.push_back(t);
        }
    if (!start.empty()) {
        race->m_startUnit = start[0];
        race->m_moreStartUnits.assign(start.begin() + 1, start.end());
    }
    if ((p = node->m_config.Find("Hidden"))) race->m_hidden = p->GetInt() != 0;
    if (const char* v = Text(node, "DebrisVisualName", buf)) race->m_debrisVisualName = v;
    race->m_debrisMaterial = MaterialKey(world, node, "DebrisMaterial", race->m_debrisMaterial);
    race->m_debrisThrowObject = TemplateKey(scene, node, "DebrisThrowObject", race->m_debrisThrowObject);
    race->m_antiWarpObject = TemplateKey(scene, node, "AntiWarpObject", race->m_antiWarpObject);
    race->m_cableObject = TemplateKey(scene, node, "CableObject", race->m_cableObject);
    race->m_laserFenceObject = TemplateKey(scene, node, "LaserFenceObject", race->m_laserFenceObject);
    if (const char* v = Text(node, "BuildEffect", buf)) {
        static const char* const kEffects[3] = {"WireLightning", "IntestineBlob", "IceScale"};
        for (int i = 0; i < 3; ++i)
            if (std::strcmp(v, kEffects[i]) == 0) race->m_buildEffect = i + 1;
    }
    static const char* const kSizes[5] = {"MiniExplosion", "SmallExplosion", "MediumExplosion",
                                          "BigExplosion", "HugeExplosion"};
    for (int i = 0; i < 5; ++i)
        race->m_explosions[i] = ExplosionKey(world, node, kSizes[i], race->m_explosions[i]);
    race->m_constructionExplosion =
        ExplosionKey(world, node, "ContructionExplosionType", race->m_constructionExplosion);
    CStrBuf key;
    if ((p = node->m_config.Find("AutoExplosionNumObjects"))) {
        // Slots beyond what any race could use are damage: at most 256.
        const int32_t n = std::min<int32_t>(std::max<int32_t>(p->GetInt(), 0), 256);
        race->m_autoExplosionObjects.assign(size_t(n), nullptr);
        for (int32_t i = 1; i <= n; ++i) {
            key.Format("AutoExplosionObject%d", i);
            race->m_autoExplosionObjects[size_t(i - 1)] = TemplateKey(scene, node, key.GetText(), nullptr);
        }
    }
    if ((p = node->m_config.Find("AutoExplosionNumSounds"))) {
        const int32_t n = std::min<int32_t>(std::max<int32_t>(p->GetInt(), 0), 256);
        for (SWorldSample* s : race->m_autoExplosionSounds)
            if (s) world.Sound().FreeSample(s);
        race->m_autoExplosionSounds.assign(size_t(n), nullptr);
        for (int32_t i = 1; i <= n; ++i) {
            key.Format("AutoExplosionSound%d", i);
            if (const char* v = Text(node, key.GetText(), buf))
                race->m_autoExplosionSounds[size_t(i - 1)] = SoundFile(world, v);
        }
    }
    // The announcer: each event's file into the race's sample of that event;
    // a race without that sample (no sound engine) skips it.
    if (CUnitVisual* sounds = node->FindChildByNameNoCase("!GUISounds"))
        for (int i = 0; i < CRace::kAnnouncerCount; ++i)
            if (const char* v = Text(sounds, CRace::kAnnouncerEvents[i], buf, 512))
                if (race->m_announcer[i])
                    world.Sound().LoadSampleFile(race->m_announcer[i],
                                                 world.Files().GetPath("Units\\Sounds", v));
}

void ReadRaces(CGameScene* scene, CWorld& world, CPlayerList* players, CUnitVisual* settings) {
    CUnitVisual* races = settings->FindChildByNameNoCase("!Races");
    if (!races || !players) return;
    for (CUnitVisual* node = races->NextChildNode(nullptr); node; node = races->NextChildNode(node)) {
        if (!(node->m_classMask & kClassObject)) continue;
        const char* name = node->m_name.GetText();
        CRace* race;
        if (strcasecmp(name, "!Watching") == 0) {
            race = players->m_watchingRace;
            if (!race) race = players->m_watchingRace = new CRace(players, "Watching");
            race->m_watching = 1;
            const char* text = world.Console().GetSystemText(kSysTextWatching);
            if (text && text[0]) race->m_name = text;
        } else if (strcasecmp(name, "!Default") == 0) {
            race = players->m_defaultRace;
            if (!race) race = players->m_defaultRace = new CRace(players, "Default");
        } else {
            race = new CRace(players, name[0] ? name + 1 : "");
        }
        ReadRace(scene, world, race, node);
    }
}

void ReadEffectSystem(CGameScene* scene, CWorld& world, CUnitVisual* settings) {
    CUnitVisual* node = settings->FindChildByNameNoCase("!EffectSystem");
    CExplosionManager* m = &world.Explosions();
    if (!node || !m) return;
    m->m_iceScaleMaterial = MaterialKey(world, node, "IceScaleMaterial", m->m_iceScaleMaterial);
    m->m_intestineBlobObject = TemplateKey(scene, node, "IntestineBlobObject", m->m_intestineBlobObject);
    m->m_intestineObject = TemplateKey(scene, node, "IntestineObject", m->m_intestineObject);
    m->m_wireLightningMaterial =
        MaterialKey(world, node, "WireLightningMaterial", m->m_wireLightningMaterial);
    m->m_fogOfWarObject = TemplateKey(scene, node, "FogofWarObject", m->m_fogOfWarObject);
    m->m_wireLightningObject = TemplateKey(scene, node, "WireLightningObject", m->m_wireLightningObject);
    static const char* const kSounds[CExplosionManager::kWarpSoundCount] = {
        "WarpedInSuccessSound", "WarpedInFailedSound", "WarpFailedSound", "WarpSuccessSound"};
    char buf[512];
    for (int i = 0; i < CExplosionManager::kWarpSoundCount; ++i)
        if (const char* v = Text(node, kSounds[i], buf))
            if (!m->m_warpSounds[i]) m->m_warpSounds[i] = SoundFile(world, v);
}

}  // namespace

bool CGameScene::LoadUnits(const char* name) {
    CWorld& world = m_world;
    if (!name) name = "";
    if (m_unitsLoaded && m_loadedProject.EqualsNoCase(name)) return true;
    world.Console().Print("Loading units from packed file...");
    world.Console().ProgressPush(world.Console().GetSystemText(kSysTextNestedLoad), 6);
    // The game's texture settings are the screen's before the project's
    // textures load.
    world.View().CopySettingsToScreen();
    world.Explosions().Load();
    RunEffectScript(world, "Emitters.cfg");
    RunEffectScript(world, "Explosions.cfg");

    CProjectList* projects = world.Projects();
    if (!projects || !projects->LoadProject(name)) {
        // The content project was emptied for the load: nothing is loaded now,
        // so the next call loads again whatever its name.
        m_unitsLoaded = 0;
        m_loadedProject.Clear();
        world.Console().Print("Failed to load units");
        world.Console().ProgressPop();
        return false;
    }

    m_globalSettings = FindTemplate("!GlobalSettings");
    CPlayerList* players = Players();
    if (players) {
        std::vector<CRace*> old = players->m_races;
        for (CRace* r : old)
            if (r != players->m_watchingRace && r != players->m_defaultRace) delete r;
        // The file's races are numbered anew after the two the player list
        // keeps: every machine that loads the same file gives a race the
        // same id, which the lobby's messages carry (however often each
        // loaded it before).
        players->m_nextRaceId = 0;
        for (const CRace* r : players->m_races)
            players->m_nextRaceId = std::max(players->m_nextRaceId, r->m_id + 1);
    }
    if (m_globalSettings) {
        ReadRaces(this, world, players, m_globalSettings);
        ReadEffectSystem(this, world, m_globalSettings);
    }

    world.Console().Print("Parsing custom settings (and loading sounds)");
    m_spotTemplate = FindTemplate("Game_Resource_Spot");
    world.Console().ProgressSetText(world.Console().GetSystemText(kSysTextLoading3DData), "",
                                    m_templateCount);
    for (CTessarakObjectTemplate* t = m_templates; t; t = t->m_listNext) {
        t->LoadProperties();
        world.Console().ProgressStep(t->m_name.GetText());
    }
    for (CUnitTemplate* t = m_unitTemplates; t; t = t->m_unitNext) t->SortBuildList();
    if (players) {
        for (CPlayer* p : players->m_players) AddPlayerToTemplates(p);
        players->ResolvePlayerRaces();
    }

    // The template list by name; templates of equal names keep their order.
    std::vector<CTessarakObjectTemplate*> sorted;
    for (CTessarakObjectTemplate* t = m_templates; t; t = t->m_listNext) sorted.push_back(t);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](CTessarakObjectTemplate* a, CTessarakObjectTemplate* b) {
                         return LoadUnitsTemplateByName(a, b) < 0;
                     });
    CTessarakObjectTemplate* prev = nullptr;
    m_templates = sorted.empty() ? nullptr : sorted[0];
    for (CTessarakObjectTemplate* t : sorted) {
        t->m_listPrev = prev;
        if (prev) prev->m_listNext = t;
        prev = t;
    }
    if (prev) prev->m_listNext = nullptr;

    m_loadedProject = name;
    m_unitsLoaded = 1;
    RunEffectScript(world, "EmitterMaterials.cfg");
    RunEffectScript(world, "ExplosionsSettings.cfg");
    if (CExplosionManager* explosions = &world.Explosions()) {
        CE3DEngine* engine = world.Engine();
        explosions->m_puffTemplate = engine ? engine->FindEmitterTemplateByName("Puff") : nullptr;
        explosions->m_smokeTemplate = engine ? engine->FindEmitterTemplateByName("UnitSmoke") : nullptr;
        explosions->m_harvestTemplate =
            engine ? engine->FindEmitterTemplateByName("HarvestEmitter") : nullptr;
        explosions->m_buildEmitterTemplate =
            engine ? engine->FindEmitterTemplateByName("BuildEmitter") : nullptr;
        explosions->m_warpTemplate = engine ? engine->FindEmitterTemplateByName("WarpEmitter") : nullptr;
    }
    world.Console().ProgressPop();
    return true;
}

namespace {

// The sizes of one template node and its child nodes.
void DeriveSizes(CUnitVisual* node) {
    constexpr float kLeast = 0.01f;
    if (node->m_classMask & kClassObject) {
        CTessarakObjectTemplate* t = static_cast<CTessarakObjectTemplate*>(node);
        t->QueryBounds();
        // The radius: the fixed one, or the horizontal radius of the shapes
        // drawn in by how far the plan departs from a square (a long shape
        // meets others on a smaller circle than its widest point).
        float radius = t->m_forceRadius;
        if (!t->m_hasForceRadius) {
            // The plan's extents as the shapes stand, scaled.
            const float ex = std::max(t->m_maxCorner[0], -t->m_minCorner[0]);
            const float ez = std::max(t->m_maxCorner[2], -t->m_minCorner[2]);
            float ratio = 0.0f;
            if (ex > ez)
                ratio = ez / ex;
            else if (ez > 0.0f)
                ratio = ex / ez;
            radius = (ratio + 1.0f) * 0.5f * 0.8f * t->m_flatRadiusScaling * t->m_subtreeRadiusH;
        }
        if (!(radius >= kLeast)) radius = kLeast;
        t->m_collisionRadius = radius;
        t->m_clearanceRadius = radius;
        // The size class: the half side, in cells of the fine path grid
        // (three to a map unit), of the square that a grid member marks
        // there and that a unit keeps clear on its ways.
        int32_t cells = Math_RoundToInt(std::ceil((radius - 0.15f) * float(CPathGrid::kCellsPerUnit)));
        t->m_sizeClass = uint8_t(cells < 0 ? 0 : cells > 255 ? 255 : cells);
        t->m_footprintHalfSize = t->m_sizeClass;
        t->m_crossSection = radius * radius * 3.1415927f;
        t->m_volume = radius * radius * radius * 2.3561945f;
        t->m_mass = t->m_volume * t->m_density;
        // The box's half sides: what the map editor keeps free around a
        // placed object.
        t->m_footprintHalf[0] = (t->m_maxCorner[0] - t->m_minCorner[0]) * 0.5f;
        t->m_footprintHalf[1] = (t->m_maxCorner[2] - t->m_minCorner[2]) * 0.5f;
        if (t->m_classMask & kClassUnit) static_cast<CUnitTemplate*>(t)->ApplySizeDefaults();
    }
    for (CUnitVisual* c = node->NextChildNode(nullptr); c; c = node->NextChildNode(c)) DeriveSizes(c);
}

}  // namespace

void CGameScene::DeriveTemplateSizes() {
    for (CTessarakObjectTemplate* t = m_templates; t; t = t->m_listNext) DeriveSizes(t);
}
