// The program starts while another program (an sqlite3 shell in its own
// process) holds the configuration file: from before the start, or taken
// while the start builds the dashboard. The start never ends the program and
// never stops for good: it waits with the box, the window stays usable, and
// once the file is free it goes on to a running dashboard.
#include "ShellFixture.h"
#include "MainThreadHold.h"
#include "peers/HeldFile.h"
#include "peers/HttpPeer.h"
#include "platform/ConfigWriteQueue.h"
#include "peers/Ports.h"
#include "shell/ActionWiring.h"
#include "shell/AlarmWiring.h"
#include "shell/MainTick.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <fstream>
#include <functional>
#include <optional>
#include <atomic>
#include <thread>
#include <vector>
#include <linux/capability.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace qr::test {
namespace {

const QString LastErrorNotice = QStringLiteral("Hello, Please Edit Your Panel Configuration.\r\nBecause Last Used Found an Error : "
                                               "\r\n\r\nEMyError : Can Not Connect to MySQL Database Server");

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The main thread's longest stretch asleep within one turn of its event loop:
// the wall time between two turns less the time it ran or waited to run. A
// statement that waits out another program's lock sleeps; a machine under
// load makes the thread wait to run, which does not count.
class MainThreadSleep {
public:
    MainThreadSleep()
    {
        m_last = sample();
        m_turn.setInterval(10);
        QObject::connect(&m_turn, &QTimer::timeout, [this] {
            const Sample now = sample();
            m_longestMs = std::max(m_longestMs, (now.wallNs - m_last.wallNs - (now.runNs - m_last.runNs) - (now.waitNs - m_last.waitNs)) / 1e6);
            m_last = now;
        });
        m_turn.start();
    }
    double longestMs() const { return m_longestMs; }

private:
    struct Sample {
        long long wallNs = 0, runNs = 0, waitNs = 0;
    };
    static Sample sample()
    {
        Sample s;
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        s.wallNs = t.tv_sec * 1000000000LL + t.tv_nsec;
        std::ifstream stat("/proc/thread-self/schedstat");
        stat >> s.runNs >> s.waitNs;
        return s;
    }
    QTimer m_turn;
    Sample m_last;
    double m_longestMs = 0;
};

// Root passes over a folder's mode, the program's own user does not. For as
// long as this lives, the thread it is made on (the program's, here) meets
// the modes of folders and files as that user does: without the
// capabilities that override them. Capabilities are a thread's own; a thread
// it starts meanwhile keeps them lowered.
class AsTheProgramsUser {
public:
    AsTheProgramsUser()
    {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0) return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) lowered[cap / 32].effective &= ~(1u << (cap % 32));
        m_lowered = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~AsTheProgramsUser()
    {
        if (m_lowered) ::syscall(SYS_capset, &m_header, m_saved);
    }
    AsTheProgramsUser(const AsTheProgramsUser&) = delete;
    AsTheProgramsUser& operator=(const AsTheProgramsUser&) = delete;
    bool lowered() const { return m_lowered; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_lowered = false;
};

// True as soon as condition held once within ms: a state of a moment (a
// write under way) may be gone by a second look.
bool waitUntilTrue(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (condition()) return true;
        if (t.elapsed() >= ms) return false;
        settle(50);
    }
}

// Another program's readers of a moment on the file, each on its own
// connection in a loop: a read lock kept holdUs, then free for freeUs.
class ReadersOfAMoment {
public:
    ReadersOfAMoment(const QString& path, int count, int holdUs, int freeUs)
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this, path, holdUs, freeUs, name = QStringLiteral("moment reader %1").arg(i)] {
                {
                    QSqlDatabase db;
                    while (!db.isOpen() && !m_stop) {
                        try {
                            db = ConfigDatabase::open(name, path, 0);
                        } catch (const AppException&) {
                            // the program's own write of the moment: the reader comes again
                            QThread::msleep(1);
                        }
                    }
                    QSqlQuery q(db);
                    while (!m_stop) {
                        if (q.exec(QStringLiteral("BEGIN")) && q.exec(QStringLiteral("SELECT count(*) FROM TagInit")) && q.next()) {
                            q.finish();
                            QThread::usleep(holdUs);
                        }
                        q.exec(QStringLiteral("COMMIT"));
                        if (freeUs > 0) QThread::usleep(freeUs);
                    }
                }
                ConfigDatabase::close(name);
            });
    }
    ~ReadersOfAMoment()
    {
        m_stop = true;
        for (auto& t : m_threads) t.join();
    }
    ReadersOfAMoment(const ReadersOfAMoment&) = delete;
    ReadersOfAMoment& operator=(const ReadersOfAMoment&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

class HeldStart : public ShellFixture {
public:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // a logged variable and a history server that is down: the start
        // writes its record; an event on the start panel: the start writes
        // its indexes
        sql(QStringLiteral("INSERT INTO configurasi (MySQLHost, MySQLPort, MySQLUserName, MySQLDatabaseName, SendTimeOut)"
                           " VALUES ('127.0.0.1', %1, 'root', 'DataLog', 2);"
                           "INSERT INTO TagInit (ShowDateTime, LockPanel, EditModbus, EnableEvent, ShowNewsTicker, ShowMenu,"
                           " LastKnownError, EnableMQTTBroker, MQTTBrokerPort) VALUES (1, 0, 0, 1, 0, 1, 0, 0, 1883);"
                           "INSERT INTO TagPanel (PanelID, PanelName, MenuLine1, MenuLine2, LandingPanel) VALUES (1, 'Home', 'Home', '', 1);"
                           "INSERT INTO TagVariable (ID, Notes, ItemName, DataType, DataDisplay, DefaultData, DataLogger)"
                           " VALUES (1, 'Level', 'Tank level', 'Program Variables', 'Float', '95', 1);"
                           "INSERT INTO TagItem (PanelID, ID, TagName, Notes, DataDisplay, PosX, PosY)"
                           " VALUES (1, 5, 'ItemTagData5', 'Level', 'Float', 20, 20);"
                           "INSERT INTO TagEvent (PanelID, EventID, EventName, RunOnce, EventAction) VALUES (1, 1, 'Look', 1, 1);")
                .arg(freeTcpPort()));
        makeTickingShell();
    }
    void TearDown() override
    {
        startup.reset();
        other.reset();
        ShellFixture::TearDown();
    }

    // The program made and its events' timer given its handler, as the real start wires it.
    void makeTickingShell()
    {
        makeShell();
        shell->main->TimeEvent->setHandler([this] { TimeEventTimer(*shell); });
    }
    // The program made anew on the same folder, as after a quit or a kill:
    // nothing of the last one's connection to the file is left.
    void makeShellAnew()
    {
        ConfigDatabase::close(DashboardConnection);
        makeTickingShell();
    }
    void startAnew()
    {
        makeShellAnew();
        startup = std::make_unique<Startup>(*shell);
        startup->run();
    }

    MainWindow& w() { return *shell->main; }
    // Boxes about the held file (the start's, or any other that says so).
    int heldBoxes() const
    {
        int n = 0;
        for (const auto& b : dialogs->shown) n += b.text.startsWith(ConfigDatabase::heldText()) ? 1 : 0;
        return n;
    }
    int goesOnLines() const { return int(logText().count("The configuration file is free again, the start goes on at step")); }
    QString config() { return dir.filePath("Quantrove.mdb"); }
    int allSteps() { return int(startup->steps().size()); }
    bool running() { return startup->stepsDone() == allSteps() && w().state.PanelReady && w().TimeEvent->enabled(); }
    bool waitRunning(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!running() && t.elapsed() < ms) settle(50);
        return running();
    }

    // An event of the start panel whose mail action queues an outbox row every pass.
    void addEveryPassEvent()
    {
        sql("INSERT INTO TagEvent (PanelID, EventID, EventName, RunOnce) VALUES (1, 2, 'Every pass', 0);"
            "INSERT INTO TagCondition (EventID, ID, ConditionSymbol, DataValue, ConditionParameter)"
            " VALUES (2, 5, '>', '1', 'Level > 1');"
            "INSERT INTO TagActionMail (EventID, EmailSubject, EmailPriority, EmailBody) VALUES (2, 'REST', 'High', 'x');");
    }
    // A trigger of the file's own: once SlowOnce holds a row, the next
    // `change` of `table` keeps its writer's transaction going for a good
    // while with the lock that keeps readers out (it writes past the cache,
    // then counts), as a loaded machine can stretch a write of the program's own.
    void addSlowWriteTrigger(const QString& change, const QString& table)
    {
        sql(QStringLiteral("CREATE TABLE SlowOnce (n INTEGER);"
                           "CREATE TABLE Seq (n INTEGER);"
                           "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 2000) INSERT INTO Seq SELECT n FROM s;"
                           "CREATE TABLE Pad (b BLOB);"
                           "CREATE TRIGGER SlowWrite AFTER %1 ON %2 WHEN EXISTS (SELECT 1 FROM SlowOnce) BEGIN"
                           " DELETE FROM SlowOnce;"
                           " INSERT INTO Pad SELECT randomblob(4000) FROM Seq;"
                           " SELECT count(*) FROM Seq a, Seq b, (SELECT n FROM Seq LIMIT 40) c;"
                           " END;")
                .arg(change, table));
    }
    // The program started, then another program writing the file until the events' rows wait for it.
    void startUntilEventRowsWait()
    {
        startup = std::make_unique<Startup>(*shell);
        startup->run();
        ASSERT_TRUE(waitRunning(5000));
        other.emplace(config(), Hold::Write);
        ASSERT_TRUE(other->held());
        ASSERT_TRUE(waitUntilTrue([this] { return logText().contains("Event writes not stored, tried again"); }, 30000))
            << logText().toStdString();
    }

    // The program started, its history failure's record in the file and
    // told; another program takes the file as the notice is shown, and the
    // operator quits: the quit's clear is left beside the file, not in it.
    void quitWhileTheRecordIsHeld()
    {
        // the other program takes the file on the tick that shows the notice,
        // once the history failure's record is in the file
        shell->main->TimeEvent->setHandler([this] {
            if (!other && running() && !w().PendingErrorNotice.isNull()
                && value(QStringLiteral("SELECT LastKnownError FROM TagInit")).toInt() == 1) {
                other.emplace(config(), Hold::Write);
                EXPECT_TRUE(other->held());
            }
            TimeEventTimer(*shell);
        });
        startup = std::make_unique<Startup>(*shell);
        startup->run();
        ASSERT_TRUE(waitRunning(60000)) << logText().toStdString();
        ASSERT_TRUE(waitUntilTrue([&] { return dialogs->showed(LastErrorNotice); }, 30000)) << logText().toStdString();
        ASSERT_TRUE(other.has_value()) << "the notice came before the record was in the file";
        dialogs->answers = {Answer::Ok};
        w().quitCommand();
        ASSERT_TRUE(logText().endsWith(QStringLiteral("; Quit TALVO Quantrove\n"))) << logText().toStdString();
        startup.reset();
        shell.reset();
        other.reset();
        {
            QSqlQuery q(ConfigDatabase::open(QStringLiteral("fixture"), config()));
            ASSERT_TRUE(q.exec(QStringLiteral("SELECT LastKnownError FROM TagInit")) && q.next());
            ASSERT_EQ(q.value(0).toInt(), 1) << "the quit's clear reached the file";
        }
        ConfigDatabase::close(QStringLiteral("fixture"));
        ASSERT_TRUE(QFileInfo::exists(config() + QStringLiteral(".cleared")));
    }

    std::optional<HeldFile> other;
    std::unique_ptr<Startup> startup;
};

