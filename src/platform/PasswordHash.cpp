#include "platform/PasswordHash.h"

#include "platform/Clock.h"
#include "platform/FileLog.h"

#include <QRandomGenerator>
#include <QStringList>

#include <mutex>
#include <openssl/evp.h>

namespace qr {

namespace {
constexpr int Iterations = 100000;
// The round count a stored hash may name: the one this program writes (and
// always wrote). A check costs its rounds in CPU, on the main thread for the
// operator's and the editor's logins: ten times as many already hold the
// window for half a second, 2^31 - 1 for minutes. A row naming another count
// is no hash of ours and matches nothing.
constexpr int KeyLength = 32;
const QString Prefix = QStringLiteral("pbkdf2-sha256");
constexpr int MaxKeyLength = 64;

// PBKDF2-HMAC-SHA256 by libcrypto, whose rounds cost a fraction of Qt's:
// every first login of a broker user pays them. Empty when it fails.
QByteArray deriveKey(const QByteArray& password, const QByteArray& salt, int iterations, int length)
{
    QByteArray key(length, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), length, reinterpret_cast<unsigned char*>(key.data())) != 1)
        return {};
    return key;
}

// The file log tells each round count met (the stored text itself is a
// secret, never written) once a period. A table of many such rows, tried
// login after login, must grow the log by a few lines a period, not by a
// line a try: within a period the counts told are kept (a few at most) and
// every other check is only counted; the count is told with the first line
// of the next period. What is kept is bounded whatever the rows hold.
class RoundsLog {
public:
    static constexpr qint64 PeriodMs = 10 * 60 * 1000;
    static constexpr int MaxKinds = 8;

    void met(const QString& rounds)
    {
        const QString kind = rounds.left(20);
        qint64 untold = 0;
        {
            const std::lock_guard lock(m_mutex);
            const qint64 now = Clock::instance().monotonicMs();
            if (m_start < 0 || now < m_start || now - m_start >= PeriodMs) {
                untold = m_untold;
                m_start = now;
                m_told.clear();
                m_untold = 0;
            }
            if (m_told.contains(kind) || m_told.size() >= MaxKinds) {
                ++m_untold;
                return;
            }
            m_told.append(kind);
        }
        QString line = lineOf(kind);
        if (untold > 0) line += QStringLiteral(" (and %1 more checks of such hashes since the line before, not logged one by one)").arg(untold);
        FileLog::write(line);
    }

private:
    static QString lineOf(const QString& rounds)
    {
        return QStringLiteral("A stored password hash names %1 rounds, not the %2 this program writes: it matches no password")
            .arg(rounds)
            .arg(Iterations);
    }

    std::mutex m_mutex;
    qint64 m_start = -1;
    QStringList m_told;  // the counts told this period
    qint64 m_untold = 0; // checks met this period and not told
};

void logRoundsOutOfRange(const QString& rounds)
{
    static RoundsLog log;
    log.met(rounds);
}
} // namespace

bool PasswordHash::constantTimeEqual(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QString PasswordHash::make(const QString& password)
{
    QByteArray salt(16, 0);
    for (char& c : salt) c = char(QRandomGenerator::system()->bounded(256));
    const QByteArray key = deriveKey(password.toUtf8(), salt, Iterations, KeyLength);
    return QStringList{Prefix, QString::number(Iterations), QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64())}
        .join(QLatin1Char('$'));
}

bool PasswordHash::isHash(const QString& stored)
{
    return stored.startsWith(Prefix + QLatin1Char('$')) && stored.count(QLatin1Char('$')) == 3;
}

bool PasswordHash::verify(const QString& password, const QString& stored)
{
    if (stored.isEmpty()) return false;
    if (!isHash(stored)) return constantTimeEqual(password.toUtf8(), stored.toUtf8());
    const QStringList parts = stored.split(QLatin1Char('$'));
    bool ok = false;
    const qint64 iterations = parts[1].toLongLong(&ok);
    if (!ok || iterations != Iterations) {
        logRoundsOutOfRange(parts[1]);
        return false;
    }
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    // a stored text without a key matches nothing (an empty key equals an empty key)
    if (expected.isEmpty() || expected.size() > MaxKeyLength) return false;
    const QByteArray key = deriveKey(password.toUtf8(), salt, int(iterations), int(expected.size()));
    return !key.isEmpty() && constantTimeEqual(key, expected);
}

} // namespace qr
