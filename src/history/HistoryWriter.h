#pragma once
// Writes the queued history rows (taglog, alarmlog, tagevent) on a worker
// thread with a connection of its own, so the main thread never waits on the
// history server. A batch copies the front of each queue; the worker inserts
// each table's rows with multi-row prepared statements in a transaction of
// that table; only the rows of a committed table leave the front of their
// queue. The tables go on independently: a table in error (a missing table,
// a statement the server refuses) keeps its rows queued, in order (less only
// the rows that a table without transactions, such as Aria, kept from the
// statements that ran), and waits out a growing pause of its own while the
// other tables are written. A lost or refused connection pauses them all.
// The file log tells when the server was reached, lost and back, and, once
// per table and kind in a run, which values the server changed on the way
// in (numbers clipped, texts cut, characters outside latin1, dates stored as
// the zero date); a number rounded to the column's decimals is not told.
//
// The program's end gives the writer one last short attempt that waits out
// no pause; what is still queued then stays in a spool file of the program
// folder (see HistorySpool), which the next start puts at the front of the
// queues, so those rows are written first, in order. A row leaves the file
// only once the server has it. The end is bounded whatever the server's
// speed: it waits for the batch in flight and makes its attempt within
// EndMs; a batch still in flight then sends nothing more and its rows keep
// their mark in the file (the worker ends after the round trip it is in,
// which the read time-out bounds).
//
// Rows whose statement went out without an answer (the server stalled past
// the read time-out and may still run it, the connection broke, the program
// ended) may have arrived: they stay marked (MayHaveArrived) with the
// table's highest LogID of before they went out and the connection they
// went out on, in the queue and in the spool file. Before they are sent
// again that connection is ended at the server (a statement the network
// still holds, or one a stalled server has not run yet, can then never run)
// and they are looked up in their table, texts the server changed on the
// way in included; while it cannot be seen gone, they wait. A stalled
// server, a network that holds a connection's packets, a quit or an abrupt
// end at any moment neither loses a row nor writes it twice.
#include "common/GrowingPause.h"
#include "common/HistoryServerSettings.h"
#include "history/HistoryJournal.h"
#include "history/HistorySpool.h"
#include "history/MayHaveArrived.h"
#include "registry/VariableRegistry.h"

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace qr {

class HistoryWriter {
public:
    // spoolFile: where rows wait between a program's end and the next start
    // (empty: nowhere); rows kept there by the last run are queued at once.
    HistoryWriter(VariableRegistry& registry, const HistoryServerSettings& settings, QString spoolFile = {});
    // Ends the worker: after endRun, once the round trip it is in is over;
    // otherwise once the batch in flight is done (each attempt bounded).
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    // Where a failed connection attempt is shown (the banner); default: file log.
    void setBannerLine(std::function<void(const QString&)> show) { m_banner = std::move(show); }

    // Main thread, never blocking: takes in the outcome of a finished batch
    // and, when the worker is idle, no pause runs and rows wait, hands it the
    // next batch. Returns the rows the finished batch wrote.
    int pump();
    // Waits (at most timeoutMs) until the batch in flight is finished; false on time-out.
    bool waitIdle(int timeoutMs = 30000);
    // Tests and benchmarks: pump and wait until the queues are empty, a batch
    // fails or nothing can be sent; returns the rows written.
    int flushNow(int timeoutMs = 30000);

    // The program's end: waits for the batch in flight, puts every queued
    // row into the spool file, then sends batches of them, pauses or not,
    // while they are written, all within EndMs. A batch still in flight
    // then goes no further and its rows are kept marked as may have
    // arrived. What is left stays in the file, and the file log says how
    // many rows. Only the first call does anything; pump() does nothing after it.
    void endRun();
    // Every row is in the spool file before the end sends it, so a longer
    // end only writes more of them now rather than at the next start; on a
    // server slow enough to need more, the batch would not finish anyway,
    // and the quit has the process's own teardown still to come.
    static constexpr int EndMs = 3000;

    bool busy() const;
    bool pausing() const; // the pause after a failed connection is running
    bool tablePausing(int table) const; // 0 taglog, 1 alarmlog, 2 tagevent
    quint64 rowsWritten() const { return m_rowsWritten; }

    // Rows per batch (at most) of each table, and rows per INSERT statement.
    static constexpr int MaxTagRows = 4000;
    static constexpr int MaxAlarmRows = 1000;
    static constexpr int MaxEventRows = 1000;
    static constexpr int RowsPerStatement = 500;
    static constexpr int FirstPauseMs = 5000;
    static constexpr int MaxPauseMs = 60000;
    // The worker's connection attempt is bounded (HistoryTasks::bounded)
    // even when the settings allow longer, so the program's end never waits long.

    struct Batch;
    struct Outcome;

private:
    void run();
    bool submit(bool waitOutPauses = true); // true: a batch was handed over
    void apply(Outcome& o);
    std::unique_ptr<Outcome> takeFinished();
    void resumeSpool();
    void resumeJournal(qint64 maxBytes);
    void keepInJournal();
    HistorySpool spoolOfQueues() const;
    bool keepQueued();
    void halt();
    MayHaveArrived markAt(int table, quint64 front) const;
    void writeHeldLines();
    void logDropped();

    VariableRegistry& m_registry;
    const HistoryServerSettings& m_settings;
    std::function<void(const QString&)> m_banner;

    struct Worker;
    std::unique_ptr<Worker> m_worker;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::unique_ptr<Batch> m_pending;   // handed to the worker
    std::unique_ptr<Outcome> m_finished; // back from the worker
    bool m_inFlight = false;
    bool m_stop = false;
    // What the batch in flight sent without an answer yet, per table,
    // counted from the batch's first row of the table (a queue position):
    // the end keeps it in the spool file when it cannot wait for the answer.
    MayHaveArrived m_goingOut[3];
    quint64 m_goingOutFrom[3] = {0, 0, 0};
    bool m_halted = false;      // the end took over: the worker sends nothing more, keeps no file
    bool m_savingSpool = false; // the worker writes the spool file
    std::thread m_thread;

    // main thread only
    struct Pause {
        GrowingPause pause{FirstPauseMs, MaxPauseMs};
        bool failing = false; // between a failure and the next success
        void start(qint64 now) { pause.failed(now); }
        void end() { *this = {}; }
        bool running(qint64 now) const { return pause.running(now); }
    };
    Pause m_server;     // connection failures: every table waits
    Pause m_tables[3];  // a table's own failures
    enum class Link { Unknown, Connected, Lost };
    Link m_link = Link::Unknown;
    quint64 m_rowsWritten = 0;
    quint64 m_droppedTag = 0, m_droppedAlarm = 0, m_droppedEvent = 0;

    // The queued rows from position m_markFrom on that may have arrived;
    // those below m_spoolEnd are in the spool file (queue positions, see
    // frontPosition).
    QString m_spoolFile;
    quint64 m_spoolEnd[3] = {0, 0, 0};
    quint64 m_markFrom[3] = {0, 0, 0};
    MayHaveArrived m_mark[3];
    quint64 m_spoolResumed = 0; // rows of the last run still to be written
    quint64 m_spoolWritten = 0; // of them, written
    bool m_spoolErrorSaid = false;
    QString m_spoolJournal; // the journal whose rows the spool file holds too
    // The rows that wait, kept against an abrupt end: those from
    // m_journaled on are still to be handed over.
    HistoryJournal m_journal;
    quint64 m_journaled[3] = {0, 0, 0};
    quint64 m_journalFront[3] = {0, 0, 0}; // the fronts last handed over
    bool m_ended = false; // endRun ran
    QStringList m_heldLines; // for the file log once it is open
};

} // namespace qr
