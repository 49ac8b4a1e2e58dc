#include "history/HistoryWriter.h"

#include "history/EarlierConnection.h"
#include "history/HistoryConnection.h"
#include "history/HistoryTasks.h"
#include "platform/Clock.h"
#include "platform/FileLog.h"
#include "text/NumberText.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <span>
#include <vector>

namespace qr {

namespace {
enum Table { TagLog, AlarmLog, EventLog, TableCount };
}

struct HistoryWriter::Batch {
    HistoryServerSettings settings;
    std::vector<TagLogRow> tag;
    std::vector<AlarmLogRow> alarm;
    std::vector<EventLogRow> event;
    quint64 start[TableCount] = {0, 0, 0}; // queue position of each table's first row
    // of each table's rows, those that may have arrived already
    MayHaveArrived mark[TableCount];
    // Rows of the spool file: when spoolFile is set, spool holds every row
    // of the file as it stands, and the first spooled[t] rows of the batch's
    // table t are the first rows of the file's table t.
    QString spoolFile;
    HistorySpool spool;
    size_t spooled[TableCount] = {0, 0, 0};
};

struct HistoryWriter::Outcome {
    // Written: the connection held (a table may still have failed on its own)
    enum Kind { Written, NoDriver, ConnectFailed, Lost };
    Kind kind = Written;
    size_t rows[TableCount] = {0, 0, 0};      // rows written, per table
    quint64 start[TableCount] = {0, 0, 0};
    bool sent[TableCount] = {false, false, false};   // the batch held rows of the table
    bool failed[TableCount] = {false, false, false}; // the table's rows stay queued
    QString tableError[TableCount];
    HistoryServerSettings settings;
    QString failure;       // why the connection failed or was lost
    QStringList logLines;  // refused rows, values written as 0, values the server changed
    // After the batch: of each table's rows (from start[t] on), those that
    // may have arrived (the rows written among them)
    MayHaveArrived mark[TableCount];
    QString spoolFile; // the batch held rows of the spool file
    QString spoolError;
};

namespace {

std::atomic<int> g_writerCount{0};

const char* const InsertHead[] = {
    "INSERT IGNORE INTO taglog (ID,DataDateTime,DataValue,PostToServer) VALUES ",
    "INSERT IGNORE INTO alarmlog (ID,AlarmDateTime,DataValue,LowLimit,HighLimit,AlarmMessage,AlarmFlag,AlarmPriority,"
    "PostToServer) VALUES ",
    "INSERT IGNORE INTO tagevent (EventName,DataDateTime,ID,DataValue,PostToServer) VALUES ",
};
const char* const TableName[] = {"taglog", "alarmlog", "tagevent"};

QString droppedLine(quint64 n, int table)
{
    return QStringLiteral("History queue full: %1 oldest rows dropped (%2)").arg(n).arg(QLatin1String(TableName[table]));
}

// What tells a row that may have arrived in its table: the columns the
// server keeps as sent, then the texts, which it may have changed on the way in.
const char* const KeyColumns[] = {"ID, CAST(DataDateTime AS CHAR)", "ID, CAST(AlarmDateTime AS CHAR), AlarmFlag",
                                  "ID, CAST(DataDateTime AS CHAR)"};
const QStringList TextColumns[] = {{}, {QStringLiteral("AlarmMessage")}, {QStringLiteral("EventName"), QStringLiteral("DataValue")}};
constexpr int ColumnCount[] = {4, 9, 5};

bool sameSettings(const HistoryServerSettings& a, const HistoryServerSettings& b)
{
    return a.Server == b.Server && a.Port == b.Port && a.ConnectionTimeOut == b.ConnectionTimeOut
           && a.Database == b.Database && a.User == b.User && a.Password == b.Password && a.Direct == b.Direct;
}

// The ways the server changes a value on the way in instead of refusing
// it (the statements insert with IGNORE), by the warning codes it gives and
// the column it names. A number rounded to the column's decimals comes as a
// note, not a warning: that is what the column is for and is not told.
enum Change { Clipped, Cut, NotLatin1, ZeroDate, ChangeCount };

bool isDateColumn(const QString& warning)
{
    return warning.contains(QLatin1String("column 'DataDateTime'"))
           || warning.contains(QLatin1String("column 'AlarmDateTime'"));
}

int changeOf(const QString& level, int warningCode, const QString& text)
{
    if (level.compare(QLatin1String("Note"), Qt::CaseInsensitive) == 0) return -1;
    switch (warningCode) {
    case 1264:                   // out of range value
    case 1265:                   // data truncated
    case 1292:                   // incorrect date-time value
        if (isDateColumn(text)) return ZeroDate;
        return warningCode == 1264 ? Clipped : warningCode == 1265 ? Cut : -1;
    case 1406: return Cut;       // data too long
    case 1366: return NotLatin1; // incorrect string value: stored with "?"
    default: return -1;
    }
}

const char* const ChangeText[] = {"numbers outside the column's range were clipped",
                                  "texts longer than the column were cut",
                                  "characters outside latin1 were stored as \"?\"",
                                  "dates it cannot hold were stored as 0000-00-00"};

QString serverName(const HistoryServerSettings& s)
{
    return FileLog::name(s.Server) + QLatin1Char(':') + QString::number(s.Port);
}

} // namespace

// Lives on the worker thread: its connection, its prepared statements and
// what it has already said once.
struct HistoryWriter::Worker {
    explicit Worker(HistoryWriter& writer) : owner(writer) {}
    HistoryWriter& owner;
    QString connection = QStringLiteral("MyLogFlush%1").arg(++g_writerCount);
    HistoryServerSettings used;
    bool configured = false;
    std::map<std::pair<int, int>, QSqlQuery> statements; // (table, rows)
    bool warnedNonNumeric[3] = {false, false, false};
    // what the server changed, said once per table and kind in a run: the
    // same columns change the same way after every reconnection
    bool saidChange[TableCount][ChangeCount] = {};
    // Whether a rollback undoes a table's rows. Aria and MyISAM keep every
    // statement that ran, whatever happens to the transaction: such rows
    // count as written even when the batch fails later. Unknown: yes, so a
    // row is never taken for written when it might not be.
    bool transactional[3] = {true, true, true};
    size_t done[3] = {0, 0, 0};
    // The open connection as the server knows it: its thread and the client
    // address it shows (0: not known), to end it from a later connection.
    qint64 thread = 0;
    QString client;

