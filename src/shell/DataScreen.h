#pragma once
// The data module that owns the acquisition, derived-value, DDE, refresh,
// event and log timers. Its timers are found again by name.
#include "engine/TimerParsers.h"
#include "platform/ComponentList.h"
#include "registry/ValueList.h"
#include "platform/MarkedTimer.h"

#include <QObject>
#include <QStringList>

namespace qr {

class DataScreen : public QObject {
    Q_OBJECT
public:
    explicit DataScreen(QObject* parent = nullptr);

    ComponentList components;
    TimerParsers parsers; // one evaluator per timer
    ValueList DataNew;    // scratch list of the scaling formulas

    MarkedTimer* TimerShowVal = nullptr; // value refresh, 100 ms
    MarkedTimer* VrEvent = nullptr;      // event engine, 100 ms
    MarkedTimer* TimerLog = nullptr;     // history logger
    MarkedTimer* TimeDDE = nullptr;      // DDE items, 500 ms

    MarkedTimer* timer(const QString& name) const { return components.findAs<MarkedTimer>(name); }
    // Creates (or returns the existing) timer of that name, stopped.
    MarkedTimer* addTimer(const QString& name, int intervalMs, MarkedTimer::Kind kind);
    // Disables and frees the counter timer "PollData" + the variable's ID,
    // when there is one.
    void freeCounterTimer(int variableId);

    // The device poll, program-variable and clock timers, in stop order.
    static const QStringList& valueTimerNames();
};

} // namespace qr
