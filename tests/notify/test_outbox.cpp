// The outbox dispatcher against real peers: the python HTTP server (plain
// and TLS), MariaDB and an aiosmtpd SMTP server.
#include "MainThreadHold.h"
#include "OutboxFixture.h"
#include "PeakResident.h"
#include "SmtpPeer.h"
#include "peers/HeldFile.h"
#include "peers/Peers.h"

#include "platform/Clock.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <iostream>
#include <optional>

namespace qr::notify {
namespace {

using test::HeldFile;
using test::HttpPeer;
using test::HttpRequest;

QJsonObject answer(int status, const QString& body = QStringLiteral("ok"))
{
    return QJsonObject{{"status", status}, {"body", body}};
}

class OutboxTest : public OutboxFixture {};

TEST_F(OutboxTest, RestAndCrudRequestsCarryMethodPathAuthorisationAndBody)
{
    HttpPeer server(QJsonObject{{"*", answer(200)}});
    account(server.host(), server.port(), "POST", "user", "api/items", "pa:ss");
    queue("rest", "{\"Level\":\"4\\\"2\"}", {}, {}, "/42");
    queue("CRUD", "{\"a\":1}");
    run();
    const QList<HttpRequest> sent = server.requests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].path, "/api/items/42");
    EXPECT_TRUE(sent[0].header("Content-Type").isEmpty());
    EXPECT_EQ(sent[0].header("User-Agent"), "TALVO Quantrove");
    EXPECT_EQ(sent[0].header("Authorization"), "Basic " + QByteArray("user:pa:ss").toBase64());
    EXPECT_EQ(sent[0].body, "{\"Level\":\"4\\\"2\"}");
    EXPECT_EQ(sent[1].path, "/api/items");
    EXPECT_EQ(sent[1].header("Content-Type"), "application/json");
    EXPECT_EQ(outbox(), QStringList({"1:1", "2:1"}));
    // the CRUD channel tells the operator; REST is silent
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, "Perintah Berhasil Dikirim ");
    run(); // sent rows are deleted by the next run
    EXPECT_TRUE(outbox().isEmpty());
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(OutboxTest, FailedRowsStayAndAreRetriedWhileTheOthersGoOn)
{
    HttpPeer server(QJsonObject{{"PUT /bad", answer(500)}, {"PUT /slow", QJsonObject{{"status", 200}, {"delay", 2.0}}},
                                {"*", answer(201)}});
    account(server.host(), server.port(), "PUT");
    dispatcher->httpTimeoutMs = 500;
    queue("REST", {}, {}, {}, "bad");
    queue("REST", {}, {}, {}, "slow");
    queue("REST", "{}");
    run();
    EXPECT_EQ(outbox(), QStringList({"1:0", "2:0", "3:1"}));
    ASSERT_EQ(dialogs->shown.size(), 1u); // once, not on every retry
    EXPECT_EQ(dialogs->shown[0].text, "Response Error 500");
    for (int i = 0; i < 5; ++i) run();
    // never given up: every run tries them again
    EXPECT_EQ(outbox(), QStringList({"1:0", "2:0"}));
    EXPECT_EQ(server.requests().size(), 3 + 5 * 2);
    // one line when the channel starts failing, not one per try
    EXPECT_EQ(fileLog().count("REST messages are not getting through"), 1) << fileLog().toStdString();
    EXPECT_TRUE(fileLog().contains("REST messages are not getting through (HTTP status 500)"));

    // a closed port: the row stays for the next run
    server.stop();
    queue("CRUD", "{}");
    run();
    EXPECT_EQ(outbox(), QStringList({"1:0", "2:0", "4:0"}));
    EXPECT_TRUE(dialogs->showed("Perintah Sementara Tidak Dapat Dikirim, Silahkan Coba Lagi.."));
    EXPECT_TRUE(fileLog().contains("CRUD messages are not getting through (server not reached)"));
    server.setRoutes(QJsonObject{{"*", answer(200)}});
    server.start();
    run();
    EXPECT_EQ(outbox(), QStringList({"1:1", "2:1", "4:1"}));
    EXPECT_EQ(fileLog().count("REST messages are getting through again"), 1);
    EXPECT_EQ(fileLog().count("CRUD messages are getting through again"), 1);
}

