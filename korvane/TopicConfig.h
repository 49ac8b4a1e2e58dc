#pragma once
// One device path (a `topics` row) as the server uses it: where the slave is,
// how often to poll it and how long to wait. Values outside sane bounds are
// brought into them; an address that names no slave makes the path unusable
// (its error says why) and it is never polled.
#include <QString>
#include <QVariant>

#include <functional>

namespace qr::korvane {

struct TopicConfig {
    int topicId = 0;
    QString name;
    QString address; // as stored: an IPv4 address or "rtu:<device>:<baud>:<8N1>"
    int port = 502;
    int unitId = 1;
    bool enron = false;
    int updateIntervalMs = 1000;
    int delayBetweenPollMs = 30;
    int replyTimeoutMs = 2000;
    int retries = 2;
    int connectionTimeoutMs = 5000;
    bool swapBytes = false; // `Endian`: the two bytes of each word swapped

    // Modbus RTU over a serial device, when the address says so.
    bool rtu = false;
    QString serialDevice;
    int baud = 9600;
    char parity = 'N';
    int dataBits = 8;
    int stopBits = 1;

    QString error; // not empty: the path cannot be used

    bool usable() const { return error.isEmpty(); }
    // True when both describe the same slave with the same timing.
    bool sameLink(const TopicConfig& other) const;
};

// Builds a path from its column values (by column name); missing or empty
// columns take the defaults of a new path.
TopicConfig topicFromColumns(const std::function<QVariant(const char*)>& column);

} // namespace qr::korvane
