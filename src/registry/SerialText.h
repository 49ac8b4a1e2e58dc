#pragma once
// The text a device sends over the serial port ComPort (a barcode reader, a
// scale, a meter printing lines), held as the main window's receive buffer
// ComData. The program-variable timers read the whole text and cut their
// "COM" pieces out of it.
//
// A reception after a carriage return starts a new text; receptions before
// it are appended. The complete text, carriage return and anything that came
// with it included, stays until the next character arrives. The buffer keeps
// at most Capacity characters: a device that never sends a carriage return
// cannot grow it without bound, the oldest text goes first.
#include <QByteArray>
#include <QString>

namespace qr {

class SerialText {
public:
    static constexpr qsizetype Capacity = 64 * 1024;

    // Buffer state (the memo's Tag): 0 = the next reception starts a new
    // text, 1 = it is appended.
    int Tag = 0;

    // One reception (ComPortRxChar): the bytes read from the port, one
    // character each, as the device sent them.
    void ComPortRxChar(const QByteArray& bytes);
    void receive(const QString& chunk);

    // The whole text the readers take.
    const QString& text() const { return m_text; }

    // Empties the buffer (start-up and restart); the state stays.
    void clear() { m_text.clear(); }

    // The banner caption of a port error (ComPortError) at a day-count time:
    // "hh:mm:ss:zzz Communication to COM Is Error..!".
    static QString errorCaption(double now);

private:
    QString m_text;
};

} // namespace qr
