/*
 * Converts the scene's start positions, layer heights and placed objects to and from the
 * little-endian map objects file, and writes the editor's two map scripts as text. Saving runs
 * GatherMapObjects to walk the scene's object list into an SMapObjects, then MapObjects_Encode,
 * then a single file write. Loading decodes the bytes whole with MapObjects_Decode before it
 * changes the scene, then creates each object through the caller's creator and places it with
 * MapObject_Place. Exported decides which objects both the file and the visual script leave out.
 * SWriter and SReader hold the byte-level encoding that both directions share.
 */
#include "core/Determinism.h"
// The map load is part of the lockstep: every machine places the same objects.
#include <cmath>
#include <cstring>
#include <string>

#include "core/LittleEndian.h"
#include "core/StrBuf.h"
#include "core/VFSFile.h"
#include "world/World.h"
#include "world/WorldRoles.h"
#include "world/editing/MapEditor.h"
#include "world/editing/MapObjects.h"
#include "world/objects/TessarakObject.h"
#include "world/orders/UnitOrder.h"
#include "world/players/Player.h"
#include "world/scene/GameScene.h"
#include "world/units/Unit.h"

// ---- the map objects file

namespace {
// Bytes in a kind 2 record: 4 template id + 2 project id + 4 kind + 4 x + 4 z + 1 owner + 1 layer
// + 4 map id + 4 heading = 28. It is also the smallest record, so dividing the remaining bytes by
// it bounds any object count.
constexpr size_t kPlainRecord = 28;
// A spot record adds 16 bytes to the 28: a 4-byte scale increment and three 4-byte spot values.
constexpr size_t kSpotRecord = 44;

// Appends values to the caller's buffer in little-endian order with no padding. It only grows the
// buffer and never clears it.
struct SWriter {
    std::vector<uint8_t>& out;
    void U8(uint8_t v) { out.push_back(v); }
    void U16(uint16_t v) {
        uint8_t b[2];
        LE_StoreU16(b, v);
        out.insert(out.end(), b, b + 2);
    }
    void U32(uint32_t v) {
        uint8_t b[4];
        LE_StoreU32(b, v);
        out.insert(out.end(), b, b + 4);
    }
    // A float goes out as its raw 32-bit pattern, copied with memcpy so that no conversion touches
    // it. SReader::F32 reverses this bit for bit.
    void F32(float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        U32(u);
    }
};

// Cursor over a byte range. ok is sticky: after the first read that would run past the end, every
// later read returns 0 without moving. A decoder can therefore read a whole record and check ok
// once.
struct SReader {
    const uint8_t* p;
    size_t left;
    bool ok = true;
    // Only tests that n bytes remain, and a failure sets ok false for good. It consumes nothing,
    // which lets the decoder check a record's tail before reading it.
    bool Take(size_t n) {
        if (!ok || left < n) return ok = false;
        return true;
    }
    uint8_t U8() {
        if (!Take(1)) return 0;
        uint8_t v = *p;
        ++p;
        --left;
        return v;
    }
    uint16_t U16() {
        if (!Take(2)) return 0;
        uint16_t v = LE_LoadU16(p);
        p += 2;
        left -= 2;
        return v;
    }
    uint32_t U32() {
        if (!Take(4)) return 0;
        uint32_t v = LE_LoadU32(p);
        p += 4;
        left -= 4;
        return v;
    }
    float F32() {
        uint32_t u = U32();
        float v;
        std::memcpy(&v, &u, 4);
        return v;
    }
};
}  // namespace

