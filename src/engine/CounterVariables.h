#pragma once
// The counter and random variables ("Function Counter"): each has its own
// paced timer "PollData" + ID, made by the registry rebuild with the index of
// the variable's own entry as its Tag, and every such timer calls
// TimerTimerTimer. The generator entry that the rebuild appended chooses the
// behaviour: "_" n names a watched variable whose non-zero ticks are counted,
// "RANDOM_" n holds the minimum (current list) and maximum (previous list) of
// a random whole number drawn on every tick. Counters neither log nor
// publish, and do not raise ValuesProduced.
#include "common/RunState.h"
#include "registry/RecordErrors.h"
#include "registry/VariableRegistry.h"

namespace qr {

class MarkedTimer;

class CounterVariables {
public:
    CounterVariables(VariableRegistry& registry, const RunState& state) : m_registry(registry), m_state(state) {}

    // One tick of a counter timer. A missing generator entry or watched
    // variable switches the timer off until the next acquisition start.
    void TimerTimerTimer(MarkedTimer& sender);

    // The largest count that is still incremented; one more starts at 1.
    static constexpr qint64 CountLimit = 65535;

private:
    void onTimeCounter(MarkedTimer& sender, int n, const QString& own, const QString& watched);
    void randomValue(MarkedTimer& sender, int n, const QString& own);

    VariableRegistry& m_registry;
    const RunState& m_state;
    RecordErrors m_errors;
};

} // namespace qr
