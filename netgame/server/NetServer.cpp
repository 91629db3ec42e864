// The server's handlers: admission and the join, the players and teams, the
// lockstep relays with their sender checks, chat, the game start and the
// sync answers. A client never changes the world itself: it asks, the server
// checks that the asking connection may, and sends the request to every
// client in a frame. Whatever does not fit (a short or long payload, an id
// that names nothing, a request for someone else's player or unit) is
// refused and logged; the game goes on.
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <string>

#include "core/Random.h"
#include "netgame/NetGame.h"
#include "netgame/lobby/MasterClient.h"
#include "netgame/session/NetHandlerKit.h"
#include "netgame/session/NetHandlers.h"
#include "nwe/Socket.h"
#include "world/OrderMessages.h"
#include "world/WireText.h"

using namespace netkit;

namespace {
// As many as a saved game holds.
constexpr int kMaxTeams = 256;
constexpr int kMaxPlayersPerConnection = 8;

// Logs a refused request with its sender.
void Refuse(CNetGame* net, NWEPeer* peer, NWEMessage* m, const char* why) {
    const int32_t p = peer ? Conn(peer)->FirstPlayer() : -1;
    net->PrintColor(255, 160, 0, false, "Refused message %d from %s (%s): %s", (int)m->GetId(),
                    Net_FormatAddress(m->GetSource()).c_str(),
                    net->Players().Has(p) ? net->Players().Name(p) : "no player", why);
}

// A message only a joined connection sends (the game's start, its frames,
// its sync): one still joining is refused.
bool Joined(CNetGame* net, NWEPeer* peer, NWEMessage* m) {
    if (Conn(peer)->m_joinState == 4) return true;
    Refuse(net, peer, m, "out of turn");
    return false;
}

// Sends the received payload to every client with the received type.
void Relay(CNetGame* net, NWEMessage* m, NWEList* slot = nullptr) {
    net->Session().SendToAllClients(m->GetId(), m->GetData(), static_cast<int>(m->GetSize()), slot, slot);
}

// The object of the id as the server checks it; false when there is none.
bool FindObject(CNetGame* net, int32_t id, CWorld::SObjectRecord* out) {
    return net->World() && net->World()->FindObjectRecord(id, out);
}

bool Running(CNetGame* net) {
    return net->Flow().GuiWord() == 0 && net->Flow().GameState() == 2;
}

// The connection's player by id, when the connection may act for it.
bool OwnedPlayer(NWEPeer* peer, int32_t id) {
    return Conn(peer)->OwnsPlayer(id);
}

// The id names an object of the sender's own side that left play lately:
// its order came after it died (or was sold, or used up) while the order
// travelled, which is ordinary play, and it is dropped without a word. An
// order on another's object, or on an id that named none, is refused.
bool OwnGone(CNetGame* net, NWEPeer* peer, int32_t id) {
    int32_t owner = -1;
    return net->World() && net->World()->FindGoneObject(id, &owner) && Conn(peer)->IsSenderOf(owner);
}

// An object command: a u32 object id first, the object the sender's, of the class.
enum class EObjectKind { Unit, GridMember };
bool CheckObjectCommand(CNetGame* net, NWEPeer* peer, NWEMessage* m, uint32_t length, EObjectKind kind) {
    if (m->GetSize() != length) {
        Refuse(net, peer, m, "wrong length");
        return false;
    }
    CWorld::SObjectRecord o;
    const int32_t id = static_cast<int32_t>(NWE_Get32(m->GetData()));
    if (!FindObject(net, id, &o)) {
        if (!OwnGone(net, peer, id)) Refuse(net, peer, m, "no such object");
        return false;
    }
    if (!(kind == EObjectKind::Unit ? o.unit : o.gridMember)) {
        Refuse(net, peer, m, "no such object");
        return false;
    }
    if (!Conn(peer)->IsSenderOf(o.playerId)) {
        Refuse(net, peer, m, "not the sender's object");
        return false;
    }
    return true;
}

// Chat body of 113 to 116: sender name, text, r, g, b. The server names
// the sender itself (the sending connection's player), so nobody speaks in
// another's name.
bool ReadChat(NWEMessage* m, uint32_t skip, CStrBuf* text, uint8_t rgb[3]) {
    if (m->GetSize() < skip) return false;
    CStateArchive ar(m->GetData() + skip, m->GetSize() - skip, CStateArchive::kApply);
    WireText_Read(ar, nullptr, CWorldPlayers::kMaxNameLength);
    WireText_Read(ar, text, kNetMaxChat);
    for (int i = 0; i < 3; ++i) rgb[i] = ar.ReadU8();
    return ar.Ok() && ar.GetRemaining() == 0;
}

// A connection's chat allowance (a burst of lines, then one a second; the
// host's own client is not held to it). A line past it is dropped: the first
// of a run is logged and the sender is told, once, that its lines went
// nowhere; the rest go without a word until the allowance is back.
bool ChatAllowed(CNetGame* net, NWEPeer* peer, NWEMessage* m) {
    if (net->Session().IsLocalServerEnd(peer)) return true;
    CGameSocket* c = Conn(peer);
    if (c->m_chatLines.Take(net->GetClock().Seconds(net->GetClock().Now()))) return true;
    if (c->m_chatLines.RefusedInARow() == 1) {
        Refuse(net, peer, m, "chat too fast: lines dropped");
        CStateArchive ar;
        WireText_Write(ar, "");
        WireText_Write(ar, "You chat too fast: lines are dropped until you slow down", kNetMaxChat);
        const uint8_t rgb[3] = {233, 137, 0};
        for (uint8_t v : rgb) ar.WriteU8(v);
        c->SendMessage(NS_NOTIFYTYPE_MESSAGE, ar.GetData(), static_cast<uint32_t>(ar.GetBuffer().size()));
    }
    return false;
}

void WriteChat(CStateArchive& ar, const char* sender, const char* text, const uint8_t rgb[3]) {
    ar.Reset();
    WireText_Write(ar, sender, CWorldPlayers::kMaxNameLength);
    WireText_Write(ar, text, kNetMaxChat);
    for (int i = 0; i < 3; ++i) ar.WriteU8(rgb[i]);
}

const char* SenderName(CNetGame* net, NWEPeer* peer) {
    const int32_t p = Conn(peer)->FirstPlayer();
    if (net->Players().Has(p)) return net->Players().Name(p);
    const int32_t local = net->Players().LocalId();
    return net->Session().IsLocalServerEnd(peer) && net->Players().Has(local) ? net->Players().Name(local)
                                                                              : nullptr;
}

// The seats an admission counts: the client list (one a connection, the
// host's own client among them; computer players take none) and the
// clients waiting to enter it at the next frame boundary.
int CountSeats(CNetGame* net) {
    int seats = 0;
    for (NWERefList* list : {&net->Session().Clients(), &net->Session().Waiting()})
        for (NWEListEntry* e = list->FirstShared(); e; e = list->NextShared(e)) ++seats;
    return seats;
}
// A connection for a sender that has none (CRC seeds 13, its address),
// half-open within the engine's limits until it confirms a packet of ours:
// senders that never do (a forged source address) cannot keep the ones that
// do out, and go after a few seconds.
CGameSocket* NewStrangerConnection(CNetGame* net, NWEMessageTypes* registry, const SNetAddress& from) {
    CGameSocket* c = net->Session().NewConnection(registry, "client");
    c->SetReceiveCrcSeed(13);
    c->SetSendCrcSeed(13);
    c->SetAddress(from);
    net->Session().GameSocket()->AddHalfOpen(c);
    return c;
}

// The game has begun on this server: it runs or loads, or its start went to
// the clients and this machine's own client has not taken it up yet (its
// interface still shows the lobby).
bool GameUnderWay(CNetGame* net) {
    return Running(net) || net->Flow().IsGameLoading() ||
           (net->Server().StartSent() && net->Flow().GuiWord() != 0);
}

// A client admitted by CONNECT that has not joined yet (join states 1 to 3),
// its link confirmed and live, on the list to enter the client list or not
// yet: a start waits for it.
bool SomeoneJoining(CNetGame* net) {
    NWESocket* socket = net->Session().GameSocket();
    if (!socket) return false;
    bool joining = false;
    for (NWEPeer* p = socket->FirstPeer(); p; p = socket->NextPeer(p)) {
        if (p->GetApplicationRegistry() != &net->Session().ServerTypes()) continue;
        CGameSocket* c = static_cast<CGameSocket*>(p);
        joining = joining || (c->m_joinState >= 1 && c->m_joinState < 4 && c->IsEstablished() &&
                              net->Server().IsLive(c));
    }
    return joining;
}

// A join step of a client that is still joining once the game has begun (it
// was admitted just before the start went out, or its link was not yet
// confirmed then): it is answered as CONNECT answers a client that comes
// while the game runs, {13, 2}, and its connection goes. Its client then
// says that the game has started. True when refused.
bool RefusedForGame(CNetGame* net, NWEPeer* peer, NWEMessage* m) {
    CGameSocket* c = Conn(peer);
    if (c->m_joinState == 4 || net->Session().IsLocalServerEnd(peer) || !GameUnderWay(net)) return false;
    if (c->IsTimedOut()) return true;  // refused already
    Refuse(net, peer, m, "the game has begun");
    uint8_t reply[8];
    NWE_Put32(reply, kNetProtocolVersion);
    NWE_Put32(reply + 4, kConnectRunning);
    c->SendMessage(NS_NOTIFYTYPE_CONNECT, reply, 8);
    c->Flush();
    c->SetTimedOut(true);
    return true;
}
}  // namespace

