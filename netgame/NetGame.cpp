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
    m_players.AttachOwnedObjects();
}

CNetGame::~CNetGame() {
    // A program that ends in a network game says goodbye first, as a reset
    // does: the other machines are told at once.
    SendGoodbyes();
    m_session.SetClosing(true);
    Shutdown();
    m_session.CloseAllSockets();
    m_session.Finish();
}

// ---- roles

void CNetGame::StartLocalLoopback() {
    NWEPeer* server = m_session.OpenLoopback();
    if (m_players.LocalId() >= 0) m_lobby.SetConnectionRecord(m_players.LocalId(), server);
    // The host runs the map's units that nobody plays (the neutral
    // player's): the ways its scripts send them are searched here.
    m_players.SetComputerHere(m_players.NeutralId(), true);
}

// The goodbye of a machine in a network game (SERVERQUIT to every client
// from a host, DISCONNECT from a client), not acknowledged: it goes a few
// times, and out at once.
void CNetGame::SendGoodbyes() {
    if (!m_session.ClientConnected() || m_session.Closing()) return;
    if (IsHosting()) {
        std::vector<CGameSocket*> clients = Session().TakeClients();
        for (CGameSocket* c : clients) {
            if (Session().IsLocalServerEnd(c)) continue;
            for (int i = 0; i < kGoodbyeCopies; ++i) c->SendMessage(NS_NOTIFYTYPE_SERVERQUIT, nullptr, 0);
            c->Flush();
        }
        CSession::ReleaseAll(clients);
    } else if (CGameSocket* link = Session().TakeClientLink()) {
        for (int i = 0; i < kGoodbyeCopies; ++i) link->SendMessage(NS_NOTIFYTYPE_DISCONNECT, nullptr, 0);
        link->Flush();
        link->Release();
    }
}

void CNetGame::ResetGame(bool full) {
    if (!Session().NoConfigSave()) Flow().SaveConfigFiles();
    Clock().SetGameSpeed(1.0f);
    if (!Session().Starting()) {
        if (m_world) m_world->ClearObjects();
        if (full) Flow().SetGuiWord(1);
    }
    Session().FrameTable()->Reset();
    // A public server's entry at the master goes with the server.
    if (Session().Master()) Session().Master()->OnReset();
    // Everyone else's players go; the local and the neutral one stay.
    for (int32_t id : m_players.Ids()) {
        if (m_players.IsLocal(id) || m_players.IsNeutral(id)) continue;
        m_lobby.ForgetPlayer(id);
        m_players.Delete(id);
    }
    if (m_onGameReset) m_onGameReset(m_session.Closing());
    SendGoodbyes();
    m_players.Reset(m_players.LocalId());
    Session().FrameTable()->SetAnnouncing(false);
    StartLocalLoopback();
    Session().FrameTable()->Reset();
    Session().SetFrameExecuted(0);
    Clock().SetTickRate(15.0f);
    Clock().SetGameSpeed(1.0f);
    Clock().SetPaused(false);
    m_players.DeleteTeams();
    Session().SetSyncState(0);
    Session().SetResyncing(0);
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
    Session().ServerInfo().m_flags = Session().JoinedInfo().m_flags =
        CServerInfo::kFlagChat | CServerInfo::kFlagJoin;
    Session().SetGameReset(1);
    ResetStatistics();
    Session().SendServerInfo();
    // The new session's local player: the player's own name and colour.
    m_lobby.AskPlayerSettings();
}

void CNetGame::Disconnect() {
    ResetGame(true);
    Flow().QueueScript("Disconnected.cfg");
}

void CNetGame::LeaveGame(const char* why) {
    PrintColor(255, 0, 0, true, "%s", why);
    m_leaving = true;
}

void CNetGame::Update(int idleOnly) {
    // Left from the update, not from the handler that found the fault: the
    // reset closes the link whose message is being handled.
    if (m_leaving) {
        m_leaving = false;
        ResetGame(true);
        Flow().QueueScript("ExitToMenu.cfg");
        return;
    }
    m_session.Update(idleOnly);
}

void CNetGame::ResetToLobby() {
    ResetGame(true);
    // A fresh lobby of this machine alone: the chat heard before (a game
    // hosted or joined, the master's channel) stays behind.
    m_lobby.ClearChat();
    Flow().ExecStartup(Flow().GameFolder());
    // A lobby of a skirmish or a network game lists the races: the unit
    // files that make them load now, on every machine alike.
    if (Flow().GameType() > 0) Flow().LoadUnitFiles();
}

