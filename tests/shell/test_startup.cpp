/*
 * Tests that drive the program's start, its error policy and its quit, in two ways. Most tests
 * build a shell through the fixture, seed its configuration database with SQL, run the start steps
 * in process and check the main window's state, the file log and the recorded error row. The rest
 * launch the built program as a child process with its own program folder, sometimes on a private
 * X server driven by xdotool, and check its log, its windows and how it exits. A history server
 * reached through a relay that delays its answers lets the tests reach the slow-link cases. The
 * fixture's start returns how many steps ran; a full start returns 31.
 */
#include "ShellFixture.h"
#include "WindowSystemClose.h"
#include "common/AppException.h"
#include <QTcpServer>
#include "peers/HoldingRelay.h"
#include "peers/MariaDbPeer.h"
#include "peers/Ports.h"
#include "platform/RuntimeDir.h"
#include "shell/MainTick.h"
#include "shell/MenuButtons.h"
#include "shell/ShellStop.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QDirIterator>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>

#include <functional>

#include <cstdio>
#include <string>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace qr;
using namespace qr::test;

// Adds nothing to the fixture; it only names the group of tests.
class StartupTest : public ShellFixture {};

// The step order is part of the contract: the step counts passed to start options and returned by
// start in other tests index into this list, counted from one.
TEST_F(StartupTest, StepsRunInTheirOrder)
{
    makeShell();
    Startup s(*shell);
    QStringList names;
    // Only the names are compared, so a step that is renamed, moved, added or dropped fails here
    // before it shifts the counts used elsewhere.
    for (const StartupStep& step : s.steps()) names << step.name;
    EXPECT_EQ(names, QStringList({"ForceLocale", "PresetDateRange", "Operator", "ExceptionHandler", "RenderStart",
                                  "CloseNotebook", "CompactDatabase", "DeviceLinkProbe", "ProgramFolder",
                                  "BrowserEmulation", "Configurasi", "HistorySettings", "RetargetHistory",
                                  "HistoryProbe", "ClearFlags", "FullScreen", "Separators", "SirenPort",
                                  "CoverScreen", "TagInit", "Panels", "StartPanel", "LoginRequest", "Build",
                                  "Events", "MqttClient", "EventTables", "LocateStartPanel", "StartRunning",
                                  "SerialPort", "BuiltInBroker"}));
}

// With no rows seeded, a full start still runs all 31 steps and creates a default panel, then
// lands on it with the menu closed and every live timer but the event engine running.
TEST_F(StartupTest, EmptyConfigurationStartsOnTheDefaultPanel)
{
    // The service hooks record their calls so that both the set and the order of the data-side
    // calls are checked, not only whether they happened.
    std::vector<QString> calls;
    makeShell();
    shell->services.RebuildDashboard = [&] { calls.push_back("RebuildDashboard"); };
    shell->services.ReloadModbus = [&] { calls.push_back("ReloadModbus"); };
    shell->services.BindWidgetValueIndexes = [&] { calls.push_back("BindWidgetValueIndexes"); };
    shell->services.PlayTimer = [&] { calls.push_back("PlayTimer"); };
    shell->services.TimerShowValTimer = [&] { calls.push_back("TimerShowValTimer"); };
    const int done = start();
    MainWindow& w = *shell->main;

    // 31 is the full length of the step list, so no step was skipped or failed.
    EXPECT_EQ(done, 31);
    EXPECT_EQ(calls, (std::vector<QString>{"RebuildDashboard", "ReloadModbus", "BindWidgetValueIndexes", "PlayTimer",
                                           "TimerShowValTimer"}));
    EXPECT_EQ(value("SELECT PanelName FROM TagPanel").toString(), "Main Panel");
    EXPECT_FALSE(w.Menu[0]->isHidden());
    // The button text is the panel's two menu lines joined by a line break; the default panel has
    // an empty second line, which leaves the trailing break.
    EXPECT_EQ(w.Menu[0]->text(), "Home\n");
    EXPECT_EQ(w.notebookPage(), "Blank") << "the side menu starts closed";
    EXPECT_EQ(w.notebookWidth(), 0);
    EXPECT_EQ(w.state.CurrentPanelID, value("SELECT PanelID FROM TagPanel").toInt());
    EXPECT_EQ(w.state.CurrentPanelTitle, "<p>Home<br></p>");
    // With one panel button in the first slot, the View Log button takes the next slot, which is
    // slot 2.
    EXPECT_EQ(w.fcShapeBtn1->y(), menuButtonTop(2));
    EXPECT_EQ(w.state.PanelBusy, 0);
    EXPECT_TRUE(w.state.PanelReady);
    EXPECT_FALSE(w.state.SafeMode);
    EXPECT_TRUE(w.TimeEvent->enabled());
    EXPECT_EQ(w.TimeEvent->tag(), tag::Running);
    EXPECT_TRUE(shell->data->TimerShowVal->enabled());
    EXPECT_FALSE(shell->data->VrEvent->enabled()) << "no events, no event engine";
    EXPECT_FALSE(w.ImgShoot->isVisibleTo(&w));
    // The chart feed counts as ready when no client is needed at all, which is the case with an
    // empty configuration.
    EXPECT_TRUE(w.state.ChartFeedReady) << "no publish topic and no broker address: no client";
    EXPECT_EQ(w.registry.IsiData(0), "anonymous");
    EXPECT_EQ(w.Button2->text(), "Open Menu");
    EXPECT_FALSE(w.TopBar->isVisibleTo(&w));
    EXPECT_TRUE(logText().contains("; Start TALVO Quantrove\n")) << logText().toStdString();
    EXPECT_TRUE(logText().startsWith("2026-12-13 12:00:00; ")) << logText().toStdString();
    // -1 in endedWith means the policy never asked the program to end.
    EXPECT_EQ(endedWith, -1);
}

