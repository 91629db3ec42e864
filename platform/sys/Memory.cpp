#include "platform/sys/Memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {
constexpr int kTrimThreshold = 256 << 20;  // free memory kept at the top of the heap before it is returned
constexpr int kMmapThreshold = 32 << 20;   // blocks below this come from the heap (glibc's largest)
// Heap memory first used in 2 MiB pages: one page fault where there were
// 512, which on a virtual machine costs about as much as one.
constexpr size_t kLargePageHeap = 64u << 20;
constexpr size_t kLargePage = 2u << 20;
std::once_flag g_tuned;

// Asks for large pages over the part of [p, p + size) that whole large
// pages cover. Only a hint: nothing is touched, and where the system gives
// none the pages are the usual ones.
void AdviseLargePages(void* p, size_t size) {
#if defined(MADV_HUGEPAGE)
    const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + kLargePage - 1) & ~uintptr_t(kLargePage - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + size) & ~uintptr_t(kLargePage - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)p;
    (void)size;
#endif
}
}  // namespace

void Sys_TuneAllocator() {
    std::call_once(g_tuned, [] {
#if defined(__GLIBC__)
        mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
        mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
        // The heap grows by the reserve once, at the start, and keeps it (the
        // trim threshold is above it): its blocks come free at once, so the
        // start-up's buffers, surfaces and sound mixer land in large pages.
        // Each block stays below the mmap threshold, so all come from the heap,
        // one after the other.
        constexpr int kBlocks = 4;
        char* blocks[kBlocks] = {};
        for (char*& block : blocks) block = static_cast<char*>(std::malloc(kLargePageHeap / kBlocks));
        char* from = blocks[0];
        char* to = from ? from + kLargePageHeap / kBlocks : nullptr;
        for (int i = 1; i < kBlocks && to; ++i) {
            if (!blocks[i] || blocks[i] < to || blocks[i] - to > 64) break;  // not the next in the run
            to = blocks[i] + kLargePageHeap / kBlocks;
        }
        if (from) AdviseLargePages(from, size_t(to - from));
        for (int i = kBlocks - 1; i >= 0; --i) std::free(blocks[i]);
#endif
    });
}

void Sys_ReturnFreeMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void* Sys_AllocateLargeBlock(size_t bytes) {
    if (bytes == 0) return nullptr;
    // From the heap: given back, its pages stay in the process and serve the
    // allocations that follow (a block mapped apart and unmapped again had
    // the system clear its pages for the one job alone).
    void* block = std::malloc(bytes);
    if (!block) return nullptr;
    // Both are hints: without large pages or the bulk fill the block is
    // still usable, in small pages filled as they are first touched.
    AdviseLargePages(block, bytes);
#if defined(MADV_POPULATE_WRITE)
    const long page = sysconf(_SC_PAGESIZE);
    if (page > 0) {
        const uintptr_t mask = uintptr_t(page) - 1;
        const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + mask) & ~mask;
        const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + bytes) & ~mask;
        if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    }
#endif
    return block;
}

void Sys_FreeLargeBlock(void* block, size_t) {
    std::free(block);
}

// ---- the heap of the objects walked every frame

#if defined(__SANITIZE_ADDRESS__)
#define TESSARAK_PAGE_HEAP_ASIDE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSARAK_PAGE_HEAP_ASIDE 1
#endif
#endif

