/*
 * Places a map's objects as they arrive and carries out the map editor's actions on the world.
 * Making and removing objects go out as session messages: CreateUnit_Encode packs a placement into
 * the CREATEUNIT payload, RequestCreate sends it, and the world's Kill command sends removals.
 * Turning, growing, teams and layers are written straight onto the scene's objects. The
 * marked-object tools start from Marked(), which filters the held ids against the scene's list of
 * all objects, and ForMarked then finds each id in the scene's id table. A hidden layer is kept as
 * bit 0 of the scene's layer flags and reaches its objects through m_pendingVisibility.
 */
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
//
// The placement of a map's objects (CGameScene::PlaceObject) and the map
// editor's work on the world (world/MapEditor.h).
#include <algorithm>
#include <cstring>

#include "console/CommandTable.h"
#include "core/LittleEndian.h"
#include "core/Math.h"
#include "core/Random.h"
#include "world/GameMessages.h"
#include "world/World.h"
#include "world/WorldCommands.h"
#include "world/WorldRoles.h"
#include "world/editing/MapEditor.h"
#include "world/objects/TessarakObject.h"
#include "world/players/Player.h"
#include "world/space/WorldGrid.h"
#include "world/templates/ObjectTemplate.h"

namespace {
// The heading plus an increment, kept in [0, 2 pi).
float TurnedHeading(float heading, float increment) {
    // When the remainder comes back negative, adding 2 pi lifts it into range. For example,
    // heading 0.5 turned by -1.0 gives -0.5, which becomes about 5.78.
    float h = Math_Fmod(heading + increment, kTwoPi);
    return h < 0.0f ? h + kTwoPi : h;
}

// A layer index at or past kLayers counts as shown, which also keeps the index inside
// m_layerFlags.
bool OnHiddenLayer(const CGameScene& scene, uint32_t layer) {
    return layer < CGameScene::kLayers && (scene.m_layerFlags[layer] & 1);
}

// The float's raw bits are copied into an integer so the payload carries them in little-endian
// order on any machine.
void StoreF32(uint8_t* at, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    LE_StoreU32(at, bits);
}
}  // namespace

// Radius is recomputed only after the scale change, so it matches the new size. The matrix history
// is reset last, after every change of place, turn and scale.
void CGameScene::PlaceObject(CTessarakObject* o, const SPlacement& p) {
    // Only the low byte of the layer is kept; for example, layer 300 becomes 44.
    const uint32_t layer = static_cast<uint32_t>(p.layer) & 0xFF;
    o->SetPosition(p.x, p.y, p.z);
    CPlayerList* players = Players();
    // With no player list, or no player of that owner id, the object keeps its owner. The map team
    // below still records the id so MapTeam_Of can give it back.
    if (CPlayer* owner = players ? players->FindPlayerByOwnerId(p.ownerId) : nullptr) o->SetOwner(owner);
    o->m_mapTeam = static_cast<uint8_t>(p.ownerId);
    o->m_mapId = p.mapId;
    // The largest map id placed so far is tracked here; DuplicateMarked numbers its copies after
    // it.
    if (p.mapId > m_highestMapId) m_highestMapId = p.mapId;
    o->m_layer = layer;
    // The increment turns the object's current yaw. The increment itself is also stored so
    // duplicates and later turns can carry it on.
    o->SetOrientation(TurnedHeading(o->m_yaw, p.headingIncrement), o->m_pitch, o->m_roll);
    o->m_headingIncrement = p.headingIncrement;
    o->m_scaleIncrement = p.scaleIncrement;
    if (p.scaleIncrement != 0.0f)
        o->SetScale(o->m_scale[0] + p.scaleIncrement, o->m_scale[1] + p.scaleIncrement,
                    o->m_scale[2] + p.scaleIncrement);
    o->UpdateRadius();
    // The three spot values apply only to an object that has a resource spot. A placement without
    // them leaves the spot's own values.
    if (p.spot && o->m_resourceSpot) {
        o->m_resourceSpot->m_base = p.spot[0];
        o->m_resourceSpot->m_phase = p.spot[1];
        o->m_resourceSpot->m_speed = p.spot[2];
    }
    // This is the same pending visibility that HideLayer gives objects on a hidden layer.
    if (OnHiddenLayer(*this, layer)) o->m_pendingVisibility = 1;
    o->ResetMatrixHistory();
}