// Each case seeds a landing panel, some ordinary panels, a web pop-up panel and, in one case, a
// login panel. It then checks how many menu buttons show, where View Log sits and which panel the
// start lands on.
TEST_F(StartupTest, MenuButtonsFollowThePanelRows)
{
    struct Case {
        const char* name;
        // The landing panel always takes the first button, so visible buttons come to ordinary
        // plus one until the cap is reached.
        int ordinary;          // ordinary panels besides the landing panel
        bool loginPanel;       // one more panel with URL "*"
        int visibleButtons;
        int viewLogTop;
        bool startsOnLogin;
    };
    // Worked numbers: three ordinary panels give 1 + 3 = 4 buttons and View Log in slot 5. Ten
    // give only 9 buttons, and View Log sits at a fixed 590. One ordinary panel plus a login panel
    // gives 2 buttons and View Log in slot 3, because the login panel takes no button.
    const Case cases[] = {
        {"three ordinary panels", 3, false, 4, menuButtonTop(5), false},
        {"ten ordinary panels", 10, false, 9, 590, false},
        {"login panel", 1, true, 2, menuButtonTop(3), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh program folder and shell, so the fixture is torn down, a new
        // temporary folder is built in place of the old one, and the fixture is set up again
        // before seeding.
        TearDown();
        dir.remove();
        new (&dir) QTemporaryDir();
        SetUp();
        QString rows = "INSERT INTO TagPanel (PanelName, MenuLine1, MenuLine2, LandingPanel) VALUES ('Landing', 'Overview of the plant', 'Line two text', 1);";
        for (int i = 1; i <= c.ordinary; ++i)
            rows += QStringLiteral("INSERT INTO TagPanel (PanelName, MenuLine1, MenuLine2) VALUES ('P%1', 'Panel %1', '');").arg(i);
        // The web panel whose URL names the landing panel never shows as a button; no case counts
        // it among the visible buttons.
        rows += "INSERT INTO TagPanel (PanelName, WebPanel, URL) VALUES ('Pop', 1, 'Landing');";
        if (c.loginPanel) rows += "INSERT INTO TagPanel (PanelName, URL) VALUES ('Login', '*');";
        sql(rows);
        start();
        MainWindow& w = *shell->main;
        int visible = 0;
        for (QPushButton* b : w.Menu) visible += b->isHidden() ? 0 : 1;
        EXPECT_EQ(visible, c.visibleButtons);
        // Both menu lines are cut to twelve characters: "Overview of the plant" becomes "Overview
        // of " and "Line two text" becomes "Line two tex".
        EXPECT_EQ(w.Menu[0]->text(), "Overview of \nLine two tex");
        EXPECT_EQ(w.fcShapeBtn1->y(), c.viewLogTop);
        // The second button carries tag 2, P1 is given MenuID 2, and its ComponentID is the index
        // of the component named Menu2. The panel row, the button and the component list must
        // agree on one numbering.
        EXPECT_EQ(ComponentList::tagOf(w.Menu[1]), 2);
        EXPECT_EQ(value("SELECT MenuID FROM TagPanel WHERE PanelName = 'P1'").toInt(), 2);
        EXPECT_EQ(value("SELECT ComponentID FROM TagPanel WHERE PanelName = 'P1'").toInt(), w.components.indexOf("Menu2"));
        // A panel with URL "*" makes the start ask for a login and land on that panel instead of
        // the landing panel.
        EXPECT_EQ(w.state.requests.StartupLoginRequest, c.startsOnLogin);
        const QString startName = c.startsOnLogin ? "Login" : "Landing";
        EXPECT_EQ(w.state.CurrentPanelID, value("SELECT PanelID FROM TagPanel WHERE PanelName = '" + startName + "'").toInt());
        // Nine buttons are the cap, so the tenth ordinary panel is left with MenuID 0.
        if (c.ordinary == 10)
            EXPECT_EQ(value("SELECT MenuID FROM TagPanel WHERE PanelName = 'P10'").toInt(), 0) << "the tenth gets no button";
    }
}

// With neither a landing nor a login panel, the lowest PanelID is chosen: here 7, not 9, and not
// the insertion order alone.
TEST_F(StartupTest, WithoutLandingOrLoginPanelTheFirstPanelIsShown)
{
    sql("INSERT INTO TagPanel (PanelID, PanelName) VALUES (7, 'Seven');"
        "INSERT INTO TagPanel (PanelID, PanelName) VALUES (9, 'Nine');");
    EXPECT_EQ(start(), 31);
    EXPECT_EQ(shell->main->state.CurrentPanelID, 7);
    EXPECT_EQ(shell->main->state.PanelBusy, 0);
}

// A recorded error (LastKnownError 1) puts the start into SafeMode, which holds back acquisition
// and the event engine even though an event row exists. The first tick then shows the stored
// message once, leaves SafeMode and clears the record.
TEST_F(StartupTest, RecordedCrashStartsInSafeModeAndTheFirstTickShowsIt)
{
    sql("INSERT INTO TagInit (LastKnownError, ErrorMessage) VALUES (1, 'EAccessViolation : boom');"
        "INSERT INTO TagEvent (PanelID, EventName) VALUES (1, 'E');");
    bool played = false;
    makeShell();
    shell->services.PlayTimer = [&] { played = true; };
    start();
    MainWindow& w = *shell->main;
    EXPECT_TRUE(w.state.SafeMode);
    EXPECT_FALSE(played) << "no acquisition in SafeMode";
    EXPECT_FALSE(shell->data->VrEvent->enabled());
    // TimeEventTimer is one tick of the main timer called directly; the notice is shown there
    // rather than during the start.
    TimeEventTimer(*shell);
    EXPECT_TRUE(dialogs->showed("Hello, Please Edit Your Panel Configuration.\r\nBecause Last Used Found an Error : \r\n\r\n"
                                "EAccessViolation : boom"));
    EXPECT_FALSE(w.state.SafeMode);
    EXPECT_EQ(value("SELECT LastKnownError FROM TagInit").toInt(), 0);
}

// An unreachable history server is written to TagInit as an error, but it does not stop the start
// or switch on SafeMode. The record is shown by the first tick and then cleared, so it is reported
// once.
TEST_F(StartupTest, HistoryServerDownIsRecordedButAcquisitionRuns)
{
    // The port is meant to have nothing listening, so the connection attempt fails fast instead of
    // waiting out the two-second send timeout.
    const quint16 closed = freeTcpPort();
    sql(QStringLiteral("INSERT INTO configurasi (MySQLHost, MySQLPort, MySQLUserName, MySQLDatabaseName, SendTimeOut)"
                       " VALUES ('127.0.0.1', %1, 'root', 'DataLog', 2);"
                       "INSERT INTO TagVariable (Notes, DataLogger) VALUES ('Logged', 1);").arg(closed));
    bool played = false;
    makeShell();
    shell->services.PlayTimer = [&] { played = true; };
    start();
    MainWindow& w = *shell->main;
    EXPECT_FALSE(w.state.HistoryServerReady);
    EXPECT_FALSE(w.state.SafeMode);
    // Acquisition runs even though the history is not ready; only the logging side waits for the
    // server.
    EXPECT_TRUE(played);
    EXPECT_EQ(value("SELECT ErrorMessage FROM TagInit").toString(), "EMyError : Can Not Connect to MySQL Database Server");
    TimeEventTimer(*shell);
    EXPECT_TRUE(dialogs->showed("Hello, Please Edit Your Panel Configuration.\r\nBecause Last Used Found an Error : \r\n\r\n"
                                "EMyError : Can Not Connect to MySQL Database Server"));
    EXPECT_EQ(value("SELECT LastKnownError FROM TagInit").toInt(), 0) << "shown once, then cleared";
}

// Uses the shared database peer with a real account, so the history check succeeds and leaves no
// error record.
TEST_F(StartupTest, HistoryServerUpIsReady)
{
    MariaDbPeer& db = MariaDbPeer::shared();
    db.execAsRoot({"CREATE DATABASE IF NOT EXISTS DataLog"});
    sql(QStringLiteral("INSERT INTO configurasi (MySQLHost, MySQLPort, MySQLUserName, MySQLPassword, MySQLDatabaseName, SendTimeOut)"
                       " VALUES ('127.0.0.1', %1, '%2', '%3', 'DataLog', 5);"
                       "INSERT INTO TagVariable (Notes, DataLogger) VALUES ('Logged', 1);")
            .arg(db.port()).arg(db.user(), db.password()));
    start();
    EXPECT_TRUE(shell->main->state.HistoryServerReady);
    EXPECT_EQ(value("SELECT LastKnownError FROM TagInit").toInt(), 0);
    // The password is passed into the configuration row, so its absence from the log shows it is
    // never written there.
    EXPECT_FALSE(logText().contains(db.password())) << "no secret in the file log";
}

// A history server behind a link that answers every piece 2.5 s late: the
// start does not wait for it; the answer, when it comes, makes the history
// ready and starts the logger.
TEST_F(StartupTest, SlowHistoryLinkDoesNotHoldTheStart)
{
    // The relay sits between the program and the database and delays each answer by 2.5 s. The
    // send timeout of 30 s is far larger, so the connection succeeds late rather than failing.
    MariaDbPeer& db = MariaDbPeer::shared();
    db.execAsRoot({"CREATE DATABASE IF NOT EXISTS DataLogSlow"});
    HoldingRelay relay(db.port());
    sql(QStringLiteral("INSERT INTO configurasi (MySQLHost, MySQLPort, MySQLUserName, MySQLPassword, MySQLDatabaseName, SendTimeOut)"
                       " VALUES ('127.0.0.1', %1, '%2', '%3', 'DataLogSlow', 30);"
                       "INSERT INTO TagVariable (Notes, DataLogger) VALUES ('Logged', 1);")
            .arg(relay.port()).arg(db.user(), db.password()));
    relay.delayAnswers(2500, 2500);
    makeShell();
    MainWindow& w = *shell->main;
    {
        // The steps run in their own scope, so the Startup object is gone before the test waits
        // for the late answer; that answer must arrive without it.
        Startup s(*shell);
        // Every step must finish even while the history connection is still pending.
        EXPECT_EQ(s.run(), int(s.steps().size()));
    }
    EXPECT_FALSE(w.state.HistoryServerReady) << "the start waited for the slow link";
    EXPECT_TRUE(w.TimeEvent->enabled());
    EXPECT_FALSE(shell->data->TimerLog->enabled());
    QElapsedTimer t;
    t.start();
    while (!w.state.HistoryServerReady && t.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(w.state.HistoryServerReady);
    EXPECT_TRUE(shell->data->TimerLog->enabled()) << "the logger starts with the late answer";
    EXPECT_EQ(value("SELECT LastKnownError FROM TagInit").toInt(), 0);
    // A null pending notice means the late success left no error for the next tick to show.
    EXPECT_TRUE(w.PendingErrorNotice.isNull());
}

// The program itself: the browser engine is up by the time the dashboard
// is live, though no panel shows a web view yet, so the first web view does
// not start it while the links and the history are served.
TEST_F(StartupTest, TheProgramStartsTheBrowserEngineBeforeTheDashboardIsLive)
{
    // The program is started in a child process with its own program folder and the offscreen
    // platform, so no display is needed.
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUANTROVE_HOME", dir.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QR_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    // Polls in 50 ms steps until the start line appears, 60 s pass, or the program exits; the exit
    // check keeps a crashed program from costing the full minute.
    while (!logText().contains("Start TALVO Quantrove") && waited.elapsed() < 60000 && program.state() == QProcess::Running)
        program.waitForFinished(50);
    ASSERT_TRUE(logText().contains("Start TALVO Quantrove")) << logText().toStdString();
    QStringList engineThreads;
    // On Linux each thread of a process has a folder under /proc/<pid>/task whose comm file holds
    // the thread's name. Threads whose name starts with the engine's prefix show that the browser
    // engine is already running.
    for (const QFileInfo& task : QDir(QStringLiteral("/proc/%1/task").arg(program.processId())).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(task.filePath() + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("Chrome_")) engineThreads << task.fileName();
    }
    // The thread names are collected before terminate, so the process is still alive while they
    // are read.
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(30000));
    EXPECT_FALSE(engineThreads.isEmpty()) << "the browser engine is not started";
}

namespace {

// Every file under the folder with its size and time of change, to tell
// whether anything was written.
QStringList filesOf(const QString& folder)
{
    // Hidden and system entries and folders are included as well, so a lock file or a folder the
    // program makes would also count as a change.
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        // lstat reports a link itself rather than its target; an entry that vanishes between
        // listing and stat is skipped.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) continue;
        // Size plus the modification time down to nanoseconds tells two snapshots apart even when
        // a file is rewritten with the same size.
        out << QStringLiteral("%1 %2 %3.%4").arg(path).arg(st.st_size).arg(st.st_mtim.tv_sec).arg(st.st_mtim.tv_nsec);
    }
    // Sorting makes two snapshots comparable regardless of the iterator's order.
    out.sort();
    return out;
}

// An X server of the test's own, for a program whose box must be answered.
struct OwnXServer {
    // The Xvfb process; it lives exactly as long as this object.
    QProcess server;
    // Set to ":" plus the number the server reports; it stays empty if the server never reports
    // one, which callers check.
    QString display;
    OwnXServer()
    {
        // -displayfd 1 makes Xvfb pick a free display number and write it, followed by a newline,
        // to its standard output. -nolisten tcp keeps it off the network.
        server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                              QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                              QStringLiteral("tcp")});
        QByteArray said;
        QElapsedTimer t;
        t.start();
        // Reads output until the newline arrives, the server exits, or 60 s pass, in 100 ms waits.
        while (!said.contains('\n') && t.elapsed() < 60000 && server.state() != QProcess::NotRunning) {
            server.waitForReadyRead(100);
            said += server.readAllStandardOutput();
        }
        if (said.contains('\n')) display = QLatin1Char(':') + QString::fromLatin1(said.trimmed());
    }
    ~OwnXServer()
    {
        server.terminate();
        // Escalates to kill if the server ignores terminate for 5 s, then waits so no child
        // process is left behind.
        if (!server.waitForFinished(5000)) server.kill();
        server.waitForFinished();
    }
    // xdotool on this server; its output
    QString xdotool(const QStringList& arguments, int ms = 30000)
    {
        QProcess x;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        x.setProcessEnvironment(env);
        x.start(QStringLiteral("xdotool"), arguments);
        x.waitForFinished(ms);
        return QString::fromUtf8(x.readAllStandardOutput()).trimmed();
    }
};

} // namespace

