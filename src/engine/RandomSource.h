#pragma once
// The program's one pseudo-random generator. It is seeded once, on first
// use; the formula function "random" and the random counter variables draw
// from it, so no caller re-seeds it between draws.
#include <QtGlobal>
#include <random>

namespace qr {

class RandomSource {
public:
    static RandomSource& instance();

    // A number r with 0 <= r < 1 in steps of 2^-32, so that its 15-digit
    // text never rounds up to 1.
    double nextUnit();

    // A whole number from min up to, but not including, max; min when both
    // are equal. A maximum below the minimum is swapped with it.
    qint64 nextInRange(qint64 min, qint64 max);

    // Makes the sequence repeatable (tests).
    void seed(quint64 value);

private:
    RandomSource();
    std::mt19937_64 m_generator;
};

} // namespace qr
