#include "editor/pages/PageSwitch.h"

#include <QStackedWidget>

namespace qr {

namespace {

// The page control's pages are the direct children of its stacked widget:
// the nearest stacked widget above `from` that holds a page of that name.
QStackedWidget* stackWith(QWidget* from, const QString& name, QWidget** page)
{
    for (QWidget* w = from; w; w = w->parentWidget()) {
        auto* stack = qobject_cast<QStackedWidget*>(w);
        if (!stack) continue;
        if (auto* p = stack->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly)) {
            *page = p;
            return stack;
        }
    }
    return nullptr;
}

} // namespace

QWidget* findEditorPage(QWidget* from, const QString& name)
{
    QWidget* page = nullptr;
    stackWith(from, name, &page);
    return page;
}

bool showEditorPage(QWidget* from, const QString& name)
{
    QWidget* page = nullptr;
    QStackedWidget* stack = stackWith(from, name, &page);
    if (!stack) return false;
    stack->setCurrentWidget(page);
    return true;
}

} // namespace qr
