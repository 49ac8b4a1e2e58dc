/*
 * Keeps the current panel's pop-up rows in memory (m_rows) and shows one of them (m_current) in
 * the list and the fields, copying every user edit straight into that row. m_filling is raised
 * while the page sets its own widgets, so the change signals this causes are not taken as edits.
 * m_modified marks a row whose edits are not yet stored. Going to another row, creating a row,
 * leaving the page or editing the pop-up's panel all pass through leaveRow, which keeps, stores or
 * drops the shown row as decideRowLeave says. Storing and deleting go through the editor:: row
 * functions with the context's suppress-scroll flag raised, and the preview returns its closing
 * place through context().previewClosed.
 */
#include "editor/pages/PopUpPage.h"

#include "common/FlagScope.h"
#include "editor/EditorSidePanel.h"
#include "editor/PanelCommands.h"

#include "editor/pages/PopUpPlace.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionGuard.h"
#include "platform/TableRows.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSqlQuery>
#include <QVBoxLayout>
#include <climits>

namespace qr {

namespace {

using editor::PopUpRow;

// The order here is the order of the "Show Pop-up By" items, so a combo index maps to Kinds[index]
// and a stored ComponentName maps back through indexOf.
const QStringList Kinds{editor::TextLabelKind, editor::ItemTagKind, editor::ImageKind};


// QSpinBox clamps what it is given to low..high, so a stored value outside the range is shown
// clamped (a width of 40000 shows as 32767) and is copied back that way once the row is edited.
QSpinBox* spin(QWidget* parent, const char* name, int low, int high)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(low, high);
    return s;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace

// Builds the list, the fields and the buttons, then wires them: the buttons run their commands
// through guarded(), and the field signals all end in edited().
PopUpPage::PopUpPage(EditorContext& context, QWidget* parent) : EditorPage(context, parent)
{
    setObjectName(QStringLiteral("PagePopUp"));
    auto* layout = new QVBoxLayout(body());
    layout->addWidget(new QLabel(QStringLiteral("List Window Pop-up"), this));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ListPopUp"));
    m_list->setToolTip(QStringLiteral("Window Pop-up Name"));
    layout->addWidget(m_list);

    auto* form = new QFormLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("PopUpName"));
    form->addRow(QStringLiteral("Window Pop-up Name :"), m_name);
    m_panel = new QComboBox(this);
    m_panel->setObjectName(QStringLiteral("PopUpPanel"));
    form->addRow(QStringLiteral("Panel Name :"), m_panel);
    layout->addLayout(form);

    auto* area = new QGroupBox(QStringLiteral("Pop-up Area"), this);
    auto* areaForm = new QFormLayout(area);
    m_height = spin(area, "PopUpHeight", 0, INT_MAX);
    m_width = spin(area, "PopUpWidth", 0, SHRT_MAX);
    areaForm->addRow(QStringLiteral("Height :"), m_height);
    areaForm->addRow(QStringLiteral("Width :"), m_width);
    layout->addWidget(area);
    auto* place = new QGroupBox(QStringLiteral("Pop-up Position"), this);
    auto* placeForm = new QFormLayout(place);
    m_left = spin(place, "PopUpLeft", SHRT_MIN, SHRT_MAX);
    m_top = spin(place, "PopUpTop", SHRT_MIN, SHRT_MAX);
    placeForm->addRow(QStringLiteral("Left :"), m_left);
    placeForm->addRow(QStringLiteral("Top :"), m_top);
    layout->addWidget(place);

    auto* by = new QFormLayout;
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("ShowPopUpBy"));
    m_kind->addItems(Kinds);
    by->addRow(QStringLiteral("Show Pop-up By :"), m_kind);
    m_object = new QComboBox(this);
    m_object->setObjectName(QStringLiteral("ObjectName"));
    by->addRow(QStringLiteral("Object Name :"), m_object);
    layout->addLayout(by);

