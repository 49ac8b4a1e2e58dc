/*
 * Takes device writes by variable name and sends each to the companion server as a message, off
 * the caller's thread, reporting every outcome back through a queued callback. A write first waits
 * in the router line, where one router thread looks up its item ID and device path in the
 * companion database. It then moves to that path's line, where a pool thread stores the value in
 * the items table and sends the message. All lines and counters are shared under m_mutex. A newer
 * value for the same key may take the place of an older one still waiting, depending on who wrote
 * each.
 */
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

// Each pool thread gets its own Session, so the database connection name joins the queue's address
// with the session's own and never clashes between threads.
struct DeviceWriteQueue::Session {
    explicit Session(DeviceWriteQueue& queue)
        : connection(QStringLiteral("ZORBEL-write-%1-%2").arg(quintptr(&queue)).arg(quintptr(this))),
          messages(queue.m_folder)
    {
        messages.setAbortFlag(&queue.m_abort);
        modbus = messages.registerMessage(QStringLiteral("Modbus"));
    }
    const QString connection; // the thread's companion database connection
    WindowMessages messages;
    int modbus = 0;
    WindowHandle window = 0;
};

// The pool's factory runs once per pool thread, and the shared_ptr keeps that thread's Session
// alive as long as its serve closure.
DeviceWriteQueue::DeviceWriteQueue(QString programFolder, QString databasePath, QString serverTitle, int boundMs,
                                   QObject* parent)
    : QObject(parent), m_folder(std::move(programFolder)), m_databasePath(std::move(databasePath)),
      m_serverTitle(std::move(serverTitle)), m_boundMs(boundMs),
      m_pool(m_mutex, {MaxThreads, ThreadIdleMs}, [this]() -> KeyedWorkPool::Serve {
          auto session = std::make_shared<Session>(*this);
          return [this, session](int topicId, std::unique_lock<std::mutex>& lock) { return serve(*session, topicId, lock); };
      })
{
    m_routerThread = std::thread([this] { route(); });
}

DeviceWriteQueue::~DeviceWriteQueue() { stop(); }

void DeviceWriteQueue::stop()
{
    // A second call, for example the destructor after an explicit stop, must not join the router
    // thread again.
    if (m_stopped) return;
    m_stopped = true;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    // m_stop is set under the lock so the router's wait predicate sees it, and m_abort ends a
    // message wait already under way in any session.
    m_abort = true;
    m_router.wake.notify_all();
    m_routerThread.join();
    // the router hands the pool nothing more
    m_pool.stop();
    // Both the router and the pool have ended here, so m_waiting can be read without the lock.
    const int dropped = m_waiting;
    if (dropped > 0) FileLog::write(QStringLiteral("%1 device writes were not sent: the program ended").arg(dropped));
}

// Includes the write being looked up and the writes being sent, not only those in the lines.
int DeviceWriteQueue::busyCount() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting + m_routing + m_underWay;
}

