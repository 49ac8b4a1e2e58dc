// The alarm log window on a real history server: the day's list between
// the two times, the release by double-click, the export, and a picture of
// the window that shows its rows.
#include "AlarmFixture.h"
#include "history/export/BackgroundExport.h"

#include "alarms/AlarmScan.h"
#include "alarms/AlarmStateWriter.h"
#include "alarms/logwindow/TForm20.h"
#include "history/HistoryReads.h"
#include "history/HistorySetup.h"
#include "history/HistoryWriter.h"
#include "history/HistoryTasks.h"
#include "peers/HoldingRelay.h"
#include "HeapInUse.h"
#include "MainThreadHold.h"

#include <QPushButton>
#include "peers/MariaDbPeer.h"
#include "platform/DesktopOpen.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QImage>
#include <QSqlRecord>
#include <csignal>
#include <iostream>

namespace qr::test {
namespace {

class AlarmLogWindowTest : public AlarmFixture {
protected:
    void SetUp() override
    {
        AlarmFixture::SetUp();
        DesktopOpen::install(desktop);
        settings.Server = peer.host();
        settings.Port = peer.port();
        settings.User = peer.user();
        settings.Password = peer.password();
        settings.Database = QStringLiteral("AlarmLogWindow");
        settings.ConnectionTimeOut = 2;
        peer.execAsRoot({QStringLiteral("DROP DATABASE IF EXISTS AlarmLogWindow")});
        ScriptedDialogs boxes;
        ASSERT_TRUE(history::CreateDatabase(settings, boxes));
        history({"INSERT INTO alarmlog (ID, AlarmDateTime, DataValue, LowLimit, HighLimit, AlarmMessage, AlarmFlag, AlarmPriority) VALUES"
                 " (5, '2026-12-13 08:00:00.250', 91.5, 20, 80, 'Level high', 2, 4),"
                 " (5, '2026-12-13 09:15:00', 10, 20, 80, 'Level low', 1, 2),"
                 " (7, '2026-12-13 10:00:00', 1, 0, 0, 'Pump trip', 2, 4),"
                 " (7, '2026-12-13 10:05:00', 1, 0, 0, 'checked', 0, 0),"
                 " (5, '2026-12-12 09:00:00', 95, 20, 80, 'Level high', 2, 4)"});
        ahost.alarms = &host;
        ahost.history = &settings;
        ahost.programFolder = dir.path();
    }
    void TearDown() override
    {
        delete window;
        DesktopOpen::install(nullptr);
        AlarmFixture::TearDown();
    }
    void history(const QStringList& statements)
    {
        for (const QString& s : statements) peer.execAsRoot({QStringLiteral("USE AlarmLogWindow"), s});
    }
    QStringList historyRows(const QString& sql)
    {
        QStringList out;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("check"));
            peer.applyTo(db, settings.Database);
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(sql));
            while (q.next()) {
                QStringList row;
                for (int i = 0; i < q.record().count(); ++i) row << q.value(i).toString();
                out << row.join('|');
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        return out;
    }
    QStringList listed()
    {
        QStringList out;
        for (int r = 0; r < window->MyAlarmLog.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < 8; ++c) cells << window->DBGrid1->model()->index(r, c).data().toString();
            out << cells.join('|');
        }
        return out;
    }
    // The window as the program opens it, once its first list has come:
    // nullptr when that list could not be read (the window closed again).
    TForm20* opened()
    {
        window = TForm20::open(ahost);
        answered();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window;
    }
    void openOn(const QDate& day, const QTime& from = QTime(0, 0), const QTime& to = QTime(23, 59, 59))
    {
        ASSERT_NE(opened(), nullptr);
        window->DateTimePicker1->setDate(day);
        window->DateTimePicker2->setTime(from);
        window->DateTimePicker3->setTime(to);
        window->bsSkinButton2Click();
        answered();
        answered();
    }
    // The window's reads answered.
    void answered()
    {
        for (int i = 0; i < 100 && (i == 0 || HistoryReads::unanswered() > 0); ++i) {
            ASSERT_TRUE(HistoryReads::waitIdle());
            QCoreApplication::processEvents();
        }
    }

    MariaDbPeer& peer = MariaDbPeer::shared();
    HistoryServerSettings settings;
    AlarmLogWindowHost ahost;
    std::shared_ptr<RecordingDesktopOpen> desktop = std::make_shared<RecordingDesktopOpen>();
    QPointer<TForm20> window;
};

