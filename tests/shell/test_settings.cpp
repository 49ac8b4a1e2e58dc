/*
 * Tests how the configuration tables get their default rows, how their values are read back, and
 * how the configuration database file is compacted. `SettingsRowsTest` opens `Quantrove.mdb` in
 * the fixture's folder under the connection name "fixture". The tests check several things:
 * `ensure…` calls insert a row only into an empty table, badly typed or missing columns raise
 * `AppException`s and leave the rows in place, and the error text is cut to its column. They also
 * check that compaction shrinks a file, or refuses and leaves it untouched.
 * `SaveConfigurationTest` goes through a started shell to check which `TagInit` flags and editor
 * credentials are written and when.
 */
#include "ShellFixture.h"
#include "common/AppException.h"
#include "shell/CompactDatabase.h"
#include "platform/PasswordHash.h"
#include "shell/SettingsRows.h"
#include "shell/ShellOptions.h"

#include <QFileInfo>
#include <QSqlError>

using namespace qr;
using namespace qr::test;

class SettingsRowsTest : public ShellFixture {
protected:
    // Each call opens the same file under the "fixture" connection name. The compaction test
    // closes that connection by this name.
    QSqlDatabase open() { return ConfigDatabase::open(QStringLiteral("fixture"), dir.filePath("Quantrove.mdb")); }
};

TEST_F(SettingsRowsTest, EmptyTablesGetTheirDefaultRowsOnce)
{
    QSqlDatabase db = open();
    // Each `ensure…` call returns true when it inserted into an empty table.
    EXPECT_TRUE(settings::ensureTagInitRow(db));
    EXPECT_TRUE(settings::ensureConfigurasiRow(db));
    EXPECT_TRUE(settings::ensureTagAlarmRow(db));
    EXPECT_TRUE(settings::ensureBrokerRow(db));
    EXPECT_TRUE(settings::ensureDefaultPanel(db, 46369.5));
    // The second and third calls find the row already present and insert nothing.
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(settings::ensureTagInitRow(db));
        EXPECT_FALSE(settings::ensureBrokerRow(db));
    }

    const TagInitRow t = settings::readTagInit(db);
    EXPECT_TRUE(t.flags.EditModbus);
    EXPECT_TRUE(t.flags.EnableEvent);
    EXPECT_TRUE(t.flags.ShowMenu);
    EXPECT_FALSE(t.flags.ShowDateTime);
    EXPECT_FALSE(t.flags.ShowNewsTicker);
    EXPECT_FALSE(t.flags.EnableMQTTBroker);
    EXPECT_EQ(t.flags.MQTTBrokerPort, 1883);
    EXPECT_FALSE(t.LastKnownError);

    const HistoryServerSettings h = settings::readHistoryServerSettings(db);
    EXPECT_EQ(h.Server, "127.0.0.1");
    EXPECT_EQ(h.Port, 3306);
    EXPECT_EQ(h.User, "root");
    EXPECT_EQ(h.Password, "");
    EXPECT_EQ(h.Database, "DataLog");
    EXPECT_TRUE(h.Direct);
    EXPECT_EQ(h.ConnectionTimeOut, 15);

    // The serial settings come from the `TagAlarm` default row just inserted.
    const SerialSettings s = settings::serialSettingsFromTagAlarm(db);
    EXPECT_EQ(s.PortName, "COM3");
    EXPECT_EQ(s.BaudRate, 9600);
    EXPECT_EQ(s.parity, SerialSettings::Parity::None) << "\"NONE\" matches nothing and leaves parity at none";
    EXPECT_EQ(s.SendOn, "[ON]");
    EXPECT_EQ(s.SendOff, "[OFF]");

    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("SELECT IPAddress, PortNumber, ClientName, KeepAlive FROM Broker"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "") << "no default broker address: plant data stays on the machine";
    EXPECT_EQ(q.value(1).toInt(), 1883);
    EXPECT_EQ(q.value(2).toString(), "");
    EXPECT_EQ(q.value(3).toInt(), 60);
    ASSERT_TRUE(q.exec("SELECT PanelName, MenuID, MenuLine1, BackgroundColor, LandingPanel, CreateDateTime FROM TagPanel"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "Main Panel");
    EXPECT_EQ(q.value(2).toString(), "Home");
    // `BackgroundColor` is compared as an integer with 0xCCCCCC.
    EXPECT_EQ(q.value(3).toLongLong(), 0xCCCCCC);
    // `CreateDateTime` holds exactly the double passed to `ensureDefaultPanel`.
    EXPECT_EQ(q.value(5).toDouble(), 46369.5);
}

