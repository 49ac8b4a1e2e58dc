#pragma once
// The viewers' reads of the history database. Every period is a range on
// the time column (never a function of it), so the reads by variable use the
// (ID, DataDateTime) index of taglog. Each throws EDatabaseError on failure.
#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <vector>

namespace qr {
// The banner line of a viewer whose history server cannot be reached or read.
inline const QString ReadFailureLine = QStringLiteral(" MariaDB SQL Server Fail To Connecting");
} // namespace qr

namespace qr::viewers {

struct TagItemRow {
    int ID = 0;
    QString ItemName;
    QString Minimum;
    QString Maximum;
    QString Latitude;
    QString Longitude;
};

struct StatRow {
    double x = 0; // hour of the day, or the day as msecs since the epoch
    double max = 0;
    double avg = 0;
    double min = 0;
};

// The line of a period's raw rows (the maintenance page's chart), made
// with the rows off the main thread: the points (msecs since the epoch,
// value) in time order, the values' range and the earliest and latest time.
struct RawLine {
    QList<QPointF> points;
    double lo = 0, hi = 1;
    qint64 first = 0, last = 0;
};

// The server keeps local wall-clock times without their offset; a chart
// places them as moments (msecs since the epoch) of a period from `start`
// to `end`, by one rule: where the clocks change within the period, the
// times the change skips read as after it, and those it repeats as their
// first pass, whatever row came before. Only the few changes are looked up,
// so no date-time value is built per row.
class WallClockMoments {
public:
    WallClockMoments(const QDateTime& start, const QDateTime& end);
    // A row's time as microseconds of wall-clock time after the start.
    double at(double microsAfterStart) const;
    // A row's time as the date-time the server's text reads (its offset,
    // a guess where the clocks repeat an hour, is not looked at).
    double of(const QDateTime& wallClock) const;

private:
    double ofWall(double wall) const; // wall-clock time as msecs counted in UTC
    struct Change {
        double wall; // as milliseconds counted in UTC
        double offset;
    };
    double m_base, m_baseOffset;
    std::vector<Change> m_changes;
};

// The local date-time of a day and a time of day picked (to the second).
// A time the clocks skip (the spring change's hour) is the same time after
// the change, as the rows' times read: Qt leaves it an invalid date-time,
// whose text is empty and whose period would start at the first row ever.
QDateTime pickedDateTime(const QDate& day, const QTime& time);
// The clock hour that holds `t`, from its wall-clock start to the next
// hour's: on the autumn day its repeated hour is both passes of it, and a
// half-hour change of the clocks may skip its start.
QDateTime hourStart(const QDateTime& t);
QDateTime hourEnd(const QDateTime& t);
// TbView: "SELECT * From tagitem WHERE ItemName <> '' ORDER BY ID".
std::vector<TagItemRow> readTagItems(const QSqlDatabase& db);
// Points (msecs since the epoch, value) of one variable with from <= time <= to.
QList<QPointF> readPoints(const QSqlDatabase& db, int id, const QDateTime& from, const QDateTime& to);
// Points of the clock hour that holds `now` (MyTbLog).
QList<QPointF> readHourPoints(const QSqlDatabase& db, int id, const QDateTime& now);
// The hour's rows written after the row `afterLogId` (every row when 0), for
// the auto refresh; `lastLogId` comes back as the newest LogID seen (kept
// when there is none).
QList<QPointF> readHourPointsSince(const QSqlDatabase& db, int id, const QDateTime& now, qint64 afterLogId, qint64& lastLogId);
// Maximum, average and minimum per hour of one day (MyTbHour).
std::vector<StatRow> readHourStats(const QSqlDatabase& db, int id, const QDate& day);
// Maximum, average and minimum per day of a period, both days included (MyTbMonth).
std::vector<StatRow> readDayStats(const QSqlDatabase& db, int id, const QDate& from, const QDate& to);

// Today's statistics of one variable (the chart window's details page).
// Null values where today has no rows.
struct TodayStats {
    QVariant LastValue, LastTime;        // the variable's newest row (highest LogID)
    QVariant ModeValue, ModeCount;       // the value recorded most often today
    QVariant Count, MinTime, MaxTime;    // today's rows, the first and the last time
    QVariant MinData, AvgData, MaxData;
    QVariant MinTaken, MaxTaken;         // first time of the minimum, last time of the maximum
};
// Reads them in the order last row, mode, summary, minimum's and maximum's
// time; `day` is today by the program's clock.
TodayStats readTodayStats(const QSqlDatabase& db, int id, const QDate& day);

// "yyyy-mm-dd hh:nn:ss" as the server reads it.
QString sqlDateTime(const QDateTime& t);

} // namespace qr::viewers
