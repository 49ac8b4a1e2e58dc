// History works as soon as it is set up: a history server that was down at
// start-up gets the rows that waited as soon as it is back, "Run Quantrove"
// and closing "Database Log Configuration" probe it again and start the
// logger, and a logged variable saved meanwhile gets its tagitem row.
#include "ShellFixture.h"
#include "MainThreadHold.h"
#include "common/AppException.h"
#include "platform/ExceptionGuard.h"
#include "history/HistorySetup.h"
#include "history/HistoryWriter.h"
#include "peers/HoldingRelay.h"
#include "peers/MariaDbPeer.h"
#include "shell/AlarmWiring.h"
#include "shell/MainTick.h"
#include "shell/RunQuantrove.h"
#include "shell/VariableWiring.h"
#include "widgets/StripChart.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlRecord>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

namespace qr::test {
namespace {

class HistoryAtRunTimeTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        database = QStringLiteral("HistRun_")
                   + QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()).left(40);
        HistoryServerSettings s;
        s.Server = peer.host();
        s.Port = peer.port();
        s.User = peer.user();
        s.Password = peer.password();
        s.Database = database;
        s.ConnectionTimeOut = 2;
        peer.execAsRoot({QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(database)});
        ScriptedDialogs boxes;
        ASSERT_TRUE(history::CreateDatabase(s, boxes));
        sql(QStringLiteral("INSERT INTO configurasi (MySQLHost, MySQLPort, MySQLUserName, MySQLPassword, MySQLDatabaseName, SendTimeOut)"
                           " VALUES ('127.0.0.1', %1, '%2', '%3', '%4', 2);"
                           "INSERT INTO TagPanel (PanelID, PanelName, MenuLine1, MenuLine2, LandingPanel) VALUES (1, 'Home', 'Home', '', 1);"
                           "INSERT INTO TagVariable (ID, Notes, ItemName, DataType, DataDisplay, Scaling, DefaultData, DataLogger, RefreshInterval)"
                           " VALUES (1, 'Level', 'Tank level', 'Program Variables', 'Float', '', '5', 1, '1000');")
                .arg(peer.port())
                .arg(peer.user(), peer.password(), database));
    }
    void TearDown() override
    {
        if (!peer.isRunning()) peer.start();
        ShellFixture::TearDown();
    }

    // The program runs (events, timers, answers of the workers) while the
    // clock moves on, until done() or about limitMs of real time.
    bool runUntil(const std::function<bool()>& done, int limitMs = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < limitMs) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            if (done()) return true;
            clock.advanceMs(250);
            QThread::msleep(10);
        }
        return done();
    }
    int count(const QString& sql)
    {
        int n = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("check"));
            peer.applyTo(db, database);
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
            if (q.next()) n = q.value(0).toInt();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        return n;
    }
    // A start with the history server down: the probe fails, the run goes on.
    void startWithTheServerDown()
    {
        peer.stop();
        start();
        ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
        ASSERT_FALSE(shell->main->state.HistoryServerReady);
    }

    // What an outage leaves queued: values of a logged variable, the alarm
    // and the events of the outage.
    void queueOutageRows()
    {
        VariableRegistry& r = shell->main->registry;
        for (int i = 0; i < TagRows; ++i)
            r.LogQueue.append({1, QStringLiteral("2026-12-13 12:00:%1.%2").arg(i / 3, 2, 10, QChar('0')).arg(i % 3 * 350, 3, 10, QChar('0')),
                               QString::number(i), 0});
        r.AlarmQueue.append({1, "2026-12-13 12:00:05.250", "91", "20", "80", "Level high", 2, 4, 0});
        r.EventQueue.append({"Fill", "2026-12-13 12:00:06", 1, "91", 0});
        r.EventQueue.append({"Fill", "2026-12-13 12:00:06", 1, "91", 0}); // fired twice in the second
    }
    // The quit command, confirmed, and the program gone.
    void quit()
    {
        dialogs->answers = {Answer::Ok};
        shell->main->quitCommand();
        shell.reset();
        ConfigDatabase::close(DashboardConnection);
    }
    // The next start, with the server up: until the kept rows are written.
    void startAgainAndWrite()
    {
        endedWith = -1;
        start();
        ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
        VariableRegistry& r = shell->main->registry;
        // two thousand kept rows and the spool: a loaded machine takes longer
        // than 20 s over them, a start that never writes them takes forever
        EXPECT_TRUE(runUntil([&] {
            return r.LogQueue.empty() && r.AlarmQueue.empty() && r.EventQueue.empty() && !QFile::exists(spoolFile());
        }, 120000));
    }
    void expectEveryRowOnce()
    {
        EXPECT_EQ(count("SELECT COUNT(*) FROM taglog"), TagRows);
        EXPECT_EQ(count("SELECT COUNT(DISTINCT DataValue) FROM taglog"), TagRows);
        EXPECT_EQ(count("SELECT COUNT(*) FROM taglog a JOIN taglog b ON b.LogID > a.LogID AND b.DataDateTime < a.DataDateTime"), 0)
            << "in their order";
        EXPECT_EQ(count("SELECT COUNT(*) FROM alarmlog WHERE AlarmMessage = 'Level high'"), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM tagevent WHERE EventName = 'Fill'"), 2);
    }
    QString spoolFile() const { return dir.filePath("history.spool"); }
    // The process's peak resident size starts again from its size now.
    static void resetPeakResident()
    {
        QFile f(QStringLiteral("/proc/self/clear_refs"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("5") == 1);
    }
    // A size of /proc/self/status in kB (VmRSS: now, VmHWM: the peak).
    static qint64 statusKb(const char* key)
    {
        QFile f(QStringLiteral("/proc/self/status"));
        if (!f.open(QIODevice::ReadOnly)) return -1;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith(key)) return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').value(0).toLongLong();
        return -1;
    }
    QString journalFile() const { return dir.filePath("history.journal"); }
    // The alarm rows the journal holds (marked or not), as the file stands.
    int journalAlarmRows() const
    {
        QFile f(journalFile());
        if (!f.open(QIODevice::ReadOnly)) return 0;
        int n = 0;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value("t").toInt(-1) == 1 && o.contains("r")) ++n;
        }
        return n;
    }
    // The program itself (its own process) until ready(), then killed (kill -9).
    void runProgramAndKill(const std::function<bool()>& ready)
    {
        QProcess program;
        const auto killed = startProgramKilledAtScopeEnd(program);
        ASSERT_TRUE(program.waitForStarted());
        QElapsedTimer waited;
        waited.start();
        while (!ready() && waited.elapsed() < 60000 && program.state() == QProcess::Running) QThread::msleep(10);
        ASSERT_EQ(program.state(), QProcess::Running);
        ASSERT_TRUE(ready()) << logText().toStdString() << journalText().toStdString();
    }
    QString journalText() const
    {
        QFile f(journalFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("(no journal)");
    }
    void raiseAnAlarmAtStart()
    {
        sql(QStringLiteral("UPDATE TagVariable SET EnableAlarm = 1, MinValue = 0, LowLimit = '20', HighLimit = '80', MaxValue = 100,"
                           " LowMessage = 'low', HighMessage = 'high', DefaultData = '95' WHERE ID = 1;"));
    }

    static constexpr int TagRows = 114;
    MariaDbPeer& peer = MariaDbPeer::shared();
    QString database;
};

