// The game's side of the master server (tessarak_master): the server link,
// on which a hosting game that went public keeps its entry in the master's
// list, and the chat link, on which a player's game asks for server lists
// and takes part in the chat of channels and users.
//
// A link goes up when the master accepts its CONNECT; until then CONNECT goes
// again every few seconds. The master says it is there every few seconds on
// every link it knows; a link that hears nothing from it for nw_MasterTimeout
// seconds (a master that went, or one started again that knows nothing of
// this game) is down: the game says so once, goes on with whatever it plays,
// and connects again until the master answers, when the entry is sent whole
// again. Everything here runs on the game's thread, from the network game's
// per-frame update and its client queue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/StrBuf.h"
#include "netgame/lobby/MasterProtocol.h"
#include "nwe/ListEntry.h"
#include "nwe/MessageTypes.h"
#include "platform/net/Udp.h"

class CNetGame;
class CCommandInterpreter;
class CGameSocket;
class NWESocket;
class NWEPeer;
class NWEMessage;

class CChatChannel;
class CServerListEntry;

// A user of a chat channel, or a player of a listed server: its owner keeps
// it in its list (by value), and the user names its owner by kind and id.
class CChatUser {
public:
    // Named "Updating" until its record comes, id -1.
    explicit CChatUser(const CChatChannel& channel) { SetOwner(channel); }
    explicit CChatUser(const CServerListEntry& entry) { SetOwner(entry); }
    // The list it now belongs to.
    void SetOwner(const CChatChannel& channel);
    void SetOwner(const CServerListEntry& entry);
    // Its owner: a channel's id, or a server entry's (the other -1).
    int32_t OwnerChannel() const { return m_channel; }
    int32_t OwnerEntry() const { return m_entry; }

    int32_t id = -1;
    std::string name = "Updating";
    uint16_t value = 0;  // ping in milliseconds
    uint8_t kind = 0;    // connection kind
    float latency = 0.0f;

private:
    int32_t m_channel = -1, m_entry = -1;
};

class CChatChannel {
public:
    // A channel of the master's (id -1 until given).
    explicit CChatChannel(std::string channelName, int32_t channelId = -1)
        : id(channelId), name(std::move(channelName)) {}
    int32_t id = -1;
    std::string name;
    std::vector<CChatUser> users;
    CChatUser* FindUser(int32_t userId);
};

class CMasterClient {
public:
    // How often an unanswered CONNECT goes again, and a chat ping goes.
    static constexpr float kConnectRetry = 2.0f;
    static constexpr float kChatPing = 5.0f;
    // Lists a hostile master could make grow.
    static constexpr size_t kMaxChannels = 256;
    static constexpr size_t kMaxUsers = 4096;

    explicit CMasterClient(CNetGame* net);
    ~CMasterClient();
    CMasterClient(const CMasterClient&) = delete;
    // Its console settings (NetLobbyCommands.cpp), registered with the
    // session's rows.
    void RegisterSettings(CCommandInterpreter* ip);
    CMasterClient& operator=(const CMasterClient&) = delete;

    // ---- settings (console variables)
    CStrBuf m_address;        // nw_MasterServer: "a.b.c.d[:port]"; the port nw_ClientPort + 100 unless given
    float m_timeout = 15.0f;  // nw_MasterTimeout
    CStrBuf m_join = "Main Chat";  // Join: the channel of the chat
    CStrBuf m_chatWith = "*";      // ChatWith: who a console line goes to

    // The master's address as the setting gives it; false when it names none.
    bool MasterAddress(SNetAddress* out);

    // ---- the server link: a hosting game registers while it is public.
    void SetPublic(bool on);
    bool IsPublic() const { return m_public; }
    bool IsRegistered() const { return m_server.accepted; }
    // ---- the chat link (the online lobby).
    void OpenChat();
    void CloseChat();
    bool IsChatOpen() const { return m_chatWanted; }
    bool IsChatUp() const { return m_chat.accepted; }
    // Joins the channel (made by the master when it is not there).
    void JoinChannel(const char* name);
    // A line to the current channel, or to one user only (its id); false
    // while the chat is down.
    bool Say(const char* text, uint32_t toUser = 0);
    // Asks for the servers that pass the filter (the answer fills the browser).
    bool Query(const SServerQueryFilter& filter);
    // A chat ping (the browser sends one every few seconds).
    void Ping();

