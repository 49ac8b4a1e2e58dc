#include "registry/DeviceWriteQueue.h"

#include "common/AppException.h"
#include "platform/ConfigDatabase.h"
#include "platform/FileLog.h"
#include "platform/WindowMessages.h"

#include <QMetaObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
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

quint64 DeviceWriteQueue::post(const QString& name, const QString& value, Writer writer, QObject* context, Done done)
{
    const quint64 ticket = m_nextTicket++;
    if (done) m_callbacks.insert(ticket, {context ? context : this, std::move(done)});
    {
        std::lock_guard lock(m_mutex);
        if (m_stop) return ticket;
        if (m_waiting >= MaxWaiting && !replacesWaiting(m_router, name, writer)) {
            finish(ticket, {Outcome::Failed, QStringLiteral("%1 device writes wait already").arg(MaxWaiting)});
            return ticket;
        }
        Waiting w;
        w.writer = writer;
        w.ticket = ticket;
        w.name = name;
        w.value = value;
        enqueue(m_router, name, std::move(w));
    }
    m_router.wake.notify_one();
    return ticket;
}

bool DeviceWriteQueue::withdraw(quint64 ticket)
{
    bool removed = false;
    {
        std::lock_guard lock(m_mutex);
        removed = remove(m_router, ticket);
        for (auto it = m_lanes.begin(); !removed && it != m_lanes.end(); ++it) removed = remove(it->second->line, ticket);
    }
    if (removed) m_callbacks.remove(ticket);
    return removed;
}

bool DeviceWriteQueue::remove(Line& line, quint64 ticket)
{
    const auto at = std::find_if(line.order.begin(), line.order.end(), [ticket](const Waiting& w) { return w.ticket == ticket; });
    if (at == line.order.end()) return false;
    const auto values = line.byKey.find(at->key);
    values->erase(std::find(values->begin(), values->end(), at));
    if (values->empty()) line.byKey.erase(values);
    line.order.erase(at);
    --m_waiting;
    return true;
}

namespace {

bool mayReplace(DeviceWriteQueue::Writer older, DeviceWriteQueue::Writer newer)
{
    using W = DeviceWriteQueue::Writer;
    switch (older) {
    case W::Peer: return true;
    case W::Operator: return newer != W::Peer;
    case W::OperatorConfirmed: return false;
    }
    return false;
}

} // namespace

bool DeviceWriteQueue::replacesWaiting(const Line& line, const QString& key, Writer writer)
{
    const auto it = line.byKey.constFind(key);
    return it != line.byKey.cend() && mayReplace(it->back()->writer, writer);
}

void DeviceWriteQueue::enqueue(Line& line, const QString& key, Waiting w)
{
    w.key = key;
    auto& values = line.byKey[key];
    // The newer value takes the place of the earliest one it replaces: a
    // flood of one variable never holds back the others.
    std::optional<std::list<Waiting>::iterator> place;
    while (!values.empty() && mayReplace(values.back()->writer, w.writer)) {
        const auto older = values.back();
        values.pop_back();
        finish(older->ticket, {Outcome::Superseded, {}});
        if (place) {
            line.order.erase(*place);
            --m_waiting;
        }
        place = older;
    }
    if (place) {
        **place = std::move(w);
        values.push_back(*place);
        return;
    }
    line.order.push_back(std::move(w));
    values.push_back(std::prev(line.order.end()));
    ++m_waiting;
}

DeviceWriteQueue::Waiting DeviceWriteQueue::takeFirst(Line& line)
{
    Waiting w = std::move(line.order.front());
    line.order.pop_front();
    const auto it = line.byKey.find(w.key);
    it->pop_front();
    if (it->empty()) line.byKey.erase(it);
    --m_waiting;
    return w;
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
        Waiting w = takeFirst(m_router);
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
        const Waiting w = takeFirst(lane->line);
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
