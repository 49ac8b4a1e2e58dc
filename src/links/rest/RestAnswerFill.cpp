// A complete answer of a REST grid: accepted or dropped, normalised into
// rows, and shown as result-table records, chart points and cell variables.
#include "common/RunState.h"
#include "dashboard/PanelHost.h"
#include "dashboard/RuntimeNames.h"
#include "links/rest/ColumnThresholds.h"
#include "links/rest/GridConfig.h"
#include "links/rest/JsonRowReader.h"
#include "links/rest/RestFill.h"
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

#include <QCryptographicHash>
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
        QString label = m_isTime ? FormatDateTime(PointTimeFormat, m_time) : m_text.isEmpty() ? QStringLiteral("0") : m_text;
        // Rows a few seconds apart show the same minute: the points of a run
        // of rows share one text instead of each keeping its own (a chart of
        // 200,000 rows kept as many texts, twice while the next answer read).
        if (label != m_label) m_label = std::move(label);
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

// The most points a series reserves before its first point (64 MB).
constexpr qsizetype MaxPointsReservedAtOnce = 1 << 20;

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
    readOffMainThread(j, bytes);
}

void RestGrids::storeVariable(const QString& name, const QString& value)
{
    if (!m_host.registry) return;
    VariableRegistry& reg = *m_host.registry;
    const int i = reg.indexOf(name);
    if (i < 0) {
        // the name's own copy, beside the other names of cells: the cells'
        // writer reuses its text
        reg.appendBoth(m_cellNames.make(name), value, rules.newCellsPreviousZero ? QStringLiteral("0") : QString());
        return;
    }
    // A value equal to the one there is stored too: the list takes the newer
    // text without counting a change, so that what the values of one
    // answer share is let go of once the next answers replaced them.
    reg.store(i, value);
}

QByteArray bodyDigest(const QString& body)
{
    // The text's own code units, so that two bodies compare as their texts
    // do; a digest that no server's answer can match by chance. An empty
    // body is what a grid holds before its first answer: its digest is
    // empty too.
    if (body.isEmpty()) return {};
    return QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char*>(body.constData()), body.size() * qsizetype(sizeof(QChar))),
                                    QCryptographicHash::Sha256);
}

FillResult readAnswer(FillJob job, const std::atomic_bool& stop)
{
    FillResult out;
    out.j = job.j;
    out.gridId = job.gridId;
    out.build = job.build;
    QString body = QString::fromUtf8(job.bytes);
    job.bytes = QByteArray();
    // without the comparison every answer counts as changed
    if (job.compareBodies) {
        QByteArray digest = bodyDigest(body);
        out.changed = digest != job.lastBody;
        if (out.changed) out.body = std::move(digest);
    } else {
        out.changed = true;
    }

    const PrefixUse& use = job.use;
    if (use.kind == PrefixUse::Kind::BodyVariable) {
        if (out.changed) {
            out.outcome = FillResult::Outcome::BodyVariable;
            out.bodyVariable = body.trimmed();
        }
        return out;
    }
    if (!out.changed) return out;
    // the body is read no more: it becomes the row text, cleaned in place
    const QString text = normaliseAnswer(std::move(body), use.kind == PrefixUse::Kind::ArrayKey ? use.name : QString());
    if (text.isEmpty()) return out;

    enum class Mode { Table, Chart, Variables };
    const Mode mode = job.enableOutput ? Mode::Table : job.enableChart ? Mode::Chart : Mode::Variables;
    if (mode == Mode::Variables && !job.setAsItemTag) return out;

    const ColumnIndex columns(job.columnRows);
    const int chartColumn = job.chartColumn;
    const QString& cellPrefix = use.cellPrefix;

    if (job.enableChart && mode != Mode::Variables && !job.chart) return out; // no chart to draw on

    // An answer without a single object changes nothing on screen.
    JsonRowReader reader(text);
    QStringView object;
    if (!reader.hasRows() || !reader.nextObject(object)) {
        out.outcome = FillResult::Outcome::NoRows;
        return out;
    }
    out.outcome = FillResult::Outcome::Rows;
    out.headerPairs = JsonRowReader::headerPairs(object);

    std::unique_ptr<ResultRows> table;
    if (mode == Mode::Table) table = std::make_unique<ResultRows>(job.tableFields >= 0 ? job.tableFields : out.headerPairs);
    std::vector<ChartSeries>* chart = job.enableChart && mode != Mode::Variables ? &job.series : nullptr;

    auto cells = std::make_shared<CellWrites>(cellPrefix);
    const bool first = true;
    const double now = job.now;
    std::vector<int>& widths = out.wantedWidths;
    const int charWidth = job.charWidth;
    if (table) widths.assign(size_t(table->fieldCount()), 0);

    ChartLabel label(now);
    // A series' points take the room of every row at once: grown by doubling
    // they held up to twice their room and, at each step, the old room beside
    // the new. An object ends at its first "}", so there are no more rows than
    // those; the room asked for at once is bounded, so that a body of many
    // tiny objects without numbers asks for no more than it would grow to.
    qsizetype pointRoom = -1;
    const auto reservePoints = [&](std::vector<ChartPoint>& points) {
        if (points.capacity() != 0) return;
        if (pointRoom < 0) pointRoom = std::min<qsizetype>(QStringView(text).count(QLatin1Char('}')), MaxPointsReservedAtOnce);
        points.reserve(size_t(pointRoom));
    };
    std::vector<QString> values;
    int r = 0;
    for (bool more = first; more; more = reader.nextObject(object)) {
        if ((r & 1023) == 0 && stop.load(std::memory_order_relaxed)) return {};
        ++r;
        if (table) table->startRecord();
        if (job.setAsItemTag) cells->startRow();
        JsonRowReader::values(object, values);
        for (int n = 0; n < int(values.size()); ++n) {
            const ColumnRow* column = columns.at(n);
            QString cell;
            if (mode == Mode::Table) {
                TableCell tc = tableCell(values[size_t(n)], column ? column->Format : QString(), now, job.numericFormat);
                if (size_t(n) < widths.size()) {
                    const int wanted = int(tc.field.trimmed().size()) * charWidth;
                    if (widths[size_t(n)] < wanted) widths[size_t(n)] = wanted;
                }
                table->setNext(n, tc.field);
                cell = std::move(tc.cell);
            } else {
                cell = plainCell(values[size_t(n)], now, job.quotedDatesPlain);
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
                        if (column->Columns >= 0 && size_t(column->Columns) < chart->size()) {
                            std::vector<ChartPoint>& points = (*chart)[size_t(column->Columns)].points;
                            reservePoints(points);
                            points.push_back({double(r), y, label.pointLabel(), label.pointTime()});
                        }
                    }
                }
            }
            if (job.setAsItemTag) cells->add(QStringView(cell).trimmed());
        }
    }

    if (table) {
        table->finish();
        out.rows = std::move(table);
    }
    if (chart) {
        // The "}" counted for the room include those of text cells and of
        // objects without a number: a series left with more than twice the
        // room of its points (what growing by doubling could leave) gives
        // the rest back here, not keep it for as long as the chart shows.
        for (ChartSeries& s : *chart)
            if (s.points.capacity() / 2 > s.points.size()) s.points.shrink_to_fit();
        out.drawing = drawChart(*chart, job.kind, job.fixedRange, job.plotWidth, job.chartWidth, job.labelFont);
        for (ChartSeries& s : *chart) out.points.push_back(std::move(s.points));
    }
    if (!cells->empty()) {
        cells->finish();
        out.cells = std::move(cells);
    }
    return out;
}

} // namespace qr::rest
