/*
 * Any thread queues lines under the mutex and posts flush() to m_mainSide's thread. flush swaps
 * the queue out under the lock, then writes outside it.
 */
#include "platform/FileLogRelay.h"

#include "platform/FileLog.h"

namespace qr {

void FileLogRelay::write(const QString& line)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.append(line);
    }
    QMetaObject::invokeMethod(&m_mainSide, [this] { flush(); }, Qt::QueuedConnection);
}

void FileLogRelay::flush()
{
    QStringList lines;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        lines.swap(m_lines);
    }
    for (const QString& l : std::as_const(lines)) FileLog::write(l);
}

} // namespace qr
