/*
 * Handles the operator's presses on a running dashboard: label, picture and value-box presses,
 * right clicks, and choices in combo boxes, list boxes and date pickers. install wraps the host's
 * drag handlers so that they run the layout handler while the editor is open and these methods
 * otherwise. It also sets the choice and pop-up handlers. A press saves what it needs in member
 * fields and either starts a single-shot timer or, inside a pop-up, acts at once. The Click method
 * then reads the widget's row and follows its link or opens a value dialog.
 */
#include "dashboard/OperatorClicks.h"

#include "common/RunState.h"
#include "dashboard/DragSource.h"
#include "dashboard/PanelHost.h"
#include "dashboard/PanelSwitch.h"
#include "dashboard/RuntimeNames.h"
#include "dashboard/ToggleWrites.h"
#include "dashboard/WidgetLink.h"
#include "dashboard/WidgetLook.h"
#include "dashboard/WriteDialogs.h"
#include "platform/ClickFilter.h"
#include "platform/Clock.h"
#include "platform/ComponentList.h"
#include "platform/ExceptionGuard.h"
#include "platform/MarkedTimer.h"
#include "platform/Notices.h"
#include "platform/SqlExec.h"
#include "registry/VariableRegistry.h"
#include "registry/WritePaths.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSqlQuery>
#include <QWidget>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qr {

// What a click reads of its TagLabel or TagImages row.
struct OperatorClicks::LinkRow {
    // The row's link text, which WidgetLink parses.
    QString Notes;
    // The pop-up panel and the geometry read from the same row.
    PopUpRequestGeometry place;
};

namespace {

// Reads the first row, by ID, whose TagName matches in the given table; no match gives nullopt.
// The table name is joined into the SQL text, while the tag name is bound as a parameter.
std::optional<PopUpRequestGeometry> popUpRow(QSqlDatabase db, const QString& table, const QString& tagName,
                                             QString* notes = nullptr)
{
    QSqlQuery q = execSql(db,
                          QStringLiteral("SELECT IDPanel, PanelHeight, PanelWidth, PanelLeft, PanelTop, Notes FROM ") +
                              table + QStringLiteral(" WHERE TagName = ? ORDER BY ID LIMIT 1"),
                          {tagName});
    if (!q.next()) return std::nullopt;
    // Notes is column 5, read only when the caller asks for it; the right-click path does not.
    if (notes) *notes = q.value(5).toString();
    return PopUpRequestGeometry{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(),
                                q.value(4).toInt()};
}

// The operator is told of a link that leads nowhere; the text may come from
// anyone who edits the panel, so it is escaped.
void linkNotice(const QString& text)
{
    Notices::instance().show(QStringLiteral("WARNING"), text.toHtmlEscaped());
}

} // namespace

// Places a value dialog beside its box. A box left of limit.x opens the dialog from its left edge;
// otherwise the dialog's right edge meets the box's. A box above limit.y opens the dialog below
// it, and one lower opens it above. For example, box (100,50,80,20), notebook 200, dialog 426x317
// and limit (600,400) give (300,71). A box exactly on either limit gives nullopt, and the caller
// falls back.
std::optional<QPoint> valueDialogPlace(const QRect& box, int notebook, QSize dialog, QPoint limit)
{
    const int L = box.left(), T = box.top(), W = box.width(), H = box.height();
    if (L == limit.x() || T == limit.y()) return std::nullopt;
    const int left = L < limit.x() ? notebook + L : notebook + L + W - dialog.width();
    const int top = T < limit.y() ? T + H + 1 : T - H - dialog.height();
    return QPoint(left, top);
}

OperatorClicks::OperatorClicks(PanelHost& host, WritePaths& writes, std::shared_ptr<ToggleWrites> toggles,
                               ClickWindows windows)
    : QObject(&host), m_host(host), m_writes(writes), m_toggles(std::move(toggles)), m_windows(std::move(windows))
{
    // Each press kind has its own single-shot timer, so its Click runs only after ClickDelayMs,
    // and a new press restarts the wait.
    const std::pair<QTimer*, void (OperatorClicks::*)()> timers[] = {
        {&TmClick, &OperatorClicks::Label204Click},
        {&ImClick, &OperatorClicks::Label205Click},
        {&EdClick, &OperatorClicks::Label206Click},
    };
    for (const auto& [timer, click] : timers) {
        timer->setSingleShot(true);
        timer->setInterval(ClickDelayMs);
        // click = click copies the member pointer into the lambda, because a structured binding
        // cannot be captured directly before C++20.
        connect(timer, &QTimer::timeout, this, [this, click = click] { guarded([&] { (this->*click)(); }); });
    }
}

