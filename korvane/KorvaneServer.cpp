/*
 * Routes the program's window messages to the device workers: reads are answered from a path's
 * cache, and writes become jobs on the path's worker. reload() rebuilds the map from path id to
 * worker out of the companion database. It keeps a worker whose link settings are unchanged,
 * retires the others, and gives each worker the addresses its items need polled. checkChanges()
 * runs every ChangeCheckMs to reload after a database change and to drop retired workers whose
 * threads have ended. Worker callbacks run on the worker thread, so they post back to this object
 * with a queued call before they touch a reply.
 */
#include "korvane/KorvaneServer.h"

#include "common/AppException.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <cstdio>

namespace qr::korvane {

namespace {

// One clock, started on the first call; its values are milliseconds since then, so only
// differences between them carry meaning.
qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed();
}

// What a path's item asks the poll to keep fresh, by the item's kind and the
// path's protocol, as the program reads it.
std::optional<ItemAddresses> itemAddresses(const ItemRow& item, bool enron)
{
    const QString& type = item.dataType;
    const bool isBoolean = type == QLatin1String("Boolean");
    const bool is16 = type.startsWith(QLatin1String("Integer 16-bit"));
    const bool is32 = type.startsWith(QLatin1String("Integer 32-bit")) || type == QLatin1String("Float")
                      || type == QLatin1String("Float 32-bit (signed)") || type == QLatin1String("Modulo-10000 Points");
    const bool isDouble = type == QLatin1String("Double");
    // An address outside the 16-bit range yields no interest, whatever the item's kind.
    if (item.address < 0 || item.address > 65535) return std::nullopt;
    // On an Enron path only function codes 1 and 3 are polled, and a 32-bit value is one Enron
    // register while a Double is two; on a standard path the same kinds take 2 and 4 sixteen-bit
    // registers.
    if (enron) {
        if (isBoolean && item.functionCode == 1) return ItemAddresses{Table::Coils, item.address, 1};
        if (item.functionCode != 3) return std::nullopt;
        if (is16) return ItemAddresses{Table::Holding, item.address, 1};
        if (is32) return ItemAddresses{Table::Enron32, item.address, 1};
        if (isDouble) return ItemAddresses{Table::Enron32, item.address, 2};
        return std::nullopt;
    }
    // For example, a Boolean with function code 2 becomes one discrete input, while a Boolean with
    // code 3 reaches the register branch, matches none of the widths and yields nothing.
    if (isBoolean && (item.functionCode == 1 || item.functionCode == 2))
        return ItemAddresses{item.functionCode == 1 ? Table::Coils : Table::DiscreteInputs, item.address, 1};
    if (item.functionCode != 3 && item.functionCode != 4) return std::nullopt;
    const Table table = item.functionCode == 3 ? Table::Holding : Table::InputRegisters;
    if (is16) return ItemAddresses{table, item.address, 1};
    if (is32) return ItemAddresses{table, item.address, 2};
    if (isDouble) return ItemAddresses{table, item.address, 4};
    return std::nullopt;
}

} // namespace

// Matching ignores case, so "MyFC3" and "myen16" both address holding registers; any other name
// gives no table, and handle() refuses it.
std::optional<Table> tableForMessage(const QString& message)
{
    const QString m = message.toLower();
    if (m == QLatin1String("myfc1") || m == QLatin1String("myencoil")) return Table::Coils;
    if (m == QLatin1String("myfc2")) return Table::DiscreteInputs;
    if (m == QLatin1String("myfc3") || m == QLatin1String("myen16")) return Table::Holding;
    if (m == QLatin1String("myfc4")) return Table::InputRegisters;
    if (m == QLatin1String("myen32")) return Table::Enron32;
    return std::nullopt;
}

// Every window request goes through handle(); the change timer is only set up here and is started
// by start().
KorvaneServer::KorvaneServer(QString databasePath, QString title, QObject* parent)
    : QObject(parent), m_store(std::move(databasePath)), m_title(std::move(title))
{
    m_window.setHandler([this](const WindowServer::Request& r, const WindowServer::ReplyPtr& reply) { handle(r, reply); });
    connect(&m_window, &WindowServer::quitRequested, this, &KorvaneServer::quitRequested);
    m_changeTimer.setInterval(ChangeCheckMs);
    connect(&m_changeTimer, &QTimer::timeout, this, &KorvaneServer::checkChanges);
}

