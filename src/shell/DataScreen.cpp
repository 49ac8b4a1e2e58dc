/*
 * Owns the data screen's timers: each is made once under its name and registered in components as
 * Stopped, and a variable's PollData timer can later be stopped and freed.
 */
#include "shell/DataScreen.h"

namespace qr {

DataScreen::DataScreen(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("DataScreen"));
    TimerShowVal = addTimer(QStringLiteral("TimerShowVal"), 100, MarkedTimer::Kind::Paced);
    VrEvent = addTimer(QStringLiteral("VrEvent"), 100, MarkedTimer::Kind::Paced);
    TimerLog = addTimer(QStringLiteral("TimerLog"), 15000, MarkedTimer::Kind::Paced);
    TimeDDE = addTimer(QStringLiteral("TimeDDE"), 500, MarkedTimer::Kind::Message);
    for (const QString& n : valueTimerNames()) addTimer(n, 100, MarkedTimer::Kind::Paced);
}

MarkedTimer* DataScreen::addTimer(const QString& name, int intervalMs, MarkedTimer::Kind kind)
{
    // An existing timer of that name is returned as it is, keeping its interval and kind even when
    // the call asks for others.
    if (MarkedTimer* t = timer(name)) return t;
    auto* t = new MarkedTimer(name, intervalMs, kind, this);
    components.add(t, name, tag::Stopped);
    return t;
}

const QStringList& DataScreen::valueTimerNames()
{
    static const QStringList names{
        "TimeStringMB", "TimeCoilMB", "Time16MB", "Time16UMB", "Time32MB", "Time32UMB", "TimeF32MB", "TimeFloMB",
        "TimeDblMB", "TimerM1MB", "TimeStringVar", "TimeCoilVar", "Time16Var", "Time16UVar", "Time32Var",
        "Time32UVar", "TimeF32Var", "TimeFloVar", "TimeDblVar", "TimerM1Var", "TimerDate", "TimerTime",
        "TimerDateTime"};
    return names;
}

void DataScreen::freeCounterTimer(int variableId)
{
    // Variable 12 gives "PollData12".
    const QString name = QStringLiteral("PollData") + QString::number(variableId);
    if (MarkedTimer* t = timer(name)) t->setEnabled(false);
    // Repeats until freeByName reports nothing more, so every entry registered under that name is
    // freed.
    while (components.freeByName(name)) {
    }
}

} // namespace qr
