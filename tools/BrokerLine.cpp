/*
 * Builds one status line about the built-in MQTT broker from a configuration database. brokerLine
 * reads the TagInit flags and stops early if the broker is off. Otherwise it parses the port and
 * address with the broker's own helpers, loads the user table, and makes a trial listen on a local
 * QTcpServer. where() formats the address, and login() reports the demo account. Any exception,
 * whether from reading the settings or from starting, is turned into the text of the returned
 * line.
 */
#include "BrokerLine.h"

#include "links/broker/ListenPlace.h"
#include "links/broker/UserTable.h"
#include "platform/ExceptionGuard.h"
#include "platform/PasswordHash.h"
#include "shell/SettingsRows.h"

#include <QTcpServer>

namespace qr::tools {

namespace {

const QString DemoLogin = QStringLiteral("demo");
const QString DemoPassword = QStringLiteral("demo");

QString where(const QHostAddress& address, quint16 port)
{
    // Only the exact Any address is described in words; other addresses, including the IPv6-only
    // any address, are printed as they are.
    if (address == QHostAddress(QHostAddress::Any)) return QStringLiteral("on every interface, port %1").arg(port);
    const QString text = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]:%2").arg(address.toString()).arg(port)
                             : QStringLiteral("%1:%2").arg(address.toString()).arg(port);
    return address.isLoopback() ? QStringLiteral("on %1 (this machine only)").arg(text) : QStringLiteral("on ") + text;
}

QString login(const broker::UserTable& users)
{
    const TagUserRow row = users.find(DemoLogin);
    if (!row.found) return QStringLiteral(", no login %1").arg(DemoLogin);
    // The password is spelled out only when the stored hash still verifies against DemoPassword;
    // after a change it stays unnamed.
    const QString password = PasswordHash::verify(DemoPassword, row.stored) ? QStringLiteral("password %1").arg(DemoPassword)
                                                                             : QStringLiteral("a password of your own");
    return QStringLiteral(", login %1, %2 (%3)")
        .arg(DemoLogin, password, row.canWrite ? QStringLiteral("may write") : QStringLiteral("may only read"));
}

} // namespace

QString brokerLine(QSqlDatabase config)
{
    TagInitFlags f;
    // A settings read that throws becomes the returned line, so the caller always gets text.
    try {
        f = settings::readTagInit(config).flags;
    } catch (...) {
        return QStringLiteral("demo: the built-in MQTT broker's settings could not be read (%1)")
            .arg(describe(std::current_exception()).message);
    }
    if (!f.EnableMQTTBroker) return QStringLiteral("demo: the built-in MQTT broker is off");
    const QString port = QString::number(f.MQTTBrokerPort);
    // A throw from the parsers, the user table load or the trial listen all land in the catch
    // below, which names the configured port.
    try {
        const quint16 number = broker::listenPortOf(port);
        const QHostAddress address = broker::listenAddressOf(f.MQTTBrokerAddress);
        broker::UserTable users;
        users.load(config);
        QTcpServer trial;
        broker::listenOrThrow(trial, address, number);
        // The trial server is closed before returning, so the port is free again for the broker
        // itself.
        trial.close();
        return QStringLiteral("demo: built-in MQTT broker ") + where(address, number) + login(users);
    } catch (...) {
        return QStringLiteral("demo: the built-in MQTT broker does not start on port %1: %2")
            .arg(port, describe(std::current_exception()).message);
    }
}

} // namespace qr::tools
