// The session: the network game's links, frames and sending.
//
// It holds the game socket and the links that name its peers (a client's
// link to its server, the host's own loopback pair, the server's first
// contact, the client and waiting lists), the message registries and the
// queues their handlers run from, the lockstep frame table, the send
// buffer the handlers build payloads in, the per-frame service (Update), the
// frame countdown and the tick gates, the frame's execution and its digest,
// the sync state every machine steps through during a resync, the
// statistics of the traffic, the role flags, the link settings (cl_Rate,
// nw_ rows), the hosted and the joined server description, and the master
// server's links and the server browser.
//
// The network game makes the one session and keeps it for its life
// (CNetGame::Session()); the server, the client, the lobby, the saved games
// and the handlers reach its state through its methods. Everything here
// runs on the game's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "core/StateArchive.h"
#include "netgame/lobby/ServerInfo.h"
#include "nwe/FrameTable.h"
#include "nwe/ListEntry.h"
#include "nwe/Message.h"
#include "nwe/MessageTypes.h"

class CCommandInterpreter;
class CGameSocket;
class CMasterClient;
class CNetGame;
class CServerBrowser;
class CTurnOrders;
class NWEPeer;
class NWESocket;

class CSession;
// The game's message types into the session's registries: the server's rows
// and the client's, with their handlers, queues and frame flags.
void NetServer_RegisterMessages(CSession& session);
void NetClient_RegisterMessages(CSession& session);

class CSession {
public:
    explicit CSession(CNetGame& net);
    ~CSession();
    CSession(const CSession&) = delete;
    CSession& operator=(const CSession&) = delete;

    // The frame table and the message registries, then the master's links
    // and the browser (the network game's constructor, once its roles are
    // set).
    void Start();
    // The network game goes: every queue and the frame table let go of their
    // messages before the registries go.
    void Finish();

    // ---- roles and flags
    bool Hosting() const { return m_hosting != 0; }
    void SetHosting(bool on) { m_hosting = on ? 1 : 0; }
    bool ClientConnected() const { return m_clientConnected != 0; }
    void SetClientConnected(bool on) { m_clientConnected = on ? 1 : 0; }
    // The host plays alone on its loopback pair (no socket open to others).
    bool LocalGame() const { return m_localGame != 0; }
    void SetLocalGame(bool on) { m_localGame = on ? 1 : 0; }
    // A reset happened since the game last looked (the game clears it).
    bool GameReset() const { return m_gameReset != 0; }
    void SetGameReset(bool on) { m_gameReset = on ? 1 : 0; }
    // GAMEDIR is not sent while the game folder is set from the server's.
    bool NoGameDirSend() const { return m_noGameDirSend != 0; }
    void SetNoGameDirSend(bool on) { m_noGameDirSend = on ? 1 : 0; }
    // The settings are not saved (before they were read).
    bool NoConfigSave() const { return m_noConfigSave != 0; }
    void SetNoConfigSave(bool on) { m_noConfigSave = on ? 1 : 0; }
    // The network game's destructor runs: connections go without a word.
    bool Closing() const { return m_closing != 0; }
    void SetClosing(bool on) { m_closing = on ? 1 : 0; }
    // No receive thread: the frames read the sockets.
    bool Polling() const { return m_polling != 0; }
    void SetPolling(bool on) { m_polling = on ? 1 : 0; }
    // The constructor's reset: the game's state words stay as they are.
    bool Starting() const { return m_starting != 0; }
    void SetStarting(bool on) { m_starting = on ? 1 : 0; }

