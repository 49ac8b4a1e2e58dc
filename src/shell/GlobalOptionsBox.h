#pragma once
// The global options on the editor's Panel page: the TagInit check boxes
// with "Save Configuration", and the editor-credential edits.
class QWidget;

namespace qr {

class MainWindow;

// A new box of the options, filled from the run-time copies; owned by parent.
QWidget* makeGlobalOptionsBox(MainWindow& window, QWidget* parent);

} // namespace qr
