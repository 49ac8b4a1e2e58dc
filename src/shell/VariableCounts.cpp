/*
 * Counts the TagVariable rows whose Scaling starts with "*" (device variables) or with "COM"
 * (serial variables), one count query each.
 */
#include "shell/VariableCounts.h"

#include "platform/SqlExec.h"

namespace qr {

int deviceVariableCount(const QSqlDatabase& db)
{
    return countOf(db, QStringLiteral("SELECT count(*) FROM TagVariable WHERE substr(Scaling,1,1) = '*'"));
}

int serialVariableCount(const QSqlDatabase& db)
{
    return countOf(db, QStringLiteral("SELECT count(*) FROM TagVariable WHERE Scaling LIKE 'COM%'"));
}

} // namespace qr
