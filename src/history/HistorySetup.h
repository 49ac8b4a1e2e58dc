#pragma once
// The two operations of the history dialog, on the connection MyHistory
// opened to the server's own catalogue (so they work before the history
// database exists). They report only through their boxes.
#include "common/HistoryServerSettings.h"

#include <QString>

namespace qr {

class Dialogs;

namespace history {

inline const QString SetupConnection = QStringLiteral("MyHistory");

// "Test Database Connection": true when the server accepted the login.
bool TestConnection(const HistoryServerSettings& settings, Dialogs& dialogs);

// "Create Database and Table's": the database, the four tables and the ten
// views. Existing history tables are dropped and made again only after the
// operator said yes to a question that names the database; otherwise only
// what is missing is created. True when "Create Database Table Is Done.."
// was shown.
bool CreateDatabase(const HistoryServerSettings& settings, Dialogs& dialogs);

} // namespace history
} // namespace qr
