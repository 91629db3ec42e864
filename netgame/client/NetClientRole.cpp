// The client's own work: the join and its pings, the wait for each frame
// and the ask for it, the report of a server ahead, and the way back to a
// local game.
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <algorithm>
#include <cmath>

#include "console/CommandTable.h"
#include "netgame/NetCommandKit.h"
#include "netgame/NetGame.h"
#include "netgame/client/NetClient.h"
#include "netgame/lobby/ConnectionTexts.h"
#include "netgame/lobby/ServerBrowser.h"
#include "netgame/server/NetServer.h"
#include "netgame/session/LockstepPace.h"
#include "nwe/Socket.h"
#include "world/WireText.h"

namespace {
// A CONNECT that is not answered goes again after this many seconds.
constexpr float kConnectRetry = 1.0f;
// A game slower than this stands: the server's pace holds it for a player
// far behind.
constexpr float kStandingSpeed = 0.005f;
// Game time units a second (the lockstep clock's).
constexpr double kGameTimeUnits = 1193182.0;
// The most frames a client looks ahead for frames in hand: what the server
// runs past a client at most.
constexpr int kMaxHeldFrames = CNetServer::kMaxLeadFrames;

uint16_t ClampU16(float v) {
    if (!(v > 0.0f)) return 0;
    return v >= 65535.0f ? 65535 : static_cast<uint16_t>(std::lround(v));
}
}  // namespace

CNetClient::CNetClient(CNetGame& net) : m_net(net) {}

void CNetClient::Reset() {
    m_awaitedFinishMark = -1;
    m_askForFrame = 0xFFFF;
    m_heldSince = 0;
    m_tickedSinceReset = 0;
    m_catchingUp = 0;
    m_joinFailure = 0;
}

void CNetClient::RegisterCommands(CCommandInterpreter* ip) {
    SCommandRow row = SCommandRow::String(
                          "cl_Password", &m_password, 256,
                          "The password you send to the server when you want to connect to it", "cl_Password")
                          .Config("Player.cfg")
                          .OnChange(NetCommands_OnSettingsChanged)
                          .Context(&m_net);
    CommandTable_Register(ip, &row, 1);
}

void CNetClient::TakeServerPace(uint16_t speed, uint64_t nextTick) {
    m_serverSpeed = speed;
    m_serverNextTick = nextTick;
}

bool CNetClient::IsRequestedMap(const char* name) const {
    return !m_requestedMap.IsEmpty() && m_requestedMap.Equals(name);
}

// ---- each frame while joined

void CNetClient::ServeFrame(CGameSocket* link, int64_t now) {
    if (link) StepJoin(link, m_net.GetClock().Now());
    // A game the server's pace has all but stopped waits as surely as a
    // tick without its frame; a pause of the players waits for no one.
    if (m_net.Clock().Paused())
        m_heldSince = 0;
    else if (m_heldSince == 0 && m_tickedSinceReset && m_net.Clock().GameSpeed() < kStandingSpeed)
        m_heldSince = now;
    ShowLocalWait(now);
    CatchUp();
}

void CNetClient::CatchUp() {
    ILockstepClock& clock = m_net.Clock();
    if (m_net.Session().SyncState() != 0 || clock.Paused()) return;
    // The complete frames in hand, from the current one on.
    NWEFrameTable* table = m_net.Session().FrameTable();
    int held = 0;
    for (; held < kMaxHeldFrames; ++held) {
        NWEFrame* rec = table->Lookup(table->PeekNumber(held));
        const bool complete = rec && rec->IsComplete();
        table->Release(rec);
        if (!complete) break;
    }
    const float lead = m_net.Session().TickLead();
    const int frames = Lockstep_CatchUpFrames(held, lead, clock.TickRate());
    if (frames == 0) {
        m_catchingUp = 0;
        return;
    }
    // The frames past the lead fall due at once, whatever the game's speed:
    // the clock's real time moves on to where they are due (never back), and
    // the frame loop runs them at this machine's own pace.
    const uint64_t next = clock.NextTickTime();
    const uint64_t due = next + static_cast<uint64_t>(static_cast<double>(lead) * kGameTimeUnits) +
                         static_cast<uint64_t>(frames) * clock.TickPeriod();
    const double lag = std::max(static_cast<double>(clock.Lag()), 0.0);
    if (clock.GameTime() + static_cast<uint64_t>(lag * kGameTimeUnits) >= due) return;
    clock.SetClockTimes(next, due);
    if (!m_catchingUp && static_cast<float>(frames) > 2.0f * clock.TickRate())
        m_net.Printf("Running %d frames at once to catch up with the server", frames);
    m_catchingUp = 1;
}

