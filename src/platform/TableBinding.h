#pragma once
// Controls bound to the current row of a TableRows, as data-aware controls
// are: each shows the field of the current row and writes what the user
// types into it (which puts a browsing row into edit state). Also the grid
// that follows and moves the current row, and the navigator.
#include "platform/TableRows.h"

#include <QTableView>
#include <QWidget>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace qr {

void bindLineEdit(QLineEdit* edit, TableRows& rows, const QString& field);
void bindCheckBox(QCheckBox* box, TableRows& rows, const QString& field);
void bindMemo(QPlainTextEdit* memo, TableRows& rows, const QString& field);
// A combo box of fixed texts (a pick list, typed texts allowed when editable).
void bindChoice(QComboBox* combo, TableRows& rows, const QString& field);
// A lookup: the combo offers (value, text) pairs from `options`; choosing one
// calls `choose` with its value (which writes the field).
void bindLookup(QComboBox* combo, TableRows& rows, const QString& field,
                std::function<std::vector<std::pair<int, QString>>()> options, std::function<void(int)> choose);

// What is being typed into a cell or field under `root` goes to its row: the
// focus leaves it, as a click elsewhere takes it. Runs before the rows under
// `root` are left (a page or window left).
void endTyping(QWidget* root);

// A grid over the rows: its current row is the data set's current row.
class RowsGrid : public QTableView {
    Q_OBJECT
public:
    RowsGrid(TableRows& rows, QWidget* parent = nullptr);
    TableRows& rows() { return m_rows; }
    // A column whose cell is edited by choosing from (value, text) pairs.
    void setLookupColumn(int column, std::function<std::vector<std::pair<int, QString>>()> options,
                         std::function<void(int)> choose);
    // A column whose cell offers a pick list and also takes typed text.
    void setPickListColumn(int column, const QStringList& items);
    // Widens each column but the stretched last one to what its cells show
    // (at most about half the view for one column); never narrows one.
    void fitColumnsToContents();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    TableRows& m_rows;
};

// First, prior, next, last, insert, delete, post and cancel over the rows.
class RowsNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Post, Cancel };
    RowsNavigator(TableRows& rows, QWidget* parent = nullptr);
    void click(Button b);

signals:
    void clicked(RowsNavigator::Button b);

private:
    TableRows& m_rows;
};

} // namespace qr