    auto* create = button(this, "bsSkinButton9", QStringLiteral("Create New Window Pop-up"));
    m_update = button(this, "bsSkinButton10", QStringLiteral("Update Quantrove"));
    auto* remove = button(this, "Label151", QStringLiteral("Delete Pop-up"));
    remove->setFlat(true);
    auto* preview = button(this, "PopUpImage", QStringLiteral("Show Pop-up Window"));
    auto* editPanel = button(this, "bsSkinButton12", QStringLiteral("Edit Popup Panel"));
    for (QPushButton* b : {create, m_update, remove, preview, editPanel}) layout->addWidget(b);
    layout->addStretch();

    // Every command method is public as well, so it can be run without its button.
    connect(create, &QPushButton::clicked, this, [this] { guarded([this] { bsSkinButton9Click(); }); });
    connect(m_update, &QPushButton::clicked, this, [this] { guarded([this] { bsSkinButton10Click(); }); });
    connect(remove, &QPushButton::clicked, this, [this] { guarded([this] { Label151Click(); }); });
    connect(preview, &QPushButton::clicked, this, [this] { guarded([this] { PopUpImageClick(); }); });
    connect(editPanel, &QPushButton::clicked, this, [this] { guarded([this] { bsSkinButton12Click(); }); });
    // Rows changed while the page refills the list are ignored. After selectRow the list is put
    // back on m_current with signals blocked: when the move succeeded m_current already equals i,
    // and when selectRow returned early or stopped, the highlight goes back to the row the fields
    // still show.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int i) {
        if (m_filling) return;
        guarded([this, i] { selectRow(i); });
        // a row that could not be stored stays the one shown
        const QSignalBlocker block(m_list);
        m_list->setCurrentRow(m_current);
    });
    // textEdited fires only for typing, while valueChanged also fires for setValue calls; edited()
    // ignores the latter through m_filling.
    connect(m_name, &QLineEdit::textEdited, this, [this] { edited(); });
    for (QSpinBox* s : {m_height, m_width, m_left, m_top})
        connect(s, &QSpinBox::valueChanged, this, [this] { edited(); });
    connect(m_panel, &QComboBox::activated, this, [this] { edited(); });
    connect(m_object, &QComboBox::activated, this, [this] { edited(); });
    // edited() first copies the newly chosen kind into the row; the object list is then refilled
    // for that kind and reselects the row's ComponentID only when an object with that ID is
    // listed.
    connect(m_kind, &QComboBox::activated, this, [this] {
        edited();
        guarded([this] { bsSkinDBComboBox6Exit(); });
    });
}

// 0 when the context has no run state; rows are then read for PanelID 0.
int PopUpPage::panelId()
{
    const RunState* s = context().state;
    return s ? s->CurrentPanelID : 0;
}

// Null when no row is shown (m_current is -1). The pointer points into m_rows, so it is fetched
// again after any push_back or erase.
const PopUpRow* PopUpPage::currentRow() const
{
    return m_current >= 0 && m_current < int(m_rows.size()) ? &m_rows[size_t(m_current)] : nullptr;
}

// Any unsaved edit is discarded and the first row, if there is one, is shown. The list is filled
// with its signals blocked so selectRow does not run, and the panel choices are filled before
// showRow because showRow picks the row's IDPanel among them.
void PopUpPage::loadPage()
{
    m_rows = editor::readPopUps(context().database(), panelId());
    m_modified = false;
    m_current = m_rows.empty() ? -1 : 0;
    {
        const QSignalBlocker block(m_list);
        m_list->clear();
        for (const PopUpRow& r : m_rows) m_list->addItem(r.PopUpName);
        m_list->setCurrentRow(m_current);
    }
    fillPanelChoices();
    showRow();
}