TEST_F(HistoryAtRunTimeTest, RowsOfAServerDownAtStartAreWrittenWhenItIsBack)
{
    ASSERT_NO_FATAL_FAILURE(startWithTheServerDown());
    MainWindow& w = *shell->main;
    EXPECT_FALSE(shell->data->TimerLog->enabled()) << "the logger waits for a successful probe";
    // an alarm (the scan queues it: the history is in use) and a fired event
    ASSERT_TRUE(shell->alarms->host.history());
    w.registry.AlarmQueue.append({1, "2026-12-13 12:00:00.000", "91", "20", "80", "Level high", 2, 4, 0});
    w.registry.EventQueue.append({"Fill", "2026-12-13 12:00:01", 1, "91", 0});
    runUntil([] { return false; }, 1500);
    EXPECT_EQ(w.registry.AlarmQueue.size(), 1u) << "kept while the server is down";

    peer.start();
    // a logged variable saved now gets its row, ready or not
    auto services = makeVariableDialogServices(*shell);
    VariableRow v = VariableRepository::newRecord();
    v[QStringLiteral("Notes")] = QStringLiteral("Flow");
    v[QStringLiteral("ItemName")] = QStringLiteral("Feed flow");
    v[QStringLiteral("DataLogger")] = 1;
    const int flow = services->repository->post(v);

    EXPECT_TRUE(runUntil([&] { return w.registry.AlarmQueue.empty() && w.registry.EventQueue.empty(); }))
        << "the writer retries the server and writes what waited";
    EXPECT_EQ(count("SELECT COUNT(*) FROM alarmlog WHERE AlarmMessage = 'Level high'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tagevent WHERE EventName = 'Fill'"), 1);
    EXPECT_TRUE(runUntil([&] { return !shell->tagItems->busy(); }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tagitem WHERE ID = %1 AND ItemName = 'Feed flow'").arg(flow)), 1);
    EXPECT_FALSE(w.state.HistoryServerReady) << "the start-up probe's flag stays until the probe runs again";
    EXPECT_FALSE(w.PanAlarm->text().contains("Fail To Connecting")) << "no banner for the rows of a history not yet in use";
}

// A history database made by an earlier version lacks the key the event
// log viewer's occurrences are grouped by: the program's start adds it
// (once the probe has reached the server) and keeps the rows.
TEST_F(HistoryAtRunTimeTest, TheStartGivesAnEarlierDatabaseTheKeyOfTheEventOccurrences)
{
    const QString key = QStringLiteral("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() "
                                       "AND TABLE_NAME = 'tagevent' AND INDEX_NAME = 'EventTime'");
    peer.execAsRoot({QStringLiteral("ALTER TABLE `%1`.tagevent DROP KEY IF EXISTS EventTime").arg(database),
                     QStringLiteral("INSERT INTO `%1`.tagevent (EventName, DataDateTime, ID, DataValue) VALUES "
                                    "('Fill', '2026-12-13 12:00:06', 1, '91'), ('Fill', '2026-12-13 12:00:06', 2, '7')")
                         .arg(database)});
    ASSERT_EQ(count(key), 0);
    start();
    ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
    EXPECT_TRUE(runUntil([&] { return count(key) == 3; }, 60000)) << "EventName, DataDateTime, LogID";
    EXPECT_EQ(count("SELECT TotalItem FROM viewevent WHERE EventName = 'Fill'"), 2);
}

// The history server hangs (its process stopped) while the program runs:
// once the writer has found it out, a switch to a panel with a strip chart
// of a logged variable, by its menu button and the main tick, waits on
// nothing; the chart and the rest of the panel are built.
TEST_F(HistoryAtRunTimeTest, AHangingServerNeverFreezesASwitchToAStripChartPanel)
{
    sql("INSERT INTO TagPanel (PanelID, PanelName, MenuLine1, MenuLine2) VALUES (2, 'Trend', 'Trend', '');"
        "INSERT INTO TagItem (PanelID, ID, Notes, DataDisplay, EnableCharting, ChartName, MinValue, MaxValue, Width, Height, PosX, PosY)"
        " VALUES (2, 1, 'Level', 'Float', 1, '', 0, 100, 200, 100, 10, 10);"
        "INSERT INTO TagLabel (PanelID, ID, TagCaption, PosX, PosY) VALUES (2, 2, 'beside the chart', 10, 200);");
    start();
    ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
    MainWindow& w = *shell->main;
    ASSERT_TRUE(w.state.HistoryServerReady);
    HistoryWriter& writer = shell->historyLogger->writer();
    w.registry.LogQueue.append({1, "2026-12-13 12:00:00.000", "5", 0});
    ASSERT_TRUE(runUntil([&] { return w.registry.LogQueue.empty(); })) << "the writer reaches the server";

    MariaDbPeer::Hang hung(peer);
    w.registry.LogQueue.append({1, "2026-12-13 12:00:01.000", "6", 0});
    ASSERT_TRUE(runUntil([&] { return writer.pausing(); })) << "the writer finds the server gone";

    const auto switchTo = [&](int menu) {
        QElapsedTimer t;
        t.start();
        w.Menu[menu]->click();
        TimeEventTimer(*shell);
        return t.elapsed();
    };
    qint64 longest = 0;
    for (int i = 0; i < 3; ++i) {
        longest = std::max(longest, switchTo(1));
        ASSERT_EQ(w.state.CurrentPanelID, 2);
        EXPECT_NE(qobject_cast<StripChart*>(w.components.find(QStringLiteral("ChartData1"))), nullptr);
        EXPECT_NE(w.components.find(QStringLiteral("ItemTagLabel2")), nullptr) << "the rest of the panel is built";
        switchTo(0);
        ASSERT_EQ(w.state.CurrentPanelID, 1);
    }
    std::printf("longest switch to the strip-chart panel with the history server stopped: %lld ms\n",
                static_cast<long long>(longest));
    EXPECT_LT(longest, 500);
}

// "Run Quantrove" and the history settings dialog's close probe the server
// again: the logger starts and the logged variables get their tagitem rows.
TEST_F(HistoryAtRunTimeTest, RunQuantroveAndTheSettingsDialogProbeAgainAndStartTheLogger)
{
    struct Way {
        const char* name;
        std::function<void(Shell&)> take;
    };
    const Way ways[] = {
        {"Run Quantrove",
         [](Shell& s) {
             s.services.EditPanel();
             ASSERT_TRUE(s.main->state.DesignMode);
             Button1Click(s);
             ASSERT_FALSE(s.main->state.DesignMode);
         }},
        {"Database Log Configuration closed",
         [](Shell& s) {
             QTimer::singleShot(200, [] {
                 if (QWidget* d = QApplication::activeModalWidget()) d->close();
             });
             s.services.HistoryRegistrationPass();
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        shell.reset();
        peer.execAsRoot({QStringLiteral("DELETE FROM `%1`.tagitem").arg(database)});
        ASSERT_NO_FATAL_FAILURE(startWithTheServerDown());
        peer.start();
        way.take(*shell);
        EXPECT_TRUE(runUntil([&] { return shell->main->state.HistoryServerReady; }));
        EXPECT_TRUE(shell->data->TimerLog->enabled());
        EXPECT_EQ(shell->data->TimerLog->tag(), tag::Running);
        EXPECT_TRUE(runUntil([&] { return count("SELECT COUNT(*) FROM tagitem WHERE ID = 1 AND ItemName = 'Tank level'") == 1; }));
    }
}

// A quit while the server is away keeps what is queued in an owner-only
// file; the next start writes it first, each row once, and the file log
// tells both.
TEST_F(HistoryAtRunTimeTest, RowsQueuedAtAQuitDuringAnOutageAreWrittenOnceByTheNextStart)
{
    ASSERT_NO_FATAL_FAILURE(startWithTheServerDown());
    queueOutageRows();
    quit();
    ASSERT_TRUE(QFile::exists(spoolFile()));
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(spoolFile()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "owner-only";
    EXPECT_TRUE(logText().contains("History rows kept for the next start: 117 (taglog 114, alarmlog 1, tagevent 2)"))
        << logText().toStdString();

    peer.start();
    ASSERT_NO_FATAL_FAILURE(startAgainAndWrite());
    expectEveryRowOnce();
    EXPECT_EQ(logText().count("History rows kept at the last end written: 117 of 117"), 1) << logText().toStdString();

    // nothing is kept twice: a quit with nothing queued leaves no file
    quit();
    EXPECT_FALSE(QFile::exists(spoolFile()));
    start();
    runUntil([] { return false; }, 1000);
    expectEveryRowOnce();
}

// An error the exception policy ends the program for ends it without the
// window's close: what is queued is kept all the same.
TEST_F(HistoryAtRunTimeTest, RowsQueuedWhenAnErrorEndsTheProgramAreKept)
{
    ASSERT_NO_FATAL_FAILURE(startWithTheServerDown());
    queueOutageRows();
    guarded([] { throw AppException("EParserError", "Formula 'x((' does not parse"); });
    ASSERT_EQ(endedWith, 1);
    shell.reset(); // the program's entry returns
    EXPECT_TRUE(QFile::exists(spoolFile()));
    EXPECT_TRUE(logText().contains("History rows kept for the next start: 117 (taglog 114, alarmlog 1, tagevent 2)"))
        << logText().toStdString();
    peer.start();
    ASSERT_NO_FATAL_FAILURE(startAgainAndWrite());
    expectEveryRowOnce();
}

// The server is back but the writer still waits out its pause: the quit's
// last attempt writes what waits, and nothing is kept.
TEST_F(HistoryAtRunTimeTest, TheQuitsLastAttemptWritesWhatWaitsWhenTheServerIsBack)
{
    ASSERT_NO_FATAL_FAILURE(startWithTheServerDown());
    queueOutageRows();
    // the writer tries, fails and pauses (the clock stands still)
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 500) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    ASSERT_TRUE(shell->historyLogger->writer().pausing());
    ASSERT_EQ(int(shell->main->registry.LogQueue.size()), TagRows);
    peer.start();
    quit();
    EXPECT_FALSE(QFile::exists(spoolFile()));
    expectEveryRowOnce();
    EXPECT_FALSE(logText().contains("History rows kept")) << logText().toStdString();
}

// The program is killed while the kept rows go out: the alarm row is on its
// way (a backup's read lock holds it at the server) and arrives after the
// program is gone. The next start finds it there and sends only the rest.
TEST_F(HistoryAtRunTimeTest, AnAbruptEndWhileKeptRowsGoOutNeitherLosesNorDoublesARow)
{
    // a lock wait the test can see: the connection time-out bounds it
    sql(QStringLiteral("UPDATE configurasi SET SendTimeOut = 30;"));
    ASSERT_NO_FATAL_FAILURE(startWithTheServerDown());
    queueOutageRows();
    quit();
    ASSERT_TRUE(QFile::exists(spoolFile()));
    peer.start();

    const auto unsureTables = [this] {
        QFile f(spoolFile());
        if (!f.open(QIODevice::ReadOnly)) return QStringList();
        return QJsonDocument::fromJson(f.readAll()).object().value("unsure").toObject().keys();
    };
    {
        QSqlDatabase lock = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("backup"));
        peer.applyTo(lock, database);
        ASSERT_TRUE(lock.open());
        ASSERT_TRUE(QSqlQuery(lock).exec("LOCK TABLES alarmlog READ"));

        QProcess program;
        startProgram(program);
        ASSERT_TRUE(program.waitForStarted());
        QElapsedTimer waited;
        waited.start();
        while (!unsureTables().contains("alarmlog") && waited.elapsed() < 60000 && program.state() == QProcess::Running)
            QThread::msleep(10);
        ASSERT_TRUE(unsureTables().contains("alarmlog")) << "the alarm row goes out";
        const auto waitsAtTheServer = [this] {
            return count("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE 'INSERT IGNORE INTO alarmlog%'") == 1;
        };
        waited.restart();
        while (!waitsAtTheServer() && waited.elapsed() < 3000) QThread::msleep(10);
        ASSERT_TRUE(waitsAtTheServer()) << "the alarm row waits for the lock at the server";
        ::kill(pid_t(program.processId()), SIGKILL);
        program.waitForFinished();

        ASSERT_TRUE(QSqlQuery(lock).exec("UNLOCK TABLES"));
        lock.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("backup"));
    EXPECT_TRUE(runUntil([&] { return count("SELECT COUNT(*) FROM alarmlog") == 1; }, 5000))
        << "the statement of the ended program arrives all the same";
    EXPECT_TRUE(QFile::exists(spoolFile())) << "what is not known written stays kept";

    ASSERT_NO_FATAL_FAILURE(startAgainAndWrite());
    expectEveryRowOnce();
}

// The program is killed (kill -9) while the history server is down and the
// raise row of an alarm waits: the row is in the journal, and the next start
// with the server back writes it, once. A start after a journal whose rows
// are all marked written writes nothing again.
TEST_F(HistoryAtRunTimeTest, ARowWaitingForAServerThatIsDownOutlivesAKill)
{
    raiseAnAlarmAtStart();
    peer.stop();
    ASSERT_NO_FATAL_FAILURE(runProgramAndKill([this] { return logText().contains("History server") && journalAlarmRows() == 1; }));
    EXPECT_FALSE(logText().contains("History rows kept for the next start")) << "no quit ran";
    peer.start();
    // killed again once the journal marks the row written: the next start sends nothing
    ASSERT_NO_FATAL_FAILURE(runProgramAndKill([this] {
        return count("SELECT COUNT(*) FROM alarmlog") > 0 && journalText().contains("\"left\"");
    }));
    EXPECT_EQ(count("SELECT COUNT(*) FROM alarmlog WHERE AlarmMessage = 'high'"), 1) << logText().toStdString();
    start();
    // whatever the start queued from the journal is written (or nothing was)
    VariableRegistry& r = shell->main->registry;
    EXPECT_TRUE(runUntil([&] { return r.AlarmQueue.empty() && !shell->historyLogger->writer().busy(); }));
    EXPECT_EQ(count("SELECT COUNT(*) FROM alarmlog"), 1) << logText().toStdString();
}

// The history server is slow (every answer a second or more late) and the
// program is killed (kill -9) once the raise row of an alarm is in the
// table but before the server's answer reached it: the journal still holds
// the row as waiting. The next start looks it up rather than sending it
// blind: it is in the table once.
TEST_F(HistoryAtRunTimeTest, ARowTheServerHasBeforeAKillIsWrittenOnceByTheNextStart)
{
    raiseAnAlarmAtStart();
    HoldingRelay relay(peer.port());
    relay.delayAnswers(1000, 1500);
    sql(QStringLiteral("UPDATE configurasi SET MySQLPort = %1, SendTimeOut = 30;").arg(relay.port()));
    ASSERT_NO_FATAL_FAILURE(runProgramAndKill([this] { return count("SELECT COUNT(*) FROM alarmlog") == 1; }));
    ASSERT_EQ(journalAlarmRows(), 1);
    ASSERT_FALSE(journalText().contains("\"left\"")) << "killed before the answer";
    sql(QStringLiteral("UPDATE configurasi SET MySQLPort = %1, SendTimeOut = 2;").arg(peer.port()));
    ASSERT_NO_FATAL_FAILURE(startAgainAndWrite());
    EXPECT_EQ(count("SELECT COUNT(*) FROM alarmlog WHERE AlarmMessage = 'high'"), 1) << logText().toStdString();
}

// A quit during an outage with full queues: keeping the rows for the next
// start is the quit's own work on the main thread, and it must cost a
// fraction of the quit's bound, not seconds; the next start has each row,
// and the rows the bound dropped are in the log before it closes.
TEST_F(HistoryAtRunTimeTest, AQuitWithFullQueuesKeepsEveryRowAtASmallCost)
{
    ASSERT_NO_FATAL_FAILURE(startWithTheServerDown());
    VariableRegistry& r = shell->main->registry;
    const size_t tags = r.LogQueue.bound(), alarms = r.AlarmQueue.bound();
    for (size_t i = 0; i < alarms; ++i)
        r.AlarmQueue.append({1, "2026-12-13 12:00:00.000", "91", "20", "80", QStringLiteral("Level \"high\"\\ %1").arg(i), 2, 4, 0});
    // rows the bound dropped in an outage that lasts until the quit
    constexpr int Dropped = 3;
    for (int i = 0; i < Dropped; ++i) r.LogQueue.append({1, "2026-12-13 11:59:59.000", "dropped", 0});
    for (size_t i = 0; i < tags; ++i) r.LogQueue.append({1, "2026-12-13 12:00:00.000", QString::number(i), 0});
    dialogs->answers = {Answer::Ok};
    // The work is counted by the memory it builds, which a loaded machine
    // does not change, where its CPU time varies threefold with the load:
    // the rows go out as text, near the file's own size, where a document
    // of every value built first takes ten times that. The CPU time is
    // bounded only against seconds.
    ASSERT_NO_FATAL_FAILURE(resetPeakResident());
    const qint64 residentKb = statusKb("VmRSS:");
    const double before = threadCpuMs();
    shell->main->quitCommand();
    const double quitMs = threadCpuMs() - before;
    const qint64 builtKb = statusKb("VmHWM:") - residentKb;
    quit();
    const qint64 fileKb = QFileInfo(spoolFile()).size() / 1024;
    std::printf("quit with %zu rows queued: %.0f ms of the main thread's CPU, %lld kB built for a file of %lld kB\n", tags + alarms,
                quitMs, builtKb, fileKb);
    EXPECT_LT(builtKb, 5 * fileKb) << "the rows are written as text straight out";
    EXPECT_LT(quitMs, HistoryWriter::EndMs) << "the quit's own work takes less than the end's wait for the server";
    EXPECT_TRUE(logText().contains(QStringLiteral("History rows kept for the next start: %1 (taglog %2, alarmlog %3, tagevent 0)")
                                       .arg(tags + alarms)
                                       .arg(tags)
                                       .arg(alarms)))
        << logText().toStdString();
    EXPECT_TRUE(logText().contains(QStringLiteral("History queue full: %1 oldest rows dropped (taglog)").arg(Dropped)))
        << "told before the log closes";

    start();
    const VariableRegistry& next = shell->main->registry;
    ASSERT_EQ(next.LogQueue.size(), tags);
    ASSERT_EQ(next.AlarmQueue.size(), alarms);
    EXPECT_EQ(next.LogQueue.rows().back().DataValue, QString::number(tags - 1));
    EXPECT_EQ(next.AlarmQueue.rows().back().AlarmMessage, QStringLiteral("Level \"high\"\\ %1").arg(alarms - 1));
}

// A journal an abrupt end left with more waiting rows than the queue holds
// (a long outage, marked rows before them, a gap of rows the bound dropped):
// the start takes only the newest the queue has room for, in their order,
// and says at once how many it left out, rather than taking (and holding
// in memory) every row of the file first.
TEST_F(HistoryAtRunTimeTest, AJournalWithMoreRowsThanTheQueueHoldsIsTakenUpToItsBound)
{
    constexpr int Marked = 10, Gap = 5, Waiting = 130000;
    {
        QFile f(journalFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const auto row = [](int i) {
            return QJsonDocument(QJsonObject{{"t", 0}, {"r", QJsonArray{1, "2026-12-13 12:00:00.000", QString::number(i), 0}}})
                       .toJson(QJsonDocument::Compact)
                   + '\n';
        };
        QByteArray text = "{\"journal\":\"earlier run\"}\n";
        for (int i = 0; i < Marked; ++i) text += row(-1);
        text += "{\"left\":[" + QByteArray::number(Marked) + ",0,0]}\n{\"gap\":" + QByteArray::number(Gap) + ",\"t\":0}\n";
        for (int i = 0; i < Waiting; ++i) text += row(i);
        ASSERT_EQ(f.write(text), text.size());
    }
    ASSERT_NO_FATAL_FAILURE(startWithTheServerDown());
    const auto& queue = shell->main->registry.LogQueue;
    const int dropped = Waiting - int(queue.bound());
    ASSERT_EQ(queue.size(), queue.bound());
    EXPECT_EQ(queue.rows().front().DataValue, QString::number(dropped));
    EXPECT_EQ(queue.rows().back().DataValue, QString::number(Waiting - 1));
    EXPECT_TRUE(runUntil([&] { return logText().contains(QStringLiteral("History queue full: %1 oldest rows dropped (taglog)").arg(dropped)); }))
        << logText().toStdString();
    EXPECT_TRUE(logText().contains(QStringLiteral("History rows of an abrupt end taken from %1: %2").arg(journalFile()).arg(queue.bound())))
        << logText().toStdString();
}

// Rows a quit kept, then a journal of a later abrupt end with nearly as
// many rows as the queue holds: the journal's newer rows push the oldest
// kept ones out, and the log says so at the start, in one line with any the
// journal had no room for, not once an outage that may last until the
// program ends is over.
TEST_F(HistoryAtRunTimeTest, KeptRowsTheJournalsNewerRowsPushOutAreToldAtTheStart)
{
    constexpr int Kept = 40, PushedOut = 25;
    const int waiting = int(BoundedRowQueue<TagLogRow>().bound()) - (Kept - PushedOut);
    const auto fields = [](const QString& value) { return QJsonArray{1, "2026-12-13 12:00:00.000", value, 0}; };
    {
        QJsonArray kept;
        for (int i = 0; i < Kept; ++i) kept.append(fields(QStringLiteral("kept %1").arg(i)));
        QFile f(spoolFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{"taglog", kept}}).toJson(QJsonDocument::Compact));
    }
    {
        QByteArray text = "{\"journal\":\"a later run\"}\n";
        for (int i = 0; i < waiting; ++i)
            text += QJsonDocument(QJsonObject{{"t", 0}, {"r", fields(QString::number(i))}}).toJson(QJsonDocument::Compact) + '\n';
        QFile f(journalFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(text), text.size());
    }
    ASSERT_NO_FATAL_FAILURE(startWithTheServerDown());
    const auto& queue = shell->main->registry.LogQueue;
    ASSERT_EQ(queue.size(), queue.bound());
    EXPECT_EQ(queue.rows().front().DataValue, QStringLiteral("kept %1").arg(PushedOut));
    EXPECT_EQ(queue.rows().back().DataValue, QString::number(waiting - 1));
    const QString line = QStringLiteral("History queue full: %1 oldest rows dropped (taglog)").arg(PushedOut);
    EXPECT_TRUE(runUntil([&] { return logText().contains(line); })) << logText().toStdString();
    EXPECT_EQ(logText().count("History queue full:"), 1) << logText().toStdString();
}

// The disk of the program folder fills up while value rows wait for a server
// that is down (a file size limit stands in for it: past it every write
// fails, as on a full disk, with the first one cut short): the log says so
// once, the program goes on, and once there is room again the journal holds
// every waiting row, in its order, and no line that cannot be read.
TEST_F(HistoryAtRunTimeTest, AJournalOnAFullDiskIsToldOnceAndHoldsEveryWaitingRowWhenThereIsRoomAgain)
{
    ASSERT_NO_FATAL_FAILURE(startWithTheServerDown());
    VariableRegistry& r = shell->main->registry;
    const auto queueValues = [&r](int n) {
        for (int i = 0; i < n; ++i) r.LogQueue.append({1, QStringLiteral("2026-12-13 12:00:00"), QString::number(r.LogQueue.size()), 0});
    };
    const QString full = QStringLiteral("History rows cannot be kept against an abrupt end");
    ASSERT_TRUE(runUntil([&] { return QFileInfo(journalFile()).size() > 0; }));
    // room for what the program writes besides (its log lines), not for the rows
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto restored = qScopeGuard([&] {
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, SIG_DFL);
    });
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = before;
    limited.rlim_cur = rlim_t(std::max(QFileInfo(journalFile()).size(), QFileInfo(dir.filePath("LOG/quantrove.log")).size()) + 64 * 1024);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    queueValues(3000);
    EXPECT_TRUE(runUntil([&] { return logText().contains(full); })) << logText().toStdString();
    // more rows, and time for more tries, while it stays full
    queueValues(100);
    runUntil([] { return false; }, 3000);
    queueValues(100);
    runUntil([] { return false; }, 3000);
    EXPECT_EQ(logText().count(full), 1) << logText().toStdString();
    ::setrlimit(RLIMIT_FSIZE, &before);
    queueValues(100);
    // the values the queue holds, in its order, are the rows of the journal
    const auto journalValues = [this] {
        QStringList values;
        QFile f(journalFile());
        if (!f.open(QIODevice::ReadOnly)) return QStringList{QStringLiteral("(no journal)")};
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.isEmpty()) continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.isEmpty()) values << QStringLiteral("(not a line)");
            else if (o.value("t").toInt(-1) == 0 && o.contains("r")) values << o.value("r").toArray().at(2).toString();
        }
        return values;
    };
    QStringList queued;
    for (const TagLogRow& row : r.LogQueue.rows()) queued << row.DataValue;
    EXPECT_TRUE(runUntil([&] { return journalValues() == queued; })) << journalValues().size() << " rows in the journal, " << queued.size()
                                                                     << " queued";
    EXPECT_EQ(logText().count(full), 1);
}