namespace {
// M_SelectLayer names the layer the editor's rectangle and tools work on.
void OnSelectLayer(CConsoleCommand* record, SCommandArgs*, CVFSFile*) {
    // The console row has already stored the new value in m_editor.selectLayer. Its low byte
    // becomes m_editLayer, which PlacementBlocker and ScatterObjects read.
    CGameScene* scene = static_cast<CGameScene*>(record->GetContext());
    scene->m_editLayer = static_cast<uint32_t>(scene->m_editor.selectLayer & 0xFF);
}
}  // namespace

void CGameScene::RegisterEditorSettings(CCommandInterpreter* ip, std::initializer_list<const char*> names,
                                        CommandHandler buildRestrictionChanged) {
    // The Mask(8) rows are the editor-state ones. The build-restriction row is open to map scripts
    // and calls the caller's handler when it changes.
    const SCommandRow rows[] = {
        SCommandRow::Int("M_PaintMode", &m_editor.paintMode, 0, 7,
                         "Sets the current paint mode in map editor (0-7)", "M_PaintMode( int Mode );")
            .Mask(8),
        SCommandRow::Int("M_TeamMode", &m_editor.teamMode, 0, 1024,
                         "Sets the current team mode in map editor (0-1024)", "M_TeamMode( int Mode );")
            .Mask(8),
        SCommandRow::Bool("M_CollisionMode", &m_editor.collisionMode,
                          "Sets the current collision mode in map editor (true/false)",
                          "M_CollisionMode( int Mode );")
            .Mask(8),
        SCommandRow::Int("M_SelectLayer", &m_editor.selectLayer, 0, 255,
                         "Selects which layer to work with in map editor mode", "M_SelectLayer(int Layer);")
            .Mask(8)
            .OnChange(OnSelectLayer)
            .Context(this),
        SCommandRow::Bool("m_BuildRestrictionMode", &m_buildRestrictionMode, "Description",
                          "m_BuildRestrictionMode")
            .OnChange(buildRestrictionChanged)
            .MapScript(),
        SCommandRow::Bool("m_DevmapMode", &m_DevmapMode, "Sets or unsets tessarak in development mode of map",
                          "m_DevmapMode")
            .Mask(8),
    };
    CommandTable_RegisterNamed(ip, rows, names);
}

// An object owned by a non-neutral player reports that player's owner id, for example 3. A neutral
// or ownerless object reports the team the map gave it.
uint8_t MapTeam_Of(const CTessarakObject* o) {
    return static_cast<uint8_t>(o->m_owner && !o->m_owner->IsNeutral() ? o->m_owner->m_ownerId
                                                                       : o->m_mapTeam);
}

// Layout: bytes 0-1 hold the project id and 2-5 the node id. Bytes 6-25 hold five floats (x, y, z,
// heading increment, scale increment), followed by the map id at 26, layer at 30 and owner id at
// 34. Only the spot template adds three floats, at 38, 42 and 46.
int CreateUnit_Encode(const CGameScene& scene, const CTessarakObjectTemplate* tmpl,
                      const CGameScene::SPlacement& p, uint8_t out[50]) {
    const bool spot = tmpl == scene.m_spotTemplate;
    LE_StoreU16(out, tmpl->m_projectId);
    LE_StoreU32(out + 2, tmpl->m_nodeId);
    StoreF32(out + 6, p.x);
    StoreF32(out + 10, p.y);
    StoreF32(out + 14, p.z);
    StoreF32(out + 18, p.headingIncrement);
    StoreF32(out + 22, p.scaleIncrement);
    // The map's own id (-1: the next one where it is made). The object's id
    // is taken on every machine when the message runs: one taken here,
    // outside the lockstep, would move this machine's counter alone.
    LE_StoreU32(out + 26, static_cast<uint32_t>(p.mapId < 0 ? -1 : p.mapId));
    LE_StoreU32(out + 30, static_cast<uint32_t>(p.layer));
    LE_StoreU32(out + 34, static_cast<uint32_t>(p.ownerId));
    if (!spot) return 38;
    // These are used when the placement gives no spot values: base 1, phase pi, speed 1.
    static const float kDefaults[3] = {1.0f, 3.1415927f, 1.0f};
    const float* values = p.spot ? p.spot : kDefaults;
    for (int i = 0; i < 3; ++i) StoreF32(out + 38 + 4 * i, values[i]);
    return 50;
}

// Nothing is made here. The object exists only once the message runs and PlaceObject places it, so
// the result only says whether Send took the message.
bool CMapEditor::RequestCreate(const CTessarakObjectTemplate* tmpl, const CGameScene::SPlacement& placement) {
    if (!tmpl) return false;
    uint8_t data[50];
    const int length = CreateUnit_Encode(m_world.Scene(), tmpl, placement, data);
    return m_world.Sender().Send(NS_NOTIFYTYPE_CREATEUNIT, data, length);
}

