/*
 * Builds a world for tests, wired to a scene root frame and a player list that this host owns, and
 * adds helpers that make objects and template trees and step the world one turn. Other helpers
 * place a map's objects or its script's Create units through the world's CreateUnit, with fresh
 * ids from the scene's id table. Others serialise one object into a byte buffer, either its sync
 * state or its saved state. Members are built in declaration order, so the scene, grid and other
 * part pointers can only be read from the world after it exists.
 */
#include "tests/support/WorldTestHost.h"

#include <cstdio>

#include "core/StateArchive.h"
#include "core/VFSFile.h"
#include "core/VFSTable.h"
#include "world/World.h"
#include "world/editing/MapObjects.h"
#include "world/objects/TessarakObject.h"
#include "world/sight/ExplosionManager.h"
#include "world/space/GridMember.h"
#include "world/space/PhysicsEngine.h"
#include "world/units/Unit.h"
#include "world/units/UnitWeapon.h"

// The holders come before world in declaration order, so m_root and players point at live objects.
// The scene, grid, explosions and physics pointers are read from world only after world is
// constructed.
CWorldTestHost::CWorldTestHost()
    : m_rootHolder(new CE3DFrame(nullptr)),
      m_playersHolder(new CPlayerList),
      m_root(m_rootHolder.get()),
      world(Roles()),
      scene(&world.Scene()),
      grid(&world.Grid()),
      explosions(&world.Explosions()),
      physics(&world.Physics()),
      players(m_playersHolder.get()) {
    // The root frame and players reach the world only after its construction, through setters,
    // because the world is built from Roles() alone.
    world.SetRootFrame(m_root);
    world.SetPlayers(players);
}

// The world goes first (objects, then templates), then the players, then
// the scene root (the members' order).
CWorldTestHost::~CWorldTestHost() = default;

void CWorldTestHost::TickWorld(const CTurnOrders& orders) {
    // The clock is advanced before Tick, so the turn runs at the new time; a default STurn() is
    // passed with the orders.
    gameTime += 79545;
    world.Tick(STurn(), orders);
}

std::string CWorldTestHost::FindLine(const char* text) const {
    // Walks from the newest line back, so the most recent match wins. An empty text matches any
    // line, giving the last line, or "" when there are none.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->find(text) != std::string::npos) return *it;
    return "";
}

CTessarakObject* CWorldTestHost::Make(CTessarakObjectTemplate* tmpl, int32_t id, CPlayer* owner) {
    // The object is created with a null second argument and the caller's id. Duplicate ids are not
    // checked here.
    return scene->CreateObjectByClass(tmpl, nullptr, owner, id);
}

// Members initialise in declaration order: tank exists before gun and ring, which take it as their
// parent, while rock and depot hang directly under the root.
SDemoTemplates::SDemoTemplates(CWorldTestHost& host)
    : tank(host.MakeTemplate<CUnitTemplate>(host.m_root, 10, "Tank")),
      gun(host.MakeTemplate<CUnitWeaponTemplate>(tank, 11, "Gun")),
      ring(host.MakeTemplate<CTessarakObjectTemplate>(tank, 12, "Selection")),
      rock(host.MakeTemplate<CTessarakObjectTemplate>(host.m_root, 20, "Rock")),
      depot(host.MakeTemplate<CGridMemberTemplate>(host.m_root, 30, "Depot")) {}

bool PlaceInstalledMapObjects(CGameScene* scene, CPlayer* owner, const std::string& root,
                              const std::string& map) {
    CVFSTable box;
    // The pack lives at root/Maps/<map>/MapData.box; a missing pack or a missing visual.bin inside
    // it returns false before any object is made.
    if (!box.MountPack((root + "/Maps/" + map + "/MapData.box").c_str())) return false;
    CVFSFile visual;
    if (!visual.Open("visual.bin", CVFSFile::kModeRead, &box)) return false;
    return LoadMapObjects(scene, &visual, [&](CTessarakObjectTemplate* t, float x, float z) {
        // Each map object becomes a unit owned by the given player, with an id newly taken from
        // the scene's table.
        return scene->World().CreateUnit(t, x, z, owner, scene->m_idTable.NewId());
    });
}

void PlaceScriptUnits(CGameScene* scene, CVFSTable& box,
                      const std::function<CTessarakObject*(CTessarakObjectTemplate*, float, float)>& make) {
    CVFSFile init;
    // A missing init.vxm, or a read shorter than its size, leaves the scene untouched without
    // reporting an error.
    if (!init.Open("init.vxm", CVFSFile::kModeRead, &box)) return;
    std::string text(init.GetSize(), '\0');
    if (init.Read(&text[0], static_cast<uint32_t>(text.size())) != text.size()) return;
    size_t at = 0;
    // Only a Create( that follows a newline is found, so a Create on the file's very first line is
    // not matched.
    while ((at = text.find("\nCreate(", at)) != std::string::npos) {
        // Skips the newline, so sscanf starts at "Create(" and the next search begins past this
        // match.
        ++at;
        char name[128] = {};
        float x = 0.0f, z = 0.0f;
        int owner = 0, layer = 0, mapId = 0;
        // All six fields must parse, with the name stopping at its closing quote and holding at
        // most 127 chars; otherwise the line is skipped.
        if (std::sscanf(text.c_str() + at, "Create(\"%127[^\"]\", %f, %f, %d, %d, %d", name, &x, &z, &owner,
                        &layer, &mapId) != 6)
            continue;
        CTessarakObjectTemplate* t = scene->FindTemplate(name);
        // An unknown template name, or a make that returns null, skips the line, so no placement
        // is attempted.
        CTessarakObject* o = t ? make(t, x, z) : nullptr;
        if (o) MapObject_Place(scene, o, x, z, owner, layer, mapId, 0.0f, 0.0f, nullptr);
    }
}

bool PlaceInstalledScriptUnits(CGameScene* scene, CPlayer* owner, const std::string& root,
                               const std::string& map) {
    CVFSTable box;
    if (!box.MountPack((root + "/Maps/" + map + "/MapData.box").c_str())) return false;
    // Returns true once the pack mounts, even when the script is missing or places nothing.
    PlaceScriptUnits(scene, box, [&](CTessarakObjectTemplate* t, float x, float z) {
        return scene->World().CreateUnit(t, x, z, owner, scene->m_idTable.NewId());
    });
    return true;
}

std::vector<uint8_t> SyncImageOf(CTessarakObject* object) {
    // A fresh archive per call, so the buffer holds only this object's bytes.
    CStateArchive ar;
    object->WriteSyncState(ar);
    return ar.GetBuffer();
}

std::vector<uint8_t> SavedRecordOf(CTessarakObject* object) {
    CStateArchive ar;
    object->SaveState(ar);
    return ar.GetBuffer();
}
