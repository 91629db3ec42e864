/*
 * Connects the game to a master server over two links, each a CGameSocket held through an
 * NWEListEntry: a chat link on a socket of its own (channels, users, chat lines, server-list
 * queries) and a server link on the game socket that registers the hosted server's entry. The
 * master's messages reach the handlers in the anonymous namespace through ChatHandler and
 * ServerHandler, which the constructor registers with this client as context. Each handler checks
 * that the message came on its own link, stamps it heard, and reads the whole payload before it
 * changes anything. Update drives the rest: it refreshes the connection classes, lets Service
 * open, retry, time out or close each link, and sends only the entry fields and chat record that
 * differ from what m_sent, m_sentUserName and m_sentUserKind say the master was last told.
 * NetGame_Text supplies built-in English system texts when the interface's table has none.
 */
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <algorithm>
#include <cstring>

#include "netgame/NetGame.h"
#include "netgame/lobby/ConnectionTexts.h"
#include "netgame/lobby/MasterClient.h"
#include "netgame/lobby/ServerBrowser.h"
#include "netgame/session/GameSocket.h"
#include "nwe/Socket.h"
#include "world/WireText.h"

namespace {

// Turns the registered context back into the client; MasterClient_RegisterMessages passes the
// CMasterClient itself, so this cast holds only for handlers registered that way.
CMasterClient* Client(void* context) {
    return static_cast<CMasterClient*>(context);
}

// Reads the payload in apply mode; End() is true only when no read overran and every byte was
// consumed, so a handler rejects payloads that are too short and payloads with trailing bytes
// alike.
struct SReader : CStateArchive {
    explicit SReader(NWEMessage* m) : CStateArchive(m->GetData(), m->GetSize(), kApply) {}
    bool End() const { return Ok() && GetRemaining() == 0; }
};

// A null name compares as an empty string, so it matches only a user whose name is empty.
bool SameNoCase(const std::string& a, const char* b) {
    return CStrBuf(a.c_str()).EqualsNoCase(b ? b : "");
}

// A user of the master's lists as the channel keeps it.
CChatUser ChatUser(const CChatChannel& channel, const SMasterUserRecord& u) {
    CChatUser user(channel);
    // The master's unsigned id is narrowed to the signed id by which CChatChannel::FindUser looks
    // users up.
    user.id = static_cast<int32_t>(u.id);
    user.name = u.name;
    user.value = u.value;
    user.kind = u.kind;
    return user;
}

// ---- handlers of the master's messages. Each takes only what comes on the
// link it belongs to, reads the payload whole before it changes anything,
// and does nothing for a channel or a user it does not know.

// 16, 17: u32 status: 0 accepted, anything else refused (another protocol
// version); shorter than 4 bytes is ignored.
void ConnectAnswer(NWEPeer* peer, NWEMessage* m, void* context) {
    // The message id picks the link: the client CONNECT answers the chat link, and the only other
    // id routed here, the server CONNECT, answers the server link.
    CMasterClient* mc = Client(context);
    bool chat = m->GetId() == NS_VXM_CLIENT_CONNECT;
    CMasterClient::SLink& l = chat ? mc->m_chat : mc->m_server;
    // A message from any other peer, or shorter than the status word, is dropped before Heard, so
    // a stale peer never keeps a link's silence timer fresh.
    if (!mc->IsLink(l, peer) || m->GetSize() < 4) return;
    mc->Heard(peer);
    uint32_t status = NWE_Get32(m->GetData());
    // A refusal ends the link even after it was accepted; a repeated acceptance does nothing, so
    // Accept's one-time work (notice, entry, channel join) runs once per link.
    if (status != kMasterAccepted)
        mc->Refused(l, peer);
    else if (!l.accepted)
        mc->Accept(l, peer, chat);
}

void MasterClient_OnClientConnect(NWEPeer* peer, NWEMessage* m, void* context) {
    ConnectAnswer(peer, m, context);
}
void MasterClient_OnServerConnect(NWEPeer* peer, NWEMessage* m, void* context) {
    ConnectAnswer(peer, m, context);
}

// 33: u32 the unique server id (the master repeats it now and then).
void MasterClient_OnUniqueid(NWEPeer* peer, NWEMessage* m, void* context) {
    CMasterClient* mc = Client(context);
    // Only a payload of exactly four bytes is taken.
    if (!mc->IsLink(mc->m_server, peer) || m->GetSize() != 4) return;
    mc->Heard(peer);
    uint32_t id = NWE_Get32(m->GetData());
    // A zero id is not kept, so the id already held stays in place.
    if (id) mc->m_net->Session().KeepUniqueServerId(id);
}

void OnChatPing(NWEPeer* peer, NWEMessage*, void* context) {
    CMasterClient* mc = Client(context);
    // A ping from the master only refreshes the chat link's last-heard time, which Service
    // compares against the timeout.
    if (mc->IsLink(mc->m_chat, peer)) mc->Heard(peer);
}

// A chat message of the chat link (the master's answer to CONNECT travels
// unacknowledged, apart from the rest: what follows it may come first).
bool FromChat(CMasterClient* mc, NWEPeer* peer) {
    // Gate shared by the chat handlers: false for a peer that is not the current chat link, else
    // the link is stamped heard.
    if (!mc->IsLink(mc->m_chat, peer)) return false;
    mc->Heard(peer);
    return true;
}

// 21: the text of a line.
void MasterClient_OnChatSay(NWEPeer* peer, NWEMessage* m, void* context) {
    CMasterClient* mc = Client(context);
    if (!FromChat(mc, peer)) return;
    SReader ar(m);
    CStrBuf text;
    // The master writes the speaker's name before the line.
    WireText_Read(ar, &text, kMasterMaxText + 2 * kMasterMaxName + 8);
    // A payload with anything after the text is dropped whole, so nothing is printed or noted.
    if (!ar.End()) return;
    // The line goes both to the console and to the lobby's chat list, in white in both.
    mc->m_net->PrintColor(255, 255, 255, true, "%s", text.GetText());
    mc->m_net->Lobby().NoteChatLine(text.GetText(), 255, 255, 255);
}

// 22: every channel there is.
void MasterClient_OnChatChannellist(NWEPeer* peer, NWEMessage* m, void* context) {
    CMasterClient* mc = Client(context);
    if (!FromChat(mc, peer)) return;
    SReader ar(m);
    std::vector<SMasterChannelRecord> channels;
    // A list longer than kMaxChannels or a malformed payload leaves the old channels untouched.
    if (!MasterChannels_Read(ar, CMasterClient::kMaxChannels, &channels) || !ar.End()) return;
    mc->m_channels.clear();
    for (const SMasterChannelRecord& c : channels)
        mc->m_channels.emplace_back(c.name, static_cast<int32_t>(c.id));
    // The current channel survives only if the new list still holds it.
    if (!mc->FindChatChannel(mc->m_currentChannel)) mc->m_currentChannel = -1;
    // A join answered before the channel was listed completes here: a pending id that is now
    // listed becomes current, even over a current channel that is still listed.
    if (mc->FindChatChannel(mc->m_pendingChannel)) mc->m_currentChannel = mc->m_pendingChannel;
}

// 19: u32 the channel now joined.
void MasterClient_OnChatJoinchannel(NWEPeer* peer, NWEMessage* m, void* context) {
    CMasterClient* mc = Client(context);
    if (!FromChat(mc, peer) || m->GetSize() != 4) return;
    int32_t id = static_cast<int32_t>(NWE_Get32(m->GetData()));
    // The channel's record may come after the answer (they travel apart).
    mc->m_currentChannel = mc->FindChatChannel(id) ? id : -1;
    mc->m_pendingChannel = mc->m_currentChannel < 0 ? id : -1;
}

// 23: u32 id, name.
void MasterClient_OnChatAddchannel(NWEPeer* peer, NWEMessage* m, void* context) {
    CMasterClient* mc = Client(context);
    if (!FromChat(mc, peer)) return;
    SReader ar(m);
    int32_t id = ar.ReadI32();
    std::string name = MasterText_Read(ar, kMasterMaxName);
    // Duplicate ids, and any add once the list holds kMaxChannels, are ignored after the payload
    // is fully read.
    if (!ar.End() || mc->FindChatChannel(id) || mc->m_channels.size() >= CMasterClient::kMaxChannels) return;
    mc->m_channels.emplace_back(name, id);
    if (mc->m_pendingChannel == id) {
        mc->m_currentChannel = id;
        mc->m_pendingChannel = -1;
    }
}

// 24: u32 id.
void MasterClient_OnChatRemovechannel(NWEPeer* peer, NWEMessage* m, void* context) {
    CMasterClient* mc = Client(context);
    if (!FromChat(mc, peer) || m->GetSize() != 4) return;
    int32_t id = static_cast<int32_t>(NWE_Get32(m->GetData()));
    auto& list = mc->m_channels;
    // Every entry with the id goes; a pending join of that id is left as it is.
    list.erase(std::remove_if(list.begin(), list.end(), [id](const CChatChannel& c) { return c.id == id; }),
               list.end());
    if (mc->m_currentChannel == id) mc->m_currentChannel = -1;
}

// 25: u32 n, u32 channel, the users.
void MasterClient_OnChatUserlist(NWEPeer* peer, NWEMessage* m, void* context) {
    CMasterClient* mc = Client(context);
    if (!FromChat(mc, peer)) return;
    SReader ar(m);
    uint32_t channel = 0;
    std::vector<SMasterUserRecord> users;
    // The channel id comes out of the same read; more than kMaxUsers users or an unknown channel
    // leaves every list as it was.
    if (!MasterUsers_Read(ar, CMasterClient::kMaxUsers, &channel, &users) || !ar.End()) return;
    CChatChannel* c = mc->FindChatChannel(static_cast<int32_t>(channel));
    if (!c) return;
    // The user list is replaced whole, not merged.
    c->users.clear();
    for (const SMasterUserRecord& u : users) c->users.push_back(ChatUser(*c, u));
}

// 26 to 29: u32 channel, u32 user, then what changed.
void UserChange(NWEPeer* peer, NWEMessage* m, void* context) {
    CMasterClient* mc = Client(context);
    if (!FromChat(mc, peer)) return;
    SReader ar(m);
    // The channel is looked up before the rest is read; an unknown channel leaves c null and each
    // branch below then returns without change.
    CChatChannel* c = mc->FindChatChannel(ar.ReadI32());
    if (m->GetId() == NS_VXM_CLIENT_CHAT_ADDUSER) {
        SMasterUserRecord u;
        // An add is refused for a known user id or a channel already holding kMaxUsers users.
        if (!MasterUser_Read(ar, &u) || !ar.End() || !c || c->FindUser(static_cast<int32_t>(u.id)) ||
            c->users.size() >= CMasterClient::kMaxUsers)
            return;
        c->users.push_back(ChatUser(*c, u));
        return;
    }
    // The remaining kinds all name an existing user; an unknown id leaves user null.
    int32_t userId = ar.ReadI32();
    CChatUser* user = c ? c->FindUser(userId) : nullptr;
    switch (m->GetId()) {
        case NS_VXM_CLIENT_CHAT_REMOVEUSER:
            // A removal counts only when the payload ends right after the user id.
            if (!ar.End() || !user) return;
            c->users.erase(std::remove_if(c->users.begin(), c->users.end(),
                                          [userId](const CChatUser& u) { return u.id == userId; }),
                           c->users.end());
            return;
        case NS_VXM_CLIENT_CHAT_CHANGEUSERNAME: {
            // The name is read before the user check so End() judges the whole payload.
            std::string name = MasterText_Read(ar, kMasterMaxName);
            if (!ar.End() || !user) return;
            user->name = name;
            return;
        }
        case NS_VXM_CLIENT_CHAT_CHANGEUSERCONNECTION: {
            uint8_t kind = ar.ReadU8();
            if (!ar.End() || !user) return;
            user->kind = kind;
            return;
        }
        // Only the four user-change ids are routed here; any other does nothing.
        default:
            return;
    }
}

void MasterClient_OnChatAdduser(NWEPeer* peer, NWEMessage* m, void* context) {
    UserChange(peer, m, context);
}
void MasterClient_OnChatRemoveuser(NWEPeer* peer, NWEMessage* m, void* context) {
    UserChange(peer, m, context);
}
void MasterClient_OnChatChangeusername(NWEPeer* peer, NWEMessage* m, void* context) {
    UserChange(peer, m, context);
}
void MasterClient_OnChatChangeuserconnection(NWEPeer* peer, NWEMessage* m, void* context) {
    UserChange(peer, m, context);
}

// 31: the servers the master lists.
void MasterClient_OnQueryAnswerServer(NWEPeer* peer, NWEMessage* m, void* context) {
    CMasterClient* mc = Client(context);
    // The server list answers a query sent on the chat link; it is dropped while no browser is
    // open.
    if (!FromChat(mc, peer)) return;
    SReader ar(m);
    std::vector<SMasterServerAddress> servers;
    if (!MasterAnswer_Read(ar, kMasterMaxAnswer, &servers) || !ar.End()) return;
    if (mc->m_net->Session().Browser()) mc->m_net->Session().Browser()->OnMasterAnswer(servers);
}

// Maps the chat link's message ids to handlers; null for an id the chat link does not take.
MasterHandler ChatHandler(uint16_t id) {
    switch (id) {
        case NS_VXM_CLIENT_CONNECT:
            return MasterClient_OnClientConnect;
        case NS_VXM_CLIENT_CHAT_JOINCHANNEL:
            return MasterClient_OnChatJoinchannel;
        case NS_VXM_CLIENT_CHAT_PING:
            return OnChatPing;
        case NS_VXM_CLIENT_CHAT_SAY:
            return MasterClient_OnChatSay;
        case NS_VXM_CLIENT_CHAT_CHANNELLIST:
            return MasterClient_OnChatChannellist;
        case NS_VXM_CLIENT_CHAT_ADDCHANNEL:
            return MasterClient_OnChatAddchannel;
        case NS_VXM_CLIENT_CHAT_REMOVECHANNEL:
            return MasterClient_OnChatRemovechannel;
        case NS_VXM_CLIENT_CHAT_USERLIST:
            return MasterClient_OnChatUserlist;
        case NS_VXM_CLIENT_CHAT_ADDUSER:
            return MasterClient_OnChatAdduser;
        case NS_VXM_CLIENT_CHAT_REMOVEUSER:
            return MasterClient_OnChatRemoveuser;
        case NS_VXM_CLIENT_CHAT_CHANGEUSERNAME:
            return MasterClient_OnChatChangeusername;
        case NS_VXM_CLIENT_CHAT_CHANGEUSERCONNECTION:
            return MasterClient_OnChatChangeuserconnection;
        case NS_VXM_CLIENT_QUERY_ANSWER_SERVER:
            return MasterClient_OnQueryAnswerServer;
        default:
            return nullptr;
    }
}

// The server link takes only its connect answer and the unique server id.
MasterHandler ServerHandler(uint16_t id) {
    switch (id) {
        case NS_VXM_SERVER_CONNECT:
            return MasterClient_OnServerConnect;
        case NS_VXM_SERVER_UNIQUEID:
            return MasterClient_OnUniqueid;
        default:
            return nullptr;
    }
}
}  // namespace

