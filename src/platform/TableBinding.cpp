/*
 * Ties widgets, a grid and a navigator to a TableRows data set. Each bound widget refreshes from
 * the current row on the data set's signals. It writes the user's changes back through setValue,
 * which starts an edit on a browsing row. QPointer captures let a refresh skip a widget already
 * destroyed. The grid and the data set keep their current rows in step both ways. Calls that may
 * throw inside a Qt event run under guarded.
 */
#include "platform/TableBinding.h"

#include "platform/ColumnTitles.h"
#include "platform/ExceptionGuard.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyledItemDelegate>

#include <algorithm>

namespace qr {

namespace {

// Runs `show` whenever the shown row or its values change.
void follow(QWidget* w, TableRows& rows, const std::function<void()>& show)
{
    // The widget is the connections' context, so they end when the widget is destroyed.
    QObject::connect(&rows, &TableRows::currentChanged, w, show);
    QObject::connect(&rows, &QAbstractItemModel::dataChanged, w, show);
    QObject::connect(&rows, &QAbstractItemModel::modelReset, w, show);
    QObject::connect(&rows, &TableRows::stateChanged, w, show);
    // Fills the widget at once rather than waiting for the first change.
    show();
}

class LookupDelegate : public QStyledItemDelegate {
public:
    LookupDelegate(std::function<std::vector<std::pair<int, QString>>()> options, std::function<void(int)> choose, QObject* parent)
        : QStyledItemDelegate(parent), m_options(std::move(options)), m_choose(std::move(choose))
    {
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The options are fetched each time an editor opens, so the list reflects the choices as
        // they stand then.
        auto* combo = new QComboBox(parent);
        for (const auto& [value, text] : m_options()) combo->addItem(text, value);
        return combo;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* combo = static_cast<QComboBox*>(editor);
        // findData gives -1 when the stored value is not among the options, leaving no item
        // chosen.
        combo->setCurrentIndex(combo->findData(index.data(Qt::EditRole)));
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const override
    {
        auto* combo = static_cast<QComboBox*>(editor);
        // The model argument is ignored; the choose callback is what writes the field, and nothing
        // is written with no item chosen.
        if (combo->currentIndex() >= 0) m_choose(combo->currentData().toInt());
    }

private:
    std::function<std::vector<std::pair<int, QString>>()> m_options;
    std::function<void(int)> m_choose;
};

class PickListDelegate : public QStyledItemDelegate {
public:
    PickListDelegate(QStringList items, QObject* parent) : QStyledItemDelegate(parent), m_items(std::move(items)) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* combo = new QComboBox(parent);
        // Editable so that a text outside the list can be typed as well as picked.
        combo->setEditable(true);
        combo->addItems(m_items);
        return combo;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        static_cast<QComboBox*>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
    }

private:
    QStringList m_items;
};

} // namespace

void endTyping(QWidget* root)
{
    QWidget* focus = QApplication::focusWidget();
    // Clearing focus makes the focused widget finish its input, as a click elsewhere would. Focus
    // outside root, or no focus, is left alone.
    if (root && focus && (focus == root || root->isAncestorOf(focus))) focus->clearFocus();
}

void bindLineEdit(QLineEdit* edit, TableRows& rows, const QString& field)
{
    QPointer<QLineEdit> e = edit;
    follow(edit, rows, [e, &rows, field] {
        // A focused edit is not refreshed, so setValue's own signals do not reset the text and
        // cursor under the user's typing.
        if (!e || e->hasFocus()) return;
        e->setText(rows.value(field).toString());
        e->setEnabled(rows.current() >= 0);
    });
    // textEdited comes only from the user, so the refresh's setText never writes back into the
    // row.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [&rows, field](const QString& t) { rows.setValue(field, t); });
}

void bindCheckBox(QCheckBox* box, TableRows& rows, const QString& field)
{
    QPointer<QCheckBox> b = box;
    follow(box, rows, [b, &rows, field] {
        if (!b) return;
        const QSignalBlocker block(b);
        // Any nonzero value shows as checked; setChecked never emits clicked, so only a user's
        // click writes the field.
        b->setChecked(rows.value(field).toInt() != 0);
        b->setEnabled(rows.current() >= 0);
    });
    QObject::connect(box, &QCheckBox::clicked, box, [&rows, field](bool on) { rows.setValue(field, on ? 1 : 0); });
}

void bindMemo(QPlainTextEdit* memo, TableRows& rows, const QString& field)
{
    QPointer<QPlainTextEdit> m = memo;
    // Shared between both lambdas to mark a refresh: setPlainText emits textChanged, which must
    // not write the same text back.
    auto updating = std::make_shared<bool>(false);
    follow(memo, rows, [m, &rows, field, updating] {
        if (!m || m->hasFocus()) return;
        *updating = true;
        m->setPlainText(rows.value(field).toString());
        *updating = false;
        m->setEnabled(rows.current() >= 0);
    });
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [m, &rows, field, updating] {
        // Writes only a real difference, so a change that leaves the stored text unchanged starts
        // no edit.
        if (!*updating && m && m->toPlainText() != rows.value(field).toString()) rows.setValue(field, m->toPlainText());
    });
}

