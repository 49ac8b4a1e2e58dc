#pragma once
// The passwords that passed their check in this run, so that a client that
// reconnects (after a network break, say) is not made to wait for the slow
// key derivation again. Each user's entry is a keyed hash of the user's row,
// stored hash and password under a random key made when the program starts;
// neither the key nor the password is kept or written anywhere. A changed
// stored hash no longer matches, and a wrong password is never found here,
// so it still pays the full check.
#include "platform/TagUserLogin.h"

#include <QByteArray>
#include <QHash>

namespace qr::broker {

class LoginCache {
public:
    LoginCache();

    bool holds(const TagUserRow& row, const QString& password) const;
    // A password that passed its check against `stored` (the row's stored
    // text, or the hash that replaces it).
    void remember(qint64 rowid, const QString& stored, const QString& password);

private:
    QByteArray tag(qint64 rowid, const QString& stored, const QString& password) const;

    QByteArray m_key;
    QHash<qint64, QByteArray> m_tags; // per TagUser row
};

} // namespace qr::broker
