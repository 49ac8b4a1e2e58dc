#pragma once
// Number texts as every subsystem writes and reads them: '.' as decimal
// separator, no thousands separators, never the system locale.
#include <QString>
#include <QStringView>

namespace qr {

// The general number format with 15 significant digits, rounded once from
// the exact binary value (an exact tie away from zero): fixed notation
// without trailing zeros ("1.5", "0.0001", "123456789012345"), scientific
// notation when the number has more than 15 integer digits or is below 0.0001
// ("1E15", "1E-5", "1.5E-7": "E", a minus sign only for negative exponents,
// no leading zeros). Zero gives "0", also negative zero; NaN and infinities
// give "NAN", "INF" and "-INF".
QString FloatToStr(double value);
// The same from the 80-bit extended type, over its whole range: the formula
// language computes in it, so 1E300*1E300 is written "1E600" and 1E-400 is
// not 0.
QString FloatToStr(long double value);

// Reads a number text: optional leading blanks, an optional "+" or "-",
// decimal digits, optionally "." and digits (at least one digit or the "."
// must be there, so "." reads as 0 and "5." as 5), optionally "E" or "e" with
// an optional sign and digits (the digits may be missing: "1E" reads as 1),
// optional trailing blanks, nothing else. Blanks are spaces only; "," is never
// accepted, nor are the "NAN" and "INF" texts FloatToStr writes.
// False when the text is no number or its magnitude is beyond the target
// type's range (a too small magnitude reads as 0); `value` is then unchanged.
bool TryStrToFloat(QStringView text, double& value);
inline bool TryStrToFloat(const QString& text, double& value) { return TryStrToFloat(QStringView(text), value); }
// The same into the 80-bit extended type, whose range the formula language
// computes in.
bool TryStrToFloat(QStringView text, long double& value);

// TryStrToFloat or throws EConvertError "'<text>' is not a valid floating point value".
double StrToFloat(QStringView text);

// Reads an integer text: optional leading blanks, an optional sign, then
// decimal digits, or hexadecimal digits behind "$", "x", "X", "0x" or "0X";
// nothing may follow. Decimal texts must fit the type; hexadecimal texts may
// use the full unsigned width ("$FFFFFFFF" reads as -1 into 32 bits).
bool TryStrToInt64(QStringView text, qint64& value);
bool TryStrToInt(QStringView text, int& value);
// TryStrToInt or throws EConvertError "'<text>' is not a valid integer value".
int StrToInt(QStringView text);

// A signed decimal integer only (optional leading blanks and sign, digits):
// the reading of epoch texts, where a "$" or "0x" prefix is no number.
bool TryDecimalToInt64(QStringView text, qint64& value);

} // namespace qr
