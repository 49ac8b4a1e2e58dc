#pragma once
// The repaint of one value refresh pass, asked for as one region of the
// dashboard surface.
//
// Each widget that asks Qt for a repaint is compared, when the window is
// painted, with every sibling stacked above it; on a surface of thousands
// of widgets a pass that writes most of them then costs the square of their
// number. The pass instead holds back the repaint of each child of the
// surface it is about to write and, when it ends and it wrote many, has the
// window repaint the places of those widgets as one region: Qt paints it
// from the window down, every widget in it in its stacking order, so the
// pixels are those the widgets' own repaints would have given. A pass that
// wrote few lets each ask for its own repaint then, as before. Stacking,
// input and the widgets' parents are left as they are.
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

    // Gives the held widgets their own repaints back and has the window
    // repaint where they stood and stand. Runs by itself at the end.
    void release();

    // Has Qt repaint region of surface (a shown widget) from its window
    // down: every widget in it, in its stacking order.
    static void repaintFromWindow(QWidget* surface, const QRegion& region);

    // Below this many pairs of a written widget and a sibling of it, the
    // widgets ask for their own repaints (about 1.5 ms of Qt's comparisons).
    // Tests move it to try either way.
    static inline double oneByOneLimit = 100000;

private:
    void repaintOneByOne();
    void repaintAsRegion();

    struct Held {
        QPointer<QWidget> widget;
        QRect before; // its place on the surface when it was held
    };
    QPointer<QWidget> m_surface;
    std::vector<Held> m_held;
};

} // namespace qr
