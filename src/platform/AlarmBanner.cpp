#include "platform/AlarmBanner.h"

#include "platform/Clock.h"
#include "shell/helpers/DayCount.h"

#include <QLocale>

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
    const QDateTime t = fromDayCount(Clock::instance().now());
    // month names stay English whatever the system locale is
    setText(QLocale::c().toString(t, QStringLiteral("dd-MMM-yyyy hh:mm:ss")) + QStringLiteral("  ") + message);
}

void AlarmBanner::showLinkError(const QString& message)
{
    const QDateTime t = fromDayCount(Clock::instance().now());
    setText(t.toString(QStringLiteral("hh:mm:ss,zzz ")) + message);
}

} // namespace qr
