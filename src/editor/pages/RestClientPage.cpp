/*
 * Edits the current panel's REST grid rows. fillList reads the rows into m_rows and the list, and
 * showAndMark puts one row into the controls and keeps what they then hold in m_marked, so typing
 * can be told apart from showing. m_shownId names the stored row the fields belong to, and
 * m_creating marks a new row that is not stored yet. Every move away from the row shown goes
 * through leaveShownRow first: a list click, "Create New REST Client", cloning or leavePage.
 * storeShownRow reads the controls into the row, inserts or updates it, reads the list again and
 * marks the fields anew.
 */
#include "editor/pages/RestClientPage.h"

#include "alarms/editor/BodyEditorDialog.h"
#include "common/AppException.h"
#include "common/FlagScope.h"
#include "editor/clone/CloneRows.h"
#include "editor/layout/LayoutDrag.h"
#include "editor/pages/FontChoice.h"
#include "editor/dialogs/tableheader/TForm24.h"
#include "links/rest/RestGrids.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionGuard.h"
#include "platform/UnsavedChanges.h"
#include "widgets/ColorField.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <utility>

namespace qr {

namespace {

using editor::RestGridEdit;

// Names the widget and returns it, so that creating and naming fit in one expression.
template <class T>
T* named(T* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// A named spin box with its range and suffix, e.g. number(this, "eRefreshInterval", 0, INT_MAX, "
// msec").
QSpinBox* number(QWidget* parent, const char* name, int low, int high, const QString& suffix = {})
{
    auto* s = named(new QSpinBox(parent), name);
    s->setRange(low, high);
    s->setSuffix(suffix);
    return s;
}

// A colour as the configuration stores it (system colours are negative),
// shown and chosen as a colour.
ColorField* colour(QWidget* parent, const char* name) { return named(new ColorField(parent), name); }

// Runs f on a double click inside w, or while the mouse enters or leaves it.
class MouseHook : public QObject {
public:
    // Parented to w, so the hook is destroyed with the widget it filters.
    MouseHook(QWidget* w, QEvent::Type type, std::function<void()> f) : QObject(w), m_type(type), m_f(std::move(f))
    {
        w->installEventFilter(this);
    }

protected:
    // Returns false, so the widget still gets every event it would get without the hook; only f is
    // added.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == m_type) guarded(m_f);
        return false;
    }

private:
    // The one event type that runs f, e.g. QEvent::Enter.
    QEvent::Type m_type;
    std::function<void()> m_f;
};

} // namespace

// Builds the list, the form and the buttons. paramEditor defaults to BodyEditorDialog::edit and
// may be replaced before a double click.
RestClientPage::RestClientPage(EditorContext& context, QWidget* parent) : EditorPage(context, parent)
{
    setObjectName(QStringLiteral("PageRest"));
    paramEditor = [](QWidget* parent, QString& text) { return BodyEditorDialog::edit(parent, text); };
    auto* layout = new QVBoxLayout(body());
    layout->addWidget(new QLabel(QStringLiteral("List Data Grid"), this));
    m_list = named(new QListWidget(this), "bsSkinDBGrid6");
    m_list->setToolTip(QStringLiteral("Data Grid Name"));
    layout->addWidget(m_list);

    auto* form = new QFormLayout;
    m_name = named(new QLineEdit(this), "eGridName");
    m_server = named(new QLineEdit(this), "eServerName");
    m_port = named(new QLineEdit(this), "eServerPort");
    m_ssl = named(new QCheckBox(QStringLiteral("Use SSL Connection"), this), "eSSL");
    m_api = named(new QLineEdit(this), "eAPIName");
    m_user = named(new QLineEdit(this), "eUserName");
    m_password = named(new QLineEdit(this), "ePassQuery");
    m_password->setEchoMode(QLineEdit::Password);
    m_query = named(new QPlainTextEdit(this), "eParamName");
    m_query->setMaximumHeight(60);
    // The hook sits on the viewport because a QPlainTextEdit receives its mouse events there.
    new MouseHook(m_query->viewport(), QEvent::MouseButtonDblClick, [this] { eParamNameDblClick(); });
    m_prefix = named(new QLineEdit(this), "ePrefix");
    m_prefix->setMaxLength(10);
    // Both times are unbounded above and may be 0.
    m_interval = number(this, "eRefreshInterval", 0, INT_MAX, QStringLiteral(" msec"));
    m_timeOut = number(this, "eRestTimeOut", 0, INT_MAX, QStringLiteral(" msec"));
    form->addRow(QStringLiteral("Connection Name :"), m_name);
    form->addRow(QStringLiteral("REST API Sever :"), m_server);
    form->addRow(QStringLiteral("Server Port :"), m_port);
    form->addRow(QString(), m_ssl);
    form->addRow(QStringLiteral("API Name :"), m_api);
    form->addRow(QStringLiteral("User Name :"), m_user);
    form->addRow(QStringLiteral("Password :"), m_password);
    form->addRow(QStringLiteral("Query Parameter :"), m_query);
    form->addRow(QStringLiteral("Prefix Name :"), m_prefix);
    form->addRow(QStringLiteral("Refresh Interval :"), m_interval);
    form->addRow(QStringLiteral("Time Out :"), m_timeOut);

    m_headerColour = colour(this, "eGridHdColor");
    m_bodyColour = colour(this, "eGridBgColor");
    m_evenColour = colour(this, "eGridBgColor2");
    m_font = new FontChoice(this, "eGridFontName", "eGridFontNote");
    m_fontColour = colour(this, "eGridFontColor");
    m_fontSize = number(this, "eGridFontSize", 1, SHRT_MAX);
    m_headerFontColour = colour(this, "eHeaderFontColor");
    m_headerFontSize = number(this, "eHeaderFontSize", 1, INT_MAX);
    m_height = number(this, "eTableHeight", 0, INT_MAX);
    m_width = number(this, "eTableWidth", 0, SHRT_MAX);
    // The grid's place may be negative, while its size starts at 0.
    m_left = number(this, "eGridPosX", INT_MIN, INT_MAX);
    m_top = number(this, "eGridPosY", INT_MIN, INT_MAX);
    m_output = named(new QCheckBox(QStringLiteral("Display Table Grid To Dashboard"), this), "eGridEnableOutput");
    m_asVariables = named(new QCheckBox(QStringLiteral("Save to iOVariable"), this), "IsItemTag");
    form->addRow(QStringLiteral("Header Color :"), m_headerColour);
    form->addRow(QStringLiteral("Detail Color :"), m_bodyColour);
    form->addRow(QStringLiteral("Detail Color 2 :"), m_evenColour);
    m_font->addTo(form, QStringLiteral("Font Name :"));
    form->addRow(QStringLiteral("Header Font Color :"), m_headerFontColour);
    form->addRow(QStringLiteral("Header Font Size :"), m_headerFontSize);
    form->addRow(QStringLiteral("Detail Font Color :"), m_fontColour);
    form->addRow(QStringLiteral("Detail Font Size :"), m_fontSize);
    // One form row holding two labelled fields side by side, as used for height and width, and for
    // left and top.
    auto pair = [this](const QString& a, QWidget* wa, const QString& b, QWidget* wb) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(a, this));
        row->addWidget(wa);
        row->addWidget(new QLabel(b, this));
        row->addWidget(wb);
        return row;
    };
    form->addRow(QStringLiteral("Table Frame :"), pair(QStringLiteral("Height"), m_height, QStringLiteral("Width"), m_width));
    form->addRow(QStringLiteral("Table Position :"), pair(QStringLiteral("Left"), m_left, QStringLiteral("Top"), m_top));
    form->addRow(QStringLiteral("Table Status :"), m_output);
    form->addRow(QString(), m_asVariables);
    layout->addLayout(form);

    auto* create = named(new QPushButton(QStringLiteral("Create New REST Client"), this), "bsSkinButton14");
    auto* header = named(new QPushButton(QStringLiteral("Edit Table Header && Chart"), this), "bsSkinButton15");
    m_update = named(new QPushButton(QStringLiteral("Update Quantrove"), this), "bsSkinButton16");
    auto* remove = named(new QPushButton(QStringLiteral("Delete Grid"), this), "Label188");
    remove->setFlat(true);
    for (QPushButton* b : {create, header, m_update, remove}) layout->addWidget(b);
    layout->addStretch();

    // Each button's handler runs through guarded, the same way the mouse hooks run theirs.
    connect(create, &QPushButton::clicked, this, [this] { guarded([this] { bsSkinButton14Click(); }); });
    connect(header, &QPushButton::clicked, this, [this] { guarded([this] { bsSkinButton15Click(); }); });
    connect(m_update, &QPushButton::clicked, this, [this] { guarded([this] { bsSkinButton16Click(); }); });
    connect(remove, &QPushButton::clicked, this, [this] { guarded([this] { Label188Click(); }); });
    // Fires on every current-row change, including ones made by code. TagGridAfterScroll filters
    // those, and the code's own changes block the list's signals.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int i) { guarded([this, i] { TagGridAfterScroll(i); }); });
    // the page follows the list only while the mouse is over it
    new MouseHook(m_list, QEvent::Enter, [this] { setTracking(1); });
    new MouseHook(m_list, QEvent::Leave, [this] { setTracking(0); });
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu;
        QAction* clone = menu.addAction(QStringLiteral("Clone This Rest"));
        // The request point is in viewport coordinates, hence the mapping. A dismissed menu
        // returns no action, so nothing is cloned then.
        if (menu.exec(m_list->viewport()->mapToGlobal(at)) == clone) guarded([this] { CloneThisRest1Click(); });
    });
}

