// Record tables: which table each value source lands in, the device fields,
// the publish settings and the clock tables.
#include "RebuildFixture.h"

#include <QRegularExpression>

using namespace qr;
using namespace qr::test;

namespace {
const QString Program = QStringLiteral("Program Variables");
const QString Standard = QStringLiteral("Standard Modbus");
const QString Enron = QStringLiteral("Enron Modbus");

// Which record table whereIs found a variable in.
enum class Table { None, Program, Dde, Device };

// Where a variable's record is, as (table, kind); None when in no table.
std::pair<Table, int> whereIs(const VariableRegistry& r, const QString& name, const VariableRecord** found)
{
    // Program and then device tables, kind by kind, then the DDE table; the first record whose
    // Notes match is returned through found, with kind -1 for DDE.
    for (int k = 0; k < ValueKindCount; ++k) {
        for (const auto& rec : r.ProgramTables[k])
            if (rec.Notes == name) return *found = &rec, std::pair{Table::Program, k};
        for (const auto& rec : r.DeviceTables[k])
            if (rec.Notes == name) return *found = &rec, std::pair{Table::Device, k};
    }
    for (const auto& rec : r.DdeTable)
        if (rec.Notes == name) return *found = &rec, std::pair{Table::Dde, -1};
    *found = nullptr;
    return {Table::None, -1};
}
} // namespace

TEST_F(RebuildTest, EveryValueSourceLandsInItsTable)
{
    // storedScaling is the Scaling the record must hold and lastPublished its starting
    // LastPublished; kindIndex is only checked for program and device rows.
    struct Case {
        const char* name;
        QString dataType;
        const char* kind;
        const char* scaling;
        QVariant defaultData;
        Table table;
        int kindIndex;
        const char* storedScaling;
        const char* lastPublished;
    };
    // Scaling is trimmed into the record, and LastPublished copies DefaultData except in DDE
    // records, which start at "0"; the kind indexes follow DataDisplay: 0 ASCII Strings, 1
    // Boolean, 2 signed 16-bit, 7 Float, 8 Double, 9 Modulo-10000.
    const Case cases[] = {
        {"Dev", Standard, "Float", "*1@3#100  ", "0", Table::Device, 7, "*1@3#100", "0"},
        {"Dde", Program, "Integer 16-bit (signed)", "=srv|topic!item", "5", Table::Dde, -1, "=srv|topic!item", "0"},
        {"DdeText", Program, "ASCII Strings", "=srv|t!name", "", Table::Dde, -1, "=srv|t!name", "0"},
        {"Json", Program, "Float", "$temp:Dev", "0", Table::Program, 7, "$temp:Dev", "0"},
        {"Serial", Program, "ASCII Strings", "COM3:1.4", "", Table::Program, 0, "COM3:1.4", ""},
        {"Cond", Program, "Boolean", "?Dev", "Dev", Table::Program, 1, "?Dev", "Dev"},
        {"Array", Program, "ASCII Strings", "@Json", "", Table::Program, 0, "@Json", ""},
        {"Formula", Program, "Double", "  Dev*2 + 1  ", "1.5", Table::Program, 8, "Dev*2 + 1", "1.5"},
        {"Choice", Program, "Boolean", "", "[ON:OFF]", Table::Program, 1, "", "[ON:OFF]"},
        // A device row whose source is no device address is in no table.
        {"DevFormula", Standard, "Float", "Dev+1", "0", Table::None, -1, "", ""},
        // "=" makes a DDE item only as the very first character of the source.
        {"SpacedDde", Program, "Float", " =srv|t!i", "0", Table::Program, 7, "=srv|t!i", "0"},
        {"Mod", Enron, "Modulo-10000 Points", "*2@3#7", "0", Table::Device, 9, "*2@3#7", "0"},
    };
    for (const Case& c : cases) {
        QVariantMap row{{"Notes", c.name}, {"DataType", c.dataType}, {"DataDisplay", c.kind},
                        {"Scaling", c.scaling}, {"DefaultData", c.defaultData}};
        if (c.table == Table::Device) {
            // The device fields are taken from the address itself, "*1@3#100" giving topic 1, code
            // 3 and register 100, so they agree and nothing is logged.
            const auto a = QString::fromLatin1(c.storedScaling).mid(1).split(QRegularExpression("[@#]"));
            row["TopicID"] = a[0].toInt();
            row["FunctionCode"] = a[1].toInt();
            row["AddressRegister"] = a[2].toInt();
        }
        addVariable(row);
    }
    // Needed for the device fields checked below.
    context.deviceLinkEnabled = true;
    rebuild();
    EXPECT_TRUE(takeLog().isEmpty());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VariableRecord* rec = nullptr;
        const auto [table, k] = whereIs(registry, c.name, &rec);
        EXPECT_EQ(int(table), int(c.table));
        // DDE and untabled rows report kind -1, so the kind is compared only for the other two
        // tables.
        if (c.table == Table::Program || c.table == Table::Device) EXPECT_EQ(k, c.kindIndex);
        if (!rec) continue;
        EXPECT_EQ(rec->Scaling, c.storedScaling);
        EXPECT_EQ(rec->DataDisplay, c.kind);
        EXPECT_EQ(rec->DefaultData, c.defaultData.toString());
        EXPECT_EQ(rec->LastPublished, c.lastPublished);
        // ValueIndex points back at the variable's entry in the value list, which starts after the
        // operator at index 0.
        EXPECT_EQ(rec->ValueIndex, registry.indexOf(c.name));
        EXPECT_GE(rec->ValueIndex, 1);
    }
    // DDE records kind by kind in value-kind order.
    ASSERT_EQ(registry.DdeTable.size(), 2u);
    // DdeText has kind 0 and Dde kind 2, so DdeText comes first though it was added later.
    EXPECT_EQ(registry.DdeTable[0].Notes, "DdeText");
    EXPECT_EQ(registry.DdeTable[1].Notes, "Dde");

    const auto& dev = registry.DeviceTables[7].at(0);
    // Standard Modbus gives width 16, Enron Modbus 32.
    EXPECT_EQ(dev.ProtocolWidth, 16);
    EXPECT_EQ(dev.TopicID, 1);
    EXPECT_EQ(dev.FunctionCode, 3);
    EXPECT_EQ(dev.AddressRegister, 100);
    const auto& mod = registry.DeviceTables[9].at(0);
    EXPECT_EQ(mod.ProtocolWidth, 32);
    EXPECT_EQ(mod.AddressRegister, 7);
    // Dev and DevFormula are both Float device rows; only Dev has a record.
    EXPECT_EQ(registry.Counts.DeviceKindCount[7], 2) << "the device formula row is counted, not tabled";
}

