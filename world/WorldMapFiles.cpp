#include "core/Determinism.h"
// The door to the map's files: the map objects file read into the scene and
// written of it, the map editor's exported scripts, and the race list's
// start units.
#include "world/World.h"
#include "world/WorldEdit.h"
#include "world/WorldQuery.h"
#include "world/editing/MapObjects.h"
#include "world/players/Player.h"
#include "world/templates/ObjectTemplate.h"

bool CWorldEdit::LoadMapObjects(const uint8_t* data, size_t size) {
    CWorld* world = &m_world;
    return ::LoadMapObjects(
        &m_world.Scene(), data, size,
        [world](CTessarakObjectTemplate* t, float x, float z) { return world->CreateMapObject(t, x, z); });
}

std::vector<uint8_t> CWorldEdit::MapObjectsBytes() const {
    SMapObjects map;
    GatherMapObjects(&m_world.Scene(), &map);
    std::vector<uint8_t> bytes;
    MapObjects_Encode(map, bytes);
    return bytes;
}

std::string CWorldEdit::MapScript() const {
    std::string text;
    MapScriptText(&m_world.Scene(), text);
    return text;
}

std::string CWorldEdit::UnitOrdersScript() const {
    std::string text;
    UnitCommandsText(&m_world.Scene(), text);
    return text;
}

std::string CWorldQuery::RaceStartUnitName(const CRace* race) {
    return race && race->m_startUnit ? race->m_startUnit->m_name.GetText() : "";
}