bool CNetClient::LogicTickGate() {
    const bool run = TickGate();
    NoteTickHeld(!run);
    return run;
}

// The server tells no client how long anyone keeps the game waiting; what a
// client knows is how long its own game has stood for the server's frames,
// which is what the player who holds everyone back costs it. That goes into
// its local player's wait, which the game view shows.
void CNetClient::NoteTickHeld(bool held) {
    if (m_net.Session().Hosting()) return;
    const int64_t now = m_net.GetClock().Now();
    if (!held) {
        m_heldSince = 0;
        m_tickedSinceReset = 1;
    } else if (m_heldSince == 0) {
        m_heldSince = now;
    }
    ShowLocalWait(now);
}

void CNetClient::ShowLocalWait(int64_t now) {
    if (m_net.Players().Has(m_net.Players().LocalId()))
        m_net.Lobby().Link(m_net.Players().LocalId()).waitTime =
            m_heldSince ? static_cast<float>(m_net.GetClock().Seconds(now - m_heldSince)) : 0.0f;
}

void CNetClient::StepJoin(CGameSocket* link, int64_t now) {
    NWEClock& clock = m_net.GetClock();
    m_lastJoinState = link->m_joinState;
    float rate = m_net.Clock().TickRate();
    float speed = m_net.Clock().GameSpeed();
    float sendRate = std::max(link->GetSendRate(), 1.0f);
    float lead = 1.0f / std::max(rate, 1.0f) + 1.25f * link->m_averagePing +
                 0.5f * speed * rate * (m_net.Server().DataGenerated() / sendRate);
    if (!(lead >= 0.1111f)) lead = 0.1111f;
    if (lead > 1.0f) lead = 1.0f;
    m_net.Session().SetTickLead(lead);
    m_lagEstimate = lead;

    if (link->m_joinState == 0) {
        // CONNECT travels unacknowledged: it goes again until it is answered
        // (or the link times out).
        if (now >= link->m_connectDue) {
            m_net.Session().SendBuffer().Reset();
            m_net.Session().SendBuffer().WriteU32(kNetProtocolVersion);
            WireText_Write(m_net.Session().SendBuffer(), m_password.GetText(), kNetMaxPassword);
            link->SendMessage(NS_NOTIFYTYPE_CONNECT, m_net.Session().SendBuffer().GetData(),
                              static_cast<uint32_t>(m_net.Session().SendBuffer().GetBuffer().size()));
            link->m_connectDue = now + clock.Ticks(kConnectRetry);
        }
        return;
    }
    // The join: each request waits for the answer to the one before.
    switch (link->m_joinState) {
        case 1:
            if (link->m_subState == 1 && link->m_validated && NWEQueue::IsEmpty(&link->m_group)) {
                link->m_subState = 2;
                link->m_replied = 0;
                link->SendOn(NS_NOTIFYTYPE_QUERY_GAMEDIR, nullptr, 0);
            } else if (link->m_subState == 2 && link->m_replied) {
                link->m_joinState = 2;
                link->m_replied = 0;
                link->SendOn(NS_NOTIFYTYPE_PING_AND_GET_TIME, nullptr, 0);
            }
            break;
        case 2:
            if (link->m_replied) {
                link->m_joinState = 3;
                link->m_subState = 96;
                link->m_replied = 0;
                link->SendOn(NS_NOTIFYTYPE_ASSIGNPLAYERID, nullptr, 0);
            }
            break;
        case 3:
            if (link->m_subState == 96 && link->m_replied) {
                link->m_subState = 99;
                link->m_replied = 0;
                link->SendOn(NS_NOTIFYTYPE_QUERY_PLAYERS, nullptr, 0);
            } else if (link->m_subState == 99 && link->m_replied) {
                m_net.ResolveTeamLeaders();
                link->m_replied = 0;
                if (m_net.Players().Has(m_net.Players().LocalId())) {
                    const int32_t local = m_net.Players().LocalId();
                    // The player joins under their own name and colour.
                    m_net.Lobby().TakeWantedSettings(local);
                    m_net.Session().SendBuffer().Reset();
                    m_net.Players().WriteInfo(local, m_net.Session().SendBuffer());
                    m_net.Session().SendBuilt(NS_NOTIFYTYPE_PLAYER_REGISTER, m_net.Lobby().SendSlot(local));
                }
                link->m_pingDue = 0;
                link->m_joinState = 4;
                link->SendOn(NS_NOTIFYTYPE_CHANCHEMODECONNECTED, nullptr, 0);
                // The id is known and the player registered: its connection
                // kind follows (PLAYER_CONNECTION, 130).
                m_net.Lobby().SendLocalConnection();
            }
            break;
        default:
            break;
    }
    // A ping every second once the clocks are in step: PING (12 bytes), u16
    // slot index (1, 2, ... 7, 0), u16 the average ping x 6553.5, u32 this
    // machine's current frame, f32 its frame time minus its lag estimate
    // (seconds).
    if (link->m_joinState >= 2 && now >= link->m_pingDue) {
        link->m_pingDue = now + clock.Ticks(1.0f);
        link->m_pingIndex = static_cast<uint16_t>((link->m_pingIndex + 1) & 7);
        float sum = 0.0f;
        {
            std::lock_guard<std::mutex> l(link->m_pingLock);
            link->m_pingSent[link->m_pingIndex] = now;
            for (float t : link->m_pingTimes) sum += t;
        }
        link->m_averagePing = sum / CGameSocket::kPingSlots;
        m_net.Session().SendBuffer().Reset();
        uint16_t index = link->m_pingIndex, latency = ClampU16(link->m_averagePing * 6553.5f);
        m_net.Session().SendBuffer().U16(index);
        m_net.Session().SendBuffer().U16(latency);
        m_net.Session().SendBuffer().WriteU32(m_net.Session().FrameTable()->GetCurrentNumber());
        float value = m_net.Clock().FrameStep() - m_lagEstimate;
        m_net.Session().SendBuffer().F32(value);
        m_net.Session().SendBuilt(NS_NOTIFYTYPE_PING);
    }
}

