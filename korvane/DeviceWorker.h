#pragma once
// One device path's link: a thread of its own that owns the libmodbus
// context, polls the registers that the path's items and the program's reads
// name, and keeps their last values in a cache that the server answers from.
// Reads not cached yet and writes are queued as jobs, served between polls;
// a job's callback runs on the worker thread.
//
// The path is Online once a request succeeded and Offline after a request
// failed on the link (no answer within the reply time-out after the retries,
// a broken connection): then the cache is emptied, because no value is known
// any more, and the poll tries to connect again every polling interval.
#include "korvane/RegisterCodec.h"
#include "korvane/TopicConfig.h"

#include <QString>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

struct _modbus;

namespace qr::korvane {

// What the path's items ask to keep fresh: a table and its addresses.
struct ItemAddresses {
    Table table;
    int address;
    int count;
};

class DeviceWorker {
public:
    enum class State { Connecting, Online, Offline };
    struct Status {
        State state = State::Connecting;
        QString reason;
    };
    struct Lookup {
        enum class Kind { Value, Error, Missing } kind = Kind::Missing;
        quint32 value = 0; // as answered: bits 0/1, words and Enron registers after the byte swap
        QString reason;
    };
    using Done = std::function<void(bool ok, const QString& reason)>;
    struct Job;

    static constexpr int MaxInterest = 20000;

    explicit DeviceWorker(TopicConfig config);
    ~DeviceWorker(); // stops the thread and waits for it
    DeviceWorker(const DeviceWorker&) = delete;
    DeviceWorker& operator=(const DeviceWorker&) = delete;

    void start();
    void requestStop();
    bool finished() const { return m_finished.load(); }
    const TopicConfig& config() const { return m_config; }

    Status status() const;
    Lookup lookup(Table table, int address) const;
    // Keeps the addresses in the poll from now on; false past MaxInterest.
    bool addInterest(Table table, const QVector<int>& addresses);
    void setItemInterest(const std::vector<ItemAddresses>& items);

    std::shared_ptr<Job> readNow(Table table, QVector<int> addresses, Done done);
    std::shared_ptr<Job> write(WriteRequest request, Done done);
    // A job not started yet is dropped; its callback does not run.
    static void cancel(const std::shared_ptr<Job>& job);

private:
    struct Block {
        Table table;
        int address;
        int count;
    };
    using Key = quint64;
    static Key key(Table t, int address) { return (quint64(t) << 32) | quint32(address); }

    void enqueue(const std::shared_ptr<Job>& job);
    void run();
    void pollStep(qint64 now);
    void runJob(Job& job);
    void rebuildBlocks();
    // 0: done; > 0: the device's exception code; -1: the link failed.
    // A cancelled job stops before its next attempt.
    int transact(const std::function<int()>& op, QString* reason, const std::atomic<bool>* cancelled = nullptr);
    bool ensureConnected(QString* reason);
    void linkFailed(const QString& reason);
    int readRun(Table table, int address, int count, QVector<quint32>& out, QString* reason);
    int readEnron(int address, int count, QVector<quint32>& out);
    int writeEnron(int address, const QVector<quint32>& values);
    // Reads addresses in runs; a run refused with an exception is read again
    // address by address, so one unmapped address spoils only itself.
    bool readAddresses(Table table, const std::vector<int>& addresses, QString* reason);
    void store(Table table, int address, const QVector<quint32>& values);
    void storeError(Table table, int address, const QString& reason);
    void markOnline();
    quint32 answerValue(Table table, quint32 raw) const;

    const TopicConfig m_config;
    _modbus* m_ctx = nullptr; // worker thread only
    bool m_connected = false; // worker thread only
    std::vector<Block> m_blocks;
    size_t m_nextBlock = 0;
    qint64 m_cycleStart = 0;
    qint64 m_nextPollAt = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    Status m_status;
    std::unordered_map<Key, Lookup> m_cache;
    std::map<Table, std::set<int>> m_interest;
    std::map<Table, std::set<int>> m_itemInterest;
    std::set<Key> m_singles; // addresses polled alone (an exception spoiled their run)
    bool m_blocksDirty = true;
    std::deque<std::shared_ptr<Job>> m_jobs;
    bool m_stop = false;

    std::thread m_thread;
    std::atomic<bool> m_finished{false};
};

struct DeviceWorker::Job {
    enum class Kind { Read, Write } kind = Kind::Read;
    Table table = Table::Holding;
    QVector<int> addresses;
    WriteRequest request;
    Done done;
    std::atomic<bool> cancelled{false};
};

} // namespace qr::korvane
