#pragma once
// The last-alarm bar on the main window's top bar (MyLastAlarm): the newest
// alarm of the history database with its time, message, variable name and
// value, and the time of the last refresh. The main tick opens it and
// refreshes it every 60 s. The view is read on a worker thread, so a server
// that is slow, or accepts and never answers, never holds the main thread;
// the bar shows the answer when it comes. While the history server is down
// it is retried with a growing pause (5 s, doubled up to 60 s), never on
// every tick, and each attempt costs at most one bounded connection. The
// alarm's variable (name and display mask) is read from the configuration
// file on the same worker: a file another program holds is looked at again
// after the same pause, the bar keeping what it shows meanwhile.
#include "alarms/LastAlarmRead.h"
#include "common/GrowingPause.h"
#include "history/HistoryTasks.h"

#include <QLabel>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

namespace qr {

// Kept free at the bar's right end, where the main window puts its minimise
// icon (as wide as the bar is high, 28 pixels).
constexpr int MinimiseIconRoom = 36;

// The alarm's variable as the bar shows it: its name and display mask.
struct LastAlarmVariable {
    QString itemName;
    QString mask;
};

class LastAlarmBar {
public:
    // Builds the bar's captions and value labels inside topBar. settings
    // must outlive the bar.
    LastAlarmBar(QWidget* topBar, const HistoryServerSettings& settings, QString configConnection);

    void setReader(LastAlarmReader reader) { m_reader = std::move(reader); }

    bool isOpen() const { return m_open; }
    // Starts a read of the view, unless one is on its way or the pause after
    // a failure runs; the bar opens and shows the row when the read answers.
    void open();
    // Starts a read again (unless one is on its way). A failed read closes
    // the bar, writes "MariaDB SQL Server Fail To Connecting" to the file log
    // and starts a pause.
    void refresh();
    void close() { m_open = false; }
    // The program's end: no read starts any more, and the one on its way
    // stops before its next round trip.
    void endReads() { m_tasks.stop(); }
    // A read is on its way.
    bool reading() const { return m_reading; }
    // Tests: waits until the worker is idle (the answer is then queued to
    // the main thread).
    bool waitIdle(int timeoutMs = 30000) { return m_tasks.waitIdle(timeoutMs); }

    QLabel* LbLastAlarm = nullptr;
    QLabel* LbRefresh = nullptr;
    QLabel* LbMessage = nullptr;
    QLabel* LbTagName = nullptr;
    QLabel* LbValAlarm = nullptr;

    static constexpr qint64 FirstPauseMs = 5000;
    static constexpr qint64 LongestPauseMs = 60000;

private:
    void read();
    void answered(const std::optional<LastAlarmRecord>& record, const LastAlarmVariable& variable, const QString& error,
                  const QString& fileError);
    void failed();
    void MyLastAlarmCalcFields(const LastAlarmRecord& r, const LastAlarmVariable& variable);

    QWidget* m_topBar;
    const HistoryServerSettings& m_settings;
    QString m_configConnection;
    QString m_fileError; // the last failure to read the variable's name, logged once
    LastAlarmReader m_reader = readLastAlarm;
    bool m_open = false;
    bool m_reading = false;
    GrowingPause m_pause{FirstPauseMs, LongestPauseMs};
    QObject m_alive;      // answers arrive only while the bar exists
    HistoryTasks m_tasks; // ended first: waits for the read on its way
};

} // namespace qr