// A user belongs to a channel or to a server-list entry, never both: setting one owner sets the
// other to -1.
void CChatUser::SetOwner(const CChatChannel& channel) {
    m_channel = channel.id;
    m_entry = -1;
}

void CChatUser::SetOwner(const CServerListEntry& entry) {
    m_entry = entry.m_id;
    m_channel = -1;
}

CChatUser* CChatChannel::FindUser(int32_t userId) {
    for (CChatUser& u : users)
        if (u.id == userId) return &u;
    return nullptr;
}

bool NetGame_InProgress(CNetGame* net) {
    if (!net) return false;
    IGameFlow& flow = net->Flow();
    // While GuiWord is nonzero only loading counts as in progress; otherwise a GameState of 2
    // counts as well.
    return flow.GuiWord() != 0 ? flow.IsGameLoading() : (flow.GameState() == 2 || flow.IsGameLoading());
}

void MasterClient_RegisterMessages(CMasterClient* client) {
    CNetGame* net = client->m_net;
    // Both message tables share Queue3 and take this client as the context that Client() casts
    // back.
    MasterMessage_Register(&client->m_chatTypes, true, ChatHandler, client, &net->Session().Queue3());
    MasterMessage_Register(&client->m_serverTypes, false, ServerHandler, client, &net->Session().Queue3());
}

