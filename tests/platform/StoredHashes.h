#pragma once
// Stored password hashes in the program's form ("pbkdf2-sha256$rounds$salt$key")
// with the round count a test names, and the counts that matter: none, one,
// either side of the count the program writes, ten times it (half a second
// of CPU a check) and the largest a row can name.
#include <QByteArray>
#include <QString>
#include <openssl/evp.h>
#include <vector>

namespace qr::test {

// The true key of the password where deriving it costs a second or less, a
// key of zero bytes where it would cost minutes.
inline QString storedHashWithRounds(const QString& password, qint64 rounds)
{
    const QByteArray salt = QByteArray::fromHex("101112131415161718191a1b1c1d1e1f");
    QByteArray key(32, '\0');
    if (rounds >= 1 && rounds <= 2000000) {
        const QByteArray p = password.toUtf8();
        PKCS5_PBKDF2_HMAC(p.constData(), int(p.size()), reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                          int(rounds), EVP_sha256(), int(key.size()), reinterpret_cast<unsigned char*>(key.data()));
    }
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(rounds)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

struct StoredRounds {
    const char* what;
    qint64 rounds;
    bool matches;
};

inline std::vector<StoredRounds> storedRoundsCases()
{
    return {{"no rounds", 0, false},
            {"one round", 1, false},
            {"one round fewer than the program writes", 99999, false},
            {"the rounds the program writes", 100000, true},
            {"one round more than the program writes", 100001, false},
            {"ten times the rounds the program writes", 1000000, false},
            {"2^31 - 1 rounds", 2147483647, false}};
}

} // namespace qr::test
