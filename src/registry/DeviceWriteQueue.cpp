#include "registry/DeviceWriteQueue.h"

#include "common/AppException.h"
#include "platform/ConfigDatabase.h"
#include "platform/FileLog.h"
#include "platform/WindowMessages.h"

#include <QMetaObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <chrono>

namespace qr {

namespace {

QString notAttachedText() { return QStringLiteral("the Korvane server is not attached"); }

} // namespace

DeviceWriteQueue::DeviceWriteQueue(QString programFolder, QString databasePath, QString serverTitle, int boundMs,
                                   QObject* parent)
    : QObject(parent), m_folder(std::move(programFolder)), m_databasePath(std::move(databasePath)),
      m_serverTitle(std::move(serverTitle)), m_boundMs(boundMs)
{
    m_routerThread = std::thread([this] { route(); });
}

DeviceWriteQueue::~DeviceWriteQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        for (auto& [key, lane] : m_lanes) lane->abort = true;
    }
    m_router.wake.notify_all();
    for (auto& [key, lane] : m_lanes) lane->line.wake.notify_all();
    m_routerThread.join();
    // the router makes no lane any more
    for (auto& [key, lane] : m_lanes) lane->thread.join();
    const int dropped = m_waiting;
    if (dropped > 0) FileLog::write(QStringLiteral("%1 device writes were not sent: the program ended").arg(dropped));
}

int DeviceWriteQueue::busyCount() const
{
    std::lock_guard lock(m_mutex);
    int n = m_waiting + m_routing;
    for (const auto& [key, lane] : m_lanes) n += lane->busy;
    return n;
}

void DeviceWriteQueue::post(const QString& name, const QString& value, QObject* context, Done done)
{
    const quint64 ticket = m_nextTicket++;
    if (done) m_callbacks.insert(ticket, {context ? context : this, std::move(done)});
    {
        std::lock_guard lock(m_mutex);
        if (m_stop) return;
        if (m_waiting >= MaxWaiting && !m_router.entries.contains(name)) {
            finish(ticket, {Outcome::Failed, QStringLiteral("%1 device writes wait already").arg(MaxWaiting)});
            return;
        }
        enqueue(m_router, name, {ticket, name, value});
    }
    m_router.wake.notify_one();
}

void DeviceWriteQueue::enqueue(Line& line, const QString& key, Waiting w)
{
    const auto it = line.entries.find(key);
    if (it != line.entries.end()) {
        // keeps its place in the line: a flood of one variable never holds back the others
        finish(it->ticket, {Outcome::Superseded, {}});
        *it = std::move(w);
        return;
    }
    line.order.push_back(key);
    line.entries.insert(key, std::move(w));
    ++m_waiting;
}

void DeviceWriteQueue::finish(quint64 ticket, Result result)
{
    QMetaObject::invokeMethod(
        this,
        [this, ticket, result = std::move(result)] {
            const Callback c = m_callbacks.take(ticket);
            if (c.done && c.context) c.done(result);
        },
        Qt::QueuedConnection);
}

void DeviceWriteQueue::noAnswer(const QString& reason)
{
    QMetaObject::invokeMethod(
        this,
        [this, reason] {
            if (m_noAnswer) m_noAnswer(reason);
        },
        Qt::QueuedConnection);
}

void DeviceWriteQueue::joinEndedLanes()
{
    if (m_endedLanes == 0) return;
    for (auto it = m_lanes.begin(); it != m_lanes.end();) {
        if (!it->second->ended) {
            ++it;
            continue;
        }
        // it left its loop and needs no lock any more: the join is immediate
        it->second->thread.join();
        it = m_lanes.erase(it);
    }
    m_endedLanes = 0;
}

DeviceWriteQueue::Lane& DeviceWriteQueue::laneFor(int topicId)
{
    joinEndedLanes();
    if (const auto it = m_lanes.find(topicId); it != m_lanes.end()) return *it->second;
    auto lane = std::make_unique<Lane>();
    Lane* raw = lane.get();
    raw->thread = std::thread([this, topicId, raw] { serve(topicId, raw); });
    m_lanes.emplace(topicId, std::move(lane));
    return *raw;
}

