#pragma once
// Pages reach each other through the page control that holds them: a page
// without a tab is shown by its object name, and its way back selects the
// page it returns to the same way.
#include <QString>

class QStackedWidget;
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
// the page stores them (EditorPage::leavePage), or asks about what only its
// own Save stores. Throws when a row cannot be stored or the user stays; the
// page stays shown then.
void leaveShownPage(QTabWidget* tabs);
// Shows `page`, one of the pages `stack` holds (the page control's own, or
// the stack of a page without tabs), once the page shown there is left as
// leaveShownPage leaves it. Every change of the page shown goes through here
// (a tab, a page's button, a widget clicked or dragged on the dashboard), so
// none drops what is typed without a word. Throws as leaveShownPage does,
// before anything is switched.
void switchEditorPage(QStackedWidget* stack, QWidget* page);

} // namespace qr
