// REST grids against a real HTTP server on 127.0.0.1: requests, answer
// shapes, result tables, grids, charts, cell variables and failures.
#include "TimePeriods.h"
#include "history/export/BackgroundExport.h"
#include "RestFixture.h"

#include "MainThreadHold.h"
#include "history/export/WorkbookReader.h"
#include "links/rest/ResultGridExport.h"
#include "peers/Ports.h"
#include "platform/DesktopOpen.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionGuard.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QFontMetrics>
#include <QSet>
#include <QSqlQuery>
#include <QJsonObject>
#include <QLegend>
#include <QLegendMarker>
#include <QMenu>
#include <QProcess>

using namespace qr;
using namespace qr::test;

namespace {

// Adds nothing; every helper used below (routes, grid, step, table, chart, client, timer) comes
// from RestFixture.
class RestGridsTest : public RestFixture {};

// Two rows shared by many tests; records() shows them as "1|21.5/2|23.7", with fields joined by
// "|" and rows by "/".
const char* const TwoReadings = R"([{"id":1,"temp":21.5},{"id":2,"temp":23.7}])";

} // namespace

// The path template takes the variable's value percent-encoded (the space becomes %20). Each query
// value is encoded on its own, so "&", "=" and "/" in Q cannot split the query, and the unknown
// {Missing} becomes 0. The credentials go out as Basic authorisation of user:password, with the
// colon inside the password kept.
TEST_F(RestGridsTest, RequestCarriesTemplatedPathQueryAndAuthorisation)
{
    // The "*" route answers whatever path is asked.
    routes({{QStringLiteral("*"), answer(json(TwoReadings))}});
    variable(QStringLiteral("Line A"), QStringLiteral("4 2"));
    variable(QStringLiteral("Q"), QStringLiteral("a&b=c/d"));
    grid(7, QStringLiteral("sensors/{Line A}"),
         QStringLiteral("ParamName = 'q={Q}&n={Missing}', UserName = 'op', Password = 'pa:ss'"));
    start();
    ASSERT_TRUE(step(7));
    const QList<HttpRequest> sent = server().requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, QStringLiteral("GET"));
    EXPECT_EQ(sent[0].path, QStringLiteral("/sensors/4%202?q=a%26b%3Dc%2Fd&n=0"));
    EXPECT_EQ(sent[0].header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(sent[0].header("Authorization"), "Basic " + QByteArray("op:pa:ss").toBase64());
}

// A new value in the path asks again at once, also while a request is in
// flight; a negative time-out counts every request in flight as late.
TEST_F(RestGridsTest, ChangedTemplateAsksAgainAtOnce)
{
    // The "delay" key holds back the /line/1 answer, so the changed template is stepped while that
    // request is still pending.
    QJsonObject slow = answer(json(TwoReadings));
    slow.insert(QStringLiteral("delay"), 2.0);
    routes({{QStringLiteral("/line/1"), slow}, {QStringLiteral("/line/2"), answer(json(TwoReadings))}});
    variable(QStringLiteral("Line"), QStringLiteral("1"));
    grid(7, QStringLiteral("line/{Line}"), QStringLiteral("Interval = 60000, SetAsItemTag = 1, VariablePrefix = 'L'"));
    // Grid 8 asks the same path with a negative time-out, which the second timer tick below counts
    // as late.
    grid(8, QStringLiteral("line/1"), QStringLiteral("RestTimeOut = -1"));
    start();
    // Moves the test clock on before firing the timer by hand; afterwards a Retries of at least 1
    // marks a request in flight.
    clock.advanceMs(100);
    timer(7)->fire();
    EXPECT_GE(client(7)->Retries, 1);
    ASSERT_TRUE(waitFor([this] { return server().requests().size() == 1; })); // at the server, answer pending
    set(QStringLiteral("Line"), QStringLiteral("2"));
    // The step must send at once, even though Interval is 60000 ms and the first request has not
    // been answered.
    ASSERT_TRUE(step(7));
    ASSERT_TRUE(waitFor([this] { return server().requests().size() == 2; }));
    EXPECT_EQ(server().requests().at(1).path, QStringLiteral("/line/2"));
    // Cell variables are named prefix, row and column, each as three digits: L001001 is row 1,
    // column 1, whose id is 1 in either answer.
    EXPECT_EQ(value(QStringLiteral("L001001")), QStringLiteral("1"));

    clock.advanceMs(100);
    timer(8)->fire();
    EXPECT_GE(client(8)->Retries, 1);
    // The second tick finds the request late under the negative time-out: it is dropped, Retries
    // falls back to 0, and the time-out is logged once.
    timer(8)->fire();
    EXPECT_EQ(client(8)->Retries, 0);
    EXPECT_EQ(logCount(QStringLiteral("connecting to 127.0.0.1 is timeout")), 1);
}

// The route accepts only op:secret. Without credentials no Authorization header is sent, and the
// 401 answer leaves the table without fields while polling goes on. Once the credentials are
// written to the grid's row, a fresh start() sends them and the rows arrive.
TEST_F(RestGridsTest, NoAuthorisationWithoutCredentialsAndServer401IsDropped)
{
    QJsonObject guarded = answer(json(TwoReadings));
    guarded.insert(QStringLiteral("auth"), QStringLiteral("op:secret"));
    routes({{QStringLiteral("*"), guarded}});
    grid(7, QStringLiteral("data"), QStringLiteral("Interval = 500"));
    start();
    ASSERT_TRUE(step(7));
    EXPECT_TRUE(server().requests().at(0).header("Authorization").isEmpty());
    EXPECT_EQ(table(7)->fieldCount(), 0); // 401: nothing shown
    EXPECT_EQ(client(7)->Retries, 0);     // polling goes on

    sql(QStringLiteral("UPDATE TagGrid SET UserName = 'op', Password = 'secret' WHERE ID = 7"));
    // Calling start() again builds the grid from its changed configuration row.
    start();
    ASSERT_TRUE(step(7));
    EXPECT_EQ(records(7), "1|21.5/2|23.7");
}

