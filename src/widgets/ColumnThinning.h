#pragma once
// A line of more points than its chart has pixel columns draws each column
// many times over, and every point costs the hand-over and each paint. Kept
// to its first, lowest, highest and last point in each column, in time
// order and each once, it draws the same picture: its course, its ends and
// every peak stay where all points would put them.
#include <algorithm>
#include <cstddef>

namespace qr {

// Points 0..n-1 in time order; columnOf(i) their column (never falling
// as i grows), y(i) their value; keep(i) is called for each point kept, in order.
template <class ColumnOf, class Y, class Keep>
void thinByColumns(std::size_t n, ColumnOf columnOf, Y y, Keep keep)
{
    std::size_t i = 0;
    while (i < n) {
        const auto column = columnOf(i);
        std::size_t first = i, lo = i, hi = i, last = i;
        for (++i; i < n && columnOf(i) == column; ++i) {
            if (y(i) < y(lo)) lo = i;
            if (y(i) > y(hi)) hi = i;
            last = i;
        }
        const std::size_t kept[] = {first, std::min(lo, hi), std::max(lo, hi), last};
        for (std::size_t k = 0; k < 4; ++k)
            if (k == 0 || kept[k] != kept[k - 1]) keep(kept[k]);
    }
}

} // namespace qr
