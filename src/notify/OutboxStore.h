#pragma once
// The outbox's statements on the configuration file (a run's start, each
// row's claim, mark and release) on one thread of the outbox's own, with one
// connection: neither a commit's wait for the disk nor another program's
// lock on the file ever holds the main thread. Jobs run one at a time, in
// the order posted; what a job gives back runs afterwards on the thread of
// the context object. The connection is opened by the first job after a
// close and closed by close() (at the end of each run), so the file is not
// kept open between runs.
//
// A job that meets another program's lock is tried again after a short
// pause until lockWaitMs has passed since its first try, and a try does not
// wait for the lock at all: a commit that waits for the readers of the file
// to go keeps every new reader out meanwhile (the main thread's alarm scan
// and panels too), so any wait there holds the main thread as long, try
// after try, while another program keeps a read open. A job is
// a whole: a try that fails leaves nothing of its statements behind only
// when each statement is one by itself (the outbox's are).
#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qr::notify {

class OutboxStore {
public:
    using Then = std::function<void()>;
    // Runs on the worker with its connection; may throw (std::exception).
    // What it returns runs on the context's thread.
    using Work = std::function<Then(const QSqlDatabase& db)>;
    // The work's failure (the database's words), on the context's thread.
    using Failed = std::function<void(const QString& error)>;

    explicit OutboxStore(QObject* context);
    ~OutboxStore();
    OutboxStore(const OutboxStore&) = delete;
    OutboxStore& operator=(const OutboxStore&) = delete;

    // How long a job may wait for another program's lock, over all its tries.
    int lockWaitMs = 10000;
    // One try's wait for the lock (SQLite's busy time-out of the connection):
    // none, see above.
    static constexpr int TryWaitMs = 0;
    static constexpr int PauseMs = 250;
    // The end's one try waits this long for the lock: the program is going,
    // nothing of it reads the file any more.
    static constexpr int EndWaitMs = 250;

    // The file the following jobs work on (the connection opens on it).
    void post(const QString& path, Work work, Failed failed);
    // The connection closes once the jobs posted before have run.
    void close();
    // The program's end: the jobs waiting are dropped and the job under way
    // ends with its try; then `last` (when path is not empty) is tried once
    // and the thread ends. Nothing reaches the context any more. Returns
    // last's failure, empty when it ran.
    QString end(const QString& path, std::function<void(const QSqlDatabase& db)> last);

private:
    struct Job {
        QString path;
        Work work;
        Failed failed;
        bool close = false;
    };
    void run();
    // Runs one job with its tries; returns the failure, empty on success.
    QString tryJob(QSqlDatabase& db, const Job& job, Then* then);
    void closeConnection(QSqlDatabase& db);
    QString m_openPath; // the worker's: the file its connection is open on

    QObject* m_context;
    const QString m_connection;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_ending = false; // no more tries after a lock, nothing more to the context
    bool m_stop = false;   // the thread ends once the jobs are done
    QString m_lastFailure;
    std::thread m_thread;
};

} // namespace qr::notify
