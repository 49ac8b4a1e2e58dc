#pragma once
// Passwords that the program only checks are stored as salted PBKDF2-SHA256
// hashes and compared in constant time. A stored text that is not a hash yet
// (an older row) still matches once; the caller then stores make(password).
// An empty stored password never matches, nor does a hash whose round count
// lies outside the range this program writes (logged once a period for
// each round count met, a few counts at most; the other checks are counted).
#include <QString>

namespace qr {

class PasswordHash {
public:
    static QString make(const QString& password);
    static bool isHash(const QString& stored);
    static bool verify(const QString& password, const QString& stored);
    // Compares in a time that does not depend on where the texts differ.
    static bool constantTimeEqual(const QByteArray& a, const QByteArray& b);
};

} // namespace qr
