#pragma once
// The shell options of TagInit as the main window shows them, and the
// settings page's "Save Configuration" and editor-credential edits.
#include <QString>

namespace qr {

class MainWindow;

void applyShellOptions(MainWindow& window);
// The bottom bar alone: "Open Menu" and the bottom panel with the menu,
// else "About TALVO" and the panel hidden when so asked.
void applyBottomBar(MainWindow& window);
void setUpNewsTicker(MainWindow& window);

// "Save Configuration": only while the TagInit row is being edited. Writes the
// edited options, takes the run-time copies again and shows
// "New Configuration Has Been Set..". Returns false when nothing was edited.
struct TagInitFlags;
bool saveConfiguration(MainWindow& window, const TagInitFlags* edited);

// Exit of the credential edits: stores what changed. The password is kept
// only as a salted hash.
void storeEditorCredentials(MainWindow& window, const QString& userName, const QString& password);

} // namespace qr
