/*
 * Edits the TagLabel rows of the current panel: a form of caption, font, colour, alignment, size,
 * position and link fields, a list of the panel's labels and a preview panel. Picking a list row
 * runs selectRow, which may bring the page to the front, marks the row and fills the fields
 * through showCurrentRow and fillFrom. Every field edit goes to eCaptionLabelChange, which posts
 * the row through Button3Click when canApplyLive allows. Button3Click writes the row and restyles
 * or creates the dashboard widget named by names::itemLabel. Fills made by code hold LoadingEditor
 * true through a FlagScope, so the fields they change post nothing.
 */
#include "editor/pages/LabelPage.h"

#include "common/FlagScope.h"
#include "dashboard/LabelPass.h"
#include "dashboard/RuntimeNames.h"
#include "dashboard/WidgetLook.h"
#include "editor/Transaction.h"
#include "editor/clone/CloneRows.h"
#include "editor/dialogs/RelayoutDialog.h"
#include "editor/layout/TitleOrder.h"
#include "widgets/ColorField.h"
#include "editor/pages/EditorFields.h"
#include "editor/pages/FontChoice.h"
#include "editor/pages/LinkCheck.h"
#include "editor/pages/PageFront.h"
#include "platform/Clock.h"
#include "platform/ComponentList.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionGuard.h"
#include "platform/SqlExec.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qr {

namespace {
// The message for rowToUpdate when there is no row, the delete question, and the font given to a
// new panel's fields and to a panel's first labels.
const QString NoLabelText = QStringLiteral("No Text Label To Updated On Panel");
const QString DeleteLabelText = QStringLiteral("Are You Sure To Delete This Label Caption ?");
const QString DefaultFont = QStringLiteral("Bahnschrift SemiBold");
} // namespace

