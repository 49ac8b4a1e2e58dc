#pragma once
// Every formula value is a text; operations classify their operands when
// they run. These are the readings and the result texts they share.
#include <QString>
#include <QStringView>

namespace qr::formula {

// Number reading: optional blanks, optional sign, digits with an optional
// "." and fraction (at least one digit or the "."), an optional exponent
// whose digits may be missing ("1E" is 1), optional blanks. A magnitude
// beyond the extended range is no number.
bool readNumber(QStringView text, long double& value);

// Integer reading: optional leading blanks, optional sign, decimal digits,
// within the signed 32-bit range; anything else raises the conversion error.
int readInteger(QStringView text);

// "TRUE" or "FALSE" ignoring case; truth tells which.
bool readBoolean(QStringView text, bool& truth);

inline bool isInf(QStringView text) { return text == u"INF"; }

// Result text of an arithmetic operation: 15 significant digits (the
// program's general number format) of the extended value itself, so results
// beyond the double range keep their value. Raises the overflow error only
// for a result beyond the extended range.
QString formatNumber(long double value);

const QString& zeroText(); // "0"
const QString& trueText();
const QString& falseText();
inline const QString& booleanText(bool truth) { return truth ? trueText() : falseText(); }

} // namespace qr::formula