void MapObjects_Encode(const SMapObjects& map, std::vector<uint8_t>& out) {
    SWriter w{out};
    // Positions go out in pairs, so the shorter list sets the count. With 3 x values and 2 z
    // values, 2 pairs are written.
    size_t starts = map.startX.size() < map.startZ.size() ? map.startX.size() : map.startZ.size();
    w.U32(static_cast<uint32_t>(starts));
    for (size_t i = 0; i < starts; ++i) {
        w.F32(map.startX[i]);
        w.F32(map.startZ[i]);
    }
    // Always exactly kMapLayers heights with no count in front; the decoder reads the same fixed
    // number.
    for (float h : map.layers) w.F32(h);
    w.U32(static_cast<uint32_t>(map.objects.size()));
    for (const SMapObjectRecord& r : map.objects) {
        const bool spot = r.kind == kMapObjectSpot;
        w.U32(r.templateId);
        w.U16(r.projectId);
        // Any kind other than spot is written as plain, so the file only ever holds 1 or 2, the
        // two values the decoder accepts.
        w.U32(spot ? kMapObjectSpot : kMapObjectPlain);
        w.F32(r.x);
        w.F32(r.z);
        w.U8(r.owner);
        w.U8(r.layer);
        w.U32(static_cast<uint32_t>(r.mapId));
        w.F32(r.headingIncrement);
        // Only spot records carry the scale and spot values. A plain record's scale increment is
        // not written and reads back as 0.
        if (spot) {
            w.F32(r.scaleIncrement);
            for (float v : r.spot) w.F32(v);
        }
    }
}

bool MapObjects_Decode(const uint8_t* data, size_t size, SMapObjects* out) {
    SReader r{data, size};
    SMapObjects map;
    uint32_t starts = r.U32();
    // Every count is bounded by the bytes that are really there.
    if (!r.ok || starts > r.left / 8) return false;
    // Because starts is at most left / 8, these resizes stay within what the file can hold. A
    // 12-byte file leaves 8 bytes after the count and allows at most one pair.
    map.startX.resize(starts);
    map.startZ.resize(starts);
    for (uint32_t i = 0; i < starts; ++i) {
        map.startX[i] = r.F32();
        map.startZ[i] = r.F32();
    }
    // The heights are read without a check of their own. If the file ends inside them, ok turns
    // false and the test on the object count rejects the file.
    for (float& h : map.layers) h = r.F32();
    uint32_t count = r.U32();
    // Dividing by the smallest record size gives the largest count the bytes could hold. The
    // reserve below therefore grows to at most one record per 28 remaining bytes.
    if (!r.ok || count > r.left / kPlainRecord) return false;
    map.objects.reserve(count);
    // The r.ok condition stops the loop at the first short read. The partial record is still
    // pushed, but the check after the loop rejects the whole file.
    for (uint32_t i = 0; i < count && r.ok; ++i) {
        SMapObjectRecord o;
        o.templateId = r.U32();
        o.projectId = r.U16();
        o.kind = r.U32();
        // The kind is tested only when its read succeeded. After a short read kind is 0, and the
        // ok check after the loop catches it instead.
        if (r.ok && o.kind != kMapObjectSpot && o.kind != kMapObjectPlain) return false;
        o.x = r.F32();
        o.z = r.F32();
        o.owner = r.U8();
        o.layer = r.U8();
        o.mapId = static_cast<int32_t>(r.U32());
        o.headingIncrement = r.F32();
        if (o.kind == kMapObjectSpot) {
            // Checks all 16 tail bytes before reading any, so a truncated spot record fails here
            // instead of yielding zero values.
            if (!r.Take(kSpotRecord - kPlainRecord)) return false;
            o.scaleIncrement = r.F32();
            for (float& v : o.spot) v = r.F32();
        }
        map.objects.push_back(o);
    }
    // Leftover bytes mean the counts and the data disagree, so they fail the file just as a short
    // read does.
    if (!r.ok || r.left != 0) return false;
    // Every place, height and turn a finite number: a NaN or an infinity
    // (from a box that came over the network) never reaches the world.
    auto finite = [](const float* v, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (!std::isfinite(v[i])) return false;
        return true;
    };
    if (!finite(map.startX.data(), map.startX.size()) || !finite(map.startZ.data(), map.startZ.size()) ||
        !finite(map.layers, kMapLayers))
        return false;
    // Plain records are checked too. Their scale and spot values are the struct's finite defaults,
    // so only their place and heading can fail.
    for (const SMapObjectRecord& o : map.objects) {
        const float values[3] = {o.x, o.z, o.headingIncrement};
        if (!finite(values, 3) || !finite(&o.scaleIncrement, 1) || !finite(o.spot, 3)) return false;
    }
    *out = std::move(map);
    return true;
}

