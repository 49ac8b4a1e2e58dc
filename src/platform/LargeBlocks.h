#pragma once
// Large blocks of memory (an answer's body, its text, its records) mapped
// on their own rather than cut from the allocator's arenas.
//
// The C library raises its threshold for mapping a block each time a
// mapped block is freed, up to 32 MiB: after the first large answer, the
// blocks of the next ones come from the arenas. There, growing a block
// copies it while the arena is locked (tens of milliseconds for a text of
// tens of MB, during which any other thread of that arena, the main thread
// included, sleeps on the lock), and a freed block stays resident for as
// long as anything above it in the arena lives. A fixed threshold keeps
// every block of 256 KiB and more mapped: it grows by remapping, without
// a copy or the arena's lock, and goes back to the system when freed.
namespace qr {

// Sets the fixed threshold, once per process; later calls do nothing.
void mapLargeBlocksOnTheirOwn();

} // namespace qr
