#pragma once
// The panel lifecycle of the editor: the menu buttons kept in step with
// TagPanel, a new panel, the apply of a panel's settings with the landing
// fix-up, the switch of the edited panel and the delete with all the rows
// that hang on the panel. All work on the current panel (CurrentPanelID).
#include "editor/EditorContext.h"

#include <QString>
#include <optional>

namespace qr {

// AssignMenuButtons: the landing panel on Menu1, the other ordinary panels
// on Menu2..Menu9 in PanelID order, sub-panels without a button, and
// "View Log" where the first free button would be. Buttons beyond the last
// one assigned are left as they are.
void AssignMenuButtons(EditorContext& context);

// Appends a panel of that name (taken as typed), makes it the edited panel
// and gives it the next free menu button. Returns its PanelID.
int createPanel(EditorContext& context, const QString& name);

// What the Panel page posts with "Update Quantrove".
struct PanelEdits {
    QString PanelName, MenuLine1, MenuLine2, URL;
    bool LandingPanel = false;
    bool WebPanel = false;
    qint64 BackgroundColor = 13421772;
};
// Button5Click: posts the edits into the current panel's row, moves the
// landing flag so that at most one panel has it, and updates the buttons.
void applyPanel(EditorContext& context, const PanelEdits& edits);

// ShowPanelInEditor: the editor edits another panel. A panel that does not
// exist changes nothing; false then.
bool ShowPanelInEditor(EditorContext& context, int panelId);

// SpeedButton1Click after the confirmation: removes the current panel with
// its events (conditions and actions), grids (columns), items, labels,
// pictures and pop-up rows in one transaction, puts the default panel in an
// empty table, and edits the first panel. False when the panel was not found
// (the rest still runs).
bool deletePanel(EditorContext& context);

// bsSkinDBEdit4Exit: the error text for a sub-panel's parent name, if any.
std::optional<QString> parentNameError(EditorContext& context, const QString& url);

// The panel rows as the Panel List shows them (ViewPanel), and a panel's row.
struct PanelListRow {
    int PanelID = 0;
    QString PanelName;
};
std::vector<PanelListRow> panelList(EditorContext& context);
std::optional<PanelEdits> panelRow(EditorContext& context, int panelId);

} // namespace qr

namespace qr {

// bsSkinButton12Click ("Edit Popup Panel" of the Pop-up page): the editor
// switches to the pop-up row's panel when it exists and is not the edited
// one. True when it switched.
bool editPopUpPanel(EditorContext& context, int idPanel);

// bsSkinButton11Click ("Edit Image File" of the Image page): the picture
// file opens in the desktop's picture program when it exists, else the
// information box "File Images Not Found..!".
void editImageFile(EditorContext& context, const QString& imageLocation);

} // namespace qr
