/*
 * Keeps the Image page's fields and list in step with one TagImages row, m_currentId, and with
 * that row's picture widget. A list or dashboard selection goes through selectRow,
 * TagImagesAfterScroll and showCurrentRow into fillFrom, under the shared RunState's LoadingEditor
 * so filling the fields writes nothing back. An operator's edit of a position or check box goes
 * through eImgXChange into Button9Click with m_liveApply set. Button9Click writes the row and the
 * widget named by names::image(ID), creating it in PanelImage when none exists. Creating, cloning
 * and deleting change the rows first, then refill the list and select a row.
 */
#include "editor/pages/ImagePage.h"

#include "common/FlagScope.h"
#include "dashboard/PicturePass.h"
#include "dashboard/RuntimeNames.h"
#include "dashboard/WidgetLook.h"
#include "editor/Transaction.h"
#include "editor/PanelCommands.h"
#include "editor/clone/CloneRows.h"
#include "editor/dialogs/ReorderImagesDialog.h"
#include "editor/layout/TitleOrder.h"
#include "editor/pages/EditorFields.h"
#include "editor/pages/LinkCheck.h"
#include "editor/pages/PageFront.h"
#include "editor/pages/PicturePaths.h"
#include "platform/Clock.h"
#include "platform/ComponentList.h"
#include "platform/ExceptionGuard.h"
#include "platform/FileLog.h"
#include "platform/SqlExec.h"
#include "widgets/Picture.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace qr {

// The formats the program can show; metafiles it cannot show are not offered.
const char PictureFileFilter[] =
    "All Image Files|*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.ico|PNG Image File|*.png|JPEG Image File|*.jpg;*.jpeg|"
    "Bitmaps|*.bmp|GIF Image File|*.gif|Icons|*.ico";

namespace {
// Handed to rowToUpdate as its message when there is no row to update.
const QString NoImageText = QStringLiteral("No Image File To Updated On Panel");
const QString DeleteImageText = QStringLiteral("Are You Sure To Delete This Images ?");
} // namespace

ImagePage::ImagePage(EditorContext& context, QWidget* parent) : EditorPage(context, parent)
{
    setObjectName(QStringLiteral("PageImage"));
    auto* layout = new QVBoxLayout(body());
    auto* form = new QFormLayout;
    layout->addLayout(form);

    eImgNotes = field<QLineEdit>(this, "eImgNotes");
    form->addRow(QStringLiteral("Images Name :"), eImgNotes);
    eImgFile = field<QLineEdit>(this, "eImgFile");
    eImgFileButton = field<QToolButton>(this, "eImgFileButton");
    eImgFileButton->setText(QStringLiteral("..."));
    form->addRow(QStringLiteral("Images File :"), pair(this, eImgFile, eImgFileButton));
    eLinkTo = field<QLineEdit>(this, "eLinkTo");
    form->addRow(QStringLiteral("Link to iOVariable :"), eLinkTo);
    eImgX = numberField(this, "eImgX", -32768, 32767);
    eImgY = numberField(this, "eImgY", -32768, 32767);
    form->addRow(QStringLiteral("Image Position :"), pair(this, eImgX, eImgY));
    eTransparan = checkField(this, "eTransparan", "Transparent");
    eVisible = checkField(this, "eVisible", "Show Image");
    eLock = checkField(this, "eLock", "Lock Image");
    for (QCheckBox* c : {eTransparan, eVisible, eLock}) form->addRow(c);

    Button8 = field<QPushButton>(this, "Button8");
    Button8->setText(QStringLiteral("Create New Image"));
    Button9 = field<QPushButton>(this, "Button9");
    Button9->setText(QStringLiteral("Update Quantrove"));
    Button9->setEnabled(false);
    Label15 = field<QPushButton>(this, "Label15");
    Label15->setText(QStringLiteral("Delete Images"));
    Label15->setFlat(true);
    bsSkinButton11 = field<QPushButton>(this, "bsSkinButton11");
    bsSkinButton11->setText(QStringLiteral("Edit Image File"));
    layout->addWidget(pair(this, Button8, Button9));
    layout->addWidget(bsSkinButton11);
    Label14 = field<QPushButton>(this, "Label14");
    Label14->setText(QStringLiteral("Reorder Images"));
    Label14->setFlat(true);
    layout->addWidget(pair(this, Label14, Label15));

    list = rowList(this, "ListImages", QStringLiteral("Image Order"));
    layout->addWidget(list);

    PanelImage = field<QWidget>(this, "PanelImage");
    PanelImage->setMinimumHeight(80);
    layout->addWidget(PanelImage);

    // Every button handler runs through guarded, as do the list, header and context-menu handlers
    // below.
    connect(Button8, &QPushButton::clicked, this, [this] { guarded([this] { Button8Click(); }); });
    connect(Button9, &QPushButton::clicked, this, [this] { guarded([this] { Button9Click(); }); });
    connect(bsSkinButton11, &QPushButton::clicked, this, [this] { guarded([this] { bsSkinButton11Click(); }); });
    connect(Label15, &QPushButton::clicked, this, [this] { guarded([this] { Label15Click(); }); });
    connect(Label14, &QPushButton::clicked, this, [this] { guarded([this] { Label14Click(); }); });
    connect(eImgFileButton, &QToolButton::clicked, this, [this] { guarded([this] { eImgFileExecute(); }); });
    // Row -1 comes when the list has no current row; the picture ID is read from column 0's
    // Qt::UserRole data, so the list's sort order does not matter.
    connect(list, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row < 0) return;
        if (QTableWidgetItem* it = list->item(row, 0)) guarded([&] { selectRow(it->data(Qt::UserRole).toInt()); });
    });
    connect(list->horizontalHeader(), &QHeaderView::sectionClicked, this, [this] { guarded([this] { bsSkinDBGrid2TitleClick(); }); });
    connect(list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu;
        QAction* clone = menu.addAction(QStringLiteral("Clone this image"));
        if (menu.exec(list->viewport()->mapToGlobal(at)) == clone) guarded([this] { Clonethisimage1Click(); });
    });
    onFocus(eImgNotes, true, [this] { eImgNotesEnter(); });
    onFocus(eLinkTo, false, [this] { eLinkToExit(); });
    // Check boxes report only clicks, but valueChanged also fires on setValue, so every code path
    // that sets positions must hold LoadingEditor to keep canApplyLive false and stop a
    // write-back.
    auto live = [this] { guarded([this] { eImgXChange(); }); };
    for (QCheckBox* c : {eVisible, eTransparan, eLock}) connect(c, &QCheckBox::clicked, this, live);
    for (QSpinBox* s : {eImgX, eImgY}) connect(s, &QSpinBox::valueChanged, this, live);
}

