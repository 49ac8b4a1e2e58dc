// The release of an alarm from the alarm log window.
#include "alarms/logwindow/TForm20.h"

#include "alarms/ReleaseUnderWay.h"

#include "alarms/AlarmStateWriter.h"
#include "alarms/SirenPort.h"
#include "common/AppException.h"
#include "history/EarlierConnection.h"
#include "history/HistoryConnection.h"
#include "history/HistoryTasks.h"
#include "platform/AlarmBanner.h"
#include "platform/Clock.h"
#include "platform/FileLog.h"
#include "platform/SqlExec.h"
#include "platform/WavePlayer.h"
#include "registry/VariableRegistry.h"
#include "text/DateTimeFormat.h"
#include "text/DayCount.h"
#include "text/NumberText.h"
#include "text/QuotedText.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlError>
#include <QTimer>
#include <QPointer>
#include <QSqlQuery>

namespace qr {

namespace {

enum { ColID = 8, ColLow = 6, ColHigh = 7, ColName = 4 };

// The pause before a release row whose earlier attempt is not settled is looked up again.
constexpr int RetryLookUpMs = 5000;

// The release row as it goes to alarmlog.
struct ReleaseWrite {
    AlarmLogRow row;
    double value = 0, low = 0, high = 0;
    quint64 raise = 0; // the point's raise the operator confirmed the release of
};

// What the release row's INSERT went out on: its answer lost (dropped on the
// way, the server stalled past the read time-out, the attempt's time over),
// the server may have stored it all the same, or may still store it.
struct ReleaseSent {
    ServerConnection on;
    qint64 after = 0; // the table's highest LogID before it went out
    bool out = false;
    bool settled = false; // the earlier attempt's row is known not to be there, nor to come
};

// The point's latch cleared, so that the next pass may raise it again: once
// the release row is stored or queued, so a raise of the next pass comes
// after the release in the history too. A raise of another alarm class
// while the release waited (for the file, for the server) is newer than
// what the operator released: it stays latched, or the next pass would
// raise it a second time.
void clearLatch(VariableRegistry* registry, int id, quint64 raise)
{
    for (AlarmPoint& p : registry->AlarmPoints)
        if (p.ID == id && p.Raise <= raise) p.IsAlarm = false;
    // the raises that came while the release waited follow its row
    ReleaseUnderWay::passHeld(*registry, id);
}

// Called on the worker once the release row is in the history.
void clearLatchLater(VariableRegistry* registry, QPointer<QObject> keeper, int id, quint64 raise)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [registry, keeper, id, raise] { if (keeper) clearLatch(registry, id, raise); },
        Qt::QueuedConnection);
}

