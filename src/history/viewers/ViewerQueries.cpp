/*
 * Runs the viewers' reads of the history database and turns their rows into chart points,
 * statistics rows and today's figures. Each read goes through run, which binds its values in the
 * order of the SQL's placeholders and throws databaseError when the query cannot be prepared or
 * run. Point reads ask the server for each row's time as microseconds after the period's start
 * text. WallClockMoments then maps that offset to a moment, correcting only at the few clock
 * changes. Periods are always given as a start and an end on the time column, written by
 * sqlDateTime to the second.
 */
#include "history/viewers/ViewerQueries.h"

#include "common/AppException.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <algorithm>
#include <vector>
#include <QVariant>

namespace qr::viewers {

namespace {

// Forward-only, so rows can only be read once in order with next().
QSqlQuery run(const QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!q.prepare(sql)) throw databaseError(q.lastError().text());
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec()) throw databaseError(q.lastError().text());
    return q;
}

// Milliseconds since the epoch as a double, the x unit every chart point uses.
double epochMs(const QDateTime& t) { return double(t.toMSecsSinceEpoch()); }

// Each row is (x, max, avg, min); with byDay the first column is a DATE read as that day's local
// midnight, otherwise it is taken as a number (the hour of the day).
std::vector<StatRow> stats(QSqlQuery q, bool byDay)
{
    std::vector<StatRow> out;
    while (q.next()) {
        StatRow r;
        r.x = byDay ? epochMs(QDateTime(q.value(0).toDate(), QTime(0, 0))) : q.value(0).toDouble();
        r.max = q.value(1).toDouble();
        r.avg = q.value(2).toDouble();
        r.min = q.value(3).toDouble();
        out.push_back(r);
    }
    return out;
}

} // namespace

// m_base is the start's moment and m_baseOffset its offset in ms, so m_base + m_baseOffset is the
// start's wall-clock time counted as UTC. Changes are looked up until a day after end.
WallClockMoments::WallClockMoments(const QDateTime& start, const QDateTime& end)
    : m_base(epochMs(start)), m_baseOffset(double(start.offsetFromUtc()) * 1000)
{
    double before = m_baseOffset;
    for (const QTimeZone::OffsetData& t : QTimeZone::systemTimeZone().transitions(start, end.addDays(1))) {
        const double after = double(t.offsetFromUtc) * 1000;
        // Transitions that leave the offset unchanged add no entry.
        if (after == before) continue;
        // wall-clock times the change skips read as after it, those it
        // repeats as their first pass (as a local date-time reads them)
        m_changes.push_back({double(t.atUtc.toMSecsSinceEpoch()) + std::max(before, after), after});
        before = after;
    }
}

double WallClockMoments::at(double microsAfterStart) const
{
    // Micros become ms added to the start's wall-clock time, then converted back to a moment by
    // the offset in force.
    return ofWall(m_base + m_baseOffset + microsAfterStart / 1000.0);
}

double WallClockMoments::of(const QDateTime& wallClock) const
{
    // its date and time as they read, whatever offset it was given
    return ofWall(double(QDateTime(wallClock.date(), wallClock.time(), Qt::UTC).toMSecsSinceEpoch()));
}

// Takes the offset of the last change whose wall time is not after `wall`. The early break expects
// m_changes in ascending order.
double WallClockMoments::ofWall(double wall) const
{
    double offset = m_baseOffset;
    for (const Change& c : m_changes) {
        if (wall < c.wall) break;
        offset = c.offset;
    }
    return wall - offset;
}