    ~Worker() { close(); }

    // The end took over: no statement goes out any more.
    bool ending() const
    {
        std::lock_guard lock(owner.m_mutex);
        return owner.m_halted;
    }
    // The rows of a table that go out now, counted from the queue position
    // `from`, told to the writer before they go; false when the end took
    // over first (then they do not go).
    bool goingOut(int table, quint64 from, const MayHaveArrived& mark)
    {
        {
            std::lock_guard lock(owner.m_mutex);
            if (owner.m_halted) return false;
            owner.m_goingOut[table] = mark;
            owner.m_goingOutFrom[table] = from;
        }
        // an abrupt end from now on leaves them marked in the journal too
        owner.m_journal.goingOut(table, from, mark);
        return true;
    }
    static QSqlError endingError()
    {
        return QSqlError(QStringLiteral("the program ends"), {}, QSqlError::StatementError);
    }
    // Runs a statement prepared before, unless the end took over meanwhile
    // (preparing it is a round trip of its own); false with the error.
    bool run(QSqlQuery& q, QSqlError& error)
    {
        if (ending()) error = endingError();
        else if (q.exec()) return true;
        else error = q.lastError();
        return false;
    }

    // The connection is closed first: the prepared statements freed after
    // it are detached from it and send nothing over a connection that may
    // be gone. Nothing here holds the connection when it is removed.
    void close()
    {
        HistoryConnection::disconnect(connection);
        statements.clear();
        HistoryConnection::remove(connection);
        configured = false;
        thread = 0;
        client.clear();
    }

    QSqlQuery* statement(QSqlDatabase& db, int table, int rows, QSqlError& error)
    {
        const auto key = std::make_pair(table, rows);
        auto it = statements.find(key);
        if (it != statements.end()) return &it->second;
        QString sql = QString::fromLatin1(InsertHead[table]);
        QString one = QStringLiteral("(?");
        for (int c = 1; c < ColumnCount[table]; ++c) one += QStringLiteral(",?");
        one += QLatin1Char(')');
        sql.reserve(sql.size() + rows * (one.size() + 1));
        for (int r = 0; r < rows; ++r) {
            if (r) sql += QLatin1Char(',');
            sql += one;
        }
        QSqlQuery q(db);
        if (!q.prepare(sql)) {
            error = q.lastError();
            return nullptr;
        }
        // a handful of sizes is enough: full statements and the last remainders
        if (statements.size() > 16) statements.clear();
        return &statements.emplace(key, std::move(q)).first->second;
    }

    double number(const QString& text, int table, int id, const char* column, QStringList& log)
    {
        double v = 0;
        if (TryStrToFloat(text, v)) return v;
        // a number column never takes a text: it is written as 0
        if (!warnedNonNumeric[table]) {
            warnedNonNumeric[table] = true;
            log << QStringLiteral("History %1 value of variable %2 is no number (%3); written as 0")
                       .arg(QLatin1String(TableName[table]))
                       .arg(id)
                       .arg(QLatin1String(column));
        }
        return 0;
    }

    void bind(QSqlQuery& q, int& p, const TagLogRow& r, QStringList& log)
    {
        q.bindValue(p++, r.ID);
        q.bindValue(p++, r.DataDateTime);
        q.bindValue(p++, number(r.DataValue, TagLog, r.ID, "DataValue", log));
        q.bindValue(p++, r.PostToServer);
    }
    void bind(QSqlQuery& q, int& p, const AlarmLogRow& r, QStringList& log)
    {
        q.bindValue(p++, r.ID);
        q.bindValue(p++, r.AlarmDateTime);
        q.bindValue(p++, number(r.DataValue, AlarmLog, r.ID, "DataValue", log));
        q.bindValue(p++, number(r.LowLimit, AlarmLog, r.ID, "LowLimit", log));
        q.bindValue(p++, number(r.HighLimit, AlarmLog, r.ID, "HighLimit", log));
        q.bindValue(p++, r.AlarmMessage);
        q.bindValue(p++, r.AlarmFlag);
        q.bindValue(p++, r.AlarmPriority);
        q.bindValue(p++, r.PostToServer);
    }
    void bind(QSqlQuery& q, int& p, const EventLogRow& r, QStringList&)
    {
        q.bindValue(p++, r.EventName);
        q.bindValue(p++, r.DataDateTime);
        q.bindValue(p++, r.ID);
        q.bindValue(p++, r.DataValue);
        q.bindValue(p++, r.PostToServer);
    }

    // Inserts the rows of one table; false with the error on failure.
    template <class Row>
    bool insert(QSqlDatabase& db, int table, std::span<const Row> rows, QStringList& log, QSqlError& error)
    {
        for (size_t at = 0; at < rows.size();) {
            if (ending()) {
                error = endingError();
                return false;
            }
            const int n = int(std::min<size_t>(RowsPerStatement, rows.size() - at));
            QSqlQuery* q = statement(db, table, n, error);
            if (!q) return false;
            int p = 0;
            for (int i = 0; i < n; ++i) bind(*q, p, rows[at + size_t(i)], log);
            if (!run(*q, error)) return false;
            const int affected = q->numRowsAffected();
            at += size_t(n);
            done[table] = at;
            // the end does not wait for what the server said about them
            if (!ending()) warnings(db, table, affected >= 0 && affected < n ? n - affected : 0, log);
        }
        return true;
    }

    // Reads what the server said about the statement that ran. Rows it
    // refused for themselves (a second value of one variable at the same
    // instant) are dropped with one line, so they cannot block the rows
    // behind them; values it changed on the way in are still written and
    // told once per table and kind.
    void warnings(QSqlDatabase& db, int table, int refusedRows, QStringList& log)
    {
        QStringList refusedWhy;
        QSqlQuery w(db);
        if (w.exec(QStringLiteral("SHOW WARNINGS")))
            while (w.next()) {
                const int code = w.value(1).toInt();
                const QString text = w.value(2).toString();
                if (code == 1062) {
                    if (refusedWhy.size() < 3) refusedWhy << text;
                    continue;
                }
                const int change = changeOf(w.value(0).toString(), code, text);
                if (change < 0 || saidChange[table][change]) continue;
                saidChange[table][change] = true;
                log << QStringLiteral("History %1: %2 by the server (%3)")
                           .arg(QLatin1String(TableName[table]), QLatin1String(ChangeText[change]), text);
            }
        if (refusedRows > 0)
            log << QStringLiteral("History rows refused by the server: %1 of %2 (%3)")
                       .arg(refusedRows)
                       .arg(QLatin1String(TableName[table]), refusedWhy.join(QStringLiteral("; ")));
    }

