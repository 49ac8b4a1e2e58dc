/*
 * Opens the program's serial ports. A Windows-style COM name is first mapped to a device path. DTR
 * is always dropped, and RTS is dropped unless hardware flow control owns it. Each successful
 * opening then reports what it asked of the lines to one process-wide observer, if one is set.
 */
#include "platform/SerialPortOpen.h"

#include <QRegularExpression>
#include <QSerialPort>

namespace qr {

namespace {
std::function<void(const ModemLineRequest&)>& observer()
{
    // A function-local static, so the observer exists before anyone sets it; an empty function
    // means nobody is told.
    static std::function<void(const ModemLineRequest&)> o;
    return o;
}
} // namespace

QString serialDeviceName(const QString& portName)
{
    // The pattern takes 1 to 999 with no leading zero, so "COM0" and "COM01" pass through
    // unchanged. Example: "com3" gives /dev/ttyS2, while "COM300" matches, fails the 256 check and
    // stays as it is.
    static const QRegularExpression com(QStringLiteral("^COM([1-9][0-9]{0,2})$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = com.match(portName);
    if (!m.hasMatch()) return portName;
    const int n = m.captured(1).toInt();
    if (n > 256) return portName;
    return QStringLiteral("/dev/ttyS%1").arg(n - 1);
}

bool openSerialPort(QSerialPort& port)
{
    const QString mapped = serialDeviceName(port.portName());
    if (mapped != port.portName()) port.setPortName(mapped);
    if (!port.open(QIODevice::ReadWrite)) return false;
    ModemLineRequest request;
    request.device = port.portName();
    // The request records what was asked, whatever the driver answered, so a pseudo-terminal's
    // refusal still reports DTR as dropped.
    port.setDataTerminalReady(false);
    request.dataTerminalReady = false;
    // Under hardware flow control RTS is left alone and the request reports it as true.
    if (port.flowControl() != QSerialPort::HardwareControl) {
        port.setRequestToSend(false);
        request.requestToSend = false;
    }
    if (observer()) observer()(request);
    return true;
}

void setModemLineObserver(std::function<void(const ModemLineRequest&)> o) { observer() = std::move(o); }

} // namespace qr
