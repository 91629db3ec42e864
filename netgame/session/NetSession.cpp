#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/SysUtil.h"
#include "core/VFSFile.h"
#include "netgame/NetGame.h"
#include "netgame/lobby/MasterClient.h"
#include "netgame/lobby/ServerBrowser.h"
#include "netgame/saved/MapFiles.h"
#include "netgame/session/NetSession.h"
#include "nwe/Socket.h"
#include "world/WireText.h"

CSession::CSession(CNetGame& net)
    : m_net(net),
      m_contactTypes(&net),
      m_serverPreTypes(&net),
      m_clientPreTypes(&net),
      m_serverTypes(&net),
      m_clientTypes(&net) {}

CSession::~CSession() = default;

void CSession::Start() {
    m_frameCountdown = m_net.Clock().FrameTimeout();
    // The id the master gave this machine's server, kept in the registry
    // (0 when none was ever given).
    if (!RegReadValue(HKEY_CURRENT_USER, CSession::kUniqueServerIdKey, "UniqueServerID", REG_DWORD,
                      &m_uniqueServerId))
        m_uniqueServerId = 0;
    m_frameTable = new NWEFrameTable(&m_net);
    // The server's types, the master's (the master client registers its
    // own), then the client's.
    NetServer_RegisterMessages(*this);
    m_master.reset(new CMasterClient(&m_net));
    NetClient_RegisterMessages(*this);
    m_browser.reset(new CServerBrowser(&m_net));
}

void CSession::Finish() {
    // Messages waiting anywhere hold their types: they go before the registries.
    for (NWEQueue* q : {&m_queue1, &m_queue2, &m_queue3, &m_syncQueue}) q->Clear();
    m_frameTable->Reset();
    delete m_frameTable;
    m_frameTable = nullptr;
}

void CSession::KeepUniqueServerId(uint32_t id) {
    m_uniqueServerId = id;
    RegWriteValue(HKEY_CURRENT_USER, CSession::kUniqueServerIdKey, "UniqueServerID", REG_DWORD, &id, 4);
}

CGameSocket* CSession::TakeLink(NWEListEntry* holder) {
    return holder ? static_cast<CGameSocket*>(NWEEngine::GetPeer(holder)) : nullptr;
}

bool CSession::IsLocalServerEnd(const NWEPeer* peer) {
    return peer && m_localServerEnd && m_localServerEnd->Names(peer);
}

std::vector<CGameSocket*> CSession::TakeClients() {
    std::vector<CGameSocket*> out;
    for (NWEListEntry* e = m_clients.FirstShared(); e; e = m_clients.NextShared(e))
        if (NWEPeer* p = NWEEngine::GetPeer(e)) out.push_back(static_cast<CGameSocket*>(p));
    return out;
}

void CSession::ReleaseAll(const std::vector<CGameSocket*>& list) {
    for (CGameSocket* c : list) c->Release();
}

void CSession::SetHolder(NWEListEntry** holder, NWEPeer* peer) {
    if (*holder) (*holder)->Destroy();
    *holder = peer ? new NWEListEntry(&m_holders, peer) : nullptr;
}

CGameSocket* CSession::NewConnection(NWEMessageTypes* registry, const char* name) {
    (void)name;
    CGameSocket* c = new CGameSocket(&m_net, m_gameSocket, registry);
    c->m_guard.TryShared();
    return c;
}

