#pragma once
// Another program holding an SQLite file: an sqlite3 shell in its own
// process that has taken a lock on it until release() or the end of the
// scope. Exclusive (BEGIN EXCLUSIVE): no other connection may read or write
// the file; Write (BEGIN IMMEDIATE): others read, no other may write; Read
// (a read inside an open transaction): others read, and a commit of theirs
// waits for it.
#include <QProcess>
#include <QString>

namespace qr::test {

enum class Hold { Exclusive, Write, Read };

class HeldFile {
public:
    explicit HeldFile(const QString& path, Hold hold = Hold::Exclusive);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // The shell took the lock (waiting out a write of another's under way).
    bool held() const { return m_held; }
    void release();

private:
    QProcess m_shell;
    bool m_held = false;
};

} // namespace qr::test
