#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
//
// The world as the session sees it: the objects a request names, the sync
// images and CRCs the machines compare and a resync sends, and the world's
// blocks of a saved game (netgame/saved/SavedGame.cpp writes the file around them).
#include <algorithm>
#include <cstring>

#include "core/LittleEndian.h"
#include "core/StateArchive.h"
#include "core/VFSFile.h"
#include "world/World.h"
#include "world/objects/ObjectLink.h"
#include "world/objects/TessarakObject.h"
#include "world/players/Objectives.h"
#include "world/players/Player.h"
#include "world/scene/GameScene.h"
#include "world/sight/ExplosionManager.h"
#include "world/space/WorldGrid.h"
#include "world/templates/ObjectTemplate.h"
#include "world/units/Unit.h"

namespace {

bool OutOfPlay(const CTessarakObject* o) {
    return o->m_objectId < 0 || o->IsReleased() || (o->m_flagsA & kFrameOnUpdateList);
}

}  // namespace

// ---- the objects a request names

bool CWorld::FindObjectRecord(int32_t id, SObjectRecord* out) const {
    const CTessarakObject* o = m_scene->m_idTable.Find(id);
    if (!o) return false;
    if (out) {
        out->unit = o->IsUnit();
        out->gridMember = o->IsGridMember();
        out->playerId = o->m_owner ? o->m_owner->m_id : -1;
        out->neutral = o->m_owner && o->m_owner->IsNeutral();
    }
    return true;
}

bool CWorld::FindGoneObject(int32_t id, int32_t* playerId) const {
    return m_scene->m_idTable.FindGone(id, playerId);
}

// ---- sync checks and resyncs

int32_t CWorld::IdCounter() const {
    return m_scene->m_idTable.GetCounter();
}

void CWorld::SetIdCounter(int32_t counter) {
    m_scene->m_idTable.SetCounter(counter);
}

std::vector<int32_t> CWorld::ObjectsInPlay(bool unitsOnly) const {
    std::vector<int32_t> ids;
    for (const CTessarakObject* o = m_scene->m_allObjects; o; o = o->m_allNext)
        if (!OutOfPlay(o) && (!unitsOnly || o->IsUnit())) ids.push_back(o->m_objectId);
    return ids;
}

std::vector<int32_t> CWorld::UnitIds() const {
    std::vector<int32_t> ids;
    for (const CUnit* u = m_scene->m_units; u; u = u->m_unitNext) ids.push_back(u->m_objectId);
    return ids;
}

bool CWorld::WriteObjectSyncCrc(int32_t id, CStateArchive& ar) {
    CTessarakObject* o = m_scene->m_idTable.Find(id);
    if (!o) return false;
    o->WriteSyncCRC(ar);
    return true;
}

bool CWorld::WriteObjectSyncState(int32_t id, CStateArchive& ar) {
    CTessarakObject* o = m_scene->m_idTable.Find(id);
    if (!o) return false;
    o->WriteSyncState(ar);
    return true;
}

bool CWorld::ObjectSyncCrc(int32_t id, uint32_t* crc) {
    CTessarakObject* o = m_scene->m_idTable.Find(id);
    if (!o) return false;
    const uint32_t value = o->ComputeSyncCRC();
    if (crc) *crc = value;
    return true;
}

bool CWorld::CheckObjectSyncCrc(int32_t id, uint32_t reference, uint32_t* own) {
    CTessarakObject* o = m_scene->m_idTable.Find(id);
    if (!o) return false;
    uint8_t bytes[4];
    LE_StoreU32(bytes, reference);
    CStateArchive ar(bytes, 4, CStateArchive::kApply);
    if (o->CheckSyncCRC(ar)) return true;
    if (own) *own = o->ComputeSyncCRC();
    return false;
}

// Of its template's own class, as the game makes an object of its template,
// for the neutral player; of a lesser class, a copy of the template.
CTessarakObject* CWorld::MakeForSyncImage(CTessarakObjectTemplate* tmpl, uint32_t mask, int32_t id) {
    if (mask == (tmpl->m_classMask & ~kClassTemplate))
        return CreateUnit(tmpl, 0.0f, 0.0f, m_players ? m_players->m_neutral : nullptr, id);
    const uint32_t kind = mask == kMaskObject       ? CGameScene::kKindObject
                          : mask == kMaskGridMember ? CGameScene::kKindGridMember
                                                    : 0u;
    if (!kind) return nullptr;
    const float at[3] = {0.0f, 0.0f, 0.0f};
    return m_scene->CreateObjectFromTemplate(tmpl, at, m_scene->m_rootFrame, kind, nullptr, id);
}

