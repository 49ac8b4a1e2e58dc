#include "engine/TextVariables.h"

#include "engine/FormulaProtocol.h"
#include "engine/TimerParsers.h"
#include "platform/Clock.h"
#include "platform/MarkedTimer.h"
#include "text/Conversions.h"
#include "text/DateTimeFormat.h"
#include "text/DateTimeParse.h"
#include "text/NumberText.h"
#include "text/TextTemplates.h"

#include <cmath>

namespace qr {

namespace {

const QLatin1Char quote('"');

// The object or list text cut from the front of `list`: from its first "{"
// (its first character when it has none), as many characters as the position
// of its first "}" counted from 1, trimmed. The list loses as many characters
// from its front as the cut has, and is trimmed.
QStringView cutObject(QStringView& list)
{
    const qsizetype open = list.indexOf(u'{');
    const qsizetype count = list.indexOf(u'}') + 1;
    const QStringView object = count < 1 ? QStringView() : list.mid(open < 0 ? 0 : open, count).trimmed();
    list = list.mid(object.size()).trimmed();
    return object;
}

// Where the first field of `fields` ends (the index of the character before
// which it ends: a ",", a double quote or the "}"; the size of the text when
// there is none of them).
qsizetype fieldEnd(QStringView fields)
{
    const qsizetype commaQuote = fields.indexOf(QLatin1String(",\""));
    if (commaQuote >= 0) return commaQuote;
    const qsizetype quoteComma = fields.indexOf(QLatin1String("\","));
    if (quoteComma >= 0) {
        const qsizetype colon = fields.indexOf(u':');
        const bool quotedValue = fields.mid(colon + 1).trimmed().startsWith(quote);
        return quotedValue ? quoteComma : fields.indexOf(u',');
    }
    const qsizetype close = fields.indexOf(u'}');
    return close < 0 ? fields.size() : close;
}

// The raw value of a field with the separators that the cut left on it removed.
QString cleanRawValue(QString raw)
{
    if (raw.contains(quote)) raw.replace(QLatin1String("\","), QLatin1String("\""));
    else raw.remove(QLatin1Char(','));
    if (raw.endsWith(QLatin1Char('}'))) raw.chop(1);
    if (raw.endsWith(QLatin1Char(','))) {
        const qsizetype close = raw.indexOf(QLatin1Char('}'));
        if (close >= 0) raw.truncate(close);
        else raw.chop(1);
    }
    return raw;
}

// A field text read as a date-time, written "yyyy-mm-dd hh:nn:ss". A text
// with "T" is read as ISO 8601 (its first 19 characters, which gives the
// current time when they are no date-time), any other by the program's own
// date and time settings.
std::optional<QString> fieldDateTime(const QString& text, double now)
{
    static const QString mask = QStringLiteral("yyyy-mm-dd hh:nn:ss");
    if (text.size() < 5 || !text.contains(QLatin1Char(':'))) return std::nullopt;
    if (text.contains(QLatin1Char('T')))
        return FormatDateTime(mask, ISOToDateTime(QString(text.left(19) + QLatin1Char('Z')), now));
    const std::optional<double> value = TryStrToDateTime(text, DateReading{}, now);
    if (!value) return std::nullopt;
    return FormatDateTime(mask, *value);
}

// The name of an array-field entry: the owner's name, the object number and
// the field number, each with at least three digits.
QString fieldEntryName(const QString& owner, int object, int field)
{
    return owner + QString::number(object).rightJustified(3, QLatin1Char('0'))
           + QString::number(field).rightJustified(3, QLatin1Char('0'));
}

void storeField(VariableRegistry& registry, const QString& name, const QString& value)
{
    const int i = registry.indexOf(name);
    if (i < 0) registry.appendBoth(name, value, QString());
    else registry.store(i, value);
}

// Stores every field of the object text after its "{"; returns when the
// object's fields are used up.
void expandFields(VariableRegistry& registry, const QString& owner, int object, QStringView fields, double now)
{
    int field = 0;
    while (!fields.isEmpty()) {
        const qsizetype end = fieldEnd(fields);
        const QStringView text = fields.left(end).trimmed();
        const qsizetype colon = text.indexOf(u':');
        const QStringView raw = colon < 0 ? text : text.mid(colon + 1);
        ++field;
        storeField(registry, fieldEntryName(owner, object, field),
                   arrayFieldValue(cleanRawValue(raw.toString()), now).trimmed());

        fields = fields.mid(end + 1).trimmed();
        const qsizetype nextQuote = fields.indexOf(quote);
        if (nextQuote > 0) fields = fields.mid(nextQuote).trimmed();
        if (!fields.contains(u'}')) return;
    }
}

} // namespace

QString arrayFieldValue(const QString& raw, double now)
{
    // A blank after the field's ":" is no part of the value: it would keep
    // null from reading as 0 and shift an ISO time out of its 19 characters.
    QString text = raw.trimmed();
    if (text.contains(quote)) {
        text.remove(quote);
        return fieldDateTime(text, now).value_or(text);
    }
    if (std::optional<QString> dateTime = fieldDateTime(text, now)) return *dateTime;
    if (text == QLatin1String("null") || text == QLatin1String("NAN")) return QStringLiteral("0");
    text.remove(QLatin1Char(','));
    // negative numbers and date texts stay text
    for (const QChar c : {u':', u'-', u'/'})
        if (text.contains(c)) return text;
    double number = 0;
    if (!TryStrToFloat(text, number)) return text; // true, false and other words
    const float single = float(number);
    if (!std::isfinite(single)) return text; // beyond single precision: kept as written
    return FloatToStr(double(single));
}

ArrayExpansion expandArrayFields(VariableRegistry& registry, const QString& owner, const QString& payload, double now)
{
    // The list: the text after the first "[" up to before the first "]".
    // Views into the payload: a long array is cut without copying its rest
    // again for every object.
    const QStringView text(payload);
    const qsizetype open = text.indexOf(u'[') + 1;
    const qsizetype count = text.indexOf(u']') + 1 - 2;
    QStringView list = count < 1 ? QStringView() : text.mid(open, count);
    if (list.isEmpty()) {
        // no list: the first object of the payload
        const qsizetype brace = text.indexOf(u'{');
        const qsizetype length = text.indexOf(u'}') + 1;
        if (length < 1) return ArrayExpansion::EndPass;
        list = text.mid(brace < 0 ? 0 : brace, length);
        if (list.isEmpty()) return ArrayExpansion::EndPass;
    }

    int object = 0;
    while (!list.isEmpty() && list.contains(u'}')) {
        QStringView cut = cutObject(list);
        if (!cut.contains(u'}')) cut = cutObject(list);
        if (list.startsWith(u',')) list = list.mid(1);
        // plain values of a list of numbers or texts are no object
        if (!cut.contains(u'{')) continue;
        ++object;
        expandFields(registry, owner, object, cut.mid(cut.indexOf(u'{') + 1).trimmed(), now);
    }
    return ArrayExpansion::Done;
}

void TextVariables::TimeStringVarTimer(const MarkedTimer& timer)
{
    TLineParser& parser = m_parsers.program(ValueKind::AsciiString);
    programPass(m_registry.ProgramTables[size_t(ValueKind::AsciiString)], timer, m_registry, m_client, m_errors,
                [&](VariableRecord& rec) { return compute(rec, parser); });
}

RecordStep TextVariables::compute(VariableRecord& rec, TLineParser& parser)
{
    const QString& source = rec.Scaling;
    std::optional<QString> value;
    if (source.isEmpty()) {
        if (!rec.DefaultData.contains(QLatin1Char('{'))) return RecordStep::Publish;
        value = UpdateREQ(rec.DefaultData, m_registry.CurrentValues);
    } else if (source.startsWith(QLatin1Char('$'))) {
        value = JsonKeyValue(source, m_registry);
    } else if (source.startsWith(QLatin1String("COM"))) {
        QString piece = SerialValue(source, m_serialText ? m_serialText() : QString(), QString());
        if (!piece.isEmpty()) value = std::move(piece);
    } else if (source.startsWith(QLatin1Char('?'))) {
        value = ConditionalValue(parser, rec, m_registry);
    } else if (source.startsWith(QLatin1Char('@'))) {
        // the owner's own entry is not changed
        const std::optional<QString> payload = variableValue(m_registry, source.mid(1));
        // "0" is what a variable holds before anything was received
        if (!payload || *payload == QLatin1String("0")) return RecordStep::Publish;
        if (expandArrayFields(m_registry, rec.Notes, *payload, Clock::instance().now()) == ArrayExpansion::EndPass)
            return RecordStep::EndPass;
        return RecordStep::Publish;
    } else if (std::optional<QString> copied = variableValue(m_registry, source)) {
        value = std::move(copied);
    } else {
        value = evaluateFormula(parser, m_registry.CurrentValues, source, QString());
    }
    if (value) m_registry.store(rec.ValueIndex, *value);
    return RecordStep::Publish;
}

} // namespace qr