void ImagePage::loadPage()
{
    // The list is refilled first so selectListRow can find m_currentId among its rows.
    reopenList();
    // the page shows the first picture as its row loader would, also while
    // the editor fills its pages with the row loaders held still
    m_currentId = firstRowOnPanel(context(), "TagImages");
    paintAsCurrentPanel(context(), PanelImage);
    selectListRow(list, m_currentId);
    // The update button stays off when the panel has no picture or its row cannot be read.
    if (!m_currentId || !showCurrentRow()) Button9->setEnabled(false);
}

void ImagePage::showNewPanelDefaults()
{
    // Without this flag, the setValue calls below would reach eImgXChange and write the cleared
    // values into a row.
    const FlagScope loading(context().state->LoadingEditor, true);
    m_currentId = 0;
    eImgNotes->clear();
    eImgFile->clear();
    eVisible->setChecked(false);
    eLock->setChecked(false);
    eImgX->setValue(0);
    eImgY->setValue(0);
    Button9->setEnabled(false);
}

bool ImagePage::canApplyLive() const
{
    // context() is not const, hence the cast; live changes apply only while this page is in front,
    // no layout drag runs and no load is under way.
    auto& ctx = const_cast<ImagePage*>(this)->context();
    return pageInFront(this) && !(ctx.layoutDragging && ctx.layoutDragging()) && !ctx.state->LoadingEditor;
}

QString ImagePage::chooseFile()
{
    // The dialog starts in the program folder; a file inside it is kept
    // relative to it.
    const QString chosen = context().boxes().openFile(QStringLiteral("Open"), QLatin1String(PictureFileFilter), context().programFolder);
    // An empty result is taken by the callers as no file chosen.
    return chosen.trimmed();
}

