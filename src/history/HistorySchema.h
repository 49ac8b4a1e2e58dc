#pragma once
// The texts that create the history database: the database itself, its
// four tables and ten views. Names are lower case, so the database works
// whatever the server's lower_case_table_names; taglog carries the two
// indexes its strip-chart query names.
#include <QString>
#include <QStringList>
#include <vector>

namespace qr::history {

struct SchemaTable {
    QString name;       // tagitem, taglog, tagevent, alarmlog
    QString errorText;  // the box shown when it cannot be made
    QStringList lines;  // column and key lines
};

struct SchemaView {
    QString name;    // as created (lower case)
    QString boxName; // as named in its error box
    QStringList lines; // lines after the first line
};

const std::vector<SchemaTable>& schemaTables();
const std::vector<SchemaView>& schemaViews();

// "SET FOREIGN_KEY_CHECKS=0;" and the CREATE DATABASE text (latin1).
QStringList databaseStatements(const QString& database);
// "USE `db`;", the drop line when asked, and the CREATE TABLE text.
QStringList tableStatements(const QString& database, const SchemaTable& table, bool drop);
// What a database made by an earlier version lacks (keys its tables got
// since), for the program's start; each does nothing where it is there.
QStringList upgradeStatements(const QString& database);
// "USE `db`;" and the CREATE OR REPLACE VIEW text.
QStringList viewStatements(const QString& database, const SchemaView& view);

} // namespace qr::history
