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
