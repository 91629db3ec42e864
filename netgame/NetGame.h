// The network game: the one game session of the program, in server or
// client role, on top of the network engine.
//
// Every game runs through it, the single-player one included. A machine that
// hosts runs the server and, beside it, its own client, joined to that server
// through a loopback pair of connections, so the host's requests take the
// same road as a remote client's. A machine that joins a remote game runs
// only the client side. Every change of the shared world goes as a request
// from a client to the server; the server checks that the sending
// connection may make it and sends it to every client, stamped with a
// lockstep frame; every machine applies it when its logic tick executes that
// frame. The server also checks now and then that its clients' worlds are
// its own (sync checks) and brings a client that fell out of step back to
// its state (resync).
//
// The game object creates the one CNetGame at start-up and deletes it at
// shutdown. It is given narrow roles of the game (netgame/NetGameRoles.h)
// and the world it carries orders for (SetWorld): the orders of a frame
// (the world's game messages, CWorld::IsWorldOrder) are gathered in the
// frame's turn orders (ExecuteFrame) and handed to CWorld::Tick by the frame
// loop, never applied to the scene by a handler. It owns the players of the
// session, which the world is given. Everything here runs on the game's thread: the engine's receive
// thread only reads datagrams and queues their messages, which the frames
// hand to their handlers (Flush of the queues, the frames' messages when the
// logic tick executes them).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/StateArchive.h"
#include "core/StrBuf.h"
#include "netgame/NetGameRoles.h"
#include "netgame/client/NetClient.h"
#include "netgame/lobby/Lobby.h"
#include "netgame/lobby/ServerInfo.h"
#include "netgame/saved/SavedGame.h"
#include "netgame/server/NetServer.h"
#include "netgame/session/GameSocket.h"
#include "netgame/session/NetMessages.h"
#include "netgame/session/NetSession.h"
#include "netgame/session/SyncChecks.h"
#include "nwe/Engine.h"
#include "nwe/FrameTable.h"
#include "nwe/ListEntry.h"
#include "nwe/Message.h"
#include "nwe/MessageTypes.h"
#include "world/World.h"
#include "world/WorldPlayers.h"
#include "world/WorldRoles.h"

class CE3DSurface;
class CCommandInterpreter;
class CMasterClient;
class CServerBrowser;
class NWESocket;

class CNetGame : public NWEEngine {
public:
    // The engine runs with its threads unless setup says otherwise (a test
    // reads the sockets itself).
    explicit CNetGame(const SNetRoles& roles = SNetRoles(), const SNWEEngineSetup& setup = SNWEEngineSetup());
    ~CNetGame() override;

    // ---- the world and the roles
    // The world whose orders the frames carry; it is given the players of the
    // session (null: none; the session then carries orders for nobody).
    void SetWorld(CWorld* world);
    CWorld* World() const { return m_world; }
    void SetRoles(const SNetRoles& roles);
    IWorldConsole& Console() const { return *m_console; }
    IWorldFiles& Files() const { return *m_files; }
    ILockstepClock& Clock() const { return *m_clock; }
    IGameFlow& Flow() const { return *m_flow; }
    IMapLoader& Maps() const { return *m_maps; }
    // A session given no game clock (a tool) keeps no pace: it sends no
    // timing or speed of its own.
    bool HasGameClock() const { return m_clockGiven; }
    // The world's sending role: its game messages go to the session as
    // requests (Send), a player's behind that player's earlier ones.
    IOrderSender& Sender() { return m_sender; }

    // ---- the parts
    // The host role: its start, the start handshake, the pace, the checks
    // and resyncs it runs (netgame/server/NetServer.h).
    CNetServer& Server() { return m_server; }
    const CNetServer& Server() const { return m_server; }
    // The client side: the join, the pings, the wait for each frame and the
    // ask for it (netgame/client/NetClient.h).
    CNetClient& Client() { return m_client; }
    const CNetClient& Client() const { return m_client; }