// The walk follows the scene's list rather than m_marked. That gives the list order and drops ids
// that are gone or dying.
std::vector<int32_t> CMapEditor::Marked() const {
    std::vector<int32_t> ids;
    for (CTessarakObject* o = m_world.Scene().m_allObjects; o; o = o->m_allNext)
        if (CGameScene::Holds(m_marked, o->m_objectId) && !o->Dying()) ids.push_back(o->m_objectId);
    return ids;
}

namespace {
// Ids missing from the id table are skipped and not counted. The count is the number of calls to
// f, not the number of objects changed.
template <class F>
int ForMarked(CWorld& world, const std::vector<int32_t>& ids, F f) {
    int n = 0;
    for (int32_t id : ids)
        if (CTessarakObject* o = world.Scene().m_idTable.Find(id)) {
            f(o);
            ++n;
        }
    return n;
}
}  // namespace

int CMapEditor::DeleteMarked() {
    const std::vector<int32_t> ids = Marked();
    // The number returned is the number asked for; the objects go only when the kill message runs.
    m_world.Commands().Kill(ids, true);
    return static_cast<int>(ids.size());
}

int CMapEditor::SetTeam(int32_t team) {
    if (team < 0 || team > 255) return -1;
    CPlayerList* players = m_world.Players();
    CPlayer* owner = players ? players->FindPlayerByOwnerId(team) : nullptr;
    // With no player list, owner stays null and only the map team changes below.
    if (!owner && players) owner = players->m_neutral;
    // Teams are the units' own: other marked objects keep theirs.
    int n = 0;
    ForMarked(m_world, Marked(), [&](CTessarakObject* o) {
        // Non-units return before the counter, so n counts only the units that were changed. This
        // is why SetTeam ignores ForMarked's own count.
        if (!o->IsUnit()) return;
        if (owner) o->SetOwner(owner);
        o->m_mapTeam = static_cast<uint8_t>(team);
        ++n;
    });
    return n;
}

int CMapEditor::SetLayer(int32_t layer) {
    if (layer < 0 || layer >= CGameScene::kLayers) return -1;
    CGameScene& scene = m_world.Scene();
    const bool hidden = OnHiddenLayer(scene, static_cast<uint32_t>(layer));
    // Each object keeps its x and z and takes the layer's height. Its pending visibility becomes 1
    // when the layer is hidden and -1 when it is shown.
    return ForMarked(m_world, Marked(), [&](CTessarakObject* o) {
        o->m_layer = static_cast<uint32_t>(layer);
        o->SetPosition(o->m_position[0], scene.m_layerPositions[layer], o->m_position[2]);
        o->m_pendingVisibility = hidden ? 1 : -1;
    });
}

bool CMapEditor::HideLayer(int32_t layer) {
    if (layer < 0 || layer >= CGameScene::kLayers) return false;
    CGameScene& scene = m_world.Scene();
    // Bit 0 is flipped, so a second call shows the layer again. Every object on the layer is
    // updated, not only the marked ones.
    scene.m_layerFlags[layer] ^= 1;
    const int8_t visibility = (scene.m_layerFlags[layer] & 1) ? 1 : -1;
    for (CTessarakObject* o = scene.m_allObjects; o; o = o->m_allNext)
        if (o->m_layer == static_cast<uint32_t>(layer)) o->m_pendingVisibility = visibility;
    return true;
}

bool CMapEditor::LayerHidden(int32_t layer) const {
    // The sign is checked before the unsigned cast.
    return layer >= 0 && OnHiddenLayer(m_world.Scene(), static_cast<uint32_t>(layer));
}

bool CMapEditor::RaiseLayer(int32_t layer, float amount) {
    if (layer < 0 || layer >= CGameScene::kLayers) return false;
    CGameScene& scene = m_world.Scene();
    // The compound assignment both stores and returns the new height. For example, a layer at 10
    // raised by 2.5 sends the layer and its objects to 12.5.
    const float height = scene.m_layerPositions[layer] += amount;
    for (CTessarakObject* o = scene.m_allObjects; o; o = o->m_allNext)
        if (o->m_layer == static_cast<uint32_t>(layer))
            o->SetPosition(o->m_position[0], height, o->m_position[2]);
    return true;
}

int CMapEditor::TurnMarked(float angle) {
    return ForMarked(m_world, Marked(), [&](CTessarakObject* o) {
        o->SetOrientation(TurnedHeading(o->m_yaw, angle), o->m_pitch, o->m_roll);
        // The stored increment turns with the yaw so a duplicate matches the object. For example,
        // increment 6.0 turned by 0.5 becomes about 0.217.
        o->m_headingIncrement = TurnedHeading(o->m_headingIncrement, angle);
    });
}

