// One poll pass over 10,000 device variables: every device poll timer ticks
// once against the real companion server `talvo`, which answers from its own
// cache of a pymodbus device on 127.0.0.1 (its items name every register, so
// the cache is warm before the first pass). The variables are spread over the
// nine read kinds; each has a publish topic and a connected client, so a pass
// in which every value changed publishes 10,000 values and a pass in which
// none changed publishes nothing. Between the passes of the first benchmark
// every register of the device is written anew (outside the timing) and the
// server's cache is awaited, so each of its passes converts, stores and
// publishes new values. A pass must fit well inside the 100 ms tick.
#include "BenchGoals.h"
#include "KorvaneTestKit.h"
#include "SchemaScript.h"
#include "common/ValueKind.h"
#include "engine/FormulaProtocol.h"
#include "engine/TimerParsers.h"
#include "peers/PeerProcess.h"
#include "peers/Ports.h"
#include "peers/TempDir.h"
#include "platform/ConfigDatabase.h"
#include "platform/MarkedTimer.h"
#include "registry/DeviceLink.h"
#include "registry/DevicePoll.h"
#include "registry/MqttPublisher.h"
#include "registry/RegisterConversion.h"
#include "registry/ReloadModbus.h"
#include "registry/VariableRegistry.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>
#include <modbus/modbus.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

using namespace qr;

namespace {

constexpr int Variables = 10000;
constexpr int Registers = 20000; // holding registers of the device: register a holds (a + offset) % 65536
constexpr int Coils = 2000;      // coil a is on when a + offset is odd

const ValueKind Kinds[] = {ValueKind::Boolean, ValueKind::Int16,         ValueKind::UInt16,
                           ValueKind::Int32,   ValueKind::UInt32,        ValueKind::Float32Signed,
                           ValueKind::Float,   ValueKind::Double,        ValueKind::Modulo10000};

int registersOf(ValueKind k)
{
    switch (k) {
    case ValueKind::Boolean:
    case ValueKind::Int16:
    case ValueKind::UInt16: return 1;
    case ValueKind::Double: return 4;
    default: return 2;
    }
}

class CountingPublisher : public MqttPublisher {
public:
    qint64 published = 0;
    State state() const override { return State::Connected; }
    void publish(const QString&, const QString&, int, int, int, int) override { ++published; }
};

struct Setup {
    test::TempDir peerDir{QStringLiteral("bench-poll-device")};
    test::PeerProcess device{QStringLiteral("bench_device.py")};
    std::unique_ptr<test::ProgramFolder> folder;
    QSqlDatabase db;
    VariableRegistry registry;
    std::unique_ptr<DeviceLink> link;
    TimerParsers parsers;
    ValueList dataNew;
    CountingPublisher publisher;
    std::unique_ptr<DevicePoll> poll;
    MarkedTimer timer{QStringLiteral("bench"), 100, MarkedTimer::Kind::Paced};
    quint16 port = 0;
    int path = 0;
    int offset = 0; // what the device's values are shifted by (0 at its start)
};

// Made and destroyed by main(), while the application object still exists.
Setup* g_setup = nullptr;
Setup& setup() { return *g_setup; }

void exec(QSqlQuery& q)
{
    if (!q.exec()) throw std::runtime_error(q.lastError().text().toStdString());
}

void startDevice(Setup& s)
{
    const quint16 port = s.port = test::freeTcpPort();
    const QString portFile = s.peerDir.file(QStringLiteral("port"));
    s.device.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(QR_BENCH_DIR "/bench_device.py"), QStringLiteral("--port"), QString::number(port),
                    QStringLiteral("--port-file"), portFile, QStringLiteral("--registers"), QString::number(Registers),
                    QStringLiteral("--coils"), QString::number(Coils)},
                   s.peerDir.file(QStringLiteral("device.log")));
    if (!test::waitUntil([&] { return QFile::exists(portFile) || !s.device.isRunning(); }, 30000) || !QFile::exists(portFile))
        throw std::runtime_error("the device did not start: " + s.device.describe().toStdString());
}

