#pragma once
// The platform's arithmetic errors as the formula evaluator raises them.
// Callers of Evaluate substitute their default and never show these texts.
#include "common/AppException.h"

namespace qr {

// A floating-point division of a non-zero value by zero.
inline AppException zeroDivideError()
{
    return {QStringLiteral("EZeroDivide"), QStringLiteral("Floating point division by zero")};
}
// 0/0 and other operations without a defined result.
inline AppException invalidOpError()
{
    return {QStringLiteral("EInvalidOp"), QStringLiteral("Invalid floating point operation")};
}
// A floating-point result beyond the representable range.
inline AppException overflowError()
{
    return {QStringLiteral("EOverflow"), QStringLiteral("Floating point overflow")};
}
// An integer division or remainder by zero.
inline AppException divByZeroError() { return {QStringLiteral("EDivByZero"), QStringLiteral("Division by zero")}; }
// An integer quotient beyond the 32-bit range.
inline AppException intOverflowError() { return {QStringLiteral("EIntOverflow"), QStringLiteral("Integer overflow")}; }

} // namespace qr
