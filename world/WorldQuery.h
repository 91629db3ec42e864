// The world read, never written: what the computer players (on the host)
// and the interface's panels learn of the battlefield. Records by value and
// template pointers to read; objects are named by id, so nothing kept
// between two turns can dangle. Lists come in the scene's list order, the
// same on every machine.
//
// The world owns one (CWorld::Query). Orders go the other way, through the
// world's order interface (CWorldCommands).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CWorld;
class CReachMap;
class CUnitTemplate;
class CTessarakObjectTemplate;
class CRace;

// One unit as the query sees it.
struct SUnitView {
    int32_t id = -1;
    int32_t ownerId = -1;  // its player's id (-1: none)
    const CUnitTemplate* tmpl = nullptr;
    float x = 0.0f, z = 0.0f;
    float power = 0.0f;
    bool complete = false;
    bool mobile = false;
    bool armed = false;
    bool builder = false;
    bool harvester = false;   // it can hold resources
    bool on = false;          // bit 0x80 of its mode byte (MODE_ON sets it, MODE_OFF clears it)
    bool towing = false;      // it can tow
    uint32_t waitSignal = 0;  // the signal it waits for (0 none)
    uint32_t orders = 0;      // the orders in its queue
    float radius = 0.0f;      // its collision radius
    float maxPower = 0.0f;    // its template's power
    float cost = 0.0f;        // its template's expense
    // The type bits of the order it runs (0: none).
    uint32_t running = 0;
    // What it builds on the map (a construction site's id, -1: none).
    int32_t building = -1;
    // The unit that last hit it, and the enemy its own target scan found
    // (-1: none; the ids of objects that may have gone since).
    int32_t lastAttacker = -1;
    int32_t scanned = -1;
    // A map script commands it (the computer players leave it alone).
    bool scripted = false;
    // The value it has lost to attackers' damage and the value its shots
    // destroyed so far (the damage over a template's power, times that
    // template's cost: its own template's for both), summed over its life.
    float valueLost = 0.0f;
    float valueDestroyed = 0.0f;
};

// One player as the query sees it: its standing and economy.
struct SPlayerView {
    int32_t id = -1;
    int32_t ownerId = -1;  // what its objects store
    bool neutral = false;
    bool computer = false;  // a computer player plays it
    bool outOfGame = false;
    bool watching = false;        // its race only watches
    bool local = false;           // this machine's player
    float resources = 0.0f;       // the stock
    float storage = 0.0f;         // the stock's limit
    float energyProduced = 0.0f;  // this tick's, smoothed
    float energyConsumed = 0.0f;
    float energyRatio = 1.0f;  // the share of the demand met: the power level
    float energyHelp = 0.0f;   // what a computer player's cheat adds to the production
    float spent = 0.0f;        // what it spent in the last tick
    float gainRate = 0.0f;     // resources a second
    float spendRate = 0.0f;
    float colour[3] = {0.0f, 0.0f, 0.0f};                // 0 to 255
    const CTessarakObjectTemplate* startUnit = nullptr;  // its race's central template
    // Its complete units, those armed that stand (defensive) and those armed
    // that move (offensive): counted by LocalPlayer only.
    int32_t units = 0, defensive = 0, offensive = 0;
};

// ---- what the local player's interface shows. Names are the world's own
// texts, read before the next turn.

