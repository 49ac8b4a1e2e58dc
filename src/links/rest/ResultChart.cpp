#include "links/rest/ResultChart.h"

#include "common/TColor.h"
#include "links/rest/ChartThinning.h"
#include "widgets/TimeAxisTicks.h"

#include <QAreaSeries>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QFontMetrics>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace qr::rest {

SeriesKind seriesKindOf(const QString& chartType)
{
    if (chartType == QLatin1String("Line")) return SeriesKind::Line;
    if (chartType == QLatin1String("Bar")) return SeriesKind::Bar;
    return SeriesKind::Area;
}

ResultChart::ResultChart(QWidget* parent) : QChartView(parent)
{
    chart()->legend()->setAlignment(Qt::AlignTop);
    chart()->setTitle(QString());
    chart()->setMargins(QMargins(2, 6, 4, 2));
    setRenderHint(QPainter::Antialiasing);
}

void ResultChart::clearPoints()
{
    for (ChartSeries& s : series) s.points.clear();
}

void ResultChart::setLook(qint64 background, qint64 panel, const QFont& labels, qint64 labelColour, bool framed,
                          bool showLeftAxis, bool showBottomAxis)
{
    chart()->setBackgroundBrush(fromTColor(background));
    setBackgroundBrush(fromTColor(panel));
    chart()->setBackgroundRoundness(0);
    setFrameShape(framed ? QFrame::Panel : QFrame::NoFrame);
    setFrameShadow(framed ? QFrame::Sunken : QFrame::Plain);
    m_labelFont = labels;
    m_labelColour = fromTColor(labelColour);
    m_showLeft = showLeftAxis;
    m_showBottom = showBottomAxis;
    chart()->legend()->setFont(labels);
    chart()->legend()->setLabelColor(m_labelColour);
}

ChartDrawing drawChart(const std::vector<ChartSeries>& series, SeriesKind kind,
                       const std::optional<std::pair<double, double>>& fixedRange, int width, const QFont& labelFont)
{
    ChartDrawing d;
    double lo = 0, hi = 0;
    bool any = false;
    for (const ChartSeries& s : series)
        for (const ChartPoint& p : s.points) {
            lo = any ? std::min(lo, p.y) : p.y;
            hi = any ? std::max(hi, p.y) : p.y;
            any = true;
        }
    if (fixedRange) d.leftRange = fixedRange;
    else if (any) d.leftRange = std::pair(std::min(lo, 0.0), hi == lo ? hi + 1 : hi);

    // The labels of the longest series name the X positions: a tick where
    // the shown label changes, as many as the width has room for.
    const ChartSeries* longest = nullptr;
    for (const ChartSeries& s : series)
        if (!longest || s.points.size() > longest->points.size()) longest = &s;
    const std::vector<ChartPoint> none;
    const std::vector<ChartPoint>& rows = longest ? longest->points : none;
    // Lines and areas stand at their row numbers over [0, last + 1).
    const double end = rows.empty() ? 1 : rows.back().x + 1;
    const int columns = std::max(1, width);
    const std::vector<AxisTick> ticks =
        labelTicks(axisPoints(rows, 0, end, columns), finestUnit(PointTimeFormat), width, QFontMetrics(labelFont));

    // Bars stand side by side from 0, a bar for as many rows as it stands
    // for; only the ticks carry a text, so the axis holds as many texts as ticks.
    d.bars = kind == SeriesKind::Bar;
    const int barsShown =
        barCount(rows.size(), columns, int(std::count_if(series.begin(), series.end(), [](const ChartSeries& s) { return s.active; })));
    const auto position = [&](double x) {
        if (!d.bars) return x;
        const auto at = std::lower_bound(rows.begin(), rows.end(), x, [](const ChartPoint& p, double v) { return p.x < v; });
        const double row = double(at - rows.begin());
        return rows.size() <= size_t(barsShown) ? row : std::floor(row * barsShown / double(rows.size()));
    };
    // The axis takes each text once: texts that come round again are told
    // apart by as many invisible spaces as ticks before them.
    for (size_t i = 0; i < ticks.size(); ++i)
        d.bottomTicks.push_back({ticks[i].label + QString(qsizetype(i), QChar(0x200B)), position(ticks[i].x)});
    d.bottomRange = d.bars ? std::pair(-0.5, double(std::max(barsShown, 1)) - 0.5) : std::pair(0.0, end);

    for (const ChartSeries& s : series) {
        if (!s.active) continue;
        ChartDrawing::Drawn drawn{s.name, s.colour, {}, {}};
        if (d.bars) drawn.bars = drawnBars(s.points, rows.size(), barsShown);
        else drawn.line = drawnLine(s.points, 0, end, columns);
        d.series.push_back(std::move(drawn));
    }
    return d;
}

void ResultChart::redraw() { showDrawing(drawChart(series, kind, fixedRange, width(), m_labelFont)); }

void ResultChart::showDrawing(const ChartDrawing& d)
{
    QChart* c = chart();
    c->removeAllSeries();
    for (QAbstractAxis* a : c->axes()) {
        c->removeAxis(a);
        delete a;
    }

    auto* left = new QValueAxis;
    if (d.leftRange) left->setRange(d.leftRange->first, d.leftRange->second);
    auto* bottom = new QCategoryAxis;
    bottom->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    for (const ChartDrawing::Tick& t : d.bottomTicks) bottom->append(t.label, t.position);
    bottom->setRange(d.bottomRange.first, d.bottomRange.second);
    for (QAbstractAxis* a : {static_cast<QAbstractAxis*>(left), static_cast<QAbstractAxis*>(bottom)}) {
        a->setLabelsFont(m_labelFont);
        a->setLabelsColor(m_labelColour);
    }
    left->setVisible(m_showLeft);
    bottom->setVisible(m_showBottom);
    c->addAxis(left, Qt::AlignLeft);
    c->addAxis(bottom, Qt::AlignBottom);

    if (d.bars) {
        auto* barSeries = new QBarSeries;
        for (const ChartDrawing::Drawn& s : d.series) {
            auto* set = new QBarSet(s.name);
            set->setColor(fromTColor(s.colour));
            set->append(s.bars);
            barSeries->append(set);
        }
        c->addSeries(barSeries);
        barSeries->attachAxis(left);
        barSeries->attachAxis(bottom);
        return;
    }
    for (const ChartDrawing::Drawn& s : d.series) {
        auto* line = new QLineSeries;
        line->setName(s.name);
        line->replace(s.line);
        QAbstractSeries* shown = line;
        if (kind == SeriesKind::Area) {
            auto* area = new QAreaSeries(line);
            // the area does not own its line: it goes with the area
            line->setParent(area);
            area->setName(s.name);
            area->setColor(fromTColor(s.colour));
            area->setBorderColor(fromTColor(s.colour));
            shown = area;
        } else {
            line->setColor(fromTColor(s.colour));
        }
        c->addSeries(shown);
        shown->attachAxis(left);
        shown->attachAxis(bottom);
    }
}

} // namespace qr::rest
