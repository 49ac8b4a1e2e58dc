/*
 * Builds the event page: a grid of the panel's TagEvent rows with their fields and navigator, and
 * below it tabs for conditions and for actions. One EventTables object feeds all of them. Events
 * are created, deleted and posted through EventTables. Focus entering the condition grid posts the
 * pending event, and the navigators' Insert buttons move focus there to make that happen. The
 * event list window runs while the tables are closed, and they reopen once the configuration file
 * is free. The modal loop and the body editor are function members and can be replaced.
 */
#include "editor/pages/EventPage.h"

#include "alarms/editor/BodyEditorDialog.h"
#include "alarms/editor/EventForms.h"
#include "alarms/editor/EventListWindow.h"
#include "platform/ConfigDatabase.h"
#include "platform/LoadWhenFree.h"
#include "editor/pages/OutboxPage.h"
#include "editor/pages/PageSwitch.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionGuard.h"
#include "platform/SqlExec.h"
#include "platform/TableBinding.h"
#include "widgets/TabStrip.h"
#include "widgets/WrapCheckBox.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qr {

namespace {

// Focus entering the condition grid posts a pending event first.
class FocusIn : public QObject {
public:
    // The filter's parent decides its lifetime.
    FocusIn(QObject* parent, std::function<void()> run) : QObject(parent), m_run(std::move(run)) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        // The event is let through, so the grid takes focus as usual.
        if (e->type() == QEvent::FocusIn) guarded(m_run);
        return false;
    }

private:
    std::function<void()> m_run;
};


} // namespace

