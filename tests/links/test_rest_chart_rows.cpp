// Where a REST chart draws its values: each by its own row, whatever the
// cells of other rows hold, on a time axis that takes a time of midnight as
// a time like any other; drawn again for its width after a resize.
#include "RestFixture.h"

#include <QAreaSeries>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QImage>
#include <QLineSeries>
#include <QValueAxis>

using namespace qr;
using namespace qr::test;

namespace {

class RestChartRowsTest : public RestFixture {
protected:
    // A chart-only grid of kind `type` showing the column "v" after the time.
    void chartGrid(int id, const char* type, int width, const QString& body)
    {
        routesSoFar.insert(QStringLiteral("/c%1").arg(id), answer(body));
        routes(routesSoFar);
        grid(id, QStringLiteral("c%1").arg(id),
             QStringLiteral("EnableChart = 1, ChartType = '%1', ChartColumn = 0, ChartWidth = %2, ChartHeight = 300")
                 .arg(QLatin1String(type))
                 .arg(width));
        sql(QStringLiteral("INSERT INTO TagColumns (ID, Columns, Caption, ShowChart, ChartColor) VALUES "
                           "(%1, 0, 'Time', 0, 0), (%1, 1, 'Flow', 1, 255)")
                .arg(id));
    }
    QJsonObject routesSoFar;
};

// A row per value text (sent as it stands), `everySeconds` apart from `first`.
QString rowsOf(const QDateTime& first, qint64 everySeconds, const std::vector<QString>& values)
{
    QStringList objects;
    for (size_t r = 0; r < values.size(); ++r)
        objects << QStringLiteral(R"({"at":"%1","v":%2})")
                       .arg(first.addSecs(qint64(r) * everySeconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), values[r]);
    return QLatin1Char('[') + objects.join(QLatin1Char(',')) + QLatin1Char(']');
}

// What the chart draws of its one series: a value per bar, or the points of a line or area.
QList<QPointF> drawnValues(rest::ResultChart& c)
{
    QList<QPointF> out;
    QAbstractSeries* s = c.chart()->series().value(0);
    if (auto* bars = qobject_cast<QBarSeries*>(s)) {
        QBarSet* set = bars->barSets().value(0);
        for (int i = 0; set && i < set->count(); ++i) out << QPointF(i, set->at(i));
    } else if (auto* area = qobject_cast<QAreaSeries*>(s)) {
        out = area->upperSeries()->points();
    } else if (auto* line = qobject_cast<QLineSeries*>(s)) {
        out = line->points();
    }
    return out;
}

QStringList tickTexts(rest::ResultChart& c)
{
    QStringList out;
    if (auto* axis = qobject_cast<QCategoryAxis*>(c.chart()->axes(Qt::Horizontal).value(0)))
        for (const QString& l : axis->categoriesLabels()) out << QString(l).remove(QChar(0x200B));
    return out;
}

} // namespace

// Rows whose value is a text or empty leave a hole where they stand: the
// values after them stay over their own rows (and times), for bars as for
// lines and areas; negative values are drawn as they are.
TEST_F(RestChartRowsTest, EveryValueStandsOverItsOwnRow)
{
    const QDateTime at(QDate(2026, 12, 14), QTime(8, 0));
    const std::vector<QString> values{"5", R"("off")", R"("")", "-7", "9", "-2", "3"};
    const char* const types[] = {"Bar", "Line", "Area"};
    for (int i = 0; i < 3; ++i) chartGrid(i + 1, types[i], 600, rowsOf(at, 60, values));
    start();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(types[i]);
        ASSERT_TRUE(step(i + 1));
        rest::ResultChart* c = chart(i + 1);
        ASSERT_NE(c, nullptr);
        QList<QPointF> drawn = drawnValues(*c);
        if (i == 0) {
            // a bar per row, from the first; a hole draws nothing
            EXPECT_EQ(drawn, (QList<QPointF>{{0, 5}, {1, 0}, {2, 0}, {3, -7}, {4, 9}, {5, -2}, {6, 3}}));
        } else {
            EXPECT_EQ(drawn, (QList<QPointF>{{1, 5}, {4, -7}, {5, 9}, {6, -2}, {7, 3}}));
        }
    }
}

