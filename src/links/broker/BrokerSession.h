#pragma once
// One connection of the built-in broker: its socket, the framing of what it
// sends, what the ClientList row shows of it, its login, its keep-alive, the
// filters it holds and the variables they matched, and the packet
// identifiers of its QoS 1 and 2 pushes that wait for their acknowledgement.
#include "links/broker/HeldFilters.h"
#include "links/broker/SessionSocket.h"
#include "links/mqtt/InFlightList.h"
#include "links/mqtt/PacketFramer.h"

#include <QHash>
#include <QHostAddress>
#include <QSet>
#include <QString>
#include <memory>
#include <vector>

namespace qr::broker {

// What the ClientList row of a connection shows; -1 is an empty column.
struct ClientRow {
    QString caption; // peer address ":" peer port
    quint16 port = 0;
    int messageType = -1;
    QString clientName;
    QString userName;
    QString willTopic;
    QString willMessage;
    int willQos = -1;
    int willRetain = -1;
    int keepAlive = -1;
    double timeConnected = 0; // day count of the connection, then of the last chunk
    int publisher = -1;       // 1 may write, 0 may not, -1 not logged in
};

// One variable that one session receives.
struct BrokerSubscription {
    int variableIndex = -1; // entry of CurrentValues
    QString name;           // that entry's name when matched (shares its text)
    QString topicText;      // the topic it is pushed under
    QByteArray topic;       // the same in UTF-8
    QString lastSent;
    bool sent = false;      // lastSent holds a value that went out
    bool shaped = false;    // the topic has a payload template or cipher
    int qos = 0;
    bool nameMatch = false; // matched through its Notes, not its publish name
};

struct BrokerSession {
    // CheckingLogin: the CONNECT's password is being checked; nothing more
    // is read from the connection until the verdict.
    enum class Stage { AwaitConnect, CheckingLogin, LoggedIn, Closing, Gone };

    quint64 serial = 0;
    std::unique_ptr<SessionSocket> socket;
    QString address; // the peer address
    Stage stage = Stage::AwaitConnect;
    mqtt::PacketFramer framer;
    ClientRow row;
    bool canWrite = false;
    int keepAliveSeconds = 0;
    qint64 connectedAtMs = 0;
    qint64 lastHeardMs = 0;
    HeldFilters filters;
    qint64 subscribeWindowMs = 0; // start of the second in which subscribeCount is counted
    int subscribeCount = 0;
    std::vector<BrokerSubscription> records;
    QHash<int, int> recordOf; // variable index -> position in records
    mqtt::InFlightList inFlight;
    // What arrived behind the CONNECT while its password is checked, served
    // in order once the login is accepted, and the framing fault after them.
    std::vector<mqtt::Packet> held;
    QString heldFault;
    // The peer closed while its password was checked, having sent more than
    // its CONNECT: the session waits for the verdict, serves what was sent
    // if the login is accepted, and then ends.
    bool peerLeft = false;
    QSet<QString> refusedWrites; // variables whose refused write was logged
    bool refusalCounted = false; // its refused login already counted toward the address's limit

    bool serving() const { return stage == Stage::AwaitConnect || stage == Stage::CheckingLogin || stage == Stage::LoggedIn; }
};

} // namespace qr::broker
