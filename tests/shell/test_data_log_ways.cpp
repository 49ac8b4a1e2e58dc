// Every way into "View Data Log" opens the one real viewer on the program's
// history server: the "View Log" button, a label's "DATALOG" link and an
// event's "DATALOG" action.
#include "ShellFixture.h"
#include "history/viewers/TForm14.h"
#include "history/HistorySetup.h"
#include "history/HistoryReads.h"
#include "peers/HoldingRelay.h"
#include "peers/MariaDbPeer.h"
#include "shell/MainTick.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPushButton>

namespace qr::test {
namespace {

class DataLogWaysTest : public ShellFixture {
public:
    void SetUp() override
    {
        ShellFixture::SetUp();
        MariaDbPeer& db = MariaDbPeer::shared();
        // a history database of its own: the tests may run side by side
        const QString database = QStringLiteral("DataLogWays_") +
                                 QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()).left(40);
        db.execAsRoot({QStringLiteral("CREATE DATABASE IF NOT EXISTS `%1`").arg(database)});
        sql(QStringLiteral("INSERT INTO configurasi (MySQLHost, MySQLPort, MySQLUserName, MySQLPassword, MySQLDatabaseName, SendTimeOut)"
                           " VALUES ('127.0.0.1', %1, '%2', '%3', '%4', 5);"
                           "INSERT INTO TagPanel (PanelID, PanelName, MenuLine1, MenuLine2, LandingPanel) VALUES (1, 'Home', 'Home', '', 1);"
                           "INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, Scaling, DefaultData, DataLogger)"
                           " VALUES (1, 'Level', 'Program Variables', 'Float', '', '5', 1);")
                .arg(db.port())
                .arg(db.user(), db.password(), database));
    }
    void TearDown() override
    {
        for (TForm14* f : viewers()) delete f;
        ShellFixture::TearDown();
    }

    void run()
    {
        makeShell();
        ASSERT_EQ(start(), int(Startup(*shell).steps().size())) << shell->lastErrorText.toStdString();
        ASSERT_TRUE(shell->main->state.HistoryServerReady);
        ScriptedDialogs boxes;
        ASSERT_TRUE(history::CreateDatabase(shell->main->History, boxes));
        shell->main->show();
    }

    static QList<TForm14*> viewers()
    {
        QList<TForm14*> out;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TForm14*>(t)) out << f;
        for (QWidget* t : QApplication::allWidgets())
            if (auto* f = qobject_cast<TForm14*>(t); f && !out.contains(f)) out << f;
        return out;
    }
    static void settle(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // One shown viewer and no stand-in window of the same title.
    void expectTheRealViewer(const char* way)
    {
        const QList<TForm14*> shown = viewers();
        ASSERT_EQ(shown.size(), 1) << way;
        EXPECT_TRUE(shown.front()->isVisible()) << way;
        EXPECT_EQ(shown.front()->windowTitle(), "View Data Log");
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible() && t->windowTitle() == "View Data Log")
                EXPECT_NE(qobject_cast<TForm14*>(t), nullptr) << way << ": a window that is not the viewer";
    }
};

TEST_F(DataLogWaysTest, ViewLogButtonOpensTheViewer)
{
    ASSERT_NO_FATAL_FAILURE(run());
    shell->main->fcShapeBtn1->click();
    expectTheRealViewer("button");
}

TEST_F(DataLogWaysTest, DataLogLinkOfALabelOpensTheViewer)
{
    // a dashboard the operator may work (not read-only)
    sql("INSERT INTO TagInit (ShowDateTime, LockPanel, EditModbus, EnableEvent, ShowNewsTicker, ShowMenu, LastKnownError,"
        " EnableMQTTBroker, MQTTBrokerPort) VALUES (0, 0, 0, 1, 0, 1, 0, 0, 1883);"
        "INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption, PosX, PosY, Notes) "
        "VALUES (1, 1, 'ItemTagLabel1', 'Log', 10, 10, '@:DATALOG');");
    ASSERT_NO_FATAL_FAILURE(run());
    auto* label = qobject_cast<QWidget*>(shell->main->components.find(QStringLiteral("ItemTagLabel1")));
    ASSERT_NE(label, nullptr);
    const QPointF at(3, 3);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, label->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(label, &e);
    }
    // the link is served by the main tick: give a loaded machine a few ticks
    QElapsedTimer waited;
    waited.start();
    while (viewers().isEmpty() && waited.elapsed() < 5000) settle(20);
    settle(150);
    expectTheRealViewer("link");
}

TEST_F(DataLogWaysTest, DataLogActionOfAnEventOpensTheViewer)
{
    sql("INSERT INTO TagItem (PanelID, ID, TagName, Notes, DataDisplay, PosX, PosY) VALUES (1, 5, 'ItemTagData5', 'Level', 'Float', 20, 20);"
        "INSERT INTO TagEvent (PanelID, EventID, EventName, RunOnce) VALUES (1, 1, 'Look', 1);"
        "INSERT INTO TagCondition (EventID, ID, ConditionSymbol, DataValue, ConditionParameter) VALUES (1, 5, '>', '1', 'Level > 1');"
        "INSERT INTO TagAction (EventID, ActionName, ID, NewDataValue) VALUES (1, 'log', 5, '@:DATALOG');");
    ASSERT_NO_FATAL_FAILURE(run());
    for (int i = 0; i < 20 && viewers().isEmpty(); ++i) {
        TimeEventTimer(*shell);
        settle(100);
    }
    expectTheRealViewer("action");
}

// "Quit Application" while the viewer's read waits on a server whose every
// answer comes 1 to 1.5 s late: the program ends within its bound, and the
// windows' worker with it (the read under way is cut, not waited for).
TEST_F(DataLogWaysTest, AQuitWhileTheViewerReadsEndsWithinItsBound)
{
    HoldingRelay relay(quint16(MariaDbPeer::shared().port()));
    sql(QStringLiteral("UPDATE configurasi SET MySQLPort = %1").arg(relay.port()));
    ASSERT_NO_FATAL_FAILURE(run());
    relay.delayAnswers(1000, 1500);
    shell->main->fcShapeBtn1->click();
    ASSERT_EQ(viewers().size(), 1);
    ASSERT_TRUE(viewers().front()->reading()) << "the viewer's read is under way";
    settle(1200); // the read's connection is being opened
    dialogs->answers = {Answer::Ok};
    QElapsedTimer quitting;
    quitting.start();
    shell->main->quitCommand();
    shell.reset();
    ASSERT_TRUE(HistoryReads::waitIdle(30000));
    const qint64 took = quitting.elapsed();
    std::printf("quit with the viewer's read under way: %lld ms\n", static_cast<long long>(took));
    EXPECT_LT(took, 8000) << "the README's bound of a quit";
}

} // namespace
} // namespace qr::test
