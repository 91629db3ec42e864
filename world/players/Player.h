// Players, teams and races.
//
// Every side of a game is a CPlayer: the local player, each remote human,
// each computer player and one neutral player that owns the map's unowned
// objects. Players may belong to a CTeam and ally with each other; each has
// a CRace that names its unit set. All three live in the lists of one
// CPlayerList, which the network game keeps for the session and the world
// reaches through its host. Game objects store their owner's owner id; the
// player list turns ids back into players.
//
// A player keeps the objects it owns in eleven category groups (group 0 holds
// all of them, group 1 its structures; the other nine stay empty) and,
// through every object template, one group per template.
//
// A player's settings change only through game messages: the setters send a
// request to the server (through the host, behind the player's earlier
// messages) and change nothing here; every machine applies the change when
// the server's copy arrives. The records that travel for a player (its
// information record, its alliance list, its sync record) are written and
// read here, each reader checking the whole record before it takes anything.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Random.h"
#include "core/StrBuf.h"
#include "world/objects/ObjectLink.h"

class CPlayerList;
class CTeam;
class CRace;
class CTessarakObjectTemplate;
class CUnitVisual;
class CE3DMaterial;
class CExplosionType;
class CWorld;
struct SWorldSample;
class CPathCosts;
class CStateArchive;

class CPlayer {
public:
    static constexpr int kCategoryCount = 11;
    enum : int { kCategoryAll = 0, kCategoryStructures = 1 };

    // A new player joins the list (ordered by id; -1 until the server
    // assigns one) and every template of the world.
    explicit CPlayer(CPlayerList* list);
    // Hands every object it owns to the neutral player, leaves its team, its
    // allies and the templates, and leaves the list.
    ~CPlayer();
    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;

    // Moves the player in the list to its place by id (after players of an
    // equal id).
    void InsertSorted();
    void SetId(int32_t id);
    // Joins team (null: none).
    void SetTeamRecord(CTeam* team);
    // True for itself, the neutral player, a player of the same team and a
    // player it has allied with.
    bool IsAlliedWith(const CPlayer* other) const;
    // The same for the end of a game (who wins together): the players it
    // allied with count only while the game plays with allied victory
    // (CPlayerList::m_alliedVictory); a team always wins together.
    bool IsVictoryAlly(const CPlayer* other) const;
    void AddAlly(CPlayer* ally);
    void RemoveAlly(CPlayer* ally);
    bool IsNeutral() const;
    bool IsLocal() const;
    // The share (0 to 1) of its spending and of its energy deficit that a
    // computer player's cheat gives back each tick: its information
    // record's attribute word in percent (at most 100) for a player with the
    // computer bit, 0 for every other player.
    float CheatFactor() const;
    // The map's objects placed for this player's owner id while no player
    // had it (they stayed unowned or the neutral player's) come to this
    // player. Other players' objects are never taken.
    void AttachOwnedObjects();

    // ---- requests (a message to the server; nothing changes here)
    void SetName(const char* name);
    void SetTeam(const CTeam* team);  // null: no team (-1 on the wire)
    void SetRace(const CRace* race);  // null: none
    void SetColor(float r, float g, float b);
    void SetConnection(uint8_t kind);
    void RequestNextColor();

