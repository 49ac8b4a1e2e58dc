#pragma once
// The data sets of an event editor over the current panel: the events, and
// for the current event its conditions and its item, label, picture,
// program and notification actions, with the lists of the panel's items,
// labels and pictures that the lookups offer. The row handlers live here so
// that the Event page and the event list window write the same rows by the
// same rules; where the two differ, EventEditRules says how.
#include "alarms/editor/ConditionText.h"
#include "common/RunState.h"
#include "platform/TableRows.h"

#include <QObject>
#include <QVariant>
#include <vector>

namespace qr {

class Dialogs;

struct EventEditRules {
    enum class PickerEdit {
        WhenShownAndBrowsing, // only on the shown sub-page, a browsing row goes into edit
        Always,               // the row goes into edit (a new row when there is none)
        WhenChangeAttribute,  // only when the item action changes the item's look
    };
    ConditionRules conditionText = ConditionRules::EventPage;
    bool conditionDefaults = true;        // "=" and "0" on a new condition
    bool pictureSizeOnPost = true;        // Height and Width of the picture on post
    bool pictureChoiceClearsColours = true; // OldColor and NewColor 0 when a picture is chosen on a new row
    PickerEdit itemPickers = PickerEdit::WhenShownAndBrowsing;
    PickerEdit labelPickers = PickerEdit::WhenShownAndBrowsing;
    PickerEdit imagePickers = PickerEdit::WhenShownAndBrowsing;

    static EventEditRules page() { return {}; }
    static EventEditRules list()
    {
        EventEditRules r;
        r.conditionText = ConditionRules::EventList;
        r.conditionDefaults = false;
        r.pictureSizeOnPost = false;
        r.pictureChoiceClearsColours = false;
        r.itemPickers = PickerEdit::WhenChangeAttribute;
        r.labelPickers = PickerEdit::Always;
        r.imagePickers = PickerEdit::Always;
        return r;
    }
};

// Rows of the lookup lists.
struct ListItemRow {
    int ID = 0;
    QString Notes;
    QString DataDisplay;
    QVariant TagFontColor, TagBackgroundColor;
};
struct ListTagRow {
    int ID = 0;
    QString TagCaption;
    QVariant TagFontColor, TagBackgroundColor;
};
struct ListImagesRow {
    int ID = 0;
    QString ImageNotes;
    QVariant Visible, PosX, PosY, Height, Width;
};

// The two colour pickers of an action sub-page.
struct PickerPair {
    qint64 first = 0;  // font colour, or the colour before
    qint64 second = 0; // background colour, or the colour after
};

class EventTables : public QObject {
    Q_OBJECT
public:
    enum class ActionKind { Item, Label, Image };

    EventTables(const QString& connectionName, RunState* state, EventEditRules rules, QObject* parent = nullptr);

    TableRows events;
    TableRows conditions;
    TableRows itemActions;
    TableRows labelActions;
    TableRows imageActions;
    TableRows appActions;
    TableRows mailActions;

    std::vector<ListItemRow> ListItem;
    std::vector<ListTagRow> ListTag;
    std::vector<ListImagesRow> ListImages;

    // Opens the lists and the events of the panel on the first event; the
    // details follow the current event.
    void open(int panelId);
    // Leaves the event being edited (its details first; throws, everything
    // still open, when a row cannot be stored), then lets every row go.
    void close();
    int panelId() const { return m_panelId; }

    // A new event row; the row being edited is left first (stored when
    // changed, dropped when new and untouched).
    void createEvent();
    // Posts a pending edit of the event, or a new event the user typed
    // into, so that it has its key before conditions are added.
    void postEvent();
    // Asks, then deletes the current event with its conditions and actions in
    // one transaction (as the events' navigator deletes it, without asking).
    // False when nothing was deleted.
    bool deleteEvent(Dialogs& dialogs);

    // The lookups: the chosen row becomes the action's (or condition's) ID
    // and the current row of its list.
    void chooseItem(TableRows& rows, int itemId);
    void chooseLabel(int labelId);
    void chooseImage(int imageId);

    // The pickers of the sub-pages.
    PickerPair pickers(ActionKind kind) const { return m_pickers[int(kind)]; }
    // A picker changed by the user; `shown`: its sub-page is the one shown.
    void pickerChanged(ActionKind kind, bool first, qint64 colour, bool shown);

    // The variable name of an item of the panel, empty when there is none.
    QString itemVariable(const QVariant& itemId) const;

signals:
    // The pickers show other colours (a row shown or a lookup chosen).
    void pickersChanged(EventTables::ActionKind kind);

private:
    bool halted() const { return m_state && m_state->RuntimeHalted; }
    void openDetails();
    void removeEventRows(const QVariant& eventId);
    void loadLists();
    void showPickers(ActionKind kind, const QVariant& first, const QVariant& second);
    TableRows& actions(ActionKind kind);

    QString m_connection;
    RunState* m_state;
    EventEditRules m_rules;
    int m_panelId = 0;
    QVariant m_detailsEvent; // the stored event the open details belong to
    PickerPair m_pickers[3];
    int m_currentItem = 0, m_currentLabel = 0, m_currentImage = 0; // current rows of the lists
};

} // namespace qr