std::shared_ptr<OperatorClicks> OperatorClicks::install(PanelHost& host, WritePaths& writes,
                                                        std::shared_ptr<ToggleWrites> toggles, ClickWindows windows)
{
    // Each handler lambda holds a copy of c, which keeps the object alive while any of the host's
    // handlers exist.
    auto c = std::make_shared<OperatorClicks>(host, writes, std::move(toggles), std::move(windows));
    WidgetHandlers& h = host.handlers;
    // The handler already in place is kept as layout and still runs while the editor is open;
    // otherwise the runtime method runs. An empty layout handler makes the press do nothing in the
    // editor.
    auto runtime = [c](WidgetHandlers::DragHandler layout, void (OperatorClicks::*run)(QWidget*)) {
        return [c, layout = std::move(layout), run](QWidget* w) {
            if (c->m_host.isEditorOpen()) {
                if (layout) layout(w);
                return;
            }
            (c.get()->*run)(w);
        };
    };
    h.Label71StartDrag = runtime(h.Label71StartDrag, &OperatorClicks::Label71StartDrag);
    h.Image1StartDrag = runtime(h.Image1StartDrag, &OperatorClicks::Image1StartDrag);
    h.eSlaveIDStartDrag = runtime(h.eSlaveIDStartDrag, &OperatorClicks::eSlaveIDStartDrag);
    // A pop-up window gets no right-click handler, so a right click in a pop-up opens no further
    // pop-up.
    if (!host.isPopUp()) h.PopupMenu1Popup = [c](QWidget* w, const QPoint&) { c->PopupMenu1Popup(w); };
    h.dbcChange = [c](QComboBox* combo) { c->dbcChange(combo); };
    h.lboxChange = [c](QListWidget* list) { c->lboxChange(list); };
    h.DateTimePickerEx1Change = [c](QDateTimeEdit* picker) { c->DateTimePickerEx1Change(picker); };
    return c;
}

// --- presses --------------------------------------------------------------------

void OperatorClicks::Label71StartDrag(QWidget* label)
{
    if (!label) return;
    // The tag is saved before the timer starts, so a second press before the timeout overwrites it
    // and only the last press is followed.
    Label204Tag = ComponentList::tagOf(label);
    releaseMouseGrab();
    // Inside a pop-up the click runs at once, without the delay.
    if (m_host.isPopUp()) Label204Click();
    else TmClick.start();
}

void OperatorClicks::Image1StartDrag(QWidget* picture)
{
    if (!picture) return;
    Label205Tag = ComponentList::tagOf(picture);
    releaseMouseGrab();
    if (m_host.isPopUp()) Label205Click();
    else ImClick.start();
}

void OperatorClicks::eSlaveIDStartDrag(QWidget* box)
{
    if (!box) return;
    releaseMouseGrab();
    // Only a box tagged 1 on a writable dashboard opens a dialog; the grab is released first
    // either way.
    if (ComponentList::tagOf(box) != 1 || m_host.isReadOnly()) return;
    Label206.Left = box->x();
    Label206.Top = box->y();
    Label206.Width = box->width();
    // The box's height is kept in Tag, and Label206Click reads it back as the height of the box
    // rectangle.
    Label206.Tag = box->height();
    Label206.Hint = box->objectName();
    auto* edit = qobject_cast<QLineEdit*>(box);
    // A box that is not a QLineEdit gives its caption through a "text" property, which is empty if
    // it has none.
    Label206.Caption = edit ? edit->text() : box->property("text").toString();
    if (m_host.isPopUp()) Label206Click();
    else EdClick.start();
}

// --- label and picture clicks ------------------------------------------------------

void OperatorClicks::Label204Click()
{
    // A read-only dashboard, or a tag of 0 or less, ends the step without a query.
    if (m_host.isReadOnly() || Label204Tag <= 0) return endStep();
    LinkRow row;
    const auto place = popUpRow(m_host.database(), QStringLiteral("TagLabel"), names::itemLabel(Label204Tag), &row.Notes);
    if (!place) return endStep();
    row.place = *place;
    // Only a link that ran to completion ends the step; Skip, from a declined login, returns
    // without it.
    if (followLink(row, false) == EndStep::Run) endStep();
}

