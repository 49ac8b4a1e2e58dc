#pragma once
// Bytes the process's heap holds in use: what the allocator handed out and
// was not given back, the large blocks it maps on their own included. Free
// room the allocator keeps for later does not count, so a test can see what
// a sequence leaves behind without the noise of the resident size.
#include <malloc.h>

#include <cstddef>

namespace qr::test {

inline std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

} // namespace qr::test
