// The chart window's charts: this hour, the period by resolution, the value
// readout under the mouse, and the export, picture and print of the shown
// chart.
#include "history/viewers/TForm28.h"
#include "history/viewers/LineThinning.h"

#include "common/AppException.h"
#include "history/export/GridExport.h"
#include "history/viewers/TimePeriodAxis.h"
#include "history/viewers/ValueRangeAxis.h"
#include "history/viewers/ViewerQueries.h"
#include "platform/ExceptionGuard.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/FileReplacement.h"
#include "platform/OperatorAction.h"
#include "platform/SqlExec.h"
#include "text/DateTimeFormat.h"
#include "text/DayCount.h"
#include "widgets/TimeAxisTicks.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsLineItem>
#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSqlQuery>
#include <QValueAxis>
#include <algorithm>
#include <optional>
#include <cmath>

namespace qr {

// Pages 0..4 are the five charts in Page order. The grid, details and alarm pages give -1, and
// every export, image and print entry rejects those.
int TForm28::shownChart() const
{
    const int page = Pages->currentIndex();
    return page >= 0 && page < ChartCount ? page : -1;
}

// Column titles equal the field names. The field order must match the value kinds that pointsChart
// and the statistics reader append: Hourly has time and value, Daily adds Microsecond, and the
// statistics pages have a Tanggal (Yearly) or JAM bucket followed by max, avg and min.
std::vector<viewers::CompactRowsModel::Column> TForm28::rowColumns(int chart)
{
    QStringList fields;
    if (chart == Hourly) fields = {QStringLiteral("DataDateTime"), QStringLiteral("DataValue")};
    else if (chart == Daily) fields = {QStringLiteral("DataDateTime"), QStringLiteral("Microsecond"), QStringLiteral("DataValue")};
    else
        fields = {chart == Yearly ? QStringLiteral("Tanggal") : QStringLiteral("JAM"), QStringLiteral("MaxData"), QStringLiteral("AvgData"),
                  QStringLiteral("MinData")};
    std::vector<viewers::CompactRowsModel::Column> columns;
    for (const QString& f : fields) columns.push_back({f, f});
    return columns;
}

// Runs on the reader. Example: values 5, 3 and 8 give lo 3 and hi 8. lo and hi come from every
// point before thinning, so the axis still covers extremes the thinned line may drop. With no
// points, lo stays 0, hi stays 1 and rows stays null.
std::shared_ptr<const TForm28::PointsChart> TForm28::pointsChart(QList<QPointF> points, bool withMsec)
{
    auto shown = std::make_shared<PointsChart>();
    using Kind = CompactRows::Kind;
    auto rows = std::make_shared<CompactRows>(withMsec ? std::vector{Kind::DateTime, Kind::Int, Kind::Double}
                                                       : std::vector{Kind::DateTime, Kind::Double});
    rows->reserve(int(points.size()));
    for (qsizetype i = 0; i < points.size(); ++i) {
        // x is milliseconds since the epoch, which atMs turns back into a time.
        const QDateTime t = atMs(points[i].x());
        const double v = points[i].y();
        // The Microsecond column holds only the millisecond part of the time, for example 250 for
        // 10:15:03.250.
        if (withMsec) rows->append({t, t.time().msec(), v});
        else rows->append({t, v});
        if (i == 0 || v < shown->lo) shown->lo = v;
        if (i == 0 || v > shown->hi) shown->hi = v;
    }
    rows->finish();
    if (rows->count() > 0) shown->rows = std::move(rows); // an empty query is closed again
    shown->line = viewers::thinLine(std::move(points));
    return shown;
}

// Example: with Minimum 0 and Maximum 100 on an "Update Chart" chart, min is dataMin and max is
// 100. If dataMin were 120, the range would be empty, so min becomes 99. On a fully automatic axis
// where every value is 5, max becomes 6.
void TForm28::applyAxis(int chart, bool updateChart, double dataMin, double dataMax)
{
    const AxisLimits a = chartAxisLimits(m_minimum, m_maximum, updateChart);
    double min = a.autoMin ? dataMin : a.min;
    double max = a.autoMax ? dataMax : a.max;
    if (!(max > min)) {
        if (a.autoMax) max = min + 1;
        else min = max - 1;
    }
    if (auto* y = qobject_cast<QValueAxis*>(Chart[chart]->axes(Qt::Vertical).value(0))) {
        showValueRange(y, min, max, a.autoMin && a.autoMax);
        // one decimal below the distance between two labels; the readout
        // writes its values the same way
        const double interval = (y->max() - y->min()) / std::max(1, y->tickCount() - 1);
        const int decimals = std::max(0, -int(std::floor(std::log10(interval)))) + 1;
        y->setLabelFormat(QStringLiteral("%.%1f").arg(decimals));
    }
}

// The button toggles. m_image3Tag 1 means the hour chart was last shown, so the next click shows
// today's statistics instead of reading again.
void TForm28::Image3Click()
{
    if (!m_ready) return;
    if (m_image3Tag == 1) {
        m_image3Tag = 0;
        showTodayStats();
        return;
    }
    m_image3Tag = 1;
    Pages->setCurrentIndex(Hourly);
    closeQueries();
    // now is taken once, so the title, the reader's hour and the axis range all use the same
    // instant.
    const double now = Clock::instance().now();
    Chart[Hourly]->setTitle(m_itemName + QStringLiteral(" This Hour") + QStringLiteral(" [") + FormatDateTime(QStringLiteral("hh:00"), now)
                            + QLatin1Char(']'));
    const int id = m_id;
    // Each read gets a new number. Both the answer and the failure check isLatest, so a slower
    // earlier read never overwrites a newer chart or clears its line. wanted(read) is handed to
    // HistoryReads with the read.
    const quint64 read = m_chartRead.next();
    m_reads.read(
        *m_host.history,
        [this, id, now, read](const QSqlDatabase& db) -> HistoryReads::Answer {
            auto shown = pointsChart(viewers::readHourPoints(db, id, fromDayCount(now)), false);
            return [this, shown, now, read] {
                if (m_chartRead.isLatest(read)) guarded([&] { showHourPoints(*shown, now); });
            };
        },
        [this, read](const QString&) {
            if (!m_chartRead.isLatest(read)) return;
            // Only the line is cleared. The rows were already emptied by closeQueries before the
            // read.
            Line[Hourly]->clear();
            readFailed();
        },
        m_chartRead.wanted(read));
}

// The axis spans the whole hour of `now`, not the extent of the data, so a partly logged hour
// shows its gap.
void TForm28::showHourPoints(const PointsChart& shown, double now)
{
    Line[Hourly]->replace(shown.line);
    Rows[Hourly].setRows(shown.rows);
    const QDateTime start = fromDayCount(now);
    showTimePeriod(Chart[Hourly], viewers::hourStart(start), viewers::hourEnd(start));
    applyAxis(Hourly, false, shown.lo, shown.hi);
}

void TForm28::bsSkinButton1Click()
{
    if (!m_ready) return;
    const QTime ft = DateTimePicker2->time(), tt = DateTimePicker3->time();
    const QDateTime from = viewers::pickedDateTime(DateTimePicker1->date(), ft);
    const QDateTime to = viewers::pickedDateTime(DateTimePicker4->date(), tt);
    const QString period = QStringLiteral(" [ ") + from.toString(QStringLiteral("dd-MM-yyyy")) + QStringLiteral(" to ")
                           + to.toString(QStringLiteral("dd-MM-yyyy")) + QStringLiteral(" ]");
    // Any checked statistic selects the grouped query. With none checked, the raw values of the
    // period are drawn on the Daily page.
    const bool stats = CbMin->isChecked() || CbAvg->isChecked() || CbMax->isChecked();
    closeQueries();
    if (!stats) {
        Pages->setCurrentIndex(Daily);
        Chart[Daily]->setTitle(m_itemName + QStringLiteral(" [") + from.toString(QStringLiteral("dd-MM-yyyy")) + QStringLiteral(" to ")
                               + to.toString(QStringLiteral("dd-MM-yyyy")) + QStringLiteral(" ]"));
        const int id = m_id;
        const quint64 read = m_chartRead.next();
        m_reads.read(
            *m_host.history,
            [this, id, from, to, read](const QSqlDatabase& db) -> HistoryReads::Answer {
                // withMsec true gives the Daily rows their Microsecond column, matching
                // rowColumns(Daily).
                auto shown = pointsChart(viewers::readPoints(db, id, from, to), true);
                return [this, shown, from, to, read] {
                    if (!m_chartRead.isLatest(read)) return;
                    guarded([&] {
                        Line[Daily]->replace(shown->line);
                        Rows[Daily].setRows(shown->rows);
                        showTimePeriod(Chart[Daily], from, to);
                        applyAxis(Daily, true, shown->lo, shown->hi);
                    });
                };
            },
            [this, read](const QString&) {
                if (!m_chartRead.isLatest(read)) return;
                Line[Daily]->clear();
                readFailed();
            },
            m_chartRead.wanted(read));
        return;
    }
    const QString resolution = Resolution->currentText();
    // "hour" maps to the Monthly page and "day" to the Yearly page. Any other text, which is
    // "minute" here, maps to Minutely.
    const int page = resolution == QStringLiteral("hour") ? Monthly : resolution == QStringLiteral("day") ? Yearly : Minutely;
    Pages->setCurrentIndex(page);
    if (page == Minutely) Chart[page]->setTitle(m_itemName + period);
    else if (page == Monthly)
        Chart[page]->setTitle(m_itemName + QStringLiteral(" This Day") + QStringLiteral(" [") + to.toString(QStringLiteral("dd-MM-yyyy"))
                              + QLatin1Char(']'));
    else
        Chart[page]->setTitle(m_itemName + QStringLiteral(" This Month") + QStringLiteral(" [")
                              + FormatDateTime(QStringLiteral("MMM YYYY"), toDayCount(to.date())) + QLatin1Char(']'));
    // Each value of the period falls into one bucket per row. For 14:37:52, the Minutely bucket is
    // 14:37:00, the Monthly bucket is 14:00 and the Yearly bucket is that date. Only these fixed
    // texts are inserted into the SQL; the id and the period are bound values.
    const QString group = page == Minutely ? QStringLiteral("CAST(date_format(DataDateTime, '%Y-%m-%d %H:%i:00') AS DATETIME)")
                          : page == Monthly ? QStringLiteral("CAST(date_format(DataDateTime, '%Y-%m-%d %H:00') AS DATETIME)")
                                            : QStringLiteral("DATE(DataDateTime)");
    const int id = m_id;
    const quint64 read = m_chartRead.next();
    m_reads.read(
        *m_host.history,
        [this, id, group, from, to, page, read](const QSqlDatabase& db) -> HistoryReads::Answer {
            QSqlQuery q = execSql(db,
                                  QStringLiteral("SELECT %1 AS JAM, MAX(DataValue) AS MaxData, AVG(DataValue) AS AvgData, "
                                                 "MIN(DataValue) AS MinData FROM taglog WHERE ID = ? AND DataDateTime >= ? AND "
                                                 "DataDateTime <= ? GROUP BY 1 ORDER BY 1")
                                      .arg(group),
                                  {id, viewers::sqlDateTime(from), viewers::sqlDateTime(to)});
            QList<QVariantList> found;
            using Kind = CompactRows::Kind;
            // The Yearly rows hold a Date first, and the other pages a DateTime, matching the
            // Tanggal and JAM columns.
            auto rows = std::make_shared<CompactRows>(std::vector{page == Yearly ? Kind::Date : Kind::DateTime, Kind::Double, Kind::Double, Kind::Double});
            while (q.next()) {
                // Yearly dates become midnight times so showStats can read every page's bucket
                // with toDateTime.
                const QDateTime t = page == Yearly ? QDateTime(q.value(0).toDate(), QTime(0, 0)) : q.value(0).toDateTime();
                found << QVariantList{t, q.value(1).toDouble(), q.value(2).toDouble(), q.value(3).toDouble()};
                rows->append({page == Yearly ? QVariant(t.date()) : QVariant(t), found.back()[1], found.back()[2], found.back()[3]});
            }
            rows->finish();
            // No rows found hands over null rows, as pointsChart does for an empty read.
            return [this, found, rows = found.isEmpty() ? nullptr : rows, from, to, page, read] {
                if (m_chartRead.isLatest(read)) guarded([&] { showStats(found, rows, from, to, page); });
            };
        },
        [this, page, read](const QString&) {
            if (!m_chartRead.isLatest(read)) return;
            for (QLineSeries* s : {LineMax[page], LineAvg[page], LineMin[page]}) s->clear();
            readFailed();
        },
        m_chartRead.wanted(read));
}

// lo and hi start from the first row. With no rows they stay 0 and 1, so applyAxis still has a
// range.
void TForm28::showStats(const QList<QVariantList>& found, SharedCompactRows rows, const QDateTime& from, const QDateTime& to, int page)
{
    QList<QPointF> mx, av, mn;
    double lo = 0, hi = 1;
    for (const QVariantList& v : found) {
        const double x = double(v[0].toDateTime().toMSecsSinceEpoch());
        const double vmax = v[1].toDouble(), vavg = v[2].toDouble(), vmin = v[3].toDouble();
        if (mx.isEmpty() || vmin < lo) lo = vmin;
        if (mx.isEmpty() || vmax > hi) hi = vmax;
        mx.append({x, vmax});
        av.append({x, vavg});
        mn.append({x, vmin});
    }
    LineMax[page]->replace(mx);
    LineAvg[page]->replace(av);
    LineMin[page]->replace(mn);
    // Every line holds points whichever box is checked. Visibility decides what shows, and the
    // per-day chart shows all three regardless.
    const bool all = page == Yearly; // the per-day chart shows all three
    LineMax[page]->setVisible(all || CbMax->isChecked());
    LineAvg[page]->setVisible(all || CbAvg->isChecked());
    LineMin[page]->setVisible(all || CbMin->isChecked());
    // The axis ends one bucket after the last one so its whole span is visible. Hourly buckets
    // from 10:00 to 13:00 give an axis from 10:00 to 14:00.
    if (!mx.isEmpty())
        showTimePeriod(Chart[page], atMs(mx.front().x()), atMs(mx.back().x()).addSecs(page == Yearly ? 86400 : page == Monthly ? 3600 : 60));
    else
        showTimePeriod(Chart[page], from, to); // no rows: the period asked for
    Rows[page].setRows(std::move(rows));
    applyAxis(page, true, lo, hi);
}

void TForm28::DBChartMouseMove(int chart, const QPoint& pos)
{
    // Moves within 54 pixels of the left edge or 26 of the right are ignored, and the readout
    // stays where it was.
    if (chart < 0 || chart >= ChartCount) return;
    QChartView* view = ChartView[chart];
    if (pos.x() <= 54 || pos.x() >= view->width() - 26) return;
    QAbstractSeries* first = Chart[chart]->series().value(0);
    if (!first) return;
    // The position is mapped with the chart's first series, which is Series1 on single-line charts
    // and LineMax on statistics charts.
    const QPointF value = Chart[chart]->mapToValue(view->mapToScene(pos), first);
    QString x = QString::number(value.x());
    if (auto* axis = qobject_cast<QDateTimeAxis*>(Chart[chart]->axes(Qt::Horizontal).value(0)))
        x = atMs(value.x()).toString(axis->format());
    QString y = QString::number(value.y());
    if (auto* axis = qobject_cast<QValueAxis*>(Chart[chart]->axes(Qt::Vertical).value(0)))
        y = QString::asprintf(axis->labelFormat().toLatin1().constData(), value.y());
    // The line runs from 34 pixels below the top to 30 above the bottom of the view, and the text
    // sits 18 pixels to the right of the mouse.
    const QPointF top = view->mapToScene(QPoint(pos.x(), 34));
    const QPointF bottom = view->mapToScene(QPoint(pos.x(), view->height() - 30));
    ReadoutLine[chart]->setLine(QLineF(top, bottom));
    ReadoutLine[chart]->show();
    ReadoutText[chart]->setText(x + QStringLiteral(" = ") + y);
    ReadoutText[chart]->setPos(view->mapToScene(QPoint(pos.x() + 18, pos.y())));
    ReadoutText[chart]->show();
    view->viewport()->update();
}

// The export reads the shown chart's rows. A chart whose read found nothing, or a page that is not
// a chart, only gets a message.
void TForm28::ExporttoExcel1Click()
{
    const int chart = shownChart();
    if (chart < 0 || Rows[chart].rowCount() == 0) {
        Dialogs::instance().message(BoxKind::Information, NoRecordToExportText);
        return;
    }
    // the rows go to the grid of page "DataGrid" for the time of the export
    DataGrid->setModel(&Rows[chart]);
    // Unbind detaches the model on every exit from this method, including a throw from exportGrid,
    // so the grid never keeps the rows after the export.
    struct Unbind {
        QTableView* grid;
        ~Unbind() { grid->setModel(nullptr); }
    } unbind{DataGrid};
    const ExportDataSet data(&Rows[chart]);
    exportGrid({data, columnsOf(data), QStringLiteral("DataPoint"), QStringLiteral("DATA LOGGER"), m_host.programFolder});
}

void TForm28::SavetoImage1Click()
{
    const int chart = shownChart();
    if (chart < 0) {
        Dialogs::instance().message(BoxKind::Information, QStringLiteral("There Is No Chart To Export !"));
        return;
    }
    int filter = 1;
    // The dialog may change the current directory, so the program folder is made current again
    // whether or not a file was chosen.
    QString file = Dialogs::instance().saveFile(QStringLiteral("Save To Microsoft Paint"), QStringLiteral("Bitmap (*.bmp)"),
                                                m_host.programFolder, filter);
    restoreProgramFolder();
    if (file.isEmpty()) return;
    // A name without an extension gets ".bmp", so "chart" becomes "chart.bmp". A name with any
    // other extension is kept as it is and still saved as BMP.
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".bmp");
    // The readout is hidden so it is not in the picture. The next mouse move shows it again.
    for (QGraphicsItem* item : std::initializer_list<QGraphicsItem*>{ReadoutLine[chart], ReadoutText[chart]}) item->hide();
    operatorAction([&] {
        // The picture goes to the temporary path. commit() is reached only after the open, the
        // save and the flush all succeeded; any failure throws before it.
        FileReplacement target(file);
        QFile picture(target.tempPath());
        if (!picture.open(QIODevice::WriteOnly)) throwCannotWrite(file, picture.errorString());
        const bool saved = ChartView[chart]->grab().save(&picture, "BMP");
        if (!picture.flush() || picture.error() != QFileDevice::NoError) throwCannotWrite(file, picture.errorString());
        if (!saved) throwCannotWrite(file, QStringLiteral("The picture could not be made."));
        picture.close();
        target.commit();
    });
}

