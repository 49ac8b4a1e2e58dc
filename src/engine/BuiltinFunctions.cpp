#include "engine/BuiltinFunctions.h"

#include "engine/CLineParser.h"
#include "engine/FormulaValue.h"
#include "engine/RandomSource.h"

namespace qr {

namespace {

// Drops the first and the last character, whatever they are.
QStringView unquote(const QString& s) { return s.size() <= 2 ? QStringView() : QStringView(s).sliced(1, s.size() - 2); }

// s1 and s2 joined without the closing quote of s1 and the opening one of s2.
QString strcatFunction(std::span<const QString> p)
{
    const QString& s1 = p[0];
    const QString& s2 = p[1];
    QString result;
    result.reserve(s1.size() + s2.size());
    result.append(QStringView(s1).first(s1.size() - 1));
    result.append(QStringView(s2).sliced(1));
    return result;
}

QString strlenFunction(std::span<const QString> p) { return QString::number(p[0].size() - 2); }

// Unquote(t) with Unquote(s) inserted before the 1-based position n.
QString strinsFunction(std::span<const QString> p)
{
    const QStringView inserted = unquote(p[0]);
    QString target = unquote(p[1]).toString();
    const int n = formula::readInteger(p[2]);
    const qsizetype at = n < 1 ? 0 : std::min<qsizetype>(n - 1, target.size());
    target.insert(at, inserted);
    return target;
}

// Unquote(t) with n characters deleted from the 1-based position i.
QString strdelFunction(std::span<const QString> p)
{
    QString target = unquote(p[0]).toString();
    const int i = formula::readInteger(p[1]);
    const int n = formula::readInteger(p[2]);
    if (i >= 1 && i <= target.size() && n > 0) target.remove(i - 1, std::min<qsizetype>(n, target.size() - (i - 1)));
    return target;
}

// 1-based position of Unquote(s) in Unquote(t); 0 when absent or empty.
QString strposFunction(std::span<const QString> p)
{
    const QStringView needle = unquote(p[0]);
    if (needle.isEmpty()) return QStringLiteral("0");
    return QString::number(unquote(p[1]).indexOf(needle) + 1);
}

QString randomFunction(std::span<const QString>) { return formula::formatNumber(RandomSource::instance().nextUnit()); }

// The text without a leading "-"; no number reading.
QString absFunction(std::span<const QString> p)
{
    return p[0].startsWith(u'-') ? p[0].mid(1) : p[0];
}

} // namespace

void registerBuiltinFunctions(TLineParser& parser)
{
    parser.AddFunction(QStringLiteral("strcat"), 2, strcatFunction, true);
    parser.AddFunction(QStringLiteral("strlen"), 1, strlenFunction, true);
    parser.AddFunction(QStringLiteral("strins"), 3, strinsFunction, true);
    parser.AddFunction(QStringLiteral("strdel"), 3, strdelFunction, true);
    parser.AddFunction(QStringLiteral("strpos"), 2, strposFunction, true);
    parser.AddFunction(QStringLiteral("random"), 0, randomFunction);
    parser.AddFunction(QStringLiteral("abs"), 1, absFunction, true);
}

} // namespace qr
