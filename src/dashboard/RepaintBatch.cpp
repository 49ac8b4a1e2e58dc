#include "dashboard/RepaintBatch.h"

#include <QRegion>

#include <algorithm>

namespace qr {

void RepaintBatch::hold(QObject* target)
{
    if (!target || !target->isWidgetType() || !m_surface) return;
    auto* w = static_cast<QWidget*>(target);
    // Held already, or its repaints are off anyway; a widget with an effect
    // paints beyond its place, so it keeps its own repaint.
    if (w->parentWidget() != m_surface || !w->isVisible() || !w->updatesEnabled() || w->graphicsEffect()) return;
    w->setAttribute(Qt::WA_UpdatesDisabled, true);
    m_held.push_back(Held{w, w->geometry()});
}

void RepaintBatch::release()
{
    if (m_held.empty()) return;
    std::vector<QRect> places;
    places.reserve(m_held.size());
    // Whoever turned the surface's repaints off meanwhile turns them on
    // again for its children too.
    const bool surfaceRepaints = m_surface && m_surface->updatesEnabled();
    for (const Held& h : m_held) {
        places.push_back(h.before);
        QWidget* w = h.widget.data();
        if (!w) continue;
        if (surfaceRepaints && !w->testAttribute(Qt::WA_ForceUpdatesDisabled)) w->setAttribute(Qt::WA_UpdatesDisabled, false);
        if (w->parentWidget() == m_surface && w->isVisible() && w->geometry() != h.before) places.push_back(w->geometry());
    }
    m_held.clear();
    if (!surfaceRepaints) return;
    // Row by row, left to right: a region grows by appending in that order.
    std::sort(places.begin(), places.end(), [](const QRect& a, const QRect& b) {
        return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
    });
    QRegion region;
    for (const QRect& r : places) region += r;
    repaintFromWindow(m_surface, region);
}

void RepaintBatch::repaintFromWindow(QWidget* surface, const QRegion& region)
{
    if (region.isEmpty() || !surface->isVisible()) return;
    // A widget shown over the region marks it for a repaint from the
    // window down; it is gone again before anything is painted. Asking the
    // surface itself would not do: Qt takes it that the surface's opaque
    // children cover what is under them and leaves them out.
    QWidget probe(surface);
    probe.setAttribute(Qt::WA_TransparentForMouseEvents);
    probe.setFocusPolicy(Qt::NoFocus);
    probe.setGeometry(surface->rect());
    probe.setMask(region);
    probe.show();
    probe.hide();
}

} // namespace qr
