#pragma once
// Window messages between this program and its companion server, over local
// stream sockets in the private run-time folder. A "window" with a title is a
// socket of that name; finding it means connecting and getting HELLO
// answered. Registered message names map to process-local ids; the name, not
// the id, travels on the wire, so both sides agree without sharing a table.
//
// Wire (text lines, one answer per request, in order):
//   HELLO                        ->  <title> 1
//   R <name> <wParam> <lParam>   ->  V <uint32>            | E <reason>
//   RB <name> <wParam> <l1> ...  ->  V <v1|-> <v2|-> ...   | E <reason>
//   QUIT                         ->  (no answer; the server ends)
// A sent message waits synchronously, as the main thread would for
// SendMessage, but never longer than its bound. The integer result is 0 when
// nothing answered; the status tells a real 0 from a failure.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace qr {

using WindowHandle = quintptr; // 0 = no window

enum class MessageStatus {
    Ok,       // answered with a value
    Refused,  // the window answered, but without a value (reason given)
    NoAnswer, // no answer within the bound, or the connection broke: the handle is dead
    NoWindow, // no such window (handle 0 or released) or an unregistered message
};

struct MessageResult {
    quint32 value = 0;
    MessageStatus status = MessageStatus::NoWindow;
    QString reason;
    bool ok() const { return status == MessageStatus::Ok; }
};

// Several sends of one message with one wParam, answered in one round trip.
struct BatchResult {
    QVector<std::optional<quint32>> values; // one per lParam; empty optional = no value
    MessageStatus status = MessageStatus::NoWindow;
    QString reason;
    bool ok() const { return status == MessageStatus::Ok; }
};

class WindowMessages {
public:
    static constexpr int FindTimeoutMs = 2000; // a busy machine may answer HELLO late
    static constexpr int SendTimeoutMs = 1000;
    static constexpr int FirstMessageId = 0xC000; // as registered window messages

    // Windows are looked for among those of the program folder (see
    // RuntimeDir); an empty folder means the user's shared folder.
    explicit WindowMessages(QString programFolder = {});
    ~WindowMessages(); // releases every connection; the windows stay
    WindowMessages(const WindowMessages&) = delete;
    WindowMessages& operator=(const WindowMessages&) = delete;

    // The id of a message name; the same name (any case) gives the same id.
    // 0 for a name outside [A-Za-z0-9_.-] (it could not travel on the wire).
    int registerMessage(const QString& name);
    QString messageName(int id) const;

    // Connects to the window and waits for its HELLO answer; 0 when there is
    // no such window or it does not answer within the bound.
    WindowHandle findWindow(const QString& title, int timeoutMs = FindTimeoutMs);
    bool isWindow(WindowHandle window) const;
    // Takes over a window that `other` found (on a thread that is done with
    // it): its connection moves to a handle of this instance; 0 when other
    // holds no such window.
    WindowHandle adoptWindow(WindowMessages& other, WindowHandle window);
    // Forgets a handle and closes its connection (the window itself stays).
    void releaseWindow(WindowHandle window);

    MessageResult sendMessage(WindowHandle window, int messageId, qint64 wParam, qint64 lParam,
                              int timeoutMs = SendTimeoutMs);
    BatchResult sendBatch(WindowHandle window, int messageId, qint64 wParam, const QVector<qint64>& lParams,
                          int timeoutMs = SendTimeoutMs);

    // Asks the window to end and does not wait; nothing happens when there
    // is no such window.
    void postQuit(const QString& title);

    // A flag another thread may set to end every wait of this instance at
    // once (as no answer): an instance that waits on a thread of its own is
    // not waited for to the end of its bound when the program ends.
    void setAbortFlag(const std::atomic<bool>* abort) { m_abort = abort; }

private:
    // A blocking client socket: the wait is ours to bound, and no event loop
    // is needed to send a message.
    struct Connection;
    // Sends one line and waits for one answer line; on failure the handle dies.
    std::optional<QByteArray> roundTrip(WindowHandle window, const QByteArray& line, int timeoutMs,
                                        MessageStatus* status, QString* reason);

    QString m_programFolder;
    const std::atomic<bool>* m_abort = nullptr;
    QHash<QString, int> m_idsByName; // key: lower-cased name
    QStringList m_names;             // index: id - FirstMessageId
    std::map<WindowHandle, std::unique_ptr<Connection>> m_windows;
    WindowHandle m_nextHandle = 1;
};

// The server side: a window with a title that answers HELLO itself and hands
// every request to one handler, which may answer at once or later (the
// answers still leave in request order).
class WindowServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QString message;
        qint64 wParam = 0;
        QVector<qint64> lParams; // one for R, several for RB
        bool batch = false;
    };

    class Reply {
    public:
        void value(quint32 v);
        void values(const QVector<std::optional<quint32>>& vs);
        void refuse(const QString& reason);
        bool answered() const { return m_answered; }

    private:
        friend class WindowServer;
        void answer(QByteArray line);
        QByteArray m_line;
        bool m_answered = false;
        std::function<void()> m_flush;
    };
    using ReplyPtr = std::shared_ptr<Reply>;
    using Handler = std::function<void(const Request&, const ReplyPtr&)>;

    static constexpr int MaxLineBytes = 64 * 1024;
    static constexpr int MaxBatch = 4096;
    static constexpr int MaxPending = 1024;

    explicit WindowServer(QObject* parent = nullptr);
    ~WindowServer() override;

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // The program folder whose windows this one is among (see RuntimeDir);
    // set before listen().
    void setProgramFolder(const QString& folder) { m_programFolder = folder; }

    // Takes the title. A socket left by an instance that died is removed
    // only after a connect to it failed; false (with the reason) when a live
    // window already holds the title or the name or folder is unusable.
    bool listen(const QString& title, QString* error);
    QString title() const { return m_title; }
    void close();

signals:
    void quitRequested();

private:
    struct Client;
    void onNewConnection();
    void onReadyRead(Client* client);
    void handleLine(Client* client, const QByteArray& line);
    void flush(Client* client);
    void drop(Client* client);

    QLocalServer* m_server = nullptr;
    QString m_title;
    QString m_programFolder;
    Handler m_handler;
    std::map<QLocalSocket*, std::shared_ptr<Client>> m_clients;
};

} // namespace qr
