/*
 * Implements LocalDdeClient over a non-blocking local stream socket. openLink checks the service
 * name, connects to its socket in the run-time folder and sends CONNECT with the topic.
 * requestItem and poke each make one roundTrip while linked. roundTrip sends the whole line, then
 * reads into m_pending until a newline arrives; bytes after that newline stay buffered for the
 * next answer. Any failure or missed deadline records lastError and closes the link, which also
 * empties the buffer.
 */
#include "platform/DdeClient.h"

#include "platform/RuntimeDir.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace qr {

namespace {

// Percent-encoding the UTF-8 keeps spaces and newlines out of a field, so an item or value cannot
// break the line framing or the space between POKE's two fields.
QByteArray encode(const QString& text) { return QByteArray(text.toUtf8()).toPercentEncoding(); }

QString decode(QByteArrayView encoded) { return QString::fromUtf8(QByteArray::fromPercentEncoding(encoded.toByteArray())); }

// The answer word of a line and what follows it ("VAL x" -> "VAL", "x").
bool answerIs(const QByteArray& line, const char* word, QByteArrayView* rest = nullptr)
{
    // The word must be the whole line or be followed by a space: "VAL x" matches "VAL", but "VALUE
    // x" does not.
    const QByteArrayView w(word);
    if (!line.startsWith(w)) return false;
    if (line.size() == w.size()) {
        if (rest) *rest = {};
        return true;
    }
    if (line.at(w.size()) != ' ') return false;
    if (rest) *rest = QByteArrayView(line).sliced(w.size() + 1);
    return true;
}

// Waits until the socket is ready or the deadline passes.
bool waitFor(int fd, short events, const QElapsedTimer& clock, int timeoutMs)
{
    for (;;) {
        // The clock is started once per roundTrip, so the send and receive waits share one budget:
        // with 500 ms and 300 ms spent sending, the answer gets 200 ms.
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) return false;
        pollfd p {fd, events, 0};
        const int rc = ::poll(&p, 1, int(left));
        if (rc > 0) return true;
        // A signal retries with the time still left; a time-out or any other poll error gives up.
        if (rc == 0 || errno != EINTR) return false;
    }
}

} // namespace

LocalDdeClient::LocalDdeClient(int timeoutMs) : m_timeoutMs(timeoutMs) {}

LocalDdeClient::~LocalDdeClient() { closeLink(); }

QString LocalDdeClient::socketName(const QString& service)
{
    // Lower-cased before the check, so "MyServ" becomes "dde-myserv".
    const QString name = service.toLower();
    if (name.isEmpty()) return {};
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '.' || u == '-';
        if (!ok) return {};
    }
    const QString socket = QStringLiteral("dde-") + name;
    return RuntimeDir::isSafeName(socket) ? socket : QString();
}

void LocalDdeClient::closeLink()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_pending.clear();
}

bool LocalDdeClient::openLink()
{
    // Reopening first drops the old socket and any bytes still buffered from it.
    closeLink();
    const QString name = socketName(service());
    if (name.isEmpty()) {
        m_lastError = QStringLiteral("The DDE service name is not usable");
        return false;
    }
    const QString path = RuntimeDir::socketPath(name, &m_lastError);
    if (path.isEmpty()) return false;
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un addr {};
    // The path needs one spare byte: addr is zeroed and the copy leaves the final byte as the
    // terminating zero.
    if (size_t(native.size()) >= sizeof addr.sun_path) {
        m_lastError = QStringLiteral("The DDE socket path is too long");
        return false;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
    // Non-blocking, so send and recv never wait past roundTrip's own poll deadline.
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0) {
        m_lastError = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // A local connect succeeds or fails at once (a full backlog counts as no answer).
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        m_lastError = QStringLiteral("No DDE server ") + service();
        closeLink();
        return false;
    }
    // On failure, roundTrip has already set lastError and closed the link.
    const std::optional<QByteArray> answer = roundTrip("CONNECT " + encode(topic()) + '\n');
    if (!answer) return false;
    if (answer == "OK") return true;
    QByteArrayView reason;
    // "ERR <text>" gives the server's decoded reason; any other answer gives a fixed message.
    m_lastError = answerIs(*answer, "ERR", &reason) ? decode(reason) : QStringLiteral("Unexpected answer to CONNECT");
    closeLink();
    return false;
}

QString LocalDdeClient::requestItem(const QString& item)
{
    // When not linked, it returns empty and leaves lastError unchanged.
    if (!linked()) return {};
    const std::optional<QByteArray> answer = roundTrip("REQ " + encode(item) + '\n');
    if (!answer) return {};
    QByteArrayView value;
    // A bare "VAL" yields an empty value, the same result the caller sees on failure.
    if (answerIs(*answer, "VAL", &value)) return decode(value);
    m_lastError = QStringLiteral("The DDE server refused the item");
    return {};
}

bool LocalDdeClient::poke(const QString& item, const QString& value)
{
    if (!linked()) return false;
    const std::optional<QByteArray> answer = roundTrip("POKE " + encode(item) + ' ' + encode(value) + '\n');
    if (!answer) return false;
    if (*answer == "OK") return true;
    m_lastError = QStringLiteral("The DDE server refused the poke");
    return false;
}

std::optional<QByteArray> LocalDdeClient::roundTrip(const QByteArray& line)
{
    QElapsedTimer clock;
    clock.start();
    // Closing on every failure also empties m_pending, so an answer that arrives late is never
    // read as the next request's answer.
    auto fail = [this](const QString& why) -> std::optional<QByteArray> {
        m_lastError = why;
        closeLink();
        return std::nullopt;
    };
    qsizetype sent = 0;
    while (sent < line.size()) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of SIGPIPE; that error,
        // like n == 0, ends in the closed-link branch.
        const ssize_t n = ::send(m_fd, line.constData() + sent, size_t(line.size() - sent), MSG_NOSIGNAL);
        if (n > 0) sent += n;
        else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!waitFor(m_fd, POLLOUT, clock, m_timeoutMs)) return fail(QStringLiteral("The DDE server does not answer"));
        } else {
            return fail(QStringLiteral("The DDE server closed the link"));
        }
    }
    // searched makes each newline search resume where the last one stopped, so earlier bytes are
    // not scanned again.
    qsizetype searched = 0;
    for (;;) {
        const qsizetype end = m_pending.indexOf('\n', searched);
        if (end >= 0) {
            QByteArray answer = m_pending.left(end);
            m_pending.remove(0, end + 1);
            // The trailing CR is stripped, so "OK\r\n" compares equal to "OK".
            if (answer.endsWith('\r')) answer.chop(1);
            return answer;
        }
        searched = m_pending.size();
        // The check comes before each read, so the buffer may exceed MaxLineBytes by at most one
        // 16384-byte read before the link fails.
        if (m_pending.size() > MaxLineBytes) return fail(QStringLiteral("The DDE server's answer is too long"));
        char buffer[16384];
        // recv returning 0 means the server closed the socket; that falls to the last branch.
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            m_pending.append(buffer, n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!waitFor(m_fd, POLLIN, clock, m_timeoutMs)) return fail(QStringLiteral("The DDE server does not answer"));
        } else {
            return fail(QStringLiteral("The DDE server closed the link"));
        }
    }
}

} // namespace qr
