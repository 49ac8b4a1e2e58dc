#pragma once
// Another program holding an SQLite file: an sqlite3 shell in its own
// process that has run BEGIN EXCLUSIVE on it (no other connection may read
// or write the file) until release() or the end of the scope.
#include <QProcess>
#include <QString>

namespace qr::test {

class HeldFile {
public:
    explicit HeldFile(const QString& path);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // The shell answered after taking the lock.
    bool held() const { return m_held; }
    void release();

private:
    QProcess m_shell;
    bool m_held = false;
};

} // namespace qr::test