// Writes the release row on the windows' worker. A server that is away, or
// refuses it, leaves the row in the alarm queue like every alarm row, also
// when the window closed meanwhile (`keeper`, the banner of the main window,
// keeps the queue's side). A row that went out without an answer is not
// queued blind, which would store it twice: a next attempt ends the
// connection it went out on at the server, looks it up among the rows
// written since, and sends it again only when it is not there.
void storeRelease(HistoryReads& reads, const HistoryServerSettings& settings, const ReleaseWrite& w,
                  VariableRegistry* registry, QObject* keeper, std::shared_ptr<ReleaseUnderWay> way,
                  std::shared_ptr<const ReleaseSent> earlier)
{
    auto sent = std::make_shared<ReleaseSent>();
    reads.write(
        settings,
        [w, earlier, sent, boundMs = HistoryTasks::bounded(settings).ConnectionTimeOut * 1000, registry,
         latchKeeper = QPointer<QObject>(keeper), way](const QSqlDatabase& db) -> HistoryReads::Answer {
            if (earlier) {
                QSqlError error;
                if (!endEarlierConnection(db, earlier->on, boundMs, {}, error)) throw databaseError(error.text());
                if (countOf(db,
                            QStringLiteral("SELECT COUNT(*) FROM alarmlog WHERE LogID > ? AND ID = ? AND AlarmDateTime = ? "
                                           "AND AlarmFlag = 0"),
                            {earlier->after, w.row.ID, w.row.AlarmDateTime})
                    > 0) {
                    way->done();
                    clearLatchLater(registry, latchKeeper, w.row.ID, w.raise);
                    return [] {};
                }
                sent->settled = true;
            }
            const ServerConnection on = serverConnectionOf(db);
            QSqlQuery top(db);
            if (!top.exec(QStringLiteral("SELECT COALESCE(MAX(LogID), 0) FROM alarmlog")) || !top.next())
                throw databaseError(QStringLiteral("AlarmLog: ") + top.lastError().text());
            sent->after = top.value(0).toLongLong();
            sent->on = on;
            // the program's end may have queued it meanwhile
            if (!way->claimSend()) return [] {};
            sent->out = true;
            execSql(db,
                    QStringLiteral("INSERT INTO alarmlog (ID, AlarmDateTime, DataValue, LowLimit, HighLimit, AlarmMessage, "
                                   "AlarmFlag, AlarmPriority) VALUES (?, ?, ?, ?, ?, ?, 0, 0)"),
                    {w.row.ID, w.row.AlarmDateTime, w.value, w.low, w.high, w.row.AlarmMessage}, QStringLiteral("AlarmLog"));
            way->done();
            clearLatchLater(registry, latchKeeper, w.row.ID, w.raise);
            return [] {};
        },
        [w, registry, keeper = QPointer<QObject>(keeper), settings, sent, earlier, way](const QString& error) {
            // the window may be gone: an attempt of its own, which goes on without it
            const auto lookUp = [w, registry, keeper, settings, way](std::shared_ptr<const ReleaseSent> unsure) {
                if (!keeper) return;
                HistoryReads again(keeper, QStringLiteral("AlarmRelease"));
                storeRelease(again, settings, w, registry, keeper, way, std::move(unsure));
            };
            if (sent->out && sent->on.thread != 0 && keeper) {
                FileLog::write(QStringLiteral("Release row not answered, looked up again: ") + error);
                lookUp(sent);
                return;
            }
            if (earlier && !sent->settled && keeper) {
                // still not known whether the earlier attempt stored it: tried
                // again later, never queued blind
                QTimer::singleShot(RetryLookUpMs, keeper, [lookUp, earlier] { lookUp(earlier); });
                return;
            }
            // queued at the program's end already (the end's cut is the error)
            if (!way->claimSend()) return;
            way->done();
            FileLog::write(QStringLiteral("Release row queued: ") + error);
            registry->AlarmQueue.append(w.row);
            clearLatch(registry, w.row.ID, w.raise);
        },
        keeper);
}

} // namespace

void TForm20::DBGrid1DblClick(int row)
{
    if (row < 0 || row >= MyAlarmLog.rowCount()) return;
    ReleaseRow r;
    r.ID = MyAlarmLog.data(MyAlarmLog.index(row, ColID), Qt::EditRole).toInt();
    r.ItemName = MyAlarmLog.data(MyAlarmLog.index(row, ColName), Qt::EditRole).toString();
    r.LowLimit = std::max(0.0, MyAlarmLog.data(MyAlarmLog.index(row, ColLow), Qt::EditRole).toDouble());
    r.HighLimit = std::max(0.0, MyAlarmLog.data(MyAlarmLog.index(row, ColHigh), Qt::EditRole).toDouble());
    // the variable's newest alarm row, off the main thread (a busy cursor meanwhile)
    m_reads.read(
        *m_host.history,
        [this, r](const QSqlDatabase& db) -> HistoryReads::Answer {
            QSqlQuery last = execSql(db, QStringLiteral("SELECT * FROM alarmlog WHERE ID = ? ORDER BY LogID DESC LIMIT 1 ;"),
                                     {r.ID}, QStringLiteral("LastAlarm"));
            if (!last.next()) return {};
            const int flag = last.value(QStringLiteral("AlarmFlag")).toInt();
            const QString message = last.value(QStringLiteral("AlarmMessage")).toString().trimmed();
            // a variable already released (its newest row a release) offers nothing
            if (!(flag > 0 || (flag == 0 && message == QStringLiteral("Acknowledged")))) return {};
            return [this, r] {
                // a release confirmed and not yet in the history (its state
                // waiting for the file, its row for the server): the newest
                // row read is still the alarm, but it is released already
                if (!ReleaseUnderWay::underWay(r.ID)) offerRelease(r);
            };
        },
        [this](const QString& error) { FileLog::write(QStringLiteral("Alarm log: ") + HistoryConnection::safeText(error, *m_host.history)); });
}

void TForm20::offerRelease(const ReleaseRow& r)
{
    m_release = r;
    LbRelease->setText(QStringLiteral("RELEASE ALARM FOR TAG NAME : ") + r.ItemName);
    ConfirmDate->setDateTime(fromDayCount(Clock::instance().now()));
    EdNotes->clear();
    PanelRelease->show();
    PanelRelease->raise();
    ConfirmDate->setFocus();
}

