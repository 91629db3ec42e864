// The C library's heap, tuned for a program that draws every frame.
//
// The software renderer allocates and frees blocks of some 64 KiB for every
// frame. With glibc's defaults each free at the top of the heap gives the
// pages back to the system and the next frame faults them in again (hundreds
// of page faults a frame). Raising the trim threshold keeps freed memory in
// the heap; a fixed mmap threshold keeps such blocks in the heap as well
// (the default moves with the allocations seen and ends up mapping and
// unmapping them). The heap's first 64 MiB are asked for in 2 MiB pages,
// so a start-up that fills some tens of megabytes takes a few dozen page
// faults rather than thousands. The display's start-up calls it, so the game, the tools
// and the benchmarks that draw get it; calling it again does nothing.
#pragma once

#include <cstddef>

void Sys_TuneAllocator();

// Gives the free memory of the heap back to the system (a server after many
// of its clients went); does nothing where the C library cannot.
void Sys_ReturnFreeMemory();

// A block of at least bytes for a short job that walks all of it (the
// machine's speed measured at start-up): taken from the heap and already
// backed, in 2 MiB pages where the system gives them, so that the job meets
// neither a page fault every 4 KiB nor a miss of the address cache at every
// page. Given back, its pages stay in the heap for what the program
// allocates next: the job costs the system no pages of its own. Null when
// there is no memory; its contents are undefined.
void* Sys_AllocateLargeBlock(size_t bytes);
// Gives such a block (of the size it was asked with) back to the heap.
void Sys_FreeLargeBlock(void* block, size_t bytes);

// A heap apart for the objects a program walks by the thousand every frame
// (a simulation's units and their parts): blocks of 2 MiB, each on a 2 MiB
// boundary and asked for in 2 MiB pages, from which slots are carved one
// after the other, so that objects made together lie together and a walk
// over thousands of them meets a miss of the processor's address cache
// every 2 MiB rather than every 4 KiB. Slots are 64-byte aligned, their
// sizes rounded up to 64; a freed slot goes to the free list of its size
// and serves the next allocation of that size, and once every slot is free
// the heap starts again from its first block and gives the others back to
// the system: freeing and allocating again never grows it. Sizes above
// 64 KiB come from the C library's heap. Under MALLOC_PERTURB_ a slot is
// filled as the C library fills its blocks (given out: the byte's
// complement; freed: the byte), so a read of a field never written or of
// a freed object shows. Built with the address sanitizer, every block
// comes from the C library's heap, where the sanitizer watches it. Safe
// from any thread. Throws std::bad_alloc when the system has no memory.
void* Sys_PageHeapAllocate(size_t bytes);
// Gives back a slot of Sys_PageHeapAllocate; bytes as it was asked with.
void Sys_PageHeapFree(void* slot, size_t bytes);
// What the heap holds: blocks mapped, slots given out and not freed, bytes
// taken from its blocks (free slots included). All 0 under the sanitizer.
struct SPageHeapUse {
    size_t blocks = 0;
    size_t slots = 0;
    size_t bytes = 0;
};
SPageHeapUse Sys_PageHeapUse();
