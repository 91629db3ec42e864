#include "nwe/Socket.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <thread>

#include "nwe/Datagram.h"
#include "nwe/Engine.h"
#include "nwe/Peer.h"

using ScopedLock = CSysScopedLock<CSysCriticalSection>;

namespace {
uint64_t AddressKey(const SNetAddress& a) {
    return (static_cast<uint64_t>(a.ip) << 16) | a.port;
}
// The socket whose listener this thread runs (Admit): what a peer it makes
// sends at once waits its turn as the peer's first packet.
thread_local const NWESocket* t_admitting = nullptr;
}  // namespace

NWESocket::NWESocket(NWEEngine* engine) : m_engine(engine) {
    m_lastRefill = engine->GetClock().Now();
    engine->LinkSocket(this);
}

NWESocket::~NWESocket() {
    // Peers first: each takes itself out of the lists.
    for (;;) {
        NWEPeer* p;
        {
            ScopedLock l(m_peersLock);
            if (!m_firstPeer) break;
            p = m_firstPeer;
        }
        delete p;
    }
    m_engine->UnlinkSocket(this);
    m_handle = -1;
    m_net.reset();
}

bool NWESocket::Open(const SNetAddress& bindTo) {
    int err = 0;
    CNetSocket* s = Net_OpenUdpSocket(bindTo, &err);
    if (!s) {
        m_engine->ReportSocketError("socket", err);
        return false;
    }
    return Open(s);
}

bool NWESocket::TryOpen(const SNetAddress& bindTo) {
    int err = 0;
    CNetSocket* s = Net_OpenUdpSocket(bindTo, &err);
    return s && Open(s);
}

bool NWESocket::Open(CNetSocket* socket) {
    {
        ScopedLock rl(m_receiveLock);
        ScopedLock sl(m_sendLock);
        m_net.reset(socket);
        m_handle = socket ? socket->GetHandle() : -1;
    }
    m_engine->WakeReceiver();
    return m_handle >= 0;
}

bool NWESocket::GetSocketName(SNetAddress* out) {
    int err = 0;
    if (m_net && m_net->GetName(out, &err)) return true;
    m_engine->ReportSocketError("GetSocketName", err);
    return false;
}

// --- peers ----------------------------------------------------------------------

void NWESocket::LinkPeer(NWEPeer* p) {
    ScopedLock l(m_peersLock);
    p->m_socketPrev = nullptr;
    p->m_socketNext = m_firstPeer;
    if (m_firstPeer) m_firstPeer->m_socketPrev = p;
    m_firstPeer = p;
    p->m_socketLinked = true;
    m_linked.insert(p);
    ++m_peerCount;
    m_shareDirty.store(true);
}

void NWESocket::UnlinkPeer(NWEPeer* p) {
    ScopedLock l(m_peersLock);
    if (p->m_socketLinked) {
        if (p->m_socketPrev)
            p->m_socketPrev->m_socketNext = p->m_socketNext;
        else
            m_firstPeer = p->m_socketNext;
        if (p->m_socketNext) p->m_socketNext->m_socketPrev = p->m_socketPrev;
        p->m_socketPrev = p->m_socketNext = nullptr;
        p->m_socketLinked = false;
        m_linked.erase(p);
        --m_peerCount;
    }
    Unmap(p);
    if (p->m_halfOpen)
        for (size_t i = 0; i < m_halfOpen.size(); ++i)
            if (m_halfOpen[i].peer == p) {
                ForgetHalfOpen(i);
                break;
            }
    m_shareDirty.store(true);
}

void NWESocket::Unmap(NWEPeer* p) {
    if (!p->m_addressMapped) return;
    auto it = m_byAddress.find(p->m_addressKey);
    if (it != m_byAddress.end() && it->second == p) m_byAddress.erase(it);
    p->m_addressMapped = false;
}

void NWESocket::Rehome(NWEPeer* p, const SNetAddress& oldAddr, const SNetAddress& newAddr) {
    (void)oldAddr;
    ScopedLock l(m_peersLock);
    Unmap(p);
    if (newAddr.ip == 0) return;
    NWEPeer*& slot = m_byAddress[AddressKey(newAddr)];
    if (slot && slot != p) slot->m_addressMapped = false;
    slot = p;
    p->m_addressMapped = true;
    p->m_addressKey = AddressKey(newAddr);
}

