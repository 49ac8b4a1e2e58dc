#include "shell/Startup.h"

#include "common/AppException.h"
#include "common/TColor.h"
#include "dashboard/PanelHost.h"
#include "dashboard/PanelSwitch.h"
#include "history/HistoryConnection.h"
#include "history/TagItemRegistration.h"
#include "links/broker/ListenPlace.h"
#include "platform/BrowserEmulation.h"
#include "platform/Clock.h"
#include "platform/ConfigDatabase.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionGuard.h"
#include "platform/FileLog.h"
#include "platform/LoadWhenFree.h"
#include "platform/LockTries.h"
#include "platform/ShortBusyWait.h"
#include "platform/SqlExec.h"
#include "registry/PlayTimer.h"
#include "shell/CompactDatabase.h"
#include "shell/ConfigurationWait.h"
#include "shell/ExceptionPolicy.h"
#include "shell/ActionWiring.h"
#include "shell/EventIndexPass.h"
#include "shell/LastErrorRecord.h"
#include "shell/MainTick.h"
#include "shell/MenuButtons.h"
#include "shell/ShellOptions.h"
#include "shell/Shell.h"
#include "shell/VariableCounts.h"
#include "text/DayCount.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostAddress>
#include <QLocale>
#include <QScreen>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace qr {

namespace {

const QString WaitName = QStringLiteral("StartupWaitsForConfiguration");

// How long the start waits for the history server's answer at most.
constexpr int HistoryAnswerWaitMs = 80;

void takeHistoryAnswer(Shell& s, bool reached)
{
    MainWindow& w = *s.main;
    RunState& st = w.state;
    if (reached) {
        if (st.HistoryServerReady) return;
        st.HistoryServerReady = true;
        // an answer after the start: the logger starts as the start would have started it
        if (st.PanelReady && !st.DesignMode && !st.SafeMode && w.registry.LogScheduleCount > 0 && !s.data->TimerLog->enabled())
            StartLogTimer(*s.data->TimerLog);
        return;
    }
    const QString message = QStringLiteral("EMyError : Can Not Connect to MySQL Database Server");
    // the failure may come while another program holds the file (the start
    // waits for it): the window does not wait for the record
    recordErrorWhenFree(s, message);
    w.PendingErrorNotice = message;
}

void showFullScreen(MainWindow& w)
{
    const bool shown = w.isVisible();
    w.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    if (QScreen* screen = QGuiApplication::primaryScreen()) w.setGeometry(screen->geometry());
    w.layoutAreas();
    // new flags hide a window that was shown
    if (shown) w.show();
    w.update();
}

} // namespace