EventPage::EventPage(EditorContext& context, QWidget* parent)
    : EditorPage(context, parent), m_tables(new EventTables(context.connectionName, context.state, EventEditRules::page(), this))
{
    setObjectName(QStringLiteral("PageEvent"));
    runModal = [](QDialog& d) { return d.exec(); };
    bodyEditor = [](QWidget* p, QString& text) { return BodyEditorDialog::edit(p, text); };
    EventTables& t = *m_tables;

    auto* layout = new QVBoxLayout(body());
    // left: the events
    auto* left = new QVBoxLayout;
    t.events.setColumns({{QStringLiteral("EventName"), QStringLiteral("Event Name"), false, true, {}}});
    auto* grid = new RowsGrid(t.events, this);
    grid->setObjectName(QStringLiteral("EventGrid"));
    // This grid only picks rows. Event fields are edited in the form below it.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    left->addWidget(grid);
    auto* form = new QFormLayout;
    addEventTextFields(t, form, this);
    // the longest caption of the page: wrapped when a scroll bar takes room
    auto* show = new WrapCheckBox(QStringLiteral("Show Popup Message When Event Is Triggering"), this);
    show->setObjectName(QStringLiteral("EventShowMessage"));
    bindCheckBox(show, t.events, QStringLiteral("EventShowMessage"));
    form->addRow(show);
    auto* once = new QCheckBox(QStringLiteral("Run Once Only"), this);
    once->setObjectName(QStringLiteral("RunOnce"));
    bindCheckBox(once, t.events, QStringLiteral("RunOnce"));
    form->addRow(once);
    left->addLayout(form);
    auto* eventNav = new RowsNavigator(t.events, this);
    eventNav->setObjectName(QStringLiteral("EventNavigator"));
    left->addWidget(eventNav);
    auto* links = new QHBoxLayout;
    QPushButton* list = link(QStringLiteral("List Event Monitoring"), QStringLiteral("ListEvents"), this);
    QPushButton* del = link(QStringLiteral("Delete Event"), QStringLiteral("DeleteEvent"), this);
    links->addWidget(list);
    links->addWidget(del);
    left->addLayout(links);
    auto* create = new QPushButton(QStringLiteral("Create New Event Monitoring"), this);
    create->setObjectName(QStringLiteral("CreateEvent"));
    left->addWidget(create);
    layout->addLayout(left);
    connect(list, &QPushButton::clicked, this, [this] { guarded([this] { listEvents(); }); });
    connect(del, &QPushButton::clicked, this, [this] { guarded([this] { deleteEvent(); }); });
    connect(create, &QPushButton::clicked, this, [this] { guarded([this] { createEvent(); }); });

    // right: conditions and actions
    m_subPages = new QTabWidget(this);
    m_subPages->setObjectName(QStringLiteral("EventSubPages"));
    RowsGrid* conditionGrid = nullptr;
    RowsNavigator* conditionNav = nullptr;
    m_subPages->addTab(makeConditionPart(t, QStringLiteral("When iOVariable is"), m_subPages, &conditionGrid, &conditionNav),
                       QStringLiteral("iOVariable To Monitor"));
    // The hook is the grid's child, so it is deleted with the grid.
    conditionGrid->installEventFilter(new FocusIn(conditionGrid, [this] { conditionGridEntered(); }));
    // Insert on either the condition or the event navigator moves focus to the condition grid,
    // which runs the hook above and posts the pending event.
    auto focusConditions = [conditionGrid](RowsNavigator::Button b) {
        if (b == RowsNavigator::Insert) conditionGrid->setFocus();
    };
    connect(conditionNav, &RowsNavigator::clicked, this, focusConditions);
    connect(eventNav, &RowsNavigator::clicked, this, focusConditions);

    m_actionPages = new QTabWidget(m_subPages);
    m_actionPages->setObjectName(QStringLiteral("ActionPages"));
    // Each of the first three parts gets a test for whether its own tab shows. Indexes 0, 1 and 2
    // follow the order the tabs are added in.
    m_actionPages->addTab(makeItemActionPart(t, [this] { return actionPageShown(0); }, m_actionPages), QStringLiteral("Item Tag"));
    m_actionPages->addTab(makeLabelActionPart(t, [this] { return actionPageShown(1); }, m_actionPages), QStringLiteral("Text Label"));
    m_actionPages->addTab(makeImageActionPart(t, [this] { return actionPageShown(2); }, m_actionPages), QStringLiteral("Image"));
    m_actionPages->addTab(makeApplicationActionPart(t, m_actionPages), QStringLiteral("Run Application"));
    QWidget* mailPart = makeMailActionPart(t, [this] { editBody(); }, m_actionPages);
    m_actionPages->addTab(mailPart, QStringLiteral("Send Email"));
    // bsSkinButton1Click: the account every outbox action sends with
    auto* editAccount = new QPushButton(QStringLiteral("Edit eMail Account"), mailPart);
    editAccount->setObjectName(QStringLiteral("bsSkinButton1"));
    // The button goes before the last item of the mail part's box layout. If that layout is not a
    // box layout, no layout places the button.
    if (auto* box = qobject_cast<QBoxLayout*>(mailPart->layout())) box->insertWidget(box->count() - 1, editAccount, 0, Qt::AlignLeft);
    connect(editAccount, &QPushButton::clicked, this, [this] {
        guarded([this] {
            // If no page is named "PagePanel"... rather, if no OutboxPage is named "PageOutbox",
            // the click does nothing.
            if (auto* outbox = qobject_cast<OutboxPage*>(findEditorPage(this, QStringLiteral("PageOutbox")))) outbox->open();
        });
    });
    m_actionBox = TabStrip::over(m_actionPages, m_subPages);
    m_subPages->addTab(m_actionBox, QStringLiteral("Action Plan for this condition"));
    // the Insert button of an action navigator focuses its "Action Name :"
    for (const char* part : {"ItemAction", "LabelAction", "ImageAction", "ApplicationAction", "MailAction"}) {
        // The navigator and the first field are found by name. A part lacking either one gets no
        // connection.
        auto* nav = m_actionPages->findChild<RowsNavigator*>(QString::fromLatin1(part) + QStringLiteral("Navigator"));
        // the outbox action's first field is its subject
        const QString first = QLatin1String(part) == QLatin1String("MailAction") ? QStringLiteral("EmailSubject")
                                                                                : QString::fromLatin1(part) + QStringLiteral("Name");
        auto* edit = m_actionPages->findChild<QLineEdit*>(first);
        if (nav && edit)
            connect(nav, &RowsNavigator::clicked, edit, [edit](RowsNavigator::Button b) {
                if (b == RowsNavigator::Insert) edit->setFocus();
            });
    }
    // conditions and actions below the events: the side panel is too narrow
    // for the two side by side
    layout->addWidget(TabStrip::over(m_subPages, body()), 1);
}

