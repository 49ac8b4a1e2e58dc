#pragma once
// Files of the program folder that must outlive an abrupt end (a kill, a
// power loss): a whole file replaced at once, and the checks a file must
// pass before the program takes what it reads from it.
#include <QByteArray>
#include <QString>

namespace qr::DurableFile {

// Replaces the file by data at once: a temporary file synced to disk, then
// renamed, so an end at any moment leaves either the old or the new
// content, never a part. It is owner-only, whatever the umask; a link
// planted under either name is never written through.
bool replace(const QString& path, const QByteArray& data, QString* error);
// Removes the file (none there is fine), lastingly.
bool remove(const QString& path, QString* error);
// Empties a regular file in place (not through a link), lastingly: what it
// said no longer holds where its folder does not let it be removed. One of
// the program's user made read-only is made writable by its owner first.
bool empty(const QString& path, QString* error);
// Reads the file when it is one this program wrote: a regular file (not a
// link) of the program's user, not writable by others, of at most maxBytes.
// It never waits for a writer (a FIFO of that name). A missing file reads
// as empty with *missing set. False with the reason otherwise.
bool readOwn(const QString& path, qint64 maxBytes, QByteArray& data, bool* missing, QString* error);
// The same checks, for a file read piece by piece: its descriptor (read
// only, non-blocking, to be closed by the caller) and its size; -1 when it
// is missing (*missing set) or is not taken (*error says why).
int openOwn(const QString& path, qint64 maxBytes, bool* missing, QString* error, qint64* size = nullptr);
// Moves a file that was not taken out of the way, for a person to look at,
// under a name no earlier such file has (path.unreadable, then
// path.unreadable.2, ...). Returns the name, empty when it stays where it is.
QString setAside(const QString& path, QString* error);
// A rename or a new entry is only lasting once the folder's entry is on disk too.
void syncFolder(const QString& path);
// Writes all of data to fd, again after an interrupted write; false when the
// disk took less (errno tells why).
bool writeAll(int fd, const QByteArray& data);
// The reason of the last failed system call, after what failed.
QString systemError(const QString& what);

} // namespace qr::DurableFile