CMasterClient::CMasterClient(CNetGame* net) : m_net(net), m_chatTypes(net), m_serverTypes(net) {
    // Registered at construction so the handlers exist before Open can make any link.
    MasterClient_RegisterMessages(this);
}

CMasterClient::~CMasterClient() {
    // The network game closed every socket first: the links are gone.
    for (NWEListEntry** h : {&m_chat.holder, &m_server.holder})
        if (*h) {
            (*h)->Destroy();
            *h = nullptr;
        }
}

bool CMasterClient::MasterAddress(SNetAddress* out) {
    std::string text = m_address.GetText();
    if (text.empty()) return false;
    // Resolution reruns only when the address setting's text changes; a failed lookup stays failed
    // until the text is changed.
    if (text != m_resolvedText) {
        // A host name is looked up once for each setting, not at every try.
        m_resolvedText = text;
        m_resolved = SNetAddress();
        std::string host = text;
        SNetAddress a;
        size_t colon = text.rfind(':');
        if (Net_ParseAddress(text, &a)) {
            m_resolved = a;
        } else {
            if (colon != std::string::npos) host = text.substr(0, colon);
            uint32_t ip = 0;
            if (Net_ParseAddress(
                    "0.0.0.0" + (colon != std::string::npos ? text.substr(colon) : std::string()), &a) &&
                Net_ResolveHost(host, &ip)) {
                m_resolved = a;
                m_resolved.ip = ip;
            }
        }
    }
    SNetAddress a = m_resolved;
    if (a.ip == 0) return false;
    if (a.port == 0) {
        // Without a port in the setting, the client port plus 100 is used when the client port is
        // 1 to 65435, so the sum still fits 65535 (2300 gives 2400); otherwise kMasterDefaultPort.
        int port = m_net->Session().ClientPort() > 0 && m_net->Session().ClientPort() <= 65435
                       ? m_net->Session().ClientPort() + 100
                       : kMasterDefaultPort;
        a.port = static_cast<uint16_t>(port);
    }
    *out = a;
    return true;
}

