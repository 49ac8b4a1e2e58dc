// The header panel of the table header editor: the grid's column rows in a
// data grid with the thresholds, chart membership and colours of the
// current row.
#include "editor/dialogs/tableheader/TForm24.h"

#include "widgets/ColorField.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionGuard.h"
#include "text/NumberText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTableWidget>

namespace qr::rest {

namespace {

// Indexes of the column grid's columns; ColCount is the grid's column count.
enum ColumnGridColumn { ColNumber, ColCaption, ColTextAlign, ColFormat, ColCellAlign, ColCount };

// The alignment texts offered in both alignment columns; the preview's alignOf matches these same
// three strings, and any other text falls back to its default alignment.
const QStringList Alignments = {QStringLiteral("Left Justify"), QStringLiteral("Center"), QStringLiteral("Right Justify")};

// The alignment cells are chosen from the three alignments.
class AlignmentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* box = new QComboBox(parent);
        box->addItems(Alignments);
        return box;
    }
    // If the cell's text is not one of the three entries, the combo keeps its first entry, so
    // committing without a choice writes "Left Justify".
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        static_cast<QComboBox*>(editor)->setCurrentText(index.data().toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        model->setData(index, static_cast<QComboBox*>(editor)->currentText());
    }
};

// A threshold is empty (none) or a number.
bool acceptableLimit(const QString& text)
{
    // The parsed value is discarded: only whether the text parses matters, e.g. " 12.5 " passes,
    // "abc" fails and a blank field means no threshold.
    double x = 0;
    return text.trimmed().isEmpty() || TryStrToFloat(text.trimmed(), x);
}

} // namespace

void TForm24::buildHeaderPanel(QWidget* panel)
{
    auto* h = new QHBoxLayout(panel);
    // The grid's row i always shows m_columns[i]; reloadColumns builds it and showColumnRow and
    // columnFromFields index it the same way.
    m_columnGrid = new QTableWidget(0, ColCount, panel);
    m_columnGrid->setObjectName(QStringLiteral("ColumnGrid"));
    m_columnGrid->setHorizontalHeaderLabels({QStringLiteral("Column"), QStringLiteral("Text Caption"),
                                             QStringLiteral("Header Align"), QStringLiteral("Data Format"),
                                             QStringLiteral("Column Align")});
    m_columnGrid->verticalHeader()->hide();
    m_columnGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_columnGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // One delegate, owned by the grid, serves both alignment columns.
    auto* delegate = new AlignmentDelegate(m_columnGrid);
    m_columnGrid->setItemDelegateForColumn(ColTextAlign, delegate);
    m_columnGrid->setItemDelegateForColumn(ColCellAlign, delegate);
    h->addWidget(m_columnGrid, 2);
    // setItem and setText during loading also emit itemChanged, so the loading flag keeps them
    // from marking the row as edited.
    connect(m_columnGrid, &QTableWidget::itemChanged, this, [this] {
        if (!m_loadingColumn) m_columnDirty = true;
    });
    connect(m_columnGrid, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        // Moving between cells of the same row does nothing; only a change of row posts and shows.
        if (m_loadingColumn || row == previous) return;
        guarded([this, row] {
            // Moving to another row posts the edit of the one left.
            if (m_columnDirty && !postColumn()) {
                // A failed post (a threshold that is not a number) puts the selection back on the
                // row being edited, under the loading flag so this handler does not run again, and
                // leaves its unsaved fields in place.
                m_loadingColumn = true;
                m_columnGrid->setCurrentCell(m_currentColumn, ColCaption);
                m_loadingColumn = false;
                return;
            }
            showColumnRow(row);
        });
    });

    auto* details = new QGridLayout;
    h->addLayout(details, 1);
    m_columnCaption = new QLabel(panel);
    details->addWidget(m_columnCaption, 0, 0, 1, 3);
    m_conditional = new QCheckBox(QStringLiteral("Conditional Format for Column :"), panel);
    details->addWidget(m_conditional, 1, 0, 1, 3);
    // Puts a label at (row, col) and a new colour field at (row, col + 1), and returns the field.
    const auto colour = [this, panel](QGridLayout* g, const QString& text, int row, int col) {
        g->addWidget(new QLabel(text, panel), row, col);
        auto* e = new ColorField(panel);
        g->addWidget(e, row, col + 1);
        return e;
    };
    details->addWidget(new QLabel(QStringLiteral("if Under Value"), panel), 2, 0);
    m_minValue = new QLineEdit(panel);
    details->addWidget(m_minValue, 2, 1);
    m_minColor = colour(details, QStringLiteral("Column Color"), 3, 0);
    m_minFontColor = colour(details, QStringLiteral("Font Color"), 4, 0);
    details->addWidget(new QLabel(QStringLiteral("if Upper Value"), panel), 5, 0);
    m_maxValue = new QLineEdit(panel);
    details->addWidget(m_maxValue, 5, 1);
    m_maxColor = colour(details, QStringLiteral("Column Color"), 6, 0);
    m_maxFontColor = colour(details, QStringLiteral("Font Color"), 7, 0);
    m_showChart = new QCheckBox(QStringLiteral("Show Chart"), panel);
    details->addWidget(m_showChart, 8, 0);
    m_chartColor = colour(details, QStringLiteral("Chart Color"), 9, 0);
    auto* post = new QPushButton(QStringLiteral("Post"), panel);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), panel);
    details->addWidget(post, 10, 0);
    details->addWidget(cancel, 10, 1);
    // The result is dropped: on a bad threshold postColumn has already warned and the fields stay
    // as typed.
    connect(post, &QPushButton::clicked, this, [this] { guarded([this] { postColumn(); }); });
    // Cancel throws away unposted edits by redrawing the current row from m_columns, including its
    // grid cells; with no current row showColumnRow does nothing.
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_columnDirty = false;
        showColumnRow(m_currentColumn);
    });

    // The colours a new row is made with until another row is shown.
    m_minColor->setValue(0xFFFFFF);
    // These defaults are set before the change signals below are connected, so they never mark
    // anything as edited.
    m_maxColor->setValue(0xFFFFFF);
    m_minFontColor->setValue(0);
    m_maxFontColor->setValue(0);
    m_chartColor->setValue(0xFF0000);

    // Every detail widget reports user changes through columnEdited, which ignores changes made
    // while loading.
    for (ColorField* e : {m_minColor, m_minFontColor, m_maxColor, m_maxFontColor, m_chartColor})
        connect(e, &ColorField::changed, this, [this] { columnEdited(); });
    for (QCheckBox* b : {m_conditional, m_showChart}) connect(b, &QCheckBox::toggled, this, [this] { columnEdited(); });
    for (QLineEdit* e : {m_minValue, m_maxValue}) connect(e, &QLineEdit::textEdited, this, [this] { columnEdited(); });
}

