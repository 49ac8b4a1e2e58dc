#pragma once
// The device poll's round trips to the companion server, off the main thread.
// Each timer kind has a lane of its own: a thread with its own connection to
// the server's window, and at most one pass's reads in flight. A pass asks
// only when the kind's last reads have been answered and takes their answers
// at a later pass, so a device or a server that never answers holds its own
// lane, never the main thread, and no requests pile up behind it.
#include "common/ValueKind.h"
#include "platform/WindowMessages.h"

#include <QString>
#include <QVector>

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qr {

class DeviceReads {
public:
    // One message to one path for several addresses (one round trip, or
    // several when it is larger than one request may carry).
    struct Batch {
        QString message;
        int topicId = 0;
        QVector<int> addresses;
    };
    using Batches = std::shared_ptr<const std::vector<Batch>>;
    struct Answer {
        quint64 ticket = 0;     // as asked
        quint64 attachment = 0; // as asked
        std::vector<BatchResult> results; // one per batch, in order
        std::vector<qint64> sentAtNs;      // per batch: when it was sent (nowNs)
        std::vector<qint64> answeredAtNs;  // per batch: when its answer came (nowNs)
    };

    static constexpr int Lanes = ValueKindCount; // one per timer kind

    // The steady clock in ns: orders answers that came on different lanes.
    static qint64 nowNs();

    // serverTitle: the server's window; boundMs: the wait for one answer.
    DeviceReads(QString programFolder, QString serverTitle, int boundMs);
    // A wait under way ends at once; nothing is answered any more.
    ~DeviceReads();
    DeviceReads(const DeviceReads&) = delete;
    DeviceReads& operator=(const DeviceReads&) = delete;

    // Main thread. Sends the batches on the lane's thread; false (nothing
    // sent) while the lane's last reads are under way or not taken yet.
    // attachment names the server's window the link holds: a lane whose
    // connection was made for another one connects anew first.
    bool ask(int lane, quint64 ticket, quint64 attachment, Batches batches);
    // Main thread. The answers of the lane's last reads once they are in.
    std::optional<Answer> take(int lane);
    // Whether the lane's last reads were sent and are not answered yet.
    bool underWay(int lane);

private:
    struct Lane {
        std::thread thread;
        std::condition_variable wake;
        Batches batches; // asked and not begun
        quint64 ticket = 0;
        quint64 attachment = 0;
        bool busy = false; // asked, answers not taken yet
        std::optional<Answer> answer;
    };
    void serve(Lane* lane);

    const QString m_folder;
    const QString m_serverTitle;
    const int m_boundMs;
    std::atomic<bool> m_abort{false};
    std::mutex m_mutex;
    bool m_stop = false;
    std::array<std::unique_ptr<Lane>, Lanes> m_lanes;
};

} // namespace qr