NWEPeer* NWESocket::FindPeer(const SNetAddress& from) {
    ScopedLock l(m_peersLock);
    auto it = m_byAddress.find(AddressKey(from));
    if (it != m_byAddress.end()) return it->second->m_guard.TryShared() ? it->second : nullptr;
    return m_defaultLink ? static_cast<NWEPeer*>(m_defaultLink->TakeTarget()) : nullptr;
}

void NWESocket::SetDefaultPeer(NWEPeer* p) {
    ScopedLock l(m_peersLock);
    if (m_defaultLink)
        m_defaultLink->Retarget(p);
    else
        m_defaultLink = new NWEListEntry(&m_links, p);
}

void NWESocket::SetListener(NWEMessageTypes* registry, uint32_t receiveSeed, NWEUnknownSourceFn fn,
                            void* context) {
    ScopedLock l(m_peersLock);
    m_listenRegistry = registry;
    m_listenSeed = receiveSeed;
    m_unknownFn = fn;
    m_unknownContext = context;
}

void NWESocket::SetHalfOpenLimits(int perAddress, int total, float lifeSeconds) {
    ScopedLock l(m_peersLock);
    m_halfOpenPerAddress = std::max(perAddress, 1);
    m_halfOpenTotal = std::max(total, 1);
    m_halfOpenLife = lifeSeconds;
}

size_t NWESocket::GetHalfOpenCount() {
    ScopedLock l(m_peersLock);
    return m_halfOpen.size();
}

void NWESocket::ForgetHalfOpen(size_t i) {
    auto count = m_halfOpenByIp.find(m_halfOpen[i].ip);
    if (count != m_halfOpenByIp.end() && --count->second <= 0) m_halfOpenByIp.erase(count);
    m_halfOpen[i].peer->m_halfOpen = false;
    m_halfOpen[i].peer->m_inTurn.store(false);
    EndTurnWait(m_halfOpen[i].peer);
    m_halfOpen.erase(m_halfOpen.begin() + static_cast<std::ptrdiff_t>(i));
}

NWEPeer* NWESocket::Admit(const uint8_t* data, size_t size, const SNetAddress& from) {
    NWEUnknownSourceFn fn;
    void* context;
    NWEMessageTypes* registry;
    uint32_t seed;
    {
        ScopedLock l(m_peersLock);
        fn = m_unknownFn;
        context = m_unknownContext;
        registry = m_listenRegistry;
        seed = m_listenSeed;
    }
    if (!fn) {
        m_engine->ReportLimited(NWEReportLimit::kNonhomed, "Nonhomed packet received",
                                "Nonhomed packet received");
        return nullptr;
    }
    // Nothing is made for a datagram that is not valid as it stands.
    SDatagram d;
    EDatagramError e = NWE_ReadDatagram(data, size, seed, m_engine->IsCrcRequired(),
                                        m_engine->GetSystemRegistry(), registry, &d);
    if (e != EDatagramError::None) {
        NWE_ReportRefused(m_engine, e, d, from);
        return nullptr;
    }
    t_admitting = this;
    NWEPeer* p = fn(this, from, d, context);
    t_admitting = nullptr;
    // A datagram the listener made nothing for takes no room. What the new
    // peer has to send (the rate it asks for) goes at once unless first
    // packets of peers that came before wait for the budgets: its remote's
    // receipt confirms it before the next check weighs the half-open ones.
    if (p) {
        AddHalfOpen(p);
        if (!p->m_waitTurn.load()) p->Flush();
    }
    return p;
}

void NWESocket::AddHalfOpen(NWEPeer* p) {
    const uint32_t ip = p->GetAddress().ip;
    ScopedLock l(m_peersLock);
    if (p->IsEstablished() || p->m_halfOpen || !p->m_socketLinked) {
        // Not listed: nothing serves a turn it would wait for.
        if (!p->m_halfOpen) {
            p->m_inTurn.store(false);
            EndTurnWait(p);
        }
        return;
    }
    m_halfOpen.push_back({p, ip, m_engine->GetClock().Now()});
    ++m_halfOpenByIp[ip];
    p->m_halfOpen = true;
    // Its first packet goes behind those that wait for the budgets.
    p->m_inTurn.store(p->m_firstSent.load() == 0);
    if (p->m_inTurn.load() && m_turnWaiting.load() > 0) WaitTurn(p);
}