void bindChoice(QComboBox* combo, TableRows& rows, const QString& field)
{
    QPointer<QComboBox> c = combo;
    follow(combo, rows, [c, &rows, field] {
        if (!c) return;
        const QSignalBlocker block(c);
        const QString v = rows.value(field).toString();
        if (c->isEditable()) c->setCurrentText(v);
        else c->setCurrentIndex(c->findText(v));
        c->setEnabled(rows.current() >= 0);
    });
    // textActivated comes only from the user's choice; the refresh runs under the blocker and
    // writes nothing back.
    QObject::connect(combo, &QComboBox::textActivated, combo, [&rows, field](const QString& t) { rows.setValue(field, t); });
}

void bindLookup(QComboBox* combo, TableRows& rows, const QString& field, std::function<std::vector<std::pair<int, QString>>()> options,
                std::function<void(int)> choose)
{
    QPointer<QComboBox> c = combo;
    follow(combo, rows, [c, &rows, field, options] {
        if (!c) return;
        const QSignalBlocker block(c);
        // The items are rebuilt on every refresh, so the list follows what options() returns now.
        c->clear();
        for (const auto& [value, text] : options()) c->addItem(text, value);
        const QVariant v = rows.value(field);
        // A null field shows no choice; a value outside the options also gives -1.
        c->setCurrentIndex(v.isNull() ? -1 : c->findData(v.toInt()));
        c->setEnabled(rows.current() >= 0);
    });
    QObject::connect(combo, &QComboBox::activated, combo, [c, choose](int index) {
        // The field is written by choose, not here. It runs guarded because the write may throw
        // inside the combo's signal.
        if (c && index >= 0) guarded([&] { choose(c->itemData(index).toInt()); });
    });
}

RowsGrid::RowsGrid(TableRows& rows, QWidget* parent) : QTableView(parent), m_rows(rows)
{
    // each column as wide as its title, the last one reaching the view's
    // edge: the columns fit where the view is narrow
    horizontalHeader()->setStretchLastSection(true);
    // Columns start at the smallest size; fitColumnsToContents then widens them to their contents.
    horizontalHeader()->setDefaultSectionSize(horizontalHeader()->minimumSectionSize());
    setModel(&rows);
    keepColumnTitlesWhole(horizontalHeader());
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->setDefaultSectionSize(22);
    auto showCurrent = [this] {
        const int row = m_rows.current();
        // Moves the view only when it disagrees with the data set, keeping the user's column. An
        // empty data set (row -1) leaves the view as it is.
        if (row >= 0 && (!currentIndex().isValid() || currentIndex().row() != row))
            setCurrentIndex(model()->index(row, qMax(0, currentIndex().column())));
    };
    connect(&rows, &TableRows::currentChanged, this, showCurrent);
    connect(&rows, &QAbstractItemModel::modelReset, this, showCurrent);
    // the columns follow what they hold, so a name is not cut while the
    // stretched last column stands empty
    connect(&rows, &QAbstractItemModel::modelReset, this, &RowsGrid::fitColumnsToContents);
    connect(&rows, &QAbstractItemModel::rowsInserted, this, &RowsGrid::fitColumnsToContents);
    connect(&rows, &QAbstractItemModel::dataChanged, this, &RowsGrid::fitColumnsToContents);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this, showCurrent](const QModelIndex& current) {
        // A change that echoes the data set's own row, as showCurrent's move does, is ignored.
        // This keeps the two from calling each other back.
        if (!current.isValid() || current.row() == m_rows.current()) return;
        guarded([&] { m_rows.setCurrent(current.row()); });
        // A refused move (the row left could not be stored) keeps the data
        // set where it was: the grid goes back there once the click that
        // asked for the move is through, so a second click asks again.
        if (m_rows.current() != current.row()) QMetaObject::invokeMethod(this, showCurrent, Qt::QueuedConnection);
    });
}

