// The server's own work: its start, the pace of the game, the start
// handshake, the spot checks and the resyncs it runs.
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <algorithm>
#include <cmath>

#include "console/CommandTable.h"
#include "netgame/NetCommandKit.h"
#include "netgame/NetGame.h"
#include "netgame/server/NetServer.h"
#include "nwe/Socket.h"
#include "world/World.h"

namespace {
// The CHECKUNIT in the send buffer (u32 id, u32 CRC) is kept for weighing
// the clients' reports.
void NoteSentCheck(CSentChecks& checks, const CStateArchive& check, uint16_t frame) {
    checks.NoteObject(frame, static_cast<int32_t>(NWE_Get32(check.GetData())),
                      NWE_Get32(check.GetData() + 4));
}
}  // namespace

CNetServer::CNetServer(CNetGame& net) : m_net(net) {}

bool CNetServer::Start(uint16_t port, bool localOnly) {
    CNetGame& net = m_net;
    if (!net.Session().Hosting()) net.ResetGame(true);
    if (!net.Session().GameSocket()) net.StartLocalLoopback();
    SNetAddress at{localOnly ? kNetLoopback : 0u, port};
    m_startFailure.clear();
    CStrBuf failure;
    if (net.Session().GameSocket()->GetHandle() >= 0)
        failure.Assign("A server is running already");
    else if (!net.Session().GameSocket()->Open(at))
        failure.Format("Could not start a server on port %d", (int)port);
    if (!failure.IsEmpty()) {
        m_startFailure = failure.GetText();
        net.Printf("%s", failure.GetText());
        return false;
    }
    // Datagrams from addresses without a connection come to the first
    // contact, which admits clients; it never times out.
    CGameSocket* contact = net.Session().NewConnection(&net.Session().ContactTypes(), "contact");
    contact->SetReceiveCrcSeed(13);
    contact->SetSendCrcSeed(13);
    contact->SetTimeoutCheck(false);
    contact->SetOwnRate(ContactRate());
    contact->SetHeldLimit(kContactHeld);
    net.Session().GameSocket()->SetDefaultPeer(contact);
    net.Session().SetContact(contact);
    contact->Release();
    net.Session().GameSocket()->SetRateCap(std::max(m_rate, 400.0f));
    net.Session().ForgetReachableAddress();  // hosting: the address is asked afresh
    net.Session().SetLocalGame(0);
    // The lobby it hosts lists the races, as every client's does: the unit
    // files that make them (a machine that played no game has none yet).
    net.Flow().LoadUnitFiles();
    SNetAddress bound;
    net.Session().GameSocket()->GetSocketName(&bound);
    net.Printf("Server started on port %d", (int)bound.port);
    return true;
}

bool CNetServer::Running() const {
    const CSession& session = m_net.Session();
    return session.Hosting() && !session.LocalGame() && session.GameSocket() &&
           session.GameSocket()->GetHandle() >= 0;
}

void CNetServer::Reset() {
    // A game starts at the speed the player's setting asks for.
    m_speedFactor = m_settingSpeed;
    m_ownHold = SPaceHold();
    m_targetFps = 15.0f;
    m_resyncCountdown = 0;
    m_sentChecks.Clear();
    m_syncEveryFrame = 0;
    m_dataGenerated = 20.0f;
    m_frameBudget = 1000000.0f;
    m_lastSpeedSent = m_lastRateSent = -1.0f;
    m_startSent = false;
}

namespace {
using netcmd::Net;

void Cmd_Resync(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CNetGame* net = Net(record);
    if (!file && net) net->Server().CallResync(true);
}

void OnRate(CConsoleCommand* record, SCommandArgs*, CVFSFile*) {
    if (CNetGame* net = Net(record)) net->ApplyRate();
}
}  // namespace