// The companion rows (a path and an item per variable) and the configuration
// rows (a device variable per item), each written in one transaction.
void fillDatabases(Setup& s)
{
    const int path = s.path = s.folder->addTopic({{QStringLiteral("TopicName"), QStringLiteral("bench")},
                                         {QStringLiteral("IPAddress"), QStringLiteral("127.0.0.1")},
                                         {QStringLiteral("PortNumber"), s.port},
                                         {QStringLiteral("UpdateInterval"), 100},
                                         {QStringLiteral("DelayBetweenPoll"), 0}});
    const QString file = s.folder->path() + QStringLiteral("/Quantrove.mdb");
    QString error;
    if (!schema::createDatabase(file, schema::Kind::Config, false, &error)) throw std::runtime_error(error.toStdString());
    s.db = ConfigDatabase::open(QStringLiteral("bench"), file);

    s.folder->exec(QStringLiteral("BEGIN"));
    s.db.transaction();
    QSqlQuery variable(s.db);
    variable.prepare(QStringLiteral("INSERT INTO TagVariable (Notes, DataType, DataDisplay, Scaling, TopicID, FunctionCode, "
                                    "AddressRegister, DefaultData, PublishName) VALUES (?, 'Standard Modbus', ?, ?, ?, ?, ?, '0', ?)"));
    int holding = 0, coil = 0;
    for (int i = 0; i < Variables; ++i) {
        const ValueKind k = Kinds[i % std::size(Kinds)];
        const bool isCoil = k == ValueKind::Boolean;
        const int fc = isCoil ? 1 : 3;
        const int address = isCoil ? coil : holding;
        (isCoil ? coil : holding) += registersOf(k);
        const QString name = QStringLiteral("V%1").arg(i);
        const QString kind = valueKindTexts()[int(k)];
        s.folder->exec(QStringLiteral("INSERT INTO items (TopicID, ItemName, FunctionCode, ModBusAddress, ModBusLength, "
                                      "ModBusDataType, Content) VALUES (?, ?, ?, ?, ?, ?, '')"),
                       {path, name, fc, address, registersOf(k), kind});
        for (const QVariant& v : QVariantList{name, kind, QStringLiteral("*%1@%2#%3").arg(path).arg(fc).arg(address), path,
                                              fc, address, QStringLiteral("bench/") + name})
            variable.addBindValue(v);
        exec(variable);
    }
    s.db.commit();
    s.folder->exec(QStringLiteral("COMMIT"));
    s.folder->closeDatabase();
    if (holding > Registers || coil > Coils) throw std::runtime_error("the device is too small");
}

void pass(Setup& s)
{
    for (int k = 0; k < ValueKindCount; ++k) s.poll->tick(k, s.timer);
}

quint32 deviceValue(const Setup& s, int kind, int address)
{
    return quint32(kind == int(ValueKind::Boolean) ? (address + s.offset) % 2 : (address + s.offset) % 65536);
}

// Every variable holds the text its registers give.
int wrongValues(Setup& s)
{
    int wrong = 0;
    for (int k = 0; k < ValueKindCount; ++k) {
        for (const DeviceVariableRecord& r : s.registry.DeviceTables[size_t(k)]) {
            const RegisterReads plan = planRegisterReads(k, r.ProtocolWidth, r.FunctionCode, r.AddressRegister);
            QVector<quint32> answers;
            for (const int a : plan.addresses) answers << deviceValue(s, k, a);
            if (s.registry.IsiData(r.ValueIndex) != registerValueText(k, r.ProtocolWidth, r.FunctionCode, answers)) ++wrong;
        }
    }
    return wrong;
}

// The server answers every register and coil with the device's values.
bool cacheShowsDevice(Setup& s)
{
    for (const bool coils : {false, true}) {
        const int count = coils ? Coils : Registers;
        const int message = coils ? s.link->DeviceMessages.MyFC1 : s.link->DeviceMessages.MyFC3;
        for (int first = 0; first < count; first += WindowServer::MaxBatch) {
            QVector<int> addresses;
            for (int a = first; a < std::min(count, first + WindowServer::MaxBatch); ++a) addresses << a;
            const BatchResult r = s.link->readBatch(message, s.path, addresses);
            if (!r.ok()) return false;
            for (int i = 0; i < addresses.size(); ++i)
                if (r.values[i] != deviceValue(s, coils ? int(ValueKind::Boolean) : 0, addresses[i])) return false;
        }
    }
    return true;
}

