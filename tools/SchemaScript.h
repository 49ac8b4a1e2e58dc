#pragma once
// New configuration ("Quantrove.mdb") and companion ("TALVO.mdb") databases
// from the SQL scripts in schema/, which are compiled into this library.
//
// Library target: qr_schema (link it from a test to make fixture databases).
//
// Typical use in a test:
//
//     QTemporaryDir dir;
//     const QString path = dir.filePath(QStringLiteral("Quantrove.mdb"));
//     QString error;
//     ASSERT_TRUE(qr::schema::createDatabase(path, qr::schema::Kind::Config,
//                                            /*demo=*/false, &error)) << error.toStdString();
//     QSqlDatabase db = qr::ConfigDatabase::open(QStringLiteral("test"), path);
//     ASSERT_TRUE(qr::schema::runScript(db,
//         QStringLiteral("INSERT INTO TagVariable (Notes, Scaling) VALUES ('A', '1+1');"),
//         &error)) << error.toStdString();
//
// Nothing here needs a QCoreApplication, but the QSQLITE driver plugin must be
// loadable (it is, wherever Qt's plugins are installed).
#include <QString>
#include <QStringList>

class QSqlDatabase;

namespace qr::schema {

enum class Kind {
    Config,     // "Quantrove.mdb": schema/quantrove.sql, demo rows schema/demo-config.sql
    Companion,  // "TALVO.mdb": schema/talvo.sql, demo rows schema/demo-companion.sql
};

enum class CreateResult {
    Created,  // the file exists now and holds the whole schema (and the demo rows)
    Exists,   // something already exists at the path; it was not touched
    Failed,   // nothing was left behind; *error says why
};

// The file name the program looks for in its program folder:
// "Quantrove.mdb" or "TALVO.mdb".
QString fileName(Kind kind);

// The schema script of a database kind, and its demo rows (embedded copies of
// the files in schema/).
QString schemaScript(Kind kind);
QString demoScript(Kind kind);

// Splits an SQL script into its statements (without the closing ";").
// Understands "--" and "/* */" comments, '...' strings, "..." / [...] / `...`
// quoted names and the bodies of CREATE TRIGGER ... BEGIN ... END. Statements
// that hold only comments or blanks are dropped.
QStringList splitStatements(const QString& script);

// Runs every statement of script on the open database db inside one
// transaction: either all statements take effect or none. On failure returns
// false and sets *error (when given) to the failing statement's first line and
// the database's message. The script must not open or close transactions itself.
bool runScript(QSqlDatabase& db, const QString& script, QString* error = nullptr);

// Creates a new database file of the given kind at path:
// - refuses (Exists) when anything exists at path, without touching it;
// - creates the file owner-only (mode 0600) before SQLite opens it;
// - runs the schema script, and with demo also the demo rows, in one transaction;
// - switches a companion database to WAL (the program and the companion server
//   both use it);
// - on any failure removes the file it created, so no half-made database stays.
CreateResult create(const QString& path, Kind kind, bool demo, QString* error = nullptr);

// The same as create(), true only for Created.
bool createDatabase(const QString& path, Kind kind, bool demo, QString* error = nullptr);

} // namespace qr::schema
