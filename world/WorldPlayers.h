// The session's players at the world's door: the players block.
//
// The network game keeps the sides of the game here (the local player, the
// neutral one, every remote human and computer player), their teams and the
// races the unit file names; the world plays with the same list
// (CWorld::SetPlayers(List())). A session exists without a world (a tool, a
// lobby before the first map), so the block is the session's to own.
//
// Everything goes by id and by value: a player is its id (-1 for none), a
// team its id, its records come as SSessionPlayer and SSessionTeam copies,
// and every change is a call that names the id. The byte records a player
// travels as (its information record, its alliance list, its sync record)
// are written and read here in the layouts the messages and saved games
// carry. A race is handed around as an opaque handle (the unit file's and
// the query's), never read here above the world.
//
// The requests (RequestName, RequestColour, ...) change nothing here: they
// send a message for the player through the world's sender, and every
// machine applies the change when the server's copy comes back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CPlayerList;
class CRace;
class CStateArchive;

// One player by value.
struct SSessionPlayer {
    int32_t id = -1;
    int32_t ownerId = 0;  // what its objects store
    std::string name;
    std::string raceName;                  // the race it asked for (what saved games keep)
    const CRace* race = nullptr;           // the race it plays (null: none)
    float colour[3] = {0.0f, 0.0f, 0.0f};  // 0 to 255
    int32_t teamId = -1;                   // -1: none
    bool local = false;                    // this machine's player
    bool neutral = false;                  // the owner of the map's unowned objects
    // A computer player plays it (the information record's computer bit);
    // this machine runs that computer player.
    bool computer = false;
    bool computerHere = false;
    bool synced = true;
    bool markedForRemoval = false;
    // What the information record carries beside the above.
    uint8_t attributeByte = 0;
    uint16_t attributeWord = 0;
    uint8_t connectionKind = 2;
    int32_t kills = 0;
    float harvested = 0.0f;       // what its harvesters have unloaded
    float dockedIncome = 0.0f;    // what its docked units have mined
    uint64_t timers[9] = {};      // game times before which an attack notice stays silent
    std::vector<int32_t> allies;  // in the order they were made
};

// One team by value.
struct SSessionTeam {
    uint32_t id = 0;
    std::string name;
    // Its leader's id: the player's while the leader is in the session
    // (leaderPresent), else the id it was made with (-1: none).
    int32_t leaderId = -1;
    bool leaderPresent = false;
    bool keep = false;  // not deleted when its leader leaves
    int32_t kills = 0;
    float harvested = 0.0f;
    int32_t scoreCounters[2] = {0, 0};
    float scoreValue = 0.0f;
};

// One race of the unit file by value.
struct SSessionRace {
    uint32_t id = 0;
    std::string name;
    const CRace* race = nullptr;
};

class CWorldPlayers {
public:
    static constexpr int kMaxNameLength = 31;  // a player's or a team's name, without its zero
    static constexpr int kEconomyValues = 11;  // the sync record's economy values
    static constexpr uint32_t kNoTeam = 0xFFFFFFFFu;
    enum : uint8_t { kAttributeComputer = 0x01 };  // the attribute byte's computer bit

    // The neutral player (id 0), the local player (id 1), the watching and
    // the default race.
    CWorldPlayers();
    ~CWorldPlayers();
    CWorldPlayers(const CWorldPlayers&) = delete;
    CWorldPlayers& operator=(const CWorldPlayers&) = delete;

    // The list the world plays with (CWorld::SetPlayers).
    CPlayerList* List() const { return m_list.get(); }

    // ---- players by id
    bool Has(int32_t id) const;
    int32_t LocalId() const;    // -1 when there is none
    int32_t NeutralId() const;  // -1 when there is none
    bool IsLocal(int32_t id) const { return id == LocalId() && Has(id); }
    bool IsNeutral(int32_t id) const { return id == NeutralId() && Has(id); }
    // By name, without regard to case; -1 when none.
    int32_t FindByName(const char* name) const;
    // The ids in the list's order (by id, ascending, once sorted).
    std::vector<int32_t> Ids() const;
    // Players other than the neutral one.
    int Count() const;
    // The player's record; false (out untouched) when there is none.
    bool Get(int32_t id, SSessionPlayer* out) const;
    // Its name ("" for none): valid until the player's name changes.
    const char* Name(int32_t id) const;
    bool IsComputer(int32_t id) const;
    bool ComputerHere(int32_t id) const;
    // True for itself, the neutral player, a team mate and a player it has
    // allied with; false when either is missing.
    bool IsAlliedWith(int32_t id, int32_t other) const;

