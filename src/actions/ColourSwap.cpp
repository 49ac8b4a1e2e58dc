/*
 * Converts the image to a 32-bit format, then rewrites matching pixels scan line by scan line.
 */
#include "actions/ColourSwap.h"

#include "common/TColor.h"

namespace qr::actions {

void swapColour(QImage& image, qint64 a, qint64 b)
{
    if (image.isNull()) return;
    // Any other format is converted so each scan line reads as QRgb words; alpha picks ARGB32.
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const QRgb from = fromTColor(a).rgb() & 0xFFFFFF;
    const QRgb to = fromTColor(b).rgb() & 0xFFFFFF;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xFFFFFF) == from) line[x] = (line[x] & 0xFF000000) | to;
    }
}

} // namespace qr::actions
