#pragma once
// The main window's copy of the history-server settings (configurasi); every
// history connection is opened from it.
#include <QString>

namespace qr {

struct HistoryServerSettings {
    QString Server = QStringLiteral("127.0.0.1");
    int Port = 3306;
    int ConnectionTimeOut = 15; // seconds
    // Seconds one answer may take; 0: ConnectionTimeOut. Reads whose attempt
    // has bounds of its own wait longer on a statement the server works on.
    int ReadTimeOut = 0;
    QString Database = QStringLiteral("DataLog");
    QString User = QStringLiteral("root");
    QString Password; // sent on to the server; never logged or shown
    bool Direct = true;
};

} // namespace qr
