/*
 * Keeps the TagVariable definition rows in memory and reads them again only when the database has
 * changed. current() samples two counters through version(): the data version, which moves on
 * commits by other connections, and total_changes(), which counts rows written through this
 * connection. It calls read() when the pair differs from the one recorded at the last read, then
 * records the new pair. find() answers from the case-folded index that read() builds.
 */
#include "engine/ListVarView.h"

#include "platform/SqlExec.h"

#include <QSqlDatabase>
#include <QSqlQuery>

namespace qr {

namespace {

// The folding of SQLite's NOCASE collation: A to Z only.
QString foldedName(const QString& name)
{
    QString folded = name;
    // Only ASCII letters are folded, so "TEMP" and "temp" share a key but "Ä" and "ä" do not.
    for (QChar& c : folded)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
    return folded;
}

qint64 single(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q = execSql(db, sql, {}, QStringLiteral("ListVar"));
    // -1 when the statement returns no row; current() treats a negative data version as "always
    // read again".
    return q.next() ? q.value(0).toLongLong() : -1;
}

} // namespace

ListVarView::ListVarView(QString connectionName) : m_connection(std::move(connectionName)) {}

ListVarView::Version ListVarView::version() const
{
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    return {single(db, QStringLiteral("PRAGMA data_version")), single(db, QStringLiteral("SELECT total_changes()"))};
}

const ListVarView& ListVarView::current()
{
    const Version now = version();
    if (!(now == m_readAt) || now.dataVersion < 0) {
        read();
        m_readAt = now;
    }
    return *this;
}

void ListVarView::read()
{
    // Clearing the recorded version first means a read that throws part-way leaves (-1,-1) behind,
    // so the next current() reads again.
    m_readAt = {};
    m_rows.clear();
    m_byName.clear();
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q = execSql(db,
                          QStringLiteral("SELECT Notes, TagVariable.DataType, TagVariable.DataDisplay, "
                                         "TagVariable.TagDataFormat FROM TagVariable ORDER BY Notes"),
                          {}, QStringLiteral("ListVar"));
    while (q.next()) {
        m_rows.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
        const QString key = foldedName(m_rows.back().Notes);
        // Only the first row in Notes order gets a key, so a later "TEMP" after "Temp" is never
        // found.
        if (!m_byName.contains(key)) m_byName.insert(key, int(m_rows.size()) - 1);
    }
    ++m_reads;
}

const VariableDefinition* ListVarView::find(const QString& notes) const
{
    const auto it = m_byName.constFind(foldedName(notes));
    // The pointer is into m_rows and stays valid only until the next read() clears the vector.
    return it == m_byName.constEnd() ? nullptr : &m_rows[size_t(*it)];
}

} // namespace qr