// A second start on a folder that a running program uses (a double start, an
// autostart and a hand start) says so in a box naming the folder and ends,
// writing nothing: no compaction, no log line, no broker. The lock is the
// system's, so a program killed with -9 leaves none behind: the next start
// runs.
TEST_F(StartupTest, ASecondStartOnAFolderInUseSaysSoAndEndsWritingNothing)
{
    // A built-in broker on a known port gives an outside sign that the first program really runs,
    // beyond its log line.
    const quint16 brokerPort = freeTcpPort();
    sql(QStringLiteral("INSERT INTO TagInit (EnableMQTTBroker, MQTTBrokerPort) VALUES (1, %1);").arg(brokerPort));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUANTROVE_HOME", dir.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Both program launches share the same folder and offscreen environment; only the second one
    // is moved onto the private X server.
    const auto startProgram = [&](QProcess& program) {
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(QR_PROGRAM), {});
        return program.waitForStarted();
    };
    // Waits until the log holds the given number of start lines. The count matters because the
    // third run appends to the same log as the first.
    const auto waitStarted = [&](QProcess& program, int starts) {
        QElapsedTimer waited;
        waited.start();
        while (logText().count("Start TALVO Quantrove") < starts && waited.elapsed() < 60000 && program.state() == QProcess::Running)
            program.waitForFinished(50);
        return logText().count("Start TALVO Quantrove") == starts;
    };
    QProcess first;
    ASSERT_TRUE(startProgram(first));
    // The guard kills the first program on every exit path, including a failed assertion, so the
    // lock and the broker port do not outlive the test.
    const auto endFirst = qScopeGuard([&first] {
        first.kill();
        first.waitForFinished();
    });
    ASSERT_TRUE(waitStarted(first, 1)) << logText().toStdString();
    ASSERT_TRUE(tcpPortOpen(brokerPort)) << "the first program's broker";

    // the first program is stopped while the second starts, so whatever is
    // written meanwhile is the second's
    ::kill(pid_t(first.processId()), SIGSTOP);
    // Both snapshots are taken after the first program is stopped, so any later change can only
    // come from the second start.
    const QStringList before = filesOf(dir.path());
    const QString logBefore = logText();
    OwnXServer x;
    ASSERT_FALSE(x.display.isEmpty()) << "no X server";
    QProcess second;
    QProcessEnvironment onX = env;
    // The second start needs a real display because its box must stand until someone answers it;
    // offscreen would leave nothing to click.
    onX.insert("QT_QPA_PLATFORM", "xcb");
    onX.insert("DISPLAY", x.display);
    second.setProcessEnvironment(onX);
    second.start(QStringLiteral(QR_PROGRAM), {});
    ASSERT_TRUE(second.waitForStarted());
    const QString box = QStringLiteral("TALVO Quantrove already runs on the program folder %1. This start ends; use the "
                                       "program that runs, or end it first.")
                            .arg(QDir(dir.path()).absolutePath());
    QByteArray told;
    QElapsedTimer waited;
    waited.start();
    // The second program also prints the message to standard error; reading until the first
    // newline captures exactly that one line.
    while (!told.contains('\n') && waited.elapsed() < 60000 && second.state() == QProcess::Running) {
        second.waitForReadyRead(100);
        told += second.readAllStandardError();
    }
    EXPECT_EQ(QString::fromUtf8(told).trimmed(), QStringLiteral("quantrove: ") + box);
    // the box stands until it is answered, then the program ends
    const QString window = x.xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                      QStringLiteral("--name"), QStringLiteral("TALVO Quantrove for Industrial IoT")});
    ASSERT_FALSE(window.isEmpty()) << "no box";
    EXPECT_EQ(second.state(), QProcess::Running) << "ended without waiting for the box";
    // Only the first window id is used if the search returned several lines.
    x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window.section(QLatin1Char('\n'), 0, 0)});
    x.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    // Exit code 1 with a normal exit means the program ended on purpose after the box, not through
    // a crash.
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(filesOf(dir.path()), before) << "the second start wrote to the folder";
    EXPECT_EQ(logText(), logBefore);
    ::kill(pid_t(first.processId()), SIGCONT);
    std::printf("second start on a folder in use: exit code %d, files %s, log %s\n", second.exitCode(),
                filesOf(dir.path()) == before ? "unchanged" : "changed", logText() == logBefore ? "unchanged" : "changed");

    // killed with -9, the first leaves no lock: the next start runs
    ::kill(pid_t(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(10000));
    QProcess third;
    ASSERT_TRUE(startProgram(third));
    // Two start lines: one from the first program and one from the third, since the second wrote
    // none.
    EXPECT_TRUE(waitStarted(third, 2)) << logText().toStdString();
    third.terminate();
    EXPECT_TRUE(third.waitForFinished(30000));
}

