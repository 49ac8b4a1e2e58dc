// The event engine of pop-up panel windows on plain panel hosts: two windows
// showing one panel fire and release their events on their own, a "CLOSE"
// action closes the window after the pass, text variables are emptied
// rather than logged, a program starts shortly after the pass, and a write
// to a published variable goes to a real mosquitto.
#include "DashboardFixture.h"
#include "SecondWindow.h"
#include "links/MqttTestKit.h"
#include "actions/popup/PopUpEvents.h"
#include "dashboard/RuntimeNames.h"
#include "links/rest/RestGrids.h"
#include "links/rest/ResultTable.h"
#include "peers/HeldFile.h"
#include "peers/MosquittoPeer.h"
#include "platform/ConfigWriteQueue.h"
#include "platform/FileLog.h"
#include "platform/Notices.h"
#include "registry/WritePaths.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QSqlQuery>

using namespace qr;
using namespace qr::test;

namespace {

// Gives each pop-up test panel 1 ("Pumps") with four program variables and one label, a file log
// in the test directory and recorded notices, so a test can check that nothing was shown to the
// user.
class PopUpEventsTest : public DashboardFixture {
protected:
    void SetUp() override
    {
        // The base fixture runs first because `dir`, `db` and `sql` used below come from it.
        DashboardFixture::SetUp();
        FileLog::open(dir.path(), QStringLiteral("test"));
        notices = std::make_shared<RecordedNotices>();
        Notices::install(notices);
        // The items' IDs are what the actions' ID columns point at: in the tests below, ID 2
        // writes Level, ID 3 writes Name and ID 4 writes Free.
        sql(QStringLiteral(R"(
INSERT INTO TagPanel (PanelID, PanelName) VALUES (1, 'Pumps');
INSERT INTO TagItem (PanelID, ID, Notes, DataDisplay, DataType, Scaling) VALUES
  (1, 1, 'Pump', 'Float', 'Program Variables', ''),
  (1, 2, 'Level', 'Float', 'Program Variables', ''),
  (1, 3, 'Name', 'ASCII Strings', 'Program Variables', ''),
  (1, 4, 'Free', 'Float', 'Program Variables', '=no target');
INSERT INTO TagLabel (PanelID, ID, TagCaption) VALUES (1, 1, 'Idle');
)"));
        // Each entry is split at its first '=' into name and value; for example, "Level=50" sets
        // Level to 50, and Stamp is a date text that the log-row test expects not to be used.
        for (const char* v : {"Pump=0", "Level=50", "Name=Tank", "Free=1", "Stamp=2020-01-01 00:00:00"}) {
            const QString e = QString::fromLatin1(v);
            variable(e.section('=', 0, 0), e.section('=', 1));
        }
    }
    // Undoes SetUp in reverse order, so the notices and the log are gone before the base fixture
    // tears the database down.
    void TearDown() override
    {
        Notices::install(nullptr);
        FileLog::close();
        DashboardFixture::TearDown();
    }

    // A once-per-activation event of panel 1 that holds while Pump is 1.
    int addEvent(const QString& name = QStringLiteral("pump on"))
    {
        // RunOnce 1 makes the event once-per-activation: it acts when its condition turns true and
        // is released when it turns false.
        sql(QStringLiteral("INSERT INTO TagEvent (PanelID, EventName, RunOnce) VALUES (1, '%1', 1);").arg(name));
        const int id = lastId();
        // The event holds while Pump equals 1; the tests switch it with set("Pump", "1") and
        // set("Pump", "0").
        sql(QStringLiteral("INSERT INTO TagCondition (EventID, ID, ConditionSymbol, DataValue, ConditionParameter) "
                           "VALUES (%1, 1, '=', '1', 'Pump = 1');")
                .arg(id));
        return id;
    }
    // Reads the rowid of this connection's last insert, or returns 0 when the query gives no row.
    int lastId()
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT last_insert_rowid()"));
        return q.next() ? q.value(0).toInt() : 0;
    }
    // The value as the registry holds it, as text, so numbers compare as "50" and not as 50.0.
    QString value(const char* name) { return registry.IsiData(registry.indexOf(QString::fromLatin1(name))); }