bool CWorld::TakeObjectSyncImage(const uint8_t* data, size_t size) {
    if (size < 14) return false;
    const int32_t id = static_cast<int32_t>(LE_LoadU32(data));
    const uint32_t templateId = LE_LoadU32(data + 4);
    const uint16_t projectId = LE_LoadU16(data + 8);
    if (id < 0) return false;
    CTessarakObjectTemplate* tmpl = m_scene->FindTemplateById(projectId, static_cast<int32_t>(templateId));
    CTessarakObject* o = m_scene->m_idTable.Find(id);
    // A missing object is made as the game makes its template's objects; one
    // that the image refuses as of another class or template is made again
    // as a plain object, then as a grid member (a construction's scaffold: a
    // grid member of a structure's template). An object of the machine's own
    // that the image refuses (another under that id) goes through all three.
    if (!tmpl && !o) return false;
    const uint32_t makes[3] = {tmpl ? tmpl->m_classMask & ~kClassTemplate : 0u, kMaskObject, kMaskGridMember};
    for (int next = 0;;) {
        if (!o) {
            if (!tmpl || next > 2) break;
            o = MakeForSyncImage(tmpl, makes[next++], id);
            if (!o) break;
        }
        CStateArchive ar(data, size, CStateArchive::kApply);
        const int result = o->ReadSyncImage(ar);
        if (result == CTessarakObject::kSyncTaken) return true;
        if (result != CTessarakObject::kSyncMismatch) break;
        // Another class or template than the server's: made again.
        m_scene->DeleteObject(o);
        o = nullptr;
    }
    return false;
}

std::vector<int32_t> CWorld::DeleteObjectsOutOfPlay(const std::unordered_set<int32_t>* kept) {
    std::vector<CTessarakObject*> gone;
    for (CTessarakObject* o = m_scene->m_allObjects; o; o = o->m_allNext)
        if (OutOfPlay(o) || (kept && !kept->count(o->m_objectId))) gone.push_back(o);
    std::vector<int32_t> ids;
    for (CTessarakObject* o : gone) {
        ids.push_back(o->m_objectId);
        m_scene->DeleteObject(o);
    }
    return ids;
}

void CWorld::FinishResync() {
    m_scene->SortObjectListsById();
    for (CTessarakObject* o = m_scene->m_allObjects; o; o = o->m_allNext) o->AfterLoad();
}

void CWorld::ClearMissionEnd() {
    m_scene->WinGame = m_scene->LooseGame = 0;
}

void CWorld::ClearObjects() {
    m_scene->Clear();
}

void CWorld::SuppressOrderOverlay(bool suppressed) {
    m_scene->m_overlaySuppress = suppressed ? 1 : 0;
}

// ---- the saved game's world blocks

namespace {

constexpr uint32_t kMaxPlayers = 256;
constexpr uint32_t kSceneLists = 255;
constexpr uint32_t kMaxListIds = 1u << 22;
// The scene's lists are its control groups (their members' ids; a loaded
// unit joins its group again by its own group number, so a reader only
// checks them). The last four, which no control key reaches, are written
// empty.
constexpr uint32_t kControlLists = 251;

uint32_t FloatBits(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
}

// Walks n objective records (each read on a scratch objective, nothing
// kept).
bool SkipObjectives(CStateArchive& ar, uint32_t n, const CGameScene& scene) {
    const CStateArchive::EMode mode = ar.SetReadMode(CStateArchive::kCheck);
    for (uint32_t i = 0; ar.Ok() && i < n; ++i) {
        CObjective scratch;
        if (!scratch.Load(ar, scene)) ar.Fail();
    }
    ar.SetReadMode(mode);
    return ar.Ok();
}

// Reads over n bytes (the archive fails when fewer are left).
void Skip(CStateArchive& ar, size_t n) {
    const CStateArchive::EMode mode = ar.SetReadMode(CStateArchive::kCheck);
    ar.Bytes(nullptr, n);
    ar.SetReadMode(mode);
}

}  // namespace

void CWorld::WriteSavedBlocks(CStateArchive& f, std::vector<uint32_t>* outIds,
                              std::vector<uint32_t>* fielded) {
    // 4: the world grid.
    m_grid->SaveRecord(f);
    // 5: the scene block.
    m_scene->SaveGame(f, outIds, fielded);
}

