// The rules that keep items, dashboard items, MQTT monitor rows and tagitem
// rows in step with the variable definitions, on real files and a real
// history server.
#include "VariableFixture.h"
#include "common/AppException.h"
#include "platform/FileLog.h"
#include "editor/variables/CompanionItems.h"
#include "editor/variables/DeviceAddress.h"

#include <QFile>
#include <future>
#include <thread>

namespace qr::test {
namespace {

using Rules = VariableFixture;

// Each case sets the text written as "*topic@code#address" and the fields it must give. The second
// case shows that spaces around the numbers are accepted. The last two cases show that when "@" or
// "#" is missing, every field after it stays unset rather than turning to zero.
TEST(DeviceAddressText, PartsAreReadAndMissingMarksLeaveFieldsAlone)
{
    // std::nullopt in a field means the parser must leave that field unset.
    struct Case {
        const char* text;
        std::optional<int> topic, code, address;
    } cases[] = {
        {"*1@3#100", 1, 3, 100},
        {"* 2 @ 3 # 40 ", 2, 3, 40},
        {"*5@3", 5, std::nullopt, std::nullopt},
        {"*7", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const DeviceAddress a = parseDeviceAddress(QString::fromLatin1(c.text));
        EXPECT_EQ(a.topicId, c.topic) << c.text;
        EXPECT_EQ(a.functionCode, c.code) << c.text;
        EXPECT_EQ(a.address, c.address) << c.text;
    }
    // These texts cover a non-numeric topic, a non-numeric code, an empty address, the marks in
    // the wrong order and an empty topic. Each one must raise an EConvertError whose message ends
    // in the integer wording, so the editor reports all of them the same way.
    for (const char* bad : {"*x@3#1", "*1@three#1", "*1@3#", "*1#3@4", "*@3#1"}) {
        try {
            parseDeviceAddress(QString::fromLatin1(bad));
            ADD_FAILURE() << bad << " was accepted";
        } catch (const AppException& e) {
            EXPECT_EQ(e.className(), QStringLiteral("EConvertError")) << bad;
            EXPECT_TRUE(e.message().endsWith(QStringLiteral("is not a valid integer value"))) << bad;
        }
    }
}

// The register count depends on both the path type and the kind. A Float takes 2 registers on a
// standard path but 1 on an Enron path. Kinds that Enron does not count this way (Modulo-10000,
// Double) and Function Counter give 0, and an unknown type such as RTU gives no count at all.
TEST(DeviceAddressText, RegisterCountFollowsPathTypeAndKind)
{
    struct Case {
        const char* type;
        const char* kind;
        // This field is read only for ASCII Strings, where it holds the character count. The
        // expected values fit two characters per register, rounded up: "7" gives 4 and "8" gives
        // 4.
        const char* defaultData;
        std::optional<int> length;
    } cases[] = {
        {"Standard Modbus", "Boolean", "0", 1},
        {"Enron Modbus", "Integer 16-bit (unsigned)", "0", 1},
        {"Standard Modbus", "Float", "0", 2},
        {"Enron Modbus", "Float", "0", 1},
        {"Standard Modbus", "Integer 32-bit (signed)", "0", 2},
        {"Standard Modbus", "Modulo-10000 Points", "0", 2},
        {"Enron Modbus", "Modulo-10000 Points", "0", 0},
        {"Standard Modbus", "Double", "0", 4},
        {"Enron Modbus", "Double", "0", 0},
        {"Standard Modbus", "ASCII Strings", "7", 4},
        {"Enron Modbus", "ASCII Strings", "8", 4},
        {"Standard Modbus", "Function Counter", "0", 0},
        {"RTU", "Float", "0", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(modbusLength(QString::fromLatin1(c.type), QString::fromLatin1(c.kind), QString::fromLatin1(c.defaultData)),
                  c.length)
            << c.type << " / " << c.kind;
    // A character count that is not a number cannot be turned into a length, so the call throws
    // instead of returning nullopt.
    EXPECT_THROW(modbusLength(QStringLiteral("Standard Modbus"), QStringLiteral("ASCII Strings"), QStringLiteral("seven")),
                 AppException);
}

// Adding a variable with a device address fills TopicID, FunctionCode and AddressRegister from the
// text, and copies the path's type into DataType. It also creates one items row whose ModBusLength
// comes from the register count and whose ModBusDataType is the kind. The Enron Double case shows
// that a length of 0 still gets a row.
TEST_F(Rules, ANewDeviceVariableGetsItsFieldsAndItemsRowFromThePath)
{
    struct Case {
        const char* type;
        const char* kind;
        const char* dataType;
        int length;
    } cases[] = {
        {"Standard Modbus", "Float", "Standard Modbus", 2},
        {"Enron Modbus", "Float", "Enron Modbus", 1},
        {"Enron Modbus", "Double", "Enron Modbus", 0},
    };
    // The counter gives each case its own name (Flow1, Flow2, …), so each items query finds
    // exactly one row.
    int n = 0;
    for (const Case& c : cases) {
        const int path = addPath(QString::fromLatin1(c.type));
        const QString name = QStringLiteral("Flow%1").arg(++n);
        const int id = addVariable(name, QStringLiteral("*%1@3#40").arg(path), QString::fromLatin1(c.kind));
        EXPECT_EQ(variable(id, QStringLiteral("TopicID, FunctionCode, AddressRegister, DataType")),
                  (QStringList{QString::number(path), "3", "40", c.dataType}));
        EXPECT_EQ(companion(QStringLiteral("SELECT TopicID, FunctionCode, ModBusAddress, ModBusLength, ModBusDataType, "
                                           "Content FROM items WHERE ItemName = '%1'").arg(name)),
                  (QList<QStringList>{{QString::number(path), "3", "40", QString::number(c.length), c.kind, ""}}))
            << c.type << " " << c.kind;
    }
}

TEST_F(Rules, APathThatDoesNotExistIsRefusedAndAnAddressWithoutHashKeepsTheFields)
{
    // Path 9 is never added, so the post is refused. Neither the configuration table nor the
    // companion items table may keep any trace of it.
    EXPECT_THROW(addVariable(QStringLiteral("Orphan"), QStringLiteral("*9@3#1")), AppException);
    EXPECT_TRUE(config(QStringLiteral("SELECT * FROM TagVariable WHERE Notes = 'Orphan'")).isEmpty());
    EXPECT_TRUE(companion(QStringLiteral("SELECT * FROM items")).isEmpty());
    // No "#": the path alone is taken, the other fields stay as they were.
    const int line = addPath(QStringLiteral("Standard Modbus"));
    // This second standard path is the target for the edit below, which has no "#".
    const int other = addPath(QStringLiteral("Standard Modbus"), QStringLiteral("Other"));
    const int id = addVariable(QStringLiteral("Orphan"), QStringLiteral("*%1@3#1").arg(line));
    VariableRow r = repo->load(id);
    // The text also says function code 4, but without "#" that part is ignored too. The expected
    // row keeps code 3 and address 1 and changes only TopicID.
    r[QStringLiteral("Scaling")] = QStringLiteral("*%1@4").arg(other);
    repo->post(r);
    EXPECT_EQ(variable(id, QStringLiteral("TopicID, FunctionCode, AddressRegister")),
              (QStringList{QString::number(other), "3", "1"}));
}

// Each bad case is tried twice: as an edit of a stored variable and as a new record. After each
// attempt the snapshot of four tables across both files must match the first one exactly.
TEST_F(Rules, BadInputIsRefusedWithNothingWrittenInEitherFile)
{
    const int path = addPath(QStringLiteral("Standard Modbus"));
    const int id = addVariable(QStringLiteral("Level"), QStringLiteral("*%1@3#10").arg(path));
    addDashboardItem(QStringLiteral("Level"));
    QSqlQuery(db).exec(QStringLiteral("INSERT INTO MQTTTopics (TopicName, Notes) VALUES ('plant/level', 'Level')"));
    // The lambda takes a fresh snapshot each time it is called, so comparing it with stored shows
    // whether a refused post left a partial write in TagVariable, TagItem, MQTTTopics or items.
    const auto before = [&] {
        return QList<QList<QStringList>>{config(QStringLiteral("SELECT * FROM TagVariable")),
                                         config(QStringLiteral("SELECT * FROM TagItem")),
                                         config(QStringLiteral("SELECT * FROM MQTTTopics")),
                                         companion(QStringLiteral("SELECT * FROM items"))};
    };
    const auto stored = before();
    struct Case {
        const char* scaling;
        const char* kind;
        const char* defaultData;
    } cases[] = {
        {"*1@x#10", "Float", "0"},
        {"*one@3#10", "Float", "0"},
        {"*1@3#10", "ASCII Strings", "seven"},
        // what the companion server cannot read
        {"*1@3#70000", "Float", "0"},
        {"*1@3#-1", "Float", "0"},
        {"*1@99999#10", "Float", "0"},
        {"*1@0#10", "Float", "0"},
        {"*1@3#10", "ASCII Strings", "-5"},
        {"*1@3#10", "ASCII Strings", "0"},
        {"*1@3#10", "ASCII Strings", "2147483647"},
    };
    for (const Case& c : cases) {
        VariableRow r = repo->load(id);
        // The name is changed as well, so any partial write would show up in the dashboard and
        // monitor rows, which follow the name.
        r[QStringLiteral("Notes")] = QStringLiteral("Renamed");
        r[QStringLiteral("Scaling")] = QString::fromLatin1(c.scaling);
        r[QStringLiteral("DataDisplay")] = QString::fromLatin1(c.kind);
        r[QStringLiteral("DefaultData")] = QString::fromLatin1(c.defaultData);
        try {
            repo->post(r);
            ADD_FAILURE() << c.scaling << " was stored";
        } catch (const AppException& e) {
            EXPECT_EQ(e.className(), QStringLiteral("EConvertError"));
        }
        EXPECT_EQ(before(), stored) << c.scaling;
        // The new record reuses the same bad fields, so the insert path is checked against the
        // same rules as the edit path.
        VariableRow fresh = VariableRepository::newRecord();
        fresh[QStringLiteral("Notes")] = QStringLiteral("Fresh");
        fresh[QStringLiteral("Scaling")] = r[QStringLiteral("Scaling")];
        fresh[QStringLiteral("DataDisplay")] = r[QStringLiteral("DataDisplay")];
        fresh[QStringLiteral("DefaultData")] = r[QStringLiteral("DefaultData")];
        EXPECT_THROW(repo->post(fresh), AppException);
        EXPECT_EQ(before(), stored) << c.scaling;
    }
    // the bounds themselves are taken: 123 registers end at the last one
    addVariable(QStringLiteral("Top"), QStringLiteral("*%1@4#65413").arg(path), QStringLiteral("ASCII Strings"), QStringLiteral("246"));
    // 246 characters make 123 registers, so starting at 65413 the value fills addresses 65413 to
    // 65535 (65413 + 123 − 1), and both the post and the items row take it.
    EXPECT_EQ(companion(QStringLiteral("SELECT FunctionCode, ModBusAddress, ModBusLength FROM items WHERE ItemName = 'Top'")),
              (QList<QStringList>{{"4", "65413", "123"}}));
}

// A value must end at the last register at the latest: the registers it
// takes follow its kind and its path's type (a path that is not there
// counts as a standard one).
TEST_F(Rules, AValueEndsAtTheLastRegisterAtTheLatest)
{
    const QString standard = QString::number(addPath(QStringLiteral("Standard Modbus")));
    const QString enron = QString::number(addPath(QStringLiteral("Enron Modbus")));
    // This path number is never added by the test, so posts under it must be refused whatever the
    // address.
    const QString missing = QStringLiteral("99");
    struct Case {
        // The cases hold references to the three strings above, which stay alive for the whole
        // loop.
        const QString& path;
        const char* kind;
        const char* defaultData;
        // For each case highest is 65536 minus the register count: a standard Float (2) gives
        // 65534 and a Double (4) gives 65532. The Enron Double, which counts 0, still may not go
        // past 65535.
        int highest; // the last address taken
    } cases[] = {
        {standard, "Boolean", "0", 65535},
        {standard, "Integer 16-bit (unsigned)", "0", 65535},
        {standard, "Float", "0", 65534},
        {standard, "Integer 32-bit (signed)", "0", 65534},
        {standard, "Modulo-10000 Points", "0", 65534},
        {standard, "Double", "0", 65532},
        {standard, "ASCII Strings", "7", 65532},
        {standard, "ASCII Strings", "1", 65535},
        {enron, "Float", "0", 65535},
        {enron, "Double", "0", 65535},
        {enron, "ASCII Strings", "8", 65532},
        {missing, "Float", "0", 65534},
        {missing, "Double", "0", 65532},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Every case is posted at its highest address and at one past it, so both sides of the
        // bound are checked.
        for (const int address : {c.highest, c.highest + 1}) {
            SCOPED_TRACE(QStringLiteral("%1 on path %2 at %3").arg(QLatin1String(c.kind), c.path).arg(address).toStdString());
            VariableRow r = VariableRepository::newRecord();
            r[QStringLiteral("Notes")] = QStringLiteral("V%1").arg(++n);
            r[QStringLiteral("Scaling")] = QStringLiteral("*%1@3#%2").arg(c.path).arg(address);
            r[QStringLiteral("DataDisplay")] = QString::fromLatin1(c.kind);
            r[QStringLiteral("DefaultData")] = QString::fromLatin1(c.defaultData);
            // A missing path is bounded like a standard one, but it is refused at both addresses
            // with the path message instead of the address message.
            const bool pathExists = c.path != missing;
            if (address == c.highest && pathExists) {
                EXPECT_NO_THROW(repo->post(r));
                continue;
            }
            try {
                repo->post(r);
                ADD_FAILURE() << "stored";
            } catch (const AppException& e) {
                EXPECT_EQ(e.className(), QStringLiteral("EConvertError"));
                // For a refused Float on a standard path at 65535, the expected message is
                // "'65535' is not a valid Modbus address (0 to 65534)".
                EXPECT_EQ(e.message(), pathExists ? QStringLiteral("'%1' is not a valid Modbus address (0 to %2)").arg(address).arg(c.highest)
                                                  : QStringLiteral("'%1' is not an existing device path").arg(missing));
            }
            // n was already incremented for this attempt, so the count looks for the name that was
            // just refused and must find no row.
            EXPECT_EQ(config(QStringLiteral("SELECT COUNT(*) FROM TagVariable WHERE Notes = 'V%1'").arg(n)), (QList<QStringList>{{"0"}}));
        }
    }
}

// Whatever order of edits a variable goes through, the companion keeps one
// row for it, under its present path.
TEST_F(Rules, OneItemsRowPerVariableWhateverTheOrderOfEdits)
{
    // There are two standard paths, so a move between paths does not change the register rules.
    const int first = addPath(QStringLiteral("Standard Modbus"));
    const int second = addPath(QStringLiteral("Standard Modbus"));
    // link sets deviceLinkEnabled before the step. scaling is a pattern filled with both path
    // numbers in turn.
    struct Step {
        bool link;
        const char* scaling; // %1: the first path, %2: the second
        const char* name;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"back to the same path after a formula with the link off",
         {{false, "*%1@3#5", "A"}, {false, "A*2", "A"}, {false, "*%1@3#6", "A"}}},
        {"to another path after a formula with the link off",
         {{false, "*%1@3#5", "B"}, {false, "B*2", "B"}, {false, "*%2@3#6", "B"}}},
        {"renamed on the way back",
         {{false, "*%1@3#5", "C"}, {false, "C*2", "C"}, {true, "*%1@3#6", "C2"}}},
        {"a new variable under the name of a deleted one", {{false, "*%1@3#5", "D"}}},
    };
    // After each sequence only one items row may remain for the variable, under the path and
    // address of its final source.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int id = 0;
        // Only the "a new variable…" case takes this branch.
        if (QLatin1String(c.what).startsWith(QLatin1String("a new"))) {
            // a row left behind by a variable deleted while the link was off
            const int old = addVariable(QStringLiteral("D"), QStringLiteral("*%1@3#1").arg(second));
            // With the link off, deleting D leaves its items row under the second path. The new D
            // posted on the first path must then end up as the only D row.
            deviceLinkEnabled = false;
            repo->remove(old);
        }
        for (const Step& st : c.steps) {
            deviceLinkEnabled = st.link;
            // id starts at 0, so the first step creates the record and each later step loads it
            // and edits it.
            VariableRow r = id ? repo->load(id) : VariableRepository::newRecord();
            r[QStringLiteral("Notes")] = QString::fromLatin1(st.name);
            r[QStringLiteral("Scaling")] = QString::fromLatin1(st.scaling).arg(first).arg(second);
            id = repo->post(r);
        }
        const QString name = QString::fromLatin1(c.steps.back().name);
        const QString scaling = QString::fromLatin1(c.steps.back().scaling).arg(first).arg(second);
        // The topic is the text between "*" and "@", so "*2@3#6" gives "2", and the address is the
        // part after "#", here "6".
        const QString topic = QString::number(scaling.mid(1, scaling.indexOf(QLatin1Char('@')) - 1).toInt());
        // Both the last name and the first name are queried, so a row left under the old name
        // after the rename (C before it became C2) would appear as an extra row.
        EXPECT_EQ(companion(QStringLiteral("SELECT TopicID, ItemName, ModBusAddress FROM items WHERE ItemName IN ('%1', '%2')")
                                .arg(name, QString::fromLatin1(c.steps.front().name))),
                  (QList<QStringList>{{topic, name, scaling.section(QLatin1Char('#'), 1)}}));
    }
}

TEST_F(Rules, ACompanionFailureRollsTheConfigurationBack)
{
    const int path = addPath(QStringLiteral("Standard Modbus"));
    const int id = addVariable(QStringLiteral("Speed"), QStringLiteral("*%1@3#10").arg(path));
    addDashboardItem(QStringLiteral("Speed"));
    {
        // The trigger makes every UPDATE on items abort, so renaming Speed fails in the companion
        // file while reads still work.
        QSqlDatabase c = ConfigDatabase::open(QStringLiteral("break"), companionPath());
        // Writes to items fail from now on; the path can still be read.
        ASSERT_TRUE(QSqlQuery(c).exec(QStringLiteral(
            "CREATE TRIGGER no_items BEFORE UPDATE ON items BEGIN SELECT RAISE(ABORT, 'items locked'); END")));
    }
    // The block ends first, so no QSqlDatabase copy of this connection is alive when it is closed
    // by name.
    ConfigDatabase::close(QStringLiteral("break"));
    const auto stored = config(QStringLiteral("SELECT * FROM TagVariable"));
    VariableRow r = repo->load(id);
    r[QStringLiteral("Notes")] = QStringLiteral("Velocity");
    EXPECT_THROW(repo->post(r), AppException);
    EXPECT_EQ(config(QStringLiteral("SELECT * FROM TagVariable")), stored);
    // The dashboard row still carries the old name, which shows that the rename of TagItem rows
    // was rolled back together with TagVariable.
    EXPECT_EQ(config(QStringLiteral("SELECT Notes FROM TagItem")), (QList<QStringList>{{"Speed"}}));
}

TEST_F(Rules, AFailedConfigurationCommitPutsTheItemsRowsBack)
{
    const int path = addPath(QStringLiteral("Standard Modbus"));
    const int id = addVariable(QStringLiteral("Temp"), QStringLiteral("*%1@3#10").arg(path));
    const auto items = companion(QStringLiteral("SELECT * FROM items"));
    // A deferred key check fails only at the commit of the configuration file,
    // after the companion file has committed.
    ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("PRAGMA foreign_keys = ON")));
    // Any update of TagVariable inserts a reference that is checked only when the configuration
    // transaction commits. By then the companion file has already committed, so the items change
    // must be undone.
    ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("CREATE TABLE Guard (Ref INTEGER REFERENCES TagPanel(PanelID) "
                                                  "DEFERRABLE INITIALLY DEFERRED)")));
    ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("CREATE TRIGGER guard AFTER UPDATE ON TagVariable "
                                                  "BEGIN INSERT INTO Guard VALUES (-1); END")));
    const auto stored = config(QStringLiteral("SELECT * FROM TagVariable"));
    // The first edit moves the row to code 4, address 20, and the second turns the source into a
    // formula, which drops the row. Both must leave items as it was.
    for (const char* scaling : {"*%1@4#20", "1+1"}) {
        deviceLinkEnabled = true;
        VariableRow r = repo->load(id);
        r[QStringLiteral("Notes")] = QStringLiteral("Temperature");
        r[QStringLiteral("Scaling")] = QString::fromLatin1(scaling).arg(path);
        EXPECT_THROW(repo->post(r), AppException) << scaling;
        EXPECT_EQ(config(QStringLiteral("SELECT * FROM TagVariable")), stored) << scaling;
        EXPECT_EQ(companion(QStringLiteral("SELECT * FROM items")), items) << scaling;
    }
}

