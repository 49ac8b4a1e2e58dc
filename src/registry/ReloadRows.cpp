/*
 * Builds one SELECT over the chosen TagVariable columns and reads each row's cells by the place
 * each column took in that list. The constructor records those places and runs the statement
 * forward-only. next() then steps through the rows and turns a driver error into a database
 * exception instead of a silent end. The text, flag and integer readers each convert one cell of
 * the current row, reading NULL as empty text, false or 0.
 */
#include "registry/ReloadRows.h"

#include "common/AppException.h"

#include <QSqlError>
#include <QStringList>
#include <cmath>
#include <limits>

namespace qr::reload {

namespace {
// Indexed by Col, so the order must follow the enum's, and the Count bound stops a list longer
// than the enum from compiling.
const char* const Names[size_t(Col::Count)] = {
    "ID", "Notes", "TopicName", "EncryptionKey", "DecryptionKey", "DefaultData", "Scaling", "PublishName",
    "MesssageFormat", "DataType", "DataDisplay", "TagDataFormat", "RefreshInterval", "EnableAlarm", "IsAlarm",
    "MinValue", "LowLimit", "LowMessage", "HighLimit", "MaxValue", "HighMessage", "EnableSound", "SoundClip",
    "TopicID", "FunctionCode", "AddressRegister", "DataLogger", "QOS", "DUP", "Retain"};
} // namespace

const char* columnName(Col c) { return Names[size_t(c)]; }

RowReader::RowReader(const QSqlDatabase& db, const QString& source, std::initializer_list<Col> columns,
                     const QString& tail)
    : m_query(db), m_source(source)
{
    m_pos.fill(-1);
    QStringList names;
    int p = 0;
    for (Col c : columns) {
        names << QString::fromLatin1(columnName(c));
        // The column's place in the select list: columns {ID, Notes} give ID 0 and Notes 1,
        // whatever their enum values; a column left out stays at -1.
        m_pos[size_t(c)] = p++;
    }
    // Only the columns used: the driver reads every selected column of a row.
    QString statement = QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + source;
    if (!tail.isEmpty()) statement += QLatin1Char(' ') + tail;
    m_query.setForwardOnly(true);
    if (!m_query.exec(statement))
        throw databaseError(source + QStringLiteral(": ") + m_query.lastError().text());
}

bool RowReader::next()
{
    if (m_query.next()) return true;
    // A failed step also returns false, so the last error tells a walk that broke apart from one
    // that reached its end.
    if (m_query.lastError().isValid())
        throw databaseError(m_source + QStringLiteral(": ") + m_query.lastError().text());
    return false;
}

QString RowReader::text(Col c) const { return m_query.value(pos(c)).toString(); }

bool RowReader::flag(Col c) const
{
    const QVariant v = m_query.value(pos(c));
    if (v.isNull()) return false;
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
        return v.toLongLong() != 0;
    case QMetaType::Double:
        return v.toDouble() != 0.0;
    // Text is read first as a whole number, else only a caseless "true" counts: " 2 " and "TRUE"
    // give true, "yes" gives false.
    default: {
        const QString s = v.toString().trimmed();
        bool ok = false;
        const qlonglong n = s.toLongLong(&ok);
        if (ok) return n != 0;
        return s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    }
}

int RowReader::integer(Col c, bool& ok) const
{
    ok = true;
    const QVariant v = m_query.value(pos(c));
    if (v.isNull()) return 0;
    qlonglong n = 0;
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
        n = v.toLongLong();
        break;
    case QMetaType::Double: {
        const double d = v.toDouble();
        // A double passes only when it is finite and whole within 32 bits: 3.0 gives 3, while 2.5,
        // NaN and 3e9 set ok false.
        if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 2147483647.0) {
            ok = false;
            return 0;
        }
        n = qlonglong(d);
        break;
    }
    default:
        n = v.toString().trimmed().toLongLong(&ok, 10);
        break;
    }
    if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
        ok = false;
        return 0;
    }
    return int(n);
}

} // namespace qr::reload
