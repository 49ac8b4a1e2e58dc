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
    // the alarm on the banner is in CekAlarm once the scan's states on their
    // way are stored (after an outage of the file, the writer's pause)
    if (host.stateWriter) host.stateWriter->waitWritten(AlarmStateWriter::ReaderWaitMs);
    QSqlQuery q = execSql(host.config(),
                          QStringLiteral("SELECT ID, Notes, IsAlarm, EnableSound, SoundClip, LowLimit, HighLimit FROM CekAlarm"));
    while (q.next()) {
        if (!q.value(2).toBool()) continue;
        const int id = q.value(0).toInt();
        const QString name = q.value(1).toString();
        if (host.history()) {
            const int index = r.indexOf(name);
            if (index >= 0) {
                AlarmLogRow row;
                row.ID = id;
                row.AlarmDateTime = FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), Clock::instance().now());
                row.DataValue = r.IsiData(index);
                row.LowLimit = limitNumber(q.value(5).toString());
                row.HighLimit = limitNumber(q.value(6).toString());
                row.AlarmMessage = QStringLiteral("Acknowledged");
                row.AlarmFlag = 0;
                row.AlarmPriority = 1;
                r.AlarmQueue.append(std::move(row));
            }
        }
        host.showLine(false, QStringLiteral("Acknowledged"), true);
        if (q.value(3).toBool()) {
            const QString clip = q.value(4).toString();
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
