#pragma once
// What the built-in broker tests share: a configuration database made from
// the schema with TagUser and TagVariable rows, the registry with the same
// variables, the broker listening on 127.0.0.1 at a free port, a raw MQTT
// client built from the packet layer (for exact bytes and bad input), and
// the standard clients mosquitto_sub/mosquitto_pub as processes.
#include "MqttTestKit.h"
#include "SchemaScript.h"
#include "common/RunState.h"
#include "links/BuiltInBroker.h"
#include "links/mqtt/Acks.h"
#include "links/mqtt/Connack.h"
#include "links/mqtt/Connect.h"
#include "links/mqtt/ControlPackets.h"
#include "links/mqtt/PacketFramer.h"
#include "links/mqtt/Publish.h"
#include "links/mqtt/Suback.h"
#include "links/mqtt/Subscribe.h"
#include "peers/Ports.h"
#include "platform/ConfigDatabase.h"
#include "platform/Notices.h"
#include "registry/VariableRegistry.h"

#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace qr::test {

inline QString brokerLogText()
{
    QFile f(FileLog::path());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

struct BrokerRig {
    QTemporaryDir dir;
    QString connection;
    QSqlDatabase db;
    VariableRegistry registry;
    RunState state;
    ValueList MainDataNew;
    std::shared_ptr<RecordedNotices> notices = std::make_shared<RecordedNotices>();
    std::unique_ptr<BuiltInBroker> broker;
    quint16 port = 0;

    BrokerRig()
    {
        ensureApp();
        static int serial = 0;
        connection = QStringLiteral("broker-test-%1").arg(++serial);
        QString error;
        EXPECT_TRUE(schema::createDatabase(dir.filePath("Quantrove.mdb"), schema::Kind::Config, false, &error))
            << error.toStdString();
        db = ConfigDatabase::open(connection, dir.filePath("Quantrove.mdb"));
        FileLog::open(dir.path() + QLatin1Char('/'), QStringLiteral("quantrove"));
        Notices::install(notices);
        registry.reset(QStringLiteral("op"));
        broker = std::make_unique<BuiltInBroker>();
    }
    ~BrokerRig()
    {
        broker.reset();
        db = QSqlDatabase();
        ConfigDatabase::close(connection);
        FileLog::close();
        Notices::install(nullptr);
    }

    void exec(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        for (const QVariant& v : values) q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    void user(const QString& name, const QString& password, bool canWrite)
    {
        exec(QStringLiteral("INSERT INTO TagUser (UserName, UserPassword, CanWrite) VALUES (?, ?, ?)"), {name, password, int(canWrite)});
    }
    // A TagVariable row and its entry in both value lists (and TopicNameList
    // for a publish name), as the registry rebuild writes them.
    int variable(const QString& notes, const QString& value, const QString& publishName = {}, bool readOnly = false)
    {
        exec(QStringLiteral("INSERT INTO TagVariable (Notes, PublishName, ReadOnly) VALUES (?, ?, ?)"),
             {notes, publishName, int(readOnly)});
        if (!publishName.isEmpty()) registry.TopicNameList.append(notes, publishName);
        return registry.appendBoth(notes, value, value);
    }
    void set(const QString& name, const QString& value) { registry.store(registry.indexOf(name), value); }
    QString value(const QString& name) const { return registry.IsiData(registry.indexOf(name)); }

    void start(MqttPublisher* publisher = nullptr, DeviceLink* link = nullptr, BuiltInBroker::Limits limits = {})
    {
        BrokerHost host;
        host.registry = &registry;
        host.state = &state;
        host.MainDataNew = &MainDataNew;
        host.publisher = publisher;
        host.deviceLink = link;
        QSqlDatabase d = db;
        host.database = [d] { return d; };
        broker->setHost(std::move(host));
        broker->setLimits(limits);
        broker->setListenAddress(QHostAddress::LocalHost);
        port = freeTcpPort();
        broker->setPort(QString::number(port));
        broker->listen();
    }
    // Runs push ticks until pred holds (bounded).
    bool tickUntil(const std::function<bool()>& pred, int timeoutMs = 5000)
    {
        return waitUntil([&] {
            broker->TimeSendTimer();
            return pred();
        }, timeoutMs);
    }
};

// A client that speaks exact bytes.
class RawClient {
public:
    // from: the local address to connect from (another loopback address is
    // another peer to the broker)
    explicit RawClient(quint16 port, const QHostAddress& from = {})
    {
        if (!from.isNull()) socket.bind(from);
        socket.connectToHost(QHostAddress::LocalHost, port);
        connected = socket.waitForConnected(5000);
    }
    void send(const QByteArray& bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    static QByteArray connectPacket(const QString& user, const QString& password, const QString& clientId = QStringLiteral("raw"),
                                    int keepAlive = 60, int level = 4)
    {
        mqtt::ConnectFields f;
        f.clientId = clientId;
        f.keepAlive = quint16(keepAlive);
        f.protocolLevel = quint8(level);
        if (!user.isNull()) f.userName = user;
        if (!password.isNull()) f.password = password;
        return mqtt::writeConnect(f);
    }
    // CONNECT and the return code of the CONNACK (-1 for none).
    int login(const QString& user, const QString& password, const QString& clientId = QStringLiteral("raw"), int keepAlive = 60)
    {
        send(connectPacket(user, password, clientId, keepAlive));
        const std::optional<mqtt::Packet> p = next();
        if (!p || p->type() != mqtt::PacketType::Connack) return -1;
        return mqtt::readConnack(*p)->returnCode;
    }
    // The next packet within the time (pumping the event loop). The time
    // leaves a loaded machine room for a password check or two.
    std::optional<mqtt::Packet> next(int timeoutMs = 15000)
    {
        if (!queue.empty()) return pop();
        waitUntil([&] {
            framer.feed(socket.readAll(), queue);
            return !queue.empty();
        }, timeoutMs);
        if (queue.empty()) return std::nullopt;
        return pop();
    }
    // Every PUBLISH that arrives within the time, as topic=payload.
    QStringList publishes(int timeoutMs = 300)
    {
        QStringList out;
        waitUntil([&] {
            framer.feed(socket.readAll(), queue);
            return false;
        }, timeoutMs);
        for (const mqtt::Packet& p : queue)
            if (p.type() == mqtt::PacketType::Publish) {
                const auto f = mqtt::readPublish(p);
                out << f->topic + QLatin1Char('=') + QString::fromUtf8(f->payload);
            }
        queue.clear();
        return out;
    }
    bool closed(int timeoutMs = 3000)
    {
        return waitUntil([&] {
            framer.feed(socket.readAll(), queue);
            return socket.state() == QAbstractSocket::UnconnectedState;
        }, timeoutMs);
    }

    QTcpSocket socket;
    mqtt::PacketFramer framer;
    std::vector<mqtt::Packet> queue;
    bool connected = false;

private:
    mqtt::Packet pop()
    {
        mqtt::Packet p = queue.front();
        queue.erase(queue.begin());
        return p;
    }
};

// A standard client run to its end (bounded), with its output.
struct ClientRun {
    int exitCode = -1;
    QString output;
};
inline ClientRun runClient(const QString& program, const QStringList& args, const QByteArray& input = {}, int timeoutMs = 10000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(5000)) return {};
    if (!input.isNull()) p.write(input);
    p.closeWriteChannel();
    QByteArray out;
    const bool ended = waitUntil([&] {
        out += p.readAll();
        return p.state() == QProcess::NotRunning;
    }, timeoutMs);
    if (!ended) {
        p.kill();
        p.waitForFinished(2000);
    }
    out += p.readAll();
    return {ended ? p.exitCode() : -1, QString::fromUtf8(out)};
}

// Peers that each send their hello (CONNECT and SUBSCRIBE bytes) and never
// read, with small receive buffers, from a python process of their own
// that holds them open for `seconds`; ended with this object.
class NonReaders {
public:
    NonReaders(quint16 port, const QList<QByteArray>& hellos, int seconds)
    {
        QStringList hex;
        for (const QByteArray& h : hellos) hex << QString::fromLatin1(h.toHex());
        const QString script = QStringLiteral(
            "import socket,time\n"
            "peers=[]\n"
            "for hello in '%2'.split():\n"
            "    s=socket.socket()\n"
            "    s.setsockopt(socket.SOL_SOCKET,socket.SO_RCVBUF,4096)\n"
            "    s.connect(('127.0.0.1',%1))\n"
            "    s.sendall(bytes.fromhex(hello))\n"
            "    peers.append(s)\n"
            "time.sleep(%3)\n").arg(port).arg(hex.join(QLatin1Char(' '))).arg(seconds);
        m_process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
        m_started = m_process.waitForStarted(5000);
    }
    ~NonReaders() { end(); }
    bool started() const { return m_started; }
    void end()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }

private:
    QProcess m_process;
    bool m_started = false;
};

// mosquitto_sub running beside the test, its "topic payload" lines collected.
class StandardSub {
public:
    StandardSub(quint16 port, const QStringList& extra)
    {
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("stdbuf"), QStringList{QStringLiteral("-oL"), QStringLiteral("mosquitto_sub"), QStringLiteral("-h"),
                                                            QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port),
                                                            QStringLiteral("-v")} + extra);
        process.waitForStarted(5000);
    }
    ~StandardSub()
    {
        process.kill();
        process.waitForFinished(3000);
    }
    QStringList lines()
    {
        output += process.readAll();
        QStringList out;
        for (const QByteArray& l : output.split('\n'))
            if (!l.isEmpty()) out << QString::fromUtf8(l);
        return out;
    }
    QProcess process;
    QByteArray output;
};

} // namespace qr::test
