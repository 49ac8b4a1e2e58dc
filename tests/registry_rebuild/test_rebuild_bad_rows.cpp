// Faulty configuration rows: each gets its default or is left unread, with
// one file-log line, and never stops the rows after it.
#include "RebuildFixture.h"

#include "common/AppException.h"

using namespace qr;
using namespace qr::test;

namespace {
// A protocol name that rebuild accepts for device rows, next to the Enron Modbus row below.
const QString Standard = QStringLiteral("Standard Modbus");

// Builds the expected log line, with the name quoted first and then the row ID.
QString line(int id, const QString& name, const QString& what)
{
    return QStringLiteral("Registry rebuild: variable \"%1\" (ID %2) %3").arg(name).arg(id).arg(what);
}
} // namespace

TEST_F(RebuildTest, BadValuesGetTheirDefaultAndOneLogLine)
{
    // An unknown kind still gives the variable its DefaultData of 7, but no kind count includes
    // it.
    const int gizmo = addVariable({{"Notes", "Gizmo"}, {"DataDisplay", "Gizmo 3000"}, {"DefaultData", "7"}});
    // A null kind is logged as the empty text, and a null DefaultData gives 0.
    const int nullKind = addVariable({{"Notes", "NoKind"}, {"DataDisplay", QVariant()}, {"DefaultData", QVariant()}});
    // A null Notes gives the empty name, shown as "=1", with no log line.
    addVariable({{"Notes", QVariant()}, {"DataDisplay", "Float"}, {"DefaultData", "1"}});
    // The key rows read EncryptionKey "abc" as 0 and DecryptionKey 2.0 as 2, and the TopicName
    // makes this a subscribed variable.
    const int key = addVariable({{"Notes", "Key"}, {"DataDisplay", "Float"}, {"TopicName", "t/key"},
                                 {"EncryptionKey", "abc"}, {"DecryptionKey", 2.0}});
    // MinValue "low" falls back to "0" with a log line, while the null LowLimit becomes "" without
    // one.
    const int alarm = addVariable({{"Notes", "Alarm"}, {"DataDisplay", "Float"}, {"EnableAlarm", 1},
                                   {"MinValue", "low"}, {"MaxValue", 7.5}, {"LowLimit", QVariant()}});
    const int qos = addVariable({{"Notes", "Qos"}, {"DataDisplay", "Float"}, {"PublishName", "p/q"}, {"QOS", "high"}});
    // A good row after the faulty ones shows that reading goes on.
    addVariable({{"Notes", "After"}, {"DataDisplay", "Float"}, {"DefaultData", "2"}});
    rebuild();

    // The operator entry is always first, then one entry per row in row order, whatever its
    // faults.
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
    // Five Float rows land in ProgramTables[7], but the subscribed Key row is counted nowhere,
    // which leaves 4.
    EXPECT_EQ(floats, 4) << "unknown kinds and subscribed variables are counted nowhere";
    ASSERT_EQ(registry.ProgramTables[7].size(), 5u);
    EXPECT_EQ(registry.ProgramTables[7][0].Notes, "");
    EXPECT_EQ(registry.ProgramTables[7][3].Notes, "Qos");
    EXPECT_EQ(registry.ProgramTables[7][3].QOS, 0);
    EXPECT_EQ(registry.ProgramTables[7][3].PublishName, "p/q");
    // After sits at index 7 of CurrentValues: the operator is at 0, then the seven rows.
    EXPECT_EQ(registry.ProgramTables[7][4].ValueIndex, 7);

    // There is one line per fault, in row order, and the null Notes and null LowLimit add none.
    EXPECT_EQ(takeLog(),
              (QStringList{line(gizmo, "Gizmo", "has the unknown kind \"Gizmo 3000\"; no kind counts it"),
                           line(nullKind, "NoKind", "has the unknown kind \"\"; no kind counts it"),
                           line(key, "Key", "has no whole number in EncryptionKey (\"abc\"); 0 is used"),
                           line(alarm, "Alarm", "has no number in MinValue (\"low\"); 0 is used"),
                           line(qos, "Qos", "has no whole number in QOS (\"high\"); 0 is used")}));
}

