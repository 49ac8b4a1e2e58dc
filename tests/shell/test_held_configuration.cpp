// Another program (an sqlite3 shell in its own process) holds the
// configuration file with BEGIN EXCLUSIVE while the operator opens a window
// that reads it, the way the operator opens it: the box says that the file
// is held, the program goes on, and once the file is free the same click
// does what it always does.
#include "ShellFixture.h"
#include "MainThreadHold.h"
#include "alarms/AlarmStateWriter.h"
#include "alarms/editor/EventListWindow.h"
#include "alarms/logwindow/TForm20.h"
#include "dashboard/PanelHost.h"
#include "editor/EditorSidePanel.h"
#include "editor/pages/EventPage.h"
#include "history/HistoryReads.h"
#include "history/HistorySetup.h"
#include "history/viewers/TForm14.h"
#include "history/viewers/TForm25.h"
#include "peers/HeldFile.h"
#include "peers/HoldingRelay.h"
#include "platform/ConfigWriteQueue.h"
#include "platform/TableBinding.h"
#include "peers/MariaDbPeer.h"
#include "peers/Ports.h"
#include "popup/TForm18.h"
#include "shell/ActionWiring.h"
#include "shell/AlarmWiring.h"
#include "shell/EditPanel.h"
#include "shell/MainTick.h"
#include "shell/PanelInfoWindow.h"
#include "shell/WindowHandlers.h"

#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QProcess>
#include <thread>
#include <algorithm>
#include <iostream>
#include <optional>

namespace qr::test {
namespace {

QWidget* shownTopLevel(const QString& name)
{
    for (QWidget* t : QApplication::topLevelWidgets())
        if (t->objectName() == name && t->isVisible()) return t;
    return nullptr;
}

int shownTopLevels(const QString& name)
{
    int n = 0;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (t->objectName() == name && t->isVisible()) ++n;
    return n;
}

QPushButton* buttonWithText(QWidget* root, const QString& text)
{
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs f on the modal window once it is shown (the opener's loop waits for it).
void whenModal(std::function<void(QWidget*)> f)
{
    auto* poll = new QTimer;
    poll->setInterval(5);
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    QObject::connect(poll, &QTimer::timeout, [poll, f, waited] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && waited->elapsed() > 5000) {
            // no window came (the click was refused): nothing more to close
            poll->stop();
            poll->deleteLater();
            return;
        }
        if (!modal) return;
        poll->stop();
        poll->deleteLater();
        f(modal);
    });
    poll->start();
}

class HeldConfigurationTest : public ShellFixture {
public:
    void SetUp() override
    {
        ShellFixture::SetUp();
        MariaDbPeer& peer = MariaDbPeer::shared();
        // a history database of its own: the cases may run side by side
        database = QStringLiteral("Held_%1").arg(QString::number(qHash(QString::fromUtf8(
            ::testing::UnitTest::GetInstance()->current_test_info()->name()))));
        peer.execAsRoot({QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(database)});
        HistoryServerSettings h;
        h.Server = peer.host();
        h.Port = peer.port();
        h.User = peer.user();
        h.Password = peer.password();
        h.Database = database;
        h.ConnectionTimeOut = 2;
        ScriptedDialogs boxes;
        ASSERT_TRUE(history::CreateDatabase(h, boxes));
        sql(QStringLiteral("INSERT INTO configurasi (MySQLHost, MySQLPort, MySQLUserName, MySQLPassword, MySQLDatabaseName, SendTimeOut,"
                           " UserName, Password) VALUES ('127.0.0.1', %1, '%2', '%3', '%4', 2, 'designer', 'secret');"
                           "INSERT INTO TagInit (ShowDateTime, LockPanel, EditModbus, EnableEvent, ShowNewsTicker, ShowMenu, LastKnownError,"
                           " EnableMQTTBroker, MQTTBrokerPort) VALUES (1, 0, 0, 1, 0, 1, 0, 0, 1883);"
                           "INSERT INTO TagPanel (PanelID, PanelName, MenuLine1, MenuLine2, LandingPanel) VALUES (1, 'Home', 'Home', '', 1);"
                           "INSERT INTO TagPanel (PanelID, PanelName, MenuLine1, MenuLine2) VALUES (2, 'Tank details', 'Tank', '');"
                           "INSERT INTO TagVariable (ID, Notes, ItemName, DataType, DataDisplay, Scaling, DefaultData, EnableAlarm,"
                           " MinValue, LowLimit, HighLimit, MaxValue, LowMessage, HighMessage, DataLogger)"
                           " VALUES (1, 'Level', 'Tank level', 'Program Variables', 'Float', '', '95', 1, 0, '20', '80', 100, 'low', 'high', 1);"
                           "INSERT INTO TagItem (PanelID, ID, TagName, Notes, DataDisplay, EnableOutput, PosX, PosY, IDPanel, PanelHeight,"
                           " PanelWidth) VALUES (1, 5, 'ItemTagData5', 'Level', 'Float', 1, 20, 20, 2, 200, 300);"
                           "INSERT INTO TagEvent (PanelID, EventID, EventName, RunOnce) VALUES (1, 1, 'Look', 1);")
                .arg(peer.port())
                .arg(peer.user(), peer.password(), database));
        // an event occurrence and an alarm of today in the history
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        peer.execAsRoot({QStringLiteral("INSERT INTO `%1`.tagevent (EventName, DataDateTime, ID, DataValue) VALUES "
                                        "('Look', '2026-12-13 11:00:00', 1, '95')")
                             .arg(database),
                         QStringLiteral("INSERT INTO `%1`.alarmlog (ID, AlarmDateTime, DataValue, LowLimit, HighLimit, AlarmMessage,"
                                        " AlarmFlag, AlarmPriority) VALUES (1, '%2 00:00:01', 95, 20, 80, 'high', 2, 4)")
                             .arg(database, today)});
    }
    void run()
    {
        makeShell();
        // the main tick as the program wires it
        shell->main->TimeEvent->setHandler([this] { TimeEventTimer(*shell); });
        ASSERT_EQ(start(), int(Startup(*shell).steps().size())) << shell->lastErrorText.toStdString();
        ASSERT_TRUE(w().state.HistoryServerReady);
        // the editor's login, as the designer types it
        shell->editor->askCredentials = [] { return std::optional<LoginAnswer>(LoginAnswer{"designer", "secret"}); };
        w().show();
    }
    void TearDown() override
    {
        for (const QString& name : {QStringLiteral("Form14"), QStringLiteral("Form20"), QStringLiteral("Form19")})
            while (QWidget* t = shownTopLevel(name)) delete t;
        ShellFixture::TearDown();
    }

    MainWindow& w() { return *shell->main; }
    void tick() { w().TimeEvent->fire(); }
    QString config() { return dir.filePath("Quantrove.mdb"); }

    // -- the ways, each up to the click that reads the file, and what that
    //    click gives once the file is free

    void nothing() {}

    // the clock's "I"
    void clickI()
    {
        QTest::mouseClick(w().PanelTime, Qt::LeftButton);
        tick();
    }
    bool infoWindowOpen() { return shownTopLevel(QStringLiteral("Form19")) != nullptr; }

