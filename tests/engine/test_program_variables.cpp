// The numeric program-variable timers: the value of every source form ("$"
// JSON fields, "COM" serial pieces, "?" conditionals, formulas) stored as it
// comes whatever the kind, scaling by DefaultData over DataNew, history rows,
// the pass frame (stop marker, ValuesProduced), publish on change and what
// broken formulas and values from outside do to a pass.
#include "ProducerFixture.h"

#include "common/AppException.h"
#include "engine/FormulaProtocol.h"
#include "engine/ProgramVariables.h"
#include "engine/TimerParsers.h"
#include "platform/MarkedTimer.h"

#include <functional>
#include <optional>

namespace qr::test {
namespace {

class ProgramTest : public ProducerTest {
protected:
    ProgramTest() : timer(QStringLiteral("TimeDblVar"), 100, MarkedTimer::Kind::Paced)
    {
        programs.setPublisher(&publisher);
        programs.setSerialText([this] { return serialText; });
        timer.setTag(tag::Running);
    }

    // Adds a variable (initial value "init") and its record to the kind's
    // table; returns the record.
    VariableRecord& addProgram(const QString& name, const QString& scaling, const QString& defaultData = {},
                               ValueKind kind = ValueKind::Double, const QString& initial = QStringLiteral("init"))
    {
        VariableRecord r;
        r.Notes = name;
        r.Scaling = scaling;
        r.DataDisplay = valueKindTexts()[size_t(kind)];
        r.DefaultData = defaultData;
        r.LastPublished = defaultData;
        r.ValueIndex = add(name, initial);
        auto& table = registry.ProgramTables[size_t(kind)];
        table.push_back(r);
        return table.back();
    }

    void tick(ValueKind kind = ValueKind::Double) { programs.tick(kind, timer); }

    // What a tick raised to the exception policy: class name, or nothing.
    std::optional<QString> raisedByTick(ValueKind kind = ValueKind::Double)
    {
        try {
            tick(kind);
        } catch (const AppException& e) {
            return e.className();
        }
        return std::nullopt;
    }

