/*
 * Plans, applies and can later reverse the companion file's `items` changes for one variable, on
 * its own named connection that is opened on first use. The calls must go in the order plan, then
 * apply, then commit or rollback, and undo comes only after a commit. apply records every row it
 * touches in m_before, whole, and the ID of any row it appends in m_inserted, and undo uses these
 * to put the file back. With an empty path, no change is ever planned, so apply and the rest do
 * nothing.
 */
#include "editor/variables/CompanionItems.h"
#include "platform/SqlExec.h"

#include "common/AppException.h"
#include "platform/ConfigDatabase.h"
#include "platform/SqlIdentifier.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace qr {

namespace {

// Reads the rows a statement selects, whole.
void snapshot(QSqlQuery& q, QList<QVariantMap>& into)
{
    // Executes the statement and copies each row into a map keyed by field name, so that undo can
    // insert the whole row again.
    execPrepared(q, QStringLiteral("Companion database"));
    while (q.next()) {
        QVariantMap row;
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i) row[rec.fieldName(i)] = rec.value(i);
        into << row;
    }
}

} // namespace

CompanionItems::CompanionItems(QString path)
    : m_path(std::move(path)), m_connection(QStringLiteral("VariableCompanion"))
{
}

CompanionItems::~CompanionItems()
{
    // A transaction that has not been committed is rolled back before the connection goes.
    if (m_inTransaction) rollback();
    close();
}

QSqlDatabase CompanionItems::open()
{
    // The connection is opened only once; after that the existing connection is returned without
    // opening it again.
    if (!m_open) {
        ConfigDatabase::open(m_connection, m_path);
        m_open = true;
    }
    return QSqlDatabase::database(m_connection, false);
}

void CompanionItems::close()
{
    if (m_open) ConfigDatabase::close(m_connection);
    m_open = false;
}

std::optional<QString> CompanionItems::pathType(int topicId)
{
    // With no companion file, the answer is none and no file is opened.
    if (m_path.isEmpty()) return std::nullopt;
    QSqlQuery q(open());
    q.prepare(QStringLiteral("SELECT SlaveDeviceType FROM topics WHERE TopicID = ?"));
    q.addBindValue(topicId);
    execPrepared(q, QStringLiteral("Companion database"));
    if (!q.next()) return std::nullopt;
    return q.value(0).toString();
}

void CompanionItems::planDelete(int topicId, const QString& name)
{
    // Deletes add up; each one removes every row of that path and name when apply runs.
    if (!m_path.isEmpty()) m_deletes << Delete{topicId, name};
}

void CompanionItems::planUpsert(const Item& item, const QString& oldName)
{
    if (m_path.isEmpty()) return;
    // Only one upsert is held: a second call replaces the first.
    m_upsert = item;
    m_upsertOldName = oldName;
}

void CompanionItems::apply()
{
    // With nothing planned no transaction is begun, so m_inTransaction stays false and commit and
    // rollback then return at once.
    if (m_deletes.isEmpty() && !m_upsert) return;
    QSqlDatabase db = open();
    // If the transaction cannot begin, the call throws before m_inTransaction is set, so a
    // following rollback does nothing.
    if (!db.transaction()) throw databaseError(QStringLiteral("Companion database: ") + db.lastError().text());
    m_inTransaction = true;
    // Cleared on each apply, so undo reverses only the latest apply.
    m_before.clear();
    m_inserted.clear();
    QSqlQuery q(db);
    auto remove = [&](const QVariant& id) {
        q.prepare(QStringLiteral("DELETE FROM items WHERE ID = ?"));
        q.addBindValue(id);
        execPrepared(q, QStringLiteral("Companion database"));
    };
    for (const Delete& d : m_deletes) {
        q.prepare(QStringLiteral("SELECT * FROM items WHERE TopicID = ? AND caseless(ItemName) = caseless(?)"));
        q.addBindValue(d.topicId);
        q.addBindValue(d.name);
        QList<QVariantMap> found;
        snapshot(q, found);
        for (const QVariantMap& row : found) remove(row.value(QStringLiteral("ID")));
        m_before << found;
    }
    // With deletes only, the call returns here with the transaction still open for commit.
    if (!m_upsert) return;
    const Item& it = *m_upsert;
    // The variable's rows under its path, the one to keep first (the old
    // name before the new one). Rows of the same name under other paths
    // belong to other variables: names may repeat.
    q.prepare(QStringLiteral("SELECT * FROM items WHERE TopicID = ? AND caseless(ItemName) IN (caseless(?), caseless(?)) ORDER BY caseless(ItemName) <> caseless(?), ID"));
    // The old name is bound twice, in the IN list and in the ORDER BY, which sorts its rows first;
    // example: old name at ID 9 and new name at ID 4 gives 9 then 4, so 9 is kept and updated and
    // 4 is deleted.
    q.addBindValue(it.topicId);
    q.addBindValue(m_upsertOldName);
    q.addBindValue(it.name);
    q.addBindValue(m_upsertOldName);
    QList<QVariantMap> found;
    snapshot(q, found);
    qint64 id = 0;
    // Every row found goes into m_before, the kept one as well, because the update below
    // overwrites it.
    for (const QVariantMap& row : found) {
        m_before << row;
        if (id == 0)
            id = row.value(QStringLiteral("ID")).toLongLong();
        else
            remove(row.value(QStringLiteral("ID")));
    }
    // No row found: one is appended with a NULL ModBusLength, and its ID goes into m_inserted so
    // that undo deletes it.
    if (id == 0) {
        q.prepare(QStringLiteral("INSERT INTO items (TopicID, ItemName, ModBusLength) VALUES (?, ?, NULL)"));
        q.addBindValue(it.topicId);
        q.addBindValue(it.name);
        execPrepared(q, QStringLiteral("Companion database"));
        id = q.lastInsertId().toLongLong();
        m_inserted << QVariantMap{{QStringLiteral("ID"), id}, {QStringLiteral("TopicID"), it.topicId}, {QStringLiteral("ItemName"), it.name}};
    }
    // Without a length the statement leaves ModBusLength out, so the row keeps its value (NULL for
    // a row just appended); Content is emptied in both cases.
    q.prepare(it.length ? QStringLiteral("UPDATE items SET TopicID = ?, ItemName = ?, FunctionCode = ?, ModBusAddress = ?, "
                                         "ModBusDataType = ?, Content = '', ModBusLength = ? WHERE ID = ?")
                        : QStringLiteral("UPDATE items SET TopicID = ?, ItemName = ?, FunctionCode = ?, ModBusAddress = ?, "
                                         "ModBusDataType = ?, Content = '' WHERE ID = ?"));
    q.addBindValue(it.topicId);
    q.addBindValue(it.name);
    q.addBindValue(it.functionCode);
    q.addBindValue(it.address);
    q.addBindValue(it.dataType);
    // The length is bound only when present and before the ID, so the values line up with the
    // placeholders of the statement chosen above.
    if (it.length) q.addBindValue(*it.length);
    q.addBindValue(id);
    execPrepared(q, QStringLiteral("Companion database"));
}

