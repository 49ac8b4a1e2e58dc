#include "shell/RestartSteps.h"

#include "platform/ConfigDatabase.h"
#include "platform/Dialogs.h"
#include "platform/FileLog.h"
#include "platform/LockTries.h"
#include "platform/ShortBusyWait.h"
#include "shell/ConfigurationWait.h"
#include "shell/ExceptionPolicy.h"
#include "shell/MainWindow.h"
#include "shell/Shell.h"

#include <QSqlQuery>
#include <QStringList>

namespace qr {

namespace {

// While the steps run, a lock taken by another program meanwhile holds a
// statement this long at most, not the connection's usual wait.
constexpr int StepBusyTimeoutMs = 250;
const QString WaitName = QStringLiteral("RestartWaitsForConfiguration");
const QString HeldMessage = ConfigDatabase::heldText() + QStringLiteral(" The runtime comes back in full as soon as it is free.");

} // namespace

RestartSteps::RestartSteps(Shell& shell, std::vector<RestartStep> steps)
    : m_shell(shell), m_steps(std::move(steps)), m_outcome(m_steps.size(), Outcome::NotRun), m_error(m_steps.size())
{
}

void RestartSteps::run(size_t i)
{
    const RestartStep& step = m_steps[i];
    m_error[i].clear();
    if (m_waitFor != Outcome::NotRun && !step.screenOnly) {
        m_outcome[i] = m_waitFor;
        return;
    }
    try {
        step.run();
        m_outcome[i] = Outcome::Done;
    } catch (...) {
        const CaughtError e = describe(std::current_exception());
        m_error[i] = e.message;
        // A lock is a wait only while the file is still held: any other
        // failure is the step's own, whoever happens to have the file at
        // the moment, and so is a lock whose holder has let go by now.
        if (!step.screenOnly && ConfigDatabase::isLockError(e.message)) {
            const QString& path = m_shell.configPath();
            if (ConfigDatabase::isHeldByAnother(path, LockTries::QuickTries)) {
                // the steps after it do not wait for the lock one by one
                m_waitFor = m_outcome[i] = Outcome::Waiting;
                return;
            }
            if (ConfigDatabase::isHeld(path)) {
                // a write of the program's own outlasting the step's wait (a
                // loaded machine): waited for like another program's, but no
                // box says another program holds the file
                m_waitFor = m_outcome[i] = Outcome::WaitingOwn;
                return;
            }
        }
        logException(e);
        m_outcome[i] = Outcome::Failed;
        if (!m_firstError) m_firstError = e;
    }
}

void RestartSteps::runAll()
{
    const ShortBusyWait wait(m_shell.main->DASHBOARD(), StepBusyTimeoutMs);
    m_firstError.reset();
    // a look that meets a write of the program's own is no other program's
    // hold: the steps wait out such a write as any lock of a moment
    m_waitFor = ConfigDatabase::isHeldByAnother(m_shell.configPath()) ? Outcome::Waiting : Outcome::NotRun;
    for (size_t i = 0; i < m_steps.size(); ++i) run(i);
}

bool RestartSteps::runWaiting()
{
    if (!waiting()) return true;
    if (ConfigDatabase::isHeldByAnother(m_shell.configPath())) return false;
    const ShortBusyWait wait(m_shell.main->DASHBOARD(), StepBusyTimeoutMs);
    m_firstError.reset();
    m_waitFor = Outcome::NotRun;
    size_t from = 0;
    while (!waits(m_outcome[from])) ++from;
    for (size_t i = from; i < m_steps.size(); ++i)
        if (!m_steps[i].once || waits(m_outcome[i])) run(i);
    return true;
}

bool RestartSteps::waiting() const
{
    for (Outcome o : m_outcome)
        if (waits(o)) return true;
    return false;
}

bool RestartSteps::waitsForAnotherProgram() const
{
    for (Outcome o : m_outcome)
        if (o == Outcome::Waiting) return true;
    return false;
}

QString RestartSteps::summary() const
{
    QStringList back, notBack, waits, ownWaits;
    for (size_t i = 0; i < m_steps.size(); ++i) {
        const QString& name = m_steps[i].name;
        switch (m_outcome[i]) {
        case Outcome::Done: back << name; break;
        case Outcome::Failed: notBack << name + QStringLiteral(" (") + m_error[i] + QLatin1Char(')'); break;
        case Outcome::Waiting: waits << name; break;
        case Outcome::WaitingOwn: ownWaits << name; break;
        case Outcome::NotRun: break;
        }
    }
    QStringList parts;
    parts << QStringLiteral("came back: ") + (back.isEmpty() ? QStringLiteral("nothing") : back.join(QStringLiteral(", ")));
    if (!notBack.isEmpty()) parts << QStringLiteral("did not come back: ") + notBack.join(QStringLiteral(", "));
    if (!waits.isEmpty())
        parts << QStringLiteral("waiting for the configuration file, which another program holds: ") + waits.join(QStringLiteral(", "));
    if (!ownWaits.isEmpty())
        parts << QStringLiteral("waiting for a write of the program's own to the configuration file: ") + ownWaits.join(QStringLiteral(", "));
    return parts.join(QStringLiteral("; "));
}

std::optional<CaughtError> runRestartSteps(Shell& s, std::vector<RestartStep> steps, const QString& doneLine, const QString& partLine)
{
    // a restart before replaces what an earlier one still waited for
    endWaitForConfiguration(s, WaitName);

    auto run = std::make_shared<RestartSteps>(s, std::move(steps));
    run->runAll();
    const bool waits = run->waiting();
    FileLog::write(run->firstError() || waits ? partLine + QStringLiteral(": ") + run->summary() : doneLine);
    const std::optional<CaughtError> first = run->firstError();

    if (waits) {
        waitForConfiguration(
            s, WaitName,
            [run] {
                if (!run->runWaiting()) return false;
                FileLog::write(QStringLiteral("The configuration file is free again, Run Quantrove went on: ") + run->summary());
                if (const auto& e = run->firstError()) Dialogs::instance().message(BoxKind::Error, e->message);
                return !run->waiting();
            },
            [] { FileLog::write(QStringLiteral("Run Quantrove no longer waits for the configuration file: the runtime was halted")); });
        if (run->waitsForAnotherProgram())
            Dialogs::instance().message(BoxKind::Error, first ? first->message + QLatin1Char('\n') + HeldMessage : HeldMessage);
        else if (first)
            Dialogs::instance().message(BoxKind::Error, first->message);
    } else if (first) {
        Dialogs::instance().message(BoxKind::Error, first->message);
    }
    return first;
}

} // namespace qr
