/*
 * Keeps one record per frame number of the lockstep loop and moves the current frame through the
 * numbers 1..8191. Each record is held shared through its guard while in use, and its fields are
 * read and written under its own lock. The table's current-frame lock, taken before its table
 * lock, makes Process, SetCurrent and Reset change the current frame one at a time. SetCurrent and
 * Reset first collect the messages of the records they clear, then take them out of their types'
 * delivery queues once those locks are released. On an announcing table, Process sends each closed
 * frame's count to the frame-synchronised peers.
 */
#include "nwe/FrameTable.h"

#include <algorithm>
#include <thread>

#include "nwe/Engine.h"
#include "nwe/MessageTypes.h"
#include "nwe/Peer.h"

int64_t NWEFrame::GetTime() {
    CSysScopedLock<CSysCriticalSection> l(m_lock);
    return m_time;
}
int16_t NWEFrame::GetExpected() {
    CSysScopedLock<CSysCriticalSection> l(m_lock);
    return static_cast<int16_t>(m_expected);
}
int16_t NWEFrame::GetReceived() {
    CSysScopedLock<CSysCriticalSection> l(m_lock);
    return static_cast<int16_t>(m_received);
}
uint32_t NWEFrame::GetValue() {
    CSysScopedLock<CSysCriticalSection> l(m_lock);
    return m_value;
}
void NWEFrame::SetValue(uint32_t v) {
    CSysScopedLock<CSysCriticalSection> l(m_lock);
    m_touched.store(true, std::memory_order_relaxed);
    m_value = v;
}
uint16_t NWEFrame::GetPeekId() {
    CSysScopedLock<CSysCriticalSection> l(m_lock);
    return m_peekId;
}
void NWEFrame::SetPeekId(uint16_t id) {
    CSysScopedLock<CSysCriticalSection> l(m_lock);
    m_touched.store(true, std::memory_order_relaxed);
    m_peekId = id;
}
bool NWEFrame::IsComplete() {
    CSysScopedLock<CSysCriticalSection> l(m_lock);
    return m_present && m_expected == m_received;
}
// The stamp only moves forward: a clock reading earlier than the stored time leaves it as it is.
void NWEFrame::IsDue() {
    int64_t now = m_table->GetEngine()->GetClock().Now();
    CSysScopedLock<CSysCriticalSection> l(m_lock);
    m_touched.store(true, std::memory_order_relaxed);
    if (now > m_time) m_time = now;
}
// On the announcing side the count of sent messages is kept in m_expected. For example, a record
// that Init(false) left at 65535 goes to 0 and then to 1 on its first call, so the first message
// counts as one.
void NWEFrame::IncReceived(uint32_t bytes) {
    CSysScopedLock<CSysCriticalSection> l(m_lock);
    m_touched.store(true, std::memory_order_relaxed);
    if (m_expected == kNotAnnounced) m_expected = 0;
    ++m_expected;
    m_bytes += bytes;
}
uint32_t NWEFrame::GetBytes() {
    CSysScopedLock<CSysCriticalSection> l(m_lock);
    return m_bytes;
}
void NWEFrame::SetExpected(uint16_t n) {
    CSysScopedLock<CSysCriticalSection> l(m_lock);
    m_touched.store(true, std::memory_order_relaxed);
    m_expected = n;
}

// Before the announcement (m_expected is 65535) any number of messages is filed. Once it says 3, a
// fourth message is refused with false, and m_received stays at 3.
bool NWEFrame::File(const NWEMessagePtr& m, uint32_t flags) {
    int64_t now = m_table->GetEngine()->GetClock().Now();
    CSysScopedLock<CSysCriticalSection> l(m_lock);
    m_touched.store(true, std::memory_order_relaxed);
    if (now > m_time) m_time = now;
    // More messages than the server announced is a protocol error, not a frame
    // that can never complete.
    if (m_expected != kNotAnnounced && m_received >= m_expected) return false;
    ++m_received;
    m_messages.push_back(m);
    m->m_filed = true;
    m_value |= flags;
    return true;
}

std::vector<NWEMessagePtr> NWEFrame::TakeMessages() {
    CSysScopedLock<CSysCriticalSection> l(m_lock);
    std::vector<NWEMessagePtr> out;
    out.swap(m_messages);
    return out;
}

// The messages go back in front, so that taking them again gives them before any filed since, in
// their first arrival order.
void NWEFrame::PutBack(const std::vector<NWEMessagePtr>& ms) {
    if (ms.empty()) return;
    CSysScopedLock<CSysCriticalSection> l(m_lock);
    m_touched.store(true, std::memory_order_relaxed);
    m_messages.insert(m_messages.begin(), ms.begin(), ms.end());
}

