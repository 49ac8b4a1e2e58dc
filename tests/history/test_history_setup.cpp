// The history dialog: its test and create operations on a real server, and
// what closing it does.
#include "HistoryFixture.h"
#include "history/HistoryConnection.h"
#include "history/HistorySchema.h"
#include "history/HistoryWriter.h"
#include "history/TForm22.h"
#include "history/TagItemRegistration.h"
#include "platform/ConfigDatabase.h"
#include "SchemaScript.h"

#include <QApplication>
#include <QTemporaryDir>

using namespace qr;
using namespace qr::test;

namespace {

class HistorySetupTest : public HistoryFixture {
protected:
    // Texts of the message boxes, in the order the dialogs showed them.
    std::vector<QString> texts(const ScriptedDialogs& d)
    {
        std::vector<QString> out;
        for (const auto& s : d.shown) out.push_back(s.text);
        return out;
    }
    // Lists the tables and views of schema db as "NAME TYPE", sorted by name, for comparison with
    // AllObjects. db goes into a quoted literal, so the odd-name test counts its objects with a
    // query of its own.
    QStringList objects(const QString& db)
    {
        QStringList out;
        for (const QStringList& r : select(QStringLiteral("SELECT TABLE_NAME, TABLE_TYPE FROM information_schema.TABLES "
                                                          "WHERE TABLE_SCHEMA = '%1' ORDER BY TABLE_NAME").arg(db),
                                           QStringLiteral("information_schema")))
            out << r.join(QLatin1Char(' '));
        return out;
    }
};

// The fourteen objects a complete history database holds: four base tables and ten views.
const QStringList AllObjects{"alarmlog BASE TABLE", "lastalarm VIEW",   "tagevent BASE TABLE", "tagitem BASE TABLE",
                             "taglog BASE TABLE",   "viewalarm VIEW",   "viewevent VIEW",      "viewitemlog VIEW",
                             "viewlastlog VIEW",    "viewmodus VIEW",   "viewsummary VIEW",    "viewtoday VIEW",
                             "viewtodaymod VIEW",   "viewtop VIEW"};

} // namespace

TEST_F(HistorySetupTest, CreateMakesTheDatabaseTablesAndViewsOnAFreshServer)
{
    ScriptedDialogs d;
    // On a fresh server the test and the create both succeed and show exactly the three messages
    // below.
    EXPECT_TRUE(history::TestConnection(settings, d));
    EXPECT_TRUE(history::CreateDatabase(settings, d));
    EXPECT_EQ(texts(d), (std::vector<QString>{"MariaDB Database Server Is Connect..", "Start Creating Database DataLog..!",
                                              "Create Database Table Is Done.."}));
    EXPECT_EQ(objects("DataLog"), AllObjects);
    // The new schema gets latin1 with its default collation, and taglog gets the Aria engine.
    EXPECT_EQ(select("SELECT DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME FROM information_schema.SCHEMATA "
                     "WHERE SCHEMA_NAME = 'DataLog'"),
              (QList<QStringList>{{"latin1", "latin1_swedish_ci"}}));
    EXPECT_EQ(select("SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'DataLog' AND TABLE_NAME = 'taglog'"),
              (QList<QStringList>{{"Aria"}}));
    // the strip chart's index hint works on the new taglog
    EXPECT_EQ(select("SELECT taglog.ID, taglog.DataDateTime AS Tanggal, taglog.DataValue FROM taglog FORCE INDEX "
                     "(ID,DataDateTime) WHERE ID = 1 ORDER BY taglog.ID, taglog.DataDateTime DESC LIMIT 1000"),
              QList<QStringList>{});
    // a second value of one variable at one instant is refused by the key
    peer.execAsRoot({"INSERT INTO DataLog.taglog (ID, DataDateTime, DataValue) VALUES (1, '2026-12-13 10:00:00', 1)"});
    // execAsRoot reports the insert refused by the key by throwing std::runtime_error.
    EXPECT_THROW(peer.execAsRoot({"INSERT INTO DataLog.taglog (ID, DataDateTime, DataValue) VALUES (1, '2026-12-13 10:00:00', 2)"}),
                 std::runtime_error);
}

