#pragma once
// What the editor's pages work on: the main window's run-time state, its
// dashboard host, the configuration database and the few shell operations a
// page may ask for. The shell fills one of these when the editor opens; a
// test fills its own over a fixture database and a headless host.
#include "common/RunState.h"
#include "dashboard/PanelHost.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>

class QWidget;

namespace qr {

class Dialogs;

struct EditorContext {
    RunState* state = nullptr;        // CurrentPanelID, LoadingEditor, SuppressEditorScroll, RuntimeHalted
    PanelHost* dashboard = nullptr;   // the main window's dashboard (its components and surface)
    QString connectionName;           // the configuration database ("Quantrove.mdb")
    QString companionConnectionName;  // the companion database ("TALVO.mdb"); may be empty
    QString programFolder;            // with trailing separator
    Dialogs* dialogs = nullptr;       // message and input boxes
    QWidget* window = nullptr;        // the main window: parent and anchor of modal windows

    // Shell operations a page may call; each may be empty in a test.
    std::function<void()> rebuildDashboard;       // frees the panel on screen and builds CurrentPanelID again
    std::function<void()> reloadPages;            // LoadEditorPages after a panel change
    std::function<void(int panelId, int width, int height, int left, int top)> previewPopUp; // modal preview of a pop-up panel
    std::function<QWidget*(QWidget* parent)> makeGlobalOptions; // the shell's option check boxes, credentials and "Save Configuration"

    QSqlDatabase database() const { return QSqlDatabase::database(connectionName, false); }
    QSqlDatabase companion() const { return QSqlDatabase::database(companionConnectionName, false); }
};

} // namespace qr
