/*
 * Creates, reads and updates the single-row settings tables of the configuration database. The
 * ensure functions run a count query and append a default row only to an empty table. The read
 * functions build a Row over the table's lowest-ID row and convert each column with checks that
 * name the table and column. recordLastKnownError and clearLastKnownError update that same
 * lowest-ID row, turning database exceptions into a false result. serialSettingsFromTagAlarm
 * converts the TagAlarm texts into a SerialSettings value, one column at a time, through
 * applyTagAlarmText.
 */
#include "shell/SettingsRows.h"

#include "platform/ConfigDatabase.h"
#include "platform/SqlExec.h"
#include "common/AppException.h"
#include "text/ColumnText.h"
#include "text/QuotedText.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace qr::settings {

namespace {


// count(*) yields one row even for an empty table. If that row cannot be read, the table counts as
// not empty, so no default row is appended.
bool isEmpty(QSqlDatabase db, const QString& table)
{
    QSqlQuery q = execSql(db, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table));
    return q.next() && q.value(0).toInt() == 0;
}

// A row of one table, read by column name with checks that name the column.
class Row {
public:
    // The row is the one with the lowest value of orderKey. This is the same row that the UPDATE
    // statements target with min(ID). found() is false when the table has no rows.
    Row(QSqlDatabase db, const QString& table, const QString& orderKey)
        : m_table(table), m_query(execSql(db, QStringLiteral("SELECT * FROM \"%1\" ORDER BY \"%2\" LIMIT 1").arg(table, orderKey)))
    {
        m_found = m_query.next();
    }
    bool found() const { return m_found; }

    // The column is looked up before the found check, so a misspelt column throws even on an empty
    // table. With no row, every known column reads as a null QVariant.
    QVariant raw(const QString& column) const
    {
        const int i = m_query.record().indexOf(column);
        if (i < 0) throw databaseError(QStringLiteral("%1: field '%2' not found").arg(m_table, column));
        return m_found ? m_query.value(i) : QVariant();
    }
    // The text is trimmed and compared case-insensitively to true/false before any number is
    // tried. For example, " TRUE " is true and "-1" is true because it is a nonzero number. "yes"
    // throws, and a null value gives nullValue.
    bool boolean(const QString& column, bool nullValue = false) const
    {
        const QVariant v = raw(column);
        if (v.isNull()) return nullValue;
        const QString t = v.toString().trimmed().toLower();
        if (t == QLatin1String("true")) return true;
        if (t == QLatin1String("false")) return false;
        bool ok = false;
        const qlonglong n = t.toLongLong(&ok);
        if (!ok) throw convertError(QStringLiteral("%1.%2: '%3' is not a valid Boolean value").arg(m_table, column, quotedText(v.toString())));
        return n != 0;
    }
    // The trimmed text must parse as an int. "12.0" or "abc" throws a convert error that quotes
    // the value, while a null value or an empty table gives nullValue.
    int integer(const QString& column, int nullValue) const
    {
        const QVariant v = raw(column);
        if (v.isNull()) return nullValue;
        bool ok = false;
        const int n = v.toString().trimmed().toInt(&ok);
        if (!ok) throw convertError(QStringLiteral("%1.%2: '%3' is not a valid integer value").arg(m_table, column, quotedText(v.toString())));
        return n;
    }
    QString text(const QString& column) const { return raw(column).toString(); }

private:
    QString m_table;
    QSqlQuery m_query;
    bool m_found = false;
};

} // namespace

// The values inserted here match the defaults of TagInitFlags: EditModbus, EnableEvent and
// ShowMenu on, the others off, and broker port 1883.
bool ensureTagInitRow(QSqlDatabase db)
{
    if (!isEmpty(db, QStringLiteral("TagInit"))) return false;
    execSql(db, QStringLiteral("INSERT INTO TagInit (ShowDateTime, LockPanel, EditModbus, EnableEvent, ShowNewsTicker, ShowMenu,"
                           " LastKnownError, EnableMQTTBroker, MQTTBrokerPort) VALUES (0, 0, 1, 1, 0, 1, 0, 0, 1883)"));
    return true;
}

bool ensureConfigurasiRow(QSqlDatabase db)
{
    if (!isEmpty(db, QStringLiteral("configurasi"))) return false;
    execSql(db, QStringLiteral("INSERT INTO configurasi (MySQLHost, MySQLPort, MySQLUserName, MySQLPassword, MySQLDatabaseName,"
                           " MySQLDirect, SendTimeOut) VALUES ('127.0.0.1', 3306, 'root', '', 'DataLog', 1, 15)"));
    return true;
}

