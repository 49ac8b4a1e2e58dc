#include "links/rest/ResultGrid.h"
#include "links/rest/GridConfig.h"

#include "common/TColor.h"
#include "history/export/ExportDataSet.h"
#include "history/export/ExportSnapshot.h"
#include "links/rest/ResultTable.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <QStyledItemDelegate>

namespace qr::rest {

Qt::Alignment alignmentOf(const QString& text)
{
    if (text == QLatin1String("Center")) return Qt::AlignHCenter | Qt::AlignVCenter;
    if (text == QLatin1String("Left Justify")) return Qt::AlignLeft | Qt::AlignVCenter;
    return Qt::AlignRight | Qt::AlignVCenter;
}

// What a grid's export writes: the records of the answer shown when the
// export began, under the grid's columns, read by the export's worker.
class FrozenGrid : public QAbstractTableModel {
public:
    struct Column {
        int field; // in the records; -1: none
        QString name, title;
        QVariant titleAlign;
    };
    FrozenGrid(SharedRows rows, int tableFields, std::vector<Column> columns)
        : m_rows(std::move(rows)), m_tableFields(tableFields), m_columns(std::move(columns))
    {
    }
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() || !m_rows ? 0 : m_rows->recordCount(); }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(m_columns.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole) || !m_rows) return {};
        const int field = m_columns[size_t(index.column())].field;
        return field < m_tableFields ? m_rows->text(index.row(), field) : QString();
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || section < 0 || section >= int(m_columns.size())) return {};
        const Column& c = m_columns[size_t(section)];
        if (role == FieldNameRole) return c.name;
        if (role == Qt::DisplayRole) return c.title;
        if (role == Qt::TextAlignmentRole) return c.titleAlign;
        return {};
    }

private:
    SharedRows m_rows;
    int m_tableFields;
    std::vector<Column> m_columns;
};

class ResultGrid::Model : public QAbstractTableModel, public FrozenRowsSource {
public:
    explicit Model(ResultGrid& grid) : QAbstractTableModel(&grid), m_grid(grid) {}
    // The window of records the view was last told of: the table may hold
    // other records by the time the view is told of them.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_columns; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid()) return {};
        // The whole text for every reader (copy, search, export); only the
        // painter cuts it to the cell's width.
        if (role == Qt::DisplayRole || role == Qt::EditRole) return m_grid.cellText(m_grid.recordOf(index), index.column());
        if (role == Qt::TextAlignmentRole) {
            if (m_grid.m_columns.empty()) return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
            return QVariant::fromValue(m_grid.m_columns[size_t(index.column())].cellAlign);
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal) return {};
        if (role == FieldNameRole) return m_grid.fieldNameAt(section);
        if (role == Qt::DisplayRole) {
            if (m_grid.m_columns.empty()) return m_grid.fieldNameAt(section);
            return section < int(m_grid.m_columns.size()) ? m_grid.m_columns[size_t(section)].title : QString();
        }
        if (role == Qt::TextAlignmentRole && section < int(m_grid.m_columns.size()))
            return QVariant::fromValue(m_grid.m_columns[size_t(section)].titleAlign);
        return {};
    }
    // The records the view was last told of.
    int records() const { return m_records; }
    void reset()
    {
        beginResetModel();
        m_records = tableRows();
        m_columns = tableColumns();
        m_rows = windowRows();
        endResetModel();
    }
    // The table took the records of a new answer, or the window moved, its
    // columns the same: the view is told of the rows added or taken away at
    // the end of the window and of every cell of it changed, so its row
    // header keeps what it laid out for the rows that stay. False when the
    // columns differ and the view was reset.
    bool refresh()
    {
        if (tableColumns() != m_columns) {
            reset();
            return false;
        }
        m_records = tableRows();
        const int rows = windowRows();
        if (rows < m_rows) {
            beginRemoveRows(QModelIndex(), rows, m_rows - 1);
            m_rows = rows;
            endRemoveRows();
        } else if (rows > m_rows) {
            beginInsertRows(QModelIndex(), m_rows, rows - 1);
            m_rows = rows;
            endInsertRows();
        }
        if (m_rows > 0 && m_columns > 0) emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1));
        return true;
    }
    std::shared_ptr<QAbstractItemModel> frozenRows() const override
    {
        std::vector<FrozenGrid::Column> columns;
        const int n = columnCount({});
        for (int c = 0; c < n; ++c) {
            const int field = m_grid.m_columns.empty() ? c : (m_grid.hasColumn(c) ? m_grid.m_columns[size_t(c)].field : -1);
            columns.push_back({field, m_grid.fieldNameAt(c), headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
                               headerData(c, Qt::Horizontal, Qt::TextAlignmentRole)});
        }
        const ResultTable* table = m_grid.m_table;
        return std::make_shared<FrozenGrid>(table ? table->rows() : SharedRows(), table ? table->fieldCount() : 0,
                                            std::move(columns));
    }

