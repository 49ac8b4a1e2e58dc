#pragma once
// The image of a dashboard picture as the picture actions see it: the
// dashboard's own picture control, or a plain label showing a pixmap.
#include <QImage>

class QWidget;

namespace qr::actions {

// True for a widget the picture actions work on.
bool isPicture(const QWidget* w);

QImage pictureImage(const QWidget* w);

// Replaces the shown image. A picture an action has sized keeps its size and
// stretches the new image; one that still sizes itself follows the new image
// (a quarter turn swaps its width and height).
void setPictureImage(QWidget* w, const QImage& image);

// Gives the picture a size of its own: it stops sizing itself and stretches
// its image over that size.
void resizePicture(QWidget* w, int width, int height);

// The turn and mirror of an action, in this order: a quarter turn when
// rotate is set and the image is 24-bit, then the mirror when flip or
// reverse is set. Doing it a second time is the release: the mirror undoes
// itself and the turn goes on by another quarter.
void turnAndMirror(QWidget* w, bool rotate, bool flip, bool reverse);

} // namespace qr::actions
