#pragma once
// Payload obfuscation of selected MQTT topics: a key-feedback byte cipher
// keyed by the two master keys of the Broker row and one key per variable,
// kept bit for bit as peers running this system with the same settings
// expect it. It scrambles; it is no encryption.
//
// Cipher text: the key written with at least four digits, then the UTF-8
// bytes of the text, each byte passed through one step of the key stream.
// On the wire each cipher byte travels as the Windows-1252 character of that
// byte, written as UTF-8; the receiver turns the characters back into bytes.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace qr::mqtt {

struct CipherKeys {
    qint32 CryptoKey1 = 0;
    qint32 CryptoKey2 = 0;
};

constexpr int MinCipherKey = 1;
constexpr int MaxCipherKey = 9999;
inline bool validCipherKey(int key) { return key >= MinCipherKey && key <= MaxCipherKey; }

// The raw cipher over bytes. `key` must be a valid key.
QByteArray encipherBytes(QByteArrayView plain, int key, CipherKeys keys);
// Nothing when the text is shorter than five bytes or its prefix is not the key.
std::optional<QByteArray> decipherBytes(QByteArrayView cipher, int key, CipherKeys keys);

// Transport form of cipher bytes, and back ('?' for a character Windows-1252
// does not have, so that text then fails to decipher).
QByteArray cipherToWire(QByteArrayView cipher);
QByteArray wireToCipher(QByteArrayView wireUtf8);

// The payload of a text: key 0 gives its UTF-8 bytes unchanged, a valid key
// the wire form of its cipher text; any other key is refused (nothing).
std::optional<QByteArray> EncryptStr(const QString& text, int key, CipherKeys keys);
// The text of a received payload: key 0 gives the payload read as UTF-8, a
// valid key the deciphered text; nothing for any other key or a payload that
// does not decipher.
std::optional<QString> DecryptStr(QByteArrayView payload, int key, CipherKeys keys);

} // namespace qr::mqtt
