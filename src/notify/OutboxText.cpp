/*
 * Turns an outbox row's fields into what each channel sends: the channel of a subject and its
 * name, the bot's encoded text and chat ids, the priority number, the REST path, the Basic
 * authorization and the SQL action's placeholder values as a JSON object. bindPlaceholders walks
 * the statement from left to right. literalEnd finds where each quoted literal ends and
 * literalText decodes it. verbatimEnd skips comments and backquoted identifiers whole. The plain
 * text between them goes through bindBare. A literal becomes one parameter only when
 * placeholderNames, using the template expansion, finds a name in it that has a value.
 */
#include "notify/OutboxText.h"

#include "text/TextTemplates.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <algorithm>

namespace qr::notify {

// The subject is upper-cased before the comparisons, so "sql", "Sql" and "SQL" all give
// Channel::Sql; an empty subject matches no keyword and gives Channel::Email.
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
    // Channel::Email breaks out to the single return after the switch.
    case Channel::Email: break;
    }
    return QStringLiteral("EMAIL");
}

QByteArray botText(const QString& body)
{
    QString text = body;
    // Only the degree sign is swapped before encoding; QUrl then percent-encodes the UTF-8 text,
    // so a blank becomes "%20".
    text.replace(QChar(0x00B0), QStringLiteral("deg "));
    return QUrl::toPercentEncoding(text);
}

QStringList botChatIds(const QString& sendTo)
{
    auto clean = [](QString id) { return id.remove(QLatin1Char('"')).trimmed(); };
    // close is the first "]", so "[a]b]" fails the check below and becomes one id, the whole
    // trimmed text.
    const int close = sendTo.indexOf(QLatin1Char(']'));
    if (!sendTo.startsWith(QLatin1Char('[')) || close != sendTo.size() - 1) return {sendTo.trimmed()};
    QStringList ids;
    QString rest = sendTo.mid(1, sendTo.size() - 2);
    // Example: the inner text "\"12\":34" gives "12" up to the first colon with its quotes
    // removed, then "34" as the last id.
    while (!rest.isEmpty()) {
        const int colon = rest.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            ids << clean(rest);
            break;
        }
        ids << clean(rest.left(colon));
        rest = rest.mid(colon + 1);
    }
    // A part of only quotes or blanks, or the gap in "a::b", leaves an empty id, which is dropped
    // here; "[]" gives an empty list.
    ids.removeAll(QString());
    return ids;
}

int xPriority(const QString& word)
{
    static const QStringList words{QStringLiteral("Highest"), QStringLiteral("High"), QStringLiteral("Normal"),
                                   QStringLiteral("Low"), QStringLiteral("Lowest")};
    // indexOf is case-sensitive, so "high" gives 6, while "Normal" sits at index 2 and gives 3.
    const int i = words.indexOf(word);
    return i < 0 ? 6 : i + 1;
}

QString restPath(const QString& longName, const QString& bcc)
{
    // Example: longName "api" with bcc "/items" gives "/api/items". With an empty bcc, "api" gets
    // its leading slash from the next line.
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
    // std::map hands the names over in sorted order, and QJsonObject keeps its keys sorted, so
    // equal maps pack to the same compact text.
    for (const auto& [name, value] : values) o.insert(name, value);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

PlaceholderValues unpackPlaceholderValues(const QString& packed)
{
    PlaceholderValues values;
    // Text that is not a JSON object, empty text included, gives an empty map; a value that is not
    // a JSON string reads as an empty string.
    const QJsonDocument doc = QJsonDocument::fromJson(packed.toUtf8());
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) values[it.key()] = it.value().toString();
    return values;
}

namespace {

// Binds the bare placeholders of a stretch of statement text outside
// literals, identifiers and comments.
void bindBare(QStringView text, const PlaceholderValues& values, BoundStatement& b)
{
    // from is the first character of the stretch not yet copied into b.sql.
    qsizetype from = 0;
    while (true) {
        const qsizetype open = text.indexOf(QLatin1Char('{'), from);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('}'), open + 1);
        // With no further "{", or no "}" after it, the loop stops and the rest is copied
        // unchanged.
        if (close < 0) break;
        const auto it = values.find(text.mid(open + 1, close - open - 1).toString());
        // An unknown name copies only up to its "{" and searches again from the next character, so
        // an inner placeholder can still bind: with a value for b, "{a{b}" gives "{a?".
        if (it == values.end()) {
            b.sql += text.mid(from, open + 1 - from);
            from = open + 1;
            continue;
        }
        b.sql += text.mid(from, open - from);
        b.sql += QLatin1Char('?');
        // The value goes into b.values at the moment its "?" is written, so both keep the same
        // order.
        b.values << it->second;
        from = close + 1;
    }
    b.sql += text.mid(from);
}

// The index of the quote that closes the literal opened at `open`; -1 when
// the statement ends first. A doubled quote and a backslash escape stay inside.
qsizetype literalEnd(QStringView s, qsizetype open)
{
    const QChar quote = s[open];
    for (qsizetype i = open + 1; i < s.size(); ++i) {
        // A backslash skips the character after it, so an escaped quote does not close the
        // literal; a doubled quote is stepped over as one unit.
        if (s[i] == u'\\') {
            ++i;
        } else if (s[i] == quote) {
            if (i + 1 < s.size() && s[i + 1] == quote) ++i;
            else return i;
        }
    }
    return -1;
}

