#pragma once
// Reads the TagVariable columns of one query (the table or one of its saved
// views) by position, resolved once per query. A NULL reads as the empty
// text, 0 or false; a number column that holds no whole number is reported
// to the caller, which decides what to use.
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <array>
#include <initializer_list>

namespace qr::reload {

enum class Col {
    ID, Notes, TopicName, EncryptionKey, DecryptionKey, DefaultData, Scaling, PublishName, MesssageFormat,
    DataType, DataDisplay, TagDataFormat, RefreshInterval, EnableAlarm, IsAlarm, MinValue, LowLimit,
    LowMessage, HighLimit, MaxValue, HighMessage, EnableSound, SoundClip, TopicID, FunctionCode,
    AddressRegister, DataLogger, QOS, DUP, Retain,
    Count
};

const char* columnName(Col c);

class RowReader {
public:
    // Runs "SELECT <columns> FROM <source> <tail>" on db (source and tail are
    // the program's own texts); throws EDatabaseError naming source when the
    // statement fails, for example for a missing table, view or column.
    RowReader(const QSqlDatabase& db, const QString& source, std::initializer_list<Col> columns,
              const QString& tail = QString());

    bool next();          // throws EDatabaseError when the walk fails
    const QString& source() const { return m_source; }

    QString text(Col c) const;
    bool flag(Col c) const;
    // 0 for NULL; ok is false (and 0 returned) when the value is no whole
    // number or does not fit 32 bits.
    int integer(Col c, bool& ok) const;
    QVariant raw(Col c) const { return m_query.value(pos(c)); }

private:
    int pos(Col c) const { return m_pos[size_t(c)]; }

    QSqlQuery m_query;
    QString m_source;
    std::array<int, size_t(Col::Count)> m_pos{};
};

} // namespace qr::reload
