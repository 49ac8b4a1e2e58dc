/*
 * One base class and eight concrete error kinds, each passing a fixed class name and a fixed
 * English message to AppException; two of them add text from the formula through joined.
 */
#pragma once
// The formula evaluator's error family. Every class carries its own name so
// that the exception policy logs "Exception! EBracketError: ..." and the
// like; callers may catch ELineParserError for all of them.
#include "common/AppException.h"

namespace qr {

// The constructor is protected, so only the concrete kinds below can be thrown.
class ELineParserError : public AppException {
protected:
    ELineParserError(const QString& className, const QString& message) : AppException(className, message) {}
    // prefix is taken by value, so append grows that copy and returns it.
    static QString joined(QString prefix, QStringView tail) { return prefix.append(tail); }
};

class ENumParameterError : public ELineParserError {
public:
    ENumParameterError()
        : ELineParserError(QStringLiteral("ENumParameterError"), QStringLiteral("Wrong number of parameters")) {}
};

class EInvalidFunctionNameError : public ELineParserError {
public:
    EInvalidFunctionNameError()
        : ELineParserError(QStringLiteral("EInvalidFunctionNameError"), QStringLiteral("Invalid function name")) {}
};

class EDuplicateFunctionError : public ELineParserError {
public:
    EDuplicateFunctionError()
        : ELineParserError(QStringLiteral("EDuplicateFunctionError"), QStringLiteral("Function name already used")) {}
};

// Normalizer passes the offending character, with both halves of a surrogate pair included.
class EIllegalCharacterError : public ELineParserError {
public:
    explicit EIllegalCharacterError(QStringView character)
        : ELineParserError(QStringLiteral("EIllegalCharacterError"), joined(QStringLiteral("Illegal character "), character)) {}
};

class EBracketError : public ELineParserError {
public:
    EBracketError()
        : ELineParserError(QStringLiteral("EBracketError"), QStringLiteral("Wrong number of brackets")) {}
};

class EIncompatibleTypesError : public ELineParserError {
public:
    EIncompatibleTypesError()
        : ELineParserError(QStringLiteral("EIncompatibleTypesError"), QStringLiteral("Incompatible types")) {}
};

// parseFormula retries only this kind, with every variable read as "0", to tell a bad formula from
// a bad substituted value.
class EInvalidExpressionError : public ELineParserError {
public:
    // subExpression: the offending part in normalised form (codes, no blanks).
    explicit EInvalidExpressionError(QStringView subExpression)
        : ELineParserError(QStringLiteral("EInvalidExpressionError"),
                           joined(QStringLiteral("Invalid expression for "), subExpression)) {}
};

class ENoFuncError : public ELineParserError {
public:
    ENoFuncError() : ELineParserError(QStringLiteral("ENoFuncError"), QStringLiteral("No function assigned")) {}
};

} // namespace qr
