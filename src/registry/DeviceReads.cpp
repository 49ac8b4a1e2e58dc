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
    for (auto& lane : m_lanes) {
        lane->wake.notify_all();
        if (lane->thread.joinable()) lane->thread.join();
    }
}

void DeviceReads::ask(Request request)
{
    if (request.kind < 0 || request.kind >= ValueKindCount) return;
    std::unique_lock lock(m_mutex);
    Lane*& lane = m_laneOfPath[request.topicId];
    if (!lane) {
        if (m_lanes.size() < size_t(MaxLanes)) {
            m_lanes.push_back(std::make_unique<Lane>());
            Lane* raw = m_lanes.back().get();
            raw->thread = std::thread([this, raw] { serve(raw); });
        }
        lane = m_lanes[(m_laneOfPath.size() - 1) % m_lanes.size()].get();
    }
    ++m_pending[size_t(request.kind)];
    lane->queue.push_back(std::move(request));
    lock.unlock();
    lane->wake.notify_one();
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

void DeviceReads::serve(Lane* lane)
{
    WindowMessages messages(m_folder);
    messages.setAbortFlag(&m_abort);
    WindowHandle window = 0;
    quint64 connectedFor = 0; // the attachment the connection was made for
    bool lost = false;        // the window of connectedFor gave no answer
    for (;;) {
        Answer answer;
        {
            std::unique_lock lock(m_mutex);
            lane->wake.wait(lock, [&] { return m_stop || !lane->queue.empty(); });
            if (m_stop) return;
            answer.request = std::move(lane->queue.front());
            lane->queue.pop_front();
        }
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
        std::lock_guard lock(m_mutex);
        --m_pending[size_t(r.kind)];
        m_answers.push_back(std::move(answer));
    }
}

} // namespace qr
