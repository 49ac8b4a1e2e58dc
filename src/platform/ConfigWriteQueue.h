#pragma once
// Statements on the configuration file that the main thread hands over and
// never waits for: a thread of the queue's own runs them in the order given,
// all that waits in one transaction, on a connection of its own.
//
// While another program holds the file the statements stay and are tried
// again at HeldFileRetry's pace; the outage and its end are logged once each.
// What waits is bounded: a statement with a key replaces the one of the same
// key still waiting (a row's newest state is all it needs; it takes the
// place of the newest, behind what came in between), and past the cap
// new statements are dropped, counted in one line when the file is free again
// (or at the end). At the end what waits gets one bounded try and a line
// names what could not be stored.
//
// With a journal, what waits is in a file too (see WriteJournal): an abrupt
// end loses none of it, and the next start stores it first, in order. So
// the end does not wait for another program's lock either: its tries are
// the quick ones, and what they cannot store is kept for the next start.
#include "platform/FileLogRelay.h"
#include "platform/WriteJournal.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace qr {

class ConfigWriteQueue {
public:
    struct Statement {
        QString sql;
        QVariantList values;
        QString what; // what it stores, in the log lines ("outbox row")
        QString key;  // empty: kept whatever follows; else replaced by a later one of the same key
        // For a statement that adds a row: a SELECT taking the row id and
        // then the statement's values, that tells whether the row it added
        // was stored (it may be gone since: an outbox row sent and deleted).
        // A start reading the journal back stores the statement only when
        // it was not.
        QString check;
        // the queue's own: its entry in the journal, and the row id noted there
        std::uint64_t seq = 0;
        qint64 storedAs = 0;
    };

    // path: the configuration file; subject: the log lines' first words
    // ("Event writes"); journal: the file what waits is kept in (none when
    // empty), whose statements left by an earlier run are stored first;
    // kinds: the statements the owner posts, the only ones taken from it.
    ConfigWriteQueue(QString path, QString subject, int cap = 10000, QString journal = {},
                     const std::vector<WriteJournal::Kind>& kinds = {});
    ~ConfigWriteQueue();
    ConfigWriteQueue(const ConfigWriteQueue&) = delete;
    ConfigWriteQueue& operator=(const ConfigWriteQueue&) = delete;

    const QString& path() const { return m_path; }
    // Hands the statement over; returns at once.
    void post(Statement s);
    // Waits until everything posted so far is stored, at most timeoutMs; true when it is.
    bool waitWritten(int timeoutMs);
    // The end, before the file log closes: what waits gets its last try and
    // the lines still to be written are written. Statements posted after it
    // are not stored. The destructor ends the queue when nobody did.
    void end();

    // A try does not wait for a lock (see HeldFileRetry). Without a journal
    // the end's single try waits: nothing of the program reads the file any more.
    static constexpr int BusyTimeoutMs = 0;
    static constexpr int LastTryBusyMs = 2000;

private:
    void run();
    // What the last run left waits first; read on the queue's thread, so a
    // long journal never holds the main thread.
    void readJournal();
    // Stores the batch; returns the failure that keeps it waiting (the file held), empty when stored.
    QString store(std::deque<Statement>& batch, int busyMs);
    // The statements in one transaction; throws when it did not commit.
    void storeTogether(QSqlDatabase& db, std::deque<Statement>::iterator from, std::deque<Statement>::iterator to);
    // A statement read back from the journal whose row its last run added.
    bool storedBefore(const QSqlDatabase& db, const Statement& s) const;
    // Writes the journal anew with what waits; called with the lock held, between tries.
    void rewriteJournal(std::unique_lock<std::mutex>& lock);
    void log(const QString& line) { m_log.write(line); }
    static QString summary(const std::deque<Statement>& statements);

    const QString m_path;
    const QString m_subject;
    const int m_cap;
    const QString m_connection;
    FileLogRelay m_log;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_written;
    std::deque<Statement> m_pending;
    bool m_inFlight = false;
    std::size_t m_inFlightCount = 0; // counts against the cap while it is tried
    bool m_stop = false;
    bool m_rewrite = false; // the journal grew far past what waits
    bool m_ended = false; // the thread is gone: a post stores nothing
    std::uint64_t m_dropped = 0;
    WriteJournal m_journal; // written under m_mutex, once read back (m_journalOpen)
    const std::vector<WriteJournal::Kind> m_kinds;
    bool m_journalOpen = false;
    std::atomic<bool> m_ending{false}; // the end cuts a long read of the journal short
    std::thread m_thread;
};

} // namespace qr
