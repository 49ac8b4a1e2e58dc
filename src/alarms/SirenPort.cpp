/*
 * Drives the siren through the shared serial port: open() configures, opens, sets the rate and
 * writes SendOn; close() writes SendOff before closing; the test button toggles between them.
 * After each text is sent, the caption callback names the opposite action.
 */
#include "alarms/SirenPort.h"

#include "platform/Dialogs.h"
#include "platform/FileLog.h"
#include "platform/SerialPortOpen.h"

#include <QSerialPort>

namespace qr {

namespace {
constexpr int WriteWaitMs = 500; // bounded: a stuck line never holds the main thread longer
} // namespace

SirenPort::SirenPort(QSerialPort& port, const SerialSettings& settings) : m_port(port), m_settings(settings) {}

bool SirenPort::isOpen() const { return m_port.isOpen(); }

void SirenPort::send(const QString& text)
{
    m_port.write(text.toUtf8());
    // The wait's result is not checked, so send() returns after at most 500 ms whether or not the
    // text went out.
    m_port.waitForBytesWritten(WriteWaitMs);
}

void SirenPort::ComPortAfterOpen()
{
    // An empty SendOn sends nothing and leaves the caption as it was.
    if (m_settings.SendOn.isEmpty()) return;
    send(m_settings.SendOn);
    if (m_caption) m_caption(QStringLiteral("Stop Alarm Sound"));
}

void SirenPort::ComPortBeforeClose()
{
    if (m_settings.SendOff.isEmpty()) return;
    send(m_settings.SendOff);
    if (m_caption) m_caption(QStringLiteral("Test Alarm Sound"));
}

bool SirenPort::open()
{
    // Cleared first so errorText() speaks only of this call.
    m_error.clear();
    if (m_port.isOpen()) return true;
    // Applied before the open, so the port opens with these settings.
    if (m_configure) m_configure(m_settings);
    if (!openSerialPort(m_port)) {
        m_error = m_port.errorString();
        return false;
    }
    // Some rates of the list (14400, 56000, 128000, 256000) are no standard
    // rates here; a port that does not take one would sound at another rate.
    if (!m_port.setBaudRate(m_settings.BaudRate)) {
        m_error = QStringLiteral("The port %1 cannot run at %2 baud").arg(m_port.portName()).arg(m_settings.BaudRate);
        FileLog::write(m_error);
        m_port.close();
        return false;
    }
    ComPortAfterOpen();
    return true;
}

bool SirenPort::close()
{
    m_error.clear();
    if (!m_port.isOpen()) return true;
    ComPortBeforeClose();
    m_port.close();
    // A port still open after close() counts as a failed close.
    if (m_port.isOpen()) {
        m_error = m_port.errorString();
        return false;
    }
    return true;
}

void SirenPort::bsSkinButton4Click()
{
    if (m_port.isOpen()) {
        close();
        return;
    }
    // Re-read before opening, so the button uses the TagAlarm row as it is stored now.
    if (m_reload) m_reload();
    if (!open()) Dialogs::instance().message(BoxKind::Error, QStringLiteral("Cannot Open Com Port, Please Cek.."));
}

} // namespace qr
