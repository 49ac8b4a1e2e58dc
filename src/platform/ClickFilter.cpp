/*
 * An event filter that turns a left-button release into its action, run through guarded. The
 * release is consumed. onClick makes the widget the filter's parent, so the filter goes away with
 * it.
 */
#include "platform/ClickFilter.h"

#include "platform/ExceptionGuard.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace qr {

bool ClickFilter::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        guarded(m_action);
        return true;
    }
    return QObject::eventFilter(watched, e);
}

void onClick(QWidget* w, std::function<void()> action) { w->installEventFilter(new ClickFilter(w, std::move(action))); }

void releaseMouseGrab()
{
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
}

} // namespace qr
