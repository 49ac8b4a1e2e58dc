#pragma once
// Locale-independent number texts with '.' as decimal separator, as every
// subsystem writes and reads values.
#include <QString>

namespace qr {

// General format with 15 significant digits ("1.5", "0.1", "1E20", "1.5E-7").
QString FloatToStr(double value);

// Reads a decimal number text ('.' decimal separator, optional exponent,
// surrounding blanks allowed). False when the text is no number.
bool TryStrToFloat(const QString& text, double& value);

} // namespace qr
