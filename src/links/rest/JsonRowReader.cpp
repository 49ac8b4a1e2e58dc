#include "links/rest/JsonRowReader.h"

namespace qr::rest {

namespace {

// Trim of the platform: every character up to the space at both ends.
QStringView trimmed(QStringView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b].unicode() <= ' ') ++b;
    while (e > b && s[e - 1].unicode() <= ' ') --e;
    return s.mid(b, e - b);
}

// s from its next double quote on; empty when it has none.
QStringView fromQuote(QStringView s)
{
    const qsizetype q = s.indexOf(QLatin1Char('"'));
    return q < 0 ? QStringView() : s.mid(q);
}

QString valueOf(QStringView pair)
{
    const qsizetype colon = pair.indexOf(QLatin1Char(':'));
    QStringView v = colon < 0 ? pair : pair.mid(colon + 1);
    const bool quoted = v.contains(QLatin1Char('"'));
    // Most values hold neither a comma nor a closing brace: one copy only.
    if (!v.contains(QLatin1Char(','))) {
        if (v.endsWith(QLatin1Char('}'))) v.chop(1);
        return v.toString();
    }
    QString s = v.toString();
    if (quoted) s.replace(QLatin1String("\","), QLatin1String("\""));
    else s.remove(QLatin1Char(','));
    if (s.endsWith(QLatin1Char('}'))) {
        s.chop(1);
    } else if (s.endsWith(QLatin1Char(','))) {
        const qsizetype close = s.indexOf(QLatin1Char('}'));
        if (close >= 0) s.truncate(close);
        else s.chop(1);
    }
    return s;
}

// Where the pair at the start of p ends (-1: nowhere).
qsizetype pairEnd(QStringView p, bool header)
{
    qsizetype e = p.indexOf(QLatin1String(",\""));
    if (e >= 0) return e;
    if (header) {
        e = p.indexOf(QLatin1Char(','));
    } else {
        const qsizetype colon = p.indexOf(QLatin1Char(':'));
        const bool quoted = colon >= 0 && colon + 1 < p.size() && p[colon + 1] == QLatin1Char('"');
        e = p.indexOf(quoted ? QLatin1String("\",") : QLatin1String(","));
    }
    if (e >= 0) return e;
    return p.indexOf(QLatin1Char('}'));
}

// Walks the pairs of an object; f(pair) for each.
template <class F>
void walkPairs(QStringView object, bool header, F&& f)
{
    const qsizetype open = object.indexOf(QLatin1Char('{'));
    QStringView p = open < 0 ? object : object.mid(open + 1);
    while (!p.isEmpty() && p.contains(QLatin1Char('}'))) {
        // An end found at once gives an empty pair ("{}" is one empty pair).
        const qsizetype e = pairEnd(p, header);
        f(p.left(e));
        const QStringView next = fromQuote(trimmed(p.mid(e)));
        if (next.size() == p.size()) break; // the cut found nothing to pass: the reading ends here
        p = next;
    }
}

} // namespace

JsonRowReader::JsonRowReader(const QString& text)
{
    const QStringView t(text);
    const qsizetype open = t.indexOf(QLatin1Char('['));
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    // From the character after the first "[", as many characters as the
    // first "]"'s position (counted from 1) less two.
    const qsizetype start = open + 1;
    const qsizetype length = close - 1;
    QStringView r = (start < t.size() && length > 0) ? t.mid(start, std::min(length, t.size() - start)) : QStringView();
    if (r.isEmpty()) r = t;
    if (r.size() == t.size()) {
        const qsizetype b = t.indexOf(QLatin1Char('{'));
        const qsizetype e = t.indexOf(QLatin1Char('}'));
        r = (b >= 0 && e >= b) ? t.mid(b, e - b + 1) : QStringView();
    }
    m_rest = r;
    m_valid = !r.isEmpty();
}

bool JsonRowReader::nextObject(QStringView& object)
{
    while (!m_rest.isEmpty()) {
        const qsizetype close = m_rest.indexOf(QLatin1Char('}'));
        if (close < 0) { // an object without its end yields no row
            m_rest = {};
            return false;
        }
        const QStringView cut = m_rest.left(close + 1);
        m_rest = trimmed(m_rest.mid(close + 1));
        if (m_rest.startsWith(QLatin1Char(','))) m_rest = trimmed(m_rest.mid(1));
        if (!cut.contains(QLatin1Char('{'))) continue;
        object = cut;
        return true;
    }
    return false;
}

void JsonRowReader::values(QStringView object, std::vector<QString>& out)
{
    out.clear();
    walkPairs(object, false, [&out](QStringView pair) { out.push_back(valueOf(pair)); });
}

int JsonRowReader::headerPairs(QStringView object)
{
    int n = 0;
    walkPairs(object, true, [&n](QStringView) { ++n; });
    return n;
}

void JsonRowReader::keys(QStringView object, std::vector<QString>& out)
{
    out.clear();
    walkPairs(object, true, [&out](QStringView pair) {
        const qsizetype colon = pair.indexOf(QLatin1Char(':'));
        QString key = (colon < 0 ? pair : pair.left(colon)).toString();
        key.remove(QLatin1Char('"'));
        out.push_back(key.trimmed());
    });
}

} // namespace qr::rest
