// The network game's per-frame service and the lockstep frame loop: the
// client's join and pings, the host's game-speed control, the decision
// whether a logic tick runs, the frame's messages, and the closing of a
// frame.
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <algorithm>
#include <cmath>

#include "core/CRC32.h"
#include "netgame/NetGame.h"
#include "netgame/lobby/MasterClient.h"
#include "netgame/lobby/ServerBrowser.h"
#include "netgame/session/NetSession.h"
#include "nwe/Socket.h"
#include "world/WireText.h"
#include "world/World.h"

namespace {
// Longer than this without the network served (seconds) is a stall of this
// machine, not a silence of the server.
constexpr double kStallSeconds = 1.0;
}  // namespace

// ---- the per-frame service

void CSession::Update(int idleOnly) {
    {
        const int64_t now = m_net.GetClock().Now();
        if (!m_hosting && m_lastServiced != 0 &&
            m_net.GetClock().Seconds(now - m_lastServiced) > kStallSeconds)
            m_touchTime = 1;
        m_lastServiced = now;
    }
    // A client whose link went (lost, refused or the server quit) is back in
    // a local game before anything else runs.
    if (!m_hosting && m_clientConnected) {
        CGameSocket* link = TakeClientLink();
        if (!link || link->IsTimedOut()) {
            m_net.Client().Leave(link);
            return;
        }
        link->Release();
    }
    m_net.Server().KeepAnnouncement(m_serverInfo.m_name.GetText(), m_hosting != 0);
    if (!m_net.GetTickThreadEnabled() || m_polling) m_net.Poll(0);
    m_net.Tick(false);
    if (idleOnly) return;
    DropStaleEntries();
    if (m_master) m_master->Update();
    if (m_browser) m_browser->Update();
    if (!m_hosting) SendDummyTraffic();

    // Statistics once a second.
    int64_t now = m_net.GetClock().Now();
    double elapsed = m_net.GetClock().Seconds(now - m_statsTime);
    if (elapsed >= 1.0) {
        uint32_t counters[4] = {m_net.GetPacketsIn(), m_net.GetPacketsOut(), m_net.GetDataIn(),
                                m_net.GetDataOut()};
        for (int i = 0; i < 4; ++i) {
            m_rates[i] = static_cast<float>((counters[i] - m_statsCounters[i]) / elapsed);
            m_statsCounters[i] = counters[i];
        }
        m_statsTime = now;
    }

    // This machine's own pace; a host weighs its clients' against it.
    m_net.Server().MeasureOwnPace();
    const float waited =
        m_waitStamp != 0 ? static_cast<float>(m_net.GetClock().Seconds(now - m_waitStamp)) : 0.0f;
    m_waitStamp = now;
    if (m_hosting) {
        m_net.Server().ServeFrame(now, waited);
    } else if (m_clientConnected) {
        CGameSocket* link = TakeClientLink();
        m_net.Client().ServeFrame(link, now);
        if (link) link->Release();
    }
}

// ---- the lockstep frames

void CSession::SortByKey(std::vector<NWEMessagePtr>& list) {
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

void CSession::ProcessFrameQueue(NWEFrame* frame, NWEQueue* queue) {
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

void CSession::NoteExecuted(const NWEMessage* m) {
    uint16_t id = m->GetId();
    // The timing messages set each machine's own clock; the host sends its
    // own past its frame.
    if (id == NS_NOTIFYTYPE_SYNC_UPDATETIMINGINFO || id == NS_NOTIFYTYPE_UPDATETIMINGINFO) return;
    uint8_t head[4] = {static_cast<uint8_t>(m->GetFrame()), static_cast<uint8_t>(m->GetFrame() >> 8),
                       static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
    m_frameDigest = CRC32_Compute(head, 4, m_frameDigest);
    m_frameDigest = CRC32_Compute(m->GetData(), m->GetSize(), m_frameDigest);
}

void CSession::ExecuteFrame(CTurnOrders& orders) {
    NWEFrame* rec = m_frameTable->Current();
    if (!rec) return;
    m_frameDigest = 0;
    m_turnOrders = &orders;
    // The frame counts as run from its first message on: what a handler
    // sends meanwhile (a map's load runs its scripts, which may change a
    // computer player's cheat) goes into the next frame. In this one it would
    // reach the clients, which run it, while the host's own client got it
    // after the frame's messages were taken, and the frame's close dropped it.
    m_frameExecuted = 1;
    ProcessFrameQueue(rec, &m_queue3);
    m_turnOrders = nullptr;
    m_frameTable->Release(rec);
}

bool CSession::PeekTurnOrders(CTurnOrders& next) {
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

bool CSession::InterfaceTickGate() {
    if (m_hosting) return true;
    return m_net.Client().InterfaceTickGate();
}

bool CSession::LogicTickGate() {
    if (m_hosting) {
        m_queue1.Flush();
        m_queue2.Flush();
        if (m_syncState == 0) return !m_net.Server().TooFarAhead();
        m_net.Server().StepResync();
        return false;
    }
    return m_net.Client().LogicTickGate();
}

void CSession::AddTurnOrder(uint16_t type, const void* data, size_t length) {
    if (m_turnOrders) m_turnOrders->Add(type, data, length);
}

uint16_t CSession::CurrentFrame() const {
    return m_frameTable ? m_frameTable->GetCurrentNumber() : 0;
}

uint16_t CSession::LastKnownFrame(bool announced) const {
    if (!m_frameTable) return 0;
    uint16_t last = 0;
    uint16_t n = m_frameTable->GetCurrentNumber();
    for (int k = 1; k <= kFramesKnown; ++k) {
        n = NWEFrameTable::NextFrameNumber(n);
        NWEFrame* f = m_frameTable->Lookup(n);
        if (!f) continue;
        // A client's frame whose count the server announced (its messages
        // may still be on their way).
        bool holds =
            announced && !m_hosting && f->GetExpected() != static_cast<int16_t>(NWEFrame::kNotAnnounced);
        if (!holds) {
            std::vector<NWEMessagePtr> list = f->TakeMessages();
            f->PutBack(list);
            for (const NWEMessagePtr& m : list) holds = holds || CWorld::IsWorldOrder(m->GetId());
        }
        if (holds) last = n;
        m_frameTable->Release(f);
    }
    return last;
}

bool CSession::RequestsDelivered() {
    if (m_hosting) return true;
    CGameSocket* link = TakeClientLink();
    if (!link) return true;
    const bool delivered = link->GetUnackedCount() == 0 && link->GetPendingBytes() == 0;
    link->Release();
    return delivered;
}

void CSession::DropFromQueues(NWEFrame* frame) {
    std::vector<NWEMessagePtr> left = frame->TakeMessages();
    for (NWEMessagePtr& m : left)
        for (NWEQueue* q : {&m_queue1, &m_queue2, &m_queue3, &m_syncQueue}) q->Remove(m.get());
}
