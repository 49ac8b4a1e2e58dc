/*
 * Turns mouse events on dashboard widgets into calls of the host's handlers. Each host has one
 * DragSource, a child named DragSource, that filters every attached widget and, for REST grids and
 * charts, their viewports; a widget's kind lives in its DragKind property. eventFilter maps a
 * viewport back to its scroll area, sends REST events to restEvent, and sends other left presses
 * and releases to the start- and end-drag handlers, each handler call wrapped in guarded.
 */
#include "dashboard/DragSource.h"

#include "dashboard/PanelHost.h"
#include "platform/ExceptionGuard.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QVariant>
#include <QWidget>

namespace qr {

namespace {
constexpr char DragKindProperty[] = "DragKind";
constexpr char PopupProperty[] = "PopupMenu1";

// Mouse events of a grid or chart arrive at its viewport.
QWidget* scrollAreaOf(QWidget* viewport)
{
    auto* area = viewport ? qobject_cast<QAbstractScrollArea*>(viewport->parentWidget()) : nullptr;
    return area && area->viewport() == viewport ? area : nullptr;
}
} // namespace

DragSource::DragSource(PanelHost& host) : QObject(&host), m_host(host)
{
    setObjectName(QStringLiteral("DragSource"));
}

DragSource& DragSource::of(PanelHost& host)
{
    if (auto* d = host.findChild<DragSource*>(QStringLiteral("DragSource"), Qt::FindDirectChildrenOnly)) return *d;
    return *new DragSource(host);
}

void DragSource::attach(QWidget* w, DragKind kind)
{
    // The property marks both the kind and that the filter is installed: a second attach only
    // changes the kind, so no widget is filtered twice.
    const bool had = w->property(DragKindProperty).isValid();
    w->setProperty(DragKindProperty, int(kind));
    if (had) return;
    w->installEventFilter(this);
    // A scroll area's mouse events reach its viewport, not the area, so the viewport is filtered
    // as well.
    if (kind == DragKind::RestGrid || kind == DragKind::RestChart)
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) area->viewport()->installEventFilter(this);
}

void DragSource::attachPopupMenu(QWidget* w)
{
    if (w->property(PopupProperty).toBool()) return;
    w->setProperty(PopupProperty, true);
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& at) {
        guarded([&] {
            if (m_host.handlers.PopupMenu1Popup) m_host.handlers.PopupMenu1Popup(w, w->mapToGlobal(at));
        });
    });
}

DragKind DragSource::kindOf(const QWidget* w)
{
    const QVariant v = w->property(DragKindProperty);
    return v.isValid() ? DragKind(v.toInt()) : DragKind::None;
}

bool DragSource::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick
        && type != QEvent::MouseMove)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (!w) return false;
    DragKind kind = kindOf(w);
    // A viewport has no kind of its own; its events count as its scroll area's, provided that
    // area's viewport is this widget.
    if (kind == DragKind::None) {
        QWidget* area = scrollAreaOf(w);
        if (!area) return false;
        w = area;
        kind = kindOf(w);
    }
    if (kind == DragKind::RestGrid || kind == DragKind::RestChart) return restEvent(w, kind, type, mouse);
    if (type == QEvent::MouseMove || mouse->button() != Qt::LeftButton || kind == DragKind::None) return false;
    // Press and double-click both reset the press point; a release keeps the one from its press.
    if (type != QEvent::MouseButtonRelease) m_pressPoint = mouse->globalPosition().toPoint();
    if (kind == DragKind::SmoothGauge) {
        if (type == QEvent::MouseButtonPress)
            guarded([&] {
                if (m_host.handlers.AdvSmoothGauge1MouseDown) m_host.handlers.AdvSmoothGauge1MouseDown(w, mouse);
            });
        // False lets the press go on to the gauge itself.
        return false;
    }
    const WidgetHandlers::DragHandler& h =
        type == QEvent::MouseButtonRelease ? m_host.handlers.endDrag(kind) : m_host.handlers.startDrag(kind);
    guarded([&] {
        if (h) h(w);
    });
    // True keeps the event from the control, so a left press or release never acts on it directly.
    return true;
}

// Any button moves or resizes a REST widget, and only in the editor; outside
// it the grid and chart take their mouse as usual.
bool DragSource::restEvent(QWidget* w, DragKind kind, QEvent::Type type, QMouseEvent* mouse)
{
    // Outside the editor, false lets the grid or chart handle the mouse itself; inside it, every
    // event is swallowed, whether or not a handler is set.
    if (!m_host.isEditorOpen()) return false;
    const WidgetHandlers& h = m_host.handlers;
    const bool grid = kind == DragKind::RestGrid;
    const WidgetHandlers::MouseHandler* handler = nullptr;
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: handler = grid ? &h.JSGridMouseDown : &h.JSChartMouseDown; break;
    case QEvent::MouseMove: handler = grid ? &h.JSGridMouseMove : &h.JSChartMouseMove; break;
    default: handler = grid ? &h.JSGridMouseUp : &h.JSChartMouseUp; break;
    }
    guarded([&] {
        if (*handler) (*handler)(w, mouse);
    });
    return true;
}

} // namespace qr