// 0 when there is no run state, so reads then find no rows.
int RestClientPage::panelId()
{
    const RunState* s = context().state;
    return s ? s->CurrentPanelID : 0;
}

// Signals are blocked so that refilling never reaches TagGridAfterScroll. The row whose ID is
// selectId is selected, else the first row, else none on an empty list. With IDs 3, 7, 9 and
// selectId 7 the list selects row 1; with selectId 0 it selects row 0.
void RestClientPage::fillList(int selectId)
{
    m_rows = editor::readRestGrids(context().database(), panelId());
    const QSignalBlocker block(m_list);
    m_list->clear();
    int selected = m_rows.empty() ? -1 : 0;
    for (int i = 0; i < int(m_rows.size()); ++i) {
        m_list->addItem(m_rows[size_t(i)].GridName);
        if (m_rows[size_t(i)].ID == selectId) selected = i;
    }
    m_list->setCurrentRow(selected);
}

// Drops any pending new row and shows the first stored row. With no rows the fields show defaults
// and "Update Quantrove" is disabled, as there is nothing to store.
void RestClientPage::loadPage()
{
    m_creating = false;
    fillList(0);
    if (m_rows.empty()) {
        showAndMark(RestGridEdit{});
        m_shownId = 0;
        m_update->setEnabled(false);
        return;
    }
    showAndMark(m_rows.front());
    m_shownId = m_rows.front().ID;
    m_update->setEnabled(true);
}

