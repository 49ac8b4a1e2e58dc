// Faulty configuration rows: each gets its default or is left unread, with
// one file-log line, and never stops the rows after it.
#include "RebuildFixture.h"

#include "common/AppException.h"
#include "common/ValueKind.h"
#include "platform/MarkedTimer.h"
#include "registry/DeviceLink.h"
#include "registry/DevicePoll.h"

using namespace qr;
using namespace qr::test;

namespace {
const QString Standard = QStringLiteral("Standard Modbus");

// Expected file-log text for a faulty TagVariable row; MQTTTopics rows use their own form, without
// an ID.
QString line(int id, const QString& name, const QString& what)
{
    return QStringLiteral("Registry rebuild: variable \"%1\" (ID %2) %3").arg(name).arg(id).arg(what);
}
} // namespace

TEST_F(RebuildTest, BadValuesGetTheirDefaultAndOneLogLine)
{
    // A kind no table knows is logged but keeps its value: DefaultData 7 still becomes Gizmo=7.
    const int gizmo = addVariable({{"Notes", "Gizmo"}, {"DataDisplay", "Gizmo 3000"}, {"DefaultData", "7"}});
    // A null DataDisplay is logged as the kind "" and a null DefaultData gives 0, with no second
    // line.
    const int nullKind = addVariable({{"Notes", "NoKind"}, {"DataDisplay", QVariant()}, {"DefaultData", QVariant()}});
    // A null Notes is no fault: no log line, the value entry is "=1" and the record sits first in
    // the Float table with empty Notes.
    addVariable({{"Notes", QVariant()}, {"DataDisplay", "Float"}, {"DefaultData", "1"}});
    // EncryptionKey "abc" falls back to 0 with a log line, while DecryptionKey 2.0 is read as the
    // whole number 2; both lists are keyed by the TopicName.
    const int key = addVariable({{"Notes", "Key"}, {"DataDisplay", "Float"}, {"TopicName", "t/key"},
                                 {"EncryptionKey", "abc"}, {"DecryptionKey", 2.0}});
    // MinValue "low" becomes "0" with a log line, MaxValue 7.5 is kept as "7.5", and a null
    // LowLimit becomes "" without one.
    const int alarm = addVariable({{"Notes", "Alarm"}, {"DataDisplay", "Float"}, {"EnableAlarm", 1},
                                   {"MinValue", "low"}, {"MaxValue", 7.5}, {"LowLimit", QVariant()}});
    const int qos = addVariable({{"Notes", "Qos"}, {"DataDisplay", "Float"}, {"PublishName", "p/q"}, {"QOS", "high"}});
    // The row after all the faulty ones still reads its DefaultData, so no fault stops the pass.
    addVariable({{"Notes", "After"}, {"DataDisplay", "Float"}, {"DefaultData", "2"}});
    rebuild();

    EXPECT_EQ(texts(registry.CurrentValues),
              (QStringList{"TALVO_Quantrove_Operator=anonymous", "Gizmo=7", "NoKind=0", "=1", "Key=0", "Alarm=0",
                           "Qos=0", "After=2"}));
    EXPECT_EQ(texts(registry.EncryptorList), QStringList{"t/key=0"});
    EXPECT_EQ(texts(registry.DecryptorList), QStringList{"t/key=2"});
    ASSERT_EQ(registry.AlarmPoints.size(), 1u);
    EXPECT_EQ(registry.AlarmPoints[0].MinValue, "0");
    EXPECT_EQ(registry.AlarmPoints[0].MaxValue, "7.5");
    EXPECT_EQ(registry.AlarmPoints[0].LowLimit, "");
    int floats = 0;
    for (int k = 0; k < ValueKindCount; ++k) floats += registry.Counts.ProgramKindCount[k];
    // Five Float rows are tabled, but Key is subscribed through its TopicName, so the counts add
    // up to 4.
    EXPECT_EQ(floats, 4) << "unknown kinds and subscribed variables are counted nowhere";
    ASSERT_EQ(registry.ProgramTables[7].size(), 5u);
    EXPECT_EQ(registry.ProgramTables[7][0].Notes, "");
    EXPECT_EQ(registry.ProgramTables[7][3].Notes, "Qos");
    EXPECT_EQ(registry.ProgramTables[7][3].QOS, 0);
    EXPECT_EQ(registry.ProgramTables[7][3].PublishName, "p/q");
    // After is the seventh variable and the operator entry holds index 0, so its ValueIndex is 7.
    EXPECT_EQ(registry.ProgramTables[7][4].ValueIndex, 7);

    EXPECT_EQ(takeLog(),
              (QStringList{line(gizmo, "Gizmo", "has the unknown kind \"Gizmo 3000\"; no kind counts it"),
                           line(nullKind, "NoKind", "has the unknown kind \"\"; no kind counts it"),
                           line(key, "Key", "has no whole number in EncryptionKey (\"abc\"); 0 is used"),
                           line(alarm, "Alarm", "has no number in MinValue (\"low\"); 0 is used"),
                           line(qos, "Qos", "has no whole number in QOS (\"high\"); 0 is used")}));
}

