/*
 * Trial-runs a row's formulas before a save. formulaWork() names the scaling formulas, which are
 * checked first, and whether the row feeds a program table. Each check builds a throwaway list or
 * registry in which every named variable reads "0". The first program-family error found is
 * rethrown by inField() with the field caption prepended.
 */
#include "engine/ProgramSourceCheck.h"

#include "common/AppException.h"
#include "common/ValueKind.h"
#include "engine/BooleanVariables.h"
#include "engine/FormulaProtocol.h"
#include "engine/ProgramVariables.h"
#include "engine/TextVariables.h"
#include "engine/TimerParsers.h"
#include "platform/MarkedTimer.h"
#include "registry/VariableRegistry.h"

#include <exception>

namespace qr {

namespace {

// Runs work; an error of the program's own family is raised again under its
// class name, its message naming the field it was read from.
template <class Work>
void inField(const QString& field, Work&& work)
{
    try {
        work();
    } catch (const AppException& e) {
        // Keeps the class name and prefixes the message, e.g. "Nothing was saved. Formula
        // Expression: " followed by the original text.
        throw AppException(e.className(), QStringLiteral("Nothing was saved. %1: %2").arg(field, e.message()));
    }
}

void checkScaling(const FormulaRowText& row, const QString& formula, const QStringList& variables)
{
    ValueList dataNew;
    // Every other variable is present as "0", so a formula that names one parses.
    for (const QString& name : variables) dataNew.append(name, QStringLiteral("0"));
    TimerParsers parsers;
    evaluateScaling(parsers[TimerParser::TimeDDE], dataNew, row.notes.trimmed(), QStringLiteral("0"), formula,
                    ScalingParseErrors::Raise);
}

// One pass of the program timer of the kind over the row alone.
void checkProgramPass(const FormulaRowText& row, ValueKind kind, const QStringList& variables)
{
    VariableRegistry registry;
    registry.reset(QString());
    for (const QString& name : variables) registry.appendBoth(name, QStringLiteral("0"), QStringLiteral("0"));
    VariableRecord record;
    record.Notes = row.notes;
    record.Scaling = row.scaling.trimmed(); // the rebuild keeps the source trimmed
    record.DataDisplay = row.dataDisplay;
    record.DefaultData = row.defaultData;
    record.LastPublished = row.defaultData;
    // The row's own name is appended when the lookup gives no index above 0.
    record.ValueIndex = registry.indexOf(row.notes);
    if (record.ValueIndex <= 0)
        record.ValueIndex = registry.appendBoth(row.notes, QStringLiteral("0"), QStringLiteral("0"));
    registry.ProgramTables[size_t(kind)].push_back(record);

    TimerParsers parsers;
    // The Running tag keeps programPass from returning at once; a Stopped tag would skip the whole
    // pass.
    MarkedTimer timer(QStringLiteral("SourceCheck"), 100, MarkedTimer::Kind::Paced);
    timer.setTag(tag::Running);
    std::exception_ptr fault;
    // The pass logs record errors instead of throwing, so this listener keeps the first one for
    // the rethrow after the pass.
    const auto keepFirst = [&fault](std::exception_ptr e) {
        if (!fault) fault = e;
    };
    switch (kind) {
    case ValueKind::AsciiString: {
        TextVariables texts(registry, parsers);
        texts.recordErrors().setListener(keepFirst);
        texts.TimeStringVarTimer(timer);
        break;
    }
    case ValueKind::Boolean: {
        BooleanVariables booleans(registry, parsers);
        booleans.recordErrors().setListener(keepFirst);
        booleans.TimeCoilVarTimer(timer);
        break;
    }
    // Every other kind goes through the numeric tick, which looks the kind up in ProgramTables.
    default: {
        ValueList dataNew;
        ProgramVariables numbers(registry, parsers, dataNew);
        numbers.recordErrors().setListener(keepFirst);
        numbers.tick(kind, timer);
        break;
    }
    }
    if (fault) std::rethrow_exception(fault);
}

} // namespace

void checkProgramSource(const FormulaRowText& row, const QStringList& variables)
{
    const FormulaWork work = formulaWork(row);
    // Scaling formulas are checked before the program source, so a bad scaling hides an error in
    // the expression.
    for (const QString& formula : work.scalings)
        inField(ScalingDefaultDataField, [&] { checkScaling(row, formula, variables); });
    if (work.table == FormulaTable::Program)
        inField(FormulaExpressionField, [&] { checkProgramPass(row, ValueKind(work.kind), variables); });
}

} // namespace qr