TEST_F(HistorySetupTest, ExistingTablesAreDroppedOnlyAfterYes)
{
    createHistory();
    // One row is stored, and one table and one view are removed, so the create finds some objects
    // present and some missing.
    peer.execAsRoot({"INSERT INTO DataLog.taglog (ID, DataDateTime, DataValue) VALUES (1, '2026-12-13 10:00:00', 1)",
                     "DROP TABLE DataLog.tagevent", "DROP VIEW DataLog.viewevent"});
    ScriptedDialogs no;
    no.answers.push_back(Answer::No);
    // Answering No still returns true. The second message says the database could not be created,
    // and the third is the confirmation naming it. The existing tables keep their row, while the
    // dropped table and view are made again.
    EXPECT_TRUE(history::CreateDatabase(settings, no));
    ASSERT_GE(no.shown.size(), 3u);
    EXPECT_EQ(no.shown[1].text, "Can Not Create Database..");
    EXPECT_EQ(no.shown[2].kind, BoxKind::Confirmation);
    EXPECT_TRUE(no.shown[2].text.contains("The database DataLog ")) << "the question names the database";
    EXPECT_EQ(count("SELECT COUNT(*) FROM taglog"), 1) << "No keeps the rows";
    EXPECT_EQ(objects("DataLog"), AllObjects) << "and creates what was missing";

    ScriptedDialogs yes;
    yes.answers.push_back(Answer::Yes);
    // Answering Yes drops and recreates the tables, so the stored row is gone and the run ends
    // with the done message.
    EXPECT_TRUE(history::CreateDatabase(settings, yes));
    EXPECT_EQ(count("SELECT COUNT(*) FROM taglog"), 0);
    EXPECT_TRUE(yes.showed("Create Database Table Is Done.."));
}

TEST_F(HistorySetupTest, AWrongPasswordChangesNothing)
{
    settings.Password = "wrong-secret";
    ScriptedDialogs d;
    // With a wrong password, TestConnection and CreateDatabase each fail with one message, and
    // DataLog afterwards holds no object at all.
    EXPECT_FALSE(history::TestConnection(settings, d));
    EXPECT_FALSE(history::CreateDatabase(settings, d));
    EXPECT_EQ(texts(d), (std::vector<QString>{"Cannot Open MariaDB Database Server..", "Can Not Open MariaDB Database Server.."}));
    EXPECT_TRUE(objects("DataLog").isEmpty());
}

TEST_F(HistorySetupTest, AFailingTableStopsTheLaterSteps)
{
    // a view named taglog makes the table step fail
    createHistory();
    peer.execAsRoot({"DROP TABLE DataLog.taglog", "CREATE VIEW DataLog.taglog AS SELECT 1 AS x"});
    ScriptedDialogs d;
    d.answers.push_back(Answer::Yes);
    // Even after Yes the create returns false: it shows the TagLog message and never reaches the
    // done message.
    EXPECT_FALSE(history::CreateDatabase(settings, d));
    EXPECT_TRUE(d.showed("Can Not Create Database Table TagLog.."));
    EXPECT_FALSE(d.showed("Create Database Table Is Done.."));
}

TEST_F(HistorySetupTest, ADatabaseNameWithABackQuoteAndABlankIsAnIdentifier)
{
    // The name holds a back quote, blanks and a semicolon. Finding all 14 objects in a schema of
    // exactly that name shows that it was used as one identifier.
    const QString odd = QStringLiteral("Data`Log x; DROP DATABASE mysql");
    createHistory(odd);
    ScriptedDialogs d;
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'Data`Log x; DROP DATABASE mysql'")),
              14);
    VariableRegistry r;
    // A writer with a registry of its own sends one row to that schema through the same settings,
    // and flushNow returns 1.
    HistoryWriter writer(r, settings);
    r.LogQueue.append({1, "2026-12-13 10:00:00.000", "3", 0});
    EXPECT_EQ(writer.flushNow(), 1);
    // Inside back quotes a back quote is written twice, which is how this query names the schema.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `Data``Log x; DROP DATABASE mysql`.taglog"), 1);
}