// The page forgets its rows, so the next loadPage starts from the database.
void PopUpPage::closePage()
{
    // an edit not stored by then is dropped: it changes nothing
    m_modified = false;
    m_rows.clear();
    m_current = -1;
    const QSignalBlocker block(m_list);
    m_list->clear();
}

// The choices are this panel's sub-panels: popUpPanels returns the panels whose URL is this
// panel's name. For a panel named "Main" with no name found, an empty name is searched instead.
void PopUpPage::fillPanelChoices()
{
    const QString panelName = editor::panelName(context().database(), panelId()).value_or(QString());
    const FlagScope filling(m_filling, true);
    m_panel->clear();
    for (const auto& [id, name] : editor::popUpPanels(context().database(), panelName)) m_panel->addItem(name, id);
    // the panel a stored row names is shown even when it is not (or no
    // longer) one of this panel's pop-up panels
    for (const PopUpRow& r : m_rows)
        if (r.IDPanel != 0 && m_panel->findData(r.IDPanel) < 0)
            if (const std::optional<QString> name = editor::panelName(context().database(), r.IDPanel))
                m_panel->addItem(*name, r.IDPanel);
    // findData gives -1 when the row's panel is missing, which leaves the combo with no selection.
    if (const PopUpRow* r = currentRow()) m_panel->setCurrentIndex(m_panel->findData(r->IDPanel));
}

// The objects come from the widget table of the chosen kind, on the panel the row belongs to
// (PanelID, not the pop-up's IDPanel).
void PopUpPage::fillObjectChoices()
{
    const FlagScope filling(m_filling, true);
    // cleared first; an unknown kind leaves it so
    m_object->clear();
    const PopUpRow* r = currentRow();
    const int kind = m_kind->currentIndex();
    // With no row or no kind chosen the list stays empty.
    if (r && kind >= 0)
        for (const auto& [id, text] : editor::objectChoices(context().database(), Kinds[kind], r->PanelID)) m_object->addItem(text, id);
    if (r) m_object->setCurrentIndex(m_object->findData(r->ComponentID));
}

// With no row shown, the fields show a default PopUpRow and no kind is selected.
void PopUpPage::showRow()
{
    const FlagScope filling(m_filling, true);
    const PopUpRow* r = currentRow();
    const PopUpRow empty;
    const PopUpRow& shown = r ? *r : empty;
    m_name->setText(shown.PopUpName);
    m_panel->setCurrentIndex(m_panel->findData(shown.IDPanel));
    m_height->setValue(shown.PanelHeight);
    m_width->setValue(shown.PanelWidth);
    m_left->setValue(shown.PanelLeft);
    m_top->setValue(shown.PanelTop);
    // indexOf gives -1 for a stored kind not in Kinds, so no kind is selected and the object list
    // stays empty.
    m_kind->setCurrentIndex(r ? int(Kinds.indexOf(shown.ComponentName)) : -1);
    fillObjectChoices();
}

// Ignored while the page fills its widgets, while the editor is loading, or when no row is shown;
// otherwise every field is copied into the row, not only the one that changed.
void PopUpPage::edited()
{
    if (m_filling || (context().state && context().state->LoadingEditor) || !currentRow()) return;
    m_modified = true;
    readFields();
}

void PopUpPage::readFields()
{
    // A shown row that was just removed from m_rows leaves m_current out of range; nothing is then
    // copied.
    if (m_current < 0 || m_current >= int(m_rows.size())) return;
    PopUpRow& r = m_rows[size_t(m_current)];
    r.PopUpName = m_name->text();
    // A combo with nothing selected keeps the row's stored value instead of writing an empty one.
    if (m_panel->currentIndex() >= 0) r.IDPanel = m_panel->currentData().toInt();
    r.PanelHeight = m_height->value();
    r.PanelWidth = m_width->value();
    r.PanelLeft = m_left->value();
    r.PanelTop = m_top->value();
    // a stored kind or object the lists do not know stays as it is
    if (m_kind->currentIndex() >= 0) r.ComponentName = m_kind->currentText();
    if (m_object->currentIndex() >= 0) r.ComponentID = m_object->currentData().toInt();
}

