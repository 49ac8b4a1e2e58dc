#pragma once
// The pushes of one tick that several sessions send alike: a changed value's
// QoS 0 PUBLISH under the same topic is made once, into a block of bytes the
// sessions' sockets hold slices of, so twenty clients that subscribed to
// everything cost one copy of the tick's pushes instead of twenty.
#include "links/broker/SessionSocket.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace qr::broker {

class PushPackets {
public:
    struct Slice {
        SessionSocket::SharedBytes block;
        qsizetype from = 0;
        qsizetype to = 0;
    };

    // The payload of a value pushed without template or cipher.
    static QByteArray plainPayload(const QString& value) { return value.trimmed().toUtf8(); }

    // Forgets the packets made: at each tick, as the values may have changed.
    void clear() { m_made.clear(); }
    // The packet of the variable at `index` with `value`, pushed under
    // `topic`; made at the first ask of the tick.
    Slice packet(int index, const QByteArray& topic, const QString& value);

private:
    struct Made {
        QByteArray topic;
        Slice slice;
    };
    QHash<int, Made> m_made;
    // Filled from m_used on; the bytes before it do not change while sockets
    // hold them. Kept over ticks, so that a tick's first packets follow the
    // last tick's in the same block.
    std::shared_ptr<char[]> m_block;
    qsizetype m_used = 0;
    qsizetype m_size = 0;
    QByteArray m_scratch;
};

} // namespace qr::broker