void NWESocket::WaitTurn(NWEPeer* p) {
    if (!p->m_waitTurn.exchange(true)) m_turnWaiting.fetch_add(1);
}

void NWESocket::EndTurnWait(NWEPeer* p) {
    if (p->m_waitTurn.exchange(false)) m_turnWaiting.fetch_sub(1);
}

void NWESocket::ServeHalfOpen() {
    if (m_turnWaiting.load() == 0) return;
    std::vector<NWEPeer*> waiting;
    {
        ScopedLock l(m_peersLock);
        // The first few in turn: a budget seldom lets more go at once, and
        // the rest go at the next call.
        for (size_t i = 0; i < m_halfOpen.size() && waiting.size() < kServedAtOnce; ++i) {
            NWEPeer* p = m_halfOpen[i].peer;
            if (p->m_waitTurn.load() && p->m_guard.TryShared()) waiting.push_back(p);
        }
    }
    // Outside the peers lock, as a check updates its peers. A first packet
    // the budgets hold back again makes its peer wait (SendData), and those
    // after it keep waiting.
    bool held = false;
    for (NWEPeer* p : waiting) {
        if (!held) {
            EndTurnWait(p);
            p->Flush();
            held = p->m_waitTurn.load();
        }
        p->m_guard.ReleaseShared();
    }
}

// The limits hold at each check, not as each peer comes: until then a peer
// keeps its address, so the receipt of a remote that answers at once (the
// players behind one address who join together) reaches it and it leaves the
// list as a link, and only those that have not confirmed give way. A peer
// that gave way at once was no cheaper: it waited for the same check to be
// removed.
void NWESocket::ExpireHalfOpen(int64_t now) {
    bool over;
    {
        ScopedLock l(m_peersLock);
        over = static_cast<int>(m_halfOpen.size()) > std::min(m_halfOpenPerAddress, m_halfOpenTotal);
    }
    // What waits unread (receipts, and the answers that keep a link)
    // counts before any gives way: drains until the socket is read empty,
    // a bounded number of times under a flood that keeps coming.
    if (over && m_handle >= 0) {
        m_engine->Lock();
        for (int drain = 0; drain < kDrainsBeforeGivingWay && Receive(0) >= kDrainMost; ++drain) {
        }
        m_engine->Unlock();
    }
    ScopedLock l(m_peersLock);
    const int64_t bornBefore = now - m_engine->GetClock().Ticks(m_halfOpenLife);
    KeepHalfOpen([&](const SHalfOpen& h) { return h.since >= bornBefore; });
    // The oldest of an address over its limit give way, those asked more
    // than the grace ago that never answered (the remotes behind one
    // address that connect together keep theirs); then, while the list is
    // over its limit in all, the oldest of those too: strangers that never
    // answer go, and a remote still answering (a real client on a loaded
    // machine, slower than a flood's next 64), or not asked yet (its first
    // packet waiting for the budgets behind the strangers'), keeps its link.
    // The others give way only over kHalfOpenMost, which bounds the list
    // whatever comes (it is in the order they came): those not asked yet,
    // the newest first (the first in turn keep their turn, and those asked
    // their time to answer); then those asked and never answered, the
    // oldest first; then the answered.
    const int64_t youngFrom = now - m_engine->GetClock().Ticks(kHalfOpenGrace);
    auto asked = [](const SHalfOpen& h) { return h.peer->m_firstSent.load() != 0; };
    auto unanswered = [&](const SHalfOpen& h) { return asked(h) && !h.peer->m_answered.load(); };
    auto mayGiveWay = [&](const SHalfOpen& h) {
        return unanswered(h) && h.peer->m_firstSent.load() < youngFrom;
    };
    std::unordered_map<uint32_t, int> excess;
    for (const auto& a : m_halfOpenByIp)
        if (a.second > m_halfOpenPerAddress) excess[a.first] = a.second - m_halfOpenPerAddress;
    if (!excess.empty())
        KeepHalfOpen([&](const SHalfOpen& h) {
            auto e = excess.find(h.ip);
            if (e == excess.end() || e->second == 0 || !mayGiveWay(h)) return true;
            --e->second;
            return false;
        });
    auto beyond = [&](int limit) {
        return m_halfOpen.size() > static_cast<size_t>(limit) ? m_halfOpen.size() - static_cast<size_t>(limit)
                                                              : 0;
    };
    size_t surplus = beyond(m_halfOpenTotal);
    if (surplus > 0)
        KeepHalfOpen([&](const SHalfOpen& h) {
            if (surplus == 0 || !mayGiveWay(h)) return true;
            --surplus;
            return false;
        });
    const int most = std::max(m_halfOpenTotal, kHalfOpenMost);
    surplus = beyond(most);
    if (surplus > 0) {
        size_t waiting = 0;
        for (const SHalfOpen& h : m_halfOpen) waiting += asked(h) ? 0 : 1;
        size_t keepWaiting = waiting - std::min(waiting, surplus);
        KeepHalfOpen([&](const SHalfOpen& h) {
            if (asked(h)) return true;
            if (keepWaiting == 0) return false;
            --keepWaiting;
            return true;
        });
    }
    surplus = beyond(most);
    if (surplus > 0)
        KeepHalfOpen([&](const SHalfOpen& h) {
            if (surplus == 0 || !unanswered(h)) return true;
            --surplus;
            return false;
        });
    surplus = beyond(most);
    if (surplus > 0)
        KeepHalfOpen([&](const SHalfOpen&) {
            if (surplus == 0) return true;
            --surplus;
            return false;
        });
}

