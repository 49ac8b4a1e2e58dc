// New configuration and companion databases: every table, column and saved
// query the program relies on, the values of new rows, the demo set, and the
// safety of creating files (owner-only, never overwriting).
#include "SchemaScript.h"
#include "common/AppException.h"
#include "platform/ConfigDatabase.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <ostream>

// Readable failure messages for Qt texts and lists of them.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using qr::schema::Kind;

namespace {

// Every table and its stored columns, exactly as spelled by the configuration
// inventory (calculated and lookup fields are not stored).
struct TableColumns {
    // Matched exactly, letter case included, against the table names the file lists in
    // sqlite_master.
    const char* table;
    const char* columns;  // blank-separated
};

// The complete expected set for the configuration file. expectTables requires these names, sorted,
// to equal every non-internal table in the file, so a table added to the schema needs a row here.
// The column words here also add up to the 411 that ConfigHasEveryTableAndColumnInOrder checks.
const TableColumns kConfigTables[] = {
    {"TagInit", "ID ShowDateTime LockPanel EditModbus EnableEvent ShowNewsTicker ShowMenu HideBottomPanel "
                "LastKnownError ErrorMessage EnableMQTTBroker MQTTBrokerPort MQTTBrokerAddress"},
    {"configurasi", "ID UserName Password MySQLHost MySQLPort MySQLUserName MySQLPassword MySQLDatabaseName "
                    "MySQLDirect SendTimeOut"},
    {"TagAlarm", "ID Port BaudRate StopBits DataBits Parity FlowControls SendOn SendOff"},
    {"TagPanel", "PanelID PanelName BackgroundColor MenuID MenuLine1 MenuLine2 LandingPanel WebPanel URL "
                 "ComponentID CreateDateTime LastModified"},
    {"TagItem", "PanelID ID TagName TopicID AddressRegister DataDisplay EnableOutput TagFontName TagFontColor "
                "TagFontSize TagFontBold TagFontItalic TagFontUnderline TagFontStrikeOut TagDataFormat "
                "TagBackgroundColor PosX PosY EnableAlarm LowLimit LowMessage HighLimit HighMessage EnableSound "
                "SoundClip TagWidth Notes TagHeight IsAlarm EnableCharting MinValue MaxValue BaseColor GridColor "
                "GridLineWidth GridSize Height Width ChartX ChartY LineColor ChartColor Scaling EnableGauge "
                "GaugeType GaugeOrientation GaugeColor GaugeBackGround GaugeMinValue GaugeMaxValue GaugeHeight "
                "GaugeWidth GaugeX GaugeY TagAlign ReadOnly DataLogger GaugeFontName GaugeFontColor GaugeFontSize "
                "GaugeFontBold GaugeFontItalic GaugeFontUnderline GaugeFontStrikeOut ItemName BaseValue "
                "ChartInterval LastTick FunctionCode DefaultData IDPanel PanelHeight PanelWidth PanelLeft PanelTop "
                "RePos ChartName ChartNumber TopicName RefreshInterval DataType TagBevel LastUpdate"},
    {"TagLabel", "PanelID ID TagName TagCaption TagFontName TagFontBold TagFontItalic TagFontUnderline "
                 "TagFontStrikeOut PosX PosY TagFontColor TagFontSize TagBackgroundColor TagTransparent TagAlign "
                 "TagTextLength IDPanel PanelHeight PanelWidth PanelLeft PanelTop Notes RePos TagHeight TagWidth"},
    {"TagImages", "PanelID ID TagName ImageNotes ImageLocation Visible Transparent LockImages Notes PosX PosY "
                  "Height Width IDPanel PanelHeight PanelWidth PanelLeft PanelTop"},
    {"TagPopUp", "ID PanelID PopUpName PanelName IDPanel PanelHeight PanelWidth PanelLeft PanelTop ComponentName "
                 "ComponentID"},
    {"TagGrid", "ID PanelID GridName ServerName ServerPort SSL Interval RestTimeOut APIName ParamName UserName "
                "Password HeaderColor BodyColor OtherColor GridFontName GridFontColor GridFontSize HeaderFontColor "
                "HeaderFontSize GridHeight GridWidth PosX PosY EnableOutput SetAsItemTag VariablePrefix EnableChart "
                "ChartColumn ChartType ChartLeft ChartTop ChartHeight ChartWidth ChartBgColor ShowXGrid ShowYGrid "
                "GridXStep GridYStep GridColor ShowFrame ChartFontColor ChartFontSize"},
    {"TagColumns", "HeaderID ID Columns Caption TextAlign Format ColumnAlign ConditionalFormat MinValue MinColor "
                   "MinFontColor MaxValue MaxColor MaxFontColor ShowChart ChartColor"},
    {"TagEvent", "PanelID EventID EventName EventAction EventShowMessage Message RunOnce"},
    {"TagCondition", "ConditionID EventID ID ConditionSymbol DataValue ConditionParameter NodeID"},
    {"TagAction", "ActionID EventID ActionName ID ChangeDataModbus NewDataValue ChangeAttribute TagFontColor "
                  "TagBackgroundColor NewTagFontColor NewTagBackgroundColor NodeID ParamID"},
    {"TagActionLabel", "ActionID EventID ActionName ID TagCaption TagFontColor TagBackgroundColor NewTagCaption "
                       "NewTagFontColor NewTagBackgroundColor NewTagDataFormat NodeID"},
    {"TagActionImages", "ActionID EventID ActionName ID Visible PosX PosY Width Height NewVisible NewPosX NewPosY "
                        "NewSize NodeID OldColor NewColor Flip Reverse Rotate"},
    {"TagActionApplication", "ActionID EventID ActionName ApplicationName ApplicationParameter IsRunning"},
    {"TagActionMail", "ActionID EventID ActionName IsSend EmailSubject EmailPriority SendTo CC BCC EmailBody LastSent"},
    {"MailServer", "MailID IsSend EmailSubject EmailPriority SendTo CC BCC EmailBody"},
    {"MailConfig", "ID Host Port Account UserName LongName Password"},
    {"TagVariable", "ID Notes TopicID FunctionCode AddressRegister DataType DataDisplay Scaling DefaultData "
                    "ReadOnly DataLogger EnableOutput ItemName TagDataFormat EnableAlarm LowLimit LowMessage "
                    "HighLimit HighMessage EnableSound SoundClip IsAlarm MinValue LastTick CreatedDateTime "
                    "LastModified Position AlarmPriority TopicName RefreshInterval LastUpdate EncryptionKey "
                    "DecryptionKey QOS DUP Retain MesssageFormat PublishName MaxValue"},
    {"Broker", "BrokerID IPAddress PortNumber ClientName UserName Password WillRetain WillQOS WillFlag CleanSession "
               "AutoReconnect QoS WillTopic WillMessage KeepAlive ConnectionTimeOut CryptoKey1 CryptoKey2"},
    {"Subscriptions", "ID BrokerID TopicName PacketIdentifier RequestedQoS"},
    {"MQTTTopics", "TopicID TopicName QOSID IdentifierID Message TimeStamp DUP QOS Retain MessageID Content CompID "
                   "Notes PublishName"},
    {"TagUser", "UserID UserName UserPassword CanWrite"},
};

// Only these two tables. CompanionHasTopicsAndItemsInWalMode also requires the companion file to
// have no views at all.
const TableColumns kCompanionTables[] = {
    {"topics", "TopicID TopicName IPAddress PortNumber UnitID SlaveDeviceType UpdateInterval DelayBetweenPoll "
               "ReplyTimeOut Retries ConnectionTimeOut Endian IsOnline"},
    {"items", "ID TopicID ItemName FunctionCode ModBusAddress ModBusLength ModBusDataType Content"},
};

// The saved queries, and the kinds of variable each per-kind query yields.
struct KindView {
    // View name. It is also formatted into a SELECT * when the view's rows are read.
    const char* view;
    // DataDisplay values the view should return, in ID order. Each variable is inserted in
    // kindViews order, one per kind, so this list order is also the expected row order.
    QStringList kinds;
};

// Built once, on the first call, and handed out by reference to every caller.
const QList<KindView>& kindViews()
{
    // Each kind appears in only one view here, and "Function Counter" appears in none. So each
    // inserted variable is expected in at most one view's result.
    static const QList<KindView> views = {
        {"ViewStringVar", {"ASCII Strings"}},
        {"ViewCoilVar", {"Boolean"}},
        {"View16Var", {"Integer 16-bit (signed)"}},
        {"View16UVar", {"Integer 16-bit (unsigned)"}},
        {"View32Var", {"Integer 32-bit (signed)"}},
        {"View32UVar", {"Integer 32-bit (unsigned)"}},
        {"ViewF32Var", {"Float 32-bit (signed)"}},
        {"ViewFloVar", {"Float"}},
        {"ViewDobVar", {"Double"}},
        {"ViewM1Var", {"Modulo-10000 Points"}},
        {"ViewItemDate", {"Function Date", "Function Year", "Function Month", "Function Day"}},
        {"ViewItemTime", {"Function Time", "Function Hour", "Function Minute", "Function Second"}},
        {"ViewItem", {"Function DateTime"}},
    };
    return views;
}

// Views with no per-kind filter. Here they only join the expected set of view names; their
// contents are checked later in EverySavedQueryOpensAndSelectsItsRows.
const char* const kOtherViews[] = {"ViewActive", "CekAlarm", "ViewPanel"};

// Splits on single blanks and drops empty pieces, so stray blanks never make empty names; "a  b "
// gives [a, b].
QStringList words(const char* text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Each test gets a fresh QTemporaryDir, so files made by make() never exist beforehand. Every
// connection name opened through the fixture is recorded so TearDown can close it.
class SchemaTest : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so connections are closed before the temporary folder
    // and its files are removed.
    void TearDown() override
    {
        for (const QString& name : opened) qr::ConfigDatabase::close(name);
    }

    // Absolute path, inside this test's temporary folder, for a bare file name.
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // A new database of the given kind, opened the way the program opens it.
    QSqlDatabase make(Kind kind, bool demo = false)
    {
        // Each kind uses a fixed file name. Creation refuses an existing file (see
        // FilesAreOwnerOnlyAndNeverOverwritten), so a test can call make() at most once per kind.
        const QString file = path(kind == Kind::Config ? "Quantrove.mdb" : "TALVO.mdb");
        QString error;
        // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that
        // returns a value. A failed creation is reported, and the open is still attempted.
        EXPECT_TRUE(qr::schema::createDatabase(file, kind, demo, &error)) << error.toStdString();
        // Names count up from the number already recorded: schema_test_0, then schema_test_1. A
        // second make() in the same test therefore never reuses a connection name.
        const QString name = QStringLiteral("schema_test_%1").arg(opened.size());
        // Recorded before the open, so TearDown also covers this name if the test stops early.
        opened << name;
        return qr::ConfigDatabase::open(name, file);
    }

    static QStringList columnsOf(QSqlDatabase& db, const QString& table)
    {
        QStringList out;
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
        q.addBindValue(table);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        while (q.next()) out << q.value(0).toString();
        return out;
    }

    // Sorted names of every schema object of one type ("table" or "view"), leaving out SQLite's
    // own sqlite_-prefixed objects such as sqlite_sequence.
    static QStringList objects(QSqlDatabase& db, const char* type)
    {
        QStringList out;
        QSqlQuery q(db);
        // The underscore is escaped because LIKE treats a bare _ as any one character. Unescaped,
        // names like "sqliteX..." would be dropped too.
        q.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"));
        q.addBindValue(QString::fromLatin1(type));
        EXPECT_TRUE(q.exec());
        while (q.next()) out << q.value(0).toString();
        // Sorted so the result compares equal to the sorted expected lists, whatever order the
        // objects were created in.
        out.sort();
        return out;
    }

    // Returns the first column of the first row. On a failed statement or an empty result it
    // records a non-fatal failure and returns a null QVariant, and the caller goes on comparing
    // against that.
    static QVariant scalar(QSqlDatabase& db, const QString& sql)
    {
        QSqlQuery q(db);
        // A query that correctly returns no row is also reported as a failure, so callers use this
        // only where a row must exist.
        if (!q.exec(sql) || !q.next()) {
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
            return {};
        }
        return q.value(0);
    }

    // ASSERT inside a helper only returns from the helper. The calling test keeps running after a
    // failed statement, and the failure is still recorded.
    static void exec(QSqlDatabase& db, const QString& sql)
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }

