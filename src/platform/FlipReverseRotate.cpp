#include "platform/FlipReverseRotate.h"

#include <cstring>

namespace qr {

namespace {

constexpr int PixelBytes = 3;

inline void copyPixel(uchar* to, const uchar* from) { std::memcpy(to, from, PixelBytes); }

} // namespace

QImage MirrorByScanLines(bool flip, bool reverse, const QImage& source)
{
    if (!isBitmap24(source)) throw EBitmapError(QStringLiteral("Can Flip/Reverse only 24-bit bitmap"));
    const int w = source.width();
    const int h = source.height();
    QImage target(w, h, source.format());
    for (int y = 0; y < h; ++y) {
        const uchar* from = source.constScanLine(y);
        uchar* to = target.scanLine(flip ? h - 1 - y : y);
        if (reverse) {
            for (int x = 0; x < w; ++x) copyPixel(to + (w - 1 - x) * PixelBytes, from + x * PixelBytes);
        } else {
            std::memcpy(to, from, size_t(w) * PixelBytes);
        }
    }
    return target;
}

QImage MirrorByCopyRect(bool flip, bool reverse, const QImage& source)
{
    // The mirrored copy keeps the pixel format (and the colour table of an
    // indexed picture); a copy without flags is an equal picture.
    QImage target = source.mirrored(reverse, flip);
    target.detach();
    return target;
}

QImage RotateQuarterTurns(int angle, const QImage& source)
{
    if (!isBitmap24(source)) throw EBitmapError(QStringLiteral("Can Rotate90 only 24-bit bitmap"));
    if (angle >= 0 && angle % 90 != 0)
        throw EBitmapError(QStringLiteral("Rotate90:  Angle not positive multiple of 90 degrees"));
    const int q = (angle / 90) % 4; // C++ truncates toward zero and keeps the dividend's sign
    if (q < 0) return {};

    const int w = source.width();
    const int h = source.height();
    if (q == 0) return MirrorByScanLines(false, false, source);
    if (q == 2) return MirrorByScanLines(true, true, source);

    QImage target(h, w, source.format());
    for (int y = 0; y < h; ++y) {
        const uchar* from = source.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            // Anticlockwise: (x, y) -> (y, w-1-x); clockwise: (x, y) -> (h-1-y, x).
            uchar* to = q == 1 ? target.scanLine(w - 1 - x) + y * PixelBytes
                               : target.scanLine(x) + (h - 1 - y) * PixelBytes;
            copyPixel(to, from + x * PixelBytes);
        }
    }
    return target;
}

} // namespace qr