void CGameScene::SaveGame(CStateArchive& f, std::vector<uint32_t>* outIds, std::vector<uint32_t>* fielded) {
    CGameScene& scene = *this;
    scene.SaveObjects(f);
    f.WriteU32(scene.m_frameCounter);
    f.WriteU32(0xFFFFFFFFu);  // no linked object: the camera follows nothing saved
    CStateArchive objectives;
    scene.Objectives().Transfer(objectives);
    CStateArchive head(objectives.GetData(), objectives.GetSize(), CStateArchive::kApply);
    const uint8_t enabled = head.ReadU8();
    const uint32_t counter = head.ReadU32();
    const uint8_t phase = head.ReadU8();
    const uint32_t running = head.ReadU32(), cleanUp = head.ReadU32();
    const uint32_t records = head.ReadU32(), listed = head.ReadU32();
    const size_t recordsAt = head.GetPosition();
    SkipObjectives(head, records, scene);
    const size_t recordsEnd = head.GetPosition();
    std::vector<uint32_t> out, fieldedIds;
    ObjectList_LoadIds(head, out, kMaxListIds);
    ObjectList_LoadIds(head, fieldedIds, kMaxListIds);
    if (outIds) *outIds = out;
    if (fielded) *fielded = fieldedIds;
    for (uint32_t i = 0; i < kControlLists; ++i) {
        std::vector<uint32_t> ids;
        for (ObjectMembership* m = scene.m_groupLists[i].GetHead(); m; m = m->GetNextInGroup())
            if (m->GetObject() && m->GetObject()->m_objectId >= 0)
                ids.push_back(static_cast<uint32_t>(m->GetObject()->m_objectId));
        f.WriteU32(static_cast<uint32_t>(ids.size()));
        for (uint32_t id : ids) f.WriteU32(id);
    }
    // The lists no control key reaches stay empty.
    for (uint32_t i = kControlLists; i < kSceneLists; ++i) f.WriteU32(0);
    f.F32s(scene.m_layerPositions, CGameScene::kLayers);
    f.Bytes(scene.m_layerFlags, CGameScene::kLayers);
    f.WriteI32(scene.m_highestMapId);
    f.WriteU32(records);
    if (recordsEnd > recordsAt)
        f.Bytes(const_cast<uint8_t*>(objectives.GetData() + recordsAt), recordsEnd - recordsAt);
    f.WriteU8(enabled);
    f.WriteU8(phase);
    f.WriteU8(static_cast<uint8_t>(counter));
    f.WriteU32(running);
    f.WriteU32(cleanUp);
    f.WriteU32(listed);
    f.WriteU8(0);
    f.WriteU32(scene.m_anonymousSeed);
    f.WriteU32(FloatBits(scene.m_spotSizeMin));
    f.WriteU32(FloatBits(scene.m_spotSizeMax));
    f.WriteU8(0);
    f.WriteU32(FloatBits(scene.m_spotMovement));
    // The templates' counts of each player's objects: a loaded game counts
    // them again as it makes its objects, so a reader only checks them.
    static const std::vector<CPlayer*> kNoPlayers;
    const std::vector<CPlayer*>& players = Players() ? Players()->m_players : kNoPlayers;
    for (CTessarakObjectTemplate* t = scene.m_templates; t; t = t->m_listNext) {
        uint16_t project = t->m_projectId;
        f.U16(project);
        f.WriteU32(t->m_nodeId);
        f.WriteU8(0);
        f.WriteU32(static_cast<uint32_t>(players.size()));
        for (CPlayer* p : players) {
            const CObjectGroup* group = t->GetPlayerData(p);
            f.WriteI32(p->m_id);
            f.WriteI32(group ? group->GetCount() : 0);
        }
    }
    f.WriteI32(scene.m_idTable.GetCounter());
}

bool CWorld::WalkSavedBlocks(CStateArchive& ar, SSavedBlocks* out, std::string* error) {
    const uint8_t* bytes = ar.GetData();
    // 4: the world grid (its record is checked whole with the world).
    const size_t gridAt = ar.GetPosition();
    for (int i = 0; i < 8; ++i) ar.ReadU32();
    uint32_t cells = 0;
    ar.Count(cells, 4);
    Skip(ar, size_t(cells) * 4);
    ar.ReadU8();
    if (!ar.Ok()) {
        if (error) *error = "its world grid is cut short";
        return false;
    }
    const size_t gridEnd = ar.GetPosition();

    // 5: the scene block, in the rest of the world's state in LoadState's
    // layout.
    CStateArchive world;
    int32_t idCounter = 0;
    uint32_t frameCounter = 0;
    if (!m_scene->LoadGame(ar, out->outIds, out->fielded, world, &idCounter, &frameCounter, error))
        return false;
    // The way searches start again (RestartWaySearches).
    CWorldGrid::WriteRestartedPathState(world, WaySearchSeed(frameCounter));
    out->grid.assign(bytes + gridAt, bytes + gridEnd);
    out->idCounter = idCounter;
    out->frameCounter = frameCounter;
    out->state = world.GetBuffer();
    return true;
}

