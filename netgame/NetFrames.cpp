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
// Longer than this without the network served (seconds) is a stall of this
// machine, not a silence of the server.
constexpr double kStallSeconds = 1.0;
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
            m_client.Leave(link);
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
        CGameSocket* link = TakeClientLink();
        m_client.ServeFrame(link, now);
        if (link) link->Release();
    }
}

float CNetGame::LargestWait() const {
    float wait = 0.0f;
    for (int32_t id : m_players.Ids()) wait = std::max(wait, m_lobby.WaitTime(id));
    return wait;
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
    m_frameDigest = 0;
    m_turnOrders = &orders;
    ProcessFrameQueue(rec, &m_queue3);
    m_turnOrders = nullptr;
    m_frameTable->Release(rec);
    m_frameExecuted = 1;
}

bool CNetGame::PeekTurnOrders(CTurnOrders& next) {
    NWEFrame* rec = m_frameTable->Current();
    if (!rec) return false;
    std::vector<NWEMessagePtr> list = rec->TakeMessages();
    rec->PutBack(list);
    SortByKey(list);
    for (const NWEMessagePtr& m : list)
        if (CWorld::IsWorldOrder(m->GetId())) next.Add(m->GetId(), m->GetData(), m->GetSize());
    m_frameTable->Release(rec);
    return true;
}

bool CNetGame::InterfaceTickGate() {
    if (m_hosting) return true;
    return m_client.InterfaceTickGate();
}

bool CNetGame::LogicTickGate() {
    if (m_hosting) {
        m_queue1.Flush();
        m_queue2.Flush();
        if (m_syncState == 0) return !m_server.TooFarAhead();
        m_server.StepResync();
        return false;
    }
    return m_client.LogicTickGate();
}
