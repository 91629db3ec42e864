#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/CRC32.h"
#include "core/SysUtil.h"
#include "core/VFSFile.h"
#include "e3d/Surface.h"
#include "netgame/ConnectionTexts.h"
#include "netgame/MapFiles.h"
#include "netgame/MasterClient.h"
#include "netgame/NetGame.h"
#include "netgame/ServerBrowser.h"
#include "nwe/Socket.h"
#include "platform/sys/Path.h"
#include "world/WireText.h"
#include "world/World.h"

namespace {
// How many times the unacknowledged goodbyes (SERVERQUIT, DISCONNECT) go, so
// that one lost datagram does not leave the other side waiting for its
// time-out.
constexpr int kGoodbyeCopies = 3;
}  // namespace

CNetGame::CNetGame(const SNetRoles& roles, const SNWEEngineSetup& setup) : NWEEngine(setup) {
    SetRoles(roles);
    m_frameCountdown = Clock().FrameTimeout();
    m_polling = setup.threads ? 0 : 1;
    // The game drives the engine from its frames: the tick thread only checks.
    SetOptionA(0);
    SetOptionB(0);
    // The id the master gave this machine's server, kept in the registry
    // (0 when none was ever given).
    if (!RegReadValue(HKEY_CURRENT_USER, kUniqueServerIdKey, "UniqueServerID", REG_DWORD, &m_uniqueServerId))
        m_uniqueServerId = 0;
    m_frameTable = new NWEFrameTable(this);
    RegisterMessages();
    m_master.reset(new CMasterClient(this));
    m_browser.reset(new CServerBrowser(this));
    m_noConfigSave = 1;  // nothing to save before the settings were read
    m_starting = 1;
    ResetGame(true);
    m_starting = 0;
    m_noConfigSave = 0;
    SetOptionC(1);
}

void CNetGame::AttachObjectsToPlayers() {
    m_players.AttachOwnedObjects();
}

void CNetGame::KeepUniqueServerId(uint32_t id) {
    m_uniqueServerId = id;
    RegWriteValue(HKEY_CURRENT_USER, kUniqueServerIdKey, "UniqueServerID", REG_DWORD, &id, 4);
}

CNetGame::~CNetGame() {
    m_closing = 1;
    Shutdown();
    CloseAllSockets();
    // Messages waiting anywhere hold their types: they go before the registries.
    for (NWEQueue* q : {&m_queue1, &m_queue2, &m_queue3, &m_syncQueue}) q->Clear();
    m_frameTable->Reset();
    delete m_frameTable;
    m_frameTable = nullptr;
}

// ---- links

CGameSocket* CNetGame::TakeLink(NWEListEntry* holder) {
    return holder ? static_cast<CGameSocket*>(NWEEngine::GetPeer(holder)) : nullptr;
}

bool CNetGame::IsLocalServerEnd(const NWEPeer* peer) {
    return peer && m_localServerEnd && m_localServerEnd->Names(peer);
}

std::vector<CGameSocket*> CNetGame::TakeClients() {
    std::vector<CGameSocket*> out;
    for (NWEListEntry* e = m_clients.FirstShared(); e; e = m_clients.NextShared(e))
        if (NWEPeer* p = NWEEngine::GetPeer(e)) out.push_back(static_cast<CGameSocket*>(p));
    return out;
}

void CNetGame::ReleaseAll(const std::vector<CGameSocket*>& list) {
    for (CGameSocket* c : list) c->Release();
}

void CNetGame::SetHolder(NWEListEntry** holder, NWEPeer* peer) {
    if (*holder) (*holder)->Destroy();
    *holder = peer ? new NWEListEntry(&m_holders, peer) : nullptr;
}

CGameSocket* CNetGame::NewConnection(NWEMessageTypes* registry, const char* name) {
    (void)name;
    CGameSocket* c = new CGameSocket(this, m_gameSocket, registry);
    c->m_guard.TryShared();
    return c;
}

void CNetGame::CloseAllSockets() {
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
        NWESocket* s = FirstSocket();
        while (s && kept(s)) s = NextSocket(s);
        if (!s) break;
        ReleaseSocket(s);
        s->Destroy();
    }
    m_gameSocket = nullptr;
    m_lobby.ClearConnections();
    // What the connections received and nobody handled yet goes with them.
    for (NWEQueue* q : {&m_queue1, &m_queue2, &m_queue3, &m_syncQueue}) q->Clear();
}

