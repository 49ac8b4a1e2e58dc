#pragma once
// The start-up sequence that turns an empty main window into a running,
// full-screen dashboard. It is an ordered list of named steps so that a test
// can stop after any step or make one fail.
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

    const std::vector<StartupStep>& steps() const { return m_steps; }
    // Runs the steps in order. An exception ends the sequence at that step and
    // goes to the exception policy. Returns the number of steps completed.
    int run(const StartupOptions& options = {});

    // The cover snapshot over the dashboard while it is built.
    static void CoverSnapshot(Shell& shell);
    // Steps the restart after editing repeats: the MQTT client made from the
    // Broker row (a failure shown, not raised), the serial port opened when a
    // variable reads it and it is closed, and the built-in broker listening
    // as TagInit says (logRefusal: a port that cannot be used is logged).
    static void MakeMqttClient(Shell& shell);
    static void OpenSerialPort(Shell& shell);
    static void StartBuiltInBroker(Shell& shell, bool logRefusal);

private:
    void add(const char* name, std::function<void()> run) { m_steps.push_back({QString::fromLatin1(name), std::move(run)}); }

    Shell& m_shell;
    std::vector<StartupStep> m_steps;
    QString m_startPanelName;
    bool m_priorLastKnownError = false;
    bool m_historyProbeFailed = false;
};

} // namespace qr
