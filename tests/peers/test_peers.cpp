// Each peer starts, answers a real client, stops (its port closed) and, where
// tests need it, starts again on the same port.
#include "peers/Peers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <iostream>

using namespace qr::test;

namespace {

// Created on first use, for the network classes in fetch; argc and argv are static because the
// application keeps references to them.
QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "test_peers";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

void reportStart(const char* what, const QElapsedTimer& timer)
{
    // Prints the start time and records it as a test property in the gtest report.
    std::cout << "[   peer   ] " << what << " ready in " << timer.elapsed() << " ms" << std::endl;
    ::testing::Test::RecordProperty(what, static_cast<int>(timer.elapsed()));
}

// The value of "SELECT <expression>" over a fresh TCP connection, or the
// connection's error text prefixed with "error: ".
QString selectOver(quint16 port, const QString& user, const QString& password,
                   const QString& statement = QStringLiteral("SELECT 1"))
{
    // Connection names are global in Qt, so each call uses a fresh one.
    static int counter = 0;
    const QString name = QStringLiteral("test-peers-%1").arg(++counter);
    QString result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(port);
        db.setUserName(user);
        db.setPassword(password);
        // Bounds the connect so a stopped server gives an error within seconds.
        db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=3"));
        if (!db.open()) {
            result = QStringLiteral("error: ") + db.lastError().text();
        } else {
            QSqlQuery query(db);
            if (query.exec(statement) && query.next())
                result = query.value(0).toString();
            else
                result = QStringLiteral("error: ") + query.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

} // namespace

TEST(FreeTcpPort, GivesDistinctPortsThatNothingListensOn)
{
    const quint16 first = freeTcpPort();
    const quint16 second = freeTcpPort();
    // Ports are never handed out twice in one process, so two calls differ.
    EXPECT_NE(first, second);
    EXPECT_FALSE(tcpPortOpen(first));
    EXPECT_FALSE(tcpPortOpen(second));
}

TEST(MariaDbPeer, RealGrantsOverTcpAndDataSurviveStopAndStart)
{
    // Kept outside the block to check, after the destructor, that the port is closed and the
    // folder removed.
    quint16 port = 0;
    QString dataDir;
    {
        QElapsedTimer timer;
        timer.start();
        // A quote in the password shows that account texts are escaped.
        MariaDbPeer peer({QStringLiteral("r00t'pw"), QStringLiteral("history"), QStringLiteral("h1st")});
        reportStart("mariadb_new_server_ms", timer);
        port = peer.port();
        dataDir = peer.dataDir();

        // Both the peer's own login and root with the password given to the constructor must work;
        // no password or a wrong one must be refused.
        EXPECT_EQ(selectOver(port, peer.user(), peer.password()), QStringLiteral("1"));
        EXPECT_EQ(selectOver(port, QStringLiteral("root"), QStringLiteral("r00t'pw")), QStringLiteral("1"));
        EXPECT_TRUE(selectOver(port, QStringLiteral("root"), QString()).startsWith(QLatin1String("error: ")));
        EXPECT_TRUE(selectOver(port, peer.user(), QStringLiteral("wrong")).startsWith(QLatin1String("error: ")));

        // Data written before the stop proves after the restart that the data folder is kept.
        peer.execAsRoot({QStringLiteral("CREATE DATABASE kept"),
                         QStringLiteral("CREATE TABLE kept.t (v INT)"),
                         QStringLiteral("INSERT INTO kept.t VALUES (42)")});

        peer.stop();
        EXPECT_FALSE(peer.isRunning());
        EXPECT_FALSE(tcpPortOpen(port));
        EXPECT_TRUE(selectOver(port, peer.user(), peer.password()).startsWith(QLatin1String("error: ")));

        timer.restart();
        peer.start();
        reportStart("mariadb_restart_ms", timer);
        // A restart reuses the port chosen by the constructor.
        EXPECT_EQ(peer.port(), port);
        EXPECT_EQ(selectOver(port, peer.user(), peer.password(), QStringLiteral("SELECT v FROM kept.t")),
                  QStringLiteral("42"));

        // The history settings' default login: root without a password.
        peer.setRootPassword(QString());
        EXPECT_EQ(selectOver(port, QStringLiteral("root"), QString()), QStringLiteral("1"));

        // Only checks that a connection set up by applyTo opens.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("applied"));
        peer.applyTo(db, QStringLiteral("kept"));
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        // The handle is closed and released before removeDatabase, which needs no live copy of the
        // connection.
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("applied"));
    }
    EXPECT_FALSE(tcpPortOpen(port));
    EXPECT_FALSE(QFileInfo::exists(dataDir));
}

TEST(MariaDbPeer, SharedServerIsOnePerProgram)
{
    QElapsedTimer timer;
    timer.start();
    MariaDbPeer& peer = MariaDbPeer::shared();
    reportStart("mariadb_shared_ms", timer);
    EXPECT_EQ(&peer, &MariaDbPeer::shared());
    EXPECT_EQ(selectOver(peer.port(), peer.user(), peer.password()), QStringLiteral("1"));

    // A test that stopped it and failed before starting it again does not
    // leave the next one without a server.
    peer.stop();
    EXPECT_FALSE(tcpPortOpen(peer.port()));
    // Expects shared() to hand back a running server even after it was stopped.
    EXPECT_EQ(selectOver(MariaDbPeer::shared().port(), peer.user(), peer.password()), QStringLiteral("1"));
}

namespace {

QStringList mqttArguments(const MosquittoPeer& peer, const QString& user = {}, const QString& password = {})
{
    QStringList arguments{QStringLiteral("-h"), peer.host(), QStringLiteral("-p"), QString::number(peer.port())};
    // -u and -P are added only for a non-empty user, so an empty user connects anonymously.
    if (!user.isEmpty())
        arguments << QStringLiteral("-u") << user << QStringLiteral("-P") << password;
    return arguments;
}

// Publishes a retained message and reads it back with a new subscriber: the
// retained copy makes the order of the two clients irrelevant.
QString roundTrip(const MosquittoPeer& peer, const QString& user = {}, const QString& password = {})
{
    // Retained (-r) at QoS 1, so the later subscriber still receives it.
    const ProgramResult published = runProgram(
        QStringLiteral("mosquitto_pub"),
        mqttArguments(peer, user, password) << QStringLiteral("-t") << QStringLiteral("peers/check")
                                            << QStringLiteral("-m") << QStringLiteral("hello") << QStringLiteral("-r")
                                            << QStringLiteral("-q") << QStringLiteral("1"),
        std::chrono::seconds(10));
    // A failed connect, a timeout kill (137) or a spawn failure all give a nonzero code here.
    if (published.exitCode != 0)
        return QStringLiteral("pub failed: ") + QString::fromUtf8(published.output);
    // -C 1 ends after one message and -W 5 after five seconds without one.
    const ProgramResult received = runProgram(
        QStringLiteral("mosquitto_sub"),
        mqttArguments(peer, user, password) << QStringLiteral("-t") << QStringLiteral("peers/check")
                                            << QStringLiteral("-C") << QStringLiteral("1") << QStringLiteral("-W")
                                            << QStringLiteral("5"),
        std::chrono::seconds(10));
    if (received.exitCode != 0)
        return QStringLiteral("sub failed: ") + QString::fromUtf8(received.output);
    // trimmed() drops the newline printed after the message.
    return QString::fromUtf8(received.output).trimmed();
}

} // namespace

TEST(MosquittoPeer, RoundTripStopAndStartOnTheSamePort)
{
    QElapsedTimer timer;
    timer.start();
    MosquittoPeer peer;
    reportStart("mosquitto_start_ms", timer);
    EXPECT_EQ(roundTrip(peer), QStringLiteral("hello"));

    const quint16 port = peer.port();
    peer.stop();
    EXPECT_FALSE(tcpPortOpen(port));
    // With the broker stopped, publishing fails first, so the result starts with "pub failed".
    EXPECT_TRUE(roundTrip(peer).startsWith(QLatin1String("pub failed")));

    peer.start();
    EXPECT_EQ(peer.port(), port);
    EXPECT_EQ(roundTrip(peer), QStringLiteral("hello"));
    // The connections of the round trips show up in the broker's log.
    EXPECT_TRUE(peer.log().contains(QLatin1String("New client connected")));
}

TEST(MosquittoPeer, PasswordFileLogins)
{
    // One login, and anonymous clients refused.
    MosquittoPeer peer({{{QStringLiteral("station"), QStringLiteral("s3cret")}}, false});
    struct Case
    {
        const char* user;
        const char* password;
        bool accepted;
    };
    // Only the right password is accepted; a wrong password, an anonymous client and an unknown
    // user are refused.
    for (const Case& c : {Case{"station", "s3cret", true}, Case{"station", "wrong", false}, Case{"", "", false},
                          Case{"other", "s3cret", false}}) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        const QString result = roundTrip(peer, QString::fromLatin1(c.user), QString::fromLatin1(c.password));
        EXPECT_EQ(result == QLatin1String("hello"), c.accepted) << result.toStdString();
    }
}

