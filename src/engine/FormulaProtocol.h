#pragma once
// How every caller runs a formula: bind, Parse, Evaluate, fall back.
//
// A formula that does not parse is a configuration fault and is raised to
// the caller unchanged (the value timers log it for the one record).
// A formula that parses but fails to evaluate gives the caller's default.
//
// A formula can also fail to parse because of a value: a variable's value is
// substituted as it is, so a value that arrives from outside (a JSON field, a
// DDE cell, an MQTT payload) and reads as a broken function call, such as
// ABS(1+), breaks the tree. Such data must never end the program; that case
// is raised as SubstitutedValueError, which the caller catches for the one
// record (its old value stays, one file-log line per record and error kind).
#include "common/AppException.h"
#include "registry/ValueList.h"

#include <QString>
#include <QStringView>

namespace qr {

class TLineParser;

// A Parse that failed only because of a substituted value. Keeps the class
// name and message of the parser's error for the file log.
class SubstitutedValueError : public AppException {
public:
    using AppException::AppException;
};

// Parses with the parser's current binding. Raises the parser's own errors
// when the formula itself is at fault, SubstitutedValueError when it parses
// with every variable read as "0" but not with the actual values.
void parseFormula(TLineParser& parser, QStringView formula);

// Evaluates the last parsed tree; fallback on any evaluation error.
QString evaluateOr(const TLineParser& parser, const QString& fallback);

// Value formulas, sources and conditions: binds the registry's current
// values, parses (errors raised as parseFormula does) and evaluates, giving
// fallback on an evaluation error ("0" as a rule, "FALSE" for conditions,
// the empty text for text variables).
QString evaluateFormula(TLineParser& parser, const ValueList& currentValues, QStringView formula,
                        const QString& fallback);

// What a scaling formula that does not parse gives.
enum class ScalingParseErrors {
    GiveZero, // "0", like an evaluation error
    Raise,    // raised to the caller (every value timer, which logs it for the one record)
};

// Scaling of a raw value by a formula that names the variable itself: puts
// name "=" rawValue into the scratch list (replacing the entry of that name
// or appending one), binds the parser to the scratch list, parses and
// evaluates. Gives "0" on an evaluation error and, by parseErrors, on a
// formula that does not parse. A value in the scratch list that breaks the
// parse raises SubstitutedValueError either way. The parser is left unbound.
QString evaluateScaling(TLineParser& parser, ValueList& dataNew, const QString& name, const QString& rawValue,
                        const QString& formula, ScalingParseErrors parseErrors = ScalingParseErrors::GiveZero);

} // namespace qr