void NWESocket::KeepHalfOpen(const std::function<bool(const SHalfOpen&)>& keep) {
    // One pass that keeps the rest in order: the established leave the list
    // as links, the others `keep` lets go are timed out (no longer reached
    // by their address; the check removes them).
    size_t kept = 0;
    for (size_t i = 0; i < m_halfOpen.size(); ++i) {
        SHalfOpen h = m_halfOpen[i];
        const bool established = h.peer->IsEstablished();
        if (!established && keep(h)) {
            m_halfOpen[kept++] = h;
            continue;
        }
        auto count = m_halfOpenByIp.find(h.ip);
        if (count != m_halfOpenByIp.end() && --count->second <= 0) m_halfOpenByIp.erase(count);
        h.peer->m_halfOpen = false;
        h.peer->m_inTurn.store(false);
        EndTurnWait(h.peer);
        if (!established) {
            Unmap(h.peer);
            h.peer->SetTimedOut(true);
        }
    }
    m_halfOpen.resize(kept);
}

NWEPeer* NWESocket::FirstPeer() {
    ScopedLock l(m_peersLock);
    for (NWEPeer* p = m_firstPeer; p; p = p->m_socketNext)
        if (p->m_guard.TryShared()) return p;
    return nullptr;
}

NWEPeer* NWESocket::NextPeer(NWEPeer* cur) {
    // The caller's shared reference keeps `cur` linked (a peer closes its
    // guard before it leaves the list), so its neighbour is the next one.
    ScopedLock l(m_peersLock);
    NWEPeer* next = cur->m_socketLinked ? cur->m_socketNext : nullptr;
    cur->m_guard.ReleaseShared();
    for (; next; next = next->m_socketNext)
        if (next->m_guard.TryShared()) return next;
    return nullptr;
}

void NWESocket::ReleasePeer(NWEPeer* p) {
    if (p) p->m_guard.ReleaseShared();
}

size_t NWESocket::GetPeerCount() {
    ScopedLock l(m_peersLock);
    return m_peerCount;
}

// --- life -------------------------------------------------------------------------

void NWESocket::MarkForClosing() {
    ScopedLock l(m_optionsLock);
    m_markedForClosing = true;
}

bool NWESocket::IsMarkedForClosing() {
    ScopedLock l(m_optionsLock);
    return m_markedForClosing;
}

void NWESocket::Close() {
    m_leaving.store(true);
    m_engine->WakeReceiver();
    if (!m_guard.CloseWhileShared()) return;
    delete this;
}

void NWESocket::Destroy() {
    m_leaving.store(true);
    m_engine->WakeReceiver();
    if (!m_guard.Close()) return;
    delete this;
}