void CNetServer::RegisterCommands(CCommandInterpreter* ip) {
    const SCommandRow rows[] = {
        SCommandRow::Function("srv_Resync", Cmd_Resync, "Forces a resync of the game", "srv_Resync();"),
        SCommandRow::String(
            "srv_Password", &m_password, 256,
            "The password a client has to set cl_Password to to be able to connect to the server",
            "srv_Password")
            .Config("Server.cfg")
            .OnChange(NetCommands_OnSettingsChanged),
        SCommandRow::Float("srv_Rate", &m_rate, 400.0f, 100000000.0f,
                           "Sets the combined max rate of the server", "srv_Rate(float Rate);")
            .Config("Network.cfg")
            .OnChange(OnRate),
        SCommandRow::Float(
            "srv_Sync_NumberOfChecksPerFrame", &m_checksPerFrame, 0.1f, 1000000.0f,
            "Sets the number of units the server sends out to clients per frame for sync checking. "
            "Can be less than 1.0",
            "srv_Sync_NumberOfChecksPerFrame(float Number);")
            .Config("Server.cfg")
            .OnChange(OnRate),
        SCommandRow::Float("srv_ResyncTimeout", &m_resyncTimeout, 1.0f, 600.0f,
                           "Sets how many seconds a resync waits for a client's answers before it drops "
                           "the client",
                           "srv_ResyncTimeout(float Seconds);")
            .Config("Server.cfg"),
        SCommandRow::Int(
            "srv_SyncEveryFrame", &m_syncEveryFrame, 0, 3,
            "Syncs the game every frame if set to 1, if set to 2 it syns it once but without resorting "
            "lists etc",
            "srv_SyncEveryFrame(int Mode);"),
        SCommandRow::Float("srv_TargetFPS", &m_targetFps, 1.5f, 999.9f,
                           "Sets the target accurateness of the game engine. 15 fps is default",
                           "srv_TargetFPS(float Fps);")
            .Config("Server.cfg")
            .Mask(1),
        SCommandRow::Float(
            "srv_MinFPS", &m_minFps, 1.5f, 999.9f,
            "Sets the Minimum accurateness of the game engine. Values under 5 fps is not desirable.",
            "srv_MinFPS(float Fps);")
            .Config("Server.cfg")
            .Mask(1),
        SCommandRow::Float(
            "srv_AccuratenessRatio", &m_accuratenessRatio, 0.0f, 1.0f,
            "Sets the ratio for compensating accurateness of the game engine. Values closer to 1.0f "
            "will favour accurateness before gamespeed",
            "srv_MinFPS(float Fps);")
            .Config("Server.cfg")
            .Mask(1),
    };
    // Every handler and callback works on the network game.
    for (const SCommandRow& row : rows) {
        SCommandRow own = row.Context(&m_net);
        CommandTable_Register(ip, &own, 1);
    }
}

bool CNetServer::PasswordAdmits(const char* password) const {
    return m_password.IsEmpty() || m_password.Equals(password);
}

// ---- who may come

void CNetServer::SetAccess(uint32_t flags) {
    CServerInfo& info = m_net.Session().ServerInfo();
    info.m_flags = (info.m_flags & ~3u) | (flags & 3u);
    m_net.Session().SendServerInfo();
}

void CNetServer::SetMaxPlayers(int32_t count) {
    m_net.Session().ServerInfo().m_maxPlayers = std::min(std::max(count, 2), 64);
    m_net.Session().SendServerInfo();
}

// ---- the pace

void CNetServer::KeepAnnouncement(const char* name, bool hosting) {
    std::lock_guard<std::mutex> l(m_announceLock);
    m_announcedName = name;
    m_announcing = hosting;
}

bool CNetServer::Announcement(std::string* name) {
    std::lock_guard<std::mutex> l(m_announceLock);
    if (!m_announcing) return false;
    *name = m_announcedName;
    return true;
}

void CNetServer::MeasureOwnPace() {
    m_largestDataLag = 0.0f;
    m_largestFrameTime = m_ownFrameTime = m_net.Clock().FrameStep();
    m_largestTimeLag = m_ownLag = m_net.Clock().Lag();
}

