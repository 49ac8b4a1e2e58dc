/*
 * Each TimeCoilVar tick runs programPass over the Boolean program table with the Boolean program
 * parser, and compute() handles one record. compute() picks a source by the first characters of
 * Scaling and stores the text it yields at the record's own entry. The two free functions turn
 * list matches and formula results into "1" or "0".
 */
#include "engine/BooleanVariables.h"

#include "engine/FormulaProtocol.h"
#include "engine/TimerParsers.h"
#include "platform/MarkedTimer.h"
#include "text/NumberText.h"

namespace qr {

QString listMatchValue(const QString& source, const QString& watched)
{
    static const QString one = QStringLiteral("1");
    static const QString zero = QStringLiteral("0");
    if (watched.isEmpty()) return zero;
    const QString value = watched.toUpper();
    // mid(1) drops the "?". Example: "?pump:Valve A" watching "valve" matches "VALVE A" and gives
    // "1".
    const QString list = source.mid(1).toUpper();
    for (const QStringView item : QStringView(list).split(u':'))
        if (item.contains(value)) return one;
    return zero;
}

QString booleanFormulaValue(const QString& result)
{
    if (result == QLatin1String("TRUE")) return QStringLiteral("1");
    if (result == QLatin1String("FALSE")) return QStringLiteral("0");
    double number = 0;
    // "2.5" gives "1" and "0" gives "0"; text that is not a number counts only when it is "true",
    // so "yes" gives "0".
    const bool truth = TryStrToFloat(result, number) ? number != 0
                                                     : result.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    return truth ? QStringLiteral("1") : QStringLiteral("0");
}

void BooleanVariables::TimeCoilVarTimer(const MarkedTimer& timer)
{
    TLineParser& parser = m_parsers.program(ValueKind::Boolean);
    programPass(m_registry.ProgramTables[size_t(ValueKind::Boolean)], timer, m_registry, m_client, m_errors,
                [&](VariableRecord& rec) { return compute(rec, parser); });
}

RecordStep BooleanVariables::compute(VariableRecord& rec, TLineParser& parser)
{
    // entry 0 is the operator's: a Boolean variable always stands behind it
    if (rec.ValueIndex <= 0) return RecordStep::Skip;
    const QString& source = rec.Scaling;
    if (source.isEmpty() || source.startsWith(QLatin1Char('*')) || source.startsWith(QLatin1Char('@')))
        return RecordStep::Publish;
    std::optional<QString> value;
    if (source.startsWith(QLatin1Char('$'))) {
        value = JsonKeyValue(source, m_registry);
    } else if (source.startsWith(QLatin1String("COM"))) {
        // Without a serial text callback the piece is read from empty text; an empty piece stores
        // nothing.
        QString piece = SerialValue(source, m_serialText ? m_serialText() : QString(), QStringLiteral("0"));
        if (!piece.isEmpty()) value = std::move(piece);
    } else if (source.startsWith(QLatin1Char('?'))) {
        // Entry 0 is the operator's, so a default naming it or no variable watches an empty value
        // and yields "0".
        const int watched = m_registry.indexOf(rec.DefaultData);
        value = listMatchValue(source, watched >= 1 ? m_registry.IsiData(watched) : QString());
    } else {
        static const QString falseText = QStringLiteral("FALSE");
        value = booleanFormulaValue(evaluateFormula(parser, m_registry.CurrentValues, source, falseText));
    }
    // With no value, the stored entry keeps its old text but the record is still published.
    if (value) m_registry.store(rec.ValueIndex, *value);
    return RecordStep::Publish;
}

} // namespace qr
