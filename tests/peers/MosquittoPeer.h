#pragma once

#include "peers/PeerProcess.h"
#include "peers/TempDir.h"

#include <QList>
#include <QString>

#include <utility>

namespace qr::test {

struct MosquittoOptions
{
    // Logins (user name, password) written to a password file; none: no file.
    QList<std::pair<QString, QString>> users;
    bool allowAnonymous = true;
};

// A mosquitto broker on 127.0.0.1 at a free port with a generated
// configuration, no persistence. The constructor starts it and waits until
// it accepts connections; stop() and start() keep the port.
class MosquittoPeer
{
public:
    explicit MosquittoPeer(MosquittoOptions options = {});
    ~MosquittoPeer();
    MosquittoPeer(const MosquittoPeer&) = delete;
    MosquittoPeer& operator=(const MosquittoPeer&) = delete;

    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; }
    QString configFile() const { return m_dir.file(QStringLiteral("mosquitto.conf")); }
    QString log() const; // the broker's log (connections, refusals)

    void start(); // bounded: throws when the broker is not listening within 10 s
    void stop();
    bool isRunning() { return m_process.isRunning(); }

private:
    void writeConfig();
    void writePasswordFile();

    MosquittoOptions m_options;
    TempDir m_dir{QStringLiteral("mosquitto")};
    PeerProcess m_process{QStringLiteral("mosquitto")};
    quint16 m_port = 0;
};

} // namespace qr::test