TEST(SerialMapping, TextsAreComparedExactly)
{
    // One column name and its text, plus the baud, stop bits, data bits, parity and flow expected
    // after applying it.
    struct Case {
        const char* column;
        const char* text;
        int baud;
        double stop;
        int data;
        SerialSettings::Parity parity;
        SerialSettings::Flow flow;
    };
    using P = SerialSettings::Parity;
    using F = SerialSettings::Flow;
    // A text that does not match exactly changes nothing, as with "9600 ", "12345", DataBits "9",
    // Parity "EVEN" and FlowControls "NONE". The other fields keep 1 stop bit, 8 data bits, no
    // parity and no flow in every case that does not set them.
    const Case cases[] = {
        {"BaudRate", "115200", 115200, 1, 8, P::None, F::None},
        {"BaudRate", "9600 ", 4800, 1, 8, P::None, F::None},   // trailing blank: unchanged
        {"BaudRate", "12345", 4800, 1, 8, P::None, F::None},
        {"StopBits", "1.5", 4800, 1.5, 8, P::None, F::None},
        {"StopBits", "2", 4800, 2, 8, P::None, F::None},
        {"DataBits", "7", 4800, 1, 7, P::None, F::None},
        {"DataBits", "9", 4800, 1, 8, P::None, F::None},
        {"Parity", "Even", 4800, 1, 8, P::Even, F::None},
        {"Parity", "EVEN", 4800, 1, 8, P::None, F::None},
        {"Parity", "Space", 4800, 1, 8, P::Space, F::None},
        {"FlowControls", "Hardware", 4800, 1, 8, P::None, F::Hardware},
        {"FlowControls", "NONE", 4800, 1, 8, P::None, F::None},
        {"FlowControls", "Custom", 4800, 1, 8, P::None, F::Custom},
    };
    for (const Case& c : cases) {
        SerialSettings s;
        // Preset to 4800, so a rejected BaudRate text shows up as 4800 kept rather than as any
        // rate the mapping sets.
        s.BaudRate = 4800;
        settings::applyTagAlarmText(s, c.column, c.text);
        SCOPED_TRACE(std::string(c.column) + "=" + c.text);
        EXPECT_EQ(s.BaudRate, c.baud);
        EXPECT_EQ(s.StopBits, c.stop);
        EXPECT_EQ(s.DataBits, c.data);
        EXPECT_EQ(s.parity, c.parity);
        EXPECT_EQ(s.flow, c.flow);
    }
}

TEST_F(SettingsRowsTest, BrokenRowsGiveAClearErrorAndLoseNothing)
{
    QSqlDatabase db = open();
    QSqlQuery q(db);
    // SQLite accepts the text 'abc' in the port column, so the failure only comes when
    // `readTagInit` converts it.
    ASSERT_TRUE(q.exec("INSERT INTO TagInit (EditModbus, MQTTBrokerPort) VALUES (1, 'abc')"));
    try {
        settings::readTagInit(db);
        FAIL() << "expected a conversion error";
    } catch (const AppException& e) {
        EXPECT_EQ(e.className(), "EConvertError");
        EXPECT_TRUE(e.message().contains("TagInit.MQTTBrokerPort")) << e.message().toStdString();
    }
    // The failed read removes nothing: the one row is still there.
    ASSERT_TRUE(q.exec("SELECT count(*) FROM TagInit") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);

    // Rebuilds `configurasi` with only ID and `MySQLHost`, so reading the history settings must
    // report `MySQLPort` as missing.
    ASSERT_TRUE(q.exec("DROP TABLE configurasi"));
    ASSERT_TRUE(q.exec("CREATE TABLE configurasi (ID INTEGER PRIMARY KEY, MySQLHost TEXT)"));
    ASSERT_TRUE(q.exec("INSERT INTO configurasi (MySQLHost) VALUES ('db1')"));
    try {
        settings::readHistoryServerSettings(db);
        FAIL() << "expected a missing-field error";
    } catch (const AppException& e) {
        EXPECT_EQ(e.className(), "EDatabaseError");
        EXPECT_TRUE(e.message().contains("configurasi: field 'MySQLPort' not found")) << e.message().toStdString();
    }
}

