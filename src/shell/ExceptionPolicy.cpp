#include "shell/ExceptionPolicy.h"

#include "platform/ConfigDatabase.h"
#include "platform/Dialogs.h"
#include "platform/FileLog.h"
#include "shell/LastErrorRecord.h"
#include "shell/Shell.h"
#include "shell/ShellStop.h"

namespace qr {

void installExceptionPolicy(Shell& shell, ProgramEnd end)
{
    setExceptionPolicy([&shell, end](const CaughtError& e) { MyException(shell, e, end); });
}

void logException(const CaughtError& e)
{
    FileLog::write(QStringLiteral("Exception! ") + e.className + QStringLiteral(": ") + e.message);
}

void recoverFromBusyFailure(Shell& shell, const CaughtError& error)
{
    MainWindow& m = *shell.main;
    m.ImgShoot->hide();
    m.DashboardPanel->show();
    m.state.PanelBusy = 0;
    m.state.PanelReady = true;
    // The main tick keeps the window responsive; it does nothing while the
    // runtime is halted.
    m.TimeEvent->setTag(tag::Running);
    m.TimeEvent->setEnabled(true);
    Dialogs::instance().message(BoxKind::Error, error.message);
}

// One box about the held file at a time: a timer that meets the same lock
// while the box waits for the operator leaves its file-log line only.
void showHeldBox(const QString& text)
{
    static bool open = false;
    if (open) return;
    open = true;
    struct Closed {
        ~Closed() { open = false; }
    } closed;
    Dialogs::instance().message(BoxKind::Error, text);
}

QString heldFileMessage(const CaughtError& error)
{
    return ConfigDatabase::heldFailureText(error.className, error.message);
}

void MyException(Shell& shell, const CaughtError& e, const ProgramEnd& end)
{
    logException(e);
    MainWindow& m = *shell.main;
    shell.lastErrorText = e.className + QStringLiteral(": ") + e.message;

    // The editor is the designer's workplace: a refused write there is shown
    // and the editor stays open with the runtime still halted, however often
    // it happens. Only running out of memory stops the program from it.
    const bool designMode = m.state.DesignMode;
    if (e.className == QLatin1String("EOutOfMemory") || (e.className == QLatin1String("EMyError") && !designMode)) {
        emergencyStop(shell);
        FileLog::write(QuitLogLine);
        end(1);
        return;
    }
    if (e.message == QLatin1String("Connection is not defined")) {
        m.PanAlarm->showLinkError(e.className + QStringLiteral(" : ") + e.message);
        return;
    }
    // Another program holding the configuration file is no fault of the
    // configuration: the statement is refused, the program stays.
    const QString held = heldFileMessage(e);
    if (designMode) {
        Dialogs::instance().message(BoxKind::Error, held.isEmpty() ? e.message : held);
        return;
    }
    if (m.state.PanelBusy != 1 && !held.isEmpty()) {
        // a start that waits for the file has said so in its own box and
        // goes on by itself once the file is free
        if (!m.state.StartupWaiting) showHeldBox(held);
        return;
    }
    if (m.state.PanelBusy != 1) {
        // The companion server goes with the program; a failure the program
        // survives leaves it running.
        endDeviceServer(shell);
        // A failure to write the record is tolerated: the program still ends.
        // A clear that waits for the file must not come after it.
        recordErrorAtCrash(shell, e.className + QStringLiteral(" : ") + e.message);
        FileLog::write(QuitLogLine);
        end(1);
        return;
    }
    recoverFromBusyFailure(shell, held.isEmpty() ? e : CaughtError{e.className, held});
}

} // namespace qr