// The program itself on a slow history server (every answer 1.5 s late):
// "View Log" opens the data-log viewer, whose first read is still on its way
// when "Quit Application" is confirmed. The program ends: the viewer and the
// read it waits for keep no process alive without a window (and with the
// program folder's lock).
TEST_F(StartupTest, TheProgramEndsWhenTheQuitComesWhileTheDataLogViewerReads)
{
    // Same relay setup as the slow-link test, but the delay is set only after the program has
    // connected, so the start itself is quick and only later reads are slow.
    MariaDbPeer& db = MariaDbPeer::shared();
    db.execAsRoot({"CREATE DATABASE IF NOT EXISTS DataLogQuit"});
    HoldingRelay relay(db.port());
    sql(QStringLiteral("INSERT INTO configurasi (MySQLHost, MySQLPort, MySQLUserName, MySQLPassword, MySQLDatabaseName, SendTimeOut)"
                       " VALUES ('127.0.0.1', %1, '%2', '%3', 'DataLogQuit', 30);"
                       "INSERT INTO TagVariable (Notes, DataLogger) VALUES ('Logged', 1);")
            .arg(relay.port()).arg(db.user(), db.password()));
    OwnXServer x;
    ASSERT_FALSE(x.display.isEmpty()) << "no X server";
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUANTROVE_HOME", dir.path());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", x.display);
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QR_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted());
    const auto ended = qScopeGuard([&program] {
        program.kill();
        program.waitForFinished();
    });
    QElapsedTimer waited;
    waited.start();
    const QString connected = QStringLiteral("History server 127.0.0.1:%1 connected").arg(relay.port());
    // The log line naming the relay's port marks a completed history connection; up to 120 s is
    // allowed for that.
    while (!logText().contains(connected) && waited.elapsed() < 120000 && program.state() == QProcess::Running)
        program.waitForFinished(50);
    ASSERT_TRUE(logText().contains(connected)) << logText().toStdString();
    const QString caption = QStringLiteral("TALVO Quantrove for Industrial IoT");
    const auto visible = [&x](const QString& name) {
        return x.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    const QStringList main = visible(caption);
    // Exactly one visible main window, whose id is later told apart from the quit question's.
    ASSERT_EQ(main.size(), 1);
    const auto click = [&x](int left, int top) {
        x.xdotool({QStringLiteral("mousemove"), QString::number(left), QString::number(top), QStringLiteral("click"), QStringLiteral("1")});
    };
    // Polls every 50 ms for up to 60 s and returns the condition's final value, so a late success
    // still counts.
    const auto waitFor = [](const std::function<bool()>& condition) {
        QElapsedTimer t;
        t.start();
        while (!condition() && t.elapsed() < 60000) QThread::msleep(50);
        return condition();
    };

    // From here on each relayed answer takes 1.5 s, so the viewer's first read is still pending
    // when the quit comes.
    relay.delayAnswers(1500, 1500);
    // the side menu of the full-screen window with its one panel button
    click(54, 750); // "Open Menu" on the bottom bar
    click(41, 98);  // "View Log", under "Home"
    ASSERT_TRUE(waitFor([&] { return !visible(QStringLiteral("View Data Log")).isEmpty(); })) << "no data-log viewer";
    // the viewer lies over the menu: the main window comes to the front, the
    // viewer stays open with its read under way
    x.xdotool({QStringLiteral("windowraise"), main.first()});
    click(41, 686); // "Quit Application"
    QString box;
    // The question carries the same caption as the main window, so it is found as the one visible
    // window with that caption that is not the main one.
    ASSERT_TRUE(waitFor([&] {
        for (const QString& w : visible(caption))
            if (!main.contains(w)) box = w;
        return !box.isEmpty();
    })) << "no question";
    x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), box});
    x.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    QElapsedTimer quit;
    quit.start();
    // the quit's own bound is 8 s; the margin is for a loaded machine, a
    // program that does not end stays for good
    EXPECT_TRUE(program.waitForFinished(40000)) << "the program stays after its window closed";
    // The elapsed time is only printed, not asserted; the 40 s wait above is the real bound.
    const qint64 quitMs = quit.elapsed();
    EXPECT_TRUE(logText().contains("Quit TALVO Quantrove"));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    std::printf("quit while the data-log viewer reads on a slow server: %s after %lld ms\n",
                program.state() == QProcess::NotRunning ? "ended" : "still running", quitMs);
}

