// The heap of the objects walked every frame (platform/sys/Memory.h): slots
// carved in a row from blocks on large-page boundaries, reused by size, the
// heap starting again once empty, and MALLOC_PERTURB_'s fills.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/sys/Memory.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define PAGE_HEAP_ASIDE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PAGE_HEAP_ASIDE 1
#endif
#endif

#if defined(PAGE_HEAP_ASIDE)
#define SKIP_UNDER_SANITIZER() GTEST_SKIP() << "the sanitizer's heap serves every slot"
#else
#define SKIP_UNDER_SANITIZER() (void)0
#endif

constexpr size_t kBlock = 2u << 20;

uintptr_t At(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

TEST(PageHeap, SlotsMadeTogetherLieInARowFromALargePageBoundary) {
    SKIP_UNDER_SANITIZER();
    ASSERT_EQ(Sys_PageHeapUse().slots, 0u);
    void* a = Sys_PageHeapAllocate(2500);
    void* b = Sys_PageHeapAllocate(2500);
    void* c = Sys_PageHeapAllocate(1);
    void* d = Sys_PageHeapAllocate(1500);
    EXPECT_EQ(At(a) % kBlock, 0u);
    EXPECT_EQ(At(b), At(a) + 2560);  // rounded up to whole lines
    EXPECT_EQ(At(c), At(b) + 2560);
    EXPECT_EQ(At(d), At(c) + 64);
    EXPECT_EQ(Sys_PageHeapUse().slots, 4u);
    EXPECT_EQ(Sys_PageHeapUse().bytes, 2560u + 2560u + 64u + 1536u);
    // A block too large for a slot comes from the C library's heap, aligned
    // the same.
    void* big = Sys_PageHeapAllocate(100u << 10);
    EXPECT_EQ(At(big) % 64, 0u);
    EXPECT_EQ(Sys_PageHeapUse().slots, 4u);
    Sys_PageHeapFree(big, 100u << 10);
    // A block that a slot does not fill to its end: the next begins a block.
    std::vector<void*> more;
    size_t carved = Sys_PageHeapUse().bytes;
    while (carved + 60032 <= kBlock) {
        more.push_back(Sys_PageHeapAllocate(60000));
        carved += 60032;
    }
    void* next = Sys_PageHeapAllocate(60000);
    EXPECT_EQ(At(next) % kBlock, 0u);
    EXPECT_EQ(Sys_PageHeapUse().blocks, 2u);
    more.push_back(next);
    for (void* p : more) Sys_PageHeapFree(p, 60000);
    for (void* p : {a, b}) Sys_PageHeapFree(p, 2500);
    Sys_PageHeapFree(c, 1);
    Sys_PageHeapFree(d, 1500);
    EXPECT_EQ(Sys_PageHeapUse().slots, 0u);
}

TEST(PageHeap, FreedSlotsServeTheirSizeAndAnEmptyHeapStartsAgain) {
    SKIP_UNDER_SANITIZER();
    ASSERT_EQ(Sys_PageHeapUse().slots, 0u);
    void* first = Sys_PageHeapAllocate(64);  // stays: the heap is never empty in the rounds
    const size_t sizes[] = {2496, 1500, 200, 9000};
    SPageHeapUse afterFirst;
    for (int round = 0; round < 200; ++round) {
        std::vector<void*> made;
        for (int i = 0; i < 1000; ++i) made.push_back(Sys_PageHeapAllocate(sizes[i % 4]));
        // Freed in another order than made.
        for (size_t i = made.size(); i-- > 0;)
            if (i % 3 == 0) Sys_PageHeapFree(made[i], sizes[i % 4]);
        for (size_t i = 0; i < made.size(); ++i)
            if (i % 3 != 0) Sys_PageHeapFree(made[i], sizes[i % 4]);
        const SPageHeapUse use = Sys_PageHeapUse();
        EXPECT_EQ(use.slots, 1u);
        if (round == 0) {
            afterFirst = use;
            EXPECT_GE(use.blocks, 2u);
        } else if (use.bytes != afterFirst.bytes || use.blocks != afterFirst.blocks) {
            ADD_FAILURE() << "round " << round << ": " << use.bytes << " bytes in " << use.blocks
                          << " blocks, after the first " << afterFirst.bytes << " in " << afterFirst.blocks;
            break;
        }
    }
    Sys_PageHeapFree(first, 64);
    EXPECT_EQ(Sys_PageHeapUse().slots, 0u);
    EXPECT_EQ(Sys_PageHeapUse().bytes, 0u);
    EXPECT_EQ(Sys_PageHeapUse().blocks, 1u);  // the first block is kept, the others given back
    void* again = Sys_PageHeapAllocate(9000);
    EXPECT_EQ(again, first);
    Sys_PageHeapFree(again, 9000);
}

TEST(PageHeap, PerturbFillsSlotsAsTheCLibraryFillsItsBlocks) {
    SKIP_UNDER_SANITIZER();
    const char* perturb = std::getenv("MALLOC_PERTURB_");
    if (!perturb || (std::atoi(perturb) & 0xFF) == 0) GTEST_SKIP() << "run without MALLOC_PERTURB_";
    const unsigned char fill = static_cast<unsigned char>(std::atoi(perturb) & 0xFF);
    void* keep = Sys_PageHeapAllocate(64);
    unsigned char* p = static_cast<unsigned char*>(Sys_PageHeapAllocate(256));
    for (int i = 0; i < 256; ++i) ASSERT_EQ(p[i], fill ^ 0xFF) << i;
    for (int i = 0; i < 256; ++i) p[i] = static_cast<unsigned char>(i);
    Sys_PageHeapFree(p, 256);
    // The first word links the free slot to the next of its size.
    for (int i = sizeof(void*); i < 256; ++i) ASSERT_EQ(p[i], fill) << i;
    Sys_PageHeapFree(keep, 64);
}

}  // namespace
