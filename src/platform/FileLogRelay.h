#pragma once
// File-log lines of a worker thread, written on the main thread: the file
// log is the main thread's. Lines given after the main thread's loop has
// stopped (a worker's end) are written by flush().
#include <QObject>
#include <QString>
#include <QStringList>

#include <mutex>

namespace qr {

class FileLogRelay {
public:
    // Any thread: the line reaches the file log on the main thread.
    void write(const QString& line);
    // The thread that owns the relay, once its worker is gone: writes what is left.
    void flush();

private:
    QObject m_mainSide; // lives on the thread that made the relay
    std::mutex m_mutex;
    QStringList m_lines;
};

} // namespace qr
