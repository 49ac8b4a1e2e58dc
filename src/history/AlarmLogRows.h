#pragma once
// The rows of one read of the alarm history (the data-log viewer's alarm
// page, the alarm log window's list), made off the main thread and never
// changed after: a few dozen bytes per row (the time as a day and a time of
// day, the three numbers, the flag, the variable, the server's milliseconds,
// and the message as an index into the read's distinct messages, which
// repeat), so that a period of a million alarms stays in tens of megabytes
// and reaches its grid in one step. Shared by a grid's model and an export
// of it.
#include "history/CompactRows.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QTime>
#include <QVariant>
#include <memory>
#include <vector>

namespace qr {

class AlarmLogRows {
public:
    // Fields in the grid's order.
    enum Field { Date, Time, Message, DataValue, LowLimit, HighLimit, Flag, FieldCount };

    void reserve(int rows);
    // A null value (time or number) stays null.
    void append(const QDateTime& when, const QString& message, const QVariant& value, const QVariant& low,
                const QVariant& high, int flag, int id = 0, int milli = 0);
    // Writing is over: lets go of what only the making needed.
    void finish() { m_messages.finish(); }
    int count() const { return int(m_rows.size()); }
    // The field as the grid's model gives it: a date, a time, a text, a
    // number or null, the flag as an integer.
    QVariant value(int row, int field) const;
    int flag(int row) const { return m_rows[size_t(row)].flag; }
    int id(int row) const { return m_rows[size_t(row)].id; }
    int milli(int row) const { return m_rows[size_t(row)].milli; }
    const QString& message(int row) const { return m_messages.at(m_rows[size_t(row)].message); }

private:
    struct Row {
        qint32 day = 0;    // Julian day
        qint32 msecs = -1; // of the day; -1: no time
        double numbers[3] = {};
        quint32 message = 0;
        qint32 flag = 0;
        qint32 id = 0;
        qint32 milli = 0;
        quint8 nulls = 0; // bit n: numbers[n] is null
    };
    std::vector<Row> m_rows;
    DistinctTexts m_messages;
};

using SharedAlarmRows = std::shared_ptr<const AlarmLogRows>;

} // namespace qr
