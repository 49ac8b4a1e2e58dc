/*
 * Runs one window's event passes. For each loaded event, conditionResult builds a ">" string with
 * one digit per evaluated condition; the event takes its active step only when no "0" appears, and
 * its release step otherwise. While the conditions are evaluated, the parser is bound to the
 * registry's current values. The active step stamps m_stepTime before the action stage runs, so
 * queueEventLogRow can use it. endPass and stopEngine only set flags, and pass checks them after
 * each event.
 */
#include "alarms/EventEngine.h"

#include "engine/CLineParser.h"
#include "platform/Clock.h"
#include "platform/MarkedTimer.h"
#include "registry/VariableRegistry.h"
#include "text/DateTimeFormat.h"
#include "text/DateTimeParse.h"
#include "text/TextTemplates.h"

#include <exception>

namespace qr {

namespace {

// The parser's Evaluate result must equal this text exactly; any other result counts as false.
const QString TrueText = QStringLiteral("TRUE");

// Binds the parser to the registry for one pass and leaves it unbound.
class PassBinding {
public:
    PassBinding(TLineParser& parser, const RegistryBinding& binding) : m_parser(parser) { binding.bind(parser); }
    // Clearing both callbacks leaves the parser unbound even when an exception escapes
    // conditionResult.
    ~PassBinding()
    {
        m_parser.OnFindVar = nullptr;
        m_parser.OnVarValue = nullptr;
    }
    PassBinding(const PassBinding&) = delete;
    PassBinding& operator=(const PassBinding&) = delete;

private:
    TLineParser& m_parser;
};

QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

} // namespace

void queueEventLogRows(EventEngine& engine, EventRow& event)
{
    for (const EventActionRow& a : event.actions)
        if (a.NewDataValue.isEmpty()) engine.queueEventLogRow(event, a);
}

EventEngine::EventEngine(VariableRegistry& registry, TLineParser& parser, QString configConnection)
    : runActions(queueEventLogRows),
      m_registry(registry),
      m_parser(parser),
      m_configConnection(std::move(configConnection)),
      m_binding(registry.CurrentValues)
{
}

void EventEngine::load(int panelId)
{
    m_panelId = panelId;
    m_events = loadPanelEvents(QSqlDatabase::database(m_configConnection, false), panelId, m_registry.CurrentValues);
    if (loaded) loaded(*this);
}

void EventEngine::stopEngine()
{
    m_endPass = true;
    if (m_timer) m_timer->setTag(tag::Stopped);
}

void EventEngine::holdUntilReleased(int eventId)
{
    for (EventRow& e : m_events)
        if (e.EventID == eventId) e.held = true;
}

void EventEngine::VrEventTimer(MarkedTimer& timer) { pass(&timer); }

void EventEngine::pass(MarkedTimer* timer)
{
    // A null timer is never stopped, so a test pass always runs.
    auto stopped = [timer] { return timer && timer->tag() == tag::Stopped; };
    if (stopped()) return;
    m_timer = timer;
    // Clears a stop request left from an earlier pass, so only actions run in this pass can end it
    // early.
    m_endPass = false;
    for (size_t i = 0; i < m_events.size(); ++i) {
        EventRow& e = m_events[i];
        const QString result = conditionResult(e);
        // An event with no conditions, or with only skipped change tests, yields ">" alone and is
        // active on every pass.
        if (!result.contains(QLatin1Char('0'))) activeStep(e);
        else releaseStep(e);
        if ((rules.stopMarkEndsPass && stopped()) || m_endPass) break;
    }
    m_timer = nullptr;
    // stopped() is true here only with a non-null timer, so the dereference is guarded.
    if (rules.stopMarkEndsPass && stopped()) timer->setEnabled(false);
}

bool EventEngine::evaluatesTrue(const QString& expression)
{
    // A condition that does not parse or evaluate does not hold.
    try {
        m_parser.Parse(expression);
        return m_parser.Evaluate() == TrueText;
    } catch (const std::exception&) {
        return false;
    }
}

QString EventEngine::conditionResult(EventRow& event)
{
    const PassBinding bound(m_parser, m_binding);
    QString result(1, QLatin1Char('>'));
    for (EventCondition& c : event.conditions) {
        if (c.changeTest) {
            const int i = c.NodeID;
            // NodeID is -1 when the condition's item names no variable, so such a change test adds
            // no digit.
            if (i < 0 || i >= m_registry.CurrentValues.count() || i >= m_registry.PreviousValues.count()) continue;
            QString now = m_registry.CurrentValues.valueAt(i).trimmed();
            QString old = m_registry.PreviousValues.valueAt(i).trimmed();
            if (c.textTest) {
                now = quoted(now);
                old = quoted(old);
            }
            // Symbol "=" asks whether the value changed, so current 5 and previous 3 give "5 <>
            // 3", which is TRUE. Any other symbol asks whether the two are equal. Quoting makes
            // the parser compare texts.
            const QString expression =
                now + (c.ConditionSymbol == QLatin1String("=") ? QStringLiteral(" <> ") : QStringLiteral(" = ")) + old;
            const bool changed = evaluatesTrue(expression);
            if (changed) {
                // the change is consumed: the next pass sees none
                m_registry.PreviousValues.beginUpdate();
                m_registry.PreviousValues.setEntry(i, m_registry.CurrentValues.entry(i));
                m_registry.PreviousValues.endUpdate();
            }
            result += QLatin1Char(changed ? '1' : '0');
        } else if (!c.textTest || !rules.compareTexts) {
            result += QLatin1Char(evaluatesTrue(c.ConditionParameter) ? '1' : '0');
        } else {
            const int i = m_registry.CurrentValues.indexOfName(c.ioVarName);
            bool ok = false;
            if (i >= 0) {
                // Both sides are trimmed, so " ON" equals "ON"; a variable not found gives "0".
                const bool same = c.DataValue.trimmed() == m_registry.CurrentValues.valueAt(i).trimmed();
                ok = c.ConditionSymbol == QLatin1String("=") ? same : !same;
            }
            result += QLatin1Char(ok ? '1' : '0');
        }
    }
    return result;
}

void EventEngine::activeStep(EventRow& e)
{
    if (e.held) return;
    // Only RunOnce events keep the latch, so the others run their actions on every active pass.
    if (!e.RunOnce && e.EventAction) e.EventAction = false;
    if (e.EventAction) return;
    // The latch is set before the actions run, so later active passes return at the check above
    // until a release clears it.
    if (e.RunOnce) e.EventAction = true;
    m_stepTime = Clock::instance().now();
    if (runActions) runActions(*this, e);
}

void EventEngine::releaseStep(EventRow& e)
{
    // A hold ends on any pass whose conditions fail, even when the event never latched.
    e.held = false;
    // Only a RunOnce event that fired has its latch set, so only such an event runs release
    // actions.
    if (!e.EventAction) return;
    if (rules.clearLatchFirst) e.EventAction = false;
    if (releaseActions) releaseActions(*this, e);
    if (clearNoticeMarker) clearNoticeMarker();
    e.EventAction = false;
}

void EventEngine::queueEventLogRow(const EventRow& event, const EventActionRow& action)
{
    const double now = Clock::instance().now();
    // A zero m_stepTime means no active step has run yet, so the current time is used instead.
    double when = rules.stampWithStepTime && m_stepTime != 0 ? m_stepTime : now;
    // With ActionName "Start @ StartTime", the registry variable StartTime is looked up; its value
    // is used when it parses as a date and time, and the current time otherwise.
    const int at = rules.stampWithStepTime ? -1 : action.ActionName.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        const int i = m_registry.indexOf(action.ActionName.mid(at + 1).trimmed());
        if (i >= 0) when = TryStrToDateTime(m_registry.IsiData(i), DateReading{}, now).value_or(now);
    }
    EventLogRow row;
    row.EventName = UpdateREQ(event.EventName, m_registry.CurrentValues);
    row.DataDateTime = FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), when);
    row.ID = action.ID;
    // A ParamID of -1, or one past the current values, leaves the value empty.
    row.DataValue = action.ParamID >= 0 && action.ParamID < m_registry.CurrentValues.count()
                        ? m_registry.IsiData(action.ParamID)
                        : QString();
    m_registry.EventQueue.append(std::move(row));
}

} // namespace qr
