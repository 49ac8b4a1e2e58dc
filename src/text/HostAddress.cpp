/*
 * Finds the host name and an IPv4 address to show for it. Interfaces that are down are skipped.
 * The first non-loopback IPv4 address of an up interface wins, and the first loopback one seen is
 * kept as the fallback.
 */
#include "text/HostAddress.h"

#include <QHostInfo>
#include <QNetworkInterface>

namespace qr {

bool LocalHostAddress(QString& hostName, QString& address, QString& errorText)
{
    // Cleared first so each false return leaves it empty; hostName stays untouched when the name
    // is missing.
    address.clear();
    const QString name = QHostInfo::localHostName();
    if (name.isEmpty()) {
        errorText = QStringLiteral("Host name not available");
        return false;
    }
    hostName = name;
    QString loopback;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& nic : interfaces) {
        const auto flags = nic.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp)) continue;
        for (const QNetworkAddressEntry& entry : nic.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol) continue;
            // An address counts as loopback by its interface's flag or by itself.
            if (flags.testFlag(QNetworkInterface::IsLoopBack) || ip.isLoopback()) {
                if (loopback.isEmpty()) loopback = ip.toString();
                continue;
            }
            address = ip.toString();
            return true;
        }
    }
    if (!loopback.isEmpty()) {
        address = loopback;
        return true;
    }
    errorText = QStringLiteral("No network address for ") + name;
    return false;
}

} // namespace qr
