/*
 * Runs the history dialog's connection test and database creation over the MyHistory connection,
 * opened to information_schema so that both work before the history database exists.
 * CreateDatabase sends the database text, then each table's text, then each view's, and stops at
 * the first table or view that fails. It asks before dropping history tables already present and
 * otherwise makes only the missing ones. Every outcome is told through a Dialogs box.
 */
#include "history/HistorySetup.h"

#include "history/HistoryConnection.h"
#include "history/HistorySchema.h"
#include "platform/Dialogs.h"

#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

namespace qr::history {

namespace {

bool prepare(const HistoryServerSettings& settings)
{
    // A copy, so the caller's settings keep their database name; only the catalogue is opened
    // here.
    HistoryServerSettings s = settings;
    s.Database = QStringLiteral("information_schema");
    return HistoryConnection::openFrom(SetupConnection, s) == HistoryConnection::Result::Open;
}

// One query runs the statements in order and stops at the first that fails, so a CREATE never runs
// after its USE line failed.
bool run(QSqlDatabase& db, const QStringList& statements)
{
    QSqlQuery q(db);
    for (const QString& sql : statements)
        if (!q.exec(sql)) return false;
    return true;
}

// The history tables the database holds already (lower-case names).
QSet<QString> existingTables(QSqlDatabase& db, const QString& database)
{
    QSet<QString> out;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = ? AND TABLE_TYPE = 'BASE TABLE'"));
    q.addBindValue(database);
    // A failed query gives an empty set, the same as a database that holds none of them.
    if (q.exec())
        while (q.next()) out.insert(q.value(0).toString().toLower());
    return out;
}

} // namespace

bool TestConnection(const HistoryServerSettings& settings, Dialogs& dialogs)
{
    const bool ok = prepare(settings);
    if (ok) dialogs.message(BoxKind::Information, QStringLiteral("MariaDB Database Server Is Connect.."));
    else dialogs.message(BoxKind::Error, QStringLiteral("Cannot Open MariaDB Database Server.."));
    HistoryConnection::disconnect(SetupConnection);
    return ok;
}

bool CreateDatabase(const HistoryServerSettings& settings, Dialogs& dialogs)
{
    // Its destructor closes the setup connection on each return below, the early failures
    // included.
    struct Close {
        ~Close() { HistoryConnection::disconnect(SetupConnection); }
    } close;
    if (!prepare(settings)) {
        dialogs.message(BoxKind::Error, QStringLiteral("Can Not Open MariaDB Database Server.."));
        return false;
    }
    QSqlDatabase db = QSqlDatabase::database(SetupConnection, false);
    const QString& name = settings.Database;
    dialogs.message(BoxKind::Information, QStringLiteral("Start Creating Database ") + name + QStringLiteral("..!"));
    if (!run(db, databaseStatements(name)))
        dialogs.message(BoxKind::Error, QStringLiteral("Can Not Create Database.."));

    // Tables that hold rows are dropped only when the operator says so.
    QSet<QString> existing = existingTables(db, name);
    QSet<QString> ours;
    for (const SchemaTable& t : schemaTables())
        if (existing.contains(t.name)) ours.insert(t.name);
    // With none of our tables present nothing is asked, recreate stays true and tableStatements
    // gets drop set. Example: existing {taglog, other} gives ours {taglog}; No skips taglog and
    // creates the other three without a drop line.
    bool recreate = true;
    if (!ours.isEmpty()) {
        const Answer a = dialogs.ask(QStringLiteral("The database ") + name
                                         + QStringLiteral(" already holds history tables. Drop them and create them "
                                                          "again? All their rows are lost.\n\nNo: create only what is missing."),
                                     true);
        recreate = a == Answer::Yes;
    }
    for (const SchemaTable& t : schemaTables()) {
        if (!recreate && ours.contains(t.name)) continue;
        if (!run(db, tableStatements(name, t, recreate))) {
            dialogs.message(BoxKind::Error, t.errorText);
            return false;
        }
    }
    // Views are sent on every run, whichever answer was given, since their text replaces a view of
    // the same name.
    for (const SchemaView& v : schemaViews()) {
        if (!run(db, viewStatements(name, v))) {
            dialogs.message(BoxKind::Error, QStringLiteral("Can Not Create Table View ") + v.boxName + QStringLiteral(".."));
            return false;
        }
    }
    dialogs.message(BoxKind::Information, QStringLiteral("Create Database Table Is Done.."));
    return true;
}

} // namespace qr::history