// A row at exactly midnight is a time like the others: its point shows
// "00:00" and the axis over two weeks still names the days, as it does
// without that row; rows that all read the same time name it once.
// A row whose time cell is a text takes no tick and leaves the others
// their times.
TEST_F(RestChartRowsTest, MidnightIsATimeLikeAnyOtherAndEqualTimesAreNamed)
{
    const struct {
        const char* name;
        QDateTime first;
        qint64 every;
        int rows;
        const char* type;
        int fontSize = 0; // of the axis texts, 0: the grid's own
        int textRow = -1; // the row (from 0) whose time cell reads "n/a"
    } cases[] = {
        {"14 days with a row at midnight, bars", QDateTime(QDate(2026, 11, 30), QTime(0, 0)), 14 * 86400 / 60, 61, "Bar"},
        {"14 days with a row at midnight, line", QDateTime(QDate(2026, 11, 30), QTime(0, 0)), 14 * 86400 / 60, 61, "Line"},
        {"14 days with a text for a time", QDateTime(QDate(2026, 11, 30), QTime(0, 0)), 14 * 86400 / 60, 61, "Line", 0, 7},
        {"a single row at midnight", QDateTime(QDate(2026, 12, 14), QTime(0, 0)), 60, 1, "Area"},
        {"equal times", QDateTime(QDate(2026, 12, 14), QTime(7, 49)), 0, 40, "Line", 14},
        {"equal times, bars", QDateTime(QDate(2026, 12, 14), QTime(7, 49)), 0, 40, "Bar", 14},
        {"equal times, more rows than pixels", QDateTime(QDate(2026, 12, 14), QTime(7, 49)), 0, 3000, "Area", 14},
    };
    for (int i = 0; i < int(std::size(cases)); ++i)
    {
        QString body = rowsOf(cases[i].first, cases[i].every, std::vector<QString>(size_t(cases[i].rows), "4"));
        if (cases[i].textRow >= 0)
            body.replace(cases[i].first.addSecs(cases[i].every * cases[i].textRow).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                         QStringLiteral("n/a"));
        chartGrid(i + 1, cases[i].type, 600, body);
        if (cases[i].fontSize) sql(QStringLiteral("UPDATE TagGrid SET ChartFontSize = %1 WHERE ID = %2").arg(cases[i].fontSize).arg(i + 1));
    }
    start();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_TRUE(step(i + 1));
        rest::ResultChart* c = chart(i + 1);
        ASSERT_NE(c, nullptr);
        const auto& points = c->series[1].points;
        ASSERT_EQ(points.size(), size_t(cases[i].rows));
        EXPECT_EQ(points[0].label, cases[i].first.toString(QStringLiteral("hh:mm")));
        for (const rest::ChartPoint& p : points)
            if (int(p.x) - 1 != cases[i].textRow) ASSERT_TRUE(p.ms.has_value()) << "row " << p.x << " " << p.label.toStdString();
        if (cases[i].textRow >= 0) EXPECT_EQ(points[size_t(cases[i].textRow)].label, QStringLiteral("n/a"));
        const QStringList ticks = tickTexts(*c);
        ASSERT_FALSE(ticks.isEmpty());
        const bool days = cases[i].every * cases[i].rows >= 86400;
        for (const QString& t : ticks) {
            const QDateTime named = QDateTime::fromString(t, days ? QStringLiteral("dd-MM-yyyy") : QStringLiteral("hh:mm"));
            EXPECT_TRUE(named.isValid() || QDateTime::fromString(t, QStringLiteral("dd-MM-yyyy hh:mm")).isValid())
                << "tick " << t.toStdString() << " of " << ticks.join(QLatin1Char(' ')).toStdString();
        }
        if (cases[i].every == 0) EXPECT_EQ(ticks, QStringList{QStringLiteral("07:49")});
    }
}

