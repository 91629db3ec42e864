// The world: the one door to the simulation.
//
// A CWorld owns the parts of the simulated battlefield: the game scene (with
// its object-id table, its objects and templates), the world grid, the
// physics engine and the explosion manager (whose view effects it keeps
// apart from the simulation). It is given the players of the session (the
// network game keeps them), the content (the projects the unit file loads
// into, the 3D engine's emitter templates) and the roles of the game around
// it (world/WorldRoles.h). Every world object reaches its world through the
// scene it belongs to (CGameScene::World), never through a global.
//
// The simulation moves only through Tick: the orders of one lockstep turn
// (the game messages the session framed for it, in the order the server
// sent them) are applied, then every object steps. Every machine that gives
// its world the same turns has the same StateHash after each: the sync CRC
// that machines compare. The game object, the network game's frames, the
// computer players (on the host) and the tests all go through here.
//
// Who implements what it is given: the roles come from the program that
// makes it (app/GameRoles.cpp for the game, tests/support for the tests);
// the players from the network game (CNetGame::m_players).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/Random.h"
#include "world/WorldCommands.h"
#include "world/WorldEdit.h"
#include "world/WorldQuery.h"
#include "world/WorldRoles.h"
#include "world/WorldView.h"

class CGameScene;
class CWorldGrid;
class CPhysicsEngine;
class CExplosionManager;
class CObjectIdTable;
class CPlayer;
class CPlayerList;
class CProjectList;
class CE3DEngine;
class CE3DFrame;
class CTessarakObject;
class CTessarakObjectTemplate;
class CStateArchive;
class CCellMapPainter;
class CCommandInterpreter;
class CE3DScreen;
class CRace;

// One lockstep turn.
struct STurn {
    enum EStep : uint8_t {
        kOrdersOnly,  // the orders are taken; nothing steps (a frame of the lobby or of loading)
        kHeld,        // the orders, the deletions, the grid's cell map; the objects stay
                      // (the map editor, a finished game)
        kStep,        // the orders, the deletions, one step of every object, the grid's cell map
    };
    uint16_t frame = 0;  // the lockstep frame it is (1 to 8191; 0 outside a session)
    EStep step = kStep;
};

// The orders of one turn: game messages for the world, in the order they run.
class CTurnOrders {
public:
    struct SOrder {
        uint16_t type;
        std::vector<uint8_t> data;
    };
    void Add(uint16_t type, const void* data, size_t length);
    void Clear() { m_orders.clear(); }
    bool Empty() const { return m_orders.empty(); }
    size_t Count() const { return m_orders.size(); }
    const std::vector<SOrder>& Orders() const { return m_orders; }

private:
    std::vector<SOrder> m_orders;
};

class CWorld {
public:
    explicit CWorld(const SWorldRoles& roles = SWorldRoles());
    // The scene (objects, then templates), the grid, the physics and the
    // explosion manager go; the view's effects first.
    ~CWorld();
    // The game's shutdown in steps, the other subsystems going between
    // them: the scene (the view's effects first), then the grid and the
    // physics; the destructor deletes what is left, the explosion manager.
    void DeleteScene();
    void DeleteGridAndPhysics();
    CWorld(const CWorld&) = delete;
    CWorld& operator=(const CWorld&) = delete;

    // ---- the door
    // One turn: its orders (ApplyOrder each, in their order), then as the
    // turn says the frames queued for deletion (DeleteQueuedFrames with the
    // tick's step), the step of every object and the grid's cell map.
    void Tick(const STurn& turn, const CTurnOrders& orders);
    // Tick in three parts, for a caller that has more to do between them
    // (the game removes the players who left after the orders and steps the
    // computer players after the deletions: they see what the turn's orders
    // made and neither frames that went nor objects lingering): ApplyOrders
    // applies the orders, DeleteQueuedFrames deletes the frames queued for
    // deletion (as the turn says), StepAfterDeletions steps the objects and
    // the cell map (as the turn says).
    void ApplyOrders(const CTurnOrders& orders);
    void DeleteQueuedFrames(const STurn& turn);
    void StepAfterDeletions(const STurn& turn);
    // The sync CRC: the object-id counter, the scene's sync CRC (every
    // object with an id in ascending id order) and every player's sync
    // record but the neutral one's. Equal on every machine in step. (The
    // scene's counters and the objectives' turn are left out: a machine that
    // joins a running game is brought into step without them.)
    uint32_t StateHash();
    // One order of a turn (the game messages 110 CREATEUNIT, 134 ORDER, 135
    // and 136 the tow cables, 137 STOPCURRENTORDER, 138 and 139 a unit's
    // mode, 142 WAYPOINTLIST, 143 SIGNAL, 159 and 160 resources, 161
    // KILLUNIT; world/GameMessages.h has their layouts). Each payload is
    // checked whole before anything changes. False when it is refused.
    bool ApplyOrder(uint16_t type, const void* data, size_t length);
    // Whether a game message is an order of the world (ApplyOrder takes it).
    static bool IsWorldOrder(uint16_t type);

