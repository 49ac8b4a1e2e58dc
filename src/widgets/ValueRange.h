#pragma once
// The scale of a gauge runs from its minimum to its maximum. A maximum below
// the minimum is kept as given and gives a reversed scale; a position always
// lies on the scale, whichever way round it runs.
#include <algorithm>
#include <cmath>

namespace qr {

template <class T>
T clampToScale(T value, T minimum, T maximum)
{
    return minimum <= maximum ? std::clamp(value, minimum, maximum) : std::clamp(value, maximum, minimum);
}

// Where value lies between minimum (0) and maximum (1); 0 on an empty scale.
inline double scaleFraction(double value, double minimum, double maximum)
{
    if (minimum == maximum) return 0.0;
    const double f = (value - minimum) / (maximum - minimum);
    if (!(f > 0.0)) return 0.0; // also NaN
    return f >= 1.0 ? 1.0 : f;
}

} // namespace qr