    void readEngines(QSqlDatabase& db)
    {
        for (bool& t : transactional) t = true;
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT t.TABLE_NAME, e.TRANSACTIONS FROM information_schema.TABLES t "
                                   "JOIN information_schema.ENGINES e ON e.ENGINE = t.ENGINE "
                                   "WHERE t.TABLE_SCHEMA = DATABASE()")))
            return;
        while (q.next()) {
            const QString name = q.value(0).toString().toLower();
            for (int i = 0; i < 3; ++i)
                if (name == QLatin1String(TableName[i])) transactional[i] = q.value(1).toString() == QLatin1String("YES");
        }
    }

    // Opens the connection when it is not open; false with the outcome set.
    bool connect(const Batch& b, Outcome& o, bool& fresh)
    {
        fresh = false;
        if (configured && !sameSettings(used, b.settings)) close();
        if (configured && QSqlDatabase::database(connection, false).isOpen()) return true;
        const HistoryServerSettings s = HistoryTasks::bounded(b.settings);
        statements.clear();
        QString error;
        const HistoryConnection::Result r = HistoryConnection::openFrom(connection, s, &error);
        configured = true;
        used = b.settings;
        if (r != HistoryConnection::Result::Open) {
            o.kind = r == HistoryConnection::Result::NoDriver ? Outcome::NoDriver : Outcome::ConnectFailed;
            o.failure = error;
            close();
            return false;
        }
        // once the end took over, what the connection is for is over:
        // nothing more goes out on it
        const auto givenUp = [&] {
            o.kind = Outcome::Lost;
            o.failure = endingError().text();
            close();
            return false;
        };
        if (ending()) return givenUp();
        fresh = true;
        QSqlDatabase opened = QSqlDatabase::database(connection, false);
        // A statement that waits for a lock (a backup holding FLUSH TABLES
        // WITH READ LOCK) is given up by the server before the client's read
        // time-out, so it is known not to have run and is sent again later;
        // a client that gives up first cannot tell.
        QSqlQuery(opened).exec(QStringLiteral("SET SESSION lock_wait_timeout = %1, innodb_lock_wait_timeout = %1")
                                   .arg(s.ConnectionTimeOut - 1));
        if (ending()) return givenUp();
        readEngines(opened);
        if (ending()) return givenUp();
        const ServerConnection self = serverConnectionOf(opened);
        thread = self.thread;
        client = self.client;
        return true;
    }

    // The connection an earlier attempt's rows went out on may still be
    // there at the server, holding their statement: a network that holds
    // its packets delivers it later, a stalled server has not run it yet.
    // It is ended (KILL) and looked at until it is gone, so the statement
    // either ran before the look-up reads the table or never runs. A
    // connection with that thread but another client address is not the
    // same one (the server restarted and counts anew) and is left alone.
    // False when it is not seen gone within the connection time-out: the
    // rows stay marked and wait for a later try.
    bool endEarlier(QSqlDatabase& db, const MayHaveArrived& earlier, QSqlError& error)
    {
        if (earlier.thread == 0 || (earlier.thread == thread && earlier.client == client)) return true;
        if (endEarlierConnection(db, {earlier.thread, earlier.client}, HistoryTasks::bounded(used).ConnectionTimeOut * 1000,
                                 [this] { return ending(); }, error))
            return true;
        if (!error.isValid()) error = endingError();
        return false;
    }

    // One table's rows in a transaction of their own; false with the error.
    template <class Row>
    bool writeTable(int table, std::span<const Row> rows, QStringList& log, QSqlError& error)
    {
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        done[table] = 0;
        if (!db.transaction()) {
            error = db.lastError();
            return false;
        }
        if (insert<Row>(db, table, rows, log, error)) {
            if (ending()) error = endingError();
            else if (db.commit()) return true;
        }
        if (!error.isValid()) error = db.lastError();
        if (!HistoryConnection::isConnectionError(error) && !ending()) db.rollback();
        return false;
    }

    // Before a table's rows go out, those an earlier attempt may have
    // written (its answer was lost: the server stalled past the read
    // time-out, the connection broke, or the program ended) are looked up
    // and leave the batch as written. Then all the batch's rows of the
    // table are marked as going out over this connection after the table's
    // present highest LogID (after the earlier mark's when rows of it were
    // found: they lie above that), so that an attempt whose answer is lost
    // in turn leaves them to be looked up, never sent again blind. The
    // writer is told the mark before they go out (the end keeps it when it
    // cannot wait), and rows of the spool file carry it in the file.
    template <class Row>
    bool guard(QSqlDatabase& db, int table, quint64 start, std::span<const Row> rows, size_t spooled, HistorySpool& spool,
               MayHaveArrived& mark, size_t& skip, Outcome& o, QSqlError& error)
    {
        skip = 0;
        if (mark.rows > 0) {
            if (!endEarlier(db, mark, error)) return false;
            if (!arrived(db, table, rows.first(std::min(mark.rows, rows.size())), mark.after, skip, error)) return false;
            if (spooled > 0) dropSpooled(spool, table, std::min(skip, spooled));
        }
        if (ending()) {
            error = endingError();
            return false;
        }
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT COALESCE(MAX(LogID), 0) FROM %1").arg(QLatin1String(TableName[table])))
            || !q.next()) {
            error = q.lastError();
            return false;
        }
        const qint64 highest = q.value(0).toLongLong();
        mark = {rows.size(), skip > 0 ? std::min(mark.after, highest) : highest, thread, client};
        if (!goingOut(table, start, mark)) {
            error = endingError();
            return false;
        }
        if (spooled > skip) {
            spool.mayHaveArrived[table] = mark.less(skip).atMost(spooled - skip);
            saveSpool(spool, o);
        }
        return true;
    }

    // How many of the first rows are in the table already, written after
    // its LogID stood at `after`: rows arrive in order, so the count stops
    // at the first row not found. A row is told by the columns the server
    // keeps as sent and by its texts as the server keeps them (keptAs):
    // the columns are latin1 and of a set length, so a text may come back
    // with "?" for letters latin1 lacks, or cut.
    template <class Row>
    bool arrived(QSqlDatabase& db, int table, std::span<const Row> rows, qint64 after, size_t& found, QSqlError& error)
    {
        found = 0;
        if (rows.empty()) return true;
        QString from, to;
        QStringList ids;
        for (const Row& r : rows) {
            // a text that is no date is stored as the zero date: not looked for
            const QString at = stored(dateOf(r));
            if (at.size() == 26 && at[4] == QLatin1Char('-') && at[10] == QLatin1Char(' ')) {
                if (from.isEmpty() || at < from) from = at;
                if (to.isEmpty() || at > to) to = at;
            }
            const QString id = QString::number(r.ID);
            if (!ids.contains(id)) ids << id;
        }
        if (from.isEmpty()) return true;
        const QStringList& texts = TextColumns[table];
        std::vector<int> room;
        if (ending() || !textRoom(db, table, room, error)) {
            if (!error.isValid()) error = endingError();
            return false;
        }
        const QString column = QLatin1String(table == AlarmLog ? "AlarmDateTime" : "DataDateTime");
        QString columns = QLatin1String(KeyColumns[table]);
        for (const QString& text : texts) columns += QStringLiteral(", ") + text;
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE LogID > ? AND %3 BETWEEN ? AND ? AND ID IN (%4) ORDER BY LogID")
                      .arg(columns, QLatin1String(TableName[table]), column,
                           QStringList(ids.size(), QStringLiteral("?")).join(QLatin1Char(','))));
        int p = 0;
        q.bindValue(p++, after);
        q.bindValue(p++, from);
        q.bindValue(p++, to);
        for (const QString& id : ids) q.bindValue(p++, id.toInt());
        if (!run(q, error)) return false;
        // by the columns kept as sent: the texts of each such row there
        std::map<QString, std::vector<QStringList>> there;
        while (q.next()) {
            const int keyCount = q.record().count() - int(texts.size());
            QStringList key, kept;
            for (int c = 0; c < q.record().count(); ++c) (c < keyCount ? key : kept) << q.value(c).toString();
            there[key.join(QChar(0x1F))].push_back(kept);
        }
        for (const Row& r : rows) {
            auto it = there.find(keyOf(r));
            if (it == there.end()) break;
            // of the rows there that may be this one, the one the server changed least
            const QStringList sent = textsOf(r);
            auto best = it->second.end();
            int bestChanged = 0;
            for (auto c = it->second.begin(); c != it->second.end(); ++c) {
                int changed = 0;
                for (qsizetype i = 0; i < sent.size() && changed >= 0; ++i) {
                    const int n = keptAs((*c)[i], sent[i], room[size_t(i)]);
                    changed = n < 0 ? -1 : changed + n;
                }
                if (changed >= 0 && (best == it->second.end() || changed < bestChanged)) {
                    best = c;
                    bestChanged = changed;
                }
            }
            if (best == it->second.end()) break;
            it->second.erase(best);
            ++found;
        }
        return true;
    }

    // Each text column's length in characters as the table is made (0: not known).
    bool textRoom(QSqlDatabase& db, int table, std::vector<int>& room, QSqlError& error)
    {
        const QStringList& texts = TextColumns[table];
        room.assign(size_t(texts.size()), 0);
        if (texts.isEmpty()) return true;
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT COLUMN_NAME, CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS "
                                 "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ?"));
        q.bindValue(0, QLatin1String(TableName[table]));
        if (!run(q, error)) return false;
        while (q.next()) {
            const qsizetype i = texts.indexOf(q.value(0).toString(), Qt::CaseInsensitive);
            if (i >= 0) room[size_t(i)] = q.value(1).toInt();
        }
        return true;
    }

    // Whether `kept` is what a text column of `room` characters (0: not
    // known) keeps of `sent`: a character its character set lacks comes
    // back as "?", a text longer than the column is cut at its length.
    // Returns how many characters came back as "?", -1 when it is not.
    static int keptAs(const QString& kept, const QString& sent, int room)
    {
        const QList<uint> k = kept.toUcs4(), s = sent.toUcs4();
        const bool cut = room > 0 && k.size() == room && k.size() < s.size();
        if (k.size() != s.size() && !cut) return -1;
        int changed = 0;
        for (qsizetype i = 0; i < k.size(); ++i) {
            if (k[i] == s[i]) continue;
            if (k[i] != uint('?')) return -1;
            ++changed;
        }
        return changed;
    }

    static const QString& dateOf(const TagLogRow& r) { return r.DataDateTime; }
    static const QString& dateOf(const AlarmLogRow& r) { return r.AlarmDateTime; }
    static const QString& dateOf(const EventLogRow& r) { return r.DataDateTime; }
    // a date-time as the server gives a datetime(6) back
    static QString stored(QString at)
    {
        const int dot = at.indexOf(QLatin1Char('.'));
        if (dot < 0) return at + QStringLiteral(".000000");
        return at.leftJustified(dot + 7, QLatin1Char('0'));
    }
    // the columns of KeyColumns, as the server gives them back
    static QString keyOf(const TagLogRow& r) { return QString::number(r.ID) + QChar(0x1F) + stored(r.DataDateTime); }
    static QString keyOf(const AlarmLogRow& r)
    {
        return QStringList{QString::number(r.ID), stored(r.AlarmDateTime), QString::number(r.AlarmFlag)}.join(QChar(0x1F));
    }
    static QString keyOf(const EventLogRow& r) { return QString::number(r.ID) + QChar(0x1F) + stored(r.DataDateTime); }
    // the columns of TextColumns, as sent
    static QStringList textsOf(const TagLogRow&) { return {}; }
    static QStringList textsOf(const AlarmLogRow& r) { return {r.AlarmMessage}; }
    static QStringList textsOf(const EventLogRow& r) { return {r.EventName, r.DataValue}; }

    static void dropSpooled(HistorySpool& spool, int table, size_t n)
    {
        const auto drop = [n](auto& rows) { rows.erase(rows.begin(), rows.begin() + std::ptrdiff_t(std::min(n, rows.size()))); };
        if (table == TagLog) drop(spool.tag);
        else if (table == AlarmLog) drop(spool.alarm);
        else drop(spool.event);
        spool.mayHaveArrived[table] = spool.mayHaveArrived[table].less(n);
    }

    // Once the end took over, the file is its own: nothing of the worker
    // goes over what it kept.
    void saveSpool(const HistorySpool& spool, Outcome& o)
    {
        {
            std::lock_guard lock(owner.m_mutex);
            if (owner.m_halted) return;
            owner.m_savingSpool = true;
        }
        QString error;
        if (!HistorySpool::save(o.spoolFile, spool, &error) && o.spoolError.isEmpty()) o.spoolError = error;
        {
            std::lock_guard lock(owner.m_mutex);
            owner.m_savingSpool = false;
        }
        owner.m_done.notify_all();
    }

    Outcome write(const Batch& b)
    {
        Outcome o;
        o.settings = b.settings;
        o.spoolFile = b.spoolFile;
        for (int t = 0; t < TableCount; ++t) o.start[t] = b.start[t];
        for (int t = 0; t < TableCount; ++t) o.mark[t] = b.mark[t];
        o.sent[TagLog] = !b.tag.empty();
        o.sent[AlarmLog] = !b.alarm.empty();
        o.sent[EventLog] = !b.event.empty();
        // a batch the end took over from sends nothing more
        const auto givenUp = [&o] {
            o.kind = Outcome::Lost;
            o.failure = endingError().text();
            return o;
        };
        if (ending()) return givenUp();
        bool fresh = false;
        if (!connect(b, o, fresh)) return o;
        HistorySpool spool = b.spool;
        bool retried = false;
        for (int t = 0; t < TableCount; ++t) {
            if (!o.sent[t]) continue;
            if (ending()) return givenUp();
            // of the batch's rows, those that may have arrived already
            MayHaveArrived mark = b.mark[t];
            for (;;) {
                QSqlError error;
                QStringList log;
                size_t skip = 0;
                const size_t spooled = b.spooled[t];
                bool sent = false; // the rows went out (not only the look-up before)
                const auto writeRows = [&](const auto& rows) {
                    using Row = typename std::decay_t<decltype(rows)>::value_type;
                    const std::span<const Row> all(rows);
                    done[t] = 0;
                    QSqlDatabase db = QSqlDatabase::database(connection, false);
                    if (!guard<Row>(db, t, b.start[t], all, spooled, spool, mark, skip, o, error)) return false;
                    sent = true;
                    return writeTable<Row>(t, all.subspan(skip), log, error);
                };
                const bool ok = t == TagLog ? writeRows(b.tag) : t == AlarmLog ? writeRows(b.alarm) : writeRows(b.event);
                o.logLines << log;
                const size_t size = t == TagLog ? b.tag.size() : t == AlarmLog ? b.alarm.size() : b.event.size();
                // rows that tables without transactions kept are written
                const size_t written = ok ? size - skip : (transactional[t] ? 0 : done[t]);
                o.rows[t] = skip + written;
                // Rows whose statement got an answer are known; after a lost
                // connection, or when the end stopped them halfway, the rows
                // that went out may have arrived all the same (the server ran
                // the statement after the client gave up).
                const bool stopped = !ok && ending();
                const bool lost = !ok && (stopped || HistoryConnection::isConnectionError(error));
                if (sent && !lost) mark = {};
                o.mark[t] = mark;
                if (spooled > 0) {
                    // the rows written leave the file, which keeps the mark of the rest
                    const size_t left = spooled > skip ? spooled - skip : 0;
                    const size_t gone = std::min(written, left);
                    dropSpooled(spool, t, gone);
                    spool.mayHaveArrived[t] = mark.less(skip + gone).atMost(left - gone);
                    saveSpool(spool, o);
                }
                if (ok) break;
                if (!lost) {
                    // this table waits; the others go on
                    o.failed[t] = true;
                    o.tableError[t] = HistoryConnection::safeText(error.text(), b.settings);
                    break;
                }
                // no half-finished transaction is carried over: the next
                // statement goes over a new connection
                close();
                // a connection that went stale while idle (the server
                // restarted, or closed it) is made anew at once
                if (!stopped && !fresh && !retried && o.rows[t] == 0) {
                    retried = true;
                    if (!connect(b, o, fresh)) return o;
                    continue;
                }
                o.kind = Outcome::Lost;
                o.failure = HistoryConnection::safeText(error.text(), b.settings);
                return o;
            }
        }
        return o;
    }
};