    // Removed together with its contents when the fixture is destroyed, which happens after
    // TearDown has closed the connections.
    QTemporaryDir dir;
    // Connection names for TearDown to close; its size is also the counter make() uses to build
    // new names.
    QStringList opened;
};

// Checks each listed table's columns in order, then that the file's set of tables equals the
// listed set. actualTables must already be sorted, as objects() returns it. The column reader is
// passed in because this free function cannot reach the fixture's protected helpers.
void expectTables(QSqlDatabase& db, const TableColumns* begin, const TableColumns* end,
                  const QStringList& actualTables, QStringList (*columnsOf)(QSqlDatabase&, const QString&))
{
    QStringList expectedTables;
    for (auto* t = begin; t != end; ++t) {
        const QString table = QString::fromLatin1(t->table);
        expectedTables << table;
        // Exact names and exact set: letter case matters to a reader on Linux,
        // and an extra column would mean the inventory and the file disagree.
        EXPECT_EQ(columnsOf(db, table), words(t->columns)) << t->table;
    }
    // QStringList::sort is case-sensitive by default, the same ordering objects() applies to the
    // list it is compared with.
    expectedTables.sort();
    // Whole-list equality: a missing table and an extra table both fail here.
    EXPECT_EQ(actualTables, expectedTables);
}