// ---- sending

// ---- players

void CNetGame::ResetPlayerCounters() {
    m_players.ResetCounters();
}

void CNetGame::ResolveTeamLeaders() {
    m_players.ResolveTeamLeaders();
}

void CNetGame::DeleteOrphanTeams() {
    if (!IsHosting()) return;
    for (const SSessionTeam& t : m_players.Teams()) {
        if (t.leaderPresent || t.keep) continue;
        Session().SendBuffer().Reset();
        Session().SendBuffer().WriteU32(t.id);
        Session().SendBuiltToAll(NS_NOTIFYTYPE_DELETETEAM);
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

float CNetGame::LargestWait() const {
    float wait = 0.0f;
    for (int32_t id : m_players.Ids()) wait = std::max(wait, m_lobby.WaitTime(id));
    return wait;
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

std::vector<std::string> CNetGame::StatsLines() {
    std::vector<std::string> lines;
    CStrBuf text;
    const float largestFrameTime = m_server.LargestFrameTime();
    float sustained = largestFrameTime > 0.0f ? 1.0f / largestFrameTime : 0.0f;
    text.Format("GameSpeed %-5.1f TargetFPS %-5.1f SustainedFPS %-5.1f TimeLag %-5.1f DataGenerated %-5.1f ",
                (double)(Clock().GameSpeed()), (double)(Clock().TickRate()), (double)sustained,
                (double)m_server.LargestTimeLag(), (double)m_server.DataGenerated());
    lines.push_back(text.GetText());
    text.Format("Dup %d Dropped %d Datas %d Packets %d ListMembers %d WantSync %d Synced %d",
                (int)GetDuplicateCount(), (int)GetRejectedCount(), (int)GetDataOut(), (int)GetPacketsOut(),
                (int)Session().Clients().GetCount(), (int)Session().SyncRequests(),
                (int)Session().SyncAnswers());
    lines.push_back(text.GetText());
    text.Format("   Data| Out: %-10d In: %-10d   Data Rate| Out: %-10f In: %-10f SendRate: %f",
                (int)GetDataOut(), (int)GetDataIn(), (double)m_session.Rate(3), (double)m_session.Rate(2),
                (double)Session().ClientRate());
    lines.push_back(text.GetText());
    text.Format("Packets| Out: %-10d In: %-10d Packet Rate| Out: %-10f In: %-10f", (int)GetPacketsOut(),
                (int)GetPacketsIn(), (double)m_session.Rate(1), (double)m_session.Rate(0));
    lines.push_back(text.GetText());
    text.Format("%-5s %-20s %-7s %-10s %-7s %-8s %-4s %-8s %-8s %-6s", "Color", "Name", "Ping", "Team",
                "Friend", "Friendly", "Pending", "PendTime", "Kills", "");
    lines.push_back(text.GetText());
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
        // Pending: the bytes queued on the player's connection, not yet sent
        // or confirmed (the host's view; 0 where the player has none here);
        // PendTime: the milliseconds it keeps the game waiting now; then the
        // connection's load (its queued data over its rate) and the kills.
        const CNetLobby::SLink* link = m_lobby.FindLink(id);
        NWEPeer* connection = m_lobby.Connection(id);
        const int pending = connection ? static_cast<int>(connection->GetPendingBytes()) : 0;
        text.Format("      %-20s %-7.1f %-10s %-7s %-8s %-4d %-8d %-8.1f %-6d", p.name.c_str(),
                    (double)(m_lobby.Latency(id) * 1000.0f), team.GetText(), friendOf ? "true" : "false",
                    friendly ? "true" : "false", pending,
                    static_cast<int>(m_lobby.WaitTime(id) * 1000.0f + 0.5f),
                    (double)(link ? link->load : 0.0f), (int)p.kills);
        lines.push_back(text.GetText());
    }
    return lines;
}

void CNetGame::PrintStats() {
    for (const std::string& line : StatsLines()) Console().Print(line.c_str());
}

void CNetGame::PrintStats(CE3DSurface* surface) {
    if (!surface) return;
    int y = 0;
    for (const std::string& line : StatsLines()) {
        surface->DrawGlyphs(line.c_str(), 10, y, 255, 255, 0, true, false, 0, false);
        y += 12;
    }
}
