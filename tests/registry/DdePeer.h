#pragma once
// The DDE-like test server for one service: dde_peer.py on the service's
// local socket in the run-time folder, holding topics and items.
#include "peers/PeerProcess.h"

#include <QString>
#include <QStringList>

namespace qr::test {

class DdePeer {
public:
    DdePeer() : m_process(QStringLiteral("dde peer")) {}
    ~DdePeer() { m_process.stop(); }

    // items: JSON {topic: {item: value}}. Returns when the socket listens
    // (throws after a bounded wait).
    void start(const QString& logFolder, const QString& service, const QString& itemsJson,
               const QStringList& readOnly = {}, double delaySeconds = 0);
    // Request lines received so far that begin with the word.
    int count(const QString& word) const;

private:
    PeerProcess m_process;
    QString m_logFile;
};

} // namespace qr::test