// Rows queued through a one-minute outage of the peer all arrive, each once,
// after it returns. The pauses between tries follow the injected clock.
TEST_F(OutboxTest, EveryRowArrivesOnceAfterAMinuteOutage)
{
    ManualClock clock;
    Clock::install(&clock);
    dispatcher->firstRetryMs = 1000;
    dispatcher->longestRetryMs = 5 * 60000;
    HttpPeer server(QJsonObject{{"*", answer(200)}});
    account(server.host(), server.port(), "POST", {}, "in");
    test::SmtpPeer smtp;
    const int closedPort = test::freeTcpPort();

    struct Channel {
        QString subject;
        std::function<void()> down, up;
        std::function<QStringList()> delivered;
    };
    const Channel channels[] = {
        {"REST", [&] { server.stop(); }, [&] { server.start(); },
         [&] {
             QStringList bodies;
             for (const HttpRequest& r : server.requests()) bodies << QString::fromUtf8(r.body);
             return bodies;
         }},
        // the mail server is down while the account names a closed port
        {"Outage report", [&] { sql("UPDATE MailConfig SET Account = 'plant@example.com', Port = ?", {closedPort}); },
         [&] { sql("UPDATE MailConfig SET Host = '127.0.0.1', Port = ?", {smtp.port()}); },
         [&] {
             QStringList bodies;
             for (const QJsonObject& m : smtp.messages()) {
                 const QString data = m["data"].toString();
                 bodies << data.mid(data.lastIndexOf("\r\n\r\n") + 4).trimmed();
             }
             return bodies;
         }},
    };
    for (const Channel& c : channels) {
        SCOPED_TRACE(c.subject.toStdString());
        c.down();
        int queued = 0;
        for (qint64 ms = 0; ms < 60000; ms += 500) {
            if (ms % 2000 == 0) queue(c.subject, QStringLiteral("row %1").arg(queued++), "ops@example.com");
            run();
            clock.advanceMs(500);
        }
        EXPECT_TRUE(c.delivered().isEmpty());
        c.up();
        for (int second = 0; second < 10 * 60 && outbox().join(',').contains(":0"); ++second) {
            run();
            clock.advanceMs(1000);
        }
        QStringList expected;
        for (int i = 0; i < queued; ++i) expected << QStringLiteral("row %1").arg(i);
        QStringList got = c.delivered();
        got.sort();
        expected.sort();
        EXPECT_EQ(got, expected); // each row once
        std::cout << "[ figure ] " << c.subject.toStdString() << ": " << got.size() << " of " << queued
                  << " rows delivered after a 60 s outage, " << got.size() - QSet<QString>(got.begin(), got.end()).size()
                  << " twice" << std::endl;
        run();
        EXPECT_TRUE(outbox().isEmpty());
    }
    EXPECT_EQ(fileLog().count("not getting through"), 2) << fileLog().toStdString();
    EXPECT_EQ(fileLog().count("getting through again"), 2);
    Clock::install(nullptr);
}

