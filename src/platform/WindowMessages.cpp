/*
 * Client and server of a line protocol over a local stream socket between program instances, in
 * the manner of registered window messages. On the client side, registerMessage maps names to ids,
 * and findWindow connects to the socket path of a title and keeps a handle only after a HELLO
 * answered with that title. sendMessage and sendBatch send "R" or "RB" lines and read exactly one
 * answer line, "V ..." or "E reason". Requests and answers pair only by order, so any time-out or
 * unreadable answer releases the handle. On the server side, WindowServer reads lines per client,
 * queues a Reply per request for m_handler, and flush writes answers strictly in request order.
 */
#include "platform/WindowMessages.h"

#include "platform/RuntimeDir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace qr {

namespace {

// Names go out as one blank-separated token, so one with a blank or line end would break the line
// format.
bool isWireName(const QString& name)
{
    // Message names travel as one token: the socket-name character set fits.
    return RuntimeDir::isSafeName(name);
}

// The value range is 32 bits: "4294967295" gives a value, "4294967296" gives nullopt, as does any
// token toULongLong cannot read.
std::optional<quint32> parseValue(const QByteArray& token)
{
    bool ok = false;
    const qulonglong v = token.toULongLong(&ok);
    if (!ok || v > 0xFFFFFFFFull) return std::nullopt;
    return quint32(v);
}

QByteArray number(qint64 v) { return QByteArray::number(v); }

// Batches carry thousands of numbers per line: they are written and read in
// place, without a temporary per number.
void appendNumber(QByteArray& out, qint64 v)
{
    // 24 bytes hold the longest qint64, "-9223372036854775808" (20 characters); to_chars writes no
    // terminating zero, so the length comes from r.ptr.
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, r.ptr - buffer);
}

// The next token of a line: skips blanks before it; empty at the end.
QByteArrayView nextToken(const char*& p, const char* end)
{
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    // The token starts after the blanks, and p is left just past it for the next call.
    const char* start = p;
    while (p < end && *p != ' ' && *p != '\t') ++p;
    return QByteArrayView(start, p - start);
}

// from_chars does not take a leading '+', so it is stripped first; the whole token must be read,
// so "12x", "+" and "" all give nullopt.
std::optional<qint64> parseInteger(QByteArrayView token)
{
    if (token.startsWith('+')) token = token.sliced(1);
    qint64 v = 0;
    const auto r = std::from_chars(token.data(), token.data() + token.size(), v);
    if (token.isEmpty() || r.ec != std::errc() || r.ptr != token.data() + token.size()) return std::nullopt;
    return v;
}

} // namespace

// ---------------------------------------------------------------- client side

struct WindowMessages::Connection {
    // -1 means no socket; close() resets it, so a second close does nothing.
    int fd = -1;
    QByteArray pending; // bytes after the last answer line (none in step)
    // Points at the WindowMessages' flag; it is set again when a connection is adopted by another
    // instance.
    const std::atomic<bool>* abort = nullptr; // ends a wait at once when set

