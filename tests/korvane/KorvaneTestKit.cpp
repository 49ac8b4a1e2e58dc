/*
 * Shared fixtures for the korvane tests. ensureCoreApp and waitUntil give every helper an event
 * loop and a bounded wait in real time. ModbusPeer runs a Python device script through PeerProcess
 * and counts it as up once the script has written its port file. ProgramFolder points
 * XDG_RUNTIME_DIR at its own folder, links in talvo and can build the schema database; its row
 * helpers go through one named connection per folder. DeviceClient reads and writes a peer over
 * libmodbus without the program in between, and attach and writeAndWait drive a DeviceLink until
 * it is attached or a write has ended.
 */
#include "KorvaneTestKit.h"

#include "SchemaScript.h"
#include "peers/Ports.h"
#include "platform/ConfigDatabase.h"
#include "registry/DeviceLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <modbus/modbus.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace qr::test {

namespace {

// An absolute interpreter path, so the PATH of the test run plays no part in starting a peer.
const QString kPython = QStringLiteral("/usr/bin/python3");

// The name is keyed by folder path, so two ProgramFolder objects alive in one test program get
// separate QSqlDatabase connections.
QString fixtureConnection(const QString& path) { return QStringLiteral("korvane-fixture-") + path; }

} // namespace

void ensureCoreApp()
{
    // If any application object already exists, it is used and none is made here.
    if (QCoreApplication::instance()) return;
    // QCoreApplication keeps references to argc and argv for its whole life, so all three are
    // static and outlive every test.
    static int argc = 1;
    static char name[] = "korvane-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    // Measured on steady_clock, so a ManualClock that a test installs neither stretches nor
    // shortens this wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Events are processed before each check, so even a timeout of 0 gives one event pass and
        // one check before false is returned.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Between passes the wait sleeps 10 ms, so it does not spin; each round takes about 10 to
        // 20 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// ---------------------------------------------------------------- ModbusPeer

ModbusPeer::ModbusPeer(Kind kind, Options options)
    : m_kind(kind), m_options(options), m_process(kind == Kind::Pymodbus ? QStringLiteral("modbus_device.py")
                                                                         : QStringLiteral("enron_device.py"))
{
    // The port is chosen once; start() passes m_port on every call, so a start after stop() asks
    // for the same port.
    m_port = freeTcpPort();
    start();
}

ModbusPeer::~ModbusPeer() { m_process.stop(); }

void ModbusPeer::start()
{
    // A second start while the script runs does nothing.
    if (m_process.isRunning()) return;
    const QString portFile = m_dir.file(QStringLiteral("port"));
    // Without this, a restart would find the previous run's port file and pass the wait below at
    // once.
    QFile::remove(portFile);
    QStringList args{QStringLiteral(QR_KORVANE_PEERS_DIR) + (m_kind == Kind::Pymodbus ? "/modbus_device.py" : "/enron_device.py"),
                     QStringLiteral("--port"), QString::number(m_port), QStringLiteral("--port-file"), portFile};
    // The serial option is passed only to the pymodbus script and the Enron options only to the
    // Enron script; the rest are ignored for the other kind.
    if (m_kind == Kind::Pymodbus && !m_options.serialDevice.isEmpty())
        args << QStringLiteral("--serial") << m_options.serialDevice;
    if (m_kind == Kind::Enron) {
        args << QStringLiteral("--state") << m_dir.file(QStringLiteral("state.json"));
        if (m_options.silent) args << QStringLiteral("--silent");
        if (m_options.delayMs > 0) args << QStringLiteral("--delay-ms") << QString::number(m_options.delayMs);
        if (m_options.slowCount > 0) args << QStringLiteral("--slow-count") << QString::number(m_options.slowCount);
        if (m_options.slowWrites) args << QStringLiteral("--slow-writes");
    }
    m_process.start(kPython, args, m_dir.file(QStringLiteral("device.log")));
    // Ends early when the script exits, so a crash is reported at once rather than after 20 s.
    const bool up = waitUntil([&] { return QFile::exists(portFile) || !m_process.isRunning(); }, 20000);
    // A timeout and an exit without the port file both throw, with the process description in the
    // text.
    if (!up || !QFile::exists(portFile))
        throw std::runtime_error("the Modbus device peer did not start: " + m_process.describe().toStdString());
}

void ModbusPeer::stop() { m_process.stop(); }

QJsonObject ModbusPeer::enronState() const
{
    QFile f(m_dir.file(QStringLiteral("state.json")));
    // No state file (nothing written yet, or a pymodbus peer) gives an empty object.
    if (!f.open(QIODevice::ReadOnly)) return {};
    // Text that is not a JSON object also gives an empty object.
    return QJsonDocument::fromJson(f.readAll()).object();
}

// ---------------------------------------------------------------- ProgramFolder

ProgramFolder::ProgramFolder(bool withDatabase)
{
    ensureCoreApp();
    // Both whether the variable was set and its value are kept, so the destructor can tell
    // set-to-empty from unset.
    m_hadRuntimeDir = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    m_savedRuntimeDir = qgetenv("XDG_RUNTIME_DIR");
    QDir(path()).mkpath(QStringLiteral("run"));
    // Owner-only permissions on the run folder.
    QFile::setPermissions(m_dir.file(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The started server inherits it, so both sides meet in this folder only.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.file(QStringLiteral("run"))));
    // A symbolic link, not a copy; it fails if a file of that name is already there.
    if (!QFile::link(QStringLiteral(QR_TALVO_PATH), m_dir.file(QStringLiteral("talvo"))))
        throw std::runtime_error("cannot link the talvo program into the program folder");
    if (withDatabase) {
        QString error;
        if (!schema::createDatabase(database(), schema::Kind::Companion, false, &error))
            throw std::runtime_error("cannot create TALVO.mdb: " + error.toStdString());
    }
}

void ProgramFolder::closeDatabase() { ConfigDatabase::close(fixtureConnection(path())); }

static QSqlDatabase fixtureDb(const QString& folder, const QString& database)
{
    const QString name = fixtureConnection(folder);
    // An existing connection is reused without opening it again; otherwise ConfigDatabase opens a
    // new one under this name.
    if (QSqlDatabase::contains(name)) return QSqlDatabase::database(name, false);
    return ConfigDatabase::open(name, database);
}

ProgramFolder::~ProgramFolder()
{
    // The connection is closed here, before the members (and so the temp folder) are destroyed.
    ConfigDatabase::close(fixtureConnection(path()));
    if (m_hadRuntimeDir) qputenv("XDG_RUNTIME_DIR", m_savedRuntimeDir);
    else qunsetenv("XDG_RUNTIME_DIR");
}

void ProgramFolder::exec(const QString& sql, const QVariantList& values)
{
    // Values are bound in order, one per "?"; a prepare error and an exec error both throw.
    QSqlQuery q(fixtureDb(path(), database()));
    if (!q.prepare(sql)) throw std::runtime_error("fixture SQL: " + q.lastError().text().toStdString());
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec()) throw std::runtime_error("fixture SQL: " + q.lastError().text().toStdString());
}

