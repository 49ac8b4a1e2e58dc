#pragma once
// A connection's busy time-out, shortened for a scope: statements that meet
// another program's lock meanwhile give up after `ms`, not after the
// connection's usual wait; the usual wait comes back at the scope's end.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

namespace qr {

class ShortBusyWait {
public:
    ShortBusyWait(QSqlDatabase db, int ms) : m_db(std::move(db))
    {
        QSqlQuery q(m_db);
        if (q.exec(QStringLiteral("PRAGMA busy_timeout")) && q.next()) m_saved = q.value(0).toInt();
        if (m_saved >= 0) q.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(ms));
    }
    ~ShortBusyWait()
    {
        if (m_saved < 0) return;
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(m_saved));
    }
    ShortBusyWait(const ShortBusyWait&) = delete;
    ShortBusyWait& operator=(const ShortBusyWait&) = delete;

private:
    QSqlDatabase m_db;
    int m_saved = -1;
};

} // namespace qr
