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
#include "netgame/NetGame.h"
#include "netgame/lobby/ConnectionTexts.h"
#include "netgame/lobby/MasterClient.h"
#include "netgame/lobby/ServerBrowser.h"
#include "netgame/saved/MapFiles.h"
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
    m_session.SetPolling(!setup.threads);
    // The game drives the engine from its frames: the tick thread only checks.
    SetOptionA(0);
    SetOptionB(0);
    m_session.Start();
    m_session.SetNoConfigSave(true);  // nothing to save before the settings were read
    m_session.SetStarting(true);
    ResetGame(true);
    m_session.SetStarting(false);
    m_session.SetNoConfigSave(false);
    SetOptionC(1);
}

void CNetGame::AttachObjectsToPlayers() {
    for (CPlayer* p : m_players.m_players) p->AttachOwnedObjects();
}

CNetGame::~CNetGame() {
    m_session.SetClosing(true);
    Shutdown();
    m_session.CloseAllSockets();
    m_session.Finish();
}

// ---- roles

void CNetGame::StartLocalLoopback() {
    NWEPeer* server = m_session.OpenLoopback();
    if (CPlayer* local = m_players.m_local) m_lobby.SetConnection(local->m_id, server);
    // The host runs the map's units that nobody plays (the neutral
    // player's): the ways its scripts send them are searched here.
    if (m_players.m_neutral) m_players.m_neutral->m_computerHere = 1;
}