Startup::Startup(Shell& shell) : m_shell(shell)
{
    Shell& s = m_shell;
    MainWindow& w = *s.main;
    RunState& st = w.state;

    add("ForceLocale", [&st] {
        st.RestRepostCounter = 0;
        // Every number and date text goes through our own formatting; the
        // default locale is fixed as well so that nothing Qt writes depends
        // on the system's settings.
        QLocale::setDefault(QLocale::c());
    });
    add("PresetDateRange", [&w] {
        const QDate today = fromDayCount(Clock::instance().now()).date();
        w.DateRangeFrom = toDayCount(QDate(today.year(), today.month(), 1), QTime(0, 0));
        w.DateRangeTo = toDayCount(today, QTime(23, 59, 59, 999));
    });
    add("Operator", [&st] { st.OperatorName = QStringLiteral("anonymous"); });
    add("ExceptionHandler", [&s] { FileLog::open(s.programFolder, s.programName); });
    add("RenderStart", [&st] { st.RenderDuration = Clock::instance().monotonicMs(); });
    add("CloseNotebook", [&w] { w.setNotebook(QStringLiteral("Blank"), 0); });
    add("CompactDatabase", [this, &s] {
        // VACUUM needs the file to itself: while another program holds it in
        // any way the start goes on without it, on the connection it has.
        const auto skip = [this](const QString& why) {
            m_compactionSkipped = true;
            FileLog::write(QStringLiteral("The configuration file is not compacted at this start: ") + why);
        };
        // The program's own connections hold the file too from its first
        // moment on (the rows the last run kept are stored at once, the
        // outbox and the alarm states have threads of their own): looks
        // that keep meeting those end at the compaction's own bound, and
        // its tries then wait for them a little.
        if (!m_compactionSkipped && ConfigDatabase::isHeldByAnother(s.configPath(), 5 * LockTries::QuickTries))
            skip(ConfigDatabase::heldText());
        if (!m_compactionSkipped) {
            ConfigDatabase::close(DashboardConnection);
            try {
                CompactDatabase(s.configPath());
            } catch (const AppException& e) {
                if (!ConfigDatabase::isHeldFailure(e.className(), e.message())) throw;
                skip(e.message());
            }
        }
        if (!QSqlDatabase::database(DashboardConnection, false).isOpen()) ConfigDatabase::open(DashboardConnection, s.configPath());
    });
    add("DeviceLinkProbe", [&s, &w] {
        const int devices = deviceVariableCount(w.DASHBOARD());
        s.services.DeviceLinkProbe(devices);
    });
    add("ProgramFolder", [&s, &st] {
        st.ProgramFolder = s.programFolder;
        QDir::setCurrent(s.programFolder);
    });
    add("BrowserEmulation", [&s] { BrowserEmulation::ensure(s.programFolder + s.programName); });
    add("Configurasi", [&st, &w] {
        if (settings::ensureConfigurasiRow(w.DASHBOARD())) st.HistoryServerReady = false;
        w.EditorCredentials = settings::readEditorCredentials(w.DASHBOARD());
    });
    add("HistorySettings", [&w] { w.History = settings::readHistoryServerSettings(w.DASHBOARD()); });
    add("RetargetHistory", [&w] {
        for (const QString& n : HistoryConnection::moduleConnectionNames()) HistoryConnection::configure(n, w.History);
        HistoryConnection::disconnect(QStringLiteral("MyChart"));
    });
    add("HistoryProbe", [this, &s, &st, &w] {
        st.HistoryServerReady = false;
        // The record of a crash in the previous run decides SafeMode, not a
        // history server that is down now: acquisition, alarms and events run
        // without it. It is read here, before the probe can write a record of
        // its own: a failure that comes later (while the start waits for the
        // configuration file, say) is a notice, never a crash of the last run.
        // A clear the last quit could not store counts: that run ended by a
        // quit. Taken once: the step again (after a wait for the file) no
        // longer finds it.
        if (!m_quitCleared) m_quitCleared = takeClearLeftByQuit(s);
        const TagInitRow prior = settings::readTagInit(w.DASHBOARD());
        m_priorLastKnownError = prior.LastKnownError && !m_quitCleared;
        m_priorErrorMessage = prior.ErrorMessage;
        w.registry.LogScheduleCount = countOf(w.DASHBOARD(), QStringLiteral("SELECT count(*) FROM ViewActive"));
        if (w.registry.LogScheduleCount > 0) {
            // Off the main thread: a slow link costs the start nothing. A
            // server that answers at once is known before the dashboard is
            // built (charts filled from it, the logger started); a later
            // answer is taken when it comes. Logged variables saved while the
            // server was away get their tagitem rows on the way.
            s.tagItems->probe(history::LoggedVariables(w.DASHBOARD()),
                              [&s](bool reached) { guarded([&s, reached] { takeHistoryAnswer(s, reached); }); });
            if (s.tagItems->waitIdle(HistoryAnswerWaitMs))
                QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        }
    });
    add("ClearFlags", [&st, &w] {
        st.ChartFeedReady = false;
        w.registry.ValuesProduced = false;
        st.requests.MenuToggleRequest = st.requests.InfoBoxRequest = st.requests.PopUpRequest = false;
        st.DesignMode = st.RuntimeHalted = st.SuppressEditorScroll = st.PanelReady = false;
        st.WriteTargetName.clear();
    });
    add("FullScreen", [&w] {
        w.MainDataNew.clear();
        showFullScreen(w);
    });
    add("Separators", [] {});
    add("SirenPort", [&s, &w] {
        settings::ensureTagAlarmRow(w.DASHBOARD());
        w.ComPortSettings = settings::serialSettingsFromTagAlarm(w.DASHBOARD(), w.ComPortSettings);
        s.configureComPort(w.ComPortSettings);
    });
    add("CoverScreen", [&s, &st, &w] {
        w.ComData.clear();
        st.PanelBusy = 1;
        CoverSnapshot(s);
    });
    add("TagInit", [this, &st, &w] {
        settings::ensureTagInitRow(w.DASHBOARD());
        w.TagInitFlags_ = settings::readTagInit(w.DASHBOARD()).flags;
        // the record found before this start, not the row as this start may
        // have written it since
        st.SafeMode = m_priorLastKnownError;
        if (st.SafeMode) w.PendingErrorNotice = m_priorErrorMessage;
        applyShellOptions(w);
    });
    add("Panels", [&w] {
        settings::ensureDefaultPanel(w.DASHBOARD(), Clock::instance().now());
        w.LandingPanelID = assignMenuButtons(w);
    });
    add("StartPanel", [this, &w] {
        const StartPanel start = chooseStartPanel(w, w.LandingPanelID);
        if (!start.found) throw databaseError(QStringLiteral("There is no panel to show."));
        applyStartPanel(w, start);
        m_startPanelName = start.PanelName;
        w.state.requests.StartupLoginRequest = start.loginPanel;
    });
    add("LoginRequest", [] {});
    add("Build", [this, &s, &w] {
        // what a build that met the held file left half done
        if (PanelHost* h = m_waited ? w.findChild<PanelHost*>() : nullptr) SweepDashboard(*h);
        s.services.RebuildDashboard();
        s.services.ReloadModbus();
        s.services.BindWidgetValueIndexes();
    });
    add("Events", [&st, &w] {
        st.EventRowCount = countEventRows(w.DASHBOARD(), st.CurrentPanelID);
        if (st.EventRowCount > 0 && !st.SafeMode)
            EventIndexPass(w.DASHBOARD(), st.CurrentPanelID, w.registry, w.components, w.DashboardSurface,
                           sharedEventParts(w));
    });
    add("MqttClient", [&s] { MakeMqttClient(s); });
    add("EventTables", [] {});
    add("LocateStartPanel", [] {});
    add("StartRunning", [&s, &st, &w] {
        if (!st.SafeMode) {
            s.services.EnableRestPollTimers();
            s.services.PlayTimer();
        }
        st.RenderDuration = Clock::instance().monotonicMs() - st.RenderDuration;
        st.PanelBusy = 0;
        st.PanelReady = true;
        st.RuntimeHalted = false;
        if (st.EventRowCount > 0 && !st.SafeMode) {
            s.data->VrEvent->setTag(tag::Running);
            s.data->VrEvent->setEnabled(true);
        }
        w.DashboardPanel->raise();
        w.TimeEvent->setTag(tag::Running);
        w.TimeEvent->setEnabled(true);
        s.data->TimerShowVal->setTag(tag::Running);
        s.services.TimerShowValTimer();
        s.data->TimerShowVal->setEnabled(true);
        // The refresh reveals the rebuilt dashboard once PanelReady is set;
        // the snapshot never stays over a running dashboard.
        w.ImgShoot->hide();
        w.DashboardPanel->show();
        w.ComData.clear();
    });
    add("SerialPort", [&s] { OpenSerialPort(s); });
    add("BuiltInBroker", [&s] {
        StartBuiltInBroker(s, true);
        FileLog::write(QStringLiteral("Start TALVO Quantrove"));
    });
}

