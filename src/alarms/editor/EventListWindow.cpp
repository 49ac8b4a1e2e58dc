/*
 * Lays out the event list window over one EventTables built with the list rules. The events are on
 * the left, the current event's fields and conditions beside them, the item actions with a grid
 * and pickers on the right, and the label and picture actions below. The tables are filled on each
 * show, once the configuration file is free. Every way out goes through letGo, which stores
 * pending typing and closes the tables; only then does the dialog finish, with Accepted.
 */
#include "alarms/editor/EventListWindow.h"

#include "platform/WheelNeedsFocus.h"
#include "widgets/ColorField.h"
#include "alarms/editor/EventForms.h"
#include "platform/ColumnTitles.h"
#include "platform/ConfigDatabase.h"
#include "platform/LoadWhenFree.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionGuard.h"
#include "platform/TableBinding.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qr {

namespace {

// Under an action part's navigator, a grid of its rows' action names, so the
// event's label or picture actions can be seen as a list and picked there.
QWidget* withNameGrid(QWidget* part, TableRows& rows, const QString& name)
{
    // The part's own rows get a single Action Name column for this grid.
    rows.setColumns({{QStringLiteral("ActionName"), QStringLiteral("Action Name")}});
    auto* grid = new RowsGrid(rows, part);
    grid->setObjectName(name);
    grid->horizontalHeader()->setStretchLastSection(true);
    auto* box = qobject_cast<QVBoxLayout*>(part->layout());
    // the part ends in a stretch; the grid takes that room
    if (QLayoutItem* stretch = box->itemAt(box->count() - 1); stretch && stretch->spacerItem()) delete box->takeAt(box->count() - 1);
    // Stretch factor 1 lets the grid grow with the window.
    box->addWidget(grid, 1);
    return part;
}

} // namespace