enum class From { BeforeTheStart, TheDashboardBuild };

struct HeldCase {
    const char* name;
    Hold hold;
    From from;
};

void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

class HeldStartCases : public HeldStart, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(HeldStartCases, WaitsWithTheBoxAndGoesOnOnceTheFileIsFree)
{
    const HeldCase& c = GetParam();
    if (c.from == From::BeforeTheStart) {
        other.emplace(config(), c.hold);
        ASSERT_TRUE(other->held());
    } else {
        // the other program takes the file as the dashboard is built
        auto build = shell->services.RebuildDashboard;
        shell->services.RebuildDashboard = [this, build, c] {
            if (!other) {
                other.emplace(config(), c.hold);
                ASSERT_TRUE(other->held());
            }
            build();
        };
    }
    startup = std::make_unique<Startup>(*shell);
    startup->run();
    settle(100); // the box comes once the window may show

    EXPECT_EQ(endedWith, -1) << "the program was ended: " << shell->lastErrorText.toStdString();
    EXPECT_TRUE(startup->waiting()) << "done " << startup->stepsDone();
    EXPECT_TRUE(dialogs->showed(ConfigDatabase::heldText() + QStringLiteral(" The start goes on as soon as it is free.")));
    // usable meanwhile: uncovered, full screen, the tick serving the menu
    EXPECT_FALSE(w().ImgShoot->isVisibleTo(&w()));
    EXPECT_EQ(w().state.PanelBusy, 0);
    EXPECT_TRUE(w().TimeEvent->enabled());
    if (QScreen* screen = QGuiApplication::primaryScreen()) EXPECT_EQ(w().geometry(), screen->geometry());
    const bool compacted = c.from != From::BeforeTheStart;
    EXPECT_EQ(logText().count("is not compacted at this start"), compacted ? 0 : 1) << logText().toStdString();

    settle(2500);
    EXPECT_TRUE(startup->waiting()) << "went on while the file was still held";
    EXPECT_FALSE(dialogs->showed(LastErrorNotice)) << "the notice of the last run's error came before the start was done";
    // one box, and no look took the held file for a free one
    EXPECT_EQ(heldBoxes(), 1) << logText().toStdString();
    EXPECT_EQ(goesOnLines(), 0) << logText().toStdString();
    other->release();
    EXPECT_TRUE(waitRunning(10000)) << "done " << startup->stepsDone() << " ready " << w().state.PanelReady << " tick "
                                    << w().TimeEvent->enabled() << "\n" << logText().toStdString();
    EXPECT_FALSE(startup->waiting());
    EXPECT_TRUE(shell->main->DASHBOARD().isOpen());
    EXPECT_NE(w().components.findAs<QWidget>(QStringLiteral("ItemTagData5")), nullptr) << "the dashboard is built";
    EXPECT_TRUE(logText().contains("Start TALVO Quantrove"));
    EXPECT_FALSE(logText().contains("Quit TALVO Quantrove"));
    EXPECT_EQ(logText().count("is not compacted at this start"), compacted ? 0 : 1) << "logged once";
    EXPECT_EQ(heldBoxes(), 1);
    EXPECT_EQ(goesOnLines(), 1) << logText().toStdString();
    EXPECT_EQ(endedWith, -1);
    // the record of the history outage is shown once the start is done
    settle(300);
    EXPECT_TRUE(dialogs->showed(LastErrorNotice));
}

INSTANTIATE_TEST_SUITE_P(
    Locks, HeldStartCases,
    ::testing::Values(HeldCase{"exclusive lock before the start", Hold::Exclusive, From::BeforeTheStart},
                      HeldCase{"write lock before the start", Hold::Write, From::BeforeTheStart},
                      HeldCase{"read lock before the start", Hold::Read, From::BeforeTheStart},
                      HeldCase{"exclusive lock from the dashboard build", Hold::Exclusive, From::TheDashboardBuild},
                      HeldCase{"write lock from the dashboard build", Hold::Write, From::TheDashboardBuild},
                      HeldCase{"read lock from the dashboard build", Hold::Read, From::TheDashboardBuild}),
    [](const ::testing::TestParamInfo<HeldCase>& info) {
        QString name = QString::fromLatin1(info.param.name);
        name.remove(QRegularExpression(QStringLiteral("[^A-Za-z]")));
        return name.toStdString();
    });