// ---- admission

// CONNECT (81): u32 protocol version, the password with its zero (at least
// 5 bytes). Answer: u32 13, u32 result (0 admitted, 1 full, 2 the game runs
// or loads, 3 wrong password, 5 joining closed), raw to the sender and, when
// admitted, again through the new connection. A client of another version is
// answered {13, 0}: it sees a version other than its own and reports the
// mismatch. Unlike an admission, that answer makes no connection: nothing
// would ever use it. The new connection is half-open (the engine's limits)
// until its client confirms what it was sent; only then are the players
// told that a client connected.
void NetServer_OnConnect(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (!net->Session().Hosting() || m->GetSize() < 5) return;
    SPayload ar(m);
    uint32_t version = ar.ReadU32();
    CStrBuf password;
    WireText_Read(ar, &password, kNetMaxPassword, false);
    if (!ar.Ok()) {
        Refuse(net, peer, m, "no password text");
        return;
    }
    bool fromContact = net->Session().IsContact(peer);
    CGameSocket* arrival = Conn(peer);
    uint8_t reply[8];
    NWE_Put32(reply, kNetProtocolVersion);
    if (!fromContact && net->Server().IsLive(arrival)) {
        // The client of this connection, joining (the answer was lost) or
        // joined and still heard from: a copy of its first datagram, late or
        // replayed, or one forged with its address. It is answered as
        // admitted, which the client takes for a copy, and nothing changes.
        NWE_Put32(reply + 4, kConnectAdmitted);
        arrival->SendMessage(NS_NOTIFYTYPE_CONNECT, reply, 8);
        return;
    }
    bool reconnect = !fromContact;
    if (reconnect) arrival->SetTimedOut(true);
    uint32_t result = kConnectAdmitted;
    CServerInfo& info = net->Session().ServerInfo();
    const bool otherVersion = version != kNetProtocolVersion;
    if (otherVersion)
        result = kConnectAdmitted;
    else if (net->Server().RefusedAfterResync(m->GetSource().ip))
        result = kConnectClosed;  // it stood the game for a resync it never answered
    else if (GameUnderWay(net))
        result = kConnectRunning;
    else if (CountSeats(net) >= info.m_maxPlayers)
        result = kConnectFull;
    else if (!(info.m_flags & CServerInfo::kFlagJoin))
        result = kConnectClosed;
    else if (!net->Server().PasswordAdmits(password.GetText()))
        result = kConnectPassword;
    NWE_Put32(reply + 4, result);
    peer->SendRaw(m->GetSource(), NS_NOTIFYTYPE_CONNECT, reply, 8);
    if (otherVersion || result != kConnectAdmitted) {
        // Once a second at most, with the count of those not shown: a flood
        // of CONNECTs printed a line each.
        net->ReportLimited(NWEReportLimit::kRefused, "Refused a client", "Refused a client from %s (%d)",
                           Net_FormatAddress(m->GetSource()).c_str(),
                           otherVersion ? (int)kConnectVersion : (int)result);
        return;
    }
    CGameSocket* c = NewStrangerConnection(net, &net->Session().ServerTypes(), m->GetSource());
    c->SetActive(true);
    c->SetKeepAlive(true);
    c->SetFrameSync(true);
    c->SetRateRequests(true);
    c->SendMessage(NS_NOTIFYTYPE_CONNECT, reply, 8);
    // The rate request of the new link goes at once: the client's receipt
    // confirms the link before the next check weighs the half-open ones.
    c->Flush();
    c->m_joinState = 1;
    c->m_confirmedLine = reconnect ? "Client reconnected" : "Client connected";
    c->Release();
}

// CONNECTVALIDATE (92): u32 the client's value. Answers: SETGAMESPEED (f32
// the game speed), CONNECTVALIDATE (f32 the tick rate).
void NetServer_OnConnectvalidate(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    CGameSocket* c = Conn(peer);
    if (RefusedForGame(net, peer, m)) return;
    if (m->GetSize() != 4 || c->m_joinState != 1) return Refuse(net, peer, m, "out of turn or wrong length");
    c->m_clientValue = NWE_Get32(m->GetData());
    c->m_joinState = 2;
    float speed = net->Clock().GameSpeed();
    float rate = net->Clock().TickRate();
    uint8_t p[4];
    std::memcpy(p, &speed, 4);
    c->SendMessage(NS_NOTIFYTYPE_SETGAMESPEED, p, 4);
    std::memcpy(p, &rate, 4);
    c->SendMessage(NS_NOTIFYTYPE_CONNECTVALIDATE, p, 4);
}

// PING_AND_GET_TIME (93): answer u64 the time of the tick after the next, u16
// the first frame the client will be sent. The client joins the waiting list
// and enters the client list at the next frame boundary.
void NetServer_OnPingAndGetTime(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    CGameSocket* c = Conn(peer);
    if (RefusedForGame(net, peer, m)) return;
    if (m->GetSize() != 0 || c->m_joinState < 2) return Refuse(net, peer, m, "out of turn");
    // A client already listed (it asked again) stays where it is.
    NWEListEntry* listed = net->Session().Clients().FindShared(c);
    if (listed)
        listed->m_guard.ReleaseShared();
    else if (!c->m_waiting) {
        c->m_waiting = 1;
        new NWEListEntry(&net->Session().Waiting(), c);
    }
    uint64_t time = net->Clock().NextTickTime() + net->Clock().TickPeriod();
    uint16_t frame = net->Session().FrameTable()->PeekNext();
    net->Session().SendBuffer().Reset();
    net->Session().SendBuffer().U64(time);
    net->Session().SendBuffer().U16(frame);
    c->SendMessage(NS_NOTIFYTYPE_PING_AND_GET_TIME, net->Session().SendBuffer().GetData(), 10);
}