    // ---- settings (console variables of this part)
    float ClientRate() const { return m_clientRate; }
    // The rate of the browser's and the master chat's sockets: three
    // quarters of the client's (at least 400 bytes a second), so the game's
    // link keeps its share.
    float SideSocketRate() const { return m_clientRate * 0.75f > 400.0f ? m_clientRate * 0.75f : 400.0f; }
    void SetClientRate(float rate) { m_clientRate = rate; }
    int32_t MaxPacketSize() const { return m_maxPacketSize; }
    void SetMaxPacketSize(int32_t size) { m_maxPacketSize = size; }
    // nw_ClientPort (0: any).
    int32_t ClientPort() const { return m_clientPort; }
    void SetClientPort(int32_t port) { m_clientPort = port; }
    float ServerUpdatePingTimeout() const { return m_serverUpdatePingTimeout; }
    void SetServerUpdatePingTimeout(float seconds) { m_serverUpdatePingTimeout = seconds; }
    // The id the master gave this machine's server (0 none); Keep also
    // writes it where the next start reads it.
    uint32_t UniqueServerId() const { return m_uniqueServerId; }
    void SetUniqueServerId(uint32_t id) { m_uniqueServerId = id; }
    void KeepUniqueServerId(uint32_t id);
    // Where the master's id for this machine's server is kept: the value
    // "UniqueServerID" (a DWORD) of this key of HKEY_CURRENT_USER, read when
    // the network game is made and written when the master gives one.
    static constexpr const char* kUniqueServerIdKey = "Software\\Zq\\Tessarak\\Settings";
    // Its rows: cl_Rate, nw_MaxPacketSize, nw_ClientPort and Cheats; the si_
    // rows of the hosted and the current description; the tuning rows
    // (nw_ServerUpdatePingTimeout, nw_DummyNum, nw_DummySize). Each row's
    // context is the network game.
    void RegisterLinkCommands(CCommandInterpreter* ip);
    void RegisterServerInfoCommands(CCommandInterpreter* ip);
    void RegisterTuningCommands(CCommandInterpreter* ip);
    // The settings the links use changed: the server is asked for the packet
    // size set now.
    void LinkSettingsChanged();
    // The game socket's rate cap (srv_Rate hosting, cl_Rate else).
    void ApplyRate();

    // ---- the server's descriptions
    CServerInfo& ServerInfo() { return m_serverInfo; }  // the hosted one
    CServerInfo& JoinedInfo() { return m_joinedInfo; }  // the current one (from the server)
    const CServerInfo& ServerInfo() const { return m_serverInfo; }
    const CServerInfo& JoinedInfo() const { return m_joinedInfo; }
    // The speed the benchmark measured goes into the hosted description.
    void SetBenchmarkSpeed(float speed);

    // ---- the master server's links and the server browser
    CMasterClient* Master() const { return m_master.get(); }
    CServerBrowser* Browser() const { return m_browser.get(); }

    // ---- links (entries naming the peers; empty once a peer goes)
    NWESocket* GameSocket() const { return m_gameSocket; }
    // The address another machine reaches the game's socket at: the address
    // it is bound to, or, bound to every address, the first of this
    // machine's addresses that is not its loopback (the loopback when it has
    // no other); false without a socket. The system is asked once for each
    // socket bound (the lobby shows the address every frame): again after
    // ForgetReachableAddress, when a server starts and when the game socket
    // changes.
    bool ReachableAddress(SNetAddress* out) const;
    void ForgetReachableAddress() { m_reachable.known = false; }
    void SetGameSocket(NWESocket* socket) {
        m_gameSocket = socket;
        ForgetReachableAddress();
    }
    // The peer of a holder, taken shared (give it back), or null.
    CGameSocket* TakeLink(NWEListEntry* holder);
    CGameSocket* TakeClientLink() { return TakeLink(m_clientLink); }
    CGameSocket* TakeLocalServerEnd() { return TakeLink(m_localServerEnd); }
    CGameSocket* TakeLocalClientEnd() { return TakeLink(m_localClientEnd); }
    CGameSocket* TakeContact() { return TakeLink(m_contact); }
    bool IsLocalServerEnd(const NWEPeer* peer);
    // The peer is the server's first contact (the default peer).
    bool IsContact(const NWEPeer* peer) const;
    // The peer is the client's link to its server (while hosting: the
    // host's own client end).
    bool IsServerLink(const NWEPeer* peer) const;
    bool IsClientLink(const NWEPeer* peer) const;
    void SetClientLink(NWEPeer* peer) { SetHolder(&m_clientLink, peer); }
    void SetContact(NWEPeer* peer) { SetHolder(&m_contact, peer); }
    // Every client's connection on this server, and the joining ones until
    // a frame boundary.
    NWERefList& Clients() { return m_clients; }
    NWERefList& Waiting() { return m_waiting; }
    // The connections of the client list, taken shared (give each back).
    std::vector<CGameSocket*> TakeClients();
    static void ReleaseAll(const std::vector<CGameSocket*>& list);
    // Makes a connection on the game socket with the registry; taken shared.
    CGameSocket* NewConnection(NWEMessageTypes* registry, const char* name);
    // The host's loopback pair on a new game socket (the links before closed).
    NWEPeer* OpenLoopback();
    // Closes every link and socket but the master's chat and the browser's
    // (those only when the network game goes).
    void CloseAllSockets();
    // Joined to a remote server and through the whole join.
    bool IsJoined();
    // The game runs on this machine alone: it hosts the session, and no
    // other machine has joined it or waits to.
    bool AloneOnThisMachine();
    // Joined to a remote server, or hosting one that others joined.
    bool HasOtherPlayers();