void OperatorClicks::Label205Click()
{
    if (m_host.isReadOnly() || Label205Tag <= 0) return endStep();
    LinkRow row;
    const auto place = popUpRow(m_host.database(), QStringLiteral("TagImages"), names::image(Label205Tag), &row.Notes);
    if (!place) return endStep();
    row.place = *place;
    if (followLink(row, true) == EndStep::Run) endStep();
}

OperatorClicks::EndStep OperatorClicks::followLink(const LinkRow& row, bool picture)
{
    WidgetLink link = WidgetLink::parse(row.Notes);
    if (m_host.isPopUp()) {
        // A pop-up's labels follow only ">:"; "|>" is no link there.
        const bool followed = link.kind == WidgetLink::Kind::PopUpLogin || (picture && link.kind == WidgetLink::Kind::Panel);
        if (!followed) link = WidgetLink{WidgetLink::Kind::Variable, row.Notes};
    }
    switch (link.kind) {
    case WidgetLink::Kind::Panel: panelLink(link.target, link.malformed); return EndStep::Run;
    case WidgetLink::Kind::PopUpLogin: return popUpLink(row, true);
    case WidgetLink::Kind::PopUp: return popUpLink(row, false);
    case WidgetLink::Kind::Variable:
        // Without a ToggleWrites, a variable press changes nothing but still ends the step.
        if (m_toggles)
            m_toggles->toggleVariable(link.target, picture ? ToggleWrites::Pressed::Picture : ToggleWrites::Pressed::Label);
        return EndStep::Run;
    }
    return EndStep::Run;
}

void OperatorClicks::panelLink(const QString& target, bool malformed)
{
    // A malformed link only shows a warning; nothing is queried or switched.
    if (malformed) {
        linkNotice(QStringLiteral("The Link \"") + target + QStringLiteral("\" Is Not Valid, Nothing Was Opened."));
        return;
    }
    // A link in a pop-up switches the main window's panel.
    PanelHost& main = m_windows.mainHost ? *m_windows.mainHost : m_host;
    // The name is compared through caseless on both sides; of several matching panels, the lowest
    // PanelID wins.
    QSqlQuery q = execSql(main.database(),
                          QStringLiteral("SELECT PanelID FROM ViewPanel WHERE caseless(PanelName) = caseless(?) ORDER BY PanelID LIMIT 1"),
                          {target});
    if (q.next()) {
        const int panelId = q.value(0).toInt();
        RunState* st = main.state;
        // No run state, or a link to the panel already on screen, leaves everything unchanged.
        if (!st || panelId == st->CurrentPanelID) return;
        MarkedTimer* events = main.eventTimer;
        const bool eventsRan = events && events->enabled();
        const int eventTag = events ? events->tag() : 0;
        // The event timer is paused and tagged before the switch, and its earlier tag is kept so
        // it can be restored.
        if (eventsRan) {
            events->setTag(tag::Paused);
            events->setEnabled(false);
        }
        releaseMouseGrab();
        // RenderDuration gets the start time in milliseconds, and PanelReady is cleared, before
        // GantiPanel runs.
        st->RenderDuration = Clock::instance().monotonicMs();
        st->PanelReady = false;
        // The timer is restored only when GantiPanel returned false, the timer was running before,
        // and nothing has re-enabled it in the meantime.
        if (!GantiPanel(main, panelId, {}, target) && eventsRan && !events->enabled()) {
            // The switch was undone: the panel on screen keeps its events.
            events->setTag(eventTag);
            events->setEnabled(true);
        }
        return;
    }
    // With no panel of that name, the target is checked against the keywords that open the data
    // log or the alarm log, or that quit.
    switch (WidgetLink{WidgetLink::Kind::Panel, target}.keyword()) {
    case WidgetLink::Keyword::DataLog:
        if (m_windows.openDataLog) m_windows.openDataLog();
        return;
    case WidgetLink::Keyword::AlarmLog:
        if (m_windows.openAlarmLog) m_windows.openAlarmLog();
        return;
    case WidgetLink::Keyword::Quit:
        if (m_windows.quit) m_windows.quit();
        return;
    case WidgetLink::Keyword::None:
        // A panel that does not exist (renamed or deleted): the operator is
        // told and everything stays as it is.
        linkNotice(QStringLiteral("Panel \"") + target + QStringLiteral("\" Does Not Exist, The Panel On Screen Stays."));
        return;
    }
}