bool EventPage::actionPageShown(int index) const
{
    // Example: the Image part (index 2) counts as shown only while the action tab is current and
    // its inner tab index is 2.
    return m_subPages->currentWidget() == m_actionBox && m_actionPages->currentIndex() == index;
}

void EventPage::loadPage()
{
    RunState* state = context().state;
    // Without a run state the page works on panel 0.
    const int panel = state ? state->CurrentPanelID : 0;
    // the latches start cleared each time the editor fills its pages
    execSql(context().database(), QStringLiteral("UPDATE TagEvent SET EventAction = 0 WHERE PanelID = ?"), {panel});
    // The tables open after the reset, so they read the cleared latches.
    m_tables->open(panel);
    m_subPages->setCurrentIndex(0);
}

void EventPage::showEvent(QShowEvent* e)
{
    EditorPage::showEvent(e);
    RunState* state = context().state;
    // A show from the window system, or a show while the editor loads every page, does not reload.
    // Otherwise the load waits until the configuration file is free.
    if (e->spontaneous() || !state || state->LoadingEditor) return;
    loadWhenFree(this, configPath(), [this] { loadPage(); });
}

void EventPage::closePage() { m_tables->close(); }

void EventPage::leavePage() { m_tables->events.leaveRow(); }

QString EventPage::configPath() { return ConfigDatabase::pathOf(context().database()); }

void EventPage::createEvent()
{
    m_tables->createEvent();
    // The conditions tab comes to the front, and focus goes to the name field if it exists.
    m_subPages->setCurrentIndex(0);
    if (auto* name = findChild<QLineEdit*>(QStringLiteral("EventName"))) name->setFocus();
}

void EventPage::conditionGridEntered() { m_tables->postEvent(); }

void EventPage::deleteEvent()
{
    Dialogs& dialogs = context().boxes();
    m_tables->deleteEvent(dialogs);
}

void EventPage::listEvents()
{
    // The panel is read before close(), and the same panel is reopened afterwards.
    const int panel = m_tables->panelId();
    m_tables->close();
    {
        // The window has no parent and lives in this block, so it is gone before the rows reopen.
        // It sits at the corner, as wide as the wider of the dashboard and its top window, and as
        // tall as the dashboard.
        EventListWindow window(context().connectionName, context().state, panel, nullptr);
        window.move(0, 0);
        if (context().dashboard && context().dashboard->panel) {
            QWidget* dashboard = context().dashboard->panel;
            const QWidget* top = dashboard->window();
            window.resize(qMax(top ? top->width() : 0, dashboard->width()), dashboard->height());
        }
        runModal(window);
    }
    // the rows again, once the file is free if another program holds it now
    loadWhenFree(this, configPath(), [this, panel] { m_tables->open(panel); });
}

void EventPage::editBody()
{
    TableRows& mail = m_tables->mailActions;
    // Without a current mail row there is no body to edit.
    if (mail.current() < 0) return;
    QString body = mail.value(QStringLiteral("EmailBody")).toString().trimmed();
    // False from the editor leaves the row untouched.
    if (!bodyEditor(this, body)) return;
    mail.setValue(QStringLiteral("EmailBody"), body.trimmed()); // posted with the row through the navigator
}

} // namespace qr