namespace {

int openTerminal(const QString& path)
{
    // O_NOCTTY keeps the terminal from becoming the test program's controlling terminal.
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

QByteArray readSome(int fd, int expected)
{
    QByteArray data;
    QElapsedTimer timer;
    timer.start();
    // Returns once expected bytes have arrived or after 5 s, so a missing byte shows up as a
    // shorter result in the comparison.
    while (data.size() < expected && timer.elapsed() < 5000) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buffer[256];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0)
                data.append(buffer, got);
        }
    }
    return data;
}

} // namespace

TEST(SocatPair, BytesCrossBothWaysAndSurviveAReopen)
{
    QElapsedTimer timer;
    timer.start();
    SocatPair pair;
    reportStart("socat_start_ms", timer);

    int a = openTerminal(pair.a());
    const int b = openTerminal(pair.b());
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // Raw mode with no echo lets carriage returns, control bytes and NUL pass unchanged.
    ASSERT_EQ(::write(a, "ping\r\n", 6), 6);
    EXPECT_EQ(readSome(b, 6), QByteArray("ping\r\n"));
    ASSERT_EQ(::write(b, "\x01\x03\x00", 3), 3);
    // The explicit length keeps the NUL byte, which a plain string literal would cut off.
    EXPECT_EQ(readSome(a, 3), QByteArray("\x01\x03\x00", 3));

    // A program closes its port and opens it again.
    ::close(a);
    a = openTerminal(pair.a());
    ASSERT_GE(a, 0);
    ASSERT_EQ(::write(b, "pong", 4), 4);
    EXPECT_EQ(readSome(a, 4), QByteArray("pong"));
    ::close(a);
    ::close(b);

    pair.stop();
    EXPECT_FALSE(pair.isRunning());
}