Startup::~Startup()
{
    if (m_waiting) {
        m_shell.main->state.StartupWaiting = false;
        endWaitForConfiguration(m_shell, WaitName);
    }
}

int Startup::run(const StartupOptions& options)
{
    m_options = options;
    m_done = 0;
    runSteps();
    return m_done;
}

void Startup::runSteps()
{
    for (; m_done < int(m_steps.size()); ++m_done) {
        if (m_options.stopAfter > 0 && m_done >= m_options.stopAfter) break;
        const StartupStep& step = m_steps[size_t(m_done)];
        try {
            if (m_options.failAt == m_done + 1)
                throw AppException(QStringLiteral("EStartupFault"), QStringLiteral("Step ") + step.name + QStringLiteral(" failed"));
            step.run();
        } catch (...) {
            const CaughtError e = describe(std::current_exception());
            if (ConfigDatabase::isHeldFailure(e.className, e.message)) {
                waitForTheFile(e);
                return;
            }
            // the policy decides; the sequence does not resume
            handleException(std::current_exception());
            return;
        }
    }
}

// Another program holds the file: no fault of the configuration, so the
// policy (which ends the program before the cover) is not asked. The window
// is made usable meanwhile (full screen, uncovered, the main tick serving the
// menu and its quit), and the start goes on from this step once a look finds
// the file free.
void Startup::waitForTheFile(const CaughtError& error)
{
    MainWindow& w = *m_shell.main;
    RunState& st = w.state;
    logException(error);
    FileLog::write(QStringLiteral("The start waits at step ") + m_steps[size_t(m_done)].name
                   + QStringLiteral(" for the configuration file, which another program holds"));
    m_waiting = m_waited = true;
    m_busyAtWait = st.PanelBusy;
    st.StartupWaiting = true;
    showFullScreen(w);
    w.ImgShoot->hide();
    w.DashboardPanel->show();
    w.DashboardPanel->raise();
    st.PanelBusy = 0;
    w.TimeEvent->setTag(tag::Running);
    w.TimeEvent->setEnabled(true);
    waitForConfiguration(m_shell, WaitName, [this] { return goOn(); }, [this] {
        m_waiting = false;
        m_shell.main->state.StartupWaiting = false;
        FileLog::write(QStringLiteral("The start no longer waits for the configuration file: the runtime was halted"));
    });
    // After the caller's return: the box must not hold the window back from
    // being shown, nor the start back from going on when nobody answers it.
    QTimer::singleShot(0, &w, [] {
        showHeldBox(ConfigDatabase::heldText() + QStringLiteral(" The start goes on as soon as it is free."));
    });
}

