// The main thread's side of an answer read off it: what the reading needs of
// the grid is taken when the answer arrives, and the result is shown at a
// cost bounded by what is shown (records handed over whole, the chart as
// drawn for its width, cell variables a slice at a time).
#include "common/RunState.h"
#include "dashboard/PanelHost.h"
#include "dashboard/RuntimeNames.h"
#include "links/rest/ColumnThresholds.h"
#include "links/rest/GridConfig.h"
#include "links/rest/RestCellText.h"
#include "links/rest/RestFill.h"
#include "links/rest/RestGrids.h"
#include "links/rest/ResultChart.h"
#include "links/rest/ResultGrid.h"
#include "links/rest/ResultTable.h"
#include "platform/Clock.h"
#include "platform/ExceptionGuard.h"
#include "registry/VariableRegistry.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>

namespace qr::rest {

namespace {

// The longest a slice of cell variables holds the main thread, and the
// pause after it.
constexpr qint64 CellSliceMs = 20;
constexpr int CellPauseMs = 10;

// The TagColumns row of each column number, first row wins.
QHash<int, const ColumnRow*> columnRows(const std::vector<ColumnRow>& rows)
{
    QHash<int, const ColumnRow*> at;
    for (const ColumnRow& r : rows)
        if (!at.contains(r.Columns)) at.insert(r.Columns, &r);
    return at;
}

} // namespace

void RestGrids::forgetAnswersInFlight()
{
    ++m_build;
    for (Reading& r : m_reading) r.waiting.reset();
    // Cell variables are the program's, not the panel's: an answer whose
    // cells are being written is finished, so that none of them is left
    // with the answer before; answers not begun are not written.
    const bool finishFront = !m_cellsToWrite.empty() && m_cellsToWrite.front().started();
    while (m_cellsToWrite.size() > (finishFront ? 1u : 0u)) {
        m_readers.start([spent = std::move(m_cellsToWrite.back().cells)] {});
        m_cellsToWrite.pop_back();
    }
    if (m_cellsToWrite.empty()) m_cellWriter.stop();
}

void RestGrids::readSettings(const GridRow& grid)
{
    m_settings.insert(grid.ID, GridSettings{grid.ChartColumn, readColumns(m_host.database(), grid.ID, true)});
}

const RestGrids::GridSettings& RestGrids::settingsOf(int gridId)
{
    auto at = m_settings.find(gridId);
    if (at == m_settings.end()) {
        if (const std::optional<GridRow> grid = readGrid(m_host.database(), gridId)) readSettings(*grid);
        else m_settings.insert(gridId, GridSettings{});
        at = m_settings.find(gridId);
    }
    return *at;
}

void RestGrids::configurationChanged(int gridId)
{
    m_settings.remove(gridId);
    if (const std::optional<GridRow> grid = readGrid(m_host.database(), gridId)) readSettings(*grid);
}

bool RestGrids::busy() const
{
    for (const Reading& r : m_reading)
        if (r.running || r.waiting) return true;
    return !m_cellsToWrite.empty();
}

void RestGrids::readOffMainThread(int j, const QByteArray& body)
{
    Reading& r = m_reading[j];
    if (r.running) {
        r.waiting = body; // the one waiting before is never shown
        return;
    }
    startReading(j, body);
}

void RestGrids::startReading(int j, QByteArray body)
{
    if (!m_host.rest.contains(j)) return;
    RestClient& e = m_host.rest[j];
    FillJob job;
    job.j = j;
    job.gridId = e.GridID;
    job.build = m_build;
    job.bytes = std::move(body);
    job.compareBodies = rules.compareBodies;
    if (rules.compareBodies) job.lastBody = e.LastBody;
    job.use = readPrefix(e.VariablePrefix);
    job.enableOutput = e.EnableOutput;
    job.enableChart = e.EnableChart;
    job.setAsItemTag = e.SetAsItemTag;
    job.numericFormat = rules.numericFormat;
    job.quotedDatesPlain = rules.quotedDatesPlain;
    job.now = Clock::instance().now();
    if (job.use.kind != PrefixUse::Kind::BodyVariable) {
        const GridSettings& settings = settingsOf(e.GridID);
        job.columnRows = settings.columns;
        job.chartColumn = settings.chartColumn;
        ComponentList& window = *m_host.components;
        if (auto* view = window.findAs<ResultGrid>(names::tableGrid(e.GridID))) job.charWidth = view->charWidth();
        auto* source = m_dataModule.find(names::resultSource(e.GridID));
        auto* table = m_dataModule.findAs<ResultTable>(names::resultTable(e.GridID));
        if (source && table && ComponentList::tagOf(source) == 1) job.tableFields = table->fieldCount();
        if (auto* chart = window.findAs<ResultChart>(names::lineChart(e.GridID))) {
            job.chart = true;
            // the series without their points: the reading makes new ones
            for (const ChartSeries& s : chart->series) job.series.push_back({s.tag, s.name, s.colour, s.active, {}});
            job.kind = chart->kind;
            job.fixedRange = chart->fixedRange;
            job.chartWidth = chart->width();
            job.plotWidth = chart->plotPixels();
            job.labelFont = chart->labelFont();
        }
    }
    m_reading[j].running = true;

    QPointer<RestGrids> self(this);
    const std::shared_ptr<std::atomic_bool> stop = m_stopReading;
    m_readers.start([self, stop, job = std::move(job)]() mutable {
        FillResult result = readAnswer(std::move(job), *stop);
        if (stop->load()) return;
        QMetaObject::invokeMethod(
            self.data(), [self, result = std::move(result)]() mutable {
                if (self) guarded([&] { self->finishedReading(std::move(result)); });
            },
            Qt::QueuedConnection);
    });
}

void RestGrids::finishedReading(FillResult result)
{
    const int j = result.j;
    show(result);
    // What the result leaves behind (the records and points shown before)
    // is let go of off the main thread.
    m_readers.start([spent = std::move(result)] {});
    Reading& r = m_reading[j];
    r.running = false;
    if (r.waiting) {
        QByteArray next = std::move(*r.waiting);
        r.waiting.reset();
        startReading(j, std::move(next));
    }
    if (!r.running) m_reading.remove(j);
}

void RestGrids::show(FillResult& result)
{
    const int j = result.j;
    if (result.build != m_build || !m_host.rest.contains(j) || m_host.rest[j].GridID != result.gridId) return;
    RestClient& e = m_host.rest[j];
    if (rules.panelTests && m_host.state
        && (m_host.state->PanelBusy == 1 || e.PanelID != m_host.state->CurrentPanelID))
        return;
    // without the comparison every answer counts as changed and as the first
    e.BodyChanged = result.changed;
    if (result.changed && rules.compareBodies) e.LastBody = std::move(result.body);
    const bool answeredBefore = rules.firstAnswerOnly && e.FirstDataSeen;
    e.FirstDataSeen = true;

    switch (result.outcome) {
    case FillResult::Outcome::Nothing: return;
    case FillResult::Outcome::BodyVariable:
        storeVariable(readPrefix(e.VariablePrefix).name, result.bodyVariable);
        return;
    case FillResult::Outcome::NoRows:
        logLimited(e.GridID, "rows", QStringLiteral("REST answer from ") + e.ServerName + QStringLiteral(" holds no rows"));
        return;
    case FillResult::Outcome::Rows: break;
    }

    ComponentList& window = *m_host.components;
    if (result.rows) {
        auto* view = window.findAs<ResultGrid>(names::tableGrid(e.GridID));
        QObject* source = m_dataModule.find(names::resultSource(e.GridID));
        auto* table = m_dataModule.findAs<ResultTable>(names::resultTable(e.GridID));
        if (!view || !source || !table) return;
        const bool built = ComponentList::tagOf(source) == 1;
        int recordNumber = 1;
        if (built) {
            recordNumber = view->currentRecord() >= 0 ? view->currentRecord() + 1 : table->recordNumber();
        } else {
            const int pairs = result.headerPairs;
            for (int n = 0; n < pairs; ++n) table->defineField(resultFieldName(e.GridID, n));
            const std::vector<ColumnRow> columns = settingsOf(e.GridID).columns;
            if (!columns.empty() && !answeredBefore) {
                const QHash<int, const ColumnRow*> rowOf = columnRows(columns);
                for (int n = 0; n < pairs; ++n) {
                    const ColumnRow* c = rowOf.value(n);
                    if (!c) continue;
                    GridColumn g;
                    g.field = n;
                    g.title = rules.firstAnswerOnly ? c->Caption.trimmed() : c->Caption;
                    g.titleAlign = alignmentOf(c->TextAlign);
                    g.cellAlign = alignmentOf(c->ColumnAlign);
                    view->addColumn(g, view->widthOfText(c->Caption.size()));
                    if (c->ConditionalFormat)
                        setThreshold(thresholds(), resultFieldName(e.GridID, n),
                                     {c->MinValue, c->MinColor, c->MinFontColor, c->MaxValue, c->MaxColor, c->MaxFontColor});
                }
            }
        }
        table->disableControls();
        // the records shown before go with the result, off the main thread
        result.rows = table->setRows(std::move(result.rows));
        if (!answeredBefore)
            for (int n = 0; n < view->columnCount() && size_t(n) < result.wantedWidths.size(); ++n)
                // a long text widens its column no further than the grid
                if (const int wanted = std::min(result.wantedWidths[size_t(n)], std::max(view->width(), 0)); wanted > view->definedWidth(n))
                    view->setDefinedWidth(n, wanted);
        ComponentList::setTag(source, 1);
        table->setRecordNumber(recordNumber);
        table->enableControls();
    }
    if (result.drawing) {
        auto* chart = window.findAs<ResultChart>(names::lineChart(e.GridID));
        if (!chart) return;
        for (size_t i = 0; i < chart->series.size() && i < result.points.size(); ++i) std::swap(chart->series[i].points, result.points[i]);
        chart->showDrawing(*result.drawing);
    }
    if (result.cells && m_host.registry) {
        // A newer answer of the grid takes the place of an answer whose cells
        // wait to be written; those go off the main thread. An answer whose
        // cells are being written is finished first, so that the cells the
        // newer answer does not hold keep the values of one answer, never a
        // mix of two.
        for (auto w = m_cellsToWrite.begin(); w != m_cellsToWrite.end();)
            if (w->j == j && !w->started()) {
                m_readers.start([spent = std::move(w->cells)] {});
                w = m_cellsToWrite.erase(w);
            } else {
                ++w;
            }
        m_cellsToWrite.push_back({j, std::move(result.cells), 0, {}, 0});
        // Written from the writer's own turn of the event loop: answers of
        // several grids that reach the main thread together share its
        // slices instead of each taking a slice in the same stretch.
        if (!m_cellWriter.isActive()) m_cellWriter.start(0);
    }
}

void RestGrids::writeCells()
{
    // The names and values stored here are made here, from the answer's few
    // large blocks: the texts the registry keeps and later lets go of are
    // the main thread's own, and freeing them never waits for the allocator
    // of a thread that is reading the next answer. They are made in blocks
    // of many cells each (TextBlocks), not one allocation a text.
    QElapsedTimer slice;
    slice.start();
    const auto later = [&](size_t done) {
        if ((done & 255) != 0 || slice.elapsed() < CellSliceMs) return false;
        m_cellsToWrite.front().listSize = m_host.registry->CurrentValues.count();
        m_cellWriter.start(CellPauseMs); // the rest after a pause
        return true;
    };
    while (!m_cellsToWrite.empty() && m_host.registry) {
        CellsToWrite& w = m_cellsToWrite.front();
        const auto& cells = *w.cells;
        VariableRegistry& reg = *m_host.registry;
        // The value lists only grow between rebuilds of the registry: lists
        // shorter than the last slice left them were rebuilt, which drops
        // cell variables, and the rest of an answer read before is not
        // written.
        if (w.started() && reg.CurrentValues.count() < w.listSize) {
            m_readers.start([spent = std::move(w.cells)] {});
            m_cellsToWrite.pop_front();
            continue;
        }
        // The registry's lists grow a piece at a time as cells are added
        // (see ValueList), so no slice holds a step that grows them whole.
        while (w.next < cells.size()) {
            w.at.moveTo(cells, w.next);
            writeCellVariableName(m_cellName, cells.prefix(), w.at.row(), w.at.column());
            storeVariable(m_cellName, m_cellValues.make(cells.value(w.next)));
            ++w.next;
            if (later(w.next)) return;
        }
        // the written names and values go off the main thread
        m_readers.start([spent = std::move(w.cells)] {});
        m_cellsToWrite.pop_front();
    }
}

} // namespace qr::rest