// A step of the start that fails for a cause of its own while another
// program only reads the file is a failed start, told as one: no box of a
// held file, no wait that would run the step again once the reader goes.
TEST_F(HeldStart, AStepsOwnFailureWhileAnotherProgramReadsIsNoWaitForTheFile)
{
    shell->services.RebuildDashboard = [this] {
        other.emplace(config(), Hold::Read);
        throw AppException(QStringLiteral("EDatabaseError"), QStringLiteral("no such column: TagItem.PosZ"));
    };
    startup = std::make_unique<Startup>(*shell);
    startup->run();
    settle(100);
    ASSERT_TRUE(other && other->held());
    EXPECT_FALSE(startup->waiting());
    EXPECT_EQ(heldBoxes(), 0) << logText().toStdString();
    EXPECT_TRUE(logText().contains("no such column: TagItem.PosZ")) << logText().toStdString();
    EXPECT_FALSE(logText().contains("The start waits at step")) << logText().toStdString();
}

// A history server that accepts and never greets while another program
// holds the file: the start waits for the file before its step TagInit, the
// probe's failure comes while it waits and is recorded once the file is let
// go. That record is this start's own, a notice shown once the start is done:
// the start never takes it for a crash of the last run, so acquisition, REST
// polling and the events run. The file stays held a while after the failure:
// its record waits for the file, not the window.
TEST_F(HeldStart, AHistoryFailureThatComesWhileTheStartWaitsIsNoCrash)
{
    const quint16 port = freeTcpPort();
    sql(QStringLiteral("UPDATE configurasi SET MySQLPort = %1; DELETE FROM TagAlarm;").arg(port));
    QProcess peer;
    peer.start(QStringLiteral("python3"), {QStringLiteral(QR_SOURCE_DIR "/tests/shell/silent_history_holds_file.py"), config(),
                                           QString::number(port), QStringLiteral("4")});
    ASSERT_TRUE(peer.waitForStarted());
    const auto endPeer = qScopeGuard([&peer] {
        peer.closeWriteChannel();
        if (!peer.waitForFinished(5000)) peer.kill();
        peer.waitForFinished();
    });
    QByteArray said;
    const auto peerSaid = [&](const char* what, int ms) {
        QElapsedTimer t;
        t.start();
        while (!said.contains(what) && t.elapsed() < ms && peer.state() == QProcess::Running) {
            settle(50);
            said += peer.readAllStandardOutput();
        }
        return said.contains(what);
    };
    // the peer is a Python program: its start alone can take seconds on a loaded machine
    ASSERT_TRUE(peerSaid("held", 60000)) << peer.readAllStandardError().toStdString();
    bool played = false, polled = false;
    const auto play = shell->services.PlayTimer;
    shell->services.PlayTimer = [&played, play] {
        played = true;
        play();
    };
    const auto poll = shell->services.EnableRestPollTimers;
    shell->services.EnableRestPollTimers = [&polled, poll] {
        polled = true;
        poll();
    };

    startup = std::make_unique<Startup>(*shell);
    startup->run();
    ASSERT_TRUE(startup->waiting());
    int tagInit = 0;
    while (startup->steps()[size_t(tagInit)].name != QLatin1String("TagInit")) ++tagInit;
    ASSERT_LT(startup->stepsDone(), tagInit) << "the start must wait before it reads TagInit";
    std::optional<MainThreadSleep> sleep(std::in_place);
    ASSERT_TRUE(peerSaid("released", 60000)) << "the probe never gave up";
    std::printf("late history failure on a held file: the main thread slept at most %.0f ms in one turn\n", sleep->longestMs());
    EXPECT_LT(sleep->longestMs(), 1000) << "the record of the late failure waited for the file on the main thread";
    sleep.reset();
    ASSERT_TRUE(waitRunning(30000)) << logText().toStdString();

    EXPECT_TRUE(played) << "acquisition did not start: the late failure was taken for a crash";
    EXPECT_TRUE(polled) << "REST polling did not start";
    EXPECT_TRUE(shell->data->VrEvent->enabled()) << "the events did not start";
    EXPECT_FALSE(w().state.HistoryServerReady);
    settle(300);
    EXPECT_TRUE(dialogs->showed(LastErrorNotice)) << "the history failure is told once the start is done";
    EXPECT_EQ(endedWith, -1);
    // told, the record is cleared: a record written late would leave the next start a crash to find
    settle(2500);
    EXPECT_EQ(value(QStringLiteral("SELECT LastKnownError FROM TagInit")).toInt(), 0);
}

// Another program reading the file now and then for a moment (a viewer, a
// report, a backup) may meet the clear of the notice just shown. The clear is
// tried again once the file is free, also when the reader let go before the
// program looked: a clear dropped leaves the next start a crash to find, and
// it would run in safe mode.
TEST_F(HeldStart, ReadsOfAMomentNeverCostTheClearOfTheShownNotice)
{
    startup = std::make_unique<Startup>(*shell);
    startup->run();
    ASSERT_TRUE(waitRunning(60000)) << logText().toStdString();
    // a read lock of about half a millisecond, then as long free
    const ReadersOfAMoment readers(config(), 1, 500, 500);
    for (int round = 1; round <= 16; ++round) {
        sql(QStringLiteral("UPDATE TagInit SET LastKnownError = 1, ErrorMessage = 'EMyError : Can Not Connect to MySQL Database Server';"));
        w().PendingErrorNotice = QStringLiteral("EMyError : Can Not Connect to MySQL Database Server");
        ASSERT_TRUE(waitUntilTrue([&] { return w().PendingErrorNotice.isNull(); }, 30000)) << "round " << round;
        ASSERT_TRUE(waitUntilTrue([&] { return value(QStringLiteral("SELECT LastKnownError FROM TagInit")).toInt() == 0; }, 30000))
            << "round " << round << ": the shown notice's record was left for the next start";
    }
    EXPECT_EQ(endedWith, -1);
}

// Readers of a moment that follow one another keep the file read all the
// time, though none for long. A clear of the shown notice that met a longer
// read gets through among them: a look at the file would take it for held
// for as long as they read, and a kill meanwhile would send the next start
// into safe mode.
TEST_F(HeldStart, TheClearOfTheShownNoticeGetsThroughReadersThatFollowOneAnother)
{
    startup = std::make_unique<Startup>(*shell);
    startup->run();
    ASSERT_TRUE(waitRunning(60000)) << logText().toStdString();
    sql(QStringLiteral("UPDATE TagInit SET LastKnownError = 1, ErrorMessage = 'EMyError : Can Not Connect to MySQL Database Server';"));
    std::optional<HeldFile> other(std::in_place, config(), Hold::Read);
    ASSERT_TRUE(other->held());
    w().PendingErrorNotice = QStringLiteral("EMyError : Can Not Connect to MySQL Database Server");
    ASSERT_TRUE(waitUntilTrue([&] { return w().PendingErrorNotice.isNull(); }, 30000));
    ASSERT_EQ(value(QStringLiteral("SELECT LastKnownError FROM TagInit")).toInt(), 1) << "the clear did not meet the read";
    // two readers of 15 ms each, one taking the file as the other lets go
    const ReadersOfAMoment readers(config(), 2, 15000, 0);
    other->release();
    EXPECT_TRUE(waitUntilTrue([&] { return value(QStringLiteral("SELECT LastKnownError FROM TagInit")).toInt() == 0; }, 30000))
        << "the shown notice's record was left for the next start";
    EXPECT_EQ(endedWith, -1);
}

