#include "platform/TableRows.h"

#include "common/AppException.h"
#include "platform/ExceptionGuard.h"
#include "platform/SqlExec.h"
#include "platform/SqlIdentifier.h"

#include <QScopedValueRollback>
#include <QSqlField>
#include <QSqlRecord>

namespace qr {

TableRows::TableRows(QString connectionName, QString table, QString key, QObject* parent)
    : QAbstractTableModel(parent), m_connection(std::move(connectionName)), m_table(std::move(table)), m_key(std::move(key))
{
}

QSqlDatabase TableRows::db() const { return QSqlDatabase::database(m_connection, false); }

void TableRows::setColumns(std::vector<Column> columns)
{
    beginResetModel();
    m_columns = std::move(columns);
    endResetModel();
}

void TableRows::setFilter(const QString& where, const QVariantList& values)
{
    m_where = where;
    m_whereValues = values;
}

void TableRows::setMaster(TableRows& master, const QString& field)
{
    m_master = &master;
    m_masterField = field;
    master.m_details.push_back(this);
}

void TableRows::requireName(const QString& field, const QString& caption, Blanks blanks)
{
    m_nameField = field;
    m_nameCaption = caption;
    m_nameBlanks = blanks;
}

int TableRows::fieldIndex(const QString& field) const { return m_fieldIndex.value(field.toLower(), -1); }

void TableRows::setState(State s)
{
    if (m_state == s) return;
    m_state = s;
    emit stateChanged();
}

void TableRows::open()
{
    const QSqlDatabase d = db();
    if (m_fields.isEmpty()) {
        QSqlRecord r = d.record(m_table);
        // No columns: the table is missing or the file cannot be read now
        // (another program locks it). A read of the table says which.
        if (r.isEmpty())
            r = execSql(d, QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(quotedIdentifier(m_table)), {},
                        QStringLiteral("Cannot read %1").arg(m_table))
                    .record();
        for (int i = 0; i < r.count(); ++i) {
            m_fields << r.fieldName(i);
            m_fieldIndex.insert(r.fieldName(i).toLower(), i);
        }
    }
    QStringList names;
    for (const QString& f : m_fields) names << quotedIdentifier(f);
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(names.join(QLatin1Char(',')), quotedIdentifier(m_table));
    if (!m_where.isEmpty()) sql += QStringLiteral(" WHERE ") + m_where;
    sql += QStringLiteral(" ORDER BY ") + (m_order.isEmpty() ? quotedIdentifier(m_key) : m_order);
    QSqlQuery q = execSql(d, sql, m_whereValues);
    beginResetModel();
    m_rows.clear();
    while (q.next()) {
        QVariantList row;
        row.reserve(m_fields.size());
        for (int i = 0; i < m_fields.size(); ++i) row << q.value(i);
        m_rows.push_back(std::move(row));
    }
    m_current = m_rows.empty() ? -1 : 0;
    m_changed.clear();
    endResetModel();
    setState(State::Browse);
    scrolled();
}

void TableRows::close()
{
    if (!active()) return;
    leaveRow();
    beginResetModel();
    m_rows.clear();
    m_current = -1;
    endResetModel();
    setState(State::Inactive);
}

void TableRows::scrolled()
{
    emit currentChanged(m_current);
    if (afterScroll) afterScroll(*this);
}

void TableRows::leaveRow()
{
    // a detail row belongs to the master's row: it is left before that row is
    for (TableRows* d : m_details) d->leaveRow();
    if (!editing()) return;
    // an edit begun on a stored row is the user's, whatever it changed
    switch (decideRowLeave(m_state == State::Insert, m_userChanged || m_state == State::Edit)) {
    case RowLeave::Post: post(); break;
    case RowLeave::Drop: cancel(); break;
    case RowLeave::Keep: break;
    }
}

void TableRows::markChanged()
{
    if (editing()) m_userChanged = true;
}

void TableRows::setCurrent(int row)
{
    if (m_dropping || !active()) return;
    // the row is left before anything moves: a post that fails leaves this
    // data set, its details and every view of them on the row. A dropped new
    // row shows its neighbour itself; being the last row, it moves no other row
    leaveRow();
    if (isEmpty()) return;
    row = qBound(0, row, count() - 1);
    if (row == m_current) return;
    m_current = row;
    scrolled();
}

QVariant TableRows::valueAt(int row, const QString& field) const
{
    const int f = fieldIndex(field);
    if (row < 0 || row >= count() || f < 0) return {};
    return m_rows[size_t(row)][f];
}

QVariant TableRows::value(const QString& field) const { return valueAt(m_current, field); }

void TableRows::edit()
{
    if (m_state != State::Browse || m_current < 0) return;
    m_saved = m_rows[size_t(m_current)];
    m_changed.clear();
    m_userChanged = false;
    setState(State::Edit);
}

void TableRows::setValue(const QString& field, const QVariant& value)
{
    const int f = fieldIndex(field);
    if (f < 0 || m_current < 0) return;
    if (m_state == State::Browse) edit();
    if (!editing()) return;
    m_rows[size_t(m_current)][f] = value;
    m_changed.insert(f);
    if (!m_newRecord) m_userChanged = true;
    for (int c = 0; c < int(m_columns.size()); ++c)
        if (m_columns[size_t(c)].field.compare(field, Qt::CaseInsensitive) == 0)
            emit dataChanged(index(m_current, c), index(m_current, c));
}

void TableRows::append()
{
    if (!active()) return;
    leaveRow();
    QVariant masterKey;
    if (m_master) {
        // posting a new master reopens its details, this one among them
        if (m_master->state() == State::Insert) m_master->post();
        masterKey = m_master->key();
        if (masterKey.isNull() || !active()) return;
    }
    QVariantList row;
    for (int i = 0; i < m_fields.size(); ++i) row << QVariant();
    const int at = count();
    beginInsertRows({}, at, at);
    m_rows.push_back(row);
    endInsertRows();
    m_saved.clear();
    m_changed.clear();
    m_current = at;
    setState(State::Insert);
    {
        const QScopedValueRollback defaults(m_newRecord, true);
        if (m_master) setValue(m_masterField, masterKey);
        if (onNewRecord) onNewRecord(*this);
    }
    m_userChanged = false;
    emit currentChanged(m_current);
}

void TableRows::post()
{
    if (!editing()) return;
    if (!m_nameField.isEmpty()) {
        // Blanks around a name are no part of it: the look-ups by name
        // (caseless(), the run time's rule) ignore them, so the name is
        // stored without them and one of blanks only is no name.
        const QString name = value(m_nameField).toString();
        const QString core = name.trimmed();
        if (core.isEmpty()) throw databaseError(QStringLiteral("Field '%1' must have a value").arg(m_nameCaption));
        if (m_nameBlanks == Blanks::Trimmed && core != name) setValue(m_nameField, core);
    }
    if (beforePost) beforePost(*this);
    const QSqlDatabase d = db();
    QVariantList& row = m_rows[size_t(m_current)];
    const int keyField = fieldIndex(m_key);
    QStringList names;
    QVariantList values;
    for (int f : m_changed) {
        if (f == keyField) continue;
        names << quotedIdentifier(m_fields[f]);
        values << row[f];
    }
    const QString table = quotedIdentifier(m_table);
    if (m_state == State::Insert) {
        QString sql;
        if (names.isEmpty()) {
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table);
        } else {
            QStringList marks;
            for (int i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        }
        QSqlQuery q = execSql(d, sql, values);
        const QVariant id = q.lastInsertId();
        // read the whole row back: the table's defaults fill what was not set
        QStringList all;
        for (const QString& f : m_fields) all << quotedIdentifier(f);
        QSqlQuery back = execSql(d, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(all.join(QLatin1Char(',')), table, quotedIdentifier(m_key)), {id});
        if (back.next())
            for (int i = 0; i < m_fields.size(); ++i) row[i] = back.value(i);
    } else if (!names.isEmpty()) {
        QStringList sets;
        for (const QString& n : names) sets << n + QStringLiteral(" = ?");
        values << row[keyField];
        execSql(d, QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(table, sets.join(QLatin1Char(',')), quotedIdentifier(m_key)), values);
    }
    m_changed.clear();
    m_userChanged = false;
    m_saved.clear();
    setState(State::Browse);
    emit dataChanged(index(m_current, 0), index(m_current, qMax(0, columnCount() - 1)));
    if (afterPost) afterPost(*this);
}

void TableRows::cancel()
{
    if (m_state == State::Insert) {
        dropRow(m_current);
        setState(State::Browse);
        scrolled();
    } else if (m_state == State::Edit) {
        m_rows[size_t(m_current)] = m_saved;
        setState(State::Browse);
        emit dataChanged(index(m_current, 0), index(m_current, qMax(0, columnCount() - 1)));
    }
    m_changed.clear();
    m_userChanged = false;
    m_saved.clear();
}

void TableRows::remove()
{
    if (!active() || m_current < 0) return;
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_state == State::Edit) cancel();
    if (deleteRow) {
        deleteRow(*this);
    } else {
        const QSqlDatabase d = db();
        execSql(d, QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(quotedIdentifier(m_table), quotedIdentifier(m_key)),
                {key()});
    }
    dropRow(m_current);
    if (afterDelete) afterDelete(*this);
    scrolled();
}

