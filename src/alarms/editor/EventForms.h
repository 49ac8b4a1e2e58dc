#pragma once
// The parts of the event editors, built over an EventTables: the condition
// grid and the action sub-pages, each with its navigator. The Event page
// puts them on sub-pages; the event list window side by side.
#include "alarms/editor/EventTables.h"

#include <QWidget>
#include <functional>

class QFormLayout;
class QPushButton;

namespace qr {

class ColorField;
class RowsGrid;
class RowsNavigator;

// Whether a sub-page is the one shown (picker changes elsewhere put no row
// into edit state).
using ShownTest = std::function<bool()>;

// The variable names of the panel's items, for the lookups.
std::vector<std::pair<int, QString>> itemChoices(const EventTables& t);

// "When iOVariable is" (item by variable name), "Opr" (pick list) and "Data Value".
QWidget* makeConditionPart(EventTables& t, const QString& itemTitle, QWidget* parent, RowsGrid** grid = nullptr,
                           RowsNavigator** navigator = nullptr);
QWidget* makeItemActionPart(EventTables& t, ShownTest shown, QWidget* parent);
QWidget* makeLabelActionPart(EventTables& t, ShownTest shown, QWidget* parent);
// `listCaptions`: the event list window's captions ("Image  Name To Change :", "Resize", ...).
QWidget* makeImageActionPart(EventTables& t, ShownTest shown, QWidget* parent, bool listCaptions = false);
QWidget* makeApplicationActionPart(EventTables& t, QWidget* parent);
// `editBody` runs the body editor on a double click of the message memo.
QWidget* makeMailActionPart(EventTables& t, std::function<void()> editBody, QWidget* parent);

// The event's "Event Name :" and "Message :" edits, bound to its row.
void addEventTextFields(EventTables& t, QFormLayout* form, QWidget* parent);

// A clickable text of the event editors: a flat button with the hand cursor.
QPushButton* link(const QString& text, const QString& name, QWidget* parent);

// The two pickers of an action kind, kept in step with the tables: a row
// shown sets them quietly, a colour chosen goes to pickerChanged.
void bindPickers(EventTables& t, EventTables::ActionKind kind, ColorField* first, ColorField* second, ShownTest shown);

} // namespace qr
