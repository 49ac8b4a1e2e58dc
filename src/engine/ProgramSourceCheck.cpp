#include "engine/ProgramSourceCheck.h"

#include "common/ValueKind.h"
#include "engine/BooleanVariables.h"
#include "engine/ProgramVariables.h"
#include "engine/TextVariables.h"
#include "engine/TimerParsers.h"
#include "platform/MarkedTimer.h"
#include "registry/VariableRegistry.h"

#include <exception>

namespace qr {

void checkProgramSource(const ProgramSource& row, const QStringList& variables)
{
    const int kind = valueKindIndex(row.dataDisplay);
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
