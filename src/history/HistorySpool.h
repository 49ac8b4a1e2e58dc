#pragma once
// The history rows the program still held when it ended, kept in a file of
// the program folder until the next start writes them. The file is replaced
// whole and at once (a temporary file synced to disk, then renamed), so an
// abrupt end at any moment leaves either the old or the new content, never
// a part. It is owner-only: it holds plant data.
#include "history/MayHaveArrived.h"
#include "registry/TagLogQueue.h"

#include <QJsonArray>
#include <QString>
#include <vector>

namespace qr {

struct HistorySpool {
    std::vector<TagLogRow> tag;
    std::vector<AlarmLogRow> alarm;
    std::vector<EventLogRow> event;
    // Per table (0 taglog, 1 alarmlog, 2 tagevent), counted from the
    // table's first row in the file; kept in the file as "unsure".
    MayHaveArrived mayHaveArrived[3];
    // The journal (HistoryJournal) whose rows this file holds too: a quit
    // keeps every waiting row here, so a journal of that name left beside
    // the file (an end before it was removed) is not taken a second time.
    QString journal;

    size_t size() const { return tag.size() + alarm.size() + event.size(); }
    bool empty() const { return size() == 0; }

    static QString fileIn(const QString& programFolder);
    // Replaces the file by this content; an empty spool removes it.
    static bool save(const QString& path, const HistorySpool& spool, QString* error);
    // Reads the file; a missing file gives an empty spool. False with the
    // reason when the file is there but is not one this program wrote: only
    // a regular file (not a link) of the program's user, not writable by
    // others, of at most maxBytes, whose every field has the type the writer
    // writes, is taken. It never waits for a writer (a FIFO of that name).
    static bool load(const QString& path, HistorySpool& spool, QString* error, qint64 maxBytes);
    // Room for one queued row in the file, on average: queues full at their
    // bounds fit in their rows times this.
    static constexpr qint64 MaxRowBytes = 1024;
    // Moves a file that was not taken out of the way, for a person to look
    // at, under a name no earlier such file has (path.unreadable, then
    // path.unreadable.2, ...). Returns the name, empty when it stays where it is.
    static QString setAside(const QString& path, QString* error);

    // One row's fields as the file keeps them, and back (false: not as written).
    static QJsonArray fieldsOf(const TagLogRow& r);
    static QJsonArray fieldsOf(const AlarmLogRow& r);
    static QJsonArray fieldsOf(const EventLogRow& r);
    static bool readFields(const QJsonArray& a, TagLogRow& r);
    static bool readFields(const QJsonArray& a, AlarmLogRow& r);
    static bool readFields(const QJsonArray& a, EventLogRow& r);
};

} // namespace qr
