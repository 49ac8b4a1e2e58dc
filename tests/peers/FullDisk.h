#pragma once
// A full disk: a 4 KB tmpfs mounted on a folder of the test's own (as root;
// mounted() tells whether it could be), unmounted when the object goes.
#include <QDir>
#include <QFile>
#include <QString>
#include <sys/mount.h>

namespace qr::test {

class FullDisk {
public:
    explicit FullDisk(const QString& folder) : m_path(folder)
    {
        QDir().mkpath(folder);
        m_mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=4k") == 0;
    }
    ~FullDisk()
    {
        if (m_mounted) ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    const QString& path() const { return m_path; }
    bool mounted() const { return m_mounted; }

private:
    QString m_path;
    bool m_mounted = false;
};

} // namespace qr::test