// Captions are trimmed (" Number " becomes "Number"), TextAlign sets the title and ColumnAlign
// sets the cells. Formats apply to the table's texts ("0.0" and "hh:nn", so the ISO time reads
// 14:07), and fields are named TA<grid>_<column>.
TEST_F(RestGridsTest, TableModeFillsFieldsColumnsThresholdsAndCellVariables)
{
    routes({{QStringLiteral("*"), answer(json(R"([{"id":1,"temp":9.5,"at":"2024-03-05T14:07:09Z"},{"id":2,"temp":80.5,"at":"2024-03-05T14:08:00Z"}])"))}});
    grid(7, QStringLiteral("data"), QStringLiteral("SetAsItemTag = 1, VariablePrefix = 'T'"));
    sql(QStringLiteral(
        "INSERT INTO TagColumns (ID, Columns, Caption, TextAlign, ColumnAlign, Format, ConditionalFormat, MinValue, MinColor, "
        "MinFontColor, MaxValue, MaxColor, MaxFontColor) VALUES "
        "(7, 0, ' Number ', 'Center', 'Left Justify', '', 0, '', 0, 0, '', 0, 0),"
        "(7, 1, 'Temperature', 'Left Justify', 'Center', '0.0', 1, '10', 255, 65535, '80', 65280, 0),"
        "(7, 2, 'At', 'Right Justify', 'Right Justify', 'hh:nn', 0, '', 0, 0, '', 0, 0)"));
    start();
    ASSERT_TRUE(step(7));

    rest::ResultTable* t = table(7);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->fields(), (QStringList{"TA7_0", "TA7_1", "TA7_2"}));
    EXPECT_EQ(records(7), "1|9.5|14:07/2|80.5|14:08");
    rest::ResultGrid* g = gridView(7);
    ASSERT_EQ(g->columnCount(), 3);
    EXPECT_EQ(g->column(0).title, QStringLiteral("Number"));
    EXPECT_EQ(g->column(0).titleAlign, Qt::AlignHCenter | Qt::AlignVCenter);
    EXPECT_EQ(g->column(0).cellAlign, Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(g->column(2).cellAlign, Qt::AlignRight | Qt::AlignVCenter);
    // The column is as many character widths wide as its caption: "Temperature" has 11 letters.
    EXPECT_EQ(g->definedWidth(1), 11 * g->charWidth());
    EXPECT_EQ(g->model()->rowCount(), 2);

    // Thresholds of the conditional column, and the painter's colours.
    const auto& l = registry.ColumnThresholdLists;
    // List 0 holds the minimum threshold of the conditional column and list 4 its maximum colour,
    // each keyed by the field name.
    ASSERT_EQ(l[0].count(), 1);
    EXPECT_EQ(l[0].textAt(0), QStringLiteral("TA7_1=10"));
    EXPECT_EQ(l[4].textAt(0), QStringLiteral("TA7_1=65280"));
    // Row 0's 9.5 lies under the minimum 10 and takes MinColor 255; row 1's 80.5 lies over the
    // maximum 80 and takes MaxColor 65280.
    EXPECT_EQ(g->colours(0, 1, false).fill, 255);
    EXPECT_EQ(g->colours(1, 1, false).fill, 65280);
    EXPECT_EQ(g->colours(1, 0, false).fill, 0xFFFFFF); // even row: OtherColor

    // Cell variables hold the numbers as sent and the times in the program's form.
    EXPECT_EQ(value(QStringLiteral("T001001")), QStringLiteral("1"));
    EXPECT_EQ(value(QStringLiteral("T001002")), QStringLiteral("9.5"));
    // The time variable keeps date and seconds ("2024-03-05 14:08:00" from "2024-03-05T14:08:00Z")
    // rather than the column's hh:nn format.
    EXPECT_EQ(value(QStringLiteral("T002003")), QStringLiteral("2024-03-05 14:08:00"));
}

// A grid without Interval fetches once; a tag of 999 marks a stopped timer. The polled grid's
// steps add milliseconds to the clock: 1900 ms after the first request nothing is sent, and 100 ms
// more reaches the 2000 ms Interval.
TEST_F(RestGridsTest, FetchOnceStopsAfterTheAnswerAndPollingKeepsItsSpacing)
{
    routes({{QStringLiteral("*"), answer(json(TwoReadings))}});
    grid(1, QStringLiteral("once"));
    grid(2, QStringLiteral("poll"), QStringLiteral("Interval = 2000"));
    start();

    // Every poll timer is enabled, then timer 2 is disabled so that only the test's steps drive
    // grid 2.
    grids->EnableRestPollTimers();
    EXPECT_TRUE(timer(1)->enabled());
    timer(2)->setEnabled(false);
    // Timer 1 now also ticks by itself: on a loaded machine its own tick may
    // come while the answer is still being read and stop the grid before this
    // test looks, so what is checked is what any step after the answer leaves.
    ASSERT_TRUE(step(1));
    timer(1)->fire(); // the step after the answer stops the grid
    EXPECT_FALSE(timer(1)->enabled());
    EXPECT_EQ(timer(1)->tag(), 999);
    EXPECT_EQ(server().requests().size(), 1) << "a fetch-once grid asked again";

    // Clearing the recorded requests means the counts below belong to grid 2 alone.
    server().clearRequests();
    ASSERT_TRUE(step(2));
    EXPECT_EQ(server().requests().size(), 1);
    ASSERT_TRUE(step(2, 1900)); // 1900 ms after the first request: nothing
    EXPECT_EQ(server().requests().size(), 1);
    ASSERT_TRUE(step(2, 100)); // 2000 ms
    EXPECT_EQ(server().requests().size(), 2);
}

// Each shape is flattened to rows. InfluxDB's series values keep their columns, with the time
// shown as "yyyy-MM-dd HH:mm:ss". ThingSpeak gives its feeds. Telegram gives one row per update
// from the message's nested fields, without update_id. The prefix "?data" names the key whose
// array gives the rows, and a single object is one row.
TEST_F(RestGridsTest, EveryAnswerShapeGivesItsRows)
{
    struct Case {
        const char* what;
        const char* body;
        QString prefix;
        std::string records;
    } cases[] = {
        {"InfluxDB",
         R"({"results":[{"statement_id":0,"series":[{"name":"cpu","columns":["time","a","b"],"values":[["2024-01-01T00:00:00Z",1,2],["2024-01-01T00:01:00Z",3,4]]}]}]})",
         {}, "2024-01-01 00:00:00|1|2/2024-01-01 00:01:00|3|4"},
        {"ThingSpeak",
         R"({"channel":{"id":9},"feeds":[{"entry_id":1,"field1":"20.5"},{"entry_id":2,"field1":"21"}]})", {}, "1|20.5/2|21"},
        {"Telegram",
         R"({"ok":true,"result":[{"update_id":7,"message":{"message_id":5,"from":{"id":11},"chat":{"id":12},"date":1700000000,"text":"hi"}}]})",
         {}, "5|11|12|1700000000|hi"},
        {"array under a key", R"({"status":"ok","data":[{"a":1},{"a":2}]})", QStringLiteral("?data"), "1/2"},
        {"single object", R"({"id":3,"name":"pump"})", {}, "3|pump"},
    };
    // Ids start at 10 and are reset before each loop, so route /s<id>, grid <id> and the check of
    // each case agree.
    int id = 10;
    QJsonObject all;
    for (const Case& c : cases) all.insert(QStringLiteral("/s%1").arg(id++), answer(json(c.body)));
    routes(all);
    id = 10;
    for (const Case& c : cases) {
        grid(id, QStringLiteral("s%1").arg(id), QStringLiteral("VariablePrefix = '%1'").arg(c.prefix));
        ++id;
    }
    start();
    id = 10;
    for (const Case& c : cases) {
        ASSERT_TRUE(step(id)) << c.what;
        EXPECT_EQ(records(id), c.records) << c.what;
        ++id;
    }
}

