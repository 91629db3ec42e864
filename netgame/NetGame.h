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
#include "netgame/GameSocket.h"
#include "netgame/Lobby.h"
#include "netgame/NetClient.h"
#include "netgame/NetGameRoles.h"
#include "netgame/NetMessages.h"
#include "netgame/NetServer.h"
#include "netgame/SavedGame.h"
#include "netgame/ServerInfo.h"
#include "netgame/SyncChecks.h"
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
    // and resyncs it runs (netgame/NetServer.h).
    CNetServer& Server() { return m_server; }
    const CNetServer& Server() const { return m_server; }
    // The client side: the join, the pings, the wait for each frame and the
    // ask for it (netgame/NetClient.h).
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
    // Closes every link and socket but the master's chat and the browser's
    // (those only when the network game goes).
    void CloseAllSockets();
    // A full reset: the players but the local and the neutral one go, every
    // team goes, the links close and the local loopback pair is made again.
    void ResetGame(bool full = true);
    // Called by every reset of the game state once the other players went
    // (the computer-player manager starts afresh there), with whether the
    // session is being destroyed; an empty one removes it.
    void SetGameResetHook(std::function<void(bool closing)> hook) { m_onGameReset = std::move(hook); }
    void ResetToLobby();
    void StartLocalLoopback();
    bool IsHosting() const { return m_hosting != 0; }
    bool IsClientConnected() const { return m_clientConnected != 0; }
    // Joined to a remote server and through the whole join.
    bool IsJoined();
    // The game runs on this machine alone: it hosts the session, and no
    // other machine has joined it or waits to (its own client and its
    // computer players only). The map editor works only then.
    bool AloneOnThisMachine();
    // Joined to a remote server, or hosting one that others joined.
    bool HasOtherPlayers();

    // ---- sending
    // A request to the server: on the host's own client link when hosting,
    // else on the link to the server; false when there is none. slot1 is a
    // message group, slot2 the group whose earlier messages go first (a
    // player's send slot as both keeps its messages in order).
    bool Send(int type, const void* data, int length, NWEList* slot1 = nullptr, NWEList* slot2 = nullptr);
    // Server: to every client (the host's own included). A framed type with
    // frame 0 gets the next frame that executes; false when the type is not
    // one of the server's.
    bool SendToAllClients(int type, const void* data, int length, NWEList* slot1 = nullptr,
                          NWEList* slot2 = nullptr, uint16_t frame = 0);
    // A chat line from the server to everyone (MESSAGE), the sender's name
    // shown when given.
    void BroadcastMessage(const char* sender, const char* text, int r, int g, int b);
    // Sends the game directory's name as GAMEDIR (the host's clients then
    // switch to it).
    void SendGameDir(const char* name);
    // PAUSE (non-zero: paused).
    void SendPause(int32_t value);
    // The local player allies with the player of the id or breaks the
    // alliance; the host sends it to every machine in one frame
    // (HostRequests.cpp). False for no player of the id or the neutral one.
    bool RequestAlliance(int32_t otherId, bool ally);
    // A chat line to everyone: to the contacted server's players while the
    // browser holds a contact, to the master's channel while the chat is up
    // and no one else plays here, else through the server to the game.
    void SendChat(const char* name, const char* text, int r, int g, int b);
    // The hosted description to one connection, or to every client.
    void SendServerInfo(CGameSocket* to = nullptr);
    // Hosting: the map file the description names becomes this one and the
    // description goes to every client (they play the map the host names).
    // Not hosting: nothing.
    void AnnounceMap(const char* file);

    // ---- the per-frame service and the lockstep frames
    // Engine work, time-outs, the client's join and pings, the host's game
    // speed control, the master's links and the server browser.
    void Update(int idleOnly);
    // A client's test traffic (nw_DummyNum messages a frame).
    void SendDummyTraffic();
    // Whether the logic tick runs now (after the game's clock said a tick is
    // due): the host flushes its queues and walks the resync it runs; a
    // client waits for its frame, asks the server when it waited too long,
    // and forces a tick after it reported the server ahead.
    bool LogicTickGate();
    // The interface frame's tick step decides the same way (the host always
    // ticks there).
    bool InterfaceTickGate();
    // How far behind real time the game may fall before a tick runs
    // (seconds); the current lockstep frame's number (0 without one).
    float TickLead() const { return m_tickLead; }
    // How long this machine still waits for its frame before it asks the
    // server (seconds; below 0: it asks). The game's frames count it down
    // by their real time and start it again while no tick is due.
    float FrameCountdown() const { return m_frameCountdown; }
    // The longest any player has kept the game waiting, in real seconds (0
    // when none does).
    float LargestWait() const;
    void CountDownFrame(float elapsed) { m_frameCountdown -= elapsed; }
    void RestartFrameCountdown(float seconds) { m_frameCountdown = seconds; }
    uint16_t CurrentFrame() const;
    // Hands the current frame's messages of the client queue to their
    // handlers (the tick body); call after the clock took the tick. The
    // world's orders among them are gathered, in their order, in orders (the
    // turn's orders for CWorld::Tick).
    void ExecuteFrame(CTurnOrders& orders);
    // The handlers' side: a world order of the frame being executed (outside
    // a frame it is dropped).
    void AddTurnOrder(uint16_t type, const void* data, size_t length);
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
    // colour list (netgame/Lobby.h).
    CNetLobby& Lobby() { return m_lobby; }
    const CNetLobby& Lobby() const { return m_lobby; }
    // The session's players (world/WorldPlayers.h): by id and by value.
    CWorldPlayers& Players() { return m_players; }
    const CWorldPlayers& Players() const { return m_players; }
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
    void ResolveTeamLeaders();
    // Hosting: DELETETEAM for every team whose leader is gone (unless kept).
    void DeleteOrphanTeams();
    // Deletes a player (never the local or the neutral one; nothing for
    // an id of nobody).
    void DeletePlayer(int32_t id);
    // Players of the lobby other than the neutral one.
    int CountPlayers() const;

    // ---- the sync state of the world
    // The world's StateHash (0 without a world): the object-id counter,
    // every object's sync image in id order and every player's sync record.
    // Equal on every machine that is in step.
    uint32_t WorldSyncCrc();
    // Every lockstep message executed so far, folded in frame order: equal on
    // every machine that executed the same messages in the same frames.
    uint32_t ExecutedDigest() const { return m_executedDigest; }

    // ---- saved games: their one home (netgame/SavedGame.h: the file's
    // layout and CSavedGames), which this session owns
    CSavedGames& SavedGames() { return m_savedGames; }
    // The current frame's world orders, in the order they will run, without
    // running them (the turn a save written now continues with); false
    // without a current frame.
    bool PeekTurnOrders(CTurnOrders& next);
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
    // The settings the links use changed (passwords, packet size, the chat's
    // target): the server is asked for the packet size set now.
    void LinkSettingsChanged();
    // Where the master's id for this machine's server is kept: the value
    // "UniqueServerID" (a DWORD) of this key of HKEY_CURRENT_USER, read when
    // the network game is made and written when the master gives one.
    static constexpr const char* kUniqueServerIdKey = "Software\\Zq\\Tessarak\\Settings";
    void KeepUniqueServerId(uint32_t id);

    // ---- statistics and errors
    void ReportV(const char* fmt, va_list ap) override;
    void PrintStats(CE3DSurface* surface);
    void SetBenchmarkSpeed(float speed);
    void ApplyRate();

    // ---- roles and flags
    uint8_t m_hosting = 0;
    uint8_t m_clientConnected = 0;
    uint8_t m_localGame = 0;
    uint8_t m_gameReset = 0;
    uint8_t m_noGameDirSend = 0;
    uint8_t m_noConfigSave = 0;
    uint8_t m_closing = 0;   // the destructor runs: connections go without a word
    uint8_t m_polling = 0;   // no receive thread: the frames read the sockets
    uint8_t m_starting = 0;  // the constructor's reset: the game's state words stay as they are

    // ---- settings (console variables)
    float m_clientRate = 20000.0f;
    int32_t m_maxPacketSize = 1024;
    int32_t m_clientPort = 45322;  // nw_ClientPort (0: any)
    int32_t m_dummyNum = 0, m_dummySize = 1000;
    float m_serverUpdatePingTimeout = 3.0f;
    uint32_t m_uniqueServerId = 0;

    // ---- frame loop state (the frames of CGame drive it)
    float m_tickLead = 0.1111f;
    // The waits for frames start again: set by Update when this machine
    // did not serve its network for a while (a long load, a stalled window:
    // the frames' time stamps say nothing of the server then), and by the
    // end of a resync (the frames stood while everyone waited). A frame
    // record found next has its time stamp brought up to now.
    uint8_t m_touchTime = 0;
    uint8_t m_touchTimeAfterSync = 0;
    int64_t m_lastServiced = 0;   // when Update last ran (engine clock; 0 never)
    int32_t m_syncState = 0;      // 0 none, 1 collecting units, 2 finishing, 3 leaving the sync
    uint8_t m_resyncing = 0;      // a resync runs
    uint8_t m_frameExecuted = 0;  // the current frame's messages went to their handlers

    // ---- the session's data
    CWorldPlayers m_players;
    CServerInfo m_serverInfo;  // the hosted description
    CServerInfo m_joinedInfo;  // the current one (from the server)
    int32_t m_nextPlayerId = 2;
    int32_t m_nextOwnerId = 2;
    int32_t m_savedIdCounter = 0;
    uint32_t m_syncRequests = 0, m_syncAnswers = 0;
    int64_t m_waitStamp = 0;  // when the players' waits were last counted (engine clock)
    int64_t m_statsTime = 0;
    float m_rates[4] = {};  // packets in, out, bytes in, out per second
    uint32_t m_statsCounters[4] = {};
    uint32_t m_executedDigest = 0;
    uint32_t m_frameDigest = 0;               // the messages of the last executed frame
    std::unordered_set<int32_t> m_syncedIds;  // objects a resync confirmed (membership only)
    uint8_t m_notInSoftSync = 1;

    // ---- queues and registries
    // Queue 1: contacts and joining; queue 2: the server's; queue 3: the
    // client's (and the lockstep frames'); the sync queue: the resync step's.
    NWEQueue m_queue1{3}, m_queue2{3}, m_queue3{3}, m_syncQueue{3};
    NWEMessageTypes m_contactTypes{this};    // the server's first contact (the default peer)
    NWEMessageTypes m_serverPreTypes{this};  // the server's contacts before joining
    NWEMessageTypes m_clientPreTypes{this};  // the client's contacts before joining
    NWEMessageTypes m_serverTypes{this};     // the server's end of each client
    NWEMessageTypes m_clientTypes{this};     // the client's link to its server
    NWEFrameTable* m_frameTable = nullptr;

    // ---- sockets and links (entries naming the peers; empty once a peer goes)
    NWESocket* m_gameSocket = nullptr;
    NWERefList m_holders;
    NWEListEntry* m_clientLink = nullptr;      // a client's link to its server
    NWEListEntry* m_localClientEnd = nullptr;  // the host's own client
    NWEListEntry* m_localServerEnd = nullptr;  // the server's end of it
    NWEListEntry* m_contact = nullptr;         // the server's first contact (default peer)
    NWERefList m_clients;                      // every client's connection on this server
    NWERefList m_waiting;                      // joining clients, until a frame boundary

    // The send buffer (payloads are built here, then copied by the engine).
    CStateArchive m_send;

    // ---- the chat lines heard (the game's, a contacted server's and the
    // master's channel's), newest last, at most kChatLines; the lobby shows
    // them. A line keeps its colour; m_chatCount counts every line ever heard.
    struct SChatLine {
        std::string text;
        uint8_t rgb[3] = {255, 255, 255};
    };
    static constexpr size_t kChatLines = 256;
    std::deque<SChatLine> m_chatLines;
    uint32_t m_chatCount = 0;
    void NoteChatLine(const char* text, int r, int g, int b);

    // ---- the master server's links and the server browser
    std::unique_ptr<CMasterClient> m_master;
    std::unique_ptr<CServerBrowser> m_browser;

    // ---- used by the handlers
    CGameSocket* TakeLink(NWEListEntry* holder);
    CGameSocket* TakeClientLink() { return TakeLink(m_clientLink); }
    CGameSocket* TakeLocalServerEnd() { return TakeLink(m_localServerEnd); }
    bool IsLocalServerEnd(const NWEPeer* peer);
    // The connections of the client list, taken shared (give each back).
    std::vector<CGameSocket*> TakeClients();
    static void ReleaseAll(const std::vector<CGameSocket*>& list);
    // Makes a connection on the game socket with the registry; taken shared.
    CGameSocket* NewConnection(NWEMessageTypes* registry, const char* name);
    void SetHolder(NWEListEntry** holder, NWEPeer* peer);
    // Sends the payload built in m_send.
    bool SendBuilt(int type, NWEList* slot = nullptr) {
        return Send(type, m_send.GetData(), static_cast<int>(m_send.GetBuffer().size()), slot, slot);
    }
    bool SendBuiltToAll(int type, NWEList* slot = nullptr, uint16_t frame = 0) {
        return SendToAllClients(type, m_send.GetData(), static_cast<int>(m_send.GetBuffer().size()), slot,
                                slot, frame);
    }
    // MAPBOX on the connection: the map's name, then the bytes of its box.
    bool SendMapBox(CGameSocket* to, const char* path);
    // UPDATETIMINGINFO and SYNC_UPDATETIMINGINFO (94, 156) into the send
    // buffer: f32 the tick rate, u64 the time of the tick after the frame
    // the message runs in, u64 the game time once that frame has run. A
    // client that takes them in the frame has the server's game time from
    // then on (the world's timers read it).
    void WriteTimingInfo();
    // The frame a framed message sent now to all clients belongs to.
    uint16_t ChooseFrame(uint32_t length);
    // Folds an executed lockstep message into the digest.
    void NoteExecuted(const NWEMessage* m);
    void PrintColor(int r, int g, int b, bool echo, const char* fmt, ...);
    void Printf(const char* fmt, ...);

private:
    // The world's sending role, on this session.
    class CSender : public IOrderSender {
    public:
        explicit CSender(CNetGame& net) : m_net(net) {}
        bool Send(int type, const void* data, int length) override;
        bool SendForPlayer(int32_t playerId, int type, const void* data, int length) override;

    private:
        CNetGame& m_net;
    };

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
    CTurnOrders* m_turnOrders = nullptr;  // the frame being executed gathers its world orders here
    std::function<void(bool closing)> m_onGameReset;
    CSavedGames m_savedGames{*this};
    float m_frameCountdown = 10.0f;  // seconds left to wait for the frame (FrameCountdown)

    void RegisterMessages();
    void DropStaleEntries();
    void Resync(NWEFrame* frame);
    void ProcessFrameQueue(NWEFrame* frame, NWEQueue* queue);
    // A frame's messages in the order the server sent them (by key).
    static void SortByKey(std::vector<NWEMessagePtr>& list);
};
