#pragma once
// The variables that the built-in broker offers, read from TagVariable in the
// order of its Notes index: each with its name (Notes), the topic it is
// known by outside (its publish name, or its name when it has none) and
// whether it is read-only. Read when the broker starts listening; the editor
// stops the broker, so the rows cannot change while it serves.
// The topics and names are indexed by their levels for the topic filters.
#include "links/broker/TopicTrie.h"
#include "registry/CaselessName.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <vector>

namespace qr::broker {

struct CatalogVariable {
    QString notes;    // trimmed Notes
    QString topic;    // trimmed PublishName, else notes
    bool readOnly = true;
};

class VariableCatalog {
public:
    // Throws EDatabaseError.
    void load(QSqlDatabase db);
    void clear();

    const std::vector<CatalogVariable>& variables() const { return m_variables; }
    // The first row of that name (by the run time's name rule, CaselessName:
    // any letter case, blanks around ignored); nothing when none.
    const CatalogVariable* find(const QString& notes) const;
    // The rows whose topic or (non-empty) name the topic filter matches
    // (FilterMatch.h), as positions in variables(), ascending.
    std::vector<int> matching(const QString& filter) const { return m_names.match(filter); }

private:
    std::vector<CatalogVariable> m_variables;
    QHash<CaselessKey, int> m_byName; // Notes -> first row
    TopicTrie m_names;            // each row under its topic and its name
};

} // namespace qr::broker