    // ---- queues and registries
    // Queue 1: contacts and joining; queue 2: the server's; queue 3: the
    // client's (and the lockstep frames'); the sync queue: the resync step's.
    NWEQueue& Queue1() { return m_queue1; }
    NWEQueue& Queue2() { return m_queue2; }
    NWEQueue& Queue3() { return m_queue3; }
    NWEQueue& SyncQueue() { return m_syncQueue; }
    NWEMessageTypes& ContactTypes() { return m_contactTypes; }      // the server's first contact
    NWEMessageTypes& ServerPreTypes() { return m_serverPreTypes; }  // the server's contacts before joining
    NWEMessageTypes& ClientPreTypes() { return m_clientPreTypes; }  // the client's contacts before joining
    NWEMessageTypes& ServerTypes() { return m_serverTypes; }        // the server's end of each client
    NWEMessageTypes& ClientTypes() { return m_clientTypes; }        // the client's link to its server
    NWEFrameTable* FrameTable() const { return m_frameTable; }

    // ---- sending
    // The send buffer: payloads are built here, then copied by the engine.
    CStateArchive& SendBuffer() { return m_send; }
    CNetGame& Net() { return m_net; }
    // A request to the server: on the host's own client link when hosting,
    // else on the link to the server; false when there is none. slot1 is a
    // message group, slot2 the group whose earlier messages go first.
    bool Send(int type, const void* data, int length, NWEList* slot1 = nullptr, NWEList* slot2 = nullptr);
    // Server: to every client (the host's own included). A framed type with
    // frame 0 gets the next frame that executes; false when the type is not
    // one of the server's.
    bool SendToAllClients(int type, const void* data, int length, NWEList* slot1 = nullptr,
                          NWEList* slot2 = nullptr, uint16_t frame = 0);
    // Sends the payload built in the send buffer.
    bool SendBuilt(int type, NWEList* slot = nullptr) {
        return Send(type, m_send.GetData(), static_cast<int>(m_send.GetBuffer().size()), slot, slot);
    }
    bool SendBuiltToAll(int type, NWEList* slot = nullptr, uint16_t frame = 0) {
        return SendToAllClients(type, m_send.GetData(), static_cast<int>(m_send.GetBuffer().size()), slot,
                                slot, frame);
    }
    // A chat line from the server to everyone (MESSAGE), the sender's name
    // shown when given.
    void BroadcastMessage(const char* sender, const char* text, int r, int g, int b);
    // The server's line to one client alone (MESSAGE): the client is being
    // dropped (CNetServer::DropClient), and told why.
    void SayLastWord(NWEPeer* client, const char* text);
    // GAMEDIR (the host's clients then switch to that folder).
    void SendGameDir(const char* name);
    // PAUSE (non-zero: paused).
    void SendPause(int32_t value);
    // A chat line to everyone: to the contacted server's players while the
    // browser holds a contact, to the master's channel while the chat is up
    // and no one else plays here, else through the server to the game.
    void SendChat(const char* name, const char* text, int r, int g, int b);
    // The hosted description to one connection, or to every client.
    void SendServerInfo(CGameSocket* to = nullptr);
    // Hosting: the map file the description names becomes this one and the
    // description goes to every client. Not hosting: nothing.
    void AnnounceMap(const char* file);
    // What a change of the hosted map's file (si_Map_File) does while
    // hosting: below 0 the map goes to every client (118); 0 becomes 1 and
    // sends nothing; above 0 nothing. It starts below 0.
    int32_t MapSendState() const { return m_mapSendState; }
    void SetMapSendState(int32_t state) { m_mapSendState = state; }
    void OnMapFileChanged();
    // MAPBOX on the connection: the map's name, then the bytes of its box.
    bool SendMapBox(CGameSocket* to, const char* path);
    // UPDATETIMINGINFO and SYNC_UPDATETIMINGINFO (94, 156) into the send
    // buffer: f32 the tick rate, u64 the time of the tick after the frame
    // the message runs in, u64 the game time once that frame has run.
    void WriteTimingInfo();
    // The frame a framed message sent now to all clients belongs to: the
    // first frame that has not run, or a later one while the frames before
    // it hold more than the host's data budget (at most 30 frames on). A
    // world order (CWorld::IsWorldOrder) weighs the world orders the frames
    // hold alone, and takes the first frame while a save waits.
    uint16_t ChooseFrame(bool worldOrder = false);
    // The bytes of the world orders the frame of the number holds.
    uint32_t WorldOrderBytes(uint16_t frame) const;
    static constexpr int kFrameSearch = 31;