bool ensureTagAlarmRow(QSqlDatabase db)
{
    if (!isEmpty(db, QStringLiteral("TagAlarm"))) return false;
    // applyTagAlarmText compares Parity and FlowControls texts exactly against "None" and similar
    // values. So 'NONE' from this row matches nothing and leaves those two settings as the base
    // had them.
    execSql(db, QStringLiteral("INSERT INTO TagAlarm (Port, BaudRate, StopBits, DataBits, Parity, FlowControls, SendOn, SendOff)"
                           " VALUES ('COM3', '9600', '1', '8', 'NONE', 'NONE', '[ON]', '[OFF]')"));
    return true;
}

bool ensureDefaultPanel(QSqlDatabase db, double nowDayCount)
{
    if (!isEmpty(db, QStringLiteral("TagPanel"))) return false;
    // nowDayCount is bound through execSql's value list rather than pasted into the SQL text.
    execSql(db, QStringLiteral("INSERT INTO TagPanel (PanelName, MenuID, MenuLine1, MenuLine2, BackgroundColor, LandingPanel,"
                           " CreateDateTime) VALUES ('Main Panel', 1, 'Home', '', 13421772, 1, ?)"),
        {nowDayCount});
    return true;
}

bool ensureBrokerRow(QSqlDatabase db)
{
    if (!isEmpty(db, QStringLiteral("Broker"))) return false;
    execSql(db, QStringLiteral("INSERT INTO Broker (IPAddress, PortNumber, ClientName, UserName, Password, WillRetain, WillQOS,"
                           " WillFlag, CleanSession, AutoReconnect, QoS, WillTopic, WillMessage, KeepAlive, ConnectionTimeOut)"
                           " VALUES ('', 1883, '', '', '', 0, 0, 0, 1, 1, 0, '', '', 60, 30)"));
    return true;
}

TagInitRow readTagInit(QSqlDatabase db)
{
    // Because ID orders the rows, this reads the same row that recordLastKnownError and
    // clearLastKnownError update. With no row at all, every flag reads false and the port reads
    // 1883.
    const Row r(db, QStringLiteral("TagInit"), QStringLiteral("ID"));
    TagInitRow out;
    TagInitFlags& f = out.flags;
    f.ShowDateTime = r.boolean(QStringLiteral("ShowDateTime"));
    f.LockPanel = r.boolean(QStringLiteral("LockPanel"));
    f.EditModbus = r.boolean(QStringLiteral("EditModbus"));
    f.EnableEvent = r.boolean(QStringLiteral("EnableEvent"));
    f.ShowNewsTicker = r.boolean(QStringLiteral("ShowNewsTicker"));
    f.ShowMenu = r.boolean(QStringLiteral("ShowMenu"));
    f.HideBottomPanel = r.boolean(QStringLiteral("HideBottomPanel"));
    f.EnableMQTTBroker = r.boolean(QStringLiteral("EnableMQTTBroker"));
    f.MQTTBrokerPort = r.integer(QStringLiteral("MQTTBrokerPort"), 1883);
    f.MQTTBrokerAddress = r.text(QStringLiteral("MQTTBrokerAddress")).trimmed();
    // LastKnownError is kept outside flags, so the flags can be copied to the window without it.
    out.LastKnownError = r.boolean(QStringLiteral("LastKnownError"));
    out.ErrorMessage = r.text(QStringLiteral("ErrorMessage"));
    return out;
}

HistoryServerSettings readHistoryServerSettings(QSqlDatabase db)
{
    const Row r(db, QStringLiteral("configurasi"), QStringLiteral("ID"));
    HistoryServerSettings h;
    h.Server = r.text(QStringLiteral("MySQLHost"));
    // A null port or timeout becomes 0 here, not a default such as 3306.
    h.Port = r.integer(QStringLiteral("MySQLPort"), 0);
    h.ConnectionTimeOut = r.integer(QStringLiteral("SendTimeOut"), 0);
    h.Database = r.text(QStringLiteral("MySQLDatabaseName"));
    h.User = r.text(QStringLiteral("MySQLUserName"));
    h.Password = r.text(QStringLiteral("MySQLPassword"));
    h.Direct = r.boolean(QStringLiteral("MySQLDirect"));
    return h;
}

