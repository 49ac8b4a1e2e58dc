#pragma once
// The local host's name and network address, as the broker settings page shows them.
#include <QString>

namespace qr {

// Sets `hostName` to the machine's host name and `address` to its first IPv4
// address in dotted decimal form: the first one of a network interface that
// is up and not the loopback, else the loopback address ("127.0.0.1").
// `address` is set to the empty text first. False, with `errorText` set, when
// the host name is not available or the machine has no IPv4 address at all.
bool LocalHostAddress(QString& hostName, QString& address, QString& errorText);

} // namespace qr