// Builds the form from top to bottom and then wires it up; the buttons, the list and its menu run
// their handlers inside guarded.
LabelPage::LabelPage(EditorContext& context, QWidget* parent) : EditorPage(context, parent)
{
    setObjectName(QStringLiteral("PageLabel"));
    auto* layout = new QVBoxLayout(body());
    auto* form = new QFormLayout;
    layout->addLayout(form);

    eCaptionLabel = field<QLineEdit>(this, "eCaptionLabel");
    form->addRow(QStringLiteral("Label Caption :"), eCaptionLabel);
    // FontChoice owns the font list and its note; eFontName is its list, kept so connectLiveFields
    // can watch it.
    m_font = new FontChoice(this, "eFontName", "eFontNote");
    eFontName = m_font->list();
    m_font->addTo(form, QStringLiteral("Font :"));
    eFontColor = field<ColorField>(this, "eFontColor");
    form->addRow(QStringLiteral("Font Color :"), eFontColor);
    eFontSize = numberField(this, "eFontSize", 0, 999);
    form->addRow(QStringLiteral("Font Size :"), eFontSize);
    eFontBold = checkField(this, "eFontBold", "Bold");
    eFontItalic = checkField(this, "eFontItalic", "Italic");
    eFontUnderline = checkField(this, "eFontUnderline", "Underline");
    eFontStrikeOut = checkField(this, "eFontStrikeOut", "StrikeOut");
    for (QCheckBox* c : {eFontBold, eFontItalic, eFontUnderline, eFontStrikeOut}) form->addRow(c);
    eBColor = field<ColorField>(this, "eBColor");
    form->addRow(QStringLiteral("Background Color :"), eBColor);
    eTransparent = checkField(this, "eTransparent", "Transparent Text");
    form->addRow(eTransparent);
    eAlignment = field<QComboBox>(this, "eAlignment");
    eAlignment->addItems({QStringLiteral("Left Justify"), QStringLiteral("Center"), QStringLiteral("Right Justify")});
    form->addRow(QStringLiteral("Text-Alignment :"), eAlignment);
    eTextLen = numberField(this, "eTextLen", 0, 32767);
    form->addRow(QStringLiteral("Text Length :"), eTextLen);
    form->addRow(new QLabel(QStringLiteral("Set 0 To Auto Size"), this));
    eLinkVar = field<QLineEdit>(this, "eLinkVar");
    form->addRow(QStringLiteral("Link to iOVariable :"), eLinkVar);
    lbHeight = numberField(this, "lbHeight", 0, 32767);
    lbWidth = numberField(this, "lbWidth", 0, 32767);
    form->addRow(QStringLiteral("Label Format :"), pair(this, lbHeight, lbWidth));
    ePosX = numberField(this, "ePosX", -32768, 32767);
    ePosY = numberField(this, "ePosY", -32768, 32767);
    form->addRow(QStringLiteral("Text Label Position :"), pair(this, ePosX, ePosY));

    Button4 = field<QPushButton>(this, "Button4");
    Button4->setText(QStringLiteral("Create New Label"));
    Button3 = field<QPushButton>(this, "Button3");
    Button3->setText(QStringLiteral("Update Quantrove"));
    // Stays disabled until a row is shown or created, so there is no update without a current row.
    Button3->setEnabled(false);
    deleteLabel = field<QPushButton>(this, "LbDelete");
    deleteLabel->setText(QStringLiteral("Delete Label"));
    deleteLabel->setFlat(true);
    layout->addWidget(pair(this, Button4, Button3));
    Label2 = field<QPushButton>(this, "Label2");
    Label2->setText(QStringLiteral("Relayout Panel"));
    Label2->setFlat(true);
    layout->addWidget(pair(this, Label2, deleteLabel));

    list = rowList(this, "ListTag", QStringLiteral("Label Caption"));
    layout->addWidget(list);

    PanelLabel = field<QWidget>(this, "PanelLabel");
    PanelLabel->setMinimumHeight(80);
    layout->addWidget(PanelLabel);

    connect(Button4, &QPushButton::clicked, this, [this] { guarded([this] { Button4Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { guarded([this] { Button3Click(); }); });
    connect(deleteLabel, &QPushButton::clicked, this, [this] { guarded([this] { LbDeleteClick(); }); });
    connect(Label2, &QPushButton::clicked, this, [this] { guarded([this] { Label2Click(); }); });
    // A row below 0 comes when the list is cleared and is ignored; otherwise the label's ID is
    // read from column 0's UserRole data.
    connect(list, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row < 0) return;
        if (QTableWidgetItem* it = list->item(row, 0)) guarded([&] { selectRow(it->data(Qt::UserRole).toInt()); });
    });
    // The menu's only action is clone; a menu closed without a choice does nothing.
    connect(list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu;
        QAction* clone = menu.addAction(QStringLiteral("Clone this label"));
        if (menu.exec(list->viewport()->mapToGlobal(at)) == clone) guarded([this] { Clonethislabel1Click(); });
    });
    connect(list->horizontalHeader(), &QHeaderView::sectionClicked, this, [this] { guarded([this] { bsSkinDBGrid1TitleClick(); }); });
    // Entering the caption with no current row loads or creates one (eCaptionLabelEnter); leaving
    // the link field checks the link.
    onFocus(eCaptionLabel, true, [this] { eCaptionLabelEnter(); });
    onFocus(eLinkVar, false, [this] { eLinkVarExit(); });
    connectLiveFields();
}

void LabelPage::connectLiveFields()
{
    // Check boxes use clicked, which setChecked does not emit, so only user clicks reach this
    // handler. Spin boxes, combos and colour fields also emit on changes made by code, so fills
    // raise LoadingEditor to stop a post.
    auto live = [this] { guarded([this] { eCaptionLabelChange(); }); };
    connect(eCaptionLabel, &QLineEdit::textChanged, this, live);
    connect(eFontName, &QComboBox::currentTextChanged, this, live);
    connect(eAlignment, &QComboBox::currentTextChanged, this, live);
    for (ColorField* c : {eFontColor, eBColor}) connect(c, &ColorField::changed, this, live);
    for (QSpinBox* s : {eFontSize, eTextLen, lbHeight, lbWidth, ePosX, ePosY}) connect(s, &QSpinBox::valueChanged, this, live);
    for (QCheckBox* c : {eFontBold, eFontItalic, eFontUnderline, eFontStrikeOut, eTransparent})
        connect(c, &QCheckBox::clicked, this, live);
}