// A row is marked sent before the next row goes out: whenever the peer sees
// a request, every row before it is already marked in the outbox.
TEST_F(OutboxTest, EachRowIsMarkedBeforeTheNextGoesOut)
{
    HttpPeer server(QJsonObject{{"*", QJsonObject{{"status", 200}, {"delay", 0.02}}}});
    account(server.host(), server.port(), "POST", {}, "in");
    for (int i = 0; i < 12; ++i) queue("REST", QStringLiteral("{\"n\":%1}").arg(i));
    dispatcher->TimeEmailTimer(timer);
    QDeadlineTimer deadline(30000);
    while (dispatcher->running() && !deadline.hasExpired()) {
        const qsizetype seen = server.requests().size();
        const QStringList rows = outbox();
        for (qsizetype i = 0; i + 1 < seen && i < rows.size(); ++i)
            ASSERT_TRUE(rows[i].endsWith(":1")) << "request " << seen << " went out before row " << i + 1 << " was marked";
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_EQ(server.requests().size(), 12);
    EXPECT_FALSE(outbox().join(',').contains(":0"));
}

// Two senders on one outbox, each on a connection of its own, whose runs
// both read the waiting rows before either has sent one: each row is
// claimed before it goes out, so the peer hears each of 20 rows once.
TEST_F(OutboxTest, TwoSendersOnOneOutboxSendEachRowOnce)
{
    HttpPeer server(QJsonObject{{"*", QJsonObject{{"status", 200}, {"delay", 0.01}}}});
    account(server.host(), server.port(), "POST", {}, "in");
    constexpr int Rows = 20;
    for (int i = 0; i < Rows; ++i) queue("REST", QStringLiteral("{\"n\":%1}").arg(i));
    const QString otherDb = QStringLiteral("outbox_config_other");
    ConfigDatabase::open(otherDb, dir.filePath("Quantrove.mdb"));
    {
        OutboxDispatcher other(otherDb);
        MarkedTimer otherTimer{QStringLiteral("TimeEmail"), 100, MarkedTimer::Kind::Paced};
        otherTimer.setTag(0);
        dispatcher->TimeEmailTimer(timer);
        other.TimeEmailTimer(otherTimer);
        QDeadlineTimer deadline(60000);
        while ((dispatcher->running() || other.running()) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(dispatcher->running() || other.running());
    }
    ConfigDatabase::close(otherDb);
    QStringList bodies;
    for (const HttpRequest& r : server.requests()) bodies << QString::fromUtf8(r.body);
    std::cout << "[ figure ] two senders, " << Rows << " rows: " << bodies.size() << " requests" << std::endl;
    EXPECT_EQ(bodies.size(), Rows);
    EXPECT_EQ(QSet<QString>(bodies.begin(), bodies.end()).size(), Rows) << bodies.join(' ').toStdString();
    EXPECT_FALSE(outbox().join(',').contains(":0")) << outbox().join(',').toStdString();
    EXPECT_FALSE(outbox().join(',').contains(":2")) << "a claim was left";
}

// Another program holds the configuration file (an exclusive lock) when the
// outbox's timer fires, and again in the middle of the run: the run waits
// for the file off the main thread, whose longest hold stays far below the
// hold of the file, and once the file is free each of 20 rows reaches the
// server once.
TEST_F(OutboxTest, AFileHeldByAnotherProgramHoldsTheRunNotTheMainThread)
{
    HttpPeer server(QJsonObject{{"*", QJsonObject{{"status", 200}, {"delay", 0.02}}}});
    account(server.host(), server.port(), "POST", {}, "in");
    constexpr int Rows = 20;
    for (int i = 0; i < Rows; ++i) queue("REST", QStringLiteral("{\"n\":%1}").arg(i));
    const auto waitFor = [](int ms, const std::function<bool()>& done) {
        QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    };
    // the file held for a few seconds while the timer fires the runs, as in the program
    const auto heldFor = [&](int ms) {
        HeldFile other(dir.filePath("Quantrove.mdb"));
        EXPECT_TRUE(other.held());
        test::Heartbeat heartbeat(10);
        waitFor(ms, [] { return false; });
        return heartbeat.longestHeldMs(); // read before the release, which waits for the other program
    };
    timer.setHandler([this] { dispatcher->TimeEmailTimer(timer); });
    timer.setEnabled(true);
    const double atTheStart = heldFor(5000);
    EXPECT_EQ(server.requests().size(), 0);
    ASSERT_TRUE(waitFor(60000, [&] { return server.requests().size() >= 5; }));
    const double midRun = heldFor(4000);
    ASSERT_TRUE(waitFor(60000, [&] { return server.requests().size() >= Rows && !outbox().join(',').contains(":2"); }));
    timer.setEnabled(false);
    std::cout << "[ figure ] main thread's longest hold, file held at the start / mid-run: " << atTheStart << " / "
              << midRun << " ms" << std::endl;
    EXPECT_LT(atTheStart, test::HeldBoundMs);
    EXPECT_LT(midRun, test::HeldBoundMs);
    QStringList bodies;
    for (const HttpRequest& r : server.requests()) bodies << QString::fromUtf8(r.body);
    EXPECT_EQ(bodies.size(), Rows);
    EXPECT_EQ(QSet<QString>(bodies.begin(), bodies.end()).size(), Rows) << bodies.join(' ').toStdString();
    EXPECT_FALSE(outbox().join(',').contains(":0")) << outbox().join(',').toStdString();
}

// Another program keeps a read open on the file mid-run (a report, a copy
// being taken): every claim's commit has to wait for it, and while a commit
// waits for its lock no new reader gets into the file. The main thread reads
// the file all the time (the alarm scan, the panels): none of its reads may
// wait on the outbox's commits for longer than a moment.
TEST_F(OutboxTest, ACommitWaitingOnAnotherProgramsReadDoesNotKeepTheMainThreadsReadsOut)
{
    HttpPeer server(QJsonObject{{"*", QJsonObject{{"status", 200}}}});
    account(server.host(), server.port(), "POST", {}, "in");
    constexpr int Rows = 10;
    for (int i = 0; i < Rows; ++i) queue("REST", QStringLiteral("{\"n\":%1}").arg(i));
    const auto waitFor = [](int ms, const std::function<bool()>& done) {
        QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    };
    timer.setHandler([this] { dispatcher->TimeEmailTimer(timer); });
    timer.setEnabled(true);
    ASSERT_TRUE(waitFor(60000, [&] { return server.requests().size() >= 2; }));
    double longestRead = 0;
    int reads = 0;
    {
        HeldFile other(dir.filePath("Quantrove.mdb"), test::Hold::Read);
        ASSERT_TRUE(other.held());
        QDeadlineTimer deadline(4000);
        while (!deadline.hasExpired()) {
            longestRead = std::max(longestRead, test::heldMs([&] {
                QSqlQuery q(db);
                EXPECT_TRUE(q.exec("SELECT count(*) FROM MailServer") && q.next()) << q.lastError().text().toStdString();
            }));
            ++reads;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }
    ASSERT_TRUE(waitFor(60000, [&] { return server.requests().size() >= Rows && !outbox().join(',').contains(":2"); }));
    timer.setEnabled(false);
    std::cout << "[ figure ] the main thread's longest read of a file another program reads, " << reads
              << " reads: " << longestRead << " ms" << std::endl;
    // a wait of the outbox's commit for its lock costs a read all of it
    EXPECT_LT(longestRead, 150);
    EXPECT_EQ(server.requests().size(), Rows);
}

// The outbox's file keeps failing run after run (another program holds it
// for longer than a run waits, or an older version's outbox lacks a
// column): the file log tells it once for the outage, not once for each run
// of the timer, and the rows go out once the file is back.
TEST_F(OutboxTest, AFileThatKeepsFailingIsLoggedOncePerOutage)
{
    HttpPeer server(QJsonObject{{"*", QJsonObject{{"status", 200}}}});
    account(server.host(), server.port(), "POST", {}, "in");
    const auto waitFor = [](int ms, const std::function<bool()>& done) {
        QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    };
    std::optional<HeldFile> other;
    const struct {
        const char* name;
        int outageMs; // long enough for a few runs to fail
        std::function<void()> breakIt, mendIt;
    } cases[] = {
        {"a column missing", 3000, [&] { sql("ALTER TABLE MailServer RENAME COLUMN EmailBody TO Body"); },
         [&] { sql("ALTER TABLE MailServer RENAME COLUMN Body TO EmailBody"); }},
        {"the file held", 25000, [&] { other.emplace(dir.filePath("Quantrove.mdb")); ASSERT_TRUE(other->held()); },
         [&] { other.reset(); }},
    };
    timer.setHandler([this] { dispatcher->TimeEmailTimer(timer); });
    timer.setEnabled(true);
    int sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // the row and the fault go in between two runs
        ASSERT_TRUE(waitFor(30000, [&] { return !dispatcher->running(); }));
        timer.setEnabled(false);
        queue("REST", QStringLiteral("{\"n\":%1}").arg(sent));
        const qsizetype logged = fileLog().size();
        c.breakIt();
        timer.setEnabled(true);
        waitFor(c.outageMs, [] { return false; });
        c.mendIt();
        ++sent;
        ASSERT_TRUE(waitFor(60000, [&] { return server.requests().size() == sent && !dispatcher->running(); }));
        const QString lines = fileLog().mid(logged);
        EXPECT_EQ(lines.count(QStringLiteral("Outbox: ")), 1) << lines.toStdString();
    }
    timer.setEnabled(false);
}

// Rows of large bodies waiting (a channel down for long, a big report per
// row): a run holds the body of the row it sends, not those of every row
// waiting, and each body reaches the server whole.
TEST_F(OutboxTest, ARunHoldsOneBodyAtATime)
{
    HttpPeer server(QJsonObject{{"*", QJsonObject{{"status", 200}}}});
    account(server.host(), server.port(), "POST", {}, "in");
    constexpr int Rows = 16;
    constexpr int Body = 4 << 20;
    for (int i = 0; i < Rows; ++i) queue("REST", QStringLiteral("\"%1%2\"").arg(i, 2, 10, QLatin1Char('0')).arg(QString(Body, 'x')));
    test::resetPeakResident();
    const qint64 before = test::residentNow();
    dispatcher->TimeEmailTimer(timer);
    QDeadlineTimer deadline(180000);
    while (dispatcher->running() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const double grownMb = double(test::peakResident() - before) / (1 << 20);
    std::cout << "[ figure ] peak resident growth over a run of " << Rows << " rows of 4 MB: " << grownMb << " MB" << std::endl;
    ASSERT_EQ(server.requests().size(), Rows);
    for (const HttpRequest& r : server.requests()) EXPECT_EQ(r.body.size(), Body + 4);
    // all the bodies at once are 16 x 8 MB as text; one at a time, a few copies of one
    EXPECT_LT(grownMb, 100);
}

// A row claimed by a program that ended mid-send (killed, its claim still
// in the outbox) is taken back and sent by the next program's first run; a
// sender that does not hold the folder leaves another's claim alone.
TEST_F(OutboxTest, AClaimLeftByAnEndedProgramIsSentByTheNextStart)
{
    HttpPeer server(QJsonObject{{"*", answer(200)}});
    account(server.host(), server.port(), "POST", {}, "in");
    queue("REST", "{\"left\":1}");
    queue("REST", "{\"waiting\":1}");
    sql("UPDATE MailServer SET IsSend = 2 WHERE MailID = 1");
    run();
    EXPECT_EQ(outbox(), QStringList({"1:2", "2:1"})) << "another sender's claim was taken";
    ASSERT_EQ(server.requests().size(), 1);

    dispatcher = std::make_unique<OutboxDispatcher>(Db);
    dispatcher->takeBackClaims = true;
    run();
    EXPECT_EQ(outbox(), QStringList({"1:1"}));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[1].body, "{\"left\":1}");
    EXPECT_TRUE(fileLog().contains("Outbox: 1 message(s) left in flight by an earlier run go out again")) << fileLog().toStdString();
}

TEST_F(OutboxTest, BackOffDoublesBetweenTries)
{
    HttpPeer server(QJsonObject{{"*", answer(503)}});
    account(server.host(), server.port(), "POST", {}, "x");
    dispatcher->firstRetryMs = 400;
    dispatcher->longestRetryMs = 800;
    queue("REST", "{}");
    run();
    run(); // within the pause: not asked again
    EXPECT_EQ(server.requests().size(), 1);
    QThread::msleep(450);
    run();
    EXPECT_EQ(server.requests().size(), 2);
    QThread::msleep(450);
    run(); // the second pause is twice as long
    EXPECT_EQ(server.requests().size(), 2);
    QThread::msleep(400);
    run();
    EXPECT_EQ(server.requests().size(), 3);
}

TEST_F(OutboxTest, TimerStoppedDuringARunStaysStopped)
{
    HttpPeer server(QJsonObject{{"*", QJsonObject{{"status", 200}, {"delay", 0.3}}}});
    account(server.host(), server.port(), "POST");
    queue("REST", "{}");
    dispatcher->TimeEmailTimer(timer);
    ASSERT_TRUE(dispatcher->running());
    // the editor opens meanwhile
    timer.setTag(tag::Stopped);
    timer.setInterval(1000);
    QDeadlineTimer deadline(10000);
    while (dispatcher->running() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(timer.tag(), tag::Stopped);
    EXPECT_FALSE(timer.enabled());
    EXPECT_EQ(outbox(), QStringList({"1:1"}));
}

TEST_F(OutboxTest, WithoutAccountRowsWait)
{
    queue("REST", "{}");
    run();
    run();
    EXPECT_EQ(outbox(), QStringList({"1:0"}));
}

TEST_F(OutboxTest, CloudUploadAndBotOverTlsWithExtraCa)
{
    makeCertificate();
    HttpPeer server(QJsonObject{{"*", answer(200)}});
    server.useTls(cert, key);
    dispatcher->tlsPort = server.port();
    const QString token = "123456:SECRET-token";
    account(server.host(), server.port(), "POST", "u", "x", token);
    queue("AVEVA", "{\"v\":1}", {}, "Bearer cloud-SECRET");
    queue("bot", QString::fromUtf8("Temp 25\u00B0C & \"x\"/y"), "[111:\"222\"]");
    run();
    // not trusted without the extra CA: nothing reached the server
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(outbox(), QStringList({"1:0", "2:0"}));

    ASSERT_TRUE(dispatcher->setExtraCaFile(cert));
    run();
    const QList<HttpRequest> sent = server.requests();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].method, "PUT");
    EXPECT_EQ(sent[0].path, "/apis/upload/datasource");
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer cloud-SECRET");
    EXPECT_EQ(sent[0].body, "{\"data\":[{\"v\":1}]}");
    EXPECT_EQ(sent[1].method, "GET");
    EXPECT_EQ(sent[1].path, "/bot123456%3ASECRET-token/sendMessage?chat_id=111&text=Temp%2025deg%20C%20%26%20%22x%22%2Fy");
    EXPECT_TRUE(sent[2].path.contains("chat_id=222&"));
    EXPECT_EQ(outbox(), QStringList({"1:1", "2:1"}));
    EXPECT_FALSE(everythingShown().contains("SECRET"));
}

TEST_F(OutboxTest, BotRetriesOnlyTheChatsNotServed)
{
    makeCertificate();
    HttpPeer server(QJsonObject{{"*", QJsonArray{answer(200), answer(500), answer(200)}}});
    server.useTls(cert, key);
    dispatcher->tlsPort = server.port();
    ASSERT_TRUE(dispatcher->setExtraCaFile(cert));
    account(server.host(), server.port(), {}, {}, {}, "tok-SECRET");
    queue("BOT", "hi", "[1:2]");
    run();
    EXPECT_EQ(outbox(), QStringList({"1:0"}));
    run();
    EXPECT_EQ(outbox(), QStringList({"1:1"}));
    const QList<HttpRequest> sent = server.requests();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_TRUE(sent[2].path.contains("chat_id=2&"));
    // a bot account on any other port drops its rows unsent
    sql("UPDATE MailConfig SET Port = 80");
    queue("BOT", "hi", "3");
    run();
    EXPECT_EQ(outbox(), QStringList({"2:1"}));
    EXPECT_EQ(server.requests().size(), 3);
    EXPECT_FALSE(everythingShown().contains("SECRET"));
}

TEST_F(OutboxTest, SqlStatementsBindTheirPlaceholders)
{
    test::MariaDbPeer& maria = test::MariaDbPeer::shared();
    maria.execAsRoot({"CREATE DATABASE IF NOT EXISTS outbox_sql",
                      "CREATE TABLE IF NOT EXISTS outbox_sql.readings (name TEXT, value TEXT, note TEXT)"});
    account(maria.host(), maria.port(), {}, maria.user(), "outbox_sql", maria.password());
    const PlaceholderValues values{{"Name", "O'Brien"}, {"Value", "1'); DROP TABLE readings; --\n\"x\""}};
    // bare, quoted in either quote, and inside a longer literal, in one statement
    queue("SQL",
          "INSERT INTO readings (name, value, note) VALUES ({Name}, '{Value}', 'by {Name}'), "
          "(\"{Name}\", {Value}, '{literal}') -- {Name}",
          {}, {}, packPlaceholderValues(values));
    queue("sql", "INSERT INTO no_such_table VALUES (1)");
    run();
    EXPECT_EQ(outbox(), QStringList({"1:1", "2:0"}));
    QSqlDatabase check = QSqlDatabase::addDatabase("QMYSQL", "outbox_check");
    {
        maria.applyTo(check, "outbox_sql");
        ASSERT_TRUE(check.open()) << check.lastError().text().toStdString();
        QSqlQuery q(check);
        ASSERT_TRUE(q.exec("SELECT name, value, note FROM readings"));
        QStringList rows;
        while (q.next()) rows << q.value(0).toString() + '|' + q.value(1).toString() + '|' + q.value(2).toString();
        EXPECT_EQ(rows, QStringList({"O'Brien|1'); DROP TABLE readings; --\n\"x\"|by O'Brien",
                                     "O'Brien|1'); DROP TABLE readings; --\n\"x\"|{literal}"}));
        check.close();
    }
    check = {};
    QSqlDatabase::removeDatabase("outbox_check");
    EXPECT_TRUE(fileLog().contains("SQL messages are not getting through")) << fileLog().toStdString();

    // a server that is down: the log says so once and the rows wait
    sql("UPDATE MailConfig SET Port = ?", {test::freeTcpPort()});
    queue("SQL", "SELECT 1");
    run();
    run();
    EXPECT_EQ(fileLog().count("MariaDB SQL Server Fail To Connecting"), 1);
    EXPECT_EQ(outbox(), QStringList({"2:0", "3:0"}));
    EXPECT_FALSE(everythingShown().contains(maria.password()));
}

TEST_F(OutboxTest, EmailOverStartTlsWithLogin)
{
    makeCertificate();
    test::SmtpPeer smtp({"mailer", "smtp-SECRET", cert, key});
    ASSERT_TRUE(dispatcher->setExtraCaFile(cert));
    account("127.0.0.1", smtp.port(), "plant@example.com", "mailer", {}, "smtp-SECRET");
    queue("Alarm: Level\r\nBcc: evil@example.com", "Level high\n.\nend", "ops@example.com; boss@example.com",
          "cc@example.com", "hidden@example.com", "urgent");
    run();
    EXPECT_EQ(outbox(), QStringList({"1:1"}));
    const QList<QJsonObject> got = smtp.messages();
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0]["tls"].toBool());
    EXPECT_EQ(got[0]["login"].toString(), "mailer");
    EXPECT_EQ(got[0]["from"].toString(), "plant@example.com");
    EXPECT_EQ(got[0]["to"].toArray().toVariantList(),
              QVariantList({"ops@example.com", "boss@example.com", "cc@example.com", "hidden@example.com"}));
    const QString data = got[0]["data"].toString();
    EXPECT_TRUE(data.contains("Subject: Alarm: Level Bcc: evil@example.com\r\n")) << data.toStdString();
    EXPECT_TRUE(data.contains("X-Priority: 6\r\n"));
    EXPECT_TRUE(data.contains("Cc: cc@example.com\r\n"));
    EXPECT_FALSE(data.contains("hidden@"));
    EXPECT_TRUE(data.contains("Level high\r\n.\r\nend")) << data.toStdString();
    EXPECT_FALSE(everythingShown().contains("SECRET"));
}