TEST_F(RebuildTest, DeviceFieldsAreFilledOnlyWhileTheDeviceLinkIsEnabled)
{
    // The fields match the address, so only the link setting decides what is filled.
    addVariable({{"Notes", "Dev"}, {"DataType", Standard}, {"DataDisplay", "Integer 16-bit (signed)"},
                 {"Scaling", "*1@3#100"}, {"TopicID", 1}, {"FunctionCode", 3}, {"AddressRegister", 100}});
    rebuild();
    ASSERT_EQ(registry.DeviceTables[2].size(), 1u);
    const auto& off = registry.DeviceTables[2][0];
    // With the link off the record is kept with zero device fields and nothing is logged.
    EXPECT_EQ(off.ProtocolWidth + off.TopicID + off.FunctionCode + off.AddressRegister, 0);
    EXPECT_EQ(off.ValueIndex, 1);
    EXPECT_TRUE(takeLog().isEmpty());

    context.deviceLinkEnabled = true;
    rebuild();
    const auto& on = registry.DeviceTables[2].at(0);
    EXPECT_EQ(on.FunctionCode, 3);
}

TEST_F(RebuildTest, SubscribedVariablesAreCountedNowhereAndUnsignedOnesAreTabledNowhere)
{
    // Of these, only LocalU and LocalF are counted, one each in kinds 3 and 7; kind 8 has only
    // OnlySubD and so no count.
    addVariable({{"Notes", "SubU"}, {"DataDisplay", "Integer 16-bit (unsigned)"}, {"TopicName", "t/u"}});
    addVariable({{"Notes", "LocalU"}, {"DataDisplay", "Integer 16-bit (unsigned)"}});
    addVariable({{"Notes", "SubF"}, {"DataDisplay", "Float"}, {"TopicName", "t/f"}});
    addVariable({{"Notes", "OnlySubD"}, {"DataDisplay", "Double"}, {"TopicName", "t/d"}});
    addVariable({{"Notes", "LocalF"}, {"DataDisplay", "Float"}});
    rebuild();
    EXPECT_EQ(registry.Counts.ProgramKindCount[3], 1);
    EXPECT_EQ(registry.Counts.ProgramKindCount[7], 1);
    EXPECT_EQ(registry.Counts.ProgramKindCount[8], 0);
    // Kind 3 holds just LocalU, so the subscribed SubU is left out.
    ASSERT_EQ(registry.ProgramTables[3].size(), 1u);
    EXPECT_EQ(registry.ProgramTables[3][0].Notes, "LocalU");
    ASSERT_EQ(registry.ProgramTables[7].size(), 2u) << "the kind's count lets the view yield subscribed rows too";
    // SubF was added before LocalF and comes first.
    EXPECT_EQ(registry.ProgramTables[7][0].Notes, "SubF");
    EXPECT_TRUE(registry.ProgramTables[8].empty()) << "no count, no table";
}