void CNetGame::ResetGame(bool full) {
    if (!m_session.NoConfigSave()) Flow().SaveConfigFiles();
    Clock().SetGameSpeed(1.0f);
    if (!m_session.Starting()) {
        if (m_world) m_world->ClearObjects();
        if (full) Flow().SetGuiWord(1);
    }
    m_session.FrameTable()->Reset();
    // A public server's entry at the master goes with the server.
    if (m_session.Master()) m_session.Master()->OnReset();
    // Everyone else's players go; the local and the neutral one stay.
    std::vector<CPlayer*> others;
    for (CPlayer* p : m_players.m_players)
        if (p != m_players.m_local && p != m_players.m_neutral) others.push_back(p);
    for (CPlayer* p : others) {
        m_lobby.ForgetPlayer(p->m_id);
        delete p;
    }
    if (m_onGameReset) m_onGameReset(m_session.Closing());
    if (m_session.ClientConnected() && !m_session.Closing()) {
        // The goodbye is not acknowledged: it goes a few times, and out at once.
        if (m_session.Hosting()) {
            std::vector<CGameSocket*> clients = m_session.TakeClients();
            for (CGameSocket* c : clients) {
                if (m_session.IsLocalServerEnd(c)) continue;
                for (int i = 0; i < kGoodbyeCopies; ++i) c->SendMessage(NS_NOTIFYTYPE_SERVERQUIT, nullptr, 0);
                c->Flush();
            }
            CSession::ReleaseAll(clients);
        } else if (CGameSocket* link = m_session.TakeClientLink()) {
            for (int i = 0; i < kGoodbyeCopies; ++i) link->SendMessage(NS_NOTIFYTYPE_DISCONNECT, nullptr, 0);
            link->Flush();
            link->Release();
        }
    }
    if (CPlayer* local = m_players.m_local) local->Reset();
    m_session.FrameTable()->SetAnnouncing(false);
    StartLocalLoopback();
    m_session.FrameTable()->Reset();
    m_session.SetFrameExecuted(0);
    Clock().SetTickRate(15.0f);
    Clock().SetGameSpeed(1.0f);
    Clock().SetPaused(false);
    while (!m_players.m_teams.empty()) delete m_players.m_teams.front();
    m_session.SetSyncState(0);
    m_session.SetResyncing(0);
    m_server.Reset();
    m_client.Reset();
    if (CPlayer* local = m_players.m_local) {
        m_lobby.Link(local->m_id).waitTime = 0.0f;
        m_lobby.Renumber(local->m_id, 1);
        local->SetId(1);
    }
    m_nextPlayerId = 2;
    m_nextOwnerId = 2;
    m_savedGames.Forget();
    m_session.ServerInfo().m_flags = m_session.JoinedInfo().m_flags =
        CServerInfo::kFlagChat | CServerInfo::kFlagJoin;
    m_session.SetGameReset(1);
    ResetStatistics();
    m_session.SendServerInfo();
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

// ---- players

CPlayer* CNetGame::AddPlayer(const char* name) {
    CPlayer* player = new CPlayer(&m_players);
    player->m_name.Assign(name ? name : "");
    return player;
}

CPlayer* CNetGame::NewPlayer(int32_t id) {
    CPlayer* player = new CPlayer(&m_players);
    player->SetId(id);
    player->ResetCounters();
    return player;
}

void CNetGame::ResetPlayerCounters() {
    for (CPlayer* p : m_players.m_players) p->ResetCounters();
}

void CNetGame::ResolveTeamLeaders() {
    for (CTeam* t : m_players.m_teams) t->m_leader = m_players.FindPlayerById(t->m_leaderId);
}

void CNetGame::DeleteOrphanTeams() {
    if (!m_session.Hosting()) return;
    for (CTeam* t : m_players.m_teams) {
        if (t->m_leader || t->m_keep) continue;
        m_session.SendBuffer().Reset();
        m_session.SendBuffer().WriteU32(t->m_id);
        m_session.SendBuiltToAll(NS_NOTIFYTYPE_DELETETEAM);
    }
}

void CNetGame::DeletePlayer(CPlayer* player) {
    if (!player || player == m_players.m_local || player == m_players.m_neutral) return;
    m_lobby.ForgetPlayer(player->m_id);
    delete player;
}

int CNetGame::CountPlayers() const {
    int n = 0;
    for (const CPlayer* p : m_players.m_players)
        if (p != m_players.m_neutral) ++n;
    return n;
}

float CNetGame::LargestWait() const {
    float wait = 0.0f;
    for (const CPlayer* p : m_players.m_players) wait = std::max(wait, m_lobby.WaitTime(p->m_id));
    return wait;
}

void CNetGame::RemoveMarkedPlayers() {
    std::vector<CPlayer*> marked;
    for (CPlayer* p : m_players.m_players)
        if (p->m_markedForRemoval) marked.push_back(p);
    for (CPlayer* p : marked) {
        if (p == m_players.m_local || p == m_players.m_neutral) {
            p->m_markedForRemoval = 0;
            continue;
        }
        DeletePlayer(p);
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
                (int)m_session.Clients().GetCount(), (int)m_session.SyncRequests(),
                (int)m_session.SyncAnswers());
    line(text.GetText());
    text.Format("   Data| Out: %-10d In: %-10d   Data Rate| Out: %-10f In: %-10f SendRate: %f",
                (int)GetDataOut(), (int)GetDataIn(), (double)m_session.Rate(3), (double)m_session.Rate(2),
                (double)m_session.ClientRate());
    line(text.GetText());
    text.Format("Packets| Out: %-10d In: %-10d Packet Rate| Out: %-10f In: %-10f", (int)GetPacketsOut(),
                (int)GetPacketsIn(), (double)m_session.Rate(1), (double)m_session.Rate(0));
    line(text.GetText());
    text.Format("%-5s %-20s %-7s %-10s %-7s %-8s %-4s %-8s %-8s %-6s", "Color", "Name", "Ping", "Team",
                "Friend", "Friendly", "Pending", "PendTime", "Kills", "");
    line(text.GetText());
    CPlayer* local = m_players.m_local;
    for (CPlayer* p : m_players.m_players) {
        if (p == m_players.m_neutral) continue;
        CStrBuf team;
        if (p->m_team)
            team.Format("%s (%d)", p->m_team->m_name.GetText(), (int)p->m_team->m_id);
        else
            team = "None";
        bool friendOf = local && local->IsAlliedWith(p);
        bool friendly = local && p->IsAlliedWith(local);
        text.Format("      %-20s %-7.1f %-10s %-7s %-8s %-4d %-8d %-8.1f %-6d", p->m_name.GetText(),
                    (double)(m_lobby.Latency(p->m_id) * 1000.0f), team.GetText(), friendOf ? "true" : "false",
                    friendly ? "true" : "false", 0, 0, 0.0, (int)p->m_kills);
        line(text.GetText());
    }
}