// A literal's text as the server reads it.
QString literalText(QStringView raw, QChar quote)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        // Example: with quote ', the raw text it''s gives it's, and a\tb gives a, a tab and b.
        if (c == quote && i + 1 < raw.size() && raw[i + 1] == quote) {
            out += quote;
            ++i;
        } else if (c == u'\\' && i + 1 < raw.size()) {
            const QChar e = raw[++i];
            switch (e.unicode()) {
            case u'0': out += QChar(0); break;
            case u'b': out += QChar(8); break;
            case u'n': out += QChar(10); break;
            case u'r': out += QChar(13); break;
            case u't': out += QChar(9); break;
            case u'Z': out += QChar(26); break;
            case u'%':
            case u'_': out += c; out += e; break; // kept for LIKE patterns
            // Any other escaped character stands for itself, so a doubled backslash gives one
            // backslash.
            default: out += e; break;
            }
        } else {
            out += c;
        }
    }
    return out;
}

// Where a comment or `identifier` that starts at i ends (one past it), or -1
// when none starts there.
qsizetype verbatimEnd(QStringView s, qsizetype i)
{
    const QChar c = s[i];
    const QChar next = i + 1 < s.size() ? s[i + 1] : QChar();
    auto endOfLine = [&] {
        const qsizetype nl = s.indexOf(QLatin1Char('\n'), i);
        return nl < 0 ? s.size() : nl;
    };
    // The end returned is the "\n" itself, which the caller then scans as plain text; a comment on
    // the last line runs to the end.
    if (c == u'#') return endOfLine();
    // "--" starts a comment only before whitespace, a control character or the end, so "5--1" is
    // not taken as a comment.
    if (c == u'-' && next == u'-' && (i + 2 >= s.size() || s[i + 2].isSpace() || s[i + 2] < QChar(32))) return endOfLine();
    if (c == u'/' && next == u'*') {
        const qsizetype close = s.indexOf(QLatin1String("*/"), i + 2);
        return close < 0 ? s.size() : close + 2;
    }
    if (c == u'`') {
        for (qsizetype j = i + 1; j < s.size(); ++j) {
            if (s[j] != u'`') continue;
            if (j + 1 < s.size() && s[j + 1] == u'`') ++j;
            else return j + 1;
        }
        return s.size();
    }
    return -1;
}

} // namespace

BoundStatement bindPlaceholders(const QString& statement, const PlaceholderValues& values)
{
    const QStringView s(statement);
    BoundStatement b;
    qsizetype plainFrom = 0; // start of the text not yet copied, where bare placeholders are bound
    // Copies the plain text before a verbatim stretch first, so the output keeps the statement's
    // order; plainFrom then moves past the stretch.
    auto copyVerbatim = [&](qsizetype from, qsizetype to) {
        bindBare(s.mid(plainFrom, from - plainFrom), values, b);
        b.sql += s.mid(from, to - from);
        plainFrom = to;
    };
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype close = literalEnd(s, i);
            if (close < 0) {
                // an unfinished literal: the server refuses the statement as written
                copyVerbatim(i, s.size());
                return b;
            }
            const QString text = literalText(s.mid(i + 1, close - i - 1), c);
            const QStringList names = placeholderNames(text);
            // The literal is bound when any name the expansion finds in its decoded text has a
            // value.
            const bool bound = std::any_of(names.begin(), names.end(), [&](const QString& n) { return values.count(n); });
            if (bound) {
                // The plain text before the literal is bound first, so its "?" come before this
                // one, as do their values.
                bindBare(s.mid(plainFrom, i - plainFrom), values, b);
                b.sql += QLatin1Char('?');
                // Names without a value are put back as "{name}"; with Name = "X", 'Mr {Name}
                // {Other}' binds "Mr X {Other}".
                b.values << expandTemplate(text, [&](const QString& name) {
                    const auto it = values.find(name);
                    return it == values.end() ? QLatin1Char('{') + name + QLatin1Char('}') : it->second;
                });
                // The quotes are consumed with the literal: one "?" stands for all of it.
                plainFrom = close + 1;
            } else {
                copyVerbatim(i, close + 1);
            }
            i = close + 1;
            continue;
        }
        // Only a comment or a backquoted identifier returns an end; any other character stays in
        // the plain stretch.
        const qsizetype end = verbatimEnd(s, i);
        if (end < 0) {
            ++i;
            continue;
        }
        copyVerbatim(i, end);
        i = end;
    }
    // The plain text after the last literal or verbatim stretch.
    bindBare(s.mid(plainFrom), values, b);
    return b;
}

QStringList placeholderNames(const QString& text)
{
    QStringList names;
    // The callback returns an empty string, so the expanded text is thrown away; only the names
    // are kept, each once, in the order first found.
    expandTemplate(text, [&names](const QString& name) {
        if (!names.contains(name)) names << name;
        return QString();
    });
    return names;
}

} // namespace qr::notify
