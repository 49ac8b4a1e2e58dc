/*
 * Drives one Modbus link through libmodbus, RTU or TCP, on its own thread. The thread takes queued
 * read and write jobs first and otherwise polls the registered addresses block by block, caching
 * each value or error keyed by table and address. Other threads add interest, queue or cancel
 * jobs, read the status and look up cached values. All shared state is guarded by m_mutex, and
 * m_wake wakes the thread for a job or a stop. A link failure marks the worker offline and clears
 * the cache. A Modbus exception counts as an answer, and a block that draws one is read address by
 * address from then on.
 */
#include "korvane/DeviceWorker.h"

#include <modbus/modbus.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace qr::korvane {

namespace {

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void setTimeout(modbus_t* ctx, int ms)
{
    // The time-out is split into seconds and microseconds, for example 2500 ms gives 2 s and
    // 500000 µs.
    modbus_set_response_timeout(ctx, uint32_t(ms / 1000), uint32_t((ms % 1000) * 1000));
}

int maxPerRequest(Table t)
{
    switch (t) {
    case Table::Coils:
    case Table::DiscreteInputs: return MODBUS_MAX_READ_BITS;
    case Table::Holding:
    case Table::InputRegisters: return MODBUS_MAX_READ_REGISTERS;
    case Table::Enron32: return 62; // 4 bytes each within one reply's 253-byte PDU
    }
    // This is reached only for a value outside the enumeration; it limits such a table to one
    // address per request.
    return 1;
}

// libmodbus reports device exceptions as MODBUS_ENOBASE plus the exception code, up to EMBXGTAR.
// Any other errno is a link or protocol failure.
bool isException(int err) { return err > MODBUS_ENOBASE && err <= EMBXGTAR; }

QString errorText(int err) { return QString::fromLocal8Bit(modbus_strerror(err)); }

} // namespace

DeviceWorker::DeviceWorker(TopicConfig config) : m_config(std::move(config)) {}

DeviceWorker::~DeviceWorker()
{
    // The stop flag must be set before joining, so that a thread waiting on m_wake wakes and
    // leaves its loop.
    requestStop();
    if (m_thread.joinable()) m_thread.join();
}

void DeviceWorker::start()
{
    // The thread runs run() on this object. The destructor joins it, so the worker's members
    // outlive the thread.
    m_thread = std::thread([this] { run(); });
}

void DeviceWorker::requestStop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
}

DeviceWorker::Status DeviceWorker::status() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

DeviceWorker::Lookup DeviceWorker::lookup(Table table, int address) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_cache.find(key(table, address));
    if (it == m_cache.end()) return {};
    Lookup l = it->second;
    // The cache keeps raw values, and the byte swap is applied only when a value is handed out.
    if (l.kind == Lookup::Kind::Value) l.value = answerValue(table, l.value);
    return l;
}

quint32 DeviceWorker::answerValue(Table table, quint32 raw) const
{
    if (!m_config.swapBytes) return raw;
    switch (table) {
    case Table::Holding:
    // Holding and input registers are 16 bits wide, so only the low word is swapped.
    case Table::InputRegisters: return swapWordBytes(quint16(raw));
    case Table::Enron32: return swapHalfBytes(raw);
    default: return raw;
    }
}

bool DeviceWorker::addInterest(Table table, const QVector<int>& addresses)
{
    std::lock_guard lock(m_mutex);
    auto& set = m_interest[table];
    size_t total = 0;
    // The cap counts addresses across all tables. Addresses already present are skipped without
    // counting. If the cap is hit, false comes back, but addresses added earlier in this call
    // stay.
    for (const auto& [t, s] : m_interest) total += s.size();
    for (const int a : addresses) {
        if (set.count(a)) continue;
        if (total >= size_t(MaxInterest)) return false;
        set.insert(a);
        ++total;
        // Marking the blocks dirty makes the next polling cycle rebuild them.
        m_blocksDirty = true;
    }
    return true;
}

void DeviceWorker::setItemInterest(const std::vector<ItemAddresses>& items)
{
    std::map<Table, std::set<int>> interest;
    for (const auto& item : items)
        for (int i = 0; i < item.count && item.address + i <= 65535; ++i) interest[item.table].insert(item.address + i);
    std::lock_guard lock(m_mutex);
    // The blocks are marked dirty only when the set actually changes, so repeating the same items
    // does not force a rebuild.
    if (interest != m_itemInterest) {
        m_itemInterest = std::move(interest);
        m_blocksDirty = true;
    }
}

