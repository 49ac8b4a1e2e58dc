#pragma once
// Pages reach each other through the page control that holds them: a page
// without a tab is shown by its object name, and its way back selects the
// page it returns to the same way.
#include <QString>

class QWidget;

namespace qr {

// The page of that object name in the page control that holds `from`
// (nullptr when there is none).
QWidget* findEditorPage(QWidget* from, const QString& name);
// Selects that page; false when it is not found.
bool showEditorPage(QWidget* from, const QString& name);

} // namespace qr
