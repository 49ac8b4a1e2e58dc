#pragma once
// A data set over one table of a database, as the editor pages use them: the
// rows of a filter (a master's key) in order, a current row, the states
// browse, edit and insert, and the row events (new record, before post,
// after post, after scroll, after delete) as callables. It is also the model
// of the grid that shows it: each grid column names a field; a Boolean column
// is a check box, a lookup column shows the text of its value.
//
// Leaving a row that is being edited (moving to another row, adding one,
// the master moving on, closing the data set) posts it, except a new row the
// user has not changed: that one is dropped, as Cancel drops it. The
// defaults of onNewRecord are no change of the user's. A move is done whole
// or not at all: the rows of the details and then the row itself are left
// first, and a post that fails (a held file, a name left empty) throws with
// every data set still on the row it was on.
//
// Every value reaches the database as a bound parameter; table and field
// names are quoted identifiers.
#include <QAbstractTableModel>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <functional>
#include <set>
#include <vector>

namespace qr {

// What leaving a row does to it, for every kind of rows the editor keeps: a
// row the user changed is stored, a new row nobody changed is dropped as if
// never made, a stored row left untouched stays as it is. This only decides;
// TableRows::leaveRow (and a page's own leave) does it.
enum class RowLeave { Keep, Post, Drop };
inline RowLeave decideRowLeave(bool isNew, bool changed)
{
    if (changed) return RowLeave::Post;
    return isNew ? RowLeave::Drop : RowLeave::Keep;
}

class TableRows : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    struct Column {
        QString field;
        QString title;
        bool boolean = false;                         // drawn and toggled as a check box
        bool readOnly = false;
        std::function<QString(const QVariant&)> text = {}; // a lookup: the shown text of a value
    };

    TableRows(QString connectionName, QString table, QString key, QObject* parent = nullptr);

    void setColumns(std::vector<Column> columns);
    const std::vector<Column>& columns() const { return m_columns; }
    // The filter: a condition over fields with "?" for each value, e.g.
    // "EventID = ?". Takes effect at the next open().
    void setFilter(const QString& where, const QVariantList& values);
    void setOrder(const QString& orderBy) { m_order = orderBy; }
    // Makes this a detail of `master`: a new row takes the master's current
    // key in `field`. A master that is a new row itself is posted first (so
    // it has its key); without a stored master row no row is added.
    void setMaster(TableRows& master, const QString& field);
    const QString& table() const { return m_table; }
    // A row whose `field` is empty (or blanks only) is refused on post with
    // a box that names it by `caption`: a user, an event, a topic, an action
    // is known by its name. The name is stored without the blanks around it,
    // unless its blanks are its peer's (an MQTT topic is matched byte for
    // byte by the broker, so "a/b " is another topic than "a/b").
    enum class Blanks { Trimmed, Kept };
    void requireName(const QString& field, const QString& caption, Blanks blanks = Blanks::Trimmed);

    void open();  // reads the rows; the current row is the first
    // Leaves the current row (see above), then lets the rows go; a post that
    // fails throws and the data set stays open on its row.
    void close();
    bool active() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    bool editing() const { return m_state == State::Edit || m_state == State::Insert; }
    // The row being edited holds a change of the user's (defaults aside).
    bool changed() const { return editing() && m_userChanged; }

    int count() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    int current() const { return m_current; }
    // The current row is left first (see above), also when `row` is the
    // current row (a navigator's Last on the last row); then the row, kept
    // within the rows, becomes current.
    void setCurrent(int row);
    void first() { setCurrent(0); }
    // Ends a pending edit or insert as leaving the row ends it, the rows of
    // the details first.
    void leaveRow();
    // The user changed what the row takes when it is posted (a value kept
    // outside the row, as a colour picker's): the row counts as changed.
    void markChanged();

    QVariant value(const QString& field) const;
    QVariant valueAt(int row, const QString& field) const;
    // Puts a browsing row into edit state first; nothing without a row.
    void setValue(const QString& field, const QVariant& value);
    QVariant key() const { return value(m_key); }

    void edit();
    void append(); // a new row at the end, with onNewRecord's defaults
    void post();   // beforePost, then INSERT or UPDATE of the changed fields
    void cancel();
    // Deletes the current row from the table (through deleteRow when set);
    // afterDelete follows.
    void remove();

    std::function<void(TableRows&)> onNewRecord;
    std::function<void(TableRows&)> beforePost;
    std::function<void(TableRows&)> afterPost;
    std::function<void(TableRows&)> afterScroll;
    std::function<void(TableRows&)> afterDelete;
    // Deletes the stored rows of the current row in place of the plain
    // DELETE of its key: a master takes its details with it.
    std::function<void(TableRows&)> deleteRow;

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    void currentChanged(int row);
    void stateChanged();

private:
    int fieldIndex(const QString& field) const;
    QSqlDatabase db() const;
    void scrolled();
    void setState(State s);
    // Takes the row out of the rows and their views; the row after it (or
    // the new last one) becomes current, without the events of a scroll.
    void dropRow(int row);

    QString m_connection;
    QString m_table;
    QString m_key;
    QString m_where;
    QVariantList m_whereValues;
    QString m_order;
    std::vector<Column> m_columns;
    QStringList m_fields;
    QHash<QString, int> m_fieldIndex; // lower-case name -> index
    std::vector<QVariantList> m_rows;
    int m_current = -1;
    State m_state = State::Inactive;
    QVariantList m_saved;          // the row before its edit (for cancel)
    std::set<int> m_changed;       // fields set since the edit began (defaults too)
    bool m_userChanged = false;    // a field set since the edit began, defaults aside
    bool m_newRecord = false;      // onNewRecord is filling the defaults
    TableRows* m_master = nullptr;
    QString m_masterField;
    std::vector<TableRows*> m_details;
    QString m_nameField, m_nameCaption;
    Blanks m_nameBlanks = Blanks::Trimmed;
    bool m_dropping = false;       // a row is leaving: setCurrent waits
};

} // namespace qr