// Bars fewer than the plot's pixels stand one per row, each wide enough for
// its colour to show; a chart made wider after the answer draws more of
// its rows, narrower fewer.
TEST_F(RestChartRowsTest, BarsStandPerRowWhereTheyFitAndAResizeDrawsAgain)
{
    std::vector<QString> few(200), many(20000);
    for (size_t r = 0; r < few.size(); ++r) few[r] = QString::number(r % 9 + 1);
    for (size_t r = 0; r < many.size(); ++r) many[r] = QString::number(r % 9 + 1);
    const QDateTime at(QDate(2026, 12, 1), QTime(0, 0, 30));
    chartGrid(1, "Bar", 600, rowsOf(at, 60, few));
    chartGrid(2, "Line", 300, rowsOf(at, 60, many));
    chartGrid(3, "Bar", 300, rowsOf(at, 60, many));
    start();
    window->show();

    ASSERT_TRUE(step(1));
    rest::ResultChart* bars = chart(1);
    ASSERT_NE(bars, nullptr);
    ASSERT_TRUE(waitFor([&] { return bars->chart()->plotArea().width() > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(drawnValues(*bars).size(), qsizetype(few.size())) << "every row its bar";
    auto* series = qobject_cast<QBarSeries*>(bars->chart()->series().value(0));
    ASSERT_NE(series, nullptr);
    const double barPixels = bars->chart()->plotArea().width() / double(few.size()) * series->barWidth();
    EXPECT_GE(barPixels, 2.0);

    for (const int id : {2, 3}) {
        SCOPED_TRACE(id == 2 ? "line" : "bars");
        ASSERT_TRUE(step(id));
        rest::ResultChart* c = chart(id);
        ASSERT_NE(c, nullptr);
        QCoreApplication::processEvents();
        const qsizetype narrow = drawnValues(*c).size();
        ASSERT_GT(narrow, 0);
        ASSERT_LT(narrow, qsizetype(many.size()));
        c->resize(1200, 300);
        EXPECT_TRUE(waitFor([&] { return drawnValues(*c).size() > narrow * 3; })) << drawnValues(*c).size() << " after " << narrow;
        const qsizetype wide = drawnValues(*c).size();
        c->resize(300, 300);
        EXPECT_TRUE(waitFor([&] { return drawnValues(*c).size() < wide / 3; })) << drawnValues(*c).size() << " after " << wide;
    }
}

namespace {

// The pixels of `colour` in the chart's plot, as painted.
int pixelsOf(rest::ResultChart& c, QRgb colour)
{
    const QImage shot = c.grab().toImage();
    const QRect plot = c.chart()->plotArea().toRect().intersected(shot.rect());
    int n = 0;
    for (int y = plot.top(); y <= plot.bottom(); ++y)
        for (int x = plot.left(); x <= plot.right(); ++x) n += (shot.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF) ? 1 : 0;
    return n;
}

} // namespace

// A single row draws a mark where a line or area of one point draws
// nothing; an area lies between its line and 0, so a negative value fills
// from 0 down to it, not from the bottom of the plot; a chart before any
// answer shows its value axis.
TEST_F(RestChartRowsTest, SingleRowsNegativeAreasAndTheFirstLookAreDrawn)
{
    const QDateTime at(QDate(2026, 12, 14), QTime(8, 0));
    chartGrid(1, "Line", 400, rowsOf(at, 60, {"5"}));
    chartGrid(2, "Area", 400, rowsOf(at, 60, {"5"}));
    chartGrid(3, "Area", 400, rowsOf(at, 60, {"4", "-8", "-8", "-8", "2", "-12"}));
    chartGrid(4, "Bar", 400, rowsOf(at, 60, {"1"}));
    // the series in red (ChartColor 255) on white, no fixed range
    sql(QStringLiteral("UPDATE TagGrid SET ChartBgColor = 16777215, GridColor = 16777215, GridXStep = 0, GridYStep = 0"));
    const QRgb red = qRgb(255, 0, 0);
    start();
    window->show();

    auto* first = qobject_cast<QValueAxis*>(chart(4)->chart()->axes(Qt::Vertical).value(0));
    ASSERT_NE(first, nullptr);
    EXPECT_LT(first->min(), first->max()) << "before any answer";

    for (const int id : {1, 2}) {
        SCOPED_TRACE(id == 1 ? "line" : "area");
        ASSERT_TRUE(step(id));
        QCoreApplication::processEvents();
        EXPECT_GT(pixelsOf(*chart(id), red), 12) << "the single row is marked";
    }

    ASSERT_TRUE(step(3));
    rest::ResultChart* c = chart(3);
    QCoreApplication::processEvents();
    c->grab(); // laid out
    const QImage shot = c->grab().toImage();
    QAbstractSeries* area = c->chart()->series().value(0);
    ASSERT_NE(area, nullptr);
    const auto colourAt = [&](double x, double y) {
        const QPoint p = c->chart()->mapToPosition(QPointF(x, y), area).toPoint();
        return shot.pixel(p) & 0xFFFFFF;
    };
    EXPECT_EQ(colourAt(3, -4), red & 0xFFFFFF) << "between 0 and the value";
    EXPECT_NE(colourAt(3, -10), red & 0xFFFFFF) << "below the value";
    EXPECT_EQ(colourAt(5, 1), red & 0xFFFFFF) << "a positive value fills down to 0";
}
