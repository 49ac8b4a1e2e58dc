#include "links/broker/BrokerNotices.h"

#include "platform/Notices.h"

namespace qr::broker {

namespace {

void show(const QString& text)
{
    Notices::instance().show(QString(), QStringLiteral("<P align=\"center\"><b>Message from MQTT Broker</b></P><br><br>") + text);
}

} // namespace

void showWelcomeNotice(const QString& userName)
{
    show(QStringLiteral("Welcome to edge\r\nto ") + userName.toHtmlEscaped());
}

void showRejectedNotice(const QString& userName)
{
    show(QStringLiteral("Account ") + userName.toHtmlEscaped() + QStringLiteral("\r\nIs Rejected By Quantrove"));
}

void showFarewellNotice(const QString& userName)
{
    show(QStringLiteral("See you again\r\nto ") + userName.toHtmlEscaped());
}

void showDeviceWriteFailedNotice(const QString& topic, const QString& payload)
{
    show(QStringLiteral("Cannot Update ") + topic.toHtmlEscaped() + QStringLiteral("\r\n with ") + payload.toHtmlEscaped());
}

void showCannotForwardNotice()
{
    Notices::instance().show(QString(), QStringLiteral("<P align=\"center\"><b>WARNING</b></P><br><br>"
                                                       "TALVO Quantrove Cannot Publish To Broker"));
}

} // namespace qr::broker
