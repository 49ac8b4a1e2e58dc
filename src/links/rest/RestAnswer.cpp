/*
 * Cuts a REST answer body into the row text that JsonRowReader reads, using plain text search
 * rather than a JSON parser. answerShape picks a shape from marker texts, and normaliseAnswer
 * passes the body to that shape's cutter or keeps it whole. clean then removes escaped and raw
 * line breaks and control characters. readPrefix splits the grid's prefix into a body variable, an
 * array key or a cell prefix.
 */
#include "links/rest/RestAnswer.h"

namespace qr::rest {

namespace {

// answerShape tests these markers in the order InfluxDB, ThingSpeak, Telegram, so a body holding
// more than one of them takes the first.
const QString InfluxMarker = QStringLiteral("\"statement_id\"");
const QString ThingSpeakMarker = QStringLiteral("\"feeds\":");
const QString TelegramMarker = QStringLiteral("\"ok\":true,\"result\":");

// Copy of `length` characters from `start` (0-based); nothing for a start
// outside the text or a length below 1, as a cut that finds no room.
QString cut(const QString& s, qsizetype start, qsizetype length)
{
    // QString::mid clamps a length that runs past the end, so only the start and a length below 1
    // need checking.
    if (start < 0 || start >= s.size() || length <= 0) return {};
    return s.mid(start, length);
}

QString influx(const QString& b)
{
    if (!b.contains(QLatin1String("\"values\":"))) return {};
    // The value rows follow the answer's last key: walk from key to key by
    // position, then end the text after the "]" of the first "]}" left.
    qsizetype from = 0;
    qsizetype end = b.size();
    for (;;) {
        // Each step jumps past a `":`, so the loop ends just after the body's last key, at the
        // value rows.
        const qsizetype k = b.indexOf(QLatin1String("\":"), from);
        if (k >= 0) {
            from = k + 2;
            continue;
        }
        const qsizetype e = b.indexOf(QLatin1String("]}"), from);
        if (e >= 0) end = e + 1;
        break;
    }
    QString s = b.mid(from, end - from);
    // For the tail `[["a",1],["b",2]]` these steps give `[{"t":"a","v":1},{"t":"b","v":2}}`, and
    // the last "}" then becomes "]".
    s.replace(QLatin1String("[\""), QLatin1String("{\"t\":\""));
    s.replace(QLatin1String("\","), QLatin1String("\",\"v\":"));
    s.replace(QLatin1Char(']'), QLatin1Char('}'));
    if (s.isEmpty()) return {};
    s[s.size() - 1] = QLatin1Char(']');

    const qsizetype v = s.indexOf(QLatin1String("\"v\":"));
    if (v >= 0) {
        const qsizetype close = s.indexOf(QLatin1Char('}'));
        const qsizetype upTo = close < 0 ? s.size() : close;
        // When the first row holds more than one value after its time, every comma gains an "x"
        // key and the "v" keys go: `{"t":"a","v":1,2}` becomes `{"t":"a","x":1,"x":2}`, while
        // `},{` is restored between objects.
        if (upTo > v && QStringView(s).mid(v, upTo - v).contains(QLatin1Char(','))) {
            s.replace(QLatin1String(","), QLatin1String(",\"x\":"));
            s.replace(QLatin1String("\"x\":{"), QLatin1String("{"));
            s.remove(QLatin1String("\"v\":"));
        }
    }
    return s;
}

QString thingSpeak(const QString& b)
{
    const qsizetype p = b.indexOf(ThingSpeakMarker);
    const qsizetype l = b.size();
    // `"feeds":` is eight characters long, so the cut starts after the "[" that follows it and
    // stops before the body's last character; the "[" is put back in front.
    return QLatin1Char('[') + cut(b, p + 9, l - p - 10);
}

QString telegram(const QString& b0)
{
    if (b0 == QLatin1String("{\"ok\":true,\"result\":[]}")) return {};
    // The marker is 19 characters long, so p + 19 is the "[" of the result list.
    const qsizetype p = b0.indexOf(TelegramMarker);
    const qsizetype q = b0.indexOf(QLatin1Char(']'));
    QString b = cut(b0, p + 19, q - 21) + QLatin1String("}]");

    const QLatin1String message("\"message\":");
    const qsizetype m = b.indexOf(message);
    const qsizetype l = b.size();
    const qsizetype e = b.indexOf(QLatin1String("\"entities\":"));
    if (!b.contains(QLatin1String("\"entities\""))) {
        b = QLatin1String("[{") + (m < 0 ? QString() : cut(b, m + 11, l - m - 13)) + QLatin1Char(']');
    } else {
        const qsizetype eLength = e < 0 ? 0 : l - e;
        b = QLatin1String("[{") + (m < 0 ? QString() : cut(b, m + 11, l - m - 1 - eLength - 11)) + QLatin1String("}]");
    }
    // Sender and chat objects are flattened into the message object: their opening keys go, and
    // their closing braces become commas.
    b.remove(QLatin1String("\"from\":{"));
    b.replace(QLatin1String("},\"chat\":{"), QLatin1String(","));
    b.replace(QLatin1String("},\""), QLatin1String(",\""));
    return b;
}

QString arrayUnderKey(const QString& b, const QString& key)
{
    const QString marker = QLatin1Char('"') + key + QLatin1String("\":");
    const qsizetype p = b.indexOf(marker);
    if (p < 0) return {};
    // The text after the marker, less the body's last character, is kept up to and including its
    // first "]".
    const QString rest = cut(b, p + marker.size(), b.size() - p - 1 - marker.size());
    const qsizetype close = rest.indexOf(QLatin1Char(']'));
    // Without a closing "]" there is no array to show.
    return close < 0 ? QString() : rest.left(close + 1);
}

// Escaped line breaks and control characters go; the ends are trimmed.
QString clean(QString b)
{
    if (b.contains(QLatin1Char('\\'))) {
        b.remove(QLatin1String("\\n"));
        b.remove(QLatin1String("\\r"));
    }
    // Backspace, tab, line feed, form feed and carriage return.
    b.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return u == 8 || u == 9 || u == 10 || u == 12 || u == 13;
    });
    return std::move(b).trimmed();
}

} // namespace

