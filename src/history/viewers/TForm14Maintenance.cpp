// The maintenance page of "View Data Log": the raw rows of a period, their
// summary, the line chart of them, deletion and the exports.
#include "history/viewers/TForm14.h"

#include <utility>

#include "common/AppException.h"
#include "history/HistoryTasks.h"
#include "history/export/GridExport.h"
#include "history/viewers/LineThinning.h"
#include "history/viewers/TimePeriodAxis.h"
#include "history/viewers/ValueRangeAxis.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionGuard.h"
#include "platform/SqlExec.h"
#include "text/DateTimeFormat.h"
#include "text/DayCount.h"
#include "text/NumberText.h"
#include "widgets/TimeAxisTicks.h"

#include <QChart>
#include <QLineSeries>
#include <QSqlQuery>
#include <tuple>
#include <QValueAxis>
#include <algorithm>
#include <utility>

namespace qr {

QDateTime TForm14::maintenanceFrom() const
{
    const QTime t = DateTimePicker10->time();
    return viewers::pickedDateTime(DateTimePicker8->date(), t);
}

QDateTime TForm14::maintenanceTo() const
{
    const QTime t = DateTimePicker11->time();
    return viewers::pickedDateTime(DateTimePicker9->date(), t);
}

std::vector<GridColumn> TForm14::rawColumns() const
{
    return {{QStringLiteral("Data Date Time"), QStringLiteral("Tanggal"), Qt::AlignLeft, true},
            {QStringLiteral("Data Value"), QStringLiteral("DataValue"), Qt::AlignRight, true}};
}

std::vector<GridColumn> TForm14::alarmColumns() const
{
    return {{QStringLiteral("Date"), QStringLiteral("HARI"), Qt::AlignLeft, true},
            {QStringLiteral("Time"), QStringLiteral("JAM"), Qt::AlignLeft, true},
            {QStringLiteral("Message"), QStringLiteral("AlarmMessage"), Qt::AlignLeft, true},
            {QStringLiteral("Data Log"), QStringLiteral("DataValue"), Qt::AlignRight, true},
            {QStringLiteral("Low Limit"), QStringLiteral("LowLimit"), Qt::AlignRight, true},
            {QStringLiteral("High Limit"), QStringLiteral("HighLimit"), Qt::AlignRight, true}};
}

void TForm14::bsSkinButton5Click()
{
    Timer1.stop();
    MyViewLog.clear();
    Pages->setCurrentIndex(PageMaintenance);
    if (m_rawLoaded) RawGrid->setFocus();
}

namespace {

// What "Request" reads: the period's rows, their summary (count, last time,
// maximum, first time, minimum, average; empty when the period has none)
// and the rows in which the minimum and the maximum were taken.
struct RawPeriod {
    SharedCompactRows rows; // ID, LogID, Tanggal, DataValue
    viewers::RawLine line;
    QVariantList sum;
    QVariantList taken[2];    // LogID, time of the minimum; of the maximum
};

RawPeriod readRawPeriod(const QSqlDatabase& d, int id, const QDateTime& fromAt, const QDateTime& toAt)
{
    const QString from = viewers::sqlDateTime(fromAt), to = viewers::sqlDateTime(toAt);
    // the line's moments by the rule of every chart: the repeated hour's
    // times on its first pass, never on the pass the previous row's
    // conversion leaves the system to guess
    const viewers::WallClockMoments moments(fromAt, toAt);
    RawPeriod p;
    QSqlQuery rows = execSql(d, QStringLiteral("SELECT ID, LogID, Tanggal, DataValue FROM viewitemlog WHERE ID = ? "
                                               "AND (Tanggal >= ? AND Tanggal <= ?)"),
                             {id, from, to});
    // a day of a variable logged every second is 86,400 rows: a few dozen
    // bytes each, to the grid in one step
    using Kind = CompactRows::Kind;
    auto found = std::make_shared<CompactRows>(std::vector{Kind::Int, Kind::Int, Kind::DateTime, Kind::Double});
    found->reserve(rows.size());
    // the chart's line is made here too, so that "View Line Chart" only
    // hands it to the chart
    viewers::RawLine& line = p.line;
    if (rows.size() > 0) line.points.reserve(rows.size());
    while (rows.next()) {
        const QDateTime at = rows.value(2).toDateTime();
        const double v = rows.value(3).toDouble();
        found->append({rows.value(0), rows.value(1), at, QVariant(v)});
        const qint64 ms = qint64(moments.of(at));
        const bool first = line.points.isEmpty();
        line.points.append({double(ms), v});
        if (first || v < line.lo) line.lo = v;
        if (first || v > line.hi) line.hi = v;
        if (first || ms < line.first) line.first = ms;
        if (first || ms > line.last) line.last = ms;
    }
    found->finish();
    p.rows = std::move(found);
    // the rows come in the order they were written, which is not the order
    // of their times for rows that waited in the queue: the line joins them
    // in time order, and the axis spans the earliest to the latest
    std::stable_sort(line.points.begin(), line.points.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    line.points = viewers::thinLine(std::move(line.points));
    QSqlQuery sum = execSql(d,
                            QStringLiteral("SELECT viewitemlog.ID, Count(*) AS TotRec, MAX(viewitemlog.Tanggal) AS MaxDate, "
                                           "MAX(viewitemlog.DataValue) AS MaxData, MIN(viewitemlog.Tanggal) AS MinDate, "
                                           "MIN(viewitemlog.DataValue) AS MinData, AVG(viewitemlog.DataValue) AS AvgData "
                                           "FROM viewitemlog WHERE viewitemlog.ID = ? AND (viewitemlog.Tanggal >= ? AND "
                                           "viewitemlog.Tanggal <= ?) GROUP BY ID"),
                            {id, from, to});
    // each of the statements after the rows goes over the whole period
    // again (seconds for a million rows on a busy server): an answer is
    // progress as a row is, so the attempt is cut only by a server that
    // stops answering, never by the sum of their times
    HistoryTasks::rowArrived();
    if (!sum.next()) return p;
    for (int i = 1; i <= 6; ++i) p.sum << sum.value(i);
    const QVariant values[2] = {sum.value(5), sum.value(3)};
    for (int i = 0; i < 2; ++i) {
        QSqlQuery t = execSql(d, QStringLiteral("SELECT viewitemlog.LogID, viewitemlog.Tanggal AS EvenDate FROM viewitemlog "
                                                "WHERE viewitemlog.ID = ? AND (viewitemlog.Tanggal >= ? AND "
                                                "viewitemlog.Tanggal <= ?) AND viewitemlog.DataValue = ?"),
                              {id, from, to, values[i]});
        HistoryTasks::rowArrived();
        if (t.next()) p.taken[i] = {t.value(0), t.value(1)};
    }
    return p;
}

} // namespace

// The rows, the summary and the times of the minimum and the maximum, read
// off the main thread; a read that fails writes the banner and leaves the
// page as it was; `then` runs once the page shows what was read.
void TForm14::request(std::function<void()> then)
{
    const auto* c = current();
    if (!c) return;
    const QDateTime from = maintenanceFrom(), to = maintenanceTo();
    const int id = c->ID;
    const quint64 read = m_rawRead.next();
    m_rawReading = true;
    m_reads.read(
        *m_host.history,
        [this, id, from, to, read, then = std::move(then)](const QSqlDatabase& d) -> HistoryReads::Answer {
            RawPeriod p = readRawPeriod(d, id, from, to);
            return [this, p = std::move(p), read, then] {
                // a later request (another variable, another period) answers for it
                if (!m_rawRead.isLatest(read)) return;
                m_rawReading = false;
                guarded([&] { showRawPeriod(p.rows, p.line, p.sum, p.taken[0], p.taken[1]); });
                if (then) guarded(then);
                // "View Line Chart" clicked while these rows were on their way
                if (std::exchange(m_chartAfterRaw, false) && !then) guarded([this] { drawRawChart(); });
            };
        },
        [this, read](const QString& error) {
            if (!m_rawRead.isLatest(read)) return;
            m_rawReading = false;
            m_chartAfterRaw = false;
            readFailed(error);
        },
        m_rawRead.wanted(read));
}

void TForm14::showRawPeriod(SharedCompactRows rows, viewers::RawLine line, const QVariantList& sum,
                            const QVariantList& minTaken, const QVariantList& maxTaken)
{
    MyTagLog.setRows(std::move(rows));
    m_rawLine = std::move(line);
    for (QLabel* l : LbSummary) l->clear();
    DBText9->clear();
    DBText10->clear();
    m_summaryMinDate.clear();
    m_summaryMaxDate.clear();
    m_minTakenLogId = m_maxTakenLogId = 0;
    if (sum.size() == 6) {
        enum { TotRec, MaxDate, MaxData, MinDate, MinData, AvgData };
        const QDateTime maxDate = sum[MaxDate].toDateTime(), minDate = sum[MinDate].toDateTime();
        m_summaryMinDate = FormatDateTime(QStringLiteral("dd-mm-yyyy hh:nn"), toDayCount(minDate));
        m_summaryMaxDate = FormatDateTime(QStringLiteral("dd-mm-yyyy hh:nn"), toDayCount(maxDate));
        LbSummary[0]->setText(sum[TotRec].toString());
        LbSummary[1]->setText(DateTimeToStr(toDayCount(minDate)));
        LbSummary[2]->setText(DateTimeToStr(toDayCount(maxDate)));
        LbSummary[3]->setText(FloatToStr(sum[MinData].toDouble()));
        LbSummary[4]->setText(FloatToStr(sum[MaxData].toDouble()));
        LbSummary[5]->setText(FloatToStr(sum[AvgData].toDouble()));
        // when the minimum and the maximum were taken
        const std::tuple<const QVariantList&, QLabel*, qint64*> taken[] = {{minTaken, DBText9, &m_minTakenLogId},
                                                                           {maxTaken, DBText10, &m_maxTakenLogId}};
        for (const auto& [found, label, logId] : taken) {
            if (found.size() != 2) continue;
            *logId = found[0].toLongLong();
            label->setText(DateTimeToStr(toDayCount(found[1].toDateTime())));
        }
    }
    m_rawLoaded = true;
    RawGrid->setFocus();
    Timer1Tag = 0;
}

void TForm14::Button1Click()
{
    if (!waitsForList(&TForm14::Button1Click)) request();
}

void TForm14::selectRawRow(int row)
{
    if (row < 0 || row >= MyTagLog.rowCount()) return;
    RawGrid->setCurrentIndex(RawGrid->model()->index(row, 2));
    RawGrid->setFocus();
}

void TForm14::selectRawLogId(qint64 logId)
{
    if (logId == 0) return;
    for (int r = 0; r < MyTagLog.rowCount(); ++r)
        if (MyTagLog.data(MyTagLog.index(r, 1), Qt::EditRole).toLongLong() == logId) return selectRawRow(r);
}

void TForm14::DBText4Click() { selectRawRow(0); }

void TForm14::DBText5Click() { selectRawRow(MyTagLog.rowCount() - 1); }

void TForm14::DBText9Click() { selectRawLogId(m_minTakenLogId); }

void TForm14::DBText10Click() { selectRawLogId(m_maxTakenLogId); }

void TForm14::Button8Click()
{
    Timer1.stop();
    // the rows asked for are on their way: their line is shown when they come
    if (m_rawReading || m_afterList == &TForm14::Button1Click) {
        m_chartAfterRaw = true;
        return;
    }
    if (!m_rawLoaded || MyTagLog.rowCount() == 0) return;
    // the chart shown is read again first
    if (Pages->currentIndex() == PageRawChart) request([this] { drawRawChart(); });
    else drawRawChart();
}

void TForm14::drawRawChart()
{
    if (MyTagLog.rowCount() == 0 || !current()) return;
    const viewers::RawLine& line = m_rawLine;
    Series[5]->replace(line.points);
    Chart[5]->setTitle(current()->ItemName + QStringLiteral(" [") + m_summaryMinDate + QStringLiteral(" to ") + m_summaryMaxDate
                       + QLatin1Char(']'));
    showTimePeriod(Chart[5], atMs(line.first), atMs(line.last));
    if (auto* y = qobject_cast<QValueAxis*>(Chart[5]->axes(Qt::Vertical).value(0)))
        showValueRange(y, line.lo, line.hi > line.lo ? line.hi : line.lo + 1);
    Pages->setCurrentIndex(PageRawChart);
    for (int i = 0; i < 6; ++i) ChartTag[i] = 0;
    ChartTag[5] = 1;
}

void TForm14::Button3Click()
{
    const auto* c = current();
    if (!m_rawLoaded || !c) return;
    if (Dialogs::instance().ask(QStringLiteral("Are You To Delete All This DataLog ?")) != Answer::Ok) return;
    const QVariantList values{c->ID, viewers::sqlDateTime(maintenanceFrom()), viewers::sqlDateTime(maintenanceTo())};
    m_reads.read(
        *m_host.history,
        [this, values](const QSqlDatabase& d) -> HistoryReads::Answer {
            execSql(d, QStringLiteral("DELETE FROM taglog WHERE taglog.ID = ? AND (taglog.DataDateTime >= ? AND "
                                      "taglog.DataDateTime <= ?)"),
                    values);
            return [this] {
                Dialogs::instance().message(BoxKind::Information, QStringLiteral("Tabel DataLog Has Been Deleted.."));
                request();
            };
        },
        // a failing statement goes to the exception policy
        [](const QString& error) { guarded([&] { throw databaseError(error); }); });
}

void TForm14::Button6Click(int row)
{
    if (!m_rawLoaded || row < 0 || row >= MyTagLog.rowCount()) return;
    if (Dialogs::instance().ask(QStringLiteral("Are You To Delete This Selected DataLog ?")) != Answer::Ok) return;
    const QVariant logId = MyTagLog.data(MyTagLog.index(row, 1), Qt::EditRole);
    m_reads.read(
        *m_host.history,
        [this, logId](const QSqlDatabase& d) -> HistoryReads::Answer {
            execSql(d, QStringLiteral("DELETE FROM taglog WHERE taglog.LogID = ?"), {logId});
            return [this] {
                Dialogs::instance().message(BoxKind::Information, QStringLiteral("Tabel DataLog Has Been Deleted.."));
                request();
            };
        },
        [](const QString&) { Dialogs::instance().message(BoxKind::Error, QStringLiteral("Cannot Delete This DataLog ")); });
}

void TForm14::Button4Click()
{
    exportGrid({ExportDataSet(&MyTagLog), rawColumns(), QStringLiteral("ItemTag"), QStringLiteral("DATA LOGGER"),
                m_host.programFolder});
}

void TForm14::Button5Click()
{
    exportGrid({ExportDataSet(&MyViewLog), alarmColumns(), QStringLiteral("AlarmLog"), QStringLiteral("ALARM LOGGER"),
                m_host.programFolder});
}

} // namespace qr
