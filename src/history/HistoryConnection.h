#pragma once
// Connections to the history server, each opened from HistoryServerSettings
// with the connection time-out of the settings, so a server that is down
// costs one bounded connection attempt.
#include "common/HistoryServerSettings.h"

#include <QSqlDatabase>
#include <QString>

namespace qr {

class HistoryConnection {
public:
    // Adds (or retargets) the named QMYSQL connection without opening it.
    static QSqlDatabase configure(const QString& connectionName, const HistoryServerSettings& s);
    // Opens it; false with the driver's error text (no password in it) on failure.
    static bool open(const QString& connectionName, QString* error = nullptr);
    static void disconnect(const QString& connectionName);
    // Opens a throwaway connection and closes it again.
    static bool probe(const HistoryServerSettings& s, QString* error = nullptr);
};

} // namespace qr
