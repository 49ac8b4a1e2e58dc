#pragma once

#include <QString>

namespace qr::test {

// A folder of its own under /tmp ("qr-peer-<kind>-<pid>-XXXXXX"), removed
// with everything in it when the object goes. Folders that a killed test
// program left behind (its pid gone, older than an hour) are swept once per
// process.
class TempDir
{
public:
    explicit TempDir(const QString& kind);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    QString path() const { return m_path; }
    QString file(const QString& name) const { return m_path + QLatin1Char('/') + name; }

private:
    QString m_path;
};

} // namespace qr::test
