#pragma once
// The one account every outbox channel uses: the first row of MailConfig.
// Host and Port name the SMTP, HTTP or MariaDB server; Account is the
// sender address (and the HTTP method of CRUD and REST); LongName the HTTP
// path or the database; Password the SMTP, Basic or database password or
// the bot token. The password is sent on, never logged or shown.
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace qr::notify {

struct MailAccount {
    int ID = 0;
    QString Host;
    int Port = 25;
    QString Account;
    QString UserName;
    QString LongName;
    QString Password;
};

// The first row (lowest ID); nullopt when the table holds none. Throws
// EDatabaseError when it cannot be read.
std::optional<MailAccount> readMailAccount(const QSqlDatabase& db);

// Opening the account page: the first row, made with the defaults (Port 25,
// every text empty) when there is none.
MailAccount ensureMailAccount(const QSqlDatabase& db);

// Writes the row back by its ID.
void saveMailAccount(const QSqlDatabase& db, const MailAccount& account);

} // namespace qr::notify
