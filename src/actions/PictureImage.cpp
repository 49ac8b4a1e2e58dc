/*
 * Reads, replaces, stretches and turns the image shown by a Picture or a QLabel; other widgets
 * yield a null image and ignore a new one.
 */
#include "actions/PictureImage.h"

#include "platform/FlipReverseRotate.h"
#include "widgets/Picture.h"

#include <QLabel>
#include <QPixmap>

namespace qr::actions {

bool isPicture(const QWidget* w)
{
    return qobject_cast<const Picture*>(w) || qobject_cast<const QLabel*>(w);
}

QImage pictureImage(const QWidget* w)
{
    if (auto* p = qobject_cast<const Picture*>(w)) return p->picture();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->pixmap().toImage();
    return {};
}

void setPictureImage(QWidget* w, const QImage& image)
{
    if (auto* p = qobject_cast<Picture*>(w)) {
        p->setPicture(image);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setPixmap(QPixmap::fromImage(image));
    }
}

void resizePicture(QWidget* w, int width, int height)
{
    // Both kinds are set to stretch so the resize scales the image; negative sizes clamp to zero.
    if (auto* l = qobject_cast<QLabel*>(w)) l->setScaledContents(true);
    if (auto* p = qobject_cast<Picture*>(w)) p->setStretched(true);
    w->resize(std::max(0, width), std::max(0, height));
}

void turnAndMirror(QWidget* w, bool rotate, bool flip, bool reverse)
{
    if (rotate) {
        const QImage image = pictureImage(w);
        // Rotation happens only when isBitmap24 holds; otherwise the image stays unturned.
        if (isBitmap24(image)) {
            // hidden while it is replaced; the action sets the visibility after
            w->hide();
            setPictureImage(w, RotateQuarterTurns(90, image));
        }
    }
    if (flip || reverse) {
        // Read again so a mirror applies to the picture just rotated.
        const QImage image = pictureImage(w);
        if (image.isNull()) return;
        // isBitmap24 chooses between mirroring by scan lines and by copied rectangles.
        setPictureImage(w, isBitmap24(image) ? MirrorByScanLines(flip, reverse, image)
                                             : MirrorByCopyRect(flip, reverse, image));
    }
}

} // namespace qr::actions
