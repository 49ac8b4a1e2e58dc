#pragma once
// The editor's "Image" page: creates, moves, links and deletes the current
// panel's pictures (TagImages rows, widgets "Image" + ID). A new picture is
// made from a chosen file and first shows in the page's preview panel
// "PanelImage" until it is dragged onto the dashboard.
#include "editor/EditorPage.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QToolButton;

namespace qr {

struct PictureRow;

// The open dialog's filter of the picture file.
extern const char PictureFileFilter[];

class ImagePage : public EditorPage {
    Q_OBJECT
public:
    explicit ImagePage(EditorContext& context, QWidget* parent = nullptr);

    void loadPage() override;
    void showNewPanelDefaults() override;

    // "Create New Image": asks for a picture file; a new row and its widget
    // when the file exists, else the page shows the last picture again.
    void Button8Click();
    // "Update Quantrove": writes the page into the current row and loads its
    // picture into the widget.
    void Button9Click();
    // A click on "Show Image", "Transparent" or "Lock Image", or a new
    // position: applies at once.
    void eImgXChange();
    // The file field's open dialog.
    void eImgFileExecute();
    // The focus left the link field: true when the link is accepted.
    bool eLinkToExit();
    // "Delete Images".
    void Label15Click();
    // The name field got the focus: an empty page gets its first picture.
    void eImgNotesEnter();
    // "Reorder Images": exchanges pictures' stacking order; the page shows
    // its row's values as they are afterwards.
    void Label14Click();
    // "Clone this image" of the list's context menu.
    void Clonethisimage1Click();
    // "Edit Image File": the current row's stored picture in the desktop's picture program.
    void bsSkinButton11Click();

    // A click on the list's column title: the list in ImageNotes order.
    void bsSkinDBGrid2TitleClick();

    void selectRow(int id);
    int currentId() const { return m_currentId; }
    QWidget* previewPanel() const { return PanelImage; }

private:
    void TagImagesAfterScroll();
    bool showCurrentRow(); // fills the page from m_currentId's row; false when there is none
    void fillFrom(const PictureRow& row);
    void reopenList();
    bool canApplyLive() const;
    QString chooseFile();

    QLineEdit* eImgNotes = nullptr;
    QLineEdit* eImgFile = nullptr;
    QToolButton* eImgFileButton = nullptr;
    QLineEdit* eLinkTo = nullptr;
    QSpinBox *eImgX = nullptr, *eImgY = nullptr;
    QCheckBox *eTransparan = nullptr, *eVisible = nullptr, *eLock = nullptr;
    QPushButton *Button8 = nullptr, *Button9 = nullptr, *Label15 = nullptr, *Label14 = nullptr, *bsSkinButton11 = nullptr;
    QTableWidget* list = nullptr;
    QWidget* PanelImage = nullptr;

    int m_currentId = 0; // 0: before the first row
    QString m_order;     // the list's order field chosen by a title click (none: ID order)
    bool m_liveApply = false; // Button9Click runs for a live field change
};

} // namespace qr