// The session's end closes the window, then signals. A close of the window
// system in the editor with typed values waits for the question whether to
// store them; the signal that comes meanwhile ends the program in order all
// the same (what it runs stopped, the quit logged), not by Qt's end alone.
TEST_F(StartupTest, ASignalWhileTheWindowSystemsCloseWaitsForTheEditorsQuestionEndsInOrder)
{
    // Editing and the menu are enabled and LastKnownError is 0, so the start reaches the panel
    // with no error notice in the way.
    sql("INSERT INTO TagInit (ShowDateTime, LockPanel, EditModbus, EnableEvent, ShowNewsTicker, ShowMenu, LastKnownError)"
        " VALUES (1, 0, 0, 1, 0, 1, 0);");
    OwnXServer x;
    ASSERT_FALSE(x.display.isEmpty()) << "no X server";
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUANTROVE_HOME", dir.path());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", x.display);
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QR_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted());
    const auto ended = qScopeGuard([&program] {
        program.kill();
        program.waitForFinished();
    });
    const QString caption = QStringLiteral("TALVO Quantrove for Industrial IoT");
    const auto visible = [&x](const QString& name) {
        return x.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    // This waitFor also stops as soon as the program exits, and allows up to 120 s, polling in 100
    // ms steps.
    const auto waitFor = [&program](const std::function<bool()>& condition) {
        QElapsedTimer t;
        t.start();
        while (!condition() && t.elapsed() < 120000 && program.state() == QProcess::Running) program.waitForFinished(100);
        return condition();
    };
    const auto click = [&x](int left, int top) {
        x.xdotool({QStringLiteral("mousemove"), QString::number(left), QString::number(top), QStringLiteral("click"), QStringLiteral("1")});
    };
    ASSERT_TRUE(waitFor([&] { return visible(caption).size() == 1; })) << "no main window";
    const QString main = visible(caption).first();

    // the clock opens the panel's information window, whose "Edit Panel"
    // opens the editor; its "Sirene Config" page is stored by its own Save
    click(900, 750);
    ASSERT_TRUE(waitFor([&] { return !visible(QStringLiteral("Main Info")).isEmpty(); })) << "no information window";
    click(957, 697); // "Edit Panel"
    ASSERT_TRUE(waitFor([&] { return logText().contains("Editor opened"); })) << logText().toStdString();
    click(57, 403);  // "Sirene Config"
    click(220, 326); // "Send On :"
    // End and then one typed character change the field's value, so closing the editor has
    // something unsaved to ask about.
    x.xdotool({QStringLiteral("key"), QStringLiteral("End")});
    x.xdotool({QStringLiteral("type"), QStringLiteral("X")});

    // The close request comes from the window system rather than from the program's own quit
    // command, which is what opens the store question.
    ASSERT_TRUE(sendWindowSystemClose(x.display, main.toULong()));
    // A second window with the main caption is the question; the signal is sent only once it is
    // open.
    ASSERT_TRUE(waitFor([&] { return visible(caption).size() == 2; })) << "no question";
    ::kill(pid_t(program.processId()), SIGTERM);
    EXPECT_TRUE(program.waitForFinished(40000)) << "the program stays";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // The quit line shows the program's own end path ran, not just Qt's exit from the event loop.
    EXPECT_TRUE(logText().contains("Quit TALVO Quantrove")) << "the window's end did not run:\n" << logText().toStdString();
}

