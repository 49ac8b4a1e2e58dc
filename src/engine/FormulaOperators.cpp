/*
 * Applies one operator code to two operands. "=" and "!" compare texts, and "@", "#" and "?"
 * combine Boolean texts. The others read both operands as numbers, giving computedNumber results
 * or integer texts for "%" and "^". A non-number operand follows the INF rules or raises the
 * incompatible-types error.
 */
#include "engine/FormulaOperators.h"

#include "engine/ArithmeticErrors.h"
#include "engine/FormulaValue.h"
#include "engine/LineParserErrors.h"

#include <limits>

namespace qr::formula {

namespace {

const QString& infText()
{
    // Built once on first call and returned by reference, so every caller shares one text.
    static const QString inf = QStringLiteral("INF");
    return inf;
}

const QString& oneText()
{
    static const QString one = QStringLiteral("1");
    return one;
}

// "+" and "*" with an operand that is no number.
QString infSumOrProduct(const QString& a, const QString& b)
{
    // INF absorbs a number: INF + 5 gives INF, while "abc" + 5 throws.
    if (isInf(a) || isInf(b)) return infText();
    throw EIncompatibleTypesError();
}

// "-" with an operand that is no number.
QString infDifference(const QString& a, const QString& b)
{
    if (!isInf(a)) throw EIncompatibleTypesError();
    // INF - INF gives zero, INF - 5 gives INF, and 5 - INF throws.
    return isInf(b) ? zeroText() : infText();
}

// "/", "%" and "^" with an operand that is no number.
QString infQuotient(const QString& a, const QString& b)
{
    const bool infA = isInf(a), infB = isInf(b);
    // INF / INF gives "1", INF / 5 gives INF, and 5 / INF gives "0".
    if (infA && infB) return oneText();
    if (infA) return infText();
    if (infB) return zeroText();
    throw EIncompatibleTypesError();
}

QString logic(QChar code, const Operand& a, const Operand& b)
{
    // an arithmetic result's text is never a Boolean
    if (a.isComputedNumber() || b.isComputedNumber()) throw EIncompatibleTypesError();
    bool x = false, y = false;
    if (!readBoolean(a.text(), x) || !readBoolean(b.text(), y)) throw EIncompatibleTypesError();
    switch (code.unicode()) {
    case u'@': return booleanText(x && y);
    case u'#': return booleanText(x || y);
    // "?" is exclusive or: true when exactly one side is true.
    default: return booleanText(x != y);
    }
}

QString integerOperation(QChar code, const QString& a, const QString& b)
{
    const int x = readInteger(a);
    const int y = readInteger(b);
    if (y == 0) throw divByZeroError();
    // y == -1 is answered with 0 before computing x % y, so INT_MIN % -1 never overflows.
    if (code == u'%') return QString::number(y == -1 ? 0 : x % y);
    if (x == std::numeric_limits<int>::min() && y == -1) throw intOverflowError();
    // Division truncates toward zero, so -7 / 2 gives -3; "^" yields this quotient.
    return QString::number(x / y);
}

} // namespace

Operand applyOperator(QChar code, const Operand& a, const Operand& b)
{
    switch (code.unicode()) {
    // Equality is on texts, so "1" and "1.0" are unequal.
    case u'=': return Operand::text(booleanText(a.text() == b.text()));
    case u'!': return Operand::text(booleanText(a.text() != b.text()));
    case u'@':
    case u'#':
    case u'?': return Operand::text(logic(code, a, b));
    default: break;
    }

    long double x = 0, y = 0;
    // && stops early, so b is not read when a is no number.
    const bool numbers = a.readNumber(x) && b.readNumber(y);
    switch (code.unicode()) {
    case u'<':
        // When either side is no number, the texts are compared by UTF-16 code units.
        return Operand::text(booleanText(numbers ? x < y : QStringView(a.text()).compare(QStringView(b.text())) < 0));
    case u'>':
        return Operand::text(booleanText(numbers ? x > y : QStringView(a.text()).compare(QStringView(b.text())) > 0));
    case u'+':
        return numbers ? computedNumber(x + y) : Operand::text(infSumOrProduct(a.text(), b.text()));
    case u'*':
        return numbers ? computedNumber(x * y) : Operand::text(infSumOrProduct(a.text(), b.text()));
    case u'-':
        return numbers ? computedNumber(x - y) : Operand::text(infDifference(a.text(), b.text()));
    case u'/':
        if (!numbers) return Operand::text(infQuotient(a.text(), b.text()));
        // 0 / 0 raises the invalid-operation error; any other x / 0 raises zero-divide.
        if (y == 0) throw (x == 0 ? invalidOpError() : zeroDivideError());
        return computedNumber(x / y);
    case u'%':
    case u'^':
        // When both are numbers, readInteger reads the texts again as whole numbers.
        return Operand::text(numbers ? integerOperation(code, a.text(), b.text()) : infQuotient(a.text(), b.text()));
    default:
        // the parser creates no other codes
        throw EIncompatibleTypesError();
    }
}

} // namespace qr::formula
