#pragma once

#include "peers/PeerProcess.h"
#include "peers/TempDir.h"

#include <QString>

namespace qr::test {

// Two connected pseudo-terminals (raw, no echo) made by socat: what is
// written to one end can be read at the other. a() and b() are symbolic
// links to the terminal devices; the constructor returns once socat has
// made both and moves data. The pair survives a port being opened and
// closed again; it ends with stop() or the destructor.
class SocatPair
{
public:
    SocatPair();
    ~SocatPair();
    SocatPair(const SocatPair&) = delete;
    SocatPair& operator=(const SocatPair&) = delete;

    QString a() const { return m_dir.file(QStringLiteral("a")); }
    QString b() const { return m_dir.file(QStringLiteral("b")); }

    void stop();
    bool isRunning() { return m_process.isRunning(); }

private:
    TempDir m_dir{QStringLiteral("socat")};
    PeerProcess m_process{QStringLiteral("socat")};
};

} // namespace qr::test