TEST_F(StartupTest, StopAfterAStep)
{
    // Stopping after step 19, CoverScreen, leaves the dashboard cover up and the panel busy, with
    // the main tick not yet started.
    EXPECT_EQ(start({.stopAfter = 19}), 19);
    MainWindow& w = *shell->main;
    EXPECT_EQ(w.state.PanelBusy, 1);
    EXPECT_TRUE(w.ImgShoot->isVisibleTo(&w)) << "covered while the dashboard is built";
    EXPECT_FALSE(w.TimeEvent->enabled());
}

TEST_F(StartupTest, FailureWhileCoveredUncoversAndKeepsTheProgram)
{
    // Step 24 is Build, which runs while the screen is covered; start reports 23 finished steps.
    // The failure is shown and logged but not recorded, the cover is removed, and the main tick
    // runs, so the program can still be quit.
    EXPECT_EQ(start({.failAt = 24}), 23);
    MainWindow& w = *shell->main;
    EXPECT_EQ(endedWith, -1) << "a failure while busy does not end the program";
    EXPECT_FALSE(w.ImgShoot->isVisibleTo(&w));
    EXPECT_EQ(w.state.PanelBusy, 0);
    EXPECT_TRUE(w.TimeEvent->enabled()) << "quit stays possible";
    EXPECT_TRUE(dialogs->showed("Step Build failed"));
    EXPECT_TRUE(logText().contains("Exception! EStartupFault: Step Build failed"));
    EXPECT_EQ(value("SELECT count(*) FROM TagInit WHERE LastKnownError <> 0").toInt(), 0);
}