// One object of the battlefield.
struct SObjectView {
    enum : uint32_t {
        kUnit = 0x1,
        kGridMember = 0x2,
        kComplete = 0x4,   // finished (a grid member not under construction)
        kSelected = 0x8,   // drawn as selected (the selection the view last took)
        kShown = 0x10,     // drawn: not hidden, not leaving play
        kLocal = 0x20,     // the local player's
        kAllied = 0x40,    // allied with the local player (its own included)
        kResource = 0x80,  // a resource field that can be harvested
        kOn = 0x100,       // a unit switched on: a living one (the alive bit)
        kSeen = 0x200,     // the local player sees it: allied, revealed, in sight or in its radar
        kBuilder = 0x400,  // it builds (a factory or a builder)
        kMobile = 0x800,
        kArmed = 0x1000,
        kPathing = 0x2000,  // its way is being searched
        kRadar = 0x4000,    // a radar unit (its range circle)
        kAntiRadar = 0x8000,
        kNoPath = 0x10000,   // its last way search found no way
        kNeutral = 0x20000,  // the neutral player's: everyone's ally, never attacked by a click
        // Its forced attack is fired from where it stands: an armed unit
        // that cannot move (the attack order gives it no approach), so a
        // point beyond its reach cannot be hit.
        kForceAttack = 0x40000,
    };
    int32_t id = -1;
    int32_t playerId = -1;  // its owner's player id (-1: none)
    uint32_t flags = 0;
    const CTessarakObjectTemplate* tmpl = nullptr;
    const CUnitTemplate* unitTmpl = nullptr;  // a unit's template
    const char* name = "";                    // its own name, else its template's
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float radius = 0.0f;
    float power = 0.0f, maxPower = 0.0f;
    float colour[3] = {255.0f, 255.0f, 255.0f};  // its owner's (white: none)
    int16_t group = 0;                           // control group (0 none)
    uint32_t waitSignal = 0;                     // the signal it waits for (0 none)
    float held = 0.0f, maxHeld = 0.0f;           // a harvester's load
    float resourceAmount = 0.0f;                 // a field's resources
    // What it builds now (a factory's product, a builder's site) and how far.
    const CTessarakObjectTemplate* building = nullptr;
    float buildFraction = 0.0f;  // 0 to 1
    float buildPower = 0.0f;     // the product's power over its template's
    float giveEnergy = 0.0f, takeEnergy = 0.0f;
    float barTimer = 0.0f;  // its status bar fades in while selected (0 to 1)
    float reload = -1.0f;   // its weapon's reload, 0 to 1 (-1: no reload bar)
    float radarRange = 0.0f;
    float warpRange = 0.0f;  // a warp unit's reach (gate, jammer, nuke) at full power
    float reach = 0.0f;      // how far from where it stands its weapons hit (its fire range)
    bool Is(uint32_t f) const { return (flags & f) != 0; }
};

// One order of a unit's queue, in the order they run (the front first).
struct SOrderView {
    uint32_t type = 0;  // CUnitOrder::kMove and its kin
    int32_t index = 0;  // its place from the front (0 runs now or next)
    bool running = false;
    bool sent = false;      // sent or confirmed: only the whole queue may change it
    bool hasPoint = false;  // where it goes, when it goes somewhere
    float x = 0.0f, y = 0.0f, z = 0.0f;
    const CTessarakObjectTemplate* item = nullptr;  // a build order's
    bool repeat = false;                            // a production that repeats (the panel's right click)
    bool finished = false;
};

// One entry of a builder's build list, with the builder's orders of it.
struct SBuildItemView {
    const CUnitTemplate* tmpl = nullptr;
    int32_t method = 0;  // CUnitTemplate::kBuildInternal or kBuildExternal
    float cost = 0.0f;
    bool singlePlayerOnly = false;
    bool restricted = false;  // the map restricts building and does not allow it
    int32_t queued = 0;       // unfinished productions of it (left clicks)
    int32_t repeating = 0;    // repeating productions of it (right clicks)
    int32_t sites = 0;        // construction orders of it
    bool inProduction = false;
    float progress = 0.0f;  // of the one in production, 0 to 1
};

class CWorldQuery {
public:
    explicit CWorldQuery(const CWorld& world);
    ~CWorldQuery();