// Fields are read again so the stored values are exactly those shown.
bool PopUpPage::post()
{
    if (!m_modified || !currentRow()) return false;
    readFields();
    const FlagScope suppress(context().suppressScrollFlag(), true);
    PopUpRow& r = m_rows[size_t(m_current)];
    // savePopUp works on a copy; assigning it back gives a new row the ID it was inserted with, so
    // the next store updates that row instead of inserting another.
    PopUpRow saved = r;
    editor::savePopUp(context().database(), saved); // a failure leaves the row being edited
    r = saved;
    m_modified = false;
    // A new row's list item has empty text until this point.
    if (QListWidgetItem* item = m_list->item(m_current)) item->setText(r.PopUpName);
    return true;
}

// Nothing happens for the row already shown or an index outside the rows. If leaveRow stops while
// storing, m_current is unchanged and the list handler puts the highlight back.
void PopUpPage::selectRow(int i)
{
    if (i == m_current || i < 0 || i >= int(m_rows.size())) return;
    leaveRow(); // a new row is the last one: dropping it moves no other row
    m_current = i;
    {
        const QSignalBlocker block(m_list);
        m_list->setCurrentRow(i);
    }
    showRow();
}

// The row shown is left first, then the sub-panel choices are read again before a new row with ID
// 0 is appended at the end and shown.
void PopUpPage::bsSkinButton9Click()
{
    leaveRow();
    fillPanelChoices();
    PopUpRow row;
    row.PanelID = panelId();
    m_rows.push_back(row);
    m_current = int(m_rows.size()) - 1;
    {
        const QSignalBlocker block(m_list);
        m_list->addItem(QString());
        m_list->setCurrentRow(m_current);
    }
    m_modified = false; // stored by "Update Quantrove", or by leaving it once changed
    showRow();
    m_update->setEnabled(true);
    m_name->setFocus();
}

// With rows present but none shown, the first one is taken. A new row is stored even when nothing
// was typed; an existing unedited row stores nothing.
void PopUpPage::bsSkinButton10Click()
{
    if (m_current < 0 && !m_rows.empty()) selectRow(0);
    if (const PopUpRow* r = currentRow(); r && r->ID == 0) m_modified = true; // stored as it is
    post();
}

// decideRowLeave is given whether the row is new (ID 0) and whether it has edits.
void PopUpPage::leaveRow()
{
    const PopUpRow* r = currentRow();
    if (!r) return;
    switch (decideRowLeave(r->ID == 0, m_modified)) {
    case RowLeave::Keep: return;
    case RowLeave::Post: post(); return;
    case RowLeave::Drop: break;
    }
    // A dropped row was never stored, so only memory and the list change. With three rows and the
    // last dropped, m_current becomes min(2, 1) = 1; with the only row dropped it becomes -1. The
    // fields are not refreshed here; callers that go on call showRow.
    m_rows.erase(m_rows.begin() + m_current);
    const QSignalBlocker block(m_list);
    delete m_list->takeItem(m_current);
    m_current = qMin(m_current, int(m_rows.size()) - 1);
    m_list->setCurrentRow(m_current);
}

// After an Ok answer a stored row is deleted from the database, together with its widget's copy; a
// new row is only removed from memory.
void PopUpPage::Label151Click()
{
    const PopUpRow* r = currentRow();
    if (!r) return;
    Dialogs& dialogs = context().boxes();
    if (dialogs.ask(QStringLiteral("Are You Sure To Delete This Windows Pop-Up ?")) != Answer::Ok) return;
    if (r->ID != 0) {
        const FlagScope suppress(context().suppressScrollFlag(), true);
        editor::deletePopUp(context().database(), r->ID);
    }
    m_rows.erase(m_rows.begin() + m_current);
    m_modified = false;
    {
        const QSignalBlocker block(m_list);
        delete m_list->takeItem(m_current);
        // The row after the deleted one takes its place; when the last row is deleted the one
        // before is shown. Deleting index 2 of three rows shows index 1, and deleting the only row
        // shows empty fields.
        if (m_current >= int(m_rows.size())) m_current = int(m_rows.size()) - 1;
        m_list->setCurrentRow(m_current);
    }
    showRow();
}