int CMapEditor::GrowMarked(float amount) {
    return ForMarked(m_world, Marked(), [&](CTessarakObject* o) {
        o->SetScale(o->m_scale[0] + amount, o->m_scale[1] + amount, o->m_scale[2] + amount);
        o->m_scaleIncrement += amount;
        // The radius is recomputed after the scale so collisions follow the new size.
        o->UpdateRadius();
    });
}

std::vector<const CTessarakObject*> CMapEditor::Merge(float distance) {
    std::vector<const CTessarakObject*> taken;
    std::vector<int32_t> ids;
    CGameScene& scene = m_world.Scene();
    // Distances are compared squared and only on x and z, across every layer. With distance 2 the
    // limit is 4, so objects 1.5 apart on both axes (4.5) are kept.
    const float limit = distance * distance;
    auto gone = [&](const CTessarakObject* o) {
        for (const CTessarakObject* t : taken)
            if (t == o) return true;
        return false;
    };
    for (CTessarakObject* a = scene.m_allObjects; a; a = a->m_allNext) {
        // An object taken as a later partner is skipped when its own turn as a comes. This way
        // each object is taken at most once.
        if (a->m_objectId < 0 || a->Dying() || gone(a)) continue;
        for (CTessarakObject* b = a->m_allNext; b; b = b->m_allNext) {
            if (b->m_objectId < 0 || b->Dying() || gone(b)) continue;
            const float dx = a->m_position[0] - b->m_position[0], dz = a->m_position[2] - b->m_position[2];
            if (dx * dx + dz * dz > limit) continue;
            taken.push_back(b);
            ids.push_back(b->m_objectId);
        }
    }
    m_world.Commands().Kill(ids, true);
    return taken;
}

int CMapEditor::ScatterObjects(int32_t count, uint32_t seed) {
    CGameScene& scene = m_world.Scene();
    const CWorldGrid& grid = m_world.Grid();
    // The grid's y bounds run the other way, so the depth is m_y1 - m_y2. With m_x1 = -64 and m_x2
    // = 64, x ranges over -64 to 63.
    const int32_t width = grid.m_x2 - grid.m_x1, depth = grid.m_y1 - grid.m_y2;
    if (!scene.m_spotTemplate || count <= 0 || width <= 0 || depth <= 0) return 0;
    CRandomStream random(seed);
    std::vector<float> chosen;  // x, z pairs
    int asked = 0;
    for (int32_t n = 0; n < count; ++n) {
        float x = 0.0f, z = 0.0f;
        // The generator's draws must stay in this order and number, since the same seed must give
        // the same spots everywhere.
        for (int attempt = 0; attempt < 99; ++attempt) {
            x = static_cast<float>(random.Rand() % width + grid.m_x1);
            z = static_cast<float>(random.Rand() % depth + grid.m_y2);
            bool free = grid.m_layer[0].QueryAround(1.0f, x, z);
            for (size_t i = 0; free && i < chosen.size(); i += 2) {
                const float dx = chosen[i] - x, dz = chosen[i + 1] - z;
                // 4.0 is 2 squared, the least spacing between chosen points.
                free = dx * dx + dz * dz >= 4.0f;
            }
            if (free) break;
        }
        // After 99 failed tries the last point drawn is still used.
        chosen.push_back(x);
        chosen.push_back(z);
        const float spot[3] = {
            random.Random01() * (scene.m_spotSizeMax - scene.m_spotSizeMin) + scene.m_spotSizeMin,
            random.Random01() * kTwoPi, random.Random01() * 0.2f};
        CGameScene::SPlacement p;
        p.x = x;
        p.z = z;
        p.layer = static_cast<int32_t>(scene.m_editLayer & 0xFF);
        p.y = scene.m_layerPositions[p.layer];
        p.spot = spot;
        // The count is of messages sent, not of spots made.
        if (RequestCreate(scene.m_spotTemplate, p)) ++asked;
    }
    return asked;
}

