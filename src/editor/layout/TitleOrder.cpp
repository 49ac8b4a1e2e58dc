#include "editor/layout/TitleOrder.h"

#include "platform/SqlIdentifier.h"

#include <QSqlRecord>

namespace qr {

std::optional<QString> titleClickOrder(const QSqlDatabase& db, RowGrid grid, const QString& currentField)
{
    switch (grid) {
    case RowGrid::Labels: return QStringLiteral("TagName");
    case RowGrid::Pictures: return QStringLiteral("ImageNotes");
    case RowGrid::Items: break;
    }
    // The field name goes into an ORDER BY: only a real column, spelt as
    // the table spells it, is taken.
    const QSqlRecord columns = db.record(QStringLiteral("TagItem"));
    for (int i = 0; i < columns.count(); ++i)
        if (columns.fieldName(i).compare(currentField, Qt::CaseInsensitive) == 0) return columns.fieldName(i);
    return std::nullopt;
}

QString gridOrderBy(const QString& field)
{
    if (field.isEmpty()) return QStringLiteral("ORDER BY ID");
    return QStringLiteral("ORDER BY %1, ID").arg(quotedIdentifier(field));
}

} // namespace qr
