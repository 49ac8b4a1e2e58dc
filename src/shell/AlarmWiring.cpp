#include "shell/AlarmWiring.h"

#include "alarms/Acknowledge.h"
#include "alarms/logwindow/TForm20.h"
#include "common/AppException.h"
#include "dashboard/PanelHost.h"
#include "engine/TimerParsers.h"
#include "platform/ClickFilter.h"
#include "platform/ConfigDatabase.h"
#include "platform/ExceptionGuard.h"
#include "platform/FileLog.h"
#include "platform/LoadWhenFree.h"
#include "platform/ShortBusyWait.h"
#include "shell/Shell.h"

#include <QDir>

namespace qr {

namespace {

void wireSiren(Shell& s, AlarmSide& a)
{
    MainWindow& w = *s.main;
    a.siren = std::make_unique<SirenPort>(*s.ComPort, w.ComPortSettings);
    a.siren->setConfigure([&s](const SerialSettings& settings) { s.configureComPort(settings); });
    a.siren->setReload([&w] {
        w.ComPortSettings = settings::serialSettingsFromTagAlarm(w.DASHBOARD(), w.ComPortSettings);
    });
    // quitting and closing silence the siren (SendOff) and the alarm sound
    s.services.SilenceAlarms = [&a] {
        a.siren->close();
        a.abcWaveFile1.stop();
    };
}

void wireScan(Shell& s, AlarmSide& a)
{
    MainWindow& w = *s.main;
    AlarmHost& h = a.host;
    h.registry = &w.registry;
    h.configConnection = DashboardConnection;
    // what waits for a held file is kept beside the event writes' journal:
    // a quit or a kill meanwhile neither raises an alarm twice at the next
    // start nor loses a release
    a.stateWriter =
        std::make_unique<AlarmStateWriter>(s.configPath(), QDir(s.programFolder).filePath(QStringLiteral("alarm-states.journal")));
    h.stateWriter = a.stateWriter.get();
    // Rows of a history whose server was down at start-up wait for it
    // like the rows of an outage later on.
    h.historyEnabled = [&w] { return w.state.HistoryServerReady || w.registry.LogScheduleCount > 0; };
    h.banner = w.PanAlarm;
    h.ticker = w.VrScrollText1;
    h.showNewsTicker = [&w] { return w.TagInitFlags_.ShowNewsTicker; };
    h.wave = &a.abcWaveFile1;
    h.siren = a.siren.get();
    a.scan = std::make_unique<AlarmScan>(h);
    MarkedTimer* t = w.TimeAlarm;
    t->setHandler([&a, t] { a.scan->TimeAlarmTimer(*t); });

    onClick(w.PanAlarm, [&a] { PanAlarmClick(a.host); });
    w.VrScrollText1->setToolTip(QStringLiteral("Click Here To Stop Alarm Sound...!!"));
    onClick(w.VrScrollText1, [&a] { PanAlarmClick(a.host); });

    // every acquisition start follows a registry rebuild: the scan reads the
    // stored alarm states again and the event engine its rows
    std::function<void()> playTimer = s.services.PlayTimer;
    s.services.PlayTimer = [playTimer, &a] {
        playTimer();
        a.eventsStale = true;
        try {
            a.scan->reload();
        } catch (const AppException& e) {
            FileLog::write(QStringLiteral("Alarm states not read: ") + e.message());
        }
    };
}

} // namespace

bool loadEventsOnScreen(AlarmSide& a, int currentPanelId)
{
    if (a.eventsWaitForFile) return false;
    if (!a.eventsStale && a.events->panelId() == currentPanelId) return true;
    a.eventsStale = false;
    const OwnWrite::Since readSince;
    try {
        const ShortBusyWait noWait(QSqlDatabase::database(DashboardConnection, false), 0);
        a.events->load(currentPanelId);
        a.eventsLockTries.reset();
        a.eventsOutageLogged = false;
        return true;
    } catch (...) {
        const CaughtError e = describe(std::current_exception());
        // a lock only: any other failure of the read is the rows' own, whoever has the file at the moment
        if (!a.eventsOwner || !ConfigDatabase::isLockError(e.message)) throw;
        a.eventsStale = true;
        // the next tick tries again: only locks on a few ticks in a row,
        // none of them met during a write of the program's own, are another program
        if (!a.eventsOutageLogged && !a.eventsLockTries.inVain(readSince)) return false;
        a.eventsWaitForFile = true;
        if (!a.eventsOutageLogged)
            FileLog::write(QStringLiteral("Events wait for the configuration file, held by another program: ") + e.message);
        a.eventsOutageLogged = true;
        lookUntilFree(a.eventsOwner, QStringLiteral("EventsWaitForTheFile"), a.configPath, [&a] {
            a.eventsWaitForFile = false;
            return true;
        });
        return false;
    }
}

namespace {

void wireEvents(Shell& s, AlarmSide& a)
{
    MainWindow& w = *s.main;
    DataScreen& d = *s.data;
    a.events = std::make_unique<EventEngine>(w.registry, d.parsers[TimerParser::VrEvent], DashboardConnection);
    MarkedTimer* t = d.VrEvent;
    a.eventsOwner = &w;
    a.configPath = s.configPath();
    t->setHandler([&a, &w, t] {
        if (t->tag() == tag::Stopped) return;
        if (!loadEventsOnScreen(a, w.state.CurrentPanelID)) return;
        a.events->VrEventTimer(*t);
    });
    // a panel switch builds the new panel's event indexes
    if (auto* host = w.findChild<PanelHost*>()) {
        std::function<void(int)> indexPass = host->switchHooks.eventIndexPass;
        host->switchHooks.eventIndexPass = [indexPass, &a](int panelId) {
            if (indexPass) indexPass(panelId);
            a.eventsStale = true;
        };
    }
}

void wireLastAlarm(Shell& s, AlarmSide& a)
{
    MainWindow& w = *s.main;
    a.lastAlarm = std::make_unique<LastAlarmBar>(w.TopBar, w.History, DashboardConnection);
    LastAlarmBar* bar = a.lastAlarm.get();
    s.windows.lastAlarmIsOpen = [bar] { return bar->isOpen(); };
    s.windows.openLastAlarm = [bar] { bar->open(); };
    s.windows.refreshLastAlarm = [bar] { bar->refresh(); };
    s.windows.closeLastAlarm = [bar] { bar->close(); };

    a.alarmLog.editorOpen = [&w] { return w.state.DesignMode; };
    a.alarmLog.historyReady = [&w] { return w.state.HistoryServerReady; };
    a.alarmLog.openAlarmLogWindow = [&w, &a]() -> QWidget* {
        AlarmLogWindowHost host;
        host.alarms = &a.host;
        host.history = &w.History;
        host.programFolder = w.state.ProgramFolder;
        host.showDateTime = w.TagInitFlags_.ShowDateTime;
        return TForm20::open(host);
    };
    onClick(w.TopBar, [&a] { a.alarmLog.TopBarClick(); });
}

} // namespace

void wireAlarms(Shell& s)
{
    s.alarms = std::make_unique<AlarmSide>();
    AlarmSide& a = *s.alarms;
    wireSiren(s, a);
    wireScan(s, a);
    wireEvents(s, a);
    wireLastAlarm(s, a);
}

} // namespace qr