    // ---- making and removing
    // A player of another machine under the id, with the counters of a
    // fresh game.
    void NewPlayer(int32_t id);
    // Gives the player a new id; its place in the list follows.
    void Renumber(int32_t id, int32_t newId);
    // Deletes the player: its objects go to the neutral player. Any player,
    // the local and neutral ones too: the caller keeps those.
    void Delete(int32_t id);
    // Puts the player at its place by id (after a record changed it).
    void InsertSorted(int32_t id);
    // Every player at its place by id (a stable sort).
    void Sort();
    // The players marked for removal, in list order; a mark is cleared.
    std::vector<int32_t> MarkedForRemoval() const;
    void ClearRemovalMark(int32_t id);
    // The resync's marks: every player unsynced; the ids not synced since;
    // every player synced.
    void ClearSynced();
    std::vector<int32_t> Unsynced() const;
    void MarkAllSynced();
    // Every player's game values, economy and score counters back to a
    // fresh game's.
    void ResetCounters();
    // Back to a player of a fresh lobby: counters, no team, race "Humans",
    // owner id 1.
    void Reset(int32_t id);
    // After a map has loaded: every player in list order takes the map's
    // objects placed for its owner id.
    void AttachOwnedObjects();

    // ---- values by id (on this machine alone: the messages' handlers and
    // the saved games set them as every machine does)
    void SetName(int32_t id, const char* name);
    void SetColour(int32_t id, const float colour[3]);
    void SetOwnerId(int32_t id, int32_t ownerId);
    void SetRace(int32_t id, const CRace* race);
    // The race of that id, else the first race of the list.
    void SetRaceById(int32_t id, uint32_t raceId);
    void SetTeam(int32_t id, uint32_t teamId);  // a team that does not exist (kNoTeam): none
    void SetConnectionKind(int32_t id, uint8_t kind);
    void SetComputerHere(int32_t id, bool here);
    // A computer player's record: the attribute byte is the computer bit,
    // the computer flag set, run here when here.
    void MakeComputer(int32_t id, bool here);
    // What a saved game keeps of a player (owner id, name, race by name,
    // colour, attributes, connection, computer flags, team, kills, harvest,
    // docked income, timers): the fields of the record, not its id, allies,
    // local or neutral mark.
    void SetSaved(int32_t id, const SSessionPlayer& record);
    // The allies become these, in this order (an id of nobody is skipped).
    void SetAllies(int32_t id, const std::vector<int32_t>& allies);
    // Allies again at the end of its list; alliance broken.
    void AddAlly(int32_t id, int32_t other);
    void RemoveAlly(int32_t id, int32_t other);
    // Allies win together (the current description's allied victory).
    bool AlliedVictory() const;
    void SetAlliedVictory(bool on);

    // ---- records (their byte layouts are the messages' and saved games')
    // Information record: u32 id, u32 team id (-1 none), u32 race id (-1
    // none), 3 x f32 colour, u8 attribute, u16 attribute word, name with its
    // zero, u32 owner id. False without the player.
    bool WriteInfo(int32_t id, CStateArchive& ar) const;
    // Reads the record after its id into the player: nothing is taken unless
    // the whole record reads, and nothing at all from a checking archive.
    bool ReadInfo(int32_t id, CStateArchive& ar);
    // Checks a record after its id without taking anything.
    bool CheckInfo(CStateArchive& ar) const;
    // Alliance list: u32 id, u32 count, the allies' ids.
    bool WriteAllianceList(int32_t id, CStateArchive& ar) const;
    bool ReadAllianceList(int32_t id, CStateArchive& ar);
    // Sync record: u32 id, name with its zero, f32 scale, 4 x i32 game
    // values, 11 x f32 economy values from the resources on, f32 second
    // scale, f32 score value, i32 score counters 1 and 2 (CPlayer's record:
    // what a player keeps beside it is derived on every machine).
    bool WriteSyncInfo(int32_t id, CStateArchive& ar) const;
    // Reads a sync record after its id: marks the player synced and takes
    // each value that differs; changed says whether one did.
    bool ReadSyncInfo(int32_t id, CStateArchive& ar, bool* changed);
    // Checks a sync record after its id without taking anything.
    bool CheckSyncInfo(CStateArchive& ar) const;

    // ---- the requests for a player (a message to the server)
    void RequestName(int32_t id, const char* name);
    void RequestColour(int32_t id, float r, float g, float b);
    void RequestNextColour(int32_t id);
    void RequestTeam(int32_t id, uint32_t teamId);  // kNoTeam: none

    // ---- teams, newest first
    std::vector<SSessionTeam> Teams() const;
    size_t TeamCount() const;
    bool HasTeam(uint32_t id) const;
    bool GetTeam(uint32_t id, SSessionTeam* out) const;
    // By name, without regard to case; false when none.
    bool FindTeamByName(const char* name, uint32_t* id) const;
    // A team under the next free id, led by the player: its id.
    uint32_t NewTeam(int32_t leaderId, const char* name);
    // A team under the record's id, name, leader id and counters (its
    // leader is the player of that id while there is one).
    void AddTeam(const SSessionTeam& team);
    // Every member leaves it.
    void DeleteTeam(uint32_t id);
    void DeleteTeams();
    // Every team's leader from its leader id.
    void ResolveTeamLeaders();
    uint32_t NextTeamId() const;
    void SetNextTeamId(uint32_t id);

    // ---- races, newest first
    std::vector<SSessionRace> Races() const;
    // Every player's race from its race name (a name of no race: the
    // default race).
    void ResolvePlayerRaces();

private:
    std::unique_ptr<CPlayerList> m_list;
};