bool CNetClient::AskForFrame(NWEFrame* rec, ETickStep step) {
    int32_t& w = m_askForFrame;
    if (w == 0xFFFF) {
        m_net.Send(NS_NOTIFYTYPE_ASKFORFRAME, nullptr, 0);
        w = 0xFF01;
        return false;
    }
    if (w > 0xFF00) {
        ++w;
        return false;
    }
    uint16_t current = m_net.Session().FrameTable()->PeekNumber(0);
    bool ahead = NWEFrameTable::Compare(static_cast<uint16_t>(w), current) > 0;
    w = 0xFFFF;
    if (!ahead) return false;
    // The server is ahead: this machine reports, and runs the frame with
    // what it has, so it keeps up; the server's resync brings it back.
    if (step == ETickStep::Logic) {
        // A running game's tick also says that it holds every unit and has
        // finished syncing, so a resync the server still waits on goes on.
        m_net.Send(NS_NOTIFYTYPE_SYNC_GOTALLUNITS, nullptr, 0);
        m_net.Send(NS_NOTIFYTYPE_SYNC_SYNCFINISHED, nullptr, 0);
        if (rec) {
            m_net.PrintColor(
                255, 0, 0, true,
                "GL: Severe network errer (Wrong number of messages), asking server to resync (%d, %d)",
                (int)rec->GetExpected(), (int)rec->GetReceived());
            m_net.Send(NS_NOTIFYTYPE_SYNC_REPORT, nullptr, 0);
        } else {
            m_net.Send(NS_NOTIFYTYPE_SYNC_REPORT, nullptr, 0);
            m_net.PrintColor(255, 0, 0, true, "Severe network error (No FTI), asking server to resync");
        }
        return true;
    }
    if (rec)
        m_net.PrintColor(
            255, 0, 0, true,
            "Severe network errer (Wrong number of messages), asking server to resync (%d, %d), %d",
            (int)rec->GetExpected(), (int)rec->GetReceived(), (int)current);
    else
        m_net.PrintColor(255, 0, 0, true, "Severe network errer (No FTI), asking server to resync (%d)",
                         (int)current);
    // The server is ahead: this machine reports the frame and what it had of
    // it, and runs the frame with that, so it keeps up; the server's resync
    // brings it back when the frame did hold more.
    SSyncReport report;
    report.frame = current;
    report.kind = kReportShortFrame;
    report.value = rec ? rec->GetReceived() : 0;
    m_net.Session().SendBuffer().Reset();
    SyncReport_Write(m_net.Session().SendBuffer(), report);
    m_net.Session().SendBuilt(NS_NOTIFYTYPE_SYNC_REPORT);
    m_net.Session().Queue1().Flush();
    return true;
}