TEST_F(AlarmLogWindowTest, ListsThePickedDayBetweenThePickedTimes)
{
    addPoint(5, "Level", "50", "0", "20", "80", "100");
    sql("UPDATE TagVariable SET ItemName = 'Tank Level', TagDataFormat = '0.0' WHERE ID = 5");
    addPoint(7, "Pump", "0", "", "1", "", "");
    openOn(QDate(2026, 12, 13), QTime(8, 30), QTime(23, 59, 59));
    EXPECT_EQ(listed(), (QStringList{"2026-12-13|09:15:00|0|Level low|Tank Level|10.0|20|80",
                                     "2026-12-13|10:00:00|0|Pump trip||1.00|0|0",
                                     "2026-12-13|10:05:00|0|checked||1.00|0|0"}));
    window->DateTimePicker2->setTime(QTime(0, 0));
    window->bsSkinButton2Click();
    answered();
    ASSERT_EQ(window->MyAlarmLog.rowCount(), 4);
    EXPECT_EQ(window->DBGrid1->model()->index(0, 2).data().toString(), "250") << "milliseconds of the alarm time";

    // a picture of the window shows the rows, not a blank page
    window->resize(1200, 618);
    const QImage shot = window->grab().toImage();
    shot.save(dir.filePath("form20.png"));
    QSet<QRgb> colours;
    for (int y = 40; y < 200; y += 3)
        for (int x = 9; x < 900; x += 3) colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 3);
}

TEST_F(AlarmLogWindowTest, ReleaseWritesTheRowClearsTheAlarmAndSilencesTheSiren)
{
    AlarmPoint& level = addPoint(5, "Level", "50", "0", "20", "80", "100", "Float", true, "");
    AlarmScan scan(host);
    scan.pass();
    setValue("Level", "91.5");
    scan.pass();
    ASSERT_TRUE(banner.active());
    ASSERT_EQ(farText(), "[ON]");
    ASSERT_TRUE(level.IsAlarm);
    sql("UPDATE TagVariable SET ItemName = 'Tank Level' WHERE ID = 5");

    openOn(QDate(2026, 12, 13));
    window->DBGrid1DblClick(1); // the 09:15 row of Level
    answered();
    ASSERT_TRUE(window->PanelRelease->isVisibleTo(window));
    EXPECT_EQ(window->LbRelease->text(), "RELEASE ALARM FOR TAG NAME : Tank Level");
    window->ConfirmDate->setDateTime(QDateTime(QDate(2026, 12, 13), QTime(12, 0, 1)));
    window->EdNotes->setText("  valve closed  ");
    window->bsSkinButton1Click();
    answered();

    EXPECT_FALSE(window->PanelRelease->isVisibleTo(window));
    EXPECT_FALSE(banner.active());
    EXPECT_TRUE(banner.text().endsWith("  valve closed"));
    EXPECT_EQ(farText(), "[OFF]");
    EXPECT_FALSE(level.IsAlarm) << "the latch is reset";
    EXPECT_EQ(scalar("SELECT IsAlarm FROM TagVariable WHERE ID = 5").toInt(), 0);
    EXPECT_EQ(historyRows("SELECT ID, DATE_FORMAT(AlarmDateTime, '%Y-%m-%d %H:%i:%s'), DataValue + 0, LowLimit + 0, HighLimit + 0, AlarmMessage, AlarmFlag, AlarmPriority"
                          " FROM alarmlog ORDER BY LogID DESC LIMIT 1"),
              QStringList{"5|2026-12-13 12:00:01|91.5|20|80|valve closed|0|0"});
    EXPECT_EQ(window->MyAlarmLog.rowCount(), 5) << "the list is read again with the release row";

    // the released variable's value is still out of limits: the next pass raises it again
    scan.pass();
    EXPECT_TRUE(level.IsAlarm);
    EXPECT_TRUE(banner.active());
}

