#include "links/broker/UserTable.h"

#include "common/AppException.h"
#include "platform/SqlExec.h"
#include "registry/CaselessName.h"

#include <QVariant>

namespace qr::broker {

namespace {

// UserName compares as every name of the run time does (registry/CaselessName:
// equal lower-case forms without the blanks around them) and as the login's
// caseless() lookup in the file does.
QString folded(const QString& name)
{
    return nameCore(name).toString().toLower();
}

// True only when the file answers that it has no table of that name (a
// locked or unreadable file says nothing).
bool tableMissing(const QSqlDatabase& db, const QString& table)
{
    try {
        QSqlQuery q = execSql(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"),
                              {table});
        return q.next() && q.value(0).toInt() == 0;
    } catch (const AppException&) {
        return false;
    }
}

} // namespace

void UserTable::load(QSqlDatabase db)
{
    QSqlQuery q;
    try {
        q = execSql(db, QStringLiteral("SELECT rowid, UserName, UserPassword, CanWrite FROM TagUser ORDER BY rowid"), {},
                    QStringLiteral("MQTT Broker"));
    } catch (const AppException&) {
        if (tableMissing(db, QStringLiteral("TagUser")))
            throw databaseError(QStringLiteral("the user table TagUser is missing from the configuration"));
        throw;
    }
    QHash<QString, TagUserRow> users;
    QHash<qint64, QString> nameOf;
    while (q.next()) {
        if (q.value(1).isNull()) continue; // no login names a row without a name
        TagUserRow r;
        r.found = true;
        r.rowid = q.value(0).toLongLong();
        r.userName = q.value(1).toString();
        r.stored = q.value(2).toString();
        r.canWrite = q.value(3).toInt() != 0;
        const QString key = folded(r.userName);
        if (users.contains(key)) continue; // the first row of a name answers for it
        nameOf.insert(r.rowid, key);
        users.insert(key, std::move(r));
    }
    m_users = std::move(users);
    m_nameOf = std::move(nameOf);
}

void UserTable::clear()
{
    m_users.clear();
    m_nameOf.clear();
}

TagUserRow UserTable::find(const QString& user) const
{
    return m_users.value(folded(user));
}

TagUserRow UserTable::row(qint64 rowid) const
{
    const auto it = m_nameOf.constFind(rowid);
    return it == m_nameOf.cend() ? TagUserRow{} : m_users.value(*it);
}

void UserTable::rehashed(qint64 rowid, const QString& stored, const QString& hash)
{
    const auto it = m_nameOf.constFind(rowid);
    if (it == m_nameOf.cend() || hash.isEmpty()) return;
    TagUserRow& r = m_users[*it];
    if (r.stored == stored) r.stored = hash;
}

} // namespace qr::broker
