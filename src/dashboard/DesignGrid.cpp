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

// Paints the dots after the surface's background and before its children.
class GridPainter : public QObject {
public:
    GridPainter(PanelHost& host) : QObject(&host), m_host(host) { setObjectName(QStringLiteral("DesignGrid")); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched == m_host.surface && showGrid(m_host)) {
            QPainter p(m_host.surface);
            p.setPen(Qt::gray);
            const QRect area = static_cast<QPaintEvent*>(event)->rect();
            const int x0 = area.left() - area.left() % GridStep, y0 = area.top() - area.top() % GridStep;
            for (int y = y0; y <= area.bottom(); y += GridStep)
                for (int x = x0; x <= area.right(); x += GridStep) p.drawPoint(x, y);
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
