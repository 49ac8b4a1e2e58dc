/*
 * Shows a frameless, always-on-top list of the panel's strip-chart names, each with the number of
 * charted items that share it, and returns the chosen name. The constructor runs the query once.
 * chosen reads the name from the first column of the current row. pickTrendChart turns Cancel, or
 * an empty choice, into no value.
 */
#include "editor/dialogs/TrendPicker.h"

#include "editor/dialogs/RowGridLook.h"
#include "platform/ColumnTitles.h"
#include "platform/SqlExec.h"
#include "platform/WheelNeedsFocus.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qr {

TrendPicker::TrendPicker(EditorContext& context, int panelId, QWidget* parent) : QDialog(parent)
{
    wheelOnlyWithFocus(this);
    setObjectName(QStringLiteral("TForm23"));
    setWindowTitle(QStringLiteral("List Trend Chart"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    grid = new QTableWidget(this);
    setUpRowGrid(grid, {QStringLiteral("Chart Name"), QStringLiteral("Data")});
    // Whole rows are selected here, replacing the single-cell selection the shared grid setup
    // chose.
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Select = new QPushButton(QStringLiteral("Select"));
    Cancel = new QPushButton(QStringLiteral("Cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Select);
    buttons->addWidget(Cancel);
    auto* box = new QVBoxLayout(this);
    box->addWidget(grid);
    box->addLayout(buttons);
    connect(Select, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    keepColumnTitlesWholeIn(this);

    // Only items with charting enabled and a non-empty chart name are counted; three such items
    // named "Flow" give the single row "Flow", 3.
    QSqlQuery q = execSql(context.database(),
                          QStringLiteral("SELECT ChartName, Count(*) AS ChartMember FROM TagItem "
                                         "WHERE PanelID = ? AND EnableCharting <> 0 AND ChartName <> '' "
                                         "GROUP BY ChartName"),
                          {panelId});
    std::vector<QVariantList> rows;
    while (q.next()) rows.push_back({q.value(0), q.value(1)});
    fillRowGrid(grid, rows);
    // The first row is made current, so "Select" without a click returns the first chart.
    if (!rows.empty()) grid->setCurrentCell(0, 0);
}

QString TrendPicker::chosen() const
{
    const int row = grid->currentRow();
    const QTableWidgetItem* cell = row >= 0 ? grid->item(row, 0) : nullptr;
    return cell ? cell->text() : QString();
}

std::optional<QString> pickTrendChart(EditorContext& context, QPoint at, const TrendPickerRun& run)
{
    TrendPicker picker(context, context.currentPanel(), context.window);
    // The picker is placed at the given screen point before it is shown.
    picker.move(at);
    const int result = run ? run(picker) : picker.exec();
    // Cancel, or an accepted dialog with no current row, gives no value.
    if (result != QDialog::Accepted || picker.chosen().isEmpty()) return std::nullopt;
    return picker.chosen();
}

} // namespace qr