// m_path is the file behind the named connection, looked up once here for loadWhenFree. The false
// argument keeps this lookup from opening the connection.
EventListWindow::EventListWindow(const QString& connectionName, RunState* state, int panelId, QWidget* parent, Dialogs* dialogs)
    : QDialog(parent, Qt::FramelessWindowHint),
      m_tables(new EventTables(connectionName, state, EventEditRules::list(), this)),
      m_panelId(panelId),
      m_path(ConfigDatabase::pathOf(QSqlDatabase::database(connectionName, false))),
      m_dialogs(dialogs)
{
    wheelOnlyWithFocus(this);
    setObjectName(QStringLiteral("TForm17"));
    EventTables& t = *m_tables;
    auto* grid = new QGridLayout(this);

    // the events
    auto* events = new QVBoxLayout;
    auto* title = new QLabel(QStringLiteral("List Event Monitoring"), this);
    title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14pt;"));
    events->addWidget(title);
    QPushButton* create = link(QStringLiteral("Create New Event"), QStringLiteral("CreateEvent"), this);
    connect(create, &QPushButton::clicked, this, [this] { guarded([this] { createEvent(); }); });
    events->addWidget(create);
    t.events.setColumns({{QStringLiteral("EventName"), QStringLiteral("Event Name"), false, true, {}}});
    auto* eventGrid = new RowsGrid(t.events, this);
    eventGrid->setObjectName(QStringLiteral("EventGrid"));
    // The grid only selects events. Names are typed in the Event Name field, which createEvent
    // focuses.
    eventGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    events->addWidget(eventGrid);
    // The events column spans both rows of the grid. The details sit at row 0, column 1; the item
    // actions at row 0, column 2; the labels and pictures across row 1, columns 1 and 2.
    grid->addLayout(events, 0, 0, 2, 1);

    // the event's own fields
    auto* details = new QVBoxLayout;
    QPushButton* close = link(QStringLiteral(" X "), QStringLiteral("CloseWindow"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    details->addWidget(close, 0, Qt::AlignRight);
    auto* form = new QFormLayout;
    addEventTextFields(t, form, this);
    details->addLayout(form);
    auto* eventNav = new RowsNavigator(t.events, this);
    eventNav->setObjectName(QStringLiteral("EventNavigator"));
    details->addWidget(eventNav);
    auto* once = new QCheckBox(QStringLiteral("Run Once Only"), this);
    bindCheckBox(once, t.events, QStringLiteral("RunOnce"));
    details->addWidget(once);
    auto* show = new QCheckBox(QStringLiteral("Show Popup Message When Event Is Triggering"), this);
    bindCheckBox(show, t.events, QStringLiteral("EventShowMessage"));
    details->addWidget(show);
    details->addWidget(new QLabel(QStringLiteral("iOVariable to monitor :"), this));
    details->addWidget(makeConditionPart(t, QStringLiteral("When iOVariable Name"), this));
    grid->addLayout(details, 0, 1);

    // the item actions: a grid and the look of the current one
    auto* items = new QVBoxLayout;
    items->addWidget(new QLabel(QStringLiteral("Action plan for this condition"), this));
    // Column 3, "Publish to Broker", is the one the click handler below toggles; a column added
    // before it would shift that index.
    t.itemActions.setColumns({{QStringLiteral("ActionName"), QStringLiteral("Action Name")},
                              {QStringLiteral("ID"), QStringLiteral("iOVariable Name"), false, false,
                               [&t](const QVariant& id) { return t.itemVariable(id); }},
                              {QStringLiteral("NewDataValue"), QStringLiteral("Set iOVariable With a New Value")},
                              {QStringLiteral("ChangeDataModbus"), QStringLiteral("Publish to Broker"), true, true, {}}});
    m_itemGrid = new RowsGrid(t.itemActions, this);
    m_itemGrid->setObjectName(QStringLiteral("ItemActionGrid"));
    wrapColumnTitles(m_itemGrid); // the window's side is narrow for these titles
    // Column 1 shows and picks the item as the condition grid does, through chooseItem on the item
    // actions.
    m_itemGrid->setLookupColumn(1, [&t] { return itemChoices(t); }, [&t](int id) { t.chooseItem(t.itemActions, id); });
    // a Boolean cell is never edited as text: a click toggles it
    connect(m_itemGrid, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        // Any click on column 3 toggles the cell, including the click that moves to another row.
        if (index.column() == 3) guarded([&] { saveBoolean(index.row()); });
    });
    items->addWidget(m_itemGrid);
    auto* itemNav = new RowsNavigator(t.itemActions, this);
    itemNav->setObjectName(QStringLiteral("ItemActionNavigator"));
    items->addWidget(itemNav);
    auto* look = new QFormLayout;
    auto* variable = new QLineEdit(this);
    variable->setReadOnly(true);
    // The read-only name follows both a move to another row and a change of the ID within the
    // current row.
    connect(&t.itemActions, &TableRows::currentChanged, variable,
            [variable, &t] { variable->setText(t.itemVariable(t.itemActions.value(QStringLiteral("ID")))); });
    connect(&t.itemActions, &QAbstractItemModel::dataChanged, variable,
            [variable, &t] { variable->setText(t.itemVariable(t.itemActions.value(QStringLiteral("ID")))); });
    look->addRow(QStringLiteral("for iOVariable Name :"), variable);
    auto* font = new ColorField(this);
    font->setFixedWidth(90);
    font->setObjectName(QStringLiteral("eNewFontColor"));
    auto* back = new ColorField(this);
    back->setFixedWidth(90);
    back->setObjectName(QStringLiteral("eNewBackgroundColor"));
    look->addRow(QStringLiteral("Font Color :"), font);
    look->addRow(QStringLiteral("Background Color :"), back);
    // Every part of this window is on view at once, so each picker change counts as shown.
    bindPickers(t, EventTables::ActionKind::Item, font, back, [] { return true; });
    auto* attribute = new QCheckBox(QStringLiteral("Change Item Atrribute On Panel"), this);
    bindCheckBox(attribute, t.itemActions, QStringLiteral("ChangeAttribute"));
    look->addRow(QString(), attribute);
    items->addLayout(look);
    grid->addLayout(items, 0, 2);

    // labels and pictures
    auto* objects = new QVBoxLayout;
    objects->addWidget(new QLabel(QStringLiteral("Object in Quantrove to change for this condition"), this));
    auto* both = new QHBoxLayout;
    // Both parts get a `shown` test that is always true, for the same reason. The picture part
    // uses the list captions.
    both->addWidget(withNameGrid(makeLabelActionPart(t, [] { return true; }, this), t.labelActions,
                                 QStringLiteral("LabelActionGrid")));
    both->addWidget(withNameGrid(makeImageActionPart(t, [] { return true; }, this, true), t.imageActions,
                                 QStringLiteral("ImageActionGrid")));
    objects->addLayout(both);
    grid->addLayout(objects, 1, 1, 1, 2);
    keepColumnTitlesWholeIn(this);
}

void EventListWindow::showEvent(QShowEvent* e)
{
    // The window reloads on each show; EventTables::open first closes whatever was loaded before.
    QDialog::showEvent(e);
    // opened while another program holds the file: filled once it is free
    loadWhenFree(this, m_path, [this] { m_tables->open(m_panelId); });
}

bool EventListWindow::letGo()
{
    bool left = false;
    // If storing or closing throws, guarded stops it before `left` is set, so the window stays
    // open.
    guarded([this, &left] {
        endTyping(this);
        m_tables->close();
        left = true;
    });
    return left;
}

void EventListWindow::done(int)
{
    // The requested result is ignored: reject(), and so Esc, ends here too and still gives
    // Accepted.
    if (!letGo()) return;
    QDialog::done(QDialog::Accepted);
}

void EventListWindow::closeEvent(QCloseEvent* e)
{
    if (!letGo()) {
        // Ignoring the event keeps the window open on the row that could not be stored.
        e->ignore();
        return;
    }
    // The result is set both before and after the base handler, so it reads Accepted whatever that
    // handler does.
    setResult(QDialog::Accepted);
    QDialog::closeEvent(e);
    setResult(QDialog::Accepted); // every way of closing gives OK
}

void EventListWindow::createEvent()
{
    m_tables->createEvent();
    // The name edit added by addEventTextFields gets focus, because a new event is stored only
    // once it has a name.
    if (auto* name = findChild<QLineEdit*>(QStringLiteral("EventName"))) name->setFocus();
}

void EventListWindow::saveBoolean(int row)
{
    TableRows& rows = m_tables->itemActions;
    // An empty table has no row to toggle, so only a message is shown.
    if (rows.isEmpty()) {
        boxesOr(m_dialogs).message(BoxKind::Information, QStringLiteral("No Record To Save..!"));
        return;
    }
    // moving to the row it is on would leave it: a new row nobody changed yet
    // would go, and the tick with it onto its neighbour
    if (row != rows.current()) rows.setCurrent(row);
    // Null or 0 reads as 0 and becomes 1; any other value becomes 0. For example, 1 gives 0.
    rows.setValue(QStringLiteral("ChangeDataModbus"), rows.value(QStringLiteral("ChangeDataModbus")).toInt() != 0 ? 0 : 1);
}

} // namespace qr