void CNetServer::ServeFrame(int64_t now, float waited) {
    CNetGame& net = m_net;
    // What the clients reported: the slowest one sets the pace.
    m_pingRate = net.Clock().TickRate();
    m_pingSpeed = net.Clock().GameSpeed();
    m_pingNextTick = net.Clock().NextTickTime();
    std::vector<SClientPace> paces;
    std::vector<CGameSocket*> clients = net.Session().TakeClients();
    m_lowestSendRate = m_lowestRemoteRate = 1000000000.0f;
    for (CGameSocket* c : clients) {
        if (c->m_dropDue != 0) {
            // A dropped client's link goes once it confirmed the line that
            // says why (or the wait is over); its pace counts no more.
            if (now >= c->m_dropDue || (c->GetUnackedCount() == 0 && c->GetPendingBytes() == 0))
                c->SetTimedOut(true);
            continue;
        }
        if (c->GetState() != NWEPeer::kStateRemote) continue;
        float rate = std::max(c->GetSendRate(), 1.0f);
        m_lowestSendRate = std::min(m_lowestSendRate, rate);
        const float dataLag = static_cast<float>(c->GetPendingBytes()) / rate;
        m_largestDataLag = std::max(m_largestDataLag, dataLag);
        float frameTime, timeLag, ping;
        int64_t lastPing;
        {
            std::lock_guard<std::mutex> l(c->m_pingLock);
            frameTime = c->m_frameTime;
            timeLag = c->m_timeLag;
            ping = c->m_reportedPing;
            lastPing = c->m_lastPing;
        }
        m_largestFrameTime = std::max(m_largestFrameTime, frameTime);
        m_largestTimeLag = std::max(m_largestTimeLag, timeLag);
        // The players of the connection take the ping it reported, and
        // the game waits for them while the connection runs more than
        // half a second behind (where the pace starts to slow for it)
        // or its pings stop coming.
        // (The host's own link runs its frames.)
        const bool local = net.Session().IsLocalServerEnd(c);
        const bool late = timeLag / std::max(net.Clock().GameSpeed(), 1.0f) > 0.5f;
        const bool behind =
            !local && (late || (lastPing != 0 && net.GetClock().Seconds(now - lastPing) > kWaitPingSeconds));
        for (int32_t id : net.Players().Ids()) {
            if (net.Lobby().Connection(id) != c) continue;
            CNetLobby::SLink& link = net.Lobby().Link(id);
            if (ping >= 0.0f) link.latency = ping;
            link.waitTime = behind ? link.waitTime + waited : 0.0f;
        }
        if (!local) {
            paces.push_back({c, frameTime, timeLag, dataLag, late});
            // A link granted no rate yet carries nothing to bound.
            if (c->GetSendRate() > 0.0f) m_lowestRemoteRate = std::min(m_lowestRemoteRate, rate);
        }
    }
    WatchHolds(paces, waited);
    CSession::ReleaseAll(clients);
    StepResync();
    SpeedControl();
}

float CNetServer::PaceSpeed(float largestFrameTime, float largestTimeLag, float largestDataLag,
                            float* tickRate, float lowestSendRate) const {
    float frameTime = std::min(std::max(largestFrameTime, 0.001f), 10.0f);
    // A machine's lag counts in real seconds: at ten times real time a lag
    // of a game second is a tenth of a second behind.
    float timeLag =
        std::min(std::max(largestTimeLag, 0.0f), 60.0f) / std::max(m_net.Clock().GameSpeed(), 1.0f);
    float f = m_targetFps * m_speedFactor;
    // At normal speed and below a machine's frame time bounds the tick rate
    // (a tick a frame). A faster game runs all the ticks that are due
    // between two drawn frames, so there its frame time bounds nothing: it
    // slows (and its ticks shorten) only for a machine that falls behind.
    float r1;
    if (timeLag <= 0.5f)
        r1 = m_speedFactor <= 1.0f && f * frameTime > 0.95f ? 0.95f / frameTime : f;
    else
        r1 = timeLag > 4.0f ? 0.001f : (1.0f / frameTime) * (1.0f / (timeLag + 1.0f));
    float r2 = largestDataLag > 2.0f ? r1 / (largestDataLag - 2.0f) : f;
    // The slowest link carries the data the frames generate: its rate less
    // the players' headers over the data of a frame bounds the tick rate.
    float r3 = f;
    if (lowestSendRate > 0.0f) {
        const float players = static_cast<float>(m_net.Players().Ids().size());
        const float bound = (lowestSendRate - (8.0f * players - 4.0f)) / std::max(m_dataGenerated, 1.0f);
        if (bound < f) r3 = bound;
    }
    float r = std::min(std::min(std::min(r1, r2), r3), f);
    if (!(r > 0.0f)) r = 0.001f;
    float ratio = f > 0.0f ? r / f : 1.0f;
    float target = ((1.0f - ratio) * (1.0f - m_accuratenessRatio) + ratio) * m_targetFps;
    target = std::max(target, m_minFps);
    if (tickRate) *tickRate = target;
    // No bound above: the game runs as fast as it is asked to and its
    // machines keep up with.
    return r / target;
}