// ASSIGNPLAYERID (96): answer u32 the client's player id; it waits until the
// client gets the frames (the registration that follows must reach it).
void NetServer_OnAssignplayerid(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    CGameSocket* c = Conn(peer);
    if (RefusedForGame(net, peer, m)) return;
    if (m->GetSize() != 0 || c->m_joinState < 2) return Refuse(net, peer, m, "out of turn");
    if (c->m_assignedId >= 0 && !c->m_waiting) {
        uint8_t p[4];
        NWE_Put32(p, static_cast<uint32_t>(c->m_assignedId));
        c->SendMessage(NS_NOTIFYTYPE_ASSIGNPLAYERID, p, 4);
        return;
    }
    if (c->m_waiting) {
        c->m_idWanted = 1;
        return;
    }
    c->m_assignedId = net->TakeNextPlayerId();
    c->m_joinState = 3;
    uint8_t p[4];
    NWE_Put32(p, static_cast<uint32_t>(c->m_assignedId));
    c->SendMessage(NS_NOTIFYTYPE_ASSIGNPLAYERID, p, 4);
}

// QUERY_GAMEDIR (98): answer GAMEDIR with the game folder and its zero.
void NetServer_OnQueryGamedir(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (RefusedForGame(net, peer, m)) return;
    if (m->GetSize() != 0) return Refuse(net, peer, m, "wrong length");
    net->Session().SendBuffer().Reset();
    WireText_Write(net->Session().SendBuffer(), net->Flow().GameFolder(), kNetMaxFolder);
    Conn(peer)->SendMessage(NS_NOTIFYTYPE_GAMEDIR, net->Session().SendBuffer().GetData(),
                            static_cast<uint32_t>(net->Session().SendBuffer().GetBuffer().size()));
}

// QUERY_PLAYERS (99): answer u32 the player count (the neutral player not
// counted), u32 the team count; per team u32 id, u32 leader id, its name;
// per player u32 id, its information record, its alliance list. Exactly the
// bytes written.
void NetServer_OnQueryPlayers(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (RefusedForGame(net, peer, m)) return;
    if (m->GetSize() != 0) return Refuse(net, peer, m, "wrong length");
    CStateArchive& ar = net->Session().SendBuffer();
    ar.Reset();
    ar.WriteU32(static_cast<uint32_t>(net->CountPlayers()));
    ar.WriteU32(static_cast<uint32_t>(net->Players().TeamCount()));
    for (const SSessionTeam& t : net->Players().Teams()) {
        ar.WriteU32(t.id);
        ar.WriteI32(t.leaderId);
        WireText_Write(ar, t.name.c_str(), CWorldPlayers::kMaxNameLength);
    }
    for (int32_t id : net->Players().Ids()) {
        if (net->Players().IsNeutral(id)) continue;
        ar.WriteI32(id);
        net->Players().WriteInfo(id, ar);
        net->Players().WriteAllianceList(id, ar);
    }
    if (!Conn(peer)->SendMessage(NS_NOTIFYTYPE_QUERY_PLAYERS, ar.GetData(),
                                 static_cast<uint32_t>(ar.GetBuffer().size())))
        net->Printf("The player list does not fit in one message (%d bytes)", (int)ar.GetBuffer().size());
}

// CHANCHEMODECONNECTED (95): the client is in: "%s entered the game" to
// everyone, the server's description and the players' connection kinds to it.
void NetServer_OnChanchemodeconnected(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    CGameSocket* c = Conn(peer);
    if (RefusedForGame(net, peer, m)) return;
    if (m->GetSize() != 0 || c->m_joinState != 3) return Refuse(net, peer, m, "out of turn");
    if (net->Players().Has(c->FirstPlayer())) {
        CStrBuf line;
        line.Format("%s entered the game", net->Players().Name(c->FirstPlayer()));
        net->Session().BroadcastMessage(nullptr, line.GetText(), 233, 137, 0);
    }
    net->Session().SendServerInfo(c);
    // The players' connection kinds, which their records do not carry: each
    // was told to the machines there when it was asked, and the new one
    // hears them now (PLAYER_CONNECTION, as asked), in each player's order.
    for (int32_t id : net->Players().Ids()) {
        SSessionPlayer p;
        if (net->Players().IsNeutral(id) || !net->Players().Get(id, &p)) continue;
        uint8_t kind[5];
        NWE_Put32(kind, static_cast<uint32_t>(id));
        kind[4] = p.connectionKind;
        NWEList* slot = net->Lobby().SendSlot(id);
        c->SendMessage(NS_NOTIFYTYPE_PLAYER_CONNECTION, kind, 5, slot, 65535, 65535, 65535, 0, slot);
    }
    c->m_joinState = 4;
}

// DISCONNECT (90): the client leaves.
void NetServer_OnDisconnect(NWEPeer* peer, NWEMessage*, void* context) {
    CNetGame* net = Net(context);
    if (net->Session().IsContact(peer) || net->Session().IsLocalServerEnd(peer)) return;
    CGameSocket* c = Conn(peer);
    if (c->IsTimedOut()) return;  // one of the copies came already
    const int32_t p = c->FirstPlayer();
    CStrBuf line;
    if (net->Players().Has(p))
        line.Format("%s\x16 disconnected", net->Players().Name(p));
    else
        line = "Client disconnected";
    net->Session().BroadcastMessage(nullptr, line.GetText(), 233, 137, 0);
    c->m_leftCleanly = 1;
    c->SetTimedOut(true);
}

// ---- before joining (server browser contacts)

// EXTERNAL_CONNECT (80): u32 version, u8 chat flag, [name]. Answer u32: 0
// accepted, 1 another version, 2 chat not allowed.
void NetServer_OnExternalConnect(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (!net->Session().Hosting() || m->GetSize() < 5) return;
    SPayload ar(m);
    uint32_t version = ar.ReadU32();
    uint8_t chat = ar.ReadU8();
    CStrBuf name;
    if (chat) WireText_Read(ar, &name, CWorldPlayers::kMaxNameLength);
    if (!ar.Ok()) return;
    bool fromContact = net->Session().IsContact(peer);
    if (!fromContact) Conn(peer)->SetTimedOut(true);
    uint8_t reply[4];
    if (version != kNetProtocolVersion) {
        NWE_Put32(reply, 1);
        peer->SendRaw(m->GetSource(), NS_NOTIFYTYPE_EXTERNAL_CONNECT, reply, 4);
        return;
    }
    if (chat && !(net->Session().ServerInfo().m_flags & CServerInfo::kFlagChat)) {
        NWE_Put32(reply, 2);
        peer->SendRaw(m->GetSource(), NS_NOTIFYTYPE_EXTERNAL_CONNECT, reply, 4);
        return;
    }
    CGameSocket* c = NewStrangerConnection(net, &net->Session().ServerPreTypes(), m->GetSource());
    c->m_joinState = 4;
    c->SetRateRequests(true);
    c->SetActive(true);
    c->SetTimeout(net->Session().ServerUpdatePingTimeout() > 0.0f
                      ? std::max(net->Session().ServerUpdatePingTimeout(), 3.0f)
                      : 3.0f);
    if (chat) {
        c->m_name = name;
        c->m_confirmedLine.Format("%s connected to chat", name.GetText());
    }
    NWE_Put32(reply, 0);
    c->SendMessage(NS_NOTIFYTYPE_EXTERNAL_CONNECT, reply, 4);
    c->Release();
}

// EXTERNAL_PING (82): the whole payload goes back (the browser's ping
// number, whatever else a pinger puts beside it). One larger than a raw
// answer's packet surely holds is not answered: the engine would say that
// it does not fit for every such ping a stranger sends.
void NetServer_OnExternalPing(NWEPeer* peer, NWEMessage* m, void*) {
    constexpr uint32_t kMostEchoed = 1024;
    if (m->GetSize() > kMostEchoed) return;
    peer->SendRaw(m->GetSource(), NS_NOTIFYTYPE_EXTERNAL_PING, m->GetData(), m->GetSize());
}

