// A complete answer of a REST grid: accepted or dropped, normalised into
// rows, and shown as result-table records, chart points and cell variables.
#include "common/RunState.h"
#include "dashboard/PanelHost.h"
#include "dashboard/RuntimeNames.h"
#include "links/rest/ColumnThresholds.h"
#include "links/rest/GridConfig.h"
#include "links/rest/JsonRowReader.h"
#include "links/rest/RestAnswer.h"
#include "links/rest/RestCellText.h"
#include "links/rest/RestGrids.h"
#include "links/rest/RestHttpClient.h"
#include "links/rest/ResultChart.h"
#include "links/rest/ResultGrid.h"
#include "links/rest/ResultTable.h"
#include "platform/Clock.h"
#include "registry/VariableRegistry.h"
#include "text/DateTimeFormat.h"
#include "text/NumberFormat.h"
#include "text/NumberText.h"
#include "text/Conversions.h"
#include "text/DayCount.h"

#include <QTimeZone>

namespace qr::rest {

namespace {

// The TagColumns row of each column number (nullptr: none), first row wins.
class ColumnIndex {
public:
    explicit ColumnIndex(const std::vector<ColumnRow>& rows) : m_rows(rows)
    {
        for (const ColumnRow& r : rows) {
            if (r.Columns < 0 || r.Columns > 100000) continue;
            if (size_t(r.Columns) >= m_at.size()) m_at.resize(size_t(r.Columns) + 1, nullptr);
            if (!m_at[size_t(r.Columns)]) m_at[size_t(r.Columns)] = &r;
        }
    }
    const ColumnRow* at(int n) const { return n >= 0 && size_t(n) < m_at.size() ? m_at[size_t(n)] : nullptr; }
    bool empty() const { return m_rows.empty(); }

private:
    const std::vector<ColumnRow>& m_rows;
    std::vector<const ColumnRow*> m_at;
};

// The label of the chart's points, carried from row to row. The text and
// time a point shows are made once per label, not once per point.
class ChartLabel {
public:
    explicit ChartLabel(double now) : m_time(now) {}

    void setText(const QString& text)
    {
        m_text = text;
        m_isTime = false;
        m_made = false;
    }
    void setTime(double time)
    {
        m_time = time;
        m_text = DateTimeToStr(time);
        m_isTime = true;
        m_made = false;
    }
    const QString& pointLabel()
    {
        make();
        return m_label;
    }
    std::optional<qint64> pointTime()
    {
        make();
        return m_ms;
    }

private:
    void make()
    {
        if (m_made) return;
        m_made = true;
        m_label = m_isTime ? FormatDateTime(PointTimeFormat, m_time) : m_text.isEmpty() ? QStringLiteral("0") : m_text;
        m_ms = m_isTime ? std::optional<qint64>(localMs(m_time)) : std::nullopt;
    }
    // The moment of a local day count, by the time zone read once per
    // answer (the C library's local time reads the zone file again for
    // every point).
    qint64 localMs(double dayCount)
    {
        if (!m_zone) m_zone = QTimeZone::systemTimeZone();
        DateTimeParts p;
        if (!DecodeDayCount(dayCount, p)) return QDateTime().toMSecsSinceEpoch();
        return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second, p.msec), *m_zone).toMSecsSinceEpoch();
    }

    QString m_text;
    double m_time = 0;
    bool m_isTime = false;
    bool m_made = false;
    QString m_label;
    std::optional<qint64> m_ms;
    std::optional<QTimeZone> m_zone;
};

} // namespace

void RestGrids::DataRequestDataReceived(RestHttpClient& c, int status, const QByteArray& bytes)
{
    c.setConnected(false);
    c.Retries = c.PollInterval == 0 ? 999 : 0;
    const int j = ComponentList::tagOf(&c);
    if (status != 200 || !m_host.rest.contains(j)) return;
    if (rules.panelTests && m_host.state
        && (m_host.state->PanelBusy == 1 || m_host.rest[j].PanelID != m_host.state->CurrentPanelID))
        return;

    RestClient& e = m_host.rest[j];
    const QString body = QString::fromUtf8(bytes);
    // without the comparison every answer counts as changed and as the first
    e.BodyChanged = !rules.compareBodies || body != e.LastBody;
    if (e.BodyChanged && rules.compareBodies) e.LastBody = body;
    const bool answeredBefore = rules.firstAnswerOnly && e.FirstDataSeen;
    e.FirstDataSeen = true;

    const PrefixUse use = readPrefix(e.VariablePrefix);
    if (use.kind == PrefixUse::Kind::BodyVariable) {
        if (e.BodyChanged) storeVariable(use.name, body.trimmed());
        return;
    }
    if (!e.BodyChanged) return;
    const QString rows = normaliseAnswer(body, use.kind == PrefixUse::Kind::ArrayKey ? use.name : QString());
    if (rows.isEmpty()) return;
    fill(j, rows, answeredBefore, use.cellPrefix);
}

void RestGrids::storeVariable(const QString& name, const QString& value)
{
    if (!m_host.registry) return;
    VariableRegistry& reg = *m_host.registry;
    const int i = reg.indexOf(name);
    if (i < 0) reg.appendBoth(name, value, rules.newCellsPreviousZero ? QStringLiteral("0") : QString());
    else reg.store(i, value);
}