    // ---- the whole simulated state (saved games)
    // Writes what StateHash covers and more: i32 the object-id counter, u32 the
    // number of players but the neutral one and each one's sync record (its
    // id first), the scene's saved objects (CGameScene::SaveObjects), the
    // scene's own values (CGameScene::SaveValues) and the mission's
    // objectives (CMissionObjectives::Transfer); then this machine's way
    // searches (CWorldGrid::SavePathState), which a world that loads the
    // state goes on with (ResumeWaySearches). A save is whole only between
    // two way searches (SearchInProgress false).
    void SaveState(CStateArchive& ar);
    // Reads such a state into this world. A checking archive only checks:
    // players then names the ids of the players that will exist when it is
    // applied (null: the world's players now). An applying one needs its
    // players to exist already (the session made them) and its scene to
    // hold no world objects. Every record is checked before anything
    // changes; false (the world as it was) when one does not fit. A world
    // that loaded what another saved has that world's StateHash.
    bool LoadState(CStateArchive& ar, const std::vector<int32_t>* players = nullptr);
    // Whether a way search of this machine is half done (a save waits).
    bool SearchInProgress() const;
    // After LoadState: every go-to-position order goes on with its way on
    // this machine (CGotoPositionOrder::ResumeSearch), given the orders of
    // the turn the state continues with (a way among them is on its way);
    // the requester queue keeps the units this machine searches for.
    void ResumeWaySearches(const CTurnOrders& carried);

    // Makes an object of the template at (x, 0, z) for owner under the id
    // (-1 none), as a turn's CREATEUNIT and a resync do: in its grid cells,
    // a unit finished and active. Null when it cannot be made.
    CTessarakObject* CreateUnit(CTessarakObjectTemplate* tmpl, float x, float z, CPlayer* owner, int32_t id);
    // The same under another engine frame than the scene's root (an object
    // that moves with what it hangs on, a weapon's flame); a null parent is
    // the root.
    CTessarakObject* CreateUnitInFrame(CTessarakObjectTemplate* tmpl, float x, float z, CE3DFrame* parent,
                                       CPlayer* owner, int32_t id);
    // The same for the player of that id (an id of no player of the
    // session: no owner).
    CTessarakObject* CreateUnitForPlayer(CTessarakObjectTemplate* tmpl, float x, float z, CE3DFrame* parent,
                                         int32_t playerId, int32_t id);

    // ---- the local player's view
    // The announcer's sample of an event code (the interface's codes) of the
    // player's race goes on the voice queue; nothing for a code or a race
    // without one. View only.
    void PlayEventSound(int32_t playerId, int code);
    // Where the cell map paints the fog of the radar (null: nowhere); every
    // explored square is painted again at once.
    void SetRadarPainter(CCellMapPainter* painter);

    // ---- the world-space order interface (the interface, the commands, the
    // computer players) and the read-only query (the computer players, the
    // interface's panels)
    CWorldCommands& Commands() { return m_commands; }
    const CWorldQuery& Query() const { return m_query; }

    // ---- the parts it owns
    CGameScene& Scene() { return *m_scene; }
    const CGameScene& Scene() const { return *m_scene; }
    CWorldGrid& Grid() { return *m_grid; }
    const CWorldGrid& Grid() const { return *m_grid; }
    CPhysicsEngine& Physics() { return *m_physics; }
    CExplosionManager& Explosions() { return *m_explosions; }
    CObjectIdTable& Ids();

