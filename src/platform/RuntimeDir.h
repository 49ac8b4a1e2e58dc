#pragma once
// The private run-time folder that holds the local sockets standing in for
// window titles and DDE services: $XDG_RUNTIME_DIR/quantrove, or
// /tmp/quantrove-<uid> when that variable is not set. Only its owner may
// enter it (mode 0700). A socket name comes from configuration text or a
// window title, so it is limited to a safe character set and never becomes a
// path of its own choosing.
//
// The companion server's window belongs to one program folder: its socket
// lives in a sub-folder named by a short hash of the folder's canonical path,
// so two programs of one user (or a test beside a running program) never
// meet, or close, each other's server.
#include <QString>

namespace qr {

class RuntimeDir {
public:
    // The folder, created with mode 0700 when missing. Empty, with the reason
    // in *error, when it cannot be made private: it is a symbolic link, not a
    // folder, or owned by another user.
    static QString path(QString* error = nullptr);

    // 1 to 64 characters of [A-Za-z0-9_.-], not beginning with '.'.
    static bool isSafeName(const QString& name);

    // The socket path for a safe name inside the folder; empty (with the
    // reason) for an unsafe name or an unusable folder.
    static QString socketPath(const QString& name, QString* error = nullptr);

    // The sub-folder's name for a program folder: "p-" and 16 hex digits.
    static QString programScope(const QString& programFolder);
    // The program folder's private sub-folder, created with mode 0700 when
    // missing; the shared folder itself for an empty programFolder.
    static QString programPath(const QString& programFolder, QString* error = nullptr);
    // The socket path for a safe name inside the program folder's sub-folder.
    static QString socketPath(const QString& name, const QString& programFolder, QString* error = nullptr);
    // Removes the program folder's sub-folder when nothing is left in it.
    static void removeProgramPath(const QString& programFolder);
};

} // namespace qr
