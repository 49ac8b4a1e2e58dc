/*
 * Decides on each call which history schedules of the registry are due and appends one row to the
 * registry's LogQueue for each of them. A schedule's text is parsed on first use into a form: a
 * fixed minute, a fixed time, every n minutes, an interval, or a change of the value or of a
 * source variable. The form and the marker of the last row stay in the LogSchedule between calls.
 * A Pass reads the clock once, so every schedule is judged against the same moment and every row
 * of a call carries the same stamp.
 */
#include "history/LogSchedulePass.h"

#include "platform/Clock.h"
#include "platform/FileLog.h"
#include "text/DateTimeFormat.h"
#include "text/DateTimeParse.h"

namespace qr {

namespace {

// Positions in a "yyyy-mm-dd hh:nn:ss" stamp.
QStringView minuteOfHour(const QString& stamp) { return QStringView(stamp).mid(13, 3); } // ":nn"
QStringView hourMinute(const QString& stamp) { return QStringView(stamp).mid(11, 5); }   // "hh:nn"
QStringView minuteKey(const QString& stamp) { return QStringView(stamp).left(16); }      // "yyyy-mm-dd hh:nn"
int minute(const QString& stamp) { return QStringView(stamp).mid(14, 2).toInt(); }

const QString StampMask = QStringLiteral("yyyy-mm-dd hh:nn:ss");
const QString RowStampMask = QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz");

// Blanks around the digits are allowed; empty or non-numeric text fails.
bool readNumber(const QString& text, qint64& n)
{
    bool ok = false;
    n = text.trimmed().toLongLong(&ok, 10);
    return ok;
}

void read(LogSchedule& s)
{
    // Text after '@' names a source variable whose value gives the reference time; the part before
    // it is the schedule proper.
    const qsizetype at = s.Schedule.indexOf(QLatin1Char('@'));
    const QString proper = at < 0 ? s.Schedule : s.Schedule.left(at);
    const bool source = at >= 0;
    if (source) s.SourceName = s.Schedule.mid(at + 1).left(TextCapacity);
    s.Proper = proper.trimmed();
    // ":30" (3 characters) is a fixed minute and "08:30" (5) a fixed time; a colon with any other
    // length never writes.
    if (proper.contains(QLatin1Char(':'))) {
        s.Form = s.Proper.size() == 3 ? LogForm::FixedMinute : s.Proper.size() == 5 ? LogForm::FixedTime : LogForm::Never;
    } else if (proper.startsWith(QLatin1Char('='))) {
        // Zero is refused because EveryMinutes takes the minute modulo Number.
        s.Form = readNumber(proper.mid(1), s.Number) && s.Number != 0 ? LogForm::EveryMinutes : LogForm::NoNumber;
    } else if (proper.startsWith(QLatin1Char('*')) || proper.startsWith(QLatin1String("MQ"))) {
        s.Form = LogForm::Never;
    } else if (!s.Proper.isEmpty()) {
        // A plain number is an interval in milliseconds of the monotonic clock; a negative one
        // counts as no number.
        const bool ok = readNumber(s.Proper, s.Number) && s.Number >= 0;
        s.Form = !ok ? LogForm::NoNumber : source ? LogForm::IntervalSource : LogForm::Interval;
    } else {
        s.Form = source ? LogForm::OnSourceChange : LogForm::OnChange;
    }
    if (s.Form == LogForm::NoNumber)
        FileLog::write(QStringLiteral("History schedule \"%1\" of variable %2 holds no number: no row is written")
                           .arg(s.Schedule)
                           .arg(s.ID));
}

class Pass {
public:
    explicit Pass(VariableRegistry& r) : m_r(r), m_now(Clock::instance().now()), m_ms(Clock::instance().monotonicMs()) {}

    int run()
    {
        for (LogSchedule& s : m_r.LogSchedules) {
            // The form is read only while Unread, so once set it does not change.
            if (s.Form == LogForm::Unread) read(s);
            schedule(s);
        }
        return m_rows;
    }

private:
    const QString& clockStamp()
    {
        // Formatted only when some schedule falls back to the clock, and at most once per pass.
        if (m_clockStamp.isEmpty()) m_clockStamp = FormatDateTime(StampMask, m_now);
        return m_clockStamp;
    }