void PopUpPage::bsSkinDBComboBox6Exit() { fillObjectChoices(); }

// Pending edits are stored first because the preview reads its panel, size and place from the
// widget row's copy, not from m_rows.
void PopUpPage::PopUpImageClick()
{
    if (m_current < 0 && !m_rows.empty()) selectRow(0);
    if (m_modified) post(); // the widget row gets the values shown
    const PopUpRow* r = currentRow();
    if (!r) return;
    QPoint scroll;
    // The scroll is (0, 0) when there is no dashboard or its panel is not a scroll area.
    if (auto* area = context().dashboard ? qobject_cast<QAbstractScrollArea*>(context().dashboard->panel) : nullptr)
        scroll = QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
    const FlagScope suppress(context().suppressScrollFlag(), true);
    const std::optional<editor::WidgetPopUpLink> link =
        editor::widgetLink(context().database(), r->ComponentName, r->ComponentID, r->PanelID);
    // Nothing is shown when the kind is unknown, the widget is not on the row's panel, or no
    // preview function is set.
    if (!link || !context().previewPopUp) return;
    // A stored place of 100, 50 with scroll (20, 10) opens at (100 - 20 + 352, 50 - 10) = (432,
    // 40); a place of 0, 0 is passed as 0, 0.
    const std::optional<QPoint> at = editor::previewPlace(link->PanelLeft, link->PanelTop, scroll);

    // closing the preview stores the place and size it was left at
    const int rowId = r->ID;
    // The callback stores only when the row shown is still the one previewed, matched by ID. A
    // preview closed at (432, 40) with the same scroll gives back 100, 50. The spin boxes are set
    // under m_filling so edited() stays out, then the row is marked modified and stored.
    context().previewClosed = [this, rowId, scroll](const QRect& screen) {
        const PopUpRow* now = currentRow();
        if (!now || now->ID != rowId) return;
        const QPoint stored = editor::storedPlace(screen.topLeft(), scroll);
        {
            const FlagScope filling(m_filling, true);
            m_left->setValue(stored.x());
            m_top->setValue(stored.y());
            m_height->setValue(screen.height());
            m_width->setValue(screen.width());
        }
        m_modified = true;
        post();
    };
    // The destructor clears previewClosed when the call returns or stops, so the callback is set
    // only while previewPopUp runs.
    struct Reset {
        EditorContext& c;
        ~Reset() { c.previewClosed = nullptr; }
    } reset{context()};
    context().previewPopUp(link->IDPanel, link->PanelWidth, link->PanelHeight, at ? at->x() : 0, at ? at->y() : 0);
}

// When leaveRow drops a new unedited row, the row shown afterwards, whose panel is then edited, is
// the one before it, or none.
void PopUpPage::bsSkinButton12Click()
{
    leaveRow(); // the other panel's pages are read again: what was typed is stored first
    const PopUpRow* r = currentRow();
    if (!r) return;
    EditorSidePanel* side = nullptr;
    // The nearest EditorSidePanel among the ancestors, if any, later shows the "PagePanel" page.
    for (QWidget* p = parentWidget(); p && !side; p = p->parentWidget()) side = qobject_cast<EditorSidePanel*>(p);
    // When editPopUpPanel returns false the side panel is not switched.
    if (!editPopUpPanel(context(), r->IDPanel)) return;
    if (side) side->showPage(QStringLiteral("PagePanel"));
}

} // namespace qr
