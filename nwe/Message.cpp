/*
 * Implements message records, a per-thread cache that reuses their memory, the shared record that
 * counts a group's members, and the priority queues that received messages wait in. A sent message
 * joins a group through an SGroupCache, which gives it a hold on the group's SGroupCore and a
 * sequence number. NWE_MarkPacked advances the group's oldest unpacked number, which lets messages
 * set to follow the group (NWE_MustWait) go. NWE_LeaveGroup then counts the message as delivered
 * or failed and drops its hold. Each hold is one unit in the high half of SGroupCore::counts, and
 * whichever release takes the last unit deletes the record, so a group, its messages and the
 * peers' caches may go in any order. Received messages are made by NWE_NewMessage, wait in an
 * NWEQueue, and reach their handler through NWE_Deliver at most once.
 */
#include "nwe/Message.h"

#include <algorithm>
#include <cstring>

#include "nwe/MessageTypes.h"

NWEMessage::~NWEMessage() {
    // HoldFor counted a received message among its peer's held messages; this takes it back out.
    if (m_peerWord) m_peerWord->held.fetch_sub(1);
    // The type is released only when m_typeShared says this message holds it.
    if (m_type && m_typeShared) m_type->m_guard.ReleaseShared();
    // A message goes having left its group; what it still holds is let go.
    if (m_groupCore) NWE_ReleaseCore(m_groupCore, SGroupCore::kMember);
    // The after hold is a single kHolder; NWE_MustWait and NWE_LeaveGroup null the pointer when
    // they drop it.
    if (m_afterCore) NWE_ReleaseCore(m_afterCore, SGroupCore::kHolder);
}

NWEList* NWEMessage::GetGroup() {
    if (!m_groupCore) return nullptr;
    // The list's destructor and Detach null group under this same lock, so this reads either the
    // live group or null.
    std::lock_guard<NWESpinLock> l(m_groupCore->lock);
    return m_groupCore->group;
}

uint8_t* NWEMessage::ResizePayload(uint32_t size) {
    // Contents are not kept across a resize. Example: 300 bytes takes a heap block; a later 100
    // frees it and points back at the inline buffer.
    if (size > kInlinePayload) {
        m_heap.reset(new uint8_t[size]);
        m_data = m_heap.get();
    } else {
        m_heap.reset();
        m_data = m_inline;
    }
    m_size = size;
    return m_data;
}

void NWEMessage::SetPayload(const void* data, uint32_t size) {
    uint8_t* p = ResizePayload(size);
    // With size 0, data is never read, so a null pointer is accepted then.
    if (size) std::memcpy(p, data, size);
}

namespace {

// Under the address sanitizer records go straight back to the heap, so that
// a message used after it was freed is caught.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NWE_NO_MESSAGE_CACHE 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define NWE_NO_MESSAGE_CACHE 1
#endif
#ifdef NWE_NO_MESSAGE_CACHE
constexpr bool kCacheMessages = false;
#else
constexpr bool kCacheMessages = true;
#endif

// The cache of freed message records of one thread, one list per record size
// (received messages come with their shared count, sent ones without).
// Records freed after it is gone (by objects that outlive the thread) go back
// to the heap.
thread_local bool t_messageCacheGone = false;
struct SMessageCache {
    // At most this many free records are kept per size; deallocate sends the rest back to the
    // heap.
    static constexpr size_t kKeep = 4096;
    struct SClass {
        size_t size = 0;
        std::vector<void*> free;
    };
    // Two sizes: allocate_shared's combined block, and a bare sent record.
    SClass classes[2];
    ~SMessageCache() {
        for (SClass& c : classes)
            for (void* p : c.free) ::operator delete(p);
        // Set after freeing, so allocator calls made during later thread-local destruction go to
        // the heap instead of the destroyed cache.
        t_messageCacheGone = true;
    }
    SClass* For(size_t bytes) {
        for (SClass& c : classes) {
            // A class takes the first size asked of it, and a third distinct size gets null and
            // bypasses the cache. Example: a 300-byte call claims classes[0], a 280-byte call
            // claims classes[1], and a 512-byte call returns null.
            if (c.size == 0) c.size = bytes;
            if (c.size == bytes) return &c;
        }
        return nullptr;
    }
};
thread_local SMessageCache t_messageCache;

template <typename T>
struct SMessageAllocator {
    using value_type = T;
    SMessageAllocator() = default;
    // allocate_shared uses this converting constructor to rebind the allocator to its
    // control-block type, so n * sizeof(T) is the size of that combined block.
    template <typename U>
    SMessageAllocator(const SMessageAllocator<U>&) {}
    T* allocate(size_t n) {
        size_t bytes = n * sizeof(T);
        // A cached record may have been freed here after another thread's allocation; all of them
        // come from ::operator new, so any can be reused.
        if (kCacheMessages && !t_messageCacheGone) {
            SMessageCache::SClass* c = t_messageCache.For(bytes);
            if (c && !c->free.empty()) {
                void* p = c->free.back();
                c->free.pop_back();
                return static_cast<T*>(p);
            }
        }
        return static_cast<T*>(::operator new(bytes));
    }
    void deallocate(T* p, size_t n) {
        if (kCacheMessages && !t_messageCacheGone) {
            SMessageCache::SClass* c = t_messageCache.For(n * sizeof(T));
            // When the cache is full or the size has no class, the record goes back to the heap.
            if (c && c->free.size() < SMessageCache::kKeep) {
                c->free.push_back(p);
                return;
            }
        }
        ::operator delete(p);
    }
    // Every instance uses the same thread-local cache and the heap, so any instance may free what
    // another allocated.
    template <typename U>
    bool operator==(const SMessageAllocator<U>&) const {
        return true;
    }
    template <typename U>
    bool operator!=(const SMessageAllocator<U>&) const {
        return false;
    }
};

}  // namespace

