#pragma once
// The outbox dispatcher on the main window's TimeEmail timer.
namespace qr {
class Shell;
class MainWindow;
void wireOutbox(Shell& shell);
// The outbox's end at the quit, while the file log still takes its line.
void endOutbox(MainWindow& main);
} // namespace qr
