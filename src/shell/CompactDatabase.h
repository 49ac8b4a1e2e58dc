#pragma once
// Compaction of the configuration database at every start: SQLite's own
// atomic VACUUM on the file opened by its absolute path. A file that another
// process keeps locked is retried 10 times 100 ms apart, then reported as
// "Error opening <file> for exclusive use.". Journal files are never deleted.
#include <QString>

namespace qr {

// connectionName names an open connection to close first and, when reopen is
// set, to open again afterwards (empty = none). Throws EDatabaseError.
void CompactDatabase(const QString& fileName, const QString& connectionName = {}, bool reopen = false);

} // namespace qr
