/*
 * Collects each chunk in m_pending and cuts whole packets off its front: for each packet it
 * decodes the remaining length after the fixed-header byte, checks the total against the size cap
 * and stops at the first packet whose bytes have not all arrived. Those trailing bytes wait for
 * the next feed; an error drops everything pending.
 */
#include "links/mqtt/PacketFramer.h"

namespace qr::mqtt {

PacketFramer::Result PacketFramer::feed(QByteArrayView data, std::vector<Packet>& out)
{
    m_pending.append(data);
    if (m_pending.isEmpty()) return Result::Ok;
    // The test only looks at the start of the pending bytes after this chunk is appended.
    if (m_options.discardBangH && m_pending.startsWith("!H")) {
        m_pending.clear();
        return Result::Ok;
    }
    qsizetype pos = 0;
    Result result = Result::Ok;
    while (pos < m_pending.size()) {
        const RemainingLength length = decodeRemainingLength(m_pending, int(pos + 1));
        if (length.status == RemainingLength::Status::Malformed) {
            result = Result::Malformed;
            break;
        }
        if (length.status == RemainingLength::Status::NeedMore) break;
        // For example, a remaining length of 200 takes two length bytes, so total = 1 + 2 + 200 =
        // 203.
        const qint64 total = 1 + qint64(length.size) + length.value;
        if (total > m_options.maxPacketSize) {
            result = Result::TooLarge;
            break;
        }
        if (m_pending.size() - pos < total) break;
        Packet p;
        p.header = quint8(m_pending[pos]);
        p.body = m_pending.mid(pos + 1 + length.size, length.value);
        out.push_back(std::move(p));
        pos += total;
    }
    if (result != Result::Ok) m_pending.clear();
    else m_pending.remove(0, pos);
    return result;
}

} // namespace qr::mqtt
