/*
 * Turns caught errors into file-log lines, at most one per record and error kind, or hands them to
 * a listener instead.
 */
#include "registry/RecordErrors.h"

#include "platform/ExceptionGuard.h"
#include "platform/FileLog.h"

namespace qr {

void RecordErrors::note(const QString& record, std::exception_ptr error)
{
    // While a listener is set, nothing is logged or remembered.
    if (m_listener) return m_listener(error);
    const CaughtError e = describe(error);
    note(record, e.className, e.message);
}

void RecordErrors::note(const QString& record, const QString& kind, const QString& message)
{
    const QString key = record + QLatin1Char('\n') + kind;
    // The key holds only the record and the kind, so a later message of the same kind is dropped
    // until clear().
    if (m_logged.contains(key)) return;
    m_logged.insert(key);
    FileLog::write(FileLog::name(record) + QStringLiteral(": ") + kind + QStringLiteral(": ") + message);
}

} // namespace qr
