#pragma once
// The program's link to the Korvane server (the companion executable `talvo`
// in the program folder, standing for "TALVO.exe"): the start-up probe, the
// supervision timer that starts the server and attaches to its window
// VARNHOLT, the register reads by window message and the write through the
// companion database's `items.Content` followed by the "Modbus" message.
//
// The window is looked for on a thread of its own (a server that takes the
// connection and never answers would hold the caller for the find's bound),
// and the poll's reads run on DevicePoll's threads: nothing here waits on the
// server on the main thread but the single reads the tests make.
//
// A read that gets no answer is a failure, never a value of 0: the caller
// keeps the old value. The link error is reported once (per lost link, per
// path, or per address that keeps failing), not on every tick. A server that
// dies or restarts is noticed at the first message without an answer; the
// link lets go of it and supervises again until it is attached anew.
#include "platform/MarkedTimer.h"
#include "platform/WindowMessages.h"
#include "registry/DeviceWriteQueue.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>
#include <thread>

#include <functional>
#include <optional>

class QProcess;

namespace qr {

// Path and register of a device variable's `items` row.
struct DeviceItemPlace {
    int TopicID = 0;
    int ModBusAddress = 0;
};

class DeviceLink : public QObject {
    Q_OBJECT
public:
    // The registered window messages, in the order they are registered.
    struct Messages {
        int ModbusApp = 0; // registered, never sent
        int Modbus = 0;    // write: wParam = items.TopicID, lParam = items.ID
        int MyFC1 = 0;
        int MyFC2 = 0;
        int MyFC3 = 0;
        int MyFC4 = 0;
        int MyEnCoil = 0;
        int MyEn16 = 0;
        int MyEn32 = 0;
    };

    using WriteOutcome = DeviceWriteQueue::Outcome;
    using WriteResult = DeviceWriteQueue::Result;
    using Writer = DeviceWriteQueue::Writer;

    static inline const QString ServerTitle = QStringLiteral("VARNHOLT");
    static inline const QString ServerProgram = QStringLiteral("talvo"); // "TALVO.exe"
    static inline const QString CompanionDatabase = QStringLiteral("TALVO.mdb");
    static constexpr int ReadBoundMs = 1000;
    static constexpr int WriteBoundMs = 5000;
    // A server that ends this soon after its start failed to start: the next
    // start waits RestartBackOffMs instead of following at once.
    static constexpr int FailedStartMs = 3000;
    static constexpr int RestartBackOffMs = 5000;

    // clearValuesProduced clears the registry's `ValuesProduced` flag.
    DeviceLink(QString programFolder, std::function<void()> clearValuesProduced, QObject* parent = nullptr);
    ~DeviceLink() override;

    bool DeviceLinkWanted = false;
    bool DeviceLinkEnabled = false;
    WindowHandle DeviceServerWindow = 0;
    Messages DeviceMessages;
    MarkedTimer TimeTalvo;

    QString serverProgramPath() const;
    bool serverProgramExists() const;
    QString databasePath() const;

    // Start-up and "Run Quantrove": clears both flags; with device variables
    // (rows of CekMB) and the server program present, registers the messages,
    // sets both flags and starts the supervision 30 ms later.
    void probe(int deviceVariableCount);
    void TimeTalvoTimer();
    bool IsOnTop(const QString& title);
    void IsOnClose(const QString& title);

    MessageResult read(int messageId, int topicId, int address);
    MessageResult read(const QString& messageName, int topicId, int address);
    // Several addresses of one kind and path in one round trip.
    BatchResult readBatch(int messageId, int topicId, const QVector<int>& addresses);
    // What a batch read ended with, for the link's error notes: a message
    // without an answer lets the server's window go, a path or an address
    // that fails is reported once until it answers again. Main thread, for
    // reads sent by this link or on a thread of their own; the reads of one
    // path are noted in the order they were sent, as one reader would see
    // them (a failure of an earlier read must not follow a later one's).
    void noteBatch(int messageId, int topicId, const QVector<int>& addresses, const BatchResult& result);
    // Counts the server's windows this link attached to: a read sent for
    // another window than the one held now is none of its business.
    quint64 serverAttachment() const { return m_attachment; }
    const QString& programFolder() const { return m_folder; }

    // Puts the value into the `items` row named `name` (first by ID, any
    // case), commits it, then asks the server to write it to the device: all
    // of it off the main thread, through the write queue (newest value per
    // variable, a device path's writes one at a time; writer decides what a newer value
    // may replace). done runs on the main thread with the outcome while
    // context lives. Returns the write's ticket in the write queue.
    quint64 write(const QString& name, const QString& value, Writer writer, QObject* context, DeviceWriteQueue::Done done);
    DeviceWriteQueue& writeQueue() { return *m_writes; }

    // Path and register of the `items` row named `name` (first by ID, any
    // case), as the write dialogs show them; none when there is no row or the
    // companion database cannot be read.
    std::optional<DeviceItemPlace> itemPlace(const QString& name);

    // Where link errors go besides the file log (the banner).
    void setLinkErrorHandler(std::function<void(const QString&)> handler) { m_linkError = std::move(handler); }

    WindowMessages& messages() { return m_messages; }
    // The server process this link started, while it runs (0 otherwise).
    qint64 serverProcessId() const;

private:
    // Looks for the server's window on the probe thread; onProbed takes the
    // outcome on the main thread.
    void probeServer();
    void onProbed(const std::shared_ptr<WindowMessages>& probe, WindowHandle window);
    void startServer();
    void onServerFinished(int exitCode, int exitStatus);
    void attachLost(const QString& reason);
    void setServerWindow(WindowHandle window);
    void noteResult(int messageId, int topicId, int address, MessageStatus status, const QString& reason);
    void reportLinkError(const QString& text, bool toFileLog = true);
    static quint64 failureKey(int topicId, int messageId, int address)
    {
        return (quint64(quint32(topicId)) << 32) | (quint64(quint16(messageId)) << 16) | quint16(address);
    }

    QString m_folder;
    std::function<void()> m_clearValuesProduced;
    std::function<void(const QString&)> m_linkError;
    WindowMessages m_messages;
    std::unique_ptr<DeviceWriteQueue> m_writes;

    QProcess* m_process = nullptr;
    qint64 m_startedAtMs = 0;
    qint64 m_nextStartMs = 0;
    QByteArray m_serverErrors; // the end of the server's error output

    quint64 m_attachment = 0;
    std::thread m_probe;
    std::atomic<bool> m_probeAbort{false};
    bool m_probing = false; // a probe's outcome has not come yet
    bool m_lostReported = false;
    int m_startCount = 0;
    bool m_attachedSinceStart = false;
    QString m_lastEndMessage; // of the last server that ended with a failure
    QSet<int> m_failingPaths;
    QSet<quint64> m_failingAddresses; // failureKey(path, message, address)
};

} // namespace qr
