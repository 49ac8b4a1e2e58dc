#include "dashboard/SurfaceReach.h"

#include "dashboard/PanelHost.h"

#include <QChildEvent>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace qr {

namespace {

// Follows the surface's widgets (added, moved, resized, shown, hidden,
// removed) and sets the surface's minimum size once the changes of one pass
// of the event loop are in.
class Reach : public QObject {
public:
    explicit Reach(QWidget* surface) : QObject(surface), m_surface(surface)
    {
        setObjectName(QStringLiteral("SurfaceReach"));
        surface->installEventFilter(this);
        for (QWidget* w : surface->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->installEventFilter(this);
    }

    void setOn(bool on)
    {
        m_on = on;
        fit();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::ChildAdded:
            if (watched == m_surface)
                if (auto* w = qobject_cast<QWidget*>(static_cast<QChildEvent*>(e)->child())) w->installEventFilter(this);
            later();
            break;
        case QEvent::ChildRemoved:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            if (watched != m_surface || e->type() == QEvent::ChildRemoved) later();
            break;
        default: break;
        }
        return false;
    }

private:
    void later()
    {
        if (!m_on || m_pending) return;
        m_pending = true;
        QTimer::singleShot(0, this, [this] {
            m_pending = false;
            fit();
        });
    }

    void fit()
    {
        if (!m_surface) return;
        if (!m_on) {
            m_surface->setMinimumSize(0, 0);
            return;
        }
        // the far edges of the shown widgets (the surface itself may be
        // larger: the scroll box's own area)
        int right = 0, bottom = 0;
        for (QWidget* w : m_surface->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w->isHidden()) continue;
            right = std::max(right, w->geometry().right() + 1);
            bottom = std::max(bottom, w->geometry().bottom() + 1);
        }
        m_surface->setMinimumSize(right, bottom);
    }

    QPointer<QWidget> m_surface;
    bool m_on = false;
    bool m_pending = false;
};

} // namespace

void setSurfaceReachesWidgets(PanelHost& host, bool on)
{
    if (!host.surface) return;
    auto* reach = host.surface->findChild<Reach*>(QStringLiteral("SurfaceReach"), Qt::FindDirectChildrenOnly);
    if (!reach) {
        if (!on) return;
        reach = new Reach(host.surface);
    }
    reach->setOn(on);
}

} // namespace qr