bool CGameScene::LoadGame(CStateArchive& ar, const std::vector<uint32_t>& outIds,
                          const std::vector<uint32_t>& fielded, CStateArchive& world, int32_t* idCounterOut,
                          uint32_t* frameCounterOut, std::string* error) {
    const CGameScene& scene = *this;
    const uint8_t* bytes = ar.GetData();
    auto failed = [&](const char* what) {
        if (error) *error = what;
        return false;
    };
    const size_t objectsAt = ar.GetPosition();
    const CStateArchive::EMode mode = ar.SetReadMode(CStateArchive::kCheck);
    const bool objectsFit = LoadObjects(ar);
    ar.SetReadMode(mode);
    if (!objectsFit || !ar.Ok()) return failed("its objects do not fit the game's units");
    const size_t objectsEnd = ar.GetPosition();
    const uint32_t frameCounter = ar.ReadU32();
    ar.ReadU32();  // the linked object: none is kept
    std::vector<uint32_t> lists[kSceneLists];
    for (uint32_t i = 0; ar.Ok() && i < kSceneLists; ++i) ObjectList_LoadIds(ar, lists[i], kMaxListIds);
    if (!ar.Ok()) return failed("its scene block is cut short or damaged");
    const size_t layersAt = ar.GetPosition();
    Skip(ar, CGameScene::kLayers * 5);
    const int32_t highestMapId = ar.ReadI32();
    uint32_t objectives = 0;
    ar.Count(objectives, 13);
    const size_t recordsAt = ar.GetPosition();
    if (ar.Ok()) SkipObjectives(ar, objectives, scene);
    const size_t recordsEnd = ar.GetPosition();
    const uint8_t enabled = ar.ReadU8(), phase = ar.ReadU8(), counter = ar.ReadU8();
    const uint32_t running = ar.ReadU32(), cleanUp = ar.ReadU32(), listed = ar.ReadU32();
    ar.ReadU8();
    const uint32_t seed = ar.ReadU32(), spotMin = ar.ReadU32(), spotMax = ar.ReadU32();
    ar.ReadU8();
    const uint32_t spotMovement = ar.ReadU32();
    for (CTessarakObjectTemplate* t = scene.m_templates; ar.Ok() && t; t = t->m_listNext) {
        const uint16_t project = ar.ReadU16();
        const uint32_t id = ar.ReadU32();
        ar.ReadU8();
        uint32_t count = 0;
        ar.Count(count, 8);
        if (count > kMaxPlayers || !scene.FindTemplateById(project, static_cast<int32_t>(id))) ar.Fail();
        Skip(ar, size_t(count) * 8);
    }
    const int32_t idCounter = ar.ReadI32();
    if (!ar.Ok()) return failed("its scene block is cut short or damaged");

    *idCounterOut = idCounter;
    *frameCounterOut = frameCounter;
    world.Bytes(const_cast<uint8_t*>(bytes + objectsAt), objectsEnd - objectsAt);
    world.WriteU32(frameCounter);
    world.WriteU32(seed);
    world.WriteI32(highestMapId);
    for (uint32_t v : {spotMin, spotMax, spotMovement}) world.WriteU32(v);
    world.Bytes(const_cast<uint8_t*>(bytes + layersAt), CGameScene::kLayers * 5);
    world.WriteU8(enabled);
    world.WriteU32(counter);
    world.WriteU8(phase);
    world.WriteU32(running);
    world.WriteU32(cleanUp);
    world.WriteU32(objectives);
    world.WriteU32(listed);
    if (recordsEnd > recordsAt) world.Bytes(const_cast<uint8_t*>(bytes + recordsAt), recordsEnd - recordsAt);
    for (const std::vector<uint32_t>* list : {&outIds, &fielded}) {
        world.WriteU32(static_cast<uint32_t>(list->size()));
        for (uint32_t id : *list) world.WriteU32(id);
    }
    return true;
}