    ~Connection() { close(); }
    void close()
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    // The path must fit sun_path with a zero left after it (addr is zero-filled); a longer path
    // gives nullptr. The socket is non-blocking, so send and recv return at once and every wait
    // goes through poll with a deadline.
    static std::unique_ptr<Connection> open(const QString& path)
    {
        const QByteArray native = QFile::encodeName(path);
        sockaddr_un addr {};
        if (size_t(native.size()) >= sizeof addr.sun_path) return nullptr;
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
        auto c = std::make_unique<Connection>();
        c->fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (c->fd < 0) return nullptr;
        // A local connect either succeeds at once or fails at once (EAGAIN:
        // the server's backlog is full, which is as good as no answer).
        if (::connect(c->fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return nullptr;
        return c;
    }

    // Polls without waiting: a hang-up or error means dead; readable data is peeked, not taken, so
    // a pending answer stays for receiveLine, and a peek of 0 bytes means the peer closed.
    bool alive() const
    {
        if (fd < 0) return false;
        pollfd p {fd, POLLIN, 0};
        if (::poll(&p, 1, 0) < 0) return false;
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return false;
        if (p.revents & POLLIN) {
            char c;
            return ::recv(fd, &c, 1, MSG_PEEK) > 0;
        }
        return true;
    }

    // Waits for the socket to be ready until the deadline; false on time-out or error.
    bool wait(short events, const QElapsedTimer& clock, int timeoutMs) const
    {
        // with an abort flag the wait looks at it between short slices
        constexpr qint64 AbortSliceMs = 50;
        // With an abort flag each poll lasts at most 50 ms: a 200 ms time-out becomes about four
        // slices, with the flag checked before each.
        for (;;) {
            if (abort && abort->load()) return false;
            qint64 left = timeoutMs - clock.elapsed();
            if (left <= 0) return false;
            if (abort) left = std::min(left, AbortSliceMs);
            pollfd p {fd, events, 0};
            const int rc = ::poll(&p, 1, int(left));
            if (rc > 0) return true; // readable, writable or hung up: the next call tells
            if (rc == 0) {
                if (abort) continue; // a slice ended: the deadline decides
                return false;
            }
            // EINTR goes round again with the time still left on the same clock.
            if (errno != EINTR) return false;
        }
    }

    // MSG_NOSIGNAL makes a closed peer an error return instead of SIGPIPE; a partial send goes on
    // from the byte it stopped at.
    bool send(const QByteArray& data, const QElapsedTimer& clock, int timeoutMs)
    {
        qsizetype sent = 0;
        while (sent < data.size()) {
            const ssize_t n = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
            if (n > 0) {
                sent += n;
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                if (!wait(POLLOUT, clock, timeoutMs)) return false;
            } else {
                return false;
            }
        }
        return true;
    }

    // One answer line without its end; nullopt on time-out or a closed socket
    // (*gone tells which).
    std::optional<QByteArray> receiveLine(const QElapsedTimer& clock, int timeoutMs, bool* gone)
    {
        *gone = false;
        // Remembers how far pending was already searched, so each recv only scans the new bytes
        // for the line end.
        qsizetype searched = 0;
        for (;;) {
            const qsizetype end = pending.indexOf('\n', searched);
            searched = pending.size();
            if (end >= 0) {
                QByteArray line = pending.left(end);
                pending.remove(0, end + 1);
                return line;
            }
            // A line longer than MaxLineBytes with no end yet is given up like a time-out (gone
            // stays false), and roundTrip releases the handle.
            if (pending.size() > WindowServer::MaxLineBytes) return std::nullopt;
            char buffer[16384];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                pending.append(buffer, n);
            } else if (n == 0) {
                *gone = true;
                return std::nullopt;
            } else if (errno == EAGAIN || errno == EINTR) {
                if (!wait(POLLIN, clock, timeoutMs)) return std::nullopt;
            } else {
                *gone = true;
                return std::nullopt;
            }
        }
    }
};

WindowMessages::WindowMessages(QString programFolder) : m_programFolder(std::move(programFolder)) {}

WindowMessages::~WindowMessages() = default;

int WindowMessages::registerMessage(const QString& name)
{
    if (!isWireName(name)) return 0;
    const QString key = name.toLower();
    if (const auto it = m_idsByName.constFind(key); it != m_idsByName.constEnd()) return it.value();
    // Ids run on from FirstMessageId in order of registration; names compare lower-case, so "Foo"
    // after "foo" gets the same id, and messageName returns the first spelling.
    const int id = FirstMessageId + int(m_names.size());
    m_names << name;
    m_idsByName.insert(key, id);
    return id;
}

QString WindowMessages::messageName(int id) const
{
    const int index = id - FirstMessageId;
    // Ids below FirstMessageId or never handed out give the empty name, which the send calls
    // refuse as not registered.
    return index >= 0 && index < m_names.size() ? m_names.at(index) : QString();
}

WindowHandle WindowMessages::findWindow(const QString& title, int timeoutMs)
{
    // An empty path (no usable socket for this title and folder) or a failed connect gives 0, the
    // handle that never names a window.
    const QString path = RuntimeDir::socketPath(title, m_programFolder);
    if (path.isEmpty()) return 0;
    auto connection = Connection::open(path);
    if (!connection) return 0;

    // The connection is stored before the HELLO, because roundTrip only works on handles in
    // m_windows.
    connection->abort = m_abort;
    const WindowHandle handle = m_nextHandle++;
    m_windows.emplace(handle, std::move(connection));
    MessageStatus status;
    QString reason;
    const auto answer = roundTrip(handle, QByteArrayLiteral("HELLO"), timeoutMs, &status, &reason);
    // The server answers HELLO with "<title> 1", so the answer must start with the title and a
    // blank; anything else releases the handle it just made.
    if (!answer || !answer->startsWith(title.toUtf8() + ' ')) {
        releaseWindow(handle);
        return 0;
    }
    return handle;
}

// A known handle counts only while its socket is still open and not hung up.
bool WindowMessages::isWindow(WindowHandle window) const
{
    const auto it = m_windows.find(window);
    return it != m_windows.end() && it->second->alive();
}

// Moves the open connection out of `other`: its handle there stops working, a fresh handle is
// issued here, and waits follow this instance's abort flag.
WindowHandle WindowMessages::adoptWindow(WindowMessages& other, WindowHandle window)
{
    const auto it = other.m_windows.find(window);
    if (it == other.m_windows.end()) return 0;
    std::unique_ptr<Connection> connection = std::move(it->second);
    other.m_windows.erase(it);
    connection->abort = m_abort;
    const WindowHandle handle = m_nextHandle++;
    m_windows.emplace(handle, std::move(connection));
    return handle;
}

void WindowMessages::releaseWindow(WindowHandle window)
{
    // Erasing destroys the Connection, which closes the socket; an unknown handle is ignored.
    m_windows.erase(window);
}

std::optional<QByteArray> WindowMessages::roundTrip(WindowHandle window, const QByteArray& line, int timeoutMs,
                                                    MessageStatus* status, QString* reason)
{
    const auto it = m_windows.find(window);
    if (it == m_windows.end()) {
        *status = MessageStatus::NoWindow;
        *reason = QStringLiteral("no window");
        return std::nullopt;
    }
    Connection& c = *it->second;
    // Every failure after the request may have gone out drops the connection, so a late answer
    // cannot be read as the answer to a later request.
    auto fail = [&](const QString& why) -> std::optional<QByteArray> {
        // A late answer would pair with the next request: the handle dies.
        releaseWindow(window);
        *status = MessageStatus::NoAnswer;
        *reason = why;
        return std::nullopt;
    };
    QElapsedTimer clock;
    clock.start();
    // One clock covers both sending and receiving, so timeoutMs bounds the whole round trip.
    if (!c.send(line + '\n', clock, timeoutMs)) return fail(QStringLiteral("the window does not take the message"));
    bool gone = false;
    auto answer = c.receiveLine(clock, timeoutMs, &gone);
    if (!answer) return fail(gone ? QStringLiteral("the window is gone") : QStringLiteral("no answer in time"));
    *status = MessageStatus::Ok;
    return answer;
}

MessageResult WindowMessages::sendMessage(WindowHandle window, int messageId, qint64 wParam, qint64 lParam,
                                          int timeoutMs)
{
    MessageResult result;
    const QString name = messageName(messageId);
    if (name.isEmpty() || window == 0) {
        result.reason = name.isEmpty() ? QStringLiteral("message not registered") : QStringLiteral("no window");
        return result;
    }
    // wParam 3 and lParam 7 for message "Foo" give the line "R Foo 3 7".
    const QByteArray line = "R " + name.toUtf8() + ' ' + number(wParam) + ' ' + number(lParam);
    const auto answer = roundTrip(window, line, timeoutMs, &result.status, &result.reason);
    if (!answer) return result;
    // "V 42" gives value 42; a V answer whose value will not parse falls through to the unreadable
    // case.
    if (answer->startsWith("V ")) {
        if (const auto v = parseValue(answer->mid(2).trimmed())) {
            result.value = *v;
            return result;
        }
    } else if (answer->startsWith("E")) {
        result.status = MessageStatus::Refused;
        result.reason = QString::fromUtf8(answer->mid(1).trimmed());
        return result;
    }
    // An answer that is neither a readable V nor an E leaves request and answer out of step, so
    // the handle is dropped.
    releaseWindow(window); // an answer we cannot read: out of step
    result.status = MessageStatus::NoAnswer;
    result.reason = QStringLiteral("unreadable answer");
    return result;
}

BatchResult WindowMessages::sendBatch(WindowHandle window, int messageId, qint64 wParam,
                                      const QVector<qint64>& lParams, int timeoutMs)
{
    BatchResult result;
    // values has one empty slot per lParam before any early return, so callers can index it by
    // lParam position on every path.
    result.values.resize(lParams.size());
    const QString name = messageName(messageId);
    if (name.isEmpty() || window == 0) {
        result.reason = name.isEmpty() ? QStringLiteral("message not registered") : QStringLiteral("no window");
        return result;
    }
    // An empty batch sends nothing and succeeds at once, because the server refuses an RB line
    // without lParams.
    if (lParams.isEmpty()) {
        result.status = MessageStatus::Ok;
        return result;
    }
    // Checked here as well as on the server, which refuses a batch over MaxBatch.
    if (lParams.size() > WindowServer::MaxBatch) {
        result.status = MessageStatus::Refused;
        result.reason = QStringLiteral("too many values in one batch");
        return result;
    }
    QByteArray line = "RB " + name.toUtf8() + ' ' + number(wParam);
    // The reservation assumes about seven bytes per number; a longer line just grows.
    line.reserve(line.size() + lParams.size() * 7);
    for (const qint64 l : lParams) {
        line.append(' ');
        appendNumber(line, l);
    }
    const auto answer = roundTrip(window, line, timeoutMs, &result.status, &result.reason);
    if (!answer) return result;
    if (answer->startsWith("E")) {
        result.status = MessageStatus::Refused;
        result.reason = QString::fromUtf8(answer->mid(1).trimmed());
        return result;
    }
    // "V" and one token per lParam, each a value or "-", single blanks between.
    const char* p = answer->constData();
    const char* const end = p + answer->size();
    // Parsing walks the line in place: each slot must be one blank and then a number or "-", e.g.
    // "V 5 -" for two lParams gives 5 and an empty slot.
    bool readable = answer->startsWith("V");
    if (readable) ++p;
    for (qsizetype i = 0; readable && i < lParams.size(); ++i) {
        if (p >= end || *p != ' ') {
            readable = false;
            break;
        }
        ++p;
        // A "-" alone is a slot without a value and stays nullopt.
        if (p < end && *p == '-' && (p + 1 == end || p[1] == ' ')) {
            ++p;
            continue;
        }
        quint64 v = 0;
        const auto r = std::from_chars(p, end, v);
        // Unsigned from_chars refuses a sign, and values over 32 bits are refused too.
        if (r.ec != std::errc() || r.ptr == p || v > 0xFFFFFFFFull) readable = false;
        else result.values[i] = quint32(v);
        p = r.ptr;
    }
    // Extra text after the last expected slot (p short of end) also makes the answer unreadable.
    if (readable && p == end) return result;
    releaseWindow(window);
    // Values read before the failure are cleared, so a broken answer yields no partial result.
    result.values.fill(std::nullopt);
    result.status = MessageStatus::NoAnswer;
    result.reason = QStringLiteral("unreadable answer");
    return result;
}

// Fire and forget: QUIT gets no answer line, so nothing is read, and the connection closes when it
// goes out of scope.
void WindowMessages::postQuit(const QString& title)
{
    const QString path = RuntimeDir::socketPath(title, m_programFolder);
    if (path.isEmpty()) return;
    const auto connection = Connection::open(path);
    if (!connection) return;
    QElapsedTimer clock;
    clock.start();
    connection->send(QByteArrayLiteral("QUIT\n"), clock, FindTimeoutMs);
}

// ---------------------------------------------------------------- server side

struct WindowServer::Client {
    QLocalSocket* socket = nullptr;
    // Replies in the order their requests arrived; flush writes from the front.
    std::deque<ReplyPtr> pending;
};

// Each answer sends one line with the value, "V 42".
void WindowServer::Reply::value(quint32 v) { answer("V " + QByteArray::number(v)); }

// One token per slot: a value, or "-" for a slot without a value, e.g. "V 1 - 3".
void WindowServer::Reply::values(const QVector<std::optional<quint32>>& vs)
{
    QByteArray line("V");
    line.reserve(2 + vs.size() * 7);
    for (const auto& v : vs) {
        if (v) {
            line.append(' ');
            appendNumber(line, qint64(*v));
        } else {
            line.append(" -");
        }
    }
    answer(std::move(line));
}

// Line ends in the reason become blanks, so the refusal stays on one line and the client stays in
// step.
void WindowServer::Reply::refuse(const QString& reason)
{
    QByteArray text = reason.toUtf8();
    text.replace('\n', ' ').replace('\r', ' ');
    answer("E " + text);
}

// Only the first answer counts; later ones are ignored. m_flush is set only when the reply is
// queued, so answering before then only records the line.
void WindowServer::Reply::answer(QByteArray line)
{
    if (m_answered) return;
    m_line = std::move(line);
    m_answered = true;
    if (m_flush) m_flush();
}

WindowServer::WindowServer(QObject* parent) : QObject(parent) {}

WindowServer::~WindowServer() { close(); }

// When the path is in use, a probe connect tells a live instance (refused with a message) from a
// stale socket file, which is removed before one more listen.
bool WindowServer::listen(const QString& title, QString* error)
{
    close();
    const QString path = RuntimeDir::socketPath(title, m_programFolder, error);
    if (path.isEmpty()) return false;
    m_server = new QLocalServer(this);
    connect(m_server, &QLocalServer::newConnection, this, &WindowServer::onNewConnection);
    if (!m_server->listen(path)) {
        if (m_server->serverError() != QAbstractSocket::AddressInUseError) {
            if (error) *error = m_server->errorString();
            return false;
        }
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(WindowMessages::FindTimeoutMs)) {
            probe.abort();
            if (error) *error = QStringLiteral("A window titled %1 is already open").arg(title);
            return false;
        }
        // Nobody answers on it: the socket of an instance that died.
        QLocalServer::removeServer(path);
        if (!m_server->listen(path)) {
            if (error) *error = m_server->errorString();
            return false;
        }
    }
    m_title = title;
    return true;
}