    // The units of a player (by player id), alive, in the scene's order.
    std::vector<SUnitView> UnitsOf(int32_t playerId) const;
    // Every unit alive, in the scene's order.
    std::vector<SUnitView> AllUnits() const;
    // The players of the session in the list's order (by id), the neutral
    // one included; one by id (false: none).
    std::vector<SPlayerView> Players() const;
    bool Player(int32_t playerId, SPlayerView* out) const;
    // Whether the two players are allies (the same player, team mates, allied,
    // or either the neutral one). False when either does not exist.
    bool Allied(int32_t a, int32_t b) const;
    // The game time of the world's ticks (1/1193182 second units:
    // CWorld::TickGameTime, the ticks alone, not the machine's clock) and the
    // map rectangle (left, top, right, bottom: x from left to right, z from
    // bottom to top).
    uint64_t GameTime() const;
    void MapRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const;
    // One unit by object id; false when there is none (or it left play).
    bool Unit(int32_t id, SUnitView* out) const;
    // Where an object stands on the ground; false when there is none.
    bool Position(int32_t id, float* x, float* z) const;
    // The unit templates of the loaded content, in the scene's order; one by
    // name (ignoring case), null when none.
    std::vector<const CUnitTemplate*> UnitTemplates() const;
    const CUnitTemplate* FindUnitTemplate(const char* name) const;
    // The resource fields (objects with a resource type) within radius of
    // (x, z), nearest first; their ids.
    std::vector<int32_t> ResourceFieldsNear(float x, float z, float radius) const;
    // Every resource field's id, in the scene's order.
    std::vector<int32_t> ResourceFields() const;
    // Whether no object covers the disc of radius around (x, z) (with its own
    // radius added).
    bool IsAreaFree(float radius, float x, float z) const;
    // Whether no enemy unit stands within radius of (x, z): the grid's
    // enemy units are those that cannot move (structures) of a player not
    // allied with the player.
    bool IsFreeOfEnemyUnits(int32_t playerId, float radius, float x, float z) const;
    // Whether a unit on the ground can drive from (fromX, fromZ) to within
    // reach of (toX, toZ) over free cells of the path grid (a structure's own
    // footprint around the start does not count against it).
    bool Reachable(float fromX, float fromZ, float toX, float toZ, float reach) const;
    // A free site for a structure of the template nearest (x, z), no farther
    // than reach: its footprint clear of objects and inside the map. False
    // when there is none.
    bool FindBuildSite(const CUnitTemplate* structure, float x, float z, float reach, float* outX,
                       float* outZ) const;
    // The danger of an area for a player: the summed power of the armed,
    // complete units of the players it is not allied with, within radius of
    // (x, z).
    float Danger(int32_t playerId, float x, float z, float radius) const;

    // ---- the local player's view (the selection, the script points)
    // Of the selection the interface holds (ids ascending): the units, in
    // the scene's order of units; every object still in play, in the order
    // of the list of all objects.
    std::vector<int32_t> SelectedUnits(const std::vector<int32_t>& selection) const;
    std::vector<int32_t> SelectedObjects(const std::vector<int32_t>& selection) const;
    // Counts the scene's clearings: ids start again after one, so a
    // selection taken before it names nothing of the new scene.
    uint32_t SceneGeneration() const;
    // The first object of the grid's object layer near the ground point
    // whose radius reaches it; -1 when none.
    int32_t ObjectAt(float x, float z) const;
    // The active script point's place; false for one not active or outside
    // 0 to 254.
    bool ScriptPoint(int32_t point, float* x, float* z) const;
    // The first unit of the local player made from its race's start unit
    // (its headquarters); -1 when none.
    int32_t LocalStartUnit() const;
    // The local player's units that wait for the signal (1 to 255).
    std::vector<int32_t> LocalUnitsWaitingFor(int32_t signal) const;

