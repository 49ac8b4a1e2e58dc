// The date, time and date-time timers: values at a fixed time, the sources of
// date-time variables, the pass frame (stop marker, ValuesProduced, the JSON
// cut that ends a pass), publish on change and per-record errors.
#include "ProducerFixture.h"

#include "common/ValueKind.h"
#include "engine/ClockVariables.h"
#include "platform/MarkedTimer.h"

namespace qr::test {
namespace {

// Builds a bare record: Notes carries the variable name, DataDisplay the kind text, Scaling the
// day offset or the source, TagDataFormat the mask. The default ValueIndex of -1 gives the record
// no entry in CurrentValues, which VariableWithoutEntryIsPublishedButNotStored relies on.
VariableRecord clockRecord(const QString& name, const QString& kind, const QString& scaling = {},
                           const QString& mask = {}, int valueIndex = -1)
{
    VariableRecord r;
    r.Notes = name;
    r.DataDisplay = kind;
    r.Scaling = scaling;
    r.TagDataFormat = mask;
    r.ValueIndex = valueIndex;
    return r;
}

// One Paced timer named TimerDate, with interval 100, serves all three handlers (TimerDateTimer,
// TimerTimeTimer, TimerDateTimeTimer). Its tag starts as tag::Running because a tick that begins
// with tag::Stopped does nothing (see StopMarker).
class ClockTest : public ProducerTest {
protected:
    ClockTest() : timer(QStringLiteral("TimerDate"), 100, MarkedTimer::Kind::Paced)
    {
        // The recording publisher is set before any tick so the publish tests see every send;
        // single tests swap it or pass nullptr.
        clocks.setPublisher(&publisher);
        timer.setTag(tag::Running);
    }

    // Adds a variable and its record to a table; returns the record's index.
    size_t addClock(std::vector<VariableRecord>& table, const QString& name, const QString& kind,
                    const QString& scaling = {}, const QString& mask = {})
    {
        // add() creates the entry with "0" and returns its index, which becomes the record's
        // ValueIndex. Tests then read "0" to tell that a pass skipped or failed that record.
        table.push_back(clockRecord(name, kind, scaling, mask, add(name, QStringLiteral("0"))));
        // An index is returned rather than a reference because a later push_back may move the
        // table's elements.
        return table.size() - 1;
    }

