#include "dashboard/RepaintBatch.h"

#include <QRegion>

#include <algorithm>

namespace qr {

namespace {

// The union of many rectangles. Adding them one by one to a region costs
// the size of the region each time once they overlap; uniting them in
// pairs, then the pairs in pairs, costs the total size once per level.
QRegion unite(std::vector<QRect> places)
{
    // Row by row, left to right: neighbours end up in one pair, and a
    // row of them joins by appending.
    std::sort(places.begin(), places.end(), [](const QRect& a, const QRect& b) {
        return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
    });
    std::vector<QRegion> level;
    level.reserve(places.size() / 2 + 1);
    for (size_t i = 0; i < places.size(); i += 2)
        level.push_back(i + 1 < places.size() ? QRegion(places[i]).united(places[i + 1]) : QRegion(places[i]));
    while (level.size() > 1) {
        size_t kept = 0;
        for (size_t i = 0; i < level.size(); i += 2)
            level[kept++] = i + 1 < level.size() ? level[i].united(level[i + 1]) : level[i];
        level.resize(kept);
    }
    return level.empty() ? QRegion() : level.front();
}

// The part of the surface its window can show: inside every parent up to
// the window (a scrolled surface shows only what its viewport holds).
QRect seenPart(const QWidget* surface)
{
    QRect seen = surface->rect();
    QPoint origin; // of the parent in the surface's coordinates
    for (const QWidget* w = surface; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        origin -= w->pos();
        seen &= QRect(origin, w->parentWidget()->size());
    }
    return seen;
}

} // namespace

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
    // Whoever turned the surface's repaints off meanwhile turns them on
    // again for its children too.
    const bool surfaceRepaints = m_surface && m_surface->updatesEnabled();
    for (const Held& h : m_held) {
        QWidget* w = h.widget.data();
        if (w && surfaceRepaints && !w->testAttribute(Qt::WA_ForceUpdatesDisabled)) w->setAttribute(Qt::WA_UpdatesDisabled, false);
    }
    if (surfaceRepaints) {
        // A few widgets cost Qt little one by one; the region costs the
        // surface a new reckoning of which children cover what (the shown
        // widget below), so it pays only when the pairs of written widgets
        // and their siblings are many.
        if (double(m_held.size()) * double(m_surface->children().size()) < oneByOneLimit) repaintOneByOne();
        else repaintAsRegion();
    }
    m_held.clear();
}

void RepaintBatch::repaintOneByOne()
{
    for (const Held& h : m_held) {
        QWidget* w = h.widget.data();
        const bool shown = w && w->parentWidget() == m_surface && w->isVisible();
        if (shown) w->update();
        // where it stood, if it moved or went: whatever is under it now
        if (!shown || w->geometry() != h.before) m_surface->update(h.before);
    }
}

void RepaintBatch::repaintAsRegion()
{
    std::vector<QRect> places;
    places.reserve(m_held.size());
    const QRect seen = seenPart(m_surface);
    auto place = [&](const QRect& r) {
        const QRect part = r & seen;
        if (!part.isEmpty()) places.push_back(part);
    };
    for (const Held& h : m_held) {
        place(h.before);
        QWidget* w = h.widget.data();
        if (w && w->parentWidget() == m_surface && w->isVisible() && w->geometry() != h.before) place(w->geometry());
    }
    repaintFromWindow(m_surface, unite(std::move(places)));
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