// EXTERNAL_BROADCAST_AREYOUTHERE (83): IMHERE with the server name.
// Handled on the engine's receiving thread: the name and the hosting flag
// are the copies the game keeps for it each frame.
void NetServer_OnExternalBroadcastAreyouthere(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    std::string name;
    if (!net->Server().Announcement(&name)) return;
    CStateArchive ar;
    WireText_Write(ar, name.c_str(), 63);
    peer->SendRaw(m->GetSource(), NS_NOTIFYTYPE_EXTERNAL_BROADCAST_IMHERE, ar.GetData(),
                  static_cast<uint32_t>(ar.GetBuffer().size()));
}

void NetServer_OnExternalDisconnect(NWEPeer* peer, NWEMessage*, void* context) {
    CNetGame* net = Net(context);
    if (!net->Session().IsContact(peer)) Conn(peer)->SetTimedOut(true);
}

// EXTERNAL_REQUESTSERVER (87): the server's description record: u32 server
// id, u8 location, u8 in progress, u8 system kind (6), u16 benchmark speed,
// u8 connection kind (2), map file, game folder, server name, u32 maximum
// players, u8 fog of war, u8 allied victory, u32 start resources, u32
// maximum units, u32 player count - 1, per player but the neutral one: its
// name, u16 value, u8 connection kind, f32 latency.
void NetServer_OnExternalRequestserver(NWEPeer* peer, NWEMessage*, void* context) {
    CNetGame* net = Net(context);
    CServerInfo& info = net->Session().ServerInfo();
    CStateArchive& ar = net->Session().SendBuffer();
    ar.Reset();
    ar.WriteU32(net->Session().UniqueServerId());
    ar.WriteU8(static_cast<uint8_t>(info.m_location));
    ar.WriteU8(NetGame_InProgress(net) ? 1 : 0);
    ar.WriteU8(6);
    uint16_t speed = info.m_speed;
    ar.U16(speed);
    ar.WriteU8(2);
    WireText_Write(ar, info.m_mapFile.GetText(), 255);
    WireText_Write(ar, net->Flow().GameFolder(), kNetMaxFolder);
    WireText_Write(ar, info.m_name.GetText(), 63);
    ar.WriteI32(info.m_maxPlayers);
    ar.WriteU8(info.m_fogOfWar);
    ar.WriteU8(info.m_alliedVictory);
    ar.WriteI32(info.m_startResources);
    ar.WriteI32(info.m_maxUnits);
    ar.WriteU32(static_cast<uint32_t>(net->CountPlayers()));
    for (int32_t id : net->Players().Ids()) {
        SSessionPlayer p;
        if (net->Players().IsNeutral(id) || !net->Players().Get(id, &p)) continue;
        WireText_Write(ar, p.name.c_str(), CWorldPlayers::kMaxNameLength);
        uint16_t value = p.attributeWord;
        ar.U16(value);
        ar.WriteU8(p.connectionKind);
        float latency = net->Lobby().Latency(id);
        ar.F32(latency);
    }
    Conn(peer)->SendMessage(NS_NOTIFYTYPE_EXTERNAL_REQUESTSERVER, ar.GetData(),
                            static_cast<uint32_t>(ar.GetBuffer().size()));
}

// SM_MESSAGE (88): a chat contact's line, under its own name.
void NetServer_OnSmMessage(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    SPayload ar(m);
    CStrBuf text;
    WireText_Read(ar, &text, kNetMaxChat);
    if (!ar.Ok() || Conn(peer)->m_name.IsEmpty()) return;
    net->Session().BroadcastMessage(Conn(peer)->m_name.GetText(), text.GetText(), 255, 255, 255);
}

// ---- players and teams

namespace {
// The player's next colour (PLAYER_COLOR to all): the host's list's next
// free one, or one of the lobby's choosing without a list. A computer
// player wearing it gives it up, as it does for a colour asked by name.
void GiveNextColour(CNetGame* net, int32_t p) {
    float colour[3];
    if (!net->Lobby().TakeNextServerColour(p, colour)) net->Lobby().RandomColour(colour);
    net->Session().SendBuffer().Reset();
    net->Session().SendBuffer().WriteI32(p);
    net->Session().SendBuffer().F32s(colour, 3);
    net->Session().SendBuiltToAll(NS_NOTIFYTYPE_PLAYER_COLOR, net->Lobby().SendSlot(p));
    if (!net->Players().ComputerHere(p)) net->Lobby().ComputersGiveUpColour(p, colour);
}
}  // namespace

// PLAYER_REGISTER (125): u32 player id, the information record. Only the id
// the server gave this client, or a player it has; the server sets the owner
// id (the record's last 4 bytes) and sends the record to every client.
void NetServer_OnPlayerRegister(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    CGameSocket* c = Conn(peer);
    if (RefusedForGame(net, peer, m)) return;
    // u32 player id, then the record: u32 team, u32 race, 3 x f32 colour, u8,
    // u16, the name with its zero, i32 owner id: 32 bytes and the name's
    // letters (read whole below).
    if (m->GetSize() < 32) return Refuse(net, peer, m, "wrong length");
    int32_t id = static_cast<int32_t>(NWE_Get32(m->GetData()));
    bool local = net->Session().IsLocalServerEnd(peer);
    const bool known = net->Players().Has(id);
    if (known ? !c->OwnsPlayer(id) : (!local && id != c->m_assignedId))
        return Refuse(net, peer, m, "another player's id");
    if (!known && (id <= 1 || (!local && c->CountPlayers() >= kMaxPlayersPerConnection)))
        return Refuse(net, peer, m, "no player for that id");
    // The record is checked whole before anything is made.
    std::vector<uint8_t> record(m->GetData(), m->GetData() + m->GetSize());
    CStateArchive check(record.data() + 4, record.size() - 4, CStateArchive::kCheck);
    if (!net->Players().CheckInfo(check) || check.GetRemaining() != 0)
        return Refuse(net, peer, m, "the record does not read");
    // Only the server makes computer players (CNetGame::AddComputerPlayer):
    // a client's record never claims the computer bit (byte 24: behind the
    // id, team, race and colour), whose player's attribute word would be a
    // cheat's share; the other bits are carried.
    if (!(known && net->Players().ComputerHere(id)))
        record[24] &= static_cast<uint8_t>(~CWorldPlayers::kAttributeComputer);
    const int32_t p = net->RegisterPlayer(c, id, record);
    SSessionPlayer registered;
    if (net->Players().Get(p, &registered) && !registered.computerHere) {
        // A player who comes wearing what another player of a machine wears
        // (both took it from their settings) takes the next free colour.
        if (!known && net->Lobby().WornByAnotherPlayer(p, registered.colour))
            GiveNextColour(net, p);
        else
            net->Lobby().ComputersGiveUpColour(p, registered.colour);
    }
    if (c->m_joinState == 4) {
        // The connection's first player, by name and id.
        CStrBuf line;
        const int32_t first = net->Players().Has(c->FirstPlayer()) ? c->FirstPlayer() : p;
        line.Format("%s entered the game %d", net->Players().Name(first), (int)first);
        net->Session().BroadcastMessage(nullptr, line.GetText(), 233, 137, 0);
    }
}

int32_t CNetGame::RegisterPlayer(CGameSocket* connection, int32_t id, std::vector<uint8_t>& record) {
    SSessionPlayer p;
    const bool fresh = !m_players.Get(id, &p);
    if (fresh) {
        m_players.NewPlayer(id);
        m_lobby.SetConnectionRecord(id, connection);
    }
    const int32_t owner = fresh ? m_nextOwnerId++ : p.ownerId;
    NWE_Put32(record.data() + record.size() - 4, static_cast<uint32_t>(owner));
    CStateArchive apply(record.data() + 4, record.size() - 4, CStateArchive::kApply);
    m_players.ReadInfo(id, apply);
    m_players.InsertSorted(id);
    Session().SendToAllClients(NS_NOTIFYTYPE_PLAYER_REGISTER, record.data(), static_cast<int>(record.size()),
                               m_lobby.SendSlot(id), m_lobby.SendSlot(id));
    return id;
}