// ---- the links

void CMasterClient::SetPublic(bool on) {
    m_public = on;
    // Going private tears down the server link at once through OnReset.
    if (!on) OnReset();
}

void CMasterClient::OpenChat() {
    // Only records the wish; Service, run from Update, opens the link.
    m_chatWanted = true;
}

void CMasterClient::CloseChat() {
    m_chatWanted = false;
    // Closes at once: a goodbye if accepted, then the link, its holder and the channel list go.
    Service(m_chat, false, true);
}

void CMasterClient::OnReset() {
    // The server link lives on the game socket, which the reset closes: the
    // master hears the goodbye first.
    if (CGameSocket* link =
            m_server.holder ? static_cast<CGameSocket*>(NWEEngine::GetPeer(m_server.holder)) : nullptr) {
        // Goodbye is sent only to a master that accepted the link, before the link is timed out
        // and released.
        if (m_server.accepted) Goodbye(link, false);
        link->SetTimedOut(true);
        link->Release();
    }
    if (m_server.holder) m_server.holder->Destroy();
    m_server = SLink();
    // Public is cleared too, so Update leaves the server link closed until SetPublic(true).
    m_public = false;
}

bool CMasterClient::IsLink(const SLink& l, NWEPeer* peer) const {
    // False while the link has no holder.
    return l.holder && l.holder->Names(peer);
}

void CMasterClient::Goodbye(NWEPeer* link, bool chat) {
    // 18 (u32 0) or 32 (u32 the unique server id), out at once.
    uint8_t word[4];
    // The chat goodbye carries 0, the server goodbye the unique server id; Flush sends it before
    // the caller times the link out.
    NWE_Put32(word, chat ? 0 : m_net->Session().UniqueServerId());
    link->SendMessage(chat ? NS_VXM_CLIENT_DISCONNECT : NS_VXM_SERVER_DISCONNECT, word, 4);
    link->Flush();
}

void CMasterClient::Heard(NWEPeer* peer) {
    // Any peer other than the chat link stamps the server link, so callers check IsLink first.
    SLink& l = IsLink(m_chat, peer) ? m_chat : m_server;
    l.lastHeard = m_net->GetClock().Now();
}

void CMasterClient::ApplyRate(float rateCap) {
    // Only the chat socket is capped; the server link shares the game socket, whose rate is set
    // elsewhere.
    if (m_chatSocket) m_chatSocket->SetRateCap(rateCap);
}

