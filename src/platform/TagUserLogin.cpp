#include "platform/TagUserLogin.h"

#include "platform/PasswordHash.h"
#include "platform/SqlExec.h"

namespace qr {

TagUserLogin checkTagUser(QSqlDatabase db, const QString& user, const QString& password, bool trimmed)
{
    TagUserLogin r;
    // a login without a name looks for the empty name (a null text would bind as NULL and find nothing)
    const QString name = user.isNull() ? QString(QLatin1String("")) : user;
    QSqlQuery q = execSql(db, QStringLiteral("SELECT rowid, UserName, UserPassword, CanWrite FROM TagUser WHERE UserName = ? LIMIT 1"),
                          {name});
    if (!q.next()) return r;
    r.found = true;
    r.userName = q.value(1).toString();
    r.canWrite = q.value(3).toInt() != 0;
    const QString given = trimmed ? password.trimmed() : password;
    QString stored = q.value(2).toString();
    if (trimmed && !PasswordHash::isHash(stored)) stored = stored.trimmed();
    if (given.isEmpty() || !PasswordHash::verify(given, stored)) return r;
    r.accepted = true;
    if (!PasswordHash::isHash(stored))
        execSql(db, QStringLiteral("UPDATE TagUser SET UserPassword = ? WHERE rowid = ?"), {PasswordHash::make(given), q.value(0)});
    return r;
}

} // namespace qr