    // ---- what it is given
    // The players of the session (null: none); the list learns its world.
    void SetPlayers(CPlayerList* players);
    CPlayerList* Players() const { return m_players; }
    // This machine plays the player from now on: its objects are the local
    // player's (what the view shows and the mouse may order).
    void SetLocalPlayer(CPlayer* player);
    // The content projects the unit file loads into (null: none).
    void SetProjects(CProjectList* projects) { m_projects = projects; }
    CProjectList* Projects() const { return m_projects; }
    // The 3D engine whose emitter templates the effects name (null without a
    // display).
    void SetEngine(CE3DEngine* engine) { m_engine = engine; }
    CE3DEngine* Engine() const { return m_engine; }
    // The frame new objects are made under (the game screen's scene root).
    void SetRootFrame(CE3DFrame* root);

    // ---- the roles (the quiet default where none was given)
    void SetRoles(const SWorldRoles& roles);
    IWorldConsole& Console() const { return *m_console; }
    IWorldFiles& Files() const { return *m_files; }
    IWorldClock& Clock() const { return *m_clock; }
    IOrderSender& Sender() const { return *m_sender; }
    IWorldView& View() const { return *m_view; }
    IWorldSound& Sound() const { return *m_sound; }
    // The generator of the view's own choices (which of a set's samples
    // plays): never simulated state, kept out of sync images and saves.
    CRandomStream& ViewChoice() { return m_viewChoice; }
    IWorldSession& Session() const { return *m_session; }
    // Who is told of every unit that leaves play (null: nobody).
    void SetUnitWatcher(IUnitWatcher* watcher) { m_unitWatcher = watcher; }
    IUnitWatcher* UnitWatcher() const { return m_unitWatcher; }