CGameSocket* CMasterClient::Open(SLink& l, bool chat) {
    SNetAddress master;
    if (!MasterAddress(&master)) return nullptr;
    NWESocket* socket = nullptr;
    if (chat) {
        // The chat socket is made once and reused by every later chat link.
        if (!m_chatSocket) {
            NWESocket* s = new NWESocket(m_net);
            int port = m_net->Session().ClientPort() > 0 && m_net->Session().ClientPort() <= 65435
                           ? m_net->Session().ClientPort() + 100
                           : 0;
            // It first tries the client port plus 100, under the same range rule as the master's
            // port, then falls back to any free port.
            if (!s->TryOpen(SNetAddress{0, static_cast<uint16_t>(port)}) && !s->Open(SNetAddress{0, 0})) {
                s->Destroy();
                return nullptr;
            }
            s->SetRateCap(m_net->Session().SideSocketRate());
            // What the master still sends to a link given up lands here and
            // goes unanswered (the master then gives that link up too).
            CGameSocket* sink = new CGameSocket(m_net, s, &m_chatTypes);
            sink->SetReceiveCrcSeed(kMasterCrcSeed);
            sink->SetTimeoutCheck(false);
            s->SetDefaultPeer(sink);
            m_chatSocket = s;
        }
        socket = m_chatSocket;
    } else {
        socket = m_net->Session().GameSocket();
        // The server link needs the game socket to be open.
        if (!socket || socket->GetHandle() < 0) return nullptr;
    }
    CGameSocket* link = new CGameSocket(m_net, socket, chat ? &m_chatTypes : &m_serverTypes);
    link->m_guard.TryShared();
    link->SetReceiveCrcSeed(kMasterCrcSeed);
    link->SetAddress(master);
    link->SetKeepAlive(true);
    // The timeout is never shorter than 2.0, the same floor Service uses for silence.
    link->SetTimeout(std::max(m_timeout, 2.0f));
    // The previous holder is destroyed and the link state reset before the new holder is set.
    if (l.holder) l.holder->Destroy();
    l = SLink();
    l.holder = new NWEListEntry(&m_holders, link);
    // A new chat link starts with no channels; the master sends them again after accepting.
    if (chat) DeleteChannels();
    // Both stamps start now, so the silence check counts from the link's creation.
    l.created = l.lastHeard = m_net->GetClock().Now();
    SendConnect(link, chat);
    return link;
}

// 16: u32 version, u8 connection kind, name; 17: u32 version, u32 unique
// id (the layouts beside the ids in netgame/lobby/MasterProtocol.h; the
// master reads them in CMasterServer::StrangerConnect).
void CMasterClient::SendConnect(NWEPeer* link, bool chat) {
    SLink& l = chat ? m_chat : m_server;
    m_out.Reset();
    m_out.WriteU32(kMasterProtocolVersion);
    if (chat) {
        SSessionPlayer local;
        const bool known = m_net->Players().Get(m_net->Players().LocalId(), &local);
        // Without a local player the connect carries kind 0 and an empty name.
        m_out.WriteU8(known ? local.connectionKind : 0);
        WireText_Write(m_out, known ? local.name.c_str() : "", kMasterMaxName);
        // Remembered as sent so SendChatRecord sends only later changes.
        m_sentUserName = known ? local.name : "";
        m_sentUserKind = known ? local.connectionKind : 0;
    } else {
        m_out.WriteU32(m_net->Session().UniqueServerId());
    }
    link->SendMessage(chat ? NS_VXM_CLIENT_CONNECT : NS_VXM_SERVER_CONNECT, m_out.GetData(),
                      static_cast<uint32_t>(m_out.GetSize()));
    link->Flush();
    // Service resends the connect every kConnectRetry until the master accepts.
    l.nextConnect = m_net->GetClock().Now() + m_net->GetClock().Ticks(kConnectRetry);
}

void CMasterClient::Accept(SLink& l, NWEPeer* peer, bool chat) {
    l.accepted = true;
    // Clearing reportedDown lets a later loss or refusal be reported again.
    l.reportedDown = false;
    // The send CRC seed is set only once accepted; the receive seed was set when the link was
    // opened.
    peer->SetSendCrcSeed(kMasterCrcSeed);
    peer->SetActive(true);
    m_net->PrintColor(255, chat ? 128 : 255, 0, false, "Connection to master server established");
    if (chat) {
        if (m_net->Session().Browser()) {
            m_net->Session().Browser()->Disconnect();
            m_net->Session().Browser()->SetStatusText(SYSLID_CONNECTION_MASTER_DONE);
        }
        m_nextPing = m_net->GetClock().Now() + m_net->GetClock().Ticks(kChatPing);
        SendChatRecord();
        // The channel named by m_join is requested; it becomes current when the master's answer
        // arrives.
        if (!m_join.IsEmpty()) JoinChannel(m_join.GetText());
    } else {
        // SendEntry compares against m_sent, so resetting it lets the entry go out anew.
        m_sent = SEntry();
        SendEntry();
    }
}

void CMasterClient::Refused(SLink& l, NWEPeer* peer) {
    // Any status but 0 says the master speaks another protocol version (a
    // master of ours refuses with 2 when it is full or the address has
    // links enough; the game reads it alike): said, and the link ends. It
    // is tried again later.
    const char* text = NetGame_Text(m_net, SYSLID_CONNECTION_WRONGPROTOCOLVERSIONMASTER);
    // The notice is shown once until an acceptance clears reportedDown.
    if (!l.reportedDown) m_net->Flow().ShowNotice(text);
    l.reportedDown = true;
    l.accepted = false;
    // Timing the link out makes the next Service release it and schedule a new try.
    peer->SetTimedOut(true);
}

