#pragma once
// The statements a write queue holds, kept in a file as well, so that an
// abrupt end (a kill, a power loss) while they wait loses none: each is
// appended when it is queued, a line marks those stored, and the file is
// emptied whenever nothing waits. The next start reads it back in order.
//
// One line per entry (compact JSON), so a file that an end cut short is
// read up to its last whole line. A statement that adds a row (an outbox
// message) has its row id noted before its transaction commits: when the
// end came between the commit and the mark, the next start finds the row
// stored (there, or gone with its id handed out) and does not add it again.
// A transaction that did not commit takes its ids back (a noted id of 0).
//
// The file is in the program folder, and whoever can write there could put
// statements of their own in it: an entry read back is taken only when its
// statement and check are among the kinds the owner gives (the program's
// own texts), its values bound as ever; any other is left out and logged.
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace qr {

class WriteJournal {
public:
    struct Entry {
        std::uint64_t seq = 0;
        QString sql;
        QVariantList values;
        QString what;
        QString key;
        QString check;        // SELECT on (row id, values...) finding the row the statement added
        qint64 storedAs = 0;  // the row id noted before a commit the end may have cut
    };

    // A statement the owner posts; what an entry of it stores, in the log lines.
    struct Kind {
        QString sql;
        QString check;
        QString what;
    };

    // path empty: keeps nothing (every call does nothing).
    explicit WriteJournal(QString path);
    ~WriteJournal();
    WriteJournal(const WriteJournal&) = delete;
    WriteJournal& operator=(const WriteJournal&) = delete;

    bool active() const { return m_fd >= 0; }
    const QString& path() const { return m_path; }

    // Reads what an earlier run left (the entries not marked stored, in the
    // order written), starts the file anew with them and keeps it open for
    // the entries to come. What is worth a line in the log is added to lines.
    // Only entries of one of the kinds are taken, in their order, and no
    // more than maxWaiting of them (the first). A long file is read off the
    // main thread: `stopped` true (the program ends) leaves the read and the
    // file as they are, for the next start, and keeps nothing this run.
    std::vector<Entry> open(QStringList& lines, const std::vector<Kind>& kinds, std::size_t maxWaiting,
                            const std::function<bool()>& stopped = {});
    // Appends the entry (its seq is given here); on disk at a kill at once,
    // at a power loss after the next sync(). False when it is not in the
    // file (no journal, or the write failed).
    bool queued(Entry& e);
    // The row ids the statements added, on disk before their commit.
    void storedAs(const std::vector<std::pair<std::uint64_t, qint64>>& rows);
    // These are stored; nothingWaits empties the file instead.
    void stored(const std::vector<std::uint64_t>& seqs, bool nothingWaits);
    // What was appended so far reaches the disk.
    void sync();

    // A file that grew far past what waits (a keyed row posted every pass
    // while the file is held for long) is written anew with what waits.
    // The three steps let the slow middle one run without the lock the
    // appends take: begin and end under it, writeFresh outside it. Lines
    // appended meanwhile go to the old file and follow in the new one.
    bool needsRewrite() const;
    void beginRewrite();
    bool writeFresh(const std::vector<Entry>& waiting, QString* error);
    void endRewrite(bool written);
    // The three steps in one; `lock` is the one the appends take, held on
    // entry and on return. False (and why) when the file was not written anew.
    bool rewrite(std::unique_lock<std::mutex>& lock, const std::vector<Entry>& waiting, QString* error);

    // A journal larger than this is not one this program wrote.
    static constexpr qint64 MaxBytes = 256LL * 1024 * 1024;
    // Below this a file is not written anew, whatever waits.
    static constexpr qint64 RewriteAfterBytes = 1024 * 1024;
    // Entries left out that get a line of their own; the rest are counted in one.
    static constexpr int ForeignLines = 20;

private:
    bool append(const QByteArray& line);

    const QString m_path;
    int m_fd = -1;
    std::uint64_t m_nextSeq = 1;
    qint64 m_bytes = 0;      // in the file, as far as this run wrote it
    qint64 m_freshBytes = 0; // what the last rewrite (or the start) left in it
    bool m_rewriting = false;
    QByteArray m_meanwhile;  // appended while a rewrite writes the fresh file
    int m_freshFd = -1;
};

} // namespace qr
