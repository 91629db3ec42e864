// The edit interface: what the map editor and the content scripts change in
// the world, beside the game's door (CWorld) and its orders (CWorldCommands).
//
// The map editor's rows (M_..., m_...), its mouse tools and its overlay
// place, move, remove and change placed objects, paint, set the layers and
// start positions, and read back what they made, here and nowhere else. The
// effect scripts' rows define explosion types and the effects' settings
// here, and the emitter rows find their materials. Everything is in world
// terms: records by value, objects by id, templates as handles whose names
// are asked of this interface.
//
// The editor works where the game runs on this machine alone (the console's
// editor state, the state mask's bit 8): its direct changes (teams, layers,
// turning and growing) need no turn; what makes or takes away objects goes
// through the session as every machine's would (CREATEUNIT for a new object,
// KILLUNIT with "remove" for a deleted one). The marked objects are the
// selected ones: the interface hands their ids (ascending) to each call.
//
// The world owns one (CWorld::Edit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "console/ConsoleCommand.h"

class CWorld;
class CCommandInterpreter;
class CE3DMaterial;
class CE3DScreen;
class CProjectList;
class CTessarakObjectTemplate;

// A picture of the map from above, as its radar and the lobby show it: two
// pixels a map square, three bytes a pixel, the top row (the map's north
// edge) first.
struct SMapPicture {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Where a new placed object stands and what the map gives it.
struct SMapPlacement {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    int32_t team = 0;    // the player of this owner id owns it when one plays (the team is kept)
    int32_t layer = 0;   // 0 to 255
    int32_t mapId = -1;  // -1: the next map id
    float headingIncrement = 0.0f, scaleIncrement = 0.0f;
    const float* spot = nullptr;  // a spot's three values (null: the defaults)
};

// The editor's settings (its console rows) and its current layer.
struct SMapEditSettings {
    int32_t paintMode = 0;      // M_PaintMode: 0 mark, 1 paint, 2 layer height, 3 camera,
                                // 4 rotate, 5 scale, 6 rotate group, 7 scale group
    int32_t teamMode = 0;       // M_TeamMode: the team painted objects get
    bool collisionMode = true;  // M_CollisionMode: painting refuses overlaps
    int32_t layer = 0;          // the current layer (M_SelectLayer), 0 to 255
    float layerHeight = 0.0f;   // its height
    bool layerHidden = false;   // hidden by M_HideLayer
};

// The size range and movement of the spots the editor scatters.
struct SMapSpotConfig {
    float sizeMin = 0.0f, sizeMax = 0.0f, movement = 0.0f;
};

// One placed object (a world object of the scene that is not leaving play),
// as the editor shows it. The template's name is the world's text, read
// before the next turn.
struct SPlacedObject {
    int32_t id = -1;  // its object id (-1: none)
    int32_t mapId = 0;
    const CTessarakObjectTemplate* tmpl = nullptr;
    const char* templateName = "";  // "" without a template
    uint32_t layer = 0;
    int32_t team = 0;  // its owner's owner id, or the map's team under the neutral player
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float heading = 0.0f;  // its yaw
    float scale = 1.0f;    // its first scale factor
    bool marked = false;
    bool hidden = false;  // its frame is hidden
    bool unit = false;
};

// An object an explosion type shows where the destroyed object was, or
// throws away from it (Effect_Explo_AddObject, Effect_Explo_AddThrowObject).
// Each value is base and random range.
struct SExplosionObject {
    bool thrown = false;
    float size = 10.0f, sizeRange = 10.0f;
    float time = 1.0f, timeRange = 1.0f;
    float speed = 1.0f, speedRange = 0.0f;  // a thrown one's
    bool randomPosition = false;            // a shown one's: anywhere in the destroyed object's box
    bool top = false;                       // on top of it
    bool keepHeading = false;               // its template's heading instead of facing -pi/2
};

class CWorldEdit {
public:
    explicit CWorldEdit(CWorld& world) : m_world(world) {}