int ProgramFolder::addTopic(const QVariantMap& columns)
{
    QStringList names, marks;
    QVariantList values;
    // QVariantMap iterates in key order and names, marks and values grow together, so {TopicName,
    // PortNumber} yields "(PortNumber,TopicName) VALUES (?,?)" with values in the same order.
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        names << it.key();
        marks << QStringLiteral("?");
        values << it.value();
    }
    // An empty map still inserts a row, made of the table's defaults.
    exec(names.isEmpty() ? QStringLiteral("INSERT INTO topics DEFAULT VALUES")
                         : QStringLiteral("INSERT INTO topics (%1) VALUES (%2)").arg(names.join(','), marks.join(',')),
         values);
    QSqlQuery q(fixtureDb(path(), database()));
    // The id returned is the largest TopicID in the table.
    q.exec(QStringLiteral("SELECT max(TopicID) FROM topics"));
    q.next();
    return q.value(0).toInt();
}

int ProgramFolder::addItem(int topicId, const QString& name, int functionCode, int address, int length,
                           const QString& dataType)
{
    // Content starts as an empty string, so itemContent returns "" for a new item.
    exec(QStringLiteral("INSERT INTO items (TopicID, ItemName, FunctionCode, ModBusAddress, ModBusLength, "
                        "ModBusDataType, Content) VALUES (?, ?, ?, ?, ?, ?, '')"),
         {topicId, name, functionCode, address, length, dataType});
    QSqlQuery q(fixtureDb(path(), database()));
    q.exec(QStringLiteral("SELECT max(ID) FROM items"));
    q.next();
    return q.value(0).toInt();
}

