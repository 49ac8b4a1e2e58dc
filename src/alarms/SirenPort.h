#pragma once
// The siren on the serial port ComPort, which it shares with the serial-text
// variables. Opening the port sounds the siren: right after it opens, the
// SendOn text of TagAlarm is written unchanged (no line end); closing it
// silences the siren: SendOff is written first. Opening an open port and
// closing a closed one do nothing. The test button's caption follows.
#include "common/SerialSettings.h"

#include <QString>
#include <functional>

class QSerialPort;

namespace qr {

class SirenPort {
public:
    // settings: the port settings and siren texts taken from TagAlarm; they
    // must outlive the siren.
    SirenPort(QSerialPort& port, const SerialSettings& settings);

    // Applies settings to the port before an open (the shell's mapping).
    void setConfigure(std::function<void(const SerialSettings&)> configure) { m_configure = std::move(configure); }
    // Re-reads the TagAlarm row into the settings (the test button).
    void setReload(std::function<void()> reload) { m_reload = std::move(reload); }
    // Caption of the test button: "Stop Alarm Sound" while open, else "Test Alarm Sound".
    void setCaption(std::function<void(const QString&)> caption) { m_caption = std::move(caption); }

    bool isOpen() const;
    // Opens the port the one way serial ports are opened (openSerialPort:
    // "COMn" mapped, DTR and RTS dropped).
    // False when the port cannot be opened, or when it cannot run at the
    // settings' rate (the port is closed again before anything is sent);
    // errorText() then says why.
    bool open();
    // False when closing failed.
    bool close();
    QString errorText() const { return m_error; }

    // The test button: closes an open port, or opens it with the TagAlarm
    // row's settings; a failure to open shows "Cannot Open Com Port, Please Cek..".
    void bsSkinButton4Click();

private:
    void ComPortAfterOpen();
    void ComPortBeforeClose();
    void send(const QString& text);

    QSerialPort& m_port;
    const SerialSettings& m_settings;
    std::function<void(const SerialSettings&)> m_configure;
    std::function<void()> m_reload;
    std::function<void(const QString&)> m_caption;
    QString m_error;
};

} // namespace qr