void CMasterClient::Down(SLink& l, bool chat) {
    // A lost accepted link is always reported; a link that never got accepted is reported only
    // once per run of failures.
    if (l.accepted) {
        // Said once per outage; the game goes on.
        m_net->PrintColor(255, 160, 0, false, "%s",
                          NetGame_Text(m_net, SYSLID_CONNECTION_MASTER_CONNECTIONLOST));
        l.reportedDown = true;
    } else if (!l.reportedDown) {
        m_net->PrintColor(255, 160, 0, false, "%s",
                          NetGame_Text(m_net, SYSLID_CONNECTION_MASTER_CANTCONNECT));
        l.reportedDown = true;
    }
    l.accepted = false;
    // Chat channels belong to the chat link and go with it.
    if (chat) DeleteChannels();
}

void CMasterClient::Service(SLink& l, bool wanted, bool chat) {
    NWEClock& clock = m_net->GetClock();
    int64_t now = clock.Now();
    CGameSocket* link = l.holder ? static_cast<CGameSocket*>(NWEEngine::GetPeer(l.holder)) : nullptr;
    if (!wanted) {
        if (link) {
            // A goodbye only to an accepted link that has not already timed out.
            if (l.accepted && !link->IsTimedOut()) Goodbye(link, chat);
            link->SetTimedOut(true);
            link->Release();
        }
        if (l.holder) l.holder->Destroy();
        if (chat) DeleteChannels();
        l = SLink();
        return;
    }
    if (link) {
        // Silent means nothing was heard for the timeout, with the same 2.0 floor Open uses.
        bool silent = now - l.lastHeard > clock.Ticks(std::max(m_timeout, 2.0f));
        if (link->IsTimedOut() || silent) {
            // A link that simply went quiet still gets a goodbye before it is timed out.
            if (!link->IsTimedOut()) {
                // A master that still listens forgets this link's game.
                Goodbye(link, chat);
                link->SetTimedOut(true);
            }
            link->Release();
            // Down itself limits the can't-connect message to once.
            if (l.accepted || !l.reportedDown) Down(l, chat);
            // A new link once this one is gone (one link per address and socket).
            l.nextTry = now + clock.Ticks(kConnectRetry);
            return;
        }
        // An unaccepted link repeats its connect each kConnectRetry.
        if (!l.accepted && now >= l.nextConnect) SendConnect(link, chat);
        link->Release();
        return;
    }
    // No link, or the last one went: a new one when it is time.
    if (now < l.nextTry) return;
    // Open resets the link, so reportedDown is carried over; otherwise the can't-connect message
    // would repeat on every retry.
    bool reported = l.reportedDown;
    if (CGameSocket* fresh = Open(l, chat)) {
        l.reportedDown = reported;
        fresh->Release();
    } else {
        // When no link could be made, the next try waits kConnectRetry.
        l.nextTry = now + clock.Ticks(kConnectRetry);
    }
}

void CMasterClient::Update() {
    // The classes of the rates as they are now (the settings screen tells a
    // change at once).
    SetConnectionClasses(Net_ConnectionClassFromRate(m_net->Server().Rate()),
                         Net_ConnectionClassFromRate(m_net->Session().ClientRate()));
    // The local player's connection is the client's class: kept until the
    // join sends it, asked of the server once for each change after.
    m_net->Lobby().RequestConnection(m_clientConnection);
    // The server link is wanted only while public and the server runs.
    const bool serving = m_public && m_net->Server().Running();
    // It is serviced while it still has a holder as well, so it can be closed once no longer
    // wanted.
    if (m_public || m_server.holder) Service(m_server, serving, false);
    if (m_chatWanted || m_chat.holder) Service(m_chat, m_chatWanted, true);
    // Called on every Update, but it sends only the fields that changed.
    if (m_server.accepted) SendEntry();
    if (m_chat.accepted) {
        SendChatRecord();
        // The chat pings while the online lobby is open (the chat wanted)
        // and no server's contact holds the browser's link.
        int64_t now = m_net->GetClock().Now();
        CServerBrowser* browser = m_net->Session().Browser();
        if (now >= m_nextPing && m_chatWanted && !(browser && browser->HasContact())) Ping();
    }
}

void CMasterClient::SendBuilt(SLink& l, uint16_t id) {
    SendOn(l, id, m_out.GetData(), static_cast<uint32_t>(m_out.GetSize()));
}

void CMasterClient::SendOn(SLink& l, uint16_t id, const void* data, uint32_t size) {
    // Nothing goes out before acceptance; Accept then sends the entry and chat record in full, so
    // those fields are not lost.
    if (!l.accepted || !l.holder) return;
    if (NWEPeer* link = NWEEngine::GetPeer(l.holder)) {
        link->SendMessage(id, data, size);
        link->Release();
    }
}

void CMasterClient::SendField(bool chat, uint16_t id, const void* data, uint32_t size) {
    SendOn(chat ? m_chat : m_server, id, data, size);
}

void CMasterClient::SendTextField(bool chat, uint16_t id, const std::string& text, int most) {
    // The shared m_out buffer is overwritten, so no other message may be mid-build when this is
    // called.
    m_out.Reset();
    WireText_Write(m_out, text.c_str(), most);
    SendBuilt(chat ? m_chat : m_server, id);
}

