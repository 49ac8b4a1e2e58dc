#pragma once
// The way into design mode: the editor login while the panels are locked,
// the ordered halt of the whole runtime, the inert placeholders of the live
// inputs, and the editor side panel on the left notebook's page "Editor".
#include "editor/EditorContext.h"
#include "shell/LoginDialog.h"

#include <QPointer>
#include <functional>
#include <optional>

namespace qr {

class EditorSidePanel;
class Shell;

// What the shell keeps of the editor: the context its pages work on and the
// side panel (made on the first entry).
struct EditorSide {
    ~EditorSide(); // the side panel goes first: its pages hold the context
    EditorContext context;
    QPointer<EditorSidePanel> Panel1;
    // TForm6; tests answer it themselves. None when cancelled.
    std::function<std::optional<LoginAnswer>()> askCredentials;
};

// File-log lines of the way into and out of the editor: whoever reads the
// log afterwards sees why the runtime paused and that it came back, and the
// companion server's planned stop and start in between read as planned.
inline const QString EditorEnteredLogLine = QStringLiteral("Editor opened: the runtime is halted");
inline const QString EditorLeftLogLine = QStringLiteral("Editor closed: Run Quantrove restarted the runtime");
// A restart that met an error or a configuration file held by another
// program: the line goes on with what came back, what did not and what waits.
inline const QString EditorLeftAfterFailureLogLine = QStringLiteral("Editor closed: Run Quantrove brought the runtime back in part");

// Plugs EditPanel into the shell's services and hangs the main window's
// context menu (PopupMenu2) on the window, its banner and its dashboard.
void wireEditor(Shell& shell);

// Opens the editor. On return either the editor is open or nothing has
// changed (login cancelled or refused).
void EditPanel(Shell& shell);
// "Edit Panel" of the context menu.
void HidePanelClick(Shell& shell);
// PopupMenu2Popup: whether the context menu may be shown now.
bool PopupMenu2Popup(Shell& shell);
// LoadEditorPages on the side panel (after each panel change too).
void LoadEditorPages(Shell& shell);
// While the editor is open, what was typed on its pages is stored (as "Run
// Quantrove" stores it); throws when a row cannot be stored, the editor
// staying on it. Nothing without an open editor.
void leaveEditorPages(Shell& shell);

} // namespace qr
