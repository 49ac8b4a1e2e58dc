#pragma once
// Pages reach each other through the page control that holds them: a page
// without a tab is shown by its object name, and its way back selects the
// page it returns to the same way.
#include <QString>

class QTabWidget;
class QWidget;

namespace qr {

// The page of that object name in the page control that holds `from`
// (nullptr when there is none).
QWidget* findEditorPage(QWidget* from, const QString& name);
// Selects that page once the page shown is left (see leaveShownPage); false
// when it is not found.
bool showEditorPage(QWidget* from, const QString& name);
// Leaves the page that `tabs` shows: what is typed on it goes to its rows and
// the page stores them (EditorPage::leavePage). Throws when a row cannot be
// stored; the page stays shown then.
void leaveShownPage(QTabWidget* tabs);

} // namespace qr
