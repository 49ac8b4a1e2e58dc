#include "links/rest/ResultChart.h"

#include "common/TColor.h"
#include "widgets/TimeAxisTicks.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QFontMetrics>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>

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

void ResultChart::redraw()
{
    QChart* c = chart();
    c->removeAllSeries();
    for (QAbstractAxis* a : c->axes()) {
        c->removeAxis(a);
        delete a;
    }

    auto* left = new QValueAxis;
    double lo = 0, hi = 0;
    bool any = false;
    for (const ChartSeries& s : series)
        for (const ChartPoint& p : s.points) {
            lo = any ? std::min(lo, p.y) : p.y;
            hi = any ? std::max(hi, p.y) : p.y;
            any = true;
        }
    if (fixedRange) left->setRange(fixedRange->first, fixedRange->second);
    else if (any) left->setRange(std::min(lo, 0.0), hi == lo ? hi + 1 : hi);

    // The labels of the longest series name the X positions: a tick where
    // the shown label changes, as many as the width has room for.
    const ChartSeries* longest = nullptr;
    for (const ChartSeries& s : series)
        if (!longest || s.points.size() > longest->points.size()) longest = &s;
    std::vector<LabelledPoint> labelled;
    if (longest)
        for (const ChartPoint& p : longest->points) labelled.push_back({p.x, p.label, p.ms});
    const std::vector<AxisTick> ticks = labelTicks(labelled, finestUnit(PointTimeFormat), width(), QFontMetrics(m_labelFont));
    // Category texts must differ from each other: each carries as many
    // invisible spaces as its position.
    const auto category = [](const QString& text, double x) { return text + QString(int(x), QChar(0x200B)); };

    QAbstractAxis* bottom = nullptr;
    if (kind == SeriesKind::Bar) {
        // a bar per point; only the bars on a tick are named
        auto* categories = new QBarCategoryAxis;
        size_t t = 0;
        for (const LabelledPoint& p : labelled) {
            const bool onTick = t < ticks.size() && ticks[t].x == p.x;
            categories->append(category(onTick ? ticks[t].label : QString(), p.x));
            if (onTick) ++t;
        }
        bottom = categories;
    } else {
        auto* categories = new QCategoryAxis;
        categories->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        for (const AxisTick& tick : ticks) categories->append(category(tick.label, tick.x), tick.x);
        if (!labelled.empty()) categories->setRange(0, labelled.back().x + 1);
        bottom = categories;
    }
    for (QAbstractAxis* a : {static_cast<QAbstractAxis*>(left), bottom}) {
        a->setLabelsFont(m_labelFont);
        a->setLabelsColor(m_labelColour);
    }
    left->setVisible(m_showLeft);
    bottom->setVisible(m_showBottom);
    c->addAxis(left, Qt::AlignLeft);
    c->addAxis(bottom, Qt::AlignBottom);

    if (kind == SeriesKind::Bar) {
        auto* bars = new QBarSeries;
        for (const ChartSeries& s : series) {
            if (!s.active) continue;
            auto* set = new QBarSet(s.name);
            set->setColor(fromTColor(s.colour));
            for (const ChartPoint& p : s.points) set->append(p.y);
            bars->append(set);
        }
        c->addSeries(bars);
        bars->attachAxis(left);
        bars->attachAxis(bottom);
        return;
    }
    for (const ChartSeries& s : series) {
        if (!s.active) continue;
        auto* line = new QLineSeries;
        line->setName(s.name);
        for (const ChartPoint& p : s.points) line->append(p.x, p.y);
        QAbstractSeries* shown = line;
        if (kind == SeriesKind::Area) {
            auto* area = new QAreaSeries(line);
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