namespace {

// status stays 0 when no HTTP reply arrived, for example after the 10 s limit.
struct Fetched
{
    int status = 0;
    QByteArray body;
    QByteArray header;
    qint64 ms = 0;
};

Fetched fetch(const QUrl& url, const QByteArray& verb = "GET", const QByteArray& body = {})
{
    // The network classes need an application object, created here on first use.
    app();
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("text/plain"));
    QElapsedTimer timer;
    timer.start();
    // sendCustomRequest takes any verb, so GET and POST go through one path.
    QNetworkReply* reply = manager.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop ends on the reply or after 10 s, whichever comes first.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    Fetched result;
    result.ms = timer.elapsed();
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.header = reply->rawHeader("X-Peer");
    reply->deleteLater();
    return result;
}

} // namespace

TEST(HttpPeer, ServesRoutesRecordsRequestsAndRestarts)
{
    const QJsonObject routes = QJsonDocument::fromJson(R"({
        "/hello": {"status": 201, "headers": {"X-Peer": "yes"}, "body": "hi"},
        "POST /data": [{"status": 500, "body": "busy"}, {"status": 200, "body": {"ok": true}}],
        "/slow": {"delay": 0.3, "body": "late"}
    })").object();
    QElapsedTimer timer;
    timer.start();
    HttpPeer peer(routes);
    reportStart("http_start_ms", timer);

    const Fetched hello = fetch(peer.url(QStringLiteral("/hello?x=1")));
    EXPECT_EQ(hello.status, 201);
    EXPECT_EQ(hello.body, QByteArray("hi"));
    EXPECT_EQ(hello.header, QByteArray("yes"));

    EXPECT_EQ(fetch(peer.url(QStringLiteral("/data")), "POST", "abc").status, 500);
    const Fetched second = fetch(peer.url(QStringLiteral("/data")), "POST", "def");
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(QJsonDocument::fromJson(second.body).object().value(QLatin1String("ok")).toBool(), true);
    EXPECT_EQ(fetch(peer.url(QStringLiteral("/data"))).status, 404); // GET has no route
    // The 0.3 s delay makes the request take at least 300 ms.
    EXPECT_GE(fetch(peer.url(QStringLiteral("/slow"))).ms, 300);

    const QList<HttpRequest> requests = peer.requests();
    // All five requests are recorded, the one answered 404 included.
    ASSERT_EQ(requests.size(), 5);
    EXPECT_EQ(requests[0].method, QStringLiteral("GET"));
    EXPECT_EQ(requests[0].path, QStringLiteral("/hello?x=1"));
    EXPECT_EQ(requests[1].method, QStringLiteral("POST"));
    EXPECT_EQ(requests[1].body, QByteArray("abc"));
    EXPECT_EQ(requests[1].header("content-type"), QByteArray("text/plain"));
    EXPECT_EQ(requests[2].body, QByteArray("def"));

    peer.clearRequests();
    // Routes and recorded requests are changed before the stop, and the "*" route then answers any
    // path after the restart.
    peer.setRoutes(QJsonDocument::fromJson(R"({"*": {"status": 503}})").object());
    const quint16 port = peer.port();
    peer.stop();
    EXPECT_FALSE(tcpPortOpen(port));
    peer.start();
    EXPECT_EQ(peer.port(), port);
    EXPECT_EQ(fetch(peer.url(QStringLiteral("/anything"))).status, 503);
    // Only the request made after clearRequests is recorded.
    EXPECT_EQ(peer.requests().size(), 1);
}
