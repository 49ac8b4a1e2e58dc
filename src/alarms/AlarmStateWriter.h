#pragma once
// Stores the alarm states a scan pass found (TagVariable.IsAlarm and
// AlarmPriority) on a thread of its own, in one transaction per batch, so
// the main thread never waits for the disk's sync: a commit costs several
// syncs, and on an industrial PC's flash each one tens of milliseconds.
//
// Batches are merged by variable (the newest state wins), so what waits is
// bounded by the number of alarm points, whatever the disk's pace. A batch
// that cannot be stored (another program holds the file) stays and is tried
// again at the pace of the program's other writes on the file (HeldFileRetry),
// its pause kept short: a release waits for its state to be stored, so the
// file free again is written within about a second. The outage and its end
// are logged once. At the end the writer stores what waits within a bound and
// logs what it could not.
//
// With a journal, what waits is in a file too (see WriteJournal), one entry
// per variable and post, keyed by the variable, so the newest state wins:
// what the end could not store, or a kill cut off, is stored by the next
// start before anything else of it, and the scan's first read takes it for
// the stored state meanwhile. A raise lost with the end would be raised a
// second time by the next start, a release lost would show the alarm raised.
// The journal is read on the writer's thread, before its first try: a long
// one never holds the main thread, whose first read of the states waits for
// it as for a state on its way (ReaderWaitMs).
#include "platform/FileLogRelay.h"
#include "platform/WriteJournal.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <vector>
#include <mutex>
#include <optional>
#include <thread>

namespace qr {

class AlarmStateWriter {
public:
    // The columns of one variable's row that a pass changed.
    struct State {
        std::optional<int> isAlarm;
        std::optional<int> priority;
    };
    using Batch = QHash<int, State>; // by TagVariable.ID

    // configPath: the configuration file; the writer opens its own connection.
    // journal: the file that keeps what waits (empty: none); what an earlier
    // run left in it waits first.
    explicit AlarmStateWriter(QString configPath, QString journal = {});
    ~AlarmStateWriter();
    AlarmStateWriter(const AlarmStateWriter&) = delete;
    AlarmStateWriter& operator=(const AlarmStateWriter&) = delete;

    // Hands a pass's states over; returns at once. The number returned
    // tells stored() when this batch is in the file.
    std::uint64_t post(const Batch& batch);
    // Whether the batch post() numbered `posted` is stored (with all before
    // it), or kept in the journal: the next start stores it before its scan
    // reads the states, so a kill loses it no more than a stored one.
    bool stored(std::uint64_t posted) const;
    // Runs `then` on the main thread once that batch is stored (or kept, as
    // above); never when the writer ends first (the batch then not stored).
    void whenStored(std::uint64_t posted, std::function<void()> then);
    // Waits until everything posted so far is stored, at most timeoutMs;
    // true when it is. For readers of the same columns (a reload, a release).
    // A writer pausing after an outage tries again at once; a try that fails
    // for longer than a brief lock (the file held) ends the wait.
    bool waitWritten(int timeoutMs);
    // Whether states wait and the writer is not kept out of the file: a
    // commit of its own is under way or about to be, which keeps the file's
    // new readers out while the disk syncs it.
    bool storing() const;
    // The states posted and not stored yet (newest wins), for a reader of
    // the file that must not take a state on its way for the stored one.
    Batch waiting() const;
    // How long a reader of the stored states on the main thread waits for
    // them: a file free again is written well within it.
    static constexpr int ReaderWaitMs = 1000;
    // Entries taken back from a journal, one a variable: far past any plant's
    // alarm points, so only a file that is not ours meets it.
    static constexpr std::size_t JournalMaxStates = 200000;
    // The writer's end, before the program decides what a release kept for
    // the next start needs: what waits gets its bounded last try, so
    // stored() answers for good. Posts after it store nothing (the end's).
    void end();
    // Commits made so far (for the bench's figure).
    std::uint64_t commits() const;

    // The batch's UPDATE statements in one transaction on db; throws
    // EDatabaseError when it cannot be stored (nothing of it is then).
    static void store(const QSqlDatabase& db, const Batch& batch);
    // Merges newer into older: the newer state of a column wins.
    static void merge(Batch& older, const Batch& newer);
    // The statements store() runs, the only ones taken back from a journal.
    static std::vector<WriteJournal::Kind> journalKinds();

private:
    void run();
    void log(const QString& line) { m_log.write(line); }
    void runStored();              // on the main thread
    void readJournal();            // what the last run left waits first (writer's thread)
    bool journal(const Batch& batch); // under m_mutex; true when all of it is in the file
    void rewriteJournal(std::unique_lock<std::mutex>& lock);

    const QString m_path;
    const QString m_connection;
    QObject m_mainSide; // runStored() runs on the main thread through it
    FileLogRelay m_log;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_written;
    Batch m_pending;
    Batch m_flying; // the batch of the try under way
    // the journal's newest entry of each variable waiting, and in flight
    QHash<int, std::uint64_t> m_pendingSeq;
    QHash<int, std::uint64_t> m_flyingSeq;
    WriteJournal m_journal; // under m_mutex
    bool m_journalOpen = false; // read back: posts are journaled from now on
    std::atomic<bool> m_ending{false}; // the end cuts a long read of the journal short
    bool m_rewrite = false;
    bool m_inFlight = false;
    bool m_stop = false;
    bool m_hurry = false; // a reader waits: try now, whatever the pause
    std::uint64_t m_tries = 0; // tries to store, made so far
    bool m_failing = false;    // the last of them failed, in an outage (not a brief lock)
    std::uint64_t m_commits = 0;
    std::uint64_t m_posted = 0; // batches posted so far
    std::uint64_t m_stored = 0; // of them, those stored
    std::uint64_t m_kept = 0;   // of them, those in the journal (with all before them kept or stored)
    std::vector<std::pair<std::uint64_t, std::function<void()>>> m_whenStored;
    std::thread m_thread;
};

} // namespace qr