    // "Edit Panel" of the "I" window, behind the editor's login
    void openInfoWindow()
    {
        clickI();
        ASSERT_TRUE(infoWindowOpen());
    }
    void clickEditPanel()
    {
        if (!infoWindowOpen()) clickI();
        auto* info = qobject_cast<PanelInfoWindow*>(shownTopLevel(QStringLiteral("Form19")));
        ASSERT_NE(info, nullptr);
        info->bsSkinButton2->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bool editorOpen() { return w().state.DesignMode && w().notebookWidth() == EditorNotebookWidth; }

    // "Run Quantrove" while a write of the program's own holds the file: no
    // box says another program holds it, and the runtime comes back in full
    // once the write is done (at once, or by the steps that waited).
    void clickRunQuantroveDuringOwnWrite()
    {
        const qsizetype before = logText().size();
        dialogs->shown.clear();
        shell->editor->Panel1->Button1->click();
        ASSERT_FALSE(w().state.DesignMode);
        const bool stillWriting = ConfigDatabase::isHeld(config());
        EXPECT_FALSE(boxContains(ConfigDatabase::heldText())) << logText().mid(before).toStdString();
        const auto backInFull = [&] {
            const QString log = logText().mid(before);
            if (log.contains(EditorLeftLogLine)) return true;
            const qsizetype went = log.lastIndexOf(QStringLiteral("The configuration file is free again, Run Quantrove went on: "));
            if (went < 0) return false;
            const QString line = log.mid(went, log.indexOf(QLatin1Char('\n'), went) - went);
            return !line.contains(QStringLiteral("waiting for")) && !line.contains(QStringLiteral("did not come back"));
        };
        QElapsedTimer t;
        t.start();
        while (!backInFull() && t.elapsed() < 120000) settle(50);
        const QString log = logText().mid(before);
        std::printf("Run Quantrove during the program's own write (%s at the click): %s\n", stillWriting ? "still writing" : "done",
                    log.toStdString().c_str());
        EXPECT_TRUE(backInFull()) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("which another program holds"))) << log.toStdString();
        EXPECT_EQ(dialogs->shown.size(), 0u) << dialogs->shown.front().text.toStdString();
        EXPECT_EQ(endedWith, -1);
    }

    // a right click on a value box with a pop-up panel
    void rightClickPopUp()
    {
        auto* box = w().components.findAs<QWidget>(QStringLiteral("ItemTagData5"));
        ASSERT_NE(box, nullptr);
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(2, 2), box->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(box, &rightClick);
        m_popUpShown = 0;
        whenModal([this](QWidget* modal) {
            if (auto* f = qobject_cast<TForm18*>(modal)) m_popUpShown = f->PopUpPanelID;
            modal->close();
        });
        tick();
    }
    bool popUpShown() { return m_popUpShown == 2; }

    // the top bar: the alarm log window
    void clickTopBar()
    {
        QTest::mouseClick(w().TopBar, Qt::LeftButton);
        settle(50);
    }
    bool alarmLogOpen() { return shownTopLevels(QStringLiteral("Form20")) == 1; }

    // "Release Alarm" for the alarm's row: the alarm raised, the window
    // open, the row's release panel opened by a double click
    void openRelease()
    {
        w().registry.ValuesProduced = true;
        w().TimeAlarm->fire();
        ASSERT_TRUE(w().PanAlarm->active()) << "the alarm is raised";
        clickTopBar();
        auto* log = qobject_cast<TForm20*>(shownTopLevel(QStringLiteral("Form20")));
        ASSERT_NE(log, nullptr);
        // the list and the row's last alarm are read off the main thread
        const auto until = [](const std::function<bool()>& done) {
            QElapsedTimer t;
            t.start();
            while (!done() && t.elapsed() < 20000) settle(20);
            return done();
        };
        ASSERT_TRUE(until([log] { return log->DBGrid1->model()->rowCount() > 0; }));
        emit log->DBGrid1->doubleClicked(log->DBGrid1->model()->index(0, 3));
        ASSERT_TRUE(until([log] { return log->PanelRelease->isVisibleTo(log); }));
    }
    void clickRelease()
    {
        auto* log = qobject_cast<TForm20*>(shownTopLevel(QStringLiteral("Form20")));
        ASSERT_NE(log, nullptr);
        ASSERT_TRUE(log->PanelRelease->isVisibleTo(log)) << "the release is offered";
        buttonWithText(log->PanelRelease, QStringLiteral("Release Alarm"))->click();
    }
    bool released()
    {
        QSqlQuery q(w().DASHBOARD());
        return q.exec(QStringLiteral("SELECT IsAlarm FROM TagVariable WHERE ID = 1")) && q.next() && q.value(0).toInt() == 0
               && historyCount(QStringLiteral("SELECT COUNT(*) FROM alarmlog WHERE AlarmFlag = 0")) == 1;
    }

    // "Request" of the event-log viewer, opened from the data-log viewer
    void requestEvents()
    {
        w().fcShapeBtn1->click();
        auto* viewer = qobject_cast<TForm14*>(shownTopLevel(QStringLiteral("Form14")));
        ASSERT_NE(viewer, nullptr);
        m_eventRows = -1;
        whenModal([this](QWidget* modal) {
            if (auto* events = qobject_cast<TForm25*>(modal)) {
                buttonWithText(events, QStringLiteral("Request"))->click();
                // the search and the pick of its first occurrence answer off the main thread
                for (int i = 0; i < 100 && (i == 0 || HistoryReads::unanswered() > 0); ++i) {
                    HistoryReads::waitIdle();
                    QCoreApplication::processEvents();
                }
                m_eventRows = events->DtEvent.rowCount();
            }
            modal->close();
        });
        buttonWithText(viewer, QStringLiteral("View Data Event Log"))->click();
        viewer->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bool eventRowsShown() { return m_eventRows == 1; }

    // "List Events" of the editor's Event page
    void openEventPage()
    {
        clickEditPanel();
        ASSERT_TRUE(editorOpen());
        m_eventPage = shell->editor->Panel1->findChild<EventPage*>();
        ASSERT_NE(m_eventPage, nullptr);
    }
    void clickListEvents()
    {
        m_eventList = false;
        whenModal([this](QWidget* modal) {
            m_eventList = qobject_cast<EventListWindow*>(modal) != nullptr;
            modal->close();
        });
        auto* list = m_eventPage->findChild<QPushButton*>(QStringLiteral("ListEvents"));
        ASSERT_NE(list, nullptr);
        list->click();
    }
    bool eventListShown() { return m_eventList; }

    int historyCount(const QString& sql)
    {
        const QString name = QStringLiteral("held_history_probe");
        int n = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
            MariaDbPeer& peer = MariaDbPeer::shared();
            db.setHostName(peer.host());
            db.setPort(peer.port());
            db.setUserName(peer.user());
            db.setPassword(peer.password());
            db.setDatabaseName(database);
            QSqlQuery q(db);
            if (db.open() && q.exec(sql) && q.next()) n = q.value(0).toInt();
        }
        QSqlDatabase::removeDatabase(name);
        return n;
    }

