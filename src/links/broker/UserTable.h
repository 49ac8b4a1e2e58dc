#pragma once
// The broker's logins (TagUser), read when the broker starts listening and
// kept in memory, so that a CONNECT looks its user up without a query: a
// storm of reconnecting clients would otherwise spend its time in the
// database. The users are edited only in the editor, which stops the broker,
// and "Run Quantrove" starts it again, which reads them anew. A password
// that is re-hashed after its first login is replaced here as well.
#include "platform/TagUserLogin.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>

namespace qr::broker {

class UserTable {
public:
    // Throws EDatabaseError.
    void load(QSqlDatabase db);
    void clear();

    // The user of a CONNECT (a login without a name looks for the empty
    // name), in the letter case rules of the table: the first row of the
    // name, found = false when none.
    TagUserRow find(const QString& user) const;
    // The row as it stands now (found = false when it is gone).
    TagUserRow row(qint64 rowid) const;
    // A plain-text password that matched is replaced by its hash, unless
    // the row holds another text by now.
    void rehashed(qint64 rowid, const QString& stored, const QString& hash);

    int size() const { return int(m_users.size()); }

private:
    QHash<QString, TagUserRow> m_users; // folded user name -> row
    QHash<qint64, QString> m_nameOf;    // rowid -> folded user name
};

} // namespace qr::broker