TEST_F(SettingsRowsTest, ErrorRecordIsCutToItsColumn)
{
    QSqlDatabase db = open();
    settings::ensureTagInitRow(db);
    // 300 characters go in and 255 come back, and the error flag is set. Clearing then drops the
    // flag.
    ASSERT_TRUE(settings::recordLastKnownError(db, QString(300, 'x')));
    const TagInitRow t = settings::readTagInit(db);
    EXPECT_TRUE(t.LastKnownError);
    EXPECT_EQ(t.ErrorMessage.size(), 255);
    ASSERT_TRUE(settings::clearLastKnownError(db));
    EXPECT_FALSE(settings::readTagInit(db).LastKnownError);
}

TEST_F(SettingsRowsTest, CompactionShrinksTheFileAndKeepsTheRows)
{
    const QString path = dir.filePath("Quantrove.mdb");
    {
        QSqlDatabase db = open();
        QSqlQuery q(db);
        // One transaction covers 2000 inserts, each with a 200-character Scaling text. Deleting
        // IDs above 10 leaves ten rows and many free pages for compaction to reclaim.
        db.transaction();
        for (int i = 0; i < 2000; ++i)
            q.exec(QStringLiteral("INSERT INTO TagVariable (Notes, Scaling) VALUES ('V%1', '%2')").arg(i).arg(QString(200, 'x')));
        db.commit();
        q.exec("DELETE FROM TagVariable WHERE ID > 10");
        // Closed so this connection does not hold the file while compaction runs.
        ConfigDatabase::close(QStringLiteral("fixture"));
    }
    const qint64 before = QFileInfo(path).size();
    CompactDatabase(path);
    EXPECT_LT(QFileInfo(path).size(), before);
    QSqlDatabase db = open();
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("SELECT count(*) FROM TagVariable") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 10);
}

TEST_F(SettingsRowsTest, CompactionOfALockedOrMissingFileFailsClearly)
{
    const QString path = dir.filePath("Quantrove.mdb");
    QSqlDatabase holder = open();
    QSqlQuery q(holder);
    // An exclusive transaction on another connection holds the file. Compaction must fail with the
    // exclusive-use message, and the pending insert still commits afterwards.
    ASSERT_TRUE(q.exec("BEGIN EXCLUSIVE"));
    ASSERT_TRUE(q.exec("INSERT INTO TagUser (UserName) VALUES ('kept')"));
    try {
        CompactDatabase(path);
        FAIL() << "expected the exclusive-use error";
    } catch (const AppException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Error opening %1 for exclusive use.").arg(path));
    }
    ASSERT_TRUE(q.exec("COMMIT"));
    ASSERT_TRUE(q.exec("SELECT count(*) FROM TagUser") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);

    // For a path that does not exist, compaction throws and creates nothing.
    const QString missing = dir.filePath("Nothing.mdb");
    EXPECT_THROW(CompactDatabase(missing), AppException);
    EXPECT_FALSE(QFileInfo::exists(missing)) << "the program never creates the database";
}

TEST_F(SettingsRowsTest, CompactionRefusesAFileThatIsNoDatabaseAndLeavesItAlone)
{
    const QString path = dir.filePath("Quantrove.mdb");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // 8192 bytes of 'x' are not a database. Compaction fails with a database error that is not the
    // lock message, and the bytes are compared afterwards to be unchanged.
    const QByteArray junk(8192, 'x');
    f.write(junk);
    f.close();
    try {
        CompactDatabase(path);
        FAIL() << "expected an error";
    } catch (const AppException& e) {
        EXPECT_EQ(e.className(), "EDatabaseError");
        EXPECT_FALSE(e.message().contains("exclusive use")) << e.message().toStdString();
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), junk);
}

class SaveConfigurationTest : public ShellFixture {
protected:
    struct Row {
        // Four `TagInit` integer columns, as read from the running dashboard database.
        int ShowMenu, HideBottomPanel, ShowDateTime, LastKnownError;
    };
    Row row()
    {
        QSqlQuery q(shell->main->DASHBOARD());
        EXPECT_TRUE(q.exec("SELECT ShowMenu, HideBottomPanel, ShowDateTime, LastKnownError FROM TagInit") && q.next());
        return {q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt()};
    }
};