void CNetGame::DropStaleEntries() {
    for (NWERefList* list : {&m_clients, &m_waiting}) {
        std::vector<NWEListEntry*> gone;
        for (NWEListEntry* e = list->FirstShared(); e; e = list->NextShared(e))
            if (e->Names(nullptr)) gone.push_back(e);
        for (NWEListEntry* e : gone) e->Destroy();
    }
}

bool CNetGame::IsJoined() {
    if (m_hosting || !m_clientConnected) return false;
    CGameSocket* link = TakeClientLink();
    bool joined = link && link->m_joinState == 4;
    if (link) link->Release();
    return joined;
}

bool CNetGame::AloneOnThisMachine() {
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

bool CNetGame::HasOtherPlayers() {
    if (!m_hosting) return m_clientConnected != 0;
    std::vector<CGameSocket*> clients = TakeClients();
    bool others = false;
    for (CGameSocket* c : clients) others = others || !IsLocalServerEnd(c);
    ReleaseAll(clients);
    return others;
}

// ---- roles

void CNetGame::StartLocalLoopback() {
    CloseAllSockets();
    m_gameSocket = new NWESocket(this);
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
    if (m_players.LocalId() >= 0) m_lobby.SetConnection(m_players.LocalId(), server);
    server->Release();
    client->Release();
    m_frameTable->SetAnnouncing(true);
    m_hosting = 1;
    // The host runs the map's units that nobody plays (the neutral
    // player's): the ways its scripts send them are searched here.
    m_players.SetComputerHere(m_players.NeutralId(), true);
    m_clientConnected = 1;
    m_localGame = 1;
}

void CNetGame::ResetGame(bool full) {
    if (!m_noConfigSave) Flow().SaveConfigFiles();
    Clock().SetGameSpeed(1.0f);
    if (!m_starting) {
        if (m_world) m_world->ClearObjects();
        if (full) Flow().SetGuiWord(1);
    }
    m_frameTable->Reset();
    // A public server's entry at the master goes with the server.
    if (m_master) m_master->OnReset();
    // Everyone else's players go; the local and the neutral one stay.
    for (int32_t id : m_players.Ids()) {
        if (m_players.IsLocal(id) || m_players.IsNeutral(id)) continue;
        m_lobby.ForgetPlayer(id);
        m_players.Delete(id);
    }
    if (m_onGameReset) m_onGameReset(m_closing != 0);
    if (m_clientConnected && !m_closing) {
        // The goodbye is not acknowledged: it goes a few times, and out at once.
        if (m_hosting) {
            std::vector<CGameSocket*> clients = TakeClients();
            for (CGameSocket* c : clients) {
                if (IsLocalServerEnd(c)) continue;
                for (int i = 0; i < kGoodbyeCopies; ++i) c->SendMessage(NS_NOTIFYTYPE_SERVERQUIT, nullptr, 0);
                c->Flush();
            }
            ReleaseAll(clients);
        } else if (CGameSocket* link = TakeClientLink()) {
            for (int i = 0; i < kGoodbyeCopies; ++i) link->SendMessage(NS_NOTIFYTYPE_DISCONNECT, nullptr, 0);
            link->Flush();
            link->Release();
        }
    }
    m_players.Reset(m_players.LocalId());
    m_frameTable->SetAnnouncing(false);
    StartLocalLoopback();
    m_frameTable->Reset();
    m_frameExecuted = 0;
    Clock().SetTickRate(15.0f);
    Clock().SetGameSpeed(1.0f);
    Clock().SetPaused(false);
    m_players.DeleteTeams();
    m_syncState = 0;
    m_resyncing = 0;
    m_server.Reset();
    m_client.Reset();
    if (m_players.LocalId() >= 0) {
        const int32_t local = m_players.LocalId();
        m_lobby.Link(local).waitTime = 0.0f;
        m_lobby.Renumber(local, 1);
        m_players.Renumber(local, 1);
    }
    m_nextPlayerId = 2;
    m_nextOwnerId = 2;
    m_savedGames.Forget();
    m_serverInfo.m_flags = m_joinedInfo.m_flags = CServerInfo::kFlagChat | CServerInfo::kFlagJoin;
    m_gameReset = 1;
    ResetStatistics();
    SendServerInfo();
    // The new session's local player: the player's own name and colour.
    m_lobby.AskPlayerSettings(false);
}

void CNetGame::Disconnect() {
    ResetGame(true);
    Flow().QueueScript("Disconnected.cfg");
}

void CNetGame::ResetToLobby() {
    ResetGame(true);
    Flow().ExecStartup(Flow().GameFolder());
    m_lobby.AskPlayerSettings(true);
}

// ---- sending

bool CNetGame::Send(int type, const void* data, int length, NWEList* slot1, NWEList* slot2) {
    if (type < 0 || type > 0xFFFF || length < 0 || (length > 0 && !data)) return false;
    CGameSocket* link = nullptr;
    if (m_hosting)
        link = TakeLink(m_localClientEnd);
    else if (m_clientConnected)
        link = TakeClientLink();
    if (!link) return false;
    bool sent = link->SendMessage(static_cast<uint16_t>(type), data, static_cast<uint32_t>(length), slot1,
                                  65535, 65535, 65535, 0, slot2);
    link->Release();
    return sent;
}

uint16_t CNetGame::ChooseFrame(uint32_t length) {
    (void)length;
    // The first frame that has not run yet. Every frame takes all the data it
    // is given: the budget per frame is far above what a game sends.
    return m_frameExecuted ? m_frameTable->PeekNext() : m_frameTable->GetCurrentNumber();
}

bool CNetGame::SendToAllClients(int type, const void* data, int length, NWEList* slot1, NWEList* slot2,
                                uint16_t frame) {
    if (!m_hosting || type < 0 || type > 0xFFFF || length < 0 || (length > 0 && !data)) return false;
    NWEMessageType* t = m_serverTypes.Get(static_cast<uint32_t>(type));
    if (!t) {
        Report("An attempt was made to send an unregistered message DataType: %d", type);
        return false;
    }
    bool framed = t->m_frameTable != nullptr;
    m_serverTypes.Release(t);
    if (framed) {
        if (frame == 0) frame = ChooseFrame(static_cast<uint32_t>(length));
        if (NWEFrame* f = m_frameTable->GetShared(frame)) {
            f->IncReceived();
            m_frameTable->Release(f);
        }
    } else {
        frame = 0;
    }
    m_server.CountSent(static_cast<int32_t>(
        m_serverTypes.Overhead(static_cast<uint32_t>(type), static_cast<uint32_t>(length), 1)));
    std::vector<CGameSocket*> clients = TakeClients();
    for (CGameSocket* c : clients)
        c->SendMessage(static_cast<uint16_t>(type), data, static_cast<uint32_t>(length), slot1, 65535, 65535,
                       65535, frame, slot2);
    ReleaseAll(clients);
    return true;
}

void CNetGame::BroadcastMessage(const char* sender, const char* text, int r, int g, int b) {
    // MESSAGE from the server: the sender as the byte 1 and the name, or an
    // empty text; the line; its colour.
    CStateArchive ar;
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

void CNetGame::SendGameDir(const char* name) {
    if (!name || !m_clientConnected || !m_hosting || m_noGameDirSend) return;
    m_send.Reset();
    WireText_Write(m_send, name, kNetMaxFolder);
    SendBuilt(NS_NOTIFYTYPE_GAMEDIR);
}

void CNetGame::SendPause(int32_t value) {
    m_send.Reset();
    m_send.WriteI32(value);
    SendBuilt(NS_NOTIFYTYPE_PAUSE);
}

void CNetGame::SendChat(const char* name, const char* text, int r, int g, int b) {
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

void CNetGame::NoteChatLine(const char* text, int r, int g, int b) {
    SChatLine line;
    line.text = text ? text : "";
    line.rgb[0] = static_cast<uint8_t>(r);
    line.rgb[1] = static_cast<uint8_t>(g);
    line.rgb[2] = static_cast<uint8_t>(b);
    m_chatLines.push_back(line);
    while (m_chatLines.size() > kChatLines) m_chatLines.pop_front();
    ++m_chatCount;
}

void CNetGame::AnnounceMap(const char* file) {
    if (!m_hosting) return;
    m_serverInfo.m_mapFile = file ? file : "";
    SendServerInfo();
}

void CNetGame::SendServerInfo(CGameSocket* to) {
    if (!m_hosting) return;
    m_serverInfo.m_mapChecksum = MapBox_Checksum(Files(), m_serverInfo.m_mapFile.GetText());
    for (int part = 0; part < 2; ++part) {
        m_send.Reset();
        uint16_t type = part == 0 ? NS_NOTIFYTYPE_SERVERINFO_ATTRIBS : NS_NOTIFYTYPE_SERVERINFO_MAP;
        if (part == 0)
            m_serverInfo.WriteAttributes(m_send);
        else
            m_serverInfo.WriteMap(m_send);
        if (to) {
            if (part == 1) to->m_mapPresent = 0;
            to->SendMessage(type, m_send.GetData(), static_cast<uint32_t>(m_send.GetBuffer().size()),
                            &m_serverInfo.m_sendSlot, 65535, 65535, 65535, 0, &m_serverInfo.m_sendSlot);
        } else {
            if (part == 1) {
                std::vector<CGameSocket*> clients = TakeClients();
                for (CGameSocket* c : clients) c->m_mapPresent = 0;
                ReleaseAll(clients);
            }
            SendBuiltToAll(type, &m_serverInfo.m_sendSlot);
        }
    }
}

// ---- players

void CNetGame::ResetPlayerCounters() {
    m_players.ResetCounters();
}

void CNetGame::ResolveTeamLeaders() {
    m_players.ResolveTeamLeaders();
}

void CNetGame::DeleteOrphanTeams() {
    if (!m_hosting) return;
    for (const SSessionTeam& t : m_players.Teams()) {
        if (t.leaderPresent || t.keep) continue;
        m_send.Reset();
        m_send.WriteU32(t.id);
        SendBuiltToAll(NS_NOTIFYTYPE_DELETETEAM);
    }
}

void CNetGame::DeletePlayer(int32_t id) {
    if (!m_players.Has(id) || m_players.IsLocal(id) || m_players.IsNeutral(id)) return;
    m_lobby.ForgetPlayer(id);
    m_players.Delete(id);
}

int CNetGame::CountPlayers() const {
    return m_players.Count();
}

void CNetGame::RemoveMarkedPlayers() {
    for (int32_t id : m_players.MarkedForRemoval()) {
        if (m_players.IsLocal(id) || m_players.IsNeutral(id)) {
            m_players.ClearRemovalMark(id);
            continue;
        }
        DeletePlayer(id);
    }
}

// ---- statistics and reports

void CNetGame::ReportV(const char* fmt, va_list ap) {
    char text[2048];
    std::vsnprintf(text, sizeof text, fmt, ap);
    Console().PrintColor(50, 200, 40, false, text);
}

void CNetGame::PrintColor(int r, int g, int b, bool echo, const char* fmt, ...) {
    CStrBuf text;
    va_list ap;
    va_start(ap, fmt);
    text.FormatV(fmt, ap);
    va_end(ap);
    Console().PrintColor(r, g, b, echo, text.GetText());
}

void CNetGame::Printf(const char* fmt, ...) {
    CStrBuf text;
    va_list ap;
    va_start(ap, fmt);
    text.FormatV(fmt, ap);
    va_end(ap);
    Console().Print(text.GetText());
}

void CNetGame::SetBenchmarkSpeed(float speed) {
    speed = std::floor(speed + 0.5f);
    m_serverInfo.m_speed = (uint16_t)(speed < 0.0f ? 0.0f : speed > 65535.0f ? 65535.0f : speed);
}

void CNetGame::ApplyRate() {
    if (!m_gameSocket) return;
    if (m_hosting) {
        m_gameSocket->SetRateCap(std::max(m_server.Rate(), 400.0f));
    } else {
        m_gameSocket->SetRateCap(std::max(m_clientRate, 400.0f));
        if (CGameSocket* link = TakeClientLink()) {
            link->SetOwnRate(std::max(m_clientRate, 400.0f));
            link->Release();
        }
    }
}

void CNetGame::PrintStats(CE3DSurface* surface) {
    if (!surface) return;
    CStrBuf text;
    int y = 0;
    auto line = [&](const char* s) {
        surface->DrawGlyphs(s, 10, y, 255, 255, 0, true, false, 0, false);
        y += 12;
    };
    const float largestFrameTime = m_server.LargestFrameTime();
    float sustained = largestFrameTime > 0.0f ? 1.0f / largestFrameTime : 0.0f;
    text.Format("GameSpeed %-5.1f TargetFPS %-5.1f SustainedFPS %-5.1f TimeLag %-5.1f DataGenerated %-5.1f ",
                (double)(Clock().GameSpeed()), (double)(Clock().TickRate()), (double)sustained,
                (double)m_server.LargestTimeLag(), (double)m_server.DataGenerated());
    line(text.GetText());
    text.Format("Dup %d Dropped %d Datas %d Packets %d ListMembers %d WantSync %d Synced %d",
                (int)GetDuplicateCount(), (int)GetRejectedCount(), (int)GetDataOut(), (int)GetPacketsOut(),
                (int)m_clients.GetCount(), (int)m_syncRequests, (int)m_syncAnswers);
    line(text.GetText());
    text.Format("   Data| Out: %-10d In: %-10d   Data Rate| Out: %-10f In: %-10f SendRate: %f",
                (int)GetDataOut(), (int)GetDataIn(), (double)m_rates[3], (double)m_rates[2],
                (double)m_clientRate);
    line(text.GetText());
    text.Format("Packets| Out: %-10d In: %-10d Packet Rate| Out: %-10f In: %-10f", (int)GetPacketsOut(),
                (int)GetPacketsIn(), (double)m_rates[1], (double)m_rates[0]);
    line(text.GetText());
    text.Format("%-5s %-20s %-7s %-10s %-7s %-8s %-4s %-8s %-8s %-6s", "Color", "Name", "Ping", "Team",
                "Friend", "Friendly", "Pending", "PendTime", "Kills", "");
    line(text.GetText());
    const int32_t local = m_players.LocalId();
    for (int32_t id : m_players.Ids()) {
        SSessionPlayer p;
        if (m_players.IsNeutral(id) || !m_players.Get(id, &p)) continue;
        CStrBuf team;
        SSessionTeam t;
        if (p.teamId >= 0 && m_players.GetTeam(static_cast<uint32_t>(p.teamId), &t))
            team.Format("%s (%d)", t.name.c_str(), (int)t.id);
        else
            team = "None";
        bool friendOf = m_players.IsAlliedWith(local, id);
        bool friendly = m_players.IsAlliedWith(id, local);
        text.Format("      %-20s %-7.1f %-10s %-7s %-8s %-4d %-8d %-8.1f %-6d", p.name.c_str(),
                    (double)(m_lobby.Latency(id) * 1000.0f), team.GetText(), friendOf ? "true" : "false",
                    friendly ? "true" : "false", 0, 0, 0.0, (int)p.kills);
        line(text.GetText());
    }
}

void CNetGame::WriteTimingInfo() {
    m_send.Reset();
    float rate = Clock().TickRate();
    uint64_t period = Clock().TickPeriod();
    // The frame these go with has run here already, or runs at the next tick.
    uint64_t ran = (Clock().GameTime()) + (m_frameExecuted ? 0 : period);
    uint64_t next = ran + period;
    m_send.F32(rate);
    m_send.U64(next);
    m_send.U64(ran);
}

bool CNetGame::SendMapBox(CGameSocket* to, const char* path) {
    CVFSFile file;
    if (!to || !path || !file.Open(path, CVFSFile::kModeRead)) return false;
    uint32_t size = file.GetSize();
    // MAPBOX: the map's name with its zero, then the box's bytes.
    m_send.Reset();
    WireText_Write(m_send, m_serverInfo.m_mapFile.GetText(), 255);
    if (static_cast<uint64_t>(size) + m_send.GetBuffer().size() > GetMaxMessageSize()) {
        Printf("The map box is too large to send (%u bytes)", size);
        return false;
    }
    return to->SendById(NS_NOTIFYTYPE_MAPBOX, m_send.GetData(),
                        static_cast<uint32_t>(m_send.GetBuffer().size()), &file, 0, size, &to->m_group);
}
