// What an answer of any size and shape costs a REST grid: a chart draws no
// more than its width shows and keeps nothing of the answer before, one wide
// object reads in CPU time proportional to its length, and a cell shows only
// what its width can show of a long text.
#include "RestFixture.h"

#include <QApplication>
#include <QAreaSeries>
#include <QClipboard>
#include <QKeyEvent>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QImage>
#include <QLineSeries>
#include <QPointer>
#include <QSet>
#include <QXYSeries>
#include <ctime>

using namespace qr;
using namespace qr::test;

namespace {

class RestAnswerCostTest : public RestFixture {
protected:
    // A chart grid of kind `type` showing two series (the columns after the time).
    void chartGrid(int id, const char* type, int width)
    {
        grid(id, QStringLiteral("c%1").arg(id),
             QStringLiteral("Interval = 100, EnableChart = 1, ChartType = '%1', ChartColumn = 0, ChartWidth = %2, ChartHeight = 300")
                 .arg(QLatin1String(type))
                 .arg(width));
        sql(QStringLiteral("INSERT INTO TagColumns (ID, Columns, Caption, ShowChart, ChartColor) VALUES "
                           "(%1, 0, 'Time', 0, 0), (%1, 1, 'Flow', 1, 255), (%1, 2, 'Level', 1, 65280)")
                .arg(id));
    }
};

// `rows` readings a minute apart of two values; row `spike` (from 0) reads
// 1000 and -1000, the others between 0 and 9.
QString readings(int rows, int spike, int salt = 0)
{
    QString b = QStringLiteral("[");
    b.reserve(rows * 48);
    const QDateTime first(QDate(2026, 12, 1), QTime(0, 0, 30));
    for (int r = 0; r < rows; ++r) {
        const int v = r == spike ? 1000 : (r + salt) % 10;
        b += QStringLiteral(R"(%1{"at":"%2","v":%3,"w":%4})")
                 .arg(r ? QStringLiteral(",") : QString())
                 .arg(first.addSecs(qint64(r) * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                 .arg(v)
                 .arg(r == spike ? -1000 : v);
    }
    return b + QLatin1Char(']');
}

// What the chart draws per series: the number of points (or bars), lowest and highest.
struct Drawn {
    qsizetype count = 0;
    double lo = 0, hi = 0;
};
std::vector<Drawn> drawn(rest::ResultChart& c)
{
    std::vector<Drawn> out;
    const auto add = [&out](const QList<qreal>& ys) {
        Drawn d{ys.size(), ys.isEmpty() ? 0 : *std::min_element(ys.begin(), ys.end()),
                ys.isEmpty() ? 0 : *std::max_element(ys.begin(), ys.end())};
        out.push_back(d);
    };
    for (QAbstractSeries* s : c.chart()->series()) {
        QXYSeries* xy = qobject_cast<QXYSeries*>(s);
        if (auto* area = qobject_cast<QAreaSeries*>(s)) xy = area->upperSeries();
        if (xy) {
            QList<qreal> ys;
            for (const QPointF& p : xy->points()) ys << p.y();
            add(ys);
        }
        if (auto* bars = qobject_cast<QBarSeries*>(s))
            for (QBarSet* set : bars->barSets()) {
                QList<qreal> ys;
                for (int i = 0; i < set->count(); ++i) ys << set->at(i);
                add(ys);
            }
    }
    return out;
}

// Every object that draws a series: the series, an area's lines, bar sets.
QList<QPointer<QObject>> seriesObjects(rest::ResultChart& c)
{
    QList<QPointer<QObject>> out;
    for (QAbstractSeries* s : c.chart()->series()) {
        out << QPointer<QObject>(s);
        if (auto* area = qobject_cast<QAreaSeries*>(s)) {
            out << QPointer<QObject>(area->upperSeries());
            if (area->lowerSeries()) out << QPointer<QObject>(area->lowerSeries());
        }
        if (auto* bars = qobject_cast<QBarSeries*>(s))
            for (QBarSet* set : bars->barSets()) out << QPointer<QObject>(set);
    }
    return out;
}

} // namespace

// However many rows an answer holds, a chart draws at most what its width
// shows (four points per pixel column of a line or area, bars a few
// pixels wide each, so their colour shows),
// and the highest and lowest reading are drawn wherever they fall; the
// series still hold every row. A second answer leaves nothing of the
// first behind.
TEST_F(RestAnswerCostTest, ChartDrawsWhatItsWidthShowsAndKeepsNothingOfTheAnswerBefore)
{
    constexpr int Rows = 20000, Width = 600;
    const struct {
        const char* type;
        qsizetype most; // drawn per series
    } kinds[] = {{"Line", 4 * Width}, {"Area", 4 * Width}, {"Bar", Width / 4}};
    QJsonObject r;
    for (int i = 0; i < int(std::size(kinds)); ++i) {
        chartGrid(i + 1, kinds[i].type, Width);
        r.insert(QStringLiteral("/c%1").arg(i + 1), QJsonArray{answer(readings(Rows, 12345)), answer(readings(Rows, 777, 1))});
    }
    routes(r);
    start();
    for (int i = 0; i < int(std::size(kinds)); ++i) {
        SCOPED_TRACE(kinds[i].type);
        const int id = i + 1;
        // before the first answer the bottom axis reads no text twice
        auto* bottom = qobject_cast<QCategoryAxis*>(chart(id)->chart()->axes(Qt::Horizontal).value(0));
        ASSERT_NE(bottom, nullptr);
        const QStringList empty = bottom->categoriesLabels();
        EXPECT_EQ(QSet<QString>(empty.begin(), empty.end()).size(), empty.size()) << empty.join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(step(id));
        rest::ResultChart* c = chart(id);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->series[1].points.size(), size_t(Rows));
        std::vector<Drawn> d = drawn(*c);
        ASSERT_EQ(d.size(), 2u);
        for (const Drawn& s : d) {
            EXPECT_GT(s.count, 10);
            EXPECT_LE(s.count, kinds[i].most);
        }
        EXPECT_EQ(d[0].hi, 1000) << "the peak is drawn";
        EXPECT_EQ(d[1].lo, -1000) << "the trough is drawn";
        if (std::string(kinds[i].type) != "Bar") EXPECT_EQ(d[0].lo, 0) << "the lowest reading is drawn"; // a bar shows the furthest from 0
        if (auto* bars = qobject_cast<QBarSeries*>(c->chart()->series().value(0))) {
            c->grab(); // lays the plot out
            const double barPixels = c->chart()->plotArea().width() / double(d[0].count) * bars->barWidth() / double(d.size());
            EXPECT_GE(barPixels, 1.5) << "a thinner bar shows as a pale antialiased hairline";
        }
        const QList<QPointer<QObject>> before = seriesObjects(*c);
        ASSERT_FALSE(before.isEmpty());

        ASSERT_TRUE(step(id));
        d = drawn(*c);
        ASSERT_EQ(d.size(), 2u);
        EXPECT_EQ(d[0].hi, 1000) << "the peak of the second answer is drawn";
        for (const QPointer<QObject>& o : before) EXPECT_TRUE(o.isNull()) << "left behind: " << o->metaObject()->className();
    }
}

// One object of many pairs reads in CPU time proportional to its length,
// written compactly or with a space after each comma: four times the pairs
// cost about four times the CPU time (a cost per pair that grows with the
// pairs costs sixteen times). Each size is read by three grids and the least
// of the three counts, so that a loaded machine's share does not.
TEST_F(RestAnswerCostTest, OneWideObjectReadsInTimeProportionalToItsLength)
{
    constexpr int Small = 40000, Large = 4 * Small, Samples = 3;
    const struct {
        const char* name;
        QString separator;
    } shapes[] = {{"compact", QStringLiteral(",")}, {"spaced", QStringLiteral(", ")}};
    QJsonObject r;
    int id = 0;
    for (const auto& shape : shapes)
        for (const int pairs : {Small, Large}) {
            QString body = QStringLiteral("[{");
            for (int n = 0; n < pairs; ++n) body += (n ? shape.separator : QString()) + QStringLiteral(R"("k%1":%2)").arg(n).arg(n % 1000);
            for (int sample = 0; sample < Samples; ++sample) {
                r.insert(QStringLiteral("/w%1").arg(++id), answer(body + QStringLiteral("}]")));
                grid(id, QStringLiteral("w%1").arg(id));
            }
        }
    routes(r);
    start();
    // The CPU time of every thread of the program, in ms.
    const auto cpuMs = [] {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    };
    int base = 0;
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        double spent[2] = {};
        // The sizes take turns, so a spell of load on the machine weighs on
        // both sides of the ratio instead of on the larger reads alone.
        for (int sample = 0; sample < Samples; ++sample) {
            for (int k = 0; k < 2; ++k) {
                const int pairs = k ? Large : Small;
                const int wide = base + k * Samples + sample + 1;
                const double before = cpuMs();
                ASSERT_TRUE(step(wide, 100));
                const double ms = cpuMs() - before;
                spent[k] = sample == 0 ? ms : std::min(spent[k], ms);
                ASSERT_EQ(table(wide)->fieldCount(), pairs);
                ASSERT_EQ(table(wide)->recordCount(), 1);
                EXPECT_EQ(table(wide)->text(0, pairs - 1), QString::number((pairs - 1) % 1000));
                EXPECT_EQ(table(wide)->text(0, 1234), QStringLiteral("234"));
            }
        }
        base += 2 * Samples;
        EXPECT_LT(spent[1] / spent[0], 8) << spent[0] << " ms for " << Small << " pairs, " << spent[1] << " ms for " << Large;
    }
}