private:
    int tableRows() const { return m_grid.m_table ? m_grid.m_table->recordCount() : 0; }
    // A little more than the viewport shows, and a few dozen rows however
    // small the grid is; none past the last record.
    int windowRows()
    {
        m_grid.m_top = std::clamp(m_grid.m_top, 0, std::max(m_records - m_grid.fullRows(), 0));
        return std::clamp(m_records - m_grid.m_top, 0, std::max(m_grid.fullRows() + 2, 64));
    }
    int tableColumns() const
    {
        if (!m_grid.m_table) return 0;
        return m_grid.m_columns.empty() ? m_grid.m_table->fieldCount() : int(m_grid.m_columns.size());
    }

    ResultGrid& m_grid;
    int m_records = 0, m_rows = 0, m_columns = 0;
};

// Draws the cell as the view does, then the zebra and threshold colours.
class ResultGrid::Painter : public QStyledItemDelegate {
public:
    explicit Painter(ResultGrid& grid) : QStyledItemDelegate(&grid), m_grid(grid) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool focused = option.state.testFlag(QStyle::State_HasFocus);
        const CellColours c = m_grid.colours(m_grid.recordOf(index), index.column(), focused);
        if (!c.fill && !c.font) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        if (c.fill) o.backgroundBrush = fromTColor(*c.fill);
        if (c.font) o.palette.setColor(QPalette::Text, fromTColor(*c.font));
        if (c.fill) p->fillRect(o.rect, o.backgroundBrush);
        QStyledItemDelegate::paint(p, o, index);
    }

protected:
    // The painter and its size hint measure only what the cell can show.
    void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(o, index);
        o->text = m_grid.shownText(m_grid.recordOf(index), index.column());
    }

private:
    ResultGrid& m_grid;
};

ResultGrid::ResultGrid(QWidget* parent) : QTableView(parent), m_model(new Model(*this))
{
    setModel(m_model);
    setItemDelegate(new Painter(*this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::ClickFocus);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->setDefaultSectionSize(21);
    verticalHeader()->hide();
    horizontalHeader()->setDefaultSectionSize(64);
    setFrameShape(QFrame::NoFrame);
}

ResultGrid::~ResultGrid() = default;

void ResultGrid::setTable(ResultTable* table)
{
    if (m_table) disconnect(m_table, nullptr, this, nullptr);
    m_table = table;
    if (table) connect(table, &ResultTable::changed, this, &ResultGrid::takeRows);
    reload();
}

void ResultGrid::addColumn(const GridColumn& c, int width)
{
    m_columns.push_back(c);
    m_widths.push_back(width);
    reload();
}

int ResultGrid::charWidth() const
{
    if (m_charWidth == 0) m_charWidth = QFontMetrics(font()).horizontalAdvance(QLatin1Char('H'));
    return m_charWidth;
}

int ResultGrid::widthOfText(qsizetype characters) const
{
    const qint64 wanted = qint64(std::max<qsizetype>(characters, 0)) * charWidth();
    return int(std::min<qint64>(wanted, std::max(width(), 0)));
}

void ResultGrid::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::FontChange) m_charWidth = 0;
    QTableView::changeEvent(e);
}

QString ResultGrid::cellText(int row, int col) const
{
    if (!m_table) return {};
    const int field = m_columns.empty() ? col : (hasColumn(col) ? m_columns[size_t(col)].field : -1);
    return m_table->text(row, field);
}