    TimerParsers parsers;
    ValueList dataNew;
    QString serialText;
    ProgramVariables programs{registry, parsers, dataNew};
    MarkedTimer timer;
};

struct SourceCase {
    const char* scaling;
    const char* payload; // value of the variable Payload
    const char* serial;
    const char* expected; // nullptr: nothing stored, the variable keeps "init"
};

TEST_F(ProgramTest, EverySourceFormStoresItsText)
{
    const SourceCase cases[] = {
        {"7/2", "0", "", "3.5"},
        {"Payload+1", "41", "", "42"},
        {"Payload/0", "1", "", "0"}, // an evaluation error gives "0"
        // JSON key rule
        {"$temp:Payload", R"({"temp":21.5,"hum":40})", "", "21.5"},
        {"$temp:Payload", R"({"temp": 21.5,"hum":40})", "", " 21.5"}, // not trimmed
        {"$temp:Payload", R"({"settemp":5,"temp":20})", "", "5"},      // found inside settemp
        {"$temp:Payload", R"({'temp':'21'})", "", "21"},
        {"$hum:Payload", R"({"temp":21.5,"hum":40})", "", "40"},       // up to the "}"
        {"$a:Payload", R"({"a":{"b":1}})", "", "{b:1"},
        {"$temp:Payload", R"({"a":{"b":1},"temp":7})", "", "7"},     // a "}" before the key
        {"$temp:Payload", R"({"temp":"&#35;5"})", "", "#5"},           // references decoded
        {"$temp:Payload", R"({"temp":21\n,"x":1})", "", "21"},        // a written-out \n dropped
        {"$temp:payload", R"({"temp":7})", "", "7"},                   // the name ignoring case
        {"$temp:Payload", "0", "", nullptr},                            // nothing received yet
        {"$temp:Missing", R"({"temp":7})", "", nullptr},
        {"$TEMP:Payload", R"({"temp":7})", "", nullptr},               // the key is case-sensitive
        {"$temp:Payload", R"({"temp":7)", "", nullptr},                // no "}"
        {"$temp:Payload", R"({"temp"=7})", "", nullptr},               // no quote and ":"
        {"$temp", R"({"temp":7})", "", nullptr},                       // no ":"
        {"$:Payload", R"({"temp":7})", "", nullptr},                   // no key
        // serial rule
        {"COM1:", "0", "  12.5 ", "12.5"},
        {"COM1:3.2", "0", "ABCDEFG", "CD"},
        {"COM1:0.3", "0", "ABCDEFG", "ABC"},
        {"COM1:6.9", "0", "ABCDEFG", "FG"},
        {"COM1:9.2", "0", "ABCDEFG", nullptr}, // past the end: empty
        {"COM1:2.-1", "0", "ABCDEFG", nullptr},
        {"COM1:,2", "0", "10,20,30", "20"},
        {"COM1:,1", "0", " 10 ,20", " 10 "},   // a piece with a "," after it is not trimmed
        {"COM1:,3", "0", "10,20, 30 ", "30"},
        {"COM1:,5", "0", "10,20", "20"},
        {"COM1:x,0", "0", "10,20", "20"},      // the text before the "," is not read
        {"COM1:,2", "0", "", "0"},
        {"COM1:", "0", "", nullptr},
        {"COM1:x", "0", "ABC", "0"},
        {"COMP*2", "0", "ABC", "0"},           // begins with COM: the selector is the whole source
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(std::string(c.scaling) + " payload " + c.payload + " serial '" + c.serial + "'");
        registry.reset(QStringLiteral("anonymous"));
        add(QStringLiteral("Payload"), QString::fromUtf8(c.payload));
        serialText = QString::fromUtf8(c.serial);
        addProgram(QStringLiteral("V"), QString::fromUtf8(c.scaling));
        ASSERT_FALSE(raisedByTick());
        EXPECT_EQ(value("V"), c.expected ? QString::fromUtf8(c.expected) : QStringLiteral("init"));
    }
}

TEST_F(ProgramTest, EveryNumericKindHoldsTheSameText)
{
    // No timer converts, rounds or formats by kind.
    const QString expected = evaluateFormula(parsers[TimerParser::TimeDblVar], registry.CurrentValues, u"7/2",
                                             QStringLiteral("0"));
    add(QStringLiteral("Payload"), QStringLiteral(R"({"v":"70000.75"})"));
    for (const ValueKind kind : ProgramVariables::NumericKinds) {
        const QString k = valueKindTexts()[size_t(kind)];
        addProgram(QStringLiteral("F") + k, QStringLiteral("7/2"), {}, kind);
        addProgram(QStringLiteral("J") + k, QStringLiteral("$v:Payload"), {}, kind);
        tick(kind);
        SCOPED_TRACE(k.toStdString());
        EXPECT_EQ(value("F" + k), expected);
        EXPECT_EQ(value("J" + k), "70000.75");
    }
    EXPECT_EQ(expected, "3.5");
    EXPECT_EQ(ProgramVariables::timerName(ValueKind::Int16), "Time16Var");
    EXPECT_EQ(ProgramVariables::timerName(ValueKind::Float32Signed), "TimeF32Var");
    EXPECT_EQ(ProgramVariables::timerName(ValueKind::Modulo10000), "TimerM1Var");
}

struct ConditionalCase {
    const char* a;
    const char* defaultData;
    const char* expected; // nullptr: no store
};

TEST_F(ProgramTest, ConditionalChoosesBetweenTheAlternatives)
{
    const ConditionalCase cases[] = {
        {"6", "Run:Stop", "running"},  // a names a variable: its value
        {"6", "Go:Stop", "Go"},        // a names none: the text itself
        {"4", "Run:Stop", "stopped"},
        {"4", "Run:Halt", nullptr},    // b names no variable: no store
        {"4", "100", "0"},             // no ":": "0"
        {"6", "100", "100"},
        {"6", "Run:Stop:More", "running"},
        {"4", "Run:Stop:More", nullptr}, // b is "Stop:More"
        {"x", "Run:Stop", "stopped"},  // a lower-case text reads as an unknown name, 0
    };
    for (const ConditionalCase& c : cases) {
        SCOPED_TRACE(std::string("A=") + c.a + " DefaultData " + c.defaultData);
        registry.reset(QStringLiteral("anonymous"));
        add(QStringLiteral("A"), QString::fromUtf8(c.a));
        add(QStringLiteral("Run"), QStringLiteral("running"));
        add(QStringLiteral("Stop"), QStringLiteral("stopped"));
        addProgram(QStringLiteral("V"), QStringLiteral("?A>5"), QString::fromUtf8(c.defaultData));
        ASSERT_FALSE(raisedByTick());
        EXPECT_EQ(value("V"), c.expected ? QString::fromUtf8(c.expected) : QStringLiteral("init"));
    }

    // an evaluation error counts as FALSE
    registry.reset(QStringLiteral("anonymous"));
    add(QStringLiteral("Stop"), QStringLiteral("stopped"));
    addProgram(QStringLiteral("V"), QStringLiteral("?1/0"), QStringLiteral("Go:Stop"));
    tick();
    EXPECT_EQ(value("V"), "stopped");
}

TEST_F(ProgramTest, ScalingFormulaSeesTheRawValueUnderTheOwnName)
{
    add(QStringLiteral("Level"), QStringLiteral("80"));
    add(QStringLiteral("Payload"), QStringLiteral(R"({"p":" 250"})"));
    addProgram(QStringLiteral("Tank"), QStringLiteral("Level"), QStringLiteral("Tank*0.5"));
    // sees Tank's last raw value, placed in DataNew by the record before it
    addProgram(QStringLiteral("Both"), QStringLiteral("1"), QStringLiteral("Both+Tank"));
    addProgram(QStringLiteral("Pressure"), QStringLiteral("$p:Payload"), QStringLiteral("Pressure/10"));
    addProgram(QStringLiteral("Lower"), QStringLiteral("Level"), QStringLiteral("lower*2")); // case-sensitive: raw
    addProgram(QStringLiteral("Bad"), QStringLiteral("Level"), QStringLiteral("Bad/0"));
    addProgram(QStringLiteral("Other"), QStringLiteral("Level"), QStringLiteral("Other+Level")); // Level is no scratch name

    tick();
    EXPECT_EQ(value("Tank"), "40");
    EXPECT_EQ(value("Both"), "81");
    EXPECT_EQ(value("Pressure"), "25");
    EXPECT_EQ(value("Lower"), "80");
    EXPECT_EQ(value("Bad"), "0");
    EXPECT_EQ(value("Other"), "80");
    EXPECT_EQ(dataNew.valueAt(dataNew.indexOfName(QStringLiteral("Tank"))), "80");
    EXPECT_EQ(dataNew.valueAt(dataNew.indexOfName(QStringLiteral("Pressure"))), " 250");
    EXPECT_EQ(dataNew.indexOfName(QStringLiteral("Lower")), -1);

    // one entry per variable, replaced on every tick
    set(QStringLiteral("Level"), QStringLiteral("10"));
    tick();
    EXPECT_EQ(value("Tank"), "5");
    EXPECT_EQ(dataNew.count(), 5);
}

TEST_F(ProgramTest, HistoryRowsOnlyForJsonAndSerialSources)
{
    clock.setNow(at(2024, 3, 5, 9, 15, 30));
    add(QStringLiteral("Payload"), QStringLiteral(R"({"temp": 21.5})"));
    add(QStringLiteral("Run"), QStringLiteral("1"));
    serialText = QStringLiteral("7,8");
    const struct {
        const char* name;
        const char* scaling;
        const char* defaultData;
    } logged[] = {
        {"Json", "$temp:Payload", ""},
        {"Serial", "COM2:,2", ""},
        {"Scaled", "COM2:,1", "Scaled*10"},
        {"Formula", "2+2", ""},
        {"Choice", "?1=1", "Run:Stop"},
    };
    int id = 10;
    for (const auto& l : logged) {
        addProgram(QString::fromLatin1(l.name), QString::fromLatin1(l.scaling), QString::fromLatin1(l.defaultData))
            .LogEveryUpdate = true;
        registry.SaveDataList.append(QString::fromLatin1(l.name), QString::number(id++));
    }
    addProgram(QStringLiteral("NotLogged"), QStringLiteral("$temp:Payload")); // no LogEveryUpdate
    VariableRecord& unplaced = addProgram(QStringLiteral("Unplaced"), QStringLiteral("$temp:Payload"));
    unplaced.LogEveryUpdate = true;
    unplaced.ValueIndex = -1; // no entry of its own: nothing stored, nothing logged
    registry.SaveDataList.append(QStringLiteral("Unplaced"), QStringLiteral("20"));

    tick();
    tick();
    EXPECT_EQ(value("Json"), " 21.5");
    ASSERT_EQ(registry.LogQueue.size(), 6u) << "one row per store and tick";
    const auto& rows = registry.LogQueue.rows();
    const QString expected[] = {"10|21.5", "11|8", "12|70"};
    for (int i = 0; i < 3; ++i) {
        const TagLogRow& r = rows[size_t(i)];
        EXPECT_EQ(QString::number(r.ID) + "|" + r.DataValue, expected[i]);
        EXPECT_EQ(r.DataDateTime, "2024-03-05 09:15:30.000");
        EXPECT_EQ(r.PostToServer, 0);
    }
}

TEST_F(ProgramTest, PassFrameStopMarkerAndValuesProduced)
{
    // an empty table still completes a pass
    registry.ValuesProduced = false;
    tick(ValueKind::Int16);
    EXPECT_TRUE(registry.ValuesProduced);

    // a tick that begins with the stop marker does nothing at all
    addProgram(QStringLiteral("First"), QStringLiteral("1+1")).PublishName = QStringLiteral("t/first");
    addProgram(QStringLiteral("Second"), QStringLiteral("2+2"));
    registry.ValuesProduced = false;
    timer.setTag(tag::Stopped);
    tick();
    EXPECT_FALSE(registry.ValuesProduced);
    EXPECT_EQ(value("First"), "init");

    // the marker set while a record is worked ends the pass after it
    timer.setTag(tag::Running);
    struct StoppingPublisher : RecordingPublisher {
        MarkedTimer* timer = nullptr;
        void publish(const QString& t, const QString& v, int id, int d, int q, int r) override
        {
            RecordingPublisher::publish(t, v, id, d, q, r);
            timer->setTag(tag::Stopped);
        }
    } stopping;
    stopping.timer = &timer;
    programs.setPublisher(&stopping);
    tick();
    EXPECT_EQ(value("First"), "2");
    EXPECT_EQ(value("Second"), "init");
    EXPECT_TRUE(registry.ValuesProduced);
    EXPECT_EQ(stopping.sent, QStringList{"t/first|2|0"});
}

TEST_F(ProgramTest, PublishesOncePerChange)
{
    add(QStringLiteral("A"), QStringLiteral("1"));
    addProgram(QStringLiteral("Copy"), QStringLiteral("A"), QStringLiteral("0")).PublishName = QStringLiteral("plant/copy");
    // equals DefaultData, which LastPublished starts with: never sent
    addProgram(QStringLiteral("Fixed"), QStringLiteral("5"), QStringLiteral("5")).PublishName = QStringLiteral("plant/fixed");
    addProgram(QStringLiteral("Written"), QString(), QStringLiteral("0"), ValueKind::Double, QStringLiteral("0"))
        .PublishName = QStringLiteral("plant/written");
    addProgram(QStringLiteral("Unpublished"), QStringLiteral("A"));
    const VariableRecord& first = registry.ProgramTables[size_t(ValueKind::Double)].front();

    for (int i = 0; i < 3; ++i) tick();
    EXPECT_EQ(publisher.sent, QStringList{"plant/copy|1|0"}) << "the first record has packet identifier 0";

    // an operator write to a variable without a source is published by the next tick
    set(QStringLiteral("Written"), QStringLiteral("12"));
    tick();
    EXPECT_EQ(publisher.sent.last(), "plant/written|12|2");

    // a change while the client is not connected: one notice, never sent later
    publisher.current = MqttPublisher::State::Disconnected;
    set(QStringLiteral("A"), QStringLiteral("2"));
    tick();
    tick();
    ASSERT_EQ(notices->shown.size(), 1);
    EXPECT_TRUE(notices->shown[0].contains("TALVO Quantrove Cannot Publish To Broker"));
    EXPECT_TRUE(notices->shown[0].contains("iOVariable Name : Copy"));
    EXPECT_TRUE(notices->shown[0].contains("Topic Name : plant/copy"));
    publisher.current = MqttPublisher::State::Connected;
    const qsizetype sent = publisher.sent.size();
    tick();
    EXPECT_EQ(publisher.sent.size(), sent);

    // no client at all: no notice either
    publisher.current = MqttPublisher::State::NoClient;
    set(QStringLiteral("A"), QStringLiteral("3"));
    tick();
    EXPECT_EQ(notices->shown.size(), 1);

    // a value longer than LastPublished holds is compared in its cut form
    publisher.current = MqttPublisher::State::Connected;
    set(QStringLiteral("A"), QString(300, QLatin1Char('7')));
    for (int i = 0; i < 3; ++i) tick();
    EXPECT_EQ(publisher.sent.size(), sent + 1);
    EXPECT_EQ(first.LastPublished.size(), TextCapacity);
}

TEST_F(ProgramTest, ABrokenFormulaIsLoggedOnceAndThePassGoesOn)
{
    struct Case {
        const char* scaling;
        const char* defaultData;
        const char* logged; // the file-log line after the variable's name
    };
    const Case cases[] = {
        {"A#2", "", "EIllegalCharacterError: Illegal character #"},
        {"DemoRandom @ 2", "", "EIllegalCharacterError: Illegal character @"},
        {"*5@3", "", "EIllegalCharacterError: Illegal character @"}, // a device address on a program row
        {"(A*2", "", "EBracketError"},
        {"A*", "", "EInvalidExpressionError"},
        {"?A>#", "x:y", "EIllegalCharacterError: Illegal character #"},
        {"A", "Broken*#", "EIllegalCharacterError: Illegal character #"}, // scaling formula
        {"COM1:a.2", "", "EConvertError: 'a' is not a valid integer value"},
        {"COM1:1.b", "", "EConvertError: 'b' is not a valid integer value"},
        {"COM1:,1.5x", "", "EConvertError"},      // "." first: ",1" and "5x"
        {"COM1:,k", "", "EConvertError: 'k' is not a valid integer value"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scaling);
        const QString broken = QStringLiteral("Broken%1").arg(++n);
        registry.reset(QStringLiteral("anonymous"));
        add(QStringLiteral("A"), QStringLiteral("3"));
        add(QStringLiteral("DemoRandom"), QStringLiteral("4"));
        serialText = QStringLiteral("1,2");
        addProgram(QStringLiteral("Before"), QStringLiteral("A+1"));
        // a scaling formula names the variable itself
        addProgram(broken, QString::fromUtf8(c.scaling), QString::fromUtf8(c.defaultData).replace(QStringLiteral("Broken"), broken));
        addProgram(QStringLiteral("After"), QStringLiteral("A+2")).PublishName = QStringLiteral("t/after");
        for (int tick = 0; tick < 3; ++tick) {
            registry.ValuesProduced = false;
            EXPECT_FALSE(raisedByTick()) << "nothing reaches the exception policy";
            EXPECT_EQ(value("Before"), "4");
            EXPECT_EQ(value(broken), "init");
            EXPECT_EQ(value("After"), "5") << "the records behind it are still worked";
            EXPECT_TRUE(registry.ValuesProduced);
        }
        const QStringList lines = logLines().filter(broken + QStringLiteral(": "));
        ASSERT_EQ(lines.size(), 1) << "one line per variable and error, not one a tick";
        EXPECT_TRUE(lines[0].contains(broken + QStringLiteral(": ") + QString::fromUtf8(c.logged)))
            << lines[0].toStdString();
    }
}

TEST_F(ProgramTest, OutsideValuesThatBreakAFormulaKeepTheOldValue)
{
    add(QStringLiteral("Payload"), QStringLiteral(R"j({"v":"ABS(1+)"})j"));
    addProgram(QStringLiteral("Raw"), QStringLiteral("$v:Payload")); // holds ABS(1+) once worked
    addProgram(QStringLiteral("Double"), QStringLiteral("Raw*2"));
    addProgram(QStringLiteral("Scaled"), QStringLiteral("$v:Payload"), QStringLiteral("Scaled*2"));
    addProgram(QStringLiteral("Choice"), QStringLiteral("?Raw>1"), QStringLiteral("a:b"));
    addProgram(QStringLiteral("Fine"), QStringLiteral("6*7"));

    for (int i = 0; i < 3; ++i) EXPECT_FALSE(raisedByTick());
    EXPECT_EQ(value("Raw"), "ABS(1+)");
    EXPECT_EQ(value("Double"), "init");
    EXPECT_EQ(value("Scaled"), "init");
    EXPECT_EQ(value("Choice"), "init");
    EXPECT_EQ(value("Fine"), "42");
    const QStringList lines = logLines();
    for (const char* name : {"Double", "Scaled", "Choice"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(lines.filter(QString::fromLatin1(name) + ": EInvalidExpressionError").size(), 1)
            << lines.join('\n').toStdString();
    }

    // the value mends: the formulas work again
    set(QStringLiteral("Payload"), QStringLiteral(R"({"v":"4"})"));
    tick();
    EXPECT_EQ(value("Double"), "8");
    EXPECT_EQ(value("Scaled"), "8");
    EXPECT_EQ(value("Choice"), "a");

    // a value that a payload template cannot take fails its publish only
    struct ThrowingPublisher : RecordingPublisher {
        void publish(const QString&, const QString&, int, int, int, int) override
        {
            throw convertError(QStringLiteral("'x' is not a valid floating point value"));
        }
    } throwing;
    programs.setPublisher(&throwing);
    for (VariableRecord& r : registry.ProgramTables[size_t(ValueKind::Double)])
        r.PublishName = QStringLiteral("t/") + r.Notes;
    set(QStringLiteral("Payload"), QStringLiteral(R"({"v":"5"})"));
    EXPECT_FALSE(raisedByTick());
    EXPECT_EQ(value("Fine"), "42");
    EXPECT_EQ(logLines().filter(QStringLiteral("Fine: EConvertError")).size(), 1);
}

} // namespace
} // namespace qr::test
