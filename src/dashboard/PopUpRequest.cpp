/*
 * Checks for a pop-up panel's TagPanel row and warns the operator through Notices when it is
 * missing.
 */
#include "dashboard/PopUpRequest.h"

#include "platform/Notices.h"

#include <QSqlQuery>

namespace qr {

void popUpPanelMissing(int panelId)
{
    Notices::instance().show(QStringLiteral("WARNING"),
                             QStringLiteral("Pop-Up Panel %1 Does Not Exist, Nothing Was Opened.").arg(panelId));
}

bool popUpPanelExists(const QSqlDatabase& db, int panelId)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT PanelID FROM TagPanel WHERE PanelID = ?"));
    q.addBindValue(panelId);
    // A query that fails to run counts as found; only a lookup that succeeds with no row warns.
    if (!q.exec() || q.next()) return true;
    popUpPanelMissing(panelId);
    return false;
}

} // namespace qr