void TForm24::columnEdited()
{
    // Without a current row (m_currentColumn of -1) nothing can be posted, so changes do not count
    // as edits.
    if (!m_loadingColumn && m_currentColumn >= 0) m_columnDirty = true;
}

// Also true when the panel has been told to show but is not on screen yet, since it is then not
// explicitly hidden.
bool TForm24::headerShown() const { return m_headerPanel->isVisible() || !m_headerPanel->isHidden(); }

TForm24::ColumnFields TForm24::columnFields() const
{
    return {m_minValue, m_maxValue, m_conditional, m_showChart, m_minColor, m_minFontColor, m_maxColor, m_maxFontColor,
            m_chartColor};
}

void TForm24::reloadColumns()
{
    // Rereads the rows from the database, so any unposted edit is lost; toggleTableHeader posts
    // first for that reason.
    m_columns = readEditedColumns(m_db, m_gridId);
    m_loadingColumn = true;
    m_columnGrid->setRowCount(int(m_columns.size()));
    for (int i = 0; i < int(m_columns.size()); ++i) {
        const ColumnRow& r = m_columns[size_t(i)].row;
        auto* number = new QTableWidgetItem(QString::number(r.Columns));
        // The column number is the key the preview matches on, so it cannot be edited.
        number->setFlags(number->flags() & ~Qt::ItemIsEditable);
        m_columnGrid->setItem(i, ColNumber, number);
        m_columnGrid->setItem(i, ColCaption, new QTableWidgetItem(r.Caption));
        m_columnGrid->setItem(i, ColTextAlign, new QTableWidgetItem(r.TextAlign));
        m_columnGrid->setItem(i, ColFormat, new QTableWidgetItem(r.Format));
        m_columnGrid->setItem(i, ColCellAlign, new QTableWidgetItem(r.ColumnAlign));
    }
    m_loadingColumn = false;
    m_columnDirty = false;
    // No row is current until showColumnRow runs; if there are no rows it stays -1 and posting
    // does nothing.
    m_currentColumn = -1;
    if (!m_columns.empty()) {
        m_loadingColumn = true;
        // Selecting under the loading flag keeps the row-change handler from posting;
        // showColumnRow then fills in the details.
        m_columnGrid->setCurrentCell(0, ColCaption);
        m_loadingColumn = false;
        showColumnRow(0);
    }
}

