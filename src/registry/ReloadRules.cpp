#include "registry/ReloadRules.h"

#include "text/NumberText.h"

namespace qr::reload {

namespace {
const QString AsciiStrings = QStringLiteral("ASCII Strings");

bool readPart(const QString& text, int low, int high, int& out)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok || v < low || v > high) return false;
    out = v;
    return true;
}
} // namespace

QString initialValue(const QString& notes, const QString& dataDisplay, const QString& defaultData)
{
    const bool ascii = dataDisplay == AsciiStrings;
    if (defaultData.isEmpty()) return ascii ? QString() : QStringLiteral("0");
    // an empty name is found nowhere: a search for "" finds nothing
    if (!notes.isEmpty() && defaultData.contains(notes, Qt::CaseSensitive)) return QStringLiteral("0");
    const int colon = defaultData.indexOf(QLatin1Char(':'));
    if (defaultData.contains(QLatin1Char('['))) return colon > 1 ? defaultData.mid(1, colon - 1) : QString();
    if (colon >= 0) return ascii ? defaultData.left(colon) : QStringLiteral("0");
    return defaultData;
}

SubscribeSources subscribeSources(const QString& defaultData, const QString& scaling)
{
    if (defaultData.isEmpty() || defaultData.contains(QLatin1Char(':'))) return {};
    const QString formula = defaultData.trimmed();
    double number = 0;
    if (TryStrToFloat(formula, number)) return {};
    SubscribeSources s;
    s.scaling = formula;
    if (scaling.startsWith(QLatin1Char('$'))) s.jsonPair = scaling.trimmed();
    return s;
}

std::optional<DeviceAddress> parseDeviceAddress(const QString& scaling)
{
    const QString s = scaling.trimmed();
    if (!s.startsWith(QLatin1Char('*'))) return std::nullopt;
    const int at = s.indexOf(QLatin1Char('@'));
    const int hash = s.indexOf(QLatin1Char('#'));
    if (at < 0 || hash < at) return std::nullopt;
    DeviceAddress a;
    if (!readPart(s.mid(1, at - 1), 0, 32767, a.topicId)) return std::nullopt;
    if (!readPart(s.mid(at + 1, hash - at - 1), 0, 32767, a.functionCode)) return std::nullopt;
    if (!readPart(s.mid(hash + 1), 0, 65535, a.addressRegister)) return std::nullopt;
    return a;
}

} // namespace qr::reload
