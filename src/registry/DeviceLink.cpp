/*
 * Runs the server program, finds its window off the main thread, reads registers through window
 * messages and notes failures so that each one is reported once, and hands writes to the write
 * queue. probe() registers the messages and arms TimeTalvo. Each tick disarms the timer, clears
 * ValuesProduced and starts a find unless one is under way. onProbed either adopts the window, or
 * starts the server and arms the timer again at 100 ms. A read without an answer drops the window
 * in attachLost, which arms the timer again, so supervision resumes.
 */
#include "registry/DeviceLink.h"

#include "common/AppException.h"
#include "platform/Clock.h"
#include "platform/ConfigDatabase.h"
#include "platform/FileLog.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace qr {

namespace {

// Only itemPlace uses this connection, opening it and closing it around each lookup.
const QString CompanionConnection = QStringLiteral("ZORBEL");
// Caps the addresses remembered as failing; once the set is full, a newly failing address is not
// reported at all.
constexpr int MaxTrackedFailures = 4096;

} // namespace

DeviceLink::DeviceLink(QString programFolder, std::function<void()> clearValuesProduced, QObject* parent)
    : QObject(parent),
      TimeTalvo(QStringLiteral("TimeTalvo"), 30, MarkedTimer::Kind::Paced),
      m_folder(std::move(programFolder)),
      m_clearValuesProduced(std::move(clearValuesProduced)),
      m_messages(m_folder)
{
    TimeTalvo.setHandler([this] { TimeTalvoTimer(); });
    m_writes = std::make_unique<DeviceWriteQueue>(m_folder, databasePath(), ServerTitle, WriteBoundMs);
    // A write without an answer drops the window only while one is held, so a late report after
    // the link has let go does nothing.
    m_writes->setNoAnswerHandler([this](const QString& reason) {
        if (DeviceServerWindow != 0) attachLost(reason);
    });
}

DeviceLink::~DeviceLink()
{
    TimeTalvo.setEnabled(false);
    m_probeAbort = true; // a find under way ends within a slice of its wait
    // The flag is set before the join, so the join waits a slice of the find at most, and the
    // thread ends before the members it reaches are destroyed.
    if (m_probe.joinable()) m_probe.join();
    m_writes.reset(); // a write's wait ends before the server is closed
    if (m_process) {
        // The program's end closes the server; an instance still starting is
        // not left behind either.
        m_process->disconnect(this);
        if (m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            // The server gets one second to end after terminate before it is killed.
            if (!m_process->waitForFinished(1000)) m_process->kill();
            m_process->waitForFinished(1000);
        }
    }
}

QString DeviceLink::serverProgramPath() const { return QDir(m_folder).filePath(ServerProgram); }
QString DeviceLink::databasePath() const { return QDir(m_folder).filePath(CompanionDatabase); }

bool DeviceLink::serverProgramExists() const
{
    const QFileInfo fi(serverProgramPath());
    // A folder or a file that cannot be run counts as no server program.
    return fi.exists() && fi.isFile() && fi.isExecutable();
}

qint64 DeviceLink::serverProcessId() const
{
    return m_process && m_process->state() != QProcess::NotRunning ? m_process->processId() : 0;
}

void DeviceLink::probe(int deviceVariableCount)
{
    // Clearing both flags first leaves the link off when there are no device variables or no
    // program.
    DeviceLinkEnabled = false;
    DeviceLinkWanted = false;
    if (deviceVariableCount <= 0 || !serverProgramExists()) return;
    DeviceMessages.ModbusApp = m_messages.registerMessage(QStringLiteral("ModbusApp"));
    DeviceMessages.Modbus = m_messages.registerMessage(QStringLiteral("Modbus"));
    DeviceMessages.MyFC1 = m_messages.registerMessage(QStringLiteral("MyFC1"));
    DeviceMessages.MyFC2 = m_messages.registerMessage(QStringLiteral("MyFC2"));
    DeviceMessages.MyFC3 = m_messages.registerMessage(QStringLiteral("MyFC3"));
    DeviceMessages.MyFC4 = m_messages.registerMessage(QStringLiteral("MyFC4"));
    DeviceMessages.MyEnCoil = m_messages.registerMessage(QStringLiteral("MyEnCoil"));
    DeviceMessages.MyEn16 = m_messages.registerMessage(QStringLiteral("MyEn16"));
    DeviceMessages.MyEn32 = m_messages.registerMessage(QStringLiteral("MyEn32"));
    DeviceLinkWanted = true;
    DeviceLinkEnabled = true;
    TimeTalvo.setTag(tag::Running);
    TimeTalvo.setInterval(30);
    TimeTalvo.setEnabled(true);
}