bool CNetGame::AddComputerPlayer(int32_t id, const char* name, const CRace* race, const float colour[3]) {
    if (!IsHosting() || id <= 1 || m_players.Has(id)) return false;
    CGameSocket* host = m_session.TakeLocalServerEnd();
    if (!host) return false;
    // The information record as a client registers its player, the
    // computer bit set; its owner id is the server's to give.
    m_players.NewPlayer(id);
    m_players.SetName(id, name);
    m_players.SetRace(id, race);
    m_players.SetColour(id, colour);
    m_players.MakeComputer(id, true);
    m_lobby.SetConnectionRecord(id, host);
    m_players.SetOwnerId(id, m_nextOwnerId++);
    m_players.InsertSorted(id);
    CStateArchive ar;
    m_players.WriteInfo(id, ar);
    std::vector<uint8_t> record(ar.GetData(), ar.GetData() + ar.GetSize());
    RegisterPlayer(host, id, record);
    m_nextPlayerId = std::max(m_nextPlayerId, id + 1);
    host->Release();
    return true;
}

bool CNetGame::SetComputerCheat(int32_t id, uint16_t share) {
    if (!IsHosting() || !m_players.ComputerHere(id)) return false;
    // The information record as it stands (its owner id the player's own),
    // its attribute word (behind the u32 id, team and race, the colour and
    // the attribute byte: bytes 25 and 26) the share. The session's own
    // record changes when the frame runs, as every client's does.
    CStateArchive ar;
    m_players.WriteInfo(id, ar);
    std::vector<uint8_t> record(ar.GetData(), ar.GetData() + ar.GetSize());
    constexpr size_t kWordAt = 4 + 4 + 4 + 12 + 1;
    if (record.size() < kWordAt + 2 + 4) return false;
    if (share > 100) share = 100;
    record[kWordAt] = static_cast<uint8_t>(share);
    record[kWordAt + 1] = static_cast<uint8_t>(share >> 8);
    return Session().SendToAllClients(NS_NOTIFYTYPE_PLAYER_REGISTER, record.data(),
                                      static_cast<int>(record.size()), m_lobby.SendSlot(id),
                                      m_lobby.SendSlot(id));
}

bool CNetGame::RemoveComputerPlayer(int32_t id) {
    if (!IsHosting() || !m_players.ComputerHere(id)) return false;
    uint8_t payload[4];
    NWE_Put32(payload, static_cast<uint32_t>(id));
    return Send(NS_NOTIFYTYPE_DELETEPLAYER, payload, 4);
}

// PLAYER_NAME, PLAYER_RACE, PLAYER_COLOR, PLAYER_CONNECTION (126, 128 to
// 130): u32 player id, then a name, u32 race id, 3 x f32 or u8.
void NetServer_OnPlayerAttribute(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    uint32_t size = m->GetSize();
    bool fits = false;
    switch (m->GetId()) {
        case NS_NOTIFYTYPE_PLAYER_NAME: {
            SPayload ar(m);
            ar.ReadU32();
            WireText_Read(ar, nullptr, CWorldPlayers::kMaxNameLength);
            fits = ar.End();
            break;
        }
        case NS_NOTIFYTYPE_PLAYER_RACE:
            fits = size == 8;
            break;
        case NS_NOTIFYTYPE_PLAYER_COLOR:
            fits = size == 16;
            break;
        case NS_NOTIFYTYPE_PLAYER_CONNECTION:
            fits = size == 5;
            break;
        default:
            break;
    }
    if (!fits) return Refuse(net, peer, m, "wrong length");
    const int32_t p = static_cast<int32_t>(NWE_Get32(m->GetData()));
    if (!OwnedPlayer(peer, p)) return Refuse(net, peer, m, "not the sender's player");
    if (m->GetId() == NS_NOTIFYTYPE_PLAYER_COLOR && !net->Players().ComputerHere(p)) {
        float colour[3];
        std::memcpy(colour, m->GetData() + 4, 12);
        const bool finite = std::isfinite(colour[0]) && std::isfinite(colour[1]) && std::isfinite(colour[2]);
        // A colour another player of a machine wears (both players' settings
        // named it) is not worn twice: the asker takes the next free one.
        if (finite && net->Lobby().WornByAnotherPlayer(p, colour)) return GiveNextColour(net, p);
        Relay(net, m, net->Lobby().SendSlot(p));
        if (finite) net->Lobby().ComputersGiveUpColour(p, colour);
        return;
    }
    Relay(net, m, net->Lobby().SendSlot(p));
}

// PLAYER_TEAM (127): u32 player id, u32 team id (-1 none); not while a game runs.
void NetServer_OnPlayerTeam(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (m->GetSize() != 8) return Refuse(net, peer, m, "wrong length");
    if (Running(net)) return Refuse(net, peer, m, "the game runs");
    const int32_t p = static_cast<int32_t>(NWE_Get32(m->GetData()));
    if (!OwnedPlayer(peer, p)) return Refuse(net, peer, m, "not the sender's player");
    Relay(net, m, net->Lobby().SendSlot(p));
}

// ALLY, BREAKALLY (131, 132): u32 player id, u32 the other player's id.
void NetServer_OnAlliance(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (m->GetSize() != 8) return Refuse(net, peer, m, "wrong length");
    const int32_t p = static_cast<int32_t>(NWE_Get32(m->GetData()));
    if (!OwnedPlayer(peer, p) || !net->Players().Has(static_cast<int32_t>(NWE_Get32(m->GetData() + 4))))
        return Refuse(net, peer, m, "not the sender's player");
    Relay(net, m, net->Lobby().SendSlot(p));
}

// DELETEPLAYER (124): u32 player id.
void NetServer_OnDeleteplayer(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (m->GetSize() != 4) return Refuse(net, peer, m, "wrong length");
    int32_t id = static_cast<int32_t>(NWE_Get32(m->GetData()));
    bool gone =
        !net->Players().Has(id) && net->Session().IsLocalServerEnd(peer);  // its connection went first
    if (!gone && !Conn(peer)->OwnsPlayer(id)) return Refuse(net, peer, m, "not the sender's player");
    Relay(net, m);
}

// NEWTEAM (122): u32 -1, u32 leader id, the team name. The server makes the
// team and sends {u32 its id, u32 leader id, name} to every client.
void NetServer_OnNewteam(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    SPayload ar(m);
    ar.ReadU32();
    int32_t leaderId = ar.ReadI32();
    CStrBuf name;
    WireText_Read(ar, &name, CWorldPlayers::kMaxNameLength);
    if (!ar.End()) return Refuse(net, peer, m, "wrong length");
    if (!OwnedPlayer(peer, leaderId)) return Refuse(net, peer, m, "not the sender's player");
    if (static_cast<int>(net->Players().TeamCount()) >= kMaxTeams)
        return Refuse(net, peer, m, "too many teams");
    const uint32_t team = net->Players().NewTeam(leaderId, name.GetText());
    net->Session().SendBuffer().Reset();
    net->Session().SendBuffer().WriteU32(team);
    net->Session().SendBuffer().WriteI32(leaderId);
    WireText_Write(net->Session().SendBuffer(), name.GetText(), CWorldPlayers::kMaxNameLength);
    net->Session().SendBuiltToAll(NS_NOTIFYTYPE_NEWTEAM);
}

// DELETETEAM (123): u32 team id; from its leader's connection.
void NetServer_OnDeleteteam(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (m->GetSize() != 4) return Refuse(net, peer, m, "wrong length");
    SSessionTeam team;
    if (!net->Players().GetTeam(NWE_Get32(m->GetData()), &team)) return Refuse(net, peer, m, "no such team");
    if (!team.leaderPresent || !Conn(peer)->OwnsPlayer(team.leaderId))
        return Refuse(net, peer, m, "not the team's leader");
    Relay(net, m);
}

