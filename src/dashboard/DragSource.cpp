#include "dashboard/DragSource.h"

#include "dashboard/PanelHost.h"
#include "platform/ExceptionGuard.h"

#include <QMouseEvent>
#include <QVariant>
#include <QWidget>

namespace qr {

namespace {
constexpr char DragKindProperty[] = "DragKind";
constexpr char PopupProperty[] = "PopupMenu1";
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
    const bool had = w->property(DragKindProperty).isValid();
    w->setProperty(DragKindProperty, int(kind));
    if (!had) w->installEventFilter(this);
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
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (!w || mouse->button() != Qt::LeftButton) return false;
    const DragKind kind = kindOf(w);
    if (kind == DragKind::None) return false;
    if (kind == DragKind::SmoothGauge) {
        if (type == QEvent::MouseButtonPress)
            guarded([&] {
                if (m_host.handlers.AdvSmoothGauge1MouseDown) m_host.handlers.AdvSmoothGauge1MouseDown(w, mouse);
            });
        return false;
    }
    const WidgetHandlers::DragHandler& h =
        type == QEvent::MouseButtonRelease ? m_host.handlers.endDrag(kind) : m_host.handlers.startDrag(kind);
    guarded([&] {
        if (h) h(w);
    });
    return true;
}

} // namespace qr
