#pragma once
// The outbox dispatcher (TimeEmailTimer on the main window's 100 ms timer
// TimeEmail): each run sends the waiting MailServer rows one after the other
// over the channel their EmailSubject names, with the account of MailConfig.
// Rows marked sent (IsSend) are deleted at the start of the next run.
//
// A row is claimed before it is sent (IsSend goes from waiting to claimed in
// one statement that must change it), so two senders on one outbox never
// send a row twice; it is marked sent only when its channel succeeded (HTTP
// 2xx, SMTP accepted, SQL executed), and the mark is written before the next
// row goes out, so a crash sends at most the row in flight a second time. A
// failed row is released to wait again. A claim left by a program that ended
// mid-send is taken back by the next program's first run (takeBackClaims). A failed
// row stays queued and is tried again after a pause that doubles with every
// failure up to a longest pause, for as long as the program runs, while the
// rows behind it go on. The file log tells when a channel starts failing and
// when every row that failed on it has gone out, once each.
//
// Neither the file nor the network ever holds the main thread: the run's
// statements on the configuration file (the account, the waiting rows, the
// claims and marks) run on the outbox's store (OutboxStore), HTTP goes
// through a QNetworkAccessManager, SQL and SMTP run on a worker thread, and
// the run goes on from their answers. While another program holds the file
// the run waits there and the program goes on. The timer stays stopped
// (Tag 99) while a run is under way and is armed again when it ends, so runs
// never overlap.
#include "common/GrowingPause.h"
#include "common/HistoryServerSettings.h"
#include "notify/HttpRequests.h"
#include "notify/MailAccount.h"
#include "notify/OutboxStore.h"
#include "notify/OutboxText.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QVariant>
#include <deque>
#include <functional>
#include <atomic>
#include <thread>
#include <unordered_map>
#include <unordered_set>

class QNetworkReply;

namespace qr {
class MarkedTimer;
}

namespace qr::notify {

struct OutboxRow {
    qint64 MailID = 0;
    QString EmailSubject;
    QString EmailPriority;
    QString SendTo;
    QString CC;
    QString BCC;
    QString EmailBody;
};

class OutboxDispatcher : public QObject {
    Q_OBJECT
public:
    explicit OutboxDispatcher(QString configConnection, QObject* parent = nullptr);
    ~OutboxDispatcher() override;

    // The connection time-out of the SQL channel comes from the history settings.
    HistoryServerSettings historySettings;
    // HTTP goes over TLS on this port (and the bot only works there).
    int tlsPort = 443;
    int httpTimeoutMs = 5000;
    qint64 firstRetryMs = 1000;
    qint64 longestRetryMs = 300000;
    // True while runs must wait (PanelBusy, design mode, the editor's side panel).
    std::function<bool()> paused;
    // Called on the main thread when a run has ended (tests, benchmarks).
    std::function<void()> runEnded;
    // Set by a program that holds its folder (one program per folder): no
    // other sender works on this outbox, so the rows found claimed at the
    // first run were left by a program that ended mid-send and go out again.
    bool takeBackClaims = false;

    // Extra trusted certificate authorities (PEM) for HTTPS and SMTP STARTTLS.
    bool setExtraCaFile(const QString& path);

    // The program's end, before the file log closes: the mail in flight
    // gives up, the rows left claimed or unmarked get their one short try,
    // and its failure is logged. No run starts after it. The destructor ends
    // the dispatcher when nobody did.
    void end();

    // The OnTimer handler. A run starts only when the timer's Tag is not 99.
    void TimeEmailTimer(MarkedTimer& timer);
    bool running() const { return m_running; }

private:
    struct Retry {
        Channel channel = Channel::Email;
        int attempts = 0;
        GrowingPause pause; // its figures from the row's first failure
        QStringList chatIdsDone; // bot rows: the chat ids already served
    };

    struct RunStart; // what a run's start read and wrote, from the store
    void started(const RunStart& start);
    void endRun();
    // Whether a failure of the outbox's file is news for the file log: a
    // fault that lasts (a held file, a table the file lacks) fails every run
    // of the timer, and is told once until a run goes through to its end.
    bool fileFailed(const QString& error);
    // Statements on a row, on the store (work runs there and may fill in
    // the row); then runs on the main thread with the rows work changed.
    void onRow(qint64 mailId, int isSendOnQuit, std::function<int(const QSqlDatabase& db, OutboxRow* row)> work,
               std::function<void(int rows, const OutboxRow& row, const QString& error)> then);
    // One statement on a row, on the store; then runs on the main thread
    // with the rows it changed. isSendOnQuit: what the row is to be left as
    // when the program ends before the answer (1 sent, 0 waiting).
    void writeRow(const QString& statement, const QVariantList& values, qint64 mailId, int isSendOnQuit,
                  std::function<void(int rows, const QString& error)> then);
    // Claims the row and sends it when the claim was this sender's; else the
    // next row.
    void claimAndSend(qint64 mailId);
    // Marks the row just sent; the next row goes out when the mark is written.
    void markSent(qint64 mailId);
    // Gives a failed row back to the waiting ones; then the next row.
    void release(qint64 mailId);
    void channelFailed(Channel channel, const QString& failure);
    void channelSent(Channel channel);
    void next();
    void send(const OutboxRow& row);
    void done(bool ok, const QString& failure);
    void sendSql(const OutboxRow& row);
    void sendEmail(const OutboxRow& row);
    void sendHttp(const OutboxRow& row, Channel channel);
    void sendBot(const OutboxRow& row);
    void nextBotRequest();
    QNetworkRequest request(const QString& path, const QString& query = {}) const;
    HttpServer server() const;
    void watch(QNetworkReply* reply, std::function<void(int status, bool reached)> answered);
    void runOnWorker(std::function<void()> job);

    QString m_configConnection;
    QNetworkAccessManager m_network;
    QList<QSslCertificate> m_extraCas;
    QString m_extraCaFile;
    QPointer<MarkedTimer> m_timer;
    int m_timerInterval = 0;
    bool m_running = false;
    MailAccount m_account;
    std::deque<qint64> m_rows; // the keys of the rows still to send in this run
    OutboxRow m_current;
    std::unordered_map<qint64, Retry> m_retries;
    QStringList m_botIds;       // the chat ids still to serve for the row in flight
    QByteArray m_botText;
    bool m_botFailed = false;
    QString m_path;       // the configuration file, as the last run found it
    OutboxStore m_store{this};
    std::thread m_worker;
    bool m_ended = false;
    std::atomic<bool> m_stop{false}; // set when the dispatcher goes: a mail in flight stops
    int m_sqlConnections = 0;
    std::unordered_set<qint64> m_unmarked; // sent, but the mark could not be written
    std::unordered_set<qint64> m_unreleased; // failed, but the claim could not be given back
    qint64 m_sending = 0;                    // the row claimed and on its way, 0 when none
    qint64 m_writing = 0;                    // the row whose statement the store has, 0 when none
    int m_writingOnQuit = 0;                 // and what it is to be left as at the end
    std::unordered_set<int> m_failing;     // the channels told failing, not yet told sending again
    bool m_sqlUnreachable = false;         // the SQL server's outage is in the file log
    QString m_fileFailure;                 // the outbox file's failure in the file log, empty once it answers
};

} // namespace qr::notify
