#pragma once
// The repaint of one value refresh pass, asked for as one region of the
// dashboard surface.
//
// Each widget that asks Qt for a repaint is compared, when the window is
// painted, with every sibling stacked above it; on a surface of thousands
// of widgets a pass that writes most of them then costs the square of their
// number. The pass instead holds back the repaint of each child of the
// surface it is about to write and, when it ends, asks the surface once for
// the places of those widgets. Qt paints that region from the surface down,
// every widget in it in its stacking order, so the pixels are those the
// widgets' own repaints would have given; stacking, input and the widgets'
// parents are left as they are.
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <vector>

namespace qr {

class RepaintBatch {
public:
    explicit RepaintBatch(QWidget* surface) : m_surface(surface) {}
    ~RepaintBatch() { release(); }
    RepaintBatch(const RepaintBatch&) = delete;
    RepaintBatch& operator=(const RepaintBatch&) = delete;

    // Call before a write that may repaint target. Only shown children of
    // the surface are held; any other widget repaints itself as usual.
    void hold(QObject* target);

    // Gives the held widgets their own repaints back and asks the surface to
    // repaint where they stood and stand. Runs by itself at the end.
    void release();

    // Has Qt repaint region of surface (a shown widget) from its window
    // down: every widget in it, in its stacking order.
    static void repaintFromWindow(QWidget* surface, const QRegion& region);

private:
    struct Held {
        QPointer<QWidget> widget;
        QRect before; // its place on the surface when it was held
    };
    QPointer<QWidget> m_surface;
    std::vector<Held> m_held;
};

} // namespace qr