TEST_F(SchemaTest, ConfigHasEveryTableAndColumnInOrder)
{
    QSqlDatabase db = make(Kind::Config);
    expectTables(db, std::begin(kConfigTables), std::end(kConfigTables), objects(db, "table"), &columnsOf);
    // Adds up the column words over all tables. This guards the inventory itself: dropping or
    // duplicating a column in kConfigTables changes 411 even when the schema changed the same way.
    int total = 0;
    for (const auto& t : kConfigTables) total += words(t.columns).size();
    EXPECT_EQ(total, 411);
}

TEST_F(SchemaTest, CompanionHasTopicsAndItemsInWalMode)
{
    QSqlDatabase db = make(Kind::Companion);
    expectTables(db, std::begin(kCompanionTables), std::end(kCompanionTables), objects(db, "table"), &columnsOf);
    EXPECT_TRUE(objects(db, "view").isEmpty());
    EXPECT_EQ(scalar(db, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
}

TEST_F(SchemaTest, EverySavedQueryOpensAndSelectsItsRows)
{
    QSqlDatabase db = make(Kind::Config);

    // The expected views are the per-kind views plus the three others, sorted the way objects()
    // returns names.
    QStringList expectedViews;
    for (const auto& v : kindViews()) expectedViews << QString::fromLatin1(v.view);
    for (const char* v : kOtherViews) expectedViews << QString::fromLatin1(v);
    expectedViews.sort();
    EXPECT_EQ(objects(db, "view"), expectedViews);

    // One variable of every kind, plus a counter that no kind query takes.
    QStringList allKinds;
    // Flattened in kindViews order. Inserting in this order gives rising IDs that follow each
    // view's expected kind list.
    for (const auto& v : kindViews()) allKinds << v.kinds;
    // No view takes "Function Counter", so any view that returns it fails the exact-list
    // comparison below.
    allKinds << QStringLiteral("Function Counter");
    for (const QString& kind : allKinds) {
        QSqlQuery q(db);
        // Only Notes and DataDisplay are set; every other column takes its default. The "v_"
        // prefix lets later checks name rows by kind, for example "v_Double".
        q.prepare(QStringLiteral("INSERT INTO TagVariable (Notes, DataDisplay) VALUES (?, ?)"));
        q.addBindValue(QStringLiteral("v_") + kind);
        q.addBindValue(kind);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    for (const auto& v : kindViews()) {
        QSqlQuery q(db);
        // SELECT * so the number of columns each view exposes can be checked as well.
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT * FROM %1").arg(QString::fromLatin1(v.view)))) << v.view;
        // every TagVariable column is there (the rebuild reads them all)
        EXPECT_EQ(q.record().count(), 39) << v.view;
        QStringList got;
        // Starts below any ID the inserts produce, so the first row passes the strictly-increasing
        // check.
        qlonglong lastId = 0;
        while (q.next()) {
            got << q.value(QStringLiteral("DataDisplay")).toString();
            // Strictly greater: the view itself must return rows in ascending ID order, and
            // duplicate rows fail too.
            EXPECT_GT(q.value(QStringLiteral("ID")).toLongLong(), lastId) << v.view << ": in ID order";
            lastId = q.value(QStringLiteral("ID")).toLongLong();
        }
        // Exact list: a missing kind, an extra kind (such as the counter) or a different order all
        // fail.
        EXPECT_EQ(got, v.kinds) << v.view;
    }

    // Logged variables, variables with alarms, panels.
    exec(db, QStringLiteral("UPDATE TagVariable SET DataLogger = 1 WHERE DataDisplay IN ('Float', 'Boolean')"));
    // Only the Double variable gets alarm flags, so CekAlarm is expected to return that one row
    // and no other.
    exec(db, QStringLiteral("UPDATE TagVariable SET EnableAlarm = 1, IsAlarm = 1 WHERE DataDisplay = 'Double'"));
    // B is inserted before A, and A is the landing panel. Getting "B,A" back shows ViewPanel keeps
    // ID order rather than sorting by name or putting the landing panel first.
    exec(db, QStringLiteral("INSERT INTO TagPanel (PanelName, LandingPanel) VALUES ('B', 0), ('A', 1)"));
    // Boolean comes before Float in kindViews, so it got the lower ID; these two are the only rows
    // with DataLogger set.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT group_concat(Notes, ',') FROM ViewActive")).toString(),
              QStringLiteral("v_Boolean,v_Float"));
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT Notes FROM CekAlarm")).toString(), QStringLiteral("v_Double"));
    // scalar reads only the first row, so the count is what rules out any further alarm rows.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM CekAlarm")).toInt(), 1);
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT group_concat(PanelName, ',') FROM ViewPanel")).toString(),
              QStringLiteral("B,A"));

    // The columns the alarm and panel readers name, and nothing more.
    QSqlQuery q(db);
    // The field names are collected in the view's own order and compared as an exact list, so an
    // extra column fails as well as a missing one.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT * FROM CekAlarm")));
    QStringList cekAlarm;
    for (int i = 0; i < q.record().count(); ++i) cekAlarm << q.record().fieldName(i);
    EXPECT_EQ(cekAlarm, words("ID Notes IsAlarm EnableSound SoundClip Position LowLimit LowMessage HighLimit HighMessage"));
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT * FROM ViewPanel")));
    QStringList viewPanel;
    for (int i = 0; i < q.record().count(); ++i) viewPanel << q.record().fieldName(i);
    EXPECT_EQ(viewPanel, words("PanelID PanelName LandingPanel WebPanel URL MenuID"));
}

// Values a row gets when the program leaves a column out: the default rows of
// the settings tables and the new-row values of the others.
struct DefaultCase {
    // The first case naming a table inserts one row with every column defaulted into it.
    const char* table;
    // Read from the first row the table returns.
    const char* column;
    QVariant expected;  // null QVariant = stays empty (NULL)
};

TEST_F(SchemaTest, NewRowsGetTheDocumentedValues)
{
    // Expected values compare as text through toString, so 0 and "0" count as equal, and hex
    // colours match their decimal storage: 0x00FF00 reads back as 65280. A null QVariant instead
    // demands SQL NULL.
    const QList<DefaultCase> cases = {
        {"TagInit", "ShowDateTime", 0}, {"TagInit", "LockPanel", 0}, {"TagInit", "EditModbus", 1},
        {"TagInit", "EnableEvent", 1}, {"TagInit", "ShowNewsTicker", 0}, {"TagInit", "ShowMenu", 1},
        {"TagInit", "HideBottomPanel", QVariant()}, {"TagInit", "LastKnownError", 0},
        {"TagInit", "ErrorMessage", QVariant()}, {"TagInit", "EnableMQTTBroker", 0}, {"TagInit", "MQTTBrokerPort", 1883},
        {"TagInit", "MQTTBrokerAddress", ""},
        {"configurasi", "MySQLHost", "127.0.0.1"}, {"configurasi", "MySQLPort", 3306},
        {"configurasi", "MySQLUserName", "root"}, {"configurasi", "MySQLPassword", ""},
        {"configurasi", "MySQLDatabaseName", "DataLog"}, {"configurasi", "MySQLDirect", 1},
        {"configurasi", "SendTimeOut", 15},
        {"TagAlarm", "Port", "COM3"}, {"TagAlarm", "BaudRate", "9600"}, {"TagAlarm", "StopBits", "1"},
        {"TagAlarm", "DataBits", "8"}, {"TagAlarm", "Parity", "NONE"}, {"TagAlarm", "FlowControls", "NONE"},
        {"TagAlarm", "SendOn", "[ON]"}, {"TagAlarm", "SendOff", "[OFF]"},
        // No default sends plant data off the machine: no broker address.
        {"Broker", "IPAddress", ""}, {"Broker", "PortNumber", 1883}, {"Broker", "ClientName", ""},
        {"Broker", "CleanSession", 1}, {"Broker", "AutoReconnect", 1}, {"Broker", "WillFlag", 0},
        {"Broker", "QoS", 0}, {"Broker", "KeepAlive", 60}, {"Broker", "ConnectionTimeOut", 30},
        {"TagPanel", "BackgroundColor", 13421772}, {"TagPanel", "MenuID", 0}, {"TagPanel", "MenuLine1", "New"},
        {"TagPanel", "MenuLine2", "Panel"}, {"TagPanel", "LandingPanel", 0}, {"TagPanel", "WebPanel", 0},
        {"TagVariable", "DataType", "Program Variables"}, {"TagVariable", "DataDisplay", "Integer 16-bit (signed)"},
        {"TagVariable", "DefaultData", "0"}, {"TagVariable", "RefreshInterval", "1000"},
        {"TagVariable", "ReadOnly", 1}, {"TagVariable", "EnableOutput", 1}, {"TagVariable", "DataLogger", 0},
        {"TagVariable", "EnableAlarm", 0}, {"TagVariable", "IsAlarm", 0}, {"TagVariable", "Notes", ""},
        {"TagVariable", "Scaling", ""}, {"TagVariable", "TopicName", ""}, {"TagVariable", "PublishName", ""},
        {"TagVariable", "QOS", 0}, {"TagVariable", "DUP", 0}, {"TagVariable", "Retain", 0},
        {"TagVariable", "EncryptionKey", 0}, {"TagVariable", "DecryptionKey", 0},
        {"TagItem", "TagFontName", "Bahnschrift SemiBold"}, {"TagItem", "TagFontSize", 12},
        {"TagItem", "TagBackgroundColor", 0xFFFFFF}, {"TagItem", "TagWidth", 121}, {"TagItem", "TagHeight", 21},
        {"TagItem", "MaxValue", 100}, {"TagItem", "BaseColor", 0x00FF00}, {"TagItem", "GridColor", 0x008000},
        {"TagItem", "Height", 137}, {"TagItem", "Width", 250}, {"TagItem", "LineColor", 0x00FFFF},
        {"TagItem", "GaugeOrientation", "Horizontal"}, {"TagItem", "GaugeBackGround", 0xF1DDDD},
        {"TagItem", "GaugeMaxValue", 100}, {"TagItem", "GaugeHeight", 17}, {"TagItem", "GaugeWidth", 150},
        {"TagItem", "GaugeX", 22}, {"TagItem", "GaugeY", 385}, {"TagItem", "TagAlign", "Right Justify"},
        {"TagItem", "GaugeFontColor", 0xFFFF00}, {"TagItem", "GaugeFontSize", 8}, {"TagItem", "ChartInterval", 1000},
        {"TagItem", "TagBevel", 1}, {"TagItem", "IDPanel", 0}, {"TagItem", "ChartName", ""},
        {"TagLabel", "TagCaption", "Untitled"}, {"TagLabel", "TagFontSize", 8}, {"TagLabel", "TagTransparent", 1},
        {"TagLabel", "TagAlign", "Left Justify"}, {"TagLabel", "TagTextLength", 0},
        {"TagImages", "ImageNotes", "Untitled"}, {"TagImages", "PosX", 8}, {"TagImages", "PosY", 8},
        {"TagPopUp", "PanelHeight", 250}, {"TagPopUp", "PanelWidth", 400}, {"TagPopUp", "PanelLeft", 0},
        {"TagGrid", "ServerName", "localhost"}, {"TagGrid", "ServerPort", "80"}, {"TagGrid", "RestTimeOut", 5000},
        {"TagGrid", "BodyColor", 0xFFFFFF}, {"TagGrid", "GridHeight", 120}, {"TagGrid", "GridWidth", 320},
        {"TagGrid", "PosX", 32}, {"TagGrid", "EnableOutput", 1}, {"TagGrid", "ChartType", "Line"},
        {"TagGrid", "ShowXGrid", 1}, {"TagGrid", "GridXStep", 10}, {"TagGrid", "GridColor", 12632256},
        {"TagColumns", "TextAlign", "Center"}, {"TagColumns", "ConditionalFormat", 0},
        {"TagEvent", "EventAction", 0}, {"TagEvent", "EventShowMessage", 0}, {"TagEvent", "RunOnce", 1},
        {"TagCondition", "ConditionSymbol", "="}, {"TagCondition", "DataValue", "0"},
        {"TagAction", "ChangeDataModbus", 0}, {"TagAction", "NewDataValue", "0"},
        {"TagActionImages", "OldColor", 0}, {"TagActionImages", "NewColor", 0},
        {"TagActionMail", "IsSend", 0}, {"TagActionMail", "EmailPriority", "Highest"}, {"TagActionMail", "LastSent", 0},
        {"MailConfig", "Port", 25}, {"MailConfig", "Host", ""},
        {"Subscriptions", "PacketIdentifier", 1}, {"Subscriptions", "RequestedQoS", 0},
        {"MQTTTopics", "DUP", 0}, {"MQTTTopics", "MessageID", 0}, {"MQTTTopics", "CompID", 0},
        {"TagUser", "CanWrite", 0},
    };
    // Every case reads the table's first row with an unfiltered SELECT. That row is the one
    // inserted below, unless the table already held a row.
    QSqlDatabase db = make(Kind::Config);
    QSet<QString> inserted;
    for (const auto& c : cases) {
        const QString table = QString::fromLatin1(c.table);
        // One DEFAULT VALUES insert per table; later cases for the same table read the row already
        // there.
        if (!inserted.contains(table)) {
            exec(db, QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table));
            inserted.insert(table);
        }
        const QVariant got = scalar(db, QStringLiteral("SELECT %1 FROM %2").arg(QString::fromLatin1(c.column), table));
        // For example, TagPanel.BackgroundColor must be non-null and read as "13421772", while
        // TagInit.HideBottomPanel must stay NULL.
        if (c.expected.isNull()) {
            EXPECT_TRUE(got.isNull()) << c.table << "." << c.column << " = " << got.toString().toStdString();
        } else {
            EXPECT_FALSE(got.isNull()) << c.table << "." << c.column;
            EXPECT_EQ(got.toString(), c.expected.toString()) << c.table << "." << c.column;
        }
    }

    // Time stamps of new rows are day counts of now (days since 1899-12-30).
    const double created = scalar(db, QStringLiteral("SELECT CreatedDateTime FROM TagVariable")).toDouble();
    // daysTo counts whole days: 1900-01-01 gives 2.
    const double today = QDate(1899, 12, 30).daysTo(QDate::currentDate());
    // The window from one day before to two days after today's count leaves room for the fraction
    // of the day and for a date change while the test runs.
    EXPECT_GE(created, today - 1);
    EXPECT_LE(created, today + 2);

    // Keys are never reused, so widget names made from IDs stay unique.
    exec(db, QStringLiteral("DELETE FROM TagVariable"));
    exec(db, QStringLiteral("INSERT INTO TagVariable DEFAULT VALUES"));
    // The first default row got ID 1. After it is deleted, the next row gets 2, not 1 again.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT ID FROM TagVariable")).toInt(), 2);

    // Name lookups find a row whatever the letter case, as the program's do.
    exec(db, QStringLiteral("UPDATE TagVariable SET Notes = 'Pump1'"));
    // Plain SQLite text comparison is case-sensitive, so "PUMP1" matching the stored "Pump1" shows
    // this column compares without regard to letter case.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM TagVariable WHERE Notes = 'PUMP1'")).toInt(), 1);
}

