/*
 * Scrambles and unscrambles payload bytes with a KeyStream seeded by the variable key and the two
 * Broker keys. Each step turns one byte into one output byte and then advances the state from the
 * plain byte, so both directions stay in step only when they start from the same keys and walk the
 * same bytes in order. encipherBytes and decipherBytes run the stream over a four-digit key prefix
 * and then the body. cipherToWire and wireToCipher map cipher bytes to Windows-1252 characters and
 * back. EncryptStr and DecryptStr chain these steps and pass key 0 straight through.
 */
#include "links/mqtt/PayloadCipher.h"

#include <array>

namespace qr::mqtt {

namespace {

// One step of the key stream. The state is a 32-bit integer with
// wrap-around arithmetic; `a` comes from the first four characters of the
// state written in decimal with at least two digits.
struct KeyStream {
    qint32 state;
    CipherKeys keys;

    // The output byte is the input XOR bits 8..15 of `a`. Example: state 12345 prints as "12345",
    // its first four characters give a = 1234, and m = 1234 >> 8 = 4, so byte 0x41 becomes 0x45.
    // State -5 prints as "-05" and gives a = -5.
    quint8 step(quint8 in, bool enciphering)
    {
        char text[16];
        const qint64 s = state;
        const int n = s < 0 ? std::snprintf(text, sizeof text, "-%02lld", -s) : std::snprintf(text, sizeof text, "%02lld", s);
        qint32 a = 0;
        {
            // At most four characters count, a minus sign included: state -123456 gives a = -123.
            const int take = n < 4 ? n : 4;
            bool negative = false;
            qint64 v = 0;
            for (int i = 0; i < take; ++i) {
                if (text[i] == '-') negative = true;
                else v = v * 10 + (text[i] - '0');
            }
            a = qint32(negative ? -v : v);
        }
        const quint32 m = quint32(a) >> 8;
        const quint8 out = quint8(in ^ (m & 0xFF));
        // Feedback always uses the plain byte: the input when enciphering, the output when
        // deciphering. Both sides therefore compute the same next state.
        const quint32 p = enciphering ? in : out;
        // Unsigned arithmetic wraps modulo 2^32 before the cast back to the signed state.
        const quint32 next = (p ^ m) + quint32(keys.CryptoKey1) + (p ^ (quint32(a) << 8)) + quint32(keys.CryptoKey2);
        state = qint32(next);
        return out;
    }
};

// Key 7 gives "0007". A valid key has at most four digits, so its prefix is exactly four bytes.
QByteArray keyPrefix(int key) { return QByteArray::number(key).rightJustified(4, '0'); }

// Windows-1252 characters of the bytes 80..9F; the five bytes it leaves
// undefined stand for the control characters of the same code.
constexpr std::array<char16_t, 32> Cp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t cp1252ToUnicode(quint8 b) { return b >= 0x80 && b <= 0x9F ? Cp1252High[b - 0x80] : char16_t(b); }

char unicodeToCp1252(char16_t c)
{
    // Bytes 00..7F and A0..FF have the same code points in Windows-1252, so they map straight
    // back.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return char(c);
    for (int i = 0; i < 32; ++i)
        if (Cp1252High[size_t(i)] == c) return char(0x80 + i);
    return '?';
}

} // namespace

QByteArray encipherBytes(QByteArrayView plain, int key, CipherKeys keys)
{
    KeyStream ks{key, keys};
    const QByteArray prefix = keyPrefix(key);
    QByteArray out;
    out.reserve(prefix.size() + plain.size());
    for (char c : prefix) out.append(char(ks.step(quint8(c), true)));
    for (char c : plain) out.append(char(ks.step(quint8(c), true)));
    return out;
}

std::optional<QByteArray> decipherBytes(QByteArrayView cipher, int key, CipherKeys keys)
{
    // Four prefix bytes plus at least one body byte are required.
    if (cipher.size() < 5) return std::nullopt;
    KeyStream ks{key, keys};
    QByteArray prefix;
    for (int i = 0; i < 4; ++i) prefix.append(char(ks.step(quint8(cipher[i]), false)));
    bool ok = false;
    // The deciphered prefix "0007" reads as 7. A wrong variable key or Broker key deciphers the
    // prefix to other bytes, which this check rejects unless they happen to read as the key.
    const int read = QString::fromUtf8(prefix).toInt(&ok);
    if (!ok || read != key) return std::nullopt;
    QByteArray out;
    out.reserve(cipher.size() - 4);
    // The body continues from the state left by the prefix, as in encipherBytes.
    for (qsizetype i = 4; i < cipher.size(); ++i) out.append(char(ks.step(quint8(cipher[i]), false)));
    return out;
}

QByteArray cipherToWire(QByteArrayView cipher)
{
    QString text;
    text.reserve(cipher.size());
    // Each byte becomes one character. Bytes 80 and above take two or three UTF-8 bytes on the
    // wire.
    for (char c : cipher) text.append(QChar(cp1252ToUnicode(quint8(c))));
    return text.toUtf8();
}

QByteArray wireToCipher(QByteArrayView wireUtf8)
{
    const QString text = QString::fromUtf8(wireUtf8);
    QByteArray out;
    out.reserve(text.size());
    // Runs over UTF-16 units, so a character outside the Basic Multilingual Plane yields two '?'
    // bytes.
    for (QChar c : text) out.append(unicodeToCp1252(c.unicode()));
    return out;
}

std::optional<QByteArray> EncryptStr(const QString& text, int key, CipherKeys keys)
{
    if (key == 0) return text.toUtf8();
    if (!validCipherKey(key)) return std::nullopt;
    return cipherToWire(encipherBytes(text.toUtf8(), key, keys));
}

std::optional<QString> DecryptStr(QByteArrayView payload, int key, CipherKeys keys)
{
    if (key == 0) return QString::fromUtf8(payload);
    if (!validCipherKey(key)) return std::nullopt;
    const std::optional<QByteArray> plain = decipherBytes(wireToCipher(payload), key, keys);
    if (!plain) return std::nullopt;
    return QString::fromUtf8(*plain);
}

} // namespace qr::mqtt
