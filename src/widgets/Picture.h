#pragma once
// A picture on a dashboard: shows one image at its natural size (auto-size),
// centred; once stretched it keeps the size it is given and draws its image
// over the whole of it. A transparent picture without its own alpha
// channel leaves out the colour of its bottom-left pixel, as the platform's
// picture control does with bitmaps. Pictures without alpha are kept at 24 bits
// per pixel so the flip, mirror and turn actions can work on them.
#include <QImage>
#include <QWidget>

namespace qr {

class Picture : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool transparent READ transparent WRITE setTransparent)
public:
    explicit Picture(QWidget* parent = nullptr);

    const QImage& picture() const { return m_picture; }
    // Replaces the picture; sizes the control to it unless it is stretched.
    void setPicture(const QImage& image);
    void clear() { setPicture(QImage()); }
    // Clears the picture and loads the file; false (and empty) when the file
    // cannot be read as a picture.
    bool load(const QString& path);

    bool transparent() const { return m_transparent; }
    void setTransparent(bool on);

    // Stretched: auto-size off and the image drawn over the whole control.
    // Switching it off sizes the control to its picture again.
    void setStretched(bool on);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void rebuildShown();

    QImage m_picture;
    QImage m_shown; // what is painted: the picture, with its transparent colour cut out
    bool m_transparent = false;
    bool m_stretched = false;
};

} // namespace qr
