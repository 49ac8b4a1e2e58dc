#pragma once
// The registry rebuild: builds the whole variable registry from the
// configuration database in one synchronous pass, at start-up and at every
// restart, while every timer that reads the registry is stopped. It starts no
// timer itself; the acquisition start does that from what it built.
//
// Faulty rows never stop the pass: a value that cannot be used is replaced by
// its default or the record is left out, with one file-log line each. A
// database failure (a missing table, view or column) stops the rebuild with
// EDatabaseError; what was built so far stays in place.
#include <QSqlDatabase>
#include <QString>
#include <functional>

class QObject;

namespace qr {

class ComponentList;
class MarkedTimer;
class VariableRegistry;

// Where the rebuild makes the counter timers "PollData" + TagVariable.ID.
struct CounterTimerHost {
    ComponentList* components = nullptr; // the data module's list; none: no timer is made
    QObject* owner = nullptr;            // parent of new timers
    // Binds the counter handler to a timer the rebuild made or reconfigured.
    std::function<void(MarkedTimer&)> bindHandler;
};

struct ReloadContext {
    QString operatorName = QStringLiteral("anonymous"); // OperatorName
    bool deviceLinkEnabled = false; // DeviceLinkEnabled: device fields are filled only while set
    CounterTimerHost counterTimers;
};

// ReloadModbus. db is the open configuration database.
void ReloadModbus(const QSqlDatabase& db, VariableRegistry& registry, const ReloadContext& context);

// The alarm records alone, made again from TagVariable in ID order exactly
// as the full rebuild makes them (value indexes from the current value
// list); the rows are read before the old records are replaced. Returns
// their number. Throws EDatabaseError when the table cannot be read.
int RebuildAlarmPoints(const QSqlDatabase& db, VariableRegistry& registry);

} // namespace qr
