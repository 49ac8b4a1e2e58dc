#include "engine/FormulaText.h"

#include "engine/LineParserErrors.h"

#include <algorithm>
#include <array>

namespace qr::formula {

namespace {

// Characters allowed outside quotes (besides, nothing above 127).
constexpr std::array<bool, 128> makeLegalTable()
{
    std::array<bool, 128> t{};
    for (char c : std::string_view(" \"();_%*+-/<=>^.")) t[size_t(c)] = true;
    for (char c = '0'; c <= '9'; ++c) t[size_t(c)] = true;
    for (char c = 'A'; c <= 'Z'; ++c) t[size_t(c)] = true;
    for (char c = 'a'; c <= 'z'; ++c) t[size_t(c)] = true;
    return t;
}
constexpr std::array<bool, 128> kLegal = makeLegalTable();

// Precedence level of each operator code (0: no operator).
constexpr std::array<quint8, 128> makeLevelTable()
{
    std::array<quint8, 128> t{};
    t['+'] = t['-'] = 1;
    for (char c : std::string_view("!#<=>?@")) t[size_t(c)] = 2;
    for (char c : std::string_view("%*/^")) t[size_t(c)] = 3;
    return t;
}
constexpr std::array<quint8, 128> kLevel = makeLevelTable();

// The character (or surrogate pair) at i, for the illegal-character message.
QString characterAt(QStringView text, qsizetype i)
{
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return text.sliced(i, 2).toString();
    return QString(text[i]);
}

} // namespace

void Normalizer::run(QStringView text, QString& out)
{
    // 1. legal characters, upper case and bracket depth outside quotes
    const qsizetype n = text.size();
    m_a.resize(n);
    const char16_t* src = text.utf16();
    char16_t* dst = reinterpret_cast<char16_t*>(m_a.data());
    bool inQuote = false;
    int depth = 0;
    bool hasN = false, hasO = false; // letters without which no operator word can occur
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c = src[i];
        if (c == u'"') inQuote = !inQuote;
        if (!inQuote) {
            if (c == u'(') ++depth;
            else if (c == u')') --depth;
            if (c >= 128 || !kLegal[c]) {
                const QString offending = characterAt(text, i);
                throw EIllegalCharacterError(offending);
            }
            if (c >= u'a' && c <= u'z') c = char16_t(c - (u'a' - u'A'));
        }
        hasN |= c == u'N';
        hasO |= c == u'O';
        dst[i] = c;
    }
    // 2. only the final balance counts
    if (depth != 0) throw EBracketError();

    // 3. operator words, in this order
    QString* cur = &m_a;
    QString* other = &m_b;
    static constexpr struct { QStringView word, code; bool needsO; } kWords[] = {
        {u"AND", u"@", false}, {u"XOR", u"?", true}, {u"OR", u"#", true}, {u"NOT", u"TRUE?", false}};
    for (const auto& w : kWords) {
        if (!(w.needsO ? hasO : hasN)) continue;
        if (replaceWholeWord(*cur, w.word, w.code, *other)) std::swap(cur, other);
    }

    // 4. "<>" outside quotes becomes "!", then 5. blanks outside quotes go
    const QStringView s(*cur);
    const qsizetype len = s.size();
    out.resize(len);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    qsizetype k = 0;
    inQuote = false;
    for (qsizetype i = 0; i < len; ++i) {
        const char16_t c = s[i].unicode();
        if (c == u'"') {
            inQuote = !inQuote;
        } else if (!inQuote) {
            if (c == u' ') continue;
            if (c == u'<' && i + 1 < len && s[i + 1] == u'>') {
                o[k++] = u'!';
                ++i;
                continue;
            }
        }
        o[k++] = c;
    }
    out.resize(k);
}

bool replaceWholeWord(QStringView s, QStringView word, QStringView replacement, QString& out)
{
    if (s == word) {
        out.resize(0);
        out.append(replacement);
        return true;
    }
    const qsizetype n = s.size();
    const qsizetype wl = word.size();
    qsizetype rest = 0; // start of the part not yet passed to the result
    bool changed = false;
    for (;;) {
        const qsizetype at = s.indexOf(word, rest);
        if (at < 0) break;
        const qsizetype end = at + wl;
        const bool hasBefore = at > rest;
        const bool hasAfter = end < n;
        const QChar before = hasBefore ? s[at - 1] : QChar();
        const QChar after = hasAfter ? s[end] : QChar();
        const bool whole = (!hasBefore && hasAfter && after == u' ')
            || (!hasAfter && hasBefore && before == u' ')
            || (hasBefore && hasAfter && before == u'(' && after == u')')
            || (hasBefore && hasAfter && before == u')' && after == u'(')
            || (hasBefore && hasAfter && before == u' ' && after == u' ');
        if (!whole) break;
        if (!changed) {
            out.resize(0);
            changed = true;
        }
        out.append(s.sliced(rest, at - rest));
        out.append(replacement);
        // the character after the word goes with it and is not searched again
        if (hasAfter) {
            out.append(after);
            rest = end + 1;
        } else {
            rest = end;
        }
    }
    if (!changed) return false;
    out.append(s.sliced(rest));
    return true;
}

TopLevelOperators findTopLevelOperators(QStringView s)
{
    TopLevelOperators r;
    bool inQuote = false;
    int depth = 0;
    for (qsizetype i = s.size() - 1; i >= 0; --i) {
        const char16_t c = s[i].unicode();
        if (c == u'"') {
            inQuote = !inQuote;
            continue;
        }
        if (inQuote || c >= 128) continue;
        if (c == u')') {
            --depth;
        } else if (c == u'(') {
            ++depth;
        } else if (depth == 0) {
            switch (kLevel[c]) {
            case 1:
                r.level1 = i;
                return r; // the loosest level wins; nothing further left matters
            case 2:
                if (r.level2 < 0) r.level2 = i;
                break;
            case 3:
                if (r.level3 < 0) r.level3 = i;
                break;
            default:
                break;
            }
        }
    }
    return r;
}

qsizetype enclosingPairs(QStringView s)
{
    // The leading "(" at position j encloses what the pairs before it leave
    // when it closes at n-1-j. The leading brackets close innermost first,
    // each when the depth first falls back to its own.
    const qsizetype n = s.size();
    qsizetype leading = 0;
    while (leading < n && s[leading] == u'(') ++leading;
    if (leading == 0) return 0;
    qsizetype pairs = leading; // the first leading bracket that fails
    qsizetype depth = leading, lowest = leading;
    bool inQuote = false;
    for (qsizetype i = leading; i < n; ++i) {
        const QChar c = s[i];
        if (c == u'"') inQuote = !inQuote;
        else if (inQuote) continue;
        else if (c == u'(') ++depth;
        else if (c == u')' && --depth < lowest) {
            lowest = depth;
            if (depth < 0) break;
            if (i != n - 1 - depth) pairs = depth;
        }
    }
    if (lowest > 0) pairs = 0; // the first bracket never closes
    return std::min(pairs, n / 2);
}

QStringView splitArgument(QStringView& list)
{
    bool inQuote = false;
    int depth = 0;
    for (qsizetype i = 0; i + 1 < list.size(); ++i) {
        const QChar c = list[i];
        if (c == u'"') inQuote = !inQuote;
        else if (c == u'(') ++depth;
        else if (c == u')') --depth;
        else if (c == u';' && !inQuote && depth == 0) {
            const QStringView argument = list.first(i);
            list = list.sliced(i + 1);
            return argument;
        }
    }
    const QStringView argument = list;
    list = QStringView();
    return argument;
}

} // namespace qr::formula
