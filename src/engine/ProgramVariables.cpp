#include "engine/ProgramVariables.h"
#include "registry/FormulaRows.h"

#include "engine/FormulaValue.h"
#include "common/AppException.h"
#include "engine/FormulaProtocol.h"
#include "engine/TimerParsers.h"
#include "platform/MarkedTimer.h"
#include "registry/ValueProducer.h"
#include "text/Conversions.h"
#include "text/NumberText.h"
#include "text/QuotedText.h"

#include <limits>

namespace qr {

namespace {

// A decimal integer of a serial selector (optional blanks and sign, then
// digits), else the platform's conversion error.
int selectorInt(QStringView text)
{
    qint64 v = 0;
    if (!TryDecimalToInt64(text, v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw convertError(QStringLiteral("'%1' is not a valid integer value").arg(quotedText(text)));
    return int(v);
}

// The k-th comma-separated piece (from 1) when a "," follows it; otherwise
// (the last piece, fewer pieces, k of 0 or less) the last piece, trimmed.
QString commaPiece(const QString& text, int k)
{
    qsizetype begin = 0;
    for (int piece = 1;; ++piece) {
        const qsizetype end = text.indexOf(QLatin1Char(','), begin);
        if (end < 0) return text.mid(begin).trimmed();
        if (piece == k) return text.mid(begin, end - begin);
        begin = end + 1;
    }
}

} // namespace

std::optional<QString> variableValue(const VariableRegistry& registry, const QString& name)
{
    const int i = registry.indexOf(name);
    if (i < 0) return std::nullopt;
    return registry.IsiData(i);
}

std::optional<QString> JsonKeyValue(const QString& source, const VariableRegistry& registry)
{
    const qsizetype colon = source.indexOf(QLatin1Char(':'));
    if (colon < 0) return std::nullopt;
    const QString key = source.mid(1, colon - 1);
    if (key.isEmpty()) return std::nullopt;
    const std::optional<QString> payload = variableValue(registry, source.mid(colon + 1));
    // "0" is what a variable holds before anything was received
    if (!payload || *payload == formula::zeroText()) return std::nullopt;

    const qsizetype at = payload->indexOf(key);
    if (at < 0) return std::nullopt;
    const qsizetype close = payload->indexOf(QLatin1Char('}'), at);
    if (close < 0) return std::nullopt;
    // The cut read as an object of its own, which begins at the key: what
    // stood before the key (in particular the rest of a longer key that ends
    // with it) is not looked at.
    QString field = QStringLiteral("{\"");
    field.append(QStringView(*payload).mid(at, close - at + 1));
    field.remove(QLatin1String("\\n"));
    field.remove(QLatin1String("\\r"));
    field.remove(0, field.indexOf(QLatin1Char('{')) + 1);

    qsizetype match = field.indexOf(key + QStringLiteral("':"));
    if (match < 0) match = field.indexOf(key + QStringLiteral("\":"));
    if (match < 0) return std::nullopt;
    const qsizetype valueAt = match + key.size() + 2; // after the ":"
    qsizetype end = field.indexOf(QLatin1Char(','), valueAt);
    if (end < 0) end = field.indexOf(QLatin1Char('}'), valueAt);
    QString value = SpecialChar(end < 0 ? field.mid(valueAt) : field.mid(valueAt, end - valueAt + 1));
    if (value.endsWith(QLatin1Char('}')) || value.endsWith(QLatin1Char(','))) value.chop(1);
    value.remove(QLatin1Char('"'));
    value.remove(QLatin1Char('\''));
    return value;
}

QString SerialValue(const QString& source, const QString& serialText, const QString& start)
{
    const qsizetype colon = source.indexOf(QLatin1Char(':'));
    const QStringView selector = colon < 0 ? QStringView(source) : QStringView(source).mid(colon + 1);
    if (selector.isEmpty()) return serialText.trimmed();

    const qsizetype dot = selector.indexOf(u'.');
    if (dot >= 0) {
        const int from = selectorInt(selector.left(dot));
        const int count = selectorInt(selector.mid(dot + 1));
        const qsizetype at = from <= 0 ? 0 : qsizetype(from) - 1;
        if (count <= 0 || at >= serialText.size()) return {};
        return serialText.mid(at, count);
    }
    const qsizetype comma = selector.indexOf(u',');
    if (comma < 0) return start;
    const int k = selectorInt(selector.mid(comma + 1));
    if (serialText.isEmpty()) return start;
    return commaPiece(serialText, k);
}

std::optional<QString> ConditionalValue(TLineParser& parser, const VariableRecord& record,
                                        const VariableRegistry& registry)
{
    static const QString falseText = QStringLiteral("FALSE");
    const QString result =
        evaluateFormula(parser, registry.CurrentValues, QStringView(record.Scaling).mid(1), falseText);
    const QString& alternatives = record.DefaultData;
    const qsizetype colon = alternatives.indexOf(QLatin1Char(':'));
    if (result == QLatin1String("TRUE")) {
        const QString a = colon < 0 ? alternatives : alternatives.left(colon);
        return variableValue(registry, a).value_or(a);
    }
    if (colon < 0) return formula::zeroText();
    return variableValue(registry, alternatives.mid(colon + 1));
}

const QString& ProgramVariables::timerName(ValueKind kind)
{
    return TimerParsers::timerName(TimerParsers::programTimer(kind));
}

void programPass(std::vector<VariableRecord>& table, const MarkedTimer& timer, VariableRegistry& registry,
                 MqttPublisher* client, RecordErrors& errors, const std::function<RecordStep(VariableRecord&)>& work)
{
    if (timer.tag() == tag::Stopped) return;
    for (size_t i = 0; i < table.size(); ++i) {
        VariableRecord& rec = table[i];
        RecordStep step = RecordStep::Publish;
        // A value from outside that breaks the formula, and a formula or
        // selector of the row that cannot be read, cost that record its turn
        // only: its old value stays, and a configuration row that the editor
        // let through (or a hand-edited file) never ends the program, at start
        // or on any tick after.
        errors.run(rec.Notes, [&] { step = work(rec); });
        if (step == RecordStep::EndPass) break;
        // publishing a value that a payload template cannot take is the
        // value's fault, not the program's
        if (step == RecordStep::Publish)
            errors.run(rec.Notes, [&] { publishOnChange(rec, int(i), registry, client); });
        if (timer.tag() == tag::Stopped) break;
    }
    registry.ValuesProduced = true;
}

void ProgramVariables::tick(ValueKind kind, const MarkedTimer& timer)
{
    TLineParser& parser = m_parsers.program(kind);
    programPass(m_registry.ProgramTables[size_t(kind)], timer, m_registry, m_client, m_errors,
                [&](VariableRecord& rec) {
                    compute(rec, parser);
                    return RecordStep::Publish;
                });
}

void ProgramVariables::compute(VariableRecord& rec, TLineParser& parser)
{
    const QString& source = rec.Scaling;
    if (source.isEmpty()) return;
    const QChar first = source.front(); // most sources are formulas: one look at the first character tells
    if (first == u'$' || (first == u'C' && source.startsWith(QLatin1String("COM")))) {
        std::optional<QString> raw;
        if (source.front() == QLatin1Char('$')) {
            raw = JsonKeyValue(source, m_registry);
        } else {
            QString piece = SerialValue(source, m_serialText ? m_serialText() : QString(), formula::zeroText());
            if (!piece.isEmpty()) raw = std::move(piece);
        }
        if (!raw) return;
        const std::optional<QString> stored = scaledStore(rec, parser, *raw);
        if (stored && rec.LogEveryUpdate) queueHistoryRow(m_registry, rec.Notes, stored->trimmed());
        return;
    }
    if (first == u'?') {
        // never scaled, never logged
        if (const std::optional<QString> v = ConditionalValue(parser, rec, m_registry))
            m_registry.store(rec.ValueIndex, *v);
        return;
    }
    scaledStore(rec, parser, evaluateFormula(parser, m_registry.CurrentValues, source, formula::zeroText()));
}

std::optional<QString> ProgramVariables::scaledStore(VariableRecord& rec, TLineParser& parser, const QString& v)
{
    if (rec.ValueIndex < 0) return std::nullopt;
    // A DefaultData that names the variable itself is its scaling formula,
    // which sees the raw value under the variable's name in DataNew.
    const bool scaled = scalesByOwnName(rec.Notes, rec.DefaultData);
    const QString value =
        scaled ? evaluateScaling(parser, m_dataNew, rec.Notes, v, rec.DefaultData, ScalingParseErrors::Raise) : v;
    m_registry.store(rec.ValueIndex, value);
    return value;
}

} // namespace qr