TEST_F(RestGridsTest, OnlyChangedBodiesRefillAndTheBodyVariableTakesTheWholeAnswer)
{
    // A route given an array answers its successive requests in turn, here with an unchanged body
    // and then a changed one.
    routes({{QStringLiteral("/a"), QJsonArray{answer(json(R"([{"v":1}])")), answer(json(R"([{"v":1}])")),
                                              answer(json(R"([{"v":2}])"))}},
            {QStringLiteral("/b"), QJsonArray{answer(json(R"( {"x":1} )")), answer(json(R"({"x":2})"))}}});
    grid(1, QStringLiteral("a"), QStringLiteral("Interval = 100, SetAsItemTag = 1, VariablePrefix = 'C'"));
    grid(2, QStringLiteral("b"), QStringLiteral("Interval = 100, VariablePrefix = '$Body'"));
    start();

    ASSERT_TRUE(step(1));
    EXPECT_EQ(value(QStringLiteral("C001001")), QStringLiteral("1"));
    set(QStringLiteral("C001001"), QStringLiteral("touched"));
    ASSERT_TRUE(step(1));
    // The second body equals the first, so nothing is refilled and the hand-set value survives.
    EXPECT_EQ(value(QStringLiteral("C001001")), QStringLiteral("touched")); // unchanged answer: nothing done
    ASSERT_TRUE(step(1));
    EXPECT_EQ(value(QStringLiteral("C001001")), QStringLiteral("2"));

    // With the prefix "$Body" the whole answer goes into the variable Body, trimmed of the spaces
    // around it, and no table is filled.
    ASSERT_TRUE(step(2));
    EXPECT_EQ(value(QStringLiteral("Body")), QStringLiteral(R"({"x":1})"));
    EXPECT_EQ(table(2)->fieldCount(), 0); // nothing else
    ASSERT_TRUE(step(2));
    EXPECT_EQ(value(QStringLiteral("Body")), QStringLiteral(R"({"x":2})"));
}

// An answer from which no object can be read leaves the grid, its table and
// its cell variables as the last answer with rows left them.
TEST_F(RestGridsTest, AnswerWithoutAnyObjectChangesNothing)
{
    // After one answer with rows come four that hold no object: an empty array, an array of
    // numbers, a string and unreadable JSON. The loop below steps through exactly these four.
    routes({{QStringLiteral("/a"), QJsonArray{answer(json(R"([{"v":1,"w":2},{"v":3,"w":4}])")), answer(json("[]")),
                                              answer(json("[1,2,3]")), answer(json(R"("busy")")), answer(json("}"))}}});
    grid(1, QStringLiteral("a"), QStringLiteral("Interval = 100, SetAsItemTag = 1, VariablePrefix = 'C'"));
    start();
    ASSERT_TRUE(step(1));
    ASSERT_EQ(records(1), "1|2/3|4");
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(step(1));
        EXPECT_EQ(records(1), "1|2/3|4");
        EXPECT_EQ(table(1)->fieldCount(), 2);
        EXPECT_EQ(gridView(1)->model()->rowCount(), 2);
        EXPECT_EQ(value(QStringLiteral("C002002")), QStringLiteral("4"));
    }
}

// With EnableOutput = 0 the cells go only to variables, and no grid view is made. true reads "1"
// and null reads "0". The expected "23.7000007629395" is 23.7 as a 32-bit float reads when widened
// and shown to 15 significant digits; 21.5 is exact either way.
TEST_F(RestGridsTest, VariablesModeTypesTheCells)
{
    routes({{QStringLiteral("*"), answer(json(R"([{"t":21.5,"u":23.7,"on":true,"n":null}])"))}});
    grid(1, QStringLiteral("v"), QStringLiteral("EnableOutput = 0, SetAsItemTag = 1, VariablePrefix = 'V'"));
    start();
    ASSERT_TRUE(step(1));
    EXPECT_EQ(value(QStringLiteral("V001001")), QStringLiteral("21.5"));
    EXPECT_EQ(value(QStringLiteral("V001002")), QStringLiteral("23.7000007629395"));
    EXPECT_EQ(value(QStringLiteral("V001003")), QStringLiteral("1"));
    EXPECT_EQ(value(QStringLiteral("V001004")), QStringLiteral("0"));
    EXPECT_EQ(gridView(1), nullptr);
}

// Column 0 (ShowChart 0) gives the x labels and its series stays empty. "1,200.5" is read as
// 1200.5, and "x" gives no point, so series 2 has one point. Points count rows from x = 1.
TEST_F(RestGridsTest, ChartPlotsTheShownColumnsWithTimeLabels)
{
    routes({{QStringLiteral("*"), answer(json(R"([{"at":"2024-03-05 14:07:00","a":"1,200.5","b":3},{"at":"2024-03-05 14:08:00","a":2,"b":"x"}])"))}});
    grid(5, QStringLiteral("c"),
         QStringLiteral("EnableChart = 1, ChartType = 'Line', ChartColumn = 0, GridXStep = 100, GridYStep = 0, ChartWidth = 300, ChartHeight = 200"));
    sql(QStringLiteral("INSERT INTO TagColumns (ID, Columns, Caption, ShowChart, ChartColor) VALUES "
                       "(5, 0, 'At', 0, 0), (5, 1, 'A', 1, 255), (5, 2, 'B', 1, 65280)"));
    start();
    rest::ResultChart* c = chart(5);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, rest::SeriesKind::Line);
    // With GridXStep at 100 the value axis is fixed to 0..100; with both steps at 0 (see
    // ChartTypesAndAutomaticAxis) it has no fixed range.
    ASSERT_TRUE(c->fixedRange.has_value());
    EXPECT_EQ(*c->fixedRange, std::make_pair(0.0, 100.0));
    ASSERT_EQ(c->series.size(), 3u);

    ASSERT_TRUE(step(5));
    const auto& a = c->series[1].points;
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].x, 1);
    EXPECT_DOUBLE_EQ(a[0].y, 1200.5);
    EXPECT_EQ(a[0].label, QStringLiteral("14:07"));
    EXPECT_EQ(a[1].label, QStringLiteral("14:08"));
    EXPECT_EQ(c->series[2].points.size(), 1u); // "x" is no number: no point
    EXPECT_TRUE(c->series[0].points.empty());
}

