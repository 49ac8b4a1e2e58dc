// The chart window of a "chart" panel on a real history server: its charts
// by period and resolution, today's statistics, the description edit, the
// alarm settings with the rebuild of the running alarm records, the value
// readout and the exports.
#include "TimePeriods.h"
#include "history/export/BackgroundExport.h"
#include "ViewerFixture.h"
#include "history/viewers/LineThinning.h"
#include <QElapsedTimer>
#include "peers/FullDisk.h"
#include "history/HistoryTasks.h"
#include "peers/HoldingRelay.h"

#include <QPushButton>
#include <optional>

#include "history/export/WorkbookReader.h"
#include "platform/MarkedTimer.h"
#include "platform/WavePlayer.h"
#include "registry/ReloadModbus.h"
#include "registry/VariableRegistry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QDateTimeAxis>
#include <QGraphicsLineItem>
#include <QGraphicsTextItem>
#include <QFontMetrics>
#include <QGraphicsSimpleTextItem>
#include <QLayout>
#include <QRegularExpression>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTest>
#include <QTimer>
#include <QChartView>

namespace qr::test {
namespace {

TEST(ChartAxis, LimitsFollowTheVariablesMinimumAndMaximum)
{
    const struct {
        double m, M;
        bool updateChart;
        bool autoMin, autoMax;
        double min, max;
    } cases[] = {
        {0, 0, false, true, true, 0, 0},      // nothing set: automatic
        {0, 0, true, true, true, 0, 0},
        {10, 0, false, true, true, 0, 0},     // no maximum: automatic after the maximum step
        {10, 0, true, true, true, 0, 0},
        {10, 100, false, false, false, 10, 100},
        {10, 100, true, false, false, 10, 100},
        {0, 100, false, true, true, 0, 0},    // the hour chart: fully automatic unless both are above 0
        {-5, 100, true, true, false, 0, 100}, // the period charts end at the maximum
        {50, 20, true, true, true, 0, 0},     // limits that make no range
    };
    for (const auto& c : cases) {
        const AxisLimits a = chartAxisLimits(c.m, c.M, c.updateChart);
        SCOPED_TRACE(QStringLiteral("m %1 M %2 update %3").arg(c.m).arg(c.M).arg(c.updateChart).toStdString());
        EXPECT_EQ(a.autoMin, c.autoMin);
        EXPECT_EQ(a.autoMax, c.autoMax);
        if (!a.autoMin) EXPECT_EQ(a.min, c.min);
        if (!a.autoMax) EXPECT_EQ(a.max, c.max);
    }
}

class ChartWindow : public EventLogViewer {
protected:
    void SetUp() override
    {
        EventLogViewer::SetUp();
        QSqlQuery q(config);
        ASSERT_TRUE(q.exec("INSERT INTO TagItem (PanelID, Notes, TagFontColor) VALUES (3, 'Level', 255)"));
        ASSERT_TRUE(q.exec("UPDATE TagVariable SET DataDisplay = 'Float', MinValue = 0, MaxValue = 200, LowLimit = '20', "
                           "HighLimit = '80', EnableAlarm = 0 WHERE ID = 5"));
        registry.appendBoth(QStringLiteral("Pump"), QStringLiteral("0"), QStringLiteral("0"));
        registry.appendBoth(QStringLiteral("Level"), QStringLiteral("42"), QStringLiteral("42"));
        periodFrom = toDayCount(QDate(2026, 12, 13), QTime(12, 0));
        periodTo = toDayCount(QDate(2026, 12, 13), QTime(12, 59, 59));
        chartHost.history = &settings;
        chartHost.banner = &banner;
        chartHost.configConnection = "viewer_config";
        chartHost.programFolder = files.path() + QLatin1Char('/');
        chartHost.panelId = 3;
        chartHost.periodFrom = &periodFrom;
        chartHost.periodTo = &periodTo;
        chartHost.wave = &wave;
        chartHost.registry = &registry;
        chartHost.TimeAlarm = &timeAlarm;
        chartHost.alarmPointsRebuilt = [this] { ++rebuilt; };
        chartHost.openDataLog = [this](int id) { openedLog << id; };
        timeAlarm.setTag(tag::Running);
        timeAlarm.setEnabled(true);
    }
    std::unique_ptr<TForm28> openChart()
    {
        auto w = std::make_unique<TForm28>(chartHost);
        w->runPrintPreview = [this](TForm28&) { ++previews; };
        answered(); // its variable's row, then the chart of this hour
        return w;
    }
    QString labelTexts(QWidget* page) const
    {
        QStringList out;
        for (QLabel* l : page->findChildren<QLabel*>()) out << l->text();
        return out.join('|');
    }
    void savePage(TForm28& w, const QString& name)
    {
        // kept as artefacts of the build, to look at the pages
        QDir().mkpath(QStringLiteral(QR_BINARY_DIR "/artifacts"));
        w.grab().save(QStringLiteral(QR_BINARY_DIR "/artifacts/chart-window-%1.png").arg(name));
    }

