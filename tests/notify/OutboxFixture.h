/*
 * Each test gets a fresh temporary directory holding a config database built by the schema script,
 * with file logging in the same directory and recording fakes installed for dialogs and notices.
 * Tests add rows with account() and queue(), call run() to fire the dispatcher's timer handler
 * once and pump events until it stops, then check outbox(), fileLog() or everythingShown().
 * TearDown undoes SetUp in reverse, destroying the dispatcher before the log, sinks and connection
 * it uses. SilentMailServer gives timeout tests a peer that stalls, and makeCertificate writes key
 * material for TLS tests.
 */
#pragma once
// A configuration database with its account row and outbox, the file log,
// recorded boxes and notices, and a dispatcher whose runs the test drives.
#include "SchemaScript.h"
#include "notify/OutboxDispatcher.h"
#include "platform/ConfigDatabase.h"
#include "platform/Dialogs.h"
#include "platform/FileLog.h"
#include "platform/MarkedTimer.h"
#include "platform/Notices.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace qr::notify {

// A mail server on 127.0.0.1 that greets, answers EHLO and then falls
// silent mid-send; `heard` keeps what the client sent.
class SilentMailServer {
public:
    SilentMailServer()
    {
        // With no port given, the server takes any free port, which port() reports; the result is
        // not checked here, so tests can check listening().
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            QTcpSocket* c = m_server.nextPendingConnection();
            c->write("220 mail ready\r\n");
            QObject::connect(c, &QTcpSocket::readyRead, [this, c] {
                const QByteArray in = c->readAll();
                heard += in;
                // Each chunk is checked on its own, so only a chunk starting with EHLO gets an
                // answer; the client moves on to MAIL FROM and then gets no reply.
                if (in.startsWith("EHLO")) c->write("250 mail\r\n"); // then nothing more
            });
        });
    }
    bool listening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    // Waits (at most 10 s) until the client has begun its MAIL FROM.
    bool waitForMailFrom()
    {
        QDeadlineTimer deadline(10000);
        while (!heard.contains("MAIL FROM") && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return heard.contains("MAIL FROM");
    }

    QByteArray heard;

private:
    QTcpServer m_server;
};

class OutboxFixture : public ::testing::Test {
protected:
    static inline const QString Db = QStringLiteral("outbox_config");

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QString error;
        ASSERT_TRUE(schema::createDatabase(dir.filePath("Quantrove.mdb"), schema::Kind::Config, false, &error))
            << error.toStdString();
        // The connection is opened under the name Db, the same name later given to the dispatcher,
        // so both work on this file.
        db = ConfigDatabase::open(Db, dir.filePath("Quantrove.mdb"));
        FileLog::open(dir.path(), QStringLiteral("Quantrove"));
        dialogs = std::make_shared<ScriptedDialogs>();
        Dialogs::install(dialogs);
        notices = std::make_shared<RecordedNotices>();
        Notices::install(notices);
        dispatcher = std::make_unique<OutboxDispatcher>(Db);
        dispatcher->firstRetryMs = 0;
        dispatcher->longestRetryMs = 0;
        // run() expects the tag to be 0 again after each run, so it starts there.
        timer.setTag(0);
    }

    void TearDown() override
    {
        dispatcher.reset();
        FileLog::close();
        Dialogs::install(nullptr);
        Notices::install(nullptr);
        // This handle is released before ConfigDatabase::close(Db) so the fixture holds no copy of
        // the named connection.
        db = {};
        ConfigDatabase::close(Db);
    }

    void sql(const QString& statement, const QVariantList& values = {})
    {
        QSqlQuery q(db);
        q.prepare(statement);
        // Values bind to the ? placeholders by position, so their order must match the statement.
        for (const QVariant& v : values) q.addBindValue(v);
        // A failing ASSERT returns only from this helper, so the calling test keeps running unless
        // it checks HasFatalFailure().
        ASSERT_TRUE(q.exec()) << statement.toStdString() << " " << q.lastError().text().toStdString();
    }

    void account(const QString& host, int port, const QString& account = {}, const QString& user = {},
                 const QString& longName = {}, const QString& password = {})
    {
        sql("INSERT INTO MailConfig (Host, Port, Account, UserName, LongName, Password) VALUES (?, ?, ?, ?, ?, ?)",
            {host, port, account, user, longName, password});
    }

    void queue(const QString& subject, const QString& body, const QString& sendTo = {}, const QString& cc = {},
               const QString& bcc = {}, const QString& priority = QStringLiteral("Highest"))
    {
        // IsSend 0 leaves each queued row unsent.
        sql("INSERT INTO MailServer (IsSend, EmailSubject, EmailPriority, SendTo, CC, BCC, EmailBody) "
            "VALUES (0, ?, ?, ?, ?, ?, ?)",
            {subject, priority, sendTo, cc, bcc, body});
    }

    // One run of the dispatcher, to its end.
    void run()
    {
        dispatcher->TimeEmailTimer(timer);
        QDeadlineTimer deadline(30000);
        // Waits at most 30 s, with a 1 ms sleep per turn so the loop does not spin.
        while (dispatcher->running() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(1);
        }
        ASSERT_FALSE(dispatcher->running());
        EXPECT_EQ(timer.tag(), 0);
        EXPECT_TRUE(timer.enabled());
        // Disabled after the check so the timer is not left enabled while the test inspects
        // results.
        timer.setEnabled(false);
    }

    // "MailID:IsSend" of every outbox row, in key order.
    QStringList outbox()
    {
        QStringList out;
        QSqlQuery q(db);
        q.exec("SELECT MailID, IsSend FROM MailServer ORDER BY MailID");
        while (q.next()) out << q.value(0).toString() + ':' + q.value(1).toString();
        return out;
    }

    QString fileLog()
    {
        QFile f(FileLog::path());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Every text the operator or the log could see.
    QString everythingShown()
    {
        QString all = fileLog();
        // Each dialog text ends with a newline, and the notices follow joined by newlines.
        for (const auto& s : dialogs->shown) all += s.text + '\n';
        all += notices->shown.join('\n');
        return all;
    }

    // A throw-away certificate for 127.0.0.1 that doubles as its own CA.
    void makeCertificate()
    {
        cert = dir.filePath("cert.pem");
        key = dir.filePath("key.pem");
        QProcess openssl;
        // -nodes leaves the key unencrypted, and the IP subjectAltName lets a client that verifies
        // the host accept 127.0.0.1.
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                                  "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out",
                                  cert});
        // If openssl cannot be started or runs past 30 s, this fails the test.
        ASSERT_TRUE(openssl.waitForFinished(30000));
        ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    }

    QTemporaryDir dir;
    QSqlDatabase db;
    std::shared_ptr<ScriptedDialogs> dialogs;
    std::shared_ptr<RecordedNotices> notices;
    std::unique_ptr<OutboxDispatcher> dispatcher;
    MarkedTimer timer{QStringLiteral("TimeEmail"), 100, MarkedTimer::Kind::Paced};
    QString cert, key;
};

} // namespace qr::notify
