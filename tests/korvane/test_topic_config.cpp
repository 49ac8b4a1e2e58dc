// The device path of a companion topic: an IPv4 address, or a serial device
// for Modbus RTU named by its path or, as Windows configurations name it, COMn.
#include "korvane/TopicConfig.h"

#include <QVariantMap>
#include <gtest/gtest.h>

using namespace qr::korvane;

namespace {

TopicConfig topic(const QString& address)
{
    const QVariantMap columns{{QStringLiteral("TopicID"), 1}, {QStringLiteral("IPAddress"), address}};
    return topicFromColumns([&columns](const char* name) { return columns.value(QString::fromLatin1(name)); });
}

} // namespace

TEST(TopicConfig, SerialPathsNameADeviceAndComNamesTheNthSerialDevice)
{
    const struct {
        const char* address;
        const char* device; // "" = refused as malformed
    } cases[] = {
        {"rtu:/dev/ttyUSB0:9600:8N1", "/dev/ttyUSB0"},
        {"rtu:COM3:19200:8E1", "/dev/ttyS2"},
        {"rtu:com1:9600:8N1", "/dev/ttyS0"},
        {"rtu:COM0:9600:8N1", ""},
        {"rtu:COM999:9600:8N1", ""},
        {"rtu:ttyS0:9600:8N1", ""},
        {"rtu:/dev/../etc/passwd:9600:8N1", ""},
        {"rtu:COM3:9600", ""},
    };
    for (const auto& c : cases) {
        const TopicConfig t = topic(QString::fromLatin1(c.address));
        if (*c.device) {
            EXPECT_TRUE(t.error.isEmpty()) << c.address << ": " << t.error.toStdString();
            EXPECT_TRUE(t.rtu) << c.address;
            EXPECT_EQ(t.serialDevice, QString::fromLatin1(c.device)) << c.address;
        } else {
            EXPECT_TRUE(t.error.contains(QLatin1String("malformed"))) << c.address;
            EXPECT_FALSE(t.rtu) << c.address;
        }
    }
    const TopicConfig com = topic(QStringLiteral("rtu:COM3:19200:8E1"));
    EXPECT_EQ(com.baud, 19200);
    EXPECT_EQ(com.parity, 'E');
}