std::shared_ptr<DeviceWorker::Job> DeviceWorker::readNow(Table table, QVector<int> addresses, Done done)
{
    // The job is shared between the queue and the caller, who can pass it to cancel.
    auto job = std::make_shared<Job>();
    job->kind = Job::Kind::Read;
    job->table = table;
    job->addresses = std::move(addresses);
    job->done = std::move(done);
    enqueue(job);
    return job;
}

std::shared_ptr<DeviceWorker::Job> DeviceWorker::write(WriteRequest request, Done done)
{
    auto job = std::make_shared<Job>();
    job->kind = Job::Kind::Write;
    job->request = std::move(request);
    job->done = std::move(done);
    enqueue(job);
    return job;
}

void DeviceWorker::enqueue(const std::shared_ptr<Job>& job)
{
    {
        std::lock_guard lock(m_mutex);
        // While the link hangs in a time-out, given-up jobs must not pile up.
        if (m_jobs.size() >= 64) std::erase_if(m_jobs, [](const std::shared_ptr<Job>& j) { return j->cancelled.load(); });
        m_jobs.push_back(job);
    }
    m_wake.notify_all();
}

void DeviceWorker::cancel(const std::shared_ptr<Job>& job)
{
    // A null job is ignored. A cancelled job is skipped if still queued. A running write notices
    // the cancel only before its next attempt.
    if (job) job->cancelled = true;
}

// ---------------------------------------------------------------- worker thread

void DeviceWorker::run()
{
    // The context is created on the worker thread, and only this thread uses it.
    if (m_config.rtu) {
        m_ctx = modbus_new_rtu(m_config.serialDevice.toLocal8Bit().constData(), m_config.baud, m_config.parity,
                               m_config.dataBits, m_config.stopBits);
    } else {
        m_ctx = modbus_new_tcp(m_config.address.toLatin1().constData(), m_config.port);
    }
    if (m_ctx) {
        modbus_set_slave(m_ctx, m_config.unitId);
    } else {
        std::lock_guard lock(m_mutex);
        // Without a context the worker stays offline. Polling is pushed an hour ahead, and each
        // job is answered with "path offline".
        m_status = {State::Offline, QStringLiteral("path offline: cannot create the link: %1").arg(errorText(errno))};
    }

    // The first poll is due at once.
    m_nextPollAt = nowMs();
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(m_mutex);
            if (m_stop) break;
            // Jobs always go before polling.
            if (!m_jobs.empty()) {
                job = m_jobs.front();
                m_jobs.pop_front();
            } else if (nowMs() < m_nextPollAt) {
                // The wait ends on a notify or at the poll deadline. continue then re-checks stop
                // and the queue before anything runs.
                m_wake.wait_for(lock, std::chrono::milliseconds(m_nextPollAt - nowMs()));
                continue;
            }
        }
        if (job) {
            // A job cancelled before it started is dropped without calling done.
            if (!job->cancelled) runJob(*job);
            continue;
        }
        if (m_ctx) pollStep(nowMs());
        else m_nextPollAt = nowMs() + 3600000;
    }
    if (m_ctx) {
        modbus_close(m_ctx);
        modbus_free(m_ctx);
        m_ctx = nullptr;
    }
    // m_finished is set only after the context has been closed and freed.
    m_finished = true;
}

bool DeviceWorker::ensureConnected(QString* reason)
{
    if (m_connected) return true;
    // The connect uses the connection time-out, and requests use the reply time-out after it.
    setTimeout(m_ctx, m_config.connectionTimeoutMs);
    if (modbus_connect(m_ctx) == -1) {
        const int err = errno;
        *reason = QStringLiteral("cannot connect: %1").arg(errorText(err));
        // The context is closed after a failed connect, so the next attempt starts from a closed
        // link.
        modbus_close(m_ctx);
        linkFailed(*reason);
        return false;
    }
    setTimeout(m_ctx, m_config.replyTimeoutMs);
    m_connected = true;
    return true;
}

void DeviceWorker::linkFailed(const QString& reason)
{
    if (m_connected) modbus_close(m_ctx);
    m_connected = false;
    std::lock_guard lock(m_mutex);
    m_status = {State::Offline, QStringLiteral("path offline: %1").arg(reason)};
    m_cache.clear(); // nothing read before the failure is known to hold any more
}

void DeviceWorker::markOnline()
{
    std::lock_guard lock(m_mutex);
    // The status is written only when it is not already online, which keeps an existing Online
    // entry as it is.
    if (m_status.state != State::Online) m_status = {State::Online, {}};
}

