#include "platform/sys/Memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>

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
