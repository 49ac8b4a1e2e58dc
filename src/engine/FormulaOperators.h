#pragma once
// The formula operators applied to two operands. Codes are those of the
// normalised text: "+" "-" "*" "/" "%" "^" "=" "!" (<>) "<" ">" "@" (AND)
// "#" (OR) "?" (XOR).
#include "engine/FormulaOperand.h"

#include <QString>

namespace qr::formula {

// Raises EIncompatibleTypesError, the conversion error (non-integer operand
// of "%" or "^") and the arithmetic errors (division by zero, overflow).
Operand applyOperator(QChar code, const Operand& a, const Operand& b);

} // namespace qr::formula
