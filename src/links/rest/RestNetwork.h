#pragma once
// The transfers of REST answers, run on a thread of their own so that no
// answer, however large, slow or endless, holds the main thread while it
// arrives. The bytes of an answer are counted as they arrive and the
// transfer ends at the download cap; an answer the connection cut short is
// reported as such, never as a whole answer. Outcomes are delivered on the
// thread that started the transfer.
#include <QByteArray>
#include <QHash>
#include <QNetworkRequest>
#include <QObject>
#include <QThread>
#include <functional>

class QNetworkAccessManager;

namespace qr::rest {

// Answers larger than this are dropped: the grid is a view of a service, not
// a download.
inline constexpr qint64 MaxAnswerBytes = 32 * 1024 * 1024;

struct TransferOutcome {
    enum class Kind {
        Answer,    // a whole answer: status and body
        Unreached, // no HTTP answer at all (refused, unknown host, TLS failure, broken before the head)
        TooLarge,  // more than MaxAnswerBytes: the transfer was ended at the cap
        CutShort,  // the body ended early (closed mid-body, chunks without their end, short of Content-Length)
    };
    Kind kind = Kind::Unreached;
    int status = 0;
    QByteArray body;
};

class RestNetwork : public QObject {
    Q_OBJECT
public:
    explicit RestNetwork(QObject* parent = nullptr);
    ~RestNetwork() override;

    // The platform's time-out of a transfer without progress (0: none).
    void setTransferTimeout(int ms);
    // Connections opened so far are not used again.
    void clearConnectionCache();

    // Starts a GET; `done` runs on this object's thread with the outcome,
    // unless the transfer is cancelled first. Returns the transfer's id.
    quint64 get(const QNetworkRequest& request, std::function<void(TransferOutcome)> done);
    // Ends a transfer; its outcome is never delivered.
    void cancel(quint64 id);

private:
    class Worker;
    void deliver(quint64 id, TransferOutcome outcome);

    QThread m_thread;
    Worker* m_worker = nullptr;
    QHash<quint64, std::function<void(TransferOutcome)>> m_waiting;
    quint64 m_lastId = 0;
};

} // namespace qr::rest