uint32_t CWorld::WaySearchSeed(uint32_t frameCounter) {
    return (frameCounter * 1103515245u + 12345u) >> 16 & 0x7FFF;
}

void CWorld::RestartWaySearches() {
    m_grid->RestartPathState(WaySearchSeed(m_scene->m_frameCounter));
    // As a loaded world's: a go-to-position that waited for the path finder
    // or was served by it asks again in its turn, so both queue their units
    // in the same order and search alike.
    ResumeWaySearches(CTurnOrders());
    // A loaded builder counts its retries afresh (the saved record keeps
    // none): so does this one.
    ForgetBuildRetries();
}

bool CWorld::LoadGridRecord(const uint8_t* data, size_t size, bool apply) {
    CVFSFile grid;
    if (!grid.OpenMemory(data, static_cast<uint32_t>(size)) || !m_grid->Load(grid, apply)) return false;
    return !apply ? grid.AtEnd() : true;
}

void CWorld::ForgetExplored() {
    m_grid->m_cellMap.Reset();
}

void CWorld::SetFogOfWar(bool on) {
    m_grid->m_cellMap.m_fogOfWar = on;
}

bool CWorld::FogOfWar() const {
    return m_grid->m_cellMap.m_fogOfWar;
}

// ---- the effects' settings

namespace {

// Each setting with the explosion manager's field that holds it; pair copies
// one into the other.
template <typename Pair>
void PairEffects(CWorld::SEffectSettings& s, CExplosionManager& e, Pair&& pair) {
    pair(s.lightRange, e.m_lightRange);
    pair(s.lightHeight, e.m_lightHeight);
    pair(s.lightStrength, e.m_lightStrength);
    pair(s.lightVariation, e.m_lightVariation);
    pair(s.polygonBlowAmount, e.m_polygonBlowAmount);
    for (int i = 0; i < 3; ++i) {
        pair(s.fogColour[i], e.m_fogColour[i]);
        pair(s.fogHalfColour[i], e.m_fogHalfColour[i]);
        pair(s.sunColour[i], e.m_sunColour[i]);
        pair(s.sunAngles[i], e.m_sunAngles[i]);
    }
}

}  // namespace

CWorld::SEffectSettings CWorld::EffectSettings() const {
    SEffectSettings s;
    PairEffects(s, *m_explosions, [](auto& setting, auto& field) { setting = field; });
    return s;
}

void CWorld::SetEffectSettings(const SEffectSettings& settings) {
    SEffectSettings s = settings;
    PairEffects(s, *m_explosions, [](auto& setting, auto& field) { field = setting; });
}

void CWorld::WriteEffectsField(CStateArchive& ar) const {
    const SEffectSettings e = EffectSettings();
    for (float v : {270.0f, 12.0f, 17.0f, 1.0471976f}) ar.WriteU32(FloatBits(v));
    ar.WriteU32(0);
    ar.WriteU32(0);
    for (const int32_t* colour : {e.fogColour, e.fogHalfColour, e.sunColour})
        for (int i = 0; i < 3; ++i) ar.WriteI32(colour[i]);
    float sun[3] = {e.sunAngles[0], e.sunAngles[1], e.sunAngles[2]};
    ar.F32s(sun, 3);
}

bool CWorld::ReadEffectsField(CStateArchive& ar, std::string* why) {
    const CStateArchive::EMode mode = ar.SetReadMode(CStateArchive::kApply);
    uint32_t values[15];
    for (uint32_t& v : values) v = ar.ReadU32();
    float sun[3] = {};
    ar.F32s(sun, 3);
    ar.SetReadMode(mode);
    auto fail = [why](const char* text) {
        if (why) *why = text;
        return false;
    };
    if (!ar.Ok()) return fail("cut short");
    for (int i = 6; i < 15; ++i)
        if (values[i] > 4096) return fail("a colour out of range");
    for (float v : sun)
        if (!(v >= -100.0f && v <= 100.0f)) return fail("the sun's angles out of range");
    if (!ar.IsApplying()) return true;
    SEffectSettings e = EffectSettings();
    for (int i = 0; i < 3; ++i) {
        e.fogColour[i] = static_cast<int32_t>(values[6 + i]);
        e.fogHalfColour[i] = static_cast<int32_t>(values[9 + i]);
        e.sunColour[i] = static_cast<int32_t>(values[12 + i]);
        e.sunAngles[i] = sun[i];
    }
    SetEffectSettings(e);
    return true;
}
