#pragma once
// The editor's "Pop-up" page: the current panel's pop-up windows, each with
// the panel it shows, its size and place, and the label, item or picture
// whose click opens it. A pop-up row is stored (with the copy in its widget
// row) by "Update Quantrove" or by going to another row; "Show Pop-up
// Window" previews it modally at its place, and closing the preview stores
// the place it was left at.
#include "editor/EditorPage.h"
#include "editor/pages/PopUpRows.h"

#include <vector>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace qr {

class PopUpPage : public EditorPage {
    Q_OBJECT
public:
    explicit PopUpPage(EditorContext& context, QWidget* parent = nullptr);

    void loadPage() override;
    void closePage() override;
    void leavePage() override { leaveRow(); }

    // The page's commands (the buttons, the delete text, the preview picture,
    // leaving "Show Pop-up By").
    void bsSkinButton9Click();  // "Create New Window Pop-up"
    void bsSkinButton10Click(); // "Update Quantrove"
    void Label151Click();       // "Delete Pop-up"
    void PopUpImageClick();     // "Show Pop-up Window"
    void bsSkinButton12Click(); // "Edit Popup Panel": the editor switches to the pop-up's panel
    void bsSkinDBComboBox6Exit(); // "Show Pop-up By" left: the "Object Name" choices follow the kind

    // The row shown (its fields as edited), and whether it has unsaved edits.
    const editor::PopUpRow* currentRow() const;
    bool modified() const { return m_modified; }
    // Shows row i of the list, storing the row shown before when it was
    // edited; a new row that was not is dropped.
    void selectRow(int i);

private:
    void showRow();
    void fillPanelChoices();
    void fillObjectChoices();
    void readFields();
    void edited();
    bool post(); // false when there was nothing to store or storing failed
    void leaveRow(); // the row shown is left: stored when edited, dropped when new and not
    int panelId();

    std::vector<editor::PopUpRow> m_rows;
    int m_current = -1;
    bool m_modified = false;
    bool m_filling = false;

    QListWidget* m_list = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_panel = nullptr;
    QSpinBox* m_height = nullptr;
    QSpinBox* m_width = nullptr;
    QSpinBox* m_left = nullptr;
    QSpinBox* m_top = nullptr;
    QComboBox* m_kind = nullptr;
    QComboBox* m_object = nullptr;
    QPushButton* m_update = nullptr;
};

} // namespace qr
