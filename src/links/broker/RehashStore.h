#pragma once
// Stores the hash that replaces a plain-text password after its first
// login, on a thread of its own: another program may hold the configuration
// file for seconds, and a login must neither wait for it nor hold the main
// thread meanwhile. The login is answered at once (the broker's user table
// has the hash already); the row is written once the file is free. A file
// held past GiveUpMs leaves the row as it was: the next login of that user
// hashes it again, and the outage is logged once, not once per login.
#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace qr::broker {

class RehashStore : public QObject {
public:
    static constexpr int TryWaitMs = 0;        // a try does not wait for a lock (see HeldFileRetry.h)
    static constexpr int PauseMs = 500;        // between the tries of a held file
    static constexpr qint64 GiveUpMs = 60000;  // a row is tried this long

    explicit RehashStore(QObject* parent = nullptr);
    ~RehashStore() override;

    // The configuration file the rows are written to (the worker opens a
    // connection of its own). Empty: nothing is stored.
    void setPath(const QString& path);
    // Returns at once.
    void post(qint64 rowid, const QString& stored, const QString& hash);
    // Drops what waits; a try under way ends within TryWaitMs.
    void clear();

private:
    struct Row {
        qint64 rowid = 0;
        QString stored;
        QString hash;
    };
    void run();
    void log(const QString& line); // from the worker, written on the main thread

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Row> m_rows;
    QString m_path;
    bool m_stop = false;
    quint64 m_generation = 0; // counts clear()
    std::thread m_thread;
};

} // namespace qr::broker
