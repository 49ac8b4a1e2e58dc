#include "registry/DeviceReads.h"

#include <memory>

namespace qr {

namespace {

// One batch in as few round trips as the server takes: a batch larger than
// one request may carry goes out in parts. When a part fails, the parts read
// before it keep their values and the rest have none.
BatchResult readBatch(WindowMessages& messages, WindowHandle window, int messageId, int topicId,
                      const QVector<int>& addresses, int boundMs)
{
    constexpr int Part = WindowServer::MaxBatch;
    auto send = [&](const QVector<int>& part) {
        QVector<qint64> lParams;
        lParams.reserve(part.size());
        for (const int a : part) lParams << a;
        return messages.sendBatch(window, messageId, topicId, lParams, boundMs);
    };
    if (addresses.size() <= Part) return send(addresses);
    BatchResult all;
    all.values.reserve(addresses.size());
    for (qsizetype i = 0; i < addresses.size(); i += Part) {
        BatchResult part = send(addresses.mid(i, Part));
        if (!part.ok()) {
            if (i > 0) break;
            part.values.resize(addresses.size());
            return part;
        }
        all.values += part.values;
    }
    all.status = MessageStatus::Ok;
    all.values.resize(addresses.size());
    return all;
}

BatchResult without(qsizetype count, MessageStatus status, const QString& reason)
{
    BatchResult none;
    none.values.resize(count);
    none.status = status;
    none.reason = reason;
    return none;
}

} // namespace

struct DeviceReads::Session {
    explicit Session(DeviceReads& reads) : messages(reads.m_folder) { messages.setAbortFlag(&reads.m_abort); }
    WindowMessages messages;
    WindowHandle window = 0;
    quint64 connectedFor = 0; // the attachment the connection was made for
    bool lost = false;        // the window of connectedFor gave no answer
};

DeviceReads::DeviceReads(QString programFolder, QString serverTitle, int boundMs)
    : m_folder(std::move(programFolder)), m_serverTitle(std::move(serverTitle)), m_boundMs(boundMs),
      m_pool(m_mutex, {MaxThreads, 0}, [this]() -> KeyedWorkPool::Serve {
          auto session = std::make_shared<Session>(*this);
          return [this, session](int topicId, std::unique_lock<std::mutex>& lock) { return serve(*session, topicId, lock); };
      })
{
}

DeviceReads::~DeviceReads()
{
    m_abort = true; // a wait under way ends within a slice of its poll
    m_pool.stop();
}

void DeviceReads::ask(Request request)
{
    if (request.kind < 0 || request.kind >= ValueKindCount) return;
    std::lock_guard lock(m_mutex);
    const int topicId = request.topicId;
    ++m_pending[size_t(request.kind)];
    m_paths[topicId].push_back(std::move(request));
    m_pool.post(topicId);
}

void DeviceReads::take(std::vector<Answer>& out)
{
    out.clear();
    std::lock_guard lock(m_mutex);
    out.swap(m_answers);
}

bool DeviceReads::underWay(int kind)
{
    if (kind < 0 || kind >= ValueKindCount) return false;
    std::lock_guard lock(m_mutex);
    return m_pending[size_t(kind)] > 0;
}

bool DeviceReads::serve(Session& s, int topicId, std::unique_lock<std::mutex>& lock)
{
    std::deque<Request>& queue = m_paths[topicId];
    Answer answer;
    answer.request = std::move(queue.front());
    queue.pop_front();
    lock.unlock();

    const Request& r = answer.request;
    if (r.attachment != s.connectedFor || (!s.lost && !s.messages.isWindow(s.window))) {
        // a server started anew since, or the last connection broke
        s.messages.releaseWindow(s.window);
        s.window = s.messages.findWindow(m_serverTitle);
        s.connectedFor = r.attachment;
        s.lost = s.window == 0;
        // As a message without an answer, so the link looks for the window again.
        if (s.lost) answer.result = without(r.addresses.size(), MessageStatus::NoAnswer, QStringLiteral("the window does not answer"));
    } else if (s.lost) {
        // told once already; the link looks for the window again
        answer.result = without(r.addresses.size(), MessageStatus::NoWindow, QStringLiteral("no window"));
    }
    if (!s.lost) {
        answer.result = readBatch(s.messages, s.window, s.messages.registerMessage(r.message), r.topicId, r.addresses, m_boundMs);
        // a message without an answer ends the connection (see WindowMessages)
        if (answer.result.status == MessageStatus::NoAnswer) {
            s.messages.releaseWindow(s.window);
            s.window = 0;
            s.lost = true;
        }
    }

    lock.lock();
    --m_pending[size_t(r.kind)];
    m_answers.push_back(std::move(answer));
    // the pool hands the path's next read out only after this one is in,
    // so its answers stay in sending order
    if (!m_paths[topicId].empty()) return true;
    m_paths.erase(topicId);
    return false;
}

} // namespace qr