HistoryWriter::HistoryWriter(VariableRegistry& registry, const HistoryServerSettings& settings, QString spoolFile)
    : m_registry(registry), m_settings(settings), m_spoolFile(std::move(spoolFile)),
      m_journal(HistoryJournal::fileBeside(m_spoolFile))
{
    if (!m_spoolFile.isEmpty()) resumeSpool();
    m_thread = std::thread([this] { run(); });
}

// The rows the last run kept go to the front of the queues (nothing else
// is queued yet), so they are written first, in their order.
void HistoryWriter::resumeSpool()
{
    HistorySpool spool;
    QString error;
    VariableRegistry& r = m_registry;
    // what queues full at their bounds would have kept, no more
    const qint64 maxBytes =
        qint64(r.LogQueue.bound() + r.AlarmQueue.bound() + r.EventQueue.bound()) * HistorySpool::MaxRowBytes;
    // the rows of an abrupt end come after those of the quit before it
    const auto journal = qScopeGuard([this, maxBytes] { resumeJournal(maxBytes); });
    if (!HistorySpool::load(m_spoolFile, spool, &error, maxBytes)) {
        // kept aside for a person to look at (with any kept before): the
        // next end must not write over it
        QString asideError;
        const QString aside = HistorySpool::setAside(m_spoolFile, &asideError);
        m_heldLines << (aside.isEmpty() ? QStringLiteral("History rows kept at the last end cannot be read (%1); "
                                                         "the file cannot be set aside (%2) and is not taken")
                                              .arg(error, asideError)
                                        : QStringLiteral("History rows kept at the last end cannot be read (%1); "
                                                         "the file is kept as %2")
                                              .arg(error, aside));
        return;
    }
    if (spool.empty()) return;
    for (auto& row : spool.tag) r.LogQueue.append(std::move(row));
    for (auto& row : spool.alarm) r.AlarmQueue.append(std::move(row));
    for (auto& row : spool.event) r.EventQueue.append(std::move(row));
    const quint64 front[TableCount] = {r.LogQueue.frontPosition(), r.AlarmQueue.frontPosition(), r.EventQueue.frontPosition()};
    const size_t size[TableCount] = {r.LogQueue.size(), r.AlarmQueue.size(), r.EventQueue.size()};
    for (int t = 0; t < TableCount; ++t) {
        m_spoolEnd[t] = front[t] + size[t];
        m_markFrom[t] = front[t];
        m_mark[t] = spool.mayHaveArrived[t];
    }
    m_spoolResumed = spool.size();
    m_spoolJournal = spool.journal;
}

