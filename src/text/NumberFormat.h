#pragma once
// Display masks for numbers (a variable's TagDataFormat, the caption of a
// label bound with "@=", the fixed masks such as "0#"), applied with '.' as
// decimal and ',' as thousands separator whatever the system locale.
#include <QString>
#include <QStringView>

namespace qr {

// Formats `value` with a number mask:
//   "0"  a digit that is always written (leading or trailing zeros included)
//   "#"  a digit written only when significant; every "#" between the first
//        and the last "0" counts as a "0"
//   "."  the decimal point (the first one; others are ignored); it is written
//        only when a decimal digit follows it
//   ","  anywhere in the section: thousands separators every three integer digits
//   "E+" "E-" "e+" "e-" followed by up to four "0": scientific notation with
//        that minimum of exponent digits; "+" writes the sign of positive
//        exponents too, "-" only of negative ones
//   '...' "..."  text copied without the quotes; any other character is copied
//   ";"  separates the sections for positive, negative and zero values.
// Integer digits beyond the mask's integer positions are all written at the
// first one. The number is taken with 15 significant digits (as FloatToStr
// shows it) and then rounded half away from zero at the mask's last decimal
// position: "0.00" gives 0.125 as "0.13" and -0.125 as "-0.13".
// A negative value uses the negative section when there is a non-empty one
// (without a minus sign of its own), otherwise the first section behind "-".
// A value that is zero, or that rounds to zero in its section, uses the zero
// section when there is a non-empty one, otherwise the first section, without
// a sign. An empty mask, NaN and infinities give FloatToStr's text.
QString FormatFloat(QStringView mask, double value);
inline QString FormatFloat(const QString& mask, double value) { return FormatFloat(QStringView(mask), value); }
// The same for the 80-bit extended type, over its whole range (the formula
// language computes in it: "1E600" has 601 integer digits under "0.0").
QString FormatFloatExtended(QStringView mask, long double value);

} // namespace qr