// The ticket is returned even when the write is refused or dropped, and a refusal still reaches
// done through finish.
quint64 DeviceWriteQueue::post(const QString& name, const QString& value, Writer writer, QObject* context, Done done)
{
    const quint64 ticket = m_nextTicket++;
    if (done) m_callbacks.insert(ticket, {context ? context : this, std::move(done)});
    {
        std::lock_guard lock(m_mutex);
        if (m_stop) return ticket;
        // A full queue still takes a write that replaces one already waiting for the same name,
        // because enqueue then reuses that slot and m_waiting does not grow.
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

// Searches the router line first and then every path, but never reaches a write already being
// looked up or sent. A withdrawn write's callback is dropped, so its done is never called.
bool DeviceWriteQueue::withdraw(quint64 ticket)
{
    bool removed = false;
    {
        std::lock_guard lock(m_mutex);
        removed = remove(m_router, ticket);
        for (auto it = m_paths.begin(); !removed && it != m_paths.end(); ++it) removed = remove(*it->second, ticket);
    }
    if (removed) m_callbacks.remove(ticket);
    return removed;
}

// Each waiting write sits in order and, as an iterator, in byKey under its key, so both entries
// must go together.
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

// Peer values yield to anyone, Operator values yield to Operator or OperatorConfirmed, and
// OperatorConfirmed values are never replaced.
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

// The router line is keyed by variable name and a path line by item ID, so only writes to the same
// target replace each other.
void DeviceWriteQueue::enqueue(Line& line, const QString& key, Waiting w)
{
    w.key = key;
    auto& values = line.byKey[key];
    // The newer value takes the place of the earliest one it replaces: a
    // flood of one variable never holds back the others.
    std::optional<std::list<Waiting>::iterator> place;
    // Example: key A holds [OperatorConfirmed t1, Peer t2, Peer t3] and an Operator write arrives.
    // t3 and then t2 are superseded, t3's slot is erased, t2's slot is kept, and the loop stops at
    // t1. The new value then goes out where t2 stood.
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
    // The reused slot keeps its place in order, and m_waiting keeps counting it, so there is no
    // increment.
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

// Called with m_mutex held from any thread. The callback is looked up and run later in this
// object's thread, and it runs only if both the callback and its context are still set.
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

// The hook runs queued in this object's thread, so it never runs inside a pool thread.
void DeviceWriteQueue::noAnswer(const QString& reason)
{
    QMetaObject::invokeMethod(
        this,
        [this, reason] {
            if (m_noAnswer) m_noAnswer(reason);
        },
        Qt::QueuedConnection);
}

void DeviceWriteQueue::dispatch(Waiting w)
{
    // A path's line is made on its first write and erased by serve when it empties, so the pool
    // sees a post for a path that no longer has a line only after that line is made again here.
    std::unique_ptr<Line>& path = m_paths[w.topicId];
    if (!path) path = std::make_unique<Line>();
    const int topicId = w.topicId;
    enqueue(*path, QString::number(w.itemId), std::move(w));
    m_pool.post(topicId);
}

// The database lookup runs unlocked while m_routing counts the write, so post and withdraw are not
// held up by it.
void DeviceWriteQueue::route()
{
    const QString connection = QStringLiteral("ZORBEL-route-%1").arg(quintptr(this));
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_router.wake.wait(lock, [this] { return m_stop || !m_router.order.empty(); });
        if (m_stop) break;
        Waiting w = takeFirst(m_router);
        ++m_routing;
        lock.unlock();

        std::optional<Result> failure;
        {
            QSqlDatabase db;
            try {
                db = ConfigDatabase::open(connection, m_databasePath);
                QSqlQuery find(db);
                // When several items share a name ignoring case, the lowest ID wins.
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
        // The inner block ends the query and the handle before the named connection is closed.
        ConfigDatabase::close(connection);

        lock.lock();
        --m_routing;
        if (failure) {
            finish(w.ticket, *failure);
            continue;
        }
        // The write was already taken from the line, so it is counted again to be reported among
        // the dropped writes in stop.
        if (m_stop) {
            ++m_waiting; // counted among those not sent
            break;
        }
        dispatch(std::move(w));
    }
}

// Runs on a pool thread with m_mutex held on entry and on exit, and handles one write of the path.
bool DeviceWriteQueue::serve(Session& s, int topicId, std::unique_lock<std::mutex>& lock)
{
    // The program ends: its writes not begun stay counted among those not
    // sent, and none goes out after the end (the pool hands out until it is
    // stopped in turn).
    if (m_stop) return false;
    // The line can be empty only if withdraw removed its writes after the pool was posted.
    Line& path = *m_paths.at(topicId);
    if (path.order.empty()) { // its writes were withdrawn
        m_paths.erase(topicId);
        return false;
    }
    const Waiting w = takeFirst(path);
    ++m_underWay;
    lock.unlock();

    // Committed before the message goes out: the server reads it from the file.
    std::optional<Result> result;
    {
        QSqlDatabase db;
        try {
            db = ConfigDatabase::open(s.connection, m_databasePath);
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
    ConfigDatabase::close(s.connection);

    // m_attached is checked only after the value is stored, so a write that fails for that reason
    // still changes the Content column.
    if (!result && !m_attached) result = Result{Outcome::Failed, notAttachedText()};
    if (!result) {
        // A handle whose window is gone is released before another is looked up.
        if (s.window != 0 && !s.messages.isWindow(s.window)) {
            s.messages.releaseWindow(s.window);
            s.window = 0;
        }
        if (s.window == 0) s.window = s.messages.findWindow(m_serverTitle);
        if (s.window == 0) {
            result = Result{Outcome::Failed, notAttachedText()};
        } else {
            const MessageResult m = s.messages.sendMessage(s.window, s.modbus, w.topicId, w.itemId, m_boundMs);
            if (m.status == MessageStatus::NoAnswer) {
                s.window = 0; // the connection went with the missing answer
                if (!m_abort) noAnswer(m.reason);
            }
            // The server's reply value must be nonzero for the write to count as taken. Any other
            // reply, and any failure without a reason, is reported as Failed.
            if (m.ok() && m.value != 0) result = Result{Outcome::Written, {}};
            else result = Result{Outcome::Failed, m.reason.isEmpty() ? QStringLiteral("the device did not take the value") : m.reason};
        }
    }

    // finish is queued before the return, so a path's outcomes reach their callbacks in the order
    // the writes were sent.
    lock.lock();
    --m_underWay;
    finish(w.ticket, *result);
    // the pool hands the path's next write out only now, so a path's writes
    // go out in their line's order
    if (!path.order.empty()) return true;
    m_paths.erase(topicId);
    return false;
}

} // namespace qr
