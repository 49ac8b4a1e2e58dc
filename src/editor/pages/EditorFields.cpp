/*
 * Creates the named widgets the label and picture pages share and runs their small database steps.
 * Each row list keeps its row's ID in Qt::UserRole of its single item: fillList writes the ID, and
 * selectListRow and updateListText find rows by it. rowToUpdate settles which row an update button
 * writes, with firstRowOnPanel as the fallback.
 */
#include "editor/pages/EditorFields.h"

#include "common/FlagScope.h"
#include "dashboard/WidgetLook.h"
#include "platform/ExceptionGuard.h"
#include "platform/SqlExec.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>

namespace qr {

namespace {
class FocusHook : public QObject {
public:
    // The hook is a child of w, so it is deleted with the widget. It watches only one of the two
    // focus events.
    FocusHook(QWidget* w, bool focusIn, std::function<void()> f) : QObject(w), m_type(focusIn ? QEvent::FocusIn : QEvent::FocusOut), m_f(std::move(f))
    {
        w->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        // m_running stops a focus change that f itself causes from running f again. The event is
        // never consumed, so w still gets it.
        if (e->type() == m_type && !m_running) {
            m_running = true;
            guarded(m_f);
            m_running = false;
        }
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_f;
    bool m_running = false;
};
} // namespace

QSpinBox* numberField(QWidget* page, const char* name, int minimum, int maximum)
{
    auto* s = field<QSpinBox>(page, name);
    s->setRange(minimum, maximum);
    return s;
}

QCheckBox* checkField(QWidget* page, const char* name, const char* caption)
{
    auto* c = field<QCheckBox>(page, name);
    c->setText(QLatin1String(caption));
    return c;
}

QWidget* pair(QWidget* page, QWidget* first, QWidget* second)
{
    auto* box = new QWidget(page);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(first);
    row->addWidget(second);
    return box;
}

void onFocus(QWidget* w, bool focusIn, std::function<void()> f) { new FocusHook(w, focusIn, std::move(f)); }

void fillList(QTableWidget* list, QSqlQuery& q, int idColumn, int textColumn)
{
    // Signals stay blocked while the rows are rebuilt, so selection handlers run for none of the
    // inserted rows.
    const QSignalBlocker block(list);
    list->setRowCount(0);
    while (q.next()) {
        const int row = list->rowCount();
        list->insertRow(row);
        auto* item = new QTableWidgetItem(q.value(textColumn).toString());
        item->setData(Qt::UserRole, q.value(idColumn).toInt());
        list->setItem(row, 0, item);
    }
}

void selectListRow(QTableWidget* list, int id)
{
    const QSignalBlocker block(list);
    for (int r = 0; r < list->rowCount(); ++r) {
        // Each row is taken to hold an item, as fillList leaves them. An ID no row has, 0 among
        // them, clears the current cell.
        if (list->item(r, 0)->data(Qt::UserRole).toInt() == id) {
            list->setCurrentCell(r, 0);
            return;
        }
    }
    list->setCurrentCell(-1, -1);
}

void updateListText(QTableWidget* list, int id, const QString& text)
{
    // Every row with this ID gets the text. Signals are not blocked here.
    for (int r = 0; r < list->rowCount(); ++r)
        if (list->item(r, 0)->data(Qt::UserRole).toInt() == id) list->item(r, 0)->setText(text);
}

QTableWidget* rowList(QWidget* page, const char* name, const QString& title)
{
    auto* list = field<QTableWidget>(page, name);
    list->setColumnCount(1);
    list->setHorizontalHeaderLabels({title});
    list->horizontalHeader()->setStretchLastSection(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    return list;
}

int firstRowOnPanel(EditorContext& context, const char* table)
{
    // The table name goes into the SQL text as given. Only the panel in RunState is searched, and
    // a panel with no rows gives 0.
    QSqlQuery q = execSql(context.database(),
                          QStringLiteral("SELECT ID FROM %1 WHERE PanelID = ? ORDER BY ID LIMIT 1").arg(QLatin1String(table)),
                          {context.state->CurrentPanelID});
    return q.next() ? q.value(0).toInt() : 0;
}

bool rowToUpdate(EditorContext& context, const char* table, const int& currentId, const std::function<void(int)>& select,
                 const QString& noRowText, const std::function<void()>& reload)
{
    // Example: with no current row and rows 5 and 9 on the panel, select(5) runs. The check below
    // reads currentId again through the reference, so it sees whatever ID select stored there.
    if (currentId == 0) {
        const int first = firstRowOnPanel(context, table);
        if (!first) {
            context.boxes().message(BoxKind::Information, noRowText);
            return false;
        }
        // The flag is true only while select runs and goes back to its earlier value when the
        // scope ends.
        const FlagScope suppress(context.state->SuppressEditorScroll, true);
        select(first);
    }
    if (!execSql(context.database(), QStringLiteral("SELECT 1 FROM %1 WHERE ID = ?").arg(QLatin1String(table)), {currentId}).next()) {
        reload();
        return false;
    }
    return true;
}

void paintAsCurrentPanel(EditorContext& context, QWidget* preview)
{
    QSqlQuery q = execSql(context.database(), QStringLiteral("SELECT BackgroundColor FROM TagPanel WHERE PanelID = ?"),
                          {context.state->CurrentPanelID});
    // Without a TagPanel row for the panel, the preview keeps its colour.
    if (q.next()) setColor(preview, q.value(0).toLongLong());
}

} // namespace qr
