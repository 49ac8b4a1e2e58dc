#pragma once
// The formula operators applied to two operand texts. Codes are those of the
// normalised text: "+" "-" "*" "/" "%" "^" "=" "!" (<>) "<" ">" "@" (AND)
// "#" (OR) "?" (XOR).
#include <QString>

namespace qr::formula {

// Raises EIncompatibleTypesError, the conversion error (non-integer operand
// of "%" or "^") and the arithmetic errors (division by zero, overflow).
QString applyOperator(QChar code, const QString& a, const QString& b);

} // namespace qr::formula