TEST_F(RebuildTest, PublishSettingsComeFromTheFirstTopicRowOrTheVariable)
{
    // Adds a variable with its own publish topic and QoS, and with DUP and Retain both 1.
    auto var = [&](const char* name, const char* kind, const char* scaling, const char* publish, int qos) {
        addVariable({{"Notes", name}, {"DataDisplay", kind}, {"Scaling", scaling}, {"PublishName", publish},
                     {"QOS", qos}, {"DUP", 1}, {"Retain", 1}});
    };
    var("Own", "Float", "", "own/topic", 1);               // no MQTTTopics row
    var("Row", "Float", "", "own/row", 1);                 // row with a publish topic wins
    var("Blank", "Float", "", "own/blank", 2);             // row with a blank publish topic: unpublished
    var("None", "Float", "", "", 0);                       // nothing anywhere
    var("O'Brien", "Float", "", "", 0);                    // a quote in the name is just a character
    var("DdeU", "Integer 16-bit (unsigned)", "=s|t!i", "dde/u", 2); // kind-3 DDE keeps its own topic and QoS
    var("DdeF", "Float", "=s|t!i", "dde/f", 2);
    // Notes "row" matches Row in another letter case and is added before the exact match, so the
    // first matching row wins.
    addRow("MQTTTopics", {{"Notes", "row"}, {"PublishName", "mq/row"}, {"QOS", 2}, {"DUP", 0}, {"Retain", 0}});
    addRow("MQTTTopics", {{"Notes", "Row"}, {"PublishName", "mq/second"}, {"QOS", 1}});
    // A publish topic of spaces counts as blank: Blank ends unpublished, with all settings 0.
    addRow("MQTTTopics", {{"Notes", "Blank"}, {"PublishName", "   "}, {"QOS", 1}});
    // DUP is not set on this row and reads 0, while Retain 1 comes from the row.
    addRow("MQTTTopics", {{"Notes", "O'Brien"}, {"PublishName", "mq/quote"}, {"QOS", 1}, {"Retain", 1}});
    // DdeU's DUP and Retain still come from this row, as 0.
    addRow("MQTTTopics", {{"Notes", "DdeU"}, {"PublishName", ""}});
    // The Float DDE variable takes this blank row and ends with all settings 0.
    addRow("MQTTTopics", {{"Notes", "DdeF"}, {"PublishName", ""}});
    rebuild();

    struct Expect {
        const char* name;
        const char* publish;
        int qos, dup, retain;
    };
    const Expect expected[] = {
        {"Own", "own/topic", 1, 1, 1}, {"Row", "mq/row", 2, 0, 0},   {"Blank", "", 0, 0, 0},
        {"None", "", 0, 0, 0},         {"O'Brien", "mq/quote", 1, 0, 1}, {"DdeU", "dde/u", 2, 0, 0},
        {"DdeF", "", 0, 0, 0},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.name);
        const VariableRecord* rec = nullptr;
        whereIs(registry, e.name, &rec);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->PublishName, e.publish);
        EXPECT_EQ(rec->QOS, e.qos);
        EXPECT_EQ(rec->DUP, e.dup);
        EXPECT_EQ(rec->Retain, e.retain);
    }
    // The maps take the variable's own publish topic whatever MQTTTopics says.
    EXPECT_EQ(registry.IsiTopicName(registry.TopicNameList.indexOfName("Blank")), "own/blank");
}

