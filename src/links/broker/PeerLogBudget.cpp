#include "links/broker/PeerLogBudget.h"

#include "platform/FileLog.h"

#include <QStringList>
#include <algorithm>

namespace qr::broker {

void PeerLogBudget::tick(qint64 nowMs)
{
    if (!m_counting || nowMs - m_start < MinuteMs) return;
    if (m_left > 0) {
        QStringList kinds;
        for (const Left& k : m_kinds) kinds << QStringLiteral("%1 for %2").arg(k.count).arg(k.kind);
        FileLog::write(QStringLiteral("MQTT Broker logged %1 lines about connections that did not log in within a minute and left out %2 more: %3")
                           .arg(m_written)
                           .arg(m_left)
                           .arg(kinds.join(QStringLiteral(", "))));
    }
    m_counting = false;
    m_written = 0;
    m_left = 0;
    m_kinds.clear();
}

void PeerLogBudget::write(const QString& line, const QString& kind, qint64 nowMs)
{
    tick(nowMs);
    if (!m_counting) {
        m_counting = true;
        m_start = nowMs;
    }
    if (m_written < m_linesPerMinute) {
        ++m_written;
        FileLog::write(line);
        return;
    }
    ++m_left;
    // the kinds come from this program's own texts (with a user name cut
    // for the log at most), but a few at most are named
    const QString name = kind.left(MaxKindLength);
    auto it = std::find_if(m_kinds.begin(), m_kinds.end(), [&](const Left& k) { return k.kind == name; });
    if (it == m_kinds.end()) {
        if (int(m_kinds.size()) < MaxKinds) {
            it = m_kinds.insert(m_kinds.end(), Left{name, 0});
        } else {
            // the last place counts every kind past the named ones
            it = m_kinds.end() - 1;
            it->kind = QStringLiteral("other reasons");
        }
    }
    ++it->count;
}

} // namespace qr::broker