void CSession::CloseAllSockets() {
    for (NWEListEntry** h : {&m_clientLink, &m_localClientEnd, &m_localServerEnd, &m_contact})
        SetHolder(h, nullptr);
    // Entries of the lists name nothing once their peers go; they go too.
    for (NWERefList* list : {&m_clients, &m_waiting}) {
        std::vector<NWEListEntry*> all;
        for (NWEListEntry* e = list->FirstShared(); e; e = list->NextShared(e)) all.push_back(e);
        for (NWEListEntry* e : all) e->Destroy();
    }
    // The master's chat link and the browser's socket outlive the game's
    // resets (not the network game).
    auto kept = [this](NWESocket* s) {
        return !m_closing &&
               ((m_master && m_master->OwnsSocket(s)) || (m_browser && m_browser->OwnsSocket(s)));
    };
    for (;;) {
        NWESocket* s = m_net.FirstSocket();
        while (s && kept(s)) s = m_net.NextSocket(s);
        if (!s) break;
        m_net.ReleaseSocket(s);
        s->Destroy();
    }
    m_gameSocket = nullptr;
    ForgetReachableAddress();
    m_net.Lobby().ClearConnections();
    // What the connections received and nobody handled yet goes with them.
    for (NWEQueue* q : {&m_queue1, &m_queue2, &m_queue3, &m_syncQueue}) q->Clear();
}

void CSession::DropStaleEntries() {
    for (NWERefList* list : {&m_clients, &m_waiting}) {
        std::vector<NWEListEntry*> gone;
        for (NWEListEntry* e = list->FirstShared(); e; e = list->NextShared(e))
            if (e->Names(nullptr)) gone.push_back(e);
        for (NWEListEntry* e : gone) e->Destroy();
    }
}

bool CSession::IsJoined() {
    if (m_hosting || !m_clientConnected) return false;
    CGameSocket* link = TakeClientLink();
    bool joined = link && link->m_joinState == 4;
    if (link) link->Release();
    return joined;
}

bool CSession::AloneOnThisMachine() {
    if (!m_hosting) return false;
    // Every entry is walked to the end: NextShared releases each in turn.
    bool alone = true;
    for (NWERefList* list : {&m_clients, &m_waiting})
        for (NWEListEntry* e = list->FirstShared(); e; e = list->NextShared(e))
            if (NWEPeer* p = NWEEngine::GetPeer(e)) {
                alone = alone && IsLocalServerEnd(p);
                p->Release();
            }
    return alone;
}

bool CSession::HasOtherPlayers() {
    if (!m_hosting) return m_clientConnected != 0;
    std::vector<CGameSocket*> clients = TakeClients();
    bool others = false;
    for (CGameSocket* c : clients) others = others || !IsLocalServerEnd(c);
    ReleaseAll(clients);
    return others;
}

bool CSession::Send(int type, const void* data, int length, NWEList* slot1, NWEList* slot2) {
    if (type < 0 || type > 0xFFFF || length < 0 || (length > 0 && !data)) return false;
    // Hosting or joined, the message is handed on (a link that cannot be
    // taken skips it); only a machine with neither sends nothing.
    CGameSocket* link = nullptr;
    if (m_hosting)
        link = TakeLink(m_localClientEnd);
    else if (m_clientConnected)
        link = TakeClientLink();
    else
        return false;
    if (link) {
        link->SendMessage(static_cast<uint16_t>(type), data, static_cast<uint32_t>(length), slot1, 65535,
                          65535, 65535, 0, slot2);
        link->Release();
    }
    return true;
}

uint32_t CSession::WorldOrderBytes(uint16_t frame) const {
    NWEFrame* f = m_frameTable->Lookup(frame);
    if (!f) return 0;
    std::vector<NWEMessagePtr> list = f->TakeMessages();
    f->PutBack(list);
    m_frameTable->Release(f);
    uint32_t bytes = 0;
    for (const NWEMessagePtr& m : list)
        if (CWorld::IsWorldOrder(m->GetId())) bytes += m->GetSize();
    return bytes;
}