// The notice of the last start's history failure is shown while another
// program holds the file, and the operator quits before the file is free:
// the quit's clear is not stored in the file within its bound, yet the run
// ended by a quit, not a crash. The next start, with the file free, does not
// run in safe mode: acquisition and the events run.
TEST_F(HeldStart, AClearTheQuitCouldNotStoreStillCountsAtTheNextStart)
{
    ASSERT_NO_FATAL_FAILURE(quitWhileTheRecordIsHeld());
    dialogs->shown.clear();
    startAnew();
    ASSERT_TRUE(waitRunning(60000)) << logText().toStdString();
    EXPECT_TRUE(shell->data->VrEvent->enabled()) << "the next start ran in safe mode";
    // this start's own history failure is told again, and cleared once told
    ASSERT_TRUE(waitUntilTrue([&] { return dialogs->showed(LastErrorNotice); }, 30000));
    EXPECT_TRUE(waitUntilTrue([&] { return value(QStringLiteral("SELECT LastKnownError FROM TagInit")).toInt() == 0; }, 30000));
    EXPECT_EQ(endedWith, -1);
}

// The last run failed (its record is in the file), and beside the file lies
// something under the name of the quit's clear that this program did not
// leave for this file. The start does not take it for a quit: it runs in
// safe mode, says once why the thing is not taken, and moves it out of the
// way, so the next quit's clear can be kept there again.
TEST_F(HeldStart, AClearThisProgramDidNotLeaveForTheFileLetsNoFailureGo)
{
    sql(QStringLiteral("UPDATE TagInit SET LastKnownError = 1, ErrorMessage = 'EPlanted : the last run failed';"));
    const QString marker = config() + QStringLiteral(".cleared");
    const QString other = dir.filePath(QStringLiteral("Other.mdb"));
    QFile::copy(config(), other);
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(other).constData(), &st), 0);
    const QByteArray otherFile = QByteArray::number(qulonglong(st.st_dev)) + ' ' + QByteArray::number(qulonglong(st.st_ino)) + '\n';
    auto write = [](const QString& path, const QByteArray& data, QFile::Permissions mode) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(data);
        f.close();
        f.setPermissions(mode);
    };
    const QFile::Permissions own = QFile::ReadOwner | QFile::WriteOwner;
    const std::vector<std::pair<const char*, std::function<void()>>> planted = {
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(marker)); }},
        {"junk", [&] { write(marker, QByteArrayLiteral("1\n"), own); }},
        {"the clear of another file", [&] { write(marker, otherFile, own); }},
        {"a link to a clear of another file", [&] {
             write(other + QStringLiteral(".cleared"), otherFile, own);
             ASSERT_TRUE(QFile::link(other + QStringLiteral(".cleared"), marker));
         }},
        {"a file others may write", [&] { write(marker, otherFile, own | QFile::WriteOther | QFile::ReadOther); }},
    };
    for (const auto& [name, plant] : planted) {
        SCOPED_TRACE(name);
        ConfigDatabase::close(DashboardConnection);
        for (const QString& f : QDir(dir.path()).entryList({QStringLiteral("Quantrove.mdb*")}, QDir::AllEntries | QDir::System | QDir::Hidden)) {
            const QString path = dir.filePath(f);
            if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink()) QDir(path).removeRecursively();
            else QFile::remove(path);
        }
        ASSERT_TRUE(QFile::copy(other, config()));
        plant();
        const qsizetype linesBefore = logText().count(QStringLiteral("The quit's clear "));
        dialogs->shown.clear();
        startAnew();
        ASSERT_TRUE(waitRunning(60000)) << logText().toStdString();
        EXPECT_FALSE(shell->data->VrEvent->enabled()) << "the failure of the last run was let go";
        EXPECT_EQ(logText().count(QStringLiteral("The quit's clear ")) - linesBefore, 1) << logText().toStdString();
        EXPECT_FALSE(QFileInfo(marker).exists() || QFileInfo(marker).isSymLink()) << "left under its name";
        startup.reset();
        shell.reset();
    }
}

struct ReadOnlyCase {
    const char* name;
    bool clearReadOnly; // the small file beside the configuration file made read-only too
    bool readByAnother; // another program reads the configuration file at every start
    bool writableAgain; // the folder made writable again after the failure
};

void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }

class ClearInAReadOnlyFolder : public HeldStart, public ::testing::WithParamInterface<ReadOnlyCase> {};

// The last quit left its clear beside the file, and then the program folder
// is made read-only (the files in it stay as they were): the program can
// neither remove the clear nor store anything in the file. The run started
// there fails, and the start after that failure runs in safe mode: the
// clear of the quit before that run lets no failure of that run go. A start
// compacts the file and so fails in the read-only folder, unless another
// program reading the file keeps it from compacting: then the start goes on
// until a write of its own waits for the reader, and the run fails on a
// tick while it waits.
TEST_P(ClearInAReadOnlyFolder, LetsNoFailureOfALaterRunGo)
{
    const ReadOnlyCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(quitWhileTheRecordIsHeld());
    const QString marker = config() + QStringLiteral(".cleared");
    const QByteArray folder = QFile::encodeName(dir.path());
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    const auto writable = qScopeGuard([&folder] { ::chmod(folder.constData(), 0700); });
    if (c.clearReadOnly) ASSERT_EQ(::chmod(QFile::encodeName(marker).constData(), 0400), 0);
    if (c.readByAnother) {
        other.emplace(config(), Hold::Read);
        ASSERT_TRUE(other->held());
    }
    const AsTheProgramsUser user;
    ASSERT_TRUE(user.lowered());
    ASSERT_FALSE(QFile(dir.filePath(QStringLiteral("probe"))).open(QIODevice::WriteOnly)) << "the folder's mode does not bite";

    // the record of the last run is read before the start may wait
    const auto decided = [this] { return running() || startup->waiting(); };
    startAnew();
    if (c.readByAnother) {
        ASSERT_TRUE(waitUntilTrue(decided, 60000)) << logText().toStdString();
        shell->main->TimeEvent->setHandler([this, raised = std::make_shared<bool>(false)] {
            if (!std::exchange(*raised, true)) throw AppException(QStringLiteral("EParserError"), QStringLiteral("Formula 'x((' does not parse"));
            TimeEventTimer(*shell);
        });
    }
    ASSERT_TRUE(waitUntilTrue([&] { return endedWith == 1; }, 30000)) << logText().toStdString();
    startup.reset();
    shell.reset();
    endedWith = -1;
    if (c.writableAgain) ASSERT_EQ(::chmod(folder.constData(), 0700), 0);

    const qsizetype before = logText().size();
    startAnew();
    ASSERT_TRUE(waitUntilTrue(decided, 60000)) << logText().toStdString();
    const QString log = logText().mid(before);
    EXPECT_TRUE(w().state.SafeMode) << "the failure of the last run was let go\n" << log.toStdString();
    if (running()) EXPECT_FALSE(shell->data->VrEvent->enabled());
    EXPECT_EQ(log.count(QStringLiteral("The quit's clear ") + marker + QStringLiteral(" is not taken (")), 1) << log.toStdString();
    startup.reset();
    shell.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ClearInAReadOnlyFolder,
    ::testing::Values(ReadOnlyCase{"the folder read-only, then writable again", false, false, true},
                      ReadOnlyCase{"the folder and the clear read-only, the file read by another", true, true, false},
                      ReadOnlyCase{"the folder and the clear read-only, then writable again", true, false, true}),
    [](const ::testing::TestParamInfo<ReadOnlyCase>& info) {
        QString name = QString::fromLatin1(info.param.name);
        name.remove(QRegularExpression(QStringLiteral("[^A-Za-z]")));
        return name.toStdString();
    });

// While the start waits, "Open Menu" opens the menu and its "Quit
// Application" ends the program.
TEST_F(HeldStart, QuitWhileTheStartWaits)
{
    other.emplace(config(), Hold::Exclusive);
    ASSERT_TRUE(other->held());
    startup = std::make_unique<Startup>(*shell);
    startup->run();
    settle(100);
    ASSERT_TRUE(startup->waiting());
    w().show();
    w().Button2->click();
    settle(300);
    ASSERT_TRUE(w().QuitButton->isVisible()) << "the menu did not open";
    // the start's box has said it: the menu brings no second one, and the
    // file log no exception without its words
    EXPECT_EQ(heldBoxes(), 1);
    EXPECT_FALSE(logText().contains(QRegularExpression(QStringLiteral("Exception! [A-Za-z]+: *\n")))) << logText().toStdString();
    dialogs->answers = {Answer::Ok};
    w().QuitButton->click();
    EXPECT_TRUE(dialogs->showed("Are You Sure To Close This Application ?"));
    EXPECT_TRUE(logText().contains("; Quit TALVO Quantrove\n")) << logText().toStdString();
    EXPECT_FALSE(w().TimeEvent->enabled());
    other->release();
    settle(3000);
    EXPECT_LT(startup->stepsDone(), allSteps()) << "the start went on after the quit";
}

