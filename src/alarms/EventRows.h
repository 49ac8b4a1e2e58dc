#pragma once
// The events of one panel as the event engine keeps them in memory: each
// TagEvent row with its conditions and its TagAction rows, the tested
// variables looked up through the panel's items, and the run-time indexes
// and latches. Each window that runs events keeps its own copy, so no
// window's engine acts on indexes or latches that another window wrote.
#include <QSqlDatabase>
#include <QString>
#include <vector>

namespace qr {

class ValueList;

inline const QString AsciiStringsDisplay = QStringLiteral("ASCII Strings");

struct EventCondition {
    int ConditionID = 0;
    int ID = 0;                 // the TagItem row whose variable is tested
    QString ConditionSymbol;
    QString DataValue;
    QString ConditionParameter;
    QString ioVarName;          // the item's variable (Notes)
    QString DataDisplay;        // the item's value kind
    int NodeID = -1;            // index of ioVarName in CurrentValues
    bool changeTest = false;    // ConditionParameter holds "NEWVALUE" (any letter case)
    bool textTest = false;      // DataDisplay is "ASCII Strings"
};

struct EventActionRow {
    int ActionID = 0;
    QString ActionName;
    int ID = 0;                 // the TagItem row addressed
    QString NewDataValue;
    int ParamID = -1;           // index of the item's variable in CurrentValues
};

struct EventRow {
    int PanelID = 0;
    int EventID = 0;
    QString EventName;
    bool EventShowMessage = false;
    QString Message;
    bool RunOnce = false;
    bool EventAction = false;   // run-time latch: the once-per-activation actions ran
    bool held = false;          // no actions until the conditions stop holding (EventEngine::holdUntilReleased)
    std::vector<EventCondition> conditions;
    std::vector<EventActionRow> actions;
};

// Reads the panel's events in EventID order, their conditions and actions in
// key order, and resolves the indexes against currentValues. Latches start
// cleared. Throws EDatabaseError when a table cannot be read.
std::vector<EventRow> loadPanelEvents(const QSqlDatabase& db, int panelId, const ValueList& currentValues);

} // namespace qr
