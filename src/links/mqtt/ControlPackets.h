#pragma once
// The packets without a body: PINGREQ (client), PINGRESP (broker) and
// DISCONNECT (client).
#include <QByteArray>

namespace qr::mqtt {

inline QByteArray writePingreq() { return QByteArray("\xC0\x00", 2); }
inline QByteArray writePingresp() { return QByteArray("\xD0\x00", 2); }
inline QByteArray writeDisconnect() { return QByteArray("\xE0\x00", 2); }

} // namespace qr::mqtt