// Another program takes the file while the program runs, and the operator
// quits: the quit's one write to the file (the record of the last error)
// does not wait out the connection's usual busy time-out, so the quit stays
// within its bound whatever holds the file; the program still ends. Where
// the other program lets the file be read, the operator switches the panel
// first: its event rows wait to be stored at the quit, which does not wait
// for them either; they are kept, and the next start stores them.
TEST_F(HeldStart, QuitWhileAnotherProgramHoldsTheFileDoesNotWaitForIt)
{
    sql("INSERT INTO TagPanel (PanelID, PanelName, MenuLine1, MenuLine2) VALUES (2, 'Pumps', 'Pumps', '');"
        "INSERT INTO TagItem (PanelID, ID, TagName, Notes, DataDisplay, PosX, PosY) VALUES (2, 6, 'ItemTagData6', 'Level', 'Float', 20, 20);"
        "INSERT INTO TagEvent (PanelID, EventID, EventName, RunOnce) VALUES (2, 3, 'Overflow', 1);"
        "INSERT INTO TagCondition (EventID, ID, ConditionSymbol, DataValue, ConditionParameter) VALUES (3, 6, '>', '1000', 'Level > 1000');");
    const QString lastRun = QStringLiteral("Event writes of the last run to store: ");
    for (Hold hold : {Hold::Exclusive, Hold::Write, Hold::Read}) {
        SCOPED_TRACE(int(hold));
        if (!shell) makeShellAnew();
        // the record the last run's history failure left would start in safe mode, without events
        sql("UPDATE TagInit SET LastKnownError = 0;");
        const qsizetype before = logText().size();
        startup = std::make_unique<Startup>(*shell);
        startup->run();
        ASSERT_TRUE(waitRunning(5000));
        ASSERT_TRUE(sharedEventParts(w()).rowWrites->waitWritten(10000)) << "the start's rows are stored while the file is free";
        other.emplace(config(), hold);
        ASSERT_TRUE(other->held());
        const bool switched = hold != Hold::Exclusive;
        if (switched) ASSERT_TRUE(shell->services.GantiPanel(2)) << logText().toStdString();
        dialogs->answers = {Answer::Ok};
        // the quit's hold of the main thread, not its wall time: at load the
        // run queue alone stretched a quit waiting for nothing past a second
        const double quitMs = test::heldMs([this] { w().quitCommand(); });
        const QString log = logText().mid(before);
        std::printf("quit while another program holds the file%s: %.0f ms\n", switched ? ", event rows waiting" : "", quitMs);
        EXPECT_TRUE(log.endsWith(QStringLiteral("; Quit TALVO Quantrove\n"))) << log.toStdString();
        // the connection's usual wait for a lock is 2 s
        EXPECT_LT(quitMs, 1500) << "the quit waited for the other program's lock";
        if (switched)
            EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("Event writes not stored at the end \\([^)]*event index\\), kept for the next start"))))
                << log.toStdString();
        // the rows the last quit kept, stored by this start
        EXPECT_EQ(log.count(lastRun), hold == Hold::Read ? 1 : 0) << log.toStdString();
        other.reset();
        startup.reset();
        shell.reset();
    }
    // the next start, with the file free, stores what the last quit kept
    sql("UPDATE TagInit SET LastKnownError = 0;");
    const qsizetype before = logText().size();
    startAnew();
    ASSERT_TRUE(waitRunning(5000));
    ASSERT_TRUE(sharedEventParts(w()).rowWrites->waitWritten(20000)) << logText().mid(before).toStdString();
    EXPECT_TRUE(waitUntilTrue([&] { return logText().mid(before).count(lastRun) == 1; }, 10000)) << logText().toStdString();
}

// The last run kept event rows for the next start (the file was held at
// its quit); the next start stores them at once, in a long transaction,
// just as its compaction looks at the file: that is the program's own
// write, not another program holding it.
TEST_F(HeldStart, RowsTheLastRunKeptBeingStoredAreNoOtherProgramToTheCompaction)
{
    addEveryPassEvent();
    addSlowWriteTrigger(QStringLiteral("INSERT"), QStringLiteral("MailServer"));
    ASSERT_NO_FATAL_FAILURE(startUntilEventRowsWait());
    dialogs->answers = {Answer::Ok};
    w().quitCommand();
    ASSERT_TRUE(logText().contains("kept for the next start")) << logText().toStdString();
    other.reset();
    startup.reset();
    shell.reset();
    sql("UPDATE TagInit SET LastKnownError = 0; INSERT INTO SlowOnce VALUES (1);");
    const qsizetype before = logText().size();
    // the queue stores the kept rows as the program is made; a loaded
    // machine can get the start's steps going only while it does
    makeShellAnew();
    ASSERT_TRUE(waitUntilTrue([this] { return ConfigDatabase::isHeld(config()); }, 30000)) << "the kept rows are being stored";
    startup = std::make_unique<Startup>(*shell);
    startup->run();
    ASSERT_TRUE(waitRunning(120000)) << logText().mid(before).toStdString();
    ASSERT_TRUE(sharedEventParts(w()).rowWrites->waitWritten(120000));
    // the kept outbox row went in (the trigger ran)
    {
        QSqlDatabase db = ConfigDatabase::open(QStringLiteral("count"), config());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec("SELECT COUNT(*) FROM SlowOnce") && q.next() && q.value(0).toInt() == 0);
    }
    ConfigDatabase::close(QStringLiteral("count"));
    const QString log = logText().mid(before);
    EXPECT_FALSE(log.contains(QStringLiteral("not compacted at this start: ") + ConfigDatabase::heldText())) << log.toStdString();
}

// An event queues an outbox row every pass while another program holds the
// file, and the operator quits: the rows still waiting get their last try
// within the quit, and the line naming what could not be stored is in the
// file log before the quit's own last line.
TEST_F(HeldStart, RowsOfEventsWaitingAtTheQuitAreNamedInTheLog)
{
    addEveryPassEvent();
    ASSERT_NO_FATAL_FAILURE(startUntilEventRowsWait());
    dialogs->answers = {Answer::Ok};
    w().quitCommand();
    const QString log = logText();
    const qsizetype named = log.indexOf("Event writes not stored at the end (");
    EXPECT_GE(named, 0) << log.toStdString();
    EXPECT_GT(log.indexOf("; Quit TALVO Quantrove\n"), named) << log.toStdString();
    EXPECT_TRUE(log.endsWith(QStringLiteral("; Quit TALVO Quantrove\n"))) << log.toStdString();
}

// Another program takes the file right after a panel switch, before the
// event engine has read the panel's rows: the event tick never waits out the
// lock on the main thread, no pass runs on the rows of before, and once the
// file is free the rows are read and the events run.
TEST_F(HeldStart, EventsOfASwitchedPanelRunOnceTheFileIsFree)
{
    startup = std::make_unique<Startup>(*shell);
    startup->run();
    ASSERT_TRUE(waitRunning(5000));
    AlarmSide& a = *shell->alarms;
    ASSERT_TRUE(waitUntilTrue([&] { return a.events->events().size() == 1 && a.events->events()[0].EventAction; }, 10000));
    sql("INSERT INTO TagEvent (PanelID, EventID, EventName, RunOnce) VALUES (1, 2, 'Second look', 1);");
    ASSERT_TRUE(shell->services.GantiPanel(1));
    other.emplace(config(), Hold::Exclusive);
    ASSERT_TRUE(other->held());
    {
        MainThreadSleep sleep;
        settle(3000); // several event ticks
        std::printf("event ticks on a held file: the main thread slept at most %.0f ms in one turn\n", sleep.longestMs());
        EXPECT_LT(sleep.longestMs(), 1000) << "the event rows were read waiting for the other program's lock";
    }
    EXPECT_EQ(logText().count("Events wait for the configuration file"), 1) << logText().toStdString();
    EXPECT_EQ(heldBoxes(), 0);
    other->release();
    EXPECT_TRUE(waitUntilTrue([&] {
        const auto& e = a.events->events();
        return e.size() == 2 && e[0].EventAction && e[1].EventAction;
    }, 15000)) << logText().toStdString();
    EXPECT_EQ(endedWith, -1);
}