// The history server takes the connection and never answers: while the
// batch hangs there, the waiting row is in the journal all the same, and a
// kill then loses nothing.
TEST_F(HistoryAtRunTimeTest, ARowWaitingBehindABatchThatHangsOutlivesAKill)
{
    raiseAnAlarmAtStart();
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    sql(QStringLiteral("UPDATE configurasi SET MySQLPort = %1, SendTimeOut = 5;").arg(silent.serverPort()));
    std::vector<std::unique_ptr<QTcpSocket>> held;
    const auto hangs = [&] {
        while (silent.waitForNewConnection(0))
            while (QTcpSocket* c = silent.nextPendingConnection()) held.emplace_back(c);
        // a connection the program has not given up on
        return std::any_of(held.begin(), held.end(), [](const auto& c) {
            c->waitForReadyRead(0);
            return c->state() == QAbstractSocket::ConnectedState;
        });
    };
    ASSERT_NO_FATAL_FAILURE(runProgramAndKill([&] { return hangs() && journalAlarmRows() == 1 && hangs(); }));
    held.clear();
    sql(QStringLiteral("UPDATE configurasi SET MySQLPort = %1, SendTimeOut = 2;").arg(peer.port()));
    ASSERT_NO_FATAL_FAILURE(startAgainAndWrite());
    EXPECT_EQ(count("SELECT COUNT(*) FROM alarmlog WHERE AlarmMessage = 'high'"), 1) << logText().toStdString();
}