void WindowServer::close()
{
    // Each socket is disconnected from this first, so its disconnected signal cannot call drop
    // while the map is being cleared.
    for (auto& [socket, client] : m_clients) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    m_clients.clear();
    if (m_server) {
        m_server->close(); // removes the socket file
        delete m_server;
        m_server = nullptr;
        RuntimeDir::removeProgramPath(m_programFolder);
    }
}

// A new client may already have bytes waiting, so they are read at once instead of waiting for a
// readyRead.
void WindowServer::onNewConnection()
{
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket* socket = m_server->nextPendingConnection();
        auto client = std::make_shared<Client>();
        client->socket = socket;
        Client* raw = client.get();
        m_clients.emplace(socket, std::move(client));
        // The raw pointer stays valid while the client is in m_clients; drop disconnects the
        // socket before erasing, so these lambdas never see a dead client.
        connect(socket, &QLocalSocket::readyRead, this, [this, raw] { onReadyRead(raw); });
        connect(socket, &QLocalSocket::disconnected, this, [this, raw] { drop(raw); });
        if (socket->bytesAvailable() > 0) onReadyRead(raw);
    }
}

void WindowServer::onReadyRead(Client* client)
{
    QLocalSocket* socket = client->socket;
    // handleLine may drop the client, so the map is checked again before each line.
    while (m_clients.count(socket) && socket->canReadLine()) {
        // The limit leaves room for "\r\n" after a line of MaxLineBytes; a read that stops short
        // of '\n' means the line was longer.
        QByteArray line = socket->readLine(MaxLineBytes + 2);
        if (!line.endsWith('\n')) { // longer than any request may be
            drop(client);
            return;
        }
        line.chop(1);
        if (line.endsWith('\r')) line.chop(1);
        handleLine(client, line);
    }
    // Buffered bytes beyond MaxLineBytes with no line end can never become a valid line, so the
    // client is dropped.
    if (m_clients.count(socket) && socket->bytesAvailable() > MaxLineBytes) drop(client);
}

