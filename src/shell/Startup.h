#pragma once
// The start-up sequence that turns an empty main window into a running,
// full-screen dashboard. It is an ordered list of named steps so that a test
// can stop after any step or make one fail.
#include "platform/ExceptionGuard.h"

#include <QString>
#include <functional>
#include <vector>

namespace qr {

class Shell;

struct StartupStep {
    QString name;
    std::function<void()> run;
};

struct StartupOptions {
    int stopAfter = 0;  // run only steps 1..stopAfter (0 = all)
    int failAt = 0;     // make step failAt raise (0 = none), as a test of the failure paths
};

class Startup {
public:
    explicit Startup(Shell& shell);
    // Ends the wait for the configuration file, if any.
    ~Startup();
    Startup(const Startup&) = delete;
    Startup& operator=(const Startup&) = delete;

    const std::vector<StartupStep>& steps() const { return m_steps; }
    // Runs the steps in order. An exception ends the sequence at that step and
    // goes to the exception policy, except one that comes of another program
    // holding the configuration file: then the screen is uncovered, a box says
    // so, and once the file is free the start goes on from that step (for as
    // long as this object lives). Returns the number of steps completed so far.
    int run(const StartupOptions& options = {});
    // The step waits for the configuration file.
    bool waiting() const { return m_waiting; }
    int stepsDone() const { return m_done; }

    // The cover snapshot over the dashboard while it is built.
    static void CoverSnapshot(Shell& shell);
    // Steps the restart after editing repeats: the MQTT client made from the
    // Broker row (a failure shown, not raised), the serial port opened when a
    // variable reads it and it is closed, and the built-in broker listening
    // as TagInit says (logRefusal: a port that cannot be used is logged).
    static void MakeMqttClient(Shell& shell);
    static void OpenSerialPort(Shell& shell);
    static void StartBuiltInBroker(Shell& shell, bool logRefusal);
    // Stops the broker and ends its waiting for a held file.
    static void stopBuiltInBroker(Shell& shell);

private:
    static inline const QString BrokerWaitName = QStringLiteral("BrokerWaitsForTheFile");
    static inline const QString BrokerTryAgainName = QStringLiteral("BrokerTriesAgain");
    static void tryBuiltInBrokerAgain(Shell& shell, bool logRefusal);
    static void waitToStartBuiltInBroker(Shell& shell, const QString& cause);
    void runSteps();
    void waitForTheFile(const CaughtError& error);
    bool goOn();

    void add(const char* name, std::function<void()> run) { m_steps.push_back({QString::fromLatin1(name), std::move(run)}); }

    Shell& m_shell;
    std::vector<StartupStep> m_steps;
    QString m_startPanelName;
    // TagInit's record of the last run's error as this start found it
    bool m_priorLastKnownError = false;
    QString m_priorErrorMessage;
    bool m_quitCleared = false; // the last quit's clear, left beside the file, was taken
    StartupOptions m_options;
    int m_done = 0;
    bool m_waiting = false;
    bool m_waited = false;        // the start has waited for the file once at least
    int m_busyAtWait = 0;         // PanelBusy when the wait began
    bool m_compactionSkipped = false;
};

} // namespace qr
