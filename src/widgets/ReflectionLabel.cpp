#include "widgets/ReflectionLabel.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace qr {

ReflectionLabel::ReflectionLabel(QWidget* parent) : QWidget(parent) {}

ReflectionLabel::ReflectionLabel(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {}

void ReflectionLabel::setText(const QString& text)
{
    if (text == m_text) return;
    m_text = text;
    m_dirty = true;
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
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
    QWidget::mouseReleaseEvent(e);
}

void ReflectionLabel::rebuild()
{
    m_dirty = false;
    m_image = QImage();
}

void ReflectionLabel::paintEvent(QPaintEvent*)
{
    if (m_dirty) rebuild();
    QPainter p(this);
    if (!m_image.isNull()) p.drawImage(0, 0, m_image);
}

} // namespace qr
