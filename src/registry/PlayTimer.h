#pragma once
// Acquisition start: switches on exactly the periodic workers that have work
// after a registry rebuild.
#include "registry/VariableRegistry.h"

#include <QSqlDatabase>
#include <functional>

namespace qr {

class MarkedTimer;

struct PlayTimerContext {
    VariableRegistry& registry;
    QSqlDatabase db;                                       // the configuration database
    std::function<MarkedTimer*(const QString&)> findTimer; // data module and main window timers by name
    bool HistoryServerReady = false;
    std::function<void()> resetDdeConversation;            // clears the pending poke and the conversation
};

void PlayTimer(PlayTimerContext& ctx);

// Starts the history logger TimerLog afresh (Tag 0, its 15 s warm-up interval).
void StartLogTimer(MarkedTimer& timerLog);

} // namespace qr