uint16_t CSession::ChooseFrame(bool worldOrder) {
    uint16_t candidate = m_frameExecuted ? m_frameTable->PeekNext() : m_frameTable->GetCurrentNumber();
    // The interface's frames take every message at once, and so do those of
    // the start, before the game loop runs: the start resources and the
    // start units are all in play at the game's first tick (split over
    // ticks, the stock would be cut to the storage of units not yet there).
    if (m_net.Flow().GuiWord() == 1 || m_net.Flow().GameState() != 2) return candidate;
    // While a save of this machine waits, a world order runs in the first
    // frame that has not run: the save waits until no frame to come holds
    // one, which a frame ahead taken for each new order would put off for
    // as long as orders come every tick.
    if (worldOrder && m_net.SavedGames().SaveRequested()) return candidate;
    // The k-th frame on is taken when the frames up to it hold at most k - 1
    // budgets (an empty first frame at once), the 31st in any case. A world
    // order weighs the world orders the frames hold alone: the speed
    // control's messages and the chat's go into frames at moments of this
    // machine's own pace, and would move an order given at one tick to
    // another frame on a busier run.
    const double budget = m_net.Server().FrameDataBudget();
    double total = 0.0;
    for (int k = 1;; ++k) {
        if (worldOrder) {
            total += WorldOrderBytes(candidate);
        } else if (NWEFrame* f = m_frameTable->Lookup(candidate)) {
            total += f->GetBytes();
            m_frameTable->Release(f);
        }
        if (total <= (k - 1) * budget || k >= kFrameSearch) return candidate;
        candidate = NWEFrameTable::NextFrameNumber(candidate);
    }
}

bool CSession::SendToAllClients(int type, const void* data, int length, NWEList* slot1, NWEList* slot2,
                                uint16_t frame) {
    if (!m_hosting || type < 0 || type > 0xFFFF || length < 0 || (length > 0 && !data)) return false;
    NWEMessageType* t = m_serverTypes.Get(static_cast<uint32_t>(type));
    if (!t) {
        m_net.Report("An attempt was made to send an unregistered message DataType: %d", type);
        return false;
    }
    bool framed = t->m_frameTable != nullptr;
    m_serverTypes.Release(t);
    if (framed) {
        if (frame == 0) frame = ChooseFrame(CWorld::IsWorldOrder(static_cast<uint16_t>(type)));
        if (NWEFrame* f = m_frameTable->GetShared(frame)) {
            f->IncReceived(static_cast<uint32_t>(length));
            m_frameTable->Release(f);
        }
    } else {
        frame = 0;
    }
    std::vector<CGameSocket*> clients = TakeClients();
    // The engine's overhead: a part for each of the smallest packets the
    // message fills.
    uint32_t packet = 0;
    for (CGameSocket* c : clients) {
        const uint32_t size = c->GetPacketSize();
        if (size != 0 && (packet == 0 || size < packet)) packet = size;
    }
    if (packet == 0) packet = 2048;
    const uint32_t parts =
        static_cast<uint32_t>(length) > packet ? static_cast<uint32_t>(length) / packet : 1;
    m_net.Server().CountSent(static_cast<int32_t>(
        m_serverTypes.Overhead(static_cast<uint32_t>(type), static_cast<uint32_t>(length), parts)));
    for (CGameSocket* c : clients)
        c->SendMessage(static_cast<uint16_t>(type), data, static_cast<uint32_t>(length), slot1, 65535, 65535,
                       65535, frame, slot2);
    ReleaseAll(clients);
    return true;
}

namespace {
// MESSAGE from the server: the sender as the byte 1 and the name, or an
// empty text; the line; its colour (the server's own, without a sender).
void WriteServerLine(CStateArchive& ar, const char* sender, const char* text, int r, int g, int b) {
    if (sender) {
        std::string s = "\x01";
        s += sender;
        WireText_Write(ar, s.c_str(), CWorldPlayers::kMaxNameLength + 1);
    } else {
        WireText_Write(ar, "");
        r = 233;
        g = 137;
        b = 0;
    }
    WireText_Write(ar, text, kNetMaxChat);
    ar.WriteU8(static_cast<uint8_t>(r));
    ar.WriteU8(static_cast<uint8_t>(g));
    ar.WriteU8(static_cast<uint8_t>(b));
}
}  // namespace

