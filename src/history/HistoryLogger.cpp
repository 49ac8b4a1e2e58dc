#include "history/HistoryLogger.h"

#include "history/HistoryConnection.h"
#include "platform/Clock.h"
#include "platform/FileLog.h"
#include "platform/MarkedTimer.h"
#include "text/NumberText.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

namespace qr {

namespace {
const QString FlushConnection = QStringLiteral("MyLogFlush");
constexpr int FirstBackoffMs = 5000;
constexpr int MaxBackoffMs = 60000;
constexpr int FlushConnectTimeout = 5; // seconds: one short attempt on the main thread
} // namespace

HistoryLogger::HistoryLogger(VariableRegistry& registry, const HistoryServerSettings& settings, const bool& ready)
    : m_registry(registry), m_settings(settings), m_ready(ready)
{
}

HistoryLogger::~HistoryLogger()
{
    if (QSqlDatabase::contains(FlushConnection)) {
        HistoryConnection::disconnect(FlushConnection);
        QSqlDatabase::removeDatabase(FlushConnection);
    }
}

void HistoryLogger::tick(MarkedTimer& timer)
{
    if (timer.tag() == tag::Stopped || !m_registry.ValuesProduced) return;
    if (m_ticksSeen < 4) {
        ++m_ticksSeen;
        return;
    }
    timer.setInterval(80);
    if (const quint64 dropped = m_registry.LogQueue.takeDroppedCount())
        FileLog::write(QStringLiteral("History queue full: %1 oldest rows dropped").arg(dropped));
    flush();
}

bool HistoryLogger::connect()
{
    const qint64 now = Clock::instance().monotonicMs();
    if (now < m_retryAtMs) return false;
    if (QSqlDatabase::contains(FlushConnection) && QSqlDatabase::database(FlushConnection, false).isOpen()) return true;
    HistoryServerSettings s = m_settings;
    s.ConnectionTimeOut = std::clamp(s.ConnectionTimeOut, 1, FlushConnectTimeout);
    HistoryConnection::configure(FlushConnection, s);
    if (HistoryConnection::open(FlushConnection)) {
        m_backoffMs = 0;
        return true;
    }
    m_backoffMs = m_backoffMs == 0 ? FirstBackoffMs : std::min(m_backoffMs * 2, MaxBackoffMs);
    m_retryAtMs = now + m_backoffMs;
    const QString line = QStringLiteral(" MariaDB SQL Server Fail To Connecting to ") + m_settings.Server + QLatin1Char(':')
                         + m_settings.Database;
    if (m_banner) m_banner(line);
    else FileLog::write(line);
    return false;
}

int HistoryLogger::flush()
{
    TagLogQueue& queue = m_registry.LogQueue;
    if (!m_ready || queue.empty() || !connect()) return 0;

    QSqlDatabase db = QSqlDatabase::database(FlushConnection, false);
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO taglog (ID,DataDateTime,DataValue,PostToServer) VALUES (?,?,?,?)"))) {
        HistoryConnection::disconnect(FlushConnection);
        return 0;
    }
    const size_t n = std::min<size_t>(queue.size(), MaxRowsPerFlush);
    size_t done = 0;
    db.transaction();
    for (; done < n; ++done) {
        const TagLogRow& row = queue.rows()[done];
        double value = 0;
        if (!TryStrToFloat(row.DataValue, value)) {
            // a number column never takes a text: it is written as 0
            if (!m_warnedNonNumeric) {
                FileLog::write(QStringLiteral("History value of variable %1 is no number; written as 0").arg(row.ID));
                m_warnedNonNumeric = true;
            }
            value = 0;
        }
        q.addBindValue(row.ID);
        q.addBindValue(row.DataDateTime);
        q.addBindValue(value);
        q.addBindValue(row.PostToServer);
        if (q.exec()) continue;
        const QSqlError e = q.lastError();
        if (!db.isOpen() || e.type() == QSqlError::ConnectionError) {
            // the server went away: nothing after this row is written
            db.rollback();
            HistoryConnection::disconnect(FlushConnection);
            return 0;
        }
        // a row the server refuses (such as a second value of one variable
        // at the same instant) is dropped with a line, so it cannot block
        // the rows behind it
        FileLog::write(QStringLiteral("History row of variable %1 refused: %2").arg(row.ID).arg(e.text()));
    }
    if (!db.commit()) {
        HistoryConnection::disconnect(FlushConnection);
        return 0;
    }
    queue.removeFirst(done);
    return int(done);
}

} // namespace qr
