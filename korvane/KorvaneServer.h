#pragma once
// The companion server: the window titled VARNHOLT that answers the
// program's read messages from the device paths' caches and carries out its
// "Modbus" writes from the items' write mailbox. Every answer leaves within a
// bound: a read not cached yet waits briefly for the device, a write until
// the device acknowledged or the write bound passed.
#include "korvane/CompanionStore.h"
#include "korvane/DeviceWorker.h"
#include "platform/WindowMessages.h"

#include <QObject>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>

namespace qr::korvane {

class KorvaneServer : public QObject {
    Q_OBJECT
public:
    static constexpr int ReadAnswerBoundMs = 300;
    static constexpr int WriteAnswerBoundMs = 4000;
    static constexpr int ChangeCheckMs = 1000;

    explicit KorvaneServer(QString databasePath, QString title = QStringLiteral("VARNHOLT"), QObject* parent = nullptr);
    ~KorvaneServer() override;

    // Opens the database, starts the paths' links and takes the title;
    // false with the reason when any of it fails.
    bool start(QString* error);
    // The program folder whose window the server is (see RuntimeDir); set
    // before start().
    void setProgramFolder(const QString& folder) { m_window.setProgramFolder(folder); }

signals:
    void quitRequested();

private:
    using WorkerPtr = std::shared_ptr<DeviceWorker>;

    void handle(const WindowServer::Request& request, const WindowServer::ReplyPtr& reply);
    void handleRead(Table table, const WindowServer::Request& request, const WindowServer::ReplyPtr& reply);
    void answerRead(const WorkerPtr& worker, Table table, const WindowServer::Request& request,
                    const WindowServer::ReplyPtr& reply);
    void handleWrite(const WindowServer::Request& request, const WindowServer::ReplyPtr& reply);
    void reload();
    void checkChanges();
    // A path not known yet is looked for again in the database (for a read at
    // most once per change check, for a write always).
    WorkerPtr worker(int topicId, QString* reason, bool lookAgain = false);
    void log(const QString& text);

    CompanionStore m_store;
    QString m_title;
    WindowServer m_window;
    std::map<int, WorkerPtr> m_workers;
    std::map<int, QString> m_badTopics;
    std::vector<WorkerPtr> m_retired;
    QTimer m_changeTimer;
    qint64 m_lastReloadMs = 0;
    bool m_storeFailing = false;
};

// The read messages and the table each one addresses.
std::optional<Table> tableForMessage(const QString& message);

} // namespace qr::korvane