void LabelPage::loadPage()
{
    // The list is reopened before m_currentId is set, so it first selects the old ID;
    // selectListRow below moves it to the first label.
    reopenList();
    // the page shows the first label as its row loader would, also while
    // the editor fills its pages with the row loaders held still
    m_currentId = firstRowOnPanel(context(), "TagLabel");
    paintAsCurrentPanel(context(), PanelLabel);
    selectListRow(list, m_currentId);
    // With no label on the panel, showCurrentRow is skipped. A row that cannot be read also leaves
    // the update button disabled.
    if (!m_currentId || !showCurrentRow()) Button3->setEnabled(false);
}

void LabelPage::showNewPanelDefaults()
{
    // Resets the fields only, with no database write. Background, text length, height and width
    // keep their values.
    const FlagScope loading(context().state->LoadingEditor, true);
    m_currentId = 0;
    eCaptionLabel->clear();
    m_font->show(DefaultFont);
    eFontColor->setValue(0);
    eFontSize->setValue(8);
    for (QCheckBox* c : {eFontBold, eFontItalic, eFontUnderline, eFontStrikeOut}) c->setChecked(false);
    ePosX->setValue(0);
    ePosY->setValue(0);
    eTransparent->setChecked(true);
    eAlignment->setCurrentText(QStringLiteral("Left Justify"));
    eLinkVar->clear();
    Button3->setEnabled(false);
}

// Live posts need the page in front, no layout drag in progress (the drag callback may be empty)
// and no fill by code under way; a null state counts as not loading.
bool LabelPage::canApplyLive() const
{
    const RunState* st = const_cast<LabelPage*>(this)->context().state;
    const auto& dragging = const_cast<LabelPage*>(this)->context().layoutDragging;
    return pageInFront(this) && !(dragging && dragging()) && !(st && st->LoadingEditor);
}

int LabelPage::labelCount() const
{
    auto& ctx = const_cast<LabelPage*>(this)->context();
    QSqlQuery q = execSql(ctx.database(), QStringLiteral("SELECT COUNT(*) FROM TagLabel WHERE PanelID = ?"),
                          {ctx.state->CurrentPanelID});
    return q.next() ? q.value(0).toInt() : 0;
}

