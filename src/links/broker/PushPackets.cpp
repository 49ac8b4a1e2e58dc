/*
 * Makes each tick's QoS 0 PUBLISH of a variable once, copies it into a shared block, and hands
 * every session asking for the same variable and topic a slice of that block.
 */
#include "links/broker/PushPackets.h"

#include "links/mqtt/Publish.h"

#include <cstring>

namespace qr::broker {

namespace {
constexpr qsizetype BlockBytes = 64 * 1024;
}

PushPackets::Slice PushPackets::packet(int index, const QByteArray& topic, const QString& value)
{
    const auto at = m_made.constFind(index);
    if (at != m_made.cend() && at->topic == topic) return at->slice;
    m_scratch.resize(0);
    mqtt::appendPublish(m_scratch, topic, 0, 0, plainPayload(value));
    const qsizetype n = m_scratch.size();
    // When the block lacks room, e.g. 100 bytes left for a 300-byte packet, a new block of at
    // least 64 KiB starts; sockets' slices keep the old one alive.
    if (!m_block || m_size - m_used < n) {
        m_size = std::max(BlockBytes, n);
        m_block = std::make_shared_for_overwrite<char[]>(size_t(m_size));
        m_used = 0;
    }
    std::memcpy(m_block.get() + m_used, m_scratch.constData(), size_t(n));
    const Slice made{m_block, m_used, m_used + n};
    m_used += n;
    // a second topic of the same variable in one tick is made each time
    if (at == m_made.cend()) m_made.insert(index, {topic, made});
    return made;
}

} // namespace qr::broker