// m_marked is read back from the controls rather than copied from r. The controls may change
// values as they show them (ParamName is trimmed, spin values are clamped), so an untouched page
// still compares equal.
void RestClientPage::showAndMark(const RestGridEdit& r)
{
    showRow(r);
    m_marked = RestGridEdit{};
    readControls(m_marked);
}

bool RestClientPage::shownRowChanged() const
{
    RestGridEdit now;
    readControls(now);
    return !(now == m_marked);
}

// A new row nobody typed into is dropped without asking. Otherwise the callbacks either store the
// row through "Update Quantrove" or show the stored values again. A failure while storing
// propagates to the caller, and TagGridAfterScroll depends on that.
void RestClientPage::leaveShownRow()
{
    const bool changed = shownRowChanged();
    if (m_creating && !changed) {
        dropNewRow();
        return;
    }
    askToSaveChanges(context().boxes(), QStringLiteral("REST Client"), changed, [this] { bsSkinButton16Click(); }, [this] {
        if (m_creating) {
            dropNewRow();
            return;
        }
        const FlagScope loading(context().loadingFlag(), true);
        for (const RestGridEdit& r : m_rows)
            if (r.ID == m_shownId) showAndMark(r);
    });
}

// loadPage clears m_creating and shows the first row, all under the loading flag.
void RestClientPage::dropNewRow()
{
    const FlagScope loading(context().loadingFlag(), true);
    loadPage();
}

