#include "engine/ProgramSourceCheck.h"

#include "common/ValueKind.h"
#include "engine/BooleanVariables.h"
#include "engine/FormulaProtocol.h"
#include "engine/ProgramVariables.h"
#include "engine/TextVariables.h"
#include "engine/TimerParsers.h"
#include "platform/MarkedTimer.h"
#include "registry/ReloadRules.h"
#include "registry/VariableRegistry.h"

#include <exception>

namespace qr {

namespace {

// The scaling formula the device poll, the DDE timer or the MQTT receive
// would run on the row's raw values; the empty text when none would.
QString scalingFormulaOf(const ProgramSource& row, int kind)
{
    if (!row.topicName.trimmed().isEmpty()) return reload::subscribeSources(row.defaultData, row.scaling).scaling;
    const bool numeric = kind >= 0 && ValueKind(kind) != ValueKind::AsciiString && ValueKind(kind) != ValueKind::Boolean;
    if (numeric && !row.notes.isEmpty() && row.defaultData.contains(row.notes)) return row.defaultData;
    return {};
}

// A scaling formula is parsed as the timers parse it, the raw value and every
// other variable read as "0", whatever feeds the row: a device, a DDE cell, a
// subscription or a "$" field, which the trial pass below cannot reach
// without a received value.
void checkScaling(const ProgramSource& row, int kind, const QStringList& variables)
{
    const QString formula = scalingFormulaOf(row, kind);
    if (formula.isEmpty()) return;
    ValueList dataNew;
    for (const QString& name : variables) dataNew.append(name, QStringLiteral("0"));
    TimerParsers parsers;
    evaluateScaling(parsers[TimerParser::TimeDDE], dataNew, row.notes.trimmed(), QStringLiteral("0"), formula,
                    ScalingParseErrors::Raise);
}

} // namespace

void checkProgramSource(const ProgramSource& row, const QStringList& variables)
{
    const int kind = valueKindIndex(row.dataDisplay);
    checkScaling(row, kind, variables);
    // the registry rebuild reads the source trimmed
    const QString scaling = row.scaling.trimmed();
    if (kind < 0 || !row.topicName.trimmed().isEmpty() || scaling.startsWith(QLatin1Char('*'))
        || scaling.startsWith(QLatin1Char('=')))
        return;

    VariableRegistry registry;
    registry.reset(QString());
    for (const QString& name : variables) registry.appendBoth(name, QStringLiteral("0"), QStringLiteral("0"));
    VariableRecord record;
    record.Notes = row.notes;
    record.Scaling = scaling;
    record.DataDisplay = row.dataDisplay;
    record.DefaultData = row.defaultData;
    record.LastPublished = row.defaultData;
    record.ValueIndex = registry.indexOf(row.notes);
    if (record.ValueIndex <= 0)
        record.ValueIndex = registry.appendBoth(row.notes, QStringLiteral("0"), QStringLiteral("0"));
    registry.ProgramTables[size_t(kind)].push_back(record);

    TimerParsers parsers;
    MarkedTimer timer(QStringLiteral("SourceCheck"), 100, MarkedTimer::Kind::Paced);
    timer.setTag(tag::Running);
    std::exception_ptr fault;
    const auto keepFirst = [&fault](std::exception_ptr e) {
        if (!fault) fault = e;
    };
    switch (ValueKind(kind)) {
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
    default: {
        ValueList dataNew;
        ProgramVariables numbers(registry, parsers, dataNew);
        numbers.recordErrors().setListener(keepFirst);
        numbers.tick(ValueKind(kind), timer);
        break;
    }
    }
    if (fault) std::rethrow_exception(fault);
}

} // namespace qr