void DeviceLink::TimeTalvoTimer()
{
    // The timer fires once per arming; onProbed or attachLost arms it again when the server must
    // be looked for once more.
    TimeTalvo.setEnabled(false);
    if (m_clearValuesProduced) m_clearValuesProduced();
    if (!DeviceLinkWanted) return;
    // the probe under way arms the timer again when it needs to
    if (!m_probing) probeServer();
}

void DeviceLink::probeServer()
{
    m_probing = true;
    // m_probing is false here, so onProbed has run and the thread has posted its outcome, which
    // makes this join short.
    if (m_probe.joinable()) m_probe.join(); // its outcome came: it has ended or is ending
    m_probe = std::thread([this, folder = m_folder] {
        // Each find builds its own WindowMessages, shared with onProbed, so the thread never
        // touches m_messages that the main thread uses.
        auto probe = std::make_shared<WindowMessages>(folder);
        probe->setAbortFlag(&m_probeAbort);
        const WindowHandle window = probe->findWindow(ServerTitle);
        // dropped unanswered when the link is gone by then
        QMetaObject::invokeMethod(this, [this, probe, window] { onProbed(probe, window); }, Qt::QueuedConnection);
    });
}

void DeviceLink::onProbed(const std::shared_ptr<WindowMessages>& probe, WindowHandle window)
{
    m_probing = false;
    if (!DeviceLinkWanted) return;
    if (window == 0) {
        // No window, or one that does not answer: a server this link started
        // and that still runs is not started twice.
        startServer();
        // With no window, the next look comes 100 ms later, while the server is starting.
        TimeTalvo.setInterval(100);
        TimeTalvo.setEnabled(true);
        return;
    }
    m_messages.releaseWindow(DeviceServerWindow);
    // The handle found by the probe's instance is taken over into m_messages after the old one is
    // released.
    setServerWindow(m_messages.adoptWindow(*probe, window));
    DeviceLinkEnabled = true;
    // "Found again" is logged only after a loss was reported.
    if (m_lostReported) FileLog::write(QStringLiteral("Korvane server link found again"));
    m_lostReported = false;
    m_attachedSinceStart = true;
    m_lastEndMessage.clear();
}

bool DeviceLink::IsOnTop(const QString& title)
{
    const WindowHandle probe = m_messages.findWindow(title);
    // Only whether the window exists matters; the handle is released at once.
    m_messages.releaseWindow(probe);
    return probe != 0;
}

void DeviceLink::IsOnClose(const QString& title)
{
    m_messages.postQuit(title);
    // A server the program closes itself (the editor's entry, the end) is
    // no fault: the start that follows is no restart worth a log line.
    if (title == ServerTitle) m_attachedSinceStart = false;
    // A held handle is released and cleared, so no read goes to a window that is closing.
    if (title == ServerTitle && DeviceServerWindow != 0) {
        // The window is asked to go: its handle leads nowhere any more.
        m_messages.releaseWindow(DeviceServerWindow);
        setServerWindow(0);
    }
}

