// "View Data Log" on a real history server seeded with a day of rows.
#include "../HistoryFixture.h"

#include "SchemaScript.h"
#include "history/viewers/TForm14.h"
#include "history/viewers/TForm25.h"
#include "history/viewers/TForm28.h"
#include "platform/ConfigDatabase.h"
#include "platform/AlarmBanner.h"
#include "platform/DesktopOpen.h"
#include "text/DayCount.h"

#include <QApplication>
#include <QPrinter>
#include <QChart>
#include <QLineSeries>
#include <QTemporaryDir>
#include <QValueAxis>

namespace qr::test {
namespace {

QApplication& app()
{
    static int argc = 1;
    static char name[] = "test_viewers";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *a;
}

// Made before the fixture's widgets.
struct WithApplication {
    WithApplication() { app(); }
};

class DataLogViewer : private WithApplication, public HistoryFixture {
protected:
    void SetUp() override
    {
        app();
        HistoryFixture::SetUp();
        clock.setNow(toDayCount(QDate(2026, 12, 13), QTime(12, 40)));
        peer.execAsRoot({"DROP DATABASE IF EXISTS ViewerLog"});
        createHistory("ViewerLog");
        exec({"INSERT INTO tagitem (ID, ItemName, Minimum, Maximum, Latitude, Longitude) VALUES"
              " (5, 'Tank Level', 0, 100, '-7.25', '112.75'), (7, 'Pump', 0, 0, '', ''), (9, '', 0, 0, '', '')",
              "INSERT INTO taglog (ID, DataDateTime, DataValue) VALUES"
              " (5, '2026-12-13 11:59:59.900', 40), (5, '2026-12-13 12:00:00', 41), (5, '2026-12-13 12:30:00', 45),"
              " (5, '2026-12-13 12:59:59.999', 43), (5, '2026-12-13 13:00:00', 50), (7, '2026-12-13 12:10:00', 1),"
              " (5, '2026-12-12 08:00:00', 10), (5, '2026-12-12 09:00:00', 20), (5, '2026-12-01 00:00:00', 5)",
              "INSERT INTO alarmlog (ID, AlarmDateTime, DataValue, LowLimit, HighLimit, AlarmMessage, AlarmFlag, AlarmPriority)"
              " VALUES (5, '2026-12-13 12:30:00', 95, 20, 80, 'Tank high', 2, 4),"
              " (5, '2026-12-13 12:31:00', 95, 20, 80, 'Acknowledged', 0, 1), (7, '2026-12-13 12:10:00', 1, 0, 0, 'Pump', 2, 4)"});
        Dialogs::install(dialogs);
        DesktopOpen::install(desktop);
        host.history = &settings;
        host.banner = &banner;
        host.programFolder = files.path();
    }
    void TearDown() override
    {
        delete window;
        Dialogs::install(nullptr);
        DesktopOpen::install(nullptr);
        HistoryFixture::TearDown();
    }
    void exec(const QStringList& statements)
    {
        for (const QString& s : statements) peer.execAsRoot({"USE ViewerLog", s});
    }
    TForm14* openWindow()
    {
        window = TForm14::open(host);
        return window;
    }
    static QList<QPointF> points(QLineSeries* s) { return s->points(); }

