// CONNECT: the protocol level, the client identifier and the login against
// TagUser, answered with CONNACK; a refused session is closed.
#include "links/BuiltInBroker.h"
#include "links/mqtt/Connack.h"
#include "links/mqtt/Connect.h"
#include "platform/Clock.h"
#include "platform/ExceptionGuard.h"
#include "platform/FileLog.h"
#include "platform/TagUserLogin.h"

#include <QRandomGenerator>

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
    if (m_logins.blocked(s.address)) {
        // an address refused too often learns nothing more, not even whether
        // its protocol level, client identifier or user would be served;
        // its block was logged when it began
        write(s, mqtt::writeConnack({false, 5}));
        return closeSession(s, QString());
    }
    // every refusal counts toward the address's limit, whatever its code
    // (closeSession counts it, as it counts every connection closed before
    // a login), so an address that keeps sending CONNECTs the broker cannot
    // serve is blocked like one guessing passwords
    const auto refuse = [&](quint8 code, const QString& why) {
        write(s, mqtt::writeConnack({false, code}));
        closeSession(s, why);
    };
    // MQTT 3.1 (level 3) and 3.1.1 (level 4); a later level is told so
    // before the rest is read, whose layout differs
    const std::optional<quint8> level = mqtt::readProtocolLevel(p);
    if (level && *level != 3 && *level != 4) return refuse(1, QStringLiteral("protocol level %1 is not served").arg(*level));
    const std::optional<mqtt::ConnectFields> f = mqtt::readConnect(p);
    if (!f) return closeSession(s, QStringLiteral("a malformed CONNECT"));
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

    s.keepAliveSeconds = f->keepAlive;
    const QString user = s.row.userName;
    const TagUserRow row = m_users.find(user);
    if (!row.found) {
        m_notices.rejected(user);
        return refuse(4, QStringLiteral("an unknown user \"%1\"").arg(FileLog::name(user)));
    }
    // the password is checked off the main thread; CONNACK follows the verdict
    s.stage = BrokerSession::Stage::CheckingLogin;
    if (std::optional<broker::LoginVerdict> v = m_logins.submit({s.serial, s.address, row, f->password.value_or(QString()), {}}))
        answerLogin(s, *v);
}

void BuiltInBroker::loginChecked(const broker::LoginVerdict& v)
{
    if (v.accepted && !v.rehash.isEmpty()) m_users.rehashed(v.row.rowid, v.row.stored, v.rehash);
    // the file may be held by another program for a while: the row is
    // written off the main thread, and the login does not wait for it
    if (v.accepted && !v.rehash.isEmpty()) m_rehash.post(v.row.rowid, v.row.stored, v.rehash);
    // a session that left meanwhile is not answered
    BrokerSession* s = sessionOf(v.serial);
    if (!s || s->stage != BrokerSession::Stage::CheckingLogin) return;
    serverEvent(s->socket.get(), [&] { answerLogin(*s, v); });
}

void BuiltInBroker::answerLogin(BrokerSession& s, const broker::LoginVerdict& v)
{
    const QString user = s.row.userName;
    if (v.busy) {
        // too much waits for a check: the client may try again later, and
        // this is no refusal of its address
        write(s, mqtt::writeConnack({false, 3}));
        s.refusalCounted = true;
        return closeSession(s, QStringLiteral("too many logins wait for their password check"));
    }
    if (!v.accepted) {
        write(s, mqtt::writeConnack({false, 5}));
        // an address blocked while its request waited is turned away
        // without a word, as at its CONNECT
        if (v.blocked) return closeSession(s, QString());
        // the check counted the refusal toward the address's limit
        s.refusalCounted = true;
        m_notices.rejected(user);
        // a known user's refused login is a line an operator must see,
        // whatever junk other peers send; the password never reaches the log
        // (counted by the user's row as stored: names differing in case only are one user)
        m_logins.logRefusedLogin(s.address,
                                 QStringLiteral("MQTT Broker closed %1: a wrong password for \"%2\"").arg(s.row.caption, FileLog::name(user)),
                                 QStringLiteral("a wrong password for \"%1\"").arg(FileLog::name(v.row.userName)));
        return closeSession(s, QString());
    }
    s.canWrite = v.row.canWrite;
    s.row.publisher = v.row.canWrite ? 1 : 0;
    s.stage = BrokerSession::Stage::LoggedIn;
    s.lastHeardMs = Clock::instance().monotonicMs(); // the wait for the check is no silence
    write(s, mqtt::writeConnack({false, 0}));
    m_notices.welcome(user);
    serveHeld(s);
}

// What the client sent behind its CONNECT, in order, then what arrived
// while the password was checked.
void BuiltInBroker::serveHeld(BrokerSession& s)
{
    const std::vector<mqtt::Packet> held = std::move(s.held);
    s.held.clear();
    const QString fault = std::move(s.heldFault);
    s.heldFault.clear();
    for (const mqtt::Packet& p : held) {
        if (!s.serving()) return;
        handlePacket(s, p);
    }
    if (!s.serving()) return;
    if (!fault.isEmpty()) return closeSession(s, fault);
    if (s.socket->bytesAvailable() > 0) MQBDataReceived(s.socket.get());
    // a client that closed after sending leaves now that its packets were served
    if (s.peerLeft && s.serving()) MQBDisconnect(s.socket.get());
}

} // namespace qr