TEST_F(RebuildTest, OneLinePerRowAndKindOfFaultWithNamesCutTo60Characters)
{
    // a DDE variable of kind 3 reads its publish settings twice
    const QString longName = QString(70, QLatin1Char('N'));
    // The leading "=" makes this a DDE item; QOS, DUP, MinValue and MaxValue are bad, while Retain
    // 1 is fine.
    const int dde = addVariable({{"Notes", longName}, {"DataType", "Program Variables"},
                                 {"DataDisplay", "Integer 16-bit (unsigned)"}, {"Scaling", "=excel|sheet!r1c1"},
                                 {"PublishName", "p/dde"}, {"QOS", "high"}, {"DUP", "x"}, {"Retain", 1},
                                 {"EnableAlarm", 1}, {"MinValue", "low"}, {"MaxValue", "top"}});
    // A topic row naming no variable still has its QOS and DUP read, and both faults share one
    // line.
    addRow(QStringLiteral("MQTTTopics"), {{"Notes", "Other"}, {"PublishName", "p/o"}, {"QOS", "a"}, {"DUP", "b"}});
    rebuild();
    ASSERT_EQ(registry.DdeTable.size(), 1u);
    EXPECT_EQ(registry.DdeTable[0].QOS, 0);

    const QString name = QString(60, QLatin1Char('N')) + QStringLiteral("...");
    // Both bad limits share one line, the two reads of the DDE row's publish settings give a
    // single QOS and DUP line, and the MQTTTopics line names the fields without their values.
    EXPECT_EQ(takeLog(),
              (QStringList{line(dde, name, "has no number in MinValue (\"low\"), MaxValue (\"top\"); 0 is used"),
                           "Registry rebuild: MQTTTopics row of \"Other\" has no whole number in QOS, DUP; 0 is used",
                           line(dde, name, "has no whole number in QOS (\"high\"), DUP (\"x\"); 0 is used")}));
    rebuild();
    // Each line comes back exactly once, so lines are neither remembered across rebuilds nor
    // doubled.
    EXPECT_EQ(takeLog().size(), 3) << "told again at the next rebuild, once";
}

