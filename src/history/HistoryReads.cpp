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

void HistoryReads::read(const HistoryServerSettings& settings, Work work, Failed failed, Wanted wanted)
{
    post(settings, std::move(work), std::move(failed), nullptr, std::move(wanted));
}

void HistoryReads::write(const HistoryServerSettings& settings, Work work, Failed failed, QObject* keeper)
{
    post(settings, std::move(work), std::move(failed), keeper, {});
}

void HistoryReads::post(const HistoryServerSettings& settings, Work work, Failed failed, QObject* keeper, Wanted wanted)
{
    ++g_unanswered;
    if (++m_reading == 1 && m_busy) m_busy(true);
    // the answer comes back through a guard of this object's life: the
    // window may be gone, and this object with it, by then
    auto alive = m_alive;
    HistoryReads* self = this;
    const bool lasting = keeper != nullptr;
    QPointer<QObject> kept(keeper);
    HistoryTasks& worker = tasks();
    const auto failure = [alive, self, failed, lasting, kept](const QString& error) -> HistoryTasks::Result {
        return [alive, self, failed, lasting, kept, error] {
            if (*alive) self->finished();
            else if (!lasting || !kept) return;
            if (failed) failed(error);
        };
    };
    worker.postRead(
        lasting ? QCoreApplication::instance() : m_window.data(),
        [alive, self, connection = m_connection, settings, work = std::move(work), failure, lasting, &worker,
         wanted = std::move(wanted)]() -> HistoryTasks::Result {
            if (!*alive && !lasting) return {};
            // a read moved past waits for no opening of a connection (a
            // server that stopped answering holds each for its time-out)
            if (wanted && !wanted())
                return [alive, self] {
                    if (*alive) self->finished();
                };
            QString error;
            QSqlDatabase db = QSqlDatabase::database(connection, false);
            if (!db.isOpen()
                && HistoryConnection::openFrom(connection, HistoryTasks::boundedRead(settings), &error)
                       != HistoryConnection::Result::Open) {
                HistoryConnection::disconnect(connection);
                return failure(error);
            }
            Answer answer;
            try {
                const QSqlDatabase used = QSqlDatabase::database(connection, false);
                HistoryConnection::noteInUse(used);
                answer = work(used);
            } catch (const AppException& e) {
                HistoryConnection::disconnect(connection);
                // a statement cut because the attempt's time is over says so
                return failure(worker.over() && !worker.ending() ? OverText
                                                                  : HistoryConnection::safeText(e.message(), settings));
            }
            // an answer cut when the attempt's time was over may read as a
            // whole one, short of its rows: never shown as what was read (a
            // write that went through is not told as failed)
            if (!lasting && worker.over() && !worker.ending()) {
                HistoryConnection::disconnect(connection);
                return failure(OverText);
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

void HistoryReads::endAll()
{
    if (g_tasks) g_tasks->stop();
}

void HistoryReads::startAll()
{
    // the worker of a run that ended is done: its job was cut at the end
    if (g_tasks && g_tasks->ending()) {
        delete g_tasks;
        g_tasks = nullptr;
    }
}

int HistoryReads::unanswered() { return g_unanswered; }

} // namespace qr
