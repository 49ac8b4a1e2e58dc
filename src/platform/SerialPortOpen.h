#pragma once
// The one way a serial port of the program is opened: the siren and the
// serial-text variables share ComPort, and both must leave the modem lines
// down, since a siren or a reader wired to DTR or RTS would otherwise sound
// or switch as soon as the port opens.
//
// Port names: configurations written on Windows (and the defaults) name a
// port "COMn"; here that is the n-th serial device, /dev/ttyS<n-1>. Any other
// name (/dev/ttyUSB0, a pseudo-terminal path) is used as it stands.
#include <QString>
#include <functional>

class QSerialPort;

namespace qr {

// "COMn" (any case, n from 1 to 256) -> "/dev/ttyS<n-1>"; anything else unchanged.
QString serialDeviceName(const QString& portName);

// Maps the port's name as above, opens it for reading and writing and asks
// the driver to drop DTR, and RTS unless hardware flow control owns it. A
// line the port cannot drive (a pseudo-terminal has none) answers with an
// unsupported operation, which leaves the port open. False when the port
// does not open (its errorString() says why).
bool openSerialPort(QSerialPort& port);

// What an opening asked of the modem lines (false = dropped). A
// pseudo-terminal shows neither line, so tests watch the requests here.
struct ModemLineRequest {
    QString device;                // the port's name as opened
    bool dataTerminalReady = true; // false: DTR was asked to drop
    bool requestToSend = true;     // false: RTS was asked to drop
};
// Called after each successful opening; an empty function removes it.
void setModemLineObserver(std::function<void(const ModemLineRequest&)> observer);

} // namespace qr