// The window closes first so that no new request arrives, and every worker is asked to stop before
// any of them is joined.
KorvaneServer::~KorvaneServer()
{
    m_window.close();
    for (auto& [id, w] : m_workers) w->requestStop();
    for (auto& w : m_retired) w->requestStop();
    m_workers.clear(); // each joins its thread
    m_retired.clear();
}

// A database that opens but cannot be read fails start before the window takes the title, and the
// change timer starts only after listening succeeded; reload() reports a read failure through
// m_storeFailing rather than by throwing.
bool KorvaneServer::start(QString* error)
{
    try {
        m_store.open();
    } catch (const AppException& e) {
        *error = QStringLiteral("cannot open the companion database: %1").arg(e.message());
        return false;
    }
    reload();
    if (m_storeFailing) {
        *error = QStringLiteral("cannot read the companion database '%1'").arg(m_store.path());
        return false;
    }
    if (!m_window.listen(m_title, error)) return false;
    m_changeTimer.start();
    return true;
}

// Each line is written to stderr and flushed at once.
void KorvaneServer::log(const QString& text)
{
    const QByteArray line = QStringLiteral("talvo: %1 %2\n")
                                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), text)
                                .toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

// When the read fails, the previous workers and interest stay as they were, and only the first
// failure of a run is logged; the first success after it logs the recovery. An unusable path is
// logged only when its message differs from the one kept at the last reload, so a steady fault is
// not repeated at every change check.
void KorvaneServer::reload()
{
    m_lastReloadMs = monotonicMs();
    std::vector<TopicConfig> topics;
    std::vector<ItemRow> items;
    try {
        topics = m_store.topics();
        items = m_store.items();
        if (m_storeFailing) log(QStringLiteral("the companion database can be read again"));
        m_storeFailing = false;
    } catch (const AppException& e) {
        if (!m_storeFailing) log(e.message() + QStringLiteral(" (the paths stay as they were)"));
        m_storeFailing = true;
        return;
    }

    std::map<int, WorkerPtr> workers;
    std::map<int, QString> bad;
    for (const TopicConfig& t : topics) {
        if (!t.usable()) {
            bad[t.topicId] = QStringLiteral("path %1 unusable: %2").arg(t.topicId).arg(t.error);
            if (m_badTopics[t.topicId] != bad[t.topicId]) log(bad[t.topicId]);
            continue;
        }
        const auto it = m_workers.find(t.topicId);
        // The old worker is kept only when its link settings match; otherwise a new worker with
        // its own thread and an empty cache takes the path.
        if (it != m_workers.end() && it->second->config().sameLink(t)) {
            workers[t.topicId] = it->second;
            continue;
        }
        auto w = std::make_shared<DeviceWorker>(t);
        w->start();
        workers[t.topicId] = w;
    }
    // An old worker that was not carried over is stopped but not destroyed here: its path
    // vanished, became unusable or changed its link.
    for (auto& [id, w] : m_workers) {
        if (!workers.count(id) || workers[id] != w) {
            w->requestStop(); // joined later, so a link in a long time-out never holds the answers up
            m_retired.push_back(w);
        }
    }
    m_workers = std::move(workers);
    m_badTopics = std::move(bad);

    // Items of paths without a worker are skipped, and each worker is given a list, an empty one
    // when none of its items maps to a table.
    std::map<int, std::vector<ItemAddresses>> interest;
    for (const ItemRow& item : items) {
        const auto w = m_workers.find(item.topicId);
        if (w == m_workers.end()) continue;
        if (const auto a = itemAddresses(item, w->second->config().enron)) interest[item.topicId].push_back(*a);
    }
    for (auto& [id, w] : m_workers) w->setItemInterest(interest[id]);
}