void TForm24::showColumnRow(int index)
{
    // Out-of-range indexes are ignored, e.g. -1 when Cancel is pressed with no rows loaded.
    if (index < 0 || index >= int(m_columns.size())) return;
    m_loadingColumn = true;
    m_currentColumn = index;
    const ColumnRow& r = m_columns[size_t(index)].row;
    // Rewriting the grid cells from the stored row undoes grid edits that were never posted.
    m_columnGrid->item(index, ColCaption)->setText(r.Caption);
    m_columnGrid->item(index, ColTextAlign)->setText(r.TextAlign);
    m_columnGrid->item(index, ColFormat)->setText(r.Format);
    m_columnGrid->item(index, ColCellAlign)->setText(r.ColumnAlign);
    m_columnCaption->setText(r.Caption);
    m_conditional->setChecked(r.ConditionalFormat);
    m_minValue->setText(r.MinValue);
    m_maxValue->setText(r.MaxValue);
    m_showChart->setChecked(r.ShowChart);
    m_minColor->setValue(r.MinColor);
    m_minFontColor->setValue(r.MinFontColor);
    m_maxColor->setValue(r.MaxColor);
    m_maxFontColor->setValue(r.MaxFontColor);
    m_chartColor->setValue(r.ChartColor);
    // The shown row now matches its stored copy, so nothing is pending.
    m_columnDirty = false;
    m_loadingColumn = false;
}

EditedColumn TForm24::columnFromFields() const
{
    // Starting from a copy of the stored entry keeps any fields that have no widget here; the
    // caller must ensure m_currentColumn is in range.
    EditedColumn c = m_columns[size_t(m_currentColumn)];
    ColumnRow& r = c.row;
    const int i = m_currentColumn;
    r.Caption = m_columnGrid->item(i, ColCaption)->text();
    r.TextAlign = m_columnGrid->item(i, ColTextAlign)->text();
    r.Format = m_columnGrid->item(i, ColFormat)->text();
    const QString cellAlign = m_columnGrid->item(i, ColCellAlign)->text();
    // An emptied column-align cell keeps the stored value, e.g. "Center" stays "Center".
    r.ColumnAlign = cellAlign.isEmpty() ? r.ColumnAlign : cellAlign;
    r.ConditionalFormat = m_conditional->isChecked();
    r.MinValue = m_minValue->text().trimmed();
    r.MaxValue = m_maxValue->text().trimmed();
    r.ShowChart = m_showChart->isChecked();
    r.MinColor = m_minColor->value();
    r.MinFontColor = m_minFontColor->value();
    r.MaxColor = m_maxColor->value();
    r.MaxFontColor = m_maxFontColor->value();
    r.ChartColor = m_chartColor->value();
    return c;
}

bool TForm24::postColumn()
{
    // With nothing current there is nothing to post, and true lets a row change go ahead.
    if (m_currentColumn < 0 || m_currentColumn >= int(m_columns.size())) return true;
    // Both thresholds are checked before anything is stored; the first bad one warns and stops the
    // post, with the row left marked as edited.
    for (QLineEdit* e : {m_minValue, m_maxValue})
        if (!acceptableLimit(e->text())) {
            Dialogs::instance().message(BoxKind::Warning, QStringLiteral("'") + e->text() + QStringLiteral("' is not a valid number"));
            return false;
        }
    const EditedColumn c = columnFromFields();
    // The database is written first, then the running grid is told; m_columns is updated after
    // that, so Cancel afterwards shows the posted values.
    rest::postColumn(m_db, c);
    tellRunningGrid();
    m_columns[size_t(m_currentColumn)] = c;
    m_columnDirty = false;
    m_columnCaption->setText(c.row.Caption);
    // The preview is repainted so the new caption, alignment and threshold colours appear.
    paintPreview();
    return true;
}

void TForm24::toggleTableHeader()
{
    // Taken before the visibility changes: true means the panel is being opened.
    const bool show = m_headerPanel->isHidden();
    m_headerPanel->setVisible(show);
    // The pending edit is posted before the reload that would discard it; if a threshold is
    // invalid the post fails after a warning and the reload drops the edit.
    if (m_columnDirty) postColumn();
    reloadColumns();
    m_headerButton->setText(show ? QStringLiteral("Hide Table Header") : QStringLiteral("Edit Table Header"));
    m_scrollBox->setVerticalScrollBarPolicy(show ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

} // namespace qr::rest