int CMapEditor::DuplicateMarked() {
    CGameScene& scene = m_world.Scene();
    int asked = 0;
    // Copies take the ids after the highest map id placed. For example, with 40 and three marked
    // objects, the copies get 41, 42 and 43.
    int32_t next = scene.m_highestMapId;
    ForMarked(m_world, Marked(), [&](CTessarakObject* o) {
        // Objects without a template are skipped and not counted.
        if (!o->m_template) return;
        CGameScene::SPlacement p;
        p.x = o->m_position[0];
        p.y = o->m_position[1];
        p.z = o->m_position[2];
        p.ownerId = MapTeam_Of(o);
        p.layer = static_cast<int32_t>(o->m_layer);
        p.mapId = ++next;
        p.headingIncrement = o->m_headingIncrement;
        p.scaleIncrement = o->m_scaleIncrement;
        // The spot array lives in the lambda until RequestCreate has encoded it.
        float spot[3];
        if (o->m_resourceSpot) {
            spot[0] = o->m_resourceSpot->m_base;
            spot[1] = o->m_resourceSpot->m_phase;
            spot[2] = o->m_resourceSpot->m_speed;
            p.spot = spot;
        }
        if (RequestCreate(o->m_template, p)) ++asked;
    });
    return asked;
}

bool CMapEditor::MayPlace(const CTessarakObjectTemplate* tmpl, float x, float z) const {
    return tmpl && !PlacementBlocker(tmpl, x, z);
}

const CTessarakObject* CMapEditor::PlacementBlocker(const CTessarakObjectTemplate* tmpl, float x,
                                                    float z) const {
    if (!tmpl) return nullptr;
    // Only objects of the same kind as the template (grid member or not) are compared below.
    const bool standing = (tmpl->m_classMask & kClassGridMember) != 0;
    const CGameScene& scene = m_world.Scene();
    const float hx = tmpl->m_footprintHalf[0], hz = tmpl->m_footprintHalf[1];
    const float points[9][2] = {{x, z},           {x - hx, z - hz}, {x + hx, z - hz},
                                {x - hx, z + hz}, {x + hx, z + hz}, {x, z - hz},
                                {x, z + hz},      {x - hx, z},      {x + hx, z}};
    for (const CTessarakObject* o = scene.m_allObjects; o; o = o->m_allNext) {
        if (o->m_layer != scene.m_editLayer || !o->m_template || o->Dying()) continue;
        if (((o->m_template->m_classMask & kClassGridMember) != 0) != standing) continue;
        // The other object's footprint is shrunk to nine tenths with strict bounds. For example,
        // half width 10 at x = 0 blocks only points strictly between -9 and 9.
        const float ox = o->m_template->m_footprintHalf[0] * 0.9f,
                    oz = o->m_template->m_footprintHalf[1] * 0.9f;
        for (const auto& pt : points)
            if (pt[0] > o->m_position[0] - ox && pt[0] < o->m_position[0] + ox &&
                pt[1] > o->m_position[2] - oz && pt[1] < o->m_position[2] + oz)
                return o;
    }
    return nullptr;
}

namespace {
CTessarakObjectTemplate* TemplateAt(const CGameScene& scene, int32_t index) {
    CTessarakObjectTemplate* t = scene.m_templates;
    // The walk takes index steps along the list; past its end t becomes null.
    for (int32_t i = 0; t && i < index; ++i) t = t->m_listNext;
    return t;
}
}  // namespace

CTessarakObjectTemplate* CMapEditor::PanelTemplate(int32_t row) const {
    const CGameScene& scene = m_world.Scene();
    // A negative offset or row counts as 0.
    const int32_t offset = scene.m_editor.templateOffset < 0 ? 0 : scene.m_editor.templateOffset;
    return TemplateAt(scene, offset + (row < 0 ? 0 : row));
}

void CMapEditor::MoveOffset(int32_t steps) {
    CGameScene& scene = m_world.Scene();
    int32_t offset = scene.m_editor.templateOffset < 0 ? 0 : scene.m_editor.templateOffset;
    int32_t last = 0;
    // last is the index of the final template: the count minus one, or 0 for an empty list. For
    // example, with 5 templates, offset 3 and steps +4, the sum 7 is held at 4.
    for (CTessarakObjectTemplate* t = scene.m_templates; t && t->m_listNext; t = t->m_listNext) ++last;
    offset += steps;
    if (offset < 0) offset = 0;
    if (offset > last) offset = last;
    scene.m_editor.templateOffset = offset;
}

int CMapEditor::MarkFrom(int32_t firstId) {
    m_marked.clear();
    for (CTessarakObject* o = m_world.Scene().m_allObjects; o; o = o->m_allNext)
        if (o->m_objectId >= firstId && o->m_objectId >= 0 && !o->Dying()) m_marked.push_back(o->m_objectId);
    // The marks are sorted so they stay ascending, as MarkedIds promises.
    std::sort(m_marked.begin(), m_marked.end());
    return static_cast<int>(m_marked.size());
}
