#pragma once
// Spin boxes, combo boxes and sliders inside a window of the editor take the
// mouse wheel only while they have the focus: otherwise the wheel goes on to
// what holds them, so a page scrolled over its fields scrolls and no value
// changes unseen. A click or Tab still gives them the focus (the wheel alone
// no longer does), and a focused field turns with the wheel as before.
class QWidget;

namespace qr {

// For every such field inside `root`, also those made later and those in
// windows whose owner lies inside it.
void wheelOnlyWithFocus(QWidget* root);

} // namespace qr
