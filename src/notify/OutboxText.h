#pragma once
// The texts of the outbox channels: which channel a row's subject names, the
// bot's message text and chat ids, the e-mail priority header, the REST path
// and the SQL statement with its placeholders bound.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <map>

namespace qr::notify {

enum class Channel { Sql, Crud, Rest, Aveva, Bot, Email };

// The channel of an EmailSubject, compared upper-cased; anything that is no
// keyword is an e-mail with that subject.
Channel channelOf(const QString& emailSubject);
QString channelName(Channel channel); // "SQL", ..., "EMAIL"

// The bot's message text as it goes into the query: CR LF stays a line
// break, the degree sign becomes "deg ", and everything else that is not
// unreserved is percent-encoded ("Temp 25°C" gives "Temp%2025deg%20C").
QByteArray botText(const QString& body);

// The chat ids of a bot row's SendTo: a bracketed list "[a:b]" (its first
// "]" being its last character) gives each id between the ":" with double
// quotes removed; anything else is one chat id.
QStringList botChatIds(const QString& sendTo);

// The "X-Priority" value of an e-mail priority word (exact words):
// Highest 1, High 2, Normal 3, Low 4, Lowest 5, anything else 6.
int xPriority(const QString& word);

// The path of a CRUD or REST request: LongName when BCC is empty, otherwise
// "/" + LongName + BCC (no separator added); always with a leading "/".
QString restPath(const QString& longName, const QString& bcc);

// "Basic " + base64(user ":" password).
QByteArray basicAuthorization(const QString& user, const QString& password);

// The values of the "{Name}" placeholders of an SQL action, fixed when the
// row is queued. They travel in the row's BCC, which the SQL channel does not
// otherwise use, as a JSON object.
using PlaceholderValues = std::map<QString, QString>;
QString packPlaceholderValues(const PlaceholderValues& values);
PlaceholderValues unpackPlaceholderValues(const QString& packed);

struct BoundStatement {
    QString sql;          // every bound placeholder or quoted literal replaced by "?"
    QVariantList values;  // in the order of the "?"
};
// Scans the statement from the left as the server reads it. A bare "{Name}"
// whose name has a value becomes a bound parameter. A quoted literal ('...'
// or "...") that holds such a placeholder becomes one bound parameter in
// place of the whole literal: its text as the server would read it (doubled
// quotes and backslash escapes), with the values inserted once, so
// '{Name}' binds the value itself and 'Mr {Name}' binds "Mr " and the value.
// Literals without such a placeholder, `identifiers` and comments stay as
// written, as do braces whose name has no value (JSON literals, say).
BoundStatement bindPlaceholders(const QString& statement, const PlaceholderValues& values);

// The names of every "{Name}" of a template, as the template expansion finds
// them.
QStringList placeholderNames(const QString& text);

} // namespace qr::notify
