#pragma once
// Small stateless text conversions shared by the MQTT codec, the payload
// readers, the date-time and text program variables and the REST readers.
// None shows anything to the user: each returns or throws its error to the
// caller, which decides what to show.
#include <QString>
#include <QStringView>
#include <optional>

namespace qr {

// The message box text the caller shows when BitsToHex refuses its input.
inline constexpr char kNotBinaryNumberText[] = "This is not binary number";

// "0"/"1" digits to upper-case hexadecimal digits, padded with leading zeros
// to whole groups of four ("101" gives "5", "100000000" gives "100"). The
// empty text gives the empty text; any other character gives nothing (the
// caller shows kNotBinaryNumberText and goes on with the empty text).
std::optional<QString> BitsToHex(QStringView bits);

// Each hexadecimal digit (either case) to four binary digits ("A5" gives
// "10100101"). Throws EConvertError at a character that is no hexadecimal digit.
QString HexToBits(QStringView hex);

// Decodes the 36 numeric character references that payload values carry:
// "&#35;" "#", "&#38;" "&", "&#59;" ";", "&#09;" tab, "&#10;", "&#13;",
// "&#32;" to "&#47;" (except 35 and 38), "&#58;" to "&#64;" (except 59),
// "&#91;" to "&#96;", "&#123;" to "&#126;", each in exactly that form (so
// "&#9;", named and hexadecimal references stay). Each reference is decoded
// once ("&#38;#35;" gives "&#35;"). "#", "&" and ";" pass through the
// placeholders "@_@", "@^@" and "@~@", so those three-character texts, also
// when already present or formed by decoded "@" and "_"/"^"/"~", come out as
// "#", "&" and ";".
QString SpecialChar(const QString& text);
// The main window's name for the same decoding.
inline QString DecodeSpecialChar(const QString& text) { return SpecialChar(text); }

// Epoch seconds to a day count: s / 86400 + 25569, no time-zone conversion.
// The empty text gives `now` (the current day count). Throws EConvertError
// when the text is no signed 64-bit decimal integer ("1.5" is none).
double UnixToDateTime(QStringView text, double now);
// The same with epoch milliseconds: s / 86400 / 1000 + 25569.
double TimeStampToDateTime(QStringView text, double now);

// An ISO 8601 text to a day count: the text before the first "T" read as a
// year-month-day date with "-", and the (at most) 8 characters after it read
// as a time with ":" (seconds optional); fractions and zone designators past
// those 8 characters are ignored, so "2024-03-05T14:07:09.123+07:00" gives
// 5 March 2024 14:07:09. Nothing when there is no "T" or either part does not
// read. `now` supplies the current year for dates without one.
std::optional<double> TryISOToDateTime(QStringView text, double now);
// TryISOToDateTime, or `now` when the text does not read. The main window's
// ISOTextToDateTime is this same conversion; the REST cells, which the main
// window reads, keep an unreadable text and so use TryISOToDateTime.
double ISOToDateTime(QStringView text, double now);

} // namespace qr