// PLAYER_NEXTCOLOR (133): u32 player id. The next free colour of the list
// after the player's own (or a random one without a list) goes out as
// PLAYER_COLOR.
void NetServer_OnPlayerNextcolor(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (m->GetSize() != 4) return Refuse(net, peer, m, "wrong length");
    const int32_t p = static_cast<int32_t>(NWE_Get32(m->GetData()));
    if (!OwnedPlayer(peer, p)) return Refuse(net, peer, m, "not the sender's player");
    GiveNextColour(net, p);
}

// PLAYERS (100): the list as the connection's update sends it.
void NetServer_OnPlayers(NWEPeer* peer, NWEMessage* m, void*) {
    if (m->GetSize() != 0) return;
    Conn(peer)->m_statusChanged = 1;
}

// ---- the lockstep relays

// ORDER (134): the sender's unit, the length its order type has.
void NetServer_OnOrder(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    uint32_t length =
        m->GetSize() >= 8 ? static_cast<uint32_t>(Orders_MessageLength(NWE_Get32(m->GetData() + 4))) : 0;
    if (!length) return Refuse(net, peer, m, "no such order");
    if (CheckObjectCommand(net, peer, m, length, EObjectKind::Unit)) Relay(net, m);
}

// MODE_ON, MODE_OFF (138, 139): u32 unit id.
void NetServer_OnModeOn(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (CheckObjectCommand(net, peer, m, 4, EObjectKind::Unit)) Relay(net, m);
}
void NetServer_OnModeOff(NWEPeer* peer, NWEMessage* m, void* context) {
    NetServer_OnModeOn(peer, m, context);
}

// STOPCURRENTORDER (137): u32 unit id, u32 the running order's id; the
// sender's unit only.
void NetServer_OnStopcurrentorder(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (CheckObjectCommand(net, peer, m, 8, EObjectKind::Unit)) Relay(net, m);
}

// SIGNAL (143): u32 unit id, u8 signal.
void NetServer_OnSignal(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (CheckObjectCommand(net, peer, m, 5, EObjectKind::Unit)) Relay(net, m);
}

// WAYPOINTLIST (142): u32 unit id, u32 path request number, u8 flags, f32
// height, u16 count, count x (i16, i16): 15 + 4 x count bytes; a no-way list
// (flag bit 0) as the world sends it has count 0 (15 bytes), and one that
// ends after the flag (9 bytes) is taken too.
void NetServer_OnWaypointlist(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    uint32_t size = m->GetSize();
    const bool noWay = size >= 9 && (m->GetData()[8] & 1);
    uint32_t expected = noWay && size == 9 ? 9 : size >= 15 ? 15 + 4u * NWE_Get16(m->GetData() + 13) : 15;
    if (CheckObjectCommand(net, peer, m, expected, EObjectKind::Unit)) Relay(net, m);
}

// UNIT_CONNECT (135): u32, u32 two grid members; one of them the sender's.
void NetServer_OnUnitConnect(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (m->GetSize() != 8) return Refuse(net, peer, m, "wrong length");
    CWorld::SObjectRecord a, b;
    const int32_t ia = static_cast<int32_t>(NWE_Get32(m->GetData())),
                  ib = static_cast<int32_t>(NWE_Get32(m->GetData() + 4));
    const bool hasA = FindObject(net, ia, &a), hasB = FindObject(net, ib, &b);
    if (!hasA || !hasB) {
        if ((hasA || OwnGone(net, peer, ia)) && (hasB || OwnGone(net, peer, ib))) return;
        return Refuse(net, peer, m, "no such objects");
    }
    if (!a.gridMember || !b.gridMember) return Refuse(net, peer, m, "no such objects");
    if (!Conn(peer)->IsSenderOf(a.playerId) && !Conn(peer)->IsSenderOf(b.playerId))
        return Refuse(net, peer, m, "not the sender's object");
    Relay(net, m);
}

// UNIT_DISCONNECT (136): u32 the sender's grid member.
void NetServer_OnUnitDisconnect(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (CheckObjectCommand(net, peer, m, 4, EObjectKind::GridMember)) Relay(net, m);
}

// KILLUNIT (161): u32 object id, u32 command. The sender's object; the host
// may remove any object (a command other than destroy).
void NetServer_OnKillunit(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (m->GetSize() != 8) return Refuse(net, peer, m, "wrong length");
    CWorld::SObjectRecord o;
    const int32_t id = static_cast<int32_t>(NWE_Get32(m->GetData()));
    if (!FindObject(net, id, &o)) {
        if (!OwnGone(net, peer, id)) Refuse(net, peer, m, "no such object");
        return;
    }
    bool hostRemoves = NWE_Get32(m->GetData() + 4) != 0 && net->Session().IsLocalServerEnd(peer);
    if (!Conn(peer)->IsSenderOf(o.playerId) && !hostRemoves)
        return Refuse(net, peer, m, "not the sender's object");
    Relay(net, m);
}

// PAUSE (162): u32 paused; from any player's client, for every machine.
void NetServer_OnPause(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (m->GetSize() != 4) return Refuse(net, peer, m, "wrong length");
    Relay(net, m);
}

namespace {
// Cheats, or the host's own client before the game runs (the start units)
// or while the game runs on this machine alone (the map editor).
bool MayCheat(CNetGame* net, NWEPeer* peer) {
    return net->Session().ServerInfo().m_cheats ||
           (net->Session().IsLocalServerEnd(peer) &&
            (net->Flow().GameState() != 2 || net->AloneOnThisMachine()));
}
}  // namespace

// GIVERESOURCES (160): u32 player id, f32 amount. With cheats, or from the
// host's own client before the game runs (the start resources); in a running
// game without cheats it is refused, whoever plays on the machine.
void NetServer_OnGiveresources(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (m->GetSize() != 8) return Refuse(net, peer, m, "wrong length");
    const bool mayGive = net->Session().ServerInfo().m_cheats ||
                         (net->Session().IsLocalServerEnd(peer) && net->Flow().GameState() != 2);
    if (!mayGive) return Refuse(net, peer, m, "cheats are off");
    if (!net->Players().Has(static_cast<int32_t>(NWE_Get32(m->GetData()))))
        return Refuse(net, peer, m, "no player");
    Relay(net, m);
}

// CREATEUNIT (110): 38 bytes, or 50 for the scene's special template.
void NetServer_OnCreateunit(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    // Any length is relayed: every machine checks it against the template
    // ("Bogus create unit datasize") and ends its placement wait.
    if (!MayCheat(net, peer)) return Refuse(net, peer, m, "cheats are off");
    Relay(net, m);
}

// GIVERESOURCESTOALL (159): u32 amount, from any client (4 bytes, no other
// length). Sent on as {u32 player id, u32 amount} (8 bytes) for every player
// but the neutral one. (A computer player's cheat sends nothing: every
// machine's world gives its share back, CPlayer::CheatFactor.)
void NetServer_OnGiveresourcestoall(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (m->GetSize() != 4) return Refuse(net, peer, m, "wrong length");
    if (!net->Session().ServerInfo().m_cheats) return Refuse(net, peer, m, "cheats are off");
    for (int32_t id : net->Players().Ids()) {
        if (net->Players().IsNeutral(id)) continue;
        net->Session().SendBuffer().Reset();
        net->Session().SendBuffer().WriteI32(id);
        net->Session().SendBuffer().Bytes(const_cast<uint8_t*>(m->GetData()), 4);
        net->Session().SendBuiltToAll(NS_NOTIFYTYPE_GIVERESOURCESTOALL);
    }
}

// GAMEDIR (97): the folder name; from the host only.
void NetServer_OnGamedir(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (!net->Session().IsLocalServerEnd(peer))
        return Refuse(net, peer, m, "only the host changes the game folder");
    SPayload ar(m);
    WireText_Read(ar, nullptr, kNetMaxFolder);
    if (!ar.End()) return Refuse(net, peer, m, "wrong length");
    Relay(net, m);
}

