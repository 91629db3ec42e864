// Saved games: one file that holds everything a game needs to go on.
//
// The file is written whole in memory and then put in place through a
// temporary file and a rename: a save that fails (a full disk, a process
// killed while it writes) leaves the file that was there before as it was.
// It is little-endian and unpadded; a string is a u16 character count and
// that many 8-bit characters; a list of ids is a u32 count and one u32 id
// per member. In file order:
//
//   1   u32 format word (1)
//   2   u32 game type (0 single-player, 1 skirmish, 2 network game)
//   3   the network game block:
//         2 x a description (the current one, then the hosted one): u8
//         allied victory, u8 fog of war, u32 maximum players, u32 maximum
//         units, u32 start resources, string the map file
//         string the hosted server's name, string the session's record
//         (below), string the campaign briefing animation
//         u32 the next owner id, u32 the next team id
//         the local player's record, then u32 n and the records of the n
//         other players but the neutral one (by id); a player's record:
//           u32 id, u8 1 (the player stands), u8 1 when the objectives
//           count the player out of the game, 12 bytes cleared, u32
//           team id (-1 none), u32 kills, u8 computer player, f32 scale,
//           string race name, 4 x u32 game values, u32 owner id, 3 x f32
//           colour, u8 cleared, f32 harvested, 11 x f32 the economy
//           values from the resources on, f32 second scale, f32 score
//           value, 2 x u32 score counters, u8 + u8 the attribute word (low
//           byte first), 9 x u64 notice times
//         u32 the next player id
//         string the map's folder below the game's root
//   4   the world grid (CWorldGrid::SaveRecord: the map rectangle, it
//       times 3, the cell map's count and cells, its finished flag)
//   5   the scene block (CGameScene::SaveGame, read by CGameScene::LoadGame):
//         u32 count, then the saved objects' records (CGameScene::SaveObjects)
//         u32 the scene's tick counter
//         u32 the id of the scene's linked object, 0xFFFFFFFF for none
//         255 id lists: the control groups' members, the last four
//         (which no control key reaches) empty
//         256 x f32 the layers' heights, 256 x u8 the layers' flags
//         u32 the highest map id
//         u32 n, the objectives' n records (CObjective::Save)
//         u8 objectives on, u8 their phase, u8 their counter; u32 their
//         running time (f32), their clean-up timer (f32), the objectives
//         listed; u8 0; u32 the seed of the next object without an id, f32
//         the smallest and the largest spot size; u8 0; f32 the spots'
//         movement
//         for each template of the scene, in its order: u16 project id,
//         u32 template id, u8 0, u32 player count, then per player u32 id
//         and u32 the number of its objects of the template
//         u32 the object id counter
//   6   the effects (CWorld::WriteEffectsField, its one writer): f32
//       270.0, 12.0, 17.0, 1.0471976 and u32 0, 0 (the camera's construction
//       values), then 3 x i32 the fog's colour, 3 x its half colour, 3 x the
//       sun's colour; 3 x f32 the sun's angles
//   7   6 x u32 the camera (focus x, z, heading, pitch, distance as f32;
//       the pitch again)
//   8   string the music's stream, 9 u8 playing, 10 when playing u32 its
//       position (milliseconds)
//   11  string the campaign's name, string the mission's name
//   12  the computer players' block: for each player of the network game
//       block that a computer plays, by id, its record
//       (netgame/saved/ComputerRecord.h); nothing follows it
//
// The session's record, the second string of the network game block (a
// string whose meaning the layout leaves to the program): text of words
// apart by one blank (at most 4,096 characters in all), what the players'
// records have no place for:
//   "session 1" then the words "key=value":
//   time=<u64 the game time of the tick about to run (1/1193182 s)>
//   rate=<ticks a second> speed=<game speed> allied=<0|1 allies win
//   together> out=<ids>, fielded=<ids> (the objectives' players out of the
//   game and those that fielded a unit; ids apart by commas, "-" none)
//   team=<id>,<leader id>,<keep 0|1>,<kills>,<harvested>,<score counter
//   1>,<2>,<score value>,<name> one word per team, oldest first
//   player=<id>,<docked income>,<allies as ids apart by ':', "-"
//   none>,<name> one word per player of the block (a word with four more
//   numbers after the docked income, as earlier versions wrote, is read
//   and those left: they were economy values that every machine derives)
// Numbers are decimal, floats with nine digits (they read back to the same
// bits); a name is written with '%', ',', blanks and bytes outside 33..126
// as "%xx" (two hex digits).
//
// A save is written between two turns, once the turn's orders ran and no
// way that came waits for its unit to take it: nothing of the turn is
// carried, and the way searches and the computer players of the machine
// that saves start again from what the file keeps, as a loaded game's do.
//
// A reader takes nothing on trust: it reads the file whole (at most
// kMaxFileSize bytes), walks every field with every count, id and length
// bounded by what is left and by what the game has, then checks every part
// against the session and the world (changing nothing),
// and only then applies it. A damaged file is refused whole, with its
// reason.
//
// Every machine of a game loads the same file at the same point: the host
// names it in its start request (STARTGAME, before MAPCHANGESTART); each machine
// reads and checks its own copy of the file of that name in its "Save"
// folder (a copy that is missing or differs calls the start off); the game
// loop's start (SETGAMELOOP, in the same frame everywhere) applies it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/StrBuf.h"

