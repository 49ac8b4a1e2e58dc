#include "alarms/Acknowledge.h"

#include "alarms/AlarmClassify.h"
#include "alarms/AlarmStateWriter.h"
#include "alarms/SirenPort.h"
#include "platform/AlarmBanner.h"
#include "platform/Clock.h"
#include "platform/SqlExec.h"
#include "platform/WavePlayer.h"
#include "registry/VariableRegistry.h"
#include "text/DateTimeFormat.h"
#include "text/NumberText.h"

#include <QFile>
#include <QSqlQuery>
#include <QVariant>

namespace qr {

namespace {

// A limit text as the acknowledge row writes it: empty, or no number, is 0.
QString limitNumber(const QString& text)
{
    double d = 0;
    if (!TryStrToFloat(text, d)) d = 0;
    return FloatToStr(d);
}

} // namespace

void PanAlarmClick(const AlarmHost& host)
{
    if (!host.banner || !host.banner->active()) {
        host.clearBanner();
        return;
    }

    VariableRegistry& r = *host.registry;
    // the alarm points' states are what CekAlarm shows once the scan's
    // states are stored; they are read from the registry, so a file another
    // program holds never holds the operator's click
    for (const AlarmPoint& p : r.AlarmPoints) {
        if (!p.IsAlarm) continue;
        if (host.history()) {
            const int index = p.ValueIndex;
            if (index >= 0 && index < r.CurrentValues.count()) {
                AlarmLogRow row;
                row.ID = p.ID;
                row.AlarmDateTime = FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), Clock::instance().now());
                row.DataValue = r.IsiData(index);
                row.LowLimit = limitNumber(p.LowLimit);
                row.HighLimit = limitNumber(p.HighLimit);
                row.AlarmMessage = QStringLiteral("Acknowledged");
                row.AlarmFlag = 0;
                row.AlarmPriority = 1;
                r.AlarmQueue.append(std::move(row));
            }
        }
        host.showLine(false, QStringLiteral("Acknowledged"), true);
        if (p.EnableSound) {
            const QString clip = p.SoundClip;
            if (!clip.isEmpty() && QFile::exists(clip)) {
                if (host.wave) host.wave->stop();
            } else {
                closeSiren(host);
            }
        }
    }

    if (host.banner->active()) {
        if (host.siren && host.siren->isOpen()) closeSiren(host);
        if (host.wave) host.wave->stop();
        host.clearBanner();
    }
}

} // namespace qr