    AlarmBanner banner;
    ViewerHost host;
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::shared_ptr<RecordingDesktopOpen> desktop = std::make_shared<RecordingDesktopOpen>();
    QTemporaryDir files;
    TForm14* window = nullptr;
};

TEST_F(DataLogViewer, OpensOnTheMapWithTheNamedVariables)
{
    ASSERT_NE(openWindow(), nullptr);
    ASSERT_EQ(window->variables().size(), 2u);
    EXPECT_EQ(window->ItemPicker->currentText(), "Tank Level");
    EXPECT_EQ(window->Pages->currentIndex(), TForm14::PageMap);
    EXPECT_EQ(window->eMax->text().toDouble(), 100);
    EXPECT_TRUE(window->mapAddress(18).contains("lon=112.75&lat=-7.25&zoom=18&mlon=112.75&mlat=-7.25&icon=5&iframe=1"));
    EXPECT_EQ(window->DateTimePicker4->date(), QDate(2026, 12, 1));
    window->selectVariable(1);
    EXPECT_TRUE(window->mapAddress(16).contains("zoom=16")) << "a variable without a place uses the default location";
    EXPECT_FALSE(window->mapAddress(16).contains("lat=&"));

    HistoryServerSettings wrong = settings;
    wrong.Password = "wrong";
    host.history = &wrong;
    EXPECT_EQ(TForm14::open(host), nullptr);
}

TEST_F(DataLogViewer, HourChartShowsThisHourAndRefreshesEverySecond)
{
    ASSERT_NE(openWindow(), nullptr);
    window->CheckBox1->setChecked(true);
    window->Button2Click();
    EXPECT_EQ(window->Chart[0]->title(), "Tank Level This Hour [12:00]");
    EXPECT_EQ(points(window->Series[0]).size(), 3);
    auto* y = qobject_cast<QValueAxis*>(window->Chart[0]->axes(Qt::Vertical).value(0));
    EXPECT_EQ(y->min(), 0);
    EXPECT_EQ(y->max(), 100);
    EXPECT_TRUE(window->Timer1.isActive());

    exec({"INSERT INTO taglog (ID, DataDateTime, DataValue) VALUES (5, '2026-12-13 12:40:00', 47)"});
    window->Timer1Timer();
    EXPECT_EQ(points(window->Series[0]).size(), 4);
    EXPECT_TRUE(window->Timer1.isActive());

    // the hour changes: the old chart stays until its Tag, counted up each tick, passes 60
    clock.setNow(toDayCount(QDate(2026, 12, 13), QTime(13, 0, 5)));
    for (int i = 0; i < 59; ++i) window->Timer1Timer();
    EXPECT_EQ(window->Chart[0]->title(), "Tank Level This Hour [12:00]");
    window->Timer1Timer();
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

TEST_F(DataLogViewer, DayChartAndStatisticsByPeriod)
{
    ASSERT_NE(openWindow(), nullptr);
    window->DateTimePicker1->setDate(QDate(2026, 12, 13));
    window->DateTimePicker2->setTime(QTime(12, 0));
    window->DateTimePicker3->setTime(QTime(12, 59, 59));
    window->bsSkinButton1Click();
    EXPECT_EQ(window->Chart[1]->title(), "Tank Level This Day [13-12-2026]");
    EXPECT_EQ(points(window->Series[1]).size(), 2) << "12:59:59.999 lies after the to time, as TIME() BETWEEN reads it";

    window->DateTimePicker4->setDate(QDate(2026, 12, 13));
    window->DateTimePicker5->setDate(QDate(2026, 12, 13));
    window->bsSkinButton2Click();
    EXPECT_EQ(window->Pages->currentIndex(), TForm14::PageHourStats);
    EXPECT_EQ(points(window->LineAvg[0]), (QList<QPointF>{{11, 40}, {12, 43}, {13, 50}}));
    EXPECT_TRUE(window->LineAvg[0]->isVisible());
    EXPECT_FALSE(window->LineMax[0]->isVisible());

    window->DateTimePicker4->setDate(QDate(2026, 12, 1));
    window->CbMax->setChecked(true);
    window->CbAvg->setChecked(false);
    window->bsSkinButton2Click();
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
    EXPECT_EQ(window->LbAlarmHeading->text(), "Alarm Data Log : Tank Level");
    ASSERT_EQ(window->MyViewLog.rowCount(), 2);
    EXPECT_EQ(window->AlarmGrid->model()->index(0, 2).data().toString(), "Tank high");
    EXPECT_EQ(window->AlarmGrid->model()->index(1, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0, 255, 0));
    window->selectVariable(1);
    EXPECT_EQ(window->LbAlarmHeading->text(), "Alarm Data Log : Pump");
    EXPECT_EQ(window->MyViewLog.rowCount(), 1);

    dialogs->files.push_back(files.filePath("alarm.xlsx"));
    window->Button5Click();
    EXPECT_EQ(desktop->opened, QStringList{files.filePath("alarm.xlsx")});
}

TEST_F(DataLogViewer, MaintenanceRequestsSummarisesDeletesAndExports)
{
    ASSERT_NE(openWindow(), nullptr);
    window->bsSkinButton5Click();
    window->DateTimePicker8->setDate(QDate(2026, 12, 13));
    window->DateTimePicker9->setDate(QDate(2026, 12, 13));
    window->Button1Click();
    ASSERT_EQ(window->MyTagLog.rowCount(), 5);
    EXPECT_EQ(window->LbSummary[0]->text(), "5");
    EXPECT_EQ(window->LbSummary[3]->text(), "40");
    EXPECT_EQ(window->LbSummary[4]->text(), "50");
    EXPECT_EQ(window->LbSummary[5]->text(), "43.8");
    EXPECT_EQ(window->LbSummary[6]->text(), "2026-12-13 11:59:59 / 2026-12-13 13:00:00");

    window->Button8Click();
    EXPECT_EQ(window->Pages->currentIndex(), TForm14::PageRawChart);
    EXPECT_EQ(window->Chart[5]->title(), "Tank Level [13-12-2026 11:59 to 13-12-2026 13:00]");
    EXPECT_EQ(points(window->Series[5]).size(), 5);

    dialogs->files.push_back(files.filePath("raw.xlsx"));
    window->Button4Click();
    EXPECT_EQ(desktop->opened, QStringList{files.filePath("raw.xlsx")});

    window->bsSkinButton5Click();
    window->Button6Click(0);
    EXPECT_TRUE(dialogs->showed("Are You To Delete This Selected DataLog ?"));
    EXPECT_EQ(window->MyTagLog.rowCount(), 4);
    window->Button3Click();
    EXPECT_TRUE(dialogs->showed("Are You To Delete All This DataLog ?"));
    EXPECT_TRUE(dialogs->showed("Tabel DataLog Has Been Deleted.."));
    EXPECT_EQ(window->MyTagLog.rowCount(), 0);
    EXPECT_EQ(window->LbSummary[0]->text(), "");
    EXPECT_EQ(count("SELECT COUNT(*) FROM taglog WHERE ID = 5"), 3) << "rows outside the period stay";

    dialogs->shown.clear();
    window->Button4Click();
    EXPECT_TRUE(dialogs->showed("There Is No Record To Export !"));
}

TEST_F(DataLogViewer, AServerThatGoesAwayShowsTheBannerAndKeepsThePage)
{
    ASSERT_NE(openWindow(), nullptr);
    window->Button2Click();
    ASSERT_EQ(points(window->Series[0]).size(), 3);
    window->CheckBox1->setChecked(true);
    peer.stop();
    window->Timer1Timer();
    EXPECT_TRUE(banner.text().endsWith(" MariaDB SQL Server Fail To Connecting"));
    EXPECT_FALSE(window->Timer1.isActive());
    EXPECT_EQ(points(window->Series[0]).size(), 3);
    window->bsSkinButton2Click();
    window->bsSkinButton4Click();
    window->Button1Click();
    peer.start();
    window->Button2Click();
    EXPECT_EQ(points(window->Series[0]).size(), 3);
}

TEST_F(DataLogViewer, AnEmptyVariableListDoesNothing)
{
    exec({"DELETE FROM tagitem"});
    ASSERT_NE(openWindow(), nullptr);
    window->Button2Click();
    window->bsSkinButton1Click();
    window->bsSkinButton2Click();
    window->bsSkinButton4Click();
    window->Button1Click();
    EXPECT_EQ(window->Pages->currentIndex(), TForm14::PageMap);
}

} // namespace
} // namespace qr::test

namespace qr::test {
namespace {

// The event-log viewer: occurrences of a period, their rows by name and
// time, deletion of one occurrence, export.
class EventLogViewer : public DataLogViewer {
protected:
    void SetUp() override
    {
        DataLogViewer::SetUp();
        QString error;
        ASSERT_TRUE(schema::createDatabase(files.filePath("Quantrove.mdb"), schema::Kind::Config, false, &error));
        config = ConfigDatabase::open("viewer_config", files.filePath("Quantrove.mdb"));
        QSqlQuery q(config);
        ASSERT_TRUE(q.exec("INSERT INTO TagVariable (ID, Notes, ItemName) VALUES (5, 'Level', 'Tank Level'),"
                           " (7, 'Pump', 'Pump')"));
        // two firings at the same second interleaved with another event's rows
        exec({"INSERT INTO tagevent (EventName, DataDateTime, ID, DataValue) VALUES"
              " ('Start', '2026-12-13 12:00:00', 5, '10'), ('Stop', '2026-12-13 12:00:00', 7, 'OFF'),"
              " ('Start', '2026-12-13 12:00:00', 7, 'ON'), ('Start', '2026-12-13 12:00:00', 99, 'x'),"
              " ('Start', '2026-12-13 12:05:00', 5, '11'), ('Old', '2026-11-30 12:00:00', 5, '1')"});
    }
    void TearDown() override
    {
        delete events;
        config = {};
        ConfigDatabase::close("viewer_config");
        DataLogViewer::TearDown();
    }
    QStringList detail() const
    {
        QStringList out;
        for (int r = 0; r < events->DtEvent.rowCount(); ++r)
            out << events->DtEvent.index(r, 3).data().toString() + "|" + events->DtEvent.index(r, 6).data().toString() + "|"
                       + events->DtEvent.index(r, 5).data().toString();
        return out;
    }
    QSqlDatabase config;
    TForm25* events = nullptr;
};

TEST_F(EventLogViewer, OccurrencesShowExactlyTheirRowsAndDeleteOnlyThem)
{
    events = new TForm25(settings, &banner, "viewer_config");
    events->setPeriodFromViewer(QDateTime(QDate(2026, 12, 13), QTime(12, 40)));
    events->Button1Click();
    ASSERT_EQ(events->MrEvent.rowCount(), 3);
    EXPECT_EQ(events->EventGrid->model()->index(0, 2).data().toString(), "Start");
    EXPECT_EQ(detail(), (QStringList{"5|Tank Level|10", "7|Pump|ON", "99||x"}))
        << "the other event's row written in between stays out; an unknown variable has no name";
    events->selectOccurrence(1);
    EXPECT_EQ(detail(), QStringList{"7|Pump|OFF"});
    events->selectOccurrence(0);

    dialogs->files.push_back(files.filePath("events.xlsx"));
    events->Button4Click();
    EXPECT_EQ(desktop->opened, QStringList{files.filePath("events.xlsx")});

    events->Button3Click();
    EXPECT_TRUE(dialogs->showed("Tabel EventLog Has Been Deleted.."));
    EXPECT_EQ(count("SELECT COUNT(*) FROM tagevent"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tagevent WHERE EventName = 'Stop'"), 1);
    EXPECT_EQ(events->MrEvent.rowCount(), 2);

    events->FromDate->setDate(QDate(2026, 10, 1));
    events->ToDate->setDate(QDate(2026, 10, 2));
    events->Button1Click();
    EXPECT_EQ(events->MrEvent.rowCount(), 0);
    dialogs->shown.clear();
    events->Button4Click();
    EXPECT_TRUE(dialogs->showed("There Is No Record To Export !"));

    peer.stop();
    events->Button1Click();
    EXPECT_TRUE(banner.text().endsWith(" MariaDB SQL Server Fail To Connecting"));
    peer.start();
}

TEST_F(EventLogViewer, ChartWindowChartsThePanelsVariable)
{
    QSqlQuery q(config);
    ASSERT_TRUE(q.exec("INSERT INTO TagItem (PanelID, Notes, TagFontColor) VALUES (3, 'Level', 255)"));
    TForm28 none(settings, &banner, "viewer_config", 4);
    EXPECT_FALSE(none.ready()) << "a panel without items shows nothing";

    TForm28 chart(settings, &banner, "viewer_config", 3);
    ASSERT_TRUE(chart.ready());
    EXPECT_EQ(chart.Chart[TForm28::Hourly]->title(), "Tank Level This Hour [12:00]");
    EXPECT_EQ(chart.Line[TForm28::Hourly]->count(), 3);
    EXPECT_EQ(chart.Line[TForm28::Hourly]->color(), QColor(255, 0, 0));

    chart.DateTimePicker1->setDate(QDate(2026, 12, 13));
    chart.DateTimePicker2->setTime(QTime(12, 0));
    chart.DateTimePicker4->setDate(QDate(2026, 12, 13));
    chart.DateTimePicker3->setTime(QTime(12, 59, 59));
    chart.bsSkinButton1Click();
    EXPECT_EQ(chart.Pages->currentIndex(), TForm28::Daily);
    EXPECT_EQ(chart.Chart[TForm28::Daily]->title(), "Tank Level [13-12-2026 to 13-12-2026 ]");
    EXPECT_EQ(chart.DataGrid.rowCount(), 2);

    chart.CbMax->setChecked(true);
    chart.bsSkinButton1Click();
    EXPECT_EQ(chart.Pages->currentIndex(), TForm28::Minutely);
    EXPECT_EQ(chart.LineMax[TForm28::Minutely]->count(), 2);
    EXPECT_FALSE(chart.LineMin[TForm28::Minutely]->isVisible());

    chart.DateTimePicker1->setDate(QDate(2026, 12, 1));
    chart.DateTimePicker2->setTime(QTime(0, 0));
    chart.Resolution->setCurrentText("day");
    chart.bsSkinButton1Click();
    EXPECT_EQ(chart.Pages->currentIndex(), TForm28::Yearly);
    EXPECT_EQ(chart.Chart[TForm28::Yearly]->title(), "Tank Level This Month [Dec 2026]");
    EXPECT_EQ(chart.DataGrid.rowCount(), 3);
    EXPECT_TRUE(chart.LineMin[TForm28::Yearly]->isVisible()) << "the per-day chart shows all three series";

    dialogs->files.push_back(files.filePath("points.xlsx"));
    chart.ExporttoExcel1Click();
    EXPECT_EQ(desktop->opened, QStringList{files.filePath("points.xlsx")});
    dialogs->files.push_back(files.filePath("chart.png"));
    chart.resize(873, 383);
    chart.SavetoImage1Click();
    EXPECT_FALSE(QImage(files.filePath("chart.png")).isNull());

    // what the print preview shows: the chart on a page
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(files.filePath("chart.pdf"));
    chart.printChart(&printer);
    EXPECT_GT(QFileInfo(files.filePath("chart.pdf")).size(), 1000);
}

} // namespace
} // namespace qr::test
