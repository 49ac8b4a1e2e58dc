#include "links/mqtt/PayloadTemplate.h"

#include "text/JsonText.h"
#include "text/DateTimeFormat.h"
#include "text/DayCount.h"
#include "text/NumberFormat.h"
#include "text/NumberText.h"

#include <cmath>
#include <vector>

namespace qr::mqtt {

namespace {

// Inserted texts stand in the working text as one private-use character
// each until the end, so that no later replacement or scan sees them.
// Private-use characters of the template itself are kept the same way.
class Inserts {
public:
    static constexpr char16_t First = 0xE000;
    static constexpr char16_t Last = 0xF8FF;
    static bool isMark(QChar c) { return c.unicode() >= First && c.unicode() <= Last; }

    // The mark of a text; the text itself when no mark is left.
    QString mark(const QString& text)
    {
        if (m_texts.size() > size_t(Last - First)) return text;
        m_texts.push_back(text);
        return QString(QChar(char16_t(First + m_texts.size() - 1)));
    }

    QString expand(const QString& work) const
    {
        QString out;
        out.reserve(work.size());
        for (QChar c : work) {
            const size_t k = size_t(c.unicode() - First);
            if (isMark(c) && k < m_texts.size()) out += m_texts[k];
            else out += c;
        }
        return out;
    }

private:
    std::vector<QString> m_texts;
};

QString epochSecondsText(double now)
{
    const double seconds = std::nearbyint((now - kUnixEpochDayCount) * 86400.0); // halves to the even neighbour
    return QString::number(qint64(seconds));
}

// What a member's value token stands for; nothing when it stays.
std::optional<QString> tokenValue(const QString& token, const VariableRegistry& registry, double now)
{
    const int i = registry.indexOf(token);
    if (i >= 0) return jsonEscaped(registry.IsiData(i));
    const QString upper = token.toUpper();
    if (upper == QLatin1String("UNIXTIME") || upper == QLatin1String("TIMESTAMP")) return epochSecondsText(now);
    if (upper == QLatin1String("ISOTIME"))
        return QLatin1Char('"') + FormatDateTime(QStringLiteral("yyyy-mm-dd"), now) + QLatin1Char('T')
               + FormatDateTime(QStringLiteral("hh.nn.ss,zzz"), now) + QStringLiteral("Z\"");
    if (upper == QLatin1String("CPUTIME"))
        return QLatin1Char('"') + FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), now) + QLatin1Char('"');
    return std::nullopt;
}

QString tokenOf(const QString& text)
{
    QString t = text.trimmed();
    t.remove(QLatin1Char('"'));
    return t;
}

// Finds the member values of the text: the text after each ":" up to the
// next key's closing quote and ":" (so a token also holds the next key), or
// for the last member up to the first "}".
void replaceTokens(QString& work, Inserts& inserts, const VariableRegistry& registry, double now)
{
    auto replace = [&](const QString& token) {
        if (token.isEmpty()) return;
        if (const std::optional<QString> v = tokenValue(token, registry, now))
            work.replace(token, inserts.mark(*v));
    };
    QString scan = work;
    while (!scan.isEmpty()) {
        const qsizetype colon = scan.indexOf(QLatin1Char(':'));
        scan = (colon < 0 ? scan : scan.mid(colon + 1)).trimmed();
        const qsizetype pair = scan.indexOf(QLatin1String("\":"));
        if (pair < 0) {
            const qsizetype brace = scan.indexOf(QLatin1Char('}'));
            if (brace >= 0) replace(tokenOf(scan.left(brace)));
            return;
        }
        replace(tokenOf(scan.left(pair)));
        scan = scan.mid(pair + 1).trimmed();
    }
}

QString shapeJson(const QString& tmpl, const QString& variable, const QString& message, const VariableRegistry& registry,
                  double now)
{
    if (variable.isEmpty() || !tmpl.contains(variable)) return message.trimmed();
    Inserts inserts;
    QString work;
    work.reserve(tmpl.size());
    for (QChar c : tmpl) work += Inserts::isMark(c) ? inserts.mark(QString(c)) : QString(c);
    work.replace(variable, inserts.mark(jsonEscaped(message)));
    replaceTokens(work, inserts, registry, now);
    return inserts.expand(work);
}

} // namespace

QString shapePayload(const QString& topic, const QString& message, const VariableRegistry& registry, double now)
{
    const int f = registry.FormatList.indexOfName(topic);
    const QString tmpl = f >= 0 ? registry.FormatList.valueAt(f) : QString();
    if (tmpl.isEmpty()) return message.trimmed();
    if (!tmpl.contains(QLatin1Char('{'))) {
        if (!tmpl.contains(QLatin1Char('#'))) return message.trimmed();
        return FormatFloat(tmpl, StrToFloat(message.trimmed()));
    }
    const int p = registry.PublishList.indexOfName(topic);
    if (p < 0) return message.trimmed();
    return shapeJson(tmpl, registry.PublishList.valueAt(p).trimmed(), message, registry, now);
}

} // namespace qr::mqtt