namespace {
// Objects the editor excluded from saving are left out of every export, and
// so are the start units a game's start made for its players (and what they
// carry): a game on the exported map makes its own at its start positions.
bool Exported(const CTessarakObject* o) {
    // The file and the visual script both call this, so the two exports leave out the same
    // objects.
    if (o->m_flagsA & kFrameOnUpdateList) return false;
    // A part is judged by its root object, so parts under a start unit drop out along with it.
    return !o->m_startUnit && !(o->m_rootObject && o->m_rootObject->m_startUnit);
}
}  // namespace

// The scene's world objects in list order (the export and the file keep it).
void GatherMapObjects(CGameScene* scene, SMapObjects* map) {
    size_t starts = scene->m_startX.size();
    map->startX.assign(scene->m_startX.begin(), scene->m_startX.begin() + starts);
    map->startZ.assign(scene->m_startZ.begin(), scene->m_startZ.begin() + starts);
    for (int i = 0; i < kMapLayers; ++i) map->layers[i] = scene->m_layerPositions[i];
    // Objects without a template are skipped as well: a record needs the template's id pair so the
    // load can find the template again.
    for (CTessarakObject* o = scene->m_allObjects; o; o = o->m_allNext) {
        if (!Exported(o) || !o->m_template) continue;
        SMapObjectRecord r;
        r.templateId = o->m_template->m_nodeId;
        r.projectId = o->m_template->m_projectId;
        // The kind is decided by pointer identity with the scene's spot template, not by name.
        // Every other template becomes plain.
        r.kind = o->m_template == scene->m_spotTemplate ? kMapObjectSpot : kMapObjectPlain;
        r.x = o->m_position[0];
        r.z = o->m_position[2];
        r.owner = MapTeam_Of(o);
        r.layer = static_cast<uint8_t>(o->m_layer);
        r.mapId = o->m_mapId;
        r.headingIncrement = o->m_headingIncrement;
        // Taken for every object, but Encode writes it only for spot records.
        r.scaleIncrement = o->m_scaleIncrement;
        // An object without resource spot data keeps the record's default spot values.
        if (o->m_resourceSpot) {
            r.spot[0] = o->m_resourceSpot->m_base;
            r.spot[1] = o->m_resourceSpot->m_phase;
            r.spot[2] = o->m_resourceSpot->m_speed;
        }
        map->objects.push_back(r);
    }
}

void MapObject_Place(CGameScene* scene, CTessarakObject* o, float x, float z, int32_t ownerId, int32_t layer,
                     int32_t mapId, float headingIncrement, float scaleIncrement, const float* spot) {
    CGameScene::SPlacement p;
    p.x = x;
    p.z = z;
    // Only the low byte of layer is kept, matching a record's u8 layer. That layer's stored height
    // becomes y, so the heights must be in the scene before objects are placed.
    p.layer = layer & 0xFF;
    p.y = scene->m_layerPositions[p.layer];
    p.ownerId = ownerId;
    p.mapId = mapId;
    p.headingIncrement = headingIncrement;
    p.scaleIncrement = scaleIncrement;
    // Passed through as a pointer; null means the object takes no spot values.
    p.spot = spot;
    scene->PlaceObject(o, p);
}

bool WriteMapObjects(CGameScene* scene, CVFSFile* file) {
    if (!scene || !file) return false;
    SMapObjects map;
    GatherMapObjects(scene, &map);
    std::vector<uint8_t> bytes;
    MapObjects_Encode(map, bytes);
    // The whole file is built in memory and written in one call. It succeeds only when the written
    // count equals the buffer size.
    return file->Write(bytes.data(), static_cast<uint32_t>(bytes.size())) == bytes.size();
}

