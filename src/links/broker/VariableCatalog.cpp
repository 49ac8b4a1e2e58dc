/*
 * Reads the variable rows into a list, then builds two indexes over it: a caseless name map to the
 * first row of each name, and a topic trie holding each row under its topic and its name. The
 * query runs before clear(), so a query that throws leaves the earlier rows and indexes untouched.
 */
#include "links/broker/VariableCatalog.h"

#include "platform/SqlExec.h"

namespace qr::broker {

void VariableCatalog::load(QSqlDatabase db)
{
    QSqlQuery q = execSql(db, QStringLiteral("SELECT Notes, PublishName, ReadOnly FROM TagVariable ORDER BY Notes"), {},
                          QStringLiteral("MQTT Broker"));
    clear();
    while (q.next()) {
        CatalogVariable v;
        v.notes = q.value(0).toString().trimmed();
        const QString publish = q.value(1).isNull() ? QString() : q.value(1).toString().trimmed();
        v.topic = publish.isEmpty() ? v.notes : publish;
        // A NULL ReadOnly counts as read-only, and so does any non-zero number; only 0 makes the
        // row writable.
        v.readOnly = q.value(2).isNull() || q.value(2).toInt() != 0;
        if (v.topic.isEmpty()) continue; // a row without any name is never offered
        m_variables.push_back(std::move(v));
    }
    // the first row of a name answers for it, as the value lists do
    m_byName.clear();
    // Walking backwards inserts the lowest row of a duplicate name last, so it overwrites the
    // others; for example, rows 3 and 7 both named "Pump" leave Pump -> 3.
    for (int i = int(m_variables.size()) - 1; i >= 0; --i) m_byName.insert(CaselessKey(m_variables[size_t(i)].notes), i);
    for (int i = 0; i < int(m_variables.size()); ++i) {
        m_names.insert(m_variables[size_t(i)].topic, i);
        // A row with an empty name still gets its topic entry; only non-empty names get a second
        // one.
        if (!m_variables[size_t(i)].notes.isEmpty()) m_names.insert(m_variables[size_t(i)].notes, i);
    }
}

void VariableCatalog::clear()
{
    m_variables.clear();
    m_byName.clear();
    m_names.clear();
}

const CatalogVariable* VariableCatalog::find(const QString& notes) const
{
    const auto it = m_byName.constFind(CaselessKey::view(notes));
    return it == m_byName.constEnd() ? nullptr : &m_variables[size_t(*it)];
}

} // namespace qr::broker