TEST_F(StartupTest, FailureBeforeTheCoverIsRecordedAndEndsTheProgram)
{
    // Step 12 is HistorySettings, before the cover. Start reports 11 steps, the policy ends the
    // program with 1, and the fault is stored as the recorded error for the next run.
    EXPECT_EQ(start({.failAt = 12}), 11);
    EXPECT_EQ(endedWith, 1);
    // The file is opened on a separate connection to read what the failed start left on disk.
    QSqlDatabase db = ConfigDatabase::open("fixture", dir.filePath("Quantrove.mdb"));
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("SELECT LastKnownError, ErrorMessage FROM TagInit") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_EQ(q.value(1).toString(), "EStartupFault : Step HistorySettings failed");
}

TEST_F(StartupTest, MissingDatabaseEndsWithAClearErrorAndCreatesNothing)
{
    QFile::remove(dir.filePath("Quantrove.mdb"));
    // Without the database file, six steps finish and step 7, CompactDatabase, fails. The program
    // ends with 1 and does not create an empty file in its place.
    EXPECT_EQ(start(), 6);
    EXPECT_EQ(endedWith, 1);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Quantrove.mdb")));
    EXPECT_TRUE(shell->lastErrorText.startsWith("EDatabaseError: Could not find file")) << shell->lastErrorText.toStdString();
    EXPECT_TRUE(logText().contains("Exception! EDatabaseError: Could not find file"));
    // nor leaves its private run-time folder behind
    const QString runtime = RuntimeDir::path() + QLatin1Char('/') + RuntimeDir::programScope(shell->programFolder);
    shell.reset();
    EXPECT_FALSE(QFileInfo::exists(runtime)) << runtime.toStdString();
}

TEST_F(StartupTest, ExceptionPolicyByClassAndState)
{
    // One policy, three outcomes. A database error while running only shows in the alarm line. A
    // conversion error during a panel switch is only logged. The same conversion error while
    // running is recorded and ends the program.
    start();
    MainWindow& w = *shell->main;
    handleException(std::make_exception_ptr(AppException("EDatabaseError", "Connection is not defined")));
    EXPECT_TRUE(w.PanAlarm->text().endsWith(",000 EDatabaseError : Connection is not defined")) << w.PanAlarm->text().toStdString();
    EXPECT_EQ(endedWith, -1);

    w.state.PanelBusy = 1; // a panel switch in progress: only logged
    handleException(std::make_exception_ptr(AppException("EConvertError", "'x' is not a valid integer value")));
    EXPECT_EQ(endedWith, -1);
    EXPECT_EQ(value("SELECT LastKnownError FROM TagInit").toInt(), 0);

    w.state.PanelBusy = 0; // running: recorded, program ends
    handleException(std::make_exception_ptr(AppException("EConvertError", "'x' is not a valid integer value")));
    EXPECT_EQ(endedWith, 1);
    EXPECT_EQ(value("SELECT ErrorMessage FROM TagInit").toString(), "EConvertError : 'x' is not a valid integer value");
    EXPECT_TRUE(logText().contains("Exception! EConvertError: 'x' is not a valid integer value"));
}

TEST_F(StartupTest, BuiltInBrokerPortInUseIsOnlyLogged)
{
    // Binding port 0 gets a free port from the system, and holding it open makes the broker's bind
    // fail.
    QTcpServer blocker;
    ASSERT_TRUE(blocker.listen(QHostAddress::Any, 0));
    sql(QStringLiteral("INSERT INTO TagInit (EnableMQTTBroker, MQTTBrokerPort) VALUES (1, %1);").arg(blocker.serverPort()));
    // the terminal that started the program hears of it too
    std::fflush(stderr);
    // Standard error is pointed at a temporary file for the start and restored afterwards. The
    // flushes before and after keep earlier and pending output in the right stream.
    const int saved = ::dup(2);
    std::FILE* terminal = std::tmpfile();
    ::dup2(::fileno(terminal), 2);
    const int started = start();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::rewind(terminal);
    std::string printed;
    for (int c; (c = std::fgetc(terminal)) != EOF;) printed += char(c);
    std::fclose(terminal);
    // A broker that cannot bind still lets all 31 steps finish.
    EXPECT_EQ(started, 31);
    const QString line = QStringLiteral("MQTT Broker Cannot used port %1: The bound address is already in use").arg(blocker.serverPort());
    EXPECT_TRUE(logText().contains(line));
    EXPECT_NE(printed.find("quantrove: " + line.toStdString()), std::string::npos) << printed;
    EXPECT_TRUE(logText().contains("Start TALVO Quantrove"));
}

TEST_F(StartupTest, ShellOptionsFollowTagInit)
{
    // ShowDateTime and ShowNewsTicker show the top bar and the running ticker. ShowMenu 0 turns
    // Button2 into the about button instead of Open Menu. HideBottomPanel hides Panel5. EditModbus
    // and EnableEvent are copied into the window's flags.
    sql("INSERT INTO TagInit (ShowDateTime, ShowNewsTicker, ShowMenu, HideBottomPanel, EditModbus, EnableEvent)"
        " VALUES (1, 1, 0, 1, 0, 0);");
    start();
    MainWindow& w = *shell->main;
    EXPECT_TRUE(w.TopBar->isVisibleTo(&w));
    EXPECT_EQ(w.VrScrollText1->text(), "Welcome to TALVO Quantrove for Industrial IoT");
    EXPECT_TRUE(w.VrScrollText1->active());
    EXPECT_EQ(w.Button2->text(), "About TALVO");
    EXPECT_FALSE(w.Panel5->isVisibleTo(&w));
    EXPECT_FALSE(w.TagInitFlags_.EditModbus);
    EXPECT_FALSE(w.TagInitFlags_.EnableEvent);
}

