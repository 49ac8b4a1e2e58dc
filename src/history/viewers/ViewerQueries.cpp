#include "history/viewers/ViewerQueries.h"

#include "common/AppException.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace qr::viewers {

namespace {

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

double epochMs(const QDateTime& t) { return double(t.toMSecsSinceEpoch()); }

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

QString sqlDateTime(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

std::vector<TagItemRow> readTagItems(const QSqlDatabase& db)
{
    QSqlQuery q = run(db,
                      QStringLiteral("SELECT ID, ItemName, Minimum, Maximum, Latitude, Longitude From tagitem "
                                     "WHERE ItemName <> '' ORDER BY ID"),
                      {});
    std::vector<TagItemRow> out;
    while (q.next())
        out.push_back({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                       q.value(4).toString(), q.value(5).toString()});
    return out;
}

QList<QPointF> readPoints(const QSqlDatabase& db, int id, const QDateTime& from, const QDateTime& to)
{
    QSqlQuery q = run(db,
                      QStringLiteral("SELECT Tanggal,DataValue FROM viewitemlog "
                                     "WHERE ID = ? AND Tanggal >= ? AND Tanggal <= ? ORDER BY Tanggal"),
                      {id, sqlDateTime(from), sqlDateTime(to)});
    QList<QPointF> out;
    while (q.next()) out.append(QPointF(epochMs(q.value(0).toDateTime()), q.value(1).toDouble()));
    return out;
}

QList<QPointF> readHourPoints(const QSqlDatabase& db, int id, const QDateTime& now)
{
    // DATE(Tanggal) = DATE(NOW()) AND HOUR(Tanggal) = HOUR(NOW()), as a range
    const QDateTime start(now.date(), QTime(now.time().hour(), 0));
    QSqlQuery q = run(db,
                      QStringLiteral("SELECT Tanggal,DataValue FROM viewitemlog "
                                     "WHERE ID = ? AND Tanggal >= ? AND Tanggal < ? ORDER BY Tanggal"),
                      {id, sqlDateTime(start), sqlDateTime(start.addSecs(3600))});
    QList<QPointF> out;
    while (q.next()) out.append(QPointF(epochMs(q.value(0).toDateTime()), q.value(1).toDouble()));
    return out;
}

std::vector<StatRow> readHourStats(const QSqlDatabase& db, int id, const QDate& day)
{
    return stats(run(db,
                     QStringLiteral("SELECT HOUR(Tanggal) AS JAM, MAX(DataValue) AS MaxData, AVG(DataValue) AS AvgData, "
                                    "MIN(DataValue) AS MinData FROM viewitemlog "
                                    "WHERE ID = ? AND Tanggal >= ? AND Tanggal < ? GROUP BY HOUR(Tanggal) ORDER BY 1"),
                     {id, sqlDateTime(QDateTime(day, QTime(0, 0))), sqlDateTime(QDateTime(day.addDays(1), QTime(0, 0)))}),
                 false);
}

std::vector<StatRow> readDayStats(const QSqlDatabase& db, int id, const QDate& from, const QDate& to)
{
    return stats(run(db,
                     QStringLiteral("SELECT DATE(viewitemlog.Tanggal) AS Tanggal, MAX(DataValue) AS MaxData, AVG(DataValue) AS AvgData, "
                                    "MIN(DataValue) AS MinData FROM viewitemlog WHERE viewitemlog.ID = ? AND viewitemlog.Tanggal >= ? "
                                    "AND viewitemlog.Tanggal < ? GROUP BY DATE(viewitemlog.Tanggal) ORDER BY 1"),
                     {id, sqlDateTime(QDateTime(from, QTime(0, 0))), sqlDateTime(QDateTime(to.addDays(1), QTime(0, 0)))}),
                 true);
}

} // namespace qr::viewers