void CSession::SayLastWord(NWEPeer* client, const char* text) {
    CStateArchive ar;
    WriteServerLine(ar, nullptr, text, 0, 0, 0);
    client->SendMessage(NS_NOTIFYTYPE_MESSAGE, ar.GetData(), static_cast<uint32_t>(ar.GetSize()));
}

void CSession::BroadcastMessage(const char* sender, const char* text, int r, int g, int b) {
    CStateArchive ar;
    WriteServerLine(ar, sender, text, r, g, b);
    SendToAllClients(NS_NOTIFYTYPE_MESSAGE, ar.GetData(), static_cast<int>(ar.GetBuffer().size()));
    // The contacts that came to chat before joining hear it too.
    if (!m_gameSocket) return;
    std::vector<NWEPeer*> contacts;
    for (NWEPeer* p = m_gameSocket->FirstPeer(); p; p = m_gameSocket->NextPeer(p))
        if (p->GetApplicationRegistry() == &m_serverPreTypes &&
            !static_cast<CGameSocket*>(p)->m_name.IsEmpty())
            if (NWEPeer* taken = NWEEngine::GetPeer(p)) contacts.push_back(taken);
    for (NWEPeer* p : contacts) {
        if (!p->IsTimedOut())
            p->SendMessage(NS_NOTIFYTYPE_SM_WRAPMESSAGE, ar.GetData(), static_cast<uint32_t>(ar.GetSize()));
        p->Release();
    }
}

void CSession::SendGameDir(const char* name) {
    if (!name || !m_clientConnected || !m_hosting || m_noGameDirSend) return;
    m_send.Reset();
    WireText_Write(m_send, name, kNetMaxFolder);
    SendBuilt(NS_NOTIFYTYPE_GAMEDIR);
}

void CSession::SendPause(int32_t value) {
    m_send.Reset();
    m_send.WriteI32(value);
    SendBuilt(NS_NOTIFYTYPE_PAUSE);
}

void CSession::SendChat(const char* name, const char* text, int r, int g, int b) {
    if (m_browser && m_browser->SendToContact(text)) return;
    if (m_master && m_master->IsChatUp() && !HasOtherPlayers() && m_master->Say(text)) return;
    // MESSAGE to the server: sender, text, colour (the server names the
    // sender from the connection itself).
    m_send.Reset();
    WireText_Write(m_send, name, CWorldPlayers::kMaxNameLength);
    WireText_Write(m_send, text, kNetMaxChat);
    m_send.WriteU8(static_cast<uint8_t>(r));
    m_send.WriteU8(static_cast<uint8_t>(g));
    m_send.WriteU8(static_cast<uint8_t>(b));
    SendBuilt(NS_NOTIFYTYPE_MESSAGE);
}

void CSession::AnnounceMap(const char* file) {
    if (!m_hosting) return;
    m_serverInfo.m_mapFile = file ? file : "";
    SendServerInfo();
}

void CSession::OnMapFileChanged() {
    if (!m_hosting) return;
    if (m_mapSendState == 0)
        m_mapSendState = 1;
    else if (m_mapSendState < 0)
        m_serverInfo.SendMap(*this);
}

void CSession::SendServerInfo(CGameSocket* to) {
    if (m_hosting) m_serverInfo.SendAll(*this, to);
}

void CSession::SetBenchmarkSpeed(float speed) {
    speed = std::floor(speed + 0.5f);
    m_serverInfo.m_speed = (uint16_t)(speed < 0.0f ? 0.0f : speed > 65535.0f ? 65535.0f : speed);
}