void TForm20::silence(int id, const QString& note)
{
    const AlarmHost& host = *m_host.alarms;
    if (host.banner && host.banner->active()) {
        // the alarm points' states are what CekAlarm shows once the scan's
        // states are stored; they are read from the registry, so a file
        // another program holds never holds the operator's click
        bool any = false;
        for (const AlarmPoint& p : host.registry->AlarmPoints) {
            any = true;
            if (!p.IsAlarm || p.ID != id) continue;
            host.showLine(false, note, false);
            if (p.EnableSound) {
                const QString clip = p.SoundClip;
                if (!clip.isEmpty() && QFile::exists(clip)) {
                    if (host.wave) host.wave->stop();
                } else {
                    closeSiren(host);
                }
            }
        }
        if (!any) {
            if (host.siren && host.siren->isOpen()) closeSiren(host);
            else if (host.wave) host.wave->stop();
            host.showLine(false, note, false);
        }
    } else {
        host.clearBanner();
    }
}

void TForm20::postRelease(const ReleaseRow& row, const QString& note)
{
    const AlarmHost& host = *m_host.alarms;
    VariableRegistry& r = *host.registry;
    // before the row is posted: the variable's current value
    double value = 0;
    quint64 raise = 0;
    for (AlarmPoint& p : r.AlarmPoints) {
        if (p.ID != row.ID) continue;
        raise = p.Raise;
        if (p.ValueIndex >= 0 && p.ValueIndex < r.CurrentValues.count() && !TryStrToFloat(r.IsiData(p.ValueIndex), value)) {
            FileLog::write(QStringLiteral("Release of variable %1: the value \"%2\" is no number; 0 is written")
                               .arg(row.ID)
                               .arg(quotedText(r.IsiData(p.ValueIndex))));
            value = 0;
        }
        break;
    }
    AlarmLogRow out;
    out.ID = row.ID;
    out.AlarmDateTime = ConfirmDate->dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    out.DataValue = FloatToStr(value);
    out.LowLimit = FloatToStr(row.LowLimit);
    out.HighLimit = FloatToStr(row.HighLimit);
    out.AlarmMessage = note;
    const ReleaseWrite write{out, value, row.LowLimit, row.HighLimit, raise};
    auto way = ReleaseUnderWay::begin(r, out);
    // The variable's way out of alarm is stored before the release row goes
    // to the history: a program ended between the two leaves the alarm to be
    // raised again by the next pass, never a latch kept that the history
    // says is released. The state goes the way of the scan's own states,
    // behind those still on their way, so none of them comes after it, and a
    // file another program holds stores it once free rather than losing it.
    // Kept in the writer's journal it counts as stored: the next start stores
    // it before its scan reads, so the row need not wait for a held file (a
    // kill meanwhile would lose the row, the state not).
    if (host.stateWriter) {
        // no wait for it: the click returns whatever the file's state
        const std::uint64_t posted = host.stateWriter->post({{row.ID, AlarmStateWriter::State{0, std::nullopt}}});
        way->stateGoesAs(*host.stateWriter, posted);
        host.stateWriter->whenStored(posted, [self = QPointer<TForm20>(this), keeper = QPointer<QObject>(host.banner),
                                              settings = *m_host.history, write, registry = &r, way] {
            way->stateStored();
            if (self) {
                // the list is read again after the row, on the window's worker
                storeRelease(self->m_reads, settings, write, registry, keeper, way, nullptr);
                self->bsSkinButton2Click();
            } else if (keeper) {
                HistoryReads own(keeper, QStringLiteral("AlarmRelease"));
                storeRelease(own, settings, write, registry, keeper, way, nullptr);
            }
        });
        return;
    }
    execSql(host.config(), QStringLiteral("UPDATE TagVariable SET IsAlarm = ? WHERE ID = ?"), {0, row.ID},
            QStringLiteral("SetTagItem"));
    way->stateStored();
    // The row goes to the history server off the main thread (a busy cursor
    // meanwhile); the list's refresh that follows is read after it.
    storeRelease(m_reads, *m_host.history, write, &r, host.banner, way, nullptr);
}

void TForm20::bsSkinButton1Click()
{
    const QString note = EdNotes->text().trimmed();
    if (m_release && ReleaseUnderWay::underWay(m_release->ID)) {
        // released meanwhile (the offer came before a release was confirmed)
        m_release.reset();
    } else if (m_release) {
        const ReleaseRow row = *m_release;
        // a silence refused by the configuration file leaves the release
        // offered, so the operator can confirm it again
        silence(row.ID, note);
        m_release.reset();
        postRelease(row, note);
    } else {
        silence(-1, note);
    }
    PanelRelease->hide();
    bsSkinButton2Click();
}

void TForm20::bsSkinButton3Click()
{
    m_release.reset();
    PanelRelease->hide();
}

} // namespace qr