TEST_F(RebuildTest, AFaultyDeviceAddressIsNeverRead)
{
    // Each device row holds its address twice, once as the Scaling text *topic@fc#register and
    // once in separate fields, and the two must agree.
    auto device = [&](const char* name, const QString& dataType, const char* scaling, QVariant topic, QVariant fc,
                      QVariant address) {
        return addVariable({{"Notes", name}, {"DataType", dataType}, {"DataDisplay", "Integer 16-bit (signed)"},
                            {"Scaling", scaling}, {"TopicID", topic}, {"FunctionCode", fc},
                            {"AddressRegister", address}});
    };
    // x in place of the function code makes the address malformed.
    const int notNumber = device("NotNumber", Standard, "*1@x#5", 1, 3, 5);
    const int noHash = device("NoHash", Standard, "*5@3", 5, 3, 40);
    const int wrongFc = device("WrongFc", Standard, "*1@9#5", 1, 9, 5);
    const int differs = device("Differs", Standard, "*1@3#100", 1, 3, 101);
    // Null fields read as 0@0#0, which cannot match the text.
    const int nullFields = device("NullFields", Standard, "*1@3#100", QVariant(), QVariant(), QVariant());
    const int protocol = device("Protocol", "Serial Bus", "*1@3#100", 1, 3, 100);
    // Blanks around the parts are allowed, register 65535 is accepted, and Enron Modbus gives a
    // width of 32.
    device("Good", "Enron Modbus", "*2 @ 4 # 65535 ", 2, 4, 65535);
    // Device rows go to DeviceTables only when the link is enabled.
    context.deviceLinkEnabled = true;
    rebuild();

    const auto& table = registry.DeviceTables[2];
    ASSERT_EQ(table.size(), 7u) << "each record is kept, unread";
    // Each faulty row keeps its place with all device fields at 0, and its ValueIndex is i + 1
    // because the operator holds 0.
    for (size_t i = 0; i + 1 < table.size(); ++i) {
        SCOPED_TRACE(table[i].Notes.toStdString());
        EXPECT_EQ(table[i].FunctionCode, 0);
        EXPECT_EQ(table[i].ProtocolWidth + table[i].TopicID + table[i].AddressRegister, 0);
        EXPECT_EQ(table[i].ValueIndex, int(i) + 1);
    }
    const auto& good = table.back();
    EXPECT_EQ(good.ProtocolWidth, 32);
    EXPECT_EQ(good.TopicID, 2);
    EXPECT_EQ(good.FunctionCode, 4);
    EXPECT_EQ(good.AddressRegister, 65535);

    const QString unread = QStringLiteral("that differ from its device address \"%1\"; it is not read until it is "
                                          "saved again");
    EXPECT_EQ(takeLog(),
              (QStringList{
                  line(notNumber, "NotNumber", "has the malformed device address \"*1@x#5\"; it is not read"),
                  line(noHash, "NoHash", "has the malformed device address \"*5@3\"; it is not read"),
                  line(wrongFc, "WrongFc", "has the malformed device address \"*1@9#5\"; it is not read"),
                  line(differs, "Differs", "has device fields 1@3#101 " + unread.arg("*1@3#100")),
                  line(nullFields, "NullFields", "has device fields 0@0#0 " + unread.arg("*1@3#100")),
                  line(protocol, "Protocol", "has the unknown device protocol \"Serial Bus\"; it is not read")}));
}

TEST_F(RebuildTest, ADatabaseFaultStopsTheRebuildWithADatabaseError)
{
    addVariable({{"Notes", "A"}, {"DataDisplay", "Float"}});
    addVariable({{"Notes", "B"}, {"DataDisplay", "Boolean"}});
    // Without the view, reading the Float rows fails.
    exec("DROP VIEW ViewFloVar");
    try {
        rebuild();
        FAIL() << "no error";
    } catch (const AppException& e) {
        EXPECT_EQ(e.className(), "EDatabaseError");
        EXPECT_TRUE(e.message().startsWith("ViewFloVar: ")) << e.message().toStdString();
    }
    // A failed rebuild does not roll back: the entries made before the failing view stay.
    EXPECT_EQ(registry.CurrentValues.count(), 3) << "what was built stays in place";
    EXPECT_EQ(registry.ProgramTables[1].size(), 1u);

    // The recreated view lacks columns that rebuild reads, so the error names TopicName.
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