// A stored row starts from its copy in m_rows, so the fields readControls does not set (ID,
// PanelID) keep their values. A shown ID of 0 falls back to the first row. A row missing from
// m_rows gives 0, and nothing is stored then.
int RestClientPage::storeShownRow()
{
    RestGridEdit row;
    if (!m_creating) {
        if (m_shownId == 0 && !m_rows.empty()) m_shownId = m_rows.front().ID;
        for (const RestGridEdit& r : m_rows)
            if (r.ID == m_shownId) row = r;
        if (row.ID == 0) return 0;
    }
    readControls(row);
    if (m_creating) {
        // a grid is known by its name: a new one is stored once it has it
        if (row.GridName.trimmed().isEmpty()) throw databaseError(QStringLiteral("Field 'Connection Name' must have a value"));
        row.PanelID = panelId();
        // The insert gives row.ID the new row's ID.
        editor::insertRestGrid(context().database(), row);
        m_creating = false;
        m_shownId = row.ID;
    } else {
        editor::updateRestGrid(context().database(), row);
    }
    // Reading the list again by the stored ID keeps the list on the row just stored.
    fillList(row.ID);
    m_marked = RestGridEdit{};
    readControls(m_marked);
    return row.ID;
}

// Only ParamName is trimmed on the way in, which is why m_marked must come from the controls.
void RestClientPage::showRow(const RestGridEdit& r)
{
    m_name->setText(r.GridName);
    m_server->setText(r.ServerName);
    m_port->setText(r.ServerPort);
    m_ssl->setChecked(r.SSL);
    m_interval->setValue(r.Interval);
    m_timeOut->setValue(r.RestTimeOut);
    m_api->setText(r.APIName);
    m_query->setPlainText(r.ParamName.trimmed());
    m_user->setText(r.UserName);
    m_password->setText(r.Password);
    m_headerColour->setValue((r.HeaderColor), false);
    m_bodyColour->setValue((r.BodyColor), false);
    m_evenColour->setValue((r.OtherColor), false);
    m_font->show(r.GridFontName);
    m_fontColour->setValue((r.GridFontColor), false);
    m_fontSize->setValue(r.GridFontSize);
    m_headerFontColour->setValue((r.HeaderFontColor), false);
    m_headerFontSize->setValue(r.HeaderFontSize);
    m_height->setValue(r.GridHeight);
    m_width->setValue(r.GridWidth);
    m_left->setValue(r.PosX);
    m_top->setValue(r.PosY);
    m_output->setChecked(r.EnableOutput);
    m_asVariables->setChecked(r.SetAsItemTag);
    m_prefix->setText(r.VariablePrefix);
}

// Leaves r.ID and r.PanelID as they are; the callers supply those.
void RestClientPage::readControls(RestGridEdit& r) const
{
    r.GridName = m_name->text();
    r.ServerName = m_server->text();
    r.ServerPort = m_port->text();
    r.SSL = m_ssl->isChecked();
    r.APIName = m_api->text();
    r.UserName = m_user->text();
    r.Password = m_password->text();
    r.ParamName = m_query->toPlainText();
    r.SetAsItemTag = m_asVariables->isChecked();
    r.VariablePrefix = m_prefix->text();
    r.Interval = m_interval->value();
    r.RestTimeOut = m_timeOut->value();
    // a font this machine lacks keeps its stored name unless another is chosen
    r.GridFontName = m_font->name();
    r.HeaderFontColor = m_headerFontColour->value();
    r.HeaderFontSize = m_headerFontSize->value();
    r.GridFontColor = m_fontColour->value();
    r.GridFontSize = m_fontSize->value();
    r.HeaderColor = m_headerColour->value();
    r.BodyColor = m_bodyColour->value();
    r.OtherColor = m_evenColour->value();
    r.GridHeight = m_height->value();
    r.GridWidth = m_width->value();
    r.PosX = m_left->value();
    r.PosY = m_top->value();
    r.EnableOutput = m_output->isChecked();
}

// With a dashboard, the flag lives in its LayoutDrag, where the dashboard's drag code shares it;
// without one it lives in m_tracking.
int RestClientPage::tracking() const
{
    PanelHost* host = const_cast<RestClientPage*>(this)->context().dashboard;
    return host ? LayoutDrag::of(*host).RestEditorTracking : m_tracking;
}