// The window opened on a working server, a release begun; the server then
// hangs and the writer finds it out: neither the release nor a double-click
// waits on it. The release's row waits in the alarm queue and the alarm is
// cleared as ever; the double-click offers nothing.
TEST_F(AlarmLogWindowTest, NothingInTheWindowWaitsOnAServerKnownToHang)
{
    AlarmPoint& level = addPoint(5, "Level", "50", "0", "20", "80", "100", "Float", true, "");
    AlarmScan scan(host);
    scan.pass();
    setValue("Level", "91.5");
    scan.pass();
    ASSERT_TRUE(level.IsAlarm);
    const size_t queued = host.registry->AlarmQueue.size();
    openOn(QDate(2026, 12, 13));
    window->DBGrid1DblClick(1);
    answered();
    ASSERT_TRUE(window->PanelRelease->isVisibleTo(window));
    window->EdNotes->setText("valve closed");

    VariableRegistry other;
    HistoryWriter writer(other, settings);
    MariaDbPeer::Hang hung(peer);
    other.LogQueue.append({5, "2026-12-13 12:00:00.000", "1", 0});
    ASSERT_EQ(writer.flushNow(), 0);

    EXPECT_LT(heldMs([&] { window->DBGrid1DblClick(2); }), 800) << "the double-click on Pump's trip";
    EXPECT_EQ(window->LbRelease->text(), "RELEASE ALARM FOR TAG NAME : ") << "the release begun stays";

    EXPECT_LT(heldMs([&] { window->bsSkinButton1Click(); }), 800) << "the release";
    EXPECT_FALSE(window->PanelRelease->isVisibleTo(window));
    answered(); // the row's write fails off the main thread
    EXPECT_FALSE(level.IsAlarm) << "the latch is reset once the row is queued";
    EXPECT_EQ(window->LbRelease->text(), "RELEASE ALARM FOR TAG NAME : ") << "the double-click offered nothing";
    ASSERT_EQ(host.registry->AlarmQueue.size(), queued + 1);
    EXPECT_EQ(host.registry->AlarmQueue.rows().back().AlarmMessage, "valve closed");
}