namespace {

// The readings as the service sends them: a time and a value per row.
QByteArray timedReadings(const QDateTime& first, int rows, int everySeconds)
{
    // The values cycle 0 to 6 with the row, and the times are spaced everySeconds apart from
    // first.
    QJsonArray a;
    for (int r = 0; r < rows; ++r)
        a.append(QJsonObject{{QStringLiteral("at"), first.addSecs(qint64(r) * everySeconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                             {QStringLiteral("v"), r % 7}});
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

// The bottom axis's ticks: the row each one stands at (bars stand side by
// side from 0) and its text.
std::vector<std::pair<int, QString>> tickRows(rest::ResultChart& c)
{
    // For a category axis, each label's end value is its position; bar positions count from 0, so
    // adding 1 turns them into rows counted from 1 like the line points. U+200B (zero-width space)
    // characters are removed so that only visible text is compared.
    std::vector<std::pair<int, QString>> out;
    QAbstractAxis* axis = c.chart()->axes(Qt::Horizontal).value(0);
    const int first = c.kind == rest::SeriesKind::Bar ? 1 : 0;
    if (auto* cat = qobject_cast<QCategoryAxis*>(axis))
        for (const QString& l : cat->categoriesLabels()) out.emplace_back(int(cat->endValue(l)) + first, QString(l).remove(QChar(0x200B)));
    // a text per bar, empty between the ticks
    if (auto* bars = qobject_cast<QBarCategoryAxis*>(axis))
        for (int i = 0; i < bars->count(); ++i)
            if (const QString l = QString(bars->at(i)).remove(QChar(0x200B)); !l.isEmpty()) out.emplace_back(i + 1, l);
    return out;
}

// The bottom axis as drawn: each tick's row and text.
QStringList bottomTicks(rest::ResultChart& c)
{
    QStringList out;
    for (const auto& [row, text] : tickRows(c)) out << QStringLiteral("%1 %2").arg(row).arg(text);
    return out;
}

} // namespace

// Ticks fall on the rows where the shown label changes (a new minute for the
// times), as many as the chart's width has room for, never two alike; the
// legend names each series by its column's caption.
TEST_F(RestGridsTest, ChartTicksFallWhereTheLabelChangesAndTheLegendNamesTheSeries)
{
    // Case 1 starts at 02:11:05 every 20 s, so row 4 is 02:12:05, the first row of a new minute,
    // and rows 7 and 10 follow. Case 2 starts at 02:11 every 30 s: row 9 is 02:15:00 and every 10
    // rows is 5 minutes on. Text labels tick only where the text changes.
    const QDateTime at(QDate(2026, 12, 14), QTime(2, 11, 5));
    const struct {
        const char* name;
        QByteArray answer;
        const char* type;
        int width;
        QStringList ticks; // "x label"
    } cases[] = {
        {"every 20 s, room for all", timedReadings(at, 10, 20), "Line", 600, {"1 02:11", "4 02:12", "7 02:13", "10 02:14"}},
        {"every 30 s over 20 min, narrow: whole 5 minutes", timedReadings(QDateTime(at.date(), QTime(2, 11)), 40, 30), "Area", 300,
         {"9 02:15", "19 02:20", "29 02:25", "39 02:30"}},
        {"bars name the bar that starts a minute", timedReadings(at, 10, 20), "Bar", 600, {"1 02:11", "4 02:12", "7 02:13", "10 02:14"}},
        {"text labels", R"([{"at":"north","v":1},{"at":"north","v":2},{"at":"south","v":3},{"at":"west","v":4},{"at":"west","v":5}])",
         "Line", 600, {"1 north", "3 south", "4 west"}},
    };
    QJsonObject r;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const int id = i + 1;
        r.insert(QStringLiteral("/t%1").arg(id), answer(QString::fromUtf8(cases[i].answer)));
        grid(id, QStringLiteral("t%1").arg(id),
             QStringLiteral("EnableChart = 1, ChartType = '%1', ChartColumn = 0, ChartWidth = %2, ChartHeight = 200")
                 .arg(QString::fromLatin1(cases[i].type))
                 .arg(cases[i].width));
        sql(QStringLiteral("INSERT INTO TagColumns (ID, Columns, Caption, ShowChart, ChartColor) VALUES "
                           "(%1, 0, 'Time', 0, 0), (%1, 1, 'Flow', 1, 255)")
                .arg(id));
    }
    routes(r);
    start();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].name);
        const int id = i + 1;
        ASSERT_TRUE(step(id));
        rest::ResultChart* c = chart(id);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(bottomTicks(*c), cases[i].ticks);
        // The legend lists only series with ShowChart set, each named by its caption.
        ASSERT_TRUE(c->chart()->legend()->isVisible());
        QStringList names;
        for (QLegendMarker* m : c->chart()->legend()->markers()) names << m->label();
        EXPECT_EQ(names, QStringList{QStringLiteral("Flow")}) << "the shown column, by its caption";
    }
}

