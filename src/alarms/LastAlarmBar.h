#pragma once
// The last-alarm bar on the main window's top bar (MyLastAlarm): the newest
// alarm of the history database with its time, message, variable name and
// value, and the time of the last refresh. The main tick opens it and
// refreshes it every 60 s. While the history server is down it is retried
// with a growing pause (5 s, doubled up to 60 s), never on every tick, and
// each attempt costs at most one connection with the settings' time-out.
#include "alarms/LastAlarmRead.h"

#include <QLabel>
#include <QSqlDatabase>
#include <QString>

namespace qr {

class LastAlarmBar {
public:
    // Builds the bar's captions and value labels inside topBar. settings
    // must outlive the bar.
    LastAlarmBar(QWidget* topBar, const HistoryServerSettings& settings, QString configConnection);

    void setReader(LastAlarmReader reader) { m_reader = std::move(reader); }

    bool isOpen() const { return m_open; }
    // Reads the view and shows its row. During a pause after a failure it
    // does nothing (the bar stays closed); a failed read starts the next
    // pause and throws EDatabaseError for the caller to log.
    void open();
    // Reads again; a failure closes the bar, writes "MariaDB SQL Server Fail
    // To Connecting" to the file log and starts a pause.
    void refresh();
    void close() { m_open = false; }

    QLabel* LbLastAlarm = nullptr;
    QLabel* LbRefresh = nullptr;
    QLabel* LbMessage = nullptr;
    QLabel* LbTagName = nullptr;
    QLabel* LbValAlarm = nullptr;

    static constexpr qint64 FirstPauseMs = 5000;
    static constexpr qint64 LongestPauseMs = 60000;

private:
    void read();
    void failed();
    void MyLastAlarmCalcFields(const LastAlarmRecord& r);

    QWidget* m_topBar;
    const HistoryServerSettings& m_settings;
    QString m_configConnection;
    LastAlarmReader m_reader = readLastAlarm;
    bool m_open = false;
    qint64 m_pauseMs = 0;
    qint64 m_retryAt = 0;
};

} // namespace qr