void RestClientPage::setTracking(int on)
{
    if (PanelHost* host = context().dashboard) LayoutDrag::of(*host).RestEditorTracking = on;
    else m_tracking = on;
}

// Does nothing without a dialog, or when the dialog is not closed with "Done". An accepted text is
// trimmed and stored at once through "Update Quantrove".
void RestClientPage::eParamNameDblClick()
{
    QString text = m_query->toPlainText().trimmed();
    if (!paramEditor || !paramEditor(window(), text)) return;
    m_query->setPlainText(text.trimmed());
    bsSkinButton16Click();
}

// The list moves with its signals blocked, then the row is opened directly. That still needs
// tracking to be 1 and scrolling not suppressed. An unknown ID does nothing.
void RestClientPage::showGrid(int gridId)
{
    for (int i = 0; i < int(m_rows.size()); ++i)
        if (m_rows[size_t(i)].ID == gridId) {
            {
                const QSignalBlocker block(m_list);
                m_list->setCurrentRow(i);
            }
            TagGridAfterScroll(i);
        }
}

// The cached rows always take the new geometry. The controls take it only when the page shows that
// stored row.
void RestClientPage::gridMoved(int gridId, int x, int y, int height, int width)
{
    for (RestGridEdit& r : m_rows)
        if (r.ID == gridId) {
            r.PosX = x;
            r.PosY = y;
            r.GridHeight = height;
            r.GridWidth = width;
        }
    if (gridId != m_shownId || m_creating) return;
    const FlagScope loading(context().loadingFlag(), true);
    m_left->setValue(x);
    m_top->setValue(y);
    m_height->setValue(height);
    m_width->setValue(width);
    // stored by the move: no change of the user's
    m_marked.PosX = m_left->value();
    m_marked.PosY = m_top->value();
    m_marked.GridHeight = m_height->value();
    m_marked.GridWidth = m_width->value();
}

// Runs only for rows the operator picked with the mouse over the list. Suppressed or loading
// states, rows out of range (e.g. -1 after a clear) and the row already shown are ignored.
void RestClientPage::TagGridAfterScroll(int i)
{
    RunState* s = context().state;
    if (s && (s->SuppressEditorScroll || s->LoadingEditor)) return;
    // rows reached by the keyboard or by code do not reload the page
    if (tracking() != 1) return;
    if (i < 0 || i >= int(m_rows.size())) return;
    const int id = m_rows[size_t(i)].ID;
    if (id == m_shownId && !m_creating) return;
    // Leaving may throw: a refused nameless new row, or a failed store. The list then reselects
    // the row still shown, or none for a new row, and the error is thrown on.
    try {
        leaveShownRow();
    } catch (...) {
        // the list goes back to the row the page still shows
        int shown = -1;
        for (int j = 0; j < int(m_rows.size()); ++j)
            if (!m_creating && m_rows[size_t(j)].ID == m_shownId) shown = j;
        const QSignalBlocker block(m_list);
        m_list->setCurrentRow(shown);
        throw;
    }
    // leaving may have stored a row and read the list again
    for (int j = 0; j < int(m_rows.size()); ++j) {
        if (m_rows[size_t(j)].ID != id) continue;
        {
            const QSignalBlocker block(m_list);
            m_list->setCurrentRow(j);
        }
        const FlagScope loading(context().loadingFlag(), true);
        showAndMark(m_rows[size_t(j)]);
        m_shownId = id;
        m_update->setEnabled(true);
    }
}

// If leaving the current row throws, the page stays as it was and no new row is started.
void RestClientPage::bsSkinButton14Click()
{
    // what the row shown holds is stored or dropped first
    leaveShownRow();
    // The new row is the page's own until "Update Quantrove" stores it: the
    // other pages go on storing what is typed on them meanwhile.
    const FlagScope loading(context().loadingFlag(), true);
    m_creating = true;
    m_shownId = 0;
    showAndMark(RestGridEdit{});
    m_update->setEnabled(true);
    {
        const QSignalBlocker block(m_list);
        // A new row has no list entry until it is stored.
        m_list->setCurrentRow(-1);
    }
    m_name->setFocus();
}