// A write of the program's own keeps the file from its readers for many
// event ticks just as the event engine reads a switched panel's rows: that lock is no other program's. No line
// says the file is held, the engine never waits for a look at the file, and
// it reads the rows at a tick after the write.
TEST_F(HeldStart, EventsReadDuringALongWriteOfTheProgramsOwnWaitForNoOtherProgram)
{
    addSlowWriteTrigger(QStringLiteral("UPDATE"), QStringLiteral("TagEvent"));
    startup = std::make_unique<Startup>(*shell);
    startup->run();
    ASSERT_TRUE(waitRunning(5000));
    AlarmSide& a = *shell->alarms;
    ConfigWriteQueue* writes = sharedEventParts(w()).rowWrites;
    const QString probe = QStringLiteral("probe");
    const auto closeProbe = qScopeGuard([&probe] { ConfigDatabase::close(probe); });
    // whether a reader of the moment is kept out of the file
    const auto readersKeptOut = [&probe] {
        QSqlQuery q(QSqlDatabase::database(probe, false));
        const bool read = q.exec(QStringLiteral("SELECT count(*) FROM TagEvent")) && q.next();
        q.finish();
        return !read;
    };
    const qsizetype before = logText().size();
    // The switch's index write takes the file before the engine's next tick
    // almost always; at load the writer may wake late and the engine read
    // the rows first: such a round is tried again.
    bool caught = false;
    for (int round = 0; round < 5 && !caught; ++round) {
        ASSERT_TRUE(waitUntilTrue([&] { return a.events->events().size() == 1 && a.events->events()[0].EventAction; }, 30000))
            << logText().toStdString();
        ASSERT_TRUE(writes->waitWritten(30000));
        if (!QSqlDatabase::database(probe, false).isOpen()) ConfigDatabase::open(probe, config(), 0);
        sql("INSERT INTO SlowOnce VALUES (1);");
        ASSERT_TRUE(shell->services.GantiPanel(1)) << logText().toStdString();
        QElapsedTimer t;
        t.start();
        qint64 keptOutFrom = -1;
        qint64 keptOutMs = 0;
        while (t.elapsed() < 120000) {
            settle(20);
            ASSERT_FALSE(a.eventsWaitForFile) << "the engine waits for a look at the file, held by the program itself\n"
                                              << logText().mid(before).toStdString();
            if (readersKeptOut()) {
                if (keptOutFrom < 0) keptOutFrom = t.elapsed();
                keptOutMs = t.elapsed() - keptOutFrom;
                caught = caught || a.eventsStale;
            } else if (keptOutFrom >= 0 && writes->waitWritten(0)) {
                break;
            }
        }
        ASSERT_TRUE(writes->waitWritten(0)) << "the slow write ends";
        std::printf("round %d: the program's own write kept readers out %lld ms, the engine %s\n", round, keptOutMs,
                    caught ? "met it" : "read before it");
        // eight event ticks at least: enough for the five locks in a row that make an outage
        if (caught) EXPECT_GE(keptOutMs, 800);
    }
    ASSERT_TRUE(caught) << "the engine read the rows before the write in every round";
    EXPECT_TRUE(waitUntilTrue([&] { return a.events->events().size() == 1 && !a.eventsStale; }, 30000))
        << logText().toStdString();
    EXPECT_FALSE(logText().mid(before).contains("Events wait for the configuration file")) << logText().mid(before).toStdString();
    EXPECT_EQ(heldBoxes(), 0);
}

// The panel's event rows cannot be read for a cause of their own (a column
// an older version's file lacks) while another program reads the file: that
// is the rows' failure, told as any other, not a wait for the file.
TEST_F(HeldStart, EventRowsFailingWhileAnotherProgramReadsAreNoWaitForTheFile)
{
    startup = std::make_unique<Startup>(*shell);
    startup->run();
    ASSERT_TRUE(waitRunning(5000));
    AlarmSide& a = *shell->alarms;
    ASSERT_TRUE(waitUntilTrue([&] { return a.events->events().size() == 1; }, 10000));
    ASSERT_TRUE(sharedEventParts(w()).rowWrites->waitWritten(10000));
    sql("ALTER TABLE TagEvent DROP COLUMN EventShowMessage;");
    other.emplace(config(), Hold::Read);
    ASSERT_TRUE(other->held());
    const qsizetype before = logText().size();
    ASSERT_TRUE(shell->services.GantiPanel(1)) << logText().toStdString();
    EXPECT_TRUE(waitUntilTrue([&] { return logText().mid(before).contains("EventShowMessage"); }, 10000)) << logText().toStdString();
    EXPECT_FALSE(logText().contains("Events wait for the configuration file")) << logText().toStdString();
}

// Another program writes the file (its write lock held) as the operator
// switches to a panel with events: the switch neither fails nor waits for
// the lock on the main thread; the panel's event rows get their indexes and
// their outbox throttles rearmed once the file is free.
TEST_F(HeldStart, PanelSwitchWhileAnotherProgramWritesStoresTheEventRowsOnceFree)
{
    sql("INSERT INTO TagPanel (PanelID, PanelName, MenuLine1, MenuLine2) VALUES (2, 'Pumps', 'Pumps', '');"
        "INSERT INTO TagItem (PanelID, ID, TagName, Notes, DataDisplay, PosX, PosY) VALUES (2, 6, 'ItemTagData6', 'Level', 'Float', 20, 20);"
        "INSERT INTO TagEvent (PanelID, EventID, EventName, RunOnce, EventAction) VALUES (2, 3, 'Overflow', 1, 1);"
        "INSERT INTO TagCondition (EventID, ID, ConditionSymbol, DataValue, ConditionParameter, NodeID)"
        " VALUES (3, 6, '>', '1000', 'Level > 1000', -1);"
        "INSERT INTO TagActionMail (EventID, EmailSubject, EmailPriority, EmailBody, IsSend, LastSent) VALUES (3, 'REST', 'High', 'x', 1, 5);");
    startup = std::make_unique<Startup>(*shell);
    startup->run();
    ASSERT_TRUE(waitRunning(5000));
    const int level = w().registry.indexOf(QStringLiteral("Level"));
    ASSERT_GE(level, 0);
    ASSERT_EQ(value("SELECT IsSend FROM TagActionMail").toInt(), 1);
    // the start's own rows stored first: the other program's BEGIN must not meet them
    ASSERT_TRUE(sharedEventParts(w()).rowWrites->waitWritten(10000));
    other.emplace(config(), Hold::Write);
    ASSERT_TRUE(other->held());
    ASSERT_TRUE(ConfigDatabase::isHeld(config()));
    {
        MainThreadSleep sleep;
        EXPECT_TRUE(shell->services.GantiPanel(2)) << logText().toStdString();
        settle(50);
        std::printf("panel switch on a write-held file: the main thread slept at most %.0f ms in one turn\n", sleep.longestMs());
        EXPECT_LT(sleep.longestMs(), 1000) << "the switch waited for the other program's lock";
    }
    EXPECT_EQ(w().state.CurrentPanelID, 2);
    EXPECT_FALSE(boxContains(QStringLiteral("Could Not Be Opened")));
    settle(1000);
    EXPECT_EQ(value("SELECT IsSend FROM TagActionMail").toInt(), 1) << "stored while the other program held the file";
    other->release();
    EXPECT_TRUE(waitUntilTrue([&] {
        return value("SELECT NodeID FROM TagCondition WHERE EventID = 3").toInt() == level
               && value("SELECT IsSend FROM TagActionMail").toInt() == 0 && value("SELECT EventAction FROM TagEvent WHERE EventID = 3").toInt() == 0;
    }, 20000)) << logText().toStdString();
    EXPECT_EQ(value("SELECT LastSent FROM TagActionMail").toLongLong(), 5);
    EXPECT_EQ(endedWith, -1);
}

