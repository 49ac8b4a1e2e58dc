#include "links/rest/JsonRowReader.h"

#include <type_traits>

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

// The next place of a needle in the pairs of one object. The pairs are
// walked front to back and every search starts inside the part still to be
// read, so a place found once serves every pair before it: each character
// is searched at most once per needle, however many pairs the object holds.
template <class Needle>
class NextPlace {
public:
    NextPlace(QStringView object, Needle needle) : m_object(object), m_needle(needle) {}
    // The place in p (a tail of the object) from its start; -1 when p holds none.
    qsizetype in(QStringView p)
    {
        const qsizetype start = p.data() - m_object.data();
        if (m_at == Unknown || (m_at != None && m_at < start)) {
            const qsizetype at = p.indexOf(m_needle);
            m_at = at < 0 ? None : start + at;
        }
        // a place past the end of p (its end trimmed off) is none of its own
        if (m_at == None || m_at - start + length() > p.size()) return -1;
        return m_at - start;
    }

private:
    static constexpr qsizetype Unknown = -2, None = -1;
    qsizetype length() const
    {
        if constexpr (std::is_same_v<Needle, QLatin1Char>) return 1;
        else return m_needle.size();
    }
    QStringView m_object;
    Needle m_needle;
    qsizetype m_at = Unknown;
};

// The needles a pair's end is looked for by, over one object.
struct PairEnds {
    explicit PairEnds(QStringView object)
        : quoteKey(object, QLatin1String(",\"")), comma(object, QLatin1Char(',')), quoteComma(object, QLatin1String("\",")),
          colon(object, QLatin1Char(':')), close(object, QLatin1Char('}'))
    {
    }
    NextPlace<QLatin1String> quoteKey;
    NextPlace<QLatin1Char> comma;
    NextPlace<QLatin1String> quoteComma;
    NextPlace<QLatin1Char> colon;
    NextPlace<QLatin1Char> close;

    // Where the pair at the start of p ends (-1: nowhere).
    qsizetype of(QStringView p, bool header)
    {
        qsizetype e = quoteKey.in(p);
        if (e >= 0) return e;
        if (header) {
            e = comma.in(p);
        } else {
            const qsizetype c = colon.in(p);
            const bool quoted = c >= 0 && c + 1 < p.size() && p[c + 1] == QLatin1Char('"');
            e = quoted ? quoteComma.in(p) : comma.in(p);
        }
        if (e >= 0) return e;
        return close.in(p);
    }
};

// Walks the pairs of an object; f(pair) for each.
template <class F>
void walkPairs(QStringView object, bool header, F&& f)
{
    const qsizetype open = object.indexOf(QLatin1Char('{'));
    QStringView p = open < 0 ? object : object.mid(open + 1);
    PairEnds ends(object);
    while (!p.isEmpty() && ends.close.in(p) >= 0) {
        // An end found at once gives an empty pair ("{}" is one empty pair).
        const qsizetype e = ends.of(p, header);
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