// A cell of a long text draws only what its width can show; the table and
// the cell's readers keep the whole text, and short texts show whole.
TEST_F(RestAnswerCostTest, CellShowsWhatItsWidthCanShowOfALongText)
{
    const QString longText(1000000, QLatin1Char('x'));
    routes({{QStringLiteral("*"), answer(QStringLiteral(R"([{"id":"short","text":"%1"}])").arg(longText))}});
    grid(1, QStringLiteral("a"));
    start();
    ASSERT_TRUE(step(1));
    rest::ResultGrid* g = gridView(1);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->cellText(0, 1), longText);
    EXPECT_EQ(table(1)->text(0, 1), longText);
    const QString shown = g->shownText(0, 1);
    EXPECT_LE(shown.size(), g->columnWidth(1) + 1);
    EXPECT_TRUE(longText.startsWith(shown));
    EXPECT_GT(shown.size(), 0);
    EXPECT_EQ(g->shownText(0, 0), QStringLiteral("short"));
    const double before = threadCpuMs();
    g->grab();
    EXPECT_LT(threadCpuMs() - before, 250) << "ms of the main thread's CPU: the painter measures the whole text";
    EXPECT_EQ(g->model()->data(g->model()->index(0, 1), Qt::EditRole).toString(), longText) << "what is exported";

    // Ctrl+C copies the whole text of the current cell.
    g->setCurrentIndex(g->model()->index(0, 1));
    QApplication::clipboard()->clear();
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
    QApplication::sendEvent(g, &copy);
    const QString copied = QApplication::clipboard()->text();
    EXPECT_EQ(copied.size(), longText.size());
    EXPECT_TRUE(copied == longText);
}


