#pragma once
// Floating-point values from register words and hexadecimal texts, as the
// device poll timers assemble them.
#include <QString>
#include <QStringView>
#include <QtGlobal>

namespace qr {

// The IEEE 754 double whose 64-bit pattern is written as 16 hexadecimal
// digits, high half first ("3FF0000000000000" is 1.0, "C000000000000000" is
// -2.0; either letter case). Throws EIEEEMath "Invalid hex string for
// HexToDouble" when the text is not 16 characters long, and EConvertError
// when one of them is no hexadecimal digit.
double HexToDouble(QStringView hex);

// The IEEE 754 single whose 32-bit pattern is `high` followed by `low`
// (two register words, the high word first).
float FloatBin(quint16 high, quint16 low);

// The IEEE 754 double whose 64-bit pattern is `first` followed by `second`
// (first = high half); the same value HexToDouble gives for the two patterns
// written as eight hexadecimal digits each.
double DoubleBin(quint32 first, quint32 second);

// The bit pattern of a single, for the double kind whose two halves arrive as
// FloatBin results: DoubleBin(SingleBits(x), SingleBits(y)). Every pattern,
// NaNs included, passes unchanged.
quint32 SingleBits(float value);

} // namespace qr