    // ---- records
    // Information record: u32 id, u32 team id (-1 none), u32 race id (-1
    // none), 3 x f32 colour, u8 attribute, u16 attribute word, name with its
    // zero, u32 owner id (32 bytes and the name).
    void WriteInfo(CStateArchive& ar) const;
    // Reads the record after its id (the caller read the id to find the
    // player). Nothing is taken unless the whole record reads, and nothing
    // at all from a checking archive; the team is taken only while the
    // interface shows its screens (the lobby).
    bool ReadInfo(CStateArchive& ar);
    // Alliance list: u32 id, u32 count, the allies' ids (u32 each).
    void WriteAllianceList(CStateArchive& ar) const;
    // Reads a list after its id; an ally that does not exist is skipped.
    bool ReadAllianceList(CStateArchive& ar);
    // Sync record: u32 id, name with its zero, f32 scale, 4 x i32 game
    // values, 11 x f32 economy values (resources, energy produced and
    // consumed and their smoothed values, storage and last tick's, resources
    // gained and spent, gain and spend rates), f32 second scale, f32 score
    // value, i32 score counters 1 and 2: 4 + name + 80 bytes, the layout
    // every peer reads. The economy values beyond the eleven are not
    // carried: every machine derives them from what the record and the
    // objects carry (the power level from the smoothed energy values, here
    // and each tick; the accelerator factor and the cheat's energy help anew
    // in each tick before anything reads them).
    void WriteSyncInfo(CStateArchive& ar) const;
    // Reads a sync record after its id: marks the player synced and takes
    // each value that differs, then derives its power level from the
    // smoothed energy values it took; true when something differed.
    bool ReadSyncInfo(CStateArchive& ar, bool* changed);
    // The power level from the smoothed energy values: 1.0 while production
    // meets use, else their quotient.
    void UpdateEnergyRatio();
    // The nearest integer to (c1 x 116 + c2 x 148 + v x 1.5) x 11.521342.
    int32_t GetScore() const;
    // Clears the game values, the economy and score counters; the scale
    // factors become 1.0.
    void ResetCounters();
    // Back to a player of a fresh lobby: counters, no team, race "Humans",
    // owner id 1.
    void Reset();
    // Queues a sample of an event (its race's announcer) on the game's voice
    // queue at full volume, as a voice of that kind (14 goes before all
    // others); nothing without a sample.
    void PlayEventSound(SWorldSample* sample, int kind);
    // Orders players by id (for sorting alliance lists and player lists).
    static bool CompareById(const CPlayer* a, const CPlayer* b) { return a->m_id < b->m_id; }

    static constexpr int kMaxNameLength = 31;
    static constexpr int kEconomyValues = 11;  // the sync record's

    CPlayerList* m_list;
    int32_t m_id = -1;
    int32_t m_ownerId = 1;  // what owned objects store
    CStrBuf m_name = "Player";
    CStrBuf m_raceName = "Humans";
    CRace* m_race = nullptr;
    CTeam* m_team = nullptr;
    float m_colour[3] = {0.0f, 0.0f, 0.0f};  // red, green, blue, 0 to 255
    uint8_t m_synced = 1;
    uint8_t m_markedForRemoval = 0;  // the network game deletes it at the next frame
    uint8_t m_outOfGame = 0;
    // A computer player plays it: the same on every machine (the information
    // record's attribute bit kAttributeComputer carries it), so every
    // machine's units of it scan for targets alike.
    uint8_t m_computer = 0;
    // This machine runs its computer player (the host): its units' ways are
    // searched here and travel to the others as any player's do.
    uint8_t m_computerHere = 0;
    // A computer player's extra costs of the map's squares for the ways of
    // its units (its area grid; null for none). The computer player sets it;
    // every machine runs the same computer players, so every machine's
    // searches for its units read the same costs. Nothing about it travels
    // in an order message.
    const CPathCosts* m_pathCosts = nullptr;
    // Share of the energy demand that production meets (1.0 when met): the
    // player's power level, UpdateEnergyRatio's from the smoothed values.
    float m_energyRatio = 1.0f;
    float m_resources = 10000.0f;
    // ---- the economy of the logic tick: totals of this tick (the scene's
    // pre-pass clears them), their smoothed values, rates per second
    float m_energyProduced = 0.0f;
    float m_energyConsumed = 0.0f;
    float m_energyProducedSmooth = 0.0f;
    float m_energyConsumedSmooth = 0.0f;
    float m_storage = 0.0f;      // storage capacity this tick: the stock's limit
    float m_storageLast = 0.0f;  // last tick's
    float m_resourcesGained = 0.0f;
    float m_resourcesSpent = 0.0f;
    float m_gainRate = 0.0f;
    float m_spendRate = 0.0f;
    // Production is raised by factor^0.7 while the factor of the owner's
    // energy accelerators is above 1.0: 1.0 at the tick's pre-pass, and each
    // living unit adds its template's share when it updates in the tick.
    float m_energyAccelerator = 1.0f;
    // Energy the cheat added to this tick's production (CheatFactor's share
    // of what use exceeded it; 0 without a deficit or a cheat).
    float m_energyHelp = 0.0f;
    float m_harvested = 0.0f;     // what its harvesters have unloaded
    float m_dockedIncome = 0.0f;  // what its docked units have mined (statistics)
    // The second counter of income: what docked units mined and decaying
    // structures refunded, summed over the game. No record carries it and
    // nothing simulated reads it.
    float m_incomeTotal = 0.0f;
    // How many units have this player for their owner (CTessarakObject::SetOwner
    // and ForgetOwner count them). No record carries it: the objectives look
    // for a new player's first unit only while a player not yet fielded owns
    // one, and a count never falls below the units owned (a unit freed without
    // forgetting its owner leaves it higher, which only costs a walk).
    int32_t m_unitsOwned = 0;
    // What the view shows of the player (frame-step timers, not simulated):
    // the notice timer and flag, the combat mark and its timer.
    float m_noticeTimer = 0.0f;
    uint8_t m_notice = 0;
    float m_combatTimer = 0.0f;
    uint8_t m_combatMark = 0;
    int32_t m_kills = 0;
    // Game times before which an attack notice of each kind stays silent.
    uint64_t m_timers[9] = {};
    CObjectGroup m_categories[kCategoryCount];
    std::vector<CPlayer*> m_allies;  // in the order they were made

