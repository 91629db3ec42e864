// The map objects file ("visual.bin") of a map box, read into the scene and
// written from it, and the map scripts the map editor exports of the scene.
//
// "visual.bin" layout (little-endian, no padding):
//   u32 start count n; n x (f32 x, f32 z) start positions;
//   255 x f32 layer heights (layers 0 to 254);
//   u32 object count; per object: u32 template id, u16 project id, u32 kind
//   (1 the scene's spot template, 2 any other), f32 x, f32 z, u8 owner id,
//   u8 layer, i32 map id, f32 heading increment; kind 1 only: f32 scale
//   increment, 3 x f32 spot values (base, phase, speed).
// A kind 2 record is 28 bytes, a kind 1 record 44. A kind 2 record carries
// no scale: an object other than a spot that the editor grew or shrank is
// written without its scale (the map script keeps it), and a kind 2 record
// reads with a scale increment of 0, the template's own scale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CGameScene;
class CVFSFile;
class CTessarakObject;
class CTessarakObjectTemplate;

enum : uint32_t { kMapObjectSpot = 1, kMapObjectPlain = 2 };
enum { kMapLayers = 255 };

struct SMapObjectRecord {
    uint32_t templateId = 0;
    uint16_t projectId = 0;
    uint32_t kind = kMapObjectPlain;
    float x = 0.0f, z = 0.0f;
    uint8_t owner = 0;
    uint8_t layer = 0;
    int32_t mapId = 0;
    float headingIncrement = 0.0f;
    float scaleIncrement = 0.0f;  // kind 1 only (a kind 2 record writes none)
    float spot[3] = {1.0f, 3.1415927f, 1.0f};
};

struct SMapObjects {
    std::vector<float> startX, startZ;
    float layers[kMapLayers] = {};
    std::vector<SMapObjectRecord> objects;
};

// The bytes of a map objects file.
void MapObjects_Encode(const SMapObjects& map, std::vector<uint8_t>& out);
// Reads a whole map objects file; false (out unspecified) when a read falls
// short, a kind is not 1 or 2, a count claims more records than the bytes
// hold, bytes are left over, or a place, height, turn, scale or spot value
// is no finite number.
bool MapObjects_Decode(const uint8_t* data, size_t size, SMapObjects* out);

// Writes the scene's start positions, layers and objects (those the editor
// has not excluded) into an open file; false when a write failed.
bool WriteMapObjects(CGameScene* scene, CVFSFile* file);

// Makes one map object: (template, x, z, map's object id) -> the new object
// or null. The game passes its unit creation.
using MapObjectCreator = std::function<CTessarakObject*(CTessarakObjectTemplate*, float, float)>;

// Places a new map object as the map says (the map objects file and the
// map scripts' Create alike): at (x, its layer's height, z), owned by the
// player with ownerId (when there is one), with its map id and layer, turned
// by the heading increment, grown by the scale increment; a spot takes the
// three spot values (null: none).
void MapObject_Place(CGameScene* scene, CTessarakObject* o, float x, float z, int32_t ownerId, int32_t layer,
                     int32_t mapId, float headingIncrement, float scaleIncrement, const float* spot);

// Reads "visual.bin" from an open file into the scene: start positions,
// layer heights, then each object made by create and placed as the map
// says. A record of an unknown template or a failed creation is skipped
// with a console line; a file that does not read whole changes nothing and
// gives false.
bool LoadMapObjects(CGameScene* scene, CVFSFile* file, const MapObjectCreator& create);

// Reads a whole map objects file from bytes into the scene, as above
// (a damaged file is reported on the world's console).
bool LoadMapObjects(CGameScene* scene, const uint8_t* data, size_t size, const MapObjectCreator& create);

// The scene's start positions, layers and objects (those the editor has not
// excluded), in the scene's list order.
void GatherMapObjects(CGameScene* scene, SMapObjects* map);

// "visual.vxm": the map script that makes the scene again.
void MapScriptText(CGameScene* scene, std::string& s);

// "orders.vxm": the units' move and patrol orders as a map script.
void UnitCommandsText(CGameScene* scene, std::string& s);
