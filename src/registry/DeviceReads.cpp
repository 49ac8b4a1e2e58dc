#include "registry/DeviceReads.h"

#include <chrono>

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

} // namespace

qint64 DeviceReads::nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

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
        if (!lane) continue;
        lane->wake.notify_all();
        if (lane->thread.joinable()) lane->thread.join();
    }
}

bool DeviceReads::ask(int lane, quint64 ticket, quint64 attachment, Batches batches)
{
    if (lane < 0 || lane >= Lanes || !batches) return false;
    std::unique_lock lock(m_mutex);
    std::unique_ptr<Lane>& l = m_lanes[size_t(lane)];
    if (!l) {
        l = std::make_unique<Lane>();
        Lane* raw = l.get();
        l->thread = std::thread([this, raw] { serve(raw); });
    }
    if (l->busy) return false;
    l->busy = true;
    l->ticket = ticket;
    l->attachment = attachment;
    l->batches = std::move(batches);
    lock.unlock();
    l->wake.notify_one();
    return true;
}

std::optional<DeviceReads::Answer> DeviceReads::take(int lane)
{
    if (lane < 0 || lane >= Lanes) return std::nullopt;
    std::lock_guard lock(m_mutex);
    Lane* l = m_lanes[size_t(lane)].get();
    if (!l || !l->answer) return std::nullopt;
    std::optional<Answer> answer = std::move(l->answer);
    l->answer.reset();
    l->busy = false;
    return answer;
}

bool DeviceReads::underWay(int lane)
{
    if (lane < 0 || lane >= Lanes) return false;
    std::lock_guard lock(m_mutex);
    const Lane* l = m_lanes[size_t(lane)].get();
    return l && l->busy && !l->answer;
}

void DeviceReads::serve(Lane* lane)
{
    WindowMessages messages(m_folder);
    messages.setAbortFlag(&m_abort);
    WindowHandle window = 0;
    quint64 connectedFor = 0; // the attachment the connection was made for
    for (;;) {
        Batches batches;
        Answer answer;
        {
            std::unique_lock lock(m_mutex);
            lane->wake.wait(lock, [&] { return m_stop || lane->batches; });
            if (m_stop) return;
            batches = std::move(lane->batches);
            lane->batches.reset();
            answer.ticket = lane->ticket;
            answer.attachment = lane->attachment;
        }
        if (answer.attachment != connectedFor || !messages.isWindow(window)) {
            // a server started anew since, or the last connection broke
            messages.releaseWindow(window);
            window = messages.findWindow(m_serverTitle);
            connectedFor = answer.attachment;
        }
        answer.results.reserve(batches->size());
        for (const Batch& b : *batches) {
            answer.sentAtNs.push_back(nowNs());
            if (window == 0) {
                // The link holds a window this lane cannot reach: as a
                // message without an answer, so the link looks for it again.
                BatchResult none;
                none.values.resize(b.addresses.size());
                none.status = answer.results.empty() ? MessageStatus::NoAnswer : MessageStatus::NoWindow;
                none.reason = answer.results.empty() ? QStringLiteral("the window does not answer")
                                                     : QStringLiteral("no window");
                answer.results.push_back(std::move(none));
                answer.answeredAtNs.push_back(nowNs());
                continue;
            }
            answer.results.push_back(readBatch(messages, window, messages.registerMessage(b.message), b.topicId,
                                               b.addresses, m_boundMs));
            answer.answeredAtNs.push_back(nowNs());
            // a message without an answer ends the connection (see WindowMessages)
            if (answer.results.back().status == MessageStatus::NoAnswer) window = 0;
        }
        std::lock_guard lock(m_mutex);
        lane->answer = std::move(answer);
    }
}

} // namespace qr
