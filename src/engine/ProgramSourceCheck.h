#pragma once
// What the variable editor asks before it saves a variable: would the run
// time be able to work every formula of the row? Which formulas those are is
// the run time's own rule (registry/FormulaRows.h); each is worked once by
// the code that works it at run time, on a private registry in which every
// variable reads "0", so the editor refuses exactly what the run time could
// not read.
#include "registry/FormulaRows.h"

#include <QString>
#include <QStringList>

namespace qr {

// The editor's captions of the two fields a formula is typed into.
inline const QString FormulaExpressionField = QStringLiteral("Formula Expression");
inline const QString ScalingDefaultDataField = QStringLiteral("Scaling / Default Data");

// Throws, for the first formula of the row that the run time cannot work, the
// error it would meet there, with the same class name and a message that
// names the field and says that nothing was saved, e.g. EIllegalCharacterError
// "Nothing was saved. Formula Expression: Illegal character @". The scaling
// formulas come first (parsed with the raw value and every other variable
// read as "0"), then the source that the program timer of the row's kind
// works, in one pass of that timer's own code: a formula, condition or
// scaling formula that does not parse, a serial selector that is no number.
// `variables` are the names of the other variables, which a formula may name.
// Rows the rule gives no formula (a device address, a DDE source, a clock or
// counter kind, a kind the run time does not know) pass.
void checkProgramSource(const FormulaRowText& row, const QStringList& variables);

} // namespace qr