    // ---- the local player's view (world/WorldQueryView.cpp)
    // The local player, with its unit counts.
    bool LocalPlayer(SPlayerView* out) const;
    // Whether the objects of the owner id count as the local player's
    // allies (its own among them).
    bool AlliedWithLocal(int32_t playerId) const;
    // One object in play by id; false when there is none.
    bool Object(int32_t id, SObjectView* out) const;
    // Every world object in play of the kinds (SObjectView's kUnit,
    // kGridMember; 0: every world object), in the scene's list order; the
    // construction scaffolds left out (their structures stand for them).
    void Objects(uint32_t kinds, std::vector<SObjectView>& out) const;
    // The selection's objects in play (the ids the interface holds), in the
    // order of the list of all objects.
    void Selection(const std::vector<int32_t>& selection, std::vector<SObjectView>& out) const;
    // A unit's queue, the front first (nothing for no unit).
    void Orders(int32_t unitId, std::vector<SOrderView>& out) const;
    // A builder's build list with its orders of each entry (nothing for
    // no builder).
    void BuildList(int32_t builderId, std::vector<SBuildItemView>& out) const;
    // Whether a queued construction order of any unit has its site within
    // radius plus the site's footprint of (x, z).
    bool NearQueuedSite(float x, float z, float radius) const;
    // Whether the builder's construction of the template at (x, z) would not
    // begin there (the builder's order's own test: something else stands on
    // the site, or the builder cannot get near it; CBuildOrder::SiteOffered),
    // or the square is not watched, or the building would wall in the
    // builder's side's units or the exits of its factories and depots
    // (WayOut_WallsIn). Blocked for no builder.
    bool SiteBlocked(int32_t builderId, const CTessarakObjectTemplate* structure, float x, float z) const;
    // The footprint radius of a template (its collision radius without one).
    float FootprintOf(const CTessarakObjectTemplate* tmpl) const;
    // How many objects of the template the player had in this game (its
    // template's record of the player: every one made or taken over since
    // the map loaded, a loaded game's those it loaded with); 0 for none.
    int32_t MadeInGame(int32_t playerId, const CTessarakObjectTemplate* tmpl) const;
    // Whether the square of (x, z) is hidden from the local player (state
    // under 200, under 120: unseen); outside the map both are true.
    bool Hidden(float x, float z) const;
    bool Unseen(float x, float z) const;
    // The grid cell of (x, z) (as the grid members' list gives theirs).
    void CellOf(float x, float z, int32_t* column, int32_t* row) const;
    // Whether the local player's radar units cover the point.
    bool RadarCovers(float x, float z) const;
    // The scene's watching byte: this machine only watches.
    bool WatchingOnly() const;
    // Whether every object counts as the local player's (a spectator).
    bool RevealAll() const;
    // The control type (Interfaceopt_ControlType): 0 a right click
    // deselects, 1 it orders.
    int32_t ControlType() const;
    // The mission's result: won, lost.
    bool MissionWon() const;
    bool MissionLost() const;
    // The mission's deadline as its objectives keep it: the game time (as
    // GameTime) of the earliest time condition not passed yet (a unit alive
    // at a time, the time is up), of the table in use; 0 when none is.
    uint64_t MissionDeadline() const;

    // What the mouse picks and the console's read-outs (world/WorldOrders.cpp)
    // One object as the mouse picks it and boxes it (MouseObjects).
    struct SMouseObject {
        enum : uint32_t {
            kUnit = 0x1,
            kComplete = 0x2,  // a complete unit
            kLocal = 0x4,     // the local player's
            kDrawn = 0x8,     // its frame is neither hidden nor queued for deletion
            // A grid member neither a scaffold nor a unit inside its
            // factory (grid flag 0x40 and within the factory's pick sphere).
            kPickable = 0x10,
        };
        int32_t id = -1;
        uint32_t flags = 0;
        const CTessarakObjectTemplate* tmpl = nullptr;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        float radius = 0.0f;
        int32_t column = 0, row = 0;  // its cell of the grid (the grid members' list only)
        bool Is(uint32_t f) const { return (flags & f) != 0; }
    };

    // One unit's read-out line by line.
    struct SUnitReadout {
        int32_t id = -1;
        const char* tmplName = "";  // its template's name (empty: none)
        float x = 0.0f, y = 0.0f, z = 0.0f;
        float force[3] = {0.0f, 0.0f, 0.0f};  // the pushes that wait to act on it, summed
        float power = 0.0f;
        bool harvester = false;  // it can hold resources
        float load = 0.0f;
        bool shown = false;     // the view draws it (the fog of war has not hidden it)
        bool complete = false;  // built (not a site or a product still in its factory)
    };

