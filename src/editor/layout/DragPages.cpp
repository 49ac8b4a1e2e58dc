#include "editor/layout/DragPages.h"

#include "editor/EditorSidePanel.h"
#include "editor/layout/LayoutDrag.h"
#include "editor/pages/PageSwitch.h"
#include "editor/pages/ImagePage.h"
#include "editor/pages/ItemPage.h"
#include "editor/pages/LabelPage.h"
#include "editor/pages/RestClientPage.h"
#include "platform/ExceptionGuard.h"

#include <QStackedWidget>
#include <QTabWidget>

namespace qr {

namespace {

// A page of the page control by its tab caption, or a sub-page of the item
// page ("Format Display", "Trend Chart", "Widget Indicator"), once the page
// shown is left; false (nothing switched) when the user stays on it or what
// is typed there cannot be stored.
bool bringToFront(EditorSidePanel& panel, const QString& caption)
{
    QTabWidget* tabs = panel.PageControl1;
    const auto show = [](QWidget* page) {
        bool shown = false;
        guarded([&] {
            switchEditorPage(qobject_cast<QStackedWidget*>(page->parentWidget()), page);
            shown = true;
        });
        return shown;
    };
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabText(i) == caption) return show(tabs->widget(i));
    }
    for (int i = 0; i < tabs->count(); ++i) {
        auto* items = qobject_cast<ItemPage*>(tabs->widget(i));
        if (!items) continue;
        for (int j = 0; j < items->SubPages->count(); ++j) {
            if (items->SubPages->tabText(j) != caption) continue;
            if (!show(items)) return false;
            items->SubPages->setCurrentIndex(j);
            return true;
        }
    }
    return true;
}

template <class Page> Page* pageOf(EditorSidePanel& panel)
{
    QTabWidget* tabs = panel.PageControl1;
    for (int i = 0; i < tabs->count(); ++i)
        if (auto* p = qobject_cast<Page*>(tabs->widget(i))) return p;
    return nullptr;
}

// The dropped widget's row becomes the page's row: its fields, the new place
// among them, are read back from the row just stored.
void showMovedRow(EditorSidePanel& panel, const QString& table, int id)
{
    if (table == QLatin1String("TagItem")) {
        if (auto* p = pageOf<ItemPage>(panel)) p->selectItem(id);
    } else if (table == QLatin1String("TagLabel")) {
        if (auto* p = pageOf<LabelPage>(panel)) p->selectRow(id);
    } else if (table == QLatin1String("TagImages")) {
        if (auto* p = pageOf<ImagePage>(panel)) p->selectRow(id);
    }
}

} // namespace

void followLayoutDrags(EditorSidePanel& panel, PanelHost& host)
{
    LayoutDrag& drag = LayoutDrag::of(host);
    drag.bringPage = [&panel](const QString& page) { return bringToFront(panel, page); };
    QObject::connect(&drag, &LayoutDrag::moved, &panel, [&panel](const QString& table, int id, int, int, const QString&) {
        guarded([&] { showMovedRow(panel, table, id); });
    });
    // a REST grid picked on the dashboard is the page's row; put down, its
    // place and size show in the page's fields
    QObject::connect(&drag, &LayoutDrag::restChosen, &panel, [&panel](int id, bool isGrid) {
        if (auto* p = pageOf<RestClientPage>(panel); p && isGrid) guarded([&] { p->showGrid(id); });
    });
    QObject::connect(&drag, &LayoutDrag::restMoved, &panel, [&panel](int id, bool isGrid, int x, int y, int height, int width) {
        if (auto* p = pageOf<RestClientPage>(panel); p && isGrid) guarded([&] { p->gridMoved(id, x, y, height, width); });
    });
}

} // namespace qr