    // ---- the per-frame service and the lockstep frames
    // Engine work, time-outs, the client's join and pings, the host's game
    // speed control, the master's links and the server browser.
    void Update(int idleOnly);
    // A client's test traffic (nw_DummyNum messages a frame).
    void SendDummyTraffic();
    // Whether the logic tick runs now; the interface frame's tick step
    // decides the same way (the host always ticks there).
    bool LogicTickGate();
    bool InterfaceTickGate();
    // How far behind real time the game may fall before a tick runs
    // (seconds).
    float TickLead() const { return m_tickLead; }
    void SetTickLead(float seconds) { m_tickLead = seconds; }
    // How long this machine still waits for its frame before it asks the
    // server (seconds; below 0: it asks).
    float FrameCountdown() const { return m_frameCountdown; }
    void CountDownFrame(float elapsed) { m_frameCountdown -= elapsed; }
    void RestartFrameCountdown(float seconds) { m_frameCountdown = seconds; }
    // The waits for frames start again: set by Update when this machine
    // did not serve its network for a while, and by the end of a resync. A
    // frame record found next has its time stamp brought up to now.
    bool TouchTime() const { return m_touchTime != 0; }
    void SetTouchTime(bool on) { m_touchTime = on ? 1 : 0; }
    bool TouchTimeAfterSync() const { return m_touchTimeAfterSync != 0; }
    void SetTouchTimeAfterSync(bool on) { m_touchTimeAfterSync = on ? 1 : 0; }
    // The current lockstep frame's number (0 without one).
    uint16_t CurrentFrame() const;
    // The furthest frame after the current one (at most kFramesKnown on)
    // that holds a world order this machine has (on the host, every message
    // its server sent is filed at once); with announced, on a client, also
    // any frame whose count the server announced. 0 when there is none.
    uint16_t LastKnownFrame(bool announced = false) const;
    static constexpr int kFramesKnown = 256;
    // Everything this machine sent its server has reached it: on a client
    // the link holds nothing unsent or unacknowledged; the host's own link
    // hands its messages over at once.
    bool RequestsDelivered();
    // The current frame's messages went to their handlers.
    bool FrameExecuted() const { return m_frameExecuted != 0; }
    void SetFrameExecuted(bool on) { m_frameExecuted = on ? 1 : 0; }
    // Hands the current frame's messages of the client queue to their
    // handlers; the world's orders among them are gathered in orders.
    void ExecuteFrame(CTurnOrders& orders);
    // A world order of the frame being executed (outside a frame it is
    // dropped).
    void AddTurnOrder(uint16_t type, const void* data, size_t length);
    // The current frame's world orders, in the order they will run, without
    // running them; false without a current frame.
    bool PeekTurnOrders(CTurnOrders& next);
    // The frame's messages of the queue go to their handlers, in the order
    // the server sent them; the others stay in the frame.
    void ProcessFrameQueue(NWEFrame* frame, NWEQueue* queue);
    // What the frame still holds goes from every queue.
    void DropFromQueues(NWEFrame* frame);

    // ---- the sync state
    // 0 none, 1 collecting units, 2 finishing, 3 leaving the sync.
    int32_t SyncState() const { return m_syncState; }
    void SetSyncState(int32_t state) { m_syncState = state; }
    bool Resyncing() const { return m_resyncing != 0; }
    void SetResyncing(bool on) { m_resyncing = on ? 1 : 0; }
    bool NotInSoftSync() const { return m_notInSoftSync != 0; }
    void SetNotInSoftSync(bool on) { m_notInSoftSync = on ? 1 : 0; }
    // The objects and players asked for and answered in the resync's step.
    uint32_t SyncRequests() const { return m_syncRequests; }
    uint32_t SyncAnswers() const { return m_syncAnswers; }
    void SetSyncRequests(uint32_t n) { m_syncRequests = n; }
    void SetSyncAnswers(uint32_t n) { m_syncAnswers = n; }
    // Objects a resync confirmed (membership only).
    std::unordered_set<int32_t>& SyncedIds() { return m_syncedIds; }
    // The object-id counter the resync's global record carried.
    int32_t SavedIdCounter() const { return m_savedIdCounter; }
    void SetSavedIdCounter(int32_t counter) { m_savedIdCounter = counter; }
    // The messages of the last executed frame, folded (equal on every machine
    // that executed the same messages in that frame).
    uint32_t FrameDigest() const { return m_frameDigest; }