void RestGrids::fill(int j, const QString& text, bool answeredBefore, const QString& cellPrefix)
{
    const RestClient e = m_host.rest[j];
    enum class Mode { Table, Chart, Variables };
    const Mode mode = e.EnableOutput ? Mode::Table : e.EnableChart ? Mode::Chart : Mode::Variables;
    if (mode == Mode::Variables && !e.SetAsItemTag) return;

    const QSqlDatabase db = m_host.database();
    const std::optional<GridRow> grid = readGrid(db, e.GridID);
    const std::vector<ColumnRow> columnRows = readColumns(db, e.GridID, true);
    const ColumnIndex columns(columnRows);
    const int chartColumn = grid ? grid->ChartColumn : 0;

    ResultGrid* view = nullptr;
    QObject* source = nullptr;
    ResultTable* table = nullptr;
    ResultChart* chart = nullptr;
    ComponentList& window = *m_host.components;
    int recordNumber = 1;
    bool built = false;

    // An answer without a single object changes nothing on screen.
    JsonRowReader reader(text);
    QStringView object;
    if (!reader.hasRows() || !reader.nextObject(object)) {
        logLimited(e.GridID, "rows", QStringLiteral("REST answer from ") + e.ServerName + QStringLiteral(" holds no rows"));
        return;
    }

    if (mode == Mode::Table) {
        view = window.findAs<ResultGrid>(names::tableGrid(e.GridID));
        source = m_dataModule.find(names::resultSource(e.GridID));
        table = m_dataModule.findAs<ResultTable>(names::resultTable(e.GridID));
        if (!view || !source || !table) return;
        built = ComponentList::tagOf(source) == 1;
        if (built) {
            recordNumber = view->currentIndex().isValid() ? view->currentIndex().row() + 1 : table->recordNumber();
            table->empty();
        }
    }
    if (e.EnableChart && mode != Mode::Variables) {
        chart = window.findAs<ResultChart>(names::lineChart(e.GridID));
        if (!chart) return;
        chart->clearPoints();
    }

    const bool first = true;
    if (e.SetAsItemTag && m_host.registry) {
        // Room for a new variable per cell at most (every row ends with "}").
        VariableRegistry& reg = *m_host.registry;
        const qsizetype cells = text.count(QLatin1Char('}')) * std::max(1, JsonRowReader::headerPairs(object));
        const int room = int(std::min<qsizetype>(reg.CurrentValues.count() + cells, 10'000'000));
        reg.CurrentValues.reserve(room);
        reg.PreviousValues.reserve(room);
    }
    const double now = Clock::instance().now();
    std::vector<int> widths;

    if (mode == Mode::Table) {
        if (!built) {
            const int pairs = JsonRowReader::headerPairs(object);
            for (int n = 0; n < pairs; ++n) table->defineField(resultFieldName(e.GridID, n));
            if (!columns.empty() && !answeredBefore) {
                for (int n = 0; n < pairs; ++n) {
                    const ColumnRow* c = columns.at(n);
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
        if (!answeredBefore)
            for (int n = 0; n < view->columnCount(); ++n) widths.push_back(view->definedWidth(n));
    }

    ChartLabel label(now);
    std::vector<QString> values;
    int r = 0;
    for (bool more = first; more; more = reader.nextObject(object)) {
        ++r;
        const int record = table ? table->append() : -1;
        JsonRowReader::values(object, values);
        for (int n = 0; n < int(values.size()); ++n) {
            const ColumnRow* column = columns.at(n);
            QString cell;
            if (mode == Mode::Table) {
                TableCell tc = tableCell(values[size_t(n)], column ? column->Format : QString(), now, rules.numericFormat);
                if (size_t(n) < widths.size()) {
                    const int wanted = view->widthOfText(tc.field.trimmed().size());
                    if (widths[size_t(n)] < wanted) widths[size_t(n)] = wanted;
                }
                table->setText(record, n, std::move(tc.field));
                cell = std::move(tc.cell);
            } else {
                cell = plainCell(values[size_t(n)], now, rules.quotedDatesPlain);
            }

            if (chart) {
                if (n == chartColumn) {
                    if (!cell.contains(QLatin1Char(':'))) {
                        // a time of exactly midnight is written as its date alone
                        if (const auto t = valueDateTime(values[size_t(n)], now)) label.setTime(*t);
                        else label.setText(cell);
                    } else if (const auto t = TryISOToDateTime(QString(QString(cell).replace(QLatin1Char(' '), QLatin1Char('T')) + QLatin1Char('Z')), now)) {
                        label.setTime(*t);
                    } else { // a text that is no time stays the label
                        label.setText(cell);
                    }
                } else if (column && column->ShowChart) {
                    QString number = cell;
                    number.remove(QLatin1Char(','));
                    double y = 0;
                    if (TryStrToFloat(number, y)) {
                        cell = FormatFloat(QStringLiteral("#0.#0"), y);
                        if (column->Columns >= 0 && size_t(column->Columns) < chart->series.size())
                            chart->series[size_t(column->Columns)].points.push_back({double(r), y, label.pointLabel(), label.pointTime()});
                    }
                }
            }
            if (e.SetAsItemTag) storeVariable(cellVariableName(cellPrefix, r, n + 1), cell.trimmed());
        }
    }

    if (table) {
        for (int n = 0; n < int(widths.size()); ++n)
            if (widths[size_t(n)] != view->definedWidth(n)) view->setDefinedWidth(n, widths[size_t(n)]);
        ComponentList::setTag(source, 1);
        table->setRecordNumber(recordNumber);
        table->enableControls();
    }
    if (chart) chart->redraw();
}

} // namespace qr::rest