void NWESocket::RefillBudget(int64_t now) {
    m_budget = NWE_RefillBudget(m_budget, m_engine->GetClock().Seconds(now - m_lastRefill), m_rateCap,
                                static_cast<float>(kBufferWord));
    m_lastRefill = now;
}

void NWESocket::Check(bool fromTickThread) {
    int64_t now = m_engine->GetClock().Now();
    {
        ScopedLock l(m_sendLock);
        RefillBudget(now);
    }
    bool full = fromTickThread == (m_engine->GetTickThreadMode() != 0);
    if (full) ExpireHalfOpen(now);
    // Links that came, went or changed since the last check: the share of
    // the rate cap is worked out once for all of them.
    if (m_shareDirty.exchange(false)) UpdateSendParameters();
    // First packets of half-open peers that wait go before anything else
    // takes the budget, in the order their peers came.
    ServeHalfOpen();
    // Receipts that wait unread (the thread that reads this socket was held
    // up) are taken before any packet is judged lost and sent again.
    bool resendDue = false;
    for (NWEPeer* p = FirstPeer(); p; p = NextPeer(p)) {
        int64_t due = p->NextResendDue();
        resendDue = resendDue || (due != 0 && due <= now);
    }
    if (resendDue && m_handle >= 0) {
        m_engine->Lock();
        Receive(0);
        m_engine->Unlock();
    }
    std::vector<NWEPeer*> remove;
    for (NWEPeer* p = FirstPeer(); p; p = NextPeer(p)) {
        if (!p->IsTimedOut())
            p->Update(fromTickThread);
        else
            remove.push_back(p);
    }
    if (!full) return;
    for (NWEPeer* p : remove) {
        {
            ScopedLock l(m_peersLock);
            if (!m_linked.count(p)) continue;
        }
        // Outside the peers lock: closing waits for threads that use the peer,
        // and one of them may be waiting for that lock.
        ClosePeer(p);
    }
}

void NWESocket::ClosePeer(NWEPeer* p) {
    delete p;
}

// --- rates -------------------------------------------------------------------------

void NWESocket::SetRateCap(float rateCap) {
    {
        ScopedLock l(m_optionsLock);
        m_rateCap = rateCap;
    }
    {
        ScopedLock l(m_sendLock);
        m_budget = std::max(m_budget, std::min(rateCap, static_cast<float>(kBufferWord)));
    }
    UpdateSendParameters();
}

float NWESocket::GetRateCap() {
    ScopedLock l(m_optionsLock);
    return m_rateCap;
}

namespace {
uint32_t PacketSizeFor(uint32_t requested) {
    uint32_t req = std::min<uint32_t>(std::max<uint32_t>(requested, 64), 1500);
    return std::min<uint32_t>(std::min<uint32_t>(req - 32, NWESocket::kLargestPayload), kMaxPacketSize);
}

float BurstFor(size_t peers) {
    return std::round(static_cast<float>(NWESocket::kBufferWord) * 0.8f /
                      static_cast<float>(std::max<size_t>(peers, 1)));
}

// A peer's share under the level (see m_shareLevel), under its lock.
float GrantUnder(float level, float demand, float own) {
    return demand < level ? demand : std::min(level, own);
}
}  // namespace