namespace {
constexpr size_t kSlotAlign = 64;
// A slot's size: the bytes rounded up to a whole number of cache lines.
constexpr size_t SlotSize(size_t bytes) {
    return (bytes + kSlotAlign - 1) & ~(kSlotAlign - 1);
}

#if !defined(TESSARAK_PAGE_HEAP_ASIDE)
constexpr size_t kLargestSlot = 64u << 10;  // larger blocks come from the C library's heap

// A block of kLargePage bytes on a kLargePage boundary, in large pages where
// the system gives them (a hint: else in small ones), zero-filled as the
// system maps it; null when there is no memory. Mapped twice the size and
// cut to the boundary.
char* MapLargeBlock() {
    void* mapped = mmap(nullptr, 2 * kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const uintptr_t from = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t at = (from + kLargePage - 1) & ~uintptr_t(kLargePage - 1);
    if (at > from) munmap(mapped, at - from);
    const uintptr_t end = from + 2 * kLargePage;
    if (end > at + kLargePage) munmap(reinterpret_cast<void*>(at + kLargePage), end - at - kLargePage);
#if defined(MADV_HUGEPAGE)
    madvise(reinterpret_cast<void*>(at), kLargePage, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<char*>(at);
}

class CPageHeap {
public:
    CPageHeap() {
        // The C library's reading of the variable: its low byte, 0 for none.
        if (const char* perturb = std::getenv("MALLOC_PERTURB_")) m_perturb = std::atoi(perturb) & 0xFF;
    }

    void* Allocate(size_t bytes) {
        const size_t size = SlotSize(bytes);
        void* slot = nullptr;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            SFreeList& list = ListOf(size);
            if (list.head) {
                slot = list.head;
                list.head = *static_cast<void**>(slot);
            } else {
                if (m_blocks.empty() || m_carved + size > kLargePage) {
                    char* block = MapLargeBlock();
                    if (!block) throw std::bad_alloc();
                    m_blocks.push_back(block);
                    m_carved = 0;
                }
                slot = m_blocks.back() + m_carved;
                m_carved += size;
                m_bytes += size;
            }
            ++m_slots;
        }
        if (m_perturb) std::memset(slot, m_perturb ^ 0xFF, bytes);
        return slot;
    }

    void Free(void* slot, size_t bytes) {
        if (m_perturb) std::memset(slot, m_perturb, bytes);
        std::lock_guard<std::mutex> hold(m_lock);
        if (--m_slots == 0) {
            // Nothing lives in the heap: it starts again from its first
            // block, whose pages it keeps, and the others go back.
            for (size_t i = 1; i < m_blocks.size(); ++i) munmap(m_blocks[i], kLargePage);
            m_blocks.resize(1);
            m_carved = 0;
            m_bytes = 0;
            m_free.clear();
            return;
        }
        SFreeList& list = ListOf(SlotSize(bytes));
        *static_cast<void**>(slot) = list.head;
        list.head = slot;
    }

    SPageHeapUse Use() {
        std::lock_guard<std::mutex> hold(m_lock);
        SPageHeapUse use;
        use.blocks = m_blocks.size();
        use.slots = m_slots;
        use.bytes = m_bytes;
        return use;
    }

private:
    struct SFreeList {
        size_t size;
        void* head;
    };
    // The free list of a slot size (a program has a few sizes: a linear
    // search), made empty at its first use.
    SFreeList& ListOf(size_t size) {
        for (SFreeList& list : m_free)
            if (list.size == size) return list;
        m_free.push_back({size, nullptr});
        return m_free.back();
    }

    std::mutex m_lock;
    int m_perturb = 0;
    std::vector<char*> m_blocks;  // the last is the one being carved
    size_t m_carved = 0;          // bytes carved from the last block
    size_t m_slots = 0;
    size_t m_bytes = 0;
    std::vector<SFreeList> m_free;
};

// Made once and never destroyed: an object freed while the program exits
// (a static's destructor) still finds its heap.
CPageHeap& PageHeap() {
    static CPageHeap* heap = new CPageHeap;
    return *heap;
}
#endif
}  // namespace

void* Sys_PageHeapAllocate(size_t bytes) {
#if !defined(TESSARAK_PAGE_HEAP_ASIDE)
    if (bytes <= kLargestSlot) return PageHeap().Allocate(bytes ? bytes : 1);
#endif
    return ::operator new(SlotSize(bytes ? bytes : 1), std::align_val_t(kSlotAlign));
}

void Sys_PageHeapFree(void* slot, size_t bytes) {
    if (!slot) return;
#if !defined(TESSARAK_PAGE_HEAP_ASIDE)
    if (bytes <= kLargestSlot) return PageHeap().Free(slot, bytes ? bytes : 1);
#else
    (void)bytes;  // the sanitizer's heap knows every block's size
#endif
    ::operator delete(slot, std::align_val_t(kSlotAlign));
}

SPageHeapUse Sys_PageHeapUse() {
#if !defined(TESSARAK_PAGE_HEAP_ASIDE)
    return PageHeap().Use();
#else
    return SPageHeapUse();
#endif
}
