/*
 * Switches on the periodic timers that have work after a rebuild: each kind's device and program
 * timer whose count is above zero, then the date, time, DDE, mail, coil, counter, alarm and
 * history-log timers. Timers are looked up by name through the context, and a name with no timer
 * is passed over.
 */
#include "registry/PlayTimer.h"

#include "common/AppException.h"
#include "platform/MarkedTimer.h"

#include <QSqlError>
#include <QSqlQuery>

namespace qr {

namespace {

void start(PlayTimerContext& ctx, const char* name)
{
    // A found timer gets the Running tag before it is enabled.
    if (MarkedTimer* t = ctx.findTimer(QLatin1String(name))) {
        t->setTag(tag::Running);
        t->setEnabled(true);
    }
}

} // namespace

void PlayTimer(PlayTimerContext& ctx)
{
    VariableRegistry& r = ctx.registry;
    const KindCounts& c = r.Counts;
    r.ValuesProduced = false;

    // Indexed by value kind. Kinds 0 and 1 have timers with their own names, started separately,
    // so their slots stay null and both loops begin at 2.
    static const char* device[] = {nullptr, nullptr, "Time16MB", "Time16UMB", "Time32MB", "Time32UMB",
                                   "TimeF32MB", "TimeFloMB", "TimeDblMB", "TimerM1MB"};
    static const char* program[] = {nullptr, nullptr, "Time16Var", "Time16UVar", "Time32Var", "Time32UVar",
                                    "TimeF32Var", "TimeFloVar", "TimeDblVar", "TimerM1Var"};
    if (c.DeviceKindCount[0] > 0) start(ctx, "TimeStringMB");
    for (int k = 2; k < ValueKindCount; ++k)
        if (c.DeviceKindCount[size_t(k)] > 0) start(ctx, device[k]);
    if (c.ProgramKindCount[0] > 0) start(ctx, "TimeStringVar");
    for (int k = 2; k < ValueKindCount; ++k)
        if (c.ProgramKindCount[size_t(k)] > 0) start(ctx, program[k]);

    if (c.DateKindCount > 0) start(ctx, "TimerDate");
    if (c.TimeKindCount > 0) start(ctx, "TimerTime");
    if (c.DateTimeKindCount > 0) start(ctx, "TimerDateTime");

    if (!r.DdeTable.empty()) {
        // The DDE conversation is reset, when the context gives a reset, before its timer starts.
        if (ctx.resetDdeConversation) ctx.resetDdeConversation();
        start(ctx, "TimeDDE");
    }
    if (r.MailConfigCount > 0) start(ctx, "TimeEmail");
    if (c.ProgramKindCount[1] > 0) start(ctx, "TimeCoilVar");
    if (c.DeviceKindCount[1] > 0) start(ctx, "TimeCoilMB");

    // counter timers keep the Tag the rebuild gave them
    QSqlQuery q(ctx.db);
    if (!q.exec(QStringLiteral("SELECT ID FROM TagVariable WHERE DataDisplay = 'Function Counter' ORDER BY ID")))
        throw databaseError(q.lastError().text());
    // Each Function Counter row's timer is named PollData followed by its ID, e.g. ID 7 gives
    // PollData7; a row without such a timer is skipped.
    while (q.next())
        if (MarkedTimer* t = ctx.findTimer(QStringLiteral("PollData") + q.value(0).toString())) t->setEnabled(true);

    if (!r.AlarmPoints.empty()) {
        if (MarkedTimer* t = ctx.findTimer(QStringLiteral("TimeAlarm"))) {
            t->setTag(tag::Running);
            t->setInterval(15000);
            t->setEnabled(true);
        }
    }
    if (!q.exec(QStringLiteral("SELECT count(*) FROM ViewActive"))) throw databaseError(q.lastError().text());
    // A query that returns no row leaves the count at 0, so no log timer starts.
    r.LogScheduleCount = q.next() ? q.value(0).toInt() : 0;
    // The log timer needs both a schedule row and a ready history server.
    if (r.LogScheduleCount > 0 && ctx.HistoryServerReady)
        if (MarkedTimer* t = ctx.findTimer(QStringLiteral("TimerLog"))) StartLogTimer(*t);
    r.ValuesProduced = false;
}

void StartLogTimer(MarkedTimer& t)
{
    // This is the same tag and 15 s interval the alarm timer gets, set anew on every call.
    t.setTag(tag::Running);
    t.setInterval(15000);
    t.setEnabled(true);
}

} // namespace qr
