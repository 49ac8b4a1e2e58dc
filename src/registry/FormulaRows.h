#pragma once
// Which variable rows the run time works as formulas, and how: the one rule
// that the registry rebuild files rows by and that the variable editor's save
// check asks, so that the editor refuses exactly what the run time would fail
// on and lets through everything it would run.
#include "registry/VariableRowText.h"

#include <QString>
#include <QStringList>

namespace qr {

// The columns of a TagVariable row that decide how it is worked, as stored.
struct FormulaRowText {
    QString notes;       // the variable's name
    QString dataType;    // "Program Variables" or a device protocol
    QString dataDisplay; // the kind text
    QString scaling;     // the source ("Formula Expression")
    QString defaultData; // scaling formula, alternatives, list ("Scaling / Default Data")
    QString topicName;   // the MQTT topic that feeds the variable
};

// The table of the rebuild's kind walk that takes the row.
enum class FormulaTable {
    None,    // no timer works the row's source
    Program, // ProgramTables[kind]: the kind's program timer works the trimmed source
    Dde,     // DdeTable: the DDE timer reads the cell the source names
    Device,  // DeviceTables[kind]: the device poll reads the address the source names
};

struct FormulaWork {
    int kind = -1;                           // value kind; -1: none of the ten
    FormulaTable table = FormulaTable::None; // when the walk of its kind's view reaches it
    // Scaling formulas the run time puts a raw value through before it
    // stores it: the subscription's on a received payload, the DDE read's,
    // the device poll's, the program store's. Each names the variable.
    QStringList scalings;
};

FormulaWork formulaWork(const FormulaRowText& row);

} // namespace qr
