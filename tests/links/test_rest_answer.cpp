// Normalising REST answers into rows and reading rows, pairs and values.
#include "links/rest/JsonRowReader.h"
#include "links/rest/RestAnswer.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace qr::rest;

namespace {

// The value texts of every row of a row text, "|" between values and "/"
// between rows, or "-" when the text holds no rows.
std::string rowsOf(const QString& text)
{
    JsonRowReader reader(text);
    if (!reader.hasRows()) return "-";
    QStringList rows;
    QStringView object;
    std::vector<QString> values;
    while (reader.nextObject(object)) {
        // values refills the vector for each object; the hundred-thousand-object test reads the
        // last object's first value from it after the loop.
        JsonRowReader::values(object, values);
        QStringList row;
        for (const QString& v : values) row << v;
        rows << row.join(QLatin1Char('|'));
    }
    return rows.join(QLatin1Char('/')).toStdString();
}

std::string normalised(const QString& body, const QString& key = {})
{
    const QString t = normaliseAnswer(body, key);
    return t.isEmpty() ? std::string("<none>") : rowsOf(t);
}

} // namespace

// Each known shape is flattened to one row per record. InfluxDB rows are the entries of "values",
// ThingSpeak rows the "feeds", and Telegram rows the messages, with update_id and entities dropped
// and nested objects' values spliced in. Values keep their quotes and any leading space. A nested
// object ends its row with its opening text, and an escaped \n is removed, joining the words
// around it.
TEST(RestAnswer, KnownServicesBecomeRows)
{
    struct Case {
        const char* what;
        QString body;
        QString key;
        std::string rows;
    } cases[] = {
        {"InfluxDB, one value per row",
         R"({"results":[{"statement_id":0,"series":[{"name":"cpu","columns":["time","value"],"values":[["2024-01-01T00:00:00Z",1.5],["2024-01-01T00:01:00Z",2]]}]}]})",
         {}, R"("2024-01-01T00:00:00Z"|1.5/"2024-01-01T00:01:00Z"|2)"},
        {"InfluxDB, two values per row",
         R"({"results":[{"statement_id":0,"series":[{"name":"cpu","columns":["time","a","b"],"values":[["2024-01-01T00:00:00Z",1,2],["2024-01-01T00:01:00Z",3,4]]}]}]})",
         {}, R"("2024-01-01T00:00:00Z"|1|2/"2024-01-01T00:01:00Z"|3|4)"},
        {"InfluxDB without values", R"({"results":[{"statement_id":0}]})", {}, "<none>"},
        {"ThingSpeak feeds",
         R"({"channel":{"id":9,"name":"x"},"feeds":[{"created_at":"2024-01-01T00:00:00Z","entry_id":1,"field1":"20.5"},{"created_at":"2024-01-01T00:01:00Z","entry_id":2,"field1":"21"}]})",
         {}, R"("2024-01-01T00:00:00Z"|1|"20.5"/"2024-01-01T00:01:00Z"|2|"21")"},
        {"Telegram, empty list", R"({"ok":true,"result":[]})", {}, "<none>"},
        {"Telegram, an update without entities",
         R"({"ok":true,"result":[{"update_id":7,"message":{"message_id":5,"from":{"id":11,"first_name":"Ann"},"chat":{"id":12,"type":"private"},"date":1700000000,"text":"hi"}}]})",
         {}, R"(5|11|"Ann"|12|"private"|1700000000|"hi")"},
        {"Telegram, entities dropped",
         R"({"ok":true,"result":[{"update_id":7,"message":{"message_id":5,"from":{"id":11},"chat":{"id":12},"date":1700000000,"text":"/start","entities":[{"offset":0,"length":6,"type":"bot_command"}]}}]})",
         {}, R"(5|11|12|1700000000|"/start")"},
        {"array under a key", R"({"status":"ok","data":[{"a":1,"b":2},{"a":3,"b":4}]})", "data", "1|2/3|4"},
        {"missing array key", R"({"status":"ok","data":[{"a":1}]})", "rows", "<none>"},
        {"plain array", R"([{"id":1,"t":21.5},{"id":2,"t":23.7}])", {}, "1|21.5/2|23.7"},
        {"single object", R"({"id":1,"name":"pump"})", {}, R"(1|"pump")"},
        {"escaped line break between words", R"([{"a":"two\nwords"}])", {}, R"("twowords")"},
        {"nested object ends the row", R"([{"a":1,"b":{"c":2},"d":3}])", {}, R"(1|{"c":2)"},
        {"indented answer", "[\n  {\"a\": 1, \"b\": \"x\"},\n  {\"a\": 2, \"b\": \"y\"}\n]", {}, R"( 1| "x"/ 2| "y")"},
    };
    // The description is streamed into the failure message to name the failing case.
    for (const Case& c : cases) EXPECT_EQ(normalised(c.body, c.key), c.rows) << c.what;
}

