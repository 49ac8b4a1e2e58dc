/*
 * Hands each accepted descriptor to the callback, or closes it.
 */
#include "links/broker/SessionServer.h"

#include <unistd.h>

namespace qr::broker {

void SessionServer::incomingConnection(qintptr fd)
{
    if (m_accepted) m_accepted(int(fd));
    else ::close(int(fd));
}

} // namespace qr::broker
