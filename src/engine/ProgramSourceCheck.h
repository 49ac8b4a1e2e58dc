#pragma once
// What the variable editor asks before it saves a program variable: would
// the program timer of its kind be able to work it? The row is worked once
// by that timer's own code, on a private registry in which every variable
// reads "0", so the editor refuses exactly what the runtime could not read.
#include <QString>
#include <QStringList>

namespace qr {

struct ProgramSource {
    QString notes;       // the variable's name
    QString dataDisplay; // its kind text
    QString scaling;     // its source, as saved
    QString defaultData; // scaling formula, alternatives or list variable
    QString topicName;   // an MQTT subscription feeds the variable when set
};

// Throws the parser's error for a scaling formula that does not parse, on
// any row (device, DDE, subscription, "$" field or formula). Then throws the
// first error the program timer of the row's kind meets when it
// works the row: a formula, condition or scaling formula that does not parse
// (the parser's own error, e.g. EIllegalCharacterError "Illegal character
// @"), a serial selector that is no number (EConvertError). `variables` are
// the names of the other variables, which a formula may name. Rows that no
// program timer works (a device address "*", a DDE source "=", a variable fed
// by a subscription, a clock or counter kind) and sources read from outside
// values only ("$" fields) pass.
void checkProgramSource(const ProgramSource& row, const QStringList& variables);

} // namespace qr
