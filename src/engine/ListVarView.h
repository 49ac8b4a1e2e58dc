#pragma once
// The main window's ListVar query: the name, kind, display kind and display
// mask of every variable in TagVariable, as the template operations UpdateMES
// and UpdateQRY read them. The rows are kept in memory and read
// again only when the configuration database has changed since the last
// read, so the templates see the definitions as stored at the time of each
// call without querying the table on every call.
//
// Use: UpdateMES(text, registry.CurrentValues, listVar.current()).
#include "text/TextTemplates.h"

#include <QHash>
#include <QString>
#include <vector>

namespace qr {

class ListVarView {
public:
    // Reads through the database connection of that name (the main window's
    // DASHBOARD connection in the program).
    explicit ListVarView(QString connectionName);

    // The definitions as stored now: the kept rows, read again first when
    // anything was written to the database since they were read, through
    // this connection or committed by another. A database error is raised
    // as EDatabaseError.
    const ListVarView& current();

    // The first row (in Notes order) whose Notes equals notes. The
    // configuration database compares names ignoring the letter case of
    // A to Z, and so does this lookup. nullptr when there is none.
    const VariableDefinition* find(const QString& notes) const;

    // How often the rows were read from the database.
    int reads() const { return m_reads; }

private:
    struct Version {
        qint64 dataVersion = -1;  // commits by other connections
        qint64 totalChanges = -1; // rows written through this connection
        bool operator==(const Version&) const = default;
    };
    Version version() const;
    void read();

    QString m_connection;
    std::vector<VariableDefinition> m_rows;
    QHash<QString, int> m_byName; // A-Z folded Notes -> first row
    Version m_readAt;
    int m_reads = 0;
};

} // namespace qr