void WindowServer::handleLine(Client* client, const QByteArray& line)
{
    const char* p = line.constData();
    const char* const end = p + line.size();
    const QByteArrayView command = nextToken(p, end);
    // QUIT queues no reply, so it writes no answer line and keeps the answers of the other
    // requests in order.
    if (command == "QUIT") {
        emit quitRequested();
        return;
    }
    // A client with MaxPending unanswered requests is dropped instead of queueing more.
    if (client->pending.size() >= size_t(MaxPending)) {
        drop(client);
        return;
    }
    auto reply = std::make_shared<Reply>();
    std::weak_ptr<Client> weak = m_clients.at(client->socket);
    QPointer<WindowServer> self(this);
    // Weak references keep a late answer from reaching a dropped client or a destroyed server: the
    // flush then does nothing.
    reply->m_flush = [weak, self] {
        if (const auto c = weak.lock(); c && self) self->flush(c.get());
    };
    // Queued before it can be answered, so even an answer given at once goes out in request order.
    client->pending.push_back(reply);

    if (command == "HELLO") {
        reply->answer(m_title.toUtf8() + " 1");
        return;
    }
    Request request;
    bool valid = false;
    // "R Foo 3 7" gives message Foo, wParam 3 and lParams [7]; R needs exactly one lParam and RB
    // one up to MaxBatch, and an unknown command stays invalid.
    if (command == "R" || command == "RB") {
        request.batch = command == "RB";
        request.message = QString::fromUtf8(nextToken(p, end));
        const auto wParam = parseInteger(nextToken(p, end));
        valid = wParam && isWireName(request.message);
        request.wParam = wParam.value_or(0);
        for (QByteArrayView t = nextToken(p, end); valid && !t.isEmpty(); t = nextToken(p, end)) {
            const auto l = parseInteger(t);
            valid = l && request.lParams.size() < MaxBatch;
            if (valid) request.lParams << *l;
        }
        valid = valid && (request.batch ? !request.lParams.isEmpty() : request.lParams.size() == 1);
    }
    if (!valid) {
        reply->refuse(QStringLiteral("bad request"));
        return;
    }
    if (!m_handler) {
        reply->refuse(QStringLiteral("not served"));
        return;
    }
    // A handler that throws leaves its reply answered by a refusal, so the client still gets its
    // line.
    try {
        m_handler(request, reply);
    } catch (const std::exception& e) {
        reply->refuse(QStringLiteral("internal error: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        reply->refuse(QStringLiteral("internal error"));
    }
}

// Writes answered replies from the front and stops at the first unanswered one, so a quick answer
// waits behind a slower earlier request.
void WindowServer::flush(Client* client)
{
    while (!client->pending.empty() && client->pending.front()->answered()) {
        client->socket->write(client->pending.front()->m_line + '\n');
        client->pending.pop_front();
    }
    client->socket->flush(); // out now, not when the event loop comes round
}

void WindowServer::drop(Client* client)
{
    QLocalSocket* socket = client->socket;
    const auto it = m_clients.find(socket);
    if (it == m_clients.end()) return;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    // Replies of the client stay alive only in handler hands; their weak pointer no longer locks,
    // so their answers go nowhere.
    m_clients.erase(it); // pending replies lose their way back and are dropped
}

} // namespace qr