// The undo that follows a failed configuration commit: when the companion
// file cannot be written the rows to check are named in the log and in the
// error the editor shows.
TEST_F(Rules, AnUndoThatCannotBeWrittenNamesTheRowsToCheck)
{
    // The log goes to the LOG folder under the fixture folder, where it is read back at the end of
    // the test.
    FileLog::open(folder, QStringLiteral("quantrove"));
    const int path = addPath(QStringLiteral("Standard Modbus"));
    const int id = addVariable(QStringLiteral("Temp"), QStringLiteral("*%1@3#10").arg(path));
    ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("PRAGMA foreign_keys = ON")));
    ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("CREATE TABLE Guard (Ref INTEGER REFERENCES TagPanel(PanelID) "
                                                  "DEFERRABLE INITIALLY DEFERRED)")));
    ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("CREATE TRIGGER guard AFTER UPDATE ON TagVariable "
                                                  "BEGIN INSERT INTO Guard VALUES (-1); END")));
    {
        // the post only updates the row; only the undo would put one back
        QSqlDatabase c = ConfigDatabase::open(QStringLiteral("break"), companionPath());
        ASSERT_TRUE(QSqlQuery(c).exec(QStringLiteral(
            "CREATE TRIGGER no_insert BEFORE INSERT ON items BEGIN SELECT RAISE(ABORT, 'items locked'); END")));
    }
    ConfigDatabase::close(QStringLiteral("break"));
    VariableRow r = repo->load(id);
    // This stays on the same path, so the post only updates the items row. The undo then needs an
    // insert, which the trigger blocks.
    r[QStringLiteral("Scaling")] = QStringLiteral("*%1@4#20").arg(path);
    try {
        repo->post(r);
        ADD_FAILURE() << "the post stood";
    } catch (const AppException& e) {
        // The error names the row by path and name, in the same key form that CompanionItems::undo
        // returns.
        EXPECT_TRUE(e.message().contains(QStringLiteral("check its items rows: TopicID %1, ItemName \"Temp\"").arg(path)))
            << e.message().toStdString();
    }
    // The log is closed before its file is read.
    FileLog::close();
    QFile log(folder + QStringLiteral("LOG/quantrove.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("ItemName \"Temp\"")));
}

