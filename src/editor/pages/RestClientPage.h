#pragma once
// The editor's "REST Client" page: the current panel's REST grids, their
// service (server, port, path and query templates, credentials, spacing)
// and their table (colours, fonts, size and place, shown or not, cells as
// variables). "Update Quantrove" stores the row shown and makes the grid's
// result table, grid and chart on the dashboard again at once; the grid
// polls from the next dashboard start.
#include "editor/EditorPage.h"
#include "editor/pages/RestGridRows.h"

#include <functional>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace qr {

class ColorField;
class FontChoice;

class RestClientPage : public EditorPage {
    Q_OBJECT
public:
    explicit RestClientPage(EditorContext& context, QWidget* parent = nullptr);

    void loadPage() override;
    // Left with values "Update Quantrove" has not stored: asks whether to
    // store them (Cancel keeps the page as typed); a new row nobody typed
    // into is dropped.
    void leavePage() override { leaveShownRow(); }

    void bsSkinButton14Click(); // "Create New REST Client"
    void bsSkinButton16Click(); // "Update Quantrove"
    void Label188Click();       // "Delete Grid"
    void CloneThisRest1Click(); // "Clone This Rest" of the grid list's context menu
    // "Edit Table Header && Chart": stores the page's fields into the row,
    // opens the grid's column and chart window modally and takes the grid
    // size it may have changed back into the page.
    void bsSkinButton15Click();
    // The operator chose row i of the list: the page shows it, once the row
    // shown is left (see leavePage; when it is not, the list goes back to it).
    // Only while the mouse is over the list (RestEditorTracking is 1).
    void TagGridAfterScroll(int i);
    // A double click on the query parameter: the parameter dialog; on
    // "Done" its text goes into the box and the row is applied.
    void eParamNameDblClick();
    // The layout drag picked the grid on the dashboard: the page shows it.
    void showGrid(int gridId);
    // The layout drag put the grid down: the page shows its place and size.
    void gridMoved(int gridId, int x, int y, int height, int width);

    // The parameter dialog (TForm26); tests answer it. True and the new
    // text on "Done".
    std::function<bool(QWidget*, QString&)> paramEditor;

    // The ID of the grid whose values the page shows (0: none, or a new
    // row not stored yet).
    int shownGridId() const { return m_shownId; }
    // "Create New REST Client" was chosen and the row is not stored yet: it
    // is stored by "Update Quantrove" once it has its name, never before.
    bool newRowPending() const { return m_creating; }

private:
    void showRow(const editor::RestGridEdit& r);
    void readControls(editor::RestGridEdit& r) const;
    // Shows r and remembers what the fields then hold, to tell what is typed.
    void showAndMark(const editor::RestGridEdit& r);
    bool shownRowChanged() const;
    void leaveShownRow();
    // The new row is dropped; the page shows the list's first row.
    void dropNewRow();
    // Stores the row shown; a new row is inserted once it has its name (a
    // nameless one is refused with a box). Returns the row's ID (0: none).
    int storeShownRow();
    void fillList(int selectId);
    int panelId();
    int tracking() const;
    void setTracking(int on);

    std::vector<editor::RestGridEdit> m_rows;
    int m_shownId = 0;
    bool m_creating = false;
    editor::RestGridEdit m_marked; // the fields as shown, before any typing

    QListWidget* m_list = nullptr;
    QLineEdit *m_name = nullptr, *m_server = nullptr, *m_port = nullptr, *m_api = nullptr, *m_user = nullptr,
              *m_password = nullptr, *m_prefix = nullptr;
    QPlainTextEdit* m_query = nullptr;
    QCheckBox *m_ssl = nullptr, *m_output = nullptr, *m_asVariables = nullptr;
    QSpinBox *m_interval = nullptr, *m_timeOut = nullptr, *m_fontSize = nullptr, *m_headerFontSize = nullptr,
             *m_height = nullptr, *m_width = nullptr, *m_left = nullptr, *m_top = nullptr;
    ColorField *m_headerColour = nullptr, *m_bodyColour = nullptr, *m_evenColour = nullptr, *m_fontColour = nullptr,
               *m_headerFontColour = nullptr;
    FontChoice* m_font = nullptr;
    int m_tracking = 0;            // RestEditorTracking without a dashboard (tests)
    QPushButton* m_update = nullptr;
};

} // namespace qr