bool CNetServer::PaceCounts() {
    // While a resync holds the game, the waiting clients' lag says nothing
    // of their pace.
    return m_net.HasGameClock() && m_net.Session().SyncState() == 0;
}

void CNetServer::WatchHolds(const std::vector<SClientPace>& paces, float waited) {
    CNetGame& net = m_net;
    // Only a running game is held back; a pause, a resync or the lobby
    // ends every hold.
    const bool running =
        PaceCounts() && !net.Clock().Paused() && net.Flow().GuiWord() == 0 && net.Flow().GameState() == 2;
    const float half = 0.5f * m_speedFactor;
    const bool slow =
        running && PaceSpeed(m_largestFrameTime, m_largestTimeLag, m_largestDataLag, nullptr) < half;
    // The host's own machine may be the slow one: it is named as well (its
    // player never falls behind its own frames, so it is never dropped).
    const bool hostHolding = slow && PaceSpeed(m_ownFrameTime, m_ownLag, 0.0f, nullptr) < half;
    if (PaceHold_Step(m_ownHold, hostHolding, false, waited) == EPaceVerdict::kName &&
        net.Players().Has(net.Players().LocalId())) {
        CStrBuf line;
        line.Format("Waiting for %s (%d s)", net.Players().Name(net.Players().LocalId()),
                    static_cast<int>(m_ownHold.heldFor));
        net.Session().BroadcastMessage(nullptr, line.GetText(), 233, 137, 0);
    }
    for (const SClientPace& p : paces) {
        // A client holds the game back when its own pace would set the game
        // below half speed.
        const bool holding = slow && PaceSpeed(p.frameTime, p.timeLag, p.dataLag, nullptr) < half;
        const EPaceVerdict verdict = PaceHold_Step(p.c->m_paceHold, holding, p.behind, waited);
        if (verdict == EPaceVerdict::kNone) continue;
        const int32_t id = p.c->FirstPlayer();
        const char* name = net.Players().Has(id) ? net.Players().Name(id) : "A client";
        CStrBuf line;
        if (verdict == EPaceVerdict::kName) {
            line.Format("Waiting for %s (%d s)", name, static_cast<int>(p.c->m_paceHold.heldFor));
            net.Session().BroadcastMessage(nullptr, line.GetText(), 233, 137, 0);
            continue;
        }
        line.Format("%s cannot catch up with the game and is dropped", name);
        net.Session().BroadcastMessage(nullptr, line.GetText(), 233, 137, 0);
        // Told as dropped, not as timed out; the dropped machine hears it too.
        p.c->m_leftCleanly = 1;
        DropClient(p.c, nullptr);
    }
}

