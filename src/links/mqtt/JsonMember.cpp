#include "links/mqtt/JsonMember.h"

#include "text/Conversions.h"

namespace qr::mqtt {

namespace {

// The part of `text` from the first occurrence of `start` (from the
// beginning when there is none), as long as the 1-based position of the
// first occurrence of `end` in `text` (empty when there is none).
QString cut(const QString& text, QLatin1String start, QLatin1String end)
{
    const qsizetype from = qMax<qsizetype>(text.indexOf(start), 0);
    const qsizetype endAt = text.indexOf(end);
    if (endAt < 0) return QString();
    return text.mid(from, endAt + 1);
}

} // namespace

JsonMember extractJsonMember(const QString& payload, const QString& key)
{
    JsonMember r;
    QString c = cut(payload, QLatin1String("[{"), QLatin1String("}]"));
    if (c.isEmpty()) c = payload;
    if (c == payload) {
        c = cut(payload, QLatin1String("{"), QLatin1String("}"));
        if (c.isEmpty()) {
            r.outcome = JsonMember::Outcome::NoObject;
            return r;
        }
    }
    const qsizetype close = c.indexOf(QLatin1Char('}'));
    if (close >= 0) c.truncate(close + 1);
    c.remove(QLatin1String("\\n"));
    c.remove(QLatin1String("\\r"));

    const qsizetype open = c.indexOf(QLatin1Char('{'));
    const qsizetype firstClose = c.indexOf(QLatin1Char('}'));
    if (open < 0 || firstClose != c.size() - 1) return r;
    c = c.mid(open + 1);

    qsizetype marker = c.indexOf(key + QStringLiteral("':"));
    if (marker < 0) marker = c.indexOf(key + QStringLiteral("\":"));
    if (marker < 0) return r;
    const qsizetype colon = marker + key.size() + 1;
    qsizetype end = c.indexOf(QLatin1Char(','), colon + 1);
    if (end < 0) end = c.indexOf(QLatin1Char('}'), colon + 1);
    if (end < 0) return r;
    QString raw = DecodeSpecialChar(c.mid(colon + 1, end - colon));
    if (raw.endsWith(QLatin1Char('}')) || raw.endsWith(QLatin1Char(','))) raw.chop(1);
    raw.remove(QLatin1Char('"'));
    raw.remove(QLatin1Char('\''));
    r.outcome = JsonMember::Outcome::Value;
    r.value = raw;
    return r;
}

} // namespace qr::mqtt
