#pragma once
// The colour swap of a picture action: every pixel whose red, green and blue
// equal those of colour a gets the red, green and blue of colour b (alpha
// kept). Colours are TColor integers.
#include <QImage>

namespace qr::actions {

void swapColour(QImage& image, qint64 a, qint64 b);

} // namespace qr::actions
