#pragma once
// Small helpers the label and picture pages share: named fields, focus
// hooks, the row lists and the LoadingEditor mark.
#include "common/RunState.h"
#include "editor/EditorContext.h"
#include "platform/Dialogs.h"

#include <QSqlQuery>
#include <QString>
#include <functional>

class QCheckBox;
class QComboBox;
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

// The page's message boxes.
inline Dialogs& dialogs(EditorContext& context) { return context.dialogs ? *context.dialogs : Dialogs::instance(); }

// Selects the font of that name; none when it is not installed.
void selectFont(QComboBox* fonts, const QString& name);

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
// The preview panel shows new widgets on the current panel's own colour.
void paintAsCurrentPanel(EditorContext& context, QWidget* preview);

// LoadingEditor set for a scope; the previous state comes back at its end.
class LoadingGuard {
public:
    explicit LoadingGuard(RunState& state) : m_state(state), m_was(state.LoadingEditor) { state.LoadingEditor = true; }
    ~LoadingGuard() { m_state.LoadingEditor = m_was; }
    LoadingGuard(const LoadingGuard&) = delete;
    LoadingGuard& operator=(const LoadingGuard&) = delete;

private:
    RunState& m_state;
    bool m_was;
};

} // namespace qr
