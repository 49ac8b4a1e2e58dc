#pragma once
// Text passes of the formula language: the normalisation of a formula, the
// search for the operator a (sub)expression splits at, and the cutting of
// argument lists. Pure functions over texts; buffers are reused between
// calls so that parsing a formula on every tick allocates nothing once the
// buffers have grown.
#include <QString>
#include <QStringView>

namespace qr::formula {

// Checks and normalises a formula: legal characters, upper case outside
// quotes, bracket balance, the operator words AND, XOR, OR, NOT and "<>"
// rewritten to their codes, blanks outside quotes removed. Raises
// EIllegalCharacterError or EBracketError. Result in out.
class Normalizer {
public:
    void run(QStringView text, QString& out);

private:
    QString m_a, m_b;
};

// Rewrites whole-word occurrences of word by replacement into out, stopping
// at the first occurrence that is no whole word. False (out untouched) when
// nothing was rewritten.
bool replaceWholeWord(QStringView s, QStringView word, QStringView replacement, QString& out);

// Rightmost top-level (outside quotes, outside brackets) operator position of
// each level, -1 where none. Level 1 "+" "-", level 2 comparisons and logic,
// level 3 "*" "/" "%" "^".
struct TopLevelOperators {
    qsizetype level1 = -1, level2 = -1, level3 = -1;
    bool any() const { return level1 >= 0 || level2 >= 0 || level3 >= 0; }
};
TopLevelOperators findTopLevelOperators(QStringView s);

// How many bracket pairs enclose the whole of s: a pair is removed while s
// begins with "(" and that bracket (outside quotes) closes at its last
// character, and the pairs are matched in one pass, so "((1)+(2))" gives 1 and
// a text of a million nested pairs costs one scan, not one per pair.
qsizetype enclosingPairs(QStringView s);

// Cuts the first argument off a ";"-separated list (";" at bracket depth 0
// outside quotes, never the last character) and returns it; list keeps the
// rest, or becomes empty when there is no separator.
QStringView splitArgument(QStringView& list);

} // namespace qr::formula
