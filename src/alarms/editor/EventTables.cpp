/*
 * Holds the data sets of one panel's events: the events themselves and six detail tables, each
 * filtered on the current event's ID. It also keeps in-memory lists of the panel's items, labels
 * and pictures, read by loadLists. The constructor wires the defaults for new rows, the posting
 * hooks, and the move of the details with the event. open() must come first: it stores the panel,
 * loads the lists and opens the events, whose current row drives openDetails. Each picker pair is
 * state shared between the action tables and the colour fields: showPickers sets it from a row,
 * pickerChanged sets it from a field, and the beforePost hooks write it into the row.
 */
#include "alarms/editor/EventTables.h"

#include "common/AppException.h"
#include "platform/Dialogs.h"
#include "platform/SqlExec.h"

#include <QSqlDatabase>
#include <QSqlError>

namespace qr {

namespace {

// These detail tables are removed with an event, each by EventID, before the event row itself.
const QString EventDetails[] = {QStringLiteral("TagActionImages"), QStringLiteral("TagActionLabel"), QStringLiteral("TagAction"),
                                QStringLiteral("TagCondition"), QStringLiteral("TagActionApplication"), QStringLiteral("TagActionMail")};

// A colour that is not set in the row counts as 0, so a picker never receives a null.
QVariant colourOr0(const QVariant& v) { return v.isNull() ? QVariant(0) : v; }

} // namespace

EventTables::EventTables(const QString& connectionName, RunState* state, EventEditRules rules, QObject* parent)
    : QObject(parent),
      events(connectionName, QStringLiteral("TagEvent"), QStringLiteral("EventID"), this),
      conditions(connectionName, QStringLiteral("TagCondition"), QStringLiteral("ConditionID"), this),
      itemActions(connectionName, QStringLiteral("TagAction"), QStringLiteral("ActionID"), this),
      labelActions(connectionName, QStringLiteral("TagActionLabel"), QStringLiteral("ActionID"), this),
      imageActions(connectionName, QStringLiteral("TagActionImages"), QStringLiteral("ActionID"), this),
      appActions(connectionName, QStringLiteral("TagActionApplication"), QStringLiteral("ActionID"), this),
      mailActions(connectionName, QStringLiteral("TagActionMail"), QStringLiteral("ActionID"), this),
      m_connection(connectionName), m_state(state), m_rules(rules)
{
    events.setOrder(QStringLiteral("PanelID, EventID"));
    // Only the events and the four action tables listed here require a name; conditions and mail
    // actions post without one.
    events.requireName(QStringLiteral("EventName"), QStringLiteral("Event Name"));
    for (TableRows* t : {&itemActions, &labelActions, &imageActions, &appActions})
        t->requireName(QStringLiteral("ActionName"), QStringLiteral("Action Name"));
    // A new event belongs to the open panel and runs once only, with no popup message.
    events.onNewRecord = [this](TableRows& t) {
        t.setValue(QStringLiteral("PanelID"), m_panelId);
        t.setValue(QStringLiteral("EventAction"), 0);
        t.setValue(QStringLiteral("EventShowMessage"), 0);
        t.setValue(QStringLiteral("RunOnce"), 1);
    };
    // Both a move to another event and a post refilter the details, so after a post they are
    // filtered on the event's key as it now stands.
    connect(&events, &TableRows::currentChanged, this, [this] { openDetails(); });
    events.afterPost = [this](TableRows&) { openDetails(); };
    // Deleting an event goes through removeEventRows, so its detail rows are removed in the same
    // transaction.
    events.deleteRow = [this](TableRows& t) { removeEventRows(t.key()); };
    for (TableRows* t : {&conditions, &itemActions, &labelActions, &imageActions, &appActions, &mailActions})
        t->setMaster(events, QStringLiteral("EventID"));

    conditions.onNewRecord = [this](TableRows& t) {
        // With conditionDefaults a new condition starts as "= 0"; without them, both the operator
        // and the value start empty.
        t.setValue(QStringLiteral("ConditionSymbol"), m_rules.conditionDefaults ? QStringLiteral("=") : QString());
        t.setValue(QStringLiteral("DataValue"), m_rules.conditionDefaults ? QStringLiteral("0") : QString());
    };
    // The stored text is rebuilt at each post from the item's variable name. For example, item
    // "Level" with "<" and "-5" gives "Level < (-5)" on the Event page.
    conditions.beforePost = [this](TableRows& t) {
        t.setValue(QStringLiteral("ConditionParameter"),
                   conditionParameter(itemVariable(t.value(QStringLiteral("ID"))), t.value(QStringLiteral("ConditionSymbol")).toString(),
                                      t.value(QStringLiteral("DataValue")).toString(), m_rules.conditionText));
    };

    // A new item action publishes nothing, has the new value "0", and leaves the attributes
    // unchanged.
    itemActions.onNewRecord = [](TableRows& t) {
        t.setValue(QStringLiteral("ChangeDataModbus"), 0);
        t.setValue(QStringLiteral("NewDataValue"), QStringLiteral("0"));
        t.setValue(QStringLiteral("ChangeAttribute"), 0);
    };
    mailActions.onNewRecord = [](TableRows& t) {
        t.setValue(QStringLiteral("IsSend"), 0);
        t.setValue(QStringLiteral("EmailPriority"), QStringLiteral("Highest"));
        // These text fields start as empty strings rather than null.
        for (const char* f : {"EmailSubject", "SendTo", "CC", "BCC", "EmailBody"}) t.setValue(QString::fromLatin1(f), QString());
    };

    // The "old" columns record how the widget looked when the action was
    // edited; only the editor writes them (the engine's own posts keep them).
    itemActions.beforePost = [this](TableRows& t) {
        // When halted() is false, the row posts with the colour columns it already has.
        if (!halted()) return;
        const PickerPair p = m_pickers[int(ActionKind::Item)];
        t.setValue(QStringLiteral("NewTagFontColor"), p.first);
        t.setValue(QStringLiteral("NewTagBackgroundColor"), p.second);
        // With no items loaded, only the new colours are written.
        if (ListItem.empty()) return;
        int row = m_currentItem;
        // The last item whose ID matches the row wins; with no match, the index of the last choice
        // (m_currentItem) is used. For loaded IDs {3, 7}, ID 7 gives index 1. A null ID, which
        // toInt reads as 0, matches nothing because of the isNull check.
        for (size_t i = 0; i < ListItem.size(); ++i)
            if (ListItem[i].ID == t.value(QStringLiteral("ID")).toInt() && !t.value(QStringLiteral("ID")).isNull()) row = int(i);
        const ListItemRow& item = ListItem[size_t(row)];
        t.setValue(QStringLiteral("TagFontColor"), item.TagFontColor);
        t.setValue(QStringLiteral("TagBackgroundColor"), item.TagBackgroundColor);
    };
    labelActions.beforePost = [this](TableRows& t) {
        if (!halted()) return;
        const PickerPair p = m_pickers[int(ActionKind::Label)];
        t.setValue(QStringLiteral("NewTagFontColor"), p.first);
        t.setValue(QStringLiteral("NewTagBackgroundColor"), p.second);
        // The same lookup runs for labels, and the label's caption is stored beside its old
        // colours.
        if (ListTag.empty()) return;
        int row = m_currentLabel;
        for (size_t i = 0; i < ListTag.size(); ++i)
            if (ListTag[i].ID == t.value(QStringLiteral("ID")).toInt() && !t.value(QStringLiteral("ID")).isNull()) row = int(i);
        const ListTagRow& label = ListTag[size_t(row)];
        t.setValue(QStringLiteral("TagCaption"), label.TagCaption);
        t.setValue(QStringLiteral("TagFontColor"), label.TagFontColor);
        t.setValue(QStringLiteral("TagBackgroundColor"), label.TagBackgroundColor);
    };
    imageActions.beforePost = [this](TableRows& t) {
        if (!halted()) return;
        const PickerPair p = m_pickers[int(ActionKind::Image)];
        t.setValue(QStringLiteral("OldColor"), p.first);
        t.setValue(QStringLiteral("NewColor"), p.second);
        if (ListImages.empty()) return;
        int row = m_currentImage;
        for (size_t i = 0; i < ListImages.size(); ++i)
            if (ListImages[i].ID == t.value(QStringLiteral("ID")).toInt() && !t.value(QStringLiteral("ID")).isNull()) row = int(i);
        const ListImagesRow& image = ListImages[size_t(row)];
        t.setValue(QStringLiteral("Visible"), image.Visible);
        t.setValue(QStringLiteral("PosX"), image.PosX);
        t.setValue(QStringLiteral("PosY"), image.PosY);
        // Height and width are stored only under the rules that ask for them.
        if (m_rules.pictureSizeOnPost) {
            t.setValue(QStringLiteral("Height"), image.Height);
            t.setValue(QStringLiteral("Width"), image.Width);
        }
    };

    // Each move to an action row shows that row's stored colours in the pickers of its kind.
    itemActions.afterScroll = [this](TableRows& t) {
        if (halted()) showPickers(ActionKind::Item, t.value(QStringLiteral("NewTagFontColor")), t.value(QStringLiteral("NewTagBackgroundColor")));
    };
    labelActions.afterScroll = [this](TableRows& t) {
        if (halted()) showPickers(ActionKind::Label, t.value(QStringLiteral("NewTagFontColor")), t.value(QStringLiteral("NewTagBackgroundColor")));
    };
    imageActions.afterScroll = [this](TableRows& t) {
        // For pictures the pair is the old colour then the new colour, not font then background.
        if (halted()) showPickers(ActionKind::Image, t.value(QStringLiteral("OldColor")), t.value(QStringLiteral("NewColor")));
    };
}

TableRows& EventTables::actions(ActionKind kind)
{
    // Image, and any other value, returns the picture actions.
    switch (kind) {
    case ActionKind::Item: return itemActions;
    case ActionKind::Label: return labelActions;
    case ActionKind::Image: break;
    }
    return imageActions;
}

void EventTables::showPickers(ActionKind kind, const QVariant& first, const QVariant& second)
{
    m_pickers[int(kind)] = PickerPair{colourOr0(first).toLongLong(), colourOr0(second).toLongLong()};
    // The signal reaches bindPickers, which sets both fields of that kind from the pair.
    emit pickersChanged(kind);
}

void EventTables::loadLists()
{
    // All three lists are emptied and read again for m_panelId, so open() sets the panel before
    // calling this.
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    ListItem.clear();
    ListTag.clear();
    ListImages.clear();
    QSqlQuery items = execSql(db, QStringLiteral("SELECT PanelID, ID, Notes,TopicID, AddressRegister, DataDisplay,DataType,Scaling,TagDataFormat,"
                                                 " TagFontColor,TagBackgroundColor FROM TagITEM WHERE PanelID = ? ORDER BY PanelID,ID"),
                              {m_panelId});
    // Only columns 1, 2, 5, 9 and 10 are kept: ID, Notes, DataDisplay and the two colours.
    while (items.next())
        ListItem.push_back({items.value(1).toInt(), items.value(2).toString(), items.value(5).toString(), items.value(9), items.value(10)});
    QSqlQuery labels = execSql(db, QStringLiteral("SELECT PanelID, ID, TagCaption, TagFontColor,TagBackgroundColor FROM TagLabel"
                                                  " WHERE PanelID = ? ORDER BY ID"),
                               {m_panelId});
    while (labels.next()) ListTag.push_back({labels.value(1).toInt(), labels.value(2).toString(), labels.value(3), labels.value(4)});
    QSqlQuery images = execSql(db, QStringLiteral("SELECT PanelID,ID, ImageNotes, Visible, PosX, PosY,Height,Width FROM TagImages"
                                                  " WHERE PanelID = ? ORDER BY ID"),
                               {m_panelId});
    while (images.next())
        ListImages.push_back({images.value(1).toInt(), images.value(2).toString(), images.value(3), images.value(4), images.value(5),
                              images.value(6), images.value(7)});
    // The last choices reset to index 0; the post hooks use it only when the list is not empty.
    m_currentItem = m_currentLabel = m_currentImage = 0;
}

void EventTables::open(int panelId)
{
    // If close() throws, nothing below runs and the previous panel stays loaded.
    close();
    m_panelId = panelId;
    loadLists();
    events.setFilter(QStringLiteral("PanelID = ?"), {panelId});
    events.open(); // the details follow its first row
}

void EventTables::close()
{
    // every row is left before any data set lets its rows go: a row that
    // cannot be stored leaves the event and its details open and shown
    events.leaveRow();
    for (TableRows* t : {&imageActions, &labelActions, &appActions, &mailActions, &itemActions, &conditions, &events}) t->close();
}

void EventTables::openDetails()
{
    // An event that is still being inserted counts as no event, and its details are then bound to
    // -1 instead of a null key.
    const QVariant eventId = events.editing() && events.state() == TableRows::State::Insert ? QVariant() : events.key();
    // the event they show posted again: a row being made under it stays
    if (!eventId.isNull() && eventId == m_detailsEvent && conditions.active()) return;
    for (TableRows* t : {&conditions, &itemActions, &imageActions, &labelActions, &appActions, &mailActions}) {
        t->leaveRow(); // made under the event that is left
        t->setFilter(QStringLiteral("EventID = ?"), {eventId.isNull() ? QVariant(-1) : eventId});
        t->open();
    }
    // only details that are open under the event count as its: a failure
    // above has them opened again at the next call
    m_detailsEvent = eventId;
}

QString EventTables::itemVariable(const QVariant& itemId) const
{
    // Null gives an empty name, and so does an ID that is not among the loaded items.
    if (itemId.isNull()) return {};
    const int id = itemId.toInt();
    for (const ListItemRow& r : ListItem)
        if (r.ID == id) return r.Notes;
    return {};
}

void EventTables::createEvent()
{
    events.append(); // the event being edited is left first, as a move leaves it
    // openDetails sees the insert state and binds the details to no event.
    openDetails();
}

void EventTables::postEvent()
{
    // a new event nobody typed into yet is no row to store: it waits for its
    // name (a detail added under it stores it, or says the name is missing)
    if (events.state() == TableRows::State::Insert && !events.changed()) return;
    // Otherwise only a row in edit or insert is posted; a browsed event is left as it is.
    if (events.editing()) events.post();
}

bool EventTables::deleteEvent(Dialogs& dialogs)
{
    if (events.state() == TableRows::State::Insert) events.cancel();
    // If the event was a new one just cancelled, or there is no stored row, this returns false
    // without asking.
    if (events.isEmpty() || events.key().isNull()) return false;
    if (dialogs.ask(QStringLiteral("Are You Sure To Delete This Event ?")) != Answer::Ok) return false;
    events.remove();
    return true;
}

void EventTables::removeEventRows(const QVariant& eventId)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // one transaction: an event never loses only part of its rows
    if (!db.transaction()) throw databaseError(db.lastError().text());
    try {
        for (const QString& table : EventDetails)
            execSql(db, QStringLiteral("DELETE FROM %1 WHERE EventID = ?").arg(table), {eventId});
        // The details go first, then the event row. A failed commit is thrown into the same
        // rollback.
        execSql(db, QStringLiteral("DELETE FROM TagEvent WHERE EventID = ?"), {eventId});
        if (!db.commit()) throw databaseError(db.lastError().text());
    } catch (...) {
        db.rollback();
        throw; // the event stays, and so does what is being typed under it
    }
    // a pending detail row would be posted under the event that went
    for (TableRows* t : {&imageActions, &labelActions, &appActions, &mailActions, &itemActions, &conditions})
        if (t->editing()) t->cancel();
}

