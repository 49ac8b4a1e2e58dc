#include "ForeignFrees.h"

#include <atomic>
#include <pthread.h>

extern "C" void __libc_free(void*);

namespace {
std::atomic<bool> counting{false};
pthread_t counted{};
std::atomic<std::size_t> count{0};

// The C library's chunk header: the size word before the block carries
// two flags, "mapped on its own" (no arena, no lock) and "not of the main
// arena" (the main thread's own arena is the main arena).
constexpr std::size_t IsMapped = 0x2;
constexpr std::size_t NotMainArena = 0x4;
} // namespace

extern "C" void free(void* p)
{
    if (p && counting.load(std::memory_order_relaxed) && pthread_equal(pthread_self(), counted)) {
        const std::size_t size = static_cast<const std::size_t*>(p)[-1];
        if (!(size & IsMapped) && (size & NotMainArena)) count.fetch_add(1, std::memory_order_relaxed);
    }
    __libc_free(p);
}

namespace qr::test {

void countForeignFreesOfThisThread()
{
    count = 0;
    counted = pthread_self();
    counting = true;
}

void stopCountingForeignFrees() { counting = false; }

std::size_t foreignFrees() { return count.load(); }

} // namespace qr::test
