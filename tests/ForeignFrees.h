#pragma once
// Counts the blocks one thread gives back that another thread's allocator
// arena made. Each such free takes that arena's lock, which the other
// thread holds while it allocates: a main thread freeing many of them sleeps
// on the allocator's lock whenever a reading thread is busy. A count holds
// under any load, where the sleep itself comes and goes with the machine.
// Link ForeignFrees.cpp into the test program: it replaces free() there.
#include <cstddef>

namespace qr::test {

// Counts from now on the frees of the calling thread (one thread at a time).
void countForeignFreesOfThisThread();
void stopCountingForeignFrees();
std::size_t foreignFrees();

} // namespace qr::test