// Rows of a time and a value over periods of a minute to a year, as lines
// and as bars, at three widths: no two ticks read the same, each names the
// time or the day of the row it stands at, and the texts fit side by side.
TEST_F(RestGridsTest, ChartTicksNeverReadTheSameOverAnyPeriod)
{
    // Each period from TimePeriods ends at the same time. Spacing its span over Rows - 1 gaps puts
    // row 61 at the end: a 3600 s span gives rows 60 s apart.
    const QDateTime end(QDate(2026, 12, 14), QTime(19, 17));
    const auto periods = qr::test::periodsEndingAt(end);
    const int widths[] = {300, 600, 1200};
    const char* const types[] = {"Line", "Bar"};
    constexpr int Rows = 61;
    struct Case {
        QString name;
        QDateTime from;
        qint64 every; // seconds between two rows
        int width;
    };
    std::vector<Case> cases;
    QJsonObject r;
    for (const auto& p : periods)
        for (const int w : widths)
            for (const char* type : types) {
                const int id = int(cases.size()) + 1;
                const qint64 every = p.from.secsTo(end) / (Rows - 1);
                cases.push_back({QStringLiteral("%1 of %2 at %3").arg(QLatin1String(type), QLatin1String(p.name)).arg(w), p.from, every, w});
                r.insert(QStringLiteral("/p%1").arg(id), answer(QString::fromUtf8(timedReadings(p.from, Rows, int(every)))));
                grid(id, QStringLiteral("p%1").arg(id),
                     QStringLiteral("EnableChart = 1, ChartType = '%1', ChartColumn = 0, ChartWidth = %2, ChartHeight = 200")
                         .arg(QLatin1String(type))
                         .arg(w));
                sql(QStringLiteral("INSERT INTO TagColumns (ID, Columns, Caption, ShowChart, ChartColor) VALUES "
                                   "(%1, 0, 'Time', 0, 0), (%1, 1, 'Flow', 1, 255)")
                        .arg(id));
            }
    routes(r);
    start();
    for (int i = 0; i < int(cases.size()); ++i) {
        const Case& c = cases[size_t(i)];
        SCOPED_TRACE(c.name.toStdString());
        ASSERT_TRUE(step(i + 1));
        rest::ResultChart* chart = this->chart(i + 1);
        ASSERT_NE(chart, nullptr);
        const auto ticks = tickRows(*chart);
        const std::string shown = bottomTicks(*chart).join(QStringLiteral(" | ")).toStdString();
        ASSERT_GE(ticks.size(), 2u) << shown;
        QSet<QString> texts;
        int widest = 0;
        const QFontMetrics metrics(chart->chart()->axes(Qt::Horizontal).value(0)->labelsFont());
        for (const auto& [row, text] : ticks) {
            texts.insert(text);
            widest = std::max(widest, metrics.horizontalAdvance(text));
            ASSERT_GE(row, 1);
            ASSERT_LE(row, Rows);
            // Row 1 lies at the period's start, so a tick at row n names the time (n - 1) * every
            // seconds later.
            const QDateTime at = c.from.addSecs(qint64(row - 1) * c.every);
            const QStringList names{at.toString(QStringLiteral("hh:mm")), at.toString(QStringLiteral("dd-MM-yyyy hh:mm")),
                                    at.toString(QStringLiteral("dd-MM-yyyy"))};
            EXPECT_TRUE(names.contains(text)) << "row " << row << " is " << names.join(QStringLiteral(" or ")).toStdString() << ": " << shown;
        }
        EXPECT_EQ(texts.size(), qsizetype(ticks.size())) << "no two ticks read the same: " << shown;
        // The widest text times the number of ticks must stay below the chart width, so the labels
        // can sit side by side without overlap.
        EXPECT_LT(int(ticks.size()) * widest, c.width) << "the texts fit side by side: " << shown;
    }
}

// An axis over days names the first day it shows, and the tick where a day
// begins stands at that day's first row and reads its time, 00:00 at
// midnight, also where there are more rows than pixels.
TEST_F(RestGridsTest, DatedAxisNamesItsFirstDayAndMidnight)
{
    // Case 1 runs a minute apart from 00:00:30 on the 13th; row 1441 is 1440 minutes on, 00:00:30
    // on the 14th, which reads "00:00". Case 2 runs 7 minutes apart from 20:00; midnight lies 240
    // minutes on, which is no multiple of 7, so no row stands at it.
    const struct {
        const char* name;
        QDateTime from;
        int rows, every;
        int midnightRow; // the row at 00:00 on the 14th, 0 for none
    } cases[] = {
        {"a minute apart over two days, from 00:00:30", QDateTime(QDate(2026, 12, 13), QTime(0, 0, 30)), 2880, 60, 1441},
        {"7 minutes apart from 20:00", QDateTime(QDate(2026, 12, 13), QTime(20, 0)), 275, 7 * 60, 0},
    };
    QJsonObject r;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const int id = i + 1;
        r.insert(QStringLiteral("/d%1").arg(id), answer(QString::fromUtf8(timedReadings(cases[i].from, cases[i].rows, cases[i].every))));
        grid(id, QStringLiteral("d%1").arg(id), QStringLiteral("EnableChart = 1, ChartType = 'Line', ChartColumn = 0, ChartWidth = 600, ChartHeight = 200"));
        sql(QStringLiteral("INSERT INTO TagColumns (ID, Columns, Caption, ShowChart, ChartColor) VALUES (%1, 0, 'Time', 0, 0), (%1, 1, 'Flow', 1, 255)")
                .arg(id));
    }
    routes(r);
    start();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_TRUE(step(i + 1));
        const auto ticks = tickRows(*chart(i + 1));
        const std::string shown = bottomTicks(*chart(i + 1)).join(QStringLiteral(" | ")).toStdString();
        ASSERT_FALSE(ticks.empty()) << shown;
        EXPECT_TRUE(ticks.front().second.startsWith(QStringLiteral("13-12-2026"))) << "the first day is named: " << shown;
        for (const auto& [row, text] : ticks) {
            const QDateTime at = cases[i].from.addSecs(qint64(row - 1) * cases[i].every);
            EXPECT_TRUE(text == at.toString(QStringLiteral("dd-MM-yyyy hh:mm")) || text == at.toString(QStringLiteral("dd-MM-yyyy")))
                << "row " << row << ": " << shown;
        }
        if (cases[i].midnightRow > 0)
            EXPECT_TRUE(std::find(ticks.begin(), ticks.end(), std::make_pair(cases[i].midnightRow, QStringLiteral("14-12-2026 00:00"))) != ticks.end())
                << shown;
    }
}

TEST_F(RestGridsTest, ChartTypesAndAutomaticAxis)
{
    // With both grid steps at 0 the value axis has no fixed range; a GridYStep of 100 fixes it to
    // 0..100.
    grid(1, QStringLiteral("a"), QStringLiteral("EnableChart = 1, ChartType = 'line', GridXStep = 0, GridYStep = 0"));
    grid(2, QStringLiteral("b"), QStringLiteral("EnableChart = 1, ChartType = 'Bar', GridXStep = 0, GridYStep = 100"));
    start();
    EXPECT_EQ(chart(1)->kind, rest::SeriesKind::Area);
    EXPECT_FALSE(chart(1)->fixedRange.has_value());
    EXPECT_EQ(chart(2)->kind, rest::SeriesKind::Bar);
    EXPECT_EQ(*chart(2)->fixedRange, std::make_pair(0.0, 100.0));
}

// A blank ServerPort gives grid 2 no client and no timer but still a grid view. Client tags count
// services only, so grid 3 takes tag 1 and the host holds two services.
TEST_F(RestGridsTest, RowsWithoutServerGetNoServiceButTheirGrid)
{
    grid(1, QStringLiteral("a"));
    grid(2, QStringLiteral("b"), QStringLiteral("ServerPort = '  '"));
    grid(3, QStringLiteral("c"));
    start();
    EXPECT_EQ(ComponentList::tagOf(client(1)), 0);
    EXPECT_EQ(client(2), nullptr);
    EXPECT_EQ(timer(2), nullptr);
    EXPECT_EQ(ComponentList::tagOf(client(3)), 1);
    EXPECT_NE(gridView(2), nullptr);
    EXPECT_EQ(host->rest.count(), 2);
}

