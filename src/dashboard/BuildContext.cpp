/*
 * Builds the panel's background-picture list once per build: the first call runs the query and
 * keeps the filtered IDs in m_backgroundPictures, and later calls return that copy.
 */
#include "dashboard/BuildContext.h"

#include "common/AppException.h"

#include <QSqlError>
#include <QSqlQuery>

namespace qr {

const std::vector<int>& BuildContext::backgroundPictureIds()
{
    if (!m_backgroundPictures) {
        std::vector<int> ids;
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT ID, ImageNotes FROM TagImages WHERE PanelID = :p ORDER BY ID"));
        q.bindValue(QStringLiteral(":p"), panelId);
        // A failure throws before anything is cached, so the next call runs the query again.
        if (!q.exec()) throw databaseError(q.lastError().text());
        while (q.next())
            if (q.value(1).toString().toUpper() == QLatin1String("BACKGROUND")) ids.push_back(q.value(0).toInt());
        m_backgroundPictures = std::move(ids);
    }
    return *m_backgroundPictures;
}

} // namespace qr
