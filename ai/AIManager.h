// The computer-player manager: owns the computer players of a game and
// steps them once per executed logic tick, before the world's own turn. It
// runs on the host only: the players read the world through its query
// (CWorld::Query) and give orders through its order interface
// (CWorld::Commands), which travel to every machine as any player's do; a
// computer player's player is registered with the session by the host
// (CNetGame::AddComputerPlayer) and so exists on every machine.
//
// Each tick it takes the world's units once, hands every unit that came
// into play (a higher object id than any it saw) to every computer player,
// and steps them in the order they were added. Their generators are seeded
// from the manager's seed (set from the game) and their player ids.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "ai/AILearner.h"
#include "ai/AIMonitor.h"
#include "ai/ComputerPlayer.h"
#include "ai/LearningFiles.h"
#include "netgame/saved/SavedGame.h"
#include "world/WorldRoles.h"

class CWorld;
class CNetGame;
class CStateArchive;
class CCommandInterpreter;
class CE3DScreen;
class CRace;
class CUnitTemplate;

// The seed of the generator of the computer player of the id.
uint32_t AIManager_PlayerSeed(uint32_t seed, int32_t playerId);

class CAIManager : public ISavedComputerPlayers, public IUnitWatcher {
public:
    CAIManager(CWorld* world, CNetGame* net);
    ~CAIManager() override;
    CAIManager(const CAIManager&) = delete;
    CAIManager& operator=(const CAIManager&) = delete;

    // Every computer player goes; the manager is active.
    void ReInitialize();
    // For the map loaded (its name and its folder; empty: none): every
    // computer player starts on it, then "ai.cfg" runs.
    void InitializeCommanders(const char* mapName, const char* mapFolder);
    // The map the computer players are to start on (its name and folder,
    // where their learning files are read), before it is loaded: a
    // computer player added now starts on it.
    void SetMap(const char* mapName, const char* mapFolder);
    // The session's game reset: as ReInitialize (every computer player
    // goes, the manager is active); nothing while the session is destroyed.
    void ResetOnGameReset(bool shuttingDown);
    // One tick of every computer player while the manager is active.
    void Tick();
    // A unit left play: every computer player folds what it has not yet
    // folded of the unit's values into its danger grid and forgets it.
    void FlushUnit(int32_t id, float x, float z, float valueLost, float valueDestroyed) override;
    // A hit changed a unit's values: every computer player folds what came
    // since its grid last took them, once more than 10.
    void UnitValuesChanged(int32_t id, float x, float z, float valueLost, float valueDestroyed) override;

    // A computer player for a new player of the id (-1: the session's next
    // free id) and race (null or "": the first race nobody else plays):
    // hosting only. Null when the id is taken or the race unknown or this
    // machine does not host.
    CComputerPlayer* AddCommander(int32_t playerId, const char* race);
    // The computer player of the id and its player go; false when none.
    bool RemoveCommander(int32_t playerId);
    // The player of the id left the session (a reset deleted it, or it went):
    // its computer player goes, its player is not touched. The tick finds
    // such players (DropLostPlayers) before it steps the others.
    void RemovePlayer(int32_t playerId);
    // A unit came into play: every computer player takes it for sorting. The
    // tick finds such units (an id above any it saw) in the world's list.
    void AddUnit(int32_t id);
    // AI_CentreCameraToTeam: the point the camera centres on to show the
    // computer player's base (its structures' mean place; the map's middle
    // before it has one); false for no computer player of the id.
    bool CentreCameraToTeam(int32_t playerId, float* x, float* z) const;
    // AI_Active changed: the cheat's shares follow at once (0 while off).
    void OnActiveChanged();
    CComputerPlayer* Find(int32_t playerId) const;
    CComputerPlayer* FindByName(const char* name) const;
    void ReadInitParameters();
    void AttackWithCommander(int32_t playerId);
    // Where the camera should look to see the player's base; false for a
    // player without one.
    bool BaseCentre(int32_t playerId, float* x, float* z) const;

    // ---- what the computer players share
    // Every player's base from its structures (players without structures
    // keep the one they had).
    void UpdateBases(const SAIUnits& units);
    const SAIBase* BaseOf(int32_t playerId) const;
    // The units the computer players saw at their last tick.
    const SAIUnits& UnitsOfLastTick() const { return m_units; }
    std::string RaceNameOf(int32_t playerId) const;
    // The record of a unit template, read once a tick (an empty one for null);
    // ForgetTemplates makes them read anew (each tick and each start of a
    // computer player does).
    const CWorldQuery::SUnitTemplate& Template(const CUnitTemplate* tmpl) const;
    void ForgetTemplates() const { m_templates.clear(); }

    // ---- the monitor window (AIMonitor.h)
    // AI_StartMonitor: opens the window (again, when it was closed); when it
    // cannot be made, "Can't create AI dialog" on the standard error stream,
    // and the monitor keeps its rows without a window.
    void StartMonitor();
    CAIMonitorDialog* Monitor() const { return m_monitor.get(); }
    // The game's screen: its font draws the monitor.
    void SetScreen(CE3DScreen* screen) { m_screen = screen; }

