#pragma once
// Whether an editor page is the one in front of its page control, and
// bringing it there. A page outside a page control (a test) counts as in
// front.
class QWidget;

namespace qr {

bool pageInFront(const QWidget* page);
// Once the page in front is left (see switchEditorPage); throws, and nothing
// changes, when it cannot be left.
void bringPageToFront(QWidget* page);

} // namespace qr
