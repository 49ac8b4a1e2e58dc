// The started program on the demo configuration: the tank level's alarm on
// the banner with its sound, acknowledged by a click, and the pump's event
// firing and released by the event engine of the panel on screen.
#include "shell/ShellFixture.h"

#include "alarms/AlarmScan.h"
#include "platform/ComponentList.h"
#include "shell/MainTick.h"
#include "peers/HeldFile.h"
#include "peers/SocatPair.h"
#include "shell/AlarmWiring.h"
#include "shell/ShellStop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSerialPort>
#include <QThread>

namespace qr::test {
namespace {

class AlarmWiringTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // a runtime folder of this test's own (the companion's and DDE sockets)
        QDir(dir.path()).mkdir("run");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.filePath("run")));
        QFile::remove(dir.filePath("Quantrove.mdb"));
        QString error;
        ASSERT_TRUE(schema::createDatabase(dir.filePath("Quantrove.mdb"), schema::Kind::Config, true, &error))
            << error.toStdString();
        QFile wav(dir.filePath("alarm.wav"));
        ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
        wav.close();
        start();
        ASSERT_TRUE(shell->main->state.PanelReady);
    }

    void store(const QString& name, const QString& value)
    {
        VariableRegistry& r = shell->main->registry;
        r.store(r.indexOf(name), value);
        r.ValuesProduced = true;
    }

    void click(QWidget* w)
    {
        QMouseEvent e(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
};

TEST_F(AlarmWiringTest, DemoTankLevelAlarmShowsSoundsQueuesItsRowsAndIsAcknowledged)
{
    MainWindow& w = *shell->main;
    w.state.HistoryServerReady = true;
    store("DemoTankLevel", "85");
    w.TimeAlarm->setTag(tag::Running);
    w.TimeAlarm->fire();
    EXPECT_TRUE(w.PanAlarm->active());
    EXPECT_EQ(w.PanAlarm->text(), "13-Dec-2026 12:00:00  Tank level high");
    EXPECT_TRUE(shell->alarms->abcWaveFile1.playing());
    EXPECT_EQ(w.TimeAlarm->interval(), 100);
    ASSERT_EQ(w.registry.AlarmQueue.size(), 1u);
    EXPECT_EQ(w.registry.AlarmQueue.rows()[0].ID, 5);
    EXPECT_EQ(w.registry.AlarmQueue.rows()[0].AlarmPriority, 4);
    // the state is stored off the main thread, right after the pass
    QElapsedTimer stored;
    stored.start();
    while (value("SELECT AlarmPriority FROM TagVariable WHERE ID = 5").toInt() != 4 && stored.elapsed() < 5000)
        QThread::msleep(10);
    EXPECT_EQ(value("SELECT AlarmPriority FROM TagVariable WHERE ID = 5").toInt(), 4);

    click(w.PanAlarm);
    EXPECT_FALSE(w.PanAlarm->active());
    EXPECT_EQ(w.PanAlarm->text(), "13-Dec-2026 12:00:00  Acknowledged");
    EXPECT_FALSE(shell->alarms->abcWaveFile1.playing());
    ASSERT_EQ(w.registry.AlarmQueue.size(), 2u);
    EXPECT_EQ(w.registry.AlarmQueue.rows()[1].AlarmMessage, "Acknowledged");
    EXPECT_EQ(w.registry.AlarmQueue.rows()[1].DataValue, "85");
}

// The scan's states go to the disk off the main thread: a pass on a file
// that another program holds takes no longer than on a free one, raises its
// alarm once, and the state is stored as soon as the file is free.
TEST_F(AlarmWiringTest, ScanPassDoesNotWaitForAHeldFileAndStoresTheStateOnceItIsFree)
{
    MainWindow& w = *shell->main;
    w.state.HistoryServerReady = true;
    w.TimeAlarm->setTag(tag::Running);
    {
        HeldFile other(dir.filePath("Quantrove.mdb"));
        ASSERT_TRUE(other.held());
        store("DemoTankLevel", "85");
        QElapsedTimer pass;
        qint64 longest = 0;
        for (int i = 0; i < 5; ++i) {
            pass.start();
            w.TimeAlarm->fire();
            longest = std::max(longest, pass.elapsed());
        }
        EXPECT_LT(longest, 250) << "a pass waited for the held file";
        EXPECT_TRUE(w.PanAlarm->active());
        EXPECT_EQ(w.registry.AlarmQueue.size(), 1u) << "the alarm is raised once, not on every pass";
        // the writer meets the lock and says so once, in the file log
        QElapsedTimer held;
        held.start();
        while (!logText().contains("Alarm states not stored, tried again: ") && held.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QElapsedTimer stored;
    stored.start();
    while (value("SELECT AlarmPriority FROM TagVariable WHERE ID = 5").toInt() != 4 && stored.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(value("SELECT AlarmPriority FROM TagVariable WHERE ID = 5").toInt(), 4);
    EXPECT_EQ(value("SELECT IsAlarm FROM TagVariable WHERE ID = 5").toInt(), 1);
    // the writer's lines reach the file log on the main thread, after the
    // state is stored: a loaded machine can take a while to post them
    QElapsedTimer told;
    told.start();
    while (!logText().contains("Alarm states are stored again") && told.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(logText().count("Alarm states not stored, tried again: "), 1) << logText().toStdString();
    EXPECT_EQ(logText().count("Alarm states are stored again"), 1) << logText().toStdString();
}

// The pump's event tells each start once: a pump found running (after the
// program's start or "Run Quantrove", when every value begins anew), the
// device's later reads of a running pump and a return to the landing panel
// add no row; a stop and a new start add one.
TEST_F(AlarmWiringTest, DemoPumpEventTellsEachStartOnce)
{
    MainWindow& w = *shell->main;
    MarkedTimer* events = shell->data->VrEvent;
    EXPECT_TRUE(events->enabled());
    VariableRegistry& r = w.registry;
    AlarmSide& a = *shell->alarms;
    // A tick that meets the program's own writes locking the file (the
    // event indexes stored after a start or a panel switch, slow under load)
    // skips its pass; the timer's next tick comes 100 ms later and reads the
    // rows again. Ticking back to back would take the program's own lock for
    // another program's, so the pass is ticked, with the loop running
    // between, until it has run.
    const auto tick = [&] {
        QElapsedTimer waited;
        waited.start();
        while (events->enabled()) {
            events->fire();
            if (!a.eventsStale && !a.eventsWaitForFile) return;
            ASSERT_LT(waited.elapsed(), 30000) << "the events were never read";
            QThread::msleep(40);
            QCoreApplication::processEvents();
        }
    };
    const auto poll = [&](const char* pump, const char* secondsOn) {
        store("DemoPump", QString::fromLatin1(pump));
        store("DemoPumpOnTime", QString::fromLatin1(secondsOn));
        tick();
        tick();
    };
    store("DemoTankLevel", "42.5");
    poll("1", "0"); // the pump read before its time on
    poll("1", "300");
    EXPECT_EQ(r.EventQueue.size(), 0u) << "a pump found running is no start";

    poll("0", "0");
    poll("1", "1");
    ASSERT_EQ(r.EventQueue.size(), 1u);
    const EventLogRow& row = r.EventQueue.rows()[0];
    EXPECT_EQ(row.EventName, "Pump started at level 42.5");
    EXPECT_EQ(row.ID, 8);
    EXPECT_EQ(row.DataValue, "1");
    EXPECT_EQ(row.DataDateTime, "2026-12-13 12:00:00");
    poll("1", "2");
    EXPECT_EQ(r.EventQueue.size(), 1u) << "a pump that keeps running";

    // to the Process panel and back by the menu, the pump running meanwhile
    ASSERT_EQ(ComponentList::tagOf(w.Menu[1]), 2);
    for (QPushButton* b : {w.Menu[1], w.Menu[0]}) {
        b->click();
        TimeEventTimer(*shell);
        poll("1", "3");
    }
    ASSERT_EQ(w.state.CurrentPanelID, 1);
    EXPECT_EQ(r.EventQueue.size(), 1u) << "back on the landing panel";
    poll("1", "60");
    EXPECT_EQ(r.EventQueue.size(), 1u);

    poll("0", "0");
    poll("1", "1");
    EXPECT_EQ(r.EventQueue.size(), 2u) << "a new start";
}

TEST_F(AlarmWiringTest, QuittingSilencesTheSirenWithItsOffTextAndTheSound)
{
    SocatPair pair;
    QSerialPort far;
    far.setPortName(pair.b());
    ASSERT_TRUE(far.open(QIODevice::ReadWrite));
    MainWindow& w = *shell->main;
    EXPECT_EQ(w.ComPortSettings.SendOn, "[ON]"); // the default TagAlarm row
    w.ComPortSettings.PortName = pair.a();
    AlarmSide& a = *shell->alarms;
    ASSERT_TRUE(a.siren->open());
    a.abcWaveFile1.setFileName(dir.filePath("alarm.wav"));
    a.abcWaveFile1.play();

    stopForQuit(*shell);
    EXPECT_FALSE(a.abcWaveFile1.playing());
    EXPECT_FALSE(shell->ComPort->isOpen());
    QByteArray got;
    while (far.waitForReadyRead(200)) got += far.readAll();
    EXPECT_EQ(got, "[ON][OFF]");
}

} // namespace
} // namespace qr::test