    double periodFrom = 0, periodTo = 0;
    ChartWindowHost chartHost;
    WavePlayer wave{QStringLiteral("abcWaveFile1")};
    VariableRegistry registry;
    MarkedTimer timeAlarm{QStringLiteral("TimeAlarm"), 15000, MarkedTimer::Kind::Message};
    int rebuilt = 0;
    int previews = 0;
    QList<int> openedLog;
};

TEST_F(ChartWindow, ChartsThePanelsVariableOverTheMainWindowsPeriod)
{
    chartHost.panelId = 4;
    EXPECT_FALSE(TForm28(chartHost).ready()) << "a panel without items shows nothing";
    chartHost.panelId = 3;

    auto chart = openChart();
    ASSERT_TRUE(chart->ready());
    EXPECT_EQ(chart->size(), QSize(857, 344));
    EXPECT_EQ(chart->Pages->currentIndex(), TForm28::Hourly);
    EXPECT_EQ(chart->Chart[TForm28::Hourly]->title(), "Tank Level This Hour [12:00]");
    EXPECT_EQ(chart->Line[TForm28::Hourly]->count(), 3);
    EXPECT_EQ(chart->Line[TForm28::Hourly]->color(), QColor(255, 0, 0));
    // Minimum 0, Maximum 100: the hour chart is automatic, the period charts end at 100
    auto* y = qobject_cast<QValueAxis*>(chart->Chart[TForm28::Hourly]->axes(Qt::Vertical).value(0));
    EXPECT_LT(y->max(), 100);
    savePage(*chart, "hourly");

    // the period comes from the main window's pickers
    EXPECT_EQ(chart->DateTimePicker1->date(), QDate(2026, 12, 13));
    EXPECT_EQ(chart->DateTimePicker2->time(), QTime(12, 0));
    EXPECT_EQ(chart->DateTimePicker3->time(), QTime(12, 59, 59));
    chart->bsSkinButton1Click();
    answered();
    EXPECT_EQ(chart->Pages->currentIndex(), TForm28::Daily);
    EXPECT_EQ(chart->Chart[TForm28::Daily]->title(), "Tank Level [13-12-2026 to 13-12-2026 ]");
    EXPECT_EQ(chart->Rows[TForm28::Daily].rowCount(), 2);
    y = qobject_cast<QValueAxis*>(chart->Chart[TForm28::Daily]->axes(Qt::Vertical).value(0));
    EXPECT_EQ(y->max(), 100);

    chart->CbMax->setChecked(true);
    chart->bsSkinButton1Click();
    answered();
    EXPECT_EQ(chart->Pages->currentIndex(), TForm28::Minutely);
    EXPECT_EQ(chart->Chart[TForm28::Minutely]->title(), "Tank Level [ 13-12-2026 to 13-12-2026 ]");
    EXPECT_EQ(chart->LineMax[TForm28::Minutely]->count(), 2);
    EXPECT_FALSE(chart->LineMin[TForm28::Minutely]->isVisible());

    chart->Resolution->setCurrentText("hour");
    chart->CbMax->setChecked(false);
    chart->CbAvg->setChecked(true);
    chart->bsSkinButton1Click();
    answered();
    EXPECT_EQ(chart->Pages->currentIndex(), TForm28::Monthly);
    EXPECT_EQ(chart->Chart[TForm28::Monthly]->title(), "Tank Level This Day [13-12-2026]");
    EXPECT_TRUE(chart->LineAvg[TForm28::Monthly]->isVisible());
    EXPECT_FALSE(chart->LineMax[TForm28::Monthly]->isVisible()) << "\"hour\" with \"AVG\" only: one line of hourly means";
    EXPECT_EQ(chart->LineAvg[TForm28::Monthly]->at(0).y(), 43);

    chart->DateTimePicker1->setDate(QDate(2026, 12, 1));
    chart->DateTimePicker2->setTime(QTime(0, 0));
    chart->Resolution->setCurrentText("day");
    chart->bsSkinButton1Click();
    answered();
    EXPECT_EQ(chart->Pages->currentIndex(), TForm28::Yearly);
    EXPECT_EQ(chart->Chart[TForm28::Yearly]->title(), "Tank Level This Month [Dec 2026]");
    EXPECT_EQ(chart->Rows[TForm28::Yearly].rowCount(), 3);
    EXPECT_TRUE(chart->LineMin[TForm28::Yearly]->isVisible()) << "the per-day chart shows all three series";
    savePage(*chart, "yearly");

    // the shown chart's rows, read back from the workbook
    const QString book = files.filePath("points.xlsx");
    dialogs->files.push_back(book);
    chart->ExporttoExcel1Click();
    ASSERT_TRUE(BackgroundExports::waitIdle());
    EXPECT_EQ(desktop->opened, QStringList{book});
    const QJsonObject read = readWorkbook(book);
    EXPECT_EQ(read["sheets"].toArray(), QJsonArray{"DataPoint"});
    EXPECT_EQ(workbookCell(read, 0, 0), "text:Tanggal");
    EXPECT_EQ(workbookCell(read, 1, 0), "date:2026-12-01 00:00:00");
    EXPECT_EQ(workbookCell(read, 3, 1), "number:45.0") << "13:00 lies after the period";
    EXPECT_EQ(chart->DataGrid->model(), nullptr) << "the grid is unbound afterwards";

    // the picture: "Save To Microsoft Paint" in the program folder, a bitmap
    dialogs->files.push_back(files.filePath("chart"));
    chart->SavetoImage1Click();
    EXPECT_TRUE(dialogs->showed("Save To Microsoft Paint"));
    EXPECT_EQ(dialogs->saveFolders.back(), chartHost.programFolder);
    QFile bmp(files.filePath("chart.bmp"));
    ASSERT_TRUE(bmp.open(QIODevice::ReadOnly));
    EXPECT_EQ(bmp.read(2), "BM");
    {
        // a full disk: the box says why and no partial picture is left
        FullDisk full(files.filePath("full"));
        if (full.mounted()) {
            dialogs->shown.clear();
            dialogs->files.push_back(full.path() + "/chart");
            chart->SavetoImage1Click();
            ASSERT_FALSE(dialogs->shown.empty());
            EXPECT_EQ(dialogs->shown.back().kind, BoxKind::Error);
            EXPECT_TRUE(dialogs->shown.back().text.contains("No space left on device"))
                << dialogs->shown.back().text.toStdString();
            EXPECT_EQ(QDir(full.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        }
    }
    chart->PrintPreview1Click();
    EXPECT_EQ(previews, 1);

    // what the print preview shows: the chart on a page
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(files.filePath("chart.pdf"));
    chart->printChart(&printer);
    EXPECT_GT(QFileInfo(files.filePath("chart.pdf")).size(), 1000);
    {
        // printed from the preview to a file on a full disk: the box says
        // why, the old file stays and no partial one is left
        FullDisk full(files.filePath("fullpdf"));
        if (full.mounted()) {
            const QString pdf = full.path() + "/chart.pdf";
            QFile old(pdf);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
            old.close();
            printer.setOutputFileName(pdf);
            dialogs->shown.clear();
            chart->runPrintPreview = nullptr;
            bool printed = false;
            QTimer::singleShot(0, [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* preview = qobject_cast<QPrintPreviewDialog*>(w); preview && preview->isVisible()) {
                        emit preview->paintRequested(&printer); // what its print button does
                        printed = true;
                        preview->reject();
                    }
            });
            chart->PrintPreview1Click();
            EXPECT_TRUE(printed);
            ASSERT_FALSE(dialogs->shown.empty());
            EXPECT_EQ(dialogs->shown.back().kind, BoxKind::Error);
            EXPECT_TRUE(dialogs->shown.back().text.contains(pdf)) << dialogs->shown.back().text.toStdString();
            ASSERT_TRUE(old.open(QIODevice::ReadOnly));
            EXPECT_EQ(old.readAll(), "old") << "the old file stays as it was";
            EXPECT_EQ(QDir(full.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"chart.pdf"}) << "no partial file";
        }
    }

    // closing hands the period back to the main window's pickers
    chart->DateTimePicker4->setDate(QDate(2026, 12, 14));
    chart->DateTimePicker3->setTime(QTime(6, 30));
    chart->reject();
    EXPECT_EQ(fromDayCount(periodFrom), QDateTime(QDate(2026, 12, 1), QTime(0, 0)));
    EXPECT_EQ(fromDayCount(periodTo), QDateTime(QDate(2026, 12, 14), QTime(6, 30)));
}

// The panel's item names its variable as the panel's widgets find it (any
// letter case, blanks around the name no part of it): the chart of a widget
// that shows the value is the chart of that variable, not no chart at all.
TEST_F(ChartWindow, ThePanelsItemFindsItsVariableAsTheWidgetsDo)
{
    for (const QString& notes : {QStringLiteral("LEVEL"), QStringLiteral(" level\u00A0"), QStringLiteral("\u3000Level\t")}) {
        SCOPED_TRACE(notes.toStdString());
        ASSERT_GE(registry.indexOf(notes), 0) << "the widgets' look-up";
        QSqlQuery q(config);
        ASSERT_TRUE(q.prepare("UPDATE TagItem SET Notes = ? WHERE PanelID = 3"));
        q.addBindValue(notes);
        ASSERT_TRUE(q.exec());
        auto chart = openChart();
        EXPECT_EQ(chart->variableId(), 5);
        EXPECT_TRUE(chart->ready());
    }
}

TEST_F(ChartWindow, DetailsShowTodaysStatisticsAndPagesWithoutAChartSaySo)
{
    // a row written late (highest LogID) with an earlier time, and a repeated value
    exec({"INSERT INTO taglog (ID, DataDateTime, DataValue) VALUES (5, '2026-12-13 10:00:00', 45)"});
    auto chart = openChart();
    ASSERT_TRUE(chart->ready());
    chart->Image3Click();
    answered();
    ASSERT_EQ(chart->Pages->currentIndex(), TForm28::FormDetail);
    const QString labels = labelTexts(chart->Pages->widget(TForm28::FormDetail));
    for (const char* caption : {"TODAY STATISTIC", "Minimum Value", "Average Value", "Mamixmum Value", "Modus Value",
                                "Today Recorded", "Last Data"})
        EXPECT_TRUE(labels.contains(caption)) << caption;
    EXPECT_EQ(chart->StatMinimum->text(), "40");
    EXPECT_EQ(chart->StatMinimumTaken->text(), "2026-12-13 11:59:59");
    EXPECT_EQ(chart->StatMaximum->text(), "50");
    EXPECT_EQ(chart->StatMaximumTaken->text(), "2026-12-13 13:00:00");
    EXPECT_EQ(chart->StatAverage->text(), "44");
    EXPECT_EQ(chart->StatModus->text(), "45");
    EXPECT_EQ(chart->StatRecorded->text(), "6");
    EXPECT_EQ(chart->StatLastData->text(), "45");
    EXPECT_EQ(chart->StatLastTime->text(), "2026-12-13 10:00:00");
    EXPECT_EQ(chart->TagField[1]->text(), "Tank Level");
    EXPECT_EQ(chart->TagField[5]->text(), "100");
    savePage(*chart, "detail");

    dialogs->shown.clear();
    chart->ExporttoExcel1Click();
    chart->SavetoImage1Click();
    chart->PrintPreview1Click();
    EXPECT_TRUE(dialogs->showed("There Is No Record To Export !"));
    EXPECT_TRUE(dialogs->showed("There Is No Chart To Export !"));
    EXPECT_TRUE(dialogs->showed("There Is No Chart To Preview !"));
    EXPECT_EQ(previews, 0);

    chart->Image3Click();
    answered();
    EXPECT_EQ(chart->Pages->currentIndex(), TForm28::Hourly);

    // a variable without rows today shows empty values, never a zero date
    QSqlQuery q(config);
    ASSERT_TRUE(q.exec("UPDATE TagItem SET Notes = 'Pump' WHERE PanelID = 3"));
    exec({"DELETE FROM taglog WHERE ID = 7"});
    auto empty = openChart();
    ASSERT_TRUE(empty->ready());
    empty->Image3Click();
    answered();
    EXPECT_EQ(empty->StatRecorded->text(), "0");
    EXPECT_EQ(empty->StatMinimum->text(), "");
    EXPECT_EQ(empty->StatLastTime->text(), "");
}

TEST_F(ChartWindow, UpdateTagStoresTheDescriptionAndTakesTheLimitsAgain)
{
    auto chart = openChart();
    ASSERT_TRUE(chart->ready());
    chart->Image3Click();
    answered();
    chart->TagField[2]->setText("Main tank");
    chart->TagField[5]->setText("abc");
    emit chart->TagField[5]->textEdited("abc");
    chart->bsSkinButton2Click();
    answered();
    EXPECT_TRUE(dialogs->showed("'abc' is not a valid number"));
    EXPECT_FALSE(dialogs->showed("Save Data To Database Completed Succesfully"));
    EXPECT_EQ(select("SELECT Description FROM tagitem WHERE ID = 5", "ViewerLog").value(0).value(0), "")
        << "nothing written";

    chart->TagField[5]->setText("60");
    chart->bsSkinButton2Click();
    answered();
    EXPECT_TRUE(dialogs->showed("Save Data To Database Completed Succesfully"));
    EXPECT_EQ(select("SELECT Description, Maximum FROM tagitem WHERE ID = 5", "ViewerLog").value(0),
              (QStringList{"Main tank", "60"}));
    chart->bsSkinButton1Click();
    answered();
    auto* y = qobject_cast<QValueAxis*>(chart->Chart[TForm28::Daily]->axes(Qt::Vertical).value(0));
    EXPECT_EQ(y->max(), 60) << "the axis takes the new maximum";
}

TEST_F(ChartWindow, AlarmSettingsAreStoredAndTheRunningAlarmRecordsRebuilt)
{
    auto chart = openChart();
    ASSERT_TRUE(chart->ready());
    chart->Image3Click();
    answered();
    chart->Image2Click();
    ASSERT_EQ(chart->Pages->currentIndex(), TForm28::FormAlarm);
    EXPECT_EQ(chart->LowLimit->text(), "20");
    EXPECT_FALSE(chart->EnableAlarm->isChecked());
    const QString labels = labelTexts(chart->Pages->widget(TForm28::FormAlarm));
    EXPECT_TRUE(labels.contains("Seting Alarm"));
    EXPECT_EQ(chart->EnableAlarm->text(), "Enable Alarm  Logger");
    EXPECT_EQ(chart->EnableSound->text(), "Enable Alarm  Sournd");
    savePage(*chart, "alarm");

    // the sound file: chosen in the program folder, stored relative to it
    QDir(files.path()).mkpath("sounds");
    QFile clip(files.filePath("sounds/siren.wav"));
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    clip.close();
    dialogs->openedFiles.push_back(files.filePath("sounds/siren.wav"));
    chart->eSoundClipBeforeExecute();
    EXPECT_EQ(dialogs->openFolders.back(), chartHost.programFolder);
    EXPECT_EQ(chart->eSoundClip->text(), "sounds/siren.wav");
    dialogs->openedFiles.push_back("/elsewhere/horn.wav ");
    chart->eSoundClipBeforeExecute();
    EXPECT_EQ(chart->eSoundClip->text(), "/elsewhere/horn.wav");
    dialogs->openedFiles.push_back(files.filePath("sounds/siren.wav"));
    chart->eSoundClipBeforeExecute();

    // "Test Alarm": the first click only offers the test, the next plays
    EXPECT_EQ(chart->btnSound->text(), "Test Alarm");
    const struct {
        const char* caption;
        bool playing;
    } clicks[] = {{"Test Alarm Sound", false}, {"Stop Alarm Sound", true}, {"Test Alarm Sound", false}};
    for (const auto& c : clicks) {
        chart->btnSoundClick();
        EXPECT_EQ(chart->btnSound->text(), c.caption);
        EXPECT_EQ(wave.playing(), c.playing);
    }
    // a sound file that is not there: nothing plays, the stop is offered all
    // the same and the next click offers the test again
    chart->eSoundClip->setText("sounds/gone.wav");
    chart->btnSound->click();
    EXPECT_EQ(chart->btnSound->text(), "Stop Alarm Sound");
    EXPECT_FALSE(wave.playing());
    chart->btnSound->click();
    EXPECT_EQ(chart->btnSound->text(), "Test Alarm Sound");
    dialogs->openedFiles.push_back(files.filePath("sounds/siren.wav"));
    chart->eSoundClipBeforeExecute();

    // "Cancel" drops the edits
    chart->EnableAlarm->setChecked(true);
    chart->bsSkinButton4Click();
    EXPECT_EQ(chart->Pages->currentIndex(), TForm28::FormDetail);
    QSqlQuery q(config);
    ASSERT_TRUE(q.exec("SELECT EnableAlarm FROM TagVariable WHERE ID = 5") && q.next());
    EXPECT_FALSE(q.value(0).toBool());

    // "Save" with no variable alarmed leaves the alarm scan stopped
    chart->Image2Click();
    chart->bsSkinButton3Click();
    EXPECT_EQ(timeAlarm.tag(), tag::Stopped);
    EXPECT_FALSE(timeAlarm.enabled());
    EXPECT_TRUE(registry.AlarmPoints.empty());

    // with the alarm enabled the records are rebuilt as a full rebuild makes them
    chart->Image2Click();
    chart->EnableAlarm->setChecked(true);
    chart->HighLimit->setText("85");
    chart->HighMessage->setText("Tank high");
    dialogs->openedFiles.push_back(files.filePath("sounds/siren.wav"));
    chart->eSoundClipBeforeExecute();
    chart->bsSkinButton3Click();
    EXPECT_EQ(chart->Pages->currentIndex(), TForm28::FormDetail);
    ASSERT_TRUE(q.exec("SELECT EnableAlarm, HighLimit, HighMessage, SoundClip FROM TagVariable WHERE ID = 5") && q.next());
    EXPECT_TRUE(q.value(0).toBool());
    EXPECT_EQ(q.value(1).toString(), "85");
    EXPECT_EQ(q.value(3).toString(), "sounds/siren.wav");
    EXPECT_EQ(timeAlarm.tag(), tag::Running);
    EXPECT_TRUE(timeAlarm.enabled());
    EXPECT_EQ(rebuilt, 2);
    ASSERT_EQ(registry.AlarmPoints.size(), 1u);
    const AlarmPoint point = registry.AlarmPoints[0];
    EXPECT_EQ(point.ID, 5);
    EXPECT_EQ(point.HighMessage, "Tank high");
    EXPECT_EQ(point.ValueIndex, registry.indexOf("Level"));

    VariableRegistry full;
    ReloadModbus(config, full, ReloadContext{});
    ASSERT_EQ(full.AlarmPoints.size(), 1u);
    const AlarmPoint& f = full.AlarmPoints[0];
    EXPECT_EQ(std::tie(point.MinValue, point.MaxValue, point.LowLimit, point.HighLimit, point.SoundClip, point.DataDisplay),
              std::tie(f.MinValue, f.MaxValue, f.LowLimit, f.HighLimit, f.SoundClip, f.DataDisplay));
}

// The time axes tick where their shown text changes: on whole steps of the
// format's finest field, as many as fit, never the same label twice in a
// row, the period inside.
TEST_F(ChartWindow, TimeAxesTickOnWholeStepsOfTheirFormat)
{
    auto chart = openChart();
    ASSERT_TRUE(chart->ready());
    chart->show();
    const auto at = [](QDate d, QTime t) { return QDateTime(d, t); };
    const QDate d12(2026, 12, 12), d13(2026, 12, 13);
    const struct {
        const char* name;
        QDateTime from, to;     // the period asked for (none: this hour)
        const char* resolution; // nullptr: the raw values
        int page;
        QDateTime shownFrom, shownTo; // what the axis must show at least
    } cases[] = {
        {"this hour", {}, {}, nullptr, TForm28::Hourly, at(d13, {12, 0}), at(d13, {13, 0})},
        {"raw values of an hour", at(d13, {12, 0}), at(d13, {12, 59, 59}), nullptr, TForm28::Daily, at(d13, {12, 0}), at(d13, {12, 59, 59})},
        {"raw values of a few minutes", at(d13, {12, 29, 10}), at(d13, {12, 31, 40}), nullptr, TForm28::Daily, at(d13, {12, 29, 10}),
         at(d13, {12, 31, 40})},
        {"minutes over two days", at(d12, {7, 0}), at(d13, {23, 0}), "minute", TForm28::Minutely, at(d12, {8, 0}), at(d13, {13, 1})},
        {"hours of a day", at(d13, {0, 0}), at(d13, {23, 59, 59}), "hour", TForm28::Monthly, at(d13, {11, 0}), at(d13, {14, 0})},
        {"days of a month", at({2026, 12, 1}, {0, 0}), at(d13, {23, 59, 59}), "day", TForm28::Yearly, at({2026, 12, 1}, {0, 0}),
         at({2026, 12, 14}, {0, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.from.isValid()) {
            chart->DateTimePicker1->setDate(c.from.date());
            chart->DateTimePicker2->setTime(c.from.time());
            chart->DateTimePicker4->setDate(c.to.date());
            chart->DateTimePicker3->setTime(c.to.time());
            chart->CbMax->setChecked(c.resolution != nullptr);
            if (c.resolution) chart->Resolution->setCurrentText(c.resolution);
            chart->bsSkinButton1Click();
            answered();
        }
        ASSERT_EQ(chart->Pages->currentIndex(), c.page);
        QChart* ch = chart->Chart[c.page];
        auto* axis = qobject_cast<QDateTimeAxis*>(ch->axes(Qt::Horizontal).value(0));
        ASSERT_NE(axis, nullptr);
        const bool days = !axis->format().contains('h');
        // the ticks as the axis places them: evenly from its minimum to its maximum
        const qint64 lo = axis->min().toMSecsSinceEpoch(), hi = axis->max().toMSecsSinceEpoch();
        const int n = axis->tickCount();
        ASSERT_GE(n, 3);
        const qint64 step = (hi - lo) / (n - 1);
        QStringList ticks;
        for (int i = 0; i < n; ++i) ticks << QDateTime::fromMSecsSinceEpoch(lo + i * step).toString(axis->format());
        const std::string shown = ticks.join(' ').toStdString();
        QString pattern = QRegularExpression::escape(axis->format());
        pattern.replace(QRegularExpression("[dMyhms]"), "[0-9]");
        EXPECT_EQ(drawnLabels(chart->ChartView[c.page], pattern), ticks);
        EXPECT_EQ(lo + step * (n - 1), hi) << shown;
        EXPECT_EQ(step % (days ? 86400000 : 1000), 0) << "whole units of the format: " << shown;
        const qint64 local = lo + qint64(axis->min().offsetFromUtc()) * 1000;
        EXPECT_EQ(local % step, 0) << "the ticks start a whole step: " << shown;
        for (int i = 1; i < n; ++i) EXPECT_NE(ticks[i], ticks[i - 1]) << shown;
        EXPECT_LE(lo, c.shownFrom.toMSecsSinceEpoch()) << shown;
        EXPECT_GE(hi, c.shownTo.toMSecsSinceEpoch()) << shown;
        const int labelWidth = QFontMetrics(axis->labelsFont()).horizontalAdvance(ticks.first());
        EXPECT_LT(n * labelWidth, ch->plotArea().width()) << "the labels fit side by side: " << shown;
        savePage(*chart, QStringLiteral("axis-%1").arg(c.page));
    }
}

// Every page's time axis, for periods of a minute to a year ending now: no
// two ticks read the same (a period of days on a page that shows the time
// of day shows the date as well), the labels fit, the period inside. The
// window opens with the default period of the main window's pickers, over
// days. Its size is fixed, so its pages have one width.
TEST_F(ChartWindow, NoTwoTicksOfATimeAxisReadTheSame)
{
    const QDateTime end(QDate(2026, 12, 13), QTime(12, 40));
    const auto periods = qr::test::periodsEndingAt(end);
    rowsOfPeriods(end);
    periodFrom = toDayCount(QDate(2026, 12, 1), QTime(0, 0));
    periodTo = toDayCount(end.date(), end.time());
    auto chart = openChart();
    ASSERT_TRUE(chart->ready());
    chart->show();
    QCoreApplication::processEvents();
    {
        SCOPED_TRACE("this hour, as the window opens");
        expectReadableTimeAxis(chart->ChartView[TForm28::Hourly], QDateTime(end.date(), QTime(12, 0)), QDateTime(end.date(), QTime(13, 0)));
    }
    {
        SCOPED_TRACE("the raw values of the period the pickers open with: the 1st of the month to now");
        chart->bsSkinButton1Click();
        answered();
        ASSERT_EQ(chart->Pages->currentIndex(), TForm28::Daily);
        QCoreApplication::processEvents();
        expectReadableTimeAxis(chart->ChartView[TForm28::Daily], QDateTime(QDate(2026, 12, 1), QTime(0, 0)), end);
        savePage(*chart, QStringLiteral("axis-default-period"));
    }
    const struct {
        const char* name;
        int page;
        const char* resolution; // nullptr: the raw values
    } pages[] = {{"raw values", TForm28::Daily, nullptr},
                 {"minutes", TForm28::Minutely, "minute"},
                 {"hours", TForm28::Monthly, "hour"},
                 {"days", TForm28::Yearly, "day"}};
    for (const auto& page : pages)
        for (const auto& period : periods) {
            SCOPED_TRACE(QStringLiteral("%1 of %2").arg(page.name, period.name).toStdString());
            chart->DateTimePicker1->setDate(period.from.date());
            chart->DateTimePicker2->setTime(period.from.time());
            chart->DateTimePicker4->setDate(end.date());
            chart->DateTimePicker3->setTime(end.time());
            chart->CbMax->setChecked(page.resolution != nullptr);
            if (page.resolution) chart->Resolution->setCurrentText(page.resolution);
            chart->bsSkinButton1Click();
            answered();
            ASSERT_EQ(chart->Pages->currentIndex(), page.page);
            QCoreApplication::processEvents();
            // the first group of a statistics page starts its minute, hour or day
            QDateTime shownFrom = period.from;
            if (page.page == TForm28::Monthly) shownFrom.setTime(QTime(period.from.time().hour(), 0));
            if (page.page == TForm28::Yearly) shownFrom.setTime(QTime(0, 0));
            expectReadableTimeAxis(chart->ChartView[page.page], shownFrom, end);
        }
}

// A chart without rows reads as a period: the pages not yet asked for show
// the period of the pickers, a statistics page asked for a period without
// rows shows that period.
TEST_F(ChartWindow, EveryChartWithoutRowsReadsAsAPeriod)
{
    auto chart = openChart();
    ASSERT_TRUE(chart->ready());
    chart->show();
    const QDateTime from(QDate(2026, 12, 13), QTime(12, 0)), to(QDate(2026, 12, 13), QTime(12, 59, 59));
    for (const int page : {int(TForm28::Daily), int(TForm28::Minutely), int(TForm28::Monthly), int(TForm28::Yearly)}) {
        SCOPED_TRACE(page);
        chart->Pages->setCurrentIndex(page);
        expectReadableTimeAxis(chart->ChartView[page], from, to);
    }
    const QDateTime emptyFrom(QDate(2025, 3, 2), QTime(6, 0)), emptyTo(QDate(2025, 3, 4), QTime(18, 0));
    chart->DateTimePicker1->setDate(emptyFrom.date());
    chart->DateTimePicker2->setTime(emptyFrom.time());
    chart->DateTimePicker4->setDate(emptyTo.date());
    chart->DateTimePicker3->setTime(emptyTo.time());
    chart->CbAvg->setChecked(true);
    for (const char* resolution : {"minute", "hour", "day"}) {
        SCOPED_TRACE(resolution);
        chart->Resolution->setCurrentText(QLatin1String(resolution));
        chart->bsSkinButton1Click();
        answered();
        const int page = chart->Pages->currentIndex();
        ASSERT_EQ(chart->LineAvg[page]->count(), 0);
        expectReadableTimeAxis(chart->ChartView[page], emptyFrom, emptyTo);
    }
}

// On the days the clocks change, a raw chart's rows and points stand at
// the times the server holds, before the change and after it.
TEST_F(ChartWindow, ARawChartOnTheDaysTheClocksChangeKeepsEachRowsTime)
{
    const LocalZone zone("Europe/Berlin");
    // a period may also start at a time the clocks skip: it is the same
    // time after the change, never a period without a start
    const struct {
        QDate day;
        QTime from;
        QList<QTime> times;
    } days[] = {{QDate(2026, 3, 29), QTime(0, 0), {QTime(1, 30), QTime(3, 30), QTime(23, 0)}},
                {QDate(2026, 10, 25), QTime(0, 0), {QTime(1, 30), QTime(3, 30), QTime(23, 0)}},
                {QDate(2026, 3, 29), QTime(2, 30), {QTime(3, 30), QTime(23, 0)}}};
    for (const auto& d : {days[0], days[1]})
        for (const QTime& t : d.times)
            exec({QStringLiteral("INSERT INTO taglog (ID, DataDateTime, DataValue) VALUES (5, '%1', 7)")
                      .arg(QDateTime(d.day, t).toString("yyyy-MM-dd HH:mm:ss"))});
    auto chart = openChart();
    ASSERT_TRUE(chart->ready());
    for (const auto& d : days) {
        SCOPED_TRACE((d.day.toString(Qt::ISODate) + ' ' + d.from.toString()).toStdString());
        chart->DateTimePicker1->setDate(d.day);
        chart->DateTimePicker2->setTime(d.from);
        chart->DateTimePicker4->setDate(d.day);
        chart->DateTimePicker3->setTime(QTime(23, 59, 59));
        chart->bsSkinButton1Click();
        answered();
        ASSERT_EQ(chart->Pages->currentIndex(), TForm28::Daily);
        ASSERT_EQ(chart->Rows[TForm28::Daily].rowCount(), d.times.size());
        const QList<QPointF> line = points(chart->Line[TForm28::Daily]);
        ASSERT_EQ(line.size(), d.times.size());
        for (int r = 0; r < d.times.size(); ++r) {
            const QDateTime expected(d.day, d.times[r]);
            EXPECT_EQ(chart->Rows[TForm28::Daily].data(chart->Rows[TForm28::Daily].index(r, 0), Qt::EditRole).toDateTime().toString(Qt::ISODate),
                      expected.toString(Qt::ISODate));
            EXPECT_EQ(qint64(line[r].x()), expected.toMSecsSinceEpoch()) << "point " << r;
        }
    }
}

TEST_F(ChartWindow, ReadoutFollowsTheMouseAndTheMapLinkOpensTheViewer)
{
    auto chart = openChart();
    ASSERT_TRUE(chart->ready());
    chart->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(chart->size(), QSize(857, 344));
    EXPECT_LE(chart->layout()->minimumSize().width(), 857) << "every control fits its place";
    QChartView* view = chart->ChartView[TForm28::Hourly];
    ASSERT_GT(view->width(), 300);
    QWidget* surface = view->viewport();
    QTest::mouseMove(surface, QPoint(40, 100));
    EXPECT_FALSE(chart->ReadoutText[TForm28::Hourly]->isVisible()) << "nothing over the left axis";
    QTest::mouseMove(surface, QPoint(view->width() - 20, 100));
    EXPECT_FALSE(chart->ReadoutText[TForm28::Hourly]->isVisible()) << "nothing near the right edge";
    QTest::mouseMove(surface, QPoint(view->width() / 2, 100));
    ASSERT_TRUE(chart->ReadoutText[TForm28::Hourly]->isVisible());
    const QString text = chart->ReadoutText[TForm28::Hourly]->text();
    EXPECT_TRUE(QRegularExpression("^12:[0-5][0-9]:[0-5][0-9] = ").match(text).hasMatch()) << text.toStdString();
    // the value is written as the value axis writes its labels
    const QStringList values = drawnLabels(view, QStringLiteral("-?[0-9]+(\\.[0-9]+)?"));
    ASSERT_GE(values.size(), 3);
    const auto decimals = [](const QString& n) { return n.contains('.') ? n.size() - n.indexOf('.') - 1 : 0; };
    EXPECT_EQ(decimals(text.section(" = ", 1)), decimals(values.first())) << text.toStdString() << " " << values.join(' ').toStdString();
    EXPECT_EQ(chart->ReadoutLine[TForm28::Hourly]->pen().color(), QColor(255, 0, 128));
    const QLineF line = chart->ReadoutLine[TForm28::Hourly]->line();
    EXPECT_EQ(view->mapFromScene(line.p1()), QPoint(view->width() / 2, 34));
    EXPECT_EQ(view->mapFromScene(chart->ReadoutText[TForm28::Hourly]->pos()), QPoint(view->width() / 2 + 18, 100));

    chart->DateTimePicker3->setTime(QTime(7, 0));
    chart->Image1Click();
    EXPECT_EQ(openedLog, QList<int>{5});
    EXPECT_FALSE(chart->isVisible());
    EXPECT_EQ(fromDayCount(periodTo).time(), QTime(7, 0)) << "the window closed as any closing does";
}

// A long period of a variable logged every second on the raw chart: its rows
// are made on the reader and its line comes thinned to what the chart can
// show, so showing them costs the main thread what a screen of points
// costs, with the line's ends and extremes exact. Rows that all carry one
// time are one slice of that line, thinned the same way.
TEST_F(ChartWindow, ARawChartOfALongPeriodHoldsTheMainThreadBriefly)
{
    constexpr int Many = 100000;
    settings.ConnectionTimeOut = 30;
    const struct {
        const char* name;
        QDate day;
        const char* offset; // after the day's start, by row
        qint64 lastMs;
    } cases[] = {{"a row a second", QDate(2026, 11, 1), "seq - 1 SECOND", (Many - 1) * 1000LL},
                 {"all within one second", QDate(2026, 11, 5), "(seq - 1) * 5 MICROSECOND", 499}};
    auto chart = openChart();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QDateTime start(c.day, QTime(0, 0));
        // a saw of 0..99.9, with its one low and high spike
        exec({QStringLiteral("INSERT INTO taglog (ID, DataDateTime, DataValue) SELECT 5, TIMESTAMP('%1') + INTERVAL %2, "
                             "CASE seq WHEN 77777 THEN -500 WHEN 93456 THEN 900 ELSE (seq MOD 1000) / 10 END FROM seq_1_to_%3")
                  .arg(start.toString("yyyy-MM-dd"), c.offset)
                  .arg(Many)});
        chart->DateTimePicker1->setDate(c.day);
        chart->DateTimePicker2->setTime(QTime(0, 0));
        chart->DateTimePicker4->setDate(c.day.addDays(2));
        chart->DateTimePicker3->setTime(QTime(0, 0));
        const double before = threadCpuMs();
        chart->bsSkinButton1Click();
        answered();
        const double cpu = threadCpuMs() - before;
        ASSERT_EQ(chart->Pages->currentIndex(), TForm28::Daily);
        ASSERT_EQ(chart->Rows[TForm28::Daily].rowCount(), Many) << qPrintable(banner.text());
        EXPECT_LT(cpu, 300) << "the main thread's own CPU for the chart's update, ms";
        const QList<QPointF> line = points(chart->Line[TForm28::Daily]);
        ASSERT_LE(line.size(), 4 * viewers::LineSlices);
        EXPECT_EQ(line.first().x(), start.toMSecsSinceEpoch());
        EXPECT_EQ(qint64(line.last().x()), start.toMSecsSinceEpoch() + c.lastMs);
        const auto [lo, hi] = std::minmax_element(line.begin(), line.end(), [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
        EXPECT_EQ(lo->y(), -500);
        EXPECT_EQ(hi->y(), 900);
    }
}

// A history server that answers slowly (each answer 1 to 1.5 s late) holds
// neither the chart window's opening nor a chart's update nor "Update Tag":
// the window reads and writes off the main thread, shows that it does, and
// shows the answer when the server gives it.
TEST_F(ChartWindow, ASlowServerHoldsNeitherTheOpeningNorAnUpdateNorUpdateTag)
{
    HoldingRelay relay(peer.port());
    settings.Port = relay.port();
    relay.delayAnswers(1000, 1500);
    std::optional<TForm28> chart;
    EXPECT_LT(heldMs([&] { chart.emplace(chartHost); }), HeldBoundMs) << "the opening";
    EXPECT_EQ(chart->cursor().shape(), Qt::BusyCursor) << "the window shows that it reads";
    answered();
    ASSERT_TRUE(chart->ready());
    EXPECT_EQ(chart->Line[TForm28::Hourly]->count(), 3);
    EXPECT_LT(heldMs([&] { chart->bsSkinButton1Click(); }), HeldBoundMs) << "the update";
    answered();
    EXPECT_EQ(chart->Pages->currentIndex(), TForm28::Daily);
    EXPECT_GT(chart->Line[TForm28::Daily]->count(), 0);
    EXPECT_NE(chart->cursor().shape(), Qt::BusyCursor);

    // "Update Tag" with a description typed: the row written and read back
    chart->Image3Click();
    answered();
    chart->TagField[2]->setText("Main tank");
    emit chart->TagField[2]->textEdited("Main tank");
    QPushButton* update = nullptr;
    for (auto* b : chart->findChildren<QPushButton*>())
        if (b->text() == "Update Tag") update = b;
    ASSERT_NE(update, nullptr);
    EXPECT_LT(heldMs([&] { update->click(); }), HeldBoundMs) << "Update Tag";
    EXPECT_EQ(chart->cursor().shape(), Qt::BusyCursor);
    answered();
    EXPECT_TRUE(dialogs->showed("Save Data To Database Completed Succesfully"));
    EXPECT_EQ(select("SELECT Description FROM tagitem WHERE ID = 5", "ViewerLog").value(0).value(0), "Main tank");
    EXPECT_NE(chart->cursor().shape(), Qt::BusyCursor);
}

} // namespace
} // namespace qr::test

namespace qr::test {
namespace {

QPushButton* buttonOf(QWidget* window, const QString& text)
{
    for (auto* b : window->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// A button pressed again and again while the server has stopped answering
// (the statement under way is held on its way, and every new connection's
// greeting comes after its time-out): the read under way and the last one
// pressed try the server, none passed by, in the chart window ("Update
// Chart") as in the event-log viewer ("Request").
TEST_F(ChartWindow, ReadsPressedPastTryNoConnectionToAServerThatStoppedAnswering)
{
    HoldingRelay relay(peer.port());
    settings.Port = relay.port();
    std::unique_ptr<TForm28> chart = openChart();
    ASSERT_TRUE(chart->ready());
    events = new TForm25(settings, &banner, "viewer_config");
    events->setPeriodFromViewer(QDateTime(QDate(2026, 12, 13), QTime(12, 40)));
    const std::pair<const char*, QPushButton*> buttons[] = {{"the chart window's Update Chart", buttonOf(chart.get(), "Update Chart")},
                                                            {"the event-log viewer's Request", buttonOf(events, "Request")}};
    for (const auto& [name, button] : buttons) {
        SCOPED_TRACE(name);
        ASSERT_NE(button, nullptr);
        relay.delayAnswers(0, 0);
        button->click();
        answered();
        const int before = relay.accepted();
        relay.holdAtNextExecute();
        const int late = HistoryTasks::MaxConnectSeconds * 1000 + 2000;
        relay.delayAnswers(late, late);
        for (int i = 0; i < 6; ++i) button->click();
        ASSERT_TRUE(HistoryReads::waitIdle(4 * HistoryTasks::AttemptBoundMs));
        answered();
        EXPECT_LE(relay.accepted() - before, 1) << "a connection tried for a read pressed past";
        EXPECT_TRUE(banner.text().endsWith(" MariaDB SQL Server Fail To Connecting"));
        relay.release();
    }
}

} // namespace
} // namespace qr::test
