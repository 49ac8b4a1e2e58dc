#pragma once
// Rewrites the run-time index columns of the event rows of one panel: the
// variable indexes of conditions and actions, the component indexes of the
// widgets that actions address, and the latches.
#include <QObject>
#include <QSqlDatabase>

namespace qr {

class ComponentList;
class VariableRegistry;


void EventIndexPass(QSqlDatabase db, int panelId, const VariableRegistry& registry, const ComponentList& components,
                    const QObject* dashboardParent);

int countEventRows(QSqlDatabase db, int panelId);

} // namespace qr
