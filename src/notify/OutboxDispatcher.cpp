#include "notify/OutboxDispatcher.h"

#include "history/HistoryConnection.h"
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
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <exception>

namespace qr::notify {

namespace {

const QString CrudNotReachedText = QStringLiteral("Perintah Sementara Tidak Dapat Dikirim, Silahkan Coba Lagi..");
const QString CrudFailedText =
    QStringLiteral("Mohon Maaf, Perintah Sementara Tidak Dapat Dikirim, Silahkan Coba Lagi..");
const QString CrudSentText = QStringLiteral("Perintah Berhasil Dikirim ");
const QString SqlFailToConnectText = QStringLiteral("MariaDB SQL Server Fail To Connecting");

bool success(int status) { return status >= 200 && status < 300; }

QString httpFailure(int status, bool reached)
{
    return reached ? QStringLiteral("HTTP status %1").arg(status) : QStringLiteral("server not reached");
}

} // namespace

OutboxDispatcher::OutboxDispatcher(QString configConnection, QObject* parent)
    : QObject(parent), m_configConnection(std::move(configConnection))
{
    initCurl();
    // a redirect would carry the Basic authorisation or the bot token elsewhere
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

OutboxDispatcher::~OutboxDispatcher()
{
    if (m_worker.joinable()) m_worker.join();
    if (m_marker.joinable()) m_marker.join();
    // what is still unmarked is marked here, so it is not sent again after a restart
    if (!m_unmarked.empty()) {
        try {
            const QSqlDatabase db = QSqlDatabase::database(m_configConnection, false);
            for (qint64 id : m_unmarked) execSql(db, QStringLiteral("UPDATE MailServer SET IsSend = 1 WHERE MailID = ?"), {id});
        } catch (const std::exception& e) {
            FileLog::write(QStringLiteral("Outbox: ") + QString::fromUtf8(e.what()));
        }
    }
}

bool OutboxDispatcher::setExtraCaFile(const QString& path)
{
    m_extraCaFile = path;
    m_extraCas = path.isEmpty() ? QList<QSslCertificate>{} : QSslCertificate::fromPath(path, QSsl::Pem);
    // connections kept open were made with the authorities trusted before
    m_network.clearConnectionCache();
    return path.isEmpty() || !m_extraCas.isEmpty();
}

void OutboxDispatcher::TimeEmailTimer(MarkedTimer& timer)
{
    if (timer.tag() == tag::Stopped || m_running) return;
    if (paused && paused()) return;
    timer.setTag(tag::Stopped);
    timer.setEnabled(false);
    m_timer = &timer;
    m_timerInterval = timer.interval();
    m_running = true;
    m_rows.clear();
    try {
        const QSqlDatabase db = QSqlDatabase::database(m_configConnection, false);
        const auto account = readMailAccount(db);
        if (!account) {
            endRun();
            return;
        }
        m_account = *account;
        execSql(db, QStringLiteral("DELETE FROM MailServer WHERE IsSend <> 0"));
        QSqlQuery q = execSql(db, QStringLiteral("SELECT MailID, EmailSubject, EmailPriority, SendTo, CC, BCC, "
                                                 "EmailBody FROM MailServer WHERE IsSend = 0 ORDER BY MailID"));
        const qint64 now = Clock::instance().monotonicMs();
        while (q.next()) {
            const qint64 id = q.value(0).toLongLong();
            const auto r = m_retries.find(id);
            if (r != m_retries.end() && (r->second.givenUp || r->second.nextTryMs > now)) continue;
            if (m_unmarked.count(id)) continue; // sent; its mark is being written
            m_rows.push_back({id, q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                              q.value(4).toString(), q.value(5).toString(), q.value(6).toString()});
        }
    } catch (const std::exception& e) {
        FileLog::write(QStringLiteral("Outbox: ") + QString::fromUtf8(e.what()));
        m_rows.clear();
    }
    next();
}

void OutboxDispatcher::markSent()
{
    m_lastMarkMs = Clock::instance().monotonicMs();
    if (m_sent.empty() || m_markBusy) return;
    // A commit waits for the disk, so the marks are written by a worker with
    // a connection of its own; until they are, the rows count as sent here.
    QString path = QSqlDatabase::database(m_configConnection, false).databaseName();
    if (path.startsWith(QLatin1String("file:"))) path = QUrl(path).toLocalFile();
    std::vector<qint64> ids;
    ids.swap(m_sent);
    m_markBusy = true;
    if (m_marker.joinable()) m_marker.join();
    m_marker = std::thread([this, path, ids] {
        const QString name = QStringLiteral("OutboxMarks%1").arg(quintptr(this));
        QString error;
        try {
            QSqlDatabase db = ConfigDatabase::open(name, path, 10000);
            if (!db.isOpen()) {
                error = QStringLiteral("configuration database not opened");
            } else {
                db.transaction();
                QSqlQuery q(db);
                q.prepare(QStringLiteral("UPDATE MailServer SET IsSend = 1 WHERE MailID = ?"));
                for (qint64 id : ids) {
                    q.addBindValue(id);
                    if (!q.exec()) error = q.lastError().text();
                }
                if (!db.commit()) error = db.lastError().text();
            }
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        ConfigDatabase::close(name);
        QMetaObject::invokeMethod(
            this,
            [this, ids, error] {
                m_markBusy = false;
                if (error.isEmpty()) {
                    for (qint64 id : ids) m_unmarked.erase(id);
                } else {
                    FileLog::write(QStringLiteral("Outbox: sent rows not marked: ") + error);
                    m_sent.insert(m_sent.end(), ids.begin(), ids.end());
                }
                if (!m_sent.empty() && (!m_running || m_endPending)) markSent();
                else if (m_endPending) finishRun();
            },
            Qt::QueuedConnection);
    });
}

void OutboxDispatcher::endRun()
{
    // the run ends once its marks are written, so the next run sees them
    m_rows.clear();
    m_endPending = true;
    markSent();
    if (!m_markBusy) finishRun();
}

void OutboxDispatcher::finishRun()
{
    m_endPending = false;
    m_running = false;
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
        endRun();
        return;
    }
    m_current = std::move(m_rows.front());
    m_rows.pop_front();
    send(m_current);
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
    if (ok) {
        m_retries.erase(id);
        m_sent.push_back(id);
        m_unmarked.insert(id);
        if (m_sent.size() >= 100 || Clock::instance().monotonicMs() - m_lastMarkMs >= 250) markSent();
    } else {
        Retry& r = m_retries[id];
        ++r.attempts;
        if (r.attempts >= maxAttempts) {
            r.givenUp = true;
            FileLog::write(QStringLiteral("Outbox: %1 message %2 not sent after %3 attempts (%4); it stays in the outbox")
                               .arg(channelName(channelOf(m_current.EmailSubject)))
                               .arg(id)
                               .arg(r.attempts)
                               .arg(failure));
        } else {
            const qint64 pause = std::min(longestRetryMs, firstRetryMs << std::min(r.attempts - 1, 20));
            r.nextTryMs = Clock::instance().monotonicMs() + pause;
        }
    }
    // the answer's handler unwinds before the next row goes out
    QMetaObject::invokeMethod(this, &OutboxDispatcher::next, Qt::QueuedConnection);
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
                    FileLog::write(SqlFailToConnectText);
                    done(false, QStringLiteral("server not reached"));
                } else {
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
    const MailAccount account = m_account;
    runOnWorker([this, account, m, options] {
        const SmtpResult r = sendSmtp(account, m, options);
        QMetaObject::invokeMethod(this, [this, r] { done(r.ok, r.error); }, Qt::QueuedConnection);
    });
}

// --- HTTP ------------------------------------------------------------------

QNetworkRequest OutboxDispatcher::request(const QString& path, const QString& query) const
{
    QUrl url;
    const bool tls = m_account.Port == tlsPort;
    url.setScheme(tls ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(m_account.Host);
    url.setPort(m_account.Port);
    url.setPath(path, QUrl::TolerantMode);
    if (!query.isEmpty()) url.setQuery(query, QUrl::StrictMode);
    QNetworkRequest r(url);
    r.setRawHeader("User-Agent", UserAgent.toUtf8());
    r.setTransferTimeout(httpTimeoutMs);
    if (tls && !m_extraCas.isEmpty()) {
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        c.addCaCertificates(m_extraCas);
        r.setSslConfiguration(c);
    }
    return r;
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
        r = request(QStringLiteral("/apis/upload/datasource"));
        r.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        r.setRawHeader("Authorization", row.CC.toUtf8());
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
