#include "links/broker/RehashStore.h"

#include "common/AppException.h"
#include "platform/ConfigDatabase.h"
#include "platform/ExceptionGuard.h"
#include "platform/FileLog.h"
#include "platform/LockTries.h"
#include "platform/TagUserLogin.h"

#include <QElapsedTimer>
#include <atomic>
#include <chrono>

namespace qr::broker {

RehashStore::RehashStore(QObject* parent)
    : QObject(parent)
{
}

RehashStore::~RehashStore()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_rows.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void RehashStore::setPath(const QString& path)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_path = path;
}

void RehashStore::post(qint64 rowid, const QString& stored, const QString& hash)
{
    if (hash.isEmpty()) return;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_path.isEmpty()) return;
        m_rows.push_back({rowid, stored, hash});
        if (!m_thread.joinable()) m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_all();
}

void RehashStore::clear()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_rows.clear();
    ++m_generation;
    m_wake.notify_all();
}

void RehashStore::log(const QString& line)
{
    QMetaObject::invokeMethod(this, [line] { FileLog::write(line); }, Qt::QueuedConnection);
}

void RehashStore::run()
{
    static std::atomic<int> serial{0};
    const QString connection = QStringLiteral("broker-rehash-%1").arg(++serial);
    bool failing = false; // an outage is told once
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_rows.empty(); });
        if (m_stop) break;
        const Row row = m_rows.front();
        const QString path = m_path;
        const quint64 generation = m_generation;
        lock.unlock();

        QElapsedTimer tried;
        tried.start();
        bool done = false;
        while (!done) {
            QString error;
            bool held = false;
            try {
                QSqlDatabase db = ConfigDatabase::open(connection, path, TryWaitMs);
                // the program's own write: a look at whether another program
                // holds the file ("Run Quantrove") does not take it for one
                const OwnWrite own;
                storeRehash(db, row.rowid, row.stored, row.hash);
            } catch (...) {
                const CaughtError e = describe(std::current_exception());
                error = e.message;
                held = ConfigDatabase::isHeldFailure(e.className, e.message);
            }
            ConfigDatabase::close(connection);
            if (error.isEmpty()) {
                failing = false;
                break;
            }
            // a file held for a while is no fault worth a line; one held
            // past the bound, or another fault (which does not pass by
            // waiting), is told once until a row is stored again
            if (!held || tried.elapsed() >= GiveUpMs) {
                if (!failing) log(QStringLiteral("Problme ") + error);
                failing = true;
                break;
            }
            lock.lock();
            done = m_wake.wait_for(lock, std::chrono::milliseconds(PauseMs), [this, generation] { return m_stop || m_generation != generation; });
            lock.unlock();
        }

        lock.lock();
        if (m_stop) break;
        // rows dropped meanwhile took this one with them
        if (m_generation == generation && !m_rows.empty()) m_rows.pop_front();
    }
}

} // namespace qr::broker