// A message is on its way to a server that takes its time when another
// program takes the file and the operator quits: the outbox's one short try
// to give the row back to the waiting ones meets the lock, and the line
// saying so is in the file log before the quit's own last line.
TEST_F(HeldStart, OutboxLineOfItsLastTryAtTheQuitIsInTheLog)
{
    HttpPeer server(QJsonObject{{"*", QJsonObject{{"status", 200}, {"body", "ok"}, {"delay", 120}}}});
    sql(QStringLiteral("INSERT INTO MailConfig (Host, Port, Account, UserName, LongName, Password)"
                       " VALUES ('127.0.0.1', %1, 'POST', '', 'api/level', '');"
                       "INSERT INTO MailServer (IsSend, EmailSubject, EmailPriority, SendTo, EmailBody)"
                       " VALUES (0, 'REST', 'High', '', '{\"level\":1}');")
            .arg(server.port()));
    startup = std::make_unique<Startup>(*shell);
    startup->run();
    ASSERT_TRUE(waitRunning(5000));
    QElapsedTimer t;
    t.start();
    while (server.requests().isEmpty() && t.elapsed() < 30000) settle(50);
    ASSERT_EQ(server.requests().size(), 1) << "the message goes out";
    other.emplace(config(), Hold::Write);
    ASSERT_TRUE(other->held());
    dialogs->answers = {Answer::Ok};
    w().quitCommand();
    const QString log = logText();
    const qsizetype outbox = log.indexOf("Outbox: ");
    EXPECT_GE(outbox, 0) << log.toStdString();
    EXPECT_GT(log.indexOf("; Quit TALVO Quantrove\n"), outbox) << log.toStdString();
    EXPECT_TRUE(log.endsWith(QStringLiteral("; Quit TALVO Quantrove\n"))) << log.toStdString();
}

// The program is killed (kill -9) while the outbox rows of an event that
// fires every pass wait for a file another program holds. The next start,
// with the file free, stores each of them, and each message is sent once:
// one whose row was stored and sent before the kill is not stored again.
TEST_F(HeldStart, RowsOfEventsWaitingAtAKillAreStoredAtTheNextStartAndSentOnce)
{
    HttpPeer server(QJsonObject{{"*", QJsonObject{{"status", 200}, {"body", "ok"}}}});
    sql(QStringLiteral("INSERT INTO MailConfig (Host, Port, Account, UserName, LongName, Password)"
                       " VALUES ('127.0.0.1', %1, 'POST', '', 'api/level', '');"
                       "INSERT INTO TagEvent (PanelID, EventID, EventName, RunOnce) VALUES (1, 2, 'Every pass', 0);"
                       "INSERT INTO TagCondition (EventID, ID, ConditionSymbol, DataValue, ConditionParameter)"
                       " VALUES (2, 5, '>', '1', 'Level > 1');"
                       "INSERT INTO TagActionMail (EventID, EmailSubject, EmailPriority, EmailBody) VALUES (2, 'REST', 'High', '\"level\":{Level}');")
            .arg(server.port()));
    // the outbox rows not marked sent, through a connection of the test's own
    const auto waitingOutboxRows = [this] {
        int rows = -1;
        {
            QSqlDatabase db = ConfigDatabase::open(QStringLiteral("count"), config());
            QSqlQuery q(db);
            if (q.exec("SELECT COUNT(*) FROM MailServer WHERE IsSend <> 1") && q.next()) rows = q.value(0).toInt();
        }
        ConfigDatabase::close(QStringLiteral("count"));
        return rows;
    };
    // The history server is down: the first run records that for the next
    // start and clears the record once its notice is shown. A kill before
    // the clear starts the next run in safe mode, with no events and no
    // outbox, whatever the journal keeps: the file is taken only after it.
    // The empty message tells the record not yet written from one cleared.
    sql(QStringLiteral("UPDATE TagInit SET ErrorMessage = '';"));
    const auto errorRecordCleared = [this] {
        bool cleared = false;
        {
            QSqlDatabase db = ConfigDatabase::open(QStringLiteral("count"), config());
            QSqlQuery q(db);
            cleared = q.exec("SELECT 1 FROM TagInit WHERE LastKnownError = 0 AND ErrorMessage IS NULL") && q.next();
        }
        ConfigDatabase::close(QStringLiteral("count"));
        return cleared;
    };
    const QString journal = dir.filePath("event-writes.journal");
    // the outbox rows the journal keeps and has not marked stored
    const auto kept = [&journal] {
        QFile f(journal);
        if (!f.open(QIODevice::ReadOnly)) return 0;
        int rows = 0;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value("w").toString() == "outbox row") ++rows;
            if (o.contains("d")) rows = 0; // nothing is stored while the file is held
        }
        return rows;
    };
    int sentBefore = 0;
    int keptAtTheKill = 0;
    {
        QProcess program;
        const auto killed = startProgramKilledAtScopeEnd(program);
        ASSERT_TRUE(program.waitForStarted());
        QElapsedTimer t;
        t.start();
        // a start at load may take minutes before its first line
        while (!errorRecordCleared() && t.elapsed() < 240000 && program.state() == QProcess::Running) QThread::msleep(20);
        ASSERT_TRUE(errorRecordCleared()) << "the first run shows its notice and clears its record\n" << logText().toStdString();
        t.restart();
        while (server.requests().isEmpty() && t.elapsed() < 60000 && program.state() == QProcess::Running) QThread::msleep(20);
        ASSERT_FALSE(server.requests().isEmpty()) << "the event's first message goes out\n" << logText().toStdString();
        // and is marked sent: a row sent and not yet marked at a kill goes out again (the outbox's own rule)
        // The file is taken while no row waits or is on its way: one stored,
        // or claimed, just before would be sent by the next start (or sent
        // again, when in flight), beside the ones the journal keeps. The
        // other program's write lock still lets the rows be counted.
        for (int tries = 0;; ++tries) {
            t.restart();
            while (waitingOutboxRows() != 0 && t.elapsed() < 30000) QThread::msleep(20);
            ASSERT_EQ(waitingOutboxRows(), 0);
            other.emplace(config(), Hold::Write);
            ASSERT_TRUE(other->held());
            if (waitingOutboxRows() == 0) break;
            other.reset();
            ASSERT_LT(tries, 20) << "a row waits whenever the file is taken";
        }
        sentBefore = int(server.requests().size());
        // two messages of the event wait (the REST throttle lets one through every few seconds)
        t.restart();
        while (kept() < 2 && t.elapsed() < 60000 && program.state() == QProcess::Running) QThread::msleep(20);
        ASSERT_TRUE(logText().contains("Event writes not stored, tried again"))
            << logText().toStdString() << [&journal] {
                   QFile f(journal);
                   return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("no journal");
               }();
        ::kill(pid_t(program.processId()), SIGKILL);
        program.waitForFinished();
        keptAtTheKill = kept();
        sentBefore = int(server.requests().size());
    }
    ASSERT_GE(keptAtTheKill, 2) << "the rows waiting for the file are kept";
    other.reset();
    ASSERT_EQ(waitingOutboxRows(), 0) << "nothing was stored while the file was held";
    // The first of them as a kill leaves it when it came after its commit
    // and before its mark: its id noted in the journal, and its row sent and
    // deleted by the outbox at once. It is not stored, nor sent, again.
    {
        QFile f(journal);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QString first;
        const QByteArray all = f.readAll();
        for (const QByteArray& line : all.split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value("w").toString() == "outbox row") {
                first = o.value("n").toString();
                break;
            }
        }
        ASSERT_FALSE(first.isEmpty()) << all.toStdString();
        sql("INSERT INTO MailServer (IsSend, EmailSubject, EmailBody) VALUES (1, 'REST', 'sent');");
        QString id;
        {
            QSqlDatabase db = ConfigDatabase::open(QStringLiteral("count"), config());
            QSqlQuery q(db);
            if (q.exec("SELECT MAX(MailID) FROM MailServer") && q.next()) id = q.value(0).toString();
        }
        ConfigDatabase::close(QStringLiteral("count"));
        ASSERT_FALSE(id.isEmpty());
        sql("DELETE FROM MailServer;");
        f.write((all.endsWith('\n') ? "" : "\n") + QJsonDocument(QJsonObject{{"r", QJsonArray{QJsonArray{first, id}}}}).toJson(QJsonDocument::Compact)
                + '\n');
    }
    // the event no longer fires: whatever the next start sends is the last run's
    sql("DELETE FROM TagEvent WHERE EventID = 2;");
    // the next start, in a program made anew as the killed one's next start is
    shell.reset();
    startAnew();
    ASSERT_TRUE(waitRunning(10000));
    QElapsedTimer t;
    t.start();
    const int all = sentBefore + keptAtTheKill - 1;
    while (server.requests().size() < all && t.elapsed() < 60000) settle(50);
    settle(2000); // a message sent twice would come by now
    EXPECT_EQ(server.requests().size(), all) << logText().toStdString();
    EXPECT_EQ(waitingOutboxRows(), 0);
    EXPECT_EQ(kept(), 0);
    EXPECT_EQ(logText().count(QStringLiteral("Event writes of the last run to store: ")), 1) << logText().toStdString();
}