TodayStats readTodayStats(const QSqlDatabase& db, int id, const QDate& day)
{
    // "today" as a range on the time column, so the (ID, DataDateTime) index serves
    const QString from = sqlDateTime(QDateTime(day, QTime(0, 0))), to = sqlDateTime(QDateTime(day.addDays(1), QTime(0, 0)));
    TodayStats s;
    QSqlQuery last = run(db, QStringLiteral("SELECT DataDateTime, DataValue FROM taglog WHERE LogID = "
                                            "(SELECT MAX(LogID) FROM taglog WHERE ID = ?)"),
                         {id});
    // The newest row by LogID, whatever its day.
    if (last.next()) {
        s.LastTime = last.value(0);
        s.LastValue = last.value(1);
    }
    // ties go to the smallest value, so the answer does not depend on the plan
    QSqlQuery mode = run(db, QStringLiteral("SELECT DataValue, COUNT(*) AS TotRec FROM taglog WHERE ID = ? AND DataDateTime >= ? "
                                            "AND DataDateTime < ? GROUP BY DataValue ORDER BY TotRec DESC, DataValue LIMIT 1"),
                         {id, from, to});
    if (mode.next()) {
        s.ModeValue = mode.value(0);
        s.ModeCount = mode.value(1);
    }
    QSqlQuery sum = run(db, QStringLiteral("SELECT COUNT(*) AS TotRec, MAX(DataDateTime) AS MaxDate, MAX(DataValue) AS MaxData, "
                                           "MIN(DataDateTime) AS MinDate, MIN(DataValue) AS MinData, AVG(DataValue) AS AvgData "
                                           "FROM taglog WHERE ID = ? AND DataDateTime >= ? AND DataDateTime < ?"),
                        {id, from, to});
    if (sum.next()) {
        s.Count = sum.value(0);
        s.MaxTime = sum.value(1);
        s.MaxData = sum.value(2);
        s.MinTime = sum.value(3);
        s.MinData = sum.value(4);
        s.AvgData = sum.value(5);
    }
    // A null Count (no summary row) also reads as 0, leaving MinTaken and MaxTaken null.
    if (s.Count.toInt() == 0) return s;
    const QString taken = QStringLiteral("SELECT taglog.LogID, taglog.DataDateTime AS EvenDate FROM taglog WHERE taglog.ID = ? "
                                         "AND taglog.DataDateTime >= ? AND taglog.DataDateTime < ? AND taglog.DataValue = ? "
                                         "ORDER BY taglog.DataDateTime %1 LIMIT 1");
    // With %1 empty the order is ascending, giving the first time the minimum was taken; DESC
    // below gives the last time of the maximum.
    QSqlQuery minTaken = run(db, taken.arg(QString()), {id, from, to, s.MinData});
    if (minTaken.next()) s.MinTaken = minTaken.value(1);
    QSqlQuery maxTaken = run(db, taken.arg(QStringLiteral("DESC")), {id, from, to, s.MaxData});
    if (maxTaken.next()) s.MaxTaken = maxTaken.value(1);
    return s;
}

QDateTime pickedDateTime(const QDate& day, const QTime& time)
{
    // Milliseconds are dropped, matching the second-precision text of sqlDateTime.
    const QTime second(time.hour(), time.minute(), time.second());
    const QDateTime t(day, second);
    // An invalid day or time is handed back as the invalid date-time it makes.
    if (t.isValid() || !day.isValid() || !second.isValid()) return t;
    // in a gap: the wall-clock time less the offset in force before it
    const QDateTime wall(day, second, Qt::UTC);
    // The offset a day earlier is the one in force before the gap. Example: 02:30 skipped with +1h
    // before gives 01:30 UTC, which reads locally as 03:30.
    const int before = QTimeZone::systemTimeZone().offsetFromUtc(wall.addDays(-1));
    return wall.addSecs(-before).toLocalTime();
}