    // ---- statistics: packets in, out, bytes in, out per second
    float Rate(int which) const { return m_rates[which]; }

private:
    void SetHolder(NWEListEntry** holder, NWEPeer* peer);
    // The game's rows into the registries, the server's side first, then
    // the client's (NetMessageTable.cpp).
    void RegisterSide(int side);
    friend void NetServer_RegisterMessages(CSession& session);
    friend void NetClient_RegisterMessages(CSession& session);
    void DropStaleEntries();
    // Folds an executed lockstep message into the digest.
    void NoteExecuted(const NWEMessage* m);
    // A frame's messages in the order the server sent them (by key).
    static void SortByKey(std::vector<NWEMessagePtr>& list);

    CNetGame& m_net;

    // roles and flags
    uint8_t m_hosting = 0;
    uint8_t m_clientConnected = 0;
    uint8_t m_localGame = 0;
    uint8_t m_gameReset = 0;
    uint8_t m_noGameDirSend = 0;
    uint8_t m_noConfigSave = 0;
    uint8_t m_closing = 0;
    uint8_t m_polling = 0;
    uint8_t m_starting = 0;

    // settings (console variables)
    float m_clientRate = 20000.0f;
    int32_t m_maxPacketSize = 1024;
    int32_t m_clientPort = 45322;  // nw_ClientPort (0: any)
    int32_t m_dummyNum = 0, m_dummySize = 1000;
    float m_serverUpdatePingTimeout = 3.0f;
    uint32_t m_uniqueServerId = 0;
    int32_t m_mapSendState = -1;  // see MapSendState

    // frame loop state (the frames of the game drive it)
    float m_tickLead = 0.1111f;
    uint8_t m_touchTime = 0;
    uint8_t m_touchTimeAfterSync = 0;
    int64_t m_lastServiced = 0;           // when Update last ran (engine clock; 0 never)
    int32_t m_syncState = 0;              // 0 none, 1 collecting units, 2 finishing, 3 leaving the sync
    uint8_t m_resyncing = 0;              // a resync runs
    uint8_t m_frameExecuted = 0;          // the current frame's messages go or went to their handlers
    float m_frameCountdown = 10.0f;       // seconds left to wait for the frame (FrameCountdown)
    CTurnOrders* m_turnOrders = nullptr;  // the frame being executed gathers its world orders here

    // the session's data
    CServerInfo m_serverInfo;  // the hosted description
    CServerInfo m_joinedInfo;  // the current one (from the server)
    int32_t m_savedIdCounter = 0;
    uint32_t m_syncRequests = 0, m_syncAnswers = 0;
    int64_t m_waitStamp = 0;  // when the players' waits were last counted (engine clock)
    int64_t m_statsTime = 0;
    float m_rates[4] = {};  // packets in, out, bytes in, out per second
    uint32_t m_statsCounters[4] = {};
    uint32_t m_frameDigest = 0;               // the messages of the last executed frame
    std::unordered_set<int32_t> m_syncedIds;  // objects a resync confirmed (membership only)
    uint8_t m_notInSoftSync = 1;

    // queues and registries
    NWEQueue m_queue1{3}, m_queue2{3}, m_queue3{3}, m_syncQueue{3};
    NWEMessageTypes m_contactTypes;
    NWEMessageTypes m_serverPreTypes;
    NWEMessageTypes m_clientPreTypes;
    NWEMessageTypes m_serverTypes;
    NWEMessageTypes m_clientTypes;
    NWEFrameTable* m_frameTable = nullptr;

    // sockets and links
    NWESocket* m_gameSocket = nullptr;
    // ReachableAddress's answer, for the socket and system socket it was
    // found for.
    struct SReachable {
        bool known = false;
        const NWESocket* socket = nullptr;
        int handle = -1;
        SNetAddress address{0, 0};
    };
    mutable SReachable m_reachable;
    NWERefList m_holders;
    NWEListEntry* m_clientLink = nullptr;      // a client's link to its server
    NWEListEntry* m_localClientEnd = nullptr;  // the host's own client
    NWEListEntry* m_localServerEnd = nullptr;  // the server's end of it
    NWEListEntry* m_contact = nullptr;         // the server's first contact (default peer)
    NWERefList m_clients;                      // every client's connection on this server
    NWERefList m_waiting;                      // joining clients, until a frame boundary

    CStateArchive m_send;

    // the master server's links and the server browser
    std::unique_ptr<CMasterClient> m_master;
    std::unique_ptr<CServerBrowser> m_browser;
};
