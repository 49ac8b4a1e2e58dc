#pragma once
// The steps of "Run Quantrove" and what became of each. A step that fails
// is logged and the others run all the same. While another program holds
// the configuration file (or a write of the program's own outlasts a step's
// short wait), the steps that read or write it are not tried (each would
// wait for the lock on the main thread); they wait, and once a
// look without waiting finds the file free they run, together with every
// later step that builds on them. The file log tells what came back, what
// did not and what waits.
#include "platform/ExceptionGuard.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qr {

class Shell;

struct RestartStep {
    QString name;      // the part of the runtime it brings back, for the log
    bool screenOnly;   // needs no configuration file: runs even while it is held
    bool once;         // runs again only when it itself waited (a live link is not made twice)
    std::function<void()> run;
};

class RestartSteps {
public:
    RestartSteps(Shell& shell, std::vector<RestartStep> steps);

    // Every step in order.
    void runAll();
    // The steps that wait and those after the first of them (except `once`
    // ones that did not wait), in order; false when the file is still held.
    bool runWaiting();

    bool waiting() const;
    // Some step waits because another program holds the file (not only for
    // a write of the program's own).
    bool waitsForAnotherProgram() const;
    // The first error of the latest run that was no lock; none when none.
    const std::optional<CaughtError>& firstError() const { return m_firstError; }
    // "came back: ...; did not come back: ... (error); waiting for ...".
    QString summary() const;

private:
    // Waiting: for another program's hold; WaitingOwn: for a write of the
    // program's own that outlasted the step's wait.
    enum class Outcome { NotRun, Done, Failed, Waiting, WaitingOwn };
    static bool waits(Outcome o) { return o == Outcome::Waiting || o == Outcome::WaitingOwn; }
    void run(size_t i);

    Shell& m_shell;
    std::vector<RestartStep> m_steps;
    std::vector<Outcome> m_outcome;
    std::vector<QString> m_error;
    std::optional<CaughtError> m_firstError;
    // What the file steps after a wait wait for in this run: NotRun while none waits.
    Outcome m_waitFor = Outcome::NotRun;
};

// Runs a restart's steps and logs doneLine when all came back, else
// partLine with the summary; the first error, or the wait for the file, is
// shown. When steps wait, looks every few seconds without waiting and runs
// them once the file is free, until they all ran, the editor is entered
// again or the program ends; a later restart replaces it. Returns the first
// error of the run, if any.
std::optional<CaughtError> runRestartSteps(Shell& shell, std::vector<RestartStep> steps, const QString& doneLine,
                                           const QString& partLine);

} // namespace qr