    // ---- what the information and sync records carry beside the above (the
    // session keeps the player's connection, latency and waits itself)
    // The attribute byte of the information record; its bit
    // kAttributeComputer is the computer flag, the others are carried
    // unchanged.
    enum : uint8_t { kAttributeComputer = 0x01 };
    uint8_t m_attributeByte = 0;
    // The attribute word of the information record: for a computer player,
    // its cheat's share in percent while its cheat runs (0: none; the host
    // sends the record again when it changes, CNetGame::SetComputerCheat);
    // carried unchanged for every other player.
    uint16_t m_attributeWord = 0;
    uint8_t m_connectionKind = 2;  // the player's connection class
    float m_scale = 1.0f;
    float m_scale2 = 1.0f;
    int32_t m_gameValues[4] = {0, 0, 0, 0};
    // The statistics and the score made of them: the units and buildings
    // the player finished, the loads its harvesters brought home, and the
    // value (cost) of the enemy units and buildings it destroyed.
    int32_t m_scoreCounters[2] = {0, 0};
    float m_scoreValue = 0.0f;
};

class CTeam {
public:
    CTeam(CPlayerList* list, CPlayer* leader, const char* name);
    ~CTeam();  // every member leaves the team
    CTeam(const CTeam&) = delete;
    CTeam& operator=(const CTeam&) = delete;

    CPlayerList* m_list;
    uint32_t m_id;
    CStrBuf m_name;
    CPlayer* m_leader;
    int32_t m_leaderId = -1;
    // A kept team is not deleted when its leader leaves.
    uint8_t m_keep = 0;
    int32_t m_kills = 0;
    float m_harvested = 0.0f;             // what the members' harvesters have unloaded
    int32_t m_scoreCounters[2] = {0, 0};  // the members' statistics, as a player's
    float m_scoreValue = 0.0f;
    std::vector<CPlayer*> m_members;  // newest first

    // The player score rule with the factor 10.0.
    int32_t GetScore() const;
};

class CRace {
public:
    explicit CRace(CPlayerList* list, const char* name = "");
    ~CRace();
    CRace(const CRace&) = delete;
    CRace& operator=(const CRace&) = delete;

