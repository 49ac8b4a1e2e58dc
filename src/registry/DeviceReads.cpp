#include "registry/DeviceReads.h"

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

DeviceReads::DeviceReads(QString programFolder, QString serverTitle, int boundMs)
    : m_folder(std::move(programFolder)), m_serverTitle(std::move(serverTitle)), m_boundMs(boundMs)
{
}

DeviceReads::~DeviceReads()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_abort = true; // a wait under way ends within a slice of its poll
    m_wake.notify_all();
    for (std::thread& t : m_threads)
        if (t.joinable()) t.join();
}

void DeviceReads::ask(Request request)
{
    if (request.kind < 0 || request.kind >= ValueKindCount) return;
    {
        std::lock_guard lock(m_mutex);
        Path& path = m_paths[request.topicId];
        if (!path.busy && path.queue.empty()) m_ready.push_back(request.topicId);
        ++m_pending[size_t(request.kind)];
        path.queue.push_back(std::move(request));
        // a thread for every path that waits, up to the bound
        if (m_ready.size() > size_t(m_idle) && m_threads.size() < size_t(MaxThreads)) {
            ++m_idle;
            m_threads.emplace_back([this] { serve(); });
        }
    }
    m_wake.notify_one();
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

void DeviceReads::serve()
{
    WindowMessages messages(m_folder);
    messages.setAbortFlag(&m_abort);
    WindowHandle window = 0;
    quint64 connectedFor = 0; // the attachment the connection was made for
    bool lost = false;        // the window of connectedFor gave no answer
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stop || !m_ready.empty(); });
        if (m_stop) return;
        const int topicId = m_ready.front();
        m_ready.pop_front();
        --m_idle;
        Path& path = m_paths[topicId];
        path.busy = true;
        Answer answer;
        answer.request = std::move(path.queue.front());
        path.queue.pop_front();
        lock.unlock();

        const Request& r = answer.request;
        if (r.attachment != connectedFor || (!lost && !messages.isWindow(window))) {
            // a server started anew since, or the last connection broke
            messages.releaseWindow(window);
            window = messages.findWindow(m_serverTitle);
            connectedFor = r.attachment;
            lost = window == 0;
            // As a message without an answer, so the link looks for the window again.
            if (lost) answer.result = without(r.addresses.size(), MessageStatus::NoAnswer, QStringLiteral("the window does not answer"));
        } else if (lost) {
            // told once already; the link looks for the window again
            answer.result = without(r.addresses.size(), MessageStatus::NoWindow, QStringLiteral("no window"));
        }
        if (!lost) {
            answer.result = readBatch(messages, window, messages.registerMessage(r.message), r.topicId, r.addresses, m_boundMs);
            // a message without an answer ends the connection (see WindowMessages)
            if (answer.result.status == MessageStatus::NoAnswer) {
                messages.releaseWindow(window);
                window = 0;
                lost = true;
            }
        }

        lock.lock();
        --m_pending[size_t(r.kind)];
        m_answers.push_back(std::move(answer));
        // the path's next read only now, so its answers stay in sending order
        path.busy = false;
        if (!path.queue.empty()) m_ready.push_back(topicId);
        else m_paths.erase(topicId);
        ++m_idle;
    }
}

} // namespace qr
