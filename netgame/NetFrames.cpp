// The network game's per-frame service and the lockstep frame loop: the
// client's join and pings, the host's game-speed control, the decision
// whether a logic tick runs, the frame's messages, and the closing of a
// frame.
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <algorithm>
#include <cmath>

#include "core/CRC32.h"
#include "netgame/MasterClient.h"
#include "netgame/NetGame.h"
#include "netgame/ServerBrowser.h"
#include "nwe/Socket.h"
#include "world/WireText.h"
#include "world/World.h"

namespace {
constexpr float kConnectRetrySeconds = 1.0f;
// A game slower than this stands: the server's pace holds it for a player
// far behind.
constexpr float kStandingSpeed = 0.005f;
// Longer than this without the network served (seconds) is a stall of this
// machine, not a silence of the server.
constexpr double kStallSeconds = 1.0;

uint16_t ClampU16(float v) {
    if (!(v > 0.0f)) return 0;
    return v >= 65535.0f ? 65535 : static_cast<uint16_t>(std::lround(v));
}
}  // namespace

// ---- the per-frame service

void CNetGame::Update(int idleOnly) {
    {
        const int64_t now = GetClock().Now();
        if (!m_hosting && m_lastServiced != 0 && GetClock().Seconds(now - m_lastServiced) > kStallSeconds)
            m_touchTime = 1;
        m_lastServiced = now;
    }
    // A client whose link went (lost, refused or the server quit) is back in
    // a local game before anything else runs.
    if (!m_hosting && m_clientConnected) {
        CGameSocket* link = TakeClientLink();
        if (!link || link->IsTimedOut()) {
            LeaveJoinedGame(link);
            return;
        }
        link->Release();
    }
    m_server.KeepAnnouncement(m_serverInfo.m_name.GetText(), m_hosting != 0);
    if (!GetTickThreadEnabled() || m_polling) Poll(0);
    Tick(false);
    if (idleOnly) return;
    DropStaleEntries();
    if (m_master) m_master->Update();
    if (m_browser) m_browser->Update();
    if (!m_hosting) SendDummyTraffic();

    // Statistics once a second.
    int64_t now = GetClock().Now();
    double elapsed = GetClock().Seconds(now - m_statsTime);
    if (elapsed >= 1.0) {
        uint32_t counters[4] = {GetPacketsIn(), GetPacketsOut(), GetDataIn(), GetDataOut()};
        for (int i = 0; i < 4; ++i) {
            m_rates[i] = static_cast<float>((counters[i] - m_statsCounters[i]) / elapsed);
            m_statsCounters[i] = counters[i];
        }
        m_statsTime = now;
    }

    // This machine's own pace; a host weighs its clients' against it.
    m_server.MeasureOwnPace();
    const float waited = m_waitStamp != 0 ? static_cast<float>(GetClock().Seconds(now - m_waitStamp)) : 0.0f;
    m_waitStamp = now;
    if (m_hosting) {
        m_server.ServeFrame(now, waited);
    } else if (m_clientConnected) {
        if (CGameSocket* link = TakeClientLink()) {
            ClientUpdate(link);
            link->Release();
        }
        // A game the server's pace has all but stopped waits as surely as a
        // tick without its frame; a pause of the players waits for no one.
        if (Clock().Paused())
            m_heldSince = 0;
        else if (m_heldSince == 0 && m_tickedSinceReset && Clock().GameSpeed() < kStandingSpeed)
            m_heldSince = now;
        ShowLocalWait(now);
    }
}

// The server tells no client how long anyone keeps the game waiting; what a
// client knows is how long its own game has stood for the server's frames,
// which is what the player who holds everyone back costs it. That goes into
// its local player's wait, which the game view shows.
void CNetGame::NoteTickHeld(bool held) {
    if (m_hosting) return;
    const int64_t now = GetClock().Now();
    if (!held) {
        m_heldSince = 0;
        m_tickedSinceReset = 1;
    } else if (m_heldSince == 0) {
        m_heldSince = now;
    }
    ShowLocalWait(now);
}

void CNetGame::ShowLocalWait(int64_t now) {
    if (CPlayer* local = m_players.m_local)
        local->m_waitTime = m_heldSince ? static_cast<float>(GetClock().Seconds(now - m_heldSince)) : 0.0f;
}