TEST(RestAnswer, PrefixChoosesTheUse)
{
    // A leading "$" names a body variable, and the name is the text after it.
    EXPECT_EQ(readPrefix(QStringLiteral("$Body")).kind, PrefixUse::Kind::BodyVariable);
    EXPECT_EQ(readPrefix(QStringLiteral("$Body")).name, QStringLiteral("Body"));
    // A leading "?" names the array key, and that same name becomes the cell prefix. Text without
    // either mark is the cell prefix as it stands.
    const PrefixUse key = readPrefix(QStringLiteral("?data"));
    EXPECT_EQ(key.kind, PrefixUse::Kind::ArrayKey);
    EXPECT_EQ(key.name, QStringLiteral("data"));
    EXPECT_EQ(key.cellPrefix, QStringLiteral("data"));
    EXPECT_EQ(readPrefix(QStringLiteral("T")).cellPrefix, QStringLiteral("T"));
}

// Truncated or broken answers keep the rows read before the break and never
// hang the reader.
TEST(RestAnswer, BrokenAnswersEndTheReading)
{
    // Rows read before a break are kept: the truncated array keeps its first object. A pair
    // without a colon still yields its key text as the value. An empty object gives one row with
    // one empty value, which joins to an empty string. Bare service markers, HTML and an unclosed
    // object yield nothing.
    struct Case {
        const char* what;
        QString body;
        std::string rows;
    } cases[] = {
        {"not JSON", QStringLiteral("<html><body>Bad gateway</body></html>"), "-"},
        {"truncated array", R"([{"a":1,"b":2},{"a":3,"b")", "1|2"},
        {"object without end", R"({"a":1,"b":2)", "-"},
        {"pair without colon", R"([{"a"}])", R"("a")"},
        {"empty object", R"([{}])", ""},
        {"empty array", QStringLiteral("[]"), "-"},
        {"quotes and HTML in keys", R"([{"<b>\"k\"</b>":"<i>v</i>","x":1}])", R"("<i>v</i>"|1)"},
        {"Telegram marker only", R"("ok":true,"result":)", ""},
        {"ThingSpeak marker at the end", R"("feeds":)", "-"},
        {"array key without closing bracket", R"({"data":[{"a":1})", "-"},
    };
    for (const Case& c : cases) {
        // The key "data" goes only to the case named by this description; every other case reads
        // with no key.
        const QString t = normaliseAnswer(c.body, c.what == std::string("array key without closing bracket") ? QStringLiteral("data") : QString());
        EXPECT_EQ(t.isEmpty() ? std::string("-") : rowsOf(t), c.rows) << c.what;
    }
}

TEST(RestAnswer, HeaderCountsThePairsOfTheFirstObject)
{
    // The comma inside "a,b" is inside quotes, so it does not split a pair and three pairs are
    // counted.
    JsonRowReader reader(QStringLiteral(R"([{"id":1,"name":"a,b","t":2}])"));
    QStringView object;
    ASSERT_TRUE(reader.nextObject(object));
    EXPECT_EQ(JsonRowReader::headerPairs(object), 3);
}

// "{}" reads as one pair with an empty key and an empty value: one row of
// one empty column.
TEST(RestAnswer, EmptyObjectIsOneEmptyPair)
{
    JsonRowReader reader(QStringLiteral("[{}]"));
    ASSERT_TRUE(reader.hasRows());
    QStringView object;
    ASSERT_TRUE(reader.nextObject(object));
    std::vector<QString> values;
    JsonRowReader::values(object, values);
    EXPECT_EQ(values, std::vector<QString>{QString()});
    std::vector<QString> keys;
    JsonRowReader::keys(object, keys);
    EXPECT_EQ(keys, std::vector<QString>{QString()});
    EXPECT_EQ(JsonRowReader::headerPairs(object), 1);
    // The single object was the whole array, so no further object follows.
    EXPECT_FALSE(reader.nextObject(object));
}

TEST(RestAnswer, HundredThousandObjects)
{
    QString body = QStringLiteral("[");
    for (int i = 0; i < 100000; ++i) {
        if (i) body += QLatin1Char(',');
        // Each object's second value is half its id, for example 3 gives 1.5; only the count and
        // the last id are checked.
        body += QStringLiteral(R"({"id":%1,"v":%2})").arg(i).arg(i * 0.5);
    }
    body += QLatin1Char(']');
    const QString t = normaliseAnswer(body, {});
    JsonRowReader reader(t);
    QStringView object;
    std::vector<QString> values;
    int rows = 0;
    while (reader.nextObject(object)) {
        JsonRowReader::values(object, values);
        ++rows;
    }
    EXPECT_EQ(rows, 100000);
    // After the loop the vector holds the values of the last object, whose id is 99999.
    EXPECT_EQ(values.at(0), QStringLiteral("99999"));
}