void CompanionItems::commit()
{
    if (!m_inTransaction) return;
    QSqlDatabase db = open();
    // The error text is read before rollback, which may change the connection's last error, and is
    // thrown afterwards.
    if (!db.commit()) {
        const QString error = db.lastError().text();
        rollback();
        throw databaseError(QStringLiteral("Companion database: ") + error);
    }
    m_inTransaction = false;
}

void CompanionItems::rollback()
{
    if (!m_inTransaction) return;
    open().rollback();
    m_inTransaction = false;
}

namespace {

// Names a row for the report that undo returns when it fails.
QString rowName(const QVariantMap& row)
{
    return QStringLiteral("TopicID %1, ItemName \"%2\"")
        .arg(row.value(QStringLiteral("TopicID")).toString(), row.value(QStringLiteral("ItemName")).toString());
}

} // namespace

QStringList CompanionItems::undo()
{
    // Nothing was changed, so nothing needs to go back and nothing is reported.
    if (m_before.isEmpty() && m_inserted.isEmpty()) return {};
    // A connection of its own with a short wait for locks: the whole undo is
    // tried again a few times rather than waiting long on the main thread.
    const QString connection = m_connection + QStringLiteral("Undo");
    // Five attempts, each waiting up to 200 ms for locks, keep the undo within about a second.
    constexpr int Attempts = 5;
    constexpr int LockWaitMs = 200;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        bool done = false;
        try {
            QSqlDatabase db = ConfigDatabase::open(connection, m_path, LockWaitMs);
            QSqlQuery q(db);
            const auto run = [&q](const QString& sql, const QVariantList& values) {
                if (!q.prepare(sql)) return false;
                for (const QVariant& v : values) q.addBindValue(v);
                return q.exec();
            };
            // BEGIN IMMEDIATE takes the write lock at the start, so a busy file fails here and the
            // attempt is tried again.
            done = run(QStringLiteral("BEGIN IMMEDIATE"), {});
            // Appended rows are deleted first; then INSERT OR REPLACE puts each saved row back
            // under its own ID, overwriting the updated row that was kept.
            for (const QVariantMap& row : m_inserted)
                done = done && run(QStringLiteral("DELETE FROM items WHERE ID = ?"), {row.value(QStringLiteral("ID"))});
            for (const QVariantMap& row : m_before) {
                QStringList names, marks;
                QVariantList values;
                for (auto it = row.cbegin(); it != row.cend(); ++it) {
                    names << quotedIdentifier(it.key());
                    marks << QStringLiteral("?");
                    values << it.value();
                }
                done = done && run(QStringLiteral("INSERT OR REPLACE INTO items (%1) VALUES (%2)")
                                       .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                                   values);
            }
            done = done && run(QStringLiteral("COMMIT"), {});
            // A failed attempt is rolled back so the next attempt starts on an unchanged file.
            if (!done) run(QStringLiteral("ROLLBACK"), {});
        } catch (const std::exception&) {
            done = false;
        }
        // The undo connection is closed after each attempt, whether it succeeded or not.
        ConfigDatabase::close(connection);
        if (done) return {};
    }
    // When all attempts fail, every row of both lists is reported; the same path and name can
    // appear in both lists, so duplicates are removed.
    QStringList rows;
    for (const QVariantMap& row : m_inserted) rows << rowName(row);
    for (const QVariantMap& row : m_before) rows << rowName(row);
    rows.removeDuplicates();
    return rows;
}

} // namespace qr
