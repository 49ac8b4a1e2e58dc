/*
 * Makes the MQTT client at once and, when that throws, arms a 5 s timer that keeps trying until it
 * succeeds. The timer is a named child of the main window, so any caller finds the same one. Each
 * tick first asks, without waiting, whether the configuration file could be written. It only tries
 * the set-up again when that answer is yes. Design mode or a halted runtime stops the timer.
 */
#include "shell/MqttClientRetry.h"

#include "platform/ConfigDatabase.h"
#include "platform/FileLog.h"
#include "shell/MainWindow.h"
#include "shell/Shell.h"
#include "shell/Startup.h"

#include <QSqlQuery>
#include <QTimer>

namespace qr {

namespace {

constexpr int RetryIntervalMs = 5000;
const QString RetryTimerName = QStringLiteral("MqttClientRetry");
const QString ProbeConnection = QStringLiteral("MqttClientRetryProbe");

// True when a write to the configuration file would go through right now:
// asked without waiting, on a connection of its own.
bool configurationFree(const Shell& s)
{
    bool free = false;
    try {
        QSqlDatabase db = ConfigDatabase::open(ProbeConnection, s.configPath(), 0);
        QSqlQuery q(db);
        // BEGIN IMMEDIATE takes the write lock up front or fails. The ROLLBACK lets go of it
        // again, so the probe never keeps the file.
        free = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
        if (free) q.exec(QStringLiteral("ROLLBACK"));
    } catch (...) {
        free = false;
    }
    // This is outside the try, so the probe connection is closed after a throw as well.
    ConfigDatabase::close(ProbeConnection);
    return free;
}

QTimer* retryTimer(Shell& s, bool create)
{
    // The lookup by object name keeps one retry timer at most; with create false it only finds it.
    auto* t = s.main->findChild<QTimer*>(RetryTimerName, Qt::FindDirectChildrenOnly);
    if (t || !create) return t;
    t = new QTimer(s.main.get());
    t->setObjectName(RetryTimerName);
    t->setInterval(RetryIntervalMs);
    t->callOnTimeout([&s, t] {
        const RunState& st = s.main->state;
        if (st.DesignMode || st.RuntimeHalted) {
            t->stop();
            return;
        }
        if (!configurationFree(s)) return;
        try {
            Startup::MakeMqttClient(s);
            t->stop();
            FileLog::write(QStringLiteral("MQTT client set up again: the configuration file is free"));
        } catch (...) {
            // still held: the next try comes
        }
    });
    return t;
}

} // namespace

void makeMqttClientOrRetry(Shell& s)
{
    // A pending retry is stopped before the direct try; a failure restarts it with a full
    // interval.
    if (QTimer* t = retryTimer(s, false)) t->stop();
    try {
        Startup::MakeMqttClient(s);
    } catch (...) {
        retryTimer(s, true)->start();
        throw;
    }
}

} // namespace qr