// "Release Alarm" while the program's own alarm states are being stored
// (a pass over many points hands a long batch on, its commit lasting): the
// confirm and the list's refresh after it wait for no commit on the main
// thread; the release goes on once its state is stored.
TEST_F(AlarmLogWindowTest, AReleaseWaitsForNoCommitOfTheProgramsOwnStates)
{
    AlarmStateWriter writer(dir.filePath("Quantrove.mdb"));
    host.stateWriter = &writer;
    AlarmPoint& level = addPoint(5, "Level", "50", "0", "20", "80", "100");
    AlarmScan scan(host);
    scan.pass();
    setValue("Level", "91.5");
    scan.pass();
    ASSERT_TRUE(writer.waitWritten(5000));
    openOn(QDate(2026, 12, 13));
    window->DBGrid1DblClick(1);
    answered();
    ASSERT_TRUE(window->PanelRelease->isVisibleTo(window));
    window->EdNotes->setText("valve closed");

    AlarmStateWriter::Batch many;
    for (int id = 100000; id < 400000; ++id) many.insert(id, {std::nullopt, 1});
    writer.post(many);
    const double held = heldMs([&] { window->bsSkinButton1Click(); });
    std::cout << "release click while the states are being stored: " << held << " ms\n";
    EXPECT_LT(held, 300) << "the release waited for the program's own commit";

    QElapsedTimer t;
    t.start();
    while (level.IsAlarm && t.elapsed() < 180000) {
        answered();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_FALSE(level.IsAlarm) << "the release did not go on";
    EXPECT_EQ(scalar("SELECT IsAlarm FROM TagVariable WHERE ID = 5").toInt(), 0);
    EXPECT_EQ(historyRows("SELECT COUNT(*) FROM alarmlog WHERE AlarmMessage = 'valve closed'"), QStringList{"1"});
    delete window;
    host.stateWriter = nullptr;
}

TEST_F(AlarmLogWindowTest, AReleasedVariableOffersNothingAndCancelDiscards)
{
    addPoint(7, "Pump", "0", "", "1", "", "");
    openOn(QDate(2026, 12, 13));
    window->DBGrid1DblClick(3); // Pump: its newest row is a release
    answered();
    EXPECT_FALSE(window->PanelRelease->isVisibleTo(window));
    EXPECT_FALSE(window->releasePending());
    window->DBGrid1DblClick(0); // Level
    answered();
    EXPECT_TRUE(window->releasePending());
    window->bsSkinButton3Click();
    EXPECT_FALSE(window->releasePending());
    EXPECT_EQ(historyRows("SELECT COUNT(*) FROM alarmlog"), QStringList{"5"});
}

TEST_F(AlarmLogWindowTest, ExportsTheDayAndReportsAnEmptyDay)
{
    openOn(QDate(2026, 12, 13));
    dialogs->files.push_back(dir.filePath("alarms.xlsx"));
    window->Button5Click();
    ASSERT_TRUE(BackgroundExports::waitIdle());
    EXPECT_EQ(desktop->opened, QStringList{dir.filePath("alarms.xlsx")});
    dialogs->files.push_back(dir.filePath("alarms.xls"));
    dialogs->filterIndexes.push_back(2);
    window->Button5Click();
    ASSERT_TRUE(BackgroundExports::waitIdle());
    QFile page(dir.filePath("alarms.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    EXPECT_TRUE(html.contains("<b>ALARM LOGGER</b>"));
    EXPECT_TRUE(html.contains("<th style=\"text-align:center\" ><strong>Alarm Message</strong></th>"));
    EXPECT_TRUE(html.contains("<td style=\"text-align:left\">Pump trip</td>"));

    window->DateTimePicker1->setDate(QDate(2026, 12, 1));
    window->bsSkinButton2Click();
    answered();
    window->Button5Click();
    EXPECT_TRUE(dialogs->showed("There Is No Record To Export !"));
}

// A day of tens of thousands of alarms: "Refresh Table" keeps each row in a
// few dozen bytes, not an item per cell, and hands them to the grid in one
// step, so the window goes on answering.
TEST_F(AlarmLogWindowTest, RefreshOfADayOfManyAlarmsKeepsRowsSmallAndTheWindowAnswering)
{
    constexpr int Many = 30000;
    addPoint(5, "Level", "50", "0", "20", "80", "100");
    sql("UPDATE TagVariable SET ItemName = 'Tank Level', TagDataFormat = '0.0' WHERE ID = 5");
    // a row a second from 13:00 on, after the day's other rows
    history({QStringLiteral("INSERT INTO alarmlog (ID, AlarmDateTime, DataValue, LowLimit, HighLimit, AlarmMessage,"
                            " AlarmFlag, AlarmPriority) SELECT 5, TIMESTAMP('2026-12-13 13:00:00') + INTERVAL seq SECOND,"
                            " seq % 100, 20, 80, ELT(seq % 2 + 1, 'Level normal', 'Level high'), seq % 2 * 2, 4"
                            " FROM seq_1_to_%1")
                 .arg(Many)});
    ASSERT_NE(opened(), nullptr);
    window->DateTimePicker1->setDate(QDate(2026, 12, 13));
    QPushButton* refresh = nullptr;
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Refresh Table")) refresh = b;
    ASSERT_NE(refresh, nullptr);

    const qint64 before = qint64(heapInUse());
    Heartbeat beat;
    refresh->click();
    // the main thread goes on with its events while the rows are read
    QDeadlineTimer deadline(120000);
    while (window->MyAlarmLog.rowCount() < Many + 4 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents(); // the grid laid out and painted
    const double held = beat.longestHeldMs();
    const qint64 kept = qint64(heapInUse()) - before;
    ASSERT_EQ(window->MyAlarmLog.rowCount(), Many + 4);
    EXPECT_LT(double(kept) / Many, 400) << "bytes kept per row shown";
    EXPECT_LT(held, 300) << "longest hold of the main thread, ms";
    const QStringList rows = listed();
    EXPECT_TRUE(rows.contains("2026-12-13|21:20:00|0|Level normal|Tank Level|0.0|20|80")) << rows.last().toStdString();
}

// A history server that answers slowly (each answer 1 to 1.5 s late) holds
// neither the window's opening nor its refresh nor a release, from the
// double-click to "Release Alarm": the window reads and writes off the main
// thread, shows that it does, and shows the answers when the server gives them.
TEST_F(AlarmLogWindowTest, ASlowServerHoldsNeitherTheOpeningNorTheRefreshNorARelease)
{
    HoldingRelay relay(peer.port());
    settings.Port = relay.port();
    relay.delayAnswers(1000, 1500);
    EXPECT_LT(heldMs([&] { window = TForm20::open(ahost); }), HeldBoundMs) << "the opening";
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(window->cursor().shape(), Qt::BusyCursor) << "the window shows that it reads";
    answered();
    ASSERT_FALSE(window.isNull());
    window->DateTimePicker1->setDate(QDate(2026, 12, 13));
    window->DateTimePicker2->setTime(QTime(0, 0));
    window->DateTimePicker3->setTime(QTime(23, 59, 59));
    EXPECT_LT(heldMs([&] { window->bsSkinButton2Click(); }), HeldBoundMs) << "the refresh";
    EXPECT_EQ(window->cursor().shape(), Qt::BusyCursor);
    answered();
    EXPECT_EQ(window->MyAlarmLog.rowCount(), 4);
    EXPECT_NE(window->cursor().shape(), Qt::BusyCursor);

    // the row of Level's alarm, double-clicked: its newest alarm row is read
    const QModelIndex levelRow = window->DBGrid1->model()->index(1, 3);
    EXPECT_LT(heldMs([&] { emit window->DBGrid1->doubleClicked(levelRow); }), HeldBoundMs) << "the double-click";
    EXPECT_EQ(window->cursor().shape(), Qt::BusyCursor);
    answered();
    ASSERT_TRUE(window->PanelRelease->isVisibleTo(window)) << "the release is offered";
    window->EdNotes->setText("valve closed");
    QPushButton* release = nullptr;
    for (auto* b : window->PanelRelease->findChildren<QPushButton*>())
        if (b->text() == "Release Alarm") release = b;
    ASSERT_NE(release, nullptr);
    EXPECT_LT(heldMs([&] { release->click(); }), HeldBoundMs) << "Release Alarm";
    EXPECT_EQ(window->cursor().shape(), Qt::BusyCursor);
    answered();
    EXPECT_EQ(historyRows("SELECT AlarmMessage, AlarmFlag FROM alarmlog ORDER BY LogID DESC LIMIT 1"),
              QStringList{"valve closed|0"});
    EXPECT_EQ(window->MyAlarmLog.rowCount(), 5) << "the list is read again with the release row";
    EXPECT_NE(window->cursor().shape(), Qt::BusyCursor);
}

// "Refresh Table" pressed again and again while the server has stopped
// answering (the statement under way is held on its way, and every new
// connection's greeting comes after its time-out): the read under way and
// the last one pressed try the server, none passed by.
TEST_F(AlarmLogWindowTest, RefreshesPressedPastTryNoConnectionToAServerThatStoppedAnswering)
{
    HoldingRelay relay(peer.port());
    settings.Port = relay.port();
    window = TForm20::open(ahost);
    answered();
    ASSERT_FALSE(window.isNull());
    QPushButton* refresh = nullptr;
    for (auto* b : window->findChildren<QPushButton*>())
        if (b->text() == "Refresh Table") refresh = b;
    ASSERT_NE(refresh, nullptr);
    const int before = relay.accepted();
    relay.holdAtNextExecute();
    const int late = HistoryTasks::MaxConnectSeconds * 1000 + 2000;
    relay.delayAnswers(late, late);
    for (int i = 0; i < 6; ++i) refresh->click();
    ASSERT_TRUE(HistoryReads::waitIdle(4 * HistoryTasks::AttemptBoundMs));
    answered();
    EXPECT_LE(relay.accepted() - before, 1) << "a connection tried for a refresh pressed past";
    relay.release();
}

// "Release Alarm" whose INSERT the server runs while its answer is lost on
// the way: the row is looked up before it is sent again, so it is stored
// once, also after the alarm queue's rows went out.
TEST_F(AlarmLogWindowTest, AReleaseWhoseAnswerIsLostIsStoredOnce)
{
    HoldingRelay relay(peer.port());
    settings.Port = relay.port();
    openOn(QDate(2026, 12, 13));
    window->DBGrid1DblClick(1);
    answered();
    ASSERT_TRUE(window->PanelRelease->isVisibleTo(window));
    window->EdNotes->setText("valve closed");
    QPushButton* release = nullptr;
    for (auto* b : window->PanelRelease->findChildren<QPushButton*>())
        if (b->text() == "Release Alarm") release = b;
    ASSERT_NE(release, nullptr);
    relay.dropAnswersFromNextExecute();
    release->click();
    for (int i = 0; i < 4; ++i) answered(); // the attempt, and the one that looks the row up
    HistoryWriter writer(*host.registry, settings);
    writer.flushNow();
    EXPECT_EQ(historyRows("SELECT COUNT(*) FROM alarmlog WHERE AlarmMessage = 'valve closed' AND AlarmFlag = 0"),
              QStringList{"1"});
}

TEST_F(AlarmLogWindowTest, NoWindowWithoutTheServerAndAServerThatGoesAwayLeavesAnEmptyList)
{
    HistoryServerSettings wrong = settings;
    wrong.Password = "not-the-password";
    ahost.history = &wrong;
    EXPECT_EQ(opened(), nullptr);
    ahost.history = &settings;
    openOn(QDate(2026, 12, 13));
    peer.stop();
    window->bsSkinButton2Click();
    answered();
    EXPECT_EQ(window->MyAlarmLog.rowCount(), 0);
    window->DBGrid1DblClick(0);
    peer.start();
    window->bsSkinButton2Click();
    answered();
    EXPECT_EQ(window->MyAlarmLog.rowCount(), 4);
}

} // namespace
} // namespace qr::test