// The rows an abrupt end left in the journal follow those of the spool file
// in the queues; the journal starts anew with them.
void HistoryWriter::resumeJournal(qint64 maxBytes)
{
    VariableRegistry& r = m_registry;
    const quint64 base[TableCount] = {r.LogQueue.frontPosition() + r.LogQueue.size(), r.AlarmQueue.frontPosition() + r.AlarmQueue.size(),
                                      r.EventQueue.frontPosition() + r.EventQueue.size()};
    HistorySpool left;
    // marked rows may make up most of it until it is written anew
    const size_t room[TableCount] = {r.LogQueue.bound(), r.AlarmQueue.bound(), r.EventQueue.bound()};
    quint64 dropped[TableCount] = {0, 0, 0};
    m_journal.load(m_spoolJournal, left, m_heldLines, 4 * maxBytes + HistoryJournal::CompactAfterBytes, room, dropped);
    for (auto& row : left.tag) r.LogQueue.append(std::move(row));
    for (auto& row : left.alarm) r.AlarmQueue.append(std::move(row));
    for (auto& row : left.event) r.EventQueue.append(std::move(row));
    // the kept rows of the quit before that the newer ones pushed out are
    // told with those the journal had no room for, at once: an outage that
    // goes on would not tell them before the program ends
    dropped[TagLog] += r.LogQueue.takeDroppedCount();
    dropped[AlarmLog] += r.AlarmQueue.takeDroppedCount();
    dropped[EventLog] += r.EventQueue.takeDroppedCount();
    for (int t = 0; t < TableCount; ++t)
        if (dropped[t]) m_heldLines << droppedLine(dropped[t], t);
    // Rows of the journal that went out before the end may have arrived:
    // they are looked up before they go again. A batch takes the front of
    // its queue, so the spool file's rows before them went out with them:
    // the mark counts from the front.
    const quint64 front[TableCount] = {r.LogQueue.frontPosition(), r.AlarmQueue.frontPosition(), r.EventQueue.frontPosition()};
    for (int t = 0; t < TableCount; ++t) {
        const MayHaveArrived& unsure = left.mayHaveArrived[t];
        if (!unsure.rows) continue;
        const size_t before = base[t] > front[t] ? size_t(base[t] - front[t]) : 0;
        m_markFrom[t] = front[t];
        m_mark[t] = unsure;
        m_mark[t].rows += before;
    }
    m_journal.begin(base, m_markFrom, m_mark, m_heldLines);
    m_journaled[TagLog] = r.LogQueue.frontPosition() + r.LogQueue.size();
    m_journaled[AlarmLog] = r.AlarmQueue.frontPosition() + r.AlarmQueue.size();
    m_journaled[EventLog] = r.EventQueue.frontPosition() + r.EventQueue.size();
    m_journalFront[TagLog] = r.LogQueue.frontPosition();
    m_journalFront[AlarmLog] = r.AlarmQueue.frontPosition();
    m_journalFront[EventLog] = r.EventQueue.frontPosition();
}