void CNetServer::SpeedControl() {
    CNetGame& net = m_net;
    // While a resync holds the game the speed stays as it was: the clocks'
    // lag grows while the game stands, and counted it would send a speed
    // that all but stops the game after the resync.
    if (!PaceCounts()) return;
    float target = m_targetFps;
    float speed =
        PaceSpeed(m_largestFrameTime, m_largestTimeLag, m_largestDataLag, &target, m_lowestRemoteRate);
    // A rise is sent only when it is worth it; any drop at once.
    if (m_lastSpeedSent < 0.0f || speed < m_lastSpeedSent || speed > m_lastSpeedSent * 1.025f) {
        m_lastSpeedSent = speed;
        net.Session().SendBuffer().Reset();
        net.Session().SendBuffer().F32(speed);
        net.Session().SendBuiltToAll(NS_NOTIFYTYPE_SETGAMESPEED);
    }
    float current = net.Clock().TickRate();
    // The frame's data budget: the slowest client's share of a tick, less
    // the engine's header of a part and 4.
    m_frameBudget = m_lowestSendRate / std::max(current, 0.001f) * net.Clock().GameSpeed() * 0.8f - (13 + 4);
    if (m_frameBudget < 0.0f) m_frameBudget = 10.0f;
    if (m_lastRateSent < 0.0f || target < m_lastRateSent || target > m_lastRateSent + 0.025f * current) {
        m_lastRateSent = target;
        net.Session().SendBuffer().Reset();
        net.Session().SendBuffer().F32(target);
        net.Session().SendBuiltToAll(NS_NOTIFYTYPE_SETTARGETFPS);
    }
}

void CNetServer::ResendPendingRate() {
    float pending = m_lastRateSent;
    if (pending > 0.0f && pending != m_net.Clock().TickRate()) {
        m_net.Session().SendBuffer().Reset();
        m_net.Session().SendBuffer().F32(pending);
        m_net.Session().SendBuiltToAll(NS_NOTIFYTYPE_SETTARGETFPS);
    }
}

// ---- the start handshake

void CNetServer::ResetClientFlags() {
    std::vector<CGameSocket*> clients = m_net.Session().TakeClients();
    for (CGameSocket* c : clients) c->m_mapChangeReply = c->m_mapFinishReply = 0;
    CSession::ReleaseAll(clients);
}

void CNetServer::StartHandshakeStep(int32_t* state) {
    CNetGame& net = m_net;
    if (!net.Session().Hosting() || !state) return;
    std::vector<CGameSocket*> clients = net.Session().TakeClients();
    auto all = [&clients](uint8_t CGameSocket::*flag) {
        for (CGameSocket* c : clients)
            if (!(c->*flag)) return false;
        return true;
    };
    switch (*state) {
        case -1:
            if (all(&CGameSocket::m_startReply)) {
                *state = 0;
                for (CGameSocket* c : clients) c->m_mapChangeReply = 0;
                // The saved game this start continues went with the start
                // request (SendStartRequest): every machine checks its copy
                // when the map change comes.
                net.Session().SendToAllClients(NS_NOTIFYTYPE_MAPCHANGESTART, nullptr, 0);
            }
            break;
        case 0:
            if (all(&CGameSocket::m_mapChangeReply)) {
                *state = 1;
                // A saved game brings its own units and resources.
                if (net.SavedGames().HostedSavedGame().IsEmpty()) net.Maps().PlaceStartUnits();
            }
            break;
        case 1:
            for (CGameSocket* c : clients) c->m_mapFinishReply = 0;
            *state = 2;
            net.Session().SendToAllClients(NS_NOTIFYTYPE_MAPFINISHUP, nullptr, 0);
            break;
        case 2:
            if (all(&CGameSocket::m_mapFinishReply)) {
                // Every machine starts the game loop in the frame of
                // SETGAMELOOP: with the saved game, or with the map's
                // objectives (CSavedGames::StartGameLoop).
                net.SavedGames().HostedGameStarted();
                *state = 3;
                // SETGAMELOOP carries the clock's next-tick time (u64).
                const uint64_t time = net.Clock().NextTickTime();
                uint8_t next[8];
                NWE_Put32(next, static_cast<uint32_t>(time));
                NWE_Put32(next + 4, static_cast<uint32_t>(time >> 32));
                net.Session().SendToAllClients(NS_NOTIFYTYPE_SETGAMELOOP, next, 8);
            }
            break;
        default:
            break;
    }
    CSession::ReleaseAll(clients);
}