    // The reference time of a schedule as "yyyy-mm-dd hh:nn:ss".
    const QString& reference(LogSchedule& s)
    {
        if (s.SourceName.isEmpty()) return clockStamp();
        // A found index is cached; a name not found stays negative and is looked up again on the
        // next pass.
        if (s.SourceIndex < 0) s.SourceIndex = m_r.indexOf(s.SourceName);
        if (s.SourceIndex < 0 || s.SourceIndex >= m_r.CurrentValues.count()) return clockStamp();
        const QString text = m_r.IsiData(s.SourceIndex);
        // The source text is parsed only when it changes; a text that reads as no date leaves the
        // stamp empty, and the clock is used instead.
        if (!s.SourceRead || text != s.SourceText) {
            s.SourceRead = true;
            s.SourceText = text;
            const std::optional<double> t = TryStrToDateTime(text, DateReading{}, m_now);
            s.SourceStamp = t ? FormatDateTime(StampMask, *t) : QString();
        }
        return s.SourceStamp.isEmpty() ? clockStamp() : s.SourceStamp;
    }

    QString value(const LogSchedule& s) const
    {
        if (s.ValueIndex < 0 || s.ValueIndex >= m_r.CurrentValues.count()) return {};
        return m_r.IsiData(s.ValueIndex);
    }

    void schedule(LogSchedule& s)
    {
        switch (s.Form) {
        case LogForm::FixedMinute:
        case LogForm::FixedTime: {
            const QString& ref = reference(s);
            const QStringView part = s.Form == LogForm::FixedMinute ? minuteOfHour(ref) : hourMinute(ref);
            // Compares against the untrimmed reference parts: ":30" matches any stamp whose
            // minutes are 30, and the minute key keeps it to one row in that minute.
            if (part != s.Proper || minuteKey(ref) == s.LastMarker) return;
            // the marker names the minute, so each occurrence writes once
            s.LastMarker = minuteKey(ref).toString();
            break;
        }
        case LogForm::EveryMinutes: {
            const QString& ref = reference(s);
            // For "=15", minute 30 gives 30 % 15 = 0 and writes once in that minute, while minute
            // 31 writes nothing.
            if (minute(ref) % s.Number != 0 || minuteKey(ref) == s.LastMarker) return;
            s.LastMarker = minuteKey(ref).toString();
            break;
        }
        case LogForm::Interval:
        case LogForm::IntervalSource: {
            // The interval is checked first so the source is not read before it is due;
            // IntervalSource also needs the reference to have moved, so a source that does not
            // change writes nothing.
            if (m_ms - s.LastLogTick < s.Number) return;
            const QString& ref = reference(s);
            if (s.Form == LogForm::IntervalSource && ref == s.LastMarker) return;
            s.LastLogTick = m_ms;
            s.LastMarker = ref;
            break;
        }
        case LogForm::OnChange: {
            // the marker holds at most 255 characters: compare like with like
            const QString v = value(s);
            if (QStringView(v).left(TextCapacity) == s.LastMarker) return;
            s.LastMarker = cutText(v);
            break;
        }
        case LogForm::OnSourceChange: {
            const QString& ref = reference(s);
            if (ref == s.LastMarker) return;
            s.LastMarker = ref;
            break;
        }
        default:
            return;
        }
        // The row stamp carries milliseconds and is shared by all rows of the pass; the row stores
        // the trimmed value.
        if (m_rowStamp.isEmpty()) m_rowStamp = FormatDateTime(RowStampMask, m_now);
        m_r.LogQueue.append({s.ID, m_rowStamp, value(s).trimmed(), 0});
        ++m_rows;
    }

    VariableRegistry& m_r;
    const double m_now;
    const qint64 m_ms;
    QString m_clockStamp;
    QString m_rowStamp;
    int m_rows = 0;
};

} // namespace

int RunLogSchedules(VariableRegistry& registry) { return Pass(registry).run(); }

} // namespace qr
