#pragma once
// Settings of the one serial port component ComPort, shared by the alarm
// siren and the serial-text variables.
#include <QString>

namespace qr {

struct SerialSettings {
    enum class Parity { None, Odd, Even, Mark, Space };
    enum class Flow { None, Hardware, Software, Custom };
    QString PortName;
    int BaudRate = 9600;
    double StopBits = 1;
    int DataBits = 8;
    Parity parity = Parity::None;
    Flow flow = Flow::None;
    QString SendOn;
    QString SendOff;
};

} // namespace qr