void KorvaneServer::checkChanges()
{
    // A retired worker is dropped only after its thread has finished and this list is its only
    // owner, so destroying it never waits on a join or pulls it from under a pending callback.
    std::erase_if(m_retired, [](const WorkerPtr& w) { return w->finished() && w.use_count() == 1; });
    try {
        if (m_store.changed()) reload();
    } catch (const AppException& e) {
        if (!m_storeFailing) log(e.message());
        m_storeFailing = true;
    }
}

// For a read, a missing path triggers a reload only if more than ChangeCheckMs have passed since
// the last one. For example, with the last reload at 5000 ms, a read at 5600 ms gets "path 7
// unknown" without reading the database. A path recorded as unusable never triggers a reload, and
// reason is set only when no worker is returned.
KorvaneServer::WorkerPtr KorvaneServer::worker(int topicId, QString* reason, bool lookAgain)
{
    auto find = [&]() -> WorkerPtr {
        const auto it = m_workers.find(topicId);
        return it == m_workers.end() ? nullptr : it->second;
    };
    WorkerPtr w = find();
    if (!w && !m_badTopics.count(topicId) && (lookAgain || monotonicMs() - m_lastReloadMs > ChangeCheckMs)) {
        reload(); // a path added since the last look
        w = find();
    }
    if (w) return w;
    const auto bad = m_badTopics.find(topicId);
    *reason = bad != m_badTopics.end() ? bad->second : QStringLiteral("path %1 unknown").arg(topicId);
    return nullptr;
}

void KorvaneServer::handle(const WindowServer::Request& request, const WindowServer::ReplyPtr& reply)
{
    // "Modbus" in any letter case is the write message and is tested before the read names.
    if (request.message.compare(QLatin1String("Modbus"), Qt::CaseInsensitive) == 0) {
        handleWrite(request, reply);
        return;
    }
    if (const auto table = tableForMessage(request.message)) {
        handleRead(*table, request, reply);
        return;
    }
    reply->refuse(QStringLiteral("unknown message %1").arg(request.message));
}

// wParam names the path and lParams the addresses; an Offline path is refused before the cache is
// looked at.
void KorvaneServer::handleRead(Table table, const WindowServer::Request& request, const WindowServer::ReplyPtr& reply)
{
    QString reason;
    const WorkerPtr w = worker(int(request.wParam), &reason);
    if (!w) {
        reply->refuse(reason);
        return;
    }
    const auto status = w->status();
    if (status.state == DeviceWorker::State::Offline) {
        reply->refuse(status.reason);
        return;
    }
    QVector<int> missing;
    for (const qint64 a : request.lParams) {
        if (a < 0 || a > 65535) continue;
        if (w->lookup(table, int(a)).kind == DeviceWorker::Lookup::Kind::Missing) missing << int(a);
    }
    // When every address is cached, or the worker refuses more interest past MaxInterest, the
    // answer goes out at once from what is known; otherwise the missing addresses are polled from
    // now on.
    if (missing.isEmpty() || !w->addInterest(table, missing)) {
        answerRead(w, table, request, reply);
        return;
    }
    // Not cached yet: ask the device now, and answer with what is known when
    // it has answered or the read bound has passed, whichever comes first.
    auto finish = [this, w, table, request, reply] {
        if (!reply->answered()) answerRead(w, table, request, reply);
    };
    // The ok flag is ignored because answerRead takes the status and the cache as they stand when
    // it runs.
    auto job = w->readNow(table, missing, [this, finish](bool, const QString&) {
        QMetaObject::invokeMethod(this, finish, Qt::QueuedConnection);
    });
    // After ReadAnswerBoundMs, 300 ms, a job that has not started is dropped, and the reply
    // carries whatever reached the cache by then.
    QTimer::singleShot(ReadAnswerBoundMs, this, [finish, job] {
        DeviceWorker::cancel(job);
        finish();
    });
}