void DeviceWriteQueue::route()
{
    const QString connection = QStringLiteral("ZORBEL-route-%1").arg(quintptr(this));
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_router.wake.wait(lock, [this] { return m_stop || !m_router.order.empty() || m_endedLanes > 0; });
        if (m_stop) break;
        joinEndedLanes();
        if (m_router.order.empty()) continue;
        const QString key = m_router.order.front();
        m_router.order.pop_front();
        Waiting w = m_router.entries.take(key);
        --m_waiting;
        ++m_routing;
        lock.unlock();

        std::optional<Result> failure;
        {
            QSqlDatabase db;
            try {
                db = ConfigDatabase::open(connection, m_databasePath);
                QSqlQuery find(db);
                find.prepare(QStringLiteral("SELECT ID, TopicID FROM items WHERE caseless(ItemName) = caseless(?) ORDER BY ID LIMIT 1"));
                find.addBindValue(w.name);
                if (!find.exec()) {
                    failure = Result{Outcome::DatabaseError,
                                     QStringLiteral("Companion database '%1': %2").arg(m_databasePath, find.lastError().text())};
                } else if (find.next()) {
                    w.itemId = find.value(0).toLongLong();
                    w.topicId = find.value(1).toInt();
                } else {
                    failure = Result{Outcome::NoItem, {}};
                }
            } catch (const AppException& e) {
                failure = Result{Outcome::DatabaseError, e.message()};
            }
        }
        ConfigDatabase::close(connection);

        lock.lock();
        --m_routing;
        if (failure) {
            finish(w.ticket, *failure);
            continue;
        }
        if (m_stop) {
            ++m_waiting; // counted among those not sent
            break;
        }
        Lane& lane = laneFor(w.topicId);
        enqueue(lane.line, QString::number(w.itemId), std::move(w));
        lane.line.wake.notify_one();
    }
}

void DeviceWriteQueue::serve(int topicId, Lane* lane)
{
    const QString connection = QStringLiteral("ZORBEL-write-%1-%2").arg(quintptr(this)).arg(topicId);
    WindowMessages messages(m_folder);
    messages.setAbortFlag(&lane->abort);
    const int modbus = messages.registerMessage(QStringLiteral("Modbus"));
    WindowHandle window = 0;
    std::unique_lock lock(m_mutex);
    for (;;) {
        const bool work = lane->line.wake.wait_for(lock, std::chrono::milliseconds(LaneIdleMs),
                                                   [&] { return m_stop || !lane->line.order.empty(); });
        if (m_stop) break;
        if (!work) {
            lane->ended = true; // under m_mutex: the router puts no write into this line any more
            // Joined by the router now, not at the path's next write: an
            // ended thread keeps its stack until it is joined, and a path
            // may never be written again.
            ++m_endedLanes;
            m_router.wake.notify_one();
            break;
        }
        const QString key = lane->line.order.front();
        lane->line.order.pop_front();
        const Waiting w = lane->line.entries.take(key);
        --m_waiting;
        lane->busy = 1;
        lock.unlock();

        // Committed before the message goes out: the server reads it from the file.
        std::optional<Result> result;
        {
            QSqlDatabase db;
            try {
                db = ConfigDatabase::open(connection, m_databasePath);
                QSqlQuery post(db);
                post.prepare(QStringLiteral("UPDATE items SET Content = ? WHERE ID = ?"));
                post.addBindValue(w.value);
                post.addBindValue(w.itemId);
                if (!post.exec())
                    result = Result{Outcome::DatabaseError,
                                    QStringLiteral("Companion database '%1': %2").arg(m_databasePath, post.lastError().text())};
            } catch (const AppException& e) {
                result = Result{Outcome::DatabaseError, e.message()};
            }
        }
        ConfigDatabase::close(connection);

        if (!result && !m_attached) result = Result{Outcome::Failed, notAttachedText()};
        if (!result) {
            if (window != 0 && !messages.isWindow(window)) {
                messages.releaseWindow(window);
                window = 0;
            }
            if (window == 0) window = messages.findWindow(m_serverTitle);
            if (window == 0) {
                result = Result{Outcome::Failed, notAttachedText()};
            } else {
                const MessageResult m = messages.sendMessage(window, modbus, w.topicId, w.itemId, m_boundMs);
                if (m.status == MessageStatus::NoAnswer) {
                    window = 0; // the connection went with the missing answer
                    if (!lane->abort) noAnswer(m.reason);
                }
                if (m.ok() && m.value != 0) result = Result{Outcome::Written, {}};
                else result = Result{Outcome::Failed, m.reason.isEmpty() ? QStringLiteral("the device did not take the value") : m.reason};
            }
        }

        lock.lock();
        lane->busy = 0;
        finish(w.ticket, *result);
    }
}

} // namespace qr
