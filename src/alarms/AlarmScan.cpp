#include "alarms/AlarmScan.h"

#include "alarms/ReleaseUnderWay.h"
#include "alarms/SirenPort.h"
#include "common/AppException.h"
#include "platform/Clock.h"
#include "platform/FileLog.h"
#include "platform/MarkedTimer.h"
#include "platform/SqlExec.h"
#include "platform/WavePlayer.h"
#include "registry/VariableRegistry.h"
#include "text/DateTimeFormat.h"
#include "text/QuotedText.h"

#include <QFile>
#include <QHash>
#include <QSqlQuery>
#include <QVariant>

namespace qr {

namespace {

// Re-arms the scan timer when the pass ends, however it ends.
struct RearmGuard {
    MarkedTimer& timer;
    ~RearmGuard()
    {
        timer.setInterval(100);
        timer.setEnabled(true);
    }
};

QString variableName(const VariableRegistry& r, const AlarmPoint& p)
{
    return p.ValueIndex >= 0 && p.ValueIndex < r.CurrentValues.count() ? r.CurrentValues.nameAt(p.ValueIndex)
                                                                        : QString::number(p.ID);
}

} // namespace

void AlarmScan::TimeAlarmTimer(MarkedTimer& timer)
{
    if (!m_host.registry->ValuesProduced || timer.tag() == tag::Stopped) return;
    timer.setEnabled(false);
    const RearmGuard rearm{timer};
    pass();
}

void AlarmScan::reload()
{
    m_points.clear();
    std::vector<AlarmPoint>& points = m_host.registry->AlarmPoints;
    if (points.empty()) return;
    // the states still on their way are read back as stored
    if (m_host.stateWriter) m_host.stateWriter->waitWritten(AlarmStateWriter::ReaderWaitMs);
    // A state the file kept the writer from storing (another program holds
    // it) is newer than the file, and than the variables read from it: a
    // point taken for normal again would be raised a second time. Taken
    // before the read: what the writer stores meanwhile is in the read.
    const AlarmStateWriter::Batch waiting = m_host.stateWriter ? m_host.stateWriter->waiting() : AlarmStateWriter::Batch{};
    struct Stored {
        int priority = 0;
        bool isAlarm = false;
    };
    QHash<int, Stored> stored;
    QSqlQuery q = execSql(m_host.config(), QStringLiteral("SELECT ID, AlarmPriority, IsAlarm FROM TagVariable WHERE EnableAlarm <> 0"));
    while (q.next()) stored.insert(q.value(0).toInt(), {q.value(1).isNull() ? 0 : q.value(1).toInt(), q.value(2).toInt() != 0});
    m_points.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        PointState& s = m_points[i];
        s.id = points[i].ID;
        const auto row = stored.constFind(s.id);
        s.stored = row == stored.cend() ? NoRow : row->priority;
        // the variables were read a while before (the restart's earlier
        // step), the writer perhaps storing meanwhile
        if (row != stored.cend()) points[i].IsAlarm = row->isAlarm;
        if (const auto w = waiting.constFind(s.id); w != waiting.cend()) {
            if (w->isAlarm) points[i].IsAlarm = *w->isAlarm != 0;
            if (w->priority && s.stored != NoRow) s.stored = *w->priority;
        }
        if (points[i].DataDisplay == BooleanDisplay) continue;
        QString bad;
        const std::optional<AlarmLimits> limits = readAlarmLimits(points[i], &bad);
        s.limitsOk = limits.has_value();
        if (limits) s.limits = *limits;
        else
            FileLog::write(QStringLiteral("Alarm of variable %1 (ID %2): the limit \"%3\" is no number; the variable is not scanned")
                               .arg(variableName(*m_host.registry, points[i]))
                               .arg(s.id)
                               .arg(bad));
    }
}

void AlarmScan::ensureState()
{
    const std::vector<AlarmPoint>& points = m_host.registry->AlarmPoints;
    bool same = m_points.size() == points.size();
    for (size_t i = 0; same && i < points.size(); ++i) same = m_points[i].id == points[i].ID;
    if (!same) reload();
}

void AlarmScan::pass()
{
    ensureState();
    // the states of the pass are handed on however it ends
    struct CommitAtEnd {
        AlarmScan& scan;
        ~CommitAtEnd() { scan.commitWrites(); }
    } commitAtEnd{*this};
    std::vector<AlarmPoint>& points = m_host.registry->AlarmPoints;
    for (size_t i = 0; i < points.size(); ++i) {
        if (points[i].DataDisplay == BooleanDisplay) testBoolean(points[i], m_points[i]);
        else testNumeric(points[i], m_points[i]);
    }
}