    // ---- the editor's settings
    SMapEditSettings Settings() const;
    void SetPaintMode(int32_t mode);
    // The settings' console rows in the order of the names (none: all):
    // M_PaintMode, M_TeamMode, M_CollisionMode, M_SelectLayer,
    // m_BuildRestrictionMode (its change calls buildRestrictionChanged),
    // m_DevmapMode.
    void RegisterSettings(CCommandInterpreter* ip, std::initializer_list<const char*> names,
                          CommandHandler buildRestrictionChanged = nullptr);
    // M_SetSpotConfig: the size range and movement of the spots scattered.
    SMapSpotConfig SpotConfig() const;
    void SetSpotConfig(const SMapSpotConfig& spots);

    // ---- counters
    // The highest map id placed so far.
    int32_t HighestMapId() const;
    // The object id the next object made will take.
    int32_t NextObjectId() const;
    // CREATEUNIT messages handled so far, whatever came of them (a paint
    // waits for the count to move).
    uint32_t CreatesHandled() const;

    // ---- templates
    // By name, ignoring case; null when none.
    CTessarakObjectTemplate* FindTemplate(const char* name) const;
    // Its name ("" for none).
    const char* TemplateName(const CTessarakObjectTemplate* tmpl) const;
    // m_NoBuildRestriction: the template may be built while the map restricts
    // building; false without such a template.
    bool SetNoBuildRestriction(const char* name, bool allowed);
    // The template the panel's row shows: the row-th from the panel's offset
    // of the template list (null past its end); the offset moves toward the
    // head (negative steps) or the end, stopping at either.
    const CTessarakObjectTemplate* PanelTemplate(int32_t row) const;
    void MoveOffset(int32_t steps);

    // ---- making objects
    // Create: an object of the named template is made at once on this
    // machine alone for the neutral player and placed (a map's scripts run
    // on every machine alike). kNoTemplate and kNotMade change nothing.
    enum EPlaced { kPlacedNow, kNoTemplate, kNotMade };
    EPlaced PlaceNow(const char* templateName, const SMapPlacement& placement);
    // The paint: asks the session to make the object on every machine
    // (CREATEUNIT); false without a template or a session.
    bool RequestCreate(const CTessarakObjectTemplate* tmpl, const SMapPlacement& placement);
    // Whether an object of the template may not stand at (x, z) on the
    // current layer (see CMapEditor::PlacementBlocker); blocker then names
    // the template of what stands there ("" for an object without one).
    bool Blocked(const CTessarakObjectTemplate* tmpl, float x, float z, std::string* blocker) const;
    // count spots of the spot template scattered by a generator of the seed
    // alone, asked of the session; the number asked.
    int ScatterObjects(int32_t count, uint32_t seed);

    // ---- the marked objects
    // Taken off the map on every machine; the number asked.
    int DeleteMarked(const std::vector<int32_t>& marked);
    // The team (0 to 255) or the layer (0 to 255) of every marked object;
    // the number changed, -1 for one outside.
    int SetTeam(const std::vector<int32_t>& marked, int32_t team);
    int SetLayer(const std::vector<int32_t>& marked, int32_t layer);
    // Every marked object turns about itself by the angle (radians), or
    // grows by the amount; the number changed.
    int TurnMarked(const std::vector<int32_t>& marked, float angle);
    int GrowMarked(const std::vector<int32_t>& marked, float amount);
    // Every marked object turns about (cx, cz) by the angle in degrees, or
    // moves along its line to the point by the factor.
    void TurnMarkedAbout(const std::vector<int32_t>& marked, float cx, float cz, float angleDeg);
    void SpreadMarkedFrom(const std::vector<int32_t>& marked, float cx, float cz, float factor);
    // Of every pair of objects at most distance apart on the ground, the
    // later is taken off the map: the names of those taken (their own names,
    // else their templates'), in order.
    std::vector<std::string> Merge(float distance);
    // Every marked object made again where it stands with the next map ids;
    // the number asked.
    int DuplicateMarked(const std::vector<int32_t>& marked);
    // The objects of ids firstId and above, ascending (the interface's
    // selection becomes them: every other object is unmarked).
    std::vector<int32_t> MarkFrom(int32_t firstId);

    // ---- layers and start positions
    // A layer's height; SetLayerHeight refuses a layer outside 0 to 255,
    // RaiseLayer moves its objects with it.
    float LayerHeight(int32_t layer) const;
    bool SetLayerHeight(int32_t layer, float height);
    bool RaiseLayer(int32_t layer, float amount);
    // The layer's objects are hidden, or shown again; false outside 0 to 255.
    bool HideLayer(int32_t layer);
    bool LayerHidden(int32_t layer) const;
    // count start positions at the origin (a negative count none); one set;
    // false for an index outside them.
    void DefineStartPositions(int32_t count);
    bool SetStartPosition(int32_t index, float x, float z);
    int32_t StartPositionCount() const;
    bool StartPosition(int32_t index, float* x, float* z) const;