OperatorClicks::EndStep OperatorClicks::popUpLink(const LinkRow& row, bool withLogin)
{
    const PopUpRequestGeometry& g = row.place;
    RunState* st = m_host.state;
    if (m_host.isPopUp()) {
        // A further pop-up of any panel but this window's own, whether or
        // not the panel list shows it; it opens without waiting.
        if (g.IDPanel == m_host.panelId()) return EndStep::Run;
        // A login is asked for only when lockPanel reports the panel as locked. A missing or
        // failed login skips both the pop-up and the end of the step.
        if (withLogin && m_windows.lockPanel && m_windows.lockPanel()) {
            if (!m_windows.login || !m_windows.login()) return EndStep::Skip;
        }
        if (st) st->NextPopUpPanel = g.IDPanel;
        if (m_windows.showPopUpPanel) m_windows.showPopUpPanel(g);
        return EndStep::Run;
    }
    // Outside a pop-up, a link to the panel already on screen is ignored.
    if (st && g.IDPanel == st->CurrentPanelID) return EndStep::Run;
    releaseMouseGrab();
    QSqlQuery q = execSql(m_host.database(), QStringLiteral("SELECT PanelName FROM ViewPanel WHERE PanelID = ?"),
                          {g.IDPanel});
    if (!q.next()) {
        popUpPanelMissing(g.IDPanel);
        return EndStep::Run;
    }
    const QString name = q.value(0).toString();
    // The query is finished before any window opens, which releases its result.
    q.finish();
    // A panel whose name contains ChartMarker opens the chart window instead, with NextPopUpPanel
    // telling it which panel; no login is asked for on this path.
    if (name.contains(ChartMarker)) {
        if (st) st->NextPopUpPanel = g.IDPanel;
        if (m_windows.showChartWindow) m_windows.showChartWindow();
        return EndStep::Run;
    }
    if (withLogin && m_windows.lockPanel && m_windows.lockPanel()) {
        if (!m_windows.login || !m_windows.login()) return EndStep::Skip;
    }
    if (st) st->NextPopUpPanel = g.IDPanel;
    if (m_windows.showPopUpPanel) m_windows.showPopUpPanel(g);
    return EndStep::Run;
}

void OperatorClicks::endStep()
{
#if defined(__GLIBC__)
    // The process gives back what the click's windows left unused.
    malloc_trim(0);
#endif
}

// --- value-box click ----------------------------------------------------------------

void OperatorClicks::Label206Click()
{
    // The row is found by the box's object name, saved in Label206.Hint at the press.
    QSqlQuery q = execSql(m_host.database(),
                          QStringLiteral("SELECT DataType, DataDisplay, ItemName, Notes, Scaling FROM TagItem "
                                         "WHERE TagName = ? ORDER BY ID LIMIT 1"),
                          {Label206.Hint});
    // A box with no TagItem row ends the step without a dialog.
    if (!q.next()) return endStep();
    const QString dataType = q.value(0).toString();
    const QString dataDisplay = q.value(1).toString();
    const QString itemName = q.value(2).toString();
    const QString notes = q.value(3).toString();
    const QString scaling = q.value(4).toString();
    q.finish();

    const QSize dashboard = m_host.panel ? m_host.panel->size() : QSize();
    // The limit splits the dashboard into quadrants for valueDialogPlace, so a 1024x768 panel
    // gives (588,411). With no panel, QSize() is -1 by -1, the limit becomes (-437,-358), and any
    // box at non-negative coordinates lies right of and below it.
    const QPoint limit(dashboard.width() - 436, dashboard.height() - 357);
    const QRect box(Label206.Left, Label206.Top, Label206.Width, Label206.Tag);
    // Without a notebook-width callback the dialog is placed with no horizontal offset.
    const int notebook = m_windows.notebookWidth ? m_windows.notebookWidth() : 0;
    auto place = [&](QDialog& f, QSize size) {
        if (m_host.isPopUp() && m_host.panel) {
            // A pop-up window is small: its dialogs open over its middle.
            f.move(m_host.panel->geometry().center() - QPoint(size.width() / 2, size.height() / 2));
        } else if (const auto at = valueDialogPlace(box, notebook, size, limit)) {
            f.move(*at);
        } else if (m_windows.centreOn) {
            // The fallback centres on centreOn using the dialog's current size, not the size
            // passed in; without centreOn the dialog is not moved.
            f.move(m_windows.centreOn->geometry().center() - QPoint(f.width() / 2, f.height() / 2));
        }
    };
    // The dialog shows ItemName, or the variable name from Notes when ItemName is empty.
    const QString shownName = itemName.isEmpty() ? notes : itemName;

    // Any other data type goes through TForm29, which is handed the write paths. A program
    // variable goes through TForm16 and is written here only when accepted.
    if (dataType != QLatin1String("Program Variables")) {
        if (m_host.state) m_host.state->WriteTargetName = notes;
        TForm29 f(m_writes, m_host.database(), notes);
        f.setWindowTitle(QStringLiteral("Update Data ") + dataDisplay);
        f.NameLabel->setText(shownName);
        f.VariableName = notes.trimmed();
        f.CurrentValueText = Label206.Caption;
        place(f, QSize(426, 317));
        f.exec();
        return endStep();
    }

    TForm16 f(m_host.database());
    f.saveDefault = m_windows.saveDefaultValue;
    f.setWindowTitle(QStringLiteral("Edit Data Type : ") + dataDisplay);
    f.NameLabel->setText(shownName);
    f.eNew->clear();
    f.eOLD->setText(Label206.Caption);
    f.VariableName = notes.trimmed();
    place(f, QSize(384, 352));
    if (f.exec() == QDialog::Accepted) {
        const QString entry = f.eNew->text();
        // A published value goes out as typed; a stored one without blanks.
        const bool published = m_host.registry && m_host.registry->TopicNameList.indexOfName(notes) >= 0;
        m_writes.WriteProgramValue(notes, published ? entry : entry.trimmed(), scaling);
    }
    endStep();
}