void EventTables::chooseItem(TableRows& rows, int itemId)
{
    // The index of the last matching item is kept. An ID that is not loaded leaves the previous
    // index, but the ID is still written.
    for (size_t i = 0; i < ListItem.size(); ++i)
        if (ListItem[i].ID == itemId) m_currentItem = int(i);
    rows.setValue(QStringLiteral("ID"), itemId);
}

void EventTables::chooseLabel(int labelId)
{
    // The state is read before the ID is written, so it reflects the row as it was.
    const bool inserting = labelActions.state() == TableRows::State::Insert;
    labelActions.setValue(QStringLiteral("ID"), labelId);
    for (size_t i = 0; i < ListTag.size(); ++i) {
        if (ListTag[i].ID != labelId) continue;
        m_currentLabel = int(i);
        // On an existing row only the index changes. A row being inserted also takes the label's
        // caption and colours as its new ones.
        if (!inserting) break;
        labelActions.setValue(QStringLiteral("NewTagCaption"), ListTag[i].TagCaption);
        showPickers(ActionKind::Label, ListTag[i].TagFontColor, ListTag[i].TagBackgroundColor);
    }
}

void EventTables::chooseImage(int imageId)
{
    const bool inserting = imageActions.state() == TableRows::State::Insert;
    imageActions.setValue(QStringLiteral("ID"), imageId);
    for (size_t i = 0; i < ListImages.size(); ++i) {
        if (ListImages[i].ID != imageId) continue;
        m_currentImage = int(i);
        if (!inserting) break;
        // Under these rules, a picture chosen for a new row starts with both colours at 0, in the
        // row and in its pickers.
        if (m_rules.pictureChoiceClearsColours) {
            imageActions.setValue(QStringLiteral("OldColor"), 0);
            imageActions.setValue(QStringLiteral("NewColor"), 0);
            showPickers(ActionKind::Image, 0, 0); // the pickers post these colours
        }
        const ListImagesRow& image = ListImages[i];
        imageActions.setValue(QStringLiteral("NewVisible"), image.Visible);
        // Positions are stored as whole-number text; a null position gives "0".
        imageActions.setValue(QStringLiteral("NewPosX"), QString::number(image.PosX.toLongLong()));
        imageActions.setValue(QStringLiteral("NewPosY"), QString::number(image.PosY.toLongLong()));
    }
}