int DeviceWorker::transact(const std::function<int()>& op, QString* reason, const std::atomic<bool>* cancelled)
{
    // There are retries + 1 attempts, so retries = 2 gives three.
    for (int attempt = 0; attempt <= m_config.retries; ++attempt) {
        // A failed connect has already marked the link offline and ends the transaction without
        // further attempts.
        if (!ensureConnected(reason)) return -1;
        if (cancelled && cancelled->load()) {
            *reason = QStringLiteral("given up: no answer in time");
            return -1;
        }
        // errno is cleared first, so an error read after op() comes from this request.
        errno = 0;
        if (op() != -1) {
            markOnline();
            return 0;
        }
        const int err = errno;
        if (isException(err)) {
            markOnline(); // the device answered
            *reason = QStringLiteral("exception %1: %2").arg(err - MODBUS_ENOBASE).arg(errorText(err));
            // The return is 0 on success, the positive exception code on a Modbus exception (for
            // example 2 for an illegal data address), and -1 on link failure.
            return err - MODBUS_ENOBASE;
        }
        *reason = errorText(err);
        // A late answer must never pair with a later request (the raw Enron
        // requests carry no transaction id to tell). On TCP the connection is
        // dropped and made anew; a serial line is drained.
        if (m_config.rtu && err != EBADF && err != EIO) {
            modbus_flush(m_ctx);
        } else {
            modbus_close(m_ctx);
            m_connected = false;
        }
    }
    // Every attempt failed, so the link is marked offline and the cache is cleared.
    linkFailed(*reason);
    return -1;
}

int DeviceWorker::readEnron(int address, int count, QVector<quint32>& out)
{
    // One FC3 request whose answer carries four bytes per register: the
    // library's own read refuses that reply, so it goes out raw.
    const uint8_t request[6] = {uint8_t(m_config.unitId), 0x03, uint8_t(address >> 8), uint8_t(address & 0xFF),
                                uint8_t(count >> 8), uint8_t(count & 0xFF)};
    if (modbus_send_raw_request(m_ctx, request, 6) == -1) return -1;
    uint8_t reply[MODBUS_MAX_ADU_LENGTH];
    const int length = modbus_receive_confirmation(m_ctx, reply);
    if (length == -1) return -1;
    // The header length puts the function code at reply[offset] on both RTU and TCP.
    const int offset = modbus_get_header_length(m_ctx);
    if (length < offset + 2) {
        errno = EMBBADDATA;
        return -1;
    }
    // 0x83 is function 3 with the exception bit 0x80 set, and the next byte is the exception code.
    if (reply[offset] == 0x83) {
        errno = MODBUS_ENOBASE + reply[offset + 1];
        if (!isException(errno)) errno = EMBBADEXC;
        return -1;
    }
    // The byte count must equal count * 4, for example 40 for 10 registers. It fits in one byte
    // only up to 63 registers, which is why maxPerRequest stops Enron runs at 62.
    if (reply[offset] != 0x03 || reply[offset + 1] != count * 4 || length < offset + 2 + count * 4) {
        errno = EMBBADDATA;
        return -1;
    }
    out.resize(count);
    const uint8_t* data = reply + offset + 2;
    for (int i = 0; i < count; ++i)
        out[i] = (quint32(data[4 * i]) << 24) | (quint32(data[4 * i + 1]) << 16) | (quint32(data[4 * i + 2]) << 8)
                 | data[4 * i + 3];
    return count;
}

int DeviceWorker::writeEnron(int address, const QVector<quint32>& values)
{
    const int count = values.size();
    QByteArray request;
    request.append(char(m_config.unitId)).append(char(0x10));
    request.append(char(address >> 8)).append(char(address & 0xFF));
    request.append(char(count >> 8)).append(char(count & 0xFF));
    // Function 16 carries a one-byte byte count of four bytes per value.
    request.append(char(count * 4));
    for (const quint32 v : values)
        request.append(char(v >> 24)).append(char((v >> 16) & 0xFF)).append(char((v >> 8) & 0xFF)).append(char(v & 0xFF));
    if (modbus_send_raw_request(m_ctx, reinterpret_cast<const uint8_t*>(request.constData()), int(request.size())) == -1)
        return -1;
    uint8_t reply[MODBUS_MAX_ADU_LENGTH];
    const int length = modbus_receive_confirmation(m_ctx, reply);
    if (length == -1) return -1;
    const int offset = modbus_get_header_length(m_ctx);
    // 0x90 is function 16 with the exception bit set.
    if (length >= offset + 2 && reply[offset] == 0x90) {
        errno = MODBUS_ENOBASE + reply[offset + 1];
        if (!isException(errno)) errno = EMBBADEXC;
        return -1;
    }
    // Only the echoed start address is compared; the echoed quantity is not checked.
    if (length < offset + 5 || reply[offset] != 0x10 || ((reply[offset + 1] << 8) | reply[offset + 2]) != address) {
        errno = EMBBADDATA;
        return -1;
    }
    return count;
}

