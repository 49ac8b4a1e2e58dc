/*
 * Computes the value texts of the date, time and date-time records and runs the timers' passes
 * over their tables. Each Timer handler hands its table and a compute function to pass, which
 * reads the clock once and computes each record under the error runner. produce then stores the
 * trimmed value into the record's own entry, queues a history row when the record logs every
 * update, and publishes on change. Date-time records read their source through dateTimeSource,
 * which falls back to the clock. For a "$" source, JsonKeyCut's EndPass outcome ends the pass
 * early.
 */
#include "engine/ClockVariables.h"

#include "common/AppException.h"
#include "common/ValueKind.h"
#include "engine/ProgramVariables.h"
#include "platform/Clock.h"
#include "platform/MarkedTimer.h"
#include "registry/ValueProducer.h"
#include "text/Conversions.h"
#include "text/DateOrderRule.h"
#include "text/DateTimeFormat.h"
#include "text/DateTimeParse.h"
#include "text/DayCount.h"
#include "text/NumberText.h"
#include "text/TextTemplates.h"
#include "text/QuotedText.h"

#include <cmath>
#include <limits>

namespace qr {

namespace {

// A decimal integer (optional blanks and sign, then digits), else the
// platform's conversion error.
int decimalInt(QStringView text)
{
    qint64 v = 0;
    // A number that parses but lies outside int, such as 3000000000, throws the same conversion
    // error as text that does not parse.
    if (!TryDecimalToInt64(text, v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw convertError(QStringLiteral("'%1' is not a valid integer value").arg(quotedText(text)));
    return int(v);
}

// Date texts with "/": month/day/year when the first "/" is the third
// character, else year/month/day.
DateReading slashReading(QStringView s)
{
    // "mm/dd/yyyy" has its first "/" at index 2 and reads month-first; "yyyy/mm/dd" has it at
    // index 4 and reads year-first. Time parts are split on ":".
    return {u'/', s.indexOf(u'/') == 2 ? DateOrder::MonthDayYear : DateOrder::YearMonthDay, u':'};
}

// The name between the first "(" and the first ")"; empty when there is none.
QString bracketName(const QString& s)
{
    const qsizetype open = s.indexOf(QLatin1Char('('));
    const qsizetype close = s.indexOf(QLatin1Char(')'));
    // A ")" before the "(" also gives empty; "()" gives an empty name through mid with length 0.
    if (open < 0 || close <= open) return {};
    return s.mid(open + 1, close - open - 1);
}

// A template result of the form yyyy-m-d time, taken apart by position.
double templateDate(const QString& t, double now)
{
    // The year is always the first four characters, and the month starts after the separator at
    // index 4.
    const int year = decimalInt(QStringView(t).left(4));
    const QString afterYear = t.mid(5);
    const qsizetype monthEnd = afterYear.indexOf(QLatin1Char('-'));
    const int month = decimalInt(monthEnd < 0 ? QStringView() : QStringView(afterYear).left(monthEnd));
    // The rest after the month, and the time after the day, are each capped at 20 characters.
    const QString rest = afterYear.mid(monthEnd + 1, 20);
    const qsizetype blank = rest.indexOf(QLatin1Char(' '));
    const int day = decimalInt(blank < 0 ? QStringView() : QStringView(rest).left(blank));
    const QString time = rest.mid(blank + 1, 20);
    const std::optional<double> date = EncodeDate(year, month, day);
    const std::optional<double> clock = TryStrToTime(time, DateReading{u'-', DateOrder::YearMonthDay, u':'});
    // When the parts encode no valid date, or the time part does not read, the clock value is
    // returned instead of an error.
    if (!date || !clock) return now;
    return ComposeDateTime(*date, *clock);
}

// r of a "Function DateTime" variable whose Scaling is not empty; nothing
// when the JSON cut ends the pass.
std::optional<double> dateTimeSource(const VariableRecord& rec, const VariableRegistry& registry, double now)
{
    const QString& s = rec.Scaling;
    const QString upper = s.toUpper();
    double r = now;

    // The form is "$" key ":" variable: the JSON key lies between "$" and the first colon, and the
    // variable holding the payload comes after it.
    if (s.startsWith(QLatin1Char('$'))) {
        const qsizetype colon = s.indexOf(QLatin1Char(':'));
        if (colon < 0) return r;
        const std::optional<QString> payload = variableValue(registry, s.mid(colon + 1));
        if (!payload || *payload == QLatin1String("0")) return r;
        const JsonCut cut = JsonKeyCut(s.mid(1, colon - 1), *payload);
        // nullopt travels up through dateTimeFunctionValue to pass, which stops at this record.
        if (cut.outcome == JsonCut::Outcome::EndPass) return std::nullopt;
        if (cut.outcome == JsonCut::Outcome::Value)
            return TryStrToDateTime(cut.value, DateOrderRule(cut.value), now).value_or(r);
        return r;
    }
    // The branches are tried in this order on the upper-cased Scaling, so a Scaling containing
    // both "EDITOR" and "ISOTODATETIME" takes the editor branch.
    if (upper.contains(QLatin1String("EDITOR"))) {
        // the value a date input of the dashboard stored into the own entry
        const QString own = rec.ValueIndex < 0 ? QString() : registry.IsiData(rec.ValueIndex);
        if (own == QLatin1String("0")) return r;
        return TryStrToDateTime(own, DateReading{}, now).value_or(r);
    }
    if (upper.contains(QLatin1String("UNIXTODATETIME")) || upper.contains(QLatin1String("TIMESTAMPTODATETIME"))) {
        // UNIXTODATETIME wins when both names appear. A missing variable becomes an empty text,
        // which the converter may reject into the catch below.
        const bool seconds = upper.contains(QLatin1String("UNIXTODATETIME"));
        const QString value = variableValue(registry, bracketName(s)).value_or(QString());
        try {
            return seconds ? UnixToDateTime(value, now) : TimeStampToDateTime(value, now);
        } catch (const AppException&) {
            return now; // no epoch number: the clock
        }
    }
    if (upper.contains(QLatin1String("ISOTODATETIME"))) {
        const std::optional<QString> value = variableValue(registry, bracketName(s));
        // A missing, empty or "0" value keeps the clock.
        if (!value || value->isEmpty() || *value == QLatin1String("0")) return r;
        return ISOToDateTime(*value, now);
    }
    // "=" name: the named variable's value, read with the order DateOrderRule picks for it.
    if (s.startsWith(QLatin1Char('='))) {
        const std::optional<QString> value = variableValue(registry, s.mid(1));
        if (!value) return r;
        return TryStrToDateTime(*value, DateOrderRule(*value), now).value_or(r);
    }
    if (s.contains(QLatin1Char('{'))) {
        // UpdateREQ fills the template from the current values. A result with "-" at index 4
        // (yyyy-m-d) is taken apart by position; any other is read with the slash rule.
        const QString t = UpdateREQ(s.trimmed(), registry.CurrentValues);
        if (t.indexOf(QLatin1Char('-')) == 4) return templateDate(t, now);
        return TryStrToDateTime(t, slashReading(t), now).value_or(r);
    }
    const std::optional<QString> value = variableValue(registry, s);
    if (!value || value->isEmpty()) return r;
    QString text = *value;
    // Dashes become slashes only when no slash is present, so "yyyy-mm-dd" turns into "yyyy/mm/dd"
    // and slashReading sees "/" at index 4: year-first.
    if (!text.contains(QLatin1Char('/'))) text.replace(QLatin1Char('-'), QLatin1Char('/'));
    return TryStrToDateTime(text, slashReading(text), now).value_or(r);
}

} // namespace

JsonCut JsonKeyCut(const QString& key, const QString& payload)
{
    // Counts below are as the positions of the cut's texts give them: a
    // position p (from 1) of a text found, 0 when it is not there.
    const auto position = [](const QString& in, const QString& what) { return in.indexOf(what) + 1; };

    // The cut starts at the first "[{" (or at 0) and its length is the 1-based position of "}]".
    // With no "}]" the length is 0, the cut is empty and falls back to the whole payload.
    QString chunk = payload.mid(std::max<qsizetype>(0, payload.indexOf(QLatin1String("[{"))),
                                position(payload, QStringLiteral("}]")));
    if (chunk.isEmpty()) chunk = payload;
    if (chunk == payload) {
        chunk = payload.mid(std::max<qsizetype>(0, payload.indexOf(QLatin1Char('{'))),
                            position(payload, QStringLiteral("}")));
        // With no "}" in the payload the length is 0, so a payload such as "abc" ends the pass.
        if (chunk.isEmpty()) return {JsonCut::Outcome::EndPass, {}};
    }
    // u runs up to and including the first "}"; the literal two-character sequences \n and \r are
    // then removed.
    QString u = chunk.left(position(chunk, QStringLiteral("}")));
    u.remove(QLatin1String("\\n"));
    u.remove(QLatin1String("\\r"));
    const qsizetype firstClose = u.indexOf(QLatin1Char('}'));
    // NoValue unless u holds a "{" and its first "}" is its last character.
    if (!u.contains(QLatin1Char('{')) || firstClose != u.size() - 1) return {};
    u = u.mid(u.indexOf(QLatin1Char('{')) + 1);

    // The key is matched followed by a single quote and a colon, then by a double quote and a
    // colon.
    QString pattern = key + QStringLiteral("':");
    qsizetype at = u.indexOf(pattern);
    if (at < 0) {
        pattern = key + QStringLiteral("\":");
        at = u.indexOf(pattern);
    }
    if (at < 0) return {};
    // at + pattern.size() - 1 is the colon's index, so u starts at the colon.
    u = u.mid(at + pattern.size() - 1, position(u, QStringLiteral("}")));

    // With u = :"x", the colon is at position 1 and the comma at 5, so mid(1, 4) gives "x", plus
    // the comma. The chop and quote removal leave x.
    const qsizetype c = position(u, QStringLiteral(":"));
    qsizetype e = position(u, QStringLiteral(","));
    if (e == 0) e = position(u, QStringLiteral("}"));
    QString v = SpecialChar(e > 0 ? u.mid(c, e - 1) : QString());
    if (v.endsWith(QLatin1Char('}')) || v.endsWith(QLatin1Char(','))) v.chop(1);
    v.remove(QLatin1Char('"'));
    v.remove(QLatin1Char('\''));
    // A field that is present but empty still counts as Value, with an empty text.
    return {JsonCut::Outcome::Value, v};
}

QString dateFunctionValue(const VariableRecord& rec, double now)
{
    // Scaling is a whole-day offset: "-1" gives yesterday. floor drops the time of day before the
    // offset is added.
    const int offset = rec.Scaling.isEmpty() ? 0 : decimalInt(rec.Scaling);
    const double day = std::floor(now) + offset;
    const QString& kind = rec.DataDisplay;
    if (kind == kind::FunctionDate)
        return rec.TagDataFormat.isEmpty() ? DateToStr(day) : FormatDateTime(rec.TagDataFormat, day);
    if (kind == kind::FunctionYear) return FormatDateTime(QStringLiteral("yyyy"), day);
    if (kind == kind::FunctionMonth) return FormatDateTime(QStringLiteral("m"), day);
    if (kind == kind::FunctionDay) return FormatDateTime(QStringLiteral("d"), day);
    // An unknown kind gives an empty text, which pass still stores and publishes.
    return {};
}

QString timeFunctionValue(const VariableRecord& rec, double now)
{
    // The fractional part of the day count is the time of day: 45000.75 gives 0.75.
    const double time = now - std::floor(now);
    const QString& kind = rec.DataDisplay;
    if (kind == kind::FunctionTime)
        return rec.TagDataFormat.isEmpty() ? TimeToStr(time) : FormatDateTime(rec.TagDataFormat, time);
    if (kind == kind::FunctionHour) return FormatDateTime(QStringLiteral("h"), time);
    if (kind == kind::FunctionMinute) return FormatDateTime(QStringLiteral("n"), time);
    if (kind == kind::FunctionSecond) return FormatDateTime(QStringLiteral("s"), time);
    return {};
}

std::optional<QString> dateTimeFunctionValue(const VariableRecord& rec, const VariableRegistry& registry, double now)
{
    // without a source the time is written also at midnight
    if (rec.Scaling.isEmpty()) return DateToStr(now) + QLatin1Char(' ') + TimeToStr(now);
    // A non-empty Scaling names a source. Its unreadable cases already fell back to now inside
    // dateTimeSource.
    const std::optional<double> r = dateTimeSource(rec, registry, now);
    if (!r) return std::nullopt;
    return DateTimeToStr(*r);
}

template <class Compute>
void ClockVariables::pass(std::vector<VariableRecord>& table, const MarkedTimer& timer, Compute compute)
{
    // A timer stopped before the pass leaves ValuesProduced unchanged.
    if (timer.tag() == tag::Stopped) return;
    // Each record of one pass sees the same instant.
    const double now = Clock::instance().now();
    for (size_t i = 0; i < table.size(); ++i) {
        VariableRecord& rec = table[i];
        bool endPass = false;
        // a record that fails keeps its old value; the records after it go on
        m_errors.run(rec.Notes, [&] {
            const std::optional<QString> v = compute(rec, now);
            if (v) produce(rec, int(i), *v);
            else endPass = true;
        });
        // Records after the break keep their old values, yet ValuesProduced is still set below.
        if (endPass || timer.tag() == tag::Stopped) break;
    }
    m_registry.ValuesProduced = true;
}

void ClockVariables::produce(VariableRecord& rec, int position, const QString& v)
{
    // A record without an entry of its own stores nothing and queues no history row.
    if (rec.ValueIndex >= 0) {
        const QString stored = v.trimmed();
        m_registry.store(rec.ValueIndex, stored);
        if (rec.LogEveryUpdate) queueHistoryRow(m_registry, rec.Notes, stored);
    }
    // Publish on change of the value as computed, also without an entry of
    // its own.
    publishValueOnChange(rec, position, v, m_client);
}

void ClockVariables::TimerDateTimer(const MarkedTimer& timer)
{
    // The date and time computes always yield a value, so only the date-time pass can end early.
    pass(m_registry.DateFunctionTable, timer,
         [](const VariableRecord& r, double now) -> std::optional<QString> { return dateFunctionValue(r, now); });
}

void ClockVariables::TimerTimeTimer(const MarkedTimer& timer)
{
    pass(m_registry.TimeFunctionTable, timer,
         [](const VariableRecord& r, double now) -> std::optional<QString> { return timeFunctionValue(r, now); });
}

void ClockVariables::TimerDateTimeTimer(const MarkedTimer& timer)
{
    pass(m_registry.DateTimeFunctionTable, timer,
         [this](const VariableRecord& r, double now) { return dateTimeFunctionValue(r, m_registry, now); });
}

} // namespace qr