// An announcing record starts its count at 0 because it counts its own sends. A receiving record
// waits for the announcement. The time stamp is only raised, never reset.
void NWEFrame::Init(bool announcing) {
    int64_t now = m_table->GetEngine()->GetClock().Now();
    CSysScopedLock<CSysCriticalSection> l(m_lock);
    m_touched.store(true, std::memory_order_relaxed);
    m_received = 0;
    m_bytes = 0;
    m_value = 0;
    m_expected = announcing ? 0 : kNotAnnounced;
    m_peekId = 65535;
    if (now > m_time) m_time = now;
    m_present = true;
}

void NWEFrame::Clear() {
    CSysScopedLock<CSysCriticalSection> l(m_lock);
    m_touched.store(false, std::memory_order_relaxed);
    m_present = false;
    m_time = 0;
    m_received = 0;
    m_bytes = 0;
    m_expected = kNotAnnounced;
    m_value = 0;
    m_messages.clear();
}

bool NWEFrame::IsCleared() {
    CSysScopedLock<CSysCriticalSection> l(m_lock);
    return !m_present && m_time == 0 && m_received == 0 && m_bytes == 0 && m_expected == kNotAnnounced &&
           m_value == 0 && m_messages.empty();
}

// Record 0 exists so that indexes match frame numbers, but TakeShared never hands it out.
NWEFrameTable::NWEFrameTable(NWEEngine* engine) : m_frames(kFrames), m_engine(engine) {
    for (int i = 0; i < kFrames; ++i) {
        m_frames[i].m_number = static_cast<uint16_t>(i);
        m_frames[i].m_table = this;
    }
    if (m_engine) m_engine->LinkFrameTable(this);
}

// Closing the guards makes a TakeShared that is spinning on a record return null instead of
// waiting for ever.
NWEFrameTable::~NWEFrameTable() {
    if (m_engine) m_engine->UnlinkFrameTable(this);
    for (auto& f : m_frames) f.m_guard.Close();
}

// Takes frame n shared, waiting while it is held exclusively; tells whether
// it is present.
NWEFrame* NWEFrameTable::TakeShared(uint16_t n, bool* present) {
    // Waiting is a spin with a yield, not a block. A guard that closes meanwhile ends the wait
    // with null.
    if (n == 0 || n >= kFrames) return nullptr;
    NWEFrame& f = m_frames[n];
    while (!f.m_guard.TryShared()) {
        if (f.m_guard.IsClosing()) return nullptr;
        std::this_thread::yield();
    }
    CSysScopedLock<CSysCriticalSection> l(f.m_lock);
    *present = f.m_present;
    return &f;
}

// The record is initialised after it is taken shared, so the caller always gets a present record
// or null.
NWEFrame* NWEFrameTable::GetShared(uint16_t n) {
    bool present = false;
    NWEFrame* f = TakeShared(n, &present);
    if (f && !present) f->Init(IsAnnouncing());
    return f;
}

// The shared hold is given back on an absent record, so a null result leaves the caller holding
// nothing.
NWEFrame* NWEFrameTable::Lookup(uint16_t n) {
    bool present = false;
    NWEFrame* f = TakeShared(n, &present);
    if (f && !present) {
        f->m_guard.ReleaseShared();
        return nullptr;
    }
    return f;
}

// The numbers form a cycle of 8191 steps, because 0 is skipped. From 8190, Advance(3) gives 8191,
// 1, 2.
uint16_t NWEFrameTable::Advance(int k) const {
    uint16_t n = GetCurrentNumber();
    for (int i = 0; i < k % kLastFrameNumber; ++i) n = NextFrameNumber(n);
    return n;
}

void NWEFrameTable::Unqueue(const std::vector<NWEMessagePtr>& messages) {
    for (const NWEMessagePtr& m : messages)
        if (m->m_type && m->m_type->m_queue) m->m_type->m_queue->Remove(m.get());
}