namespace {

// Marks drawn over the character before them and format characters (zero-
// width spaces and joiners, the byte-order mark) take no room of their own.
bool takesNoRoom(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format: return true;
    default: return false;
    }
}

} // namespace

QString ResultGrid::shownText(int row, int col) const
{
    const QString text = cellText(row, col);
    // Characters that take no room before the first one that does mark
    // nothing, and the view would break the line after them, leaving the
    // cell's one line empty: they are not drawn.
    qsizetype start = 0;
    while (start < text.size()) {
        const bool pair = text.at(start).isHighSurrogate() && start + 1 < text.size() && text.at(start + 1).isLowSurrogate();
        if (!takesNoRoom(pair ? QChar::surrogateToUcs4(text.at(start), text.at(start + 1)) : text.at(start).unicode())) break;
        start += pair ? 2 : 1;
    }
    // No character that takes room is narrower than a pixel: a cell shows
    // no more of them than its column has pixels, and the view need not
    // measure the rest to cut it with an ellipsis. One more keeps the
    // ellipsis where the text goes on.
    const qsizetype room = qsizetype(std::max(columnWidth(col), 0)) + 1;
    if (text.size() - start <= room) return start == 0 ? text : text.mid(start);
    QString shown;
    qsizetype counted = 0, silent = 0;
    for (qsizetype i = start; i < text.size() && counted < room; ++i) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
        const qsizetype units = pair ? 2 : 1;
        if (takesNoRoom(c)) {
            // as many as the room holds keep the marks on what they mark
            if (silent++ < room) shown.append(text.constData() + i, units);
        } else if (!text.at(i).isLowSurrogate()) { // no half character
            shown.append(text.constData() + i, units);
            ++counted;
        }
        i += units - 1;
    }
    return shown;
}

QString ResultGrid::fieldNameAt(int col) const
{
    if (!m_table) return {};
    const int field = m_columns.empty() ? col : (hasColumn(col) ? m_columns[size_t(col)].field : -1);
    return field >= 0 && field < m_table->fieldCount() ? m_table->fields().at(field) : QString();
}

CellColours ResultGrid::colours(int row, int col, bool focused) const
{
    if (!m_thresholds) {
        CellColours c;
        if (!focused && (row + 1) % 2 == 0) c.fill = evenRowColour;
        return c;
    }
    return cellColours(*m_thresholds, fieldNameAt(col), cellText(row, col), row + 1, focused, evenRowColour);
}

void ResultGrid::setDefinedWidth(int n, int width)
{
    if (!hasColumn(n)) return;
    m_widths[size_t(n)] = width;
    QTableView::setColumnWidth(n, width);
}

void ResultGrid::reload()
{
    m_syncing = true;
    m_model->reset();
    m_syncing = false;
    afterReset();
}

void ResultGrid::takeRows()
{
    m_syncing = true;
    const bool kept = m_model->refresh();
    m_syncing = false;
    if (!kept) {
        afterReset();
        return;
    }
    if (m_current >= m_model->records()) m_current = m_model->records() - 1;
    setTop(m_top);
    standOnRecord();
}

void ResultGrid::afterReset()
{
    // The view forgets its column widths with a reset.
    for (int i = 0; i < int(m_widths.size()); ++i) QTableView::setColumnWidth(i, m_widths[size_t(i)]);
    m_current = -1;
    setTop(m_top);
    standOnRecord();
}

void ResultGrid::standOnRecord()
{
    if (m_table && m_table->recordNumber() > 0 && m_table->recordNumber() <= m_table->recordCount())
        setCurrentRecord(m_table->recordNumber() - 1);
}

int ResultGrid::records() const { return m_model->records(); }

int ResultGrid::fullRows() const
{
    return std::max(viewport()->height() / std::max(verticalHeader()->defaultSectionSize(), 1), 1);
}

void ResultGrid::setCurrentRecord(int record)
{
    if (record < 0 || record >= records()) return;
    // Standing again on the record it stands on leaves the grid where the
    // operator scrolled it.
    int top = m_top;
    if (record != m_current) {
        m_currentColumn = 0;
        if (record < top) top = record;
        else if (record >= top + fullRows()) top = record - fullRows() + 1;
    }
    m_current = record;
    setTop(top);
}