void RowsGrid::fitColumnsToContents()
{
    QHeaderView* header = horizontalHeader();
    // one long cell may take at most about half the view; the rest of it
    // shows when the column is widened by hand
    const int cap = std::max(header->minimumSectionSize(), viewport()->width() / 2);
    // The last column stretches to the view's edge, so it is skipped here.
    const int last = header->count() - 1;
    for (int c = 0; c < last; ++c) {
        if (header->isSectionHidden(c)) continue;
        // Takes at least the title's width, and the cells may widen it up to cap. Example: in an
        // 800-wide view, a 600-wide cell and a 90-wide title give 400.
        const int wanted = std::max(header->sectionSizeHint(c), std::min(sizeHintForColumn(c), cap));
        // Only widens, so a column the user made wider stays that way.
        if (header->sectionSize(c) < wanted) header->resizeSection(c, wanted);
    }
}

void RowsGrid::mousePressEvent(QMouseEvent* e)
{
    const int before = model()->rowCount();
    QTableView::mousePressEvent(e);
    // Leaving an untouched new row for the row clicked drops the new row
    // while the click is handled; in a grid scrolled to its end the rows then
    // move down under the mouse, and the view would select the row above the
    // one clicked. The row the data set moved to is the one selected.
    const int row = m_rows.current();
    // An unchanged row count means no new row was dropped, so the view's own choice stands.
    if (model()->rowCount() == before || row < 0) return;
    const QModelIndex at = model()->index(row, qMax(0, currentIndex().column()));
    // The currentRowChanged handler then finds the data set already on this row and moves nothing.
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void RowsGrid::resizeEvent(QResizeEvent* e)
{
    QTableView::resizeEvent(e);
    // The cap depends on the view's width, so a wider view may widen its columns.
    fitColumnsToContents();
}

void RowsGrid::setLookupColumn(int column, std::function<std::vector<std::pair<int, QString>>()> options, std::function<void(int)> choose)
{
    // The grid is the delegate's parent and owns it.
    setItemDelegateForColumn(column, new LookupDelegate(std::move(options), std::move(choose), this));
}

void RowsGrid::setPickListColumn(int column, const QStringList& items)
{
    setItemDelegateForColumn(column, new PickListDelegate(items, this));
}

RowsNavigator::RowsNavigator(TableRows& rows, QWidget* parent) : QWidget(parent), m_rows(rows)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // Both arrays are indexed by Button, so their order must follow the enum's order.
    const char* texts[] = {"|<", "<", ">", ">|", "+", "-", "\u2713", "\u2715"};
    const char* names[] = {"First", "Prior", "Next", "Last", "Insert", "Delete", "Post", "Cancel"};
    for (int b = First; b <= Cancel; ++b) {
        auto* button = new QPushButton(QString::fromUtf8(texts[b]), this);
        button->setObjectName(QString::fromLatin1(names[b]));
        button->setFixedWidth(30);
        // The button's index is captured by value; a throw from the data set is caught by guarded
        // within the click.
        connect(button, &QPushButton::clicked, this, [this, b] { guarded([&] { click(Button(b)); }); });
        layout->addWidget(button);
    }
    layout->addStretch();
}

void RowsNavigator::click(Button b)
{
    // On an inactive data set the click does nothing and emits no clicked.
    if (!m_rows.active()) return;
    switch (b) {
    case First: m_rows.setCurrent(0); break;
    // setCurrent bounds the row, so Prior on the first row or Next on the last leaves the current
    // row where it is.
    case Prior: m_rows.setCurrent(m_rows.current() - 1); break;
    case Next: m_rows.setCurrent(m_rows.current() + 1); break;
    // On an empty data set this asks for row -1; setCurrent leaves the row and returns without
    // moving.
    case Last: m_rows.setCurrent(m_rows.count() - 1); break;
    case Insert: m_rows.append(); break;
    case Delete: m_rows.remove(); break;
    case Post: m_rows.post(); break;
    case Cancel: m_rows.cancel(); break;
    }
    // Sent after the action even when it changed nothing; an action that throws skips it.
    emit clicked(b);
}

} // namespace qr
