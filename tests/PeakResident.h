#pragma once
// The process's resident size from /proc/self: now, and its peak since the
// last reset (the kernel's own high-water mark), for tests that bound what
// an answer or a row may cost in memory.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace qr::test {

namespace detail {
inline qint64 statusBytes(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}
} // namespace detail

// The peak resident size since the last reset, in bytes.
inline qint64 peakResident() { return detail::statusBytes("VmHWM:"); }

inline void resetPeakResident()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// The resident size now, in bytes.
inline qint64 residentNow() { return detail::statusBytes("VmRSS:"); }

} // namespace qr::test