void KorvaneServer::answerRead(const WorkerPtr& w, Table table, const WindowServer::Request& request,
                               const WindowServer::ReplyPtr& reply)
{
    // The status is checked again because the link may have gone Offline while the read was
    // waiting.
    const auto status = w->status();
    if (status.state == DeviceWorker::State::Offline) {
        reply->refuse(status.reason);
        return;
    }
    // A single read uses only the first lParam; when there is none, value(0) gives address 0.
    if (!request.batch) {
        const qint64 a = request.lParams.value(0);
        if (a < 0 || a > 65535) {
            reply->refuse(QStringLiteral("address %1 outside 0 to 65535").arg(a));
            return;
        }
        const auto l = w->lookup(table, int(a));
        switch (l.kind) {
        case DeviceWorker::Lookup::Kind::Value: reply->value(l.value); return;
        case DeviceWorker::Lookup::Kind::Error: reply->refuse(QStringLiteral("address %1: %2").arg(a).arg(l.reason)); return;
        case DeviceWorker::Lookup::Kind::Missing: reply->refuse(QStringLiteral("address %1: no value yet").arg(a)); return;
        }
        return;
    }
    // A batch keeps one slot per address: for example, [10, 70000, 11], with 10 cached as 5 and 11
    // holding an error, gives {5, empty, empty}.
    QVector<std::optional<quint32>> values;
    values.reserve(request.lParams.size());
    for (const qint64 a : request.lParams) {
        std::optional<quint32> v;
        if (a >= 0 && a <= 65535) {
            const auto l = w->lookup(table, int(a));
            if (l.kind == DeviceWorker::Lookup::Kind::Value) v = l.value;
        }
        values << v;
    }
    reply->values(values);
}

void KorvaneServer::handleWrite(const WindowServer::Request& request, const WindowServer::ReplyPtr& reply)
{
    // lParams[0] is the item id; the item is read afresh from the database and must belong to the
    // path named in wParam, and each refusal is logged as well as answered.
    const int topicId = int(request.wParam);
    const qint64 itemId = request.lParams.value(0);
    auto refuse = [&](const QString& why) {
        log(QStringLiteral("write of item %1 on path %2 refused: %3").arg(itemId).arg(topicId).arg(why));
        reply->refuse(why);
    };
    if (request.batch) return refuse(QStringLiteral("a write is one message"));
    std::optional<ItemRow> item;
    try {
        item = m_store.item(int(itemId));
    } catch (const AppException& e) {
        return refuse(e.message());
    }
    if (!item) return refuse(QStringLiteral("no item %1").arg(itemId));
    if (item->topicId != topicId) return refuse(QStringLiteral("item %1 belongs to path %2").arg(itemId).arg(item->topicId));
    QString reason;
    const WorkerPtr w = worker(topicId, &reason, true);
    if (!w) return refuse(reason);
    // A request that comes back empty carries its reason in error.
    const EncodeResult encoded = encodeWrite(item->dataType, item->functionCode, item->address, item->length,
                                             w->config().enron, w->config().swapBytes, item->content);
    if (!encoded.request) return refuse(encoded.error);

    // Success answers 1; a result that arrives after the timer has already refused the reply is
    // dropped without a log line.
    auto job = w->write(*encoded.request, [this, reply, itemId, topicId](bool ok, const QString& why) {
        QMetaObject::invokeMethod(this, [this, reply, ok, why, itemId, topicId] {
            if (reply->answered()) return;
            if (ok) {
                reply->value(1);
            } else {
                log(QStringLiteral("write of item %1 on path %2 failed: %3").arg(itemId).arg(topicId).arg(why));
                reply->refuse(why);
            }
        }, Qt::QueuedConnection);
    });
    // After WriteAnswerBoundMs, 4000 ms, an unanswered write is refused and its job cancelled; a
    // job already under way only stops before its next attempt, so the write can still reach the
    // device.
    QTimer::singleShot(WriteAnswerBoundMs, this, [this, job, reply, itemId, topicId] {
        if (reply->answered()) return;
        DeviceWorker::cancel(job);
        log(QStringLiteral("write of item %1 on path %2 failed: the device did not answer in time").arg(itemId).arg(topicId));
        reply->refuse(QStringLiteral("the device did not answer in time"));
    });
}

} // namespace qr::korvane