    std::shared_ptr<RecordedNotices> notices;
};

TEST_F(PopUpEventsTest, TwoWindowsOnOnePanelFireAndReleaseOnTheirOwn)
{
    const int e = addEvent();
    // the stored index is the main window's; a pop-up must not act on it
    sql(QStringLiteral("INSERT INTO TagActionLabel (EventID, ID, TagCaption, TagFontColor, TagBackgroundColor, NewTagCaption, "
                       "NewTagFontColor, NewTagBackgroundColor, NodeID) VALUES (%1, 1, 'Idle', 0, 13421772, 'Running', 255, "
                       "65280, 0);")
            .arg(e));
    // Two windows built over the same host share the registry, so Pump is the same for both, but
    // each window has its own widgets.
    SecondWindow a(*host), b(*host);
    const auto label = [](SecondWindow& w) { return w.widget<QLabel>(QStringLiteral("ItemTagLabel1")); };
    RebuildDashboard(*a.host);
    RebuildDashboard(*b.host);
    ASSERT_TRUE(label(a) && label(b));
    // Each install gets its own engine and timer, so a pass runs only when that window's timer
    // fires.
    PopUpEvents* ea = PopUpEvents::install(*a.host, 1, {});
    PopUpEvents* eb = PopUpEvents::install(*b.host, 1, {});
    ASSERT_TRUE(ea && ea->timer() && ea->timer()->enabled());
    ASSERT_TRUE(eb && eb->timer());

    set(QStringLiteral("Pump"), QStringLiteral("1"));
    // fire() runs one pass at once, so the label can be checked on the next line without an event
    // loop.
    ea->timer()->fire();
    EXPECT_EQ(label(a)->text(), "Running");
    EXPECT_EQ(label(b)->text(), "Idle") << "only the window whose pass ran";
    eb->timer()->fire();
    EXPECT_EQ(label(b)->text(), "Running");

    set(QStringLiteral("Pump"), QStringLiteral("0"));
    ea->timer()->fire();
    EXPECT_EQ(label(a)->text(), "Idle");
    // b's pass has not yet seen Pump at 0, so its event stays fired until its own timer runs.
    EXPECT_EQ(label(b)->text(), "Running") << "b's latch is still set";
    // a label showing something else since is left as it is by the release
    label(b)->setText(QStringLiteral("Manual"));
    eb->timer()->fire();
    // The release sets the caption back only while the label still shows what the action put
    // there.
    EXPECT_EQ(label(b)->text(), "Manual");

    // a panel without events runs no timer; uninstalling stops it
    PopUpEvents::uninstall(*a.host);
    // Uninstall deletes the engine later, so the posted deferred deletes must run before of() can
    // return null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(PopUpEvents::of(*a.host), nullptr);
    // Panel 2 has no TagEvent rows, so the install has no timer to run.
    PopUpEvents* none = PopUpEvents::install(*b.host, 2, {});
    EXPECT_EQ(none->timer(), nullptr);
    EXPECT_EQ(PopUpEvents::of(*b.host), none) << "a new install replaces the old one";
}

TEST_F(PopUpEventsTest, CloseActionClosesAfterThePassAndTextVariablesAreEmptied)
{
    const int e = addEvent(QStringLiteral("fill"));
    sql(QStringLiteral(R"(
INSERT INTO TagAction (EventID, ActionName, ID, NewDataValue) VALUES
  (%1, 'close', 2, '42'),
  (%1, 'stamp@Stamp', 2, ''),
  (%1, 'empty', 3, ''),
  (%1, 'link', 2, '@:Other'),
  (%1, 'popup', 4, '>:7');
)").arg(e));
    build();
    int closed = 0;
    PopUpEvents* events = PopUpEvents::install(*host, 1, {.closeWindow = [&closed] { ++closed; }});
    set(QStringLiteral("Pump"), QStringLiteral("1"));
    // The fraction .75 of a day is 18:00, the time the log row is expected to carry.
    clock.setNow(46369.75); // 18:00
    events->timer()->fire();

    // A close action only asks for the close; the window closes once the event loop runs.
    EXPECT_EQ(closed, 0) << "the window closes after the pass";
    EXPECT_EQ(value("Level"), "42") << "the other columns of the close action still run";
    EXPECT_EQ(value("Name"), "") << "a text variable is emptied";
    // The text before the emptying is kept as the variable's previous value.
    EXPECT_EQ(registry.PreviousValues.entry(registry.indexOf("Name")).text(), "Name=Tank");
    EXPECT_EQ(value("Free"), ">:7") << "no pop-up opens from a pop-up: the text is written";
    ASSERT_EQ(registry.EventQueue.size(), 1u) << "one log row: the number variable's";
    const EventLogRow& row = registry.EventQueue.rows().front();
    EXPECT_EQ(row.EventName, "fill");
    EXPECT_EQ(row.DataDateTime, "2026-12-13 18:00:00") << "the pass time, not the named variable's";
    // The close action turns the timer off, so no second pass can run before the window goes.
    EXPECT_FALSE(events->timer()->enabled());

    QCoreApplication::processEvents();
    EXPECT_EQ(closed, 1);
    events->timer()->fire();
    QCoreApplication::processEvents();
    // The timer is still off, so firing it again neither runs a pass nor closes again.
    EXPECT_EQ(closed, 1) << "no pass after the close";
}

TEST_F(PopUpEventsTest, TextConditionsAreParsedNotComparedAsTexts)
{
    sql(QStringLiteral("INSERT INTO TagEvent (PanelID, EventName) VALUES (1, 'named');"));
    sql(QStringLiteral("INSERT INTO TagCondition (EventID, ID, ConditionSymbol, DataValue, ConditionParameter) "
                       "VALUES (%1, 3, '=', 'Tank', 'Name = Level');")
            .arg(lastId()));
    build();
    PopUpEvents* events = PopUpEvents::install(*host, 1, {});
    TLineParser parser;
    // A main-window engine over the same registry shows the difference: it compares the stored
    // text "Tank", while the pop-up evaluates "Name = Level".
    EventEngine mainEngine(registry, parser, TestConnection);
    mainEngine.load(1);
    // the main window compares the stored text; the pop-up evaluates the condition
    EXPECT_EQ(mainEngine.conditionResult(mainEngine.events().front()), ">1");
    EXPECT_EQ(events->engine().conditionResult(events->engine().events().front()), ">0");
}

TEST_F(PopUpEventsTest, ProgramsStartShortlyAfterThePassEvenWhenTheWindowCloses)
{
    // two programs of one pass, and the window's events gone right after it
    const QString first = dir.filePath(QStringLiteral("first"));
    const QString second = dir.filePath(QStringLiteral("second"));
    const int e = addEvent();
    sql(QStringLiteral("INSERT INTO TagActionApplication (EventID, ApplicationName, ApplicationParameter) "
                       "VALUES (%1, 'touch', '%2'), (%1, 'touch', '%3');")
            .arg(e)
            .arg(first, second));
    build();
    PopUpEvents* events = PopUpEvents::install(*host, 1, {});
    set(QStringLiteral("Pump"), QStringLiteral("1"));
    QElapsedTimer elapsed;
    elapsed.start();
    events->timer()->fire();
    // The program is only pending after the pass; the file does not exist yet.
    EXPECT_EQ(events->stage().pendingProgram(), "touch");
    EXPECT_FALSE(QFileInfo::exists(first));
    // The window's events are removed before the programs run, and both files must still appear
    // within 5 s.
    PopUpEvents::uninstall(*host);
    ASSERT_TRUE(qr::test::waitUntil([&] { return QFileInfo::exists(first) && QFileInfo::exists(second); }, 5000));
    // Measured from just before the pass, the start came at least 90 ms later.
    EXPECT_GE(elapsed.elapsed(), 90);
}

TEST_F(PopUpEventsTest, RestActionStartsTheWindowsOwnGrid)
{
    const int e = addEvent();
    // Both grids are named "Weather"; only grid 4 belongs to panel 1, and that is the one the
    // action must start.
    sql(QStringLiteral(R"(
INSERT INTO TagGrid (ID, PanelID, GridName, ServerName, ServerPort, APIName) VALUES
  (4, 1, 'Weather', '127.0.0.1', '9', 'w'), (5, 2, 'Weather', '127.0.0.1', '9', 'w');
INSERT INTO TagActionApplication (EventID, ApplicationName, ApplicationParameter) VALUES (%1, 'REST', 'Weather');
)").arg(e));
    build();
    ASSERT_TRUE(rest::RestGrids::installOnPopUp(*host, 1, nullptr));
    auto* poll = components.findAs<MarkedTimer>(names::jsonData(4));
    ASSERT_TRUE(poll);
    // The poll starts off, so an enabled timer can only come from the REST action.
    poll->setEnabled(false);
    PopUpEvents* events = PopUpEvents::install(*host, 1, {});
    set(QStringLiteral("Pump"), QStringLiteral("1"));
    events->timer()->fire();
    EXPECT_TRUE(poll->enabled());
    EXPECT_EQ(poll->tag(), 4);
    rest::RestGrids::uninstallFromPopUp(*host);
}

TEST_F(PopUpEventsTest, WriteToAPublishedVariableIsPublishedNotStored)
{
    test::MosquittoPeer peer;
    test::MosquittoSub sub(peer.port(), QStringLiteral("plant/#"));
    ASSERT_TRUE(sub.ready) << sub.output.toStdString();
    test::ClientRig rig;
    rig.client->start(test::planFor(peer.host(), peer.port()));
    ASSERT_TRUE(test::waitUntil([&] { return rig.client->state() == MqttPublisher::State::Connected; }, 10000));
    WritePaths writes(registry);
    writes.setPublisher(rig.client.get());
    registry.TopicNameList.append(QStringLiteral("Level"), QStringLiteral("plant/level"));

    const int e = addEvent();
    // ID 2 writes Level + 5 = 55 to a variable with a topic; ID 4 writes 7 to Free, which has
    // neither a topic nor a DDE target.
    sql(QStringLiteral(R"(
INSERT INTO TagAction (EventID, ID, NewDataValue, ChangeDataModbus) VALUES
  (%1, 2, '=Level+5', 1),
  (%1, 4, '7', 1);
)").arg(e));
    build();
    PopUpEvents* events = PopUpEvents::install(*host, 1, {.writes = &writes});
    set(QStringLiteral("Pump"), QStringLiteral("1"));
    events->timer()->fire();
    ASSERT_TRUE(sub.waitForMessages(1)) << sub.output.toStdString();
    // The broker gets 55 while the registry keeps 50: a published write is not stored locally.
    EXPECT_EQ(sub.messages(), QStringList({"plant/level 55"}));
    EXPECT_EQ(value("Level"), "50") << "published only";
    EXPECT_EQ(value("Free"), "7") << "no topic and no DDE target: stored";
    EXPECT_TRUE(notices->shown.isEmpty());
}

} // namespace

// A pop-up's message event fires while another program writes the file, and
// the window is closed and opened again within the message's pause: the
// throttle its first window gave still waits to be stored, and it is what
// the window opened again goes by, so the message is queued once.
TEST_F(PopUpEventsTest, MessageOfAHeldPassIsQueuedOnceOverTheWindowOpenedAgain)
{
    // Gives the event a mail action, so each pass that fires it asks the throttle before queuing a
    // row.
    const int e = addEvent(QStringLiteral("mail"));
    sql(QStringLiteral("INSERT INTO TagActionMail (EventID, EmailSubject, EmailPriority, EmailBody, SendTo)"
                       " VALUES (%1, 'Level alarm', 'High', 'Level {Level}', 'ops@example.com');")
            .arg(e));
    build();
    const QString path = dir.filePath(QStringLiteral("Quantrove.mdb"));
    // Both installs share one write queue and one throttle set, so the second window sees the
    // throttle of the first while it still waits to be stored.
    ConfigWriteQueue queue(path, QStringLiteral("Event writes"));
    actions::MailThrottles throttles;
    const PopUpEventsSetup setup{.rowWrites = &queue, .throttles = &throttles};
    set(QStringLiteral("Pump"), QStringLiteral("1"));
    {
        // Another program holds write access to the file, so the queue cannot store the row or the
        // throttle yet.
        HeldFile held(path, Hold::Write);
        ASSERT_TRUE(held.held());
        PopUpEvents::install(*host, 1, setup)->timer()->fire();
        PopUpEvents::uninstall(*host);
        // 10 s later is still inside the message's pause, so the window opened again must not
        // queue the mail again.
        clock.advanceMs(10000);
        PopUpEvents::install(*host, 1, setup)->timer()->fire(); // the window opened again
        PopUpEvents::uninstall(*host);
    }
    // Once the file is released, the queue stores what waited; 20 s bounds that wait.
    ASSERT_TRUE(queue.waitWritten(20000));
    QSqlQuery q(db);
    // Exactly one MailServer row proves that the throttle of the first pass held over the second
    // window.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM MailServer")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1) << "queued again before its pause was over";
}