NWEMessagePtr NWE_NewMessage() {
    // The message and its shared count form one cache record, and the last shared_ptr returns it
    // through the same allocator.
    return std::allocate_shared<NWEMessage>(SMessageAllocator<NWEMessage>());
}

NWEMessage* NWE_NewSentMessage() {
    SMessageAllocator<NWEMessage> a;
    // This is placement new into a cached record, so it must be freed with NWE_FreeSentMessage,
    // not delete, to return it to the class it came from.
    return new (a.allocate(1)) NWEMessage;
}

void NWE_FreeSentMessage(NWEMessage* m) {
    if (!m) return;
    // The record is destroyed first, which drops its group holds and payload, and then the raw
    // memory is returned.
    m->~NWEMessage();
    SMessageAllocator<NWEMessage>().deallocate(m, 1);
}

void NWE_ReleaseCore(SGroupCore* core, uint64_t amount) {
    // The holder half before the subtraction equals the holders being given up only when none
    // remain. Example: counts hold 2 holders and 1 member; a member release (kMember) leaves 1
    // holder, then the group's kHolder release sees 1 == 1 and deletes.
    if ((core->counts.fetch_sub(amount) >> 32) == (amount >> 32)) delete core;
}

SGroupCache::~SGroupCache() {
    // This gives up the hold the cache took for itself in Hold.
    if (core) NWE_ReleaseCore(core, SGroupCore::kHolder);
}

SGroupCore* SGroupCache::Hold(NWEList* group, uint64_t amount) {
    // The cache's own hold keeps the record alive; a group reused with
    // WaitEmpty, or another group, is looked up again.
    if (core && id == group->GetId() && generation == group->GetGeneration()) {
        core->counts.fetch_add(amount);
        return core;
    }
    if (core) NWE_ReleaseCore(core, SGroupCore::kHolder);
    id = group->GetId();
    generation = group->GetGeneration();
    // One extra kHolder is taken for the cache itself, on top of what the caller asked for.
    core = group->HoldCore(amount + SGroupCore::kHolder);
    return core;
}

void NWE_JoinGroup(NWEMessage* m, NWEList* group, SGroupCache* cache) {
    // kMember is one holder plus one member, and both are given back when the message leaves.
    SGroupCore* core = cache->Hold(group, SGroupCore::kMember);
    {
        std::lock_guard<NWESpinLock> l(core->lock);
        // Sequence numbers start at 1. The new zero lands at index joined - firstUnpacked, so
        // packed always covers firstUnpacked through joined.
        m->m_groupSeq = ++core->joined;
        core->packed.push_back(0);
    }
    m->m_groupCore = core;
    m->m_groupPacked = false;
}

void NWE_SetAfter(NWEMessage* m, NWEList* after, SGroupCache* cache) {
    SGroupCore* core = cache->Hold(after, SGroupCore::kHolder);
    {
        std::lock_guard<NWESpinLock> l(core->lock);
        // This is the number the next member will get, so the message waits for every member
        // already joined. Example: joined 3 and firstUnpacked 2 give m_afterSeq 4, so it waits
        // until members 2 and 3 are packed.
        m->m_afterSeq = core->joined + 1;
    }
    m->m_afterCore = core;
}