// A line of the events' journal as the program writes it, and a number value of it.
QByteArray entry(int n, const QString& sql, std::initializer_list<QJsonArray> values, const QString& what, const QString& key)
{
    QJsonArray v;
    for (const QJsonArray& value : values) v.append(value);
    QJsonObject o{{"n", QString::number(n)}, {"sql", sql}, {"v", v}, {"w", what}};
    if (!key.isEmpty()) o["k"] = key;
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}
QJsonArray i(int v) { return QJsonArray{"i", QString::number(v)}; }

// The journal is a file of the program folder, and whoever can write there
// could put statements of their own in it: the next start stores only the
// program's own, those around a planted one still in their order, and names
// each planted one in the log.
TEST_F(HeldStart, JournalEntriesOfStatementsNotTheProgramsAreLeftOut)
{
    sql("INSERT INTO TagActionMail (ActionID, EventID, EmailSubject) VALUES (3, 40, 'REST');"
        "INSERT INTO TagActionApplication (ActionID, EventID, ApplicationName) VALUES (7, 40, 'true');");
    // a run that ends with nothing waiting; the planted journal is left before the next start
    startup = std::make_unique<Startup>(*shell);
    startup->run();
    ASSERT_TRUE(waitRunning(10000)) << logText().toStdString();
    shell.reset();
    const QString journal = dir.filePath("event-writes.journal");
    {
        QFile f(journal);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        f.write(entry(1, "UPDATE TagActionMail SET IsSend = ?, LastSent = ? WHERE ActionID = ?", {i(1), i(100), i(3)}, "outbox throttle",
                      "TagActionMail 3")
                // planted under the key of ours before it: it takes no place of ours either
                + entry(2, "DELETE FROM TagItem", {}, "outbox throttle", "TagActionMail 3")
                + entry(3, "UPDATE TagActionApplication SET IsRunning = 1 WHERE ActionID = ?", {i(7)}, "program latch",
                        "TagActionApplication 7")
                + entry(4, "ATTACH DATABASE ? AS planted", {QJsonArray{"s", dir.filePath("planted.mdb")}}, "event index", "")
                + entry(5, "UPDATE TagActionMail SET IsSend = 0 WHERE EventID = ?", {i(40)}, "event index", "TagActionMail rearm 40"));
    }
    startAnew();
    ASSERT_TRUE(waitRunning(10000)) << logText().toStdString();
    // the last of ours is stored once the throttle before it is, and after it
    const auto stored = [this] { return value("SELECT IsSend || ' ' || LastSent FROM TagActionMail WHERE ActionID = 3").toString(); };
    const QString toStore = QStringLiteral("Event writes of the last run to store: 1 x event index, 1 x outbox throttle, 1 x program latch");
    QElapsedTimer t;
    t.start();
    while ((stored() != "0 100" || !logText().contains(toStore)) && t.elapsed() < 30000) settle(50);
    EXPECT_EQ(stored(), "0 100") << logText().toStdString();
    EXPECT_EQ(value("SELECT IsRunning FROM TagActionApplication WHERE ActionID = 7").toInt(), 1);
    EXPECT_EQ(value("SELECT COUNT(*) FROM TagItem").toInt(), 1) << "the planted statement was run";
    const QString log = logText();
    EXPECT_TRUE(log.contains(toStore)) << log.toStdString();
    for (const int n : {2, 4})
        EXPECT_EQ(log.count(QStringLiteral("Event writes: Write journal %1: entry %2 (line %2) is no statement this program stores, left out")
                                .arg(journal)
                                .arg(n)),
                  1)
            << log.toStdString();
}

// A journal far longer than the program leaves (many keys, more than the
// queue takes): the start reads it in one pass, on the main thread, and
// takes no more than the queue would keep; ours of the wrong shape are left
// out in one line, not tried and logged one by one.
TEST_F(HeldStart, LongJournalIsReadInOnePassUpToWhatTheQueueTakes)
{
    sql("INSERT INTO TagActionMail (ActionID, EventID, EmailSubject) VALUES (3, 40, 'REST');");
    startup = std::make_unique<Startup>(*shell);
    startup->run();
    ASSERT_TRUE(waitRunning(10000)) << logText().toStdString();
    shell.reset();
    const QString journal = dir.filePath("event-writes.journal");
    const QString throttle = QStringLiteral("UPDATE TagActionMail SET IsSend = ?, LastSent = ? WHERE ActionID = ?");
    const int keys = 80000;
    {
        QFile f(journal);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        f.write(entry(1, throttle, {i(1), i(100), i(3)}, "outbox throttle", "TagActionMail 3"));
        QByteArray lines;
        for (int n = 2; n < keys; ++n)
            lines += entry(n, throttle, {i(0), i(n), i(1000 + n)}, "outbox throttle", QStringLiteral("TagActionMail %1").arg(1000 + n));
        for (int n = keys; n < keys + 50; ++n) lines += entry(n, throttle, {i(0)}, "outbox throttle", {});
        f.write(lines);
    }
    const double before = test::threadCpuMs();
    startAnew();
    ASSERT_TRUE(waitRunning(60000)) << logText().toStdString();
    const double startMs = test::threadCpuMs() - before;
    EXPECT_TRUE(waitUntilTrue([this] { return value("SELECT LastSent FROM TagActionMail WHERE ActionID = 3").toInt() == 100; }, 30000));
    // the main thread's own time: a second or two for the start and this
    // file read in one pass; read key by key against what waits, some 20 s
    EXPECT_LT(startMs, 8000);
    const QString toStore = QStringLiteral("Event writes of the last run to store: 10000 x outbox throttle");
    EXPECT_TRUE(waitUntilTrue([&] { return logText().contains(toStore); }, 30000)) << logText().right(3000).toStdString();
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("Event writes: Write journal %1: %2 entries past the 10000 that wait at most, left out")
                                 .arg(journal)
                                 .arg(keys - 1 - 10000)))
        << log.right(3000).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Event writes: Write journal %1: 50 entries not as written, left out").arg(journal)))
        << log.right(3000).toStdString();
    EXPECT_EQ(log.count(QStringLiteral("not stored: ")), 0) << log.right(3000).toStdString();
}

} // namespace
} // namespace qr::test