PrefixUse readPrefix(const QString& variablePrefix)
{
    PrefixUse use;
    // An empty prefix falls to the last branch: cells with an empty prefix. A "?key" prefix also
    // uses the key as its cell prefix.
    if (variablePrefix.startsWith(QLatin1Char('$'))) {
        use.kind = PrefixUse::Kind::BodyVariable;
        use.name = variablePrefix.mid(1);
    } else if (variablePrefix.startsWith(QLatin1Char('?'))) {
        use.kind = PrefixUse::Kind::ArrayKey;
        use.name = variablePrefix.mid(1);
        use.cellPrefix = use.name;
    } else {
        use.cellPrefix = variablePrefix;
    }
    return use;
}

AnswerShape answerShape(const QString& body, bool hasArrayKey)
{
    if (body.contains(InfluxMarker)) return AnswerShape::InfluxDB;
    if (body.contains(ThingSpeakMarker)) return AnswerShape::ThingSpeak;
    if (body.contains(TelegramMarker)) return AnswerShape::Telegram;
    return hasArrayKey ? AnswerShape::ArrayKey : AnswerShape::Plain;
}

QString normaliseAnswer(QString body, const QString& arrayKey)
{
    QString b;
    switch (answerShape(body, !arrayKey.isEmpty())) {
    case AnswerShape::InfluxDB: b = influx(body); break;
    case AnswerShape::ThingSpeak: b = thingSpeak(body); break;
    case AnswerShape::Telegram: b = telegram(body); break;
    case AnswerShape::ArrayKey: b = arrayUnderKey(body, arrayKey); break;
    case AnswerShape::Plain: b = std::move(body); break;
    }
    // For the cut shapes this frees the body as received while the cut is cleaned; for Plain the
    // body was already moved into b.
    body = QString(); // a cut of it is all that is read from here on
    if (b.isEmpty()) return {};
    return clean(std::move(b));
}

} // namespace qr::rest