void TableRows::dropRow(int row)
{
    {
        // A view moves its own current index off the row being removed and
        // asks for that neighbour through setCurrent while the row is still
        // here: the row named is the one that goes, whatever a view asks.
        const QScopedValueRollback dropping(m_dropping, true);
        beginRemoveRows({}, row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
    }
    m_current = m_rows.empty() ? -1 : qMin(row, count() - 1);
}

int TableRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }
int TableRows::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_columns.size()); }

QVariant TableRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= columnCount()) return {};
    const Column& c = m_columns[size_t(index.column())];
    const QVariant v = valueAt(index.row(), c.field);
    if (c.boolean) {
        if (role == Qt::CheckStateRole) return v.toInt() != 0 ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role == Qt::DisplayRole) return c.text ? QVariant(c.text(v)) : v;
    if (role == Qt::EditRole) return v;
    return {};
}

bool TableRows::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() >= columnCount()) return false;
    const Column& c = m_columns[size_t(index.column())];
    if (c.readOnly) return false;
    if (index.row() != m_current) {
        // A tick on another row moves there first (a grid's press on a check
        // box moves nothing). This runs inside the view's event: a refused
        // move says why here and the value is not taken.
        bool moved = false;
        guarded([&] {
            setCurrent(index.row());
            moved = true;
        });
        if (!moved || index.row() != m_current) return false;
    }
    if (c.boolean && role == Qt::CheckStateRole) {
        setValue(c.field, value.toInt() == Qt::Checked ? 1 : 0);
        return true;
    }
    if (role != Qt::EditRole) return false;
    setValue(c.field, value);
    return true;
}

Qt::ItemFlags TableRows::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.column() >= columnCount()) return Qt::NoItemFlags;
    const Column& c = m_columns[size_t(index.column())];
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (c.readOnly) return f;
    return c.boolean ? f | Qt::ItemIsUserCheckable : f | Qt::ItemIsEditable;
}

QVariant TableRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < columnCount()) return m_columns[size_t(section)].title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace qr