// --- right click ------------------------------------------------------------------------

void OperatorClicks::PopupMenu1Popup(QWidget* sender)
{
    // While the editor is open a right click does nothing here, and a locked panel first needs a
    // successful login.
    if (!sender || m_host.isEditorOpen()) return;
    if (m_windows.lockPanel && m_windows.lockPanel()) {
        if (!m_windows.login || !m_windows.login()) return;
    }
    QString table, tagName;
    // The widget's kind decides the table and the TagName to look up. Value boxes, radio items and
    // labels use their object name, and toggle switches and pictures use a name built from their
    // tag.
    switch (DragSource::kindOf(sender)) {
    case DragKind::ValueBox:
    case DragKind::RadioItem:
        table = QStringLiteral("TagItem");
        tagName = sender->objectName();
        break;
    case DragKind::ToggleSwitch:
        table = QStringLiteral("TagItem");
        tagName = names::itemData(ComponentList::tagOf(sender));
        break;
    case DragKind::Label:
        table = QStringLiteral("TagLabel");
        tagName = sender->objectName();
        break;
    case DragKind::Picture:
        table = QStringLiteral("TagImages");
        tagName = names::image(ComponentList::tagOf(sender));
        break;
    default: return; // combo boxes, list boxes: no pop-up of their own
    }
    const auto g = popUpRow(m_host.database(), table, tagName);
    // A row without a pop-up panel, with IDPanel 0 or less, opens nothing.
    if (!g || g->IDPanel <= 0) return;
    // The request is recorded in the run state and is also passed on through requestPopUp when
    // that is set.
    if (m_host.state) {
        m_host.state->NextPopUpPanel = g->IDPanel;
        m_host.state->requests.PopUpRequest = true;
    }
    if (m_windows.requestPopUp) m_windows.requestPopUp(*g);
}

// --- choosing inputs ---------------------------------------------------------------------

void OperatorClicks::storeChoice(const QString& name, const QString& value)
{
    if (!m_host.registry) return;
    // The index is looked up each time a choice is made rather than kept from the build.
    const int i = m_host.registry->indexOf(name);
    if (i < 0) return; // the variable no longer exists under that name
    m_host.registry->store(i, value);
}

void OperatorClicks::dbcChange(QComboBox* combo)
{
    if (combo) storeChoice(hintOf(combo), combo->currentText());
}

void OperatorClicks::lboxChange(QListWidget* list)
{
    if (!list) return;
    // Only the first selected item counts; the label pass builds the list for single selection.
    const QList<QListWidgetItem*> chosen = list->selectedItems();
    if (chosen.isEmpty()) return;
    storeChoice(hintOf(list), chosen.first()->text());
}

void OperatorClicks::DateTimePickerEx1Change(QDateTimeEdit* picker)
{
    // The date is stored as yyyy-MM-dd and the time part is dropped; unlike the combo and list
    // cases, the hint is trimmed first.
    if (picker) storeChoice(hintOf(picker).trimmed(), picker->date().toString(QStringLiteral("yyyy-MM-dd")));
}

} // namespace qr
