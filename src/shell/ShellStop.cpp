#include "shell/ShellStop.h"
#include "shell/Startup.h"

#include "alarms/ReleaseUnderWay.h"
#include "history/HistoryConnection.h"
#include "history/export/BackgroundExport.h"
#include "history/HistoryLogger.h"
#include "history/HistoryReads.h"
#include "history/TagItemRegistration.h"
#include "platform/ConfigDatabase.h"
#include "shell/ActionWiring.h"
#include "shell/NotifyWiring.h"
#include "shell/AlarmWiring.h"
#include "shell/LastErrorRecord.h"
#include "platform/FileLog.h"
#include "platform/ShortBusyWait.h"
#include "shell/Shell.h"

namespace qr {

void stopAllDataModuleTimers(Shell& shell)
{
    DataScreen& d = *shell.data;
    for (const QString& n : DataScreen::valueTimerNames())
        if (MarkedTimer* t = d.timer(n)) t->setTag(tag::Stopped);
    d.TimeDDE->setTag(tag::Stopped);
    d.TimeDDE->setInterval(10000);
    d.TimerLog->setTag(tag::Stopped);
    d.TimerLog->setInterval(15000);
    MainWindow& m = *shell.main;
    m.TimeAlarm->setTag(tag::Stopped);
    m.TimeEmail->setTag(tag::Stopped);
    m.TimeEmail->setInterval(1000);
    for (const QString& n : DataScreen::valueTimerNames())
        if (MarkedTimer* t = d.timer(n)) t->setEnabled(false);
    d.TimeDDE->setEnabled(false);
    d.TimerLog->setEnabled(false);
    d.TimerLog->setInterval(15000);
    m.TimeAlarm->setEnabled(false);
    m.TimeAlarm->setInterval(15000);
    m.TimeEmail->setEnabled(false);
}

namespace {

constexpr int QuitBusyTimeoutMs = 250;

void stopRefreshAndEvents(Shell& shell)
{
    shell.main->TimeEvent->setEnabled(false);
    for (MarkedTimer* t : {shell.data->VrEvent, shell.data->TimerShowVal}) {
        t->setTag(tag::Stopped);
        t->setEnabled(false);
    }
}

void stopLinks(Shell& shell)
{
    Startup::stopBuiltInBroker(shell);
    shell.services.StopMqttClient();
    shell.main->state.ChartFeedReady = false;
    shell.main->registry.ValuesProduced = false;
}

// The program ends: a device write not begun by now is not sent (the log
// says how many), not written to the companion database after the end, and
// a wait for the server's answer ends. Before the server is asked to go, so
// the writes waiting behind one under way are dropped, not tried on a server
// that is going.
void endDeviceWrites(Shell& shell)
{
    if (shell.deviceLink) shell.deviceLink->writeQueue().stop();
}

} // namespace

void endDeviceServer(Shell& shell)
{
    endDeviceWrites(shell);
    shell.services.CloseDeviceServer();
}

void stopForQuit(Shell& shell)
{
    // an export under way ends here, before the quit waits for anything
    BackgroundExports::stopAll();
    shell.main->state.PanelBusy = 1;
    stopRefreshAndEvents(shell);
    stopLinks(shell);
    shell.main->state.RuntimeHalted = true;
    shell.services.StopRestPollTimers();
    stopAllDataModuleTimers(shell);
    if (shell.services.SilenceAlarms) shell.services.SilenceAlarms();
    if (shell.ComPort->isOpen()) shell.ComPort->close();
    endDeviceServer(shell);
    shell.main->state.SuppressEditorScroll = true;
}

void closeWindow(Shell& shell)
{
    MainWindow& m = *shell.main;
    // Pop-up windows read the main window's values and write through its
    // paths: none may outlive it.
    if (shell.services.ClosePopUps) shell.services.ClosePopUps();
    m.state.PanelBusy = 1;
    shell.services.StopRestPollTimers();
    stopRefreshAndEvents(shell);
    stopAllDataModuleTimers(shell);
    if (shell.services.SilenceAlarms) shell.services.SilenceAlarms();
    if (shell.ComPort->isOpen()) shell.ComPort->close();
    stopLinks(shell);
    // a close by the window system comes without the quit's stop
    endDeviceWrites(shell);
    for (auto& t : m.registry.DeviceTables) t.clear();
    for (auto& t : m.registry.ProgramTables) t.clear();
    m.registry.DateFunctionTable.clear();
    m.registry.TimeFunctionTable.clear();
    m.registry.DateTimeFunctionTable.clear();
    m.registry.LogSchedules.clear();
    if (m.DASHBOARD().isOpen()) {
        // A file another program holds costs the quit this much at most, not
        // the connection's usual wait: the quit's bound holds whatever holds
        // the file (the clear not stored there is kept beside it for the
        // next start).
        const ShortBusyWait wait(m.DASHBOARD(), QuitBusyTimeoutMs);
        clearErrorAtQuit(shell);
    }
    ConfigDatabase::close(DashboardConnection);
    endHistoryWork(shell);
    // the events' rows still waiting get their last try here, so the line
    // naming what could not be stored reaches the log before it closes
    endEventWrites(m);
    // the outbox's last try after the events' rows, whose outbox rows it no longer sends
    endOutbox(m);
    FileLog::write(QuitLogLine);
    FileLog::close();
}

void endHistoryWork(Shell& shell)
{
    // The history workers end together, not one after another: the readers
    // take no more work at once, the writer has its bounded last try with
    // the rows still queued (kept for the next start), and then every
    // history connection still waiting is cut, so each worker's end, which
    // the program waits for, comes at once whatever the server's speed.
    HistoryReads::endAll();
    // The alarm states' last try comes first: a release's row is kept for
    // the next start exactly when its state reached the file, so the file
    // and the history agree after the quit (both released, or neither).
    if (shell.alarms && shell.alarms->stateWriter) shell.alarms->stateWriter->end();
    // a release whose row has not gone out is kept with the writer's rows
    if (shell.main) ReleaseUnderWay::queueAtEnd(shell.main->registry);
    if (shell.alarms && shell.alarms->lastAlarm) shell.alarms->lastAlarm->endReads();
    if (shell.tagItems) shell.tagItems->stop();
    if (shell.historyLogger) shell.historyLogger->writer().endRun();
    HistoryConnection::endAll();
}

void emergencyStop(Shell& shell)
{
    MainWindow& m = *shell.main;
    m.state.PanelBusy = 1;
    stopRefreshAndEvents(shell);
    shell.data->TimerLog->setTag(tag::Stopped);
    shell.data->TimerLog->setEnabled(false);
    Startup::stopBuiltInBroker(shell);
    shell.services.StopRestPollTimers();
    m.state.LoadingEditor = true;
    m.state.RuntimeHalted = true;
    stopAllDataModuleTimers(shell);
    endDeviceServer(shell);
    stopLinks(shell);
    ConfigDatabase::close(DashboardConnection);
}

} // namespace qr