// The rows queued since the last call go to the journal, with how far each
// queue's front moved on; only those are copied (their texts are shared).
void HistoryWriter::keepInJournal()
{
    VariableRegistry& r = m_registry;
    HistoryJournal::Post p;
    QString trouble;
    // the file missed rows (a full disk): every waiting row goes again
    p.all = m_journal.takeTrouble(trouble);
    if (!trouble.isEmpty()) FileLog::write(trouble);
    if (p.all) std::fill(std::begin(m_journaled), std::end(m_journaled), 0);
    bool any = p.all;
    const auto take = [&](const auto& queue, auto& out, int t) {
        const quint64 front = queue.frontPosition(), end = front + queue.size();
        p.front[t] = front;
        // rows dropped at the bound before they were handed over are gone
        p.from[t] = std::max(m_journaled[t], front);
        if (front != m_journalFront[t]) any = true;
        m_journalFront[t] = front;
        if (end <= p.from[t]) return;
        out.assign(queue.rows().begin() + std::ptrdiff_t(p.from[t] - front), queue.rows().end());
        m_journaled[t] = end;
        any = true;
    };
    take(r.LogQueue, p.tag, TagLog);
    take(r.AlarmQueue, p.alarm, AlarmLog);
    take(r.EventQueue, p.event, EventLog);
    if (any) m_journal.post(std::move(p));
}

HistorySpool HistoryWriter::spoolOfQueues() const
{
    HistorySpool spool;
    const VariableRegistry& r = m_registry;
    const auto take = [&](const auto& queue, auto& out, int t) {
        const quint64 front = queue.frontPosition();
        if (m_spoolEnd[t] <= front) return;
        const size_t n = std::min<size_t>(queue.size(), size_t(m_spoolEnd[t] - front));
        out.assign(queue.rows().begin(), queue.rows().begin() + std::ptrdiff_t(n));
        spool.mayHaveArrived[t] = markAt(t, front).atMost(n);
    };
    take(r.LogQueue, spool.tag, TagLog);
    take(r.AlarmQueue, spool.alarm, AlarmLog);
    take(r.EventQueue, spool.event, EventLog);
    spool.journal = m_spoolJournal;
    return spool;
}

MayHaveArrived HistoryWriter::markAt(int table, quint64 front) const
{
    // the queue's front only moves on: the rows it passed are no longer marked
    return m_mark[table].less(size_t(std::max(front, m_markFrom[table]) - m_markFrom[table]));
}

