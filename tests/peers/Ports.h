#pragma once

#include <QtGlobal>

namespace qr::test {

// A TCP port on 127.0.0.1 that nothing listens on right now. It is taken
// below the kernel's ephemeral range, so outgoing connections never hold
// it, and at random, so test programs running side by side rarely pick the
// same one; a port is never handed out twice in one process.
quint16 freeTcpPort();

// True when a TCP connect to 127.0.0.1:port succeeds (something listens).
bool tcpPortOpen(quint16 port);

} // namespace qr::test