TEST_F(SchemaTest, CompanionNewRowsGetTheDocumentedValues)
{
    QSqlDatabase db = make(Kind::Companion);
    exec(db, QStringLiteral("INSERT INTO topics DEFAULT VALUES"));
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT TopicName, IPAddress, PortNumber, UnitID, SlaveDeviceType, UpdateInterval, "
                                      "DelayBetweenPoll, ReplyTimeOut, Retries, ConnectionTimeOut, Endian FROM topics")));
    ASSERT_TRUE(q.next());
    // Same order as the SELECT list and compared as text: UnitID 1, ReplyTimeOut 2000, Endian 0,
    // and TopicName empty.
    const QVariantList expected = {"", "127.0.0.1", 502, 1, "Standard Modbus", 1000, 30, 2000, 2, 5000, 0};
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(q.value(i).toString(), expected[i].toString()) << q.record().fieldName(i).toStdString();
}

TEST_F(SchemaTest, FilesAreOwnerOnlyAndNeverOverwritten)
{
    const mode_t old = ::umask(0);  // even a permissive umask gives 0600
    const QString file = path("Quantrove.mdb");
    QString error;
    const bool created = qr::schema::createDatabase(file, Kind::Config, false, &error);
    ::umask(old);
    ASSERT_TRUE(created) << error.toStdString();

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    // Only the permission bits are compared: 0600 means read and write for the owner and nothing
    // for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The companion database and its WAL side files are owner-only too.
    const QString companion = path("TALVO.mdb");
    // Created under the normal umask restored above.
    ASSERT_TRUE(qr::schema::createDatabase(companion, Kind::Companion, false, &error)) << error.toStdString();
    ASSERT_EQ(::stat(QFile::encodeName(companion).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // SHA-256 of the whole file, used only to show its bytes are unchanged after the refused
    // creations.
    auto digest = [](const QString& f) {
        QFile in(f);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        return QCryptographicHash::hash(in.readAll(), QCryptographicHash::Sha256);
    };
    const QByteArray before = digest(file);
    // Both kinds are tried on the existing configuration file, with the demo flag on. Each gets
    // Exists and an explanation, whatever kind is asked for.
    for (Kind kind : {Kind::Config, Kind::Companion}) {
        error.clear();
        EXPECT_EQ(qr::schema::create(file, kind, true, &error), qr::schema::CreateResult::Exists);
        EXPECT_TRUE(error.contains(QStringLiteral("already exists"))) << error.toStdString();
    }
    // Same digest: the refusals wrote nothing to the file.
    EXPECT_EQ(digest(file), before);

    // A dangling symbolic link is not followed to make a file elsewhere.
    const QString target = path("elsewhere.mdb");
    const QString link = path("link.mdb");
    // QFile::link makes a symbolic link to a target that does not exist yet.
    ASSERT_TRUE(QFile::link(target, link));
    // The link path counts as existing, and the target is left uncreated.
    EXPECT_EQ(qr::schema::create(link, Kind::Config, false, &error), qr::schema::CreateResult::Exists);
    EXPECT_FALSE(QFileInfo::exists(target));

    // A folder that does not exist: a failure, and nothing is left behind.
    const QString missing = path("no-such-folder/Quantrove.mdb");
    // A missing parent folder gives Failed, not Exists, with a message, and leaves no file at that
    // path.
    EXPECT_EQ(qr::schema::create(missing, Kind::Config, false, &error), qr::schema::CreateResult::Failed);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// Runs the schema tool (QR_NEWDB) as its own process. The codes this test expects are 0 when it
// creates a file, 2 when the file already exists, and 1 for the "history" kind or a missing path.
TEST_F(SchemaTest, ToolCreatesRefusesAndExplains)
{
    auto run = [](const QStringList& args, QString* err = nullptr) {
        QProcess p;
        p.start(QStringLiteral(QR_NEWDB), args);
        EXPECT_TRUE(p.waitForFinished(30000));
        // Standard error is captured only when a string is passed in; calls that check only the
        // exit code pass none.
        if (err) *err = QString::fromLocal8Bit(p.readAllStandardError());
        return p.exitCode();
    };
    const QString config = path("Quantrove.mdb");
    const QString companion = path("TALVO.mdb");
    // --demo fills the configuration with the demo set, which is why TagPanel later holds 4 rows.
    EXPECT_EQ(run({QStringLiteral("config"), config, QStringLiteral("--demo")}), 0);
    EXPECT_EQ(run({QStringLiteral("companion"), companion}), 0);
    QString err;
    EXPECT_EQ(run({QStringLiteral("config"), config}, &err), 2);
    EXPECT_TRUE(err.contains(QStringLiteral("already exists"))) << err.toStdString();
    // Companion kind aimed at the existing configuration file: refused as existing, like the
    // same-kind case above.
    EXPECT_EQ(run({QStringLiteral("companion"), config}), 2);
    EXPECT_EQ(run({QStringLiteral("history"), path("x.mdb")}), 1);
    EXPECT_EQ(run({QStringLiteral("config")}), 1);
    // The rejected "history" call created nothing at the path it was given.
    EXPECT_FALSE(QFileInfo::exists(path("x.mdb")));

    // Added to opened so TearDown closes this connection too.
    opened << QStringLiteral("tool");
    QSqlDatabase db = qr::ConfigDatabase::open(QStringLiteral("tool"), config);
    // The four demo panels: Home, Process, Utilities and Tank details.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM TagPanel")).toInt(), 4);
}

TEST_F(SchemaTest, DemoSetShowsChangingProgramVariablesOnTheLandingPanel)
{
    QSqlDatabase db = make(Kind::Config, true);

    // In ID order the demo panels come back with Home first.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT group_concat(PanelName, ',') FROM ViewPanel")).toString(),
              QStringLiteral("Home,Process,Utilities,Tank details"));
    // The tank level's pop-up panel: a right click on the landing panel's
    // tank level opens it; it has no menu button and holds a writable item.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT p.WebPanel FROM TagItem i JOIN TagPanel p ON p.PanelID = i.IDPanel "
                                        "WHERE i.ID = 3")).toInt(), 1);
    // Panel 4, the tank's pop-up panel, holds exactly one item with ReadOnly 0.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM TagItem WHERE PanelID = 4 AND ReadOnly = 0")).toInt(), 1);
    // Name and count together: there is exactly one landing panel, and it is Home.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT PanelName FROM TagPanel WHERE LandingPanel <> 0")).toString(),
              QStringLiteral("Home"));
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM TagPanel WHERE LandingPanel <> 0")).toInt(), 1);

    // The device variables all read device path 1 of the companion set.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM TagVariable WHERE substr(Scaling, 1, 1) = '*'")).toInt(), 5);
    // None of them may use a topic other than 1 or a DataType other than "Standard Modbus". This
    // matches the companion demo's single topic and five items checked at the end.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM TagVariable WHERE substr(Scaling, 1, 1) = '*' "
                                        "AND (TopicID <> 1 OR DataType <> 'Standard Modbus')")).toInt(), 0);
    // The first row of ViewItemTime is DemoTime, and of ViewItemDate is DemoDate.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT Notes FROM ViewItemTime")).toString(), QStringLiteral("DemoTime"));
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT Notes FROM ViewItemDate")).toString(), QStringLiteral("DemoDate"));
    // The random counter: minimum in Scaling (not a variable name), maximum in
    // DefaultData, interval in RefreshInterval.
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT Scaling, DefaultData, RefreshInterval FROM TagVariable "
                                      "WHERE DataDisplay = 'Function Counter'")));
    ASSERT_TRUE(q.next());
    // The minimum is below the maximum, and the interval is positive.
    EXPECT_LT(q.value(0).toInt(), q.value(1).toInt());
    EXPECT_GT(q.value(2).toInt(), 0);
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM TagVariable WHERE Notes = '%1'")
                             .arg(q.value(0).toString())).toInt(), 0);
    // The Float variable's Scaling names DemoRandom and multiplies it by 1.5.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT Scaling FROM ViewFloVar")).toString(),
              QStringLiteral("DemoRandom * 1.5"));

    // Every item shows an existing variable and copies its kind; the landing
    // panel has a gauge and a progress bar.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM TagItem i LEFT JOIN TagVariable v ON v.Notes = i.Notes "
                                        "WHERE v.ID IS NULL OR v.DataDisplay <> i.DataDisplay OR v.Scaling <> i.Scaling")).toInt(), 0);
    // Gauge types of the landing panel's items that have a gauge, taken in ID order.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT group_concat(GaugeType, ',') FROM "
                                        "(SELECT GaugeType FROM TagItem WHERE PanelID = 1 AND EnableGauge <> 0 ORDER BY ID)")).toString(),
              QStringLiteral("Gauge Bar,Progress Bar"));
    // Widget names follow the ID: item 7 must be named "ItemTagData7". || joins the prefix to the
    // ID as text.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM TagItem WHERE TagName <> 'ItemTagData' || ID")).toInt(), 0);
    // Same rule for labels: label 3 must be named "ItemTagLabel3".
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM TagLabel WHERE TagName <> 'ItemTagLabel' || ID")).toInt(), 0);
    // The landing panel has at least one label.
    EXPECT_GT(scalar(db, QStringLiteral("SELECT count(*) FROM TagLabel WHERE PanelID = 1")).toInt(), 0);

    // Settings rows are left to the program's defaults, but for TagInit: the
    // default row with operator writes allowed and the built-in broker enabled
    // with a login that may write; the pump is writable (on the landing
    // panel, the Process panel and the tank's pop-up panel).
    for (const char* table : {"configurasi", "TagAlarm", "Broker"})
        EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM %1").arg(QString::fromLatin1(table))).toInt(), 0) << table;
    // Of the settings tables, only TagInit has a row in the demo set.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM TagInit")).toInt(), 1);
    // Five values joined as text: EditModbus 0, EnableEvent 1, ShowMenu 1, LastKnownError 0 and
    // MQTTBrokerPort 1884 give "01101884". EditModbus and the port differ from the new-row
    // defaults of 1 and 1883.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT EditModbus || EnableEvent || ShowMenu || LastKnownError || MQTTBrokerPort "
                                        "FROM TagInit")).toString(),
              QStringLiteral("01101884"));
    // UNION ALL keeps duplicates: one TagVariable row and three TagItem rows for DemoPump, all 0,
    // give four values.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT group_concat(ReadOnly, ',') FROM (SELECT ReadOnly FROM TagVariable "
                                        "WHERE Notes = 'DemoPump' UNION ALL SELECT ReadOnly FROM TagItem WHERE Notes = 'DemoPump')")).toString(),
              QStringLiteral("0,0,0,0"));
    // The built-in broker is switched on in the demo settings.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT EnableMQTTBroker FROM TagInit")).toInt(), 1);
    // Exactly one user named demo, and it has write permission.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM TagUser WHERE UserName = 'demo' AND CanWrite <> 0")).toInt(), 1);

    // The companion demo set loads as well: the simulated device's path and items.
    opened << QStringLiteral("demo_companion");
    QString error;
    // Created through createDatabase directly with the demo flag, next to the configuration file
    // made above.
    ASSERT_TRUE(qr::schema::createDatabase(path("TALVO.mdb"), Kind::Companion, true, &error)) << error.toStdString();
    QSqlDatabase companion = qr::ConfigDatabase::open(QStringLiteral("demo_companion"), path("TALVO.mdb"));
    // Five items and one topic: the device path and values the five device variables read.
    EXPECT_EQ(scalar(companion, QStringLiteral("SELECT count(*) FROM items")).toInt(), 5);
    EXPECT_EQ(scalar(companion, QStringLiteral("SELECT count(*) FROM topics")).toInt(), 1);
}