    // The per-frame service: links up and down, CONNECT again, the entry's
    // changed fields, the user's name and connection.
    void Update();
    // The connection classes this machine reports: the server's (of
    // srv_Rate) on its entry, the client's (of cl_Rate) on the chat. Both 2
    // until set; a change is told at once (MasterClient_SendConnection).
    void SetConnectionClasses(uint8_t server, uint8_t client);
    uint8_t ServerConnection() const { return m_serverConnection; }
    uint8_t ClientConnection() const { return m_clientConnection; }
    // The game resets: a registered server says goodbye before its socket
    // closes (the chat link stays).
    void OnReset();
    // Sockets a reset of the game keeps.
    bool OwnsSocket(const NWESocket* s) const { return s && s == m_chatSocket; }
    // The chat's socket takes this rate cap (when it is open).
    void ApplyRate(float rateCap);

    // ---- the chat's records
    std::vector<CChatChannel> m_channels;
    int32_t m_currentChannel = -1;
    int32_t m_pendingChannel = -1;  // joined before the channel's record came
    CChatChannel* FindChatChannel(int32_t id);
    CChatChannel* CurrentChannel() { return FindChatChannel(m_currentChannel); }
    // A user of the current channel by name (ignoring case), or null.
    const CChatUser* FindUser(const char* name);
    void DeleteChannels();

    // ---- used by the handlers
    struct SLink {
        NWEListEntry* holder = nullptr;
        bool accepted = false;
        bool reportedDown = false;  // "could not connect" said for this outage
        int64_t created = 0, lastHeard = 0, nextConnect = 0, nextTry = 0;
    };
    bool IsLink(const SLink& l, NWEPeer* peer) const;
    void Heard(NWEPeer* peer);
    void Accept(SLink& l, NWEPeer* peer, bool chat);
    void Refused(SLink& l, NWEPeer* peer);
    // CONNECT on the link.
    void SendConnect(NWEPeer* link, bool chat);
    void SendEntry();
    void SendChatRecord();
    // One field on the server link (false) or the chat link (true), when up.
    void SendField(bool chat, uint16_t id, const void* data, uint32_t size);
    void SendTextField(bool chat, uint16_t id, const std::string& text, int most);

    CNetGame* m_net;
    NWEMessageTypes m_chatTypes;
    NWEMessageTypes m_serverTypes;
    NWERefList m_holders;
    NWESocket* m_chatSocket = nullptr;
    SLink m_chat, m_server;
    bool m_public = false, m_chatWanted = false;
    int64_t m_nextPing = 0;
    // What the master was last told: the entry's fields and the user's.
    struct SEntry {
        std::string name, map, game;
        int location = -1, connection = -1, inProgress = -1, speed = -1;
    } m_sent;
    std::string m_sentUserName;
    int m_sentUserKind = -1;
    uint8_t m_serverConnection = 2, m_clientConnection = 2;
    CStateArchive m_out;
    std::string m_resolvedText;  // the address setting last looked up, and what it gave
    SNetAddress m_resolved;

private:
    // Keeps one link up while wanted: CONNECT again, down after silence,
    // a new link after one went.
    void Service(SLink& l, bool wanted, bool chat);
    CGameSocket* Open(SLink& l, bool chat);
    void Down(SLink& l, bool chat);
    void Goodbye(NWEPeer* link, bool chat);
    void SendOn(SLink& l, uint16_t id, const void* data, uint32_t size);
    // Sends the payload built in m_out.
    void SendBuilt(SLink& l, uint16_t id);
};

// The master protocol's types into the client's two registries (the chat
// link's and the server link's), each with its handler (MasterClient_On...).
void MasterClient_RegisterMessages(CMasterClient* client);

// The senders of the server entry's fields (on the server link) and the
// chat user's (on the chat link), each at once, and nothing while its link
// is not up. The per-frame service (CMasterClient::SendEntry) calls them for
// what changed since the master was last told.
//   SendServerName        34: the server's name
//   SendServerLocation    35: u8 si_Location
//   SendServerDedicated   36: u8 0 (the game has no dedicated mode)
//   SendServerSpeed       37: u16 the machine's benchmark speed
//   SendConnection        38: u8 the server's connection class (server link),
//                         29: u8 the chat user's (chat link); then the local
//                             player's connection is the class of cl_Rate
//   SendServerMap         39: the map file's name (si_Map_File)
//   SendGame              40: the game's folder
//   SendServerInProgress  41: u8 1 while a game runs or loads, else 2
//   SendUserName          28: the local player's name (chat link)
void MasterClient_SendServerName(CNetGame* net);
void MasterClient_SendServerLocation(CNetGame* net);
void MasterClient_SendServerDedicated(CNetGame* net);
void MasterClient_SendServerSpeed(CNetGame* net);
void MasterClient_SendConnection(CNetGame* net);
void MasterClient_SendServerMap(CNetGame* net);
void MasterClient_SendGame(CNetGame* net);
void MasterClient_SendServerInProgress(CNetGame* net, bool inProgress);
void MasterClient_SendUserName(CNetGame* net);

// Whether a game runs or loads on this machine (what the master and the
// server browser are told).
bool NetGame_InProgress(CNetGame* net);
