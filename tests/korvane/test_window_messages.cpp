// The local-socket message layer: the private run-time folder, message ids,
// finding a window, synchronous messages with a bounded wait, batched reads,
// answers in request order, the stale socket of a dead server, and input
// that is not a request.
#include "KorvaneTestKit.h"
#include "platform/RuntimeDir.h"
#include "platform/WindowMessages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <memory>

using namespace qr;

namespace {

// A private run-time folder for one test.
class RuntimeFolder {
public:
    // The temporary folder exists before the body runs, because members are built first.
    // XDG_RUNTIME_DIR is saved and pointed at it so that RuntimeDir resolves inside the test's
    // folder, and the destructor puts the saved value back.
    RuntimeFolder()
    {
        test::ensureCoreApp();
        m_saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    }
    ~RuntimeFolder() { qputenv("XDG_RUNTIME_DIR", m_saved); }
    QString base() const { return m_dir.path(); }

private:
    // Destroyed after the destructor body has restored the variable, which removes the folder and
    // everything the test created in it.
    QTemporaryDir m_dir;
    QByteArray m_saved;
};

// A WindowServer on a thread of its own, so that the test's blocking client
// calls can be answered.
class ServerThread {
public:
    // The context object is moved to the thread before the thread starts, so the lambda runs
    // there. The blocking queued call means listening and error are set before the constructor
    // returns. That is also why capturing by reference, handler included, is sound.
    ServerThread(const QString& title, WindowServer::Handler handler, const QString& programFolder = {})
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [&] {
                m_server = new WindowServer;
                m_server->setHandler(std::move(handler));
                m_server->setProgramFolder(programFolder);
                // Atomic because the server's thread sets it and the test thread polls it.
                QObject::connect(m_server, &WindowServer::quitRequested, [this] { quit = true; });
                listening = m_server->listen(title, &error);
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServerThread()
    {
        // The server is deleted on its own thread before that thread stops; deleting it removes
        // its socket, as the program-folder test checks.
        QMetaObject::invokeMethod(&m_context, [&] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    bool listening = false;
    QString error;
    std::atomic<bool> quit{false};

private:
    QThread m_thread;
    QObject m_context;
    WindowServer* m_server = nullptr;
};

// Echo: wParam + lParam; Zero: 0; Refuse: refused; Slow: answered 100 ms later;
// Never: not answered. A batch answers its odd lParams with no value.
void testHandler(const WindowServer::Request& r, const WindowServer::ReplyPtr& reply)
{
    if (r.batch) {
        QVector<std::optional<quint32>> values;
        // Even lParams answer l * 10 and odd ones have no value, so lParams {2, 3, 4} give 20,
        // nothing, 40. wParam is ignored for batches.
        for (const qint64 l : r.lParams) values << (l % 2 ? std::nullopt : std::optional<quint32>(quint32(l * 10)));
        reply->values(values);
    } else if (r.message == QLatin1String("Echo")) {
        // lParams.value(0) yields 0 when no lParam was sent, so Echo of 40 and 2 gives 42.
        reply->value(quint32(r.wParam + r.lParams.value(0)));
    } else if (r.message == QLatin1String("Zero")) {
        reply->value(0);
    } else if (r.message == QLatin1String("Refuse")) {
        reply->refuse(QStringLiteral("path offline: test"));
    } else if (r.message == QLatin1String("Slow")) {
        // Capturing the shared reply keeps it alive after the handler returns; the server thread's
        // event loop answers it 100 ms later.
        QTimer::singleShot(100, [reply] { reply->value(7); });
    } else if (r.message == QLatin1String("Never")) {
        // The reply is held in a static list for the rest of the process and never answered.
        static std::vector<WindowServer::ReplyPtr> kept;
        kept.push_back(reply);
    }
}

// Polls in 100 ms steps for up to 3 s, then returns whatever readLine gives, trimmed. That is
// empty if nothing arrived in time.
QByteArray readLine(QLocalSocket& s)
{
    QElapsedTimer t;
    t.start();
    while (!s.canReadLine() && t.elapsed() < 3000) s.waitForReadyRead(100);
    return s.readLine().trimmed();
}

} // namespace

TEST(RuntimeDir, FolderIsPrivateAndNamesAreSafe)
{
    RuntimeFolder rt;
    const QString folder = RuntimeDir::path();
    // The run-time folder is the base folder plus "/quantrove".
    EXPECT_EQ(folder, rt.base() + QStringLiteral("/quantrove"));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    // Only the permission bits are compared: owner-only, 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ::chmod(QFile::encodeName(folder).constData(), 0755); // loosened by someone: made private again
    // Asking for the path again tightens a loosened folder back to 0700.
    RuntimeDir::path();
    ::lstat(QFile::encodeName(folder).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A symbolic link in its place must never redirect the sockets.
    QDir(folder).removeRecursively();
    // With a link in place of the folder, path returns empty with an error, and socketPath returns
    // empty too.
    ASSERT_TRUE(QFile::link(rt.base(), folder));
    QString error;
    EXPECT_TRUE(RuntimeDir::path(&error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(RuntimeDir::socketPath(QStringLiteral("VARNHOLT")).isEmpty());
    // Removes the link so that the table below and cleanup do not go through it.
    QFile::remove(folder);

    // The two long names are 64 and 65 characters: 64 is the longest accepted. Empty names, names
    // with a leading dot, a slash, a space or a non-ASCII letter are refused.
    const struct {
        const char* name;
        bool safe;
    } names[] = {{"VARNHOLT", true}, {"excel", true}, {"a.b-c_9", true}, {"", false}, {".hidden", false},
                 {"..", false}, {"a/b", false}, {"../x", false}, {"a b", false}, {"ä", false},
                 {"0123456789012345678901234567890123456789012345678901234567890123", true},
                 {"01234567890123456789012345678901234567890123456789012345678901234", false}};
    for (const auto& n : names) EXPECT_EQ(RuntimeDir::isSafeName(QString::fromUtf8(n.name)), n.safe) << n.name;
}

TEST(WindowMessages, RegisteredIdsFollowNames)
{
    WindowMessages m;
    // Ids start at FirstMessageId and rise by one for each new name.
    const int first = m.registerMessage(QStringLiteral("ModbusApp"));
    const int second = m.registerMessage(QStringLiteral("Modbus"));
    EXPECT_EQ(first, WindowMessages::FirstMessageId);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(m.registerMessage(QStringLiteral("MODBUS")), second); // any case: the same message
    // The spelling registered first is kept, even after "MODBUS" returned the same id.
    EXPECT_EQ(m.messageName(second), QStringLiteral("Modbus"));
    // A name with a space or an empty name gets 0, and 0 has no name.
    EXPECT_EQ(m.registerMessage(QStringLiteral("two words")), 0);
    EXPECT_EQ(m.registerMessage(QString()), 0);
    EXPECT_TRUE(m.messageName(0).isEmpty());
}

TEST(WindowMessages, SendAndBatchRoundTrip)
{
    RuntimeFolder rt;
    ServerThread server(QStringLiteral("VARNHOLT"), testHandler);
    ASSERT_TRUE(server.listening) << server.error.toStdString();

    WindowMessages m;
    // An unknown title and a path-like title both give handle 0.
    EXPECT_EQ(m.findWindow(QStringLiteral("ELSEWHERE")), 0u);
    EXPECT_EQ(m.findWindow(QStringLiteral("../VARNHOLT")), 0u);
    const WindowHandle w = m.findWindow(QStringLiteral("VARNHOLT"));
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(m.isWindow(w));

    const int echo = m.registerMessage(QStringLiteral("Echo"));
    const int zero = m.registerMessage(QStringLiteral("Zero"));
    const int refuse = m.registerMessage(QStringLiteral("Refuse"));
    auto r = m.sendMessage(w, echo, 40, 2);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.value, 42u);
    r = m.sendMessage(w, zero, 1, 1); // a real 0 is a value, not a failure
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.value, 0u);
    r = m.sendMessage(w, refuse, 1, 1);
    // A refusal carries the handler's reason and value 0, and the handle stays usable.
    EXPECT_EQ(r.status, MessageStatus::Refused);
    EXPECT_EQ(r.value, 0u);
    EXPECT_EQ(r.reason, QStringLiteral("path offline: test"));
    EXPECT_TRUE(m.isWindow(w)); // a refusal keeps the link

    // wParam 1, lParams {2, 3, 4}: the handler's batch branch gives 20, no value, 40, in lParam
    // order.
    const auto b = m.sendBatch(w, echo, 1, {2, 3, 4});
    ASSERT_TRUE(b.ok());
    ASSERT_EQ(b.values.size(), 3);
    EXPECT_EQ(b.values[0], std::optional<quint32>(20));
    EXPECT_FALSE(b.values[1].has_value());
    EXPECT_EQ(b.values[2], std::optional<quint32>(40));

    // An unregistered id, handle 0 and a released handle are all reported as NoWindow.
    EXPECT_EQ(m.sendMessage(w, 12345, 1, 1).status, MessageStatus::NoWindow); // not registered
    EXPECT_EQ(m.sendMessage(0, echo, 1, 1).status, MessageStatus::NoWindow);
    m.releaseWindow(w);
    EXPECT_EQ(m.sendMessage(w, echo, 1, 1).status, MessageStatus::NoWindow);
}

TEST(WindowMessages, WaitIsBoundedAndAnUnansweredHandleDies)
{
    RuntimeFolder rt;
    ServerThread server(QStringLiteral("VARNHOLT"), testHandler);
    ASSERT_TRUE(server.listening);
    WindowMessages m;
    const WindowHandle w = m.findWindow(QStringLiteral("VARNHOLT"));
    ASSERT_NE(w, 0u);

    // The last argument is the wait in ms; Slow answers after 100 ms, well inside 2000.
    auto r = m.sendMessage(w, m.registerMessage(QStringLiteral("Slow")), 0, 0, 2000);
    EXPECT_TRUE(r.ok()); // answered later, but within the bound
    EXPECT_EQ(r.value, 7u);

    QElapsedTimer t;
    t.start();
    // A 200 ms bound. The check below allows up to 1500 ms for scheduling slack, still far under
    // readLine's 3 s.
    r = m.sendMessage(w, m.registerMessage(QStringLiteral("Never")), 0, 0, 200);
    EXPECT_LT(t.elapsed(), 1500);
    EXPECT_EQ(r.status, MessageStatus::NoAnswer);
    EXPECT_EQ(r.value, 0u);
    // A late answer would pair with the next request: the handle is gone.
    EXPECT_FALSE(m.isWindow(w));
    EXPECT_EQ(m.sendMessage(w, m.registerMessage(QStringLiteral("Echo")), 1, 1).status, MessageStatus::NoWindow);
    // A fresh lookup gives a new nonzero handle, because the server is still listening.
    EXPECT_NE(m.findWindow(QStringLiteral("VARNHOLT")), 0u); // the window itself is still there
}

TEST(WindowServer, StaleSocketIsReplacedALiveOneKept)
{
    RuntimeFolder rt;
    // The socket of a server that died: bound, never unlinked, nobody listening.
    const QString path = RuntimeDir::socketPath(QStringLiteral("VARNHOLT"));
    ASSERT_FALSE(path.isEmpty());
    // The socket is bound and then closed without listen or unlink, leaving a socket file that no
    // one accepts on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    // addr is zeroed and the copy stops one byte short, so sun_path stays terminated.
    std::strncpy(addr.sun_path, QFile::encodeName(path).constData(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(path));

    // The first server replaces the stale file. The second finds a live listener and refuses with
    // "already open".
    ServerThread first(QStringLiteral("VARNHOLT"), testHandler);
    EXPECT_TRUE(first.listening) << first.error.toStdString();
    ServerThread second(QStringLiteral("VARNHOLT"), testHandler);
    EXPECT_FALSE(second.listening);
    EXPECT_TRUE(second.error.contains(QStringLiteral("already open"))) << second.error.toStdString();
    WindowMessages m;
    EXPECT_NE(m.findWindow(QStringLiteral("VARNHOLT")), 0u); // still the first one's
}

TEST(WindowServer, EachProgramFolderHasItsOwnWindows)
{
    RuntimeFolder rt;
    QTemporaryDir programs;
    const QString a = programs.filePath(QStringLiteral("a")), b = programs.filePath(QStringLiteral("b"));
    ASSERT_TRUE(QDir().mkpath(a) && QDir().mkpath(b));
    ASSERT_TRUE(QFile::link(a, programs.filePath(QStringLiteral("link-to-a"))));

    // one scope per folder, whatever path names it; private like the folder above it
    const QString scope = RuntimeDir::programScope(a);
    // The scope is "p-" plus 16 hex digits. A trailing slash, a symbolic link or a ".." path to
    // the same folder all give the same scope.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^p-[0-9a-f]{16}$")).match(scope).hasMatch()) << scope.toStdString();
    EXPECT_EQ(RuntimeDir::programScope(a + QStringLiteral("/")), scope);
    EXPECT_EQ(RuntimeDir::programScope(programs.filePath(QStringLiteral("link-to-a"))), scope);
    EXPECT_EQ(RuntimeDir::programScope(b + QStringLiteral("/../a")), scope);
    EXPECT_NE(RuntimeDir::programScope(b), scope);
    // The per-program folder sits under the shared run-time folder and is made 0700 as well.
    const QString folderA = RuntimeDir::programPath(a);
    EXPECT_EQ(folderA, RuntimeDir::path() + QLatin1Char('/') + scope);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(folderA).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // the same title in two program folders: two windows
    auto first = std::make_unique<ServerThread>(QStringLiteral("VARNHOLT"), testHandler, a);
    // The first server is held in a unique_ptr so that it can be destroyed partway through the
    // test.
    ServerThread second(QStringLiteral("VARNHOLT"), testHandler, b);
    ASSERT_TRUE(first->listening) << first->error.toStdString();
    ASSERT_TRUE(second.listening) << second.error.toStdString();
    // Each WindowMessages looks only inside the program folder it was given; one built without a
    // folder finds neither server.
    WindowMessages ofA(a), ofB(b), shared;
    EXPECT_NE(ofA.findWindow(QStringLiteral("VARNHOLT")), 0u);
    EXPECT_EQ(shared.findWindow(QStringLiteral("VARNHOLT")), 0u);

    // quitting one program's server leaves the other's alone
    ofA.postQuit(QStringLiteral("VARNHOLT"));
    EXPECT_TRUE(test::waitUntil([&] { return first->quit.load(); }, 3000));
    EXPECT_FALSE(second.quit.load());
    EXPECT_NE(ofB.findWindow(QStringLiteral("VARNHOLT")), 0u);

    // a server that ends takes its socket, and the emptied scope, with it
    const QString socket = RuntimeDir::socketPath(QStringLiteral("VARNHOLT"), a);
    ASSERT_TRUE(QFile::exists(socket));
    // Destroying the ServerThread deletes its server, which removes a's socket and the scope
    // folder now left empty; b's socket stays.
    first.reset();
    EXPECT_FALSE(QFile::exists(socket));
    EXPECT_FALSE(QFileInfo::exists(folderA));
    EXPECT_TRUE(QFile::exists(RuntimeDir::socketPath(QStringLiteral("VARNHOLT"), b)));
}

TEST(WindowServer, AnswersInOrderRefusesBadInputAndQuits)
{
    RuntimeFolder rt;
    ServerThread server(QStringLiteral("VARNHOLT"), testHandler);
    ASSERT_TRUE(server.listening);

    // A raw connection speaks the line protocol directly, one request per line.
    QLocalSocket raw;
    raw.connectToServer(RuntimeDir::socketPath(QStringLiteral("VARNHOLT")));
    ASSERT_TRUE(raw.waitForConnected(1000));
    // Pipelined: the slow answer still comes first.
    raw.write("R Slow 0 0\nR Echo 1 1\ngarbage\nR Echo x 1\nR Echo 1\nRB Echo 1\nR ../x 1 1\nHELLO\n");
    // Eight lines are sent at once. Slow answers "V 7" 100 ms late, yet comes before Echo's "V 2"
    // because answers keep request order. The next five lines are refused: garbage, a non-numeric
    // wParam, a missing lParam, a batch line with a single number, and a message name with a
    // slash. HELLO is answered with the title and a number.
    raw.flush();
    EXPECT_EQ(readLine(raw), QByteArray("V 7"));
    EXPECT_EQ(readLine(raw), QByteArray("V 2"));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(readLine(raw), QByteArray("E bad request")) << i;
    EXPECT_EQ(readLine(raw), QByteArray("VARNHOLT 1"));

    // A line longer than any request closes that connection only.
    raw.write(QByteArray(WindowServer::MaxLineBytes + 10, 'x'));
    // MaxLineBytes + 10 bytes with no newline go over the limit. The loop waits up to 3 s for the
    // server to close this connection.
    raw.flush();
    QElapsedTimer t;
    t.start();
    while (raw.state() == QLocalSocket::ConnectedState && t.elapsed() < 3000) raw.waitForReadyRead(100);
    EXPECT_NE(raw.state(), QLocalSocket::ConnectedState);

    WindowMessages m;
    // Only that connection was closed; the server is still found.
    EXPECT_NE(m.findWindow(QStringLiteral("VARNHOLT")), 0u);
    // postQuit reaches the server, which emits quitRequested and sets the flag the wait polls.
    m.postQuit(QStringLiteral("VARNHOLT"));
    EXPECT_TRUE(test::waitUntil([&] { return server.quit.load(); }, 3000));
    // A title with no server behind it is ignored without error.
    m.postQuit(QStringLiteral("NOBODY")); // no such window: nothing happens
}