    // ---- roles
    // Hosts (CNetServer::Start).
    bool StartServer(uint16_t port, bool localOnly = false) { return m_server.Start(port, localOnly); }
    // Joins a remote server (CNetClient::Connect).
    bool Connect(const char* address) { return m_client.Connect(address); }
    // Leaves the server (DISCONNECT) or ends the hosted game (SERVERQUIT),
    // and returns to a local game and the main menu (Disconnected.cfg, as
    // when the connection is lost), saying so.
    void Disconnect();
    // This machine cannot take part in the game being started (the map's
    // box or the saved game did not load): it says why on the console and,
    // at its next update, leaves the game as a player leaves it (the full
    // reset: DISCONNECT to the server, or SERVERQUIT from a host) and goes
    // back to the main menu (ExitToMenu.cfg). The others see the player
    // leave and go on.
    void LeaveGame(const char* why);
    // A full reset: the players but the local and the neutral one go, every
    // team goes, the links close and the local loopback pair is made again.
    void ResetGame(bool full = true);
    // SERVERQUIT to every client from a host, DISCONNECT from a client.
    void SendGoodbyes();
    // Called by every reset of the game state once the other players went
    // (the computer-player manager starts afresh there), with whether the
    // session is being destroyed; an empty one removes it.
    void SetGameResetHook(std::function<void(bool closing)> hook) { m_onGameReset = std::move(hook); }
    void ResetToLobby();
    void StartLocalLoopback();
    bool IsHosting() const { return m_session.Hosting(); }
    bool IsClientConnected() const { return m_session.ClientConnected(); }
    // Joined to a remote server and through the whole join.
    bool IsJoined() { return m_session.IsJoined(); }
    // The game runs on this machine alone: it hosts the session, and no
    // other machine has joined it or waits to (its own client and its
    // computer players only). The map editor works only then.
    bool AloneOnThisMachine() { return m_session.AloneOnThisMachine(); }

    // ---- the session: the links, the frames and their queues, sending, the
    // per-frame service, the sync state, the flags and the link settings
    // (netgame/session/NetSession.h)
    CSession& Session() { return m_session; }
    const CSession& Session() const { return m_session; }

    // ---- sending (CSession)
    bool Send(int type, const void* data, int length, NWEList* slot1 = nullptr, NWEList* slot2 = nullptr) {
        return m_session.Send(type, data, length, slot1, slot2);
    }
    void SendGameDir(const char* name) { m_session.SendGameDir(name); }
    void SendPause(int32_t value) { m_session.SendPause(value); }
    void SendChat(const char* name, const char* text, int r, int g, int b) {
        m_session.SendChat(name, text, r, g, b);
    }
    void AnnounceMap(const char* file) { m_session.AnnounceMap(file); }
    // The local player allies with another or breaks the alliance; the host
    // sends it to every machine in one frame (HostRequests.cpp).
    bool RequestAlliance(int32_t otherId, bool ally);
    // ---- the per-frame service and the lockstep frames (CSession)
    void Update(int idleOnly);
    bool LogicTickGate() { return m_session.LogicTickGate(); }
    bool InterfaceTickGate() { return m_session.InterfaceTickGate(); }
    float TickLead() const { return m_session.TickLead(); }
    float FrameCountdown() const { return m_session.FrameCountdown(); }
    void CountDownFrame(float elapsed) { m_session.CountDownFrame(elapsed); }
    void RestartFrameCountdown(float seconds) { m_session.RestartFrameCountdown(seconds); }
    uint16_t CurrentFrame() const { return m_session.CurrentFrame(); }
    // The longest any player has kept the game waiting, in real seconds (0
    // when none does).
    float LargestWait() const;
    // The server's checks and resyncs, every machine's resync step, then the
    // current frame closes (announced by the server) and the next is current.
    void ResyncClients();
    // Deletes every player marked for removal.
    void RemoveMarkedPlayers();
    // Reply of the frame that the server waits for.
    void FinishMarkReply() { m_client.FinishMarkReply(); }