// ---- chat

// MESSAGE (113): a line to everyone under the sender's player's name.
void NetServer_OnMessage(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    CStrBuf text;
    uint8_t rgb[3];
    if (!ReadChat(m, 0, &text, rgb)) return Refuse(net, peer, m, "wrong length");
    const char* sender = SenderName(net, peer);
    if (!sender) return Refuse(net, peer, m, "no player");
    if (!ChatAllowed(net, peer, m)) return;
    net->Session().BroadcastMessage(sender, text.GetText(), rgb[0], rgb[1], rgb[2]);
}

// MESSAGE_PERSONAL (114): u32 target player id, then the chat body; the body
// goes to the target's connection.
void NetServer_OnMessagePersonal(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    CStrBuf text;
    uint8_t rgb[3];
    if (!ReadChat(m, 4, &text, rgb)) return Refuse(net, peer, m, "wrong length");
    const char* sender = SenderName(net, peer);
    const int32_t target = static_cast<int32_t>(NWE_Get32(m->GetData()));
    NWEPeer* targetLink = net->Players().Has(target) ? net->Lobby().Connection(target) : nullptr;
    if (!sender || !targetLink) return Refuse(net, peer, m, "no such player");
    if (!ChatAllowed(net, peer, m)) return;
    CStateArchive ar;
    WriteChat(ar, sender, text.GetText(), rgb);
    targetLink->SendMessage(NS_NOTIFYTYPE_MESSAGE_PERSONAL, ar.GetData(),
                            static_cast<uint32_t>(ar.GetBuffer().size()));
}

namespace {
// The team and allies lines: u32 the sender's player id, then the body; to
// the sender and to every connection of a team member (or ally).
void ChatToGroup(NWEPeer* peer, NWEMessage* m, void* context, bool team) {
    CNetGame* net = Net(context);
    CStrBuf text;
    uint8_t rgb[3];
    if (!ReadChat(m, 4, &text, rgb)) return Refuse(net, peer, m, "wrong length");
    const int32_t sender = static_cast<int32_t>(NWE_Get32(m->GetData()));
    SSessionPlayer from;
    if (!OwnedPlayer(peer, sender) || !net->Players().Get(sender, &from))
        return Refuse(net, peer, m, "not the sender's player");
    if (!ChatAllowed(net, peer, m)) return;
    CStateArchive ar;
    WriteChat(ar, from.name.c_str(), text.GetText(), rgb);
    std::vector<NWEPeer*> to = {peer};
    for (int32_t id : net->Players().Ids()) {
        NWEPeer* link = net->Lobby().Connection(id);
        if (!link || id == sender) continue;
        SSessionPlayer p;
        net->Players().Get(id, &p);
        bool member =
            team ? (from.teamId >= 0 && p.teamId == from.teamId) : net->Players().IsAlliedWith(sender, id);
        if (member && std::find(to.begin(), to.end(), link) == to.end()) to.push_back(link);
    }
    for (NWEPeer* c : to)
        c->SendMessage(m->GetId(), ar.GetData(), static_cast<uint32_t>(ar.GetBuffer().size()));
}
}  // namespace

void NetServer_OnMessageTeam(NWEPeer* peer, NWEMessage* m, void* context) {
    ChatToGroup(peer, m, context, true);
}
void NetServer_OnMessageAllies(NWEPeer* peer, NWEMessage* m, void* context) {
    ChatToGroup(peer, m, context, false);
}

// ---- the game start

// STARTGAME (102): from the host's own client only, when every client joined
// and holds the map; then SYNC_UPDATETIMINGINFO and STARTGAME to everyone.
// A client admitted by CONNECT counts as connecting from then on, before it
// asks for the clock (and enters the waiting list) too.
void NetServer_OnStartgame(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    std::vector<CGameSocket*> clients = net->Session().TakeClients();
    bool connecting = net->Session().Waiting().GetCount() > 0 || SomeoneJoining(net), downloading = false;
    for (CGameSocket* c : clients) {
        if (net->Session().IsLocalServerEnd(c)) continue;
        connecting = connecting || c->m_joinState != 4;
        downloading = downloading || !c->m_mapPresent;
    }
    if (net->Flow().GameType() == 2) {
        if (net->CountPlayers() < 2) {
            net->Session().BroadcastMessage(nullptr, "You cannot start the game with less than 2 players",
                                            255, 255, 255);
        } else if (connecting) {
            net->Session().BroadcastMessage(nullptr, "Cannot start game. Someone is connecting", 255, 255,
                                            255);
        } else if (downloading) {
            net->Session().BroadcastMessage(
                nullptr, "Cannot start game. Someone is still downloading the map", 255, 255, 255);
        } else {
            connecting = false;
        }
        if (net->CountPlayers() < 2 || connecting || downloading) {
            CSession::ReleaseAll(clients);
            return;
        }
    }
    if (!net->Session().IsLocalServerEnd(peer)) {
        CSession::ReleaseAll(clients);
        return Refuse(net, peer, m, "only the host starts the game");
    }
    // The request names the saved game this start continues, the one this
    // server hosts, or none (CSavedGames::SendStartRequest).
    uint32_t saveCrc = 0;
    CStrBuf save;
    if (!CSavedGames::ReadStartRequest(m->GetData(), m->GetSize(), &saveCrc, &save) ||
        !save.Equals(net->SavedGames().HostedSavedGame().GetText())) {
        CSession::ReleaseAll(clients);
        return Refuse(net, peer, m, "names another saved game");
    }
    for (CGameSocket* c : clients) c->m_startReply = 0;
    CSession::ReleaseAll(clients);
    if (net->HasGameClock()) {
        net->Session().WriteTimingInfo();
        net->Session().SendBuiltToAll(NS_NOTIFYTYPE_SYNC_UPDATETIMINGINFO);
        // The timing carries the rate this machine ticks at now; a rate the
        // speed control sent for this frame (or the one before, not run yet)
        // would be undone by it on the clients alone: it goes again after.
        net->Server().ResendPendingRate();
    }
    Relay(net, m);
    net->Server().NoteStartSent();
    MasterClient_SendServerInProgress(net, true);
}

// STARTGAME_REPLY (103) and MAPCHANGESTART_REPLY (105): no data (bytes that
// come anyway are not read): the machine started the game, or loaded the
// map. A machine that cannot leaves the game instead (CNetGame::LeaveGame),
// and the handshake goes on with those left.
void NetServer_OnStartgameReply(NWEPeer* peer, NWEMessage* m, void* context) {
    if (!Joined(Net(context), peer, m)) return;
    Conn(peer)->m_startReply = 1;
}
void NetServer_OnMapchangestartReply(NWEPeer* peer, NWEMessage* m, void* context) {
    if (!Joined(Net(context), peer, m)) return;
    Conn(peer)->m_mapChangeReply = 1;
}
void NetServer_OnMapfinishupReply(NWEPeer* peer, NWEMessage* m, void* context) {
    if (!Joined(Net(context), peer, m)) return;
    Conn(peer)->m_mapFinishReply = 1;
}
void NetServer_OnEmpty(NWEPeer*, NWEMessage*, void*) {}

// FRAMEFINISHED (84): u16 the frame the client finished.
void NetServer_OnFramefinished(NWEPeer* peer, NWEMessage* m, void* context) {
    if (m->GetSize() != 2 || !Joined(Net(context), peer, m)) return;
    Conn(peer)->m_finishedFrame = NWE_Get16(m->GetData());
}

// ASKFORFRAME (144): answer u16 the current frame.
void NetServer_OnAskforframe(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (!Joined(net, peer, m)) return;
    uint8_t p[2];
    uint16_t frame = net->Session().FrameTable()->GetCurrentNumber();
    p[0] = static_cast<uint8_t>(frame);
    p[1] = static_cast<uint8_t>(frame >> 8);
    Conn(peer)->SendMessage(NS_NOTIFYTYPE_ASKFORFRAME, p, 2);
}

