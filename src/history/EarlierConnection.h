#pragma once
// A statement that went out without an answer (the answer lost on the way,
// the server stalled past the read time-out, the attempt's time over) may
// still run at the server: a network that holds the connection's packets
// delivers it later, a stalled server has not run it yet. Before what it
// wrote is looked up and, when missing, sent again, the connection it went
// out on is ended at the server and seen gone, so the statement either ran
// before the look-up reads the table or never runs.
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QtGlobal>
#include <functional>

namespace qr {

// A connection as the server knows it: its thread and the client address
// the server shows for it (a server that restarted counts threads anew).
struct ServerConnection {
    qint64 thread = 0; // 0: not known
    QString client;
};

// The connection db is, as the server knows it (thread 0 when it cannot be read).
ServerConnection serverConnectionOf(const QSqlDatabase& db);

// Ends `earlier` at the server (KILL) and waits, at most boundMs, until it
// is gone; true once it is (or was never known). A connection with that
// thread but another client address is not the same one and is left alone.
// False with `error` when a round trip fails or it is not seen gone in
// time; false with no error when `over` says the attempt is over.
bool endEarlierConnection(const QSqlDatabase& db, const ServerConnection& earlier, int boundMs,
                          const std::function<bool()>& over, QSqlError& error);

} // namespace qr