// The first answer widens a column to its longest text, but never past the
// grid's width: a cell of 100,000 characters leaves its column as wide as
// the grid, so painting cuts the text to what that shows.
TEST_F(RestAnswerCostTest, FirstAnswerWidensColumnsNoFurtherThanTheGrid)
{
    const QString longText(100000, QLatin1Char('x'));
    routes({{QStringLiteral("*"), answer(QStringLiteral(R"([{"id":"abcdefghijkl","text":"%1"}])").arg(longText))}});
    grid(1, QStringLiteral("a"), QStringLiteral("GridWidth = 400, GridHeight = 200"));
    sql(QStringLiteral("INSERT INTO TagColumns (ID, Columns, Caption) VALUES (1, 0, 'Id'), (1, 1, 'Text')"));
    start();
    ASSERT_TRUE(step(1));
    rest::ResultGrid* g = gridView(1);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->columnCount(), 2);
    EXPECT_EQ(g->columnWidth(0), 12 * g->charWidth()) << "a short text widens its column to its length";
    EXPECT_GT(g->columnWidth(1), 2 * g->charWidth());
    EXPECT_LE(g->columnWidth(1), g->width()) << "as wide as the grid at most";
    EXPECT_LE(g->shownText(0, 1).size(), g->width() + 1);
    EXPECT_EQ(g->cellText(0, 1), longText);
}