void DeviceLink::startServer()
{
    if (m_process && m_process->state() != QProcess::NotRunning) return; // still starting
    const qint64 now = Clock::instance().monotonicMs();
    // After a failed start, for example a start at 10000 ms and an end at 11000 ms, no start comes
    // before 16000 ms.
    if (now < m_nextStartMs) return;
    if (!serverProgramExists()) return;
    if (!m_process) {
        m_process = new QProcess(this);
        m_process->setStandardOutputFile(QProcess::nullDevice());
        connect(m_process, &QProcess::readyReadStandardError, this, [this] {
            m_serverErrors += m_process->readAllStandardError();
            // Only the last 4096 bytes of error output are kept for the end message.
            if (m_serverErrors.size() > 4096) m_serverErrors = m_serverErrors.right(4096);
        });
        connect(m_process, &QProcess::finished, this,
                [this](int code, QProcess::ExitStatus status) { onServerFinished(code, int(status)); });
    }
    // Cleared so that the end message comes from this run's output only.
    m_serverErrors.clear();
    // The first start belongs to the program's start; a later one is news
    // when the server had been attached since (not a retry after a failed
    // start, which its end message tells already).
    if (m_startCount++ > 0 && m_attachedSinceStart) FileLog::write(QStringLiteral("Korvane server restarted"));
    m_attachedSinceStart = false;
    m_startedAtMs = now;
    m_process->setProgram(serverProgramPath());
    // the server takes its window among this program folder's only
    m_process->setArguments({QStringLiteral("--database"), databasePath(), QStringLiteral("--program-folder"), m_folder});
    m_process->setWorkingDirectory(m_folder);
    m_process->start();
}

void DeviceLink::onServerFinished(int exitCode, int exitStatus)
{
    m_serverErrors += m_process->readAllStandardError();
    const bool failed = exitCode != 0 || exitStatus != QProcess::NormalExit;
    // A normal end with code 0 records nothing and sets no back-off.
    if (!failed) return;
    const qint64 now = Clock::instance().monotonicMs();
    if (now - m_startedAtMs < FailedStartMs) m_nextStartMs = now + RestartBackOffMs;
    QString message;
    const QList<QByteArray> lines = m_serverErrors.trimmed().split('\n');
    // The last line of the trimmed error output is the message; empty output leaves one empty line
    // and the fallback text.
    if (!lines.isEmpty()) message = QString::fromLocal8Bit(lines.last().trimmed());
    if (message.isEmpty())
        message = exitStatus != QProcess::NormalExit ? QStringLiteral("the Korvane server ended unexpectedly")
                                                     : QStringLiteral("the Korvane server ended with code %1").arg(exitCode);
    // a server that keeps failing to start tells the file log once
    const bool again = message == m_lastEndMessage;
    m_lastEndMessage = message;
    reportLinkError(message, !again);
}

void DeviceLink::reportLinkError(const QString& text, bool toFileLog)
{
    // the banner line passes; the file log keeps it for later
    if (toFileLog) FileLog::write(text);
    if (m_linkError) m_linkError(text);
}

void DeviceLink::setServerWindow(WindowHandle window)
{
    DeviceServerWindow = window;
    // Each adoption raises the count, so that a read sent for an earlier window can be told apart.
    if (window != 0) ++m_attachment;
    m_writes->setServerAttached(window != 0);
}

void DeviceLink::attachLost(const QString& reason)
{
    m_messages.releaseWindow(DeviceServerWindow);
    setServerWindow(0);
    // One report per loss; onProbed clears the mark when a window is adopted again.
    if (!m_lostReported) {
        m_lostReported = true;
        reportLinkError(QStringLiteral("Korvane server link lost: %1").arg(reason));
    }
    // The timer is armed only when it is not already armed, and it resumes at 30 ms.
    if (DeviceLinkWanted && !TimeTalvo.enabled()) {
        TimeTalvo.setTag(tag::Running);
        TimeTalvo.setInterval(30);
        TimeTalvo.setEnabled(true);
    }
}

