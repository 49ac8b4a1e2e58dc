/*
 * Logs a user in against TagUser in three steps that checkTagUser runs in order: findTagUser reads
 * the first row whose name matches under caseless() on both sides, checkPassword compares the
 * password with the stored value, and storeRehash writes a hash back when a plain-text password
 * matched.
 */
#include "platform/TagUserLogin.h"

#include "platform/PasswordHash.h"
#include "platform/SqlExec.h"

namespace qr {

TagUserRow findTagUser(QSqlDatabase db, const QString& user)
{
    TagUserRow r;
    // a login without a name looks for the empty name (a null text would bind as NULL and find nothing)
    const QString name = user.isNull() ? QString(QLatin1String("")) : user;
    QSqlQuery q = execSql(db, QStringLiteral("SELECT rowid, UserName, UserPassword, CanWrite FROM TagUser WHERE caseless(UserName) = caseless(?) LIMIT 1"),
                          {name});
    if (!q.next()) return r;
    r.found = true;
    r.rowid = q.value(0).toLongLong();
    r.userName = q.value(1).toString();
    r.stored = q.value(2).toString();
    r.canWrite = q.value(3).toInt() != 0;
    return r;
}

PasswordCheck checkPassword(const QString& password, const QString& stored, bool trimmed)
{
    PasswordCheck c;
    const QString given = trimmed ? password.trimmed() : password;
    const bool hashed = PasswordHash::isHash(stored);
    // A stored hash is compared as it is; only a plain-text stored value is trimmed, along with
    // the typed password.
    const QString expected = trimmed && !hashed ? stored.trimmed() : stored;
    if (given.isEmpty() || !PasswordHash::verify(given, expected)) return c;
    c.accepted = true;
    // The hash is made from the password as it was compared, so a trimmed login stores the hash of
    // the trimmed text.
    if (!hashed) c.rehash = PasswordHash::make(given);
    return c;
}

void storeRehash(QSqlDatabase db, qint64 rowid, const QString& stored, const QString& hash)
{
    if (hash.isEmpty()) return;
    // Matching the old stored value in the WHERE turns the update into a no-op when the row's
    // password changed after it was read.
    execSql(db, QStringLiteral("UPDATE TagUser SET UserPassword = ? WHERE rowid = ? AND UserPassword = ?"), {hash, rowid, stored});
}

TagUserLogin checkTagUser(QSqlDatabase db, const QString& user, const QString& password, bool trimmed)
{
    const TagUserRow row = findTagUser(db, user);
    TagUserLogin r;
    if (!row.found) return r;
    r.found = true;
    r.userName = row.userName;
    r.canWrite = row.canWrite;
    const PasswordCheck c = checkPassword(password, row.stored, trimmed);
    r.accepted = c.accepted;
    if (c.accepted) storeRehash(db, row.rowid, row.stored, c.rehash);
    return r;
}

} // namespace qr