bool Startup::goOn()
{
    RunState& st = m_shell.main->state;
    m_waiting = false;
    st.StartupWaiting = false;
    st.PanelBusy = m_busyAtWait;
    FileLog::write(QStringLiteral("The configuration file is free again, the start goes on at step ") + m_steps[size_t(m_done)].name);
    runSteps();
    return !m_waiting;
}

void Startup::MakeMqttClient(Shell& s)
{
    MainWindow& w = *s.main;
    settings::ensureBrokerRow(w.DASHBOARD());
    s.mqttPlan = planMqttClient(w.DASHBOARD(), machineClientId());
    if (!s.mqttPlan.makeClient) {
        w.state.ChartFeedReady = true;
        return;
    }
    try {
        s.services.StartMqttClient(s.mqttPlan);
    } catch (const std::exception&) {
        Dialogs::instance().message(BoxKind::Error, QStringLiteral("Cannot Connect To MQTT Broker..!"));
    }
}

void Startup::OpenSerialPort(Shell& s)
{
    const int serialVariables = serialVariableCount(s.main->DASHBOARD());
    if (serialVariables > 0 && !s.ComPort->isOpen()) {
        if (!s.openComPort())
            Dialogs::instance().message(BoxKind::Error, QStringLiteral("Cannot Open Com Port, Please Cek.."));
    }
}

