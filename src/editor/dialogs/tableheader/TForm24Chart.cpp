// The chart side of the table header editor: the grid's chart settings,
// the preview chart in the window, the chart put onto the dashboard, and
// the drag that resizes the preview grid or chart.
#include "editor/dialogs/tableheader/TForm24.h"

#include "dashboard/DragSource.h"
#include "dashboard/PanelHost.h"
#include "dashboard/RuntimeNames.h"
#include "widgets/ColorField.h"
#include "links/rest/ResultChart.h"
#include "platform/ComponentList.h"
#include "platform/Dialogs.h"
#include "platform/UnsavedChanges.h"
#include "text/NumberText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>

namespace qr::rest {

namespace {

// Top panel heights with the chart properties hidden and shown.
constexpr int CollapsedTop = 42;
constexpr int OpenTop = 195;
constexpr int PreviewOffset = 8;

} // namespace

bool TForm24::chartPropertiesShown() const { return !m_chartPanel->isHidden(); }

void TForm24::toggleChartProperties()
{
    // The panel opens only when hidden with the chart tick on; every other case, including hidden
    // with the tick off, takes the hiding path below.
    if (m_chartPanel->isHidden() && m_enableChart->isChecked()) {
        // Fewer than two columns, as before any answer has filled the header, gives nothing to
        // chart.
        if (m_jsGrid->columnCount() <= 1) {
            Dialogs::instance().message(BoxKind::Information, QStringLiteral("There is No Data.."));
            return;
        }
        // the columns are read again: a column edit that cannot be stored
        // stays on screen, and the chart properties wait for it
        if (m_columnDirty && !postColumn()) return;
        m_resizing->setText(QStringLiteral("Resizing Chart"));
        m_chartButton->setText(QStringLiteral("Hide Chart Properties"));
        // Column rows and the grid row are read again before filling, so the label column list and
        // the fields show what is stored.
        reloadColumns();
        if (std::optional<GridRow> g = readGrid(m_db, m_gridId)) m_grid = *g;
        loadChartFields();
        m_chartPanel->show();
        m_top->setFixedHeight(OpenTop);
        // The grid is hidden while the properties are open; the chart preview takes its place on
        // the surface.
        m_jsGrid->hide();
        return;
    }
    // hiding the chart properties drops what was not posted; a tick turned
    // while they were hidden is dropped the same way
    askToSaveChart();
    // `m_chart` is a `QPointer`, so it is null after this and deleting a null chart does nothing.
    delete m_chart.data();
    m_applyDisplay->hide();
    m_resizing->setText(QStringLiteral("Resizing Table"));
    m_chartButton->setText(QStringLiteral("Edit Chart Properties"));
    // Re-reads the row and sets the tick back to the stored value.
    cancelChart();
    m_chartPanel->hide();
    m_top->setFixedHeight(CollapsedTop);
    m_jsGrid->show();
}

void TForm24::loadChartFields()
{
    m_loadingColumn = true;
    m_showXGrid->setChecked(m_grid.ShowXGrid);
    m_showYGrid->setChecked(m_grid.ShowYGrid);
    m_showFrame->setChecked(m_grid.ShowFrame);
    m_chartHeight->setValue(m_grid.ChartHeight);
    m_chartWidth->setValue(m_grid.ChartWidth);
    m_chartLeft->setValue(m_grid.ChartLeft);
    m_chartTop->setValue(m_grid.ChartTop);
    m_gridXStep->setValue(m_grid.GridXStep);
    m_gridYStep->setValue(m_grid.GridYStep);
    m_chartFontSize->setValue(m_grid.ChartFontSize);
    m_chartType->setCurrentText(m_grid.ChartType);
    m_chartColumn->clear();
    // Item data is the column number; a stored ChartColumn with no row gives index -1, and
    // `chartFromFields` then keeps the stored value.
    for (const EditedColumn& c : m_columns) m_chartColumn->addItem(c.row.Caption, c.row.Columns);
    m_chartColumn->setCurrentIndex(m_chartColumn->findData(m_grid.ChartColumn));
    m_bgColor->setValue(m_grid.ChartBgColor);
    m_gridColor->setValue(m_grid.GridColor);
    m_fontColor->setValue(m_grid.ChartFontColor);
    // the tick is the user's: it opened the chart properties and stays as set
    m_loadingColumn = false;
    // Baseline for `chartChanged`; the tick comes from the stored row, so a tick turned before
    // opening counts as a change.
    m_chartShown = chartFromFields();
    m_chartShown.EnableChart = m_grid.EnableChart;
    // Keeps `postChart` storing even when nothing differs from the baseline.
    m_chartEditing = true; // the row is in edit mode while the panel is open
}

ChartSettings TForm24::chartFromFields() const
{
    // Starts from the stored settings, so anything without a field keeps its stored value.
    ChartSettings s = chartSettingsOf(m_grid);
    s.EnableChart = m_enableChart->isChecked();
    s.ShowXGrid = m_showXGrid->isChecked();
    s.ShowYGrid = m_showYGrid->isChecked();
    s.ShowFrame = m_showFrame->isChecked();
    s.ChartHeight = m_chartHeight->value();
    s.ChartWidth = m_chartWidth->value();
    s.ChartLeft = m_chartLeft->value();
    s.ChartTop = m_chartTop->value();
    s.GridXStep = m_gridXStep->value();
    s.GridYStep = m_gridYStep->value();
    s.ChartFontSize = m_chartFontSize->value();
    s.ChartType = m_chartType->currentText();
    if (m_chartColumn->currentIndex() >= 0) s.ChartColumn = m_chartColumn->currentData().toInt();
    s.ChartBgColor = m_bgColor->value();
    s.GridColor = m_gridColor->value();
    s.ChartFontColor = m_fontColor->value();
    return s;
}

ChartSettings TForm24::chartOnScreen() const
{
    if (!m_chartPanel->isHidden()) return chartFromFields();
    ChartSettings s = chartSettingsOf(m_grid);
    s.EnableChart = m_enableChart->isChecked();
    return s;
}

bool TForm24::chartChanged() const
{
    // With the panel hidden, only the tick can differ from what is stored.
    if (m_chartPanel->isHidden()) return m_enableChart->isChecked() != m_grid.EnableChart;
    return chartFromFields() != m_chartShown;
}

void TForm24::askToSaveChart()
{
    askToSaveChanges(Dialogs::instance(), windowTitle(), chartChanged(), [this] { postChart(); }, [this] { cancelChart(); });
}

void TForm24::postChart()
{
    // Nothing is stored when no field was edited and nothing differs.
    if (!m_chartEditing && !chartChanged()) return;
    const ChartSettings s = chartOnScreen();
    postChartSettings(m_db, m_gridId, s);
    tellRunningGrid();
    if (std::optional<GridRow> g = readGrid(m_db, m_gridId)) m_grid = *g;
    // What was stored becomes the new baseline, so `askToSaveChart` no longer asks about it.
    m_chartShown = s;
    m_chartEditing = false;
}

void TForm24::cancelChart()
{
    m_chartEditing = false;
    if (std::optional<GridRow> g = readGrid(m_db, m_gridId)) m_grid = *g;
    // `m_loadingColumn` is raised while code, not the user, sets the tick.
    m_loadingColumn = true;
    m_enableChart->setChecked(m_grid.EnableChart);
    m_loadingColumn = false;
}

// The grid row with the chart settings as the window shows them.
GridRow TForm24::chartGrid() const
{
    GridRow g = m_grid;
    if (m_chartPanel->isHidden()) return g;
    const ChartSettings s = chartFromFields();
    g.EnableChart = s.EnableChart;
    g.ShowXGrid = s.ShowXGrid;
    g.ShowYGrid = s.ShowYGrid;
    g.ShowFrame = s.ShowFrame;
    g.ChartHeight = s.ChartHeight;
    g.ChartWidth = s.ChartWidth;
    g.ChartLeft = s.ChartLeft;
    g.ChartTop = s.ChartTop;
    g.GridXStep = s.GridXStep;
    g.GridYStep = s.GridYStep;
    g.ChartFontSize = s.ChartFontSize;
    g.ChartType = s.ChartType;
    g.ChartColumn = s.ChartColumn;
    g.ChartBgColor = s.ChartBgColor;
    g.GridColor = s.GridColor;
    g.ChartFontColor = s.ChartFontColor;
    return g;
}

QSize TForm24::chartSize() const
{
    const GridRow g = chartGrid();
    const QSize box = m_scrollBox->viewport()->size();
    // A zero size fits the viewport: an 800 by 500 viewport gives 784 by 452; the floors 64 and 21
    // match the drag's limits.
    return {g.ChartWidth != 0 ? g.ChartWidth : std::max(64, box.width() - 16),
            g.ChartHeight != 0 ? g.ChartHeight : std::max(21, box.height() - 48)};
}

// One series per column row, fed from the preview's data rows: X is the row,
// Y the column's number, the label the text of the label column. Columns go
// to the series that carries their column number.
void TForm24::fillChart(ResultChart& chart) const
{
    const GridRow g = chartGrid();
    std::vector<ColumnRow> rows;
    rows.reserve(m_columns.size());
    for (const EditedColumn& c : m_columns) rows.push_back(c.row);
    setUpChart(chart, g, rows);
    // Row 0 is the header; X is the table row number from 1.
    for (int r = 1; r < m_jsGrid->rowCount(); ++r) {
        const QTableWidgetItem* labelItem = m_jsGrid->item(r, g.ChartColumn);
        const QString label = labelItem ? labelItem->text() : QString();
        for (int i = 0; i < m_jsGrid->columnCount(); ++i) {
            // The label column gives the label and is never a series.
            if (i == g.ChartColumn) continue;
            const auto s = std::find_if(chart.series.begin(), chart.series.end(),
                                        [i](const ChartSeries& x) { return x.tag == i; });
            // Only an active series whose tag equals the column number takes points.
            if (s == chart.series.end() || !s->active) continue;
            const QTableWidgetItem* item = m_jsGrid->item(r, i);
            if (!item) continue;
            QString number = item->text();
            // Thousands separators are removed first: 1,234.5 becomes 1234.5.
            number.remove(QLatin1Char(','));
            double y = 0;
            if (!TryStrToFloat(number.trimmed(), y)) continue; // a text is no point
            s->points.push_back({double(r), y, label, std::nullopt});
        }
    }
    chart.redraw();
}

void TForm24::chartPreview()
{
    // A pending column edit is posted first, so the chart uses it.
    if (m_columnDirty) postColumn();
    m_applyDisplay->show();
    // Any earlier preview chart is replaced, not stacked.
    delete m_chart.data();
    m_chart = new ResultChart(m_surface);
    m_chart->setObjectName(QStringLiteral("MyChartBar"));
    m_chart->setGeometry(QRect(QPoint(PreviewOffset, PreviewOffset), chartSize()));
    // Lets the chart be resized by dragging like the grid.
    m_chart->viewport()->installEventFilter(this);
    fillChart(*m_chart);
    m_chart->show();
}

void TForm24::applyChart()
{
    // Without a dashboard, its component list or its surface, nothing is applied.
    if (!m_host || !m_host->components || !m_host->surface) return;
    ComponentList& window = *m_host->components;
    const QString name = names::lineChart(m_gridId);
    // The chart is found by a name made from the grid id, so each grid has one; it is created,
    // registered and made draggable only the first time.
    auto* chart = window.findAs<ResultChart>(name);
    if (!chart) {
        chart = new ResultChart(m_host->surface);
        window.add(chart, name, m_gridId);
        DragSource::of(*m_host).attach(chart, DragKind::RestChart);
    }
    const GridRow g = chartGrid();
    // Placed at ChartLeft and ChartTop on the dashboard surface with the same size as the preview.
    chart->setGeometry(QRect(QPoint(g.ChartLeft, g.ChartTop), chartSize()));
    // The chart's series are set anew, so applying again never doubles them.
    fillChart(*chart);
    chart->show();
    Dialogs::instance().message(BoxKind::Information, QStringLiteral("Update Success..."));
}

bool TForm24::eventFilter(QObject* watched, QEvent* e)
{
    QWidget* target = nullptr;
    if (watched == m_jsGrid->viewport()) target = m_jsGrid;
    else if (m_chart && watched == m_chart->viewport()) target = m_chart;
    // Only the two viewports are handled, and only while Resizing is ticked; everything else goes
    // to the default filter.
    if (!target || !m_resizing->isChecked()) return QDialog::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::LeftButton) break;
        m_sizing = target;
        // The grab keeps moves and the release coming to this viewport when the pointer leaves it.
        static_cast<QWidget*>(watched)->grabMouse();
        return true;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m_sizing != target || !(m->buttons() & Qt::LeftButton)) break;
        target->setCursor(Qt::SizeFDiagCursor);
        // The pointer's position in the target becomes its new size: at (300, 150) the size is 300
        // by 150; a side at or under 64 or 21 keeps its size.
        const QPoint p = target->mapFromGlobal(m->globalPosition().toPoint());
        QSize size = target->size();
        if (p.x() > 64) size.setWidth(p.x());
        if (p.y() > 21) size.setHeight(p.y());
        target->resize(size);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (m_sizing != target) break;
        target->unsetCursor();
        static_cast<QWidget*>(watched)->releaseMouse();
        m_sizing = nullptr;
        if (target == m_jsGrid) {
            // The grid's new size is stored at once, not left for a Post.
            postGridSize(m_db, m_gridId, target->width(), target->height());
            m_grid.GridWidth = target->width();
            m_grid.GridHeight = target->height();
        } else {
            postChartSize(m_db, m_gridId, target->width(), target->height());
            m_grid.ChartWidth = target->width();
            m_grid.ChartHeight = target->height();
            // The baseline and spin boxes follow the stored size, so `chartChanged` does not count
            // the drag as an unposted edit.
            m_chartShown.ChartWidth = target->width();
            m_chartShown.ChartHeight = target->height();
            m_loadingColumn = true;
            m_chartWidth->setValue(target->width());
            m_chartHeight->setValue(target->height());
            m_loadingColumn = false;
        }
        paintPreview();
        return true;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, e);
}

} // namespace qr::rest