void EventTables::pickerChanged(ActionKind kind, bool first, qint64 colour, bool shown)
{
    // The chosen colour goes into the pair at once, whatever state the row is in.
    PickerPair& p = m_pickers[int(kind)];
    (first ? p.first : p.second) = colour;
    TableRows& t = actions(kind);
    const EventEditRules::PickerEdit rule =
        kind == ActionKind::Item ? m_rules.itemPickers : kind == ActionKind::Label ? m_rules.labelPickers : m_rules.imagePickers;
    switch (rule) {
    case EventEditRules::PickerEdit::WhenShownAndBrowsing:
        // Only the sub-page on view edits a browsed row, and an empty table gets no row.
        if (shown && t.state() == TableRows::State::Browse && !t.isEmpty()) t.edit();
        break;
    case EventEditRules::PickerEdit::Always:
        // A closed table is left alone; an empty one gets a new row for the colour.
        if (!t.active()) break;
        if (t.isEmpty()) t.append();
        else if (t.state() == TableRows::State::Browse) t.edit();
        break;
    case EventEditRules::PickerEdit::WhenChangeAttribute:
        // Only a browsed row whose ChangeAttribute is ticked goes into edit; a row already being
        // inserted stays as it is.
        if (t.value(QStringLiteral("ChangeAttribute")).toInt() != 0 && t.state() == TableRows::State::Browse) t.edit();
        break;
    }
    // the colour is posted with the row: a new row is kept when left
    t.markChanged();
}

} // namespace qr
