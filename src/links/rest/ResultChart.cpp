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
#include <QPen>
#include <QResizeEvent>
#include <QTimer>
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
    // The plot's width is known once the chart has laid out its axes.
    connect(chart(), &QChart::plotAreaChanged, this, [this](const QRectF& plot) {
        if (m_redrawsForLayout > 0 && std::abs(plot.width() - m_plotDrawn) >= 1) {
            --m_redrawsForLayout;
            drawSoon();
        }
    });
}

void ResultChart::resizeEvent(QResizeEvent* e)
{
    QChartView::resizeEvent(e);
    if (e->size().width() != e->oldSize().width()) {
        m_redrawsForLayout = 1;
        drawSoon();
    }
}

void ResultChart::drawSoon()
{
    if (m_drawPending) return;
    m_drawPending = true;
    QTimer::singleShot(0, this, [this] {
        m_drawPending = false;
        draw();
    });
}

double ResultChart::plotPixels() const
{
    // The axes and margins take what they took at the last layout.
    const QRectF plot = chart()->plotArea();
    const double around = chart()->size().width() > 0 && plot.width() > 0 ? chart()->size().width() - plot.width() : 60;
    return std::max(1.0, width() - around);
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
                       const std::optional<std::pair<double, double>>& fixedRange, double plotWidth, int chartWidth,
                       const QFont& labelFont)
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
    // Before any data the axis spans 0 to 1, so the chart shows its axes.
    // A fixed range of no height is none.
    const bool fixed = fixedRange && fixedRange->first < fixedRange->second;
    d.niceNumbers = !fixed;
    d.leftRange = fixed ? *fixedRange : any ? std::pair(std::min(lo, 0.0), hi == lo ? hi + 1 : hi) : std::pair(0.0, 1.0);

    // Every value stands at its row: the rows any series has a value at
    // name the X positions, a tick where the shown label changes, as many as
    // the width has room for.
    std::vector<const std::vector<ChartPoint>*> shown;
    for (const ChartSeries& s : series) shown.push_back(&s.points);
    size_t rowCount = 0;
    const std::vector<const ChartPoint*> rows = labelledRows(shown, rowCount);
    // Lines and areas stand at their row numbers over [0, last + 1).
    const double end = double(rowCount) + 1;
    d.plotWidth = plotWidth;
    const int columns = std::max(1, int(plotWidth));
    const std::vector<AxisTick> ticks =
        labelTicks(axisPoints(rows, 0, end, columns), finestUnit(PointTimeFormat), chartWidth, QFontMetrics(labelFont));

    // Bars stand side by side from 0, a bar per row, or for as many rows as
    // it stands for where a bar per row does not fit; only the ticks carry
    // a text, so the axis holds as many texts as ticks.
    d.bars = kind == SeriesKind::Bar;
    // (the plot may come out a few pixels narrower once the axes are laid out)
    const BarLayout layout =
        barLayout(rowCount, plotWidth - 4, int(std::count_if(series.begin(), series.end(), [](const ChartSeries& s) { return s.active; })));
    d.barWidth = layout.width;
    const auto position = [&](double x) { return d.bars ? double(barOfRow(x, rowCount, layout.bars)) : x; };
    // The axis takes each text once: texts that come round again are told
    // apart by as many invisible spaces as ticks before them.
    for (size_t i = 0; i < ticks.size(); ++i)
        d.bottomTicks.push_back({ticks[i].label + QString(qsizetype(i), QChar(0x200B)), position(ticks[i].x)});
    d.bottomRange = d.bars ? std::pair(-0.5, double(std::max(layout.bars, 1)) - 0.5) : std::pair(0.0, end);

    for (const ChartSeries& s : series) {
        if (!s.active) continue;
        ChartDrawing::Drawn drawn{s.name, s.colour, {}, {}};
        if (d.bars) drawn.bars = drawnBars(s.points, rowCount, layout.bars);
        else drawn.line = drawnLine(s.points, 0, end, columns);
        d.series.push_back(std::move(drawn));
    }
    return d;
}

void ResultChart::redraw()
{
    m_redrawsForLayout = 1;
    draw();
}

void ResultChart::draw() { showDrawing(drawChart(series, kind, fixedRange, plotPixels(), width(), m_labelFont)); }

void ResultChart::showDrawing(const ChartDrawing& d)
{
    m_plotDrawn = d.plotWidth;
    QChart* c = chart();
    c->removeAllSeries();
    for (QAbstractAxis* a : c->axes()) {
        c->removeAxis(a);
        delete a;
    }

    auto* left = new QValueAxis;
    auto* bottom = new QCategoryAxis;
    bottom->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    for (const ChartDrawing::Tick& t : d.bottomTicks) bottom->append(t.label, t.position);
    // Attaching a series sets the axes to what it spans (nothing for a
    // single point): the ranges are set once the series are attached.
    const auto setRanges = [&] {
        left->setRange(d.leftRange.first, d.leftRange.second);
        // an automatic range ends on round numbers, 0 among its ticks
        if (d.niceNumbers) left->applyNiceNumbers();
        bottom->setRange(d.bottomRange.first, d.bottomRange.second);
    };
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
        barSeries->setBarWidth(d.barWidth);
        for (const ChartDrawing::Drawn& s : d.series) {
            auto* set = new QBarSet(s.name);
            set->setColor(fromTColor(s.colour));
            // bars that touch show one colour, with no border of the theme's between them
            set->setBorderColor(fromTColor(s.colour));
            set->append(s.bars);
            barSeries->append(set);
        }
        c->addSeries(barSeries);
        barSeries->attachAxis(left);
        barSeries->attachAxis(bottom);
        setRanges();
        return;
    }
    for (const ChartDrawing::Drawn& s : d.series) {
        auto* line = new QLineSeries;
        line->setName(s.name);
        const QList<QPointF>& drawn = s.line;
        line->replace(drawn);
        // a single row makes no line: its point is marked
        if (drawn.size() == 1) {
            line->setPointsVisible(true);
            line->setMarkerSize(8);
        }
        QAbstractSeries* shown = line;
        if (kind == SeriesKind::Area) {
            // the area lies between the line and 0, below 0 for negative values
            auto* zero = new QLineSeries;
            if (drawn.size() > 1) zero->append({QPointF(drawn.front().x(), 0), QPointF(drawn.back().x(), 0)});
            auto* area = new QAreaSeries(line, zero);
            // the area does not own its lines: they go with the area
            line->setParent(area);
            zero->setParent(area);
            area->setName(s.name);
            area->setColor(fromTColor(s.colour));
            area->setBorderColor(fromTColor(s.colour));
            if (drawn.size() == 1) {
                // an area's points are drawn with its border's pen
                area->setPointsVisible(true);
                area->setPen(QPen(fromTColor(s.colour), 8, Qt::SolidLine, Qt::RoundCap));
            }
            shown = area;
        } else {
            line->setColor(fromTColor(s.colour));
        }
        c->addSeries(shown);
        shown->attachAxis(left);
        shown->attachAxis(bottom);
    }
    setRanges();
}

} // namespace qr::rest