void RestClientPage::bsSkinButton16Click()
{
    // Nothing to store: no new row and no stored rows on the panel.
    if (!m_creating && m_shownId == 0 && m_rows.empty()) {
        Dialogs& dialogs = context().boxes();
        dialogs.message(BoxKind::Information, QStringLiteral("No REST Client To Updated On Panel"));
        return;
    }
    // the values go to the row they were shown for, whatever the list's
    // current row is meanwhile
    const int id = storeShownRow();
    // 0 means the row was not found, so the dashboard is left unchanged.
    if (id == 0) return;
    // The result views are rebuilt only when a dashboard with REST grids exists.
    if (context().dashboard)
        if (rest::RestGrids* grids = rest::RestGrids::of(*context().dashboard)) grids->rebuildResults(id);
}

void RestClientPage::bsSkinButton15Click()
{
    // The same first-row fallback storeShownRow uses, so the check below and the store agree on
    // the row.
    if (!m_creating && m_shownId == 0 && !m_rows.empty()) m_shownId = m_rows.front().ID;
    const bool stored = std::any_of(m_rows.begin(), m_rows.end(), [this](const RestGridEdit& r) { return r.ID == m_shownId; });
    if (!m_creating && !stored) {
        Dialogs& dialogs = context().boxes();
        dialogs.message(BoxKind::Information, QStringLiteral("No Data To Edit "));
        return;
    }
    // The window previews and asks with what the page shows, so the fields
    // typed since the last update are stored first (a new row once it has
    // its name); the grid on the dashboard is made again only by "Update
    // Quantrove".
    const int id = storeShownRow();
    if (id == 0) return;
    {
        // The window is scoped so that it is gone before its stored size is read back.
        rest::TForm24 form(context().database(), id, context().dashboard, window());
        form.exec();
    }
    // The window stores the preview grid's size when it is dragged.
    for (const RestGridEdit& r : editor::readRestGrids(context().database(), panelId()))
        for (RestGridEdit& shown : m_rows)
            if (r.ID == id && shown.ID == id) {
                shown.GridHeight = r.GridHeight;
                shown.GridWidth = r.GridWidth;
                m_height->setValue(r.GridHeight);
                m_width->setValue(r.GridWidth);
                m_marked.GridHeight = m_height->value();
                m_marked.GridWidth = m_width->value();
            }
}

void RestClientPage::Label188Click()
{
    // Deletes the list's current row, which need not be the row the page shows.
    const int i = m_list->currentRow();
    if (i < 0 || i >= int(m_rows.size())) return;
    Dialogs& dialogs = context().boxes();
    if (dialogs.ask(QStringLiteral("Are You Sure To Delete This Data Grid ?")) != Answer::Ok) return;
    const int id = m_rows[size_t(i)].ID;
    editor::deleteRestGrid(context().database(), id);
    if (context().dashboard)
        if (rest::RestGrids* grids = rest::RestGrids::of(*context().dashboard)) grids->dropResultViews(id);
    // After deletion the list selects its first row. The fields change only when the deleted row
    // was the one shown.
    fillList(0);
    if (m_shownId == id) {
        m_shownId = 0;
        const int next = m_list->currentRow();
        if (next >= 0) {
            showAndMark(m_rows[size_t(next)]);
            m_shownId = m_rows[size_t(next)].ID;
        }
    }
}

void RestClientPage::CloneThisRest1Click()
{
    // what the row shown holds is stored or dropped first
    leaveShownRow();
    if (m_rows.empty()) return;
    const int i = m_list->currentRow();
    // With no current row, the first row is cloned.
    const int source = m_rows[size_t(i >= 0 && i < int(m_rows.size()) ? i : 0)].ID;
    const int copy = clone::copyRow(context().database(), clone::RowKind::RestGrid, source, panelId());
    // A result of 0 means no copy was made, and the page stays as it is.
    if (!copy) return;
    fillList(copy);
    for (const RestGridEdit& r : m_rows)
        if (r.ID == copy) {
            const FlagScope loading(context().loadingFlag(), true);
            showAndMark(r);
        }
    m_shownId = copy;
    m_update->setEnabled(true);
    // Stores the copy as shown and builds its grid on the dashboard.
    bsSkinButton16Click(); // the copy goes on the dashboard
}

} // namespace qr