void DeviceLink::noteResult(int messageId, int topicId, int address, MessageStatus status, const QString& reason)
{
    // The path takes the high 32 bits, and the low 16 bits of the message id and of the address
    // fill the rest: path 1, address 100 gives (1 << 32) | (id << 16) | 100.
    const quint64 addressKey = failureKey(topicId, messageId, address);
    switch (status) {
    case MessageStatus::Ok:
        // An answer clears both marks, so a later failure of that path or address is reported
        // again.
        if (!m_failingPaths.isEmpty()) m_failingPaths.remove(topicId);
        if (!m_failingAddresses.isEmpty()) m_failingAddresses.remove(addressKey);
        return;
    case MessageStatus::NoAnswer:
        attachLost(reason);
        return;
    case MessageStatus::NoWindow:
        return; // not attached: nothing was asked
    case MessageStatus::Refused:
        break;
    }
    const QString name = m_messages.messageName(messageId);
    // A reason that starts with "path" is tracked per path and reported once for all of its
    // addresses; any other reason is tracked per address.
    if (reason.startsWith(QLatin1String("path"))) {
        if (m_failingPaths.contains(topicId)) return;
        m_failingPaths.insert(topicId);
    } else {
        if (m_failingAddresses.contains(addressKey) || m_failingAddresses.size() >= MaxTrackedFailures) return;
        m_failingAddresses.insert(addressKey);
    }
    reportLinkError(QStringLiteral("Device path %1 (%2): %3").arg(topicId).arg(name, reason));
}

MessageResult DeviceLink::read(int messageId, int topicId, int address)
{
    // Blocks for up to ReadBoundMs on the calling thread.
    MessageResult r = m_messages.sendMessage(DeviceServerWindow, messageId, topicId, address, ReadBoundMs);
    noteResult(messageId, topicId, address, r.status, r.reason);
    return r;
}

MessageResult DeviceLink::read(const QString& messageName, int topicId, int address)
{
    // The id comes from registering the name on every call.
    return read(m_messages.registerMessage(messageName), topicId, address);
}

BatchResult DeviceLink::readBatch(int messageId, int topicId, const QVector<int>& addresses)
{
    QVector<qint64> lParams;
    lParams.reserve(addresses.size());
    for (const int a : addresses) lParams << a;
    BatchResult r = m_messages.sendBatch(DeviceServerWindow, messageId, topicId, lParams, ReadBoundMs);
    noteBatch(messageId, topicId, addresses, r);
    return r;
}

void DeviceLink::noteBatch(int messageId, int topicId, const QVector<int>& addresses, const BatchResult& r)
{
    if (r.status != MessageStatus::Ok) {
        // A batch that failed as a whole is noted once, under its first address (0 for an empty
        // list).
        noteResult(messageId, topicId, addresses.value(0), r.status, r.reason);
        return;
    }
    bool any = false;
    // Only the addresses that have a matching slot in the result are checked.
    for (int i = 0; i < addresses.size() && i < r.values.size(); ++i) {
        if (r.values[i]) any = true;
        else noteResult(messageId, topicId, addresses[i], MessageStatus::Refused,
                        QStringLiteral("address %1: no value").arg(addresses[i]));
    }
    // One value in the batch is enough to clear the path's mark.
    if (any && !m_failingPaths.isEmpty()) m_failingPaths.remove(topicId);
    for (int i = 0; i < addresses.size() && i < r.values.size() && !m_failingAddresses.isEmpty(); ++i)
        if (r.values[i]) m_failingAddresses.remove(failureKey(topicId, messageId, addresses[i]));
}

std::optional<DeviceItemPlace> DeviceLink::itemPlace(const QString& name)
{
    std::optional<DeviceItemPlace> place;
    {
        // The inner block ends the query and the database handle before the connection is closed.
        QSqlDatabase db;
        try {
            db = ConfigDatabase::open(CompanionConnection, databasePath());
        } catch (const AppException&) {
            return std::nullopt;
        }
        QSqlQuery find(db);
        // caseless() applies the registry's name rule, and ORDER BY ID takes the first row when
        // several match.
        find.prepare(QStringLiteral("SELECT TopicID, ModBusAddress FROM items WHERE caseless(ItemName) = caseless(?) ORDER BY ID LIMIT 1"));
        find.addBindValue(name);
        // A failed query or a name with no row leaves the result empty.
        if (find.exec() && find.next()) place = DeviceItemPlace{find.value(0).toInt(), find.value(1).toInt()};
    }
    ConfigDatabase::close(CompanionConnection);
    return place;
}

quint64 DeviceLink::write(const QString& name, const QString& value, Writer writer, QObject* context, DeviceWriteQueue::Done done)
{
    // Returns at once with the queue's ticket; the outcome comes later through done.
    return m_writes->post(name, value, writer, context, std::move(done));
}

} // namespace qr
