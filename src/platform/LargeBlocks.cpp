#include "platform/LargeBlocks.h"

#include <malloc.h>
#include <mutex>

namespace qr {

namespace {
constexpr int LargeBlockBytes = 256 * 1024;
}

void mapLargeBlocksOnTheirOwn()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // A fixed value also ends the C library's own raising of it.
        mallopt(M_MMAP_THRESHOLD, LargeBlockBytes);
    });
}

} // namespace qr