// The current number is stored on every call. The clearing pass runs only on the first call after
// a Reset, because exchange returns the earlier value.
void NWEFrameTable::SetCurrent(uint16_t n) {
    if (n == 0 || n >= kFrames) return;
    std::vector<NWEMessagePtr> dropped;
    {
        CSysScopedLock<CSysCriticalSection> c(m_currentLock);
        CSysScopedLock<CSysCriticalSection> t(m_tableLock);
        m_current.store(n);
        if (m_placed.exchange(true)) return;
        // Cleared under each record's own lock, not taken exclusive: the
        // caller may hold the record of the frame it stood at (a client's
        // join answer is handled while its interface frame holds frame 1).
        for (auto& f : m_frames) {
            // Passed over are record 0, records unchanged since their Clear, records at or ahead
            // of n, and records already cleared. Behind is judged by Compare's circular order.
            if (f.m_number == 0 || !f.MayHold() || Compare(f.m_number, n) >= 0 || f.IsCleared()) continue;
            std::vector<NWEMessagePtr> left = f.TakeMessages();
            dropped.insert(dropped.end(), left.begin(), left.end());
            f.Clear();
        }
    }
    Unqueue(dropped);
}

void NWEFrameTable::Reset() {
    std::vector<NWEMessagePtr> dropped;
    {
        CSysScopedLock<CSysCriticalSection> c(m_currentLock);
        CSysScopedLock<CSysCriticalSection> t(m_tableLock);
        m_current.store(1);
        m_placed.store(false);
        // A record as Clear leaves it is passed over, not taken: a game's
        // reset cleared all 8,192 one by one, which cost more than the join
        // that followed it. A record nothing changed since its Clear is
        // passed over without its lock: looking at each under its lock was
        // still most of a reset.
        for (auto& f : m_frames) {
            // When the guard cannot be taken exclusively, the record is left as it is.
            if (!f.MayHold() || f.IsCleared() || !f.m_guard.Exclusive()) continue;
            std::vector<NWEMessagePtr> left = f.TakeMessages();
            dropped.insert(dropped.end(), left.begin(), left.end());
            f.Clear();
            f.m_guard.ReleaseExclusive();
        }
    }
    Unqueue(dropped);
}

// Masking with 8191 gives the distance modulo 8192. For a=1 and b=8190, d is 3, so a is ahead. At
// exactly 4096 apart the result is -1 in both directions.
int NWEFrameTable::Compare(uint16_t a, uint16_t b) {
    int d = (static_cast<int>(a) - static_cast<int>(b)) & (kFrames - 1);
    if (d == 0) return 0;
    return d < 4096 ? 1 : -1;
}

// The C++ % can give a negative result, so it is moved up into 0..8190. With current 8190 and n=2,
// d=-8188 becomes 3.
int NWEFrameTable::Ahead(uint16_t n) const {
    int d = (static_cast<int>(n) - static_cast<int>(GetCurrentNumber())) % kLastFrameNumber;
    return d < 0 ? d + kLastFrameNumber : d;
}

// The current-frame lock is held throughout, so that SetCurrent and Reset cannot move the current
// frame between reading it and advancing it.
void NWEFrameTable::Process() {
    CSysScopedLock<CSysCriticalSection> c(m_currentLock);
    uint16_t number = GetCurrentNumber();
    NWEFrame* f = GetShared(number);
    if (!f) return;
    if (IsAnnouncing()) {
        uint16_t count = static_cast<uint16_t>(f->GetExpected());
        uint8_t payload[4];
        // The payload holds the frame number and then the count, each low byte first. The count is
        // the number of sends counted by IncReceived.
        payload[0] = static_cast<uint8_t>(number);
        payload[1] = static_cast<uint8_t>(number >> 8);
        payload[2] = static_cast<uint8_t>(count);
        payload[3] = static_cast<uint8_t>(count >> 8);
        for (NWEListEntry* e = m_peers.FirstShared(); e; e = m_peers.NextShared(e)) {
            // Sent at once: every client's next tick waits for this count.
            if (NWEPeer* p = NWEEngine::GetPeer(e)) {
                if (p->GetFrameSync())
                    p->SendMessage(NS_NOTIFYTYPE_FRAME_INFO, payload, 4, nullptr, 65535, 0);
                p->Release();
            }
        }
    }
    f->Clear();
    f->m_guard.ReleaseShared();
    m_current.store(NextFrameNumber(number));
}

// A peer is listed only once. An entry found for it is released and nothing more is done.
void NWEFrameTable::AddPeer(NWEPeer* p) {
    if (NWEListEntry* e = m_peers.FindShared(p)) {
        e->m_guard.ReleaseShared();
        return;
    }
    new NWEListEntry(&m_peers, p);
}

void NWEFrameTable::RemovePeer(NWEPeer* p) {
    // Entries of peers that are gone name nothing: they go too.
    std::vector<NWEListEntry*> gone;
    for (NWEListEntry* e = m_peers.FirstShared(); e; e = m_peers.NextShared(e))
        if (e->Names(p) || e->Names(nullptr)) gone.push_back(e);
    for (NWEListEntry* e : gone) e->Destroy();
}