    // ---- what the editor shows
    // Every placed object, in the scene's list order.
    void PlacedObjects(std::vector<SPlacedObject>& out) const;
    // The map's picture of the squares given as it stands (its ground, then
    // what stands on it; no player's units); false for a size outside 1 to
    // 2048. Scaled: cut down (or grown) by the nearest pixel.
    bool MapPicture(int32_t squaresWide, int32_t squaresDeep, SMapPicture& out) const;
    static SMapPicture ScaledPicture(const SMapPicture& picture, int32_t width, int32_t height);

    // ---- m_Devmap: a map made again from its scripts
    // Every object goes (ClearMap); the grid takes the map's rectangle and
    // starts empty (false when the rectangle is refused: the grid is emptied
    // all the same); the cell map starts again and the development mode is
    // on (DevmapReady).
    void ClearMap();
    bool SetMapRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void DevmapReady();

    // ---- the effect scripts' explosion types (Effect_Explo_...) and the
    // effects' settings
    // Whether a type of the name exists, and whether it is locked (its
    // setters change nothing).
    bool ExplosionDefined(const char* name) const;
    bool ExplosionLocked(const char* name) const;
    // A new type unless one of the name exists.
    void DefineExplosion(const char* name);
    // The setters of an unlocked type; false for none or a locked one. The
    // debris explosion is another type by name (none when there is no such
    // type); the sound is loaded through the world's sound role (not when
    // sound is off) and replaces the one before.
    bool SetExplosionMaterial(const char* name, CE3DMaterial* material);
    bool SetExplosionDebris(const char* name, const char* debrisExplosion);
    bool SetExplosionDescription(const char* name, const char* description);
    bool SetExplosionScale(const char* name, float x, float y, float z);
    bool SetExplosionShake(const char* name, float amount);
    bool SetExplosionPolyBlowSpeed(const char* name, float speed);
    bool SetExplosionSound(const char* name, const char* path);
    bool LockExplosion(const char* name);
    // An object of the named template joins the type's objects (a name of
    // no template joins without one: found says whether it was).
    bool AddExplosionObject(const char* name, const char* objectName, const SExplosionObject& object,
                            bool* found);
    // The star field (Effect_GenerateStars) of the named emitter template
    // (null: the default); false when the emitter template is not there.
    bool GenerateStars(const char* emitterName, int32_t count, float yLevel, float yRandom, float size,
                       float sizeRandom, float overlap);
    // The effects' settings rows, in the order of the names (none: all),
    // and the sun's (ViewCommands).
    void RegisterEffectSettings(CCommandInterpreter* ip, std::initializer_list<const char*> names);
    void RegisterSunSettings(CCommandInterpreter* ip);

    // ---- the content's materials (the emitter and effect rows): of the
    // content projects the game loaded (CGame::Projects, null: none), the
    // material of the name, and the screen they were made for (null: none).
    static CE3DMaterial* FindMaterial(CProjectList* content, const char* name);
    static CE3DScreen* ContentScreen(CProjectList* content);
    // Every emitter under the scene's root takes its template's settings again.
    void ReloadEmitters();

    // The map's files (world/WorldMapFiles.cpp)
    // Reads a whole map objects file ("visual.bin", world/editing/MapObjects.h)
    // into the scene: start positions, layer heights, then each object made
    // as the map load makes it (CWorld::CreateMapObject) and placed as the
    // map says; a record of an unknown template or a failed creation is
    // skipped with a console line; bytes that do not read whole change
    // nothing and give false.
    bool LoadMapObjects(const uint8_t* data, size_t size);
    // The bytes of the scene's map objects file (the objects the editor has
    // not excluded).
    std::vector<uint8_t> MapObjectsBytes() const;
    // The map script that makes the scene again ("visual.vxm") and the units'
    // move and patrol orders given on this machine as a map script
    // ("orders.vxm").
    std::string MapScript() const;
    std::string UnitOrdersScript() const;

private:
    CWorld& m_world;
};