bool NWE_MustWait(NWEMessage* m) {
    SGroupCore* core = m->m_afterCore;
    if (!core) return false;
    {
        std::lock_guard<NWESpinLock> l(core->lock);
        // Waiting ends when the group is gone, when every joined member is packed, or when the
        // oldest unpacked member is at or after m_afterSeq.
        if (core->group && !core->packed.empty() && core->firstUnpacked < m->m_afterSeq) return true;
    }
    // Nothing it waits for can come back.
    m->m_afterCore = nullptr;
    NWE_ReleaseCore(core, SGroupCore::kHolder);
    return false;
}

void NWE_MarkPacked(NWEMessage* m) {
    // There is nothing to do outside a group or when already marked, so NWE_LeaveGroup may call
    // this after the sending path did.
    if (!m->m_groupCore || m->m_groupPacked) return;
    SGroupCore* core = m->m_groupCore;
    std::lock_guard<NWESpinLock> l(core->lock);
    // The message is not packed yet, so its number is at or after firstUnpacked and the index lies
    // inside packed. Example: packed [0,0,0] from 1; marking 2 gives [0,1,0]; marking 1 gives
    // [1,1,0], two fronts pop, and firstUnpacked becomes 3.
    core->packed[m->m_groupSeq - core->firstUnpacked] = 1;
    while (!core->packed.empty() && core->packed.front()) {
        core->packed.pop_front();
        ++core->firstUnpacked;
    }
    m->m_groupPacked = true;
}

void SLeaveBatch::Flush() {
    if (!core) return;
    // The counts are added before the release, because the release may delete the record.
    if (delivered) core->delivered.fetch_add(static_cast<int>(delivered));
    if (failed) core->failed.fetch_add(static_cast<int>(failed));
    // Each leaving member gives back one kMember, and multiplying releases them all at once.
    // Example: 3 members give back 3 holders and 3 members.
    NWE_ReleaseCore(core, SGroupCore::kMember * (delivered + failed));
    // Cleared so that the destructor's Flush does nothing more.
    core = nullptr;
    delivered = failed = 0;
}

void NWE_LeaveGroup(NWEMessage* m, bool delivered, SLeaveBatch* batch) {
    // A message leaving is no longer sent, so it also stops waiting for its after group.
    if (m->m_afterCore) {
        NWE_ReleaseCore(m->m_afterCore, SGroupCore::kHolder);
        m->m_afterCore = nullptr;
    }
    SGroupCore* core = m->m_groupCore;
    if (!core) return;
    // A failed message may never have been packed; marking it lets later members and messages
    // waiting after the group go.
    NWE_MarkPacked(m);
    m->m_groupCore = nullptr;
    SLeaveBatch one;
    // Without a batch, the local one settles this member when the function returns.
    SLeaveBatch* b = batch ? batch : &one;
    // A batch counts one group at a time, so a member of another group first settles the previous
    // ones.
    if (b->core != core) {
        b->Flush();
        b->core = core;
    }
    ++(delivered ? b->delivered : b->failed);
}

namespace {
// Ids start at 1 and are never reused, so an SGroupCache's initial id 0 matches no group.
std::atomic<uint64_t> g_nextListId{1};
}

// The record starts with one holder, the group itself.
NWEList::NWEList() : m_core(new SGroupCore), m_id(g_nextListId.fetch_add(1)) {
    m_core->group = this;
}

NWEList::~NWEList() {
    {
        // From here on, members see the group as gone; the record lives while any of them still
        // holds it.
        std::lock_guard<NWESpinLock> l(m_core->lock);
        m_core->group = nullptr;
    }
    NWE_ReleaseCore(m_core, SGroupCore::kHolder);
}

SGroupCore* NWEList::HoldCore(uint64_t amount) {
    // Taken under m_coreLock so that Detach cannot swap m_core between the read and the add.
    std::lock_guard<NWESpinLock> l(m_coreLock);
    m_core->counts.fetch_add(amount);
    return m_core;
}

void NWEList::Detach() {
    SGroupCore* fresh = new SGroupCore;
    fresh->group = this;
    SGroupCore* old;
    {
        std::lock_guard<NWESpinLock> l(m_coreLock);
        old = m_core;
        m_core = fresh;
        // A new generation makes every SGroupCache miss and look the record up again.
        m_generation.fetch_add(1);
    }
    {
        std::lock_guard<NWESpinLock> l(old->lock);
        // Members of the old record stop reporting a group, and messages waiting after it stop
        // waiting.
        old->group = nullptr;
    }
    NWE_ReleaseCore(old, SGroupCore::kHolder);
}

