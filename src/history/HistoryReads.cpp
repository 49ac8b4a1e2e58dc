#include "history/HistoryReads.h"

#include "common/AppException.h"
#include "history/HistoryConnection.h"
#include "history/HistoryTasks.h"

#include <QCoreApplication>
#include <atomic>

namespace qr {

namespace {

HistoryTasks* g_tasks = nullptr;

// The one worker of the windows' reads, ended with the application.
HistoryTasks& tasks()
{
    if (!g_tasks) {
        g_tasks = new HistoryTasks;
        qAddPostRoutine([] {
            delete g_tasks;
            g_tasks = nullptr;
        });
    }
    return *g_tasks;
}

std::atomic<int> g_count{0};
int g_unanswered = 0; // main thread only

} // namespace

HistoryReads::HistoryReads(QObject* window, const QString& name)
    : m_window(window), m_connection(QStringLiteral("%1.reads.%2").arg(name).arg(++g_count))
{
}

HistoryReads::~HistoryReads()
{
    *m_alive = false;
    g_unanswered -= m_reading;
    tasks().post(nullptr, [connection = m_connection]() -> HistoryTasks::Result {
        HistoryConnection::remove(connection);
        return {};
    });
}

void HistoryReads::read(const HistoryServerSettings& settings, Work work, Failed failed)
{
    ++g_unanswered;
    if (++m_reading == 1 && m_busy) m_busy(true);
    // the answer comes back through a guard of this object's life: the
    // window may be gone, and this object with it, by then
    auto alive = m_alive;
    HistoryReads* self = this;
    tasks().post(m_window, [alive, self, connection = m_connection, settings, work = std::move(work),
                            failed = std::move(failed)]() -> HistoryTasks::Result {
        if (!*alive) return {};
        QString error;
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        if (!db.isOpen()
            && HistoryConnection::openFrom(connection, HistoryTasks::bounded(settings), &error) != HistoryConnection::Result::Open) {
            HistoryConnection::disconnect(connection);
            return [alive, self, failed, error] {
                if (!*alive) return;
                self->finished();
                if (failed) failed(error);
            };
        }
        Answer answer;
        try {
            answer = work(QSqlDatabase::database(connection, false));
        } catch (const AppException& e) {
            HistoryConnection::disconnect(connection);
            error = HistoryConnection::safeText(e.message(), settings);
            return [alive, self, failed, error] {
                if (!*alive) return;
                self->finished();
                if (failed) failed(error);
            };
        }
        return [alive, self, answer = std::move(answer)] {
            if (!*alive) return;
            self->finished();
            if (answer) answer();
        };
    });
}

void HistoryReads::disconnect()
{
    tasks().post(nullptr, [connection = m_connection]() -> HistoryTasks::Result {
        HistoryConnection::disconnect(connection);
        return {};
    });
}

void HistoryReads::finished()
{
    --g_unanswered;
    if (--m_reading == 0 && m_busy) m_busy(false);
}

bool HistoryReads::waitIdle(int timeoutMs) { return tasks().waitIdle(timeoutMs); }

int HistoryReads::unanswered() { return g_unanswered; }

} // namespace qr
