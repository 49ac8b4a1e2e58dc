#include "registry/SerialText.h"

#include "text/DateTimeFormat.h"

namespace qr {

void SerialText::ComPortRxChar(const QByteArray& bytes)
{
    // a byte is a character: a chunk that ends inside a multi-byte sequence
    // cannot spoil the text, and positions count what the device sent
    receive(QString::fromLatin1(bytes));
}

void SerialText::receive(const QString& chunk)
{
    if (Tag == 0) {
        Tag = 1;
        m_text.clear();
    }
    // While appending, the text held so far has no carriage return (one would
    // have set the state back to 0), so the new chunk decides alone.
    const bool ended = chunk.contains(QChar(13));
    if (chunk.size() >= Capacity) {
        m_text = chunk.right(Capacity);
    } else {
        const qsizetype over = m_text.size() + chunk.size() - Capacity;
        if (over > 0) m_text.remove(0, over);
        m_text += chunk;
    }
    if (ended) Tag = 0;
}

QString SerialText::errorCaption(double now)
{
    return FormatDateTime(QStringLiteral("hh:nn:ss:zzz"), now) + QStringLiteral(" Communication to COM Is Error..!");
}

} // namespace qr