TEST_F(HistorySetupTest, ClosingTheDialogStoresTheRowCopiesItAndRetargetsTheConnections)
{
    int argc = 0;
    // The TForm22 widgets need a QApplication first; an argc of 0 with a null argv is enough here.
    QApplication app(argc, nullptr);
    QTemporaryDir dir;
    const QString path = dir.filePath("Quantrove.mdb");
    QString error;
    // A new config file in the temporary directory gets the configurasi row the form reads and
    // stores. It also gets two variables, of which only the one with DataLogger 1 is to be logged.
    ASSERT_TRUE(schema::createDatabase(path, schema::Kind::Config, false, &error)) << error.toStdString();
    QSqlDatabase config = ConfigDatabase::open(QStringLiteral("cfg"), path);
    QSqlQuery(config).exec("INSERT INTO configurasi (ID) VALUES (1)");
    QSqlQuery(config).exec("INSERT INTO TagVariable (Notes, ItemName, DataLogger, MinValue, MaxValue) VALUES ('Level', 'Tank level', 1, 0, 100)");
    QSqlQuery(config).exec("INSERT INTO TagVariable (Notes, ItemName, DataLogger) VALUES ('Other', 'Not logged', 0)");

    HistoryServerSettings live;
    {
        // The form works on the config connection and on the live settings. It shows the host and
        // database defaults and masks the password, one '*' per character.
        TForm22 f(config, live);
        EXPECT_EQ(f.Host->text(), "127.0.0.1");
        EXPECT_EQ(f.Database->text(), "DataLog");
        EXPECT_EQ(f.Password->echoMode(), QLineEdit::Password);
        f.Port->setValue(peer.port());
        f.User->setText(peer.user());
        f.Password->setText(peer.password());
        f.Password->ensurePolished();
        EXPECT_EQ(f.Password->displayText(), QString(peer.password().size(), QLatin1Char('*')));
        f.TimeOut->setValue(3);
        f.Database->setText("History2");
        auto boxes = std::make_shared<ScriptedDialogs>();
        // The create button's messages go to the installed ScriptedDialogs, and the install is
        // undone before the scope ends.
        Dialogs::install(boxes);
        f.bsSkinButton27Click();
        EXPECT_TRUE(boxes->showed("Create Database Table Is Done.."));
        // Accepting the dialog copies port, database and time-out into live, and leaves every
        // module connection closed and aimed at History2 on the peer's port. It also stores the
        // values in the configurasi row, as the checks after the scope show.
        f.done(QDialog::Accepted);
        Dialogs::install(nullptr);
    }
    EXPECT_EQ(live.Port, peer.port());
    EXPECT_EQ(live.Database, "History2");
    EXPECT_EQ(live.ConnectionTimeOut, 3);
    for (const QString& name : HistoryConnection::moduleConnectionNames()) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        EXPECT_FALSE(db.isOpen()) << name.toStdString();
        EXPECT_EQ(db.databaseName(), "History2");
        EXPECT_EQ(db.port(), peer.port());
    }
    QSqlQuery row(config);
    ASSERT_TRUE(row.exec("SELECT MySQLPort, MySQLDatabaseName, SendTimeOut FROM configurasi") && row.next());
    EXPECT_EQ(row.value(0).toInt(), peer.port());
    EXPECT_EQ(row.value(1).toString(), "History2");

    // the logged variable got its tagitem row when the database was created
    settings.Database = "History2";
    EXPECT_EQ(select("SELECT ID, ItemName, CAST(Minimum AS CHAR), CAST(Maximum AS CHAR) FROM tagitem"),
              (QList<QStringList>{{"1", "Tank level", "0.00000", "100.00000"}}));
    // registering again edits the row instead of adding one
    QSqlQuery(config).exec("UPDATE TagVariable SET ItemName = 'Level of tank 1' WHERE ID = 1");
    // RegisterLoggedVariables returns 1 for the one logged variable and renames its existing
    // tagitem row instead of adding a second one.
    EXPECT_EQ(history::RegisterLoggedVariables(config, live), 1);
    EXPECT_EQ(select("SELECT ID, ItemName FROM tagitem"), (QList<QStringList>{{"1", "Level of tank 1"}}));

    HistoryServerSettings down = live;
    // With port 1 the connection fails: registration returns -1 and writes the failure line to
    // banner.
    down.Port = 1;
    QString banner;
    EXPECT_EQ(history::RegisterLoggedVariables(config, down, &banner), -1);
    EXPECT_EQ(banner, " MariaDB SQL Server Fail To Connecting");
}
