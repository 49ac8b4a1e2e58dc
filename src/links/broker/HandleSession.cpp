// The acknowledgements of the QoS 1 and 2 exchanges, PINGREQ and DISCONNECT.
#include "links/BuiltInBroker.h"
#include "links/mqtt/Acks.h"
#include "links/mqtt/ControlPackets.h"

namespace qr {

using broker::BrokerSession;

void BuiltInBroker::handleAck(BrokerSession& s, const mqtt::Packet& p)
{
    s.row.messageType = int(p.type());
    const std::optional<quint16> id = mqtt::readAck(p);
    if (!id) return closeSession(s, QStringLiteral("a truncated acknowledgement"));
    switch (p.type()) {
    case mqtt::PacketType::Puback: // a QoS 1 push arrived
    case mqtt::PacketType::Pubcomp: // a QoS 2 push is complete
        s.inFlight.take(*id);
        break;
    case mqtt::PacketType::Pubrec: // a QoS 2 push arrived; its identifier stays taken until PUBCOMP
        write(s, mqtt::writePubrel(*id));
        break;
    case mqtt::PacketType::Pubrel: // the client's QoS 2 PUBLISH was taken at once
        write(s, mqtt::writePubcomp(*id));
        break;
    default: break;
    }
}

void BuiltInBroker::handlePingreq(BrokerSession& s, const mqtt::Packet&)
{
    s.row.messageType = 12;
    write(s, mqtt::writePingresp());
}

void BuiltInBroker::handleDisconnect(BrokerSession& s, const mqtt::Packet&)
{
    s.row.messageType = 14;
    closeSession(s, QString()); // an ordinary end: no log line
}

} // namespace qr