void ImagePage::Button8Click()
{
    RunState& st = *context().state;
    // SuppressEditorScroll keeps TagImagesAfterScroll from refilling these fields while the new
    // row is being made; LoadingEditor keeps the setValue calls from applying live.
    const FlagScope suppress(st.SuppressEditorScroll, true);
    const FlagScope loading(st.LoadingEditor, true);
    eImgNotes->setText(QStringLiteral("Untitled"));
    eImgFile->clear();
    eImgX->setValue(8);
    eImgY->setValue(8);
    eLinkTo->clear();
    eVisible->setChecked(true);
    eLock->setChecked(false);

    const QSqlDatabase db = context().database();
    const QString chosen = chooseFile();
    // The field is set before the file is checked, so it shows the stored form of whatever was
    // chosen.
    eImgFile->setText(storedPicturePath(context().programFolder, chosen));
    if (chosen.isEmpty() || !QFileInfo(chosen).isFile()) {
        // No picture: the page shows the last one again.
        QSqlQuery q = execSql(db, QStringLiteral("SELECT ID FROM TagImages WHERE PanelID = ? ORDER BY ID DESC LIMIT 1"),
                              {st.CurrentPanelID});
        if (q.next()) {
            m_currentId = q.value(0).toInt();
            selectListRow(list, m_currentId);
            if (const auto row = readPictureRow(db, m_currentId)) fillFrom(*row);
            Button9->setEnabled(true);
        }
        return;
    }
    // TagName first gets a unique placeholder from the monotonic clock, then its real name once
    // the ID is known; for lastInsertId 42 it becomes names::image(42). Height and Width stay 0
    // until Button9Click measures the file.
    const int id = inTransaction(db, [&] {
        QSqlQuery insert = execSql(
            db,
            QStringLiteral("INSERT INTO TagImages (TagName, PanelID, ImageNotes, ImageLocation, PosX, PosY, Visible, Transparent, "
                           "LockImages, Notes, Height, Width, IDPanel, PanelHeight, PanelWidth, PanelLeft, PanelTop) "
                           "VALUES (?, ?, 'Untitled', '', 8, 8, ?, ?, ?, '', 0, 0, 0, 0, 0, 0, 0)"),
            {QString::number(Clock::instance().monotonicMs()), st.CurrentPanelID, int(eVisible->isChecked()),
             int(eTransparan->isChecked()), int(eLock->isChecked())});
        const int newId = insert.lastInsertId().toInt();
        execSql(db, QStringLiteral("UPDATE TagImages SET TagName = ?, ImageLocation = ? WHERE ID = ?"),
                {names::image(newId), eImgFile->text(), newId});
        return newId;
    });
    m_currentId = id;
    // The new row must be in the list before Button9Click, which builds its widget (none exists
    // yet, so in PanelImage at 8,8) and stores its size. m_liveApply is false here, so the file is
    // read.
    reopenList();
    Button9Click();
    Button9->setEnabled(true);
    eImgNotes->setFocus();
}