// What the queues' bounds dropped since it was last told, one line a table.
void HistoryWriter::logDropped()
{
    const auto dropped = [](quint64& n, quint64 more, int table) {
        if ((n += more) > 0) FileLog::write(droppedLine(n, table));
        n = 0;
    };
    dropped(m_droppedTag, m_registry.LogQueue.takeDroppedCount(), TagLog);
    dropped(m_droppedAlarm, m_registry.AlarmQueue.takeDroppedCount(), AlarmLog);
    dropped(m_droppedEvent, m_registry.EventQueue.takeDroppedCount(), EventLog);
}

void HistoryWriter::writeHeldLines()
{
    if (!FileLog::isOpen()) return;
    for (const QString& line : m_heldLines) FileLog::write(line);
    m_heldLines.clear();
}

// Every queued row goes into the file, with its mark; false when it cannot
// be written.
bool HistoryWriter::keepQueued()
{
    VariableRegistry& r = m_registry;
    m_spoolEnd[TagLog] = r.LogQueue.frontPosition() + r.LogQueue.size();
    m_spoolEnd[AlarmLog] = r.AlarmQueue.frontPosition() + r.AlarmQueue.size();
    m_spoolEnd[EventLog] = r.EventQueue.frontPosition() + r.EventQueue.size();
    // the file holds the journal's rows from now on
    m_spoolJournal = m_journal.name();
    QString error;
    if (HistorySpool::save(m_spoolFile, spoolOfQueues(), &error)) return true;
    FileLog::write(QStringLiteral("History rows cannot be kept for the next start (%1)").arg(error));
    return false;
}

// The end takes over from the batch in flight: the worker sends nothing
// more and writes no file, and the rows it sent without an answer keep
// their mark. A batch that finished meanwhile is taken in as usual.
void HistoryWriter::halt()
{
    std::unique_ptr<Outcome> finished;
    {
        std::unique_lock lock(m_mutex);
        m_halted = true;
        m_done.wait(lock, [this] { return !m_savingSpool; });
        if (m_inFlight) {
            for (int t = 0; t < TableCount; ++t) {
                if (!m_goingOut[t].rows) continue;
                m_markFrom[t] = m_goingOutFrom[t];
                m_mark[t] = m_goingOut[t];
            }
        } else {
            finished = std::move(m_finished);
        }
    }
    if (finished) apply(*finished);
}

void HistoryWriter::endRun()
{
    if (m_spoolFile.isEmpty() || m_ended) return;
    m_ended = true;
    QElapsedTimer end;
    end.start();
    const auto left = [&end] { return int(std::max<qint64>(0, EndMs - end.elapsed())); };
    VariableRegistry& r = m_registry;
    // The batch in flight, then one batch at a time, pauses or not, while
    // rows are written and the end's time lasts. Every queued row is in the
    // file before a batch of the end goes out: an end during it loses none.
    bool idle = waitIdle(left());
    if (idle) {
        if (std::unique_ptr<Outcome> finished = takeFinished()) apply(*finished);
        // the spool file holds every waiting row: the journal is done with
        m_journal.finish(keepQueued());
        while (left() > 0 && (!r.LogQueue.empty() || !r.AlarmQueue.empty() || !r.EventQueue.empty())) {
            if (!submit(false)) break;
            idle = waitIdle(left());
            if (!idle) break;
            std::unique_ptr<Outcome> finished = takeFinished();
            if (!finished) break;
            const bool wrote = finished->kind == Outcome::Written && finished->rows[0] + finished->rows[1] + finished->rows[2] > 0;
            apply(*finished);
            if (!wrote) break;
        }
    }
    if (!idle) {
        halt();
        m_journal.finish(keepQueued());
    }
    // what the bound dropped in an outage that lasted until now: the log
    // closes before this writer ends
    logDropped();
    const size_t kept[TableCount] = {r.LogQueue.size(), r.AlarmQueue.size(), r.EventQueue.size()};
    if (kept[0] + kept[1] + kept[2] > 0)
        FileLog::write(QStringLiteral("History rows kept for the next start: %1 (taglog %2, alarmlog %3, tagevent %4) in %5")
                           .arg(kept[0] + kept[1] + kept[2])
                           .arg(kept[0])
                           .arg(kept[1])
                           .arg(kept[2])
                           .arg(m_spoolFile));
}

HistoryWriter::~HistoryWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    // what a batch the end gave up on did is in the file as it left it
    if (m_finished && !m_halted) apply(*m_finished);
    logDropped();
}

void HistoryWriter::run()
{
    Worker worker(*this);
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_pending; });
        if (!m_pending) break;
        std::unique_ptr<Batch> batch = std::move(m_pending);
        lock.unlock();
        auto outcome = std::make_unique<Outcome>(worker.write(*batch));
        batch.reset();
        lock.lock();
        m_finished = std::move(outcome);
        m_inFlight = false;
        m_done.notify_all();
        if (m_stop) break;
    }
    lock.unlock();
    worker.close();
}

std::unique_ptr<HistoryWriter::Outcome> HistoryWriter::takeFinished()
{
    std::lock_guard lock(m_mutex);
    return std::move(m_finished);
}

bool HistoryWriter::busy() const
{
    std::lock_guard lock(m_mutex);
    return m_inFlight;
}

bool HistoryWriter::pausing() const { return m_server.running(Clock::instance().monotonicMs()); }

bool HistoryWriter::tablePausing(int table) const
{
    return table >= 0 && table < TableCount && m_tables[table].running(Clock::instance().monotonicMs());
}

bool HistoryWriter::waitIdle(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    return m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_inFlight; });
}

int HistoryWriter::pump()
{
    // the end kept what is queued: nothing goes out after it
    if (m_ended) return 0;
    std::unique_ptr<Outcome> finished;
    bool idle;
    {
        std::lock_guard lock(m_mutex);
        finished = std::move(m_finished);
        idle = !m_inFlight;
    }
    writeHeldLines();
    int written = 0;
    if (finished) {
        for (size_t n : finished->rows) written += int(n);
        apply(*finished);
    }
    m_droppedTag += m_registry.LogQueue.takeDroppedCount();
    m_droppedAlarm += m_registry.AlarmQueue.takeDroppedCount();
    m_droppedEvent += m_registry.EventQueue.takeDroppedCount();
    keepInJournal();
    if (idle) submit();
    return written;
}