void NWESocket::UpdateSendParameters() {
    m_shareDirty.store(false);
    float cap, factor;
    {
        ScopedLock l(m_optionsLock);
        cap = m_rateCap;
        factor = m_shareFactor;
    }
    ScopedLock pl(m_peersLock);
    std::vector<NWEPeer*> peers;
    peers.reserve(m_peerCount);
    // A peer with no remote (a local one, or one that only sends one-off
    // datagrams, as a server's answers to strangers) takes no share: it
    // keeps its own rate, and its answers do not wait behind thousands of
    // links' shares.
    for (NWEPeer* p = m_firstPeer; p; p = p->m_socketNext)
        if (p->GetState() != NWEPeer::kStateLocal && p->GetState() != NWEPeer::kStateNew) peers.push_back(p);
    if (peers.empty()) return;
    struct SShare {
        NWEPeer* peer;
        float demand, own;
    };
    std::vector<SShare> share;
    share.reserve(peers.size());
    float total = 0;
    const float burst = BurstFor(peers.size());
    for (NWEPeer* p : peers) {
        CSysScopedLock<CSysCriticalSection> l(p->m_lock);
        p->m_burst = burst;
        p->m_packetSize = PacketSizeFor(p->m_requestedPacketSize);
        if (p->m_excluded) continue;
        SShare s{p, p->m_remoteDemandPresent ? p->m_remoteDemand : p->m_ownRate, p->m_ownRate};
        total += s.demand;
        share.push_back(s);
    }
    // Under the cap every demand is granted. Above it the cap (times the
    // share factor) is handed out smallest demand first: a demand below the
    // equal share of what is left is granted whole, and once the smallest
    // left is not, every peer left gets that equal share (at most its own
    // rate). The demands sorted once make it n log n.
    float level = 1e30f;
    if (total >= cap) {
        std::vector<float> demands;
        demands.reserve(share.size());
        for (const SShare& s : share) demands.push_back(s.demand);
        std::sort(demands.begin(), demands.end());
        float remaining = cap * factor;
        for (size_t i = 0; i < demands.size(); ++i) {
            float equal = remaining / static_cast<float>(demands.size() - i);
            if (!(demands[i] < equal)) {
                level = equal;
                break;
            }
            remaining -= demands[i];
        }
    }
    m_shareLevel = level;
    for (const SShare& s : share) {
        CSysScopedLock<CSysCriticalSection> l(s.peer->m_lock);
        s.peer->m_grantedRate = GrantUnder(level, s.demand, s.own);
    }
}

void NWESocket::NoteSendParameters(NWEPeer* p) {
    // The peer's own values at once, from the share as last worked out; the
    // whole share again at the next check.
    float level, burst;
    {
        ScopedLock pl(m_peersLock);
        level = m_shareLevel;
        burst = BurstFor(m_peerCount);
    }
    {
        CSysScopedLock<CSysCriticalSection> l(p->m_lock);
        p->m_packetSize = PacketSizeFor(p->m_requestedPacketSize);
        if (p->m_state != NWEPeer::kStateLocal && p->m_state != NWEPeer::kStateNew) {
            p->m_burst = burst;
            if (!p->m_excluded)
                p->m_grantedRate = GrantUnder(
                    level, p->m_remoteDemandPresent ? p->m_remoteDemand : p->m_ownRate, p->m_ownRate);
        }
    }
    m_shareDirty.store(true);
}

// --- datagrams ----------------------------------------------------------------------