void TForm28::printChart(QPrinter* printer)
{
    const int chart = shownChart();
    if (chart < 0) return;
    // printed to a file: written beside it and put in its place only when
    // the document is whole (the PDF writer never says when a write failed)
    const QString file = printer->outputFormat() == QPrinter::PdfFormat ? printer->outputFileName() : QString();
    // Only PDF output to a file is redirected to a temporary path. Printing to a printer writes
    // directly.
    std::optional<FileReplacement> target;
    if (!file.isEmpty()) {
        target.emplace(file);
        printer->setOutputFileName(target->tempPath());
    }
    // Restore puts the chosen file name back on the printer on every exit, including throws, so
    // the preview keeps showing the user's name.
    struct Restore {
        QPrinter* printer;
        QString file;
        ~Restore()
        {
            if (!file.isEmpty()) printer->setOutputFileName(file);
        }
    } restore{printer, file};
    const QString where = file.isEmpty() ? printer->printerName() : file;
    QPainter painter;
    if (!painter.begin(printer)) throwCannotWrite(where, QStringLiteral("The printer could not be started."));
    const QRect page = painter.viewport();
    QSize size = ChartView[chart]->size();
    size.scale(page.size(), Qt::KeepAspectRatio);
    ChartView[chart]->render(&painter, QRect(page.topLeft(), size));
    if (!painter.end()) throwCannotWrite(where, QStringLiteral("The printer did not finish."));
    if (!target) return;
    QFile written(target->tempPath());
    // The document counts as whole only if its last 16 bytes contain the PDF end marker "%%EOF". A
    // file of 16 bytes or fewer is never whole.
    const bool whole = written.open(QIODevice::ReadOnly) && written.size() > 16 && written.seek(written.size() - 16)
                       && written.read(16).contains("%%EOF");
    if (!whole) throwCannotWrite(file, QStringLiteral("The document was not written whole; the disk may be full."));
    written.close();
    target->commit();
}

void TForm28::PrintPreview1Click()
{
    if (shownChart() < 0) {
        Dialogs::instance().message(BoxKind::Information, QStringLiteral("There Is No Chart To Preview !"));
        return;
    }
    // A test can set runPrintPreview to take the place of the modal dialog.
    if (runPrintPreview) {
        runPrintPreview(*this);
        return;
    }
    operatorAction([this] {
        QPrintPreviewDialog preview(this);
        // Each paint request prints inside operatorAction, so a printChart AppException is told in
        // a box without closing the preview.
        connect(&preview, &QPrintPreviewDialog::paintRequested, this,
                [this](QPrinter* p) { operatorAction([this, p] { printChart(p); }); });
        preview.exec();
    });
}

} // namespace qr