void ImagePage::Button9Click()
{
    // Stops when rowToUpdate refuses m_currentId; it is handed selectRow, the message and loadPage
    // to act with.
    if (!rowToUpdate(context(), "TagImages", m_currentId, [this](int id) { selectRow(id); }, NoImageText, [this] { loadPage(); }))
        return;
    RunState& st = *context().state;
    const QSqlDatabase db = context().database();

    // The lock state is not part of this row value; it is written from eLock directly in the
    // UPDATE below.
    PictureRow row;
    row.ID = m_currentId;
    row.ImageNotes = eImgNotes->text();
    row.ImageLocation = eImgFile->text();
    row.Notes = eLinkTo->text();
    row.PosX = eImgX->value();
    row.PosY = eImgY->value();
    row.Transparent = eTransparan->isChecked();
    row.Visible = eVisible->isChecked();
    const QString name = names::image(row.ID);
    const QString path = picturePath(context().programFolder, row.ImageLocation);

    QSize size;
    bool loaded = false;
    bool told = false; // this file's failure was told when it was first loaded
    PanelHost* host = context().dashboard;
    if (host && host->components) {
        // The widget of that name: a picture is reloaded where it is; a
        // widget of another class gives way to a picture in its place; none
        // yet means a new picture in the preview panel.
        ComponentList& components = *host->components;
        QObject* existing = components.find(name);
        auto* picture = qobject_cast<Picture*>(existing);
        // A widget of another class under this name is replaced: the new picture takes its parent
        // and position, otherwise PanelImage at 8,8.
        if (!picture) {
            QWidget* parent = PanelImage;
            QPoint at(8, 8);
            if (auto* other = qobject_cast<QWidget*>(existing)) {
                parent = other->parentWidget();
                at = other->pos();
            }
            // Loops until freeByName finds nothing, so every component carrying the name is freed,
            // not just the first.
            while (components.freeByName(name)) {
            }
            picture = new Picture(parent);
            components.add(picture, name, row.ID);
            picture->move(at);
        }
        ComponentList::setTag(picture, row.ID);
        // A live change (a place or a style) keeps the picture it shows: the
        // file is read (and a missing one told) only when its name changed;
        // "Update Quantrove" always reads it again.
        const char* shownFile = "shownFile";
        // Example: nudging X from 10 to 11 with a missing file keeps loaded false but sets told,
        // so no warning box comes up on every step.
        if (m_liveApply && picture->property(shownFile).toString() == path) {
            loaded = !picture->picture().isNull();
            told = true;
        } else {
            loaded = picture->load(path);
            picture->setProperty(shownFile, path);
        }
        size = picture->picture().size();
        stylePicture(*host, picture, row);
        // On the dashboard surface, position and visibility follow the row; in the preview panel
        // the picture is always shown and raised, whatever Visible says.
        if (picture->parentWidget() == host->surface) {
            picture->move(row.PosX, row.PosY);
            picture->setVisible(row.Visible);
        } else {
            picture->show();
            picture->raise();
        }
        picture->update();
    } else {
        // With no dashboard, the reader only probes the file for its size and whether it can be
        // decoded.
        QImageReader reader(path);
        size = reader.size();
        loaded = reader.canRead();
    }
    if (!loaded) {
        // The row keeps its file name so the file can be put back; the
        // widget stays, empty, where it was.
        if (!told) {
            FileLog::write(QStringLiteral("Picture %1: file \"%2\" cannot be loaded").arg(row.ID).arg(FileLog::name(path)));
            context().boxes().message(BoxKind::Warning, QStringLiteral("Image File Cannot Be Loaded : ") + row.ImageLocation);
        }
        // A failed load stores Height and Width as 0; qMax also turns an invalid size's -1 into 0.
        size = QSize(0, 0);
    }

    execSql(db,
            QStringLiteral("UPDATE TagImages SET TagName = ?, ImageNotes = ?, ImageLocation = ?, Notes = ?, PosX = ?, PosY = ?, "
                           "Transparent = ?, Visible = ?, LockImages = ?, Height = ?, Width = ? WHERE ID = ?"),
            {name, row.ImageNotes, row.ImageLocation, row.Notes, row.PosX, row.PosY, int(row.Transparent), int(row.Visible),
             int(eLock->isChecked()), qMax(0, size.height()), qMax(0, size.width()), row.ID});
    updateListText(list, row.ID, row.ImageNotes);
    // Cleared at the end of every update that gets this far, so selections after a create refill
    // the page again.
    st.SuppressEditorScroll = false;
}

void ImagePage::eImgXChange()
{
    if (!canApplyLive()) return;
    m_liveApply = true;
    // The destructor clears m_liveApply on every way out of Button9Click, an exception included,
    // so a later "Update Quantrove" reads the file again.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_liveApply};
    Button9Click();
}

void ImagePage::eImgFileExecute()
{
    const QString chosen = chooseFile();
    // A cancelled dialog leaves the field as it was.
    if (!chosen.isEmpty()) eImgFile->setText(storedPicturePath(context().programFolder, chosen));
}

bool ImagePage::eLinkToExit()
{
    const QString error = linkCheckError(context().database(), eLinkTo->text(), LinkOwner::Picture);
    // An empty error means the link is accepted; otherwise the focus goes back so the operator
    // corrects the link before moving on.
    if (error.isEmpty()) return true;
    context().boxes().message(BoxKind::Error, error);
    eLinkTo->setFocus();
    return false;
}

void ImagePage::Label15Click()
{
    // With no current row there is nothing to delete and no question is asked.
    if (m_currentId == 0) return;
    if (context().boxes().ask(DeleteImageText) != Answer::Ok) return;
    const QSqlDatabase db = context().database();
    const int id = m_currentId;
    inTransaction(db, [&] {
        execSql(db, QStringLiteral("DELETE FROM TagImages WHERE ID = ?"), {id});
        return 0;
    });
    if (PanelHost* host = context().dashboard; host && host->components) {
        // The widget's picture is cleared before every component of that name is freed.
        if (auto* picture = host->components->findAs<Picture>(names::image(id))) picture->clear();
        while (host->components->freeByName(names::image(id))) {
        }
    }
    m_currentId = 0;
    reopenList();
    // Picks the nearest higher ID, else the nearest lower: with IDs 3, 5 and 9, deleting 5 selects
    // 9; deleting 9 selects 5.
    QSqlQuery q = execSql(db,
                          QStringLiteral("SELECT ID FROM TagImages WHERE PanelID = ? ORDER BY ID > ? DESC, "
                                         "CASE WHEN ID > ? THEN ID ELSE -ID END LIMIT 1"),
                          {context().state->CurrentPanelID, id, id});
    if (q.next()) selectRow(q.value(0).toInt());
    else Button9->setEnabled(false);
}