// PING (112): u16 slot index (0 to 7), u16 the client's average ping x
// 6553.5, u32 the client's current frame, f32 its frame time minus its lag
// estimate (the lead it keeps behind the server, which the server works out
// again from the same terms: a tick, 1.25 pings). The client's time lag is
// what it runs behind the server's frame beyond that lead. Answer: u16 the
// same index; for index 0 also u16 the game speed to the nearest integer and
// u64 the clock's next-tick time (12 bytes), else 2 bytes.
void NetServer_OnPing(NWEPeer* peer, NWEMessage* m, void* context) {
    // Handled at once on the engine's receiving thread (the table's option
    // D): it touches only the connection's ping fields (under its lock), the
    // frame table's current number and the clock values the game leaves for
    // it; the players take the reported ping in the game's own frame. A
    // malformed ping is dropped without a line (the console is the game's).
    CNetGame* net = Net(context);
    CGameSocket* c = Conn(peer);
    if (m->GetSize() != 12) return;
    const uint8_t* d = m->GetData();
    uint16_t index = NWE_Get16(d);
    uint16_t latency = NWE_Get16(d + 2);
    uint32_t frame = NWE_Get32(d + 4);
    float value;
    std::memcpy(&value, d + 8, 4);
    if (index > 7) return;
    const float ping = latency * (1.0f / 6553.5f);
    // What a client reports sets the game's pace: numbers in reason only.
    const float rate = std::max(net->Server().PingRate(), 1.0f);
    const float lead = std::min(std::max(1.0f / rate + 1.25f * ping, 0.1111f), 1.0f);
    const float frameTime = value + lead;
    {
        std::lock_guard<std::mutex> l(c->m_pingLock);
        c->m_reportedPing = ping;
        c->m_frameTime = frameTime == frameTime ? std::min(std::max(frameTime, 0.001f), 10.0f) : 0.1f;
        if (frame >= 1 && frame <= kLastFrameNumber) {
            c->m_reportedFrame = static_cast<uint16_t>(frame);
            const uint16_t server = net->Session().FrameTable()->GetCurrentNumber();
            const int behind = NWEFrameTable::Compare(server, c->m_reportedFrame) > 0
                                   ? (server - c->m_reportedFrame + kLastFrameNumber) % kLastFrameNumber
                                   : 0;
            c->m_timeLag = std::min(std::max(behind / rate - lead, 0.0f), 60.0f);
        }
        c->m_lastPing = net->GetClock().Now();
    }
    uint8_t out[12];
    NWE_Put16(out, index);
    uint32_t size = 2;
    if (index == 0) {
        const float speed = net->Server().PingSpeed();
        NWE_Put16(out + 2, static_cast<uint16_t>(std::lround(std::min(std::max(speed, 0.0f), 65535.0f))));
        const uint64_t next = net->Server().PingNextTick();
        NWE_Put32(out + 4, static_cast<uint32_t>(next));
        NWE_Put32(out + 8, static_cast<uint32_t>(next >> 32));
        size = 12;
    }
    c->SendMessage(NS_NOTIFYTYPE_PING, out, size);
    c->m_statusChanged = 1;
}

// DUMMYDATA (101): u32 words asked for (low 16 bits, at most 32000). Answer
// u32 n, u32 the calendar time, n filler words; only to the host's own
// client or a client whose link has room.
void NetServer_OnDummydata(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (m->GetSize() != 4) return;
    CGameSocket* c = Conn(peer);
    uint32_t n = std::min<uint32_t>(NWE_Get32(m->GetData()) & 0xFFFF, 32000);
    if (!net->Session().IsLocalServerEnd(peer) && c->GetPendingBytes() > c->GetSendRate()) return;
    std::vector<uint8_t> out(8 + 2 * n, 0);
    NWE_Put32(out.data(), n);
    NWE_Put32(out.data() + 4, static_cast<uint32_t>(std::time(nullptr)));
    c->SendMessage(NS_NOTIFYTYPE_DUMMYDATA, out.data(), static_cast<uint32_t>(out.size()));
}

// SERVERINFO_MAPCRCMATCH (119): the map file the client holds with our checksum.
void NetServer_OnServerinfoMapcrcmatch(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (!Joined(net, peer, m)) return;
    SPayload ar(m);
    CStrBuf file;
    WireText_Read(ar, &file, 255, false);
    if (ar.End() && net->Session().ServerInfo().m_mapFile.Equals(file.GetText()))
        Conn(peer)->m_mapPresent = 1;
}

// REQUESTMAP (120): the hosted map's name; its box goes as MAPBOX (name,
// then the box's bytes). Only the hosted map is ever sent.
void NetServer_OnRequestmap(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    SPayload ar(m);
    CStrBuf file;
    WireText_Read(ar, &file, 255, false);
    const CStrBuf& hosted = net->Session().ServerInfo().m_mapFile;
    if (!ar.End() || hosted.IsEmpty() || !hosted.Equals(file.GetText()))
        return Refuse(net, peer, m, "not the hosted map");
    CStrBuf name;
    name.Format("%s\\MapData.box", hosted.GetText());
    if (!net->Session().SendMapBox(Conn(peer), net->Files().GetPath("Maps", name.GetText())))
        net->PrintColor(255, 0, 0, false, "Error sending map to client, file would not open");
}

// ---- the sync answers

// SYNC_INFO_UNIT (150): u32 object id. Answer: the object's sync state, or
// nothing when it is gone; only while a resync runs.
void NetServer_OnSyncInfoUnit(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    if (m->GetSize() != 4) return Refuse(net, peer, m, "wrong length");
    if (!net->Session().Resyncing()) return Refuse(net, peer, m, "no resync runs");
    net->Session().SendBuffer().Reset();
    if (net->World())
        net->World()->WriteObjectSyncState(static_cast<int32_t>(NWE_Get32(m->GetData())),
                                           net->Session().SendBuffer());
    Conn(peer)->SendMessage(NS_NOTIFYTYPE_SYNC_INFO_UNIT, net->Session().SendBuffer().GetData(),
                            static_cast<uint32_t>(net->Session().SendBuffer().GetBuffer().size()));
}

void NetServer_OnSyncGotallunits(NWEPeer* peer, NWEMessage* m, void* context) {
    if (!Joined(Net(context), peer, m)) return;
    Conn(peer)->m_gotAllUnits = 1;
}
void NetServer_OnSyncSyncfinished(NWEPeer* peer, NWEMessage* m, void* context) {
    if (!Joined(Net(context), peer, m)) return;
    Conn(peer)->m_syncFinished = 1;
}

// SYNC_REPORT (158): a client is out of step: a full resync in 30 ticks,
// when none is coming; once in a while per client. Without data it is a
// client's request for a resync (a tick forced past a frame it did not have
// whole): taken as it is. With data it names what the client found
// (SyncChecks.h), and is taken only when the server's own checks show that
// difference. A resync that a client cannot be served (it never answers) ends
// with that client dropped and the others going on (CNetGame::StepResync).
void NetServer_OnSyncReport(NWEPeer* peer, NWEMessage* m, void* context) {
    CNetGame* net = Net(context);
    CGameSocket* c = Conn(peer);
    if (m->GetSize() != 0) {
        SSyncReport report;
        if (!SyncReport_Read(m->GetData(), m->GetSize(), &report))
            return Refuse(net, peer, m, "names nothing");
        if (!net->Server().ReportHolds(report))
            return Refuse(net, peer, m, "the server's checks find no difference");
    }
    if (!c->m_syncReports.Take(net->GetClock().Seconds(net->GetClock().Now())))
        return Refuse(net, peer, m, "asked for a resync just before");
    net->Server().CallResync(false);
}
