#include "platform/WheelNeedsFocus.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

namespace qr {

namespace {

const char* const Marked = "qrWheelOnlyWithFocus";

bool turnsWithWheel(QObject* o)
{
    if (qobject_cast<QAbstractSpinBox*>(o) || qobject_cast<QComboBox*>(o)) return true;
    // a scroll bar is what the wheel is meant for
    return qobject_cast<QAbstractSlider*>(o) && !qobject_cast<QScrollBar*>(o);
}

bool insideMarked(const QWidget* w)
{
    for (; w; w = w->parentWidget())
        if (w->property(Marked).toBool()) return true;
    return false;
}

// One filter for the whole application: it sees a field before the field
// itself does, also one made after its window was marked.
class WheelFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        const QEvent::Type type = e->type();
        if ((type != QEvent::Show && type != QEvent::Wheel) || !watched->isWidgetType() || !turnsWithWheel(watched)) return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!insideMarked(w)) return false;
        if (type == QEvent::Show) {
            // the wheel would focus the field before any filter sees it
            if (w->focusPolicy() == Qt::WheelFocus) w->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (w->hasFocus()) return false;
        e->ignore(); // not taken: the event goes on to the field's parent
        return true;
    }
};

} // namespace

void wheelOnlyWithFocus(QWidget* root)
{
    static QPointer<WheelFilter> filter;
    if (!filter) {
        filter = new WheelFilter(qApp);
        qApp->installEventFilter(filter);
    }
    root->setProperty(Marked, true);
}

} // namespace qr
