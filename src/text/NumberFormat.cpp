/*
 * Applies number masks in four steps. splitSections cuts the mask at unquoted semicolons, and
 * scanSection turns the chosen section into tokens and digit-place counts. place spreads the
 * rounded DecimalDigits over integer units and decimal digits, and write walks the tokens to build
 * the text. Literal tokens are views into the mask, so a Section is valid only while the mask text
 * lives. Empty masks and non-finite values go straight to FloatToStr, and zero results go to the
 * zero section.
 */
#include "text/NumberFormat.h"

#include "text/DecimalDigits.h"
#include "text/NumberText.h"

#include <cmath>
#include <vector>

namespace qr {

namespace {

constexpr QChar kDecimalSeparator(u'.');
constexpr QChar kThousandsSeparator(u',');

// One section of a mask, split into what the writer walks over.
struct Section {
    enum class Kind { Digit, Point, Literal, Exponent };
    struct Token {
        Kind kind;
        QStringView text;   // Literal: the copied text
        QChar letter;       // Exponent: "E" or "e" as written
        bool plusSign = false;
        int expDigits = 0;
    };
    std::vector<Token> tokens;
    int intPlaces = 0;   // digit positions before the decimal point
    int decPlaces = 0;   // digit positions after it
    int forcedInt = 0;   // integer positions that always write a digit
    int forcedDec = 0;   // decimal positions that always write a digit
    bool thousands = false;
    bool scientific = false;
};

bool isQuote(QChar c) { return c == u'"' || c == u'\''; }

// The sections of a mask, split at ";" outside quotes (at most three count).
std::vector<QStringView> splitSections(QStringView mask)
{
    std::vector<QStringView> sections;
    qsizetype start = 0;
    QChar quote;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (isQuote(c)) {
            quote = c;
        } else if (c == u';') {
            sections.push_back(mask.mid(start, i - start));
            start = i + 1;
            // The third ";" ends the scan, so text after it belongs to no section; a quote never
            // closed hides every later ";".
            if (sections.size() == 3) return sections;
        }
    }
    sections.push_back(mask.mid(start));
    return sections;
}

Section scanSection(QStringView text)
{
    Section s;
    bool pointSeen = false;
    // places counts digit positions on both sides of the point, and firstZero and lastZero index
    // into that count.
    int places = 0, firstZero = -1, lastZero = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'0' || c == u'#') {
            if (c == u'0') {
                if (firstZero < 0) firstZero = places;
                lastZero = places;
            }
            ++places;
            (pointSeen ? s.decPlaces : s.intPlaces)++;
            s.tokens.push_back({Section::Kind::Digit, {}, {}});
        } else if (c == u'.') {
            if (!pointSeen) s.tokens.push_back({Section::Kind::Point, {}, {}});
            pointSeen = true;
        } else if (c == u',') {
            s.thousands = true;
        } else if (isQuote(c)) {
            const qsizetype end = text.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? text.size() : end;
            s.tokens.push_back({Section::Kind::Literal, text.mid(i + 1, stop - i - 1), {}});
            i = stop;
        } else if ((c == u'E' || c == u'e') && i + 1 < text.size() && (text[i + 1] == u'+' || text[i + 1] == u'-')) {
            // E or e counts as an exponent only when a sign follows; otherwise it falls to the
            // single-character literal branch.
            Section::Token t{Section::Kind::Exponent, {}, c};
            t.plusSign = text[i + 1] == u'+';
            i += 2;
            // Zeros past the fourth are consumed but add no digits, and the final --i undoes the
            // loop's ++i so the next character is still scanned.
            while (i < text.size() && text[i] == u'0') {
                if (t.expDigits < 4) ++t.expDigits;
                ++i;
            }
            --i;
            s.scientific = true;
            s.tokens.push_back(t);
        } else {
            s.tokens.push_back({Section::Kind::Literal, text.mid(i, 1), {}});
        }
    }
    // Every integer position from the first "0" on and every decimal position up to the last "0"
    // is forced. "#,##0.0#" has intPlaces 4 and decPlaces 2 with zeros at places 3 and 4, so
    // forcedInt is 1 and forcedDec is 4 + 1 - 4 = 1.
    if (firstZero >= 0 && firstZero < s.intPlaces) s.forcedInt = s.intPlaces - firstZero;
    if (lastZero >= s.intPlaces) s.forcedDec = lastZero + 1 - s.intPlaces;
    return s;
}

// The digit text of a number before and after the decimal point for a section.
struct Placed {
    std::vector<QString> intUnits; // one integer digit each, with its thousands separator
    QString decimals;
    int exponent = 0;
};