QString sqlDateTime(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

std::vector<TagItemRow> readTagItems(const QSqlDatabase& db)
{
    QSqlQuery q = run(db,
                      QStringLiteral("SELECT ID, ItemName, Minimum, Maximum, Latitude, Longitude From tagitem "
                                     "WHERE ItemName <> '' ORDER BY ID"),
                      {});
    std::vector<TagItemRow> out;
    // Every column but ID comes back as text.
    while (q.next())
        out.push_back({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                       q.value(4).toString(), q.value(5).toString()});
    return out;
}

namespace {

// The rows' times come as microseconds after the period's start, so no
// date-time value is built per row (the main thread's refresh reads an hour
// of rows every second).
QList<QPointF> points(const QSqlDatabase& db, int id, const QDateTime& from, const QDateTime& to, bool toIncluded)
{
    // The period start is bound twice, as TIMESTAMPDIFF's base and as the lower bound, hence the
    // value order {start, id, start, to}.
    const QString sql = QStringLiteral("SELECT TIMESTAMPDIFF(MICROSECOND, ?, Tanggal), DataValue FROM viewitemlog "
                                       "WHERE ID = ? AND Tanggal >= ? AND Tanggal %1 ? ORDER BY Tanggal")
                            .arg(toIncluded ? QStringLiteral("<=") : QStringLiteral("<"));
    const QString start = sqlDateTime(from);
    QSqlQuery q = run(db, sql, {start, id, start, sqlDateTime(to)});
    // Truncated to the second like the start text bound above, so the microsecond offsets count
    // from the same instant.
    const QDateTime base(from.date(), QTime(from.time().hour(), from.time().minute(), from.time().second()));
    const WallClockMoments moments(base, to);
    QList<QPointF> out;
    // size() is -1 when the driver cannot tell, so the reserve is only a hint.
    if (q.size() > 0) out.reserve(q.size());
    while (q.next()) out.append(QPointF(moments.at(q.value(0).toDouble()), q.value(1).toDouble()));
    return out;
}

} // namespace

QDateTime hourStart(const QDateTime& t) { return pickedDateTime(t.date(), QTime(t.time().hour(), 0)); }
QDateTime hourEnd(const QDateTime& t)
{
    const int h = t.time().hour();
    // Hour 23 ends at the next day's midnight; going through pickedDateTime moves a skipped hour
    // start to the time after the change.
    return h == 23 ? pickedDateTime(t.date().addDays(1), QTime(0, 0)) : pickedDateTime(t.date(), QTime(h + 1, 0));
}

QList<QPointF> readPoints(const QSqlDatabase& db, int id, const QDateTime& from, const QDateTime& to)
{
    return points(db, id, from, to, true);
}

QList<QPointF> readHourPoints(const QSqlDatabase& db, int id, const QDateTime& now)
{
    // DATE(Tanggal) = DATE(NOW()) AND HOUR(Tanggal) = HOUR(NOW()), as a range
    return points(db, id, hourStart(now), hourEnd(now), false);
}

// lastLogId is only raised, so it stays as passed when no row comes back.
QList<QPointF> readHourPointsSince(const QSqlDatabase& db, int id, const QDateTime& now, qint64 afterLogId, qint64& lastLogId)
{
    const QDateTime start = hourStart(now), end = hourEnd(now);
    const QString from = sqlDateTime(start);
    // After the first read only the few rows past the last LogID are looked
    // at (the LogID index); the table is read directly so that no ordering of
    // the view steers the server to the hour's whole range. The rows are put
    // in time order here.
    const QString sql = afterLogId > 0
        ? QStringLiteral("SELECT TIMESTAMPDIFF(MICROSECOND, ?, DataDateTime), DataValue, LogID FROM taglog "
                         "FORCE INDEX (`LogID`) WHERE LogID > ? AND ID = ? AND DataDateTime >= ? AND DataDateTime < ?")
        : QStringLiteral("SELECT TIMESTAMPDIFF(MICROSECOND, ?, DataDateTime), DataValue, LogID FROM taglog "
                         "WHERE LogID > ? AND ID = ? AND DataDateTime >= ? AND DataDateTime < ? ORDER BY DataDateTime");
    // Values follow the placeholders: TIMESTAMPDIFF base, LogID bound, ID, then the half-open
    // hour.
    QSqlQuery q = run(db, sql, {from, afterLogId, id, from, sqlDateTime(end)});
    const WallClockMoments moments(start, end);
    QList<QPointF> out;
    if (q.size() > 0) out.reserve(q.size());
    while (q.next()) {
        out.append(QPointF(moments.at(q.value(0).toDouble()), q.value(1).toDouble()));
        lastLogId = std::max(lastLogId, q.value(2).toLongLong());
    }
    // The LogID branch has no ORDER BY, so the points are put in time order here; the stable sort
    // keeps the server's order among equal times.
    std::stable_sort(out.begin(), out.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    return out;
}

std::vector<StatRow> readHourStats(const QSqlDatabase& db, int id, const QDate& day)
{
    // x is the hour (0–23) from HOUR(Tanggal); hours with no rows are absent.
    return stats(run(db,
                     QStringLiteral("SELECT HOUR(Tanggal) AS JAM, MAX(DataValue) AS MaxData, AVG(DataValue) AS AvgData, "
                                    "MIN(DataValue) AS MinData FROM viewitemlog "
                                    "WHERE ID = ? AND Tanggal >= ? AND Tanggal < ? GROUP BY HOUR(Tanggal) ORDER BY 1"),
                     {id, sqlDateTime(QDateTime(day, QTime(0, 0))), sqlDateTime(QDateTime(day.addDays(1), QTime(0, 0)))}),
                 false);
}

std::vector<StatRow> readDayStats(const QSqlDatabase& db, int id, const QDate& from, const QDate& to)
{
    // The end bound is the day after `to` at midnight, so `to` is included: 1st to 3rd reads
    // Tanggal < the 4th 00:00.
    return stats(run(db,
                     QStringLiteral("SELECT DATE(viewitemlog.Tanggal) AS Tanggal, MAX(DataValue) AS MaxData, AVG(DataValue) AS AvgData, "
                                    "MIN(DataValue) AS MinData FROM viewitemlog WHERE viewitemlog.ID = ? AND viewitemlog.Tanggal >= ? "
                                    "AND viewitemlog.Tanggal < ? GROUP BY DATE(viewitemlog.Tanggal) ORDER BY 1"),
                     {id, sqlDateTime(QDateTime(from, QTime(0, 0))), sqlDateTime(QDateTime(to.addDays(1), QTime(0, 0)))}),
                 true);
}

} // namespace qr::viewers
