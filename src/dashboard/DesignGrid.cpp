#include "dashboard/DesignGrid.h"

#include "dashboard/PanelHost.h"

#include <QEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QVariant>
#include <QWidget>

namespace qr {

namespace {

constexpr char ShowGridProperty[] = "ShowGrid";
constexpr int GridStep = 8;

int firstDot(int edge) { return (edge + GridStep - 1) / GridStep * GridStep; }

} // namespace

void paintDesignGrid(QPainter& p, const QRect& area)
{
    // Clip edges are never negative, so rounding up is a plain division.
    p.setPen(QColor(128, 128, 128));
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (int y = firstDot(area.top()); y <= area.bottom(); y += GridStep)
        for (int x = firstDot(area.left()); x <= area.right(); x += GridStep) p.drawPoint(x, y);
}

namespace {

// Paints the dots after the surface's background and before its children.
class GridPainter : public QObject {
public:
    GridPainter(PanelHost& host) : QObject(&host), m_host(host) { setObjectName(QStringLiteral("DesignGrid")); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched == m_host.surface && showGrid(m_host)) {
            // The dots keep to the visible area, not to the scrolled content:
            // the surface lies at minus the scroll position in its scroll box.
            const QPoint shift = m_host.surface->pos();
            QPainter p(m_host.surface);
            p.translate(-shift);
            paintDesignGrid(p, static_cast<QPaintEvent*>(event)->rect().translated(shift));
        }
        return false;
    }

private:
    PanelHost& m_host;
};

} // namespace

bool showGrid(const PanelHost& host) { return host.panel && host.panel->property(ShowGridProperty).toBool(); }

void setShowGrid(PanelHost& host, bool on)
{
    if (!host.panel || !host.surface) return;
    if (showGrid(host) == on && host.panel->property(ShowGridProperty).isValid()) return;
    host.panel->setProperty(ShowGridProperty, on);
    if (!host.findChild<GridPainter*>(QStringLiteral("DesignGrid"), Qt::FindDirectChildrenOnly))
        host.surface->installEventFilter(new GridPainter(host));
    host.surface->update();
}

} // namespace qr
