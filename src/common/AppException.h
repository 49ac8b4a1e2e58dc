#pragma once
// The program's exception: carries the class name that file-log lines,
// error records and message boxes show ("Exception! EConvertError: ...").
#include <QString>
#include <stdexcept>

namespace qr {

class AppException : public std::runtime_error {
public:
    AppException(QString className, QString message)
        : std::runtime_error(message.toStdString()),
          m_className(std::move(className)), m_message(std::move(message)) {}

    const QString& className() const { return m_className; }
    const QString& message() const { return m_message; }

private:
    QString m_className;
    QString m_message;
};

// Conversion of a text that is no number, date or the like.
inline AppException convertError(const QString& message) { return {QStringLiteral("EConvertError"), message}; }
// A configuration or history database operation failed.
inline AppException databaseError(const QString& message) { return {QStringLiteral("EDatabaseError"), message}; }
// Index beyond a list ("List index out of bounds (%d)").
inline AppException listIndexError(int index)
{
    return {QStringLiteral("EStringListError"), QStringLiteral("List index out of bounds (%1)").arg(index)};
}

} // namespace qr