bool LoadMapObjects(CGameScene* scene, const uint8_t* data, size_t size, const MapObjectCreator& create) {
    if (!scene) return false;
    IWorldConsole* console = &scene->World().Console();
    SMapObjects map;
    // Decoding finishes before the scene is touched, so a damaged file leaves the start positions,
    // layers and objects as they were.
    if (!MapObjects_Decode(data, size, &map)) {
        if (console) console->Print("Error loading map: visual.bin is damaged");
        return false;
    }
    scene->m_startX = map.startX;
    scene->m_startZ = map.startZ;
    // The heights are set before the object loop because MapObject_Place reads each object's y
    // from them.
    for (int i = 0; i < kMapLayers; ++i) scene->m_layerPositions[i] = map.layers[i];
    for (const SMapObjectRecord& r : map.objects) {
        CTessarakObjectTemplate* tmpl =
            scene->FindTemplateById(r.projectId, static_cast<int32_t>(r.templateId));
        // A template the scene lacks skips only that record; the load still returns true.
        if (!tmpl) {
            if (console)
                console->Printf("Received bogus create unit call: ProjectID: %d TemplateID: %d",
                                (int)r.projectId, (int)r.templateId);
            continue;
        }
        // Without a creator, every record fails here and is skipped with a console line.
        CTessarakObject* o = create ? create(tmpl, r.x, r.z) : nullptr;
        if (!o) {
            if (console)
                console->Printf("Error creating object from template : '%s'", tmpl->m_name.GetText());
            continue;
        }
        // Spot values reach the placement only for kind 1 records, whose values came from the
        // file.
        MapObject_Place(scene, o, r.x, r.z, r.owner, r.layer, r.mapId, r.headingIncrement, r.scaleIncrement,
                        r.kind == kMapObjectSpot ? r.spot : nullptr);
    }
    return true;
}

bool LoadMapObjects(CGameScene* scene, CVFSFile* file, const MapObjectCreator& create) {
    if (!scene || !file) return false;
    // The whole file is read at its reported size. A short read is reported like a damaged file
    // and leaves the scene unchanged.
    uint32_t size = file->GetSize();
    std::vector<uint8_t> bytes(size);
    if (file->Read(bytes.data(), size) != size) {
        scene->World().Console().Print("Error loading map: visual.bin is damaged");
        return false;
    }
    return LoadMapObjects(scene, bytes.data(), bytes.size(), create);
}

// ---- the map export

namespace {
// Separator line that frames each section heading of the visual script.
const char kRule[] = "/////////////////////////////////////\n";
}  // namespace