class CStateArchive;

// A section's tag: its four letters, the first in the low byte.
constexpr uint32_t SavedGame_Tag(const char (&t)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(t[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(t[3])) << 24;
}

// The computer players' block (field 12), kept by the layer above the
// network game: one record per player, in the order given.
class ISavedComputerPlayers {
public:
    virtual ~ISavedComputerPlayers() = default;
    virtual void SaveState(CStateArchive& ar, const std::vector<int32_t>& players) = 0;
    // A checking archive changes nothing; an applying one is given a block
    // that was checked. False with the reason.
    virtual bool LoadState(CStateArchive& ar, const std::vector<int32_t>& players, std::string* why) = 0;
};

// The game's own fields of a saved game (6 to 11: the effects, the camera,
// the music, the interface's two strings) and the campaign briefing
// animation of the network game block. Without one, a save writes the
// fields' values of a new game and a load checks and leaves them.
class ISavedGameView {
public:
    virtual ~ISavedGameView() = default;
    virtual void SaveView(CStateArchive& ar) = 0;
    // A checking archive changes nothing; false with the reason.
    virtual bool LoadView(CStateArchive& ar, std::string* why) = 0;
    virtual std::string BriefingAnimation() = 0;
    // A load's steps: the radar from the map box of the saved game's map
    // folder (a folder below the game's root), after the session's records;
    // the saved game's briefing animation (g_SetCampaignBriefingAnimation)
    // last.
    virtual void RestoreMap(const char* mapFolder) = 0;
    virtual void RestoreBriefingAnimation(const char* name) = 0;
    // A saved game that was named could not be loaded (the reason is
    // printed already).
    virtual void LoadFailed() = 0;
};

namespace SavedGame {
constexpr uint32_t kFormat = 1;
constexpr size_t kMaxFileSize = size_t(256) << 20;
// A saved game taken apart (CSavedGameFile): the session, the grid, the
// world's state, the game's fields 6 to 11, the map's folder, the computer
// players' block.
constexpr uint32_t kTagNet = SavedGame_Tag("NETG");
constexpr uint32_t kTagGrid = SavedGame_Tag("GRID");
constexpr uint32_t kTagWorld = SavedGame_Tag("WRLD");
constexpr uint32_t kTagView = SavedGame_Tag("VIEW");
constexpr uint32_t kTagMapFolder = SavedGame_Tag("MAPF");
constexpr uint32_t kTagAI = SavedGame_Tag("AI  ");
// The session's record's longest text.
constexpr uint16_t kMaxSessionText = 4096;
// The longest saved game's name (a plain file name in the "Save" folder).
constexpr int kMaxNameLength = 255;
}  // namespace SavedGame

// A saved game's bytes, walked field by field (CSavedGames::ParseSavedGame)
// and taken apart into the sections that the session, the world and the
// computer players read: NETG the session's records, GRID the id of the
// player whose fog it is and the grid's record, WRLD the world's state
// (CWorld::SaveState's layout), VIEW fields 6 to 11, MAPF the map's folder,
// AI the computer players' block.
class CSavedGameFile {
public:
    struct SSection {
        uint32_t tag;
        std::vector<uint8_t> bytes;
        size_t size;
    };
    const SSection* Find(uint32_t tag) const;
    const uint8_t* Data(const SSection& s) const { return s.bytes.data(); }
    uint32_t GameType() const { return m_gameType; }
    const std::vector<SSection>& Sections() const { return m_sections; }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

    // Set by the reader.
    void Clear();
    void SetBytes(std::vector<uint8_t> bytes) { m_bytes = std::move(bytes); }
    void SetGameType(uint32_t type) { m_gameType = type; }
    const std::string& BriefingAnimation() const { return m_briefing; }
    void SetBriefingAnimation(const char* name) { m_briefing = name ? name : ""; }
    // False when a section of the tag is there already.
    bool AddSection(uint32_t tag, std::vector<uint8_t> bytes);

private:
    std::vector<uint8_t> m_bytes;
    std::vector<SSection> m_sections;
    uint32_t m_gameType = 0;
    std::string m_briefing;
};

// What a saved game's first fields tell before a game is started with it.
struct SSavedGameInfo {
    uint32_t gameType = 0;
    CStrBuf mapFile;
    uint64_t gameTime = 0;
    // The ticks its world had stepped.
    uint32_t ticks = 0;
};

// True for a name a saved game may have: one plain file name (no folder, no
// "..", no drive), at most SavedGame::kMaxNameLength characters.
bool SavedGame_IsPlainName(const char* name);

class CNetGame;
class CTurnOrders;

// The saved games of a session, in one place: the parts that every save
// writes and every load reads, a save asked for and written between two
// turns, the saved game the host continues at its next start, and the one
// this machine loads when the game loop starts. The network game owns it
// (CNetGame::SavedGames) and it reads the session's and the world's records
// through it.
class CSavedGames {
public:
    explicit CSavedGames(CNetGame& net) : m_net(net) {}
    CSavedGames(const CSavedGames&) = delete;
    CSavedGames& operator=(const CSavedGames&) = delete;

    // The computer players' block's keeper (null: none; a save then writes
    // a fresh record for each computer player and a load walks the block
    // and leaves it).
    void SetComputerPlayers(ISavedComputerPlayers* computers) { m_computers = computers; }
    // The game's own fields (null: none).
    void SetSavedView(ISavedGameView* view) { m_savedView = view; }
    // The whole game as a saved game's bytes (the computer players this
    // machine runs and its way searches then start again from them, as a
    // loaded game's do). False without a world.
    bool SaveGame(std::vector<uint8_t>& out);
    // Asks for a save into the file (a name below the game's root, or a
    // full path). It is written between two turns (WriteBetweenTurns), once
    // every order sent before the request has run and no way that came
    // waits for its unit to take it, so that a game loaded from the file
    // runs as the game that goes on: the file keeps no order waiting for
    // its frame. Orders sent before the request are those of this machine's
    // players (on a client, once its server has them, in the frames its
    // server announces next) and those in every frame this machine knows of
    // at that point. done is told whether it was written (with the reason
    // when not) when it is, or when the game ends first (nothing is
    // written then).
    // False (nothing asked) while no game runs or another save waits.
    bool RequestSave(const char* path, std::function<void(bool written, const std::string& error)> done);
    bool SaveRequested() const { return !m_saveRequest.empty(); }
    // The turn manager asks at every turn once the frame's orders ran, before
    // the computer players and the world step: the save asked for is
    // written now when its orders ran and no way that came waits for its
    // unit to take it; it is dropped when the game no longer runs.
    void WriteBetweenTurns();
    // The file of a saved game's name: "Save\<name>" below the game's root.
    std::string SavedGamePath(const char* name);
    // Reads a saved game's file whole and walks it (ParseSavedGame); false
    // with the reason.
    bool ReadSavedGame(const char* path, CSavedGameFile& file, std::string& error);
    // Walks a saved game's bytes field by field (every count and length
    // bounded, the objects read against this world's templates, the
    // computer players' records) and takes them apart into file's sections;
    // false with the reason. Nothing of the session or the world changes.
    bool ParseSavedGame(std::vector<uint8_t> bytes, CSavedGameFile& file, std::string& error);
    // Its first fields alone: its game type and its map.
    static bool ReadSavedGameHead(const std::vector<uint8_t>& bytes, SSavedGameInfo& info,
                                  std::string& error);
    // Reads a walked file's session: what the game continues.
    static bool ReadSavedGameInfo(const CSavedGameFile& file, SSavedGameInfo& info);
    // Hosting: the next start continues the saved game of that name (its
    // file read and checked whole; info tells its map and game type). An
    // empty name: the next start is a new game again. False with the reason
    // (the caller says it).
    bool HostSavedGame(const char* name, SSavedGameInfo* info, std::string& error);
    const CStrBuf& HostedSavedGame() const { return m_hostedSave; }
    // The host's start went out whole (SETGAMELOOP): the next start is a new
    // game unless a saved game is hosted again.
    void HostedGameStarted();
    // The saved game this machine loads when the game loop starts (the host
    // named it for this start), and why it cannot when it cannot.
    bool SavedGamePending() const { return !m_pendingSave.IsEmpty(); }
    const CStrBuf& PendingSavedGame() const { return m_pendingSave; }
    const std::string& SavedGameError() const { return m_pendingError; }
    // Checks every section of a saved game against this session and its
    // world, changing nothing; false with the reason.
    bool CheckSavedGame(const CSavedGameFile& file, std::string& error);
    // The saved game last checked, for its parts' own checks (they are read
    // before its session and world are taken, and again after): the game
    // time of the tick it resumes with, and its players that a computer
    // plays.
    struct SSavedGameChecked {
        uint64_t gameTime = 0;  // of its world's ticks (CWorld::TickGameTime)
        std::vector<int32_t> computerPlayers;
        // The saved game's map rectangle (left, top, right, bottom), from
        // its world grid's record.
        int32_t mapRect[4] = {0, 0, 0, 0};
    };
    const SSavedGameChecked& SavedGameChecked() const { return m_savedGameChecked; }
    // Takes a checked saved game: the session's records, the world grid,
    // the world's whole state, the computer players. False with the reason.
    bool LoadSavedGame(const CSavedGameFile& file, std::string& error);
    // The host named the saved game of this start (in its STARTGAME request:
    // an empty name for none): this machine reads and checks its own copy.
    void TakeSavedGameAnnouncement(uint32_t crc, const char* name);
    // The host's client asks its server to start the game: STARTGAME (102)
    // with the saved game this start continues, when there is one. Its
    // payload: nothing for a new game; else u32 the CRC-32 of the saved
    // game's file and its name with the zero. The server relays it as it
    // came, so every machine learns the saved game with the start and checks
    // its own copy before MAPCHANGESTART.
    bool SendStartRequest();
    // Reads that payload: false when it is neither empty nor a CRC and a
    // name that use it up exactly.
    static bool ReadStartRequest(const uint8_t* data, size_t size, uint32_t* crc, CStrBuf* name);
    // A client's STARTGAME: the saved game it names is kept for the check at
    // MAPCHANGESTART (one that does not read names no file: the start is
    // called off there); TakeKeptStartRequest announces it then and forgets it.
    void KeepStartRequest(const uint8_t* data, size_t size);
    void TakeKeptStartRequest();
    // The game loop starts (SETGAMELOOP, in the same frame everywhere): the
    // saved game this machine loads, or the map's objectives.
    void StartGameLoop();
    // A reset of the session: no saved game is hosted or pending.
    void Forget();

private:
    // The save asked for may be written in this turn: every frame known to
    // hold an order sent before the request has run (RequestSave).
    bool OrdersBeforeSaveRan();
    // The save asked for is not written; done is told why.
    void DropSaveRequest(const char* why);
    // The saved game's players: the local one first, then the others by id
    // (never the neutral one).
    std::vector<int32_t> SavedPlayers();
    // The network game block (field 3): the two descriptions, the hosted
    // server's name, the session's record, the briefing animation, the
    // counters, the players' records (players: the local one first) and the
    // map's folder. LoadState reads the session's section of a walked file.
    void SaveState(CStateArchive& ar, const std::vector<int32_t>& players, const std::string& session,
                   const std::vector<uint32_t>& outIds);
    // The session's record (SavedGame.h).
    std::string SessionRecord(const std::vector<int32_t>& players, const std::vector<uint32_t>& outIds,
                              const std::vector<uint32_t>& fielded);
    // The network game's section of a saved game taken apart (NETG, the
    // session's records in SavedGame.cpp's layout); read, it tells the ids
    // of its players, and of those a computer plays.
    bool LoadState(CStateArchive& ar, std::vector<int32_t>* playerIds,
                   std::vector<int32_t>* computerIds = nullptr);

    CNetGame& m_net;
    // The computer players' block's keeper, the game's view, the save asked for, the game the
    // host continues at its next start, the one the last STARTGAME named
    // (until MAPCHANGESTART), the one this machine loads at the game loop's
    // start.
    ISavedComputerPlayers* m_computers = nullptr;
    ISavedGameView* m_savedView = nullptr;
    std::string m_saveRequest;
    std::function<void(bool, const std::string&)> m_saveDone;
    // What the save asked for waits for: this machine's orders to reach its
    // server (m_saveFrame: the frame current at the request), then, on a
    // client, the server's next frame past the last one known
    // (m_saveFrame), then the frame m_saveFrame to run (0: none).
    enum : uint8_t { kSaveSettling, kSaveServer, kSaveFrames };
    uint8_t m_saveWait = kSaveSettling;
    uint16_t m_saveFrame = 0;
    // The turns the save asked for has waited, and what it said it waits
    // for: after kSaveSayAfter turns it says so on the console.
    static constexpr uint32_t kSaveSayAfter = 15;
    uint32_t m_saveTurns = 0;
    std::string m_saveSaid;
    CStrBuf m_hostedSave;
    uint32_t m_hostedSaveCrc = 0;
    CStrBuf m_startSave;
    uint32_t m_startSaveCrc = 0;
    CStrBuf m_pendingSave;
    std::string m_pendingError;
    std::unique_ptr<CSavedGameFile> m_pendingFile;
    SSavedGameChecked m_savedGameChecked;
};
