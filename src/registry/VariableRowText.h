#pragma once
// How the run time reads two columns of a TagVariable row: the kind text
// (DataDisplay) and a DefaultData that scales by the variable's own name.
// The ground both the rebuild's per-variable rules and the formula rule
// stand on, so neither of those needs the other for it.
#include <QString>

namespace qr {

// The value kind of a kind text, compared as the configuration file compares
// it (letter case ignored, blanks kept): "float" is Float, " Float" is none.
int formulaKindOf(const QString& dataDisplay);

// A DefaultData that holds the variable's own name is its scaling formula.
bool scalesByOwnName(const QString& notes, const QString& defaultData);

} // namespace qr