// ---- checks and resyncs

// A client's messages must reach it within the frames it can file (1,024
// either way of its current one): the server runs at most kMaxLeadFrames
// frames past the frame a joined client last reported in its ping. At 15
// ticks a second that is a minute, so only a client that stalls meets it
// (and is dropped by its time-out); a machine ticking far faster than the
// game does (a test) meets it between two pings.
bool CNetServer::TooFarAhead() {
    const uint16_t current = m_net.Session().FrameTable()->GetCurrentNumber();
    bool far = false;
    std::vector<CGameSocket*> clients = m_net.Session().TakeClients();
    for (CGameSocket* c : clients) {
        uint16_t reported;
        {
            std::lock_guard<std::mutex> l(c->m_pingLock);
            reported = c->m_reportedFrame;
        }
        if (m_net.Session().IsLocalServerEnd(c) || reported == 0 || c->m_joinState != 4) continue;
        if (NWEFrameTable::Compare(current, reported) <= 0) continue;
        const int ahead = (current - reported + kLastFrameNumber) % kLastFrameNumber;
        far = far || ahead >= kMaxLeadFrames;
    }
    CSession::ReleaseAll(clients);
    return far;
}

void CNetServer::CallResync(bool force) {
    if (force || m_resyncCountdown == 0) m_resyncCountdown = 30;
}

void CNetServer::BeginResyncStep() {
    m_syncSince = m_net.GetClock().Now();
}

void CNetServer::KeepDataHistory() {
    for (int i = 0; i < 9; ++i) m_dataHistory[i] = m_dataHistory[i + 1];
    m_dataHistory[9] = m_frameData;
    int32_t sum = 0;
    for (int32_t v : m_dataHistory) sum += v;
    m_dataGenerated = static_cast<float>(sum) * 0.1f;
}