bool CNetClient::InterfaceTickGate() {
    NWEFrame* rec = m_net.Session().FrameTable()->TryCurrent();
    CGameSocket* link = m_net.Session().TakeClientLink();
    if (link && m_net.FrameCountdown() < 0.0f && !rec && m_net.IsClientConnected() &&
        link->m_joinState == 4) {
        m_net.RestartFrameCountdown(m_net.Clock().FrameTimeout());
        link->Release();
        return AskForFrame(nullptr, ETickStep::Interface);
    }
    if (link) link->Release();
    if (!rec) return false;
    return FrameReady(rec, ETickStep::Interface);
}

bool CNetClient::FrameReady(NWEFrame* rec, ETickStep step) {
    float timeout = m_net.Clock().FrameTimeout();
    m_net.RestartFrameCountdown(timeout);
    if (m_net.Session().TouchTime() || m_net.Session().TouchTimeAfterSync()) {
        rec->TouchTime();
        m_net.Session().SetTouchTime(false);
        m_net.Session().SetTouchTimeAfterSync(false);
    }
    bool complete = rec->IsComplete();
    bool run = complete;
    if (!complete) {
        double waited = m_net.GetClock().Seconds(m_net.GetClock().Now() - rec->GetTime());
        if (waited > timeout) run = AskForFrame(rec, step);
    } else {
        m_askForFrame = 0xFFFF;
        // The interface frame hands over what came for the connection.
        if (step == ETickStep::Interface) m_net.Session().Queue1().Flush();
    }
    m_net.Session().FrameTable()->Release(rec);
    return run;
}

bool CNetClient::TickGate() {
    float timeout = m_net.Clock().FrameTimeout();
    if (m_net.Session().SyncState() != 0) {
        // A resync runs: no tick until the server says it is over. After a
        // stall of this machine the wait starts again; a client that waited
        // the whole time-out says where it is: the units it still expected
        // arrived (GOTALLUNITS), it finished (SYNCFINISHED), or, having said
        // both, it goes back to its frames.
        if (m_net.Session().TouchTime()) m_net.RestartFrameCountdown(timeout);
        if (m_net.FrameCountdown() < 0.0f) {
            if (m_net.Session().SyncRequests() != m_net.Session().SyncAnswers()) {
                m_net.Send(NS_NOTIFYTYPE_SYNC_GOTALLUNITS, nullptr, 0);
                m_net.Session().SetSyncRequests(m_net.Session().SyncAnswers());
            } else if (m_net.Session().SyncState() == 1) {
                m_net.Send(NS_NOTIFYTYPE_SYNC_SYNCFINISHED, nullptr, 0);
            } else {
                m_net.Session().SetSyncState(0);
            }
            m_net.RestartFrameCountdown(timeout);
        }
        m_net.Session().SetTouchTime(0);
        return false;
    }
    NWEFrame* rec = m_net.Session().FrameTable()->TryCurrent();
    if (!rec) {
        if (m_net.FrameCountdown() >= 0.0f) return false;
        m_net.RestartFrameCountdown(timeout);
        return AskForFrame(nullptr, ETickStep::Logic);
    }
    return FrameReady(rec, ETickStep::Logic);
}

void CNetClient::FinishMarkReply() {
    if (m_awaitedFinishMark == -1) return;
    NWEFrame* frame = m_net.Session().FrameTable()->Current();
    if (!frame) return;
    if ((int32_t)(frame->GetMark() & 0xFFFF) == m_awaitedFinishMark) {
        m_awaitedFinishMark = -1;
        m_finishReply = frame->GetMark();
        uint8_t payload[2] = {static_cast<uint8_t>(m_finishReply), static_cast<uint8_t>(m_finishReply >> 8)};
        m_net.Send(NS_NOTIFYTYPE_FRAMEFINISHED, payload, 2);
    }
    m_net.Session().FrameTable()->Release(frame);
}

