// The one random generator shared by "random" and the random counters.
#include "engine/RandomSource.h"

#include <gtest/gtest.h>
#include <set>

namespace qr {
namespace {

TEST(RandomSource, DrawsWholeNumbersFromMinimumBelowMaximum)
{
    RandomSource& source = RandomSource::instance();
    std::set<qint64> seen;
    // With 2000 draws, every whole number from 10 to 19 appears, and 20 never does, so the maximum
    // is excluded.
    for (int i = 0; i < 2000; ++i) seen.insert(source.nextInRange(10, 20));
    EXPECT_EQ(seen, (std::set<qint64>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));

    // Equal bounds give back that bound.
    EXPECT_EQ(source.nextInRange(5, 5), 5);

    std::set<qint64> swapped; // a maximum below the minimum is swapped
    // So (3, 1) is drawn as (1, 3), and 500 draws give only 1 and 2.
    for (int i = 0; i < 500; ++i) swapped.insert(source.nextInRange(3, 1));
    EXPECT_EQ(swapped, (std::set<qint64>{1, 2}));

    // Even the full signed 32-bit span gives a draw at or above the minimum and below the maximum.
    const qint64 wide = source.nextInRange(-2147483648LL, 2147483647LL);
    EXPECT_GE(wide, -2147483648LL);
    EXPECT_LT(wide, 2147483647LL);
}

TEST(RandomSource, SeededSequencesRepeat)
{
    RandomSource& source = RandomSource::instance();
    source.seed(42);
    const double a = source.nextUnit();
    const qint64 b = source.nextInRange(0, 1000000);
    // Seeding with 42 again replays the same sequence, so both kinds of draw repeat in order.
    source.seed(42);
    EXPECT_EQ(source.nextUnit(), a);
    EXPECT_EQ(source.nextInRange(0, 1000000), b);
    EXPECT_GE(a, 0.0);
    EXPECT_LT(a, 1.0);
}

} // namespace
} // namespace qr