TEST_F(OutboxTest, EmailPlainLoginAndRefusals)
{
    test::SmtpPeer smtp({"mailer", "pw-SECRET"});
    account("127.0.0.1", smtp.port(), "plant@example.com", "mailer", {}, "pw-SECRET");
    queue("Report", "body", "ops@example.com", {}, {}, "Low");
    run();
    ASSERT_EQ(smtp.messages().size(), 1);
    EXPECT_TRUE(smtp.messages()[0]["data"].toString().contains("X-Priority: 4\r\n"));
    EXPECT_FALSE(smtp.messages()[0]["tls"].toBool());

    sql("UPDATE MailConfig SET Password = 'wrong-SECRET'");
    queue("Report", "body", "ops@example.com");
    run();
    EXPECT_EQ(outbox(), QStringList({"2:0"}));
    EXPECT_TRUE(fileLog().contains("EMAIL messages are not getting through")) << fileLog().toStdString();

    test::SmtpPeer rejecting({{}, {}, {}, {}, true});
    sql("UPDATE MailConfig SET Port = ?, UserName = ''", {rejecting.port()});
    queue("Report", "body", "ops@example.com");
    run();
    EXPECT_EQ(outbox(), QStringList({"2:0", "3:0"}));
    EXPECT_FALSE(everythingShown().contains("SECRET"));
}