// The fields are set under LoadingEditor so these changes do not post into the row that was
// current before.
void LabelPage::Button4Click()
{
    RunState& st = *context().state;
    const FlagScope loading(st.LoadingEditor, true);
    const QSqlDatabase db = context().database();
    eCaptionLabel->setText(QStringLiteral("Untitled"));
    // Counts 0 and 1 get the plain look on the panel's background. From the third label on, the
    // font and colour fields keep the previous label's values, so a new label copies the look last
    // shown.
    if (labelCount() < 2) {
        // The first labels of a panel: a plain look on the panel's colour.
        QSqlQuery q = execSql(db, QStringLiteral("SELECT BackgroundColor FROM TagPanel WHERE PanelID = ?"), {st.CurrentPanelID});
        // With no TagPanel row the background is 0.
        const qint64 background = q.next() ? q.value(0).toLongLong() : 0;
        m_font->show(DefaultFont);
        eFontColor->setValue(0);
        eFontSize->setValue(8);
        for (QCheckBox* c : {eFontBold, eFontItalic, eFontUnderline, eFontStrikeOut}) c->setChecked(false);
        eBColor->setValue(background);
        eTransparent->setChecked(true);
        eAlignment->setCurrentText(QStringLiteral("Left Justify"));
    }
    eLinkVar->clear();
    for (QSpinBox* s : {eTextLen, lbHeight, lbWidth, ePosX, ePosY}) s->setValue(0);

    // TagName first gets the monotonic milliseconds because the ID is known only after the insert.
    // It is then renamed to names::itemLabel(newId) in the same transaction, which returns the new
    // ID.
    const int id = inTransaction(db, [&] {
        QSqlQuery insert = execSql(
            db,
            QStringLiteral("INSERT INTO TagLabel (PanelID, TagName, TagCaption, TagFontName, TagFontColor, TagFontSize, "
                           "TagFontBold, TagFontItalic, TagFontUnderline, TagFontStrikeOut, TagBackgroundColor, TagTransparent, "
                           "TagAlign, TagHeight, TagWidth, Notes, TagTextLength, PosX, PosY, IDPanel, PanelHeight, PanelWidth, "
                           "PanelLeft, PanelTop) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '', 0, 0, 0, 0, 0, 0, 0, 0)"),
            {st.CurrentPanelID, QString::number(Clock::instance().monotonicMs()), eCaptionLabel->text(), m_font->name(),
             eFontColor->value(), eFontSize->value(), int(eFontBold->isChecked()), int(eFontItalic->isChecked()),
             int(eFontUnderline->isChecked()), int(eFontStrikeOut->isChecked()), eBColor->value(),
             int(eTransparent->isChecked()), eAlignment->currentText(), lbHeight->value(), lbWidth->value()});
        const int newId = insert.lastInsertId().toInt();
        execSql(db, QStringLiteral("UPDATE TagLabel SET TagName = ? WHERE ID = ?"), {names::itemLabel(newId), newId});
        return newId;
    });
    // m_currentId is set before the list reopens so the new row is selected. The font is shown
    // again because of the choice made above.
    m_currentId = id;
    reopenList();
    Button3->setEnabled(true);
    m_font->show(m_font->name());
    eCaptionLabel->setFocus();
}

void LabelPage::Button3Click()
{
    // rowToUpdate decides whether the current row can still be updated, given selectRow and
    // loadPage to use. When it returns false nothing is written.
    if (!rowToUpdate(context(), "TagLabel", m_currentId, [this](int id) { selectRow(id); }, NoLabelText, [this] { loadPage(); }))
        return;
    const QSqlDatabase db = context().database();

    LabelRow row;
    row.ID = m_currentId;
    row.TagCaption = eCaptionLabel->text();
    row.Notes = eLinkVar->text();
    row.TagAlign = eAlignment->currentText();
    row.PosX = ePosX->value();
    row.PosY = ePosY->value();
    row.TagHeight = lbHeight->value();
    row.TagWidth = lbWidth->value();
    row.TagTextLength = eTextLen->value();
    row.TagTransparent = eTransparent->isChecked();
    row.TagBackgroundColor = int(eBColor->value());
    row.font = {m_font->name(), int(eFontColor->value()), eFontSize->value(), eFontBold->isChecked(), eFontItalic->isChecked(),
                eFontUnderline->isChecked(), eFontStrikeOut->isChecked()};
    // TagName is written again from the ID on each update, so row and widget name stay matched.
    const QString name = names::itemLabel(row.ID);

    execSql(db,
            QStringLiteral("UPDATE TagLabel SET TagName = ?, TagCaption = ?, TagFontName = ?, TagFontColor = ?, TagFontSize = ?, "
                           "TagBackgroundColor = ?, TagFontBold = ?, TagFontItalic = ?, TagFontUnderline = ?, "
                           "TagFontStrikeOut = ?, TagTransparent = ?, TagAlign = ?, TagTextLength = ?, Notes = ?, "
                           "TagHeight = ?, TagWidth = ?, PosX = ?, PosY = ? WHERE ID = ?"),
            {name, row.TagCaption, row.font.name, row.font.color, row.font.size, row.TagBackgroundColor, int(row.font.bold),
             int(row.font.italic), int(row.font.underline), int(row.font.strikeOut), int(row.TagTransparent), row.TagAlign,
             row.TagTextLength, row.Notes, row.TagHeight, row.TagWidth, row.PosX, row.PosY, row.ID});
    updateListText(list, row.ID, row.TagCaption);

    PanelHost* host = context().dashboard;
    // Without a dashboard or component list only the table and list text change.
    if (!host || !host->components) return;
    // The widget of that name: a label is restyled where it is; a widget of
    // another class (the run-time list box of a choice label) gives way to a
    // label in its place; none yet means a new label in the preview panel.
    ComponentList& components = *host->components;
    QObject* existing = components.find(name);
    auto* label = qobject_cast<QLabel*>(existing);
    if (!label) {
        QWidget* parent = PanelLabel;
        // A widget of another class is replaced at its own parent and position. With no widget at
        // all, the new label goes into the preview panel at (8,8).
        QPoint at(8, 8);
        if (auto* other = qobject_cast<QWidget*>(existing)) {
            parent = other->parentWidget();
            at = other->pos();
        }
        // Runs until freeByName returns false, so every component with the name is freed before
        // the new label is added.
        while (components.freeByName(name)) {
        }
        label = new QLabel(parent);
        components.add(label, name, row.ID);
        label->move(at);
        label->show();
    }
    ComponentList::setTag(label, row.ID);
    // Only a label on the dashboard surface takes the row's position; a preview label stays where
    // it is.
    if (label->parentWidget() == host->surface) label->move(row.PosX, row.PosY);
    styleTextLabel(*host, label, row);
}

