/*
 * Builds one device path from a row's columns and compares paths. topicFromColumns reads each
 * column with its default and keeps timing values within fixed bounds. It then checks the address
 * either as a serial rtu form, parsed by parseRtu into the serial fields, or as an IPv4 address
 * with a port, and lastly the unit id; only the first problem found is kept in error. sameLink
 * lets a caller tell whether a reloaded row still describes the same slave and timing.
 */
#include "korvane/TopicConfig.h"

#include "platform/SerialPortOpen.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace qr::korvane {

namespace {

int intColumn(const QVariant& v, int fallback)
{
    bool ok = false;
    const int i = v.toInt(&ok);
    // A null or non-numeric value gives the fallback, e.g. an empty text column.
    return ok && !v.isNull() ? i : fallback;
}

int bounded(int v, int low, int high, int fallback)
{
    // Zero or a negative value takes the fallback rather than the low bound: for UpdateInterval 0
    // gives 1000, 5 gives 10 and 4000000 gives 3600000.
    if (v <= 0 && low > 0) return fallback;
    return qBound(low, v, high);
}

void parseRtu(TopicConfig& t)
{
    // rtu:/dev/ttyUSB0:9600:8N1, or rtu:COM3:9600:8N1 as a Windows configuration names the port
    static const QRegularExpression form(
        QStringLiteral("^rtu:(/dev/[A-Za-z0-9_./-]+|[Cc][Oo][Mm][0-9]{1,3}):([0-9]{1,7}):([5-8])([NEO])([12])$"));
    const auto m = form.match(t.address);
    const QString device = m.hasMatch() ? serialDeviceName(m.captured(1)) : QString();
    // The mapped device must still lie under /dev/ and hold no "..", whatever serialDeviceName
    // returned.
    if (!device.startsWith(QLatin1String("/dev/")) || device.contains(QLatin1String(".."))) {
        t.error = QStringLiteral("malformed serial address \"%1\" (expected rtu:/dev/<port> or rtu:COM<n>, then :<baud>:<8N1>)")
                      .arg(t.address);
        return;
    }
    t.rtu = true;
    t.serialDevice = device;
    t.baud = m.captured(2).toInt();
    t.dataBits = m.captured(3).toInt();
    t.parity = m.captured(4).at(0).toLatin1();
    t.stopBits = m.captured(5).toInt();
    // The pattern admits a baud of zero, such as rtu:/dev/ttyS0:0:8N1; that is refused here.
    if (t.baud <= 0) t.error = QStringLiteral("malformed serial address \"%1\": no baud rate").arg(t.address);
}

} // namespace

bool TopicConfig::sameLink(const TopicConfig& o) const
{
    // name is not compared, so a rename alone still counts as the same link; the serial fields are
    // parsed from address, so comparing address covers them.
    return topicId == o.topicId && address == o.address && port == o.port && unitId == o.unitId && enron == o.enron
           && updateIntervalMs == o.updateIntervalMs && delayBetweenPollMs == o.delayBetweenPollMs
           && replyTimeoutMs == o.replyTimeoutMs && retries == o.retries
           && connectionTimeoutMs == o.connectionTimeoutMs && swapBytes == o.swapBytes && error == o.error;
}

TopicConfig topicFromColumns(const std::function<QVariant(const char*)>& column)
{
    TopicConfig t;
    t.topicId = intColumn(column("TopicID"), 0);
    t.name = column("TopicName").toString();
    t.address = column("IPAddress").toString().trimmed();
    t.port = intColumn(column("PortNumber"), 502);
    t.unitId = intColumn(column("UnitID"), 1);
    t.enron = column("SlaveDeviceType").toString() == QLatin1String("Enron Modbus");
    t.updateIntervalMs = bounded(intColumn(column("UpdateInterval"), 1000), 10, 3600000, 1000);
    // Unlike the timeouts, a delay of 0 is kept.
    t.delayBetweenPollMs = qBound(0, intColumn(column("DelayBetweenPoll"), 30), 60000);
    t.replyTimeoutMs = bounded(intColumn(column("ReplyTimeOut"), 2000), 10, 60000, 2000);
    t.retries = qBound(0, intColumn(column("Retries"), 2), 10);
    t.connectionTimeoutMs = bounded(intColumn(column("ConnectionTimeOut"), 5000), 10, 60000, 5000);
    t.swapBytes = intColumn(column("Endian"), 0) != 0;

    if (t.address.startsWith(QLatin1String("rtu:"))) {
        parseRtu(t);
    } else {
        QHostAddress host;
        if (t.address.isEmpty() || !host.setAddress(t.address) || host.protocol() != QAbstractSocket::IPv4Protocol)
            t.error = QStringLiteral("malformed slave address \"%1\" (an IPv4 address is expected)").arg(t.address.left(100));
        else if (t.port < 1 || t.port > 65535)
            t.error = QStringLiteral("slave port %1 is outside 1 to 65535").arg(t.port);
    }
    // Checked only when the address was fine, so the first message stands.
    if (t.error.isEmpty() && (t.unitId < 0 || t.unitId > 255))
        t.error = QStringLiteral("slave unit id %1 is outside 0 to 255").arg(t.unitId);
    return t;
}

} // namespace qr::korvane