// Covered cases: a 500 answer is dropped, a slow answer passes its 300 ms time-out, a port nobody
// listens on is asked three times, HTML is not JSON, and a cut-off array keeps its complete
// objects. Each failure kind is logged once per grid.
TEST_F(RestGridsTest, FailedAnswersAreDroppedAndLoggedOncePerGridAndKind)
{
    QJsonObject slow = answer(json(TwoReadings));
    slow.insert(QStringLiteral("delay"), 1.0);
    routes({{QStringLiteral("/bad"), answer(json("oops"), 500)},
            {QStringLiteral("/slow"), slow},
            {QStringLiteral("/junk"), answer(json("<html>not json</html>"))},
            {QStringLiteral("/cut"), answer(json(R"([{"a":1},{"a":)"))}});
    grid(1, QStringLiteral("bad"), QStringLiteral("Interval = 100"));
    grid(2, QStringLiteral("slow"), QStringLiteral("RestTimeOut = 300"));
    grid(3, QStringLiteral("closed"), {}, nullptr);
    sql(QStringLiteral("UPDATE TagGrid SET ServerPort = '%1' WHERE ID = 3").arg(freeTcpPort()));
    grid(4, QStringLiteral("junk"));
    grid(5, QStringLiteral("cut"));
    start();

    ASSERT_TRUE(step(1));
    EXPECT_EQ(client(1)->Retries, 0);
    EXPECT_EQ(table(1)->fieldCount(), 0);

    clock.advanceMs(100);
    timer(2)->fire();
    EXPECT_GE(client(2)->Retries, 1);
    // 301 ms more passes the 300 ms time-out; the dropped request also resets LastRequestTick to
    // 0.
    clock.advanceMs(301);
    timer(2)->fire(); // no answer within the time-out
    EXPECT_EQ(client(2)->Retries, 0);
    // Service 1 in the host's list is grid 2, since the list counts from 0.
    EXPECT_EQ(host->rest[1].LastRequestTick, 0);
    EXPECT_EQ(logCount(QStringLiteral("connecting to 127.0.0.1 is timeout")), 1);

    // Three failed connections log a single warning, and an unreached server sets no spacing.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(step(3));
    EXPECT_EQ(logCount(QStringLiteral("Warning.. Cannot Connect to 127.0.0.1")), 1);
    EXPECT_EQ(host->rest[2].LastRequestTick, 0); // never reached: no spacing

    ASSERT_TRUE(step(4));
    EXPECT_EQ(records(4), "");
    EXPECT_EQ(logCount(QStringLiteral("REST answer from 127.0.0.1 holds no rows")), 1);
    ASSERT_TRUE(step(5));
    // The cut answer still yields its one complete object, {"a":1}.
    EXPECT_EQ(records(5), "1");
}

// The panel changes while the request is in flight, so its answer must fill no variable. The wait
// ends once the request is settled (Retries under 1) or the client is marked stopped (999), and
// the next tick then stops the timer.
TEST_F(RestGridsTest, AnswersOfAnotherPanelAreIgnoredAndItsTimerStops)
{
    routes({{QStringLiteral("*"), answer(json(TwoReadings))}});
    grid(1, QStringLiteral("a"), QStringLiteral("SetAsItemTag = 1, VariablePrefix = 'P'"));
    start();
    clock.advanceMs(100);
    timer(1)->fire();
    state.CurrentPanelID = 2; // switched while the request was in flight
    rest::RestHttpClient* c = client(1);
    ASSERT_TRUE(waitFor([c] { return c->Retries < 1 || c->Retries == 999; }));
    EXPECT_EQ(value(QStringLiteral("P001001")), QStringLiteral("<none>"));
    timer(1)->fire();
    EXPECT_EQ(timer(1)->tag(), 999);
    EXPECT_FALSE(timer(1)->enabled());
}

TEST_F(RestGridsTest, LargeAnswerFillsTheTable)
{
    QString body = QStringLiteral("[");
    // 100000 objects whose key holds an escaped quote and markup, and whose text holds HTML; the
    // table must keep the text as sent.
    for (int i = 0; i < 100000; ++i) body += QStringLiteral(R"(%1{"id":%2,"k\"<b>":"<i>%2</i>"})").arg(i ? "," : "").arg(i);
    body += QLatin1Char(']');
    routes({{QStringLiteral("*"), answer(QJsonValue(body))}});
    grid(1, QStringLiteral("big"));
    start();
    ASSERT_TRUE(step(1));
    ASSERT_EQ(table(1)->recordCount(), 100000);
    EXPECT_EQ(table(1)->text(99999, 1), QStringLiteral("<i>99999</i>"));
}

// Bars of a large answer, no more than the chart's width shows: the bottom
// axis holds the texts of its ticks only, not a text per bar, so the work
// stays the same whatever the number of rows.
TEST_F(RestGridsTest, BarsOfALargeAnswerNameOnlyTheirTicks)
{
    // Twenty thousand bars on an 800-pixel chart: more than 100 are drawn but at most 400, one per
    // two pixels. The axis texts together hold fewer characters than there are rows, so they
    // cannot be one per bar.
    constexpr int Rows = 20000;
    routes({{QStringLiteral("*"), answer(QString::fromUtf8(timedReadings(QDateTime(QDate(2026, 12, 1), QTime(0, 0, 30)), Rows, 60)))}});
    grid(1, QStringLiteral("bars"), QStringLiteral("EnableChart = 1, ChartType = 'Bar', ChartColumn = 0, ChartWidth = 800, ChartHeight = 300"));
    sql(QStringLiteral("INSERT INTO TagColumns (ID, Columns, Caption, ShowChart, ChartColor) VALUES (1, 0, 'Time', 0, 0), (1, 1, 'Flow', 1, 255)"));
    start();
    ASSERT_TRUE(step(1, 100));
    rest::ResultChart* c = chart(1);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->chart()->series().size(), 1);
    auto* bars = qobject_cast<QBarSeries*>(c->chart()->series().front());
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->barSets().size(), 1);
    EXPECT_GT(bars->barSets().front()->count(), 100);
    EXPECT_LE(bars->barSets().front()->count(), 800 / 2) << "a bar per two pixels at most";
    QStringList texts;
    QAbstractAxis* axis = c->chart()->axes(Qt::Horizontal).value(0);
    if (auto* categories = qobject_cast<QCategoryAxis*>(axis)) texts = categories->categoriesLabels();
    if (auto* categories = qobject_cast<QBarCategoryAxis*>(axis)) texts = categories->categories();
    qsizetype characters = 0;
    for (const QString& t : texts) characters += t.size();
    EXPECT_LT(characters, Rows) << texts.size() << " texts on the axis";
    EXPECT_GE(bottomTicks(*c).size(), 2) << "the ticks are named";
}