int DeviceWorker::readRun(Table table, int address, int count, QVector<quint32>& out, QString* reason)
{
    out.resize(count);
    // The result is transact's: 0, an exception code, or -1.
    return transact(
        [&]() -> int {
            switch (table) {
            case Table::Coils:
            case Table::DiscreteInputs: {
                std::vector<uint8_t> bits(size_t(count), 0);
                const int rc = table == Table::Coils ? modbus_read_bits(m_ctx, address, count, bits.data())
                                                     : modbus_read_input_bits(m_ctx, address, count, bits.data());
                if (rc == -1) return -1;
                for (int i = 0; i < count; ++i) out[i] = bits[size_t(i)] ? 1 : 0;
                return rc;
            }
            case Table::Holding:
            case Table::InputRegisters: {
                std::vector<uint16_t> words(size_t(count), 0);
                const int rc = table == Table::Holding ? modbus_read_registers(m_ctx, address, count, words.data())
                                                       : modbus_read_input_registers(m_ctx, address, count, words.data());
                if (rc == -1) return -1;
                for (int i = 0; i < count; ++i) out[i] = words[size_t(i)];
                return rc;
            }
            case Table::Enron32: return readEnron(address, count, out);
            }
            return -1;
        },
        reason);
}

void DeviceWorker::store(Table table, int address, const QVector<quint32>& values)
{
    std::lock_guard lock(m_mutex);
    for (int i = 0; i < values.size(); ++i) {
        // Entries are created as needed. A stored value replaces an earlier error and its reason.
        Lookup& entry = m_cache[key(table, address + i)];
        entry.kind = Lookup::Kind::Value;
        entry.value = values[i];
        entry.reason.clear();
    }
}

void DeviceWorker::storeError(Table table, int address, const QString& reason)
{
    std::lock_guard lock(m_mutex);
    Lookup& entry = m_cache[key(table, address)];
    entry.kind = Lookup::Kind::Error;
    entry.value = 0;
    entry.reason = reason;
}

bool DeviceWorker::readAddresses(Table table, const std::vector<int>& addresses, QString* reason)
{
    const int limit = maxPerRequest(table);
    size_t i = 0;
    while (i < addresses.size()) {
        size_t j = i + 1;
        while (j < addresses.size() && addresses[j] == addresses[j - 1] + 1 && int(j - i) < limit) ++j;
        const int start = addresses[i], count = int(j - i);
        QVector<quint32> values;
        const int rc = readRun(table, start, count, values, reason);
        // -1 means the link failed. That abandons the rest of the list and leaves the cache
        // cleared.
        if (rc < 0) return false;
        if (rc == 0) {
            store(table, start, values);
        } else if (count == 1) {
            // A single address that drew an exception is cached as an error with the device's
            // reason.
            storeError(table, start, *reason);
        } else {
            {
                std::lock_guard lock(m_mutex);
                // A run that drew an exception is split. Each of its addresses is marked single,
                // so later cycles read it alone, and it is read alone now, so the good addresses
                // still get values.
                for (int a = start; a < start + count; ++a) m_singles.insert(key(table, a));
                m_blocksDirty = true;
            }
            for (int a = start; a < start + count; ++a) {
                const int one = readRun(table, a, 1, values, reason);
                // A link failure during the single reads abandons the remaining addresses.
                if (one < 0) return false;
                if (one == 0) store(table, a, values);
                else storeError(table, a, *reason);
            }
        }
        i = j;
    }
    return true;
}