// A box during which the program's timers go on, as a modal box's own event
// loop lets them: the first one shown lets one raise.
class BoxWithTimers : public ScriptedDialogs {
public:
    // Runs once, inside the first message shown after it is set, the way a timer can fire inside a
    // modal box's own event loop.
    std::function<void()> whileOpen;
    void message(BoxKind kind, const QString& text) override
    {
        ScriptedDialogs::message(kind, text);
        // std::exchange empties the hook before it runs, so a box opened from within the hook, or
        // any later box, does not run it again.
        if (auto f = std::exchange(whileOpen, nullptr)) guarded(f);
    }
};

// An error raised while the history notice is open must not be wiped when the notice clears the
// old record. It ends this run, and the next start comes up in SafeMode.
TEST_F(StartupTest, ErrorRecordedWhileTheNoticeIsOpenStartsTheNextRunInSafeMode)
{
    const quint16 closed = freeTcpPort();
    sql(QStringLiteral("INSERT INTO configurasi (MySQLHost, MySQLPort, MySQLUserName, MySQLDatabaseName, SendTimeOut)"
                       " VALUES ('127.0.0.1', %1, 'root', 'DataLog', 2);"
                       "INSERT INTO TagVariable (Notes, DataLogger) VALUES ('Logged', 1);").arg(closed));
    auto box = std::make_shared<BoxWithTimers>();
    Dialogs::install(box);
    // The hook throws an application error from inside the notice, standing in for a timer that
    // fails while the box is open.
    box->whileOpen = [] { throw AppException("EParserError", "Formula 'x((' does not parse"); };
    start();
    ASSERT_FALSE(shell->main->state.SafeMode);
    // During this one tick the old history error is shown, the new error is recorded, and the
    // policy ends the program.
    TimeEventTimer(*shell); // the history notice; a timer raises meanwhile and the policy ends the program
    EXPECT_TRUE(box->showed("Hello, Please Edit Your Panel Configuration.\r\nBecause Last Used Found an Error : \r\n\r\n"
                            "EMyError : Can Not Connect to MySQL Database Server"));
    EXPECT_EQ(endedWith, 1);
    EXPECT_EQ(value("SELECT LastKnownError FROM TagInit").toInt(), 1) << "the new record survives the notice";
    EXPECT_EQ(value("SELECT ErrorMessage FROM TagInit").toString(), "EParserError : Formula 'x((' does not parse");
    EXPECT_TRUE(logText().contains("; Quit TALVO Quantrove\n")) << logText().toStdString();

    // the next start
    shell.reset();
    ConfigDatabase::close(DashboardConnection);
    // Reset so that the second start's outcome is not mixed up with the first one's end.
    endedWith = -1;
    bool played = false;
    makeShell();
    shell->services.PlayTimer = [&] { played = true; };
    start();
    EXPECT_TRUE(shell->main->state.SafeMode);
    EXPECT_FALSE(played);
}

TEST_F(StartupTest, QuitCommandAsksThenClosesAndLogsTheQuit)
{
    start();
    MainWindow& w = *shell->main;
    // The first answer cancels, which must leave the tick running and write no quit line. The
    // second confirms, which stops the tick and logs the quit.
    dialogs->answers = {Answer::Cancel};
    w.quitCommand();
    EXPECT_TRUE(dialogs->showed("Are You Sure To Close This Application ?"));
    EXPECT_TRUE(w.TimeEvent->enabled()) << "cancelled: everything runs on";
    EXPECT_FALSE(logText().contains("Quit TALVO Quantrove"));
    dialogs->answers = {Answer::Ok};
    w.quitCommand();
    EXPECT_FALSE(w.TimeEvent->enabled());
    EXPECT_TRUE(logText().contains("; Quit TALVO Quantrove\n")) << logText().toStdString();
}

TEST_F(StartupTest, QuitWhileTheErrorBoxIsOpenLeavesNoWorkBehind)
{
    const quint16 closed = freeTcpPort();
    sql(QStringLiteral("INSERT INTO configurasi (MySQLHost, MySQLPort, MySQLUserName, MySQLDatabaseName, SendTimeOut)"
                       " VALUES ('127.0.0.1', %1, 'root', 'DataLog', 2);"
                       "INSERT INTO TagVariable (Notes, DataLogger) VALUES ('Logged', 1);").arg(closed));
    auto box = std::make_shared<BoxWithTimers>();
    Dialogs::install(box);
    start();
    // The hook runs the quit path and closes the window while the error box is still open, inside
    // the tick that showed it.
    box->whileOpen = [this] {
        stopForQuit(*shell);
        shell->main->close();
    };
    // A lambda used as a QtMessageHandler must capture nothing, so the collected warnings live in
    // a static list cleared at the start of each run.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        // Debug and info messages are ignored; any warning or worse left by work that outlives the
        // quit counts as a failure.
        if (type != QtDebugMsg && type != QtInfoMsg) warnings << text;
    });
    TimeEventTimer(*shell);
    // The previous handler is restored before asserting, so a failed expectation does not leave
    // this handler installed for later tests.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    EXPECT_FALSE(shell->main->TimeEvent->enabled()) << "the quit stopped the tick for good";
    EXPECT_TRUE(logText().contains("; Quit TALVO Quantrove\n"));
}