    // ---- players, teams, races
    // The lobby's part: what the session keeps of each player beside the
    // world's record (its link, latency, waits) by id, the player's own name
    // and colour, a lobby row's requests, the chat's routing and the host's
    // colour list (netgame/lobby/Lobby.h).
    CNetLobby& Lobby() { return m_lobby; }
    const CNetLobby& Lobby() const { return m_lobby; }
    // The session's players (world/WorldPlayers.h): by id and by value.
    CWorldPlayers& Players() { return m_players; }
    const CWorldPlayers& Players() const { return m_players; }
    // The ids the host gives the next player and the next owner it
    // registers (Take...: that id, and the next one after it).
    int32_t NextPlayerId() const { return m_nextPlayerId; }
    int32_t NextOwnerId() const { return m_nextOwnerId; }
    int32_t TakeNextPlayerId() { return m_nextPlayerId++; }
    int32_t TakeNextOwnerId() { return m_nextOwnerId++; }
    void SetNextPlayerId(int32_t id) { m_nextPlayerId = id; }
    void SetNextOwnerId(int32_t id) { m_nextOwnerId = id; }
    void ResetPlayerCounters();
    // Server: takes a player's information record (the u32 id first, the
    // owner id last, which the server writes) from a connection: a new
    // player of it when the id has none, and sends the record to every
    // client. The player's id.
    int32_t RegisterPlayer(CGameSocket* connection, int32_t id, std::vector<uint8_t>& record);
    // Hosting: a computer player's player under the id (above 1, unused) as
    // the host's own client registers one, its record's computer bit set and
    // this machine marked as the one that runs it; every client learns it.
    // False when not hosting or the id is taken.
    bool AddComputerPlayer(int32_t id, const char* name, const CRace* race, const float colour[3]);
    // Hosting: the computer player's player leaves (DELETEPLAYER); false
    // when there is none of that id that this machine runs.
    bool RemoveComputerPlayer(int32_t id);
    // Hosting: the cheat's share (percent, at most 100; 0 stops it) of a
    // computer player this machine runs goes to every machine in its
    // information record's attribute word (PLAYER_REGISTER again, framed):
    // each takes it when the frame runs, so every machine's world gives
    // back the same in the same tick. Nothing changes here before. False
    // when there is no such player.
    bool SetComputerCheat(int32_t id, uint16_t share);
    void ResolveTeamLeaders();
    // Hosting: DELETETEAM for every team whose leader is gone (unless kept).
    void DeleteOrphanTeams();
    // Deletes a player (never the local or the neutral one).
    void DeletePlayer(int32_t id);
    // Players of the lobby other than the neutral one.
    int CountPlayers() const;

    // ---- the sync state of the world
    // The world's StateHash (0 without a world): the object-id counter,
    // every object's sync image in id order and every player's sync record.
    // Equal on every machine that is in step.
    uint32_t WorldSyncCrc();

    // ---- saved games: their one home (netgame/saved/SavedGame.h: the file's
    // layout and CSavedGames), which this session owns
    CSavedGames& SavedGames() { return m_savedGames; }
    // After a map has loaded: every player takes the map's objects placed
    // for its owner id (CWorldPlayers::AttachOwnedObjects), in the players' order.
    void AttachObjectsToPlayers();

    // ---- the console: the network area's commands and settings
    // (Connect, StartServer, Name, the srv_, cl_, nw_ and si_ rows), with
    // this session as their context.
    void RegisterCommands(CCommandInterpreter* ip);
    // Its rows of the master server, the browser and the chat
    // (NetLobbyCommands.cpp), which RegisterCommands registers too.
    void RegisterLobbyCommands(CCommandInterpreter* ip);

    // ---- statistics and errors
    void ReportV(const char* fmt, va_list ap) override;
    // The session's figures and one line per player: printed on the console
    // (the PrintStats command), or drawn onto a surface each frame (the
    // frame-rate and players overlays).
    void PrintStats();
    void PrintStats(CE3DSurface* surface);
    std::vector<std::string> StatsLines();
    void SetBenchmarkSpeed(float speed) { m_session.SetBenchmarkSpeed(speed); }
    void ApplyRate() { m_session.ApplyRate(); }
    void PrintColor(int r, int g, int b, bool echo, const char* fmt, ...);
    void Printf(const char* fmt, ...);

    // ---- the session's data

private:
    // The stand-ins for roles not given (made and deleted beside the
    // roles), declared first so that they go last: the other members may reach
    // them as they go.
    struct SQuietRoles;
    struct SQuietRolesDelete {
        void operator()(SQuietRoles* quiet) const;
    };
    std::unique_ptr<SQuietRoles, SQuietRolesDelete> m_quiet;
    CWorldPlayers m_players;
    int32_t m_nextPlayerId = 2;
    int32_t m_nextOwnerId = 2;
    bool m_leaving = false;  // LeaveGame: this machine leaves at its next update

    // The world's sending role, on this session.
    class CSender : public IOrderSender {
    public:
        explicit CSender(CNetGame& net) : m_net(net) {}
        bool Send(int type, const void* data, int length) override;
        bool SendForPlayer(int32_t playerId, int type, const void* data, int length) override;

    private:
        CNetGame& m_net;
    };

    // First made, last gone: the other parts reach the links through it.
    CSession m_session{*this};
    CNetLobby m_lobby{*this};
    CWorld* m_world = nullptr;
    IWorldConsole* m_console = nullptr;
    IWorldFiles* m_files = nullptr;
    ILockstepClock* m_clock = nullptr;
    IGameFlow* m_flow = nullptr;
    IMapLoader* m_maps = nullptr;
    bool m_clockGiven = false;
    CSender m_sender{*this};
    CNetServer m_server{*this};
    CNetClient m_client{*this};
    std::function<void(bool closing)> m_onGameReset;
    CSavedGames m_savedGames{*this};

    void Resync(NWEFrame* frame);
};
