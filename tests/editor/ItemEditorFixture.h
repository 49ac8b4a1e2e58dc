/*
 * Builds an item page inside a shown window for each test. It seeds two panels and four variables,
 * installs shared scripted dialogs globally, and points an editor context at the fixture's state,
 * host and database. The context's variable picker logs every id it is offered and then answers
 * from the `picks` queue; the variable editor only logs its calls to `edits`. The page is the
 * second tab of a tab widget and is loaded only after the window is shown. Tests then drive its
 * buttons and read TagItem rows back through `row`, `col`, `text` and `rowCount`. TearDown clears
 * the global dialogs install before the base teardown.
 */
#pragma once
// A headless editor session on the item page: the dashboard fixture's
// window and surface, an editor context over its database, the page, and a
// scripted variable picker and variable list.
#include "dashboard/DashboardFixture.h"
#include "editor/EditorContext.h"
#include "editor/pages/ItemPage.h"
#include "platform/Dialogs.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>
#include <deque>

namespace qr::test {

class ItemEditorFixture : public DashboardFixture {
protected:
    void SetUp() override
    {
        DashboardFixture::SetUp();
        sql(QStringLiteral(R"(
INSERT INTO TagPanel (PanelID, PanelName, BackgroundColor) VALUES (1, 'One', 13421772), (2, 'Two', 255);
INSERT INTO TagVariable (ID, Notes, DataDisplay, DefaultData, ItemName, TopicName, Scaling, ReadOnly, TagDataFormat,
                         EnableOutput, DataType, TopicID, FunctionCode, AddressRegister) VALUES
  (1, 'Level', 'Float', '', 'Tank level', 'plant/level', '', 0, '0.00', 1, 'Modbus', 3, 4, 100),
  (2, 'Pump', 'Boolean', '0', 'Pump running', '', '', 0, '', 1, 'Modbus', 3, 1, 7),
  (3, 'Ticks', 'Function Counter', 'Ticks+1', 'Counter', '', 'Ticks+1', 1, '', 0, 'Program Variables', 0, 0, 0),
  (4, 'Flow', 'Float', '5', 'Flow rate', '', 'Level*2', 1, '0.0', 1, 'Program Variables', 0, 0, 0);
)"));
        dialogs = std::make_shared<ScriptedDialogs>();
        Dialogs::install(dialogs);
        surface->resize(2000, 2000);
        panel->resize(800, 600);

        context.state = &state;
        context.dashboard = host;
        context.connectionName = TestConnection;
        context.programFolder = dir.path() + QLatin1Char('/');
        context.dialogs = dialogs.get();
        context.window = window.get();
        context.pickVariable = [this](int& variableId) {
            shownVariables.push_back(variableId);
            // With nothing queued, the picker returns 2 and leaves variableId unchanged; the
            // offered id is still logged above.
            if (picks.empty()) return 2;
            // The queue is first in, first out, so picks pushed in order answer successive picker
            // calls in that order.
            const auto [result, id] = picks.front();
            picks.pop_front();
            variableId = id;
            return result;
        };
        context.editVariable = [this](int variableId, bool create) { edits.push_back({variableId, create}); };
        context.layoutDragging = [this] { return dragging; };

        editor = new QTabWidget(window.get());
        page = new ItemPage(context, editor);
        // The empty "Panel" tab comes first, so the item page sits at index 1.
        editor->addTab(new QWidget, QStringLiteral("Panel"));
        editor->addTab(page, QStringLiteral("  Tag"));
        editor->resize(360, 900);
        window->resize(1300, 900);
        window->show(); // (offscreen) so the scroll area has scroll ranges
        // The page loads only after the context is fully wired and the window is shown.
        page->loadPage();
    }

    void TearDown() override
    {
        // Clears the install made in SetUp before the base fixture tears down.
        Dialogs::install(nullptr);
        DashboardFixture::TearDown();
    }

    // "Create New Tag " with the picker choosing the variable.
    int create(int variableId)
    {
        // Queues the answer (1, variableId) for the picker that Button6Click opens, then reports
        // the item the page has current afterwards.
        picks.push_back({1, variableId});
        page->Button6Click();
        return page->currentItemId();
    }

    QSqlRecord row(int id)
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT * FROM TagItem WHERE ID = ?"));
        q.bindValue(0, id);
        EXPECT_TRUE(q.exec());
        // A missing row gives an empty record, so `col` returns 0 and `text` returns an empty
        // string.
        return q.next() ? q.record() : QSqlRecord();
    }
    int col(int id, const char* column) { return row(id).value(QLatin1String(column)).toInt(); }
    QString text(int id, const char* column) { return row(id).value(QLatin1String(column)).toString(); }
    int rowCount()
    {
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM TagItem")));
        // -1 means the count query failed.
        return q.next() ? q.value(0).toInt() : -1;
    }

    // What the layout drag does with a widget dropped on the surface.
    void dropOnSurface(QWidget* w, int left, int top)
    {
        // In Qt, setParent hides the widget, so it is shown again after being moved to left/top in
        // surface coordinates.
        w->setParent(surface);
        w->move(left, top);
        w->show();
    }

    void front(QWidget* subPage) { page->SubPages->setCurrentWidget(subPage); }

    std::shared_ptr<ScriptedDialogs> dialogs;
    EditorContext context;
    QTabWidget* editor = nullptr;
    ItemPage* page = nullptr;
    std::deque<std::pair<int, int>> picks; // picker result, chosen variable
    std::vector<int> shownVariables;
    std::vector<std::pair<int, bool>> edits;
    bool dragging = false;
};

} // namespace qr::test