// Field changes from code, such as fills or defaults, stop here while LoadingEditor is set.
void LabelPage::eCaptionLabelChange()
{
    if (!canApplyLive()) return;
    {
        // Blockers keep these setValue calls from re-entering this handler. A text length of 120
        // sets the width to 120 and keeps the height; 0 sets both to 0, the auto size the form's
        // hint describes.
        const QSignalBlocker h(lbHeight), w(lbWidth);
        if (eTextLen->value() != 0) {
            lbWidth->setValue(eTextLen->value());
        } else {
            lbHeight->setValue(0);
            lbWidth->setValue(0);
        }
    }
    Button3Click();
}

// An empty error text means the link passes; otherwise the error is shown and focus goes back to
// the field. The result tells the caller whether it passed.
bool LabelPage::eLinkVarExit()
{
    const QString error = linkCheckError(context().database(), eLinkVar->text(), LinkOwner::Label);
    if (error.isEmpty()) return true;
    context().boxes().message(BoxKind::Error, error);
    eLinkVar->setFocus();
    return false;
}

void LabelPage::LbDeleteClick()
{
    // No current row or a declined question leaves everything as it is.
    if (m_currentId == 0) return;
    if (context().boxes().ask(DeleteLabelText) != Answer::Ok) return;
    const QSqlDatabase db = context().database();
    const int id = m_currentId;
    inTransaction(db, [&] {
        execSql(db, QStringLiteral("DELETE FROM TagLabel WHERE ID = ?"), {id});
        return 0;
    });
    // Every dashboard widget of the deleted label's name is freed.
    if (PanelHost* host = context().dashboard; host && host->components)
        while (host->components->freeByName(names::itemLabel(id))) {
        }
    m_currentId = 0;
    reopenList();
    // The row after the deleted one becomes current, else the one before.
    QSqlQuery q = execSql(db,
                          QStringLiteral("SELECT ID FROM TagLabel WHERE PanelID = ? ORDER BY ID > ? DESC, "
                                         "CASE WHEN ID > ? THEN ID ELSE -ID END LIMIT 1"),
                          {context().state->CurrentPanelID, id, id});
    if (q.next()) selectRow(q.value(0).toInt());
    else Button3->setEnabled(false);
}