    QString database;
    int m_popUpShown = 0;
    int m_eventRows = -1;
    bool m_eventList = false;
    EventPage* m_eventPage = nullptr;
};

struct Way {
    const char* window;
    bool lockedPanels;                        // the editor's entry asks its login
    void (HeldConfigurationTest::*prepare)(); // before the file is held
    void (HeldConfigurationTest::*click)();   // the click that reads the file
    bool (HeldConfigurationTest::*done)();    // what the click gives on a free file
};

void PrintTo(const Way& way, std::ostream* os) { *os << way.window; }

class HeldConfigurationWays : public HeldConfigurationTest, public ::testing::WithParamInterface<Way> {};

TEST_P(HeldConfigurationWays, SaysTheFileIsHeldStaysAndWorksOnceItIsFree)
{
    const Way& way = GetParam();
    SCOPED_TRACE(way.window);
    if (way.lockedPanels) sql(QStringLiteral("UPDATE TagInit SET LockPanel = 1;"));
    ASSERT_NO_FATAL_FAILURE(run());
    ASSERT_NO_FATAL_FAILURE((this->*way.prepare)());
    {
        HeldFile other(config());
        ASSERT_TRUE(other.held());
        dialogs->shown.clear();
        ASSERT_NO_FATAL_FAILURE((this->*way.click)());
        EXPECT_EQ(endedWith, -1) << "the program was ended";
        EXPECT_FALSE(programEnded);
        // the sentence the operator reads comes first, the database's words after it
        const bool saysHeldFirst = std::any_of(dialogs->shown.begin(), dialogs->shown.end(), [](const ScriptedDialogs::Shown& b) {
            return b.text.startsWith(QStringLiteral("The configuration file is held by another program."));
        });
        EXPECT_TRUE(saysHeldFirst) << (dialogs->shown.empty() ? std::string("no box") : dialogs->shown.back().text.toStdString());
        EXPECT_TRUE(w().TimeEvent->enabled() || w().state.DesignMode) << "the main tick goes on";
    }
    ASSERT_NO_FATAL_FAILURE((this->*way.click)());
    EXPECT_TRUE((this->*way.done)()) << "the same click once the file is free";
    EXPECT_EQ(endedWith, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, HeldConfigurationWays,
    ::testing::Values(Way{"the panel information window", false, &HeldConfigurationTest::nothing, &HeldConfigurationTest::clickI,
                          &HeldConfigurationTest::infoWindowOpen},
                      Way{"the editor's entry", true, &HeldConfigurationTest::openInfoWindow, &HeldConfigurationTest::clickEditPanel,
                          &HeldConfigurationTest::editorOpen},
                      Way{"a pop-up panel", false, &HeldConfigurationTest::nothing, &HeldConfigurationTest::rightClickPopUp,
                          &HeldConfigurationTest::popUpShown},
                      Way{"the alarm log window", false, &HeldConfigurationTest::nothing, &HeldConfigurationTest::clickTopBar,
                          &HeldConfigurationTest::alarmLogOpen},
                      Way{"the event-log viewer", false, &HeldConfigurationTest::nothing, &HeldConfigurationTest::requestEvents,
                          &HeldConfigurationTest::eventRowsShown},
                      Way{"the event list", false, &HeldConfigurationTest::openEventPage, &HeldConfigurationTest::clickListEvents,
                          &HeldConfigurationTest::eventListShown}),
    [](const ::testing::TestParamInfo<Way>& info) {
        QString name = QString::fromLatin1(info.param.window);
        name.remove(QRegularExpression(QStringLiteral("[^A-Za-z]")));
        return name.toStdString();
    });

// "List Event Monitoring" while another program holds the file: the box,
// and the window, still open, shows the panel's events once the file is
// free. Closed while the file is still held, the Event page behind it gets
// its own rows back once the file is free.
TEST_F(HeldConfigurationTest, EventListAndEventPageFillOnceTheFileIsFree)
{
    ASSERT_NO_FATAL_FAILURE(run());
    ASSERT_NO_FATAL_FAILURE(openEventPage());
    shell->editor->Panel1->showPage(QStringLiteral("PageEvent"));
    ASSERT_TRUE(m_eventPage->isVisible());
    auto* pageGrid = m_eventPage->findChild<RowsGrid*>(QStringLiteral("EventGrid"));
    ASSERT_NE(pageGrid, nullptr);
    ASSERT_EQ(pageGrid->model()->rowCount(), 1);
    const auto rowsOnceFree = [](QAbstractItemView* grid) {
        QElapsedTimer t;
        t.start();
        while (grid->model()->rowCount() == 0 && t.elapsed() < 10000) settle(50);
        return grid->model()->rowCount();
    };
    auto* list = m_eventPage->findChild<QPushButton*>(QStringLiteral("ListEvents"));

    std::optional<HeldFile> other(std::in_place, config());
    ASSERT_TRUE(other->held());
    dialogs->shown.clear();
    int whileHeld = -1, onceFree = -1;
    whenModal([&](QWidget* modal) {
        auto* grid = modal->findChild<RowsGrid*>(QStringLiteral("EventGrid"));
        if (grid) {
            whileHeld = grid->model()->rowCount();
            other.reset();
            onceFree = rowsOnceFree(grid);
        }
        modal->close();
    });
    list->click();
    EXPECT_TRUE(boxContains(ConfigDatabase::heldText()));
    EXPECT_EQ(whileHeld, 0);
    EXPECT_EQ(onceFree, 1) << "the open window stays empty";
    EXPECT_EQ(pageGrid->model()->rowCount(), 1);

    other.emplace(config());
    ASSERT_TRUE(other->held());
    whenModal([](QWidget* modal) { modal->close(); });
    list->click();
    EXPECT_EQ(pageGrid->model()->rowCount(), 0);
    other.reset();
    EXPECT_EQ(rowsOnceFree(pageGrid), 1) << "the Event page stays empty";
    EXPECT_EQ(endedWith, -1);
}

// "Run Quantrove" pressed while a writer thread of the program's own is in
// a long transaction (here the events' queue storing a row; a loaded machine
// stretches any of them): that is no other program holding the file. No
// box says so, and the runtime comes back once the write is done.
TEST_F(HeldConfigurationTest, RunQuantroveDuringALongWriteOfTheProgramsOwnIsNoOtherProgramsHold)
{
    ASSERT_NO_FATAL_FAILURE(run());
    ConfigWriteQueue& writes = *sharedEventParts(w()).rowWrites;
    ASSERT_TRUE(writes.waitWritten(20000));
    clickEditPanel();
    ASSERT_TRUE(editorOpen());
    // the events' next update of their rows counts for a good while,
    // keeping the lock a writer takes (readers go on)
    sql(QStringLiteral("CREATE TABLE Seq (n INTEGER);"
                       "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 2000) INSERT INTO Seq SELECT n FROM s;"
                       "CREATE TRIGGER SlowWrite AFTER UPDATE ON TagEvent BEGIN"
                       " SELECT count(*) FROM Seq a, Seq b, (SELECT n FROM Seq LIMIT 150) c;"
                       " END;"));
    writes.post({QStringLiteral("UPDATE TagEvent SET EventAction = 0 WHERE PanelID = ?"), {1}, QStringLiteral("event index"), {}, {}});
    QElapsedTimer t;
    t.start();
    while (!ConfigDatabase::isHeld(config()) && t.elapsed() < 20000) settle(20);
    ASSERT_TRUE(ConfigDatabase::isHeld(config())) << "the events' queue is storing the row";
    clickRunQuantroveDuringOwnWrite();
}

// The same with the broker's writer: a login with a password stored in
// plain text has its hash stored by a thread of the broker's own, tried
// again while the file is held (here the row's trigger says so, which
// leaves the file free for the editor), and slow on the file once the
// designer is in the editor.
TEST_F(HeldConfigurationTest, RunQuantroveDuringTheBrokersOwnWriteOfALoginsHashIsNoOtherProgramsHold)
{
    const quint16 port = freeTcpPort();
    sql(QStringLiteral("UPDATE TagInit SET EnableMQTTBroker = 1, MQTTBrokerPort = %1, MQTTBrokerAddress = '127.0.0.1';"
                       "INSERT INTO TagUser (UserName, UserPassword, CanWrite) VALUES ('writer', 'secret', 1);"
                       "CREATE TABLE Slow (n INTEGER); INSERT INTO Slow VALUES (0);"
                       "CREATE TABLE Seq (n INTEGER);"
                       "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 2000) INSERT INTO Seq SELECT n FROM s;"
                       "CREATE TRIGGER HeldWrite BEFORE UPDATE ON TagUser WHEN (SELECT n FROM Slow) = 0 BEGIN"
                       " SELECT RAISE(ABORT, 'database is locked');"
                       " END;"
                       "CREATE TRIGGER SlowWrite AFTER UPDATE ON TagUser WHEN (SELECT n FROM Slow) = 1 BEGIN"
                       " SELECT count(*) FROM Seq a, Seq b, (SELECT n FROM Seq LIMIT 150) c;"
                       " END;")
            .arg(port));
    ASSERT_NO_FATAL_FAILURE(run());
    ASSERT_TRUE(sharedEventParts(w()).rowWrites->waitWritten(20000));
    QProcess client;
    client.start(QStringLiteral("mosquitto_pub"), {"-h", "127.0.0.1", "-p", QString::number(port), "-u", "writer", "-P", "secret",
                                                   "-t", "Anything", "-m", "1"});
    QElapsedTimer t;
    t.start();
    while (client.state() != QProcess::NotRunning && t.elapsed() < 20000) settle(20);
    ASSERT_EQ(client.exitCode(), 0) << "the login is answered at once";
    clickEditPanel();
    ASSERT_TRUE(editorOpen());
    sql(QStringLiteral("UPDATE Slow SET n = 1;"));
    t.restart();
    while (!ConfigDatabase::isHeld(config()) && t.elapsed() < 20000) settle(20);
    ASSERT_TRUE(ConfigDatabase::isHeld(config())) << "the broker is storing the login's hash";
    clickRunQuantroveDuringOwnWrite();
}

// The alarm's states reach the file off the main thread; while another
// program holds it they wait, and once it is free the operator's clicks on
// the alarm see them and what the operator did is stored, not lost.
// The chart window a right click opens (a pop-up panel named a chart)
// waits for the operator: meanwhile the file is another program's too.
TEST_F(HeldConfigurationTest, AnotherProgramWritesTheFileWhileTheChartWindowIsOpen)
{
    sql(QStringLiteral("UPDATE TagPanel SET PanelName = 'Tank chart' WHERE PanelID = 2;"
                       "INSERT INTO TagItem (PanelID, ID, TagName, Notes, DataDisplay, PosX, PosY) VALUES (2, 6, 'ItemTagData6', 'Level', 'Float', 20, 20);"));
    ASSERT_NO_FATAL_FAILURE(run());
    auto* box = w().components.findAs<QWidget>(QStringLiteral("ItemTagData5"));
    ASSERT_NE(box, nullptr);
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(2, 2), box->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(box, &rightClick);
    QString chart;
    int exitCode = -1;
    QByteArray said;
    whenModal([&](QWidget* modal) {
        chart = modal->objectName();
        QProcess other;
        // the other program waits a moment for a lock as any writer does:
        // the program's own brief writes go on meanwhile, a lock kept while
        // the window is open outlasts the wait
        other.start(QStringLiteral("sqlite3"),
                    {QStringLiteral("-cmd"), QStringLiteral(".timeout 3000"), config(), QStringLiteral("UPDATE TagInit SET ShowNewsTicker = 0;")});
        if (other.waitForFinished(10000)) exitCode = other.exitCode();
        said = other.readAllStandardError();
        modal->close();
    });
    tick();
    ASSERT_EQ(chart, QStringLiteral("Form28")) << "the chart window opened";
    EXPECT_EQ(exitCode, 0) << said.toStdString();
    EXPECT_FALSE(said.contains("locked")) << said.toStdString();
    EXPECT_EQ(endedWith, -1);
}

class HeldAlarmStates : public HeldConfigurationTest {
public:
    AlarmStateWriter& writer() { return *shell->alarms->stateWriter; }
    int isAlarm()
    {
        QSqlQuery q(w().DASHBOARD());
        return q.exec(QStringLiteral("SELECT IsAlarm FROM TagVariable WHERE ID = 1")) && q.next() ? q.value(0).toInt() : -1;
    }
};

// An alarm raised while the file was held (the writer then pausing between
// its tries) is acknowledged by a click on the banner right after the file
// is free: the click does not wait for the end of the pause.
TEST_F(HeldAlarmStates, BannerClickRightAfterTheFileIsFreeAcknowledgesTheAlarmRaisedWhileItWasHeld)
{
    ASSERT_NO_FATAL_FAILURE(run());
    {
        HeldFile other(config());
        ASSERT_TRUE(other.held());
        w().registry.ValuesProduced = true;
        w().TimeAlarm->fire();
        ASSERT_TRUE(w().PanAlarm->active());
        // long enough for the writer's pause to have grown past a second
        settle(8500);
        EXPECT_FALSE(writer().waitWritten(0));
    }
    QTest::mouseClick(w().PanAlarm, Qt::LeftButton);
    EXPECT_FALSE(w().PanAlarm->active()) << "the alarm was not acknowledged";
    EXPECT_EQ(w().PanAlarm->text().right(12), QStringLiteral("Acknowledged"));
    // the state raised while the file was held is stored, after the click
    QElapsedTimer stored;
    stored.start();
    while (isAlarm() != 1 && stored.elapsed() < 20000) settle(50);
    EXPECT_EQ(isAlarm(), 1);
}

// The scan's states meet two kinds of lock. A brief write of the program's
// own on another connection is waited out without a line; another program
// holding the file a while is one outage in the file log, and once the file
// is free the state is stored within about a second, however long the hold
// was (nothing else asks for it meanwhile).
TEST_F(HeldAlarmStates, ABriefLockOfTheProgramsOwnIsNoOutageAndAnOutageEndsInAboutASecond)
{
    ASSERT_NO_FATAL_FAILURE(run());
    const auto stateOf = [this](const char* column) {
        QSqlQuery q(w().DASHBOARD());
        return q.exec(QStringLiteral("SELECT %1 FROM TagVariable WHERE ID = 1").arg(QLatin1String(column))) && q.next()
                   ? q.value(0).toInt()
                   : -1;
    };
    const QString tried = QStringLiteral("Alarm states not stored, tried again: ");
    {
        // the program's own write on its main connection, as long as a slow commit
        QSqlQuery own(w().DASHBOARD());
        ASSERT_TRUE(own.exec(QStringLiteral("BEGIN IMMEDIATE")));
        w().registry.ValuesProduced = true;
        w().TimeAlarm->fire();
        ASSERT_TRUE(w().PanAlarm->active());
        QThread::msleep(30);
        ASSERT_TRUE(own.exec(QStringLiteral("COMMIT")));
    }
    ASSERT_TRUE(writer().waitWritten(20000));
    EXPECT_EQ(stateOf("IsAlarm"), 1);
    settle(100); // the writer's lines reach the file log on the main thread
    EXPECT_EQ(logText().count(tried), 0) << logText().toStdString();

    VariableRegistry& r = w().registry;
    r.store(r.indexOf(QStringLiteral("Level")), QStringLiteral("50"));
    QElapsedTimer free;
    {
        HeldFile other(config());
        ASSERT_TRUE(other.held());
        w().TimeAlarm->fire();
        QElapsedTimer held;
        held.start();
        while (!logText().contains(tried) && held.elapsed() < 20000) settle(50);
        ASSERT_TRUE(logText().contains(tried));
        // long enough for a growing pause to have passed several seconds
        while (held.elapsed() < 9000) settle(50);
        other.release();
        free.start();
    }
    while (stateOf("AlarmPriority") != 1 && free.elapsed() < 30000) settle(20);
    const qint64 storedAfter = free.elapsed();
    std::cout << "alarm state stored " << storedAfter << " ms after the file was free\n";
    EXPECT_EQ(stateOf("AlarmPriority"), 1);
    EXPECT_LT(storedAfter, 4000) << "the writer paused on long after the file was free";
    settle(100);
    EXPECT_EQ(logText().count(tried), 1) << logText().toStdString();
    EXPECT_EQ(logText().count(QStringLiteral("Alarm states are stored again")), 1) << logText().toStdString();
    EXPECT_EQ(endedWith, -1);
}

// An alarm raised while another program held the file (writing, or reading
// with a transaction open), its state still waiting for the writer's next
// try when the file is free: the editor entered and "Run Quantrove" pressed
// at once read the variables again before that try, and the alarm is still
// the raised one, not raised a second time (a second row in the history, a
// second notice).
TEST_F(HeldAlarmStates, RunQuantroveBeforeTheRaisedStateIsStoredDoesNotRaiseItAgain)
{
    const QString raises = QStringLiteral("SELECT COUNT(*) FROM alarmlog WHERE AlarmFlag <> 0 AND AlarmMessage <> 'Acknowledged'");
    for (Hold hold : {Hold::Write, Hold::Read}) {
        SCOPED_TRACE(int(hold));
        // a program whose alarm is not raised yet (none stored in the file)
        shell.reset();
        sql(QStringLiteral("UPDATE TagVariable SET IsAlarm = 0, AlarmPriority = 0;"));
        ASSERT_NO_FATAL_FAILURE(run());
        VariableRegistry& r = w().registry;
        const int before = historyCount(raises);
        {
            HeldFile other(config(), hold);
            ASSERT_TRUE(other.held());
            r.ValuesProduced = true;
            w().TimeAlarm->fire();
            ASSERT_TRUE(w().PanAlarm->active()) << "the alarm is raised";
            // returns on a try in vain: the writer's next one is a pause away
            ASSERT_FALSE(writer().waitWritten(5000)) << "the raised state stored under the held file";
        }
        clickEditPanel();
        ASSERT_TRUE(editorOpen());
        shell->editor->Panel1->Button1->click();
        ASSERT_FALSE(w().state.DesignMode);
        ASSERT_TRUE(writer().waitWritten(20000));
        EXPECT_EQ(isAlarm(), 1);
        // the acquisition's passes after the restart, the level still high
        r.ValuesProduced = true;
        for (int i = 0; i < 3; ++i) {
            w().TimeAlarm->fire();
            tick();
            settle(100);
        }
        QElapsedTimer t;
        t.start();
        while (historyCount(raises) < before + 1 && t.elapsed() < 30000) settle(100);
        settle(1500);
        EXPECT_EQ(historyCount(raises), before + 1) << "the restart raised the alarm again";
        EXPECT_EQ(endedWith, -1);
    }
}

// "Release Alarm" confirmed while the file is held, the banner already
// acknowledged: the release row is posted, and the variable's way out of
// alarm is stored once the file is free rather than lost.
// A click on the banner while another program holds the file: the alarm
// is acknowledged at once, the click waiting for no file.
TEST_F(HeldAlarmStates, BannerClickWhileTheFileIsHeldAcknowledgesWithoutWaiting)
{
    ASSERT_NO_FATAL_FAILURE(run());
    HeldFile other(config());
    ASSERT_TRUE(other.held());
    w().registry.ValuesProduced = true;
    w().TimeAlarm->fire();
    ASSERT_TRUE(w().PanAlarm->active());
    const double held = test::heldMs([this] { QTest::mouseClick(w().PanAlarm, Qt::LeftButton); });
    std::cout << "banner click under the held file: " << held << " ms\n";
    EXPECT_LT(held, test::HeldBoundMs);
    EXPECT_FALSE(w().PanAlarm->active()) << "the alarm was not acknowledged";
    EXPECT_EQ(w().PanAlarm->text().right(12), QStringLiteral("Acknowledged"));
    // the acknowledgement's row reaches the history as the alarm's does
    QElapsedTimer t;
    t.start();
    const QString acknowledged = QStringLiteral("SELECT COUNT(*) FROM alarmlog WHERE AlarmMessage = 'Acknowledged'");
    while (historyCount(acknowledged) != 1 && t.elapsed() < 30000) settle(100);
    EXPECT_EQ(historyCount(acknowledged), 1);
    EXPECT_EQ(endedWith, -1);
}

// "Release Alarm" with the alarm on the banner while another program holds
// the file: the release reads nothing of the file (the alarm points'
// states are the registry's), so it holds no window and asks nothing; its
// state is stored once the file is free, its row goes to the history.
TEST_F(HeldAlarmStates, ReleaseWithTheBannerOnWhileTheFileIsHeldWaitsForNoFile)
{
    ASSERT_NO_FATAL_FAILURE(run());
    ASSERT_NO_FATAL_FAILURE(openRelease());
    ASSERT_TRUE(w().PanAlarm->active());
    // the level back within its limits: no later pass raises it again
    VariableRegistry& r = w().registry;
    r.store(r.indexOf(QStringLiteral("Level")), QStringLiteral("50"));
    {
        HeldFile other(config());
        ASSERT_TRUE(other.held());
        dialogs->shown.clear();
        const double held = test::heldMs([this] { clickRelease(); });
        std::cout << "release click with the banner on under the held file: " << held << " ms\n";
        EXPECT_LT(held, test::HeldBoundMs);
        EXPECT_TRUE(dialogs->shown.empty()) << dialogs->shown.back().text.toStdString();
        EXPECT_EQ(endedWith, -1);
    }
    QElapsedTimer t;
    t.start();
    while (!released() && t.elapsed() < 40000) settle(100);
    EXPECT_TRUE(released()) << "the release was lost";
    EXPECT_EQ(endedWith, -1);
}

TEST_F(HeldAlarmStates, ReleaseConfirmedWhileTheFileIsHeldIsStoredOnceItIsFree)
{
    ASSERT_NO_FATAL_FAILURE(run());
    ASSERT_NO_FATAL_FAILURE(openRelease());
    ASSERT_TRUE(writer().waitWritten(5000));
    QTest::mouseClick(w().PanAlarm, Qt::LeftButton);
    ASSERT_FALSE(w().PanAlarm->active());
    ASSERT_EQ(isAlarm(), 1);
    // the level back within its limits: no later pass raises it again
    VariableRegistry& r = w().registry;
    r.store(r.indexOf(QStringLiteral("Level")), QStringLiteral("50"));
    {
        HeldFile other(config());
        ASSERT_TRUE(other.held());
        // the click stores nothing itself and waits for no file
        const double held = test::heldMs([this] { clickRelease(); });
        std::cout << "release click under the held file: " << held << " ms\n";
        EXPECT_LT(held, test::HeldBoundMs);
        EXPECT_EQ(endedWith, -1);
        // refreshes meanwhile, once the writer met the held file (a moment
        // after the click; on a loaded machine its thread may not have run
        // yet), fail alike: the file log says so once
        EXPECT_FALSE(writer().waitWritten(5000)) << "the release's state stored under the held file";
        auto* log = qobject_cast<TForm20*>(shownTopLevel(QStringLiteral("Form20")));
        ASSERT_NE(log, nullptr);
        for (int i = 0; i < 2; ++i) buttonWithText(log, QStringLiteral("Refresh Table"))->click();
        EXPECT_EQ(logText().count(QStringLiteral("names not read again")), 1) << logText().toStdString();
        // the state not in the file yet, but in the writer's journal, which a
        // kill leaves for the next start: the release row goes to the history
        // meanwhile rather than wait in memory, where a kill would lose it
        const QString releases = QStringLiteral("SELECT COUNT(*) FROM alarmlog WHERE AlarmFlag = 0 AND AlarmMessage <> 'Acknowledged'");
        QElapsedTimer t;
        t.start();
        while (historyCount(releases) != 1 && t.elapsed() < 30000) settle(100);
        EXPECT_EQ(historyCount(releases), 1) << "the release row waits in memory for the held file";
        QFile journal(dir.filePath(QStringLiteral("alarm-states.journal")));
        ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
        EXPECT_TRUE(journal.readAll().contains("UPDATE TagVariable SET IsAlarm = ? WHERE ID = ?")) << "the release's state kept";
    }
    QElapsedTimer stored;
    stored.start();
    while (isAlarm() != 0 && stored.elapsed() < 40000) settle(100);
    EXPECT_EQ(isAlarm(), 0) << "the release was lost";
    // the release row once, also after the state is stored
    settle(1500);
    const QString releases = QStringLiteral("SELECT COUNT(*) FROM alarmlog WHERE AlarmFlag = 0 AND AlarmMessage <> 'Acknowledged'");
    while (historyCount(releases) != 1 && stored.elapsed() < 40000) settle(100);
    EXPECT_EQ(historyCount(releases), 1);
    EXPECT_EQ(endedWith, -1);
}

// A release confirmed while another program holds the file waits for it,
// the history's newest row still the alarm: a double click on the row
// meanwhile offers no second release, so the history gets one.
TEST_F(HeldAlarmStates, ASecondDoubleClickWhileTheReleaseWaitsForTheFileReleasesOnce)
{
    ASSERT_NO_FATAL_FAILURE(run());
    ASSERT_NO_FATAL_FAILURE(openRelease());
    ASSERT_TRUE(writer().waitWritten(5000));
    VariableRegistry& r = w().registry;
    r.store(r.indexOf(QStringLiteral("Level")), QStringLiteral("50"));
    auto* log = qobject_cast<TForm20*>(shownTopLevel(QStringLiteral("Form20")));
    ASSERT_NE(log, nullptr);
    {
        HeldFile other(config());
        ASSERT_TRUE(other.held());
        clickRelease();
        ASSERT_FALSE(log->PanelRelease->isVisibleTo(log));
        // the list read again, the alarm's row still its newest
        const auto answered = [log] {
            QElapsedTimer t;
            t.start();
            while ((log->reading() || HistoryReads::unanswered() > 0) && t.elapsed() < 20000) settle(20);
            settle(200);
        };
        answered();
        ASSERT_EQ(log->DBGrid1->model()->rowCount(), 1);
        emit log->DBGrid1->doubleClicked(log->DBGrid1->model()->index(0, 3));
        answered();
        EXPECT_FALSE(log->PanelRelease->isVisibleTo(log)) << "a second release offered";
        if (log->PanelRelease->isVisibleTo(log)) clickRelease();
    }
    QElapsedTimer t;
    t.start();
    while (!released() && t.elapsed() < 40000) settle(100);
    EXPECT_TRUE(released()) << "the release was lost";
    settle(1500);
    EXPECT_EQ(historyCount(QStringLiteral("SELECT COUNT(*) FROM alarmlog WHERE AlarmFlag = 0")), 1);
    EXPECT_EQ(endedWith, -1);
}

// "Quit Application" while the release's row waits for a slow history
// server, its state stored: the row is kept with the rows the quit keeps
// for the next start, which writes it, rather than lost with the window's
// reads (the alarm would then be released in the file and never in the
// history, and the next start would raise it a second time).
TEST_F(HeldAlarmStates, AQuitWhileTheReleaseRowWaitsForASlowServerKeepsTheRow)
{
    HoldingRelay relay(quint16(MariaDbPeer::shared().port()));
    sql(QStringLiteral("UPDATE configurasi SET MySQLPort = %1").arg(relay.port()));
    ASSERT_NO_FATAL_FAILURE(run());
    ASSERT_NO_FATAL_FAILURE(openRelease());
    ASSERT_TRUE(writer().waitWritten(5000));
    VariableRegistry& r = w().registry;
    r.store(r.indexOf(QStringLiteral("Level")), QStringLiteral("50"));
    relay.delayAnswers(1000, 1500);
    clickRelease();
    QElapsedTimer t;
    t.start();
    while (isAlarm() != 0 && t.elapsed() < 20000) settle(20);
    ASSERT_EQ(isAlarm(), 0) << "the release's state is stored";
    dialogs->answers = {Answer::Ok};
    w().quitCommand();
    shell.reset();
    ASSERT_TRUE(HistoryReads::waitIdle(30000));
    relay.delayAnswers(0, 0);
    const QString releases = QStringLiteral("SELECT COUNT(*) FROM alarmlog WHERE AlarmFlag = 0 AND AlarmMessage <> 'Acknowledged'");
    // the next start writes what the quit kept
    ASSERT_NO_FATAL_FAILURE(run());
    t.restart();
    while (historyCount(releases) < 1 && t.elapsed() < 60000) settle(100);
    settle(1000);
    EXPECT_EQ(historyCount(releases), 1) << "the release row was lost or stored twice";
    EXPECT_EQ(endedWith, -1);
}

// The same quit while the release row's send has not begun: the window's
// refresh, on the same slow server, still runs ahead of it on the windows'
// worker. The end drops that waiting send; the row must be kept all the
// same, or the file says released and the history never does.
TEST_F(HeldAlarmStates, AQuitWhileTheReleaseRowWaitsBehindARefreshKeepsTheRow)
{
    HoldingRelay relay(quint16(MariaDbPeer::shared().port()));
    sql(QStringLiteral("UPDATE configurasi SET MySQLPort = %1").arg(relay.port()));
    ASSERT_NO_FATAL_FAILURE(run());
    ASSERT_NO_FATAL_FAILURE(openRelease());
    ASSERT_TRUE(writer().waitWritten(5000));
    VariableRegistry& r = w().registry;
    r.store(r.indexOf(QStringLiteral("Level")), QStringLiteral("50"));
    auto* log = qobject_cast<TForm20*>(shownTopLevel(QStringLiteral("Form20")));
    ASSERT_NE(log, nullptr);
    relay.delayAnswers(4000, 4500);
    buttonWithText(log, QStringLiteral("Refresh Table"))->click();
    clickRelease();
    QElapsedTimer t;
    t.start();
    while (isAlarm() != 0 && t.elapsed() < 20000) settle(20);
    ASSERT_EQ(isAlarm(), 0) << "the release's state is stored";
    dialogs->answers = {Answer::Ok};
    // the row is in the spool file before the end's last batch goes out: a
    // server this slow gets no more of the quit than that batch's bound
    const double quitMs = test::heldMs([this] { w().quitCommand(); });
    std::cout << "quit with the release row on a slow server: " << quitMs << " ms\n";
    EXPECT_LT(quitMs, 3700);
    shell.reset();
    ASSERT_TRUE(HistoryReads::waitIdle(30000));
    relay.delayAnswers(0, 0);
    const QString releases = QStringLiteral("SELECT COUNT(*) FROM alarmlog WHERE AlarmFlag = 0 AND AlarmMessage <> 'Acknowledged'");
    ASSERT_NO_FATAL_FAILURE(run());
    t.restart();
    while (historyCount(releases) < 1 && t.elapsed() < 60000) settle(100);
    settle(1000);
    EXPECT_EQ(historyCount(releases), 1) << "the release row was lost or stored twice";
    EXPECT_EQ(endedWith, -1);
}

// The level crosses from high into high-high while the confirmed release
// waits for the file another program holds: the release releases the high
// alarm the operator confirmed; the high-high one, raised after it, stays
// raised and is raised once, not a second time after the release.
TEST_F(HeldAlarmStates, AClassRaisedWhileTheReleaseWaitsStaysRaisedOnce)
{
    ASSERT_NO_FATAL_FAILURE(run());
    ASSERT_NO_FATAL_FAILURE(openRelease());
    ASSERT_TRUE(writer().waitWritten(5000));
    VariableRegistry& r = w().registry;
    const QString highHigh = QStringLiteral("SELECT COUNT(*) FROM alarmlog WHERE AlarmPriority = 5");
    {
        HeldFile other(config());
        ASSERT_TRUE(other.held());
        clickRelease();
        r.store(r.indexOf(QStringLiteral("Level")), QStringLiteral("105"));
        w().TimeAlarm->fire();
        settle(1000);
    }
    const QString releases = QStringLiteral("SELECT COUNT(*) FROM alarmlog WHERE AlarmFlag = 0 AND AlarmMessage <> 'Acknowledged'");
    QElapsedTimer t;
    t.start();
    while ((historyCount(releases) < 1 || historyCount(highHigh) < 1) && t.elapsed() < 40000) settle(100);
    ASSERT_EQ(historyCount(releases), 1) << "the release was lost";
    // passes after the release, each given time for its row to go out
    for (int pass = 0; pass < 5; ++pass) {
        settle(300);
        w().TimeAlarm->fire();
    }
    settle(2000);
    EXPECT_EQ(historyCount(highHigh) + int(r.AlarmQueue.size()), 1) << "the high-high alarm raised twice or lost";
    const AlarmPoint* level = nullptr;
    for (const AlarmPoint& p : r.AlarmPoints)
        if (p.ID == 1) level = &p;
    ASSERT_NE(level, nullptr);
    EXPECT_TRUE(level->IsAlarm) << "the high-high alarm released with the high one";
    t.restart();
    while (isAlarm() != 1 && t.elapsed() < 20000) settle(100);
    EXPECT_EQ(isAlarm(), 1) << "the file says released while the high-high alarm stands";
    // the high-high alarm is the variable's newest row, released from the
    // window like any other, once
    auto* log = qobject_cast<TForm20*>(shownTopLevel(QStringLiteral("Form20")));
    ASSERT_NE(log, nullptr);
    const auto offered = [&] {
        emit log->DBGrid1->doubleClicked(log->DBGrid1->model()->index(0, 3));
        QElapsedTimer o;
        o.start();
        while (!log->PanelRelease->isVisibleTo(log) && o.elapsed() < 10000) settle(50);
        return log->PanelRelease->isVisibleTo(log);
    };
    ASSERT_TRUE(offered()) << "the high-high alarm cannot be released from the window";
    r.store(r.indexOf(QStringLiteral("Level")), QStringLiteral("50"));
    clickRelease();
    t.restart();
    while (historyCount(releases) < 2 && t.elapsed() < 40000) settle(100);
    EXPECT_EQ(historyCount(releases), 2);
    EXPECT_FALSE(offered()) << "a released alarm offered again";
    EXPECT_EQ(endedWith, -1);
}

// A quit right after another program let go of the file, the confirmed
// release's state still waiting in the writer's pause: after the quit the
// file's state and the history agree, the release stored in both (its row
// kept for the next start) or in neither.
TEST_F(HeldAlarmStates, AQuitWhileTheReleasesStateWaitsLeavesFileAndHistoryAgreeing)
{
    ASSERT_NO_FATAL_FAILURE(run());
    ASSERT_NO_FATAL_FAILURE(openRelease());
    ASSERT_TRUE(writer().waitWritten(5000));
    VariableRegistry& r = w().registry;
    r.store(r.indexOf(QStringLiteral("Level")), QStringLiteral("50"));
    {
        HeldFile other(config());
        ASSERT_TRUE(other.held());
        clickRelease();
        // long enough for the writer's pause to have grown past a second
        settle(8500);
    }
    dialogs->answers = {Answer::Ok};
    w().quitCommand();
    shell.reset();
    ASSERT_TRUE(HistoryReads::waitIdle(30000));
    int stored = -1;
    {
        QSqlDatabase db = ConfigDatabase::open(QStringLiteral("quit_probe"), config());
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT IsAlarm FROM TagVariable WHERE ID = 1")) && q.next()) stored = q.value(0).toInt();
        std::cout << "IsAlarm after the quit: " << stored << "\n";
    }
    ConfigDatabase::close(QStringLiteral("quit_probe"));
    ASSERT_NE(stored, -1);
    // the next start writes what the quit kept
    ASSERT_NO_FATAL_FAILURE(run());
    const QString releases = QStringLiteral("SELECT COUNT(*) FROM alarmlog WHERE AlarmFlag = 0 AND AlarmMessage <> 'Acknowledged'");
    QElapsedTimer t;
    t.start();
    while (historyCount(releases) < 1 && t.elapsed() < 20000) settle(100);
    EXPECT_EQ(historyCount(releases), stored == 0 ? 1 : 0)
        << "the file's state (IsAlarm = " << stored << ") and the history's release rows disagree";
    EXPECT_EQ(endedWith, -1);
}

// The program quits while another program still holds the file, an alarm
// state waiting for it: an alarm raised meanwhile, or a release the operator
// confirmed meanwhile. The next start, the file free, stores that state
// before its scan reads the states: the raise is not raised a second time
// (a second row in the history, a second notice), the release is not lost
// (the alarm shown raised again) and its row is in the history.
TEST_F(HeldAlarmStates, AStateWaitingForTheFileAtTheQuitIsStoredByTheNextStart)
{
    const QString raises = QStringLiteral("SELECT COUNT(*) FROM alarmlog WHERE AlarmFlag <> 0 AND AlarmMessage <> 'Acknowledged'");
    const QString releases = QStringLiteral("SELECT COUNT(*) FROM alarmlog WHERE AlarmFlag = 0 AND AlarmMessage <> 'Acknowledged'");
    for (const bool release : {false, true}) {
        SCOPED_TRACE(release ? "a release" : "a raise");
        shell.reset();
        sql(QStringLiteral("UPDATE TagVariable SET IsAlarm = 0, AlarmPriority = 0;"));
        ASSERT_NO_FATAL_FAILURE(run());
        VariableRegistry& r = w().registry;
        if (release) {
            ASSERT_NO_FATAL_FAILURE(openRelease());
            ASSERT_TRUE(writer().waitWritten(20000));
            r.store(r.indexOf(QStringLiteral("Level")), QStringLiteral("50"));
        }
        const int raisesBefore = historyCount(raises);
        const int releasesBefore = historyCount(releases);
        {
            HeldFile other(config());
            ASSERT_TRUE(other.held());
            if (release) {
                clickRelease();
            } else {
                r.ValuesProduced = true;
                w().TimeAlarm->fire();
                ASSERT_TRUE(w().PanAlarm->active()) << "the alarm is raised";
            }
            ASSERT_FALSE(writer().waitWritten(5000)) << "the state stored under the held file";
            dialogs->answers = {Answer::Ok};
            w().quitCommand();
            shell.reset();
        }
        ASSERT_TRUE(HistoryReads::waitIdle(30000));
        EXPECT_TRUE(logText().contains(QStringLiteral("Alarm states of 1 variables not stored at the end, kept for the next start")))
            << logText().toStdString();
        // the next start; the level as it was at the quit
        ASSERT_NO_FATAL_FAILURE(run());
        VariableRegistry& next = w().registry;
        if (release) next.store(next.indexOf(QStringLiteral("Level")), QStringLiteral("50"));
        next.ValuesProduced = true;
        for (int i = 0; i < 3; ++i) {
            w().TimeAlarm->fire();
            tick();
            settle(100);
        }
        ASSERT_TRUE(writer().waitWritten(20000));
        EXPECT_EQ(isAlarm(), release ? 0 : 1);
        QElapsedTimer t;
        t.start();
        const auto expected = [&] {
            return historyCount(raises) == raisesBefore + (release ? 0 : 1) && historyCount(releases) == releasesBefore + (release ? 1 : 0);
        };
        while (!expected() && t.elapsed() < 30000) settle(100);
        settle(1500);
        EXPECT_EQ(historyCount(raises), raisesBefore + (release ? 0 : 1)) << "raised again by the next start";
        EXPECT_EQ(historyCount(releases), releasesBefore + (release ? 1 : 0)) << "the release row";
        EXPECT_EQ(endedWith, -1);
    }
}

// "Release Alarm" while another program reads the file: the writer's try
// to store the release keeps new readers out while it waits for the lock,
// and the list's refresh that follows waits for that try, never failing on
// the program's own write.
TEST_F(HeldAlarmStates, RefreshAfterAReleaseNeverFailsOnTheProgramsOwnWrite)
{
    ASSERT_NO_FATAL_FAILURE(run());
    ASSERT_NO_FATAL_FAILURE(openRelease());
    ASSERT_TRUE(writer().waitWritten(5000));
    VariableRegistry& r = w().registry;
    r.store(r.indexOf(QStringLiteral("Level")), QStringLiteral("50"));
    QProcess reader;
    reader.start(QStringLiteral("sqlite3"), {config()});
    reader.write("BEGIN; SELECT 'read' || count(*) FROM TagVariable;\n");
    ASSERT_TRUE(reader.waitForReadyRead(5000));
    ASSERT_TRUE(reader.readAllStandardOutput().contains("read1"));
    // the level's way back to normal on its way: the writer's try waits for
    // the reader's lock when the operator confirms the release
    w().TimeAlarm->fire();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double held = test::heldMs([this] { clickRelease(); });
    std::cout << "release click under another program's read: " << held << " ms\n";
    EXPECT_LT(held, test::HeldBoundMs);
    EXPECT_FALSE(logText().contains(QStringLiteral("names not read again"))) << logText().toStdString();
    reader.write("ROLLBACK;\n.quit\n");
    reader.waitForFinished(5000);
    QElapsedTimer t;
    t.start();
    while (!released() && t.elapsed() < 40000) settle(100);
    EXPECT_TRUE(released()) << "the release was lost";
    EXPECT_EQ(endedWith, -1);
}

// A journal far longer than this program leaves (planted, or from a much
// larger plant), of the alarm states or of the event writes, is read at the
// start without holding the main thread, and what it keeps for this plant is
// stored.
TEST_F(HeldAlarmStates, ALongJournalIsReadWithoutHoldingTheStart)
{
    struct Case {
        const char* file;
        QByteArray sql;    // the statement, as the journal writes it
        QByteArray values; // one entry's values; %1 the key's number
        QString cut;       // the log's line on the entries past the bound
    };
    const QList<Case> cases{
        {"alarm-states.journal", "UPDATE TagVariable SET IsAlarm = ?, AlarmPriority = ? WHERE ID = ?",
         "[[\"i\",\"1\"],[\"i\",\"4\"],[\"i\",\"%1\"]]", QStringLiteral("100001 entries past the 200000 that wait at most")},
        {"event-writes.journal", "UPDATE TagActionMail SET IsSend = ?, LastSent = ? WHERE ActionID = ?",
         "[[\"i\",\"1\"],[\"i\",\"5\"],[\"i\",\"%1\"]]", QStringLiteral("290001 entries past the 10000 that wait at most")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        shell.reset();
        sql(QStringLiteral("UPDATE TagVariable SET IsAlarm = 0, AlarmPriority = 0;"));
        {
            QFile journal(dir.filePath(QString::fromLatin1(c.file)));
            ASSERT_TRUE(journal.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // this plant's variable 1 first, then 300,000 keys of no row here
            QByteArray text;
            for (int i = 0; i <= 300000; ++i) {
                const QByteArray id = QByteArray::number(i == 0 ? 1 : 100000 + i);
                text += "{\"k\":\"" + id + "\",\"n\":\"" + QByteArray::number(i + 1) + "\",\"sql\":\"" + c.sql + "\",\"v\":"
                        + QByteArray(c.values).replace("%1", id) + ",\"w\":\"x\"}\n";
            }
            ASSERT_EQ(journal.write(text), text.size());
        }
        const double before = test::threadCpuMs();
        ASSERT_NO_FATAL_FAILURE(run());
        const double cpu = test::threadCpuMs() - before;
        std::cout << c.file << ": the start's main-thread CPU with 300,001 entries: " << cpu << " ms\n";
        // the start's own work is a small part of it; reading the journal on
        // the main thread costs seconds
        EXPECT_LT(cpu, 2500);
        if (QByteArray(c.file).startsWith("alarm")) {
            ASSERT_TRUE(writer().waitWritten(120000));
            EXPECT_EQ(isAlarm(), 1) << "the journal's state of the plant's variable";
        } else {
            ASSERT_TRUE(sharedEventParts(w()).rowWrites->waitWritten(120000));
        }
        QElapsedTimer t;
        t.start();
        while (!logText().contains(c.cut) && t.elapsed() < 10000) settle(50);
        EXPECT_TRUE(logText().contains(c.cut)) << logText().toStdString();
        EXPECT_EQ(endedWith, -1);
    }
}

// Another program reading the file (a shared lock held open): the main
// thread still reads it, and the writer's tries to commit, which keep new
// readers out while they wait for the lock, keep them out briefly only.
TEST_F(HeldAlarmStates, ReadLockOfAnotherProgramHoldsTheMainThreadBrieflyOnly)
{
    ASSERT_NO_FATAL_FAILURE(run());
    QProcess reader;
    reader.start(QStringLiteral("sqlite3"), {config()});
    reader.write("BEGIN; SELECT 'read' || count(*) FROM TagVariable;\n");
    ASSERT_TRUE(reader.waitForReadyRead(5000));
    ASSERT_TRUE(reader.readAllStandardOutput().contains("read1"));
    // the switch stores the panel's event rows meanwhile: their writes try on and on too
    ASSERT_TRUE(shell->services.GantiPanel(1));
    VariableRegistry& r = w().registry;
    r.ValuesProduced = true;
    double longest = 0;
    QElapsedTimer all;
    all.start();
    for (int pass = 0; all.elapsed() < 6000; ++pass) {
        // the level in and out of alarm: a state to store on every pass
        r.store(r.indexOf(QStringLiteral("Level")), pass % 2 ? QStringLiteral("95") : QStringLiteral("50"));
        // the hold of the main thread, not a loaded machine's queue for a CPU
        longest = std::max(longest, test::heldMs([this] {
            w().TimeAlarm->fire();
            QSqlQuery q(w().DASHBOARD());
            EXPECT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM TagPanel")));
        }));
        settle(100);
    }
    // a commit of the writer waiting for its lock keeps the reads out all that wait
    std::printf("a read of another program open: the main thread held at most %.0f ms\n", longest);
    EXPECT_LT(longest, 150) << "the main thread waited for a writer's try";
    reader.write("ROLLBACK;\n.quit\n");
    reader.waitForFinished(5000);
    EXPECT_TRUE(writer().waitWritten(5000));
}

} // namespace
} // namespace qr::test