TEST_F(RebuildTest, AFaultyDeviceAddressIsNeverReadAndAnUnsupportedOneReadsZero)
{
    // Builds a device variable whose Scaling holds "*topic@code#register" and whose own fields
    // TopicID, FunctionCode and AddressRegister may agree with it or not.
    auto device = [&](const char* name, const QString& dataType, const char* scaling, QVariant topic, QVariant fc,
                      QVariant address, const char* kind = "Integer 16-bit (signed)") {
        return addVariable({{"Notes", name}, {"DataType", dataType}, {"DataDisplay", kind}, {"Scaling", scaling},
                            {"TopicID", topic}, {"FunctionCode", fc}, {"AddressRegister", address},
                            {"DefaultData", "7"}});
    };
    const int notNumber = device("NotNumber", Standard, "*1@x#5", 1, 3, 5);
    // an address without "#" names the path only, here not the row's
    const int noHash = device("NoHash", Standard, "*5@3", 6, 3, 40);
    // Register 101 in the fields against 100 in the address: the row is kept but not read.
    const int differs = device("Differs", Standard, "*1@3#100", 1, 3, 101);
    const int nullFields = device("NullFields", Standard, "*1@3#100", QVariant(), QVariant(), QVariant());
    // read by the poll, as the raw number 0
    const int coilFc = device("CoilFc", Standard, "*1@5#5", 1, 5, 5);
    // The protocol is unknown, so the record keeps function code 3 but gets ProtocolWidth 0.
    const int protocol = device("Protocol", "Serial Bus", "*1@3#100", 1, 3, 100);
    // an address without "#" on a row that never had a function code
    const int noCode = device("NoCode", Standard, "*1@3", 1, 0, 0);
    // This Boolean row and the Float row below sit in their own kind tables, not in the 16-bit
    // table checked below.
    const int boolFc = device("BoolFc", "Enron Modbus", "*1@2#1", 1, 2, 1, "Boolean");
    const int floatFc = device("FloatFc", Standard, "*1@1#1", 1, 1, 1, "Float");
    // Spaces around the parts of the address are accepted; Enron Modbus gives ProtocolWidth 32,
    // where Standard Modbus gives 16.
    device("Good", "Enron Modbus", "*2 @ 3 # 65535 ", 2, 3, 65535);
    context.deviceLinkEnabled = true;
    rebuild();

    const auto& table = registry.DeviceTables[2];
    // NotNumber, NoHash, Differs, NullFields, CoilFc, Protocol, NoCode and Good; the first four
    // are unread and hold zeroed device fields.
    ASSERT_EQ(table.size(), 8u) << "each record is kept";
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(table[i].Notes.toStdString());
        EXPECT_EQ(table[i].FunctionCode, 0);
        EXPECT_EQ(table[i].ProtocolWidth + table[i].TopicID + table[i].AddressRegister, 0);
        // The operator entry is index 0, so the i-th variable added has index i + 1.
        EXPECT_EQ(table[i].ValueIndex, int(i) + 1);
    }
    EXPECT_EQ(table[4].FunctionCode, 5);
    EXPECT_EQ(table[4].ProtocolWidth, 16);
    EXPECT_EQ(table[5].FunctionCode, 3);
    EXPECT_EQ(table[5].ProtocolWidth, 0);
    const auto& good = table.back();
    EXPECT_EQ(good.ProtocolWidth, 32);
    EXPECT_EQ(good.TopicID, 2);
    EXPECT_EQ(good.FunctionCode, 3);
    EXPECT_EQ(good.AddressRegister, 65535);

    const QString unread = QStringLiteral("that differ from its device address \"%1\"; it is not read until it is "
                                          "saved again");
    const QString zero = QStringLiteral("; nothing is read and it shows 0");
    // Kinds are walked in order, so the Boolean line comes first, the Float line last and the
    // 16-bit rows between in the order they were added; unread rows end in "it is not read",
    // unsupported ones in "it shows 0".
    EXPECT_EQ(takeLog(),
              (QStringList{
                  // kind by kind: the Boolean table comes first
                  line(boolFc, "BoolFc", "has function code 2, which its kind does not read over Enron Modbus" + zero),
                  line(notNumber, "NotNumber", "has the malformed device address \"*1@x#5\"; it is not read"),
                  line(noHash, "NoHash", "has device fields 6@3#40 " + unread.arg("*5@3")),
                  line(differs, "Differs", "has device fields 1@3#101 " + unread.arg("*1@3#100")),
                  line(nullFields, "NullFields", "has device fields 0@0#0 " + unread.arg("*1@3#100")),
                  line(coilFc, "CoilFc", "has function code 5, which its kind does not read over Standard Modbus" + zero),
                  line(protocol, "Protocol", "has the unknown device protocol \"Serial Bus\"" + zero),
                  line(noCode, "NoCode", "has no Modbus function code (device address \"*1@3\"); it is not read"),
                  line(floatFc, "FloatFc", "has function code 1, which its kind does not read over Standard Modbus" + zero)}));

    // Every tick of an attached link stores the raw number 0 for the
    // unsupported ones and leaves the unread ones at their initial value.
    DeviceLink link(dir.path(), [] {});
    link.DeviceServerWindow = 1; // attached; no message goes out for these records
    DevicePoll poll(registry, link);
    MarkedTimer timer(QStringLiteral("Time16MB"), 100, MarkedTimer::Kind::Paced);
    timer.setTag(tag::Running);
    // One tick per value kind with a running Time16MB timer covers every kind table.
    for (int k = 0; k < ValueKindCount; ++k) poll.tick(k, timer);
    auto value = [&](const char* name) { return registry.IsiData(registry.indexOf(QString::fromLatin1(name))); };
    for (const char* unreadName : {"NotNumber", "NoHash", "Differs", "NullFields", "NoCode"})
        EXPECT_EQ(value(unreadName), "7") << unreadName;
    // The raw 0 shows as "00" for the two 16-bit rows and as "0" for the Boolean and Float rows.
    EXPECT_EQ(value("CoilFc"), "00");
    EXPECT_EQ(value("Protocol"), "00");
    EXPECT_EQ(value("BoolFc"), "0");
    EXPECT_EQ(value("FloatFc"), "0");
    // Overwrite CoilFc with 5 and tick its kind again: the poll writes 0 back.
    registry.store(registry.indexOf(QStringLiteral("CoilFc")), QStringLiteral("5"));
    poll.tick(2, timer);
    EXPECT_EQ(value("CoilFc"), "00") << "stored on every tick";
    link.DeviceServerWindow = 0;
}

TEST_F(RebuildTest, ADatabaseFaultStopsTheRebuildWithADatabaseError)
{
    addVariable({{"Notes", "A"}, {"DataDisplay", "Float"}});
    addVariable({{"Notes", "B"}, {"DataDisplay", "Boolean"}});
    // Dropping the Float program view makes the rebuild fail there with a message naming the view.
    exec("DROP VIEW ViewFloVar");
    try {
        rebuild();
        FAIL() << "no error";
    } catch (const AppException& e) {
        EXPECT_EQ(e.className(), "EDatabaseError");
        EXPECT_TRUE(e.message().startsWith("ViewFloVar: ")) << e.message().toStdString();
    }
    // The operator, A and B were already in CurrentValues, and B in the Boolean table, when the
    // Float view failed; they stay there.
    EXPECT_EQ(registry.CurrentValues.count(), 3) << "what was built stays in place";
    EXPECT_EQ(registry.ProgramTables[1].size(), 1u);

    // The recreated view lacks columns such as TopicName, so the rebuild fails again and names the
    // missing column.
    exec("CREATE VIEW ViewFloVar AS SELECT ID, Notes FROM TagVariable WHERE DataDisplay = 'Float'");
    try {
        rebuild();
        FAIL() << "no error";
    } catch (const AppException& e) {
        EXPECT_EQ(e.className(), "EDatabaseError");
        EXPECT_TRUE(e.message().startsWith("ViewFloVar: ")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("TopicName")) << e.message().toStdString();
    }
}
