/*
 * Remembers accepted logins as HMAC-SHA256 tags under a per-process random key: remember stores
 * one tag per user row, and holds recomputes the tag and compares it in constant time.
 */
#include "links/broker/LoginCache.h"

#include "platform/PasswordHash.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace qr::broker {

LoginCache::LoginCache()
    : m_key(32, Qt::Uninitialized)
{
    QRandomGenerator* random = QRandomGenerator::system();
    // The key is 32 bytes from the system random generator.
    for (char& c : m_key) c = char(random->bounded(256));
}

QByteArray LoginCache::tag(qint64 rowid, const QString& stored, const QString& password) const
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, m_key);
    mac.addData(QByteArray::number(rowid));
    // The NUL bytes between the fields keep two different splits of the same characters from
    // feeding the same bytes to the MAC.
    mac.addData("\0", 1);
    mac.addData(stored.toUtf8());
    mac.addData("\0", 1);
    mac.addData(password.toUtf8());
    return mac.result();
}

bool LoginCache::holds(const TagUserRow& row, const QString& password) const
{
    const auto it = m_tags.constFind(row.rowid);
    // An empty password is never found here, and remember never stores one.
    if (it == m_tags.cend() || password.isEmpty()) return false;
    return PasswordHash::constantTimeEqual(*it, tag(row.rowid, row.stored, password));
}

void LoginCache::remember(qint64 rowid, const QString& stored, const QString& password)
{
    if (password.isEmpty()) return;
    // Each row keeps one tag, so a later remember replaces the earlier password's tag.
    m_tags.insert(rowid, tag(rowid, stored, password));
}

} // namespace qr::broker
