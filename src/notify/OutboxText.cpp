#include "notify/OutboxText.h"

#include "text/TextTemplates.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace qr::notify {

Channel channelOf(const QString& emailSubject)
{
    const QString s = emailSubject.toUpper();
    if (s == u"SQL") return Channel::Sql;
    if (s == u"CRUD") return Channel::Crud;
    if (s == u"REST") return Channel::Rest;
    if (s == u"AVEVA") return Channel::Aveva;
    if (s == u"BOT") return Channel::Bot;
    return Channel::Email;
}

QString channelName(Channel channel)
{
    switch (channel) {
    case Channel::Sql: return QStringLiteral("SQL");
    case Channel::Crud: return QStringLiteral("CRUD");
    case Channel::Rest: return QStringLiteral("REST");
    case Channel::Aveva: return QStringLiteral("AVEVA");
    case Channel::Bot: return QStringLiteral("BOT");
    case Channel::Email: break;
    }
    return QStringLiteral("EMAIL");
}

QByteArray botText(const QString& body)
{
    QString text = body;
    text.replace(QChar(0x00B0), QStringLiteral("deg "));
    return QUrl::toPercentEncoding(text);
}

QStringList botChatIds(const QString& sendTo)
{
    auto clean = [](QString id) { return id.remove(QLatin1Char('"')).trimmed(); };
    const int close = sendTo.indexOf(QLatin1Char(']'));
    if (!sendTo.startsWith(QLatin1Char('[')) || close != sendTo.size() - 1) return {sendTo.trimmed()};
    QStringList ids;
    QString rest = sendTo.mid(1, sendTo.size() - 2);
    while (!rest.isEmpty()) {
        const int colon = rest.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            ids << clean(rest);
            break;
        }
        ids << clean(rest.left(colon));
        rest = rest.mid(colon + 1);
    }
    ids.removeAll(QString());
    return ids;
}

int xPriority(const QString& word)
{
    static const QStringList words{QStringLiteral("Highest"), QStringLiteral("High"), QStringLiteral("Normal"),
                                   QStringLiteral("Low"), QStringLiteral("Lowest")};
    const int i = words.indexOf(word);
    return i < 0 ? 6 : i + 1;
}

QString restPath(const QString& longName, const QString& bcc)
{
    const QString path = bcc.isEmpty() ? longName : QLatin1Char('/') + longName + bcc;
    return path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
}

QByteArray basicAuthorization(const QString& user, const QString& password)
{
    return "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
}

QString packPlaceholderValues(const PlaceholderValues& values)
{
    QJsonObject o;
    for (const auto& [name, value] : values) o.insert(name, value);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

PlaceholderValues unpackPlaceholderValues(const QString& packed)
{
    PlaceholderValues values;
    const QJsonDocument doc = QJsonDocument::fromJson(packed.toUtf8());
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) values[it.key()] = it.value().toString();
    return values;
}

BoundStatement bindPlaceholders(const QString& statement, const PlaceholderValues& values)
{
    BoundStatement b;
    int from = 0;
    while (true) {
        const int open = statement.indexOf(QLatin1Char('{'), from);
        const int close = open < 0 ? -1 : statement.indexOf(QLatin1Char('}'), open + 1);
        if (close < 0) break;
        const auto it = values.find(statement.mid(open + 1, close - open - 1));
        if (it == values.end()) {
            b.sql += statement.mid(from, open + 1 - from);
            from = open + 1;
            continue;
        }
        b.sql += statement.mid(from, open - from);
        b.sql += QLatin1Char('?');
        b.values << it->second;
        from = close + 1;
    }
    b.sql += statement.mid(from);
    return b;
}

QStringList placeholderNames(const QString& text)
{
    QStringList names;
    expandTemplate(text, [&names](const QString& name) {
        if (!names.contains(name)) names << name;
        return QString();
    });
    return names;
}

} // namespace qr::notify