void CNetServer::CheckFrame(NWEFrame* rec, uint16_t frame) {
    CNetGame& net = m_net;
    CWorld* world = net.World();
    if (net.IsHosting() && world) {
        CStateArchive& send = net.Session().SendBuffer();
        bool running = net.Flow().GuiWord() == 0 && net.Flow().GameState() == 2;
        if (!running || net.Session().Resyncing()) {
            m_resyncCountdown = 0;
            m_syncEveryFrame = 0;
        }
        if (m_resyncCountdown == 30 || m_syncEveryFrame != 0) {
            KeepDataHistory();
            net.PrintColor(255, 0, 255, true, "Resyncing on frame %d", (int)frame);
            net.Flow().Lock();
            net.Session().WriteTimingInfo();
            net.Session().SendBuiltToAll(NS_NOTIFYTYPE_SYNC_UPDATETIMINGINFO, nullptr, frame);
            // SYNC_INFO_GLOBAL: u32 the object-id counter.
            send.Reset();
            send.WriteI32(world->IdCounter());
            net.Session().SendBuiltToAll(NS_NOTIFYTYPE_SYNC_INFO_GLOBAL, nullptr, frame);
            for (int32_t id : net.Players().Ids()) {
                if (net.Players().IsNeutral(id)) continue;
                send.Reset();
                net.Players().WriteSyncInfo(id, send);
                net.Session().SendBuiltToAll(NS_NOTIFYTYPE_SYNC_INFO_PLAYER, nullptr, frame);
            }
            int phase = m_syncEveryFrame;
            if (phase >= 1 && phase <= 3) {
                for (int32_t id : world->ObjectsInPlay(phase <= 2)) {
                    send.Reset();
                    if (phase == 1) {
                        world->WriteObjectSyncState(id, send);
                        net.Session().SendBuiltToAll(NS_NOTIFYTYPE_SYNC_INFO_UNIT_EVERYFRAME, nullptr, frame);
                    } else {
                        // CHECKUNIT: u32 object id, u32 its sync CRC.
                        world->WriteObjectSyncCrc(id, send);
                        NoteSentCheck(m_sentChecks, send, frame);
                        net.Session().SendBuiltToAll(NS_NOTIFYTYPE_CHECKUNIT, nullptr, frame);
                    }
                }
                rec->SetValue(rec->GetValue() | kFrameResync);
                net.Session().SendToAllClients(NS_NOTIFYTYPE_SYNC_SOFTSYNC, nullptr, 0, nullptr, nullptr,
                                               frame);
                rec->SetValue(rec->GetValue() | kFrameSoftSyncDone);
            } else {
                // The full resync: every client answers anew.
                std::vector<CGameSocket*> clients = net.Session().TakeClients();
                for (CGameSocket* c : clients) c->m_gotAllUnits = c->m_syncFinished = 0;
                CSession::ReleaseAll(clients);
                world->DeleteObjectsOutOfPlay();
                for (int32_t id : world->ObjectsInPlay(false)) {
                    send.Reset();
                    world->WriteObjectSyncCrc(id, send);  // SYNC_INFO_UNIT_CRC: u32 id, u32 CRC
                    net.Session().SendBuiltToAll(NS_NOTIFYTYPE_SYNC_INFO_UNIT_CRC, nullptr, frame);
                }
                rec->SetValue(rec->GetValue() | kFrameResync);
            }
            if (m_syncEveryFrame > 2) m_syncEveryFrame = 0;
            net.Flow().Unlock();
        } else if (running && !net.Clock().Paused()) {
            // CHECKUNITTREE: u32 the object-id counter, every frame.
            send.Reset();
            send.WriteI32(world->IdCounter());
            m_sentChecks.NoteIdCounter(frame, static_cast<uint32_t>(world->IdCounter()));
            net.Session().SendBuiltToAll(NS_NOTIFYTYPE_CHECKUNITTREE, nullptr, frame);
            m_checkFraction += m_checksPerFrame;
            // Every object in play is checked in turn, not the units alone:
            // a crystal field, a wreck or a rock out of step is found too,
            // and the client's report brings the resync that sends it again.
            const std::vector<int32_t> units = world->ObjectsInPlay(false);
            while (m_checkFraction > 0.0f) {
                m_checkFraction -= 1.0f;
                if (units.empty()) continue;
                m_checkCursor = (m_checkCursor + 1) % static_cast<int32_t>(units.size());
                const int32_t id = units[m_checkCursor];
                if (id < 0) continue;
                send.Reset();
                if (!world->WriteObjectSyncCrc(id, send)) continue;
                NoteSentCheck(m_sentChecks, send, frame);
                net.Session().SendBuiltToAll(NS_NOTIFYTYPE_CHECKUNIT, nullptr, frame);
            }
            KeepDataHistory();
        }
        if (m_resyncCountdown > 0) --m_resyncCountdown;
    }
}

void CNetServer::AdmitWaitingClients() {
    CNetGame& net = m_net;
    std::vector<NWEListEntry*> moved;
    for (NWEListEntry* e = net.Session().Waiting().FirstShared(); e;
         e = net.Session().Waiting().NextShared(e))
        moved.push_back(e);
    for (NWEListEntry* e : moved) {
        CGameSocket* c = static_cast<CGameSocket*>(NWEEngine::GetPeer(e));
        // One refused meanwhile (the game began while it joined) goes.
        if (c && c->IsTimedOut()) {
            c->Release();
            c = nullptr;
        }
        if (c) {
            net.Printf("Adding client to list on frame %d",
                       (int)net.Session().FrameTable()->GetCurrentNumber());
            new NWEListEntry(&net.Session().Clients(), c);
            c->m_waiting = 0;
            net.Session().FrameTable()->AddPeer(c);
            if (c->m_idWanted) {
                c->m_idWanted = 0;
                c->m_assignedId = net.TakeNextPlayerId();
                c->m_joinState = 3;
                net.Session().SendBuffer().Reset();
                net.Session().SendBuffer().WriteI32(c->m_assignedId);
                c->SendMessage(NS_NOTIFYTYPE_ASSIGNPLAYERID, net.Session().SendBuffer().GetData(), 4);
            }
            c->Release();
        }
        e->Destroy();
    }
}

