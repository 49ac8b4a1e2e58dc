#pragma once
// A table or column name as it goes into the text of a statement on the
// configuration or companion database: in double quotes with any double
// quote inside doubled, so that every name stays one identifier whatever it
// holds (values are bound, never pasted; see SqlExec.h).
#include <QString>

namespace qr {

inline QString quotedIdentifier(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

} // namespace qr
