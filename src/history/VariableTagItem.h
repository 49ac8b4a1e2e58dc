#pragma once
// The variable editor's share of the tagitem rows: after a post of a logged
// variable its row is written, after a delete it goes. Each opens a history
// connection of its own from the settings, runs one statement and closes it;
// a failure only goes to the file log and the post or delete stands. The
// shell hands these to the variable rules, which sit on a lower floor.
#include "common/HistoryServerSettings.h"

#include <QString>

namespace qr::history {

void RegisterVariableTagItem(const HistoryServerSettings& settings, int id, const QString& itemName, int minimum, int maximum);
void UnregisterVariableTagItem(const HistoryServerSettings& settings, int id);

} // namespace qr::history
