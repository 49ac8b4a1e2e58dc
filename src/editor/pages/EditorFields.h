#pragma once
// Small helpers the label and picture pages share: named fields, focus
// hooks, the row lists and the row an update button writes.
#include "common/RunState.h"
#include "editor/EditorContext.h"
#include "platform/Dialogs.h"

#include <QSqlQuery>
#include <QString>
#include <functional>

class QCheckBox;
class QSpinBox;
class QTableWidget;
class QWidget;

namespace qr {

// A field of a page under its object name.
template <class T>
T* field(QWidget* page, const char* name)
{
    auto* w = new T(page);
    w->setObjectName(QLatin1String(name));
    return w;
}
QSpinBox* numberField(QWidget* page, const char* name, int minimum, int maximum);
QCheckBox* checkField(QWidget* page, const char* name, const char* caption);
// Two fields side by side.
QWidget* pair(QWidget* page, QWidget* first, QWidget* second);

// Runs f when w receives (focusIn) or loses the focus; not again while f runs.
void onFocus(QWidget* w, bool focusIn, std::function<void()> f);

// A row list: one row per query row, showing column textColumn, keeping the
// row's ID (column idColumn) for selection.
void fillList(QTableWidget* list, QSqlQuery& q, int idColumn, int textColumn);
void selectListRow(QTableWidget* list, int id); // without signals; none for 0
void updateListText(QTableWidget* list, int id, const QString& text);
// The page's row list: one titled column, whole rows selected, read-only,
// with a context menu of the page's own.
QTableWidget* rowList(QWidget* page, const char* name, const QString& title);

// The ID of the first row (lowest ID) of table on the current panel; 0 for none.
int firstRowOnPanel(EditorContext& context, const char* table);
// The row an update button writes: currentId, or with none the panel's first
// row, made current through `select` while SuppressEditorScroll keeps the
// page from being filled from it. False when there is nothing to write:
// without a row noRowText is shown; a row that went away under the page
// (another page deleted it) has the page show the panel's rows again
// (`reload`) rather than build a widget without a row.
bool rowToUpdate(EditorContext& context, const char* table, const int& currentId, const std::function<void(int)>& select,
                 const QString& noRowText, const std::function<void()>& reload);
// The preview panel shows new widgets on the current panel's own colour.
void paintAsCurrentPanel(EditorContext& context, QWidget* preview);

} // namespace qr
