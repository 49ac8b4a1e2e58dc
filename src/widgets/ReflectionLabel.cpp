/*
 * Paints a caption with a vertically mirrored copy fading out beneath it, both rendered once into
 * m_image and reused afterwards. setText, setReflectionOpacity, resizes and font or palette
 * changes set m_dirty, and paintEvent calls rebuild only while that flag is set. Accepting the
 * left-button press lets the matching release reach this widget, and clicked is emitted only when
 * that release lands inside it.
 */
#include "widgets/ReflectionLabel.h"

#include <QEvent>
#include <QMouseEvent>
#include <QLinearGradient>
#include <QPainter>

namespace qr {

ReflectionLabel::ReflectionLabel(QWidget* parent) : QWidget(parent) {}

ReflectionLabel::ReflectionLabel(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {}

void ReflectionLabel::setText(const QString& text)
{
    if (text == m_text) return;
    m_text = text;
    m_dirty = true;
    // sizeHint depends on the text width, so the layout is asked to query it again.
    updateGeometry();
    update();
}

void ReflectionLabel::setReflectionOpacity(int o)
{
    o = std::clamp(o, 0, 255);
    if (o == m_opacity) return;
    m_opacity = o;
    m_dirty = true;
    update();
}

QSize ReflectionLabel::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    // Room for two text lines, one for the caption and one for its reflection, plus small margins.
    return QSize(fm.horizontalAdvance(m_text) + 8, fm.height() * 2 + 4);
}

void ReflectionLabel::resizeEvent(QResizeEvent*) { m_dirty = true; }

void ReflectionLabel::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::FontChange || e->type() == QEvent::PaletteChange) m_dirty = true;
    QWidget::changeEvent(e);
}

void ReflectionLabel::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) e->accept();
    else QWidget::mousePressEvent(e);
}

void ReflectionLabel::mouseReleaseEvent(QMouseEvent* e)
{
    // A press dragged off the widget and released outside it is not a click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
    QWidget::mouseReleaseEvent(e);
}

void ReflectionLabel::rebuild()
{
    m_dirty = false;
    // With no area the cached image is cleared, and paintEvent then draws nothing.
    if (width() <= 0 || height() <= 0) {
        m_image = QImage();
        return;
    }
    // The image is sized in device pixels with the ratio set on it, so the cached text stays sharp
    // on high-density screens.
    m_image = QImage(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    m_image.setDevicePixelRatio(devicePixelRatioF());
    m_image.fill(Qt::transparent);

    // Caption in the upper part, its mirror image right below it.
    const int band = std::min(height() / 2, fontMetrics().height() + 2);
    QImage caption(QSize(width(), band) * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    caption.setDevicePixelRatio(devicePixelRatioF());
    caption.fill(Qt::transparent);
    {
        QPainter p(&caption);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        // Bottom alignment puts the text against the fold at y = band, where the mirror starts.
        p.drawText(QRect(0, 0, width(), band), Qt::AlignHCenter | Qt::AlignBottom, m_text);
    }
    QImage mirror = caption.mirrored(false, true);
    {
        // Fade the mirror image from the given opacity at its top to nothing.
        QPainter p(&mirror);
        // DestinationIn keeps the mirror's pixels and scales their alpha by the gradient's alpha.
        // At the default opacity of 110 the top row keeps about 43 percent, and from 0.8 of the
        // band downward nothing remains.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient fade(0, 0, 0, band);
        fade.setColorAt(0.0, QColor(0, 0, 0, m_opacity));
        fade.setColorAt(0.8, QColor(0, 0, 0, 0));
        p.fillRect(QRect(0, 0, width(), band), fade);
    }
    QPainter p(&m_image);
    p.drawImage(0, 0, caption);
    p.drawImage(0, band, mirror);
}

void ReflectionLabel::paintEvent(QPaintEvent*)
{
    if (m_dirty) rebuild();
    QPainter p(this);
    if (!m_image.isNull()) p.drawImage(0, 0, m_image);
}

} // namespace qr