void Startup::StartBuiltInBroker(Shell& s, bool logRefusal)
{
    TagInitFlags& f = s.main->TagInitFlags_;
    QSqlDatabase db = s.main->DASHBOARD();
    // The broker's reads never wait out another program's lock on the main
    // thread: a held file is looked at again, without waiting, until it is free.
    const ShortBusyWait noWait(db, 0);
    const OwnWrite::Since readSince;
    // The broker page of the editor stores these in the row: the row, when
    // it can be read, is what the broker is made with.
    try {
        const TagInitFlags stored = settings::readTagInit(db).flags;
        f.EnableMQTTBroker = stored.EnableMQTTBroker;
        f.MQTTBrokerPort = stored.MQTTBrokerPort;
        f.MQTTBrokerAddress = stored.MQTTBrokerAddress;
    } catch (...) {
        // a lock: the broker's own read below meets it too and waits, with its line
        const CaughtError e = describe(std::current_exception());
        if (!ConfigDatabase::isLockError(e.message))
            FileLog::write(QStringLiteral("MQTT Broker settings could not be read, the last ones read are used: ") + e.message);
    }
    if (f.EnableMQTTBroker) {
        const QString port = QString::number(f.MQTTBrokerPort);
        s.MQB->setPort(port);
        if (!s.MQB->listening()) {
            try {
                s.MQB->setListenAddress(broker::listenAddressOf(f.MQTTBrokerAddress));
                s.MQB->listen();
                s.brokerLockTries.reset();
                endLookUntilFree(s.MQB.get(), BrokerWaitName);
            } catch (const std::exception&) {
                // Only a lock is another program holding the file: any other
                // failure is the start's own, even while some program (this
                // one's other connections included) happens to have the file
                // locked at the moment.
                const CaughtError e = describe(std::current_exception());
                if (ConfigDatabase::isLockError(e.message)) {
                    if (s.brokerLockTries.inVain(readSince)) waitToStartBuiltInBroker(s, e.message);
                    else tryBuiltInBrokerAgain(s, logRefusal);
                    return;
                }
                s.brokerLockTries.reset();
                // the line names the cause: a port in use, an address of
                // another machine, a configuration without its user table;
                // the terminal that started the program hears it too, as it
                // hears of a start that fails
                if (logRefusal) {
                    const QString line = QStringLiteral("MQTT Broker Cannot used port ") + port + QStringLiteral(": ") + e.message;
                    FileLog::write(line);
                    std::fprintf(stderr, "quantrove: %s\n", qPrintable(line));
                }
            }
        }
    } else if (s.MQB->listening()) {
        s.MQB->stop();
    }
}

// Another program held the file as the broker read its users and variables:
// the broker starts once a look finds the file free, the clients' logins are
// served from then on. One line says so for the whole outage; the editor or
// the quit ends the waiting (the editor stops the broker anyway).
void Startup::waitToStartBuiltInBroker(Shell& s, const QString& cause)
{
    BuiltInBroker* broker = s.MQB.get();
    if (!broker->findChild<QTimer*>(BrokerWaitName, Qt::FindDirectChildrenOnly))
        FileLog::write(QStringLiteral("MQTT Broker waits for the configuration file, held by another program: ") + cause);
    lookUntilFree(
        broker, BrokerWaitName, s.configPath(),
        [&s] {
            guarded([&s] { StartBuiltInBroker(s, true); });
            return true;
        },
        [&s] { return !s.main->state.DesignMode && !s.main->state.LoadingEditor; });
}

// A lock met on a few tries only is most likely a brief write of the
// program's own: the broker tries again after a short pause, without a line.
void Startup::tryBuiltInBrokerAgain(Shell& s, bool logRefusal)
{
    BuiltInBroker* broker = s.MQB.get();
    endLookUntilFree(broker, BrokerTryAgainName);
    auto* again = new QTimer(broker);
    again->setObjectName(BrokerTryAgainName);
    again->setSingleShot(true);
    QObject::connect(again, &QTimer::timeout, again, [&s, logRefusal] {
        endLookUntilFree(s.MQB.get(), BrokerTryAgainName);
        if (s.main->state.DesignMode || s.main->state.LoadingEditor) return;
        guarded([&s, logRefusal] { StartBuiltInBroker(s, logRefusal); });
    });
    again->start(LockTries::QuickPauseMs);
}

void Startup::stopBuiltInBroker(Shell& s)
{
    s.brokerLockTries.reset();
    endLookUntilFree(s.MQB.get(), BrokerTryAgainName);
    endLookUntilFree(s.MQB.get(), BrokerWaitName);
    if (s.MQB->listening()) s.MQB->stop();
}

void Startup::CoverSnapshot(Shell& shell)
{
    MainWindow& w = *shell.main;
    w.ImgShoot->hide();
    w.ImgShoot->clear();
    const QRect area = w.DashboardPanel->geometry();
    QPixmap shot;
    for (int attempt = 0; attempt < 10 && shot.isNull(); ++attempt) {
        shot = w.grab(QRect(w.notebookWidth(), area.y(), area.width(), area.height()));
        if (shot.isNull()) QThread::msleep(500);
    }
    if (shot.isNull()) throw AppException(QStringLiteral("Exception"), QStringLiteral("Cannot Open Panel, Please Try Again.."));
    w.ImgShoot->setPixmap(shot);
    w.DashboardPanel->hide();
    w.ImgShoot->setGeometry(area);
    w.ImgShoot->show();
    w.ImgShoot->raise();
}

} // namespace qr
