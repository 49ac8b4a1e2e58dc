#pragma once
// What the editor's pages work on: the main window's run-time state, its
// dashboard host, the configuration database and the few shell operations a
// page may ask for. The shell fills one of these when the editor opens; a
// test fills its own over a fixture database and a headless host.
#include "common/RunState.h"
#include "dashboard/PanelHost.h"

#include <QRect>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>

class QAbstractItemModel;
class QWidget;

namespace qr {

class Dialogs;
struct VariableDialogServices; // editor/variables/VariableDialogServices.h
class SirenPort;

struct EditorContext {
    RunState* state = nullptr;        // CurrentPanelID, LoadingEditor, SuppressEditorScroll, RuntimeHalted
    PanelHost* dashboard = nullptr;   // the main window's dashboard (its components and surface)
    QString connectionName;           // the configuration database ("Quantrove.mdb")
    QString companionConnectionName;  // the companion database ("TALVO.mdb"); may be empty
    QString programFolder;            // with trailing separator
    Dialogs* dialogs = nullptr;       // message and input boxes
    QWidget* window = nullptr;        // the main window: parent and anchor of modal windows
    std::shared_ptr<VariableDialogServices> variables; // the variable picker and editor (shell: makeVariableDialogServices)

    // Shell operations a page may call; each may be empty in a test.
    std::function<void()> rebuildDashboard;       // frees the panel on screen and builds CurrentPanelID again
    std::function<void()> reloadPages;            // LoadEditorPages after a panel change
    std::function<void(int panelId, int width, int height, int left, int top)> previewPopUp; // modal preview of a pop-up panel
    // The variable picker TForm2, shown modally: variableId comes in as the
    // variable to show first (0: the first one) and goes out as the chosen
    // one (0: there is none). Returns 1 "Select", 2 "Cancel" or 6 "Create
    // New iOVariable".
    std::function<int(int& variableId)> pickVariable;
    // The variable list window TForm21, shown modally on a variable (0: the
    // first one), in create mode when create is set.
    std::function<void(int variableId, bool create)> editVariable;
    std::function<bool()> layoutDragging;         // CurrentDrag is not none: a layout drag is in progress
    // Set by the pop-up page while its preview is open: the preview window
    // reports its screen rectangle here when the operator closes it.
    std::function<void(const QRect& screenRect)> previewClosed;
    std::function<void(qint64 colour)> backgroundPicked;  // the Panel page's colour picker shows a colour
    std::function<QWidget*(QWidget* parent)> makeGlobalOptions; // the shell's option check boxes, credentials and "Save Configuration"
    SirenPort* siren = nullptr;                   // the siren on the main window's ComPort (the siren page's test)
    QAbstractItemModel* brokerClients = nullptr;  // the built-in broker's connections (ClientList on the broker page)

    QSqlDatabase database() const { return QSqlDatabase::database(connectionName, false); }
    QSqlDatabase companion() const { return QSqlDatabase::database(companionConnectionName, false); }
    // The boxes to show: the context's own (a test's scripted answerer) or
    // the program's.
    Dialogs& boxes() const;
    // The panel being edited (0 where there is no state).
    int currentPanel() const { return state ? state->CurrentPanelID : 0; }
    // The editor's two flags for a FlagScope; null where there is no state.
    bool* loadingFlag() const { return state ? &state->LoadingEditor : nullptr; }
    bool* suppressScrollFlag() const { return state ? &state->SuppressEditorScroll : nullptr; }
};

} // namespace qr
