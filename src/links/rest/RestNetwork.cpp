#include "links/rest/RestNetwork.h"

#include "links/rest/AnswerInflater.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace qr::rest {

namespace {

// What the transfer thread takes from the connection before the answer is
// read: the connection is not read further until this much is taken, so an
// endless answer cannot pile up ahead of the count.
constexpr qint64 ReadAhead = 256 * 1024;

} // namespace

// Lives on the transfer thread: the access manager and the transfers in flight.
class RestNetwork::Worker : public QObject {
public:
    explicit Worker(RestNetwork& owner) : m_owner(owner) {}

    void start(quint64 id, QNetworkRequest request)
    {
        if (!m_network) m_network = new QNetworkAccessManager(this);
        m_network->setTransferTimeout(m_timeout);
        // A compressed answer is inflated here, not by the platform: the cap
        // then counts the inflated bytes as they come (a small answer that
        // inflates past it, a "gzip bomb", is too large, whatever its ratio),
        // and a compressed body that stops before its own end is cut short.
        request.setRawHeader("Accept-Encoding", "gzip, deflate");
        QNetworkReply* reply = m_network->get(request);
        reply->setReadBufferSize(ReadAhead);
        Transfer& t = m_transfers[id];
        t.reply = reply;
        QObject::connect(reply, &QNetworkReply::metaDataChanged, this, [this, id] { take(id, true); });
        QObject::connect(reply, &QNetworkReply::readyRead, this, [this, id] { take(id, false); });
        QObject::connect(reply, &QNetworkReply::finished, this, [this, id] { finish(id); });
    }

    void cancel(quint64 id)
    {
        const auto it = m_transfers.find(id);
        if (it == m_transfers.end()) return;
        QNetworkReply* r = it->reply;
        m_transfers.erase(it);
        if (!r) return;
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }

    void setTimeout(int ms)
    {
        m_timeout = ms;
        if (m_network) m_network->setTransferTimeout(ms);
    }
    void clearCache()
    {
        if (m_network) m_network->clearConnectionCache();
    }

private:
    struct Transfer {
        QPointer<QNetworkReply> reply;
        QByteArray body;
        std::shared_ptr<AnswerInflater> inflater; // for a compressed answer
        bool tooLarge = false;
        bool broken = false; // compressed data that does not inflate
    };

    // Counts what has arrived; the transfer ends as soon as it passes the cap.
    void take(quint64 id, bool head)
    {
        const auto it = m_transfers.find(id);
        if (it == m_transfers.end() || !it->reply || it->tooLarge || it->broken) return;
        QNetworkReply* r = it->reply;
        if (head) {
            bool known = false;
            const qint64 announced = r->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (known && announced > MaxAnswerBytes) return endTooLarge(*it);
            it->inflater = AnswerInflater::forEncoding(r->rawHeader("Content-Encoding"));
            if (known && announced > 0 && it->body.isEmpty() && !it->inflater) it->body.reserve(qsizetype(announced));
            return;
        }
        if (!takeAvailable(*it)) r->abort(); // finishes the reply
    }

    // Takes what the reply holds into the body, inflated if compressed;
    // false when the transfer is to end there (past the cap, or compressed
    // data that does not inflate).
    bool takeAvailable(Transfer& t)
    {
        QNetworkReply* r = t.reply;
        while (r->bytesAvailable() > 0) {
            if (!t.inflater) {
                if (t.body.size() + r->bytesAvailable() > MaxAnswerBytes) return tooLarge(t);
                t.body += r->read(r->bytesAvailable());
                continue;
            }
            switch (t.inflater->feed(r->read(r->bytesAvailable()), t.body, MaxAnswerBytes)) {
            case AnswerInflater::Step::Fed: break;
            case AnswerInflater::Step::PastCap: return tooLarge(t);
            case AnswerInflater::Step::Broken:
                t.broken = true;
                t.body = QByteArray();
                return false;
            }
        }
        return true;
    }

    bool tooLarge(Transfer& t)
    {
        t.tooLarge = true;
        t.body = QByteArray(); // nothing of it is kept
        return false;
    }

    void endTooLarge(Transfer& t)
    {
        tooLarge(t);
        t.reply->abort(); // finishes the reply
    }

    void finish(quint64 id)
    {
        const auto it = m_transfers.find(id);
        if (it == m_transfers.end()) return;
        Transfer t = std::move(*it);
        m_transfers.erase(it);
        QNetworkReply* r = t.reply;
        if (!r) return;
        r->deleteLater();
        TransferOutcome out;
        const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (t.tooLarge) {
            out.kind = TransferOutcome::Kind::TooLarge;
        } else if (t.broken) {
            out.kind = TransferOutcome::Kind::CutShort;
        } else if (!status.isValid()) {
            out.kind = TransferOutcome::Kind::Unreached;
        } else {
            out.status = status.toInt();
            // An error with a status below 400 is the transfer's own: the
            // body stopped before its end. Errors of 400 and above only
            // restate the status.
            if (r->error() != QNetworkReply::NoError && out.status < 400) {
                out.kind = TransferOutcome::Kind::CutShort;
            } else {
                out.kind = TransferOutcome::Kind::Answer;
                if (!takeAvailable(t)) out.kind = t.tooLarge ? TransferOutcome::Kind::TooLarge : TransferOutcome::Kind::CutShort;
                // a compressed body that stops before its own end was cut
                // short, however the connection ended
                else if (t.inflater && t.inflater->begun() && !t.inflater->ended() && out.status < 400) out.kind = TransferOutcome::Kind::CutShort;
                else out.body = std::move(t.body);
            }
        }
        QPointer<RestNetwork> owner(&m_owner);
        QMetaObject::invokeMethod(
            &m_owner, [owner, id, out = std::move(out)]() mutable { if (owner) owner->deliver(id, std::move(out)); },
            Qt::QueuedConnection);
    }

    RestNetwork& m_owner;
    QNetworkAccessManager* m_network = nullptr;
    QHash<quint64, Transfer> m_transfers;
    int m_timeout = 0;
};

RestNetwork::RestNetwork(QObject* parent) : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("RestNetwork"));
    m_worker = new Worker(*this);
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

RestNetwork::~RestNetwork()
{
    m_waiting.clear();
    m_thread.quit();
    m_thread.wait();
}

void RestNetwork::setTransferTimeout(int ms)
{
    QMetaObject::invokeMethod(m_worker, [w = m_worker, ms] { w->setTimeout(ms); }, Qt::QueuedConnection);
}

void RestNetwork::clearConnectionCache()
{
    QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->clearCache(); }, Qt::QueuedConnection);
}

quint64 RestNetwork::get(const QNetworkRequest& request, std::function<void(TransferOutcome)> done)
{
    const quint64 id = ++m_lastId;
    m_waiting.insert(id, std::move(done));
    QMetaObject::invokeMethod(m_worker, [w = m_worker, id, request] { w->start(id, request); }, Qt::QueuedConnection);
    return id;
}

void RestNetwork::cancel(quint64 id)
{
    if (!m_waiting.remove(id)) return;
    QMetaObject::invokeMethod(m_worker, [w = m_worker, id] { w->cancel(id); }, Qt::QueuedConnection);
}

void RestNetwork::deliver(quint64 id, TransferOutcome outcome)
{
    const auto it = m_waiting.find(id);
    if (it == m_waiting.end()) return;
    const std::function<void(TransferOutcome)> done = std::move(*it);
    m_waiting.erase(it);
    if (done) done(std::move(outcome));
}

} // namespace qr::rest