// In fixed notation the first n.exponent digits are the integer part, padded with zeros ("12" with
// exponent 4 gives "1200"), and decimals start at index n.exponent, where negative indexes read as
// zeros ("5" with exponent -1 and two places gives "05"). In scientific notation the first
// intPlaces digits are the integer part and the exponent shifts to match. 123.45 rounded to three
// digits is "123" with exponent 3, so "0.00E+00" gets "1", "23" and exponent 2.
Placed place(const Section& s, const DecimalDigits& n)
{
    Placed p;
    const int len = int(n.digits.size());
    QString intText;
    if (s.scientific) {
        if (!n.isZero()) {
            p.exponent = n.exponent - s.intPlaces;
            for (int i = 0; i < s.intPlaces; ++i) intText += QLatin1Char(i < len ? n.digits[size_t(i)] : '0');
            for (int i = s.intPlaces; i < len; ++i) p.decimals += QLatin1Char(n.digits[size_t(i)]);
        }
    } else {
        for (int i = 0; i < n.exponent; ++i) intText += QLatin1Char(i < len ? n.digits[size_t(i)] : '0');
        for (int k = 0; k < s.decPlaces; ++k) {
            const int idx = n.exponent + k;
            p.decimals += QLatin1Char(idx >= 0 && idx < len ? n.digits[size_t(idx)] : '0');
        }
        while (!p.decimals.isEmpty() && p.decimals.back() == u'0') p.decimals.chop(1);
    }
    // Only the scientific branch can exceed decPlaces; zeros chopped in the fixed branch come back
    // only up to forcedDec.
    if (p.decimals.size() > s.decPlaces) p.decimals.truncate(s.decPlaces);
    while (p.decimals.size() < s.forcedDec) p.decimals += u'0';
    if (intText.size() < s.forcedInt) intText = QString(s.forcedInt - intText.size(), u'0') + intText;

    const qsizetype count = intText.size();
    p.intUnits.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        QString unit(intText[i]);
        // A separator follows each digit that has a multiple of three digits after it: "1234567"
        // gives "1,", "2", "3", "4,", "5", "6", "7".
        if (s.thousands && i < count - 1 && (count - 1 - i) % 3 == 0) unit += kThousandsSeparator;
        p.intUnits.push_back(unit);
    }
    return p;
}

QString write(const Section& s, const Placed& p, bool minus)
{
    QString out;
    if (minus) out += u'-';
    const int units = int(p.intUnits.size());
    // When offset is positive, the first integer position also writes the surplus units. When it
    // is negative, the first -offset positions write nothing, so digits align right: one unit
    // under three positions (offset -2) is written by the third.
    const int offset = units - s.intPlaces; // units beyond the mask's integer positions
    int intIndex = 0, decIndex = 0;
    bool intWritten = false;
    auto writeAllInt = [&] {
        for (const QString& u : p.intUnits) out += u;
        intWritten = true;
    };
    for (const Section::Token& t : s.tokens) {
        switch (t.kind) {
        case Section::Kind::Digit:
            if (intIndex < s.intPlaces) {
                if (intIndex == 0) {
                    for (int j = 0; j <= offset && j < units; ++j) out += p.intUnits[size_t(j)];
                } else if (offset + intIndex >= 0) {
                    out += p.intUnits[size_t(offset + intIndex)];
                }
                ++intIndex;
                intWritten = true;
            } else {
                // A section with no integer positions writes the integer units before its first
                // decimal position.
                if (!intWritten) writeAllInt();
                if (decIndex < p.decimals.size()) {
                    // The separator comes only before a decimal digit that exists, so a point
                    // followed by unfilled "#" vanishes.
                    if (decIndex == 0) out += kDecimalSeparator;
                    out += p.decimals[decIndex];
                }
                ++decIndex;
            }
            break;
        case Section::Kind::Point:
            break;
        case Section::Kind::Literal:
            out += t.text;
            break;
        case Section::Kind::Exponent: {
            out += t.letter;
            if (p.exponent < 0) out += u'-';
            else if (t.plusSign) out += u'+';
            QString digits = QString::number(std::abs(p.exponent));
            if (digits.size() < t.expDigits) digits.prepend(QString(t.expDigits - digits.size(), u'0'));
            out += digits;
            break;
        }
        }
    }
    return out;
}

template <class Float>
QString formatWithMask(QStringView mask, Float value)
{
    if (mask.isEmpty() || !std::isfinite(value)) return FloatToStr(value);
    const std::vector<QStringView> sections = splitSections(mask);
    // A missing or empty section falls back to the first.
    auto sectionText = [&](int index) -> QStringView {
        if (index < int(sections.size()) && !sections[size_t(index)].isEmpty()) return sections[size_t(index)];
        return sections[0];
    };
    auto formatZero = [&] {
        const Section zero = scanSection(sectionText(2));
        return write(zero, place(zero, DecimalDigits{}), false);
    };
    if (value == 0) return formatZero();

    const bool negative = value < 0;
    const bool ownNegativeSection = negative && sections.size() > 1 && !sections[1].isEmpty();
    const Section s = scanSection(ownNegativeSection ? sections[1] : sections[0]);

    // Scientific masks round once to their total digit positions. Fixed masks take 15 digits and
    // then round at their last decimal place, so 0.125 under "0.00" ends as digits "13".
    const int significant = s.scientific ? s.intPlaces + s.decPlaces : 15;
    DecimalDigits n = toDecimalDigits(std::fabs(value), significant);
    if (!s.scientific) roundToDecimals(n, s.decPlaces);
    // A value that rounds away entirely, such as 0.004 under "0.00", is written by the zero
    // section without a sign.
    if (n.isZero()) return formatZero();
    // Only the magnitude was converted, so the minus comes from here, and only when the first
    // section stands in for the negative one.
    return write(s, place(s, n), negative && !ownNegativeSection);
}

} // namespace

QString FormatFloat(QStringView mask, double value) { return formatWithMask(mask, value); }

QString FormatFloatExtended(QStringView mask, long double value) { return formatWithMask(mask, value); }

} // namespace qr