QString ProgramFolder::itemContent(int itemId) const
{
    QSqlQuery q(fixtureDb(path(), database()));
    q.prepare(QStringLiteral("SELECT Content FROM items WHERE ID = ?"));
    q.addBindValue(itemId);
    q.exec();
    // An id with no row gives a null QString.
    return q.next() ? q.value(0).toString() : QString();
}

// ---------------------------------------------------------------- DeviceClient

DeviceClient::DeviceClient(quint16 port)
{
    m_ctx = modbus_new_tcp("127.0.0.1", port);
    // A null context and a failed connect both throw.
    if (!m_ctx || modbus_connect(m_ctx) == -1) throw std::runtime_error("cannot connect to the device peer");
}

DeviceClient::~DeviceClient()
{
    if (!m_ctx) return;
    modbus_close(m_ctx);
    modbus_free(m_ctx);
}

std::vector<quint16> DeviceClient::holding(int address, int count)
{
    std::vector<quint16> words(static_cast<size_t>(count));
    // Anything other than all count registers read throws.
    if (modbus_read_registers(m_ctx, address, count, words.data()) != count)
        throw std::runtime_error("direct read of the device failed");
    return words;
}

bool DeviceClient::coil(int address)
{
    uint8_t bit = 0;
    // One coil, read with function code 1.
    if (modbus_read_bits(m_ctx, address, 1, &bit) != 1) throw std::runtime_error("direct read of the device failed");
    return bit != 0;
}

void DeviceClient::setHolding(int address, quint16 value)
{
    // libmodbus reports the number of registers written, which must be 1.
    if (modbus_write_register(m_ctx, address, value) != 1) throw std::runtime_error("direct write to the device failed");
}

// ---------------------------------------------------------------- attach

bool attach(DeviceLink& link, int timeoutMs)
{
    // While DeviceServerWindow is 0, each poll fires link.TimeTalvo by hand, so attaching does not
    // wait for the timer's own interval.
    return waitUntil(
        [&] {
            if (link.DeviceServerWindow == 0) link.TimeTalvo.fire();
            return link.DeviceServerWindow != 0;
        },
        timeoutMs);
}

DeviceWriteQueue::Result writeAndWait(DeviceLink& link, const QString& name, const QString& value, int timeoutMs)
{
    // Empty until the callback runs, which tells "no outcome yet" apart from any real result.
    std::optional<DeviceWriteQueue::Result> result;
    // The callback's context object lives only for this call.
    QObject context;
    link.write(name, value, DeviceLink::Writer::Peer, &context, [&](const DeviceWriteQueue::Result& r) { result = r; });
    // A timeout returns a Failed result instead of throwing, so callers can compare its outcome
    // like any other.
    if (!waitUntil([&] { return result.has_value(); }, timeoutMs)) return {DeviceWriteQueue::Outcome::Failed, QStringLiteral("no outcome")};
    return *result;
}

} // namespace qr::test