// The map script that makes the scene again. Numbers are formatted in the C
// locale whatever the player's locale is (CStrBuf::Format does), so the
// script reads back everywhere.
void MapScriptText(CGameScene* scene, std::string& s) {
    CStrBuf line;
    s += kRule + std::string("// Tessarak Map Script\n") + kRule + "\n";
    s += kRule + std::string("// Player Start Positions\n") + kRule + "\n";
    int32_t starts = scene->StartPositionCount();
    line.Format("M_DefineStartPositions (%d);\n\n", starts);
    s += line.GetText();
    for (int32_t i = 0; i < starts; ++i) {
        line.Format("M_SetStartPosition (%d,%f,%f);\n", i, scene->m_startX[static_cast<size_t>(i)],
                    scene->m_startZ[static_cast<size_t>(i)]);
        s += line.GetText();
    }
    s += "\n";
    s += kRule + std::string("// Layer Data\n") + kRule + "\n";
    for (int i = 0; i < kMapLayers; ++i) {
        line.Format("M_SetLayerPosition (%d, %f);\n", i, scene->m_layerPositions[i]);
        s += line.GetText();
    }
    s += "\n";
    s += kRule + std::string("// Objects\n") + kRule;
    // Objects are grouped by template. For each template in the scene's list, the whole object
    // list is scanned for names that match ignoring case. Each group keeps list order, and a
    // template with no objects still gets its heading.
    for (CTessarakObjectTemplate* t = scene->m_templates; t; t = t->m_listNext) {
        line.Format("\n// %s\n\n", t->m_name.GetText());
        s += line.GetText();
        for (CTessarakObject* o = scene->m_allObjects; o; o = o->m_allNext) {
            if (!Exported(o) || !o->m_template || !o->m_template->m_name.EqualsNoCase(t->m_name.GetText()))
                continue;
            // Only units carry an owner; every other object is written with owner 0.
            int owner = o->IsUnit() ? MapTeam_Of(o) : 0;
            if (t == scene->m_spotTemplate) {
                // A spot object without spot data writes SResourceSpot's default values.
                SResourceSpot spot = o->m_resourceSpot ? *o->m_resourceSpot : SResourceSpot();
                // All three spot values are written (the Create command reads
                // three), so the script gives back the spot it was made from.
                line.Format("Create (\"%s\", %f, %f, %d, %d, %d, %.3f, %.3f, %.3f, %.3f, %.3f);\n",
                            t->m_name.GetText(), o->m_position[0], o->m_position[2], owner, (int)o->m_layer,
                            o->m_mapId, o->m_headingIncrement, o->m_scaleIncrement, spot.m_base, spot.m_phase,
                            spot.m_speed);
            } else {
                // Other objects write the same fields without the three spot values.
                line.Format("Create (\"%s\", %f, %f, %d, %d, %d, %.3f, %.3f);\n", t->m_name.GetText(),
                            o->m_position[0], o->m_position[2], owner, (int)o->m_layer, o->m_mapId,
                            o->m_headingIncrement, o->m_scaleIncrement);
            }
            s += line.GetText();
        }
    }
}

// The units' move and patrol orders as a map script: the units with orders
// first (AddCustomizedControl), then each unit's orders from the one that
// runs next to the last queued. Only the orders given on this machine (by
// the player, the editor or a map script) are written; the sub-orders that
// the units' own steps make are not.
void UnitCommandsText(CGameScene* scene, std::string& s) {
    CStrBuf line;
    s += "// Tessarak Unit Commands\n";
    s += kRule;
    s += "\n// Unit Control List\n\n";
    // The first pass declares only units whose order list has at least one child.
    for (CUnit* u = scene->m_units; u; u = u->m_unitNext) {
        if (!u->m_orderList || !u->m_orderList->FirstChild()) continue;
        line.Format("AddCustomizedControl(%d);\n", u->m_mapId);
        s += line.GetText();
    }
    s += "\n";
    // The second pass writes a heading for every unit, including units with no orders.
    for (CUnit* u = scene->m_units; u; u = u->m_unitNext) {
        line.Format("\n// Map ID %d '%s'\n", u->m_mapId,
                    u->m_template ? u->m_template->m_name.GetText() : "");
        s += line.GetText();
        if (!u->m_orderList) continue;
        // Walks from the last child back to the first, so the script lists the orders in reverse
        // child order.
        for (CUnitOrder* o = u->m_orderList->LastChild(); o; o = o->Prev()) {
            if (!o->m_issuedHere) continue;
            if (o->m_type == CUnitOrder::kMove) {
                // A move writes all three target coordinates and its force as an integer. A patrol
                // writes only x and z, and other order types are not written.
                line.Format("AddMoveOrder (%d, %.2f, %.2f, %.2f, %d);\n", u->m_mapId, o->m_target[0],
                            o->m_target[1], o->m_target[2], (int)static_cast<CMoveOrder*>(o)->m_force);
                s += line.GetText();
            } else if (o->m_type == CUnitOrder::kPatrol) {
                line.Format("AddPatrolOrder (%d, %.2f, %.2f);\n", u->m_mapId, o->m_target[0], o->m_target[2]);
                s += line.GetText();
            }
        }
    }
}
