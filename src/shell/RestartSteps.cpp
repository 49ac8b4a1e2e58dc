#include "shell/RestartSteps.h"

#include "platform/ConfigDatabase.h"
#include "platform/Dialogs.h"
#include "platform/FileLog.h"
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
    if (m_held && !step.screenOnly) {
        m_outcome[i] = Outcome::Waiting;
        return;
    }
    try {
        step.run();
        m_outcome[i] = Outcome::Done;
    } catch (...) {
        const CaughtError e = describe(std::current_exception());
        m_error[i] = e.message;
        // only a lock met while the file is held is another program's: any
        // other failure is the step's own, whoever happens to have the file
        // at the moment, and a lock of the program's own is gone by now
        if (!step.screenOnly && ConfigDatabase::isLockError(e.message) && ConfigDatabase::isHeld(m_shell.configPath())) {
            // the steps after it do not wait for the lock one by one
            m_held = true;
            m_outcome[i] = Outcome::Waiting;
            return;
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
    m_held = ConfigDatabase::isHeld(m_shell.configPath());
    for (size_t i = 0; i < m_steps.size(); ++i) run(i);
}

bool RestartSteps::runWaiting()
{
    if (!waiting()) return true;
    if (ConfigDatabase::isHeld(m_shell.configPath())) return false;
    const ShortBusyWait wait(m_shell.main->DASHBOARD(), StepBusyTimeoutMs);
    m_firstError.reset();
    m_held = false;
    size_t from = 0;
    while (m_outcome[from] != Outcome::Waiting) ++from;
    for (size_t i = from; i < m_steps.size(); ++i)
        if (!m_steps[i].once || m_outcome[i] == Outcome::Waiting) run(i);
    return true;
}

bool RestartSteps::waiting() const
{
    for (Outcome o : m_outcome)
        if (o == Outcome::Waiting) return true;
    return false;
}

QString RestartSteps::summary() const
{
    QStringList back, notBack, waits;
    for (size_t i = 0; i < m_steps.size(); ++i) {
        const QString& name = m_steps[i].name;
        switch (m_outcome[i]) {
        case Outcome::Done: back << name; break;
        case Outcome::Failed: notBack << name + QStringLiteral(" (") + m_error[i] + QLatin1Char(')'); break;
        case Outcome::Waiting: waits << name; break;
        case Outcome::NotRun: break;
        }
    }
    QStringList parts;
    parts << QStringLiteral("came back: ") + (back.isEmpty() ? QStringLiteral("nothing") : back.join(QStringLiteral(", ")));
    if (!notBack.isEmpty()) parts << QStringLiteral("did not come back: ") + notBack.join(QStringLiteral(", "));
    if (!waits.isEmpty())
        parts << QStringLiteral("waiting for the configuration file, which another program holds: ") + waits.join(QStringLiteral(", "));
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
        Dialogs::instance().message(BoxKind::Error, first ? first->message + QLatin1Char('\n') + HeldMessage : HeldMessage);
    } else if (first) {
        Dialogs::instance().message(BoxKind::Error, first->message);
    }
    return first;
}

} // namespace qr
