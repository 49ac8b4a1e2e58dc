#include "registry/DdeVariables.h"
#include "registry/FormulaRows.h"

#include "platform/DdeClient.h"
#include "platform/MarkedTimer.h"
#include "platform/Notices.h"
#include "registry/ValueProducer.h"

namespace qr {

namespace {

const QString LinkErrorRecord = QStringLiteral("DDE link");

void showCannotPokeNotice()
{
    Notices::instance().show(QString(), QStringLiteral("<P align=\"center\"><b>WARNING</b></P><br><br>"
                                                       "TALVO Quantrove Cannot Poke Data to DDE Server"));
}

} // namespace

DdeSource parseDdeSource(const QString& source)
{
    DdeSource s;
    const qsizetype bar = source.indexOf(QLatin1Char('|'));
    if (bar < 0) return s;
    const qsizetype start = source.startsWith(QLatin1Char('=')) ? 1 : 0;
    s.service = source.mid(start, bar - start).trimmed();
    const qsizetype bang = source.indexOf(QLatin1Char('!'), bar + 1);
    if (bang < 0) return s;
    s.topic = source.mid(bar + 1, bang - bar - 1).trimmed();
    s.item = cutText(source.mid(bang + 1)).trimmed();
    return s;
}

DdeVariables::DdeVariables(VariableRegistry& registry, DdeClient& conversation)
    : m_registry(registry), m_conv(conversation)
{
}

void DdeVariables::requestPoke(const QString& source, const QString& value)
{
    const DdeSource s = parseDdeSource(source);
    m_pending = {s.service, s.topic, s.item, value};
}

void DdeVariables::resetConversation()
{
    m_pending.clear();
    m_conversationTag = 1;
    m_conv.closeLink();
    m_conv.setLink(QString(), QString());
    m_conversationTag = 0;
}

void DdeVariables::TimeDDETimer(const MarkedTimer& timer)
{
    if (timer.tag() == tag::Stopped) return;
    std::vector<VariableRecord>& table = m_registry.DdeTable;
    if (table.empty() || !table.front().Scaling.contains(QLatin1Char('|')) || m_conversationTag != 0) {
        m_registry.ValuesProduced = true;
        return;
    }
    const QString& first = table.front().Scaling;
    // An exception while linking or reading ends the tick at once: the link
    // stays as it is and ValuesProduced is not raised.
    try {
        const DdeSource s = parseDdeSource(first);
        m_conv.closeLink();
        m_conv.setLink(s.service, s.topic);
        m_conv.openLink(); // a server that does not answer fails quietly: nothing is read
    } catch (...) {
        m_errors.note(LinkErrorRecord, std::current_exception());
        return;
    }
    if (first.contains(QLatin1Char('!')) && first.startsWith(QLatin1Char('=')) && m_conversationTag == 0
        && timer.tag() != tag::Stopped) {
        // a poke tick reads nothing: the written item is read back next tick
        const bool goOn = m_pending.waiting() ? servePendingPoke() : readRecords(timer);
        if (!goOn) return;
    }
    m_conv.closeLink();
    m_registry.ValuesProduced = true;
}

bool DdeVariables::servePendingPoke()
{
    // The poke stays pending until it has really been tried; a link that
    // cannot be opened counts as a failed poke and is reported.
    bool attempted = false;
    bool accepted = false;
    try {
        m_conv.closeLink();
        m_conv.setLink(m_pending.Service, m_pending.Topic);
        const bool open = m_conv.openLink();
        attempted = true;
        accepted = open && m_conv.poke(m_pending.Item, m_pending.Value);
    } catch (...) {
        m_errors.note(LinkErrorRecord, std::current_exception());
        if (!attempted) return false;
        accepted = false;
    }
    if (!accepted) showCannotPokeNotice();
    m_conv.closeLink();
    m_pending.clear();
    return true;
}

bool DdeVariables::readRecords(const MarkedTimer& timer)
{
    std::vector<VariableRecord>& table = m_registry.DdeTable;
    for (size_t i = 0; i < table.size() && timer.tag() != tag::Stopped; ++i) {
        VariableRecord& r = table[i];
        const DdeSource s = parseDdeSource(r.Scaling);
        QString value;
        try {
            // re-link only when the service or topic changes from the last record's
            if (s.service != m_conv.service() || s.topic != m_conv.topic()) {
                m_conv.closeLink();
                m_conv.setLink(s.service, s.topic);
                m_conv.openLink();
            }
            value = m_conv.requestItem(s.item).trimmed();
        } catch (...) {
            m_errors.note(LinkErrorRecord, std::current_exception());
            return false;
        }
        // an empty text leaves the variable as it is: no store, no log, no publish
        if (value.isEmpty()) continue;
        m_errors.run(r.Notes, [&] { produce(r, int(i), value); });
    }
    return true;
}

void DdeVariables::produce(VariableRecord& r, int position, QString value)
{
    if (r.ValueIndex >= 0) {
        if (m_scaler && scalesByOwnName(r.Notes, r.DefaultData)) value = m_scaler(r.DefaultData, r.Notes, value);
        m_registry.store(r.ValueIndex, value);
        if (r.LogEveryUpdate) queueHistoryRow(m_registry, r.Notes, value.trimmed());
    }
    // the value just read is compared, so a record without an entry publishes too
    publishValueOnChange(r, position, value, m_client);
}

} // namespace qr
