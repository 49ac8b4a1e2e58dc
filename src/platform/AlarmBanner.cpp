/*
 * Keeps the banner's colour and text together. setActive swaps the style sheet, and going lime
 * drops the stored alarm line. showAlarmLine turns the banner red and stores the line for
 * clearForBuild. showLinkError changes only the text.
 */
#include "platform/AlarmBanner.h"

#include "platform/Clock.h"
#include "text/DateTimeFormat.h"

namespace qr {

AlarmBanner::AlarmBanner(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("PanAlarm"));
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    // The banner starts lime, with no text.
    setActive(false);
}

void AlarmBanner::setActive(bool active)
{
    m_active = active;
    if (!active) m_alarmLine.clear();
    setStyleSheet(active ? QStringLiteral("QLabel{background:red;color:yellow;font-weight:bold;}")
                         : QStringLiteral("QLabel{background:lime;color:black;font-weight:bold;}"));
}

void AlarmBanner::showAlarmLine(const QString& line)
{
    setActive(true);
    m_alarmLine = line;
    setText(line);
}

void AlarmBanner::clearForBuild() { setText(m_active ? m_alarmLine : QString()); }

void AlarmBanner::showLinkError(const QString& message)
{
    setText(FormatDateTime(QStringLiteral("hh:nn:ss,zzz "), Clock::instance().now()) + message);
}

} // namespace qr