void ResultGrid::setTop(int top)
{
    const bool was = m_syncing;
    m_syncing = true;
    m_top = top;
    m_model->refresh(); // keeps the top in range
    if (QItemSelectionModel* s = selectionModel()) {
        if (m_current >= m_top && m_current < m_top + m_model->rowCount({}))
            s->setCurrentIndex(m_model->index(m_current - m_top, std::min(m_currentColumn, std::max(m_model->columnCount({}) - 1, 0))),
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        else
            s->clear();
    }
    m_syncing = was;
    syncScrollBar();
}

void ResultGrid::syncScrollBar()
{
    const bool was = m_syncing;
    m_syncing = true;
    QScrollBar* bar = verticalScrollBar();
    const int full = fullRows();
    bar->setRange(0, std::max(records() - full, 0));
    bar->setPageStep(full);
    bar->setSingleStep(1);
    bar->setValue(m_top);
    m_syncing = was;
    // The view puts the last of its rows at the bottom when the bar stands
    // at its end; the window's rows stay at the top.
    if (verticalHeader()->offset() != 0) {
        verticalHeader()->setOffset(0);
        viewport()->update();
    }
}

void ResultGrid::resizeEvent(QResizeEvent* e)
{
    QTableView::resizeEvent(e);
    setTop(m_top);
}

void ResultGrid::updateGeometries()
{
    // The view sets its scroll bar for the rows of the window; the bar
    // then ranges over all records.
    const bool was = m_syncing;
    m_syncing = true;
    QTableView::updateGeometries();
    m_syncing = was;
    syncScrollBar();
}

void ResultGrid::scrollContentsBy(int dx, int dy)
{
    // The window's rows always start at the top of the viewport: a move of
    // the vertical bar moves the window.
    if (dy != 0 && !m_syncing) setTop(verticalScrollBar()->value());
    QTableView::scrollContentsBy(dx, 0);
}

void ResultGrid::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid()) return;
    const int record = recordOf(index);
    if (!m_syncing) {
        if (record < m_top) setTop(record);
        else if (record >= m_top + fullRows()) setTop(record - fullRows() + 1);
    }
    // only the columns scroll in the view itself
    const bool was = m_syncing;
    m_syncing = true;
    QTableView::scrollTo(m_model->index(record - m_top, index.column()), hint);
    m_syncing = was;
    syncScrollBar();
}

QModelIndex ResultGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const int all = records();
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool vertical = action == MoveUp || action == MoveDown || action == MovePageUp || action == MovePageDown
                          || ((action == MoveHome || action == MoveEnd) && ctrl);
    if (!vertical || all == 0) return QTableView::moveCursor(action, modifiers);
    const int from = m_current >= 0 ? m_current : m_top;
    int to = from;
    switch (action) {
    case MoveUp: to = from - 1; break;
    case MoveDown: to = from + 1; break;
    case MovePageUp: to = from - fullRows(); break;
    case MovePageDown: to = from + fullRows(); break;
    case MoveHome: to = 0; break;
    default: to = all - 1; break;
    }
    to = std::clamp(to, 0, all - 1);
    if (to < m_top) setTop(to);
    else if (to >= m_top + fullRows()) setTop(to - fullRows() + 1);
    const QModelIndex at = currentIndex();
    return m_model->index(to - m_top, at.isValid() ? at.column() : 0);
}

void ResultGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    if (!m_syncing) {
        m_current = recordOf(current);
        if (current.isValid()) m_currentColumn = current.column();
    }
    QTableView::currentChanged(current, previous);
}

void applyGridCellLook(QWidget& grid, const GridRow& row)
{
    QFont font(row.GridFontName);
    if (row.GridFontSize > 0) font.setPointSize(row.GridFontSize);
    grid.setFont(font);
    QPalette p = grid.palette();
    p.setColor(QPalette::Base, fromTColor(row.BodyColor));
    p.setColor(QPalette::Text, fromTColor(row.GridFontColor));
    grid.setPalette(p);
}

} // namespace qr::rest