// The undo waits briefly for another writer of the companion file: one that
// lets go within the wait sees the rows put back, one that holds on gets
// them named.
TEST_F(Rules, TheUndoWaitsBrieflyForAnotherWriter)
{
    const int path = addPath(QStringLiteral("Standard Modbus"));
    addVariable(QStringLiteral("Temp"), QStringLiteral("*%1@3#10").arg(path));
    const auto stored = companion(QStringLiteral("SELECT * FROM items"));
    // The branch below splits at 1000 ms. The test expects the undo's wait to outlast a 300 ms
    // hold and to end before a 3000 ms hold does.
    for (int holdMs : {300, 3000}) {
        SCOPED_TRACE(holdMs);
        // These steps use CompanionItems directly, in the order plan, apply, commit, so that Temp
        // is at code 4, address 20 and undo has a committed change to reverse.
        CompanionItems items(companionPath());
        CompanionItems::Item item;
        item.topicId = path;
        item.name = QStringLiteral("Temp");
        item.functionCode = 4;
        item.address = 20;
        item.dataType = QStringLiteral("Float");
        items.planUpsert(item, item.name);
        items.apply();
        items.commit();
        // The promise makes sure the other writer holds its exclusive lock before undo starts.
        std::promise<void> locked;
        std::thread writer([&, holdMs] {
            {
                QSqlDatabase other = ConfigDatabase::open(QStringLiteral("writer"), companionPath());
                // BEGIN EXCLUSIVE keeps every other connection from writing the file until COMMIT.
                QSqlQuery(other).exec(QStringLiteral("BEGIN EXCLUSIVE"));
                locked.set_value();
                std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
                QSqlQuery(other).exec(QStringLiteral("COMMIT"));
            }
            // The connection is closed after its block ends, for the same reason as in the tests
            // above.
            ConfigDatabase::close(QStringLiteral("writer"));
        });
        locked.get_future().wait();
        // undo returns the key text of every row it could not put back, and an empty list when all
        // were restored.
        const QStringList unsure = items.undo();
        writer.join();
        if (holdMs < 1000) {
            EXPECT_TRUE(unsure.isEmpty()) << unsure.join(';').toStdString();
            EXPECT_EQ(companion(QStringLiteral("SELECT * FROM items")), stored);
        } else {
            EXPECT_EQ(unsure, QStringList{QStringLiteral("TopicID %1, ItemName \"Temp\"").arg(path)});
            EXPECT_NE(companion(QStringLiteral("SELECT * FROM items")), stored);
            // A second undo, run once the lock is gone, restores the row and reports nothing.
            EXPECT_TRUE(items.undo().isEmpty()) << "once the writer is gone";
            EXPECT_EQ(companion(QStringLiteral("SELECT * FROM items")), stored);
        }
    }
}

