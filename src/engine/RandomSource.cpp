/*
 * Holds one seeded 64-bit Mersenne Twister behind instance().
 */
#include "engine/RandomSource.h"

namespace qr {

RandomSource& RandomSource::instance()
{
    static RandomSource source;
    return source;
}

RandomSource::RandomSource()
{
    std::random_device device;
    std::seed_seq seeds{device(), device(), device(), device()};
    m_generator.seed(seeds);
}

double RandomSource::nextUnit()
{
    const quint64 high32 = m_generator() >> 32;
    // The top 32 bits divided by 2^32 give at most (2^32-1)/2^32, never 1.
    return double(high32) / 4294967296.0;
}

qint64 RandomSource::nextInRange(qint64 min, qint64 max)
{
    if (max < min) std::swap(min, max);
    if (max == min) return min;
    const quint64 span = quint64(max) - quint64(min);
    // The upper bound is span-1, so for min 1 and max 4 the draw gives 1, 2 or 3; the span is
    // computed unsigned so it cannot overflow.
    std::uniform_int_distribution<quint64> draw(0, span - 1);
    return qint64(quint64(min) + draw(m_generator));
}

void RandomSource::seed(quint64 value) { m_generator.seed(value); }

} // namespace qr
