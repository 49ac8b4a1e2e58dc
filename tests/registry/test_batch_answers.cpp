// How the poll's batched read answers are read: one value or "-" per address,
// anything else is an answer out of step, never a value. A window that
// answers a scripted line to every batch stands in for the companion server.
#include "platform/RuntimeDir.h"
#include "platform/WindowMessages.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace qr;

namespace {

// Answers HELLO with its title and every other line with `answer`, on a
// thread of its own (the client blocks while it waits).
class ScriptedWindow {
public:
    // Binds a Unix stream socket at the run-time path for `title`, first removing any file left
    // there. The serving thread starts only when socket, bind and listen all succeed; otherwise
    // `listening` stays false, which the test asserts.
    ScriptedWindow(const QString& title, QByteArray answer) : m_title(title.toUtf8()), m_answer(std::move(answer))
    {
        const QByteArray path = QFile::encodeName(RuntimeDir::socketPath(title));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::unlink(path.constData());
        listening = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(m_fd, 4) == 0;
        if (listening) m_thread = std::thread([this] { serve(); });
    }
    ~ScriptedWindow()
    {
        // The serving loops wake from `poll` at least every 50 ms, so they see the flag promptly.
        // The thread is joined before the listening socket is closed.
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_fd >= 0) ::close(m_fd);
    }

    bool listening = false;

private:
    bool readable(int fd) const
    {
        pollfd p{fd, POLLIN, 0};
        // The 50 ms bound keeps both the accept loop and the read loop from blocking on a socket,
        // so they can check `m_stop`.
        return ::poll(&p, 1, 50) > 0;
    }

    void serve()
    {
        while (!m_stop) {
            if (!readable(m_fd)) continue;
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0) continue;
            QByteArray pending;
            while (!m_stop) {
                if (!readable(client)) continue;
                char buffer[4096];
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                // A closed or failed connection ends this client only; the outer loop then accepts
                // the next one.
                if (n <= 0) break;
                pending.append(buffer, n);
                // Takes every complete line from the buffer and leaves a partial line for the next
                // `recv`. Each full line gets exactly one reply.
                for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
                    const QByteArray line = pending.left(end);
                    pending.remove(0, end + 1);
                    // HELLO gets "SCRIPTED 1\n". Any other line gets the scripted answer plus a
                    // newline, so the "" case sends a bare "\n".
                    const QByteArray reply = (line == "HELLO" ? m_title + " 1" : m_answer) + '\n';
                    if (::send(client, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL) < 0) break;
                }
            }
            ::close(client);
        }
    }

    QByteArray m_title, m_answer;
    int m_fd = -1;
    // Atomic because the test thread sets it while the serving thread reads it.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

TEST(BatchAnswers, EveryAddressGetsItsValueOrNoneAndBrokenAnswersAreNoValues)
{
    QTemporaryDir dir;
    // The window and `WindowMessages` both find the socket under `XDG_RUNTIME_DIR`, so both use
    // the temporary folder. The old value is restored at the end.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));

    const QVector<qint64> addresses{10, 11, 12};
    using V = std::optional<quint32>;
    // Each case pairs one scripted answer with the status and three values expected for addresses
    // 10, 11 and 12. 4294967295 is the largest `quint32` and is accepted, while 4294967296 is one
    // past it; doubled spaces, a missing gap after "V", a wrong count, a sign or a non-digit all
    // give NoAnswer with no values.
    const struct {
        const char* answer;
        MessageStatus status;
        QVector<V> values;
    } cases[] = {
        {"V 1 2 4294967295", MessageStatus::Ok, {1u, 2u, 4294967295u}},
        {"V 0 - 3", MessageStatus::Ok, {0u, std::nullopt, 3u}},
        {"V - - -", MessageStatus::Ok, {std::nullopt, std::nullopt, std::nullopt}},
        {"E path offline: cannot connect", MessageStatus::Refused, {std::nullopt, std::nullopt, std::nullopt}},
        {"V 1 2", MessageStatus::NoAnswer, {std::nullopt, std::nullopt, std::nullopt}},             // too few
        {"V 1 2 3 4", MessageStatus::NoAnswer, {std::nullopt, std::nullopt, std::nullopt}},         // too many
        {"V 1 x 3", MessageStatus::NoAnswer, {std::nullopt, std::nullopt, std::nullopt}},
        {"V 1 2 4294967296", MessageStatus::NoAnswer, {std::nullopt, std::nullopt, std::nullopt}},  // above 32 bits
        {"V 1 -2 3", MessageStatus::NoAnswer, {std::nullopt, std::nullopt, std::nullopt}},
        {"V 1  2 3", MessageStatus::NoAnswer, {std::nullopt, std::nullopt, std::nullopt}},
        {"V1 2 3", MessageStatus::NoAnswer, {std::nullopt, std::nullopt, std::nullopt}},
        {"", MessageStatus::NoAnswer, {std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // A fresh window per case means each case is answered by its own script over a new
        // connection.
        ScriptedWindow window(QStringLiteral("SCRIPTED"), c.answer);
        ASSERT_TRUE(window.listening);
        WindowMessages messages;
        const int id = messages.registerMessage(QStringLiteral("MyFC3"));
        const WindowHandle handle = messages.findWindow(QStringLiteral("SCRIPTED"));
        ASSERT_NE(handle, 0u);
        // One batched request carries all three addresses, so the reply must hold exactly three
        // fields.
        const BatchResult r = messages.sendBatch(handle, id, 1, addresses);
        EXPECT_EQ(r.status, c.status) << r.reason.toStdString();
        EXPECT_EQ(r.values, c.values);
        // An answer out of step kills the handle: a late line can never pair with the next request.
        EXPECT_EQ(messages.isWindow(handle), c.status != MessageStatus::NoAnswer);
    }
    qputenv("XDG_RUNTIME_DIR", saved);
}