TEST_F(Rules, RenameAndMoveKeepItemsDashboardItemsAndMonitorRowsInStep)
{
    const int first = addPath(QStringLiteral("Standard Modbus"));
    const int second = addPath(QStringLiteral("Enron Modbus"));
    const int id = addVariable(QStringLiteral("Pressure"), QStringLiteral("*%1@3#100").arg(first));
    // Two dashboard items follow Pressure and a third follows Other. The third must not change
    // when Pressure is renamed.
    const int item1 = addDashboardItem(QStringLiteral("Pressure"), 1);
    const int item2 = addDashboardItem(QStringLiteral("Pressure"), 2);
    addDashboardItem(QStringLiteral("Other"), 1);
    QSqlQuery(db).exec(QStringLiteral("INSERT INTO MQTTTopics (TopicName, Notes) VALUES ('p/a', 'Pressure')"));
    // The companion row's ID is kept, so the check can show that the rename updates the row in
    // place instead of creating a new one.
    const QString itemId = companion(QStringLiteral("SELECT ID FROM items")).value(0).value(0);

    VariableRow r = repo->load(id);
    r[QStringLiteral("Notes")] = QStringLiteral("Pressure2");
    // The items row takes Notes as its ItemName, while the dashboard rows carry both Notes and
    // ItemName.
    r[QStringLiteral("ItemName")] = QStringLiteral("Inlet pressure");
    repo->post(r);
    EXPECT_EQ(companion(QStringLiteral("SELECT ID, TopicID, ItemName FROM items")),
              (QList<QStringList>{{itemId, QString::number(first), "Pressure2"}}));
    EXPECT_EQ(config(QStringLiteral("SELECT ID, Notes, ItemName, TopicID, FunctionCode, AddressRegister, DataType, Scaling "
                                    "FROM TagItem WHERE Notes <> 'Other' ORDER BY ID")),
              (QList<QStringList>{
                  {QString::number(item1), "Pressure2", "Inlet pressure", QString::number(first), "3", "100",
                   "Standard Modbus", QStringLiteral("*%1@3#100").arg(first)},
                  {QString::number(item2), "Pressure2", "Inlet pressure", QString::number(first), "3", "100",
                   "Standard Modbus", QStringLiteral("*%1@3#100").arg(first)}}));
    // The monitor row that followed the old name keeps its topic but has its Notes cleared, not
    // set to the new name.
    EXPECT_EQ(config(QStringLiteral("SELECT TopicName, Notes FROM MQTTTopics")), (QList<QStringList>{{"p/a", ""}}));

    // To another path: the row under the old path goes, the new path gets one.
    r = repo->load(id);
    // Moving to the Enron path at code 4 replaces the row under the old path. The kind, left at
    // its default, counts 1 register there, and DataType follows the new path's type.
    r[QStringLiteral("Scaling")] = QStringLiteral("*%1@4#7").arg(second);
    repo->post(r);
    EXPECT_EQ(companion(QStringLiteral("SELECT TopicID, ItemName, FunctionCode, ModBusAddress, ModBusLength FROM items")),
              (QList<QStringList>{{QString::number(second), "Pressure2", "4", "7", "1"}}));
    EXPECT_EQ(variable(id, QStringLiteral("DataType")), QStringList{"Enron Modbus"});
}

