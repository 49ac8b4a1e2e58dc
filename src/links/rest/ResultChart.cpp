#include "links/rest/ResultChart.h"

#include "common/TColor.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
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
    chart()->legend()->hide();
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

    // The labels of the longest series name the X positions.
    const ChartSeries* longest = nullptr;
    for (const ChartSeries& s : series)
        if (!longest || s.points.size() > longest->points.size()) longest = &s;

    QAbstractAxis* bottom = nullptr;
    if (kind == SeriesKind::Bar) {
        auto* categories = new QBarCategoryAxis;
        if (longest)
            for (const ChartPoint& p : longest->points) categories->append(p.label + QString(int(p.x), QChar(0x200B)));
        bottom = categories;
    } else {
        auto* categories = new QCategoryAxis;
        categories->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        if (longest) {
            // Every k-th label, so that the labels stay readable.
            const size_t room = size_t(std::max(2, width() / 70));
            const size_t k = std::max<size_t>(1, (longest->points.size() + room - 1) / room);
            for (size_t i = 0; i < longest->points.size(); i += k) {
                const ChartPoint& p = longest->points[i];
                categories->append(p.label + QString(int(p.x), QChar(0x200B)), p.x);
            }
            if (!longest->points.empty()) categories->setRange(0, longest->points.back().x + 1);
        }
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
            auto* set = new QBarSet(QString::number(s.tag));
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
        for (const ChartPoint& p : s.points) line->append(p.x, p.y);
        QAbstractSeries* shown = line;
        if (kind == SeriesKind::Area) {
            auto* area = new QAreaSeries(line);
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