    // ---- the game's life cycle (world/WorldLifeCycle.cpp): the unit file,
    // the map's load and start, the mission's end, what a drawn frame shows
    // The content projects for the screen's registries (null: headless),
    // handed to this world; the caller deletes them (DeleteProjects) after
    // the world.
    CProjectList* MakeProjects(CE3DScreen* screen);
    static void DeleteProjects(CProjectList* projects);
    // The unit file: the scene's own source when a script named one (not
    // "local"), else defaultPath; the templates' sizes follow
    // (DeriveTemplateSizes). False when it does not load (the named source
    // is forgotten).
    bool LoadUnitFile(const char* defaultPath);
    void DeriveTemplateSizes();
    // Every world object goes (ClearObjects) and the next map's objects are
    // numbered from the start.
    void StartNewMap();
    // The map's rectangle (x from left to right, z from bottom to top) and a
    // grid made anew over it; false when the rectangle is refused (the grid
    // is made anew all the same).
    bool ResetMap(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void RestartExplosions();
    // The next object id of this machine's counter.
    int32_t NewObjectId();
    // A template by name (ignoring case) or by its project and node ids; null
    // when none.
    CTessarakObjectTemplate* FindTemplate(const char* name) const;
    CTessarakObjectTemplate* FindTemplateById(uint16_t projectId, int32_t templateId) const;
    // An object of the map file: the next id is taken, then the object of
    // the template with the same ids made for the neutral player at (x, z).
    CTessarakObject* CreateMapObject(const CTessarakObjectTemplate* tmpl, float x, float z);
    // The CREATEUNIT payload (world/GameMessages.h) of the template placed at
    // (x, y, z) as a map places it; its length (38, or 50 for the spot
    // template).
    int EncodeCreateUnit(const CTessarakObjectTemplate* tmpl, float x, float y, float z,
                         float headingIncrement, float scaleIncrement, int32_t mapId, int32_t layer,
                         int32_t ownerId, const float* spot, uint8_t out[50]) const;
    // One start unit of a player, to be asked for with CREATEUNIT.
    struct SStartUnit {
        CTessarakObjectTemplate* tmpl = nullptr;
        float x = 0.0f, z = 0.0f;
        int32_t ownerId = -1;
    };
    // The start units of a skirmish, in the order they are asked for: each
    // playing player's race's start unit at the map's next start position
    // (players beyond them at the free place farthest from every start
    // taken, which becomes a start position), then the races' further start
    // units around them. Each is marked a start unit (m_startUnit) as its
    // CREATEUNIT makes it here.
    std::vector<SStartUnit> PlanStartUnits();
    // The local player's harvesters set to work, each at the field with
    // resources nearest to it, as the player's own order.
    void StartLocalHarvesters();
    // How the mission's objectives evaluate: the game's type, the map editor.
    void SetObjectivesMode(int32_t gameType, bool editor);
    // The mission's end: the game time since it was won or lost (each call
    // adds step), whether it finished, the flags.
    float CountMissionEndTime(float step);
    bool MissionFinished() const;
    void SetMissionFinished(bool finished);
    void SetMissionLost();
    // This machine watches the others from now on (the cell map shown).
    void WatchTheOthers();
    // The objects with map ids after first, ascending by id (the
    // interface's selection becomes them); true when one has a map id of
    // last or more.
    bool HighlightMapIds(int32_t first, int32_t last, std::vector<int32_t>* selection) const;
    // Which objects the drawn frame shows (see the source): inView says
    // whether a sphere is in the camera's view; fogOfWar whether the fog
    // hides what the local player does not see. fogged holds the objects the
    // fog hid (sorted; next is its scratch list).
    void ShowVisibleObjects(const std::function<bool(float x, float y, float z, float radius)>& inView,
                            bool fogOfWar, std::vector<const CTessarakObject*>& fogged,
                            std::vector<const CTessarakObject*>& next);
    // The player of the id takes the race on this machine at once and asks
    // the session for it on every machine (the computer players' race chosen
    // as the map loads); false for no such player or race.
    bool SetPlayerRace(int32_t playerId, const CRace* race);
    // SetLocalPlayer for the player of the id; false for none.
    bool SetLocalPlayerById(int32_t playerId);
    // This machine runs the computer player of the player (the saved game's
    // computer players taken on); false for no such player.
    bool MarkPlayedHere(int32_t playerId);
    // The player's colour (0 to 255 each) asked of the session, so every
    // machine takes it; false for no such player.
    bool RequestPlayerColour(int32_t playerId, float red, float green, float blue);

    // ---- the session's view (the network game's checks of requests, its
    // sync checks and resyncs, the saved game's world blocks)
    // An object a request names, as the server checks it.
    struct SObjectRecord {
        bool unit = false;
        bool gridMember = false;
        int32_t playerId = -1;  // its owner's id (-1: none)
        bool neutral = false;   // its owner is the neutral player
    };
    // False when no object has the id.
    bool FindObjectRecord(int32_t id, SObjectRecord* out = nullptr) const;
    // An object of the id that left play lately (destroyed, say, while an
    // order for it travelled) and its owner's id then (-1: none); false for
    // an id of no such object.
    bool FindGoneObject(int32_t id, int32_t* playerId) const;
    // The object-id counter: the id the next object takes.
    int32_t IdCounter() const;
    void SetIdCounter(int32_t counter);
    // The objects in play (each with an id, neither released nor queued for
    // deletion) in the scene's list order; unitsOnly: the units alone.
    std::vector<int32_t> ObjectsInPlay(bool unitsOnly) const;
    // Every unit's id in the scene's unit list order (below 0: not in play).
    std::vector<int32_t> UnitIds() const;
    // An object's sync CRC record (u32 id, u32 CRC) or its sync state into
    // ar; false (nothing written) when no object has the id.
    bool WriteObjectSyncCrc(int32_t id, CStateArchive& ar);
    bool WriteObjectSyncState(int32_t id, CStateArchive& ar);
    // The object's sync CRC (false: no object of the id).
    bool ObjectSyncCrc(int32_t id, uint32_t* crc);
    // Compares another machine's sync CRC of the object with this one's (own,
    // when asked): a difference is logged and marks the scene out of step.
    // False when they differ or no object has the id.
    bool CheckObjectSyncCrc(int32_t id, uint32_t reference, uint32_t* own = nullptr);
    // An object's sync image from the server (u32 id, u32 template id, u16
    // project id first): the object is made (the neutral player's) when it
    // is missing, made again when its class or template differ. False when
    // the image could not be taken.
    bool TakeObjectSyncImage(const uint8_t* data, size_t size);
    // Deletes the objects out of play (no id, released, queued for
    // deletion) and, given kept, every object whose id is not in it; the ids
    // of the objects deleted, in list order.
    std::vector<int32_t> DeleteObjectsOutOfPlay(const std::unordered_set<int32_t>* kept = nullptr);
    // A resync ends: the object lists in id order, every object told it was
    // loaded anew.
    void FinishResync();
    // The mission is neither won nor lost (a resync begins, a new game).
    void ClearMissionEnd();
    // The scene's objects all go (its templates stay).
    void ClearObjects();
    // The scene's orders are not drawn (while a map loads).
    void SuppressOrderOverlay(bool suppressed);
    // The saved game's world blocks: the world grid's record, then the scene
    // block (CGameScene::SaveGame: the objects, the frame counter, the control groups (the last
    // four lists, which no control key reaches, empty), the layers, the
    // mission's objectives, the scene's values, the templates' counts of
    // each player's objects, the object-id counter). The objectives'
    // players out of the game and players that fielded a unit are not in
    // them: they are given back for the session's record. A save is taken
    // between two turns, once the turn's orders ran and no way that came
    // waits for its go-to-position to take it (WaysComeTaken); the way
    // searches then start again (RestartWaySearches) as a loaded game's do:
    // the requester queue and a search half done go, and every
    // go-to-position that wanted a way asks for it again in its turn.
    void WriteSavedBlocks(CStateArchive& ar, std::vector<uint32_t>* outIds, std::vector<uint32_t>* fielded);
    bool WaysComeTaken() const;
    void RestartWaySearches();
    // Every build order's give-up counts start again, as a loaded world's.
    void ForgetBuildRetries();
    // While a save of this machine waits, its go-to-positions search no way
    // and send none (they wait in their turn, as for a busy path finder):
    // the ways already sent run, no new one comes into the frames ahead, and
    // the save is taken within a few ticks. The searches start again from
    // what the file keeps anyway.
    void HoldWaySearches(bool held) { m_waySearchesHeld = held; }
    bool WaySearchesHeld() const { return m_waySearchesHeld; }
    // The jitter generator's seed of the way searches restarted after the
    // frame counter's tick.
    static uint32_t WaySearchSeed(uint32_t frameCounter);
    // The game time of the world's ticks (what the query gives the computer
    // players): the ticks stepped times one tick's game time at 15 ticks a
    // second, however fast the machine ticks, so what reads it depends on
    // the ticks alone.
    static constexpr uint64_t kTickGameTime = 79545;
    static uint64_t TickGameTime(uint32_t ticks) { return uint64_t(ticks) * kTickGameTime; }
    // The same blocks walked in a saved game (every count bounded, the
    // objects read against this world's templates; nothing changes).
    struct SSavedBlocks {
        // Given: the objectives' players out of the game and players that
        // fielded a unit (from the session's record).
        std::vector<uint32_t> outIds, fielded;
        std::vector<uint8_t> grid;   // the world grid's record
        int32_t idCounter = 0;       // the object-id counter
        uint32_t frameCounter = 0;   // the ticks the world had stepped
        std::vector<uint8_t> state;  // LoadState's layout after the players' sync records
    };
    // False with the reason when they do not read.
    bool WalkSavedBlocks(CStateArchive& ar, SSavedBlocks* out, std::string* error);
    // A world grid's record (WriteSavedBlocks' first block): checked only,
    // or taken (apply). False when it does not fit a map or has bytes past
    // its end.
    bool LoadGridRecord(const uint8_t* data, size_t size, bool apply);
    // The fog of war explored so far is forgotten: every cell shown anew.
    // The fog stays off until a game switches it on again.
    void ForgetExplored();
    // The game's fog-of-war switch (on from construction): whether the
    // cell map of the next map starts unexplored and the view hides what
    // the local side does not see. A game sets it as it starts.
    void SetFogOfWar(bool on);
    bool FogOfWar() const;
    // The effects' settings a saved game keeps: the cursor light, the share
    // of polygons a blow throws, the fog's and sun's colours, the sun's
    // angles.
    struct SEffectSettings {
        float lightRange = 0.0f, lightHeight = 0.0f, lightStrength = 0.0f, lightVariation = 0.0f;
        float polygonBlowAmount = 0.0f;
        int32_t fogColour[3] = {}, fogHalfColour[3] = {}, sunColour[3] = {};
        float sunAngles[3] = {};
    };
    SEffectSettings EffectSettings() const;
    void SetEffectSettings(const SEffectSettings& settings);
    // A saved game's effects field (the one writer and reader of it): fifteen
    // 32-bit values, then the sun's three angles (f32). The first six are the
    // camera's construction values this manager does not keep (f32 270.0,
    // 12.0, 17.0, 1.0471976, then 0 and 0), written as they are and read
    // over; then the fog's colour, its half colour and the sun's colour (i32
    // each, 0 to 4096). A new game's: 270.0, 12.0, 17.0, 1.0471976, 0, 0, 1,
    // 1, 60, 128, 64, 64, 256, 256, 256, 0.7853982 x 3. The reader checks
    // them all and takes the colours and angles only when applying; false
    // with the reason.
    void WriteEffectsField(CStateArchive& ar) const;
    bool ReadEffectsField(CStateArchive& ar, std::string* why);
    // ---- what the renderer and the HUD draw (world/WorldView.cpp)
    // The read-only view of the world as it is drawn.
    CWorldView Display() const { return CWorldView(*this); }
    // The view's own state, stepped per drawn frame; nothing simulated
    // changes. StepView: the players' notice and combat marks run out, every
    // unit's hit flash, alarm and selection fade step (seconds: the frame's).
    // StepExplosionLight: the cursor light breathes and the newest
    // explosion's flash fades by the drawn game time since the last frame
    // (0 while the game stands); Display().Light() has the result.
    // StepViewEffects: debris, sparks and wrecks age on the drawn game time,
    // and the fog overlay is painted around the ground point the camera
    // looks at.
    void StepView(float seconds);
    // The interface's selection (ids ascending) is drawn: the world objects
    // among it show their selection rings and are marked selected in their
    // drawing records (SDrawState, SObjectView), every other object not.
    // View only: nothing simulated reads the marks.
    void MarkSelection(const std::vector<int32_t>& selection);
    void StepExplosionLight(float step);
    void StepViewEffects(float step, float focusX, float focusZ);
    // The map editor's and the content scripts' edit interface
    CWorldEdit& Edit() { return m_edit; }

    // The console's rows on the world (world/WorldConsoleRows.cpp)
    // The world's own settings rows: the physics engine's, the interface
    // options the scene keeps (the control type, the majority selection) and
    // the mission's end flags (WinGame, LooseGame).
    void RegisterPhysicsSettings(CCommandInterpreter* ip);
    void RegisterInterfaceOptions(CCommandInterpreter* ip);
    void RegisterEndFlags(CCommandInterpreter* ip);
    // The mission's objectives as the map's scripts set them: a table of n
    // records (false: refused), the next record from the arguments' texts,
    // the table on the console.
    bool SetObjectiveTable(int32_t size);
    void AddObjective(const std::vector<const char*>& args);
    void PrintObjectives() const;
    // An explosion's pressure wave from the ground point (x, z), as the
    // physics engine makes one (ApplyForce).
    void ApplyPressureWave(float x, float z, float spreadingSpeed, float explosionMass, float damagePower,
                           float damageRadius);

private:
    struct SQuietRoles;
    // First made, last gone: the other members may reach them as they go.
    std::unique_ptr<SQuietRoles> m_quiet;  // stand-ins for roles not given
    // The objects' step and the cell map of a turn that is not orders only.
    void Step(const STurn& turn);
    bool ApplyCreateUnit(const uint8_t* data, size_t length);
    // The object a sync image names, made of the class asked for.
    CTessarakObject* MakeForSyncImage(CTessarakObjectTemplate* tmpl, uint32_t mask, int32_t id);

    IWorldConsole* m_console = nullptr;
    IWorldFiles* m_files = nullptr;
    IWorldClock* m_clock = nullptr;
    IOrderSender* m_sender = nullptr;
    IWorldView* m_view = nullptr;
    IWorldSound* m_sound = nullptr;
    IWorldSession* m_session = nullptr;
    IUnitWatcher* m_unitWatcher = nullptr;
    CRandomStream m_viewChoice;
    // The start units planned and not made yet (the map editor's mark).
    std::vector<SStartUnit> m_startUnitsDue;

    CPlayerList* m_players = nullptr;
    CProjectList* m_projects = nullptr;
    CE3DEngine* m_engine = nullptr;

    CPhysicsEngine* m_physics = nullptr;
    CExplosionManager* m_explosions = nullptr;
    CWorldGrid* m_grid = nullptr;
    CGameScene* m_scene = nullptr;
    bool m_waySearchesHeld = false;

    CWorldCommands m_commands{*this};
    CWorldQuery m_query{*this};
    CWorldEdit m_edit{*this};
};
