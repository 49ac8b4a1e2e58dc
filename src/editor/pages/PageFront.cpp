/*
 * Finds the first QStackedWidget above a page and the ancestor of the page that sits directly in
 * that stack. pageInFront compares that ancestor with the stack's current widget. bringPageToFront
 * passes the stack and that ancestor to switchEditorPage.
 */
#include "editor/pages/PageFront.h"

#include "editor/pages/PageSwitch.h"

#include <QStackedWidget>

namespace qr {

namespace {
// The stacked widget that holds the page, and the page's ancestor in it.
QStackedWidget* stackOf(const QWidget* page, QWidget** child)
{
    QWidget* w = const_cast<QWidget*>(page);
    while (w && w->parentWidget()) {
        if (auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget())) {
            *child = w;
            return stack;
        }
        w = w->parentWidget();
    }
    return nullptr;
}
} // namespace

bool pageInFront(const QWidget* page)
{
    QWidget* child = nullptr;
    QStackedWidget* stack = stackOf(page, &child);
    // With no stack above it, a page counts as in front.
    return !stack || stack->currentWidget() == child;
}

void bringPageToFront(QWidget* page)
{
    QWidget* child = nullptr;
    QStackedWidget* stack = stackOf(page, &child);
    // When there is no stack, switchEditorPage gets null and returns without a change.
    switchEditorPage(stack, child);
}

} // namespace qr
