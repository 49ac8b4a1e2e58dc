#pragma once
// Pixel work behind the picture actions of events and pop-up windows: upside
// down (flip), left to right (reverse) and quarter turns. Each function reads
// its source and returns a new picture; the source is never written.
// A 24-bit picture is QImage::Format_RGB888 (three bytes per pixel, row 0 on
// top, pixel 0 on the left).
#include "common/AppException.h"

#include <QImage>

namespace qr {

class EBitmapError : public AppException {
public:
    explicit EBitmapError(const QString& message) : AppException(QStringLiteral("EBitmapError"), message) {}
};

inline bool isBitmap24(const QImage& image) { return image.format() == QImage::Format_RGB888; }

// Rows in reverse order when flip is set, pixels of each row in reverse order
// when reverse is set. Only for 24-bit pictures (EBitmapError otherwise).
QImage MirrorByScanLines(bool flip, bool reverse, const QImage& source);

// The same mirror for a picture of any pixel format.
QImage MirrorByCopyRect(bool flip, bool reverse, const QImage& source);

// Turns a 24-bit picture by angle degrees, anticlockwise for positive
// quarter turns: 90 anticlockwise, 180 half, 270 clockwise, 0 and 360 a copy.
// An angle of 0 or more that is no multiple of 90 raises EBitmapError; a
// negative angle is truncated toward zero in quarter turns, and a negative
// turn gives no picture (a null QImage).
QImage RotateQuarterTurns(int angle, const QImage& source);

} // namespace qr
