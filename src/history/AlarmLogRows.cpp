/*
 * Packs alarm rows into fixed-size records and unpacks them again. append() turns a time into a
 * day and milliseconds, records which numbers are null and stores each message only once. value()
 * rebuilds the typed QVariant the grid shows from a record.
 */
#include "history/AlarmLogRows.h"

#include "history/HistoryTasks.h"

namespace qr {

void AlarmLogRows::reserve(int rows)
{
    if (rows > 0) m_rows.reserve(size_t(rows));
}

void AlarmLogRows::append(const QDateTime& when, const QString& message, const QVariant& value, const QVariant& low,
                          const QVariant& high, int flag, int id, int milli)
{
    // a read that takes its rows in progresses: its attempt is not cut
    HistoryTasks::rowArrived();
    Row r;
    // An invalid time leaves msecs at -1, which value() reads as no date and no time.
    if (when.isValid()) {
        r.day = qint32(when.date().toJulianDay());
        r.msecs = when.time().msecsSinceStartOfDay();
    }
    const QVariant* numbers[3] = {&value, &low, &high};
    for (int n = 0; n < 3; ++n) {
        // Bit n marks a null and the number stays 0: a null low limit alone gives nulls = 2.
        if (numbers[n]->isNull()) r.nulls |= quint8(1u << n);
        else r.numbers[n] = numbers[n]->toDouble();
    }
    r.message = m_messages.add(message);
    r.flag = flag;
    r.id = id;
    r.milli = milli;
    m_rows.push_back(r);
}

QVariant AlarmLogRows::value(int row, int field) const
{
    // Out of range gives an invalid QVariant. flag(), id() and milli() do no such check.
    if (row < 0 || row >= count()) return {};
    const Row& r = m_rows[size_t(row)];
    switch (field) {
    case Date: return r.msecs < 0 ? QVariant(QMetaType::fromType<QDate>()) : QVariant(QDate::fromJulianDay(r.day));
    case Time: return r.msecs < 0 ? QVariant(QMetaType::fromType<QTime>()) : QVariant(QTime::fromMSecsSinceStartOfDay(r.msecs));
    case Message: return m_messages.at(r.message);
    case DataValue:
    case LowLimit:
    case HighLimit: {
        // DataValue, LowLimit and HighLimit are consecutive in Field, so n runs 0 to 2, matching
        // both the numbers array and the null bits.
        const int n = field - DataValue;
        // A typed null keeps the column reading as a number.
        return (r.nulls & (1u << n)) ? QVariant(QMetaType::fromType<double>()) : QVariant(r.numbers[n]);
    }
    case Flag: return r.flag;
    default: return {};
    }
}

} // namespace qr