    CPlayerList* m_list;
    uint32_t m_id;
    CStrBuf m_name;
    // Set: players of this race (the spectators) are never counted in the
    // win and loss evaluation.
    uint8_t m_watching = 0;
    // What the race's node of the unit file sets (a key that is missing
    // leaves its value). The build effects: 1 wire lightning, 2 intestine
    // blob, 3 ice scale. The explosion sizes: mini, small, medium, big, huge.
    enum { kAnnouncerCount = 12 };
    static const char* const kAnnouncerEvents[kAnnouncerCount];
    CUnitVisual* m_node = nullptr;
    // The start unit is the race's key building: losing it or seeing it
    // attacked raises its owner's notices.
    CTessarakObjectTemplate* m_startUnit = nullptr;
    // The further start units (StartUnit given more than once): placed
    // around the start unit, in the order written.
    std::vector<CTessarakObjectTemplate*> m_moreStartUnits;
    uint8_t m_hidden = 0;
    CStrBuf m_debrisVisualName;
    CE3DMaterial* m_debrisMaterial = nullptr;
    CTessarakObjectTemplate* m_debrisThrowObject = nullptr;
    CTessarakObjectTemplate* m_antiWarpObject = nullptr;
    CTessarakObjectTemplate* m_cableObject = nullptr;
    CTessarakObjectTemplate* m_laserFenceObject = nullptr;
    int32_t m_buildEffect = 0;
    CExplosionType* m_explosions[5] = {};
    CExplosionType* m_constructionExplosion = nullptr;
    std::vector<CTessarakObjectTemplate*> m_autoExplosionObjects;
    std::vector<SWorldSample*> m_autoExplosionSounds;  // owned
    // Owned: BaseUnderAttack ... UnitUnderAttack, made empty with the race
    // (MakeSounds) and loaded by the unit loading's "!GUISounds".
    SWorldSample* m_announcer[kAnnouncerCount] = {};
    // Makes the announcer samples the race does not have yet with the
    // world's sound role (none without a world or a sound engine): at the
    // race's construction and when its player list gets its world.
    void MakeSounds();
    // Frees the race's own sounds.
    void FreeSounds();
};

class CPlayerList {
public:
    // Makes the neutral player (id 0), the local player (id 1), the default
    // race and then the watching race.
    CPlayerList();
    ~CPlayerList();
    CPlayerList(const CPlayerList&) = delete;
    CPlayerList& operator=(const CPlayerList&) = delete;

    CPlayer* FindPlayerById(int32_t id) const;
    CPlayer* FindPlayerByOwnerId(int32_t ownerId) const;
    // By name, ignoring case; null when none.
    CPlayer* FindPlayerByName(const char* name) const;
    CTeam* FindTeamByName(const char* name) const;
    // By name, ignoring case (or by id): none gives the list's first race.
    CRace* FindRace(const char* name) const;
    CRace* FindRaceById(uint32_t id) const;
    CTeam* FindTeamById(uint32_t id) const;
    // The head of the race list (the newest): what a template of an unknown
    // race gets.
    CRace* GetFirstRace() const;
    // Every player's race from its race name (FindRace: a name that names
    // no race gives the first race of the list, the newest).
    void ResolvePlayerRaces();

    // The world whose templates and objects the players own (CWorld::SetPlayers
    // sets it); null without one. The races' sounds, loaded through the
    // world's sound role, go back to it when the list leaves it.
    CWorld* World() const { return m_world; }
    void SetWorld(CWorld* world);

    std::vector<CPlayer*> m_players;  // by id, ascending
    std::vector<CTeam*> m_teams;      // newest first
    std::vector<CRace*> m_races;      // newest first
    CPlayer* m_neutral = nullptr;
    CPlayer* m_local = nullptr;
    CRace* m_watchingRace = nullptr;
    CRace* m_defaultRace = nullptr;
    uint32_t m_nextTeamId = 0;
    uint32_t m_nextRaceId = 0;
    // Every object counts as the local player's for what the view shows (a
    // spectator or a replay).
    uint8_t m_revealAll = 0;
    // Allies win together (the current description's allied victory, which
    // the session keeps here).
    uint8_t m_alliedVictory = 1;
    uint8_t m_deleting = 0;
    // Picks a new player's colour, which the lobby then sends to every
    // machine: a choice outside the simulation.
    CRandomStream m_colourChoice;

private:
    CWorld* m_world = nullptr;
};
