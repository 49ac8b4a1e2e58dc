/*
 * Reads, creates and updates the single MailConfig row the account uses, which is always the one
 * with the lowest ID.
 */
#include "notify/MailAccount.h"

#include "platform/SqlExec.h"

#include <QVariant>

namespace qr::notify {

std::optional<MailAccount> readMailAccount(const QSqlDatabase& db)
{
    QSqlQuery q = execSql(db, QStringLiteral("SELECT ID, Host, Port, Account, UserName, LongName, Password "
                                             "FROM MailConfig ORDER BY ID LIMIT 1"));
    if (!q.next()) return std::nullopt;
    MailAccount a;
    a.ID = q.value(0).toInt();
    // Only Host is trimmed; the other texts, the password included, are kept as stored.
    a.Host = q.value(1).toString().trimmed();
    a.Port = q.value(2).toInt();
    a.Account = q.value(3).toString();
    a.UserName = q.value(4).toString();
    a.LongName = q.value(5).toString();
    a.Password = q.value(6).toString();
    return a;
}

MailAccount ensureMailAccount(const QSqlDatabase& db)
{
    // When the table is empty, the defaults are inserted and read back, so the row returned
    // carries the ID the database gave it.
    if (auto a = readMailAccount(db)) return *a;
    execSql(db, QStringLiteral("INSERT INTO MailConfig (Host, Port, Account, UserName, LongName, Password) "
                               "VALUES ('', 25, '', '', '', '')"));
    return *readMailAccount(db);
}

void saveMailAccount(const QSqlDatabase& db, const MailAccount& a)
{
    // Values are bound in placeholder order, with ID last for the WHERE; when no row has that ID,
    // the statement matches no row.
    execSql(db,
            QStringLiteral("UPDATE MailConfig SET Host = ?, Port = ?, Account = ?, UserName = ?, LongName = ?, "
                           "Password = ? WHERE ID = ?"),
            {a.Host, a.Port, a.Account, a.UserName, a.LongName, a.Password, a.ID});
}

} // namespace qr::notify