bool NWESocket::SendData(NWEPeer* peer, SPacketRecord* r, bool force, bool unsequenced,
                         const SNetAddress* address, bool* failed, bool* held) {
    NWEEngine* e = m_engine;
    if (failed) *failed = false;
    int64_t now = e->GetClock().Now();
    peer->RefillBudget(now);
    ScopedLock l(m_sendLock);
    RefillBudget(now);
    if (held) *held = false;
    if (r->length < kPacketHeaderReserve + 1) return false;
    // A half-open peer's first packet waits for those ahead of it; one the
    // budgets hold back makes those that come after it wait.
    if (t_admitting == this && peer->m_firstSent.load() == 0 && m_turnWaiting.load() > 0) {
        peer->m_inTurn.store(true);
        WaitTurn(peer);
    }
    if (peer->m_waitTurn.load()) {
        if (held) *held = true;
        return false;
    }
    float len = static_cast<float>(r->length);
    if (len > peer->m_budget || len > m_budget ||
        (!force && static_cast<float>(peer->m_packetSize) - 21.0f > m_budget)) {
        if (held) *held = true;
        if (peer->m_inTurn.load()) WaitTurn(peer);
        return false;
    }
    bool newSequence = false;
    EPacketForm form;
    if (!unsequenced) {
        if (r->sequence == 0) {
            r->sequence = peer->m_sequenceCounter;
            peer->m_sequenceCounter = NWE_NextSequence(peer->m_sequenceCounter);
            newSequence = true;
        }
        form = e->IsCrcOn() ? EPacketForm::SequencedCrc : EPacketForm::Sequenced;
    } else {
        form = !e->IsCrcOn()      ? EPacketForm::Bare
               : peer->m_sendSeed ? EPacketForm::UnsequencedCrc
                                  : EPacketForm::Unsafe;
    }
    bool receipt = !unsequenced && r->receiptWanted;
    size_t start = NWE_WritePacketHeader(r->buffer, r->length, form, r->count, r->sequence, receipt, r->tries,
                                         peer->m_sendSeed);
    size_t size = r->length - start;
    const SNetAddress& to = address ? *address : peer->m_address;
    int err = 0;
    ENetIo io = m_net ? m_net->Send(r->buffer + start, size, to, &err) : ENetIo::Error;
    if (io != ENetIo::Ok) {
        if (newSequence) {
            peer->m_sequenceCounter = r->sequence;
            r->sequence = 0;
        }
        if (io == ENetIo::WouldBlock) {
            if (held) *held = true;
            if (peer->m_inTurn.load()) WaitTurn(peer);
            peer->m_budget = -static_cast<float>(size + 8);
            m_budget = -static_cast<float>(size + 8);
        } else if (io == ENetIo::Error) {
            e->ReportSocketError("SendData", err);
            if (failed) *failed = true;
        }
        return false;
    }
    r->lastSent = now;
    if (peer->m_firstSent.load() == 0) peer->m_firstSent.store(std::max<int64_t>(now, 1));
    peer->m_inTurn.store(false);
    float counted = static_cast<float>(size + 8);
    peer->m_budget -= counted;
    m_budget -= counted;
    peer->m_keepAliveDue = now + e->GetClock().Ticks(peer->m_keepAliveInterval);
    ++peer->m_packetsOut;
    peer->m_bytesOut += static_cast<float>(size);
    e->CountOut(size);
    m_packetsOut.fetch_add(1);
    m_bytesOut += counted;
    return true;
}

int NWESocket::Receive(int error) {
    if (error != 0) return 0;
    ScopedLock rl(m_receiveLock);
    if (!m_net) return 0;
    std::vector<NWEPeer*>& touched = m_touched;
    touched.clear();
    SNetDatagramIn batch[kReceiveBatch];
    for (int i = 0; i < kReceiveBatch; ++i) {
        batch[i].buf = m_receiveBuffers + static_cast<size_t>(i) * kPacketBufferSize;
        batch[i].cap = kPacketBufferSize;
    }
    int read = 0;
    for (;;) {
        int n = 0, err = 0;
        ENetIo io = m_net->ReceiveBatch(batch, kReceiveBatch, &n, &err);
        if (io == ENetIo::WouldBlock) break;
        if (io == ENetIo::Refused)
            continue;  // an ICMP error about one remote: the socket stays open for the rest
        if (io == ENetIo::Error) {
            m_engine->ReportSocketError("FD_READ", err);
            break;
        }
        for (int i = 0; i < n; ++i) {
            SNetDatagramIn& d = batch[i];
            ++read;
            m_engine->CountIn(d.got);
            m_packetsIn.fetch_add(1);
            m_bytesIn += static_cast<float>(d.got + 8);
            if (d.truncated) {
                m_engine->CountRejected();
                continue;
            }
            NWEPeer* p = FindPeer(d.from);
            const bool admitted = !p;
            if (!p) p = Admit(d.buf, d.got, d.from);
            if (!p) continue;
            p->ReceivePacket(d.buf, d.got, d.from, admitted);
            // Each peer once (its mark, under the receive lock), however many
            // peers the drain reaches.
            if (!p->m_touched) {
                p->m_touched = true;
                touched.push_back(p);
            } else {
                p->m_guard.ReleaseShared();
            }
        }
        // A short batch read everything there was. A drain ends after a
        // bounded number of datagrams even when more keep coming, so the
        // caller's other work (time-outs, removing the peers that went) is
        // never starved by a flood; the rest is read at the next call.
        if (n < kReceiveBatch || read >= kDrainMost) break;
    }
    // Receipts and loss hints leave as soon as the waiting datagrams are
    // read, after the first packets of half-open peers that wait their turn
    // (a newcomer's receipt among them goes in its turn).
    ServeHalfOpen();
    for (NWEPeer* p : touched) {
        p->m_touched = false;
        p->FlushReplies();
        p->m_guard.ReleaseShared();
    }
    return read;
}
