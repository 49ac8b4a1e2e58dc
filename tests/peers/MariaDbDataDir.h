#pragma once

#include <QString>
#include <QStringList>

// Helpers of MariaDbPeer: finding the server's programs and making data
// folders.
namespace qr::test::mariadb {

// The first of the programs found on PATH or in the system folders; throws
// when none is installed.
QString findProgram(const QStringList& names);

// Settings that the installer and the server must agree on.
QStringList storageArguments();

// A fresh data folder at dataDir (which must not exist yet). Installing one
// takes about half a second of work, so the first install of a MariaDB build
// is kept as a template under /tmp/qr-peer-cache (made under a file lock, so
// test programs running side by side make it once) and later folders are
// copies of it. Without a usable cache it installs directly. scratchDir takes
// the installer's temporary files. Throws with the installer's output.
void makeDataDir(const QString& dataDir, const QString& scratchDir);

} // namespace qr::test::mariadb