void LabelPage::eCaptionLabelEnter()
{
    // Focus in an empty page first tries the panel's first label. If the panel has none, a new
    // label is created, so typing always has a row to post to.
    if (m_currentId == 0) loadPage();
    if (m_currentId == 0) Button4Click();
}

void LabelPage::Clonethislabel1Click()
{
    if (m_currentId == 0) loadPage();
    if (m_currentId == 0) return;
    // copyRow returns 0 when nothing was copied.
    const int copy = clone::copyRow(context().database(), clone::RowKind::Label, m_currentId, context().state->CurrentPanelID);
    if (copy == 0) return;
    reopenList();
    selectRow(copy);
    // Posting the copy also gives it its dashboard widget through the component branch of
    // Button3Click.
    Button3Click();
}

void LabelPage::bsSkinDBGrid1TitleClick()
{
    // When titleClickOrder yields no order, the previous order is kept.
    m_order = titleClickOrder(context().database(), RowGrid::Labels).value_or(m_order);
    reopenList();
}

void LabelPage::Label2Click()
{
    // The current row is selected again after the relayout so the fields show its new values.
    relayoutLabels(context(), m_currentId);
    if (m_currentId) selectRow(m_currentId);
}

void LabelPage::selectRow(int id)
{
    // the page follows the row it shows (a label clicked on the dashboard):
    // the page in front is left first, and staying there changes nothing here
    if (!context().state->SuppressEditorScroll && readLabelRow(context().database(), id)) bringPageToFront(this);
    m_currentId = id;
    selectListRow(list, id);
    TagLabelAfterScroll();
}

void LabelPage::TagLabelAfterScroll()
{
    // While scrolling is suppressed the ID and list selection change, but the fields keep their
    // old values.
    if (context().state->SuppressEditorScroll) return;
    if (!readLabelRow(context().database(), m_currentId)) return;
    showCurrentRow();
}

bool LabelPage::showCurrentRow()
{
    // Returns false, with no fill, when the row cannot be read; loadPage then disables the update
    // button.
    const std::optional<LabelRow> row = readLabelRow(context().database(), m_currentId);
    if (!row) return false;
    const FlagScope loading(context().state->LoadingEditor, true);
    fillFrom(*row);
    Button3->setEnabled(true);
    return true;
}

void LabelPage::fillFrom(const LabelRow& row)
{
    eCaptionLabel->setText(row.TagCaption);
    m_font->show(row.font.name);
    eFontColor->setValue(row.font.color);
    eFontSize->setValue(row.font.size);
    eFontBold->setChecked(row.font.bold);
    eFontItalic->setChecked(row.font.italic);
    eFontUnderline->setChecked(row.font.underline);
    eFontStrikeOut->setChecked(row.font.strikeOut);
    eBColor->setValue(row.TagBackgroundColor);
    lbHeight->setValue(row.TagHeight);
    lbWidth->setValue(row.TagWidth);
    ePosX->setValue(row.PosX);
    ePosY->setValue(row.PosY);
    eTransparent->setChecked(row.TagTransparent);
    eLinkVar->setText(row.Notes);
    // An alignment text not in the combo gives index -1, which clears the combo's selection.
    eAlignment->setCurrentIndex(eAlignment->findText(row.TagAlign));
    eTextLen->setValue(row.TagTextLength);
}

void LabelPage::reopenList()
{
    // ListTag: the panel's labels in ID order, or as a title click ordered them.
    const QSqlDatabase db = context().database();
    // The query's ID and caption columns (1 and 2) are handed to fillList. The current row is
    // selected again afterwards, since refilling clears the selection.
    QSqlQuery q = execSql(db,
                          QStringLiteral("SELECT PanelID, ID, TagCaption, TagFontColor,TagBackgroundColor\nFROM TagLabel \n"
                                         "WHERE PanelID = :PanelID\n")
                              + gridOrderBy(m_order),
                          {context().state->CurrentPanelID});
    fillList(list, q, 1, 2);
    selectListRow(list, m_currentId);
}

} // namespace qr