// Characters that take no room (zero-width spaces and joiners, combining
// marks, a byte-order mark) before a text leave the text to be drawn, in a
// text longer than the cell can show and in a short one too wide for it.
TEST_F(RestAnswerCostTest, TextAfterZeroWidthCharactersIsDrawn)
{
    const QString invisible = QString(300, QChar(0x200B)) + QString(300, QChar(0xFEFF)) + QString(300, QChar(0x0301));
    routes({{QStringLiteral("*"), answer(QStringLiteral(R"([{"id":1,"text":"%1WWWWWWWW"},{"id":2,"text":"%2WWWWWWWWWWWW"}])")
                                             .arg(invisible, QString(5, QChar(0x200B))))}});
    grid(1, QStringLiteral("a"), QStringLiteral("GridWidth = 400, GridHeight = 200, GridFontColor = 0, BodyColor = 16777215"));
    start();
    ASSERT_TRUE(step(1));
    rest::ResultGrid* g = gridView(1);
    ASSERT_NE(g, nullptr);
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row == 0 ? "long" : "short");
        EXPECT_TRUE(g->shownText(row, 1).endsWith(QStringLiteral("WWWWWWWW")));
        // the cell as painted holds the pixels of its text over its background
        const QRect cell = g->visualRect(g->model()->index(row, 1)).adjusted(2, 2, -2, -2);
        ASSERT_TRUE(cell.isValid());
        const QImage shot = g->viewport()->grab(cell).toImage();
        const int background = qGray(shot.pixel(0, 0));
        int dark = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) dark += std::abs(qGray(shot.pixel(x, y)) - background) > 60 ? 1 : 0;
        EXPECT_GT(dark, 10) << "the cell draws its text";
    }
}

// A grid of 200,000 records lays out the rows it shows, not a row-header
// section per record, and still shows every record: its scroll bar reaches
// the last one, Ctrl+End and Ctrl+Home stand on the last and the first, and
// the record it stands on stays through the next answer.
TEST_F(RestAnswerCostTest, LargeAnswerLaysOutOnlyTheRowsTheGridShows)
{
    constexpr int Rows = 200000;
    const auto body = [](int salt) {
        QString b = QStringLiteral("[");
        for (int r = 0; r < Rows; ++r) b += QStringLiteral(R"(%1{"id":%2,"v":%3})").arg(r ? "," : "").arg(r + 1).arg(r + salt);
        return b + QLatin1Char(']');
    };
    routes({{QStringLiteral("*"), QJsonArray{answer(body(0)), answer(body(1))}}});
    grid(1, QStringLiteral("a"), QStringLiteral("Interval = 100, GridWidth = 400, GridHeight = 300"));
    start();
    window->resize(1200, 900);
    window->show();
    ASSERT_TRUE(step(1));
    rest::ResultGrid* g = gridView(1);
    ASSERT_NE(g, nullptr);
    EXPECT_LE(g->verticalHeader()->count(), 200) << "rows the view lays out";

    QScrollBar* bar = g->verticalScrollBar();
    bar->setValue(bar->maximum());
    const QModelIndex last = g->indexAt(QPoint(2, g->viewport()->height() - g->rowHeight(0)));
    EXPECT_EQ(last.data().toString(), QString::number(Rows)) << "the last record at the bottom";
    bar->setValue(0);
    EXPECT_EQ(g->indexAt(QPoint(2, 2)).data().toString(), QStringLiteral("1"));

    const auto key = [g](int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::ControlModifier);
        QApplication::sendEvent(g, &press);
    };
    key(Qt::Key_End);
    EXPECT_EQ(g->currentIndex().data().toString(), QString::number(Rows));
    EXPECT_TRUE(g->viewport()->rect().contains(g->visualRect(g->currentIndex()))) << "the last record is shown";
    ASSERT_TRUE(step(1));
    EXPECT_EQ(g->currentIndex().data().toString(), QString::number(Rows)) << "stands on the last record after the next answer";
    EXPECT_EQ(g->model()->index(g->currentIndex().row(), 1).data().toString(), QString::number(Rows)) << "of the next answer";
    key(Qt::Key_Home);
    EXPECT_EQ(g->currentIndex().data().toString(), QStringLiteral("1"));
    EXPECT_EQ(g->indexAt(QPoint(2, 2)), g->currentIndex());
}
