#pragma once
// The editor's "Label" page: creates, restyles, links and deletes the
// current panel's text labels (TagLabel rows, widgets "ItemTagLabel" + ID).
// Most fields apply at once; a new label's widget appears in the page's
// preview panel "PanelLabel" until it is dragged onto the dashboard.
#include "editor/EditorPage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace qr {

class ColorField;
class FontChoice;
struct LabelRow;

class LabelPage : public EditorPage {
    Q_OBJECT
public:
    explicit LabelPage(EditorContext& context, QWidget* parent = nullptr);

    void loadPage() override;
    void showNewPanelDefaults() override;

    // "Create New Label": a new row "Untitled" for the current panel, with
    // no widget until its first apply.
    void Button4Click();
    // "Update Quantrove": writes the page into the current row and builds or
    // restyles its widget.
    void Button3Click();
    // A change of any field but the link: applies at once.
    void eCaptionLabelChange();
    // The focus left the link field: true when the link is accepted.
    bool eLinkVarExit();
    // "Delete Label".
    void LbDeleteClick();
    // The caption field got the focus: an empty page gets its first label.
    void eCaptionLabelEnter();
    // "Relayout Panel": stacks the ticked labels; the page shows its row's new place.
    void Label2Click();
    // "Clone this label" of the list's context menu.
    void Clonethislabel1Click();

    // A click on the list's column title: the list in TagName order.
    void bsSkinDBGrid1TitleClick();

    // Moves the page to the row with that ID (as a click in the list does).
    void selectRow(int id);
    int currentId() const { return m_currentId; }
    QWidget* previewPanel() const { return PanelLabel; }

private:
    struct Look;
    void TagLabelAfterScroll();
    bool showCurrentRow(); // fills the page from m_currentId's row; false when there is none
    void fillFrom(const LabelRow& row);
    void reopenList();
    int labelCount() const;
    void connectLiveFields();
    bool canApplyLive() const;

    QLineEdit* eCaptionLabel = nullptr;
    QComboBox* eFontName = nullptr;
    ColorField* eFontColor = nullptr;
    QSpinBox* eFontSize = nullptr;
    QCheckBox *eFontBold = nullptr, *eFontItalic = nullptr, *eFontUnderline = nullptr, *eFontStrikeOut = nullptr;
    ColorField* eBColor = nullptr;
    QCheckBox* eTransparent = nullptr;
    QComboBox* eAlignment = nullptr;
    QSpinBox* eTextLen = nullptr;
    QLineEdit* eLinkVar = nullptr;
    QSpinBox *lbHeight = nullptr, *lbWidth = nullptr, *ePosX = nullptr, *ePosY = nullptr;
    QPushButton *Button4 = nullptr, *Button3 = nullptr, *deleteLabel = nullptr, *Label2 = nullptr;
    QTableWidget* list = nullptr;
    QWidget* PanelLabel = nullptr;

    int m_currentId = 0;     // 0: before the first row
    FontChoice* m_font = nullptr; // eFontName with the row's font name, also one not installed
    QString m_order;         // the list's order field chosen by a title click (none: ID order)
};

} // namespace qr