TEST_F(SaveConfigurationTest, OnlyAnEditedRowIsSavedAndTakenAgain)
{
    start();
    MainWindow& w = *shell->main;
    // Recorded before any save, so each save can be checked to leave `LastKnownError` at 1.
    settings::recordLastKnownError(w.DASHBOARD(), "kept");
    // With no edited flags passed, `saveConfiguration` returns false and shows no box.
    EXPECT_FALSE(saveConfiguration(w, nullptr));
    EXPECT_TRUE(dialogs->shown.empty()) << "not being edited: nothing shown";

    struct Case {
        const char* name;
        bool showMenu, hideBottom;
        int storedHideBottom;
        QString button;
        bool bottomShown;
    };
    // Each case gives the menu and hide-bottom flags asked for, the `HideBottomPanel` value
    // expected in the table, `Button2`'s expected caption, and whether `Panel5` shows.
    const Case cases[] = {
        {"menu shown: the row loses Hide Bottom Panel", true, true, 0, "Open Menu", true},
        {"no menu, bottom hidden", false, true, 1, "About TALVO", false},
        {"no menu, bottom kept", false, false, 0, "About TALVO", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->shown.clear();
        TagInitFlags edited = w.TagInitFlags_;
        edited.ShowMenu = c.showMenu;
        edited.HideBottomPanel = c.hideBottom;
        // Flipped on every pass, so each save changes the row and `TopBar`'s visibility must
        // follow the new value.
        edited.ShowDateTime = !edited.ShowDateTime;
        EXPECT_TRUE(saveConfiguration(w, &edited));
        const Row r = row();
        EXPECT_EQ(r.ShowMenu, c.showMenu ? 1 : 0);
        EXPECT_EQ(r.HideBottomPanel, c.storedHideBottom);
        EXPECT_EQ(r.ShowDateTime, edited.ShowDateTime ? 1 : 0);
        EXPECT_EQ(r.LastKnownError, 1) << "the error record is not the page's";
        EXPECT_EQ(w.TagInitFlags_.HideBottomPanel, c.hideBottom) << "the run-time copy is the posted row";
        EXPECT_EQ(w.Button2->text(), c.button);
        EXPECT_EQ(!w.Panel5->isHidden(), c.bottomShown);
        EXPECT_EQ(!w.TopBar->isHidden(), edited.ShowDateTime);
        // Exactly one information box per save.
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->shown[0].kind, BoxKind::Information);
        EXPECT_EQ(dialogs->shown[0].text, "New Configuration Has Been Set..");
    }
}

TEST_F(SaveConfigurationTest, EditorCredentialsAreStoredOnlyWhenChanged)
{
    sql("INSERT INTO configurasi (UserName, Password) VALUES ('admin', '');");
    start();
    MainWindow& w = *shell->main;
    QSqlDatabase db = w.DASHBOARD();
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("CREATE TABLE CredentialWrites (Col TEXT)"));
    // These triggers fire on any update of the column, even one that writes the same value. An
    // empty `CredentialWrites` list therefore means no update statement ran.
    ASSERT_TRUE(q.exec("CREATE TRIGGER CountUser AFTER UPDATE OF UserName ON configurasi BEGIN INSERT INTO CredentialWrites VALUES ('UserName'); END"));
    ASSERT_TRUE(q.exec("CREATE TRIGGER CountPassword AFTER UPDATE OF Password ON configurasi BEGIN INSERT INTO CredentialWrites VALUES ('Password'); END"));
    auto writes = [&] {
        QStringList out;
        QSqlQuery r(db);
        r.exec("SELECT Col FROM CredentialWrites ORDER BY rowid");
        while (r.next()) out << r.value(0).toString();
        return out;
    };

    // leaving the edits unchanged (the password edit shows what is stored)
    storeEditorCredentials(w, "admin", w.EditorCredentials.Password);
    EXPECT_TRUE(writes().isEmpty());

    storeEditorCredentials(w, "operator", w.EditorCredentials.Password);
    EXPECT_EQ(writes(), QStringList{"UserName"});
    EXPECT_EQ(value("SELECT UserName FROM configurasi").toString(), "operator");

    // A new password writes only the Password column; the user name is unchanged, so it adds no
    // entry.
    storeEditorCredentials(w, "operator", "n3w");
    EXPECT_EQ(writes(), (QStringList{"UserName", "Password"}));
    // The stored value is not the plain text, yet `PasswordHash::verify` accepts it.
    const QString stored = value("SELECT Password FROM configurasi").toString();
    EXPECT_NE(stored, "n3w") << "kept only as a hash";
    EXPECT_TRUE(PasswordHash::verify("n3w", stored));
    // Passing the stored value back as the edit's text counts as unchanged, so no further write is
    // made.
    storeEditorCredentials(w, "operator", w.EditorCredentials.Password);
    EXPECT_EQ(writes().size(), 2) << "the stored hash is not hashed again";
}
