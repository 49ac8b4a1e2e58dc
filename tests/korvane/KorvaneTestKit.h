#pragma once
// What the korvane tests share: a program folder with a companion database
// and the built `talvo` in it, a private run-time folder per test (so test
// programs running side by side never meet each other's VARNHOLT), Modbus
// device peers on 127.0.0.1, and a libmodbus client to look at a device
// directly.
#include "peers/PeerProcess.h"
#include "peers/TempDir.h"

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <vector>

struct _modbus;

#include "registry/DeviceWriteQueue.h"

namespace qr {
class DeviceLink;
}

namespace qr::test {

// A QCoreApplication for the whole test program (local sockets and child
// processes need one).
void ensureCoreApp();

// Processes events until condition holds or timeoutMs passed (a bounded wait
// for a real peer, never for time in the program).
bool waitUntil(const std::function<bool()>& condition, int timeoutMs);

struct ModbusPeerOptions {
    bool silent = false;  // Enron peer only: never answers
    int delayMs = 0;      // Enron peer only: answers this late
    int slowCount = 0;    // Enron peer only: only the first answers late (0: all)
    bool slowWrites = false; // Enron peer only: only answers to writes are late (and counted)
    QString serialDevice; // pymodbus peer only: Modbus RTU on this serial port instead of TCP
};

class ModbusPeer {
public:
    enum class Kind {
        Pymodbus, // tests/korvane/peers/modbus_device.py
        Enron,    // tests/korvane/peers/enron_device.py
    };
    using Options = ModbusPeerOptions;

    explicit ModbusPeer(Kind kind, Options options = {});
    ~ModbusPeer();
    void start(); // on the same port again after stop(); bounded
    void stop();
    quint16 port() const { return m_port; }
    // The Enron peer's registers that were written (see the script).
    QJsonObject enronState() const;

private:
    Kind m_kind;
    Options m_options;
    TempDir m_dir{QStringLiteral("korvane-device")};
    PeerProcess m_process;
    quint16 m_port = 0;
};

class ProgramFolder {
public:
    // With a companion database made from the schema, and `talvo` linked in.
    explicit ProgramFolder(bool withDatabase = true);
    ~ProgramFolder();

    QString path() const { return m_dir.path(); }
    QString database() const { return m_dir.file(QStringLiteral("TALVO.mdb")); }

    // A `topics` row; columns not given take the table's defaults.
    int addTopic(const QVariantMap& columns);
    int addItem(int topicId, const QString& name, int functionCode, int address, int length, const QString& dataType);
    QString itemContent(int itemId) const;
    void exec(const QString& sql, const QVariantList& values = {});
    // Lets go of the fixture's own connection (the next call opens it again).
    void closeDatabase();

private:
    TempDir m_dir{QStringLiteral("korvane")};
    QByteArray m_savedRuntimeDir;
    bool m_hadRuntimeDir = false;
};

// A direct libmodbus connection to a device peer.
class DeviceClient {
public:
    explicit DeviceClient(quint16 port);
    ~DeviceClient();
    std::vector<quint16> holding(int address, int count);
    bool coil(int address);
    void setHolding(int address, quint16 value);

private:
    _modbus* m_ctx = nullptr;
};

// Drives the link's supervision until it is attached (bounded).
bool attach(DeviceLink& link, int timeoutMs = 15000);

// A write through the link's queue, as the program makes it, and its
// outcome once it has ended (bounded; Failed with "no outcome" otherwise).
DeviceWriteQueue::Result writeAndWait(DeviceLink& link, const QString& name, const QString& value, int timeoutMs = 30000);

} // namespace qr::test