void ImagePage::eImgNotesEnter()
{
    // loadPage picks the panel's first picture; a new one is created only if the panel still has
    // none.
    if (m_currentId == 0) loadPage();
    if (m_currentId == 0) Button8Click();
}

void ImagePage::Clonethisimage1Click()
{
    if (m_currentId == 0) loadPage();
    if (m_currentId == 0) return;
    const int copy = clone::copyRow(context().database(), clone::RowKind::Picture, m_currentId, context().state->CurrentPanelID);
    // A copy ID of 0 means nothing was copied; otherwise Button9Click gives the copy its own
    // widget.
    if (copy == 0) return;
    reopenList();
    selectRow(copy);
    Button9Click();
}

void ImagePage::Label14Click()
{
    reorderImages(context());
    reopenList();
    // selectRow refills the fields so they show the row's values after the reorder.
    if (m_currentId) selectRow(m_currentId);
}

void ImagePage::selectRow(int id)
{
    // the page follows the row it shows (a picture clicked on the dashboard):
    // the page in front is left first, and staying there changes nothing here
    if (!context().state->SuppressEditorScroll && readPictureRow(context().database(), id)) bringPageToFront(this);
    m_currentId = id;
    selectListRow(list, id);
    TagImagesAfterScroll();
}

void ImagePage::TagImagesAfterScroll()
{
    // Does nothing while Button8Click holds SuppressEditorScroll, so the fields it set are not
    // overwritten.
    if (context().state->SuppressEditorScroll) return;
    if (!readPictureRow(context().database(), m_currentId)) return;
    showCurrentRow();
}

bool ImagePage::showCurrentRow()
{
    const std::optional<PictureRow> row = readPictureRow(context().database(), m_currentId);
    if (!row) return false;
    // Held while filling so the spin boxes' valueChanged does not write back into the row.
    const FlagScope loading(context().state->LoadingEditor, true);
    fillFrom(*row);
    Button9->setEnabled(true);
    return true;
}

void ImagePage::fillFrom(const PictureRow& row)
{
    eImgNotes->setText(row.ImageNotes);
    eImgFile->setText(row.ImageLocation);
    eLinkTo->setText(row.Notes);
    eImgX->setValue(row.PosX);
    eImgY->setValue(row.PosY);
    eVisible->setChecked(row.Visible);
    eTransparan->setChecked(row.Transparent);
    QSqlQuery q = execSql(context().database(), QStringLiteral("SELECT LockImages FROM TagImages WHERE ID = ?"), {row.ID});
    // A row that is not found leaves the lock unchecked.
    eLock->setChecked(q.next() && q.value(0).toInt() != 0);
}

void ImagePage::reopenList()
{
    // ListImages: the panel's pictures in ID order, or as a title click ordered them.
    const QSqlDatabase db = context().database();
    QSqlQuery q = execSql(db,
                          QStringLiteral("SELECT PanelID,ID, ImageNotes, Visible, PosX, PosY,Height,Width\nFROM TagImages\n"
                                         "WHERE PanelID = :PanelID\n")
                              + gridOrderBy(m_order),
                          {context().state->CurrentPanelID});
    // The list takes each row's ID from result column 1 and its text from ImageNotes, column 2.
    fillList(list, q, 1, 2);
    // The refill loses the current row, so it is selected again.
    selectListRow(list, m_currentId);
}

void ImagePage::bsSkinDBGrid2TitleClick()
{
    // When the title click gives no order, the previous order is kept.
    m_order = titleClickOrder(context().database(), RowGrid::Pictures).value_or(m_order);
    reopenList();
}

void ImagePage::bsSkinButton11Click()
{
    // With no current row, or one that cannot be read, editImageFile gets an empty path.
    const std::optional<PictureRow> row = m_currentId ? readPictureRow(context().database(), m_currentId) : std::nullopt;
    editImageFile(context(), row ? row->ImageLocation : QString());
}

} // namespace qr