// The history server answers, but slowly (every answer 1 to 3.5 s late, or
// 4.6 s, just under the read time-out: a loaded server, a long or congested
// link), and the program quits while a batch of alarm and event rows is on
// its way and the start-up still writes the tagitem rows of many logged
// variables. Each history worker's connection costs several answers, so
// waiting for each worker's round trip in turn would take far longer than
// the end's own time. The quit is over within its bound, whatever the
// server's speed: the batch goes no further and its rows are kept marked as
// may have arrived. The next start writes every row once.
TEST_F(HistoryAtRunTimeTest, AQuitWhileASlowServerTakesABatchIsBoundedAndWritesEveryRowOnce)
{
    HoldingRelay relay(peer.port());
    QString logged;
    for (int id = 2; id <= 100; ++id)
        logged += QStringLiteral("INSERT INTO TagVariable (ID, Notes, ItemName, DataType, DataDisplay, Scaling, DefaultData, DataLogger, "
                                 "RefreshInterval) VALUES (%1, 'Level %1', 'Tank %1', 'Program Variables', 'Float', '', '5', 1, '1000');")
                      .arg(id);
    // a connection time-out longer than the server's slowest answer
    sql(QStringLiteral("UPDATE configurasi SET MySQLPort = %1, SendTimeOut = 30;").arg(relay.port()) + logged);
    constexpr int Rows = 1000;
    const struct {
        int minMs, maxMs;
    } lateness[] = {{1000, 3500}, {4600, 4600}};
    int round = 0;
    for (const auto& late : lateness) {
        SCOPED_TRACE(late.maxMs);
        ++round;
        relay.delayAnswers(late.minMs, late.maxMs);
        endedWith = -1;
        start();
        ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
        const int before = count("SELECT COUNT(*) FROM alarmlog");
        VariableRegistry& r = shell->main->registry;
        for (int i = 0; i < Rows; ++i) {
            const QString at = QStringLiteral("2026-12-13 1%1:%2:%3.%4")
                                   .arg(round)
                                   .arg(i / 600, 2, 10, QChar('0'))
                                   .arg(i / 10 % 60, 2, 10, QChar('0'))
                                   .arg(i % 10 * 100, 3, 10, QChar('0'));
            r.AlarmQueue.append({1, at, "91", "20", "80", QStringLiteral("Level high %1 %2").arg(round).arg(i), 2, 4, 0});
            r.EventQueue.append({QStringLiteral("Fill %1 %2").arg(round).arg(i), at, 1, "91", 0});
        }
        // the batch is on its way: its first statement has run at the server
        ASSERT_TRUE(runUntil([&] { return count("SELECT COUNT(*) FROM alarmlog") > before; }, 180000));
        // the main thread's hold: its waits on the workers and the server
        // count whole, what a loaded machine's run queue adds does not
        const double quitMs = heldMs([this] { quit(); });
        EXPECT_LT(quitMs, HistoryWriter::EndMs + 3000) << "the end's own time, then every history worker's end at once";
        std::printf("quit with a history server %d-%d ms late: %.0f ms\n", late.minMs, late.maxMs, quitMs);
        EXPECT_TRUE(QFile::exists(spoolFile()));

        relay.delayAnswers(0, 0);
        ASSERT_NO_FATAL_FAILURE(startAgainAndWrite());
        EXPECT_EQ(count("SELECT COUNT(*) FROM alarmlog"), round * Rows);
        EXPECT_EQ(count("SELECT COUNT(DISTINCT AlarmMessage) FROM alarmlog"), round * Rows);
        EXPECT_EQ(count("SELECT COUNT(*) FROM tagevent"), round * Rows);
        EXPECT_EQ(count("SELECT COUNT(DISTINCT EventName) FROM tagevent"), round * Rows);
        EXPECT_FALSE(logText().contains("refused")) << logText().toStdString();
        quit();
    }
}

} // namespace
} // namespace qr::test
