#pragma once
// A TCP relay on 127.0.0.1 in front of the history server that can hold
// what clients send on their way to the server, the way a network that
// holds the packets of one connection does: a statement held here reaches
// the server only when the test lets it go, after the client gave it up.
// Connections made while others are held pass as usual (or are turned
// away), so a client's next connection reaches the server at once.
// It can also make the server slow (every answer late) or lose the answers
// to a statement the server runs all the same.
// It reads the client's side as MariaDB packets (length, sequence,
// command), which holds from the start of one command on.
#include <QtGlobal>
#include <QByteArray>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qr::test {

class HoldingRelay {
public:
    explicit HoldingRelay(quint16 serverPort);
    ~HoldingRelay();
    HoldingRelay(const HoldingRelay&) = delete;
    HoldingRelay& operator=(const HoldingRelay&) = delete;

    quint16 port() const { return m_port; }
    // The connections open now hold what they send from their next
    // execution of a prepared statement on (its packet included).
    void holdAtNextExecute();
    // The connections open now pass their next execution of a prepared
    // statement to the server, which runs it, but never hear from the
    // server again: its answers are dropped here.
    void dropAnswersFromNextExecute();
    // The connections open now get, for their next execution of a prepared
    // statement, the server's answer up to its last row, and then that row
    // again and again without end, as fast as the client takes it in (the
    // answer's end never comes), until the client's side is closed.
    void answerWithoutEndFromNextExecute();
    // From now on every statement with rows (a prepared one's execution or
    // a plain query) of every connection, those made later too, is answered
    // that way, its endless rows sent at about bytesPerSecond (0: as fast as
    // the client takes them in). Answers without rows pass as they are.
    void answerEveryStatementWithoutEnd(int bytesPerSecond);
    // The answers without end end now: their clients' sides are closed (a
    // test's way out of a read that is never cut). Safe from any thread.
    void endFloods();
    // From now on every piece of every answer of the server reaches the
    // client between minMs and maxMs late (in order), as a loaded server or
    // a long link makes it; 0, 0: at once.
    void delayAnswers(int minMs, int maxMs);
    // Connections made from now on are closed at once (true) or pass (false).
    void turnAwayNew(bool turnAway);
    // Connections holding bytes now.
    int held() const;
    // Connections accepted so far (those turned away not counted).
    int accepted() const;
    // Everything held goes on to the server, and a close of the client
    // behind it; the relay no longer holds.
    void release();
    // Waits (at most timeoutMs) until the server has closed every
    // connection that was held.
    bool waitHeldClosed(int timeoutMs);

private:
    struct Link;
    void run();
    void fromClient(Link& l, const char* data, size_t n);
    void toServer(Link& l, const char* data, size_t n);
    void accept();
    void toClient(Link& l, const char* data, size_t n);
    void withoutEnd(Link& l, const char* data, size_t n);
    int sendLate(); // ms until the next late piece is due, -1: none

    quint16 m_port = 0;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<Link>> m_links;
    bool m_turnAway = false;
    int m_accepted = 0;
    int m_delayMinMs = 0, m_delayMaxMs = 0;
    unsigned m_seed = 1;
    bool m_stop = false;
    quint16 m_serverPort;
    std::thread m_thread;
    bool m_endlessAll = false;
    int m_floodPace = 0; // bytes a second of the endless rows, 0: no pace
    std::atomic<bool> m_stopFloods{false};
    std::vector<std::thread> m_floods; // one for each answer without end
};

} // namespace qr::test
