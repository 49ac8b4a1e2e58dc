#pragma once
// Rewrites the run-time index columns of the event rows of one panel: the
// variable indexes of conditions and actions, the component indexes of the
// widgets that actions address, and the latches.
#include "platform/WriteJournal.h"
#include "shell/ActionWiring.h"

#include <QObject>
#include <QSqlDatabase>
#include <vector>

namespace qr {

class ComponentList;
class VariableRegistry;

// The rows are read on the caller's connection; the events' queue
// (events.rowWrites) stores the new indexes off the main thread, and the
// outbox throttles rearmed are noted in events.throttles; no queue: stored at
// once in one transaction. Throws EDatabaseError when the rows cannot be read
// (or, with no queue, stored).
void EventIndexPass(QSqlDatabase db, int panelId, const VariableRegistry& registry, const ComponentList& components,
                    const QObject* dashboardParent, const SharedEventParts& events);

int countEventRows(QSqlDatabase db, int panelId);

// The statements the pass stores through the events' queue.
std::vector<WriteJournal::Kind> eventIndexKinds();

} // namespace qr
