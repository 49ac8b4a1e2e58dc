/*
 * Builds floats and doubles by reinterpreting bit patterns with std::bit_cast. HexToDouble checks
 * the length, reads each eight-digit half into 32 bits and joins them through DoubleBin, high half
 * first.
 */
#include "text/IEEE754.h"

#include "common/AppException.h"
#include "text/HexDigit.h"

#include <bit>

namespace qr {

namespace {

quint32 readHexHalf(QStringView hex)
{
    quint32 v = 0;
    for (const QChar c : hex) {
        const int d = hexDigitValue(c.unicode());
        // The message quotes only the eight-digit half holding the bad digit.
        if (d < 0) throw convertError(QStringLiteral("'$%1' is not a valid integer value").arg(hex));
        // Four bits per digit: eight digits fill exactly 32 bits.
        v = (v << 4) | quint32(d);
    }
    return v;
}

} // namespace

double HexToDouble(QStringView hex)
{
    if (hex.size() != 16)
        throw AppException(QStringLiteral("EIEEEMath"), QStringLiteral("Invalid hex string for HexToDouble"));
    return DoubleBin(readHexHalf(hex.first(8)), readHexHalf(hex.sliced(8)));
}

float FloatBin(quint16 high, quint16 low)
{
    return std::bit_cast<float>((quint32(high) << 16) | quint32(low));
}

double DoubleBin(quint32 first, quint32 second)
{
    return std::bit_cast<double>((quint64(first) << 32) | quint64(second));
}

quint32 SingleBits(float value) { return std::bit_cast<quint32>(value); }

} // namespace qr
