/*
 * Shows timestamped alarm lines on the banner or the news ticker, clears the banner, and reports a
 * siren port that will not close. Each step is skipped when its widget pointer is null.
 */
#include "alarms/AlarmHost.h"

#include "alarms/SirenPort.h"
#include "platform/AlarmBanner.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "text/DateTimeFormat.h"
#include "widgets/ScrollText.h"

namespace qr {

void AlarmHost::showLine(bool red, const QString& message, bool viaTicker) const
{
    const QString text =
        FormatDateTime(QStringLiteral("dd-mmm-yyyy hh:nn:ss"), Clock::instance().now()) + QStringLiteral("  ") + message;
    if (banner) banner->setActive(red);
    // The ticker is used only if a ticker exists and the callback is set and returns true. It is
    // emptied and refilled while inactive; the banner then gets only its colour, not the text.
    if (viaTicker && ticker && showNewsTicker && showNewsTicker()) {
        ticker->setActive(false);
        ticker->setText(QString());
        ticker->setText(text);
        ticker->update();
        ticker->setActive(true);
        return;
    }
    if (!banner) return;
    // Red lines go through showAlarmLine, and lime lines become the plain caption.
    if (red) banner->showAlarmLine(text);
    else banner->setText(text);
}

void AlarmHost::clearBanner() const
{
    if (!banner) return;
    banner->setActive(false);
    banner->setText(QString());
}

void alarmPortErrorBox()
{
    Dialogs::instance().message(BoxKind::Error, QStringLiteral("Cannot Open Alarm Port, Please Cek Your Alarm Comunication.."));
}

void closeSiren(const AlarmHost& host)
{
    // Without a siren nothing is done; the box appears only when close() reports failure.
    if (host.siren && !host.siren->close()) alarmPortErrorBox();
}

} // namespace qr