bool HistoryWriter::submit(bool waitOutPauses)
{
    const qint64 now = Clock::instance().monotonicMs();
    if (waitOutPauses && m_server.running(now)) return false;
    VariableRegistry& r = m_registry;
    auto b = std::make_unique<Batch>();
    b->settings = m_settings;
    bool any = false;
    const auto take = [&](const auto& queue, auto& out, int table, size_t max) {
        b->start[table] = queue.frontPosition();
        if (queue.empty() || (waitOutPauses && m_tables[table].running(now))) return;
        // rows that may have arrived go together, so one look-up settles them
        const MayHaveArrived mark = markAt(table, b->start[table]);
        const size_t n = std::min(queue.size(), std::max(max, mark.rows));
        out.assign(queue.rows().begin(), queue.rows().begin() + std::ptrdiff_t(n));
        any = true;
        b->mark[table] = mark.atMost(n);
        if (m_spoolEnd[table] > b->start[table]) b->spooled[table] = std::min<size_t>(n, size_t(m_spoolEnd[table] - b->start[table]));
    };
    take(r.LogQueue, b->tag, TagLog, MaxTagRows);
    take(r.AlarmQueue, b->alarm, AlarmLog, MaxAlarmRows);
    take(r.EventQueue, b->event, EventLog, MaxEventRows);
    if (!any) return false;
    if (b->spooled[TagLog] + b->spooled[AlarmLog] + b->spooled[EventLog] > 0) {
        b->spoolFile = m_spoolFile;
        b->spool = spoolOfQueues();
    }
    {
        std::lock_guard lock(m_mutex);
        m_pending = std::move(b);
        m_inFlight = true;
        // the last batch's outcome is applied: nothing of this one went out yet
        for (MayHaveArrived& m : m_goingOut) m = {};
    }
    m_wake.notify_one();
    return true;
}

void HistoryWriter::apply(Outcome& o)
{
    // remove what was written and is still queued (rows dropped at the
    // bound meanwhile have left the front already)
    const auto remove = [](auto& queue, quint64 start, size_t n) {
        const quint64 end = start + n;
        const quint64 front = queue.frontPosition();
        if (end > front) queue.removeFirst(size_t(end - front));
    };
    remove(m_registry.LogQueue, o.start[TagLog], o.rows[TagLog]);
    remove(m_registry.AlarmQueue, o.start[AlarmLog], o.rows[AlarmLog]);
    remove(m_registry.EventQueue, o.start[EventLog], o.rows[EventLog]);
    for (size_t n : o.rows) m_rowsWritten += n;
    writeHeldLines();
    for (const QString& line : o.logLines) FileLog::write(line);
    for (int t = 0; t < TableCount; ++t) {
        if (!o.sent[t]) continue;
        m_markFrom[t] = o.start[t];
        m_mark[t] = o.mark[t];
    }
    if (!o.spoolFile.isEmpty()) {
        for (int t = 0; t < TableCount; ++t) {
            const quint64 written = o.start[t] + o.rows[t];
            if (m_spoolResumed && m_spoolEnd[t] > o.start[t]) m_spoolWritten += std::min(written, m_spoolEnd[t]) - o.start[t];
        }
        if (!o.spoolError.isEmpty() && !m_spoolErrorSaid)
            FileLog::write(QStringLiteral("History rows kept at the last end cannot be updated (%1)").arg(o.spoolError));
        m_spoolErrorSaid = m_spoolErrorSaid || !o.spoolError.isEmpty();
    }

    const qint64 now = Clock::instance().monotonicMs();
    const QString server = serverName(o.settings);
    if (o.kind != Outcome::Written) {
        // every table's rows stay queued; the next batch waits out a pause
        if (o.kind == Outcome::Lost) HistoryConnection::noteLost(o.settings); // readers stop waiting on it
        m_server.start(now);
        if (!m_server.failing) {
            FileLog::write(QStringLiteral("History server %1 %2: %3")
                               .arg(server, m_link == Link::Connected ? QStringLiteral("lost") : QStringLiteral("not reached"),
                                    o.failure));
            if (m_link == Link::Connected) m_link = Link::Lost;
        }
        m_server.failing = true;
        if (o.kind != Outcome::Lost && m_banner)
            m_banner(HistoryConnection::bannerText(o.kind == Outcome::NoDriver ? HistoryConnection::Result::NoDriver
                                                                               : HistoryConnection::Result::Refused,
                                                   o.settings));
        return;
    }
    if (m_link != Link::Connected)
        FileLog::write(QStringLiteral("History server %1 %2").arg(server, m_link == Link::Lost ? QStringLiteral("back")
                                                                                               : QStringLiteral("connected")));
    m_link = Link::Connected;
    m_server.end();
    for (int t = 0; t < TableCount; ++t) {
        if (!o.sent[t]) continue;
        Pause& p = m_tables[t];
        if (!o.failed[t]) {
            p.end();
            continue;
        }
        p.start(now);
        if (!p.failing)
            FileLog::write(QStringLiteral("History rows of %1 kept for a later try: %2")
                               .arg(QLatin1String(TableName[t]), o.tableError[t]));
        p.failing = true;
    }
    // what the bound dropped during the outage, once
    logDropped();
    // the rows the last run kept, once they are all written
    if (m_spoolResumed && m_spoolEnd[TagLog] <= m_registry.LogQueue.frontPosition()
        && m_spoolEnd[AlarmLog] <= m_registry.AlarmQueue.frontPosition()
        && m_spoolEnd[EventLog] <= m_registry.EventQueue.frontPosition()) {
        FileLog::write(QStringLiteral("History rows kept at the last end written: %1 of %2").arg(m_spoolWritten).arg(m_spoolResumed));
        m_spoolResumed = m_spoolWritten = 0;
    }
}

int HistoryWriter::flushNow(int timeoutMs)
{
    int written = 0;
    // after the end nothing goes out
    while (!m_ended) {
        written += pump();
        bool inFlight, finished;
        {
            std::lock_guard lock(m_mutex);
            inFlight = m_inFlight;
            finished = m_finished != nullptr;
        }
        // A batch the worker finished before we looked is still to be
        // applied; only when nothing is in flight or waiting is it over (the
        // queues are empty or a pause runs).
        if (!inFlight && !finished) break;
        if (inFlight && !waitIdle(timeoutMs)) break;
    }
    return written;
}

} // namespace qr