float CNetGame::LargestWait() const {
    float wait = 0.0f;
    for (const CPlayer* p : m_players.m_players) wait = std::max(wait, p->m_waitTime);
    return wait;
}

void CNetGame::ClientUpdate(CGameSocket* link) {
    NWEClock& clock = GetClock();
    int64_t now = clock.Now();
    m_lastJoinState = link->m_joinState;
    float rate = Clock().TickRate();
    float speed = Clock().GameSpeed();
    float sendRate = std::max(link->GetSendRate(), 1.0f);
    float lead = 1.0f / std::max(rate, 1.0f) + 1.25f * link->m_averagePing +
                 0.5f * speed * rate * (m_server.DataGenerated() / sendRate);
    if (!(lead >= 0.1111f)) lead = 0.1111f;
    if (lead > 1.0f) lead = 1.0f;
    m_lagEstimate = m_tickLead = lead;

    if (link->m_joinState == 0) {
        // CONNECT travels unacknowledged: it goes again until it is answered
        // (or the link times out).
        if (now >= link->m_connectDue) {
            m_send.Reset();
            m_send.WriteU32(kNetProtocolVersion);
            WireText_Write(m_send, m_clientPassword.GetText(), kNetMaxPassword);
            link->SendMessage(NS_NOTIFYTYPE_CONNECT, m_send.GetData(),
                              static_cast<uint32_t>(m_send.GetBuffer().size()));
            link->m_connectDue = now + clock.Ticks(kConnectRetrySeconds);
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
                ResolveTeamLeaders();
                link->m_replied = 0;
                if (CPlayer* local = m_players.m_local) {
                    // The player joins under their own name and colour.
                    if (!m_wantedName.IsEmpty()) local->m_name.Assign(m_wantedName.GetText());
                    if (m_wantedColourSet)
                        for (int i = 0; i < 3; ++i) local->m_colour[i] = m_wantedColour[i];
                    m_send.Reset();
                    local->WriteInfo(m_send);
                    SendBuilt(NS_NOTIFYTYPE_PLAYER_REGISTER, &local->m_sendSlot);
                }
                link->m_pingDue = 0;
                link->m_joinState = 4;
                link->SendOn(NS_NOTIFYTYPE_CHANCHEMODECONNECTED, nullptr, 0);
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
        m_send.Reset();
        uint16_t index = link->m_pingIndex, latency = ClampU16(link->m_averagePing * 6553.5f);
        m_send.U16(index);
        m_send.U16(latency);
        m_send.WriteU32(m_frameTable->GetCurrentNumber());
        float value = Clock().FrameStep() - m_lagEstimate;
        m_send.F32(value);
        SendBuilt(NS_NOTIFYTYPE_PING);
    }
}

// ---- the lockstep frames

void CNetGame::SortByKey(std::vector<NWEMessagePtr>& list) {
    // A frame's messages run in the order the server sent them, whatever
    // order their datagrams came in: the server's link numbers its messages
    // as it sends them (the key, 23 bits, counted round from the frame's
    // first). The host's own client gets them in that order already.
    if (list.size() < 2) return;
    uint32_t base = list.front()->GetKey();
    for (const NWEMessagePtr& m : list)
        if (((m->GetKey() - base) & kMaxMessageKey) > (kMaxMessageKey >> 1)) base = m->GetKey();
    std::stable_sort(list.begin(), list.end(), [base](const NWEMessagePtr& a, const NWEMessagePtr& b) {
        return ((a->GetKey() - base) & kMaxMessageKey) < ((b->GetKey() - base) & kMaxMessageKey);
    });
}

void CNetGame::ProcessFrameQueue(NWEFrame* frame, NWEQueue* queue) {
    std::vector<NWEMessagePtr> list = frame->TakeMessages();
    SortByKey(list);
    std::vector<NWEMessagePtr> keep;
    for (NWEMessagePtr& m : list) {
        if (queue->Remove(m.get())) {
            NoteExecuted(m.get());
            NWE_Deliver(m);
        } else {
            keep.push_back(m);
        }
    }
    // Messages of the other queues stay for their step of the tick.
    frame->PutBack(keep);
}

void CNetGame::NoteExecuted(const NWEMessage* m) {
    uint16_t id = m->GetId();
    // The timing messages set each machine's own clock; the host sends its
    // own past its frame.
    if (id == NS_NOTIFYTYPE_SYNC_UPDATETIMINGINFO || id == NS_NOTIFYTYPE_UPDATETIMINGINFO) return;
    uint8_t head[4] = {static_cast<uint8_t>(m->GetFrame()), static_cast<uint8_t>(m->GetFrame() >> 8),
                       static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
    m_frameDigest = CRC32_Compute(head, 4, m_frameDigest);
    m_frameDigest = CRC32_Compute(m->GetData(), m->GetSize(), m_frameDigest);
}

void CNetGame::ExecuteFrame(CTurnOrders& orders) {
    NWEFrame* rec = m_frameTable->Current();
    if (!rec) return;
    // A save asked for is taken now, between two ticks, once no way search
    // of this machine is half done: the world as the last tick left it and
    // the orders of the tick about to run.
    if (!m_saveRequest.empty() && m_world && !m_world->SearchInProgress()) WriteRequestedSave(rec);
    m_frameDigest = 0;
    m_turnOrders = &orders;
    ProcessFrameQueue(rec, &m_queue3);
    m_turnOrders = nullptr;
    m_frameTable->Release(rec);
    m_frameExecuted = 1;
}

bool CNetGame::AskForFrame(NWEFrame* rec, ETickStep step) {
    int32_t& w = m_askForFrame;
    if (w == 0xFFFF) {
        Send(NS_NOTIFYTYPE_ASKFORFRAME, nullptr, 0);
        w = 0xFF01;
        return false;
    }
    if (w > 0xFF00) {
        ++w;
        return false;
    }
    uint16_t current = m_frameTable->PeekNumber(0);
    bool ahead = NWEFrameTable::Compare(static_cast<uint16_t>(w), current) > 0;
    w = 0xFFFF;
    if (!ahead) return false;
    // The server is ahead: this machine reports, and runs the frame with
    // what it has, so it keeps up; the server's resync brings it back.
    if (step == ETickStep::Logic) {
        // A running game's tick also says that it holds every unit and has
        // finished syncing, so a resync the server still waits on goes on.
        Send(NS_NOTIFYTYPE_SYNC_GOTALLUNITS, nullptr, 0);
        Send(NS_NOTIFYTYPE_SYNC_SYNCFINISHED, nullptr, 0);
        if (rec) {
            PrintColor(
                255, 0, 0, true,
                "GL: Severe network errer (Wrong number of messages), asking server to resync (%d, %d)",
                (int)rec->GetExpected(), (int)rec->GetReceived());
            Send(NS_NOTIFYTYPE_SYNC_REPORT, nullptr, 0);
        } else {
            Send(NS_NOTIFYTYPE_SYNC_REPORT, nullptr, 0);
            PrintColor(255, 0, 0, true, "Severe network error (No FTI), asking server to resync");
        }
        return true;
    }
    if (rec)
        PrintColor(255, 0, 0, true,
                   "Severe network errer (Wrong number of messages), asking server to resync (%d, %d), %d",
                   (int)rec->GetExpected(), (int)rec->GetReceived(), (int)current);
    else
        PrintColor(255, 0, 0, true, "Severe network errer (No FTI), asking server to resync (%d)",
                   (int)current);
    // The server is ahead: this machine reports the frame and what it had of
    // it, and runs the frame with that, so it keeps up; the server's resync
    // brings it back when the frame did hold more.
    SSyncReport report;
    report.frame = current;
    report.kind = kReportShortFrame;
    report.value = rec ? rec->GetReceived() : 0;
    m_send.Reset();
    SyncReport_Write(m_send, report);
    SendBuilt(NS_NOTIFYTYPE_SYNC_REPORT);
    m_queue1.Flush();
    return true;
}

bool CNetGame::InterfaceTickGate() {
    if (m_hosting) return true;
    NWEFrame* rec = m_frameTable->TryCurrent();
    CGameSocket* link = TakeClientLink();
    if (link && m_frameCountdown < 0.0f && !rec && m_clientConnected && link->m_joinState == 4) {
        m_frameCountdown = Clock().FrameTimeout();
        link->Release();
        return AskForFrame(nullptr, ETickStep::Interface);
    }
    if (link) link->Release();
    if (!rec) return false;
    return FrameReady(rec, ETickStep::Interface);
}

bool CNetGame::FrameReady(NWEFrame* rec, ETickStep step) {
    float timeout = Clock().FrameTimeout();
    m_frameCountdown = timeout;
    if (m_touchTime || m_touchTimeAfterSync) {
        rec->TouchTime();
        m_touchTime = m_touchTimeAfterSync = 0;
    }
    bool complete = rec->IsComplete();
    bool run = complete;
    if (!complete) {
        double waited = GetClock().Seconds(GetClock().Now() - rec->GetTime());
        if (waited > timeout) run = AskForFrame(rec, step);
    } else {
        m_askForFrame = 0xFFFF;
        // The interface frame hands over what came for the connection.
        if (step == ETickStep::Interface) m_queue1.Flush();
    }
    m_frameTable->Release(rec);
    return run;
}

bool CNetGame::LogicTickGate() {
    if (m_hosting) {
        m_queue1.Flush();
        m_queue2.Flush();
        if (m_syncState == 0) return !m_server.TooFarAhead();
        m_server.StepResync();
        return false;
    }
    const bool run = ClientTickGate();
    NoteTickHeld(!run);
    return run;
}

bool CNetGame::ClientTickGate() {
    float timeout = Clock().FrameTimeout();
    if (m_syncState != 0) {
        // A resync runs: no tick until the server says it is over. After a
        // stall of this machine the wait starts again; a client that waited
        // the whole time-out says where it is: the units it still expected
        // arrived (GOTALLUNITS), it finished (SYNCFINISHED), or, having said
        // both, it goes back to its frames.
        if (m_touchTime) m_frameCountdown = timeout;
        if (m_frameCountdown < 0.0f) {
            if (m_syncRequests != m_syncAnswers) {
                Send(NS_NOTIFYTYPE_SYNC_GOTALLUNITS, nullptr, 0);
                m_syncRequests = m_syncAnswers;
            } else if (m_syncState == 1) {
                Send(NS_NOTIFYTYPE_SYNC_SYNCFINISHED, nullptr, 0);
            } else {
                m_syncState = 0;
            }
            m_frameCountdown = timeout;
        }
        m_touchTime = 0;
        return false;
    }
    NWEFrame* rec = m_frameTable->TryCurrent();
    if (!rec) {
        if (m_frameCountdown >= 0.0f) return false;
        m_frameCountdown = timeout;
        return AskForFrame(nullptr, ETickStep::Logic);
    }
    return FrameReady(rec, ETickStep::Logic);
}

void CNetGame::FinishMarkReply() {
    if (m_awaitedFinishMark == -1) return;
    NWEFrame* frame = m_frameTable->Current();
    if (!frame) return;
    if ((int32_t)(frame->GetMark() & 0xFFFF) == m_awaitedFinishMark) {
        m_awaitedFinishMark = -1;
        m_finishReply = frame->GetMark();
        uint8_t payload[2] = {static_cast<uint8_t>(m_finishReply), static_cast<uint8_t>(m_finishReply >> 8)};
        Send(NS_NOTIFYTYPE_FRAMEFINISHED, payload, 2);
    }
    m_frameTable->Release(frame);
}

// ---- the start request

bool CNetGame::SendStartRequest() {
    m_send.Reset();
    if (!m_hostedSave.IsEmpty()) {
        m_send.WriteU32(m_hostedSaveCrc);
        WireText_Write(m_send, m_hostedSave.GetText(), SavedGame::kMaxNameLength);
    }
    return SendBuilt(NS_NOTIFYTYPE_STARTGAME);
}

bool CNetGame::ReadStartRequest(const uint8_t* data, size_t size, uint32_t* crc, CStrBuf* name) {
    *crc = 0;
    name->Clear();
    if (size == 0) return true;
    if (size < 5) return false;
    CStateArchive ar(data, size, CStateArchive::kApply);
    *crc = ar.ReadU32();
    return WireText_Read(ar, name, SavedGame::kMaxNameLength, false) && ar.GetRemaining() == 0 &&
           !name->IsEmpty();
}