EditorCredentials readEditorCredentials(QSqlDatabase db)
{
    const Row r(db, QStringLiteral("configurasi"), QStringLiteral("ID"));
    return {r.text(QStringLiteral("UserName")), r.text(QStringLiteral("Password"))};
}

bool recordLastKnownError(QSqlDatabase db, const QString& message, bool* held)
{
    try {
        // the record must not be lost because the row is not written yet
        ensureTagInitRow(db);
        // This runs after ensureTagInitRow, so the WHERE clause finds a row. A failure in either
        // statement lands in the catch and gives false.
        execSql(db, QStringLiteral("UPDATE TagInit SET LastKnownError = 1, ErrorMessage = ? WHERE ID = (SELECT min(ID) FROM TagInit)"),
            {fitColumn(message)});
        return true;
    } catch (const AppException& e) {
        if (held) *held = ConfigDatabase::isHeldFailure(e.className(), e.message());
        return false;
    }
}

bool clearLastKnownError(QSqlDatabase db, bool* held)
{
    try {
        // Unlike recordLastKnownError, this does not add a default row first. held is written only
        // on the failure path, so callers should initialise it.
        execSql(db, QStringLiteral("UPDATE TagInit SET LastKnownError = 0, ErrorMessage = NULL WHERE ID = (SELECT min(ID) FROM TagInit)"));
        return true;
    } catch (const AppException& e) {
        if (held) *held = ConfigDatabase::isHeldFailure(e.className(), e.message());
        return false;
    }
}

void applyTagAlarmText(SerialSettings& s, const QString& column, const QString& t)
{
    using P = SerialSettings::Parity;
    using F = SerialSettings::Flow;
    // Texts are matched without trimming. "9600" sets 9600, but " 9600" or "9601" leaves BaudRate
    // unchanged. A column name not handled below changes nothing.
    if (column == QLatin1String("BaudRate")) {
        static const QStringList rates{"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200",
                                       "38400", "56000", "57600", "115200", "128000", "256000"};
        if (rates.contains(t)) s.BaudRate = t.toInt();
    } else if (column == QLatin1String("StopBits")) {
        // "1.5" maps to 1.5, which configureComPort turns into OneAndHalfStop.
        if (t == QLatin1String("1")) s.StopBits = 1;
        else if (t == QLatin1String("1.5")) s.StopBits = 1.5;
        else if (t == QLatin1String("2")) s.StopBits = 2;
    } else if (column == QLatin1String("DataBits")) {
        if (t == QLatin1String("5") || t == QLatin1String("6") || t == QLatin1String("7") || t == QLatin1String("8"))
            s.DataBits = t.toInt();
    } else if (column == QLatin1String("Parity")) {
        if (t == QLatin1String("None")) s.parity = P::None;
        else if (t == QLatin1String("Odd")) s.parity = P::Odd;
        else if (t == QLatin1String("Even")) s.parity = P::Even;
        else if (t == QLatin1String("Mark")) s.parity = P::Mark;
        else if (t == QLatin1String("Space")) s.parity = P::Space;
    } else if (column == QLatin1String("FlowControls")) {
        if (t == QLatin1String("Hardware")) s.flow = F::Hardware;
        else if (t == QLatin1String("Software")) s.flow = F::Software;
        else if (t == QLatin1String("None")) s.flow = F::None;
        else if (t == QLatin1String("Custom")) s.flow = F::Custom;
    }
}

SerialSettings serialSettingsFromTagAlarm(QSqlDatabase db, SerialSettings s)
{
    const Row r(db, QStringLiteral("TagAlarm"), QStringLiteral("ID"));
    // With no TagAlarm row, the base settings come back untouched, including PortName, SendOn and
    // SendOff.
    if (!r.found()) return s;
    s.PortName = r.text(QStringLiteral("Port"));
    // The five listed columns pass through applyTagAlarmText. Port, SendOn and SendOff are taken
    // as stored, even when empty.
    for (const char* c : {"BaudRate", "StopBits", "DataBits", "Parity", "FlowControls"})
        applyTagAlarmText(s, QLatin1String(c), r.text(QLatin1String(c)));
    s.SendOn = r.text(QStringLiteral("SendOn"));
    s.SendOff = r.text(QStringLiteral("SendOff"));
    return s;
}

} // namespace qr::settings