bool CNetClient::Connect(const char* address) {
    SNetAddress to;
    std::string text = address ? address : "";
    if (text == "localhost") text = "127.0.0.1";
    if (text.rfind("localhost:", 0) == 0) text = "127.0.0.1" + text.substr(9);
    if (!Net_ParseAddress(text, &to)) {
        m_net.Printf("Cannot connect to %s: not an address", address ? address : "");
        return false;
    }
    if (to.port == 0) to.port = kNetDefaultServerPort;
    // A contact that came to chat before joining ends: the game's link
    // carries the lines from now on (the server said each line on both).
    if (m_net.Session().Browser()) m_net.Session().Browser()->Disconnect();
    m_net.ResetGame(true);
    // The local game ends: the loopback pair goes, and this machine only
    // runs the client side from now on.
    m_net.Session().CloseAllSockets();
    m_net.Session().SetHosting(0);
    m_net.Players().SetComputerHere(m_net.Players().NeutralId(), false);
    m_net.Session().SetLocalGame(0);
    m_net.Session().FrameTable()->SetAnnouncing(false);
    m_net.Session().FrameTable()->Reset();
    if (m_net.Players().Has(m_net.Players().LocalId()))
        m_net.Lobby().SetConnectionRecord(m_net.Players().LocalId(), nullptr);
    m_net.Session().SetGameSocket(new NWESocket(&m_net));
    bool open = m_net.Session().ClientPort() > 0 && m_net.Session().ClientPort() < 65536 &&
                m_net.Session().GameSocket()->TryOpen(
                    SNetAddress{0, static_cast<uint16_t>(m_net.Session().ClientPort())});
    if (!open && !m_net.Session().GameSocket()->Open(SNetAddress{0, 0})) {
        m_net.Printf("Cannot connect to %s: no socket", Net_FormatAddress(to).c_str());
        m_net.ResetGame(true);
        return false;
    }
    if (!open && m_net.Session().ClientPort() > 0) {
        // Another game on this machine holds the port: a free one serves.
        SNetAddress bound{0, 0};
        if (m_net.Session().GameSocket()->GetSocketName(&bound))
            m_net.Printf(
                "The client port %d is in use (another game on this machine?): using port %d instead",
                static_cast<int>(m_net.Session().ClientPort()), static_cast<int>(bound.port));
    }
    m_net.Session().GameSocket()->SetRateCap(std::max(m_net.Session().ClientRate(), 400.0f));
    CGameSocket* link = m_net.Session().NewConnection(&m_net.Session().ClientTypes(), "client link");
    link->SetReceiveCrcSeed(13);
    link->SetAddress(to);
    link->SetFrameSync(true);
    link->SetKeepAlive(true);
    link->SetOwnRate(std::max(m_net.Session().ClientRate(), 400.0f));
    link->SetRequestedPacketSize(
        static_cast<uint32_t>(std::min(std::max(m_net.Session().MaxPacketSize(), 576), 1500)));
    m_net.Session().SetClientLink(link);
    m_net.Session().SetClientConnected(1);
    m_joinFailure = 0;
    // CONNECT: u32 protocol version, the password with its zero.
    m_net.Session().SendBuffer().Reset();
    m_net.Session().SendBuffer().WriteU32(kNetProtocolVersion);
    WireText_Write(m_net.Session().SendBuffer(), m_password.GetText(), kNetMaxPassword);
    link->SendMessage(NS_NOTIFYTYPE_CONNECT, m_net.Session().SendBuffer().GetData(),
                      static_cast<uint32_t>(m_net.Session().SendBuffer().GetBuffer().size()));
    link->m_connectDue = m_net.GetClock().Now() + m_net.GetClock().Ticks(kConnectRetry);
    link->Release();
    m_net.Printf("Connecting to %s", Net_FormatAddress(to).c_str());
    return true;
}

void CNetClient::Leave(CGameSocket* link) {
    int state = link ? link->m_joinState : m_lastJoinState;
    m_net.Printf("Connection to server was lost");
    // The notice is the interface's system text of what happened.
    int notice = SYSLID_CONNECTION_CANTCONNECT;
    // A server that refused the join after the client took its last step
    // (the game began meanwhile) gave its reason: that is what happened.
    if ((state == 5 || state == 4) && m_joinFailure == kConnectAdmitted) {
        notice = state == 5 ? SYSLID_CONNECTION_SERVERQUIT : SYSLID_CONNECTION_CONNECTIONLOSTT;
        m_net.Flow().QueueScript("Disconnected.cfg");
    } else {
        switch (m_joinFailure) {
            case kConnectFull:
                notice = SYSLID_CONNECTION_SERVERISFULL;
                break;
            case kConnectRunning:
                notice = SYSLID_CONNECTION_GAMESTARTED;
                break;
            case kConnectPassword:
                notice = SYSLID_CONNECTION_INCORRECTPASSWORD;
                break;
            case kConnectVersion:
                notice = SYSLID_CONNECTION_WRONGPROTOCOLVERSION;
                break;
            case kConnectClosed:
                notice = SYSLID_CONNECTION_CLOSEDJOINING;
                break;
            default:
                break;
        }
    }
    if (link) link->Release();
    int failure = m_joinFailure;
    m_net.Session().SetClientConnected(0);
    m_lastJoinState = 0;
    m_net.ResetGame(true);
    m_joinFailure = failure;
    m_net.Flow().ShowNotice(NetGame_Text(&m_net, notice));
}