void CMasterClient::SendEntry() {
    // The entry's fields the master has not been told yet, in the order
    // name, location, dedicated, speed, connection, map, game, in progress
    // (all of them once the master accepted the link).
    CServerInfo& info = m_net->Session().ServerInfo();
    // A negative location in m_sent marks an entry the master has not been given yet.
    const bool first = m_sent.location < 0;
    if (first || m_sent.name != info.m_name.GetText()) MasterClient_SendServerName(m_net);
    if (first || m_sent.location != info.m_location) MasterClient_SendServerLocation(m_net);
    if (first) MasterClient_SendServerDedicated(m_net);
    if (first || m_sent.speed != info.m_speed) MasterClient_SendServerSpeed(m_net);
    if (first || m_sent.connection != m_serverConnection) MasterClient_SendConnection(m_net);
    if (first || m_sent.map != info.m_mapFile.GetText()) MasterClient_SendServerMap(m_net);
    if (first || m_sent.game != m_net->Flow().GameFolder()) MasterClient_SendGame(m_net);
    const bool inProgress = NetGame_InProgress(m_net);
    // In progress is kept as 1 and not in progress as 2, the same values
    // MasterClient_SendServerInProgress stores.
    if (first || m_sent.inProgress != (inProgress ? 1 : 2))
        MasterClient_SendServerInProgress(m_net, inProgress);
}

void CMasterClient::SendChatRecord() {
    // The user's name and connection as the master should show them.
    SSessionPlayer local;
    if (!m_net->Players().Get(m_net->Players().LocalId(), &local)) return;
    // MasterClient_SendUserName updates m_sentUserName itself.
    if (m_sentUserName != local.name) MasterClient_SendUserName(m_net);
    if (m_sentUserKind != m_clientConnection) {
        m_sentUserKind = m_clientConnection;
        SendField(true, NS_VXM_CLIENT_CHAT_CHANGEUSERCONNECTION, &m_clientConnection, 1);
    }
}

void CMasterClient::SetConnectionClasses(uint8_t server, uint8_t client) {
    // No-op when both classes are unchanged; otherwise both are stored and
    // MasterClient_SendConnection sends them on whichever links are up.
    if (server == m_serverConnection && client == m_clientConnection) return;
    m_serverConnection = server;
    m_clientConnection = client;
    MasterClient_SendConnection(m_net);
}

namespace {
// The master client of a network game whose server link (chat: chat link)
// is up, or null.
CMasterClient* LinkUp(CNetGame* net, bool chat) {
    // Needs the session's master client and, for chat, an accepted chat link, for the server side
    // a registered server.
    CMasterClient* m = net ? net->Session().Master() : nullptr;
    return m && (chat ? m->IsChatUp() : m->IsRegistered()) ? m : nullptr;
}
}  // namespace

void MasterClient_SendServerName(CNetGame* net) {
    if (CMasterClient* m = LinkUp(net, false)) {
        m->m_sent.name = net->Session().ServerInfo().m_name.GetText();
        // The name is sent cut to 63 characters.
        m->SendTextField(false, NS_VXM_SERVER_NAME, m->m_sent.name, 63);
    }
}

void MasterClient_SendServerLocation(CNetGame* net) {
    if (CMasterClient* m = LinkUp(net, false)) {
        m->m_sent.location = net->Session().ServerInfo().m_location;
        // The location is sent as a single byte.
        const uint8_t b = static_cast<uint8_t>(m->m_sent.location);
        m->SendField(false, NS_VXM_SERVER_LOCATION, &b, 1);
    }
}

void MasterClient_SendServerDedicated(CNetGame* net) {
    if (CMasterClient* m = LinkUp(net, false)) {
        // Dedicated is always sent as 0.
        const uint8_t b = 0;
        m->SendField(false, NS_VXM_SERVER_DEDICATED, &b, 1);
    }
}

void MasterClient_SendServerSpeed(CNetGame* net) {
    if (CMasterClient* m = LinkUp(net, false)) {
        m->m_sent.speed = net->Session().ServerInfo().m_speed;
        // Two bytes, low byte first: a speed of 300 is sent as 44, 1.
        const uint8_t w[2] = {static_cast<uint8_t>(m->m_sent.speed),
                              static_cast<uint8_t>(m->m_sent.speed >> 8)};
        m->SendField(false, NS_VXM_SERVER_SPEED, w, 2);
    }
}

void MasterClient_SendConnection(CNetGame* net) {
    CMasterClient* master = net ? net->Session().Master() : nullptr;
    // Without a master client even the lobby request below is skipped.
    if (!master) return;
    if (CMasterClient* m = LinkUp(net, false)) {
        m->m_sent.connection = m->ServerConnection();
        const uint8_t b = m->ServerConnection();
        m->SendField(false, NS_VXM_SERVER_CONNECTION, &b, 1);
    }
    if (CMasterClient* m = LinkUp(net, true)) {
        m->m_sentUserKind = m->ClientConnection();
        const uint8_t b = m->ClientConnection();
        m->SendField(true, NS_VXM_CLIENT_CHAT_CHANGEUSERCONNECTION, &b, 1);
    }
    // (A client still joining has no player the server would take it for.)
    if (net->IsHosting() || net->IsJoined()) net->Lobby().RequestConnection(master->ClientConnection());
}

void MasterClient_SendServerMap(CNetGame* net) {
    if (CMasterClient* m = LinkUp(net, false)) {
        m->m_sent.map = net->Session().ServerInfo().m_mapFile.GetText();
        m->SendTextField(false, NS_VXM_SERVER_MAP, m->m_sent.map, kMasterMaxText);
    }
}

void MasterClient_SendGame(CNetGame* net) {
    if (CMasterClient* m = LinkUp(net, false)) {
        m->m_sent.game = net->Flow().GameFolder();
        m->SendTextField(false, NS_VXM_SERVER_GAME, m->m_sent.game, kMasterMaxText);
    }
}