void NWEList::Add(NWEObject* o) {
    CSysScopedLock<CSysCriticalSection> l(m_lock);
    // Duplicates are ignored.
    if (std::find(m_items.begin(), m_items.end(), o) == m_items.end()) m_items.push_back(o);
}

void NWEList::Remove(NWEObject* o) {
    CSysScopedLock<CSysCriticalSection> l(m_lock);
    // Every occurrence is removed.
    m_items.erase(std::remove(m_items.begin(), m_items.end(), o), m_items.end());
}

NWEObject* NWEList::FirstShared() {
    CSysScopedLock<CSysCriticalSection> l(m_lock);
    for (NWEObject* o : m_items)
        if (o->m_guard.TryShared()) return o;
    return nullptr;
}

NWEObject* NWEList::NextShared(NWEObject* cur) {
    CSysScopedLock<CSysCriticalSection> l(m_lock);
    auto it = std::find(m_items.begin(), m_items.end(), cur);
    // cur is released even if it was removed meanwhile, in which case the walk ends with null.
    cur->m_guard.ReleaseShared();
    if (it == m_items.end()) return nullptr;
    for (++it; it != m_items.end(); ++it)
        if ((*it)->m_guard.TryShared()) return *it;
    return nullptr;
}

size_t NWEList::GetElementCount() {
    CSysScopedLock<CSysCriticalSection> l(m_lock);
    return m_items.size();
}

NWEQueue::~NWEQueue() {
    Clear();
}

void NWEQueue::Put(const NWEMessagePtr& m) {
    CSysScopedLock<CSysCriticalSection> l(m_lock);
    // m_queue records membership so that Remove can turn away a message from another queue without
    // scanning.
    NWE_PutByPriority(m_levels, m);
    m->m_queue = this;
    ++m_count;
}

NWEMessagePtr NWEQueue::Front() {
    CSysScopedLock<CSysCriticalSection> l(m_lock);
    // The lowest priority number comes first.
    for (auto& level : m_levels)
        if (!level.empty()) return level.front();
    return nullptr;
}

NWEMessagePtr NWEQueue::Take() {
    CSysScopedLock<CSysCriticalSection> l(m_lock);
    for (auto& level : m_levels) {
        if (level.empty()) continue;
        NWEMessagePtr m = level.front();
        level.pop_front();
        m->m_queue = nullptr;
        --m_count;
        return m;
    }
    return nullptr;
}

bool NWEQueue::Remove(NWEMessage* m) {
    CSysScopedLock<CSysCriticalSection> l(m_lock);
    // Messages not in this queue are rejected without a scan.
    if (m->m_queue != this) return false;
    for (auto& level : m_levels) {
        for (auto it = level.begin(); it != level.end(); ++it) {
            if (it->get() != m) continue;
            level.erase(it);
            m->m_queue = nullptr;
            --m_count;
            return true;
        }
    }
    return false;
}

size_t NWEQueue::GetCount() {
    CSysScopedLock<CSysCriticalSection> l(m_lock);
    return m_count;
}

void NWEQueue::Flush() {
    std::vector<NWEMessagePtr> ready;
    {
        CSysScopedLock<CSysCriticalSection> l(m_lock);
        for (auto& level : m_levels) {
            for (auto it = level.begin(); it != level.end();) {
                // Filed messages stay until their frame is delivered.
                if ((*it)->m_filed) {
                    ++it;
                    continue;
                }
                (*it)->m_queue = nullptr;
                ready.push_back(*it);
                it = level.erase(it);
                --m_count;
            }
        }
    }
    // Handlers run without the queue's lock: they may send, or flush again.
    for (auto& m : ready) NWE_Deliver(m);
}

void NWEQueue::Clear() {
    CSysScopedLock<CSysCriticalSection> l(m_lock);
    for (auto& level : m_levels) {
        // Messages are dropped undelivered; each one goes when its last shared_ptr does.
        for (auto& m : level) m->m_queue = nullptr;
        level.clear();
    }
    m_count = 0;
}

void NWE_Deliver(const NWEMessagePtr& m) {
    // The claim is taken even when the peer is gone, so no other path can deliver the message
    // later.
    if (!m->Claim() || !m->PeerAlive()) return;
    if (m->m_type) m->m_type->CallHandler(m->m_peer, m.get());
}