// Opening a missing file must throw an AppException of class EDatabaseError, create no file, and
// leave no connection registered under that name.
TEST_F(SchemaTest, OpeningAMissingDatabaseThrowsAndCreatesNothing)
{
    const QString file = path("Quantrove.mdb");
    try {
        qr::ConfigDatabase::open(QStringLiteral("missing"), file);
        // Reached only if open returned normally.
        ADD_FAILURE() << "no exception";
    } catch (const qr::AppException& e) {
        EXPECT_EQ(e.className(), QStringLiteral("EDatabaseError"));
    }
    EXPECT_FALSE(QFileInfo::exists(file));
    // No registered connection is left behind, so the name can be used again.
    EXPECT_FALSE(QSqlDatabase::contains(QStringLiteral("missing")));
}

// splitStatements cuts a script at semicolons outside quotes, bracketed names, comments and BEGIN
// ... END blocks. It trims each piece, drops trailing semicolons, and drops pieces that are empty
// or only a comment.
TEST(SchemaScript, SplitsStatementsRespectingQuotesCommentsAndBlocks)
{
    struct Case {
        const char* script;
        QStringList statements;
    };
    // In "it''s;" the doubled quote stays inside the string, so that semicolon does not split. A
    // line comment ends at the newline, so the ";" after it still ends the statement. CASE ... END
    // inside a trigger does not close the trigger's BEGIN, and a CASE on its own opens no block.
    const QList<Case> cases = {
        {"SELECT 1; SELECT 2;", {"SELECT 1", "SELECT 2"}},
        {"SELECT 1", {"SELECT 1"}},
        {"-- only a comment; still a comment\n;;  \n", {}},
        {"INSERT INTO t VALUES ('a;b', 'it''s;'); SELECT 3", {"INSERT INTO t VALUES ('a;b', 'it''s;')", "SELECT 3"}},
        {"SELECT \"x;y\", [p;q], `r;s` FROM t;", {"SELECT \"x;y\", [p;q], `r;s` FROM t"}},
        {"SELECT 1 /* a; b */ + 2; SELECT 4 -- c; d\n;", {"SELECT 1 /* a; b */ + 2", "SELECT 4 -- c; d"}},
        {"CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE t SET a = CASE WHEN 1 THEN 2 END; DELETE FROM u; END; SELECT 5",
         {"CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE t SET a = CASE WHEN 1 THEN 2 END; DELETE FROM u; END",
          "SELECT 5"}},
        {"SELECT CASE WHEN a THEN 'x;' ELSE 1 END FROM t; SELECT 6",
         {"SELECT CASE WHEN a THEN 'x;' ELSE 1 END FROM t", "SELECT 6"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qr::schema::splitStatements(QString::fromUtf8(c.script)), c.statements) << c.script;
}

// runScript runs a whole script as one transaction. A failing statement undoes the ones before it,
// and the error text names the cause.
TEST_F(SchemaTest, ScriptRunsInOneTransaction)
{
    QSqlDatabase db = make(Kind::Config);
    QString error;
    EXPECT_FALSE(qr::schema::runScript(
        db, QStringLiteral("INSERT INTO TagPanel (PanelName) VALUES ('kept?');\nINSERT INTO NoSuchTable VALUES (1);"),
        &error));
    EXPECT_TRUE(error.contains(QStringLiteral("NoSuchTable"))) << error.toStdString();
    // The first INSERT succeeded on its own, but the count is 0, so the failure of the second
    // statement rolled it back.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM TagPanel")).toInt(), 0);

    // A semicolon inside a string value does not split the statement: "a;b" is stored whole.
    EXPECT_TRUE(qr::schema::runScript(db, QStringLiteral("INSERT INTO TagPanel (PanelName) VALUES ('a;b');"), &error));
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT PanelName FROM TagPanel")).toString(), QStringLiteral("a;b"));
}

} // namespace
