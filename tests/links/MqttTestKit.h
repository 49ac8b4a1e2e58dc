#pragma once
// What the MQTT tests share: the application object, bounded waits for real
// peers, a client session on plain stand-ins for the data module and the
// main window, a fake broker on a QTcpServer, and a mosquitto_sub process.
#include "links/mqtt/MqttClient.h"
#include "platform/Clock.h"
#include "platform/FileLog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace qr::test {

inline void ensureApp()
{
    static int argc = 1;
    static char name[] = "test_links";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// Runs the event loop until pred holds or the time is up (for real peers).
inline bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

inline QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// A client session with the components and state it works on.
struct ClientRig {
    ComponentList dataComponents;
    QObject dataModule;
    ComponentList windowComponents;
    QObject window;
    VariableRegistry registry;
    RunState state;
    ValueList MainDataNew;
    std::vector<QColor> colours;
    std::unique_ptr<mqtt::MqttClient> client;

    ClientRig()
    {
        ensureApp();
        mqtt::MqttClientHost host;
        host.dataComponents = &dataComponents;
        host.dataModule = &dataModule;
        host.windowComponents = &windowComponents;
        host.window = &window;
        host.registry = &registry;
        host.state = &state;
        host.MainDataNew = &MainDataNew;
        host.setPanelMenuColour = [this](const QColor& c) { colours.push_back(c); };
        client = std::make_unique<mqtt::MqttClient>(std::move(host));
    }
    ~ClientRig() { client.reset(); }

    mqtt::MqttConnection* connection() const { return client->connection(); }
    bool connected() const { return client->state() == MqttPublisher::State::Connected; }
    QColor lastColour() const { return colours.empty() ? QColor() : colours.back(); }

    // A variable of the registry (both value lists).
    int addVariable(const QString& name, const QString& value = QStringLiteral("0"))
    {
        return registry.appendBoth(name, value, value);
    }
    // A variable fed by a subscription topic, as the registry rebuild writes it.
    void subscribeVariable(const QString& topic, const QString& name, int decryptionKey = 0,
                           const QString& scaling = {}, const QString& jsonPair = {})
    {
        registry.RequestList.append(topic, name);
        registry.EncryptorList.append(topic, QStringLiteral("0"));
        registry.DecryptorList.append(topic, QString::number(decryptionKey));
        registry.ScalingList.append(topic, scaling);
        registry.JSONPairList.append(topic, jsonPair);
    }
};

inline MqttClientPlan planFor(const QString& host, quint16 port, QStringList topics = {}, int qos = 0)
{
    MqttClientPlan p;
    p.makeClient = true;
    p.address = host;
    p.port = port;
    p.keepAliveSeconds = 60;
    p.connectionTimeOutSeconds = 5;
    p.connect.ClientName = QStringLiteral("quantrove-test");
    for (const QString& t : topics) p.plan.push_back({t, 1, qos});
    p.subscriptionCount = int(p.plan.size());
    if (p.plan.empty()) p.plan.push_back({QString(), 1, 0});
    return p;
}

// A broker stand-in: accepts one connection and exchanges raw bytes.
class FakeBroker {
public:
    FakeBroker()
    {
        ensureApp();
        server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return server.serverPort(); }

    bool accept(int timeoutMs = 5000)
    {
        if (!waitUntil([this] { return server.hasPendingConnections(); }, timeoutMs)) return false;
        peer.reset(server.nextPendingConnection());
        return true;
    }
    // Reads until n bytes are there; returns them and keeps the rest.
    QByteArray take(int n, int timeoutMs = 5000)
    {
        waitUntil([&] {
            received += peer->readAll();
            return received.size() >= n;
        }, timeoutMs);
        const QByteArray out = received.left(n);
        received.remove(0, out.size());
        return out;
    }
    // Reads one whole packet (fixed header, remaining length, body).
    QByteArray packet(int timeoutMs = 5000)
    {
        QByteArray head = take(2, timeoutMs);
        if (head.size() < 2) return head;
        int length = 0, multiplier = 1, i = 1;
        while (true) {
            const quint8 b = quint8(head[i]);
            length += (b & 0x7F) * multiplier;
            multiplier *= 128;
            if (!(b & 0x80) || i >= 4) break;
            head += take(1, timeoutMs);
            ++i;
        }
        return head + take(length, timeoutMs);
    }
    // Anything that arrives within the time (for "nothing more was sent").
    QByteArray drain(int timeoutMs = 200)
    {
        waitUntil([] { return false; }, timeoutMs);
        received += peer->readAll();
        QByteArray out = received;
        received.clear();
        return out;
    }
    void send(const QByteArray& bytes)
    {
        peer->write(bytes);
        peer->flush();
    }
    bool peerClosed(int timeoutMs = 5000)
    {
        return waitUntil([this] { return peer->state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    }

    QTcpServer server;
    std::unique_ptr<QTcpSocket> peer;
    QByteArray received;
};

// mosquitto_sub on 127.0.0.1: started, waited for until its subscription is
// acknowledged, then collecting "topic payload" lines.
class MosquittoSub {
public:
    // format: "%p" the payload as text, "%x" as hexadecimal digits.
    MosquittoSub(quint16 port, const QString& topic, int qos = 2, const QString& format = QStringLiteral("%p"))
    {
        const QStringList args{QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port),
                               QStringLiteral("-t"), topic, QStringLiteral("-q"), QString::number(qos),
                               QStringLiteral("-d"), QStringLiteral("-F"), QStringLiteral("MSG %t ") + format};
        ensureApp();
        // line-buffered, so that its debug lines arrive while it runs
        process.start(QStringLiteral("stdbuf"), QStringList{QStringLiteral("-oL"), QStringLiteral("mosquitto_sub")} + args);
        ready = waitUntil([this] {
            collect();
            return output.contains("received SUBACK");
        }, 10000);
    }
    ~MosquittoSub()
    {
        process.kill();
        process.waitForFinished(3000);
    }
    void collect() { output += process.readAllStandardOutput(); }
    // The "topic payload" lines received so far.
    QStringList messages()
    {
        collect();
        QStringList out;
        for (const QByteArray& line : output.split('\n'))
            if (line.startsWith("MSG ")) out << QString::fromUtf8(line.mid(4));
        return out;
    }
    bool waitForMessages(int n, int timeoutMs = 5000)
    {
        return waitUntil([&] { return messages().size() >= n; }, timeoutMs);
    }

    QProcess process;
    QByteArray output;
    bool ready = false;
};

// Runs mosquitto_pub once (bounded).
inline bool mosquittoPub(quint16 port, const QString& topic, const QByteArray& message, int qos = 0)
{
    ensureApp();
    QProcess p;
    p.start(QStringLiteral("mosquitto_pub"), {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                              QString::number(port), QStringLiteral("-t"), topic, QStringLiteral("-q"),
                                              QString::number(qos), QStringLiteral("-s")});
    if (!p.waitForStarted(5000)) return false;
    p.write(message);
    p.closeWriteChannel();
    return waitUntil([&] { return p.state() == QProcess::NotRunning; }, 10000) && p.exitCode() == 0;
}

// A file log in a folder of its own, closed again at the end.
struct LogFolder {
    QTemporaryDir dir;
    LogFolder() { FileLog::open(dir.path() + QLatin1Char('/'), QStringLiteral("test")); }
    ~LogFolder() { FileLog::close(); }
    QString text() const
    {
        QFile f(FileLog::path());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

} // namespace qr::test
