/*
 * Gathers rebuild faults into lines keyed by head, fault and outcome. It collects each line's
 * items and writes every line to the file log on flush, in first-seen order.
 */
#include "registry/RebuildLog.h"

#include "platform/FileLog.h"

namespace qr::reload {

namespace {

QString variableHead(int id, const QString& notes)
{
    // inserted in one pass, so a "%1" inside a name stays as it is
    return QStringLiteral("Registry rebuild: variable \"%1\" (ID %2) ").arg(FileLog::name(notes), QString::number(id));
}

} // namespace

void RebuildLog::add(const QString& head, const QString& fault, const QString& item, const QString& outcome)
{
    // The newline separators keep different splits apart: head "a" with fault "bc" and head "ab"
    // with fault "c" give different keys. The item is not part of the key, so a row's columns with
    // one fault share a line.
    const QString key = head + QLatin1Char('\n') + fault + QLatin1Char('\n') + outcome;
    auto it = m_index.constFind(key);
    if (it == m_index.constEnd()) {
        it = m_index.insert(key, m_lines.size());
        m_lines.push_back({head, fault, outcome, {}});
    }
    Line& line = m_lines[*it];
    // An empty item, or one already listed, adds nothing, so a repeated column does not grow the
    // line.
    if (!item.isEmpty() && !line.items.contains(item)) line.items << item;
}

void RebuildLog::variable(int id, const QString& notes, const QString& what)
{
    add(variableHead(id, notes), what, QString(), QString());
}

void RebuildLog::variableColumn(int id, const QString& notes, const QString& fault, const QString& column,
                                const QString& text, const QString& outcome)
{
    add(variableHead(id, notes), fault, QStringLiteral("%1 (\"%2\")").arg(column, FileLog::name(text)), outcome);
}

void RebuildLog::topicsColumn(const QString& notes, const QString& fault, const QString& column, const QString& outcome)
{
    add(QStringLiteral("Registry rebuild: MQTTTopics row of \"%1\" ").arg(FileLog::name(notes)), fault, column, outcome);
}

void RebuildLog::flush()
{
    for (const Line& l : m_lines)
        FileLog::write(l.head + l.fault + (l.items.isEmpty() ? QString() : QLatin1Char(' ') + l.items.join(QStringLiteral(", ")))
                       + l.outcome);
    // The lines are cleared so that a later flush, such as the destructor's, does not write them
    // twice.
    m_lines.clear();
    m_index.clear();
}

} // namespace qr::reload