// A mail server that falls silent mid-send: the dispatcher that goes (at the
// program's quit) does not wait out the send's time-outs, and the row stays
// to be sent after the restart.
TEST_F(OutboxTest, ADispatcherThatGoesDoesNotWaitForASilentServer)
{
    SilentMailServer server;
    ASSERT_TRUE(server.listening());
    account("127.0.0.1", server.port(), "plant@example.com");
    queue("Report", "body", "ops@example.com");
    dispatcher->TimeEmailTimer(timer);
    ASSERT_TRUE(server.waitForMailFrom()) << server.heard.toStdString();

    QElapsedTimer gone;
    gone.start();
    dispatcher.reset();
    EXPECT_LT(gone.elapsed(), 2500) << "the dispatcher waited for the silent server";
    EXPECT_EQ(outbox(), QStringList({"1:0"}));
}

// The program ends while another program holds the file and the run waits
// for it to mark a row sent: the end costs one short try, not the run's
// wait for the file.
TEST_F(OutboxTest, ADispatcherThatGoesDoesNotWaitOutAHeldFile)
{
    HttpPeer server(QJsonObject{{"*", QJsonObject{{"status", 200}, {"delay", 0.3}}}});
    account(server.host(), server.port(), "POST", {}, "in");
    queue("REST", "{\"n\":1}");
    queue("REST", "{\"n\":2}");
    dispatcher->TimeEmailTimer(timer);
    QDeadlineTimer deadline(30000);
    while (server.requests().isEmpty() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_EQ(server.requests().size(), 1);
    HeldFile other(dir.filePath("Quantrove.mdb"));
    ASSERT_TRUE(other.held());
    // the answer comes meanwhile: the mark waits for the file
    QDeadlineTimer answered(2000);
    while (!answered.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(dispatcher->running());
    const double ms = test::heldMs([this] { dispatcher.reset(); });
    std::cout << "[ figure ] the end with the file held: " << ms << " ms" << std::endl;
    EXPECT_LT(ms, 2500) << "the dispatcher waited for the held file";
}

} // namespace
} // namespace qr::notify

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