    // The objects of one of the scene's lists as the mouse sees them, in
    // that list's order: the objects hung right below the scene's root frame
    // (what the view pick tries), the grid members but the construction
    // scaffolds (what the radar pick tries, with their cells), the units, or
    // the objects of the map editor's current layer.
    enum EMouseList : uint8_t { kBelowRoot, kGridMembers, kUnits, kEditLayer };
    void MouseObjects(EMouseList list, std::vector<SMouseObject>& out) const;
    // Whether the unit awaits an order it sent (no turn has applied it yet).
    bool AwaitsOrder(int32_t unitId) const;
    // Whether a selected unit both builds and moves (a repair may be forced).
    bool SelectedMobileBuilder(const std::vector<int32_t>& selection) const;
    // Whether the unit's template builds inside itself (a factory: it
    // produces), or puts structures up outside (a builder); neither for no
    // unit or a template that names no way.
    bool BuildsInside(int32_t unitId) const;
    bool BuildsOutside(int32_t unitId) const;
    // The entry of the unit's build list of that name (ignoring case); null
    // when it has none.
    CTessarakObjectTemplate* BuildItemNamed(int32_t unitId, const char* name) const;
    // The units' read-outs (dbg_UnitState, UnitOut): the selected units, or
    // every unit, in the scene's order.
    void UnitReadouts(const std::vector<int32_t>& selection, bool every,
                      std::vector<SUnitReadout>& out) const;
    // The local player's stock and what its harvesters unloaded in all;
    // false without a local player.
    bool LocalHarvest(float* resources, float* harvested) const;
    // ---- the computer players' and the game's life cycle's reads
    // (world/WorldQueryLifeCycle.cpp)
    // A unit template as the computer players weigh it.
    struct SUnitTemplate {
        const CUnitTemplate* tmpl = nullptr;         // the template itself (what the records name)
        CTessarakObjectTemplate* product = nullptr;  // the same, as the build orders name it
        const char* name = "";                       // its name, read before the next turn
        const char* raceName = "";                   // its race's ("": none)
        float speed = 0.0f;                          // 0: a structure
        float expense = 0.0f;
        float givesEnergy = 0.0f, givesResources = 0.0f;
        float footprint = 0.0f;  // its footprint radius (its collision radius without one)
        float warpMaxRange = 0.0f;
        float damageRadius = 0.0f;
        float maxResourcesHeld = 0.0f;
        int32_t harvestType = 0;
        int32_t weaponCount = 0;
        int32_t buildMethod = 0;  // kBuildInternal, kBuildExternal (0: it builds nothing)
        bool hasSpot = false, canTow = false, noAttackScan = false, canBuild = false, hasRadar = false;
        bool antiWarp = false, warpNuke = false, canWarp = false, friendly = false;
        bool singlePlayerBuild = false;
        // The harvester whose depot it is (a unit template with a harvest
        // type; null: none).
        const CUnitTemplate* harvester = nullptr;
        // The unit templates of its build list, in the list's order.
        std::vector<const CUnitTemplate*> builds;
        enum : int32_t { kBuildInternal = 1, kBuildExternal = 2 };
    };
    // The record of a unit template; false for null or a template of no unit.
    bool UnitTemplate(const CTessarakObjectTemplate* tmpl, SUnitTemplate* out) const;
    // The record of a unit's template (an empty one for null).
    SUnitTemplate UnitTemplateRecord(const CUnitTemplate* tmpl) const;
    // The bits of SUnitView::running that say its running order builds: a
    // factory's production, a builder's construction.
    static uint32_t BuildOrderBits();
    // The bit of SUnitView::running that says it is a builder's construction.
    static uint32_t ConstructOrderBit();
    // One race of the content.
    struct SRace {
        const CRace* race = nullptr;  // the race itself (what the session names)
        const char* name = "";
        bool hidden = false, watching = false, isDefault = false;
        const CTessarakObjectTemplate* startUnit = nullptr;
    };
    // The races in the order the unit file made them, the newest first;
    // the player's race (false: none).
    std::vector<SRace> Races() const;
    bool RaceOf(int32_t playerId, SRace* out) const;
    // Whether this machine runs the computer player of the player.
    bool PlayedHere(int32_t playerId) const;
    // The id of the player whose objects store ownerId (-1: none).
    int32_t PlayerIdOfOwner(int32_t ownerId) const;
    // Where the camera looks as a map begins: at the local player's unit
    // made from its race's start unit, else its last unit; false when it has
    // none.
    bool LocalStartView(float* x, float* z) const;
    // The scene's development-map mode; the game type the objectives
    // evaluate by.
    bool DevMapMode() const;
    int32_t GameType() const;
    // For the statistics read-outs: the active objects (at most max), the
    // units that wait for the path finder (the one it serves first), each
    // with its template's name.
    struct SNamedObject {
        int32_t id = -1;
        std::string templateName;
    };
    std::vector<SNamedObject> ActiveObjects(size_t max) const;
    std::vector<SNamedObject> PathRequesters(size_t max) const;

    // The session's race list (world/WorldMapFiles.cpp)
    // The name of the race's start unit ("" for none or no race).
    static std::string RaceStartUnitName(const CRace* race);

private:
    const CWorld& m_world;
    // Where the builder last asked about can get to (the view's; nothing
    // simulated reads it).
    mutable std::unique_ptr<CReachMap> m_reach;
};