void CSession::ApplyRate() {
    if (m_browser) m_browser->ApplyRate(SideSocketRate());
    if (m_master) m_master->ApplyRate(SideSocketRate());
    if (!m_gameSocket) return;
    if (m_hosting) {
        m_gameSocket->SetRateCap(std::max(m_net.Server().Rate(), 400.0f));
        if (CGameSocket* contact = TakeContact()) {
            contact->SetOwnRate(m_net.Server().ContactRate());
            contact->Release();
        }
    } else {
        m_gameSocket->SetRateCap(std::max(m_clientRate, 400.0f));
        if (CGameSocket* link = TakeClientLink()) {
            link->SetOwnRate(std::max(m_clientRate, 400.0f));
            link->Release();
        }
    }
}

void CSession::WriteTimingInfo() {
    m_send.Reset();
    float rate = m_net.Clock().TickRate();
    uint64_t period = m_net.Clock().TickPeriod();
    // The frame these go with has run here already, or runs at the next tick.
    uint64_t ran = (m_net.Clock().GameTime()) + (m_frameExecuted ? 0 : period);
    uint64_t next = ran + period;
    m_send.F32(rate);
    m_send.U64(next);
    m_send.U64(ran);
}

bool CSession::ReachableAddress(SNetAddress* out) const {
    if (!m_gameSocket || !out || m_gameSocket->GetHandle() < 0) return false;
    SReachable& r = m_reachable;
    if (r.known && r.socket == m_gameSocket && r.handle == m_gameSocket->GetHandle()) {
        *out = r.address;
        return true;
    }
    if (!m_gameSocket->GetSocketName(out)) return false;
    if (out->ip == 0) {
        out->ip = kNetLoopback;
        for (const SNetInterfaceAddress& a : Net_LocalAddresses())
            if (a.ip != 0 && (a.ip >> 24) != 127) {
                out->ip = a.ip;
                break;
            }
    }
    r.known = true;
    r.socket = m_gameSocket;
    r.handle = m_gameSocket->GetHandle();
    r.address = *out;
    return true;
}

bool CSession::SendMapBox(CGameSocket* to, const char* path) {
    CVFSFile file;
    if (!to || !path || !file.Open(path, CVFSFile::kModeRead)) return false;
    uint32_t size = file.GetSize();
    // MAPBOX: the map's name with its zero, then the box's bytes.
    m_send.Reset();
    WireText_Write(m_send, m_serverInfo.m_mapFile.GetText(), 255);
    if (static_cast<uint64_t>(size) + m_send.GetBuffer().size() > m_net.GetMaxMessageSize()) {
        m_net.Printf("The map box is too large to send (%u bytes)", size);
        return false;
    }
    return to->SendById(NS_NOTIFYTYPE_MAPBOX, m_send.GetData(),
                        static_cast<uint32_t>(m_send.GetBuffer().size()), &file, 0, size, &to->m_group);
}

// ---- links

bool CSession::IsContact(const NWEPeer* peer) const {
    return m_contact && m_contact->Names(peer);
}

bool CSession::IsServerLink(const NWEPeer* peer) const {
    NWEListEntry* holder = m_hosting ? m_localClientEnd : m_clientLink;
    return holder && holder->Names(peer);
}

bool CSession::IsClientLink(const NWEPeer* peer) const {
    return m_clientLink && m_clientLink->Names(peer);
}

NWEPeer* CSession::OpenLoopback() {
    CloseAllSockets();
    SetGameSocket(new NWESocket(&m_net));
    CGameSocket* server = NewConnection(&m_serverTypes, "local server end");
    CGameSocket* client = NewConnection(&m_clientTypes, "local client end");
    server->LinkLocal(client);
    client->LinkLocal(server);
    server->SetTimeoutCheck(false);
    client->SetTimeoutCheck(false);
    new NWEListEntry(&m_clients, server);
    server->m_joinState = client->m_joinState = 4;
    client->m_validated = 1;
    SetHolder(&m_localServerEnd, server);
    SetHolder(&m_localClientEnd, client);
    // The holders keep the pair: the server end outlives its release here.
    server->Release();
    client->Release();
    m_frameTable->SetAnnouncing(true);
    m_hosting = 1;
    m_clientConnected = 1;
    m_localGame = 1;
    return server;
}
