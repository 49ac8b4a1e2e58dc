/*
 * Reads the Broker and Subscriptions tables into an MqttClientPlan that says whether an MQTT
 * client is made, where it connects, and which topics it subscribes to. planMqttClient first fills
 * in blank client names, then flags a blank address, then reads the row with the lowest BrokerID
 * and that broker's subscription rows in ID order. machineClientId gives an id that stays the same
 * on each run on the same machine.
 */
#include "links/MqttClientSetup.h"

#include "platform/SqlExec.h"
#include "common/AppException.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QVariant>

namespace qr {

QString machineClientId()
{
    // With no platform id, the host name is hashed instead; either way the result is the prefix
    // plus the first 12 hex digits of the SHA-256.
    QByteArray id = QSysInfo::machineUniqueId();
    if (id.isEmpty()) id = QSysInfo::machineHostName().toUtf8();
    return QStringLiteral("quantrove-") + QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Sha256).toHex().left(12));
}

MqttClientPlan planMqttClient(QSqlDatabase db, const QString& defaultClientName)
{
    MqttClientPlan p;
    // This runs before the SELECT below, so the row that is read already carries the default
    // client name.
    execSql(db, QStringLiteral("UPDATE Broker SET ClientName = ? WHERE ClientName IS NULL OR trim(ClientName) = ''"), {defaultClientName});
    {
        QSqlQuery q = execSql(db, QStringLiteral("SELECT count(*) FROM Broker WHERE IPAddress IS NULL OR trim(IPAddress) = ''"));
        // The count covers every Broker row, not just the one read below, so a blank address in
        // any row sets the flag.
        p.BrokerAddressMissing = q.next() && q.value(0).toInt() > 0;
    }
    int brokerId = 0;
    {
        QSqlQuery q = execSql(db, QStringLiteral("SELECT BrokerID, IPAddress, PortNumber, KeepAlive, ConnectionTimeOut, CryptoKey1, CryptoKey2,"
                                              " ClientName, UserName, Password, WillRetain, WillQOS, WillFlag, CleanSession,"
                                              " AutoReconnect, QoS, WillTopic, WillMessage"
                                              " FROM Broker ORDER BY BrokerID LIMIT 1"));
        // With no Broker row, brokerId stays 0 and the subscription query below looks up BrokerID
        // 0.
        if (q.next()) {
            brokerId = q.value(0).toInt();
            p.address = q.value(1).toString().trimmed();
            p.port = q.value(2).toInt();
            p.keepAliveSeconds = q.value(3).toInt();
            p.connectionTimeOutSeconds = q.value(4).toInt();
            p.CryptoKey1 = q.value(5).toInt();
            p.CryptoKey2 = q.value(6).toInt();
            BrokerConnectSettings& c = p.connect;
            c.ClientName = q.value(7).toString();
            c.UserName = q.value(8).toString();
            c.Password = q.value(9).toString();
            // The flags are stored as integers, and any non-zero value counts as true.
            c.WillRetain = q.value(10).toInt() != 0;
            c.WillQOS = q.value(11).toInt() != 0;
            c.WillFlag = q.value(12).toInt() != 0;
            c.CleanSession = q.value(13).toInt() != 0;
            c.AutoReconnect = q.value(14).toInt() != 0;
            c.QoS = q.value(15).toInt();
            c.WillTopic = q.value(16).toString();
            c.WillMessage = q.value(17).toString();
        } else {
            p.BrokerAddressMissing = true;
        }
    }
    QSqlQuery subs = execSql(db, QStringLiteral("SELECT TopicName, PacketIdentifier, RequestedQoS FROM Subscriptions"
                                             " WHERE BrokerID = ? ORDER BY ID"), {brokerId});
    int rows = 0;
    std::vector<SubscriptionPlanEntry> plan;
    while (subs.next()) {
        ++rows;
        const QString topic = subs.value(0).toString();
        // A row with an empty topic still counts in rows but is left out of the plan; for example,
        // three rows with one empty topic give rows 3 and subscriptionCount 2.
        if (!topic.isEmpty()) plan.push_back({topic, subs.value(1).toInt(), subs.value(2).toInt()});
    }
    // Reached when there are no subscription rows or the address is missing. A client is then made
    // only if some TagVariable has a publish name, with one placeholder entry (empty topic,
    // identifier 1, QoS 0) and no SUBSCRIBE to send.
    if (rows < 1 || p.BrokerAddressMissing) {
        QSqlQuery pub = execSql(db, QStringLiteral("SELECT count(*) FROM TagVariable WHERE PublishName <> ''"));
        const int topics = pub.next() ? pub.value(0).toInt() : 0;
        if (topics < 1 || p.BrokerAddressMissing) return p; // no client
        p.makeClient = true;
        p.plan = {SubscriptionPlanEntry{QString(), 1, 0}};
        p.subscriptionCount = 0;
        return p;
    }
    p.makeClient = true;
    p.plan = std::move(plan);
    p.subscriptionCount = int(p.plan.size());
    return p;
}

} // namespace qr