    // ---- learning matches (AILearner.h)
    // AI_StartLearn and AI_StopLearn.
    void StartLearn();
    void StopLearn();
    CAILearner* Learner() const { return m_learner.get(); }
    // Runs command text through the console's interpreter (nothing without
    // one); whether the interpreter has the command a line begins with.
    void Execute(const char* text);
    bool HasCommand(const char* line) const;
    // Whether the session's cheats are off (false without a session); this
    // host's session takes cheats (units made from nothing) or not.
    bool CheatsOff() const;
    void SetCheats(bool on);
    // Whether the player of the id is this machine's own.
    bool IsLocalPlayer(int32_t playerId) const;

    // ---- saved games: the computer players' block (AIRecords.h)
    // Writes one record for each player of the list (the saved game's
    // players that a computer plays, by id): its computer player's, or a
    // fresh one where this machine runs none. The computer players written
    // then start again from their records, as a loaded game's do.
    void SaveState(CStateArchive& ar, const std::vector<int32_t>& players) override;
    // The same for the world's players that computers play.
    void SaveState(CStateArchive& ar);
    // Reads the records of the players of the list: a checking archive
    // checks them (each against the saved game's map and the time it
    // resumes with) and changes nothing; an
    // applying one, on the host, makes each player's computer player where
    // it has none, drops those the list does not name and starts each from
    // its record. Another machine reads the block and leaves it. False with
    // the reason.
    bool LoadState(CStateArchive& ar, const std::vector<int32_t>& players, std::string* why) override;
    // Both passes over the bytes of a block of the world's players that
    // computers play, held against the world as it stands (nothing may
    // follow it).
    bool LoadState(const uint8_t* data, size_t size, std::string* why = nullptr);

private:
    // A new computer player is told of every unit already in play.
    // The cheat's share of every computer player (CComputerPlayer::
    // CheatShare) goes to every machine when it differs from the one sent
    // (CNetGame::SetComputerCheat): the world gives it back there.
    void SendCheatShares();
    void FeedExistingUnits(CComputerPlayer& cp);
    // After the computer players started again: the units handed to them are
    // the world's now, the bases are read again.
    void RestartShared();
    // LoadState with the records held against the map's rectangle and the
    // game time now.
    bool ReadState(CStateArchive& ar, const std::vector<int32_t>& players, std::string* why, uint64_t now,
                   const int32_t rect[4]);

public:
    // ---- the learning files
    // The shared folder ("AIVALUES" of the installation) and the statistics
    // file in it.
    std::string ValuesFolder() const;
    std::string StatisticsPath() const;
    // A learning file for reading: false when it does not open. A number
    // of it read malformed names the file and the entry on the console.
    bool OpenLearningFile(const std::string& path, int numbers, CAIFile* file) const;

    // The console's AI_ rows, with the manager as their context.
    void RegisterCommands(CCommandInterpreter* ip);

    const std::string& MapName() const { return m_mapName; }
    const std::string& MapFolder() const { return m_mapFolder; }
    int32_t FileIndex() const { return m_fileIndex; }
    bool Debug() const { return m_debug != 0; }
    size_t Count() const { return m_players.size(); }
    const std::vector<std::unique_ptr<CComputerPlayer>>& Players() const { return m_players; }
    CWorld* World() const { return m_world; }
    CNetGame* Net() const { return m_net; }

    int32_t m_active = 0;     // AI_Active
    int32_t m_debug = 0;      // AI_Debug
    int32_t m_fileIndex = 0;  // the difficulty: 0 easy, 1 medium, 2 hard
    uint32_t m_seed = 1;      // the game's seed for the players' generators

private:
    // Whether the player of the id is one this machine runs a computer
    // player for (a reset of the session deletes it, and a later player may
    // take its id).
    bool PlaysHere(int32_t playerId) const;
    // Computer players whose player is gone (or is no longer theirs) go.
    void DropLostPlayers();
    // The race of the name (null when there is none), or, for "", the first
    // race that no player but self plays.
    const CRace* ChooseRace(const char* name, int32_t selfId) const;

    CWorld* m_world;
    CNetGame* m_net;
    CCommandInterpreter* m_interpreter = nullptr;
    std::unique_ptr<CAILearner> m_learner;
    std::unique_ptr<CAIMonitorDialog> m_monitor;
    CE3DScreen* m_screen = nullptr;
    std::string m_mapName, m_mapFolder;
    std::vector<std::unique_ptr<CComputerPlayer>> m_players;
    std::map<int32_t, SAIBase> m_bases;  // by player id
    SAIUnits m_units;
    int32_t m_lastSeenId = -1;
    // The records of the templates read this tick (looked up, never walked).
    mutable std::unordered_map<const CUnitTemplate*, CWorldQuery::SUnitTemplate> m_templates;
};