TEST_F(RestGridsTest, HttpsTrustsOnlyCheckedCertificates)
{
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
    ASSERT_TRUE(openssl.waitForFinished(30000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    routes({{QStringLiteral("*"), answer(json(TwoReadings))}});
    server().useTls(cert, key);

    grid(1, QStringLiteral("tls"), QStringLiteral("SSL = 1"));
    start();
    ASSERT_TRUE(step(1)); // not trusted: refused
    EXPECT_EQ(logCount(QStringLiteral("Warning.. Cannot Connect to 127.0.0.1")), 1);
    EXPECT_EQ(table(1)->fieldCount(), 0);

    // Trusting the generated certificate as an extra CA file lets the rebuilt grid read the answer
    // over TLS.
    ASSERT_TRUE(grids->setExtraCaFile(cert));
    start();
    ASSERT_TRUE(step(1));
    EXPECT_EQ(records(1), "1|21.5/2|23.7");
}

// After start() each timer carries its grid's tag but is not running. Stopping marks every timer
// 999, disables it and drops the request in flight, leaving Retries at 0.
TEST_F(RestGridsTest, StopMarksTheShownPanelsTimersAndDropsTheirRequests)
{
    QJsonObject slow = answer(json(TwoReadings));
    slow.insert(QStringLiteral("delay"), 2.0);
    routes({{QStringLiteral("*"), slow}});
    grid(1, QStringLiteral("a"));
    grid(2, QStringLiteral("b"));
    start();
    EXPECT_EQ(timer(1)->tag(), 1);
    EXPECT_FALSE(timer(1)->enabled()); // made stopped; the callers start them
    grids->EnableRestPollTimers();
    EXPECT_TRUE(timer(1)->enabled() && timer(2)->enabled());
    clock.advanceMs(100);
    timer(1)->fire();
    EXPECT_GE(client(1)->Retries, 1);

    grids->StopRestPollTimers();
    for (int id : {1, 2}) {
        EXPECT_EQ(timer(id)->tag(), 999);
        EXPECT_FALSE(timer(id)->enabled());
        EXPECT_EQ(client(id)->Retries, 0);
    }
    timer(1)->fire(); // a stopped grid sends nothing
    EXPECT_FALSE(timer(1)->enabled());
}

// What the pop-up menu's export does with a cell longer than a workbook cell
// holds, and with a file it cannot write: the program goes on either way
// (nothing reaches the exception policy, which would end it).
TEST_F(RestGridsTest, PopUpMenuExportCutsAnOverlongCellAndAFailedExportOnlySaysWhy)
{
    // The scripted dialogs and recording desktop stand in for user interaction, and the exception
    // policy collects anything that reaches it. A 40000-character cell exceeds the workbook limit
    // of 32767, so it keeps 32761 characters plus the six of " [cut]", exactly 32767.
    auto dialogs = std::make_shared<ScriptedDialogs>();
    auto desktop = std::make_shared<RecordingDesktopOpen>();
    Dialogs::install(dialogs);
    DesktopOpen::install(desktop);
    QStringList reachedPolicy;
    setExceptionPolicy([&reachedPolicy](const CaughtError& e) { reachedPolicy << e.className + ": " + e.message; });
    const QString note(40000, QLatin1Char('n'));
    routes({{QStringLiteral("*"), answer(QJsonValue(QStringLiteral(R"([{"id":1,"note":"%1"}])").arg(note)))}});
    grid(8, QStringLiteral("data"));
    state.ProgramFolder = dir.path() + QLatin1Char('/');
    start();
    ASSERT_TRUE(step(8));
    QMenu* menu = rest::PopupMenu3(*gridView(8));
    ASSERT_NE(menu, nullptr);

    const QString book = dir.path() + QStringLiteral("/long.xlsx");
    dialogs->files.push_back(book);
    menu->actions()[0]->trigger();
    ASSERT_TRUE(BackgroundExports::waitIdle());
    EXPECT_TRUE(dialogs->showed("Export Data To " + book + " Completed Succesfully"));
    EXPECT_EQ(workbookCell(readWorkbook(book), 1, 1), "text:" + note.left(32767 - 6) + " [cut]");

    // A file under /proc/self cannot be created, so the export must end in an error box that names
    // the path, and nothing is opened on the desktop.
    const QString unwritable = QStringLiteral("/proc/self/long.xlsx");
    dialogs->shown.clear();
    dialogs->files.push_back(unwritable);
    menu->actions()[0]->trigger();
    ASSERT_TRUE(BackgroundExports::waitIdle());
    ASSERT_EQ(dialogs->shown.size(), 2u); // the save dialog, then the box
    EXPECT_EQ(dialogs->shown[1].kind, BoxKind::Error);
    EXPECT_TRUE(dialogs->shown[1].text.contains(unwritable)) << dialogs->shown[1].text.toStdString();
    EXPECT_EQ(desktop->opened, QStringList{book});
    EXPECT_TRUE(reachedPolicy.isEmpty()) << reachedPolicy.join('\n').toStdString();
    setExceptionPolicy(nullptr);
    Dialogs::install(nullptr);
    DesktopOpen::install(nullptr);
}

// Captions form the header row and the texts are written as sent. Choosing filter 2 writes
// grid.html next to the workbook. The panel title's {Line} becomes 3 and the unknown {Nobody}
// becomes 0, and cell markup is escaped.
TEST_F(RestGridsTest, PopUpMenuExportsTheGridToAWorkbookOrAPageTitledByThePanel)
{
    auto dialogs = std::make_shared<ScriptedDialogs>();
    auto desktop = std::make_shared<RecordingDesktopOpen>();
    Dialogs::install(dialogs);
    DesktopOpen::install(desktop);
    routes({{QStringLiteral("*"), answer(json(R"([{"id":1,"name":"<b>Pump</b>"},{"id":2,"name":"Fan & co"}])"))}});
    grid(7, QStringLiteral("data"));
    sql(QStringLiteral(
        "INSERT INTO TagColumns (ID, Columns, Caption, TextAlign, ColumnAlign, Format, ConditionalFormat, MinValue, MinColor, "
        "MinFontColor, MaxValue, MaxColor, MaxFontColor) VALUES "
        "(7, 0, 'Number', 'Center', 'Right Justify', '', 0, '', 0, 0, '', 0, 0),"
        "(7, 1, 'Name', 'Left Justify', 'Left Justify', '', 0, '', 0, 0, '', 0, 0);"
        "INSERT INTO TagVariable (ID, Notes, DataDisplay, DataType) VALUES (40, 'Line', 'Integer', 'Program Variables');"));
    variable(QStringLiteral("Line"), QStringLiteral("3"));
    state.ProgramFolder = dir.path() + QLatin1Char('/');
    state.CurrentPanelTitle = QStringLiteral("<p>Line {Line}<br>{Nobody}</p>");
    start();
    ASSERT_TRUE(step(7));
    rest::ResultGrid* g = gridView(7);
    ASSERT_NE(g, nullptr);
    QMenu* menu = rest::PopupMenu3(*g);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Export to MS Excell");
    EXPECT_EQ(g->contextMenuPolicy(), Qt::CustomContextMenu);

    // the workbook: sheet "JSONGrid", the captions as header row, the texts as sent
    const QString book = dir.path() + QStringLiteral("/grid.xlsx");
    // Each queued file name answers one save dialog, in order.
    dialogs->files.push_back(book);
    menu->actions()[0]->trigger();
    ASSERT_TRUE(BackgroundExports::waitIdle());
    const QJsonObject read = readWorkbook(book);
    EXPECT_EQ(read[QStringLiteral("sheets")].toArray(), QJsonArray{QStringLiteral("JSONGrid")});
    EXPECT_EQ(workbookCell(read, 0, 0), "text:Number");
    EXPECT_EQ(workbookCell(read, 0, 1), "text:Name");
    EXPECT_EQ(workbookCell(read, 2, 1), "text:Fan & co");
    EXPECT_TRUE(dialogs->showed("Export Data To " + book + " Completed Succesfully"));
    EXPECT_EQ(desktop->opened, QStringList{book});

    // the page: titled with the panel's title, its placeholders filled in
    dialogs->files.push_back(dir.path() + QStringLiteral("/grid.xlsx"));
    dialogs->filterIndexes.push_back(2);
    menu->actions()[0]->trigger();
    ASSERT_TRUE(BackgroundExports::waitIdle());
    QFile page(dir.path() + QStringLiteral("/grid.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    EXPECT_TRUE(html.contains("<p>Line 3<br>0</p>")) << html.toStdString();
    EXPECT_TRUE(html.contains("<strong>Name</strong>"));
    EXPECT_TRUE(html.contains("&lt;b&gt;Pump&lt;/b&gt;")) << "cell values are escaped";
    EXPECT_EQ(desktop->opened.last(), page.fileName());

    // the next answer arriving while the export runs: the file holds the
    // rows shown when it was asked for (a grid polled faster than a long one
    // is copied would never be written)
    dialogs->files.push_back(book);
    // A Yes is queued for the question this export asks, and new rows are set while the export
    // runs; the workbook must still hold the earlier second row, "Fan & co".
    dialogs->answers.push_back(Answer::Yes);
    menu->actions()[0]->trigger();
    auto next = std::make_shared<rest::ResultRows>(2);
    next->startRecord();
    next->setNext(0, QStringLiteral("9"));
    next->setNext(1, QStringLiteral("Next answer"));
    next->finish();
    g->table()->setRows(next);
    g->table()->enableControls(); // tells the grid, as a new answer does
    ASSERT_EQ(g->model()->rowCount(), 1);
    ASSERT_TRUE(BackgroundExports::waitIdle());
    EXPECT_EQ(workbookCell(readWorkbook(book), 2, 1), "text:Fan & co");
    Dialogs::install(nullptr);
    DesktopOpen::install(nullptr);
}


// An answer reads nothing of the configuration file on the main thread:
// while another program holds the file, the answers of a polled grid are
// shown with their columns' formats and no turn of the event loop waits
// for the file (each of the grid's answers used to read its row and its
// columns there, and twenty grids polled every 100 ms spent their turns on
// it), from the first answer after the build on.
TEST_F(RestGridsTest, AnswersWhileAnotherProgramHoldsTheFileAreShownWithoutWaitingForIt)
{
    // The pass runs twice: once with the file held after a first answer, and once held from the
    // build on. Another connection locks the configuration file with an exclusive transaction, and
    // the event loop is turned while the request is in flight (Retries at least 1 and not 999) or
    // the grids are busy, up to two minutes, recording the longest single turn.
    for (const bool answeredBefore : {true, false}) {
        SCOPED_TRACE(answeredBefore ? "held after an answer" : "held from the build on");
        sql(QStringLiteral("DELETE FROM TagGrid"));
        sql(QStringLiteral("DELETE FROM TagColumns"));
        routes({{QStringLiteral("*"), QJsonArray{answer(json(R"([{"t":"a","v":1}])")), answer(json(R"([{"t":"b","v":2}])"))}}});
        grid(1, QStringLiteral("a"), QStringLiteral("Interval = 100"));
        sql(QStringLiteral("INSERT INTO TagColumns (ID, Columns, Caption, Format) VALUES (1, 0, 'T', ''), (1, 1, 'V', '0.00')"));
        start();
        if (answeredBefore) {
            ASSERT_TRUE(step(1));
            // Format "0.00" shows the value 1 as "1.00".
            ASSERT_EQ(gridView(1)->cellText(0, 1), QStringLiteral("1.00"));
        }

        QSqlDatabase holder = ConfigDatabase::open(QStringLiteral("holder"), dir.filePath(QStringLiteral("Quantrove.mdb")));
        ASSERT_TRUE(QSqlQuery(holder).exec(QStringLiteral("BEGIN EXCLUSIVE")));
        rest::RestHttpClient* c = client(1);
        clock.advanceMs(100);
        timer(1)->fire();
        double longest = 0;
        QElapsedTimer total;
        total.start();
        do {
            longest = std::max(longest, heldMs([] { QCoreApplication::processEvents(QEventLoop::AllEvents); }));
            QThread::msleep(2);
        } while ((c->Retries >= 1 && c->Retries != 999 || grids->busy()) && total.elapsed() < 120000);
        // Rolling back and closing the holder releases the lock, so later passes and the fixture
        // can open the file again.
        QSqlQuery(holder).exec(QStringLiteral("ROLLBACK"));
        holder = QSqlDatabase();
        ConfigDatabase::close(QStringLiteral("holder"));
        if (answeredBefore) EXPECT_EQ(gridView(1)->cellText(0, 1), QStringLiteral("2.00"));
        else EXPECT_TRUE(gridView(1)->cellText(0, 1).endsWith(QStringLiteral(".00"))) << "an answer shown in its format";
        EXPECT_LT(longest, HeldBoundMs) << "ms one turn of the event loop held the main thread";
    }
}
