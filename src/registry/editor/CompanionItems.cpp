/*
 * Stages changes to the companion database's items table and applies them in one transaction,
 * keeping enough to reverse them even after commit. planDelete and planUpsert only record work,
 * and they record nothing when the path is empty. apply opens the connection on first use,
 * snapshots each row before deleting or updating it, and inserts or updates the planned item. It
 * leaves the transaction open for commit or rollback. undo later deletes the inserted IDs and
 * writes the snapshots back.
 */
#include "registry/editor/CompanionItems.h"

#include "common/AppException.h"
#include "platform/ConfigDatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace qr {

namespace {

void exec(QSqlQuery& q)
{
    // Every failed statement becomes the database error carrying the driver's text. The open
    // transaction is left to rollback or to the destructor.
    if (!q.exec()) throw databaseError(QStringLiteral("Companion database: ") + q.lastError().text());
}

// Reads the rows a statement selects, whole.
void snapshot(QSqlQuery& q, QList<QVariantMap>& into)
{
    // Each row is stored keyed by column name, which lets undo rebuild an INSERT from it.
    exec(q);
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
    if (m_inTransaction) rollback();
    close();
}

QSqlDatabase CompanionItems::open()
{
    if (!m_open) {
        ConfigDatabase::open(m_connection, m_path);
        m_open = true;
    }
    // The false argument keeps Qt from opening the connection again, since ConfigDatabase::open
    // has already opened it.
    return QSqlDatabase::database(m_connection, false);
}

void CompanionItems::close()
{
    if (m_open) ConfigDatabase::close(m_connection);
    m_open = false;
}

std::optional<QString> CompanionItems::pathType(int topicId)
{
    // An empty path means there is no companion database, so the answer is none without opening
    // anything.
    if (m_path.isEmpty()) return std::nullopt;
    QSqlQuery q(open());
    q.prepare(QStringLiteral("SELECT SlaveDeviceType FROM topics WHERE TopicID = ?"));
    q.addBindValue(topicId);
    exec(q);
    if (!q.next()) return std::nullopt;
    return q.value(0).toString();
}

void CompanionItems::planDelete(int topicId, const QString& name)
{
    if (!m_path.isEmpty()) m_deletes << Delete{topicId, name};
}

void CompanionItems::planUpsert(const Item& item, const QString& keyName, bool lookup)
{
    if (m_path.isEmpty()) return;
    // Only one upsert is held: a later call replaces an earlier one.
    m_upsert = item;
    m_upsertKey = keyName;
    m_upsertLookup = lookup;
}

void CompanionItems::apply()
{
    // When nothing is planned, no transaction starts, and commit and rollback then do nothing.
    if (m_deletes.isEmpty() && !m_upsert) return;
    QSqlDatabase db = open();
    if (!db.transaction()) throw databaseError(QStringLiteral("Companion database: ") + db.lastError().text());
    m_inTransaction = true;
    // The snapshots are reset on each apply, so undo reverses only the latest apply.
    m_before.clear();
    m_inserted.clear();
    QSqlQuery q(db);
    for (const Delete& d : m_deletes) {
        q.prepare(QStringLiteral("SELECT * FROM items WHERE TopicID = ? AND ItemName = ?"));
        q.addBindValue(d.topicId);
        q.addBindValue(d.name);
        // The row is captured before it is deleted so that undo can restore it.
        snapshot(q, m_before);
        q.prepare(QStringLiteral("DELETE FROM items WHERE TopicID = ? AND ItemName = ?"));
        q.addBindValue(d.topicId);
        q.addBindValue(d.name);
        exec(q);
    }
    // The transaction is still open here; commit has to follow.
    if (!m_upsert) return;
    const Item& it = *m_upsert;
    qint64 id = 0;
    // The row is looked up by keyName, which may differ from the item's new name. The lowest ID
    // wins, and the row's old contents are kept for undo.
    if (m_upsertLookup) {
        q.prepare(QStringLiteral("SELECT * FROM items WHERE TopicID = ? AND ItemName = ? ORDER BY ID LIMIT 1"));
        q.addBindValue(it.topicId);
        q.addBindValue(m_upsertKey);
        QList<QVariantMap> found;
        snapshot(q, found);
        if (!found.isEmpty()) {
            id = found.first().value(QStringLiteral("ID")).toLongLong();
            m_before << found.first();
        }
    }
    // If no row was found or the lookup is off, a skeleton row is inserted and the update below
    // fills it in. Its ID is kept so that undo can delete it.
    if (id == 0) {
        q.prepare(QStringLiteral("INSERT INTO items (TopicID, ItemName, ModBusLength) VALUES (?, ?, NULL)"));
        q.addBindValue(it.topicId);
        q.addBindValue(it.name);
        exec(q);
        id = q.lastInsertId().toLongLong();
        m_inserted << id;
    }
    // ModBusLength is written only when a length is given; otherwise an existing row keeps its
    // value. The bind order below must match the placeholders, with the length before the ID.
    q.prepare(it.length ? QStringLiteral("UPDATE items SET TopicID = ?, ItemName = ?, FunctionCode = ?, ModBusAddress = ?, "
                                         "ModBusDataType = ?, Content = '', ModBusLength = ? WHERE ID = ?")
                        : QStringLiteral("UPDATE items SET TopicID = ?, ItemName = ?, FunctionCode = ?, ModBusAddress = ?, "
                                         "ModBusDataType = ?, Content = '' WHERE ID = ?"));
    q.addBindValue(it.topicId);
    q.addBindValue(it.name);
    q.addBindValue(it.functionCode);
    q.addBindValue(it.address);
    q.addBindValue(it.dataType);
    if (it.length) q.addBindValue(*it.length);
    q.addBindValue(id);
    exec(q);
}

void CompanionItems::commit()
{
    if (!m_inTransaction) return;
    QSqlDatabase db = open();
    if (!db.commit()) {
        // The error text is taken before rollback, because rollback could replace it.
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

void CompanionItems::undo()
{
    // Undo runs in its own transaction after commit. Statement results are not checked, so one
    // failure does not stop the rest.
    if (m_before.isEmpty() && m_inserted.isEmpty()) return;
    QSqlDatabase db = open();
    db.transaction();
    QSqlQuery q(db);
    for (qint64 id : m_inserted) {
        q.prepare(QStringLiteral("DELETE FROM items WHERE ID = ?"));
        q.addBindValue(id);
        q.exec();
    }
    // Snapshots go back with INSERT OR REPLACE, which overwrites the rows that were updated in
    // place under the same column values.
    for (const QVariantMap& row : m_before) {
        const QStringList names = row.keys();
        QStringList marks;
        for (int i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO items (%1) VALUES (%2)")
                      .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        for (const QString& n : names) q.addBindValue(row.value(n));
        q.exec();
    }
    db.commit();
}

} // namespace qr
