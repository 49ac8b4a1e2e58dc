// CONNECT: the protocol level, the client identifier and the login against
// TagUser, answered with CONNACK; a refused session is closed.
#include "links/BuiltInBroker.h"
#include "links/broker/BrokerNotices.h"
#include "links/mqtt/Connack.h"
#include "links/mqtt/Connect.h"
#include "platform/FileLog.h"
#include "platform/TagUserLogin.h"

#include <QRandomGenerator>
#include <QTcpSocket>

namespace qr {

using broker::BrokerSession;

namespace {

constexpr int MaxClientIdBytes = 23;

QString assignedClientId()
{
    return QStringLiteral("quantrove-%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

} // namespace

void BuiltInBroker::handleConnect(BrokerSession& s, const mqtt::Packet& p)
{
    s.row.messageType = 1;
    const std::optional<mqtt::ConnectFields> f = mqtt::readConnect(p);
    if (!f) return closeSession(s, QStringLiteral("a malformed CONNECT"));
    const auto refuse = [&](quint8 code, const QString& why) {
        write(s, mqtt::writeConnack({false, code}));
        closeSession(s, why);
    };
    // MQTT 3.1 (level 3) and 3.1.1 (level 4)
    if (f->protocolLevel != 3 && f->protocolLevel != 4)
        return refuse(1, QStringLiteral("protocol level %1 is not served").arg(f->protocolLevel));
    const QByteArray id = f->clientId.toUtf8();
    if (id.size() > MaxClientIdBytes) return refuse(2, QStringLiteral("a client identifier above 23 bytes"));

    s.row.clientName = f->clientId;
    s.row.userName = f->userName.value_or(QString());
    s.row.willTopic = f->willTopic;
    s.row.willMessage = f->willMessage;
    s.row.willQos = f->willQos;
    s.row.willRetain = f->willRetain ? 1 : 0;
    s.row.keepAlive = f->keepAlive;

    if (id.isEmpty()) {
        // a client that keeps no session may leave the naming to the broker
        if (!f->cleanSession) return refuse(2, QStringLiteral("an empty client identifier without clean session"));
        s.row.clientName = assignedClientId();
    }

    const QString user = s.row.userName;
    TagUserLogin login;
    if (m_host.database) login = checkTagUser(m_host.database(), user, f->password.value_or(QString()), true);
    if (!login.accepted) {
        write(s, mqtt::writeConnack({false, quint8(login.found ? 5 : 4)}));
        broker::showRejectedNotice(user);
        // the password never reaches the log
        return closeSession(s, login.found ? QStringLiteral("a wrong password for \"%1\"").arg(user)
                                           : QStringLiteral("an unknown user \"%1\"").arg(user));
    }
    s.canWrite = login.canWrite;
    s.row.publisher = login.canWrite ? 1 : 0;
    s.keepAliveSeconds = f->keepAlive;
    s.stage = BrokerSession::Stage::LoggedIn;
    write(s, mqtt::writeConnack({false, 0}));
    broker::showWelcomeNotice(user);
}

} // namespace qr
