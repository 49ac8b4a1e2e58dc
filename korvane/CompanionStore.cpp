/*
 * Opens a named SQLite connection to the companion file, switches it to WAL mode, and checks that
 * the topics and items tables can be read. It then serves topic rows, item rows and single items
 * through one helper that runs the SQL and reports failure with a fixed message. changed compares
 * SQLite's data_version with the value seen on the previous call, so a caller polling it learns of
 * commits made through other connections.
 */
#include "korvane/CompanionStore.h"

#include "platform/SqlExec.h"
#include "common/AppException.h"
#include "platform/ConfigDatabase.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace qr::korvane {

namespace {

QSqlQuery run(const QString& connection, const QString& sql, const QVariantList& values = {})
{
    // Passing false fetches the named connection without opening it, so open must have run first.
    return execSql(QSqlDatabase::database(connection, false), sql, values,
                   QStringLiteral("Cannot read the companion database"));
}

// Column positions follow the SELECT list in ItemColumns. Changing that list means changing these
// indexes.
ItemRow itemFrom(const QSqlQuery& q)
{
    ItemRow r;
    r.id = q.value(0).toInt();
    r.topicId = q.value(1).toInt();
    r.name = q.value(2).toString();
    r.functionCode = q.value(3).toInt();
    r.address = q.value(4).toInt();
    r.length = q.value(5).toInt();
    r.dataType = q.value(6).toString();
    r.content = q.value(7).toString();
    return r;
}

const char* const ItemColumns =
    "SELECT ID, TopicID, ItemName, FunctionCode, ModBusAddress, ModBusLength, ModBusDataType, Content FROM items ";

} // namespace

// The connection name is fixed, so every CompanionStore uses the same connection name.
CompanionStore::CompanionStore(QString path) : m_path(std::move(path)), m_connection(QStringLiteral("TALVO")) {}

CompanionStore::~CompanionStore() { ConfigDatabase::close(m_connection); }

void CompanionStore::open()
{
    ConfigDatabase::open(m_connection, m_path);
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
        throw databaseError(QStringLiteral("Cannot use the companion database '%1': %2").arg(m_path, q.lastError().text()));
    q.finish();
    topics(); // both tables must be there
    items();
    // This first call records the current data version, so a later changed() reports only commits
    // made after open.
    changed();
}

std::vector<TopicConfig> CompanionStore::topics()
{
    QSqlQuery q = run(m_connection, QStringLiteral("SELECT * FROM topics ORDER BY TopicID"));
    std::vector<TopicConfig> result;
    while (q.next()) {
        const QSqlRecord rec = q.record();
        // Topic fields are read by column name, so SELECT * works whatever the column order of
        // topics is.
        result.push_back(topicFromColumns([&](const char* name) { return rec.value(QLatin1String(name)); }));
    }
    return result;
}

std::vector<ItemRow> CompanionStore::items()
{
    QSqlQuery q = run(m_connection, QString::fromLatin1(ItemColumns) + QStringLiteral("ORDER BY ID"));
    std::vector<ItemRow> result;
    while (q.next()) result.push_back(itemFrom(q));
    return result;
}

std::optional<ItemRow> CompanionStore::item(int id)
{
    QSqlQuery q = run(m_connection, QString::fromLatin1(ItemColumns) + QStringLiteral("WHERE ID = ?"), {id});
    // An id with no row gives nullopt rather than an error.
    if (!q.next()) return std::nullopt;
    return itemFrom(q);
}

bool CompanionStore::changed()
{
    QSqlQuery q = run(m_connection, QStringLiteral("PRAGMA data_version"));
    // With no row the version is -1, which equals the starting m_dataVersion. A first call that
    // gets no row therefore reports no change.
    const qint64 version = q.next() ? q.value(0).toLongLong() : -1;
    const bool differs = version != m_dataVersion;
    m_dataVersion = version;
    return differs;
}

} // namespace qr::korvane