void CNetServer::DropClient(CGameSocket* c, const char* line) {
    if (line) m_net.Session().SayLastWord(c, line);
    c->Flush();
    c->m_dropDue = m_net.GetClock().Now() + m_net.GetClock().Ticks(kLastWordWait);
}

bool CNetServer::IsLive(CGameSocket* c) {
    if (c->IsTimedOut() || c->m_dropDue != 0) return false;
    if (c->m_joinState >= 1 && c->m_joinState < 4) return true;
    if (c->m_joinState != 4) return false;
    int64_t lastPing;
    {
        std::lock_guard<std::mutex> l(c->m_pingLock);
        lastPing = c->m_lastPing;
    }
    return m_net.GetClock().Seconds(m_net.GetClock().Now() - lastPing) <= kWaitPingSeconds;
}

bool CNetServer::RefusedAfterResync(uint32_t ip) {
    const int64_t now = m_net.GetClock().Now();
    for (auto it = m_resyncRefused.begin(); it != m_resyncRefused.end();)
        it = it->second <= now ? m_resyncRefused.erase(it) : std::next(it);
    return m_resyncRefused.count(ip) != 0;
}

// Hosting: the resync's steps, each when every client answered the one
// before. Run from every frame as well as from the tick gate: while the game
// stands for a resync no tick may fall due (the clients' lag slows the game),
// and the bound must run out all the same.
void CNetServer::StepResync() {
    CNetGame& net = m_net;
    if (!net.Session().Hosting() || net.Session().SyncState() == 0) return;
    // Every client answers each step of the resync; one that has not
    // answered within the bound is dropped, as a silent client is, and
    // the others go on without it.
    bool late = net.GetClock().Seconds(net.GetClock().Now() - m_syncSince) > m_resyncTimeout;
    std::vector<CGameSocket*> clients = net.Session().TakeClients();
    bool all = true;
    for (CGameSocket* c : clients) {
        bool answered = (net.Session().SyncState() == 1 ? c->m_gotAllUnits : c->m_syncFinished) ||
                        c->IsTimedOut() || c->m_dropDue != 0;
        if (!answered && late && !net.Session().IsLocalServerEnd(c)) {
            const int32_t p = c->FirstPlayer();
            CStrBuf line;
            line.Format("%s did not answer the resync and is dropped",
                        net.Players().Has(p) ? net.Players().Name(p) : "A client");
            net.PrintColor(255, 0, 0, true, "%s", line.GetText());
            // Not let back in at once: a machine that asks for resyncs and
            // never answers would stand the game again with every join.
            m_resyncRefused[c->GetAddress().ip] = net.GetClock().Now() + net.GetClock().Ticks(kResyncRefusal);
            DropClient(c, line.GetText());
            answered = true;
        }
        all = all && answered;
    }
    CSession::ReleaseAll(clients);
    if (all && net.Session().SyncState() == 1) {
        net.Session().SetSyncState(2);
        m_syncSince = net.GetClock().Now();
        net.Session().SendToAllClients(NS_NOTIFYTYPE_SYNC_FINISHSYNC, nullptr, 0);
    } else if (all && net.Session().SyncState() == 2) {
        // The lag the clients reported while everyone waited is over
        // with the resync (each drops it); their next pings say anew.
        clients = net.Session().TakeClients();
        for (CGameSocket* c : clients) {
            std::lock_guard<std::mutex> l(c->m_pingLock);
            c->m_timeLag = 0.0f;
        }
        CSession::ReleaseAll(clients);
        net.Session().SetSyncState(3);
        net.Session().SendToAllClients(NS_NOTIFYTYPE_SYNC_GOOUTOFSYNC, nullptr, 0);
    }
}
