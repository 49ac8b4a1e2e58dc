#include "platform/AlarmBanner.h"

#include "platform/Clock.h"
#include "text/DateTimeFormat.h"

namespace qr {

AlarmBanner::AlarmBanner(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("PanAlarm"));
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    setActive(false);
}

void AlarmBanner::setActive(bool active)
{
    m_active = active;
    setStyleSheet(active ? QStringLiteral("QLabel{background:red;color:yellow;font-weight:bold;}")
                         : QStringLiteral("QLabel{background:lime;color:black;font-weight:bold;}"));
}

void AlarmBanner::showAlarm(bool active, const QString& message)
{
    setActive(active);
    setText(FormatDateTime(QStringLiteral("dd-mmm-yyyy hh:nn:ss"), Clock::instance().now()) + QStringLiteral("  ") + message);
}

void AlarmBanner::showLinkError(const QString& message)
{
    setText(FormatDateTime(QStringLiteral("hh:nn:ss,zzz "), Clock::instance().now()) + message);
}

} // namespace qr