// Writes every register and coil of the device anew, shifted by one more
// than before, and waits until the server's own poll has fetched them all.
void changeEveryValue(Setup& s)
{
    s.offset ^= 1;
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", s.port);
    if (!ctx || modbus_connect(ctx) == -1) throw std::runtime_error("cannot connect to the device");
    bool ok = true;
    for (int first = 0; ok && first < Registers; first += MODBUS_MAX_WRITE_REGISTERS) {
        std::vector<uint16_t> words;
        for (int a = first; a < std::min(Registers, first + MODBUS_MAX_WRITE_REGISTERS); ++a)
            words.push_back(uint16_t(deviceValue(s, 0, a)));
        ok = modbus_write_registers(ctx, first, int(words.size()), words.data()) == int(words.size());
    }
    for (int first = 0; ok && first < Coils; first += MODBUS_MAX_WRITE_BITS) {
        std::vector<uint8_t> bits;
        for (int a = first; a < std::min(Coils, first + MODBUS_MAX_WRITE_BITS); ++a)
            bits.push_back(uint8_t(deviceValue(s, int(ValueKind::Boolean), a)));
        ok = modbus_write_bits(ctx, first, int(bits.size()), bits.data()) == int(bits.size());
    }
    modbus_close(ctx);
    modbus_free(ctx);
    if (!ok) throw std::runtime_error("the device refused a write");
    if (!test::waitUntil([&s] { return cacheShowsDevice(s); }, 30000))
        throw std::runtime_error("the server's cache did not follow the device");
}

void passChanged(benchmark::State& state)
{
    Setup& s = setup();
    s.publisher.published = 0;
    for (auto _ : state) {
        state.PauseTiming();
        try {
            changeEveryValue(s);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        state.ResumeTiming();
        pass(s);
    }
    state.counters["variables"] = Variables;
    state.counters["published_per_pass"] = double(s.publisher.published) / double(state.iterations());
    state.counters["wrong_values"] = wrongValues(s);
}

void passUnchanged(benchmark::State& state)
{
    Setup& s = setup();
    pass(s); // every value offered once already
    s.publisher.published = 0;
    for (auto _ : state) pass(s);
    state.counters["variables"] = Variables;
    state.counters["published_per_pass"] = double(s.publisher.published) / double(state.iterations());
    state.counters["wrong_values"] = wrongValues(s);
}

} // namespace

int main(int argc, char** argv)
{
    test::ensureCoreApp();
    auto owned = std::make_unique<Setup>();
    g_setup = owned.get();
    Setup& s = setup();
    try {
        startDevice(s);
        s.folder = std::make_unique<test::ProgramFolder>();
        fillDatabases(s);
        s.link = std::make_unique<DeviceLink>(s.folder->path(), [&s] { s.registry.ValuesProduced = false; });
        s.link->setLinkErrorHandler([](const QString& text) { std::fprintf(stderr, "link error: %s\n", qPrintable(text)); });
        s.link->probe(Variables);
        if (!test::attach(*s.link)) throw std::runtime_error("talvo did not start");
        ReloadContext ctx;
        ctx.deviceLinkEnabled = s.link->DeviceLinkEnabled;
        ReloadModbus(s.db, s.registry, ctx);
        s.poll = std::make_unique<DevicePoll>(s.registry, *s.link);
        s.poll->setScaler([&s](int kind, const QString& formula, const QString& name, const QString& raw) {
            TLineParser* parser = s.parsers.device(ValueKind(kind));
            return parser ? evaluateScaling(*parser, s.dataNew, name, raw, formula) : raw;
        });
        s.poll->setPublisher(&s.publisher);
        s.timer.setTag(tag::Running);
        // talvo's own poll fills its cache; a pass is complete once every value is right
        if (!test::waitUntil([&s] { pass(s); return wrongValues(s) == 0; }, 60000))
            throw std::runtime_error("the server's cache did not fill: " + std::to_string(wrongValues(s)) + " values wrong");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_poll: %s\n", e.what());
        return 1;
    }
    // Each changed pass waits a few hundred milliseconds for the device and
    // the server's poll: a fixed number of passes keeps the run short.
    benchmark::RegisterBenchmark("acquisition/poll_pass_10000_changed", passChanged)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
    benchmark::RegisterBenchmark("acquisition/poll_pass_10000_unchanged", passUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    bench::BenchGoals goals;
    goals.run();
    benchmark::Shutdown();
    // well inside the tick: half of it
    goals.atMost("poll pass, all changed ms", goals.milliseconds("acquisition/poll_pass_10000_changed"), 50, 100);
    goals.atMost("poll pass, none changed ms", goals.milliseconds("acquisition/poll_pass_10000_unchanged"), 50, 100);
    const int wrong = wrongValues(s);
    if (wrong) std::fprintf(stderr, "bench_poll: %d values wrong after the runs\n", wrong);
    s.link->IsOnClose(DeviceLink::ServerTitle);
    s.poll.reset();
    s.link.reset();
    s.db = QSqlDatabase();
    ConfigDatabase::close(QStringLiteral("bench"));
    s.device.stop();
    owned.reset();
    g_setup = nullptr;
    return wrong || goals.result() ? 1 : 0;
}
