#pragma once
// The main window's copy of the history-server settings (configurasi); every
// history connection is opened from it.
#include <QString>

namespace qr {

struct HistoryServerSettings {
    QString Server = QStringLiteral("127.0.0.1");
    int Port = 3306;
    int ConnectionTimeOut = 15; // seconds
    QString Database = QStringLiteral("DataLog");
    QString User = QStringLiteral("root");
    QString Password; // sent on to the server; never logged or shown
    bool Direct = true;
};

} // namespace qr
