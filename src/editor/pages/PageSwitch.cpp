#include "editor/pages/PageSwitch.h"

#include "editor/EditorPage.h"
#include "platform/TableBinding.h"

#include <QStackedWidget>
#include <QTabWidget>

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

void leavePage(QWidget* page)
{
    if (!page) return;
    endTyping(page);
    if (auto* e = qobject_cast<EditorPage*>(page)) e->leavePage();
}

} // namespace

void leaveShownPage(QTabWidget* tabs) { leavePage(tabs ? tabs->currentWidget() : nullptr); }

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
    switchEditorPage(stack, page);
    return true;
}

void switchEditorPage(QStackedWidget* stack, QWidget* page)
{
    if (!stack || !page || page == stack->currentWidget()) return;
    leavePage(stack->currentWidget());
    // a page control's tabs follow the page shown
    if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) tabs->setCurrentWidget(page);
    else stack->setCurrentWidget(page);
}

} // namespace qr