void DeviceWorker::rebuildBlocks()
{
    std::map<Table, std::set<int>> interest;
    std::set<Key> singles;
    {
        std::lock_guard lock(m_mutex);
        if (!m_blocksDirty) return;
        // Interest is copied under the lock and the blocks are built outside it, so callers are
        // not held up by the rebuild.
        interest = m_interest;
        for (const auto& [t, s] : m_itemInterest) interest[t].insert(s.begin(), s.end());
        singles = m_singles;
        m_blocksDirty = false;
    }
    m_blocks.clear();
    for (const auto& [table, set] : interest) {
        const int limit = maxPerRequest(table);
        Block current{table, -1, 0};
        for (const int a : set) {
            // A single address becomes its own one-address block and also ends the current run.
            if (singles.count(key(table, a))) {
                m_blocks.push_back({table, a, 1});
                continue;
            }
            // The run grows while addresses are consecutive and under the limit. For example,
            // holding addresses 10, 11, 12 give the block (10, 3).
            if (current.count > 0 && a == current.address + current.count && current.count < limit) {
                ++current.count;
                continue;
            }
            if (current.count > 0) m_blocks.push_back(current);
            current = {table, a, 1};
        }
        if (current.count > 0) m_blocks.push_back(current);
    }
    // After a rebuild, polling starts again from the first block.
    m_nextBlock = 0;
}

void DeviceWorker::pollStep(qint64 now)
{
    // Blocks are rebuilt only at the start of a cycle, so interest changes take effect in the next
    // cycle.
    if (m_nextBlock == 0) {
        rebuildBlocks();
        m_cycleStart = now;
    }
    if (m_blocks.empty()) {
        if (!m_connected) {
            QString reason;
            if (ensureConnected(&reason)) markOnline(); // an answered connect is all an empty path can show
        }
        // An empty path waits one full update interval from the cycle start.
        m_nextPollAt = m_cycleStart + m_config.updateIntervalMs;
        return;
    }
    const Block block = m_blocks[m_nextBlock];
    std::vector<int> addresses(size_t(block.count));
    for (int i = 0; i < block.count; ++i) addresses[size_t(i)] = block.address + i;
    QString reason;
    if (!readAddresses(block.table, addresses, &reason)) {
        // Offline: try again one polling interval later, from the first block.
        m_nextBlock = 0;
        m_nextPollAt = nowMs() + m_config.updateIntervalMs;
        return;
    }
    if (++m_nextBlock >= m_blocks.size()) {
        m_nextBlock = 0;
        // The next cycle starts one update interval after this one began, but never sooner than
        // the block delay from now. For example, with interval 1000, start 0, now 1200 and delay
        // 50, the next cycle is due at 1250.
        m_nextPollAt = std::max(m_cycleStart + m_config.updateIntervalMs, nowMs() + m_config.delayBetweenPollMs);
    } else {
        m_nextPollAt = nowMs() + m_config.delayBetweenPollMs;
    }
}

void DeviceWorker::runJob(Job& job)
{
    QString reason;
    // Without a context every job fails at once with "path offline".
    if (!m_ctx) {
        if (job.done) job.done(false, QStringLiteral("path offline"));
        return;
    }
    if (job.kind == Job::Kind::Read) {
        std::vector<int> addresses(job.addresses.begin(), job.addresses.end());
        // Addresses are sorted and de-duplicated so readAddresses can merge them into runs, for
        // example [7, 5, 6, 5] becomes [5, 6, 7].
        std::sort(addresses.begin(), addresses.end());
        addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
        const bool ok = readAddresses(job.table, addresses, &reason);
        if (job.done) job.done(ok, reason);
        return;
    }

    const WriteRequest& w = job.request;
    const int rc = transact(
        [&]() -> int {
            switch (w.form) {
            case WriteRequest::Form::Coil: return modbus_write_bit(m_ctx, w.address, w.bit ? 1 : 0);
            case WriteRequest::Form::Register: return modbus_write_register(m_ctx, w.address, w.words.value(0));
            case WriteRequest::Form::Registers:
                return modbus_write_registers(m_ctx, w.address, int(w.words.size()), w.words.constData());
            case WriteRequest::Form::Enron: return writeEnron(w.address, w.longs);
            }
            return -1;
        },
        &reason, &job.cancelled);
    if (rc == 0) {
        // The device took it: the cache shows the written value at once.
        switch (w.form) {
        // The raw written values go to the cache, so lookup applies the same byte swap as for
        // polled values.
        case WriteRequest::Form::Coil: store(Table::Coils, w.address, {w.bit ? 1u : 0u}); break;
        case WriteRequest::Form::Register:
        case WriteRequest::Form::Registers: {
            QVector<quint32> values;
            for (const quint16 word : w.words) values << word;
            store(Table::Holding, w.address, values);
            break;
        }
        case WriteRequest::Form::Enron: store(Table::Enron32, w.address, w.longs); break;
        }
    }
    // done runs on the worker thread, with the reason text when the write failed or drew an
    // exception.
    if (job.done) job.done(rc == 0, reason);
}

} // namespace qr::korvane