TEST_F(Rules, AFormulaSourceDropsTheItemsRowLinkOrNot)
{
    const int path = addPath(QStringLiteral("Standard Modbus"));
    // The result must be the same with the link off and on.
    for (bool link : {false, true}) {
        deviceLinkEnabled = link;
        const QString name = link ? QStringLiteral("Linked") : QStringLiteral("Unlinked");
        const int id = addVariable(name, QStringLiteral("*%1@3#1").arg(path));
        VariableRow r = repo->load(id);
        r[QStringLiteral("Scaling")] = QStringLiteral("Level*2");
        r[QStringLiteral("DataDisplay")] = QStringLiteral("Function Counter");
        repo->post(r);
        // A formula source resets the device fields to 0, sets DataType to "Program Variables" and
        // turns output off.
        EXPECT_EQ(variable(id, QStringLiteral("TopicID, FunctionCode, AddressRegister, DataType, EnableOutput")),
                  (QStringList{"0", "0", "0", "Program Variables", "0"}));
        EXPECT_EQ(companion(QStringLiteral("SELECT COUNT(*) FROM items WHERE ItemName = '%1'").arg(name)),
                  (QList<QStringList>{{"0"}}));
    }
}

TEST_F(Rules, DeleteRemovesDashboardItemsWidgetsItemsRowMonitorRowsAndTagitem)
{
    // With a history database created and marked ready, a logged variable gets a tagitem row on
    // the history server.
    createHistory();
    historyReady = true;
    deviceLinkEnabled = true;
    const int path = addPath(QStringLiteral("Standard Modbus"));
    VariableRow r = VariableRepository::newRecord();
    r[QStringLiteral("Notes")] = QStringLiteral("Logged");
    // The apostrophe and percent sign check that the name reaches the server and comes back
    // unchanged.
    r[QStringLiteral("ItemName")] = QStringLiteral("It's 100% logged");
    r[QStringLiteral("Scaling")] = QStringLiteral("*%1@3#5").arg(path);
    r[QStringLiteral("DataLogger")] = 1;
    r[QStringLiteral("MinValue")] = -5;
    r[QStringLiteral("MaxValue")] = 250;
    const int id = repo->post(r);
    const int keep = addVariable(QStringLiteral("Kept"), QStringLiteral("*%1@3#6").arg(path));
    // Only Logged has DataLogger set, so tagitem holds one row for it, with its minimum and
    // maximum.
    EXPECT_EQ(select(QStringLiteral("SELECT ID, ItemName, Minimum, Maximum FROM tagitem")),
              (QList<QStringList>{{QString::number(id), "It's 100% logged", "-5", "250"}}));
    const int a = addDashboardItem(QStringLiteral("Logged"));
    const int b = addDashboardItem(QStringLiteral("Logged"), 3);
    addDashboardItem(QStringLiteral("Kept"));
    // Three monitor rows are added: one with an empty topic and empty notes, one with a topic and
    // empty notes, and one for Kept. After the delete, only the fully blank row is gone.
    QSqlQuery(db).exec(QStringLiteral("INSERT INTO MQTTTopics (TopicName, Notes) VALUES ('', ''), ('x/y', ''), ('', 'Kept')"));

    repo->remove(id);
    EXPECT_TRUE(variable(id, QStringLiteral("ID")).isEmpty());
    EXPECT_EQ(variable(keep, QStringLiteral("Notes")), QStringList{"Kept"});
    EXPECT_EQ(config(QStringLiteral("SELECT Notes FROM TagItem")), (QList<QStringList>{{"Kept"}}));
    // freed lists the deleted variable's dashboard items in the order they were added.
    // freedCounters lists the deleted variable's own id.
    EXPECT_EQ(freed, (QList<int>{a, b}));
    EXPECT_EQ(freedCounters, QList<int>{id});
    EXPECT_EQ(config(QStringLiteral("SELECT TopicName, Notes FROM MQTTTopics ORDER BY TopicID")),
              (QList<QStringList>{{"x/y", ""}, {"", "Kept"}}));
    EXPECT_EQ(companion(QStringLiteral("SELECT ItemName FROM items")), (QList<QStringList>{{"Kept"}}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tagitem")), 0);
}

TEST_F(Rules, AHistoryOutageIsLoggedAndThePostStands)
{
    historyReady = true;
    // Nothing listens on a free port, so the history connection fails.
    settings.Port = freeTcpPort();
    VariableRow r = VariableRepository::newRecord();
    r[QStringLiteral("Notes")] = QStringLiteral("Logged");
    r[QStringLiteral("DataLogger")] = 1;
    // The variable is still stored, and the failure shows up only as a log line.
    const int id = repo->post(r);
    EXPECT_EQ(variable(id, QStringLiteral("Notes")), QStringList{"Logged"});
    EXPECT_TRUE(logText().contains(QStringLiteral("MariaDB SQL Server Fail To Connecting")));
}

TEST_F(Rules, PathDefaultsAndDeletingAPathTakesItsItems)
{
    DevicePaths paths(companionPath());
    PathRow p = DevicePaths::newRecord();
    p[QStringLiteral("TopicName")] = QStringLiteral("Line");
    // A path posted with only a name gets the default connection settings checked below.
    const int path = paths.post(p);
    EXPECT_EQ(companion(QStringLiteral("SELECT IPAddress, PortNumber, UnitID, SlaveDeviceType, UpdateInterval, "
                                       "DelayBetweenPoll, ReplyTimeOut, Retries, ConnectionTimeOut, Endian FROM topics")),
              (QList<QStringList>{{"127.0.0.1", "502", "1", "Standard Modbus", "1000", "30", "2000", "2", "5000", "0"}}));
    const int other = addPath(QStringLiteral("Standard Modbus"));
    for (const char* name : {"A", "B", "C"}) addVariable(QString::fromLatin1(name), QStringLiteral("*%1@3#1").arg(path));
    addVariable(QStringLiteral("D"), QStringLiteral("*%1@3#1").arg(other));
    // Removing the path deletes the items rows of A, B and C but keeps D, which is on the other
    // path.
    paths.remove(path);
    EXPECT_EQ(companion(QStringLiteral("SELECT ItemName FROM items")), (QList<QStringList>{{"D"}}));
    // All four variables keep their "*" source text, because deleting a path leaves the
    // configuration file as it is.
    EXPECT_EQ(config(QStringLiteral("SELECT COUNT(*) FROM TagVariable WHERE Scaling LIKE '*%'")),
              (QList<QStringList>{{"4"}}));
}

} // namespace
} // namespace qr::test
