#include "registry/RecordErrors.h"

#include "platform/ExceptionGuard.h"
#include "platform/FileLog.h"

namespace qr {

void RecordErrors::note(const QString& record, std::exception_ptr error)
{
    const CaughtError e = describe(error);
    const QString key = record + QLatin1Char('\n') + e.className;
    if (m_logged.contains(key)) return;
    m_logged.insert(key);
    FileLog::write(record + QStringLiteral(": ") + e.className + QStringLiteral(": ") + e.message);
}

} // namespace qr
