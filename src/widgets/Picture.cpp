/*
 * Keeps the picture as given plus a derived copy that is painted; each change of picture or
 * transparency rebuilds the copy, and painting reads only the copy. Unstretched, the widget takes
 * the picture's size and centres it.
 */
#include "widgets/Picture.h"

#include <QImageReader>
#include <QPainter>

namespace qr {

Picture::Picture(QWidget* parent) : QWidget(parent) {}

void Picture::setPicture(const QImage& image)
{
    // Null images, images with alpha and RGB888 ones stay unconverted, so no alpha is lost.
    if (image.isNull() || image.hasAlphaChannel() || image.format() == QImage::Format_RGB888) m_picture = image;
    else m_picture = image.convertToFormat(QImage::Format_RGB888);
    rebuildShown();
    if (!m_picture.isNull() && !m_stretched) resize(m_picture.size());
    update();
}

void Picture::setStretched(bool on)
{
    if (on == m_stretched) return;
    m_stretched = on;
    if (!on && !m_picture.isNull()) resize(m_picture.size());
    update();
}

bool Picture::load(const QString& path)
{
    clear();
    QImageReader reader(path);
    // Auto-transform off keeps the pixels as stored, ignoring orientation metadata in the file.
    reader.setAutoTransform(false);
    const QImage image = reader.read();
    if (image.isNull()) return false;
    setPicture(image);
    return true;
}

void Picture::setTransparent(bool on)
{
    if (on == m_transparent) return;
    m_transparent = on;
    rebuildShown();
    update();
}

void Picture::rebuildShown()
{
    if (!m_transparent || m_picture.isNull() || m_picture.hasAlphaChannel()) {
        m_shown = m_picture;
        return;
    }
    m_shown = m_picture.convertToFormat(QImage::Format_ARGB32);
    // Every pixel equal to the bottom-left one becomes fully transparent (0).
    const QRgb key = m_shown.pixel(0, m_shown.height() - 1);
    for (int y = 0; y < m_shown.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_shown.scanLine(y));
        for (int x = 0; x < m_shown.width(); ++x)
            if (line[x] == key) line[x] = 0;
    }
}

QSize Picture::sizeHint() const { return m_picture.isNull() ? QSize(0, 0) : m_picture.size(); }

void Picture::paintEvent(QPaintEvent*)
{
    if (m_shown.isNull()) return;
    QPainter p(this);
    if (m_stretched) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect(), m_shown);
        return;
    }
    // Offsets go negative when the image is larger than the widget, so its middle stays centred
    // and its edges are cut.
    const QPoint at((width() - m_shown.width()) / 2, (height() - m_shown.height()) / 2);
    p.drawImage(at, m_shown);
}

} // namespace qr