void AlarmScan::write(int id, const AlarmStateWriter::State& state) { AlarmStateWriter::merge(m_writes, {{id, state}}); }

void AlarmScan::commitWrites()
{
    if (m_writes.isEmpty()) return;
    AlarmStateWriter::Batch batch;
    batch.swap(m_writes);
    if (m_host.stateWriter) {
        m_host.stateWriter->post(batch);
        return;
    }
    // all of a pass in one transaction: one commit however many points changed
    try {
        AlarmStateWriter::store(m_host.config(), batch);
    } catch (const AppException& e) {
        for (auto it = batch.begin(); it != batch.end(); ++it)
            FileLog::write(QStringLiteral("Alarm state of variable ID %1 not stored: %2").arg(it.key()).arg(e.message()));
    }
}

void AlarmScan::storeNormal(PointState& s)
{
    if (s.stored == NoRow || s.stored == AlarmNormal) return;
    write(s.id, {std::nullopt, AlarmNormal});
    s.stored = AlarmNormal;
}

void AlarmScan::testNumeric(AlarmPoint& point, PointState& s)
{
    if (!s.limitsOk) return;
    const VariableRegistry& r = *m_host.registry;
    if (point.ValueIndex < 0 || point.ValueIndex >= r.CurrentValues.count()) return;
    const ValueList::Entry& entry = r.CurrentValues.entry(point.ValueIndex);
    float value = 0;
    if (!entry.hasSeparator || !toSingle(entry.value, value)) {
        // A value that is no number leaves the alarm state as it is.
        if (!s.badValueLogged) {
            s.badValueLogged = true;
            FileLog::write(QStringLiteral("Alarm of variable %1: the value \"%2\" is no number; the alarm state stays")
                               .arg(entry.name, quotedText(entry.value)));
        }
        return;
    }
    s.badValueLogged = false;

    const AlarmState state = classifyAlarm(s.limits, value);
    if (state == AlarmNormal) {
        storeNormal(s);
        return;
    }
    if (s.stored != NoRow && s.stored != state) point.IsAlarm = false;
    if (point.IsAlarm) return;
    point.IsAlarm = true;
    raise(point, s, numericRaise(point, s.limits, value, state), true);
}

void AlarmScan::testBoolean(AlarmPoint& point, PointState& s)
{
    if (point.IsAlarm) return;
    const VariableRegistry& r = *m_host.registry;
    if (point.ValueIndex < 0 || point.ValueIndex >= r.CurrentValues.count()) return;
    const ValueList::Entry& entry = r.CurrentValues.entry(point.ValueIndex);
    const QString value = entry.hasSeparator ? entry.value : QString();
    if (value != point.LowLimit) return;
    point.IsAlarm = true;
    raise(point, s, booleanRaise(point, value), false);
}

void AlarmScan::raise(AlarmPoint& point, PointState& s, const AlarmRaise& v, bool numeric)
{
    // main thread only, as every pass
    static quint64 raises = 0;
    point.Raise = ++raises;
    const double now = Clock::instance().now();
    if (m_host.history()) {
        AlarmLogRow row;
        row.ID = point.ID;
        row.AlarmDateTime = FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), now);
        row.DataValue = v.DataValue;
        row.LowLimit = v.LowLimit;
        row.HighLimit = v.HighLimit;
        row.AlarmMessage = v.AlarmMessage;
        row.AlarmFlag = v.AlarmFlag;
        row.AlarmPriority = v.AlarmPriority;
        // a release of the point under way writes its row first: this
        // raise is newer and stays the one the history offers to release
        if (!ReleaseUnderWay::holdRaise(*m_host.registry, row)) m_host.registry->AlarmQueue.append(std::move(row));
    }

    if (s.stored != NoRow) {
        if (numeric) {
            write(s.id, {1, v.AlarmPriority});
            s.stored = v.AlarmPriority;
        } else {
            write(s.id, {1, std::nullopt});
        }
    }

    m_host.showLine(true, v.AlarmMessage, numeric);

    if (!point.EnableSound) return;
    if (!point.SoundClip.isEmpty() && QFile::exists(point.SoundClip)) {
        if (m_host.wave) {
            m_host.wave->setFileName(point.SoundClip);
            m_host.wave->play();
        }
    } else if (m_host.siren && !m_host.siren->open()) {
        // The box waits for the operator: the states found so far are
        // handed on first, so they do not wait for the box and no other
        // writer of the configuration file meets a lock while it is open.
        commitWrites();
        alarmPortErrorBox();
    }
}

} // namespace qr
