#include "notify/OutboxDispatcher.h"

#include "history/HistoryConnection.h"
#include "notify/HttpRequests.h"
#include "notify/SmtpSender.h"
#include "platform/Clock.h"
#include "platform/ConfigDatabase.h"
#include "platform/Dialogs.h"
#include "platform/FileLog.h"
#include "platform/MarkedTimer.h"
#include "platform/SqlExec.h"

#include <QNetworkReply>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <vector>
#include <utility>

namespace qr::notify {

namespace {

const QString CrudNotReachedText = QStringLiteral("Perintah Sementara Tidak Dapat Dikirim, Silahkan Coba Lagi..");
const QString CrudFailedText =
    QStringLiteral("Mohon Maaf, Perintah Sementara Tidak Dapat Dikirim, Silahkan Coba Lagi..");
const QString CrudSentText = QStringLiteral("Perintah Berhasil Dikirim ");
const QString SqlFailToConnectText = QStringLiteral("MariaDB SQL Server Fail To Connecting");

bool success(int status) { return status >= 200 && status < 300; }

// IsSend of a row a sender has claimed and is sending: neither waiting (0)
// nor sent (any other value, as the outbox's writers have always marked it).
constexpr int Claimed = 2;

QString httpFailure(int status, bool reached)
{
    return reached ? QStringLiteral("HTTP status %1").arg(status) : QStringLiteral("server not reached");
}

// Rows sent whose mark, or failed whose release, could not be written
// before: written now, each taken out of its set once written. Throws at the
// first that fails (the rest stay).
void markLeftOvers(const QSqlDatabase& db, std::unordered_set<qint64>& unmarked, std::unordered_set<qint64>& unreleased)
{
    const auto write = [&db](std::unordered_set<qint64>& rows, const QString& statement, const QVariantList& extra) {
        for (auto it = rows.begin(); it != rows.end();) {
            execSql(db, statement, QVariantList{*it} + extra);
            it = rows.erase(it);
        }
    };
    write(unmarked, QStringLiteral("UPDATE MailServer SET IsSend = 1 WHERE MailID = ?"), {});
    // only a claim is given back: a row marked sent meanwhile stays sent
    write(unreleased, QStringLiteral("UPDATE MailServer SET IsSend = 0 WHERE MailID = ? AND IsSend = ?"), {Claimed});
}

} // namespace

OutboxDispatcher::OutboxDispatcher(QString configConnection, QObject* parent)
    : QObject(parent), m_configConnection(std::move(configConnection))
{
    initCurl();
    // a redirect would carry the Basic authorisation or the bot token elsewhere
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

OutboxDispatcher::~OutboxDispatcher() { end(); }

void OutboxDispatcher::end()
{
    if (m_ended) return;
    m_ended = true;
    m_stop = true; // a mail in flight gives up (it is sent again after a restart): a quit does not wait out its time-outs
    if (m_worker.joinable()) m_worker.join();
    // The row whose statement the store had, and the row given up in
    // flight, are left as they are to be: a row sent is marked, so it is not
    // sent again after a restart; any other waits again for the next start.
    // A file another program holds costs the end one short try.
    if (m_writing != 0) (m_writingOnQuit == 1 ? m_unmarked : m_unreleased).insert(m_writing);
    if (m_sending != 0) m_unreleased.insert(m_sending);
    const bool leftOvers = !m_unmarked.empty() || !m_unreleased.empty();
    const QString error = m_store.end(leftOvers ? m_path : QString(),
                                      [unmarked = m_unmarked, unreleased = m_unreleased](const QSqlDatabase& db) mutable {
                                          markLeftOvers(db, unmarked, unreleased);
                                      });
    if (!error.isEmpty()) FileLog::write(QStringLiteral("Outbox: ") + error);
}

bool OutboxDispatcher::setExtraCaFile(const QString& path)
{
    m_extraCaFile = path;
    m_extraCas = path.isEmpty() ? QList<QSslCertificate>{} : QSslCertificate::fromPath(path, QSsl::Pem);
    // connections kept open were made with the authorities trusted before
    m_network.clearConnectionCache();
    return path.isEmpty() || !m_extraCas.isEmpty();
}

struct OutboxDispatcher::RunStart {
    std::optional<MailAccount> account;
    bool takenBack = false; // the claims left by an ended program are waiting again
    std::unordered_set<qint64> unmarked, unreleased; // those still to be written
    std::vector<qint64> waiting;                     // their keys, in key order
};

void OutboxDispatcher::TimeEmailTimer(MarkedTimer& timer)
{
    if (timer.tag() == tag::Stopped || m_running || m_ended) return;
    if (paused && paused()) return;
    timer.setTag(tag::Stopped);
    timer.setEnabled(false);
    m_timer = &timer;
    m_timerInterval = timer.interval();
    m_running = true;
    m_rows.clear();
    m_path = ConfigDatabase::pathOf(QSqlDatabase::database(m_configConnection, false));
    // The start reads and writes on the store; what it kept for the main
    // thread is its own copy, so nothing is shared while it waits.
    auto start = std::make_shared<RunStart>();
    start->unmarked = m_unmarked;
    start->unreleased = m_unreleased;
    m_store.post(
        m_path,
        [this, start, takeBack = takeBackClaims](const QSqlDatabase& db) -> OutboxStore::Then {
            // a try that met a lock is tried again from here: what an earlier
            // try wrote is in the start already
            start->account = readMailAccount(db);
            if (!start->account) return [this, start] { started(*start); };
            QStringList lines;
            if (takeBack && !start->takenBack) {
                // This program holds its folder, so no other sender works on
                // this outbox: a claim found now is one a program left when
                // it ended mid-send, and its row goes out again (the one row
                // in flight, as after any crash).
                const int taken = execSql(db, QStringLiteral("UPDATE MailServer SET IsSend = 0 WHERE IsSend = ?"), {Claimed})
                                      .numRowsAffected();
                start->takenBack = true;
                if (taken > 0)
                    lines << QStringLiteral("Outbox: %1 message(s) left in flight by an earlier run go out again").arg(taken);
            }
            markLeftOvers(db, start->unmarked, start->unreleased);
            execSql(db, QStringLiteral("DELETE FROM MailServer WHERE IsSend <> 0 AND IsSend <> ?"), {Claimed});
            // the keys only: a row's texts are read when it is claimed, so a
            // run holds one body however many rows wait
            QSqlQuery q = execSql(db, QStringLiteral("SELECT MailID FROM MailServer WHERE IsSend = 0 ORDER BY MailID"));
            start->waiting.clear();
            while (q.next()) start->waiting.push_back(q.value(0).toLongLong());
            return [this, start, lines] {
                for (const QString& line : lines) FileLog::write(line);
                started(*start);
            };
        },
        [this](const QString& error) {
            if (fileFailed(error)) FileLog::write(QStringLiteral("Outbox: ") + error);
            endRun();
        });
}

bool OutboxDispatcher::fileFailed(const QString& error)
{
    // A held file fails with words that vary with the statement it stopped;
    // it is the same outage all the same.
    const QString kind = ConfigDatabase::isLockError(error) ? QStringLiteral("locked") : error;
    return std::exchange(m_fileFailure, kind) != kind;
}

void OutboxDispatcher::started(const RunStart& start)
{
    if (start.takenBack) takeBackClaims = false;
    m_unmarked = start.unmarked;
    m_unreleased = start.unreleased;
    if (!start.account) {
        m_fileFailure.clear(); // the run went through: the file's next failure is news
        endRun();
        return;
    }
    m_account = *start.account;
    const qint64 now = Clock::instance().monotonicMs();
    std::unordered_set<qint64> waiting;
    for (const qint64 id : start.waiting) {
        waiting.insert(id);
        const auto r = m_retries.find(id);
        if (r != m_retries.end() && r->second.pause.running(now)) continue;
        if (m_unmarked.count(id)) continue; // sent; its mark is still to be written
        if (m_unreleased.count(id)) continue;
        m_rows.push_back(id);
    }
    // rows taken out of the outbox meanwhile are no longer tried
    std::erase_if(m_retries, [&waiting](const auto& r) { return !waiting.count(r.first); });
    next();
}

void OutboxDispatcher::onRow(qint64 mailId, int isSendOnQuit, std::function<int(const QSqlDatabase& db, OutboxRow* row)> work,
                             std::function<void(int rows, const OutboxRow& row, const QString& error)> then)
{
    // A commit waits for the disk, and another program may hold the file:
    // the store writes, and the run goes on from its answer.
    m_writing = mailId;
    m_writingOnQuit = isSendOnQuit;
    const auto answered = [this, then](int rows, const OutboxRow& row, const QString& error) {
        m_writing = 0;
        then(rows, row, error);
    };
    m_store.post(
        m_path,
        [work, answered](const QSqlDatabase& db) -> OutboxStore::Then {
            auto row = std::make_shared<OutboxRow>();
            const int rows = work(db, row.get());
            return [answered, rows, row] { answered(rows, *row, {}); };
        },
        [answered](const QString& error) { answered(0, {}, error); });
}

void OutboxDispatcher::writeRow(const QString& statement, const QVariantList& values, qint64 mailId, int isSendOnQuit,
                                std::function<void(int rows, const QString& error)> then)
{
    onRow(
        mailId, isSendOnQuit,
        [statement, values](const QSqlDatabase& db, OutboxRow*) { return execSql(db, statement, values).numRowsAffected(); },
        [then](int rows, const OutboxRow&, const QString& error) { then(rows, error); });
}

void OutboxDispatcher::claimAndSend(qint64 mailId)
{
    // Only the sender whose claim changed the row sends it: another program
    // on the same outbox that read the row as waiting finds it taken. The
    // row is read before its claim: a try that meets a lock is made again
    // whole, and a claim once written is never followed by a read that fails.
    onRow(
        mailId, 0,
        [mailId](const QSqlDatabase& db, OutboxRow* row) {
            QSqlQuery q = execSql(db, QStringLiteral("SELECT EmailSubject, EmailPriority, SendTo, CC, BCC, EmailBody "
                                                     "FROM MailServer WHERE MailID = ? AND IsSend = 0"),
                                  {mailId});
            if (!q.next()) return 0;
            *row = {mailId,           q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                    q.value(3).toString(), q.value(4).toString(), q.value(5).toString()};
            q.finish();
            return execSql(db, QStringLiteral("UPDATE MailServer SET IsSend = ? WHERE MailID = ? AND IsSend = 0"), {Claimed, mailId})
                .numRowsAffected();
        },
        [this, mailId](int rows, const OutboxRow& row, const QString& error) {
            if (!error.isEmpty()) {
                // the file is held or gone: the rest wait for the next run
                if (fileFailed(error))
                    FileLog::write(QStringLiteral("Outbox: message %1 not claimed, tried again later: %2").arg(mailId).arg(error));
                endRun();
                return;
            }
            if (rows != 1) {
                next(); // sent, being sent, or removed by another
                return;
            }
            m_current = row;
            m_sending = mailId;
            send(m_current);
        });
}

void OutboxDispatcher::markSent(qint64 mailId)
{
    writeRow(QStringLiteral("UPDATE MailServer SET IsSend = 1 WHERE MailID = ?"), {mailId}, mailId, 1, [this, mailId](int, const QString& error) {
        if (!error.isEmpty()) {
            // sent all the same: it is not sent again while the program runs
            FileLog::write(QStringLiteral("Outbox: sent message %1 not marked: %2").arg(mailId).arg(error));
            m_unmarked.insert(mailId);
        }
        next();
    });
}

void OutboxDispatcher::release(qint64 mailId)
{
    // a failed row waits for its next try, by this sender or another
    writeRow(QStringLiteral("UPDATE MailServer SET IsSend = 0 WHERE MailID = ? AND IsSend = ?"), {mailId, Claimed}, mailId, 0,
             [this, mailId](int, const QString& error) {
                      if (!error.isEmpty()) {
                          FileLog::write(QStringLiteral("Outbox: message %1 not released for its next try: %2").arg(mailId).arg(error));
                          m_unreleased.insert(mailId);
                      }
                      next();
                  });
}

void OutboxDispatcher::endRun()
{
    m_rows.clear();
    m_running = false;
    // the file is not kept open between runs
    m_store.close();
    // Opening the editor stops the timer with a longer interval; when that
    // happened while the run was under way, the timer stays stopped until the
    // program's own start arms it again.
    if (m_timer && m_timer->interval() == m_timerInterval) {
        m_timer->setTag(0);
        m_timer->setEnabled(true);
    }
    if (runEnded) runEnded();
}

void OutboxDispatcher::next()
{
    if (m_rows.empty()) {
        m_fileFailure.clear(); // the run went through: the file's next failure is news
        endRun();
        return;
    }
    const qint64 mailId = m_rows.front();
    m_rows.pop_front();
    claimAndSend(mailId);
}

void OutboxDispatcher::channelFailed(Channel channel, const QString& failure)
{
    if (!m_failing.insert(int(channel)).second) return;
    FileLog::write(QStringLiteral("Outbox: %1 messages are not getting through (%2); they wait and are tried again")
                       .arg(channelName(channel), failure));
}

void OutboxDispatcher::channelSent(Channel channel)
{
    // sending again once no row of the channel waits for another try
    if (!m_failing.count(int(channel))) return;
    for (const auto& [id, retry] : m_retries)
        if (retry.channel == channel) return;
    m_failing.erase(int(channel));
    FileLog::write(QStringLiteral("Outbox: %1 messages are getting through again").arg(channelName(channel)));
}

void OutboxDispatcher::send(const OutboxRow& row)
{
    const Channel channel = channelOf(row.EmailSubject);
    switch (channel) {
    case Channel::Sql: sendSql(row); return;
    case Channel::Crud:
    case Channel::Rest:
    case Channel::Aveva: sendHttp(row, channel); return;
    case Channel::Bot: sendBot(row); return;
    case Channel::Email: sendEmail(row); return;
    }
}

void OutboxDispatcher::done(bool ok, const QString& failure)
{
    const qint64 id = m_current.MailID;
    m_sending = 0; // the mark or the release is the worker's from here
    const Channel channel = channelOf(m_current.EmailSubject);
    if (ok) {
        m_retries.erase(id);
        channelSent(channel);
        markSent(id);
        return;
    }
    channelFailed(channel, failure);
    Retry& r = m_retries[id];
    r.channel = channel;
    if (r.attempts++ == 0) r.pause = GrowingPause(firstRetryMs, longestRetryMs);
    r.pause.failed(Clock::instance().monotonicMs());
    release(id);
}

void OutboxDispatcher::runOnWorker(std::function<void()> job)
{
    if (m_worker.joinable()) m_worker.join();
    m_worker = std::thread(std::move(job));
}

// --- SQL -------------------------------------------------------------------

void OutboxDispatcher::sendSql(const OutboxRow& row)
{
    HistoryServerSettings s = historySettings;
    s.Server = m_account.Host;
    s.Port = m_account.Port;
    s.Database = m_account.LongName;
    s.User = m_account.UserName;
    s.Password = m_account.Password;
    const BoundStatement statement = bindPlaceholders(row.EmailBody, unpackPlaceholderValues(row.BCC));
    const QString name = QStringLiteral("MailSql%1").arg(++m_sqlConnections);
    runOnWorker([this, s, statement, name] {
        bool connected = false;
        QString error;
        {
            connected = HistoryConnection::openFrom(name, s, &error) == HistoryConnection::Result::Open;
            if (connected) {
                QSqlQuery q(QSqlDatabase::database(name, false));
                bool ok = q.prepare(statement.sql);
                for (const QVariant& v : statement.values) q.addBindValue(v);
                ok = ok && q.exec();
                if (!ok) error = HistoryConnection::safeText(q.lastError().text(), s);
            }
        }
        HistoryConnection::remove(name);
        QMetaObject::invokeMethod(
            this,
            [this, connected, error] {
                if (!connected) {
                    if (!std::exchange(m_sqlUnreachable, true)) FileLog::write(SqlFailToConnectText);
                    done(false, QStringLiteral("server not reached"));
                } else {
                    m_sqlUnreachable = false;
                    done(error.isEmpty(), error);
                }
            },
            Qt::QueuedConnection);
    });
}

// --- e-mail ----------------------------------------------------------------

void OutboxDispatcher::sendEmail(const OutboxRow& row)
{
    SmtpMessage m;
    m.from = m_account.Account;
    m.to = row.SendTo;
    m.cc = row.CC;
    m.bcc = row.BCC;
    m.subject = row.EmailSubject;
    m.priority = xPriority(row.EmailPriority);
    m.body = row.EmailBody;
    SmtpOptions options;
    options.extraCaFile = m_extraCaFile;
    options.stop = &m_stop;
    const MailAccount account = m_account;
    runOnWorker([this, account, m, options] {
        const SmtpResult r = sendSmtp(account, m, options);
        QMetaObject::invokeMethod(this, [this, r] { done(r.ok, r.error); }, Qt::QueuedConnection);
    });
}

// --- HTTP ------------------------------------------------------------------

QNetworkRequest OutboxDispatcher::request(const QString& path, const QString& query) const
{
    return serverRequest(server(), path, query);
}

HttpServer OutboxDispatcher::server() const
{
    return {m_account.Host, m_account.Port, m_account.Port == tlsPort, httpTimeoutMs, m_extraCas};
}

void OutboxDispatcher::watch(QNetworkReply* reply, std::function<void(int status, bool reached)> answered)
{
    connect(reply, &QNetworkReply::finished, this, [reply, answered = std::move(answered)] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        reply->deleteLater();
        answered(status.toInt(), status.isValid());
    });
}

void OutboxDispatcher::sendHttp(const OutboxRow& row, Channel channel)
{
    QByteArray method;
    QNetworkRequest r;
    QByteArray body;
    if (channel == Channel::Aveva) {
        method = "PUT";
        r = cloudUploadRequest(server(), row.CC);
        body = "{\"data\":[" + row.EmailBody.toUtf8() + "]}";
    } else {
        method = m_account.Account.toUtf8();
        const QString path = restPath(m_account.LongName, row.BCC);
        const int q = path.indexOf(QLatin1Char('?'));
        r = request(q < 0 ? path : path.left(q), q < 0 ? QString() : path.mid(q + 1));
        if (row.BCC.isEmpty()) r.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        if (!m_account.UserName.isEmpty() || !m_account.Password.isEmpty())
            r.setRawHeader("Authorization", basicAuthorization(m_account.UserName, m_account.Password));
        body = row.EmailBody.toUtf8();
    }
    if (method.trimmed().isEmpty()) {
        done(false, QStringLiteral("no HTTP method in the account"));
        return;
    }
    const bool firstTry = !m_retries.count(row.MailID);
    QNetworkReply* reply = m_network.sendCustomRequest(r, method, body);
    watch(reply, [this, channel, firstTry](int status, bool reached) {
        const bool ok = reached && success(status);
        if (channel == Channel::Crud) {
            if (ok) Dialogs::instance().message(BoxKind::Information, CrudSentText);
            else if (firstTry) Dialogs::instance().message(BoxKind::Error, reached ? CrudFailedText : CrudNotReachedText);
        } else if (reached && !ok && firstTry) {
            Dialogs::instance().message(BoxKind::Error, QStringLiteral("Response Error %1").arg(status));
        }
        done(ok, httpFailure(status, reached));
    });
}

// --- messenger bot ---------------------------------------------------------

void OutboxDispatcher::sendBot(const OutboxRow& row)
{
    if (m_account.Port != tlsPort) {
        done(true, {}); // the bot API is only served over TLS: the row is dropped
        return;
    }
    const QStringList& served = m_retries[row.MailID].chatIdsDone;
    m_botIds.clear();
    for (const QString& id : botChatIds(row.SendTo))
        if (!served.contains(id)) m_botIds << id;
    if (m_retries[row.MailID].attempts == 0) m_retries.erase(row.MailID);
    m_botText = botText(row.EmailBody);
    m_botFailed = false;
    nextBotRequest();
}

void OutboxDispatcher::nextBotRequest()
{
    if (m_botIds.isEmpty()) {
        done(!m_botFailed, QStringLiteral("a chat was not reached"));
        return;
    }
    const QString id = m_botIds.takeFirst();
    const QString path = QStringLiteral("/bot") + QString::fromUtf8(QUrl::toPercentEncoding(m_account.Password))
                         + QStringLiteral("/sendMessage");
    const QString query = QStringLiteral("chat_id=") + QString::fromUtf8(QUrl::toPercentEncoding(id))
                          + QStringLiteral("&text=") + QString::fromLatin1(m_botText);
    QNetworkRequest r = request(path, query);
    r.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const qint64 mailId = m_current.MailID;
    watch(m_network.get(r), [this, id, mailId](int status, bool reached) {
        if (reached && success(status)) m_retries[mailId].chatIdsDone << id;
        else m_botFailed = true;
        QTimer::singleShot(5, this, &OutboxDispatcher::nextBotRequest);
    });
}

} // namespace qr::notify