void MasterClient_SendServerInProgress(CNetGame* net, bool inProgress) {
    if (CMasterClient* m = LinkUp(net, false)) {
        m->m_sent.inProgress = inProgress ? 1 : 2;
        const uint8_t b = static_cast<uint8_t>(m->m_sent.inProgress);
        m->SendField(false, NS_VXM_SERVER_INPROGRESS, &b, 1);
    }
}

void MasterClient_SendUserName(CNetGame* net) {
    CMasterClient* m = LinkUp(net, true);
    SSessionPlayer local;
    // No-op while the chat link is down or there is no local player.
    if (!m || !net->Players().Get(net->Players().LocalId(), &local)) return;
    m->m_sentUserName = local.name;
    m->SendTextField(true, NS_VXM_CLIENT_CHAT_CHANGEUSERNAME, m->m_sentUserName, kMasterMaxName);
}

// ---- chat

void CMasterClient::JoinChannel(const char* name) {
    // An empty or null name sends nothing.
    if (!name || !*name) return;
    m_out.Reset();
    WireText_Write(m_out, name, kMasterMaxName);
    SendBuilt(m_chat, NS_VXM_CLIENT_CHAT_JOINCHANNEL);
}

bool CMasterClient::Say(const char* text, uint32_t toUser) {
    // False when the chat link is not accepted or the text is empty.
    if (!m_chat.accepted || !text || !*text) return false;
    m_out.Reset();
    WireText_Write(m_out, text, kMasterMaxText);
    // A nonzero toUser is appended after the text; 0 sends the line with no user id.
    if (toUser) m_out.WriteU32(toUser);
    SendBuilt(m_chat, NS_VXM_CLIENT_CHAT_SAY);
    return true;
}

bool CMasterClient::Query(const SServerQueryFilter& filter) {
    if (!m_chat.accepted) return false;
    m_out.Reset();
    // The answer arrives as QUERY_ANSWER_SERVER and goes on to the browser.
    filter.Write(m_out);
    SendBuilt(m_chat, NS_VXM_CLIENT_QUERY);
    return true;
}

void CMasterClient::Ping() {
    // An empty payload; the next ping is due kChatPing later.
    SendOn(m_chat, NS_VXM_CLIENT_CHAT_PING, nullptr, 0);
    m_nextPing = m_net->GetClock().Now() + m_net->GetClock().Ticks(kChatPing);
}

CChatChannel* CMasterClient::FindChatChannel(int32_t id) {
    // Negative ids, -1 meaning none, never match a channel.
    if (id < 0) return nullptr;
    for (CChatChannel& c : m_channels)
        if (c.id == id) return &c;
    return nullptr;
}

const CChatUser* CMasterClient::FindUser(const char* name) {
    // Only the current channel is searched, ignoring case; the first match wins.
    CChatChannel* c = CurrentChannel();
    if (!c || !name) return nullptr;
    for (const CChatUser& u : c->users)
        if (SameNoCase(u.name, name)) return &u;
    return nullptr;
}

void CMasterClient::DeleteChannels() {
    m_channels.clear();
    // Current and pending channels are cleared with the list, so none points at a channel that has
    // gone.
    m_currentChannel = m_pendingChannel = -1;
}

const char* NetGame_Text(CNetGame* net, int index) {
    // A non-empty text from the interface's table wins; a null net goes straight to the built-in
    // lines, and an unknown index gives an empty string.
    const char* text = net ? net->Console().GetSystemText(index) : nullptr;
    if (text && *text) return text;
    switch (index) {
        case SYSLID_SERVER_CHEATING:
            return "The server allows cheats";
        case SYSLID_CONNECTION_SERVERQUIT:
            return "The server quit";
        case SYSLID_CONNECTION_CONNECTIONLOSTT:
            return "The connection to the server was lost";
        case SYSLID_CONNECTION_SERVERISFULL:
            return "The server is full";
        case SYSLID_CONNECTION_GAMESTARTED:
            return "The game has already started";
        case SYSLID_CONNECTION_INCORRECTPASSWORD:
            return "Incorrect password";
        case SYSLID_CONNECTION_WRONGPROTOCOLVERSION:
            return "The server runs another version of the game";
        case SYSLID_CONNECTION_WRONGPROTOCOLVERSIONMASTER:
            return "The master server speaks another version of the game's protocol";
        case SYSLID_CONNECTION_CANTCONNECT:
            return "Could not connect to the server";
        case SYSLID_CONNECTION_MASTER_CONNECT:
            return "Connecting to the master server";
        case SYSLID_CONNECTION_MASTER_CANTCONNECT:
            return "Could not connect to the master server";
        case SYSLID_CONNECTION_MASTER_CONNECTIONLOST:
            return "Connection to master server lost";
        case SYSLID_CONNECTION_MASTER_GETTINGLIST:
            return "Getting the list of servers";
        case SYSLID_CONNECTION_MASTER_UPDATINGSERVERS:
            return "Updating the servers";
        case SYSLID_CONNECTION_MASTER_PINGINGSERVERS:
            return "Pinging the servers";
        case SYSLID_CONNECTION_MASTER_PINGINGSERVER:
            // This line holds a %s, so callers pass it as a format string.
            return "Pinging %s";
        case SYSLID_CONNECTION_MASTER_DONE:
            return "Done";
        case SYSLID_CONNECTION_CLOSEDJOINING:
            return "The server is closed for joining";
        case SYSLID_CONNECTION_CLOSEDCHATTING:
            return "The server is closed for chatting";
        default:
            return "";
    }
}