TEST_F(RebuildTest, ClockTablesHoldNoDefaultData)
{
    // Date and Year are counted as 2 date kinds; SubDay is tabled with them, though its TopicName
    // keeps it out of the count.
    addVariable({{"Notes", "Today"}, {"DataDisplay", "Function Date"}, {"DefaultData", "2024-01-01"},
                 {"PublishName", "clk/today"}});
    addVariable({{"Notes", "Year"}, {"DataDisplay", "Function Year"}, {"DefaultData", "2024"}});
    addVariable({{"Notes", "Now"}, {"DataDisplay", "Function Time"}, {"DefaultData", "12:00"}});
    addVariable({{"Notes", "Stamp"}, {"DataDisplay", "Function DateTime"}, {"Scaling", " EDITOR "},
                 {"DefaultData", "x"}});
    addVariable({{"Notes", "SubDay"}, {"DataDisplay", "Function Day"}, {"TopicName", "t/day"}});
    rebuild();
    EXPECT_EQ(registry.Counts.DateKindCount, 2);
    EXPECT_EQ(registry.Counts.TimeKindCount, 1);
    EXPECT_EQ(registry.Counts.DateTimeKindCount, 1);
    ASSERT_EQ(registry.DateFunctionTable.size(), 3u) << "the view is walked without a filter";
    // Date records move DefaultData into LastPublished and keep DefaultData empty.
    EXPECT_EQ(registry.DateFunctionTable[0].DefaultData, "");
    EXPECT_EQ(registry.DateFunctionTable[0].LastPublished, "2024-01-01");
    EXPECT_EQ(registry.DateFunctionTable[0].PublishName, "clk/today");
    EXPECT_EQ(registry.DateFunctionTable[2].Notes, "SubDay");
    ASSERT_EQ(registry.TimeFunctionTable.size(), 1u);
    EXPECT_EQ(registry.TimeFunctionTable[0].LastPublished, "12:00");
    ASSERT_EQ(registry.DateTimeFunctionTable.size(), 1u);
    const auto& stamp = registry.DateTimeFunctionTable[0];
    // The DateTime record holds neither DefaultData nor LastPublished, yet the value list still
    // shows Stamp=x at index 4, as the fourth variable added.
    EXPECT_EQ(stamp.Scaling, "EDITOR");
    EXPECT_EQ(stamp.DefaultData, "");
    EXPECT_EQ(stamp.LastPublished, "");
    EXPECT_EQ(stamp.ValueIndex, 4);
    EXPECT_EQ(cur(4), "Stamp=x");
}

TEST_F(RebuildTest, LongTextsAreCutInRecordsButNotInTheValueLists)
{
    // 300 characters, more than the 255 a record field keeps.
    const QString longText = QString(300, QLatin1Char('x'));
    addVariable({{"Notes", "Long"}, {"DataDisplay", "ASCII Strings"}, {"DefaultData", longText},
                 {"Scaling", longText}});
    rebuild();
    const auto& rec = registry.ProgramTables[0].at(0);
    EXPECT_EQ(rec.DefaultData.size(), 255);
    EXPECT_EQ(rec.Scaling.size(), 255);
    // LastPublished is copied from DefaultData and so is cut the same way, while the value list
    // keeps all 300.
    EXPECT_EQ(rec.LastPublished.size(), 255);
    EXPECT_EQ(registry.IsiData(1).size(), 300);
}