    // clocks works through registry; as a base-class member, registry is constructed before this
    // member.
    ClockVariables clocks{registry};
    MarkedTimer timer;
};

struct KindCase {
    const char* kind;
    const char* scaling;
    const char* mask;
    const char* expected;
};

TEST_F(ClockTest, DateAndTimeKindsAtAFixedTime)
{
    const double now = at(2024, 3, 5, 9, 15, 30);
    // For date kinds Scaling is a day offset added to now. "-1" gives the day before, and "30"
    // from the 5th of a 31-day month lands on the 4th of the next month.
    const KindCase dates[] = {
        {"Function Date", "-1", "", "2024-03-04"},
        {"Function Date", "-1", "dd/mm/yyyy", "04-03-2024"}, // "/" writes the date separator "-"
        {"Function Date", "", "", "2024-03-05"},
        {"Function Date", "30", "d mmm yyyy", "4 Apr 2024"},
        {"Function Year", "", "", "2024"},
        {"Function Month", "", "mm", "3"}, // the fixed mask wins over TagDataFormat
        {"Function Day", "", "", "5"},
        {"Function Day", "-5", "", "29"},  // 2024 is a leap year
        {"Function Time", "", "", ""},     // not a date kind
    };
    for (const KindCase& c : dates) {
        SCOPED_TRACE(c.kind + std::string(" ") + c.scaling + " " + c.mask);
        // dateFunctionValue gives an empty string for a kind that is not a date kind, hence the
        // "Function Time" row.
        EXPECT_EQ(dateFunctionValue(clockRecord("V", c.kind, c.scaling, c.mask), now), QString::fromUtf8(c.expected));
    }
    // Time kinds ignore Scaling. A mask that prints date fields shows day zero of the date-time
    // scale because only the time of day is formatted.
    const KindCase times[] = {
        {"Function Time", "", "", "09:15:30"},
        {"Function Time", "", "hh:nn", "09:15"},
        {"Function Time", "", "yyyy-mm-dd hh", "1899-12-30 09"}, // the date part is zero
        {"Function Hour", "", "", "9"},
        {"Function Minute", "", "", "15"},
        {"Function Second", "", "", "30"},
        {"Function Date", "", "", ""}, // not a time kind
    };
    for (const KindCase& c : times) {
        SCOPED_TRACE(c.kind + std::string(" ") + c.mask);
        EXPECT_EQ(timeFunctionValue(clockRecord("V", c.kind, c.scaling, c.mask), now), QString::fromUtf8(c.expected));
    }
}

TEST_F(ClockTest, Midnight)
{
    // at() with only a date gives that day's midnight.
    const double midnight = at(2024, 3, 5);
    EXPECT_EQ(timeFunctionValue(clockRecord("V", kind::FunctionTime), midnight), "00:00:00");
    EXPECT_EQ(timeFunctionValue(clockRecord("V", kind::FunctionHour), midnight), "0");
    EXPECT_EQ(dateFunctionValue(clockRecord("V", kind::FunctionDate), midnight), "2024-03-05");
    // the clock's own date-time keeps its time at midnight ...
    EXPECT_EQ(dateTimeFunctionValue(clockRecord("V", kind::FunctionDateTime), registry, midnight), "2024-03-05 00:00:00");
    // ... a date-time read from a source leaves it out
    add("Epoch", "0");
    // Epoch 0 through UNIXTODATETIME is midnight, so the time part is dropped, unlike the clock's
    // own value above.
    EXPECT_EQ(dateTimeFunctionValue(clockRecord("V", kind::FunctionDateTime, "UNIXTODATETIME(Epoch)"), registry,
                                    midnight),
              "1970-01-01");
    // a tick just before midnight still belongs to the old day
    EXPECT_EQ(dateFunctionValue(clockRecord("V", kind::FunctionDate), midnight - 0.5 / 86400.0), "2024-03-04");
}

TEST_F(ClockTest, DateTimeSources)
{
    // clockText is the fallback each failing source must give, since every row still asserts that
    // a value exists.
    const double now = at(2024, 6, 1, 8, 0, 0);
    const QString clockText = QStringLiteral("2024-06-01 08:00:00");
    add("Epoch", "0");
    add("BadEpoch", "abc");
    add("Millis", "60000");
    add("Stamp", "2024-03-05T14:07:09Z");
    add("Src", "03/05/2024 10:00:00");
    add("DashSrc", "2024-03-05 10:00:00");
    add("DottedSrc", "05.03.2024");
    add("Plain", "2024-03-05 12:00:00");
    add("PlainUs", "03-05-2024");
    add("Empty", "");
    add("Payload", R"({"id":7,"ts":"2024-03-05 10:00:00","other":1})");
    add("Rows", R"([{"ts":"03/05/2024 10:00:00"},{"ts":"x"}])");
    add("Zero", "0");
    add("Y", "2024");
    add("M", "3");
    add("M13", "13");
    add("D", "5");
    add("T", "10:30");

    struct Case {
        const char* scaling;
        const char* expected; // nullptr: the clock
    };
    // The source forms are UNIXTODATETIME (seconds), TIMESTAMPTODATETIME (milliseconds: 60000
    // gives 00:01:00), ISOTODATETIME (needs a "T"), "=Name", a bare name, a "$key:Name" JSON cut
    // and a "{Name}" template. A template's substituted text is then read as a date-time, so M13 =
    // 13 fails as a month.
    const Case cases[] = {
        {"", nullptr},
        {"UNIXTODATETIME(Epoch)", "1970-01-01"},
        {"unixtodatetime(Epoch)", "1970-01-01"}, // keywords in any letter case
        {"UNIXTODATETIME(BadEpoch)", nullptr},
        {"UNIXTODATETIME(Undefined)", nullptr},
        {"TIMESTAMPTODATETIME(Millis)", "1970-01-01 00:01:00"},
        {"ISOTODATETIME(Stamp)", "2024-03-05 14:07:09"},
        {"ISOTODATETIME(Zero)", nullptr},
        {"ISOTODATETIME(Plain)", nullptr}, // no "T"
        {"=Src", "2024-03-05 10:00:00"},   // month/day/year
        {"=DashSrc", "2024-03-05 10:00:00"},
        {"=DottedSrc", nullptr},
        {"=Undefined", nullptr},
        {"Plain", "2024-03-05 12:00:00"}, // "-" read as "/"
        {"PlainUs", "2024-03-05"},
        {"Empty", nullptr},
        {"Undefined", nullptr},
        {"$ts:Payload", "2024-03-05 10:00:00"},
        {"$ts:Rows", "2024-03-05 10:00:00"}, // the first row of an array, month/day/year
        {"$missing:Payload", nullptr},
        {"$ts:Zero", nullptr},
        {"$ts:Undefined", nullptr},
        {"{Y}-{M}-{D} {T}", "2024-03-05 10:30:00"},
        {"{Y}-{M13}-{D} {T}", nullptr},
        {"{Src}", "2024-03-05 10:00:00"},
        {"{Y}/{M}/{D}", "2024-03-05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scaling);
        const std::optional<QString> v =
            dateTimeFunctionValue(clockRecord("V", kind::FunctionDateTime, c.scaling), registry, now);
        ASSERT_TRUE(v.has_value());
        // A nullptr expectation means the source could not be read and the clock's own text is
        // used instead.
        EXPECT_EQ(*v, c.expected ? QString::fromUtf8(c.expected) : clockText);
    }
}

// A Scaling that contains the editor keyword makes the record read its own entry through
// ValueIndex. An entry of "0", or no entry at all (ValueIndex -1), falls back to the clock.
TEST_F(ClockTest, EditorSourceReadsTheOwnEntry)
{
    const double now = at(2024, 6, 1, 8, 0, 0);
    // the keyword is looked for anywhere: a name holding EDITOR is an editor source
    const VariableRecord r = clockRecord("Picked", kind::FunctionDateTime, "MyEditorTime", {},
                                         add("Picked", "2024-03-05 10:00:00"));
    EXPECT_EQ(dateTimeFunctionValue(r, registry, now), "2024-03-05 10:00:00");
    set("Picked", "0");
    EXPECT_EQ(dateTimeFunctionValue(r, registry, now), "2024-06-01 08:00:00");
    VariableRecord unbound = r;
    unbound.ValueIndex = -1;
    EXPECT_EQ(dateTimeFunctionValue(unbound, registry, now), "2024-06-01 08:00:00");
}

// JsonKeyCut gives Value with the text found after the key, NoValue when the cut holds no such
// key, and EndPass when the payload has no brace pair to cut.
TEST_F(ClockTest, JsonKeyCut)
{
    struct Case {
        const char* key;
        const char* payload;
        JsonCut::Outcome outcome;
        const char* value;
    };
    using O = JsonCut::Outcome;
    const Case cases[] = {
        {"ts", R"({"ts":"2024-03-05 10:00:00","x":1})", O::Value, "2024-03-05 10:00:00"},
        {"n", R"({"a":"b","n":42})", O::Value, "42"},
        {"n", R"({'n':'a&#44;b'})", O::Value, "a,b"}, // single quotes, character references
        {"t", "{\"t\":\\n\"v\\r\",\"u\":2}", O::Value, "v"},
        {"ts", R"(x [{"ts":"A"},{"ts":"B"}] y)", O::Value, "A"},
        {"ts", R"({"other":1})", O::NoValue, ""},
        {"ts", R"({"a":{"ts":"deep"}})", O::Value, "deep"}, // cut by position, not parsed
        {"ts", R"(}] x [{"ts":1)", O::NoValue, ""},          // the cut holds no "}"
        {"ts", "no braces at all", O::EndPass, ""},
        {"ts", "{ without a close", O::EndPass, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        const JsonCut cut = JsonKeyCut(QString::fromUtf8(c.key), QString::fromUtf8(c.payload));
        EXPECT_EQ(int(cut.outcome), int(c.outcome));
        // cut.value is checked only for Value; for the other outcomes its content is not part of
        // the contract tested here.
        if (c.outcome == O::Value) EXPECT_EQ(cut.value, QString::fromUtf8(c.value));
    }
}

// With LogEveryUpdate each pass queues one log entry. IsiLama holds the value before the store:
// "0" from add() on the first pass, then the first pass's time.
TEST_F(ClockTest, PassStoresLogsAndRaisesValuesProduced)
{
    clock.setNow(at(2024, 3, 5, 9, 15, 30));
    const size_t r = addClock(registry.TimeFunctionTable, "Now", kind::FunctionTime);
    registry.TimeFunctionTable[r].LogEveryUpdate = true;
    registry.SaveDataList.append(QStringLiteral("Now=12"));

    clocks.TimerTimeTimer(timer);
    EXPECT_EQ(value("Now"), "09:15:30");
    EXPECT_EQ(registry.IsiLama(registry.indexOf("Now")), "0");
    EXPECT_TRUE(registry.ValuesProduced);
    ASSERT_EQ(registry.LogQueue.size(), 1);

    // advanceMs(1000) moves the fake clock one second, so the stored time steps from 09:15:30 to
    // 09:15:31.
    clock.advanceMs(1000);
    clocks.TimerTimeTimer(timer);
    EXPECT_EQ(value("Now"), "09:15:31");
    EXPECT_EQ(registry.IsiLama(registry.indexOf("Now")), "09:15:30");
    EXPECT_EQ(registry.LogQueue.size(), 2);
}

TEST_F(ClockTest, StopMarker)
{
    addClock(registry.DateFunctionTable, "Today", kind::FunctionDate);
    addClock(registry.DateFunctionTable, "Year", kind::FunctionYear);

    // a tick that begins with the marker does nothing at all
    timer.setTag(tag::Stopped);
    // Stopped at the start: no record is stored and ValuesProduced stays false.
    clocks.TimerDateTimer(timer);
    EXPECT_EQ(value("Today"), "0");
    EXPECT_FALSE(registry.ValuesProduced);

    // a marker set during the pass ends it after the record, and the pass counts
    timer.setTag(tag::Running);
    registry.DateFunctionTable[0].PublishName = QStringLiteral("plant/today");
    // This publisher sets Stopped from inside publish, so the marker appears mid-pass right after
    // "Today" is stored and sent. "Year" then keeps "0", yet the pass still raises ValuesProduced.
    struct StoppingPublisher : RecordingPublisher {
        MarkedTimer* timer = nullptr;
        void publish(const QString& t, const QString& v, int id, int d, int q, int r) override
        {
            RecordingPublisher::publish(t, v, id, d, q, r);
            timer->setTag(tag::Stopped);
        }
    } stopping;
    stopping.timer = &timer;
    clocks.setPublisher(&stopping);
    clocks.TimerDateTimer(timer);
    EXPECT_NE(value("Today"), "0");
    EXPECT_EQ(value("Year"), "0");
    EXPECT_TRUE(registry.ValuesProduced);
}

TEST_F(ClockTest, EmptyTableStillRaisesValuesProduced)
{
    // With no records at all the pass still raises ValuesProduced.
    clocks.TimerDateTimeTimer(timer);
    EXPECT_TRUE(registry.ValuesProduced);
}

TEST_F(ClockTest, JsonCutWithoutBracesEndsThePass)
{
    clock.setNow(at(2024, 3, 5, 9, 15, 30));
    add("Text", "plain text");
    addClock(registry.DateTimeFunctionTable, "First", kind::FunctionDateTime);
    // "$ts:Text" on a text with no braces yields EndPass. The pass stops at this record: "First"
    // before it is stored, "Cut" and "After" keep "0", and ValuesProduced is still raised.
    addClock(registry.DateTimeFunctionTable, "Cut", kind::FunctionDateTime, "$ts:Text");
    addClock(registry.DateTimeFunctionTable, "After", kind::FunctionDateTime);
    clocks.TimerDateTimeTimer(timer);
    EXPECT_EQ(value("First"), "2024-03-05 09:15:30");
    EXPECT_EQ(value("Cut"), "0");
    EXPECT_EQ(value("After"), "0");
    EXPECT_TRUE(registry.ValuesProduced);
}

TEST_F(ClockTest, PublishesOncePerChange)
{
    clock.setNow(at(2024, 3, 5, 9, 15, 30));
    const size_t first = addClock(registry.TimeFunctionTable, "Second", kind::FunctionSecond);
    const size_t second = addClock(registry.TimeFunctionTable, "Minute", kind::FunctionMinute);
    registry.TimeFunctionTable[first].PublishName = QStringLiteral("plant/second");
    registry.TimeFunctionTable[second].PublishName = QStringLiteral("plant/minute");
    // LastPublished already equals Minute's value "15", so Minute is never sent; only a change
    // against LastPublished is published.
    registry.TimeFunctionTable[second].LastPublished = QStringLiteral("15"); // as the rebuild may leave it

    clocks.TimerTimeTimer(timer);
    // The second tick at the same time finds Second unchanged and sends nothing.
    clocks.TimerTimeTimer(timer);
    EXPECT_EQ(publisher.sent, QStringList{"plant/second|30|0"});

    clock.advanceMs(1000);
    clocks.TimerTimeTimer(timer);
    EXPECT_EQ(publisher.sent, (QStringList{"plant/second|30|0", "plant/second|31|0"}));

    // not connected: one notice per change, and the value is not sent later
    publisher.current = MqttPublisher::State::Disconnected;
    clock.advanceMs(1000);
    clocks.TimerTimeTimer(timer);
    clocks.TimerTimeTimer(timer);
    // Two ticks at the same disconnected time give a single notice, because the notice follows the
    // change, not the tick.
    EXPECT_EQ(notices->shown.size(), 1);
    EXPECT_TRUE(notices->shown.value(0).contains("TALVO Quantrove Cannot Publish To Broker"));
    publisher.current = MqttPublisher::State::Connected;
    clocks.TimerTimeTimer(timer);
    EXPECT_EQ(publisher.sent.size(), 2);

    // no client at all: neither sent nor noticed
    clocks.setPublisher(nullptr);
    clock.advanceMs(1000);
    clocks.TimerTimeTimer(timer);
    EXPECT_EQ(notices->shown.size(), 1);
}

TEST_F(ClockTest, VariableWithoutEntryIsPublishedButNotStored)
{
    clock.setNow(at(2024, 3, 5, 9, 15, 30));
    const int before = registry.CurrentValues.count();
    // No ValueIndex is passed, so the record stays at -1.
    registry.TimeFunctionTable.push_back(clockRecord("Ghost", kind::FunctionHour));
    registry.TimeFunctionTable.back().PublishName = QStringLiteral("plant/hour");
    registry.TimeFunctionTable.back().LogEveryUpdate = true;
    registry.SaveDataList.append(QStringLiteral("Ghost=3"));
    clocks.TimerTimeTimer(timer);
    EXPECT_EQ(publisher.sent, QStringList{"plant/hour|9|0"});
    EXPECT_EQ(registry.CurrentValues.count(), before);
    // A record without an entry queues no log line even with LogEveryUpdate set.
    EXPECT_EQ(registry.LogQueue.size(), 0);
}

TEST_F(ClockTest, LongValueIsComparedInItsCutForm)
{
    // a mask that writes more than 255 characters is published once, not on every tick
    clock.setNow(at(2024, 3, 5, 9, 15, 30));
    // The quoted 300 x characters plus the hour make the text longer than 255 characters.
    // LastPublished keeps it cut to 255, and the next tick compares in that cut form, so it finds
    // no change.
    const size_t r = addClock(registry.TimeFunctionTable, "Long", kind::FunctionTime, {},
                              QStringLiteral("'%1' hh").arg(QString(300, QLatin1Char('x'))));
    registry.TimeFunctionTable[r].PublishName = QStringLiteral("plant/long");
    clocks.TimerTimeTimer(timer);
    clocks.TimerTimeTimer(timer);
    ASSERT_EQ(publisher.sent.size(), 1);
    EXPECT_EQ(registry.TimeFunctionTable[r].LastPublished.size(), 255);
}

TEST_F(ClockTest, FaultyRecordKeepsItsValueAndTheOthersGoOn)
{
    clock.setNow(at(2024, 3, 5, 9, 15, 30));
    // "abc" is no day offset, so this record fails with EConvertError and keeps "0". "Good" with
    // offset "1" still gives the next day.
    addClock(registry.DateFunctionTable, "Bad", kind::FunctionDate, "abc");
    addClock(registry.DateFunctionTable, "Good", kind::FunctionDate, "1");
    add("Y", "20x4");
    // Y = "20x4" makes the template's text unreadable as a date-time, so this record also keeps
    // "0".
    addClock(registry.DateTimeFunctionTable, "BadTemplate", kind::FunctionDateTime, "{Y}-1-1 10:00");
    clocks.TimerDateTimer(timer);
    clocks.TimerDateTimer(timer);
    clocks.TimerDateTimeTimer(timer);
    clocks.TimerDateTimeTimer(timer);
    EXPECT_EQ(value("Bad"), "0");
    EXPECT_EQ(value("Good"), "2024-03-06");
    EXPECT_EQ(value("BadTemplate"), "0");
    const QStringList log = logLines();
    // Each failing record runs twice but is logged once, giving two lines for two records.
    ASSERT_EQ(log.size(), 2) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].startsWith("Bad: EConvertError: "));
    EXPECT_TRUE(log[1].startsWith("BadTemplate: EConvertError: "));
}

} // namespace
} // namespace qr::test
