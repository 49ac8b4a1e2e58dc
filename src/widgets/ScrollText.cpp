/*
 * Scrolls one line of text leftwards. The timer calls advance, which moves m_offset left by
 * m_step, wraps it to the right edge once the text has fully left, and repaints.
 */
#include "widgets/ScrollText.h"

#include <QEvent>
#include <QPainter>

namespace qr {

ScrollText::ScrollText(QWidget* parent) : QWidget(parent)
{
    m_timer.setInterval(30);
    connect(&m_timer, &QTimer::timeout, this, &ScrollText::advance);
}

void ScrollText::setText(const QString& text)
{
    if (text == m_text) return;
    m_text = text;
    measure();
    // New text starts just outside the right edge.
    m_offset = width();
    update();
}

void ScrollText::setActive(bool on)
{
    if (on == m_timer.isActive()) return;
    if (on) m_timer.start();
    else m_timer.stop();
}

void ScrollText::setStep(int pixels) { m_step = std::max(1, pixels); }
void ScrollText::setInterval(int ms) { m_timer.setInterval(std::max(10, ms)); }

void ScrollText::advance()
{
    if (m_text.isEmpty()) return;
    m_offset -= m_step;
    // Example: with width 400, text width 120 and step 2, the first offset below −120 (−122) is
    // replaced by 400.
    if (m_offset + m_textWidth < 0) m_offset = width();
    update();
}

QSize ScrollText::sizeHint() const { return QSize(400, fontMetrics().height() + 4); }

void ScrollText::measure() { m_textWidth = fontMetrics().horizontalAdvance(m_text); }

void ScrollText::resizeEvent(QResizeEvent*)
{
    // After the widget shrinks, text still waiting beyond the new right edge is pulled in so it
    // appears at once.
    if (m_offset > width()) m_offset = width();
}

void ScrollText::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::FontChange) measure();
    QWidget::changeEvent(e);
}

void ScrollText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_text.isEmpty()) return;
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(m_offset, 0, m_textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

} // namespace qr
