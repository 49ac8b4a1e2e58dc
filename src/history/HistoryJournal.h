#pragma once
// The history rows that wait for the server, kept in a file of the program
// folder while they wait, so an abrupt end (a kill, a power loss) loses
// none of them: each row is appended shortly after it is queued, a mark is
// appended once rows have left the queue (written, or dropped at its
// bound), and the next start queues again the rows without a mark, before
// any new one. The quit keeps what waits in the spool file instead (see
// HistorySpool) and removes the journal.
//
// The file is written on a thread of its own: the main thread only hands
// over the rows queued since its last call (sharing their texts), and a
// batch that hangs at the server never holds the file back. It is
// append-only; once marked rows make up most of it, it is written anew
// with only the rows that still wait. One line per entry (compact JSON),
// so a file that an end cut short is read up to its last whole line.
//
// A row is counted by its position in its table's queue; the file counts
// its own rows of each table from its first, at the position `base`.
//
// Rows that go out to the server are marked as such in the file before they
// do (MayHaveArrived, see HistoryWriter): the mark that they left the queue
// comes only after the server's answer, so an abrupt end in between would
// otherwise have the next start send rows the server already has.
#include "history/HistorySpool.h"
#include "history/MayHaveArrived.h"
#include "registry/TagLogQueue.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace qr {

class HistoryJournal {
public:
    // path empty: keeps nothing (every call does nothing).
    explicit HistoryJournal(QString path);
    // Writes what was handed over, then ends the thread.
    ~HistoryJournal();
    HistoryJournal(const HistoryJournal&) = delete;
    HistoryJournal& operator=(const HistoryJournal&) = delete;

    static QString fileBeside(const QString& spoolFile);

    // The start: reads what an earlier run left and adds the rows without
    // a mark to `waiting` (after what it holds), unless the journal is the
    // one named keptInSpool (the spool file holds its rows). What is worth a
    // line in the log is added to lines. Of each table t, no more than the
    // last room[t] rows are taken (what its queue holds); those left out
    // for it are added to dropped[t]. Of the rows taken, the first
    // waiting.mayHaveArrived[t].rows went out before the end and may have
    // arrived. The file is not changed yet.
    void load(const QString& keptInSpool, HistorySpool& waiting, QStringList& lines, qint64 maxBytes, const size_t room[3],
              quint64 dropped[3]);
    // Starts the file anew under a new name with the rows load() found, the
    // first of each table queued at position base[t], and the thread that
    // writes it. The rows from queue position markFrom[t] on that may have
    // arrived (mark[t]) keep their mark in it.
    void begin(const quint64 base[3], const quint64 markFrom[3], const MayHaveArrived mark[3], QStringList& lines);
    const QString& name() const { return m_name; }

    // Main thread, never blocking: rows queued since the last call (the
    // first of each table at position from[t]; rows below it not handed
    // over were dropped at the bound) and each queue's front position now.
    struct Post {
        quint64 from[3] = {0, 0, 0};
        std::vector<TagLogRow> tag;
        std::vector<AlarmLogRow> alarm;
        std::vector<EventLogRow> event;
        quint64 front[3] = {0, 0, 0};
        // every row that waits, from each queue's front: after a write
        // that failed (a full disk), the file is whole again only with them
        bool all = false;
        // set by goingOut() alone: the mark it keeps, in its turn after
        // the rows handed over before
        int outTable = -1;
        quint64 outFrom = 0;
        MayHaveArrived outMark;
        quint64 outNumber = 0;
    };
    void post(Post p);
    // The writer's thread: the rows of a table from queue position `from` on
    // are about to go out (mark). Returns once the file has the mark on disk,
    // or it cannot take it (a failed write, the end); the rows it names
    // were handed over before (post).
    void goingOut(int table, quint64 from, const MayHaveArrived& mark);
    // Main thread: true once the file missed rows and wants every waiting
    // row handed over again (Post::all); a line for the log when the file
    // first could not be written.
    bool takeTrouble(QString& line);
    // The quit kept every waiting row in the spool file (kept) or could not
    // (then the journal stays for the next start): after what was handed
    // over, the file is removed, or synced, and nothing more is written.
    void finish(bool kept);
    // Tests and benchmarks: until what was handed over is in the file.
    bool waitWritten(int timeoutMs);

    // Below this the file is never written anew; above it, once marked
    // rows make up most of it.
    static constexpr qint64 CompactAfterBytes = 1024 * 1024;
    // After a failed write, how often every waiting row is asked for again.
    static constexpr std::chrono::seconds RetryAfter{2};

private:
    struct Out {
        quint64 from = 0;
        MayHaveArrived mark;
    };
    void run();
    void write(const Post& p);
    void writeOut(const Post& p);
    QByteArray outLine(int table) const;
    void compact();
    bool append(const QByteArray& lines);
    void failed(const QString& why);

    const QString m_path;
    QString m_name;
    QByteArray m_rowsLoaded; // the lines of the rows load() found, for begin()

    // the thread's own
    int m_fd = -1;
    qint64 m_bytes = 0;
    quint64 m_base[3] = {0, 0, 0};  // queue position of the file's first row of each table
    quint64 m_end[3] = {0, 0, 0};   // past its last row
    quint64 m_marked[3] = {0, 0, 0}; // rows below this position left the queue, as the file says
    qint64 m_compactAt = CompactAfterBytes; // the size from which it may be written anew
    Out m_out[3]; // the last rows of each table marked as going out, as the file has them
    // a write failed: the file ends at m_end, and takes only every waiting
    // row again (no later row, whose position would be wrong)
    bool m_missing = false;
    std::chrono::steady_clock::time_point m_failedAt;

    std::mutex m_mutex;
    std::condition_variable m_wake, m_written;
    std::deque<Post> m_posts;
    quint64 m_outsAsked = 0, m_outsDone = 0; // marks handed over, and of them written or given up
    bool m_ended = false;   // the thread takes nothing more
    bool m_busy = false;
    bool m_wantAll = false;
    bool m_said = false; // the failure was told: once a run
    QString m_sayLine;
    enum class Finish { No, Remove, Keep } m_finish = Finish::No;
    std::thread m_thread;
};

} // namespace qr
