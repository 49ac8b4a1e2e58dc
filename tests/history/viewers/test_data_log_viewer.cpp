// "View Data Log" and the event-log viewer on a real history server seeded
// with a day of rows.
#include "../export/WorkbookReader.h"
#include "HeapInUse.h"
#include "TimePeriods.h"
#include "history/export/BackgroundExport.h"
#include "ViewerFixture.h"
#include "peers/HeldFile.h"
#include "history/HistoryTasks.h"
#include "peers/HoldingRelay.h"

#include "history/HistoryConnection.h"
#include "history/HistoryWriter.h"
#include "history/viewers/LineThinning.h"
#include "platform/ExceptionGuard.h"
#include "peers/HttpPeer.h"
#include "registry/VariableRegistry.h"

#include <QDateTimeAxis>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QDir>
#include <QJsonObject>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <functional>

namespace qr::test {
namespace {

// The main thread's own CPU "View Line Chart" may take to show a line of
// rows read before: about 30 ms for the line handed over and drawn; built
// from the grid's rows on the main thread, or drawn with a point per row,
// it took hundreds.
constexpr double LineHandOverCpuMs = 150;

QPushButton* buttonIn(QWidget* w, const QString& text)
{
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// The maintenance page's "View Line Chart" clicked and drawn: the main
// thread's own CPU it took.
double viewLineChartCpuMs(QWidget* page)
{
    const double before = threadCpuMs();
    buttonIn(page, "View Line Chart")->click();
    QCoreApplication::processEvents();
    return threadCpuMs() - before;
}

// The colour a grid paints behind a row, nothing selected: the first, the
// third, ... row (as the operator counts) light green, the others white.
QColor rowColour(QTableView* view, int row)
{
    view->clearSelection();
    view->setCurrentIndex(QModelIndex());
    view->resize(std::max(view->width(), 500), std::max(view->height(), 300));
    int column = 0;
    while (column < view->model()->columnCount() && view->isColumnHidden(column)) ++column;
    const QRect cell = view->visualRect(view->model()->index(row, column));
    return view->viewport()->grab().toImage().pixelColor(cell.left() + 2, cell.top() + 2);
}

const QColor OddRow(204, 252, 242);

TEST_F(DataLogViewer, OpensWithTheNamedVariablesAndShowsTheirMap)
{
    ASSERT_NE(openWindow(), nullptr);
    ASSERT_EQ(window->variables().size(), 2u);
    EXPECT_EQ(window->ItemPicker->currentText(), "Tank Level");
    EXPECT_EQ(window->Pages->currentIndex(), TForm14::PageHour);
    EXPECT_EQ(window->eMax->text().toDouble(), 100);
    EXPECT_TRUE(window->mapAddress(18).contains("lon=112.75&lat=-7.25&zoom=18&mlon=112.75&mlat=-7.25&icon=5&iframe=1"));
    EXPECT_EQ(window->DateTimePicker4->date(), QDate(2026, 12, 1));
    window->selectVariable(1);
    answered();
    EXPECT_TRUE(window->mapAddress(16).contains("zoom=16")) << "a variable without a place uses the default location";
    EXPECT_FALSE(window->mapAddress(16).contains("lat=&"));

    // the map page: the dashboards' web view, loaded by the link and afresh
    // on each activation while it is shown
    ASSERT_EQ(window->Pages->widget(TForm14::PageMap), window->OpenMap);
    EXPECT_EQ(window->OpenMap->objectName(), "OpenMap");
    EXPECT_EQ(window->OpenMap->userAgent(), WebView::DashboardUserAgent);
    window->selectVariable(0);
    answered();
    window->FormActivate();
    EXPECT_TRUE(window->OpenMap->requestedAddress().isEmpty());
    window->bsSkinButton4Click();
    answered();
    window->Label2Click();
    EXPECT_EQ(window->Pages->currentIndex(), TForm14::PageMap);
    EXPECT_EQ(window->OpenMap->requestedAddress(), window->mapAddress(16));
    EXPECT_TRUE(window->OpenMap->requestedAddress().contains("lat=-7.25&zoom=16"));
    window->FormActivate();
    EXPECT_EQ(window->OpenMap->requestedAddress(), window->mapAddress(18));

    // the chart window's way in: this variable, or the first row when it is not listed
    window->bsSkinButton4Click();
    answered();
    window->showVariableMap(7);
    answered();
    EXPECT_EQ(window->Pages->currentIndex(), TForm14::PageMap);
    EXPECT_EQ(window->ItemPicker->currentText(), "Pump");
    EXPECT_EQ(window->OpenMap->requestedAddress(), window->mapAddress(16));
    window->FormActivate();
    EXPECT_TRUE(window->OpenMap->requestedAddress().contains("zoom=16")) << "activations keep the zoom of the link";
    window->showVariableMap(99);
    answered();
    EXPECT_EQ(window->ItemPicker->currentText(), "Tank Level");

    HistoryServerSettings wrong = settings;
    wrong.Password = "wrong";
    host.history = &wrong;
    delete window;
    EXPECT_EQ(openWindow(), nullptr) << "a window whose list cannot be read closes again";
    EXPECT_TRUE(banner.text().endsWith(" MariaDB SQL Server Fail To Connecting"));
}

// The map's web service (here a loopback HTTP server) is asked nothing when
// the viewer opens and is activated, only once the map page is shown, and
// again on an activation only while that page is shown.
TEST_F(DataLogViewer, TheMapIsAskedForOnlyWhenItsPageIsShown)
{
    HttpPeer map{QJsonObject{{QStringLiteral("*"), QJsonObject{{QStringLiteral("status"), 200},
                                                               {QStringLiteral("headers"), QJsonObject{{QStringLiteral("Content-Type"), QStringLiteral("text/html")}}},
                                                               {QStringLiteral("body"), QStringLiteral("<html><body>map</body></html>")}}}}};
    host.mapService = map.url(QStringLiteral("/embed.html")).toString();
    const auto mapRequests = [&] {
        int n = 0;
        for (const HttpRequest& r : map.requests()) n += r.path.startsWith(QLatin1String("/embed.html")) ? 1 : 0;
        return n;
    };
    const auto settle = [](int ms) {
        QDeadlineTimer t(ms);
        while (!t.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    const auto activate = [&] {
        QEvent e(QEvent::WindowActivate);
        QCoreApplication::sendEvent(window, &e);
    };
    const auto waitForRequests = [&](int n) {
        QDeadlineTimer t(30000);
        while (!t.hasExpired() && mapRequests() < n) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return mapRequests();
    };
    const auto button = [&](const char* text) -> QPushButton* {
        for (QPushButton* b : window->findChildren<QPushButton*>())
            if (b->text() == QLatin1String(text)) return b;
        return nullptr;
    };

    ASSERT_NE(openWindow(), nullptr);
    QPushButton* mapButton = button("Open Street Map");
    QPushButton* alarmLogButton = button("Show Data");
    ASSERT_TRUE(mapButton && alarmLogButton);
    activate();
    settle(1500);
    EXPECT_EQ(mapRequests(), 0) << "opened and activated";

    mapButton->click();
    EXPECT_EQ(waitForRequests(1), 1);
    EXPECT_TRUE(map.requests().constFirst().path.contains(QLatin1String("lat=-7.25&zoom=16")));
    activate();
    EXPECT_EQ(waitForRequests(2), 2) << "activated on the map page";

    alarmLogButton->click();
    ASSERT_EQ(window->Pages->currentIndex(), TForm14::PageAlarm);
    activate();
    settle(1500);
    EXPECT_EQ(mapRequests(), 2) << "activated on another page";
}

TEST_F(DataLogViewer, HourChartShowsThisHourAndRefreshesEverySecond)
{
    ASSERT_NE(openWindow(), nullptr);
    window->CheckBox1->setChecked(true);
    window->Button2Click();
    answered();
    EXPECT_EQ(window->Chart[0]->title(), "Tank Level This Hour [12:00]");
    EXPECT_EQ(points(window->Series[0]).size(), 3);
    auto* y = qobject_cast<QValueAxis*>(window->Chart[0]->axes(Qt::Vertical).value(0));
    EXPECT_EQ(y->min(), 0);
    EXPECT_EQ(y->max(), 100);
    EXPECT_TRUE(window->Timer1.isActive());

    exec({"INSERT INTO taglog (ID, DataDateTime, DataValue) VALUES (5, '2026-12-13 12:40:00', 47)"});
    window->Timer1Timer();
    answered();
    EXPECT_EQ(points(window->Series[0]).size(), 4);
    EXPECT_TRUE(window->Timer1.isActive());

    // the hour changes: the old chart stays until its Tag, counted up each tick, passes 60
    clock.setNow(toDayCount(QDate(2026, 12, 13), QTime(13, 0, 5)));
    for (int i = 0; i < 59; ++i) window->Timer1Timer();
    EXPECT_EQ(window->Chart[0]->title(), "Tank Level This Hour [12:00]");
    window->Timer1Timer();
    answered();
    EXPECT_EQ(window->Chart[0]->title(), "Tank Level This Hour [13:00]");
    EXPECT_EQ(points(window->Series[0]).size(), 1);

    // a picture of the window shows the chart, not a blank page
    window->resize(1200, 700);
    const QImage shot = window->grab().toImage();
    shot.save(files.filePath("form14.png"));
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 4)
        for (int x = 300; x < shot.width(); x += 4) colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 5);
}

// The clock hour whose start a half-hour change of the clocks skips (02:00
// to 02:30 on Lord Howe's spring day) shows the rows written in it.
TEST_F(DataLogViewer, TheHourChartOfAnHourWhoseStartTheClocksSkipShowsItsRows)
{
    const LocalZone zone("Australia/Lord_Howe");
    exec({"INSERT INTO taglog (ID, DataDateTime, DataValue) VALUES (5, '2026-10-04 01:50:00', 1), "
          "(5, '2026-10-04 02:40:00', 2), (5, '2026-10-04 03:10:00', 3)"});
    clock.setNow(toDayCount(QDate(2026, 10, 4), QTime(2, 45)));
    ASSERT_NE(openWindow(), nullptr);
    window->Button2Click();
    answered();
    const QList<QPointF> shown = points(window->Series[0]);
    ASSERT_EQ(shown.size(), 1);
    const QDateTime written(QDate(2026, 10, 4), QTime(2, 40));
    EXPECT_EQ(qint64(shown[0].x()), written.toMSecsSinceEpoch());
    EXPECT_EQ(shown[0].y(), 2);
    auto* axis = qobject_cast<QDateTimeAxis*>(window->Chart[0]->axes(Qt::Horizontal).value(0));
    ASSERT_NE(axis, nullptr);
    EXPECT_LE(axis->min(), written) << "the row lies on the hour's axis";
    EXPECT_GE(axis->max(), written);
}

TEST_F(DataLogViewer, DayChartAndStatisticsByPeriod)
{
    ASSERT_NE(openWindow(), nullptr);
    window->DateTimePicker1->setDate(QDate(2026, 12, 13));
    window->DateTimePicker2->setTime(QTime(12, 0));
    window->DateTimePicker3->setTime(QTime(12, 59, 59));
    window->bsSkinButton1Click();
    answered();
    EXPECT_EQ(window->Chart[1]->title(), "Tank Level This Day [13-12-2026]");
    EXPECT_EQ(points(window->Series[1]).size(), 2) << "12:59:59.999 lies after the to time, as TIME() BETWEEN reads it";

    window->DateTimePicker4->setDate(QDate(2026, 12, 13));
    window->DateTimePicker5->setDate(QDate(2026, 12, 13));
    window->bsSkinButton2Click();
    answered();
    EXPECT_EQ(window->Pages->currentIndex(), TForm14::PageHourStats);
    EXPECT_EQ(points(window->LineAvg[0]), (QList<QPointF>{{11, 40}, {12, 43}, {13, 50}}));
    EXPECT_TRUE(window->LineAvg[0]->isVisible());
    EXPECT_FALSE(window->LineMax[0]->isVisible());

    window->DateTimePicker4->setDate(QDate(2026, 12, 1));
    window->CbMax->setChecked(true);
    window->CbAvg->setChecked(false);
    window->bsSkinButton2Click();
    answered();
    EXPECT_EQ(window->Pages->currentIndex(), TForm14::PageDayStats);
    EXPECT_EQ(window->Chart[3]->title(), "Tank Level This Month [Dec 2026]");
    const QList<QPointF> max = points(window->LineMax[1]);
    ASSERT_EQ(max.size(), 3);
    EXPECT_EQ(max[1].y(), 20);
    EXPECT_EQ(max[2].y(), 50);
    EXPECT_FALSE(window->LineAvg[1]->isVisible());
}

TEST_F(DataLogViewer, AlarmLogFollowsTheVariableAndExports)
{
    ASSERT_NE(openWindow(), nullptr);
    window->bsSkinButton4Click();
    answered();
    EXPECT_EQ(window->LbAlarmHeading->text(), "Alarm Data Log : Tank Level");
    ASSERT_EQ(window->MyViewLog.rowCount(), 2);
    EXPECT_EQ(window->AlarmGrid->model()->index(0, 2).data().toString(), "Tank high");
    EXPECT_EQ(window->AlarmGrid->model()->index(1, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0, 255, 0));
    window->selectVariable(1);
    answered();
    EXPECT_EQ(window->LbAlarmHeading->text(), "Alarm Data Log : Pump");
    EXPECT_EQ(window->MyViewLog.rowCount(), 1);

    dialogs->files.push_back(files.filePath("alarm.xlsx"));
    window->Button5Click();
    ASSERT_TRUE(BackgroundExports::waitIdle());
    EXPECT_EQ(desktop->opened, QStringList{files.filePath("alarm.xlsx")});
}

// A click made before the variable list has come is served once it is
// there, under the busy cursor meanwhile: the operator's click is never lost.
TEST_F(DataLogViewer, AClickBeforeTheVariableListCameIsServedWhenItComes)
{
    struct Way {
        const char* name;
        std::vector<const char*> buttons;
        int page;
        std::function<int(TForm14&)> rows;
    };
    const Way ways[] = {
        {"Show Data", {"Show Data"}, TForm14::PageAlarm, [](TForm14& w) { return w.MyViewLog.rowCount(); }},
        {"Request", {"Data Log Maintenance", "Request"}, TForm14::PageMaintenance, [](TForm14& w) { return w.MyTagLog.rowCount(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        QPointer<TForm14> opened = TForm14::open(host);
        window = opened;
        window->DateTimePicker8->setDate(QDate(2026, 12, 13));
        window->DateTimePicker9->setDate(QDate(2026, 12, 13));
        for (const char* text : way.buttons)
            for (auto* b : window->findChildren<QPushButton*>())
                if (b->text() == text) b->click();
        EXPECT_EQ(window->cursor().shape(), Qt::BusyCursor) << "the list is on its way";
        answered();
        ASSERT_TRUE(opened);
        EXPECT_EQ(window->Pages->currentIndex(), way.page);
        EXPECT_GT(way.rows(*window), 0);
        EXPECT_NE(window->cursor().shape(), Qt::BusyCursor);
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A period of tens of thousands of alarms: "Show Data" keeps each row in a
// few dozen bytes, not an item per cell, and hands them to the grid in one
// step, so the window goes on answering; the export writes every row.
TEST_F(DataLogViewer, ShowDataOfManyAlarmsKeepsRowsSmallAndTheWindowAnswering)
{
    constexpr int Many = 30000;
    // a row a second from the second day of the month on, three messages in turn
    exec({QStringLiteral("INSERT INTO alarmlog (ID, AlarmDateTime, DataValue, LowLimit, HighLimit, AlarmMessage, AlarmFlag,"
                         " AlarmPriority) SELECT 5, TIMESTAMP('2026-12-02') + INTERVAL seq SECOND, seq % 100, 20, 80,"
                         " ELT(seq % 3 + 1, 'Tank normal', 'Tank low', 'Tank high'), seq % 3, 4 FROM seq_1_to_%1")
              .arg(Many)});
    ASSERT_NE(openWindow(), nullptr);
    QPushButton* show = nullptr;
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Show Data")) show = b;
    ASSERT_NE(show, nullptr);
    window->DateTimePicker7->setDate(QDate(2026, 12, 2)); // these rows only

    const qint64 before = qint64(heapInUse());
    Heartbeat beat;
    show->click();
    // the main thread goes on with its events while the rows are read
    QDeadlineTimer deadline(120000);
    while (window->MyViewLog.rowCount() < Many && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents(); // the grid laid out and painted
    const double held = beat.longestHeldMs();
    const qint64 kept = qint64(heapInUse()) - before;
    ASSERT_EQ(window->MyViewLog.rowCount(), Many);
    EXPECT_LT(double(kept) / Many, 400) << "bytes kept per row shown";
    EXPECT_LT(held, 300) << "longest hold of the main thread, ms";

    // the last row, as the grid shows it and as the export writes it
    QAbstractItemModel* shown = window->AlarmGrid->model();
    const int last = shown->rowCount() - 1;
    EXPECT_EQ(shown->index(last, 0).data().toString(), "2026-12-02");
    EXPECT_EQ(shown->index(last, 1).data().toString(), "08:20:00");
    EXPECT_EQ(shown->index(last, 2).data().toString(), "Tank normal");
    EXPECT_EQ(shown->index(last, 3).data().toString(), "0");
    EXPECT_EQ(shown->index(last, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0, 255, 0));
    const QString page = files.filePath("many.html");
    dialogs->files.push_back(page);
    dialogs->filterIndexes.push_back(2);
    for (QPushButton* b : window->Pages->widget(TForm14::PageAlarm)->findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Export Data To MS Excel")) b->click();
    ASSERT_TRUE(BackgroundExports::waitIdle(120000));
    QFile written(page);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray html = written.readAll();
    EXPECT_EQ(html.count("<tr"), Many + 1) << "a row per alarm and the title row";
    EXPECT_TRUE(html.contains("Tank normal")) << html.right(600).toStdString();
}

// Many hours of a variable logged every second: "Request" on the maintenance
// page keeps each row in a few dozen bytes, not an item per cell, and hands
// them to the grid in one step, so the window goes on answering; the grid
// and its export show the rows as they were read.
TEST_F(DataLogViewer, RequestOfManyRawRowsKeepsRowsSmallAndTheWindowAnswering)
{
    constexpr int Many = 30000;
    manyRows(Many, "2026-12-02", "seq + 0.125");
    settings.ConnectionTimeOut = 30; // a loaded server may take seconds over the period's summary
    ASSERT_NE(openWindow(), nullptr);
    QPushButton* maintenance = buttonIn(window, "Data Log Maintenance");
    ASSERT_NE(maintenance, nullptr);
    maintenance->click();
    QWidget* page = window->Pages->widget(TForm14::PageMaintenance);
    window->DateTimePicker8->setDate(QDate(2026, 12, 2));
    window->DateTimePicker9->setDate(QDate(2026, 12, 2));
    window->DateTimePicker10->setTime(QTime(0, 0));
    window->DateTimePicker11->setTime(QTime(23, 59, 59));

    const qint64 before = qint64(heapInUse());
    Heartbeat beat;
    buttonIn(page, "Request")->click();
    QDeadlineTimer deadline(120000);
    while (window->MyTagLog.rowCount() < Many && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents(); // the grid laid out and painted
    const double held = beat.longestHeldMs();
    const qint64 kept = qint64(heapInUse()) - before;
    ASSERT_EQ(window->MyTagLog.rowCount(), Many) << qPrintable(banner.text());
    EXPECT_LT(double(kept) / Many, 200) << "bytes kept per row shown";
    EXPECT_LT(held, 300) << "longest hold of the main thread, ms";
    EXPECT_EQ(window->LbSummary[0]->text(), "30000");
    // the rows' line came with them from the reader: "View Line Chart"
    // hands it to the chart, drawn at once
    const double handOver = viewLineChartCpuMs(page);
    ASSERT_EQ(window->Pages->currentIndex(), TForm14::PageRawChart);
    EXPECT_GT(window->Series[5]->count(), 0);
    EXPECT_LE(window->Series[5]->count(), 4 * viewers::LineSlices);
    EXPECT_LT(handOver, LineHandOverCpuMs) << "the main thread's own CPU for the line's hand-over";
    window->bsSkinButton5Click();

    QAbstractItemModel* shown = window->RawGrid->model();
    EXPECT_TRUE(window->RawGrid->isColumnHidden(0) && window->RawGrid->isColumnHidden(1));
    EXPECT_EQ(shown->headerData(2, Qt::Horizontal).toString(), "Data Date Time");
    EXPECT_EQ(shown->headerData(3, Qt::Horizontal).toString(), "Data Value");
    EXPECT_EQ(shown->index(Many - 1, 2).data().toString(), "2026-12-02 08:19:59");
    EXPECT_EQ(shown->index(Many - 1, 3).data().toString(), "30000.125");
    window->DBText5Click(); // the last row's time leads to it
    EXPECT_EQ(window->RawGrid->currentIndex().row(), Many - 1);

    dialogs->files.push_back(files.filePath("raw.xlsx"));
    buttonIn(page, "Export Data To MS Excel")->click();
    ASSERT_TRUE(BackgroundExports::waitIdle(120000));
    const QJsonObject book = readWorkbook(files.filePath("raw.xlsx"));
    const int rows = int(book["rows"].toArray().size());
    EXPECT_EQ(rows, Many + 1) << "a row per row read and the title row";
    EXPECT_EQ(workbookCell(book, 0, 0), "text:Data Date Time");
    EXPECT_EQ(workbookCell(book, rows - 1, 0), "date:2026-12-02 08:19:59");
    EXPECT_EQ(workbookCell(book, rows - 1, 1), "number:30000.125");
}

// A period of far more rows than the chart has pixels: the line comes
// thinned from the reader, its ends and extremes exact, and "View Line
// Chart" costs the main thread what a few pixels' worth of points cost.
TEST_F(DataLogViewer, ViewLineChartOfAPeriodOfManyRowsHoldsTheMainThreadBriefly)
{
    constexpr int Many = 100000;
    // a saw of 0..99.9 every 1000 s, with its one low and high spike
    manyRows(Many, "2026-11-20", "CASE seq WHEN 77777 THEN -500 WHEN 93456 THEN 900 ELSE (seq MOD 1000) / 10 END");
    settings.ConnectionTimeOut = 30;
    ASSERT_NE(openWindow(), nullptr);
    buttonIn(window, "Data Log Maintenance")->click();
    QWidget* page = window->Pages->widget(TForm14::PageMaintenance);
    window->DateTimePicker8->setDate(QDate(2026, 11, 20));
    window->DateTimePicker9->setDate(QDate(2026, 11, 30));
    buttonIn(page, "Request")->click();
    QDeadlineTimer deadline(240000);
    while (window->MyTagLog.rowCount() < Many && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(window->MyTagLog.rowCount(), Many) << qPrintable(banner.text());
    QCoreApplication::processEvents();

    const double handOver = viewLineChartCpuMs(page);
    ASSERT_EQ(window->Pages->currentIndex(), TForm14::PageRawChart);
    EXPECT_LT(handOver, LineHandOverCpuMs) << "the main thread's own CPU for the line's hand-over";
    const QList<QPointF> line = points(window->Series[5]);
    ASSERT_LE(line.size(), 4 * viewers::LineSlices);
    ASSERT_GE(line.size(), viewers::LineSlices);
    EXPECT_TRUE(std::is_sorted(line.begin(), line.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); }));
    const QDateTime start(QDate(2026, 11, 20), QTime(0, 0));
    EXPECT_EQ(line.first(), QPointF(start.toMSecsSinceEpoch(), 0.1));
    EXPECT_EQ(line.last(), QPointF(start.addSecs(Many - 1).toMSecsSinceEpoch(), 0));
    const auto [lo, hi] = std::minmax_element(line.begin(), line.end(), [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
    EXPECT_EQ(*lo, QPointF(start.addSecs(77776).toMSecsSinceEpoch(), -500));
    EXPECT_EQ(*hi, QPointF(start.addSecs(93455).toMSecsSinceEpoch(), 900));
    auto* y = qobject_cast<QValueAxis*>(window->Chart[5]->axes(Qt::Vertical).value(0));
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->min(), -500);
    EXPECT_EQ(y->max(), 900);
}

TEST_F(DataLogViewer, MaintenanceRequestsSummarisesDeletesAndExports)
{
    ASSERT_NE(openWindow(), nullptr);
    window->bsSkinButton5Click();
    window->DateTimePicker8->setDate(QDate(2026, 12, 13));
    window->DateTimePicker9->setDate(QDate(2026, 12, 13));
    window->Button1Click();
    answered();
    ASSERT_EQ(window->MyTagLog.rowCount(), 5);
    EXPECT_EQ(window->LbSummary[0]->text(), "5");
    EXPECT_EQ(window->LbSummary[3]->text(), "40");
    EXPECT_EQ(window->LbSummary[4]->text(), "50");
    EXPECT_EQ(rowColour(window->RawGrid, 0), OddRow);
    EXPECT_EQ(rowColour(window->RawGrid, 1), QColor(Qt::white));
    EXPECT_EQ(rowColour(window->RawGrid, 2), OddRow);
    EXPECT_EQ(window->LbSummary[5]->text(), "43.8");
    EXPECT_EQ(window->DBText9->text(), "2026-12-13 11:59:59");
    EXPECT_EQ(window->DBText10->text(), "2026-12-13 13:00:00");

    // the summary values lead to their rows
    auto shownValue = [this] {
        const QModelIndex i = window->RawGrid->currentIndex();
        return window->MyTagLog.index(i.row(), 3).data(Qt::EditRole).toDouble();
    };
    const struct {
        void (TForm14::*click)();
        double value;
    } links[] = {{&TForm14::DBText10Click, 50}, {&TForm14::DBText9Click, 40}, {&TForm14::DBText5Click, 50},
                 {&TForm14::DBText4Click, 40}};
    for (const auto& l : links) {
        (window->*l.click)();
        EXPECT_EQ(shownValue(), l.value);
    }
    window->DBText10Click();
    EXPECT_EQ(window->RawGrid->currentIndex().row(), 4);

    window->Button8Click();
    answered();
    EXPECT_EQ(window->Pages->currentIndex(), TForm14::PageRawChart);
    EXPECT_EQ(window->Chart[5]->title(), "Tank Level [13-12-2026 11:59 to 13-12-2026 13:00]");
    EXPECT_EQ(points(window->Series[5]).size(), 5);

    dialogs->files.push_back(files.filePath("raw.xlsx"));
    window->Button4Click();
    ASSERT_TRUE(BackgroundExports::waitIdle());
    EXPECT_EQ(desktop->opened, QStringList{files.filePath("raw.xlsx")});

    window->bsSkinButton5Click();
    window->Button6Click(0);
    answered();
    EXPECT_TRUE(dialogs->showed("Are You To Delete This Selected DataLog ?"));
    EXPECT_EQ(window->MyTagLog.rowCount(), 4);
    window->Button3Click();
    answered();
    EXPECT_TRUE(dialogs->showed("Are You To Delete All This DataLog ?"));
    EXPECT_TRUE(dialogs->showed("Tabel DataLog Has Been Deleted.."));
    EXPECT_EQ(window->MyTagLog.rowCount(), 0);
    EXPECT_EQ(window->LbSummary[0]->text(), "");
    EXPECT_EQ(count("SELECT COUNT(*) FROM taglog WHERE ID = 5"), 3) << "rows outside the period stay";

    dialogs->shown.clear();
    window->Button4Click();
    EXPECT_TRUE(dialogs->showed("There Is No Record To Export !"));
}

// A maintenance period that starts at a time the clocks skip (the spring
// change's hour) starts at the same time after the change: its request and
// its deletion reach the period's rows only, never every row before its end.
TEST_F(DataLogViewer, AMaintenancePeriodStartingInTheSkippedHourKeepsTheRowsBeforeIt)
{
    const LocalZone zone("Europe/Berlin");
    exec({"INSERT INTO taglog (ID, DataDateTime, DataValue) VALUES (5, '2026-03-28 12:00:00', 1), "
          "(5, '2026-03-29 01:30:00', 2), (5, '2026-03-29 03:30:00', 3)"});
    ASSERT_NE(openWindow(), nullptr);
    window->bsSkinButton5Click();
    window->DateTimePicker8->setDate(QDate(2026, 3, 29));
    window->DateTimePicker10->setTime(QTime(2, 30));
    window->DateTimePicker9->setDate(QDate(2026, 3, 29));
    window->DateTimePicker11->setTime(QTime(23, 59, 59));
    window->Button1Click();
    answered();
    ASSERT_EQ(window->MyTagLog.rowCount(), 1);
    EXPECT_EQ(window->LbSummary[3]->text(), "3");
    window->Button3Click();
    answered();
    EXPECT_TRUE(dialogs->showed("Tabel DataLog Has Been Deleted.."));
    EXPECT_EQ(count("SELECT COUNT(*) FROM taglog WHERE ID = 5 AND DataDateTime < '2026-03-29 02:00:00'"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM taglog WHERE ID = 5 AND DataDateTime > '2026-03-29 03:00:00' AND "
                    "DataDateTime < '2026-03-30 00:00:00'"),
              0);
}

// On the autumn day the clocks repeat an hour; the server keeps its times
// without their offset. The maintenance page's line of a period's rows puts
// each row where the day's chart puts it (the repeated hour's rows on its
// first pass), whatever row was written before it: here one of winter time.
TEST_F(DataLogViewer, TheRawRowsLineOfTheAutumnDayPlacesRowsAsTheDayChartDoes)
{
    const LocalZone zone("Europe/Berlin");
    exec({"INSERT INTO taglog (ID, DataDateTime, DataValue) VALUES (5, '2026-10-25 01:30:00', 1), "
          "(5, '2026-10-25 03:30:00', 4), (5, '2026-10-25 02:15:00', 2), (5, '2026-10-25 02:45:00', 3)"});
    ASSERT_NE(openWindow(), nullptr);
    const QDate day(2026, 10, 25);
    window->DateTimePicker1->setDate(day);
    window->DateTimePicker2->setTime(QTime(0, 0));
    window->DateTimePicker3->setTime(QTime(23, 59, 59));
    window->bsSkinButton1Click();
    answered();
    window->bsSkinButton5Click();
    window->DateTimePicker8->setDate(day);
    window->DateTimePicker10->setTime(QTime(0, 0));
    window->DateTimePicker9->setDate(day);
    window->DateTimePicker11->setTime(QTime(23, 59, 59));
    window->Button1Click();
    answered();
    ASSERT_EQ(window->MyTagLog.rowCount(), 4);
    window->Button8Click();
    answered();
    ASSERT_EQ(window->Pages->currentIndex(), TForm14::PageRawChart);
    const auto byValue = [](QList<QPointF> line) {
        std::sort(line.begin(), line.end(), [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
        return line;
    };
    const QList<QPointF> dayLine = byValue(points(window->Series[1])), rawLine = byValue(points(window->Series[5]));
    ASSERT_EQ(dayLine.size(), 4);
    EXPECT_EQ(rawLine, dayLine);
    // 02:15 and 02:45 of summer time, an hour before 03:30 of winter time
    const QDateTime utc(day, QTime(0, 15), Qt::UTC);
    EXPECT_EQ(dayLine[1].x(), double(utc.toMSecsSinceEpoch()));
    EXPECT_EQ(dayLine[3].x() - dayLine[1].x(), 135 * 60 * 1000.0);
}

// A "Request" the server works on longer than one answer's time-out (its
// table held by another client here, as a large table on a busy server) is
// waited for: the attempt's own bounds cut a server that stops answering.
// "View Line Chart" clicked meanwhile shows the rows' line once they come.
TEST_F(DataLogViewer, ARequestTheServerWorksOnAWhileIsAnsweredAndItsChartClickIsKept)
{
    ASSERT_NE(openWindow(), nullptr);
    QWidget* page = window->Pages->widget(TForm14::PageMaintenance);
    buttonIn(window, "Data Log Maintenance")->click();
    window->DateTimePicker8->setDate(QDate(2026, 12, 13));
    window->DateTimePicker9->setDate(QDate(2026, 12, 13));
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("holder"));
        peer.applyTo(holder, settings.Database);
        ASSERT_TRUE(holder.open());
        QSqlQuery lock(holder);
        ASSERT_TRUE(lock.exec(QStringLiteral("LOCK TABLES taglog WRITE")));
        buttonIn(page, "Request")->click();
        buttonIn(page, "View Line Chart")->click();
        // three times the settings' time-out, well inside the attempt's bound
        QElapsedTimer held;
        held.start();
        while (held.elapsed() < 3 * settings.ConnectionTimeOut * 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_TRUE(lock.exec(QStringLiteral("UNLOCK TABLES")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    answered();
    EXPECT_FALSE(banner.text().endsWith(" MariaDB SQL Server Fail To Connecting")) << qPrintable(banner.text());
    EXPECT_EQ(window->MyTagLog.rowCount(), 5);
    EXPECT_EQ(window->Pages->currentIndex(), TForm14::PageRawChart);
    EXPECT_EQ(points(window->Series[5]).size(), 5);
}

// The time axes of the charts tick where their shown text changes: on whole
// steps of the format's finest field, as many as fit, never the same label
// twice in a row, the period inside.
TEST_F(DataLogViewer, TimeAxesTickOnWholeStepsOfTheirFormat)
{
    exec({"INSERT INTO taglog (ID, DataDateTime, DataValue) VALUES (7, '2026-12-13 12:11:30', 0), (7, '2026-12-13 12:13:20', 1)"});
    ASSERT_NE(openWindow(), nullptr);
    window->resize(1200, 700);
    window->show();
    const auto at = [](QTime t) { return QDateTime(QDate(2026, 12, 13), t); };
    const struct {
        const char* name;
        std::function<void()> ask;
        int page;
        QDateTime shownFrom, shownTo; // what the axis must show at least
    } cases[] = {
        {"this hour", [&] { window->Button2Click(); }, TForm14::PageHour, at({12, 0}), at({13, 0})},
        {"a few minutes of a day",
         [&] {
             window->DateTimePicker1->setDate(QDate(2026, 12, 13));
             window->DateTimePicker2->setTime(QTime(12, 29, 10));
             window->DateTimePicker3->setTime(QTime(12, 31, 40));
             window->bsSkinButton1Click();
             answered();
         },
         TForm14::PageDay, at({12, 29, 10}), at({12, 31, 40})},
        {"days of two", [&] {
             window->DateTimePicker4->setDate(QDate(2026, 12, 12));
             window->DateTimePicker5->setDate(QDate(2026, 12, 13));
             window->bsSkinButton2Click();
             answered();
         },
         TForm14::PageDayStats, QDateTime(QDate(2026, 12, 12), QTime(0, 0)), at({0, 0})},
        {"raw rows of a few minutes",
         [&] {
             window->selectVariable(1);
             answered();
             window->bsSkinButton5Click();
             window->DateTimePicker8->setDate(QDate(2026, 12, 13));
             window->DateTimePicker9->setDate(QDate(2026, 12, 13));
             window->Button1Click();
             answered();
             window->Button8Click();
             answered();
         },
         TForm14::PageRawChart, at({12, 10}), at({12, 13, 20})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.ask();
        ASSERT_EQ(window->Pages->currentIndex(), c.page);
        auto* view = qobject_cast<QChartView*>(window->Pages->widget(c.page));
        ASSERT_NE(view, nullptr);
        auto* axis = qobject_cast<QDateTimeAxis*>(view->chart()->axes(Qt::Horizontal).value(0));
        ASSERT_NE(axis, nullptr);
        const QString format = axis->format();
        const qint64 unit = format.contains('s') ? 1000 : format.contains('m') ? 60000 : 86400000;
        // the ticks as the axis places them: evenly from its minimum to its maximum
        const qint64 lo = axis->min().toMSecsSinceEpoch(), hi = axis->max().toMSecsSinceEpoch();
        const int n = axis->tickCount();
        ASSERT_GE(n, 2);
        const qint64 step = (hi - lo) / (n - 1);
        QStringList ticks;
        for (int i = 0; i < n; ++i) ticks << QDateTime::fromMSecsSinceEpoch(lo + i * step).toString(format);
        const std::string shown = ticks.join(" | ").toStdString();
        QString pattern = QRegularExpression::escape(format);
        pattern.replace(QRegularExpression("[dMyhms]"), "[0-9]");
        EXPECT_EQ(drawnLabels(view, pattern), ticks);
        EXPECT_EQ(lo + step * (n - 1), hi) << shown;
        EXPECT_EQ(step % unit, 0) << "whole units of the format: " << shown;
        EXPECT_EQ((lo + qint64(axis->min().offsetFromUtc()) * 1000) % step, 0) << "the ticks start a whole step: " << shown;
        for (int i = 1; i < n; ++i) EXPECT_NE(ticks[i], ticks[i - 1]) << shown;
        EXPECT_LE(lo, c.shownFrom.toMSecsSinceEpoch()) << shown;
        EXPECT_GE(hi, c.shownTo.toMSecsSinceEpoch()) << shown;
    }
}

// Every chart page's time axis, for the periods of a minute to a year that
// the page can show, at three sizes of the window: no two ticks read the
// same (a day of a page that shows the time of day ends on the next day's
// midnight and shows the date), the labels fit, the period inside.
TEST_F(DataLogViewer, NoTwoTicksOfATimeAxisReadTheSame)
{
    const QDateTime end(QDate(2026, 12, 13), QTime(12, 40));
    const auto periods = qr::test::periodsEndingAt(end);
    rowsOfPeriods(end);
    ASSERT_NE(openWindow(), nullptr);
    window->show();
    const QSize sizes[] = {{1280, 800}, {1600, 1000}, {1920, 1080}};
    const auto atSize = [&](const QSize& size) {
        window->resize(size);
        QCoreApplication::processEvents();
    };
    const auto hour = [&] { window->Button2Click(); };
    // the day page: a time of day to another of one day
    const auto day = [&](const QDateTime& from, const QDateTime& to) {
        window->DateTimePicker1->setDate(to.date());
        window->DateTimePicker2->setTime(from.date() == to.date() ? from.time() : QTime(0, 0));
        window->DateTimePicker3->setTime(from.date() == to.date() ? to.time() : QTime(23, 59, 59));
        window->bsSkinButton1Click();
        answered();
    };
    const auto days = [&](const QDateTime& from, const QDateTime& to) {
        window->DateTimePicker4->setDate(from.date());
        window->DateTimePicker5->setDate(to.date());
        window->bsSkinButton2Click();
        answered();
    };
    const auto rows = [&](const QDateTime& from, const QDateTime& to) {
        window->bsSkinButton5Click();
        window->DateTimePicker8->setDate(from.date());
        window->DateTimePicker10->setTime(from.time());
        window->DateTimePicker9->setDate(to.date());
        window->DateTimePicker11->setTime(to.time());
        window->Button1Click();
        answered();
        window->Button8Click();
        answered();
    };
    struct Case {
        QString name;
        std::function<void()> ask;
        int page;
        QDateTime shownFrom, shownTo;
    };
    std::vector<Case> cases{{"this hour", hour, TForm14::PageHour, QDateTime(end.date(), QTime(12, 0)), QDateTime(end.date(), QTime(13, 0))}};
    for (const auto& p : periods) {
        const QDateTime from = p.from;
        if (from.date() == end.date())
            cases.push_back({QStringLiteral("%1 of the day page").arg(p.name), [=] { day(from, end); }, TForm14::PageDay, from, end});
        else if (from.daysTo(end) == 1) // the whole day
            cases.push_back({QStringLiteral("%1 of the day page").arg(p.name), [=] { day(from, end); }, TForm14::PageDay,
                             QDateTime(end.date(), QTime(0, 0)), QDateTime(end.date(), QTime(23, 59, 59))});
        if (from.date() != end.date())
            cases.push_back({QStringLiteral("%1 of days").arg(p.name), [=] { days(from, end); }, TForm14::PageDayStats,
                             QDateTime(from.date(), QTime(0, 0)), QDateTime(end.date(), QTime(0, 0))});
        cases.push_back({QStringLiteral("%1 of raw rows").arg(p.name), [=] { rows(from, end); }, TForm14::PageRawChart, from, end});
    }
    QDir().mkpath(QStringLiteral(QR_BINARY_DIR "/artifacts")); // pictures of a page, to look at
    // asked at one size, then placed again as the window is resized
    for (const Case& c : cases) {
        atSize(sizes[0]);
        c.ask();
        ASSERT_EQ(window->Pages->currentIndex(), c.page) << c.name.toStdString();
        auto* view = qobject_cast<QChartView*>(window->Pages->widget(c.page));
        ASSERT_NE(view, nullptr);
        for (const QSize& size : sizes) {
            SCOPED_TRACE(QStringLiteral("%1 at %2x%3").arg(c.name).arg(size.width()).arg(size.height()).toStdString());
            atSize(size);
            expectReadableTimeAxis(view, c.shownFrom, c.shownTo);
            if (c.name == QStringLiteral("a month of raw rows"))
                window->grab().save(QStringLiteral(QR_BINARY_DIR "/artifacts/data-log-viewer-axis-%1.png").arg(size.width()));
        }
    }
}

// The window opens on this hour's chart, drawn; every other chart, not yet
// asked for, reads as the period of its pickers at each size of the window.
TEST_F(DataLogViewer, OpensOnTheDrawnChartOfThisHourAndEveryChartReadsAsAPeriod)
{
    ASSERT_NE(openWindow(), nullptr);
    EXPECT_EQ(window->Pages->currentIndex(), TForm14::PageHour);
    EXPECT_EQ(window->Chart[0]->title(), "Tank Level This Hour [12:00]");
    EXPECT_EQ(points(window->Series[0]).size(), 3) << "drawn at the first look";
    const QDate today(2026, 12, 13), first(2026, 12, 1);
    const struct {
        const char* name;
        int page;
        QDateTime from, to;
    } pages[] = {{"this hour", TForm14::PageHour, QDateTime(today, QTime(12, 0)), QDateTime(today, QTime(13, 0))},
                 {"the day", TForm14::PageDay, QDateTime(today, QTime(0, 0)), QDateTime(today, QTime(23, 59, 59))},
                 {"days of the month", TForm14::PageDayStats, QDateTime(first, QTime(0, 0)), QDateTime(today, QTime(0, 0))},
                 {"raw rows of the month", TForm14::PageRawChart, QDateTime(first, QTime(0, 0)), QDateTime(today, QTime(23, 59, 59))}};
    QDir().mkpath(QStringLiteral(QR_BINARY_DIR "/artifacts"));
    for (const QSize size : {QSize(1280, 800), QSize(1600, 1000), QSize(1920, 1080)}) {
        window->resize(size);
        window->grab().save(QStringLiteral(QR_BINARY_DIR "/artifacts/data-log-viewer-first-look-%1.png").arg(size.width()));
        for (const auto& p : pages) {
            SCOPED_TRACE(QStringLiteral("%1 at %2 px").arg(QLatin1String(p.name)).arg(size.width()).toStdString());
            window->Pages->setCurrentIndex(p.page);
            expectReadableTimeAxis(qobject_cast<QChartView*>(window->Pages->widget(p.page)), p.from, p.to);
        }
    }
}

// Ten-digit values, the largest and the smallest the log's column holds
// among them: every chart of the viewer shows its value axis's labels whole,
// as the grid and the summary show the values, at the smallest and the
// largest window the viewer opens in. The raw rows' line, its range given
// before its page first came up, cut them ("10...").
TEST_F(DataLogViewer, ValueAxisLabelsOfTenDigitValuesAreWhole)
{
    exec({"INSERT INTO taglog (ID, DataDateTime, DataValue) VALUES (5, '2026-12-13 12:20:00', 9999999999.99999),"
          " (5, '2026-12-10 01:00:00', 9999999999.99999), (5, '2026-12-10 02:00:00', -1234567890.5),"
          " (5, '2026-12-11 03:00:00', -9999999999.99999)"});
    for (const QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        host.area = QRect(QPoint(0, 0), size);
        ASSERT_NE(openWindow(), nullptr);
        window->eMin->clear(); // the charts' limits from the values
        window->eMax->clear();
        QList<QPushButton*> update;
        for (QPushButton* b : window->findChildren<QPushButton*>())
            if (b->text() == "Update Chart") update << b;
        ASSERT_EQ(update.size(), 3);
        {
            SCOPED_TRACE("the chart of this hour");
            update[0]->click();
            answered();
            ASSERT_EQ(window->Pages->currentIndex(), TForm14::PageHour);
            expectWholeValueLabels(window->Chart[0]);
        }
        {
            SCOPED_TRACE("the chart of a day");
            window->DateTimePicker1->setDate(QDate(2026, 12, 10));
            update[1]->click();
            answered();
            ASSERT_EQ(window->Pages->currentIndex(), TForm14::PageDay);
            expectWholeValueLabels(window->Chart[1]);
        }
        const struct {
            QDate to;
            int page, chart;
        } stats[] = {{QDate(2026, 12, 10), TForm14::PageHourStats, 2}, {QDate(2026, 12, 11), TForm14::PageDayStats, 3}};
        for (const auto& s : stats) {
            SCOPED_TRACE(QStringLiteral("statistics to %1").arg(s.to.toString()).toStdString());
            window->DateTimePicker4->setDate(QDate(2026, 12, 10));
            window->DateTimePicker5->setDate(s.to);
            update[2]->click();
            answered();
            ASSERT_EQ(window->Pages->currentIndex(), s.page);
            expectWholeValueLabels(window->Chart[s.chart]);
        }
        {
            SCOPED_TRACE("the raw rows' line");
            buttonIn(window, "Data Log Maintenance")->click();
            QWidget* page = window->Pages->widget(TForm14::PageMaintenance);
            window->DateTimePicker8->setDate(QDate(2026, 12, 10));
            window->DateTimePicker9->setDate(QDate(2026, 12, 11));
            buttonIn(page, "Request")->click();
            answered();
            ASSERT_EQ(window->MyTagLog.rowCount(), 3);
            EXPECT_EQ(window->LbSummary[4]->text(), "9999999999.99999") << "the summary shows the value whole";
            buttonIn(page, "View Line Chart")->click();
            answered();
            ASSERT_EQ(window->Pages->currentIndex(), TForm14::PageRawChart);
            expectWholeValueLabels(window->Chart[5]);
        }
        QDir().mkpath(QStringLiteral(QR_BINARY_DIR "/artifacts"));
        window->grab().save(QStringLiteral(QR_BINARY_DIR "/artifacts/data-log-raw-chart-%1x%2.png").arg(size.width()).arg(size.height()));
        delete window;
    }
}

// Rows written late (after an outage, from the spool) stand after newer
// ones in the table: the raw rows' line joins them in time order.
TEST_F(DataLogViewer, TheRawRowsLineJoinsTheRowsInTimeOrder)
{
    ASSERT_NE(openWindow(), nullptr);
    window->bsSkinButton5Click();
    window->DateTimePicker8->setDate(QDate(2026, 12, 1));
    window->DateTimePicker9->setDate(QDate(2026, 12, 13));
    window->Button1Click();
    answered();
    ASSERT_EQ(window->MyTagLog.rowCount(), 8);
    window->Button8Click();
    answered();
    QList<double> xs, ys;
    for (const QPointF& p : points(window->Series[5])) {
        xs << p.x();
        ys << p.y();
    }
    EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end()));
    EXPECT_EQ(ys, (QList<double>{5, 10, 20, 40, 41, 45, 43, 50}));
}

// While the history server hangs (the writer found it out), opening the
// viewer holds nothing: the window reads off the main thread, closes again
// when the read fails, and the banner says why. Once the server is back the
// viewer's own next try reaches it, without waiting for the writer's.
TEST_F(DataLogViewer, AHangingServerKnownToBeDownIsNotWaitedFor)
{
    openFirstWindow();
    // A wait on the hung server would hold the opening for its whole
    // time-out: twice the bound, which a loaded machine's blocked reads of
    // a second window stay far below.
    settings.ConnectionTimeOut = 6;
    VariableRegistry registry;
    HistoryWriter writer(registry, settings);
    MariaDbPeer::Hang hung(peer);
    registry.LogQueue.append({7, "2026-12-13 10:00:00.000", "1", 0});
    EXPECT_EQ(writer.flushNow(), 0);

    QPointer<TForm14> opened;
    EXPECT_LT(heldMs([&] { opened = TForm14::open(host); }), 3000);
    window = opened;
    answered();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(opened.isNull()) << "the window closed again";
    EXPECT_TRUE(banner.text().endsWith(" MariaDB SQL Server Fail To Connecting"));

    hung.resume();
    ASSERT_NE(openWindow(), nullptr) << "the viewer's own try found the server back";
    EXPECT_EQ(points(window->Series[0]).size(), 3);
    clock.advanceMs(HistoryWriter::MaxPauseMs);
    EXPECT_EQ(writer.flushNow(), 1);
}

// Keys held down the variable list while the server has stopped answering
// (the statement under way is held on its way, and every new connection's
// greeting comes after its time-out): the read under way and the one of the
// variable stopped at try the server, no variable moved past, on the chart
// of this hour as on the maintenance page, whose "Request" reads the whole
// period each time.
TEST_F(DataLogViewer, VariablesMovedPastTryNoConnectionToAServerThatStoppedAnswering)
{
    HoldingRelay relay(peer.port());
    settings.Port = relay.port();
    ASSERT_NE(openWindow(), nullptr);
    const std::pair<const char*, std::function<void()>> pages[] = {
        {"the chart of this hour", [&] { window->Button2Click(); }},
        {"the maintenance page", [&] {
             window->bsSkinButton5Click();
             window->Button1Click();
         }}};
    for (const auto& [page, show] : pages) {
        SCOPED_TRACE(page);
        relay.delayAnswers(0, 0);
        show();
        answered();
        const int before = relay.accepted();
        relay.holdAtNextExecute();
        const int late = HistoryTasks::MaxConnectSeconds * 1000 + 2000;
        relay.delayAnswers(late, late);
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Down, Qt::Key_Up, Qt::Key_Down, Qt::Key_Up})
            QTest::keyClick(window->ItemPicker, key);
        EXPECT_EQ(window->ItemPicker->currentText(), "Tank Level");
        ASSERT_TRUE(HistoryReads::waitIdle(4 * HistoryTasks::AttemptBoundMs));
        answered();
        EXPECT_LE(relay.accepted() - before, 1) << "a connection tried for a variable moved past";
        EXPECT_FALSE(window->reading());
        EXPECT_TRUE(banner.text().endsWith(" MariaDB SQL Server Fail To Connecting"));
        relay.release();
    }
}

TEST_F(DataLogViewer, AServerThatGoesAwayShowsTheBannerAndKeepsThePage)
{
    ASSERT_NE(openWindow(), nullptr);
    window->Button2Click();
    answered();
    ASSERT_EQ(points(window->Series[0]).size(), 3);
    window->CheckBox1->setChecked(true);
    peer.stop();
    window->Timer1Timer();
    answered();
    EXPECT_TRUE(banner.text().endsWith(" MariaDB SQL Server Fail To Connecting"));
    EXPECT_FALSE(window->Timer1.isActive());
    EXPECT_EQ(points(window->Series[0]).size(), 3);
    window->bsSkinButton2Click();
    answered();
    window->bsSkinButton4Click();
    answered();
    window->Button1Click();
    answered();
    peer.start();
    window->Button2Click();
    answered();
    EXPECT_EQ(points(window->Series[0]).size(), 3);
}

TEST_F(DataLogViewer, AnEmptyVariableListDoesNothing)
{
    exec({"DELETE FROM tagitem"});
    ASSERT_NE(openWindow(), nullptr);
    window->Button2Click();
    answered();
    window->bsSkinButton1Click();
    answered();
    window->bsSkinButton2Click();
    answered();
    window->bsSkinButton4Click();
    answered();
    window->Button1Click();
    answered();
    EXPECT_EQ(window->Pages->currentIndex(), TForm14::PageHour);
}

TEST_F(EventLogViewer, OccurrencesShowExactlyTheirRowsAndDeleteOnlyThem)
{
    events = new TForm25(settings, &banner, "viewer_config");
    events->setPeriodFromViewer(QDateTime(QDate(2026, 12, 13), QTime(12, 40)));
    events->Button1Click();
    answered();
    ASSERT_EQ(events->MrEvent.rowCount(), 3);
    EXPECT_EQ(events->EventGrid->model()->index(0, 2).data().toString(), "Start");
    EXPECT_EQ(detail(), (QStringList{"5|Tank Level|10", "7|Pump|ON", "99||x"}))
        << "the other event's row written in between stays out; an unknown variable has no name";
    EXPECT_EQ(rowColour(events->DetailGrid, 0), OddRow);
    EXPECT_EQ(rowColour(events->DetailGrid, 1), QColor(Qt::white));
    EXPECT_EQ(rowColour(events->DetailGrid, 2), OddRow);
    events->selectOccurrence(1);
    answered();
    EXPECT_EQ(detail(), QStringList{"7|Pump|OFF"});
    events->selectOccurrence(0);
    answered();

    dialogs->files.push_back(files.filePath("events.xlsx"));
    events->Button4Click();
    ASSERT_TRUE(BackgroundExports::waitIdle());
    EXPECT_EQ(desktop->opened, QStringList{files.filePath("events.xlsx")});
    // a file that cannot be written: the box says why, the window stays
    dialogs->shown.clear();
    dialogs->files.push_back("/proc/self/events.xlsx");
    events->Button4Click();
    ASSERT_TRUE(BackgroundExports::waitIdle());
    ASSERT_FALSE(dialogs->shown.empty());
    EXPECT_EQ(dialogs->shown.back().kind, BoxKind::Error);
    EXPECT_TRUE(dialogs->shown.back().text.contains("/proc/self/events.xlsx"));
    EXPECT_EQ(desktop->opened.size(), 1);

    events->Button3Click();
    answered();
    EXPECT_TRUE(dialogs->showed("Tabel EventLog Has Been Deleted.."));
    EXPECT_EQ(count("SELECT COUNT(*) FROM tagevent"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tagevent WHERE EventName = 'Stop'"), 1);
    EXPECT_EQ(events->MrEvent.rowCount(), 2);

    events->FromDate->setDate(QDate(2026, 10, 1));
    events->ToDate->setDate(QDate(2026, 10, 2));
    events->Button1Click();
    answered();
    EXPECT_EQ(events->MrEvent.rowCount(), 0);
    dialogs->shown.clear();
    events->Button4Click();
    EXPECT_TRUE(dialogs->showed("There Is No Record To Export !"));

    peer.stop();
    events->Button1Click();
    answered();
    EXPECT_TRUE(banner.text().endsWith(" MariaDB SQL Server Fail To Connecting"));
    peer.start();
}

// Another program holding the configuration file while an occurrence is
// picked: the variables' names are read with its rows on the reader, so the
// window goes on; a hold that ends within the file's wait gives the rows
// with their names, one that outlasts it the held file's failure (the
// exception policy's box).
TEST_F(EventLogViewer, APickWhileAnotherProgramHoldsTheConfigurationFileLeavesTheWindowFree)
{
    events = new TForm25(settings, &banner, "viewer_config");
    events->setPeriodFromViewer(QDateTime(QDate(2026, 12, 13), QTime(12, 40)));
    events->Button1Click();
    answered();
    ASSERT_EQ(events->MrEvent.rowCount(), 3);
    const auto pick = [&](int row) {
        return heldMs([&] { events->EventGrid->setCurrentIndex(events->EventGrid->model()->index(row, 0)); });
    };
    {
        HeldFile held(files.filePath("Quantrove.mdb"));
        ASSERT_TRUE(held.held());
        EXPECT_LT(pick(2), HeldBoundMs) << "ms the pick held the main thread";
        held.release();
        answered();
    }
    EXPECT_EQ(detail(), QStringList{"5|Tank Level|11"});
    {
        HeldFile held(files.filePath("Quantrove.mdb"));
        ASSERT_TRUE(held.held());
        QList<CaughtError> caught;
        setExceptionPolicy([&caught](const CaughtError& e) { caught << e; });
        EXPECT_LT(pick(1), HeldBoundMs) << "ms the pick held the main thread";
        answered();
        setExceptionPolicy({});
        ASSERT_EQ(caught.size(), 1);
        EXPECT_TRUE(ConfigDatabase::isHeldFailure(caught[0].className, caught[0].message)) << caught[0].message.toStdString();
        EXPECT_TRUE(detail().isEmpty());
    }
    // the next pick once the file is free reads both again
    events->EventGrid->setCurrentIndex(events->EventGrid->model()->index(0, 0));
    answered();
    EXPECT_EQ(detail(), (QStringList{"5|Tank Level|10", "7|Pump|ON", "99||x"}));
}

// Keys held down the occurrence list of a viewer closed and shown again
// (its connection closed) while the server has stopped answering: the pick
// under way and the one stopped at try a connection, no pick moved past.
TEST_F(EventLogViewer, PicksMovedPastTryNoConnectionToAServerThatStoppedAnswering)
{
    HoldingRelay relay(peer.port());
    settings.Port = relay.port();
    events = new TForm25(settings, &banner, "viewer_config");
    events->setPeriodFromViewer(QDateTime(QDate(2026, 12, 13), QTime(12, 40)));
    events->Button1Click();
    answered();
    ASSERT_EQ(events->MrEvent.rowCount(), 3);
    events->close();
    events->show();
    ASSERT_TRUE(HistoryReads::waitIdle());
    const int before = relay.accepted();
    // the server's greeting comes after any connection's time-out
    const int late = HistoryTasks::MaxConnectSeconds * 1000 + 2000;
    relay.delayAnswers(late, late);
    for (int row : {1, 2, 1, 2, 0, 1}) events->EventGrid->setCurrentIndex(events->EventGrid->model()->index(row, 0));
    ASSERT_TRUE(HistoryReads::waitIdle(4 * HistoryTasks::AttemptBoundMs));
    answered();
    EXPECT_LE(relay.accepted() - before, 2) << "a connection tried for a pick moved past";
}

// A search from a time the clocks skip searches from the same time after
// the change: the occurrences after it, none before.
TEST_F(EventLogViewer, ASearchFromTheSkippedHourFindsTheOccurrencesAfterIt)
{
    const LocalZone zone("Europe/Berlin");
    exec({"INSERT INTO tagevent (EventName, DataDateTime, ID, DataValue) VALUES ('Before', '2026-03-29 01:30:00', 5, '1'), "
          "('After', '2026-03-29 03:30:00', 5, '2')"});
    events = new TForm25(settings, &banner, "viewer_config");
    events->FromDate->setDate(QDate(2026, 3, 29));
    events->FromTime->setTime(QTime(2, 30));
    events->ToDate->setDate(QDate(2026, 3, 29));
    events->ToTime->setTime(QTime(23, 59, 59));
    events->Button1Click();
    answered();
    ASSERT_EQ(events->MrEvent.rowCount(), 1);
    EXPECT_EQ(events->EventGrid->model()->index(0, 2).data().toString(), "After");
}

// Keys held down the occurrence list while another program holds the file:
// only the occurrence the user stopped at is read, and only its failure is
// told; a pick of a list searched again meanwhile tells nothing either.
TEST_F(EventLogViewer, PicksMovedPastWhileTheFileIsHeldAreNeitherWaitedForNorTold)
{
    events = new TForm25(settings, &banner, "viewer_config");
    events->setPeriodFromViewer(QDateTime(QDate(2026, 12, 13), QTime(12, 40)));
    events->Button1Click();
    answered();
    ASSERT_EQ(events->MrEvent.rowCount(), 3);
    const auto pick = [&](int row) { events->EventGrid->setCurrentIndex(events->EventGrid->model()->index(row, 0)); };
    QList<CaughtError> caught;
    setExceptionPolicy([&caught](const CaughtError& e) { caught << e; });
    {
        HeldFile held(files.filePath("Quantrove.mdb"));
        ASSERT_TRUE(held.held());
        for (int row : {1, 2, 1, 2, 0, 1}) pick(row);
        answered();
        ASSERT_EQ(caught.size(), 1) << "a box for each pick moved past";
        EXPECT_TRUE(ConfigDatabase::isHeldFailure(caught[0].className, caught[0].message)) << caught[0].message.toStdString();
        caught.clear();
        pick(2);
        events->Button1Click();
        answered();
        EXPECT_EQ(caught.size(), 1) << "told besides the new list's first occurrence: the pick of the list searched again";
    }
    setExceptionPolicy({});
    ASSERT_EQ(events->MrEvent.rowCount(), 3);
    pick(1);
    answered();
    EXPECT_EQ(detail(), QStringList{"7|Pump|OFF"});
}

} // namespace
} // namespace qr::test

namespace qr::test {
namespace {

// Viewers open on a working server keep their connection; when the server
// then hangs and the writer finds it out, their next read (the hour chart's
// refresh tick, a search) holds nothing, the banner says why, and once the
// server is back the event-log viewer's own search reaches it, without
// waiting for the writer's next try, which ends the outage for every reader.
// An event fired every second and one firing that wrote thirty thousand
// rows: "Request" keeps each occurrence and each row in a few dozen bytes,
// not an item per cell, the window goes on answering, and the grids and the
// export show them as they were read.
TEST_F(EventLogViewer, RequestOfManyEventsKeepsRowsSmallAndTheWindowAnswering)
{
    constexpr int Many = 30000;
    exec({QStringLiteral("INSERT INTO tagevent (EventName, DataDateTime, ID, DataValue) SELECT 'Tick', TIMESTAMP('2026-12-02')"
                         " + INTERVAL seq SECOND, 5, seq FROM seq_1_to_%1")
              .arg(Many),
          QStringLiteral("INSERT INTO tagevent (EventName, DataDateTime, ID, DataValue) SELECT 'Batch', '2026-12-01 23:00:00',"
                         " ELT(seq % 3 + 1, 5, 7, 99), ELT(seq % 2 + 1, 'ON', 'OFF') FROM seq_1_to_%1")
              .arg(Many)});
    settings.ConnectionTimeOut = 30; // a loaded server may take seconds over thirty thousand rows
    events = new TForm25(settings, &banner, "viewer_config");
    events->FromDate->setDate(QDate(2026, 12, 1));
    events->ToDate->setDate(QDate(2026, 12, 2));
    events->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(events)); // its first paint is not the rows'
    QCoreApplication::processEvents();

    const qint64 before = qint64(heapInUse());
    Heartbeat beat;
    buttonIn(events, "Request")->click();
    QDeadlineTimer deadline(120000);
    while ((events->MrEvent.rowCount() < Many + 1 || events->DtEvent.rowCount() < Many) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents(); // the grids laid out and painted
    const double held = beat.longestHeldMs();
    const qint64 kept = qint64(heapInUse()) - before;
    ASSERT_EQ(events->MrEvent.rowCount(), Many + 1);
    ASSERT_EQ(events->DtEvent.rowCount(), Many);
    EXPECT_LT(double(kept) / (2 * Many), 300) << "bytes kept per occurrence and row shown";
    EXPECT_LT(held, 300) << "longest hold of the main thread, ms";

    QAbstractItemModel* occurrences = events->EventGrid->model();
    EXPECT_EQ(occurrences->headerData(2, Qt::Horizontal).toString(), "Event Log Name");
    EXPECT_TRUE(events->EventGrid->isColumnHidden(3) && events->EventGrid->isColumnHidden(6));
    EXPECT_EQ(occurrences->index(0, 2).data().toString(), "Batch");
    EXPECT_EQ(occurrences->index(Many, 0).data().toString(), "2026-12-02");
    EXPECT_EQ(occurrences->index(Many, 1).data().toString(), "08:20:00");
    EXPECT_EQ(occurrences->index(Many, 2).data().toString(), "Tick");
    const QStringList rows = detail();
    EXPECT_EQ(rows.first(), "7|Pump|OFF");
    EXPECT_EQ(rows.at(1), "99||ON") << "an unknown variable has no name";
    EXPECT_EQ(rows.last(), "5|Tank Level|ON");

    dialogs->files.push_back(files.filePath("batch.xlsx"));
    buttonIn(events, "Export Data To MS Excel")->click();
    ASSERT_TRUE(BackgroundExports::waitIdle(120000));
    const QJsonObject book = readWorkbook(files.filePath("batch.xlsx"));
    const int written = int(book["rows"].toArray().size());
    EXPECT_EQ(written, Many + 1) << "a row per row shown and the title row";
    EXPECT_EQ(workbookCell(book, 0, 1), "text:Tag Name");
    EXPECT_EQ(workbookCell(book, written - 1, 0), "number:5.0");
    EXPECT_EQ(workbookCell(book, written - 1, 1), "text:Tank Level");
    EXPECT_EQ(workbookCell(book, written - 1, 2), "text:ON");

    // the last occurrence picked: its own row, found by its time as stored
    events->EventGrid->setCurrentIndex(occurrences->index(Many, 0));
    answered();
    EXPECT_EQ(detail(), QStringList{"5|Tank Level|30000"});
}

TEST_F(EventLogViewer, AnOpenViewerDoesNotWaitOnAServerFoundHangingMeanwhile)
{
    ASSERT_NE(openWindow(), nullptr);
    window->CheckBox1->click();
    ASSERT_TRUE(window->Timer1.isActive());
    events = new TForm25(settings, &banner, "viewer_config");
    events->setPeriodFromViewer(QDateTime(QDate(2026, 12, 13), QTime(12, 40)));
    events->Button1Click();
    answered();
    ASSERT_EQ(events->MrEvent.rowCount(), 3);
    // each tells its failure its own way: the banner, a box, the guard's
    const struct {
        const char* name;
        std::function<void()> read;
        std::function<bool()> told;
    } viewers[] = {
        {"event-log viewer's pick of an occurrence",
         [&] { guarded([&] { events->selectOccurrence(1); }); },
         [&] { return events->DtEvent.rowCount() == 0 && banner.text().endsWith(" MariaDB SQL Server Fail To Connecting"); }},
        {"event-log viewer's delete", [&] { events->Button3Click(); },
         [&] { return dialogs->showed("Cannot Delete This EventLog "); }},
        {"data-log viewer's refresh tick", [&] { window->Timer1Timer(); },
         [&] { return banner.text().endsWith(" MariaDB SQL Server Fail To Connecting"); }},
        {"event-log viewer's search", [&] { events->Button1Click(); },
         [&] { return banner.text().endsWith(" MariaDB SQL Server Fail To Connecting"); }}};

    VariableRegistry registry;
    HistoryWriter writer(registry, settings);
    MariaDbPeer::Hang hung(peer);
    registry.LogQueue.append({7, "2026-12-13 10:00:00.000", "1", 0});
    ASSERT_EQ(writer.flushNow(), 0);
    for (const auto& v : viewers) {
        SCOPED_TRACE(v.name);
        banner.clearForBuild();
        QElapsedTimer reading;
        reading.start();
        v.read();
        EXPECT_LT(reading.elapsed(), 500);
        answered();
        EXPECT_TRUE(v.told());
    }
    EXPECT_FALSE(window->Timer1.isActive());

    hung.resume();
    EXPECT_EQ(count("SELECT COUNT(*) FROM tagevent WHERE DataDateTime = '2026-12-13 12:00:00'"), 4) << "nothing deleted";
    banner.clearForBuild();
    events->Button1Click();
    answered();
    EXPECT_EQ(events->MrEvent.rowCount(), 3) << qPrintable(banner.text());
    window->Button2Click();
    answered();
    EXPECT_EQ(points(window->Series[0]).size(), 3) << "the viewer's search ended the outage";
    clock.advanceMs(HistoryWriter::MaxPauseMs);
    ASSERT_EQ(writer.flushNow(), 1);
}

// "Request" on a server that takes seconds for each statement after the
// rows (a period of a million rows on a busy server: the summary and the
// times of the extremes go over the whole period again) is waited for as
// long as the answers keep coming, however long they take together.
TEST_F(DataLogViewer, RequestWhoseStatementsAfterTheRowsTakeAWhileEachIsShown)
{
    HoldingRelay relay(peer.port());
    settings.Port = relay.port();
    ASSERT_NE(openWindow(), nullptr);
    buttonIn(window, "Data Log Maintenance")->click();
    window->DateTimePicker8->setDate(QDate(2026, 12, 13));
    window->DateTimePicker9->setDate(QDate(2026, 12, 13));
    // the rows' statement and the three after them are two answers each:
    // every pause stays far below the attempt's stall bound, their sum after
    // the rows goes past it and the whole past the attempt's bound
    const int late = HistoryTasks::StallBoundMs * 3 / 10;
    static_assert(HistoryTasks::StallBoundMs * 3 / 10 * 8 > HistoryTasks::AttemptBoundMs);
    relay.delayAnswers(late, late + 200);
    buttonIn(window->Pages->widget(TForm14::PageMaintenance), "Request")->click();
    ASSERT_TRUE(HistoryReads::waitIdle(3 * HistoryTasks::AttemptBoundMs));
    answered();
    EXPECT_FALSE(banner.text().endsWith(" MariaDB SQL Server Fail To Connecting")) << qPrintable(banner.text());
    ASSERT_EQ(window->MyTagLog.rowCount(), 5);
    EXPECT_EQ(window->LbSummary[0]->text(), "5");
}

// The maintenance page on a server whose every answer comes 1 to 1.5 s late:
// "Request" and a deletion (each some answers of the server, the first an
// opening of a connection as well) hold neither the window nor the main
// thread; the page shows what was read once the server answered.
TEST_F(DataLogViewer, TheMaintenancePageOnASlowServerHoldsNothing)
{
    HoldingRelay relay(peer.port());
    settings.Port = relay.port();
    ASSERT_NE(openWindow(), nullptr);
    relay.delayAnswers(1000, 1500);
    const auto button = [this](const QString& text) {
        for (auto* b : window->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return static_cast<QPushButton*>(nullptr);
    };
    button("Data Log Maintenance")->click();
    ASSERT_EQ(window->Pages->currentIndex(), TForm14::PageMaintenance);
    window->DateTimePicker8->setDate(QDate(2026, 12, 13));
    window->DateTimePicker9->setDate(QDate(2026, 12, 13));
    EXPECT_LT(heldMs([&] { button("Request")->click(); }), HeldBoundMs) << "Request";
    EXPECT_EQ(window->cursor().shape(), Qt::BusyCursor) << "the window shows that it reads";
    answered();
    ASSERT_EQ(window->MyTagLog.rowCount(), 5);
    EXPECT_EQ(window->LbSummary[0]->text(), "5");
    EXPECT_EQ(window->DBText10->text(), "2026-12-13 13:00:00");
    EXPECT_NE(window->cursor().shape(), Qt::BusyCursor);

    window->RawGrid->setCurrentIndex(window->RawGrid->model()->index(0, 2));
    EXPECT_LT(heldMs([&] { button("Delete Selected Record")->click(); }), HeldBoundMs) << "the deletion";
    EXPECT_EQ(window->cursor().shape(), Qt::BusyCursor);
    answered();
    EXPECT_TRUE(dialogs->showed("Tabel DataLog Has Been Deleted.."));
    EXPECT_EQ(window->MyTagLog.rowCount(), 4) << "the page read again";
    EXPECT_EQ(count("SELECT COUNT(*) FROM taglog WHERE ID = 5"), 7);
}

// A history server that answers slowly (each answer 1 to 1.5 s late) never
// holds the viewers' windows: the data-log viewer's open, the event-log
// viewer's search and pick of an occurrence go out, the window shows that
// it reads, and the rows come when the server answers. Closed while a read
// is on its way, a window goes at once and the answer is dropped.
TEST_F(EventLogViewer, ASlowServerNeverHoldsTheViewersWindows)
{
    HoldingRelay relay(peer.port());
    settings.Port = relay.port();
    openFirstWindow();
    relay.delayAnswers(1000, 1500);
    // the main thread's hold, not the wall clock, which a loaded machine stretches
    EXPECT_LT(heldMs([&] { window = TForm14::open(host); }), HeldBoundMs);
    EXPECT_EQ(window->cursor().shape(), Qt::BusyCursor) << "the window shows that it reads";
    answered();
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(window->ItemPicker->count(), int(window->variables().size()));
    EXPECT_GT(window->ItemPicker->count(), 0);
    EXPECT_EQ(points(window->Series[0]).size(), 3) << "the chart of this hour, drawn";
    EXPECT_NE(window->cursor().shape(), Qt::BusyCursor);
    window->CheckBox1->setChecked(true);
    EXPECT_LT(heldMs([&] { window->Timer1Timer(); }), HeldBoundMs) << "the refresh tick";
    answered();
    delete window;

    relay.delayAnswers(0, 0);
    events = new TForm25(settings, &banner, "viewer_config");
    events->setPeriodFromViewer(QDateTime(QDate(2026, 12, 13), QTime(12, 40)));
    relay.delayAnswers(1000, 1500);
    EXPECT_LT(heldMs([&] { events->Button1Click(); }), HeldBoundMs);
    EXPECT_EQ(events->cursor().shape(), Qt::BusyCursor) << "the window shows that it reads";
    EXPECT_EQ(events->MrEvent.rowCount(), 0);
    answered();
    ASSERT_EQ(events->MrEvent.rowCount(), 3);
    EXPECT_EQ(detail(), (QStringList{"5|Tank Level|10", "7|Pump|ON", "99||x"}));
    EXPECT_NE(events->cursor().shape(), Qt::BusyCursor);

    EXPECT_LT(heldMs([&] { events->selectOccurrence(1); }), HeldBoundMs);
    answered();
    EXPECT_EQ(detail(), QStringList{"7|Pump|OFF"});

    // closed during a search, many times over: nothing waits, nothing piles up
    for (int round = 0; round < 5; ++round) {
        events->Button1Click();
        EXPECT_LT(heldMs([&] {
                      delete events;
                      events = new TForm25(settings, &banner, "viewer_config");
                  }),
                  HeldBoundMs);
    }
    ASSERT_TRUE(HistoryReads::waitIdle());
    QCoreApplication::processEvents();
    EXPECT_EQ(events->MrEvent.rowCount(), 0) << "a closed window's answer goes nowhere";
    EXPECT_FALSE(banner.text().endsWith(" MariaDB SQL Server Fail To Connecting")) << qPrintable(banner.text());
}

} // namespace
} // namespace qr::test
