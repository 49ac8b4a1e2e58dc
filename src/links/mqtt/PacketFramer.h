#pragma once
// Frames the bytes of one connection into packets by the remaining length.
// Bytes that end inside a packet wait for the next chunk. Malformed framing
// (a fifth remaining-length byte would be needed) and packets above the size
// cap are errors: the pending bytes are dropped and the caller closes the
// connection. The client and the built-in broker frame with the same rule.
#include "links/mqtt/MqttBytes.h"

#include <vector>

namespace qr::mqtt {

class PacketFramer {
public:
    enum class Result { Ok, Malformed, TooLarge };

    struct Options {
        // The client drops a whole chunk that begins with "!H".
        bool discardBangH = false;
        int maxPacketSize = MaxPacketSize;
    };

    PacketFramer() = default;
    explicit PacketFramer(Options options) : m_options(options) {}

    // Appends newly read bytes and appends every whole packet to `out`, in
    // order. On an error the packets before the fault are still in `out`.
    Result feed(QByteArrayView data, std::vector<Packet>& out);

    void clear() { m_pending.clear(); }
    int pendingSize() const { return int(m_pending.size()); }

private:
    Options m_options;
    QByteArray m_pending;
};

} // namespace qr::mqtt
