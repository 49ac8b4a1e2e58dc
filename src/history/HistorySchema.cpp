/*
 * Describes the history database as data and turns it into SQL statements. The four tables and ten
 * views live in static vectors built on first use, and each statement builder takes one database
 * name and one table or view from them. Table and view bodies are kept as lines that the builders
 * join with newlines, so every SchemaTable line except the last carries its own comma. Builders
 * that name tables without their database put USE on the quoted database first, so their
 * statements must run in list order on one connection. The upgrade adds the occurrence key to a
 * tagevent that lacks it.
 */
#include "history/HistorySchema.h"

#include "history/HistoryConnection.h"

namespace qr::history {

namespace {

// The event log viewer's occurrences group tagevent by (EventName,
// DataDateTime) and take the first LogID of each: with this key the server
// reads the groups in order from the index alone, where without it it sorts
// every row of the table into a temporary table first (minutes over a few
// million rows).
QString occurrenceKey() { return QStringLiteral("`EventTime` (`EventName`, `DataDateTime`, `LogID`)"); }

} // namespace

// Returns the same four table definitions on every call: the function-local static is built once,
// on the first call, and lives to the program's end, so the returned reference stays valid. Each
// entry holds the table's name, a message text, and the lines of its CREATE TABLE body.
const std::vector<SchemaTable>& schemaTables()
{
    // Every body line but the last ends with a comma, because tableStatements joins them with bare
    // newlines; adding a line after the last one means moving the comma onto the old last line. In
    // taglog the primary key is (DataDateTime, ID), so one ID takes at most one row per instant,
    // and the AUTO_INCREMENT LogID keeps a unique index of its own, as the server requires of such
    // a column.
    static const std::vector<SchemaTable> t{
        {QStringLiteral("tagitem"),
         QStringLiteral("Can Not Create Database Table TagItem.."),
         {QStringLiteral("`LogID` int(11) NOT NULL AUTO_INCREMENT,"), QStringLiteral("`ID` int(11) NOT NULL,"),
          QStringLiteral("`ItemName` VARCHAR(255) NULL,"), QStringLiteral("`Description` VARCHAR(255) NULL,"),
          QStringLiteral("`Units` VARCHAR(255) NULL,"), QStringLiteral("`Minimum` DECIMAL(15,5) DEFAULT 0,"),
          QStringLiteral("`Maximum` DECIMAL(15,5) DEFAULT 0,"), QStringLiteral("`Location` VARCHAR(255) NULL,"),
          QStringLiteral("`Latitude` VARCHAR(255) NULL,"), QStringLiteral("`Longitude` VARCHAR(255) NULL,"),
          QStringLiteral("`Elevation` VARCHAR(255) NULL,"), QStringLiteral("PRIMARY KEY (`LogID`),"),
          QStringLiteral("KEY `ID` (`ID`),"), QStringLiteral("KEY `ItemName` (`ItemName`)")}},
        {QStringLiteral("taglog"),
         QStringLiteral("Can Not Create Database Table TagLog.."),
         {QStringLiteral("`LogID` int(11) NOT NULL AUTO_INCREMENT,"), QStringLiteral("`ID` int(11) NOT NULL,"),
          QStringLiteral("`DataDateTime` datetime(6) DEFAULT NULL,"),
          QStringLiteral("`DataValue` DECIMAL(15,5) DEFAULT 0,"), QStringLiteral("`PostToServer` tinyint(1) DEFAULT 0,"),
          QStringLiteral("PRIMARY KEY (`DataDateTime`, `ID`) USING BTREE,"),
          QStringLiteral("UNIQUE INDEX `LogID` (`LogID`) USING BTREE,"),
          // the strip chart reads one variable's newest rows through these
          QStringLiteral("KEY `ID` (`ID`, `DataDateTime`),"), QStringLiteral("KEY `DataDateTime` (`DataDateTime`)")}},
        {QStringLiteral("tagevent"),
         QStringLiteral("Can Not Create Database Table TagEvent.."),
         {QStringLiteral("`LogID` int(11) NOT NULL AUTO_INCREMENT,"), QStringLiteral("`EventName` Varchar(255) NOT NULL,"),
          QStringLiteral("`DataDateTime` datetime(6) DEFAULT NULL,"), QStringLiteral("`ID` int(11) NOT NULL,"),
          QStringLiteral("`DataValue` VARCHAR(100) NULL DEFAULT NULL,"),
          QStringLiteral("`PostToServer` tinyint(1) DEFAULT 0,"), QStringLiteral("PRIMARY KEY (`LogID`),"),
          QStringLiteral("KEY `EventName` (`DataDateTime`),"), QStringLiteral("KEY `DataDateTime` (`DataDateTime`),"),
          QStringLiteral("KEY `ID` (`ID`),"), QStringLiteral("KEY `DataValue` (`DataValue`),"),
          QStringLiteral("KEY `PostToServer` (`PostToServer`),"), QStringLiteral("KEY ") + occurrenceKey()}},
        {QStringLiteral("alarmlog"),
         QStringLiteral("Can Not Create Database Table AlarmLog.."),
         {QStringLiteral("`LogID` int(11) NOT NULL AUTO_INCREMENT,"), QStringLiteral("`ID` int(11) NOT NULL,"),
          QStringLiteral("`AlarmDateTime` datetime(6) DEFAULT NULL,"),
          QStringLiteral("`DataValue` DECIMAL(15,5) DEFAULT 0,"), QStringLiteral("`LowLimit` DECIMAL(15,5) DEFAULT 0,"),
          QStringLiteral("`HighLimit` DECIMAL(15,5) DEFAULT 0,"), QStringLiteral("`AlarmMessage` Varchar(255) NOT NULL,"),
          QStringLiteral("`AlarmFlag` int(1) NOT NULL,"), QStringLiteral("`AlarmPriority` int(1) NOT NULL,"),
          QStringLiteral("`PostToServer` tinyint(1) DEFAULT 0,"), QStringLiteral("PRIMARY KEY (`LogID`),"),
          QStringLiteral("KEY `ID` (`ID`),"), QStringLiteral("KEY `DataValue` (`DataValue`),"),
          QStringLiteral("KEY `PostToServer` (`PostToServer`),"), QStringLiteral("KEY `AlarmDateTime` (`AlarmDateTime`)")}},
    };
    return t;
}

// Built once, like schemaTables, for the ten views; the first text of each entry is the name
// viewStatements creates it under, and its lines make up the SELECT.
const std::vector<SchemaView>& schemaViews()
{
    // viewtodaymod selects from viewmodus, so viewmodus stays ahead of it: creating the views in
    // vector order finds it already there.
    static const std::vector<SchemaView> v{
        {QStringLiteral("viewitemlog"), QStringLiteral("ViewItemLog"),
         {QStringLiteral("SELECT taglog.ID, taglog.LogID, taglog.DataDateTime AS Tanggal, taglog.DataValue"),
          QStringLiteral("FROM taglog "), QStringLiteral("ORDER BY taglog.ID, taglog.LogID, taglog.DataDateTime;")}},
        {QStringLiteral("viewlastlog"), QStringLiteral("ViewLastLog"),
         {QStringLiteral("SELECT a.ID,"),
          QStringLiteral("(SELECT DataDateTime from taglog WHERE LogID=MAX(a.LogID)) AS DataDateTime,"),
          QStringLiteral("(SELECT DataValue from taglog WHERE LogID=MAX(a.LogID)) AS DataValue"),
          QStringLiteral("FROM taglog a "), QStringLiteral("GROUP BY a.ID ORDER BY a.ID, a.LogID;")}},
        {QStringLiteral("viewmodus"), QStringLiteral("viewmodus"),
         {QStringLiteral("SELECT taglog.id, taglog.DataValue, Count(*) AS TotRec"), QStringLiteral("FROM taglog "),
          QStringLiteral("WHERE DATE(taglog.DataDateTime) = DATE(NOW())"), QStringLiteral("GROUP BY 1,2"),
          QStringLiteral("ORDER BY taglog.id, TotRec DESC;")}},
        {QStringLiteral("viewtodaymod"), QStringLiteral("viewtodaymod"),
         {QStringLiteral("SELECT ID,DataValue, TotRec FROM viewmodus GROUP BY 1 ;")}},
        {QStringLiteral("viewsummary"), QStringLiteral("ViewSummary"),
         {QStringLiteral("SELECT taglog.ID, Count(*) AS TotRec, MAX(taglog.DataDateTime) AS MaxDate, "
                         "MAX(taglog.DataValue) AS MaxData, MIN(taglog.DataDateTime) AS MinDate, "
                         "MIN(taglog.DataValue) AS MinData, AVG(taglog.DataValue) AS AvgData"),
          QStringLiteral("FROM taglog "), QStringLiteral("GROUP BY taglog.ID;")}},
        {QStringLiteral("viewtoday"), QStringLiteral("viewtoday"),
         {QStringLiteral("SELECT ID, Count(*) AS TotRec, MAX(DataDateTime) AS MaxDate, MAX(DataValue) AS MaxData, "
                         "MIN(DataDateTime) AS MinDate, MIN(DataValue) AS MinData, AVG(DataValue) AS AvgData"),
          QStringLiteral("FROM taglog "), QStringLiteral("WHERE DATE(DataDateTime) = DATE(NOW()) GROUP BY 1;")}},
        {QStringLiteral("viewtop"), QStringLiteral("ViewTop"),
         {QStringLiteral("SELECT taglog.ID, taglog.DataDateTime AS Tanggal, taglog.DataValue"),
          QStringLiteral("FROM taglog "), QStringLiteral("ORDER BY taglog.ID, taglog.DataDateTime DESC"),
          QStringLiteral("LIMIT 500;")}},
        {QStringLiteral("viewevent"), QStringLiteral("ViewEvent"),
         {QStringLiteral("SELECT tagevent.EventName, tagevent.DataDateTime, COUNT(*) AS TotalItem, "
                         "MIN(tagevent.LogID) AS StartLogID "),
          QStringLiteral("FROM tagevent"), QStringLiteral("GROUP BY 1,2;")}},
        {QStringLiteral("lastalarm"), QStringLiteral("LastAlarm"),
         {QStringLiteral("SELECT alarmlog.AlarmDateTime, alarmlog.AlarmFlag, alarmlog.AlarmMessage, alarmlog.ID, "
                         "alarmlog.DataValue"),
          QStringLiteral("FROM alarmlog WHERE alarmlog.AlarmFlag > 0"),
          QStringLiteral("ORDER BY alarmlog.AlarmDateTime DESC"), QStringLiteral("LIMIT 1;")}},
        {QStringLiteral("viewalarm"), QStringLiteral("ViewAlarm"),
         {QStringLiteral("SELECT alarmlog.ID, alarmlog.AlarmDateTime AS Tanggal,  alarmlog.AlarmMessage, "
                         "alarmlog.DataValue, alarmlog.LowLimit, alarmlog.HighLimit, alarmlog.AlarmFlag, "
                         "alarmlog.AlarmPriority"),
          QStringLiteral("FROM alarmlog"), QStringLiteral("ORDER BY alarmlog.ID, alarmlog.AlarmDateTime;")}},
    };
    return v;
}

// Two statements: foreign key checks off for the session, then the database created in latin1, the
// character set the tables use too. With no IF NOT EXISTS, the CREATE DATABASE fails on a database
// that already exists.
QStringList databaseStatements(const QString& database)
{
    return {QStringLiteral("SET FOREIGN_KEY_CHECKS=0;"),
            QStringLiteral("CREATE DATABASE ") + HistoryConnection::quoteIdentifier(database)
                + QStringLiteral("\nCHARACTER SET 'latin1'\nCOLLATE 'latin1_swedish_ci';")};
}

// USE comes first because the DROP and CREATE name the table without its database. For tagitem
// with drop true, the list is USE on the quoted name, DROP TABLE IF EXISTS `tagitem`, then the
// CREATE: three statements. With drop false it holds two, and the CREATE fails on an existing
// table, since it has no IF NOT EXISTS.
QStringList tableStatements(const QString& database, const SchemaTable& table, bool drop)
{
    QStringList out{QStringLiteral("USE ") + HistoryConnection::quoteIdentifier(database) + QLatin1Char(';')};
    if (drop) out << QStringLiteral("DROP TABLE IF EXISTS `") + table.name + QStringLiteral("`;");
    // The body lines sit one per line between the parentheses. Aria is a MariaDB engine, so this
    // statement expects a MariaDB server.
    out << QStringLiteral("CREATE TABLE `") + table.name + QStringLiteral("` (\n") + table.lines.join(QLatin1Char('\n'))
               + QStringLiteral("\n) ENGINE=Aria DEFAULT CHARSET=latin1 ROW_FORMAT=DYNAMIC;");
    return out;
}

// A single statement that names tagevent together with its database, so it needs no USE before it.
// It uses the same occurrenceKey text as the CREATE TABLE, so a new table and an upgraded one
// carry the same key.
QStringList upgradeStatements(const QString& database)
{
    // IF NOT EXISTS: a database that has it already is not copied again
    return {QStringLiteral("ALTER TABLE ") + HistoryConnection::quoteIdentifier(database)
            + QStringLiteral(".`tagevent` ADD KEY IF NOT EXISTS ") + occurrenceKey()};
}

// USE on the quoted database, then CREATE OR REPLACE, which replaces a view of that name instead
// of failing, so the pair can run again over a database that has the views already.
QStringList viewStatements(const QString& database, const SchemaView& view)
{
    return {QStringLiteral("USE ") + HistoryConnection::quoteIdentifier(database) + QLatin1Char(';'),
            QStringLiteral("CREATE OR REPLACE ALGORITHM = MERGE VIEW  `") + view.name + QStringLiteral("` AS \n")
                + view.lines.join(QLatin1Char('\n'))};
}

} // namespace qr::history
