/*
 * Checks the values of a device variable before it is saved and works out how many registers its
 * companion row takes. checkDeviceRanges asks modbusLength how many registers the value takes, so
 * that the highest start address still leaves room for the value's last register.
 */
#include "editor/variables/DeviceAddress.h"

#include "common/AppException.h"
#include "text/NumberText.h"

#include <algorithm>

namespace qr {

void checkDeviceRanges(const DeviceAddress& a, const QString& dataDisplay, const QString& defaultData,
                       const std::optional<QString>& slaveDeviceType)
{
    // Throws an EConvertError naming the value and the allowed range; a failed check never
    // returns.
    const auto refuse = [](qint64 value, const char* what, int low, int high) {
        throw convertError(QStringLiteral("'%1' is not a valid %2 (%3 to %4)").arg(value).arg(QLatin1String(what)).arg(low).arg(high));
    };
    // The function code is checked only when one is given.
    if (a.functionCode && (*a.functionCode < 1 || *a.functionCode > 4)) refuse(*a.functionCode, "Modbus function code", 1, 4);
    if (dataDisplay.compare(QLatin1String("ASCII Strings"), Qt::CaseInsensitive) == 0) {
        // For ASCII Strings the trimmed default data is the character count, and it must lie
        // between 1 and MaxAsciiCharacters.
        const qint64 n = StrToInt(QStringView(defaultData).trimmed());
        if (n < 1 || n > MaxAsciiCharacters) refuse(n, "character count for ASCII Strings", 1, MaxAsciiCharacters);
    }
    // Without an address, the register range is not checked.
    if (!a.address) return;
    // The value's last register must exist too. A path of another kind (or
    // none yet) is held to the larger count of a standard device.
    std::optional<int> registers = slaveDeviceType ? modbusLength(*slaveDeviceType, dataDisplay, defaultData) : std::nullopt;
    // No path type, or one that is neither Modbus flavour, is held to the standard count.
    if (!registers) registers = modbusLength(QStringLiteral("Standard Modbus"), dataDisplay, defaultData);
    // Example: a Double on Standard Modbus takes 4 registers, so the highest start is 65532; a
    // length of 0 counts as 1 and allows 65535.
    const int highest = 65535 - (std::max(1, registers.value_or(1)) - 1);
    if (*a.address < 0 || *a.address > highest) refuse(*a.address, "Modbus address", 0, highest);
}

std::optional<int> modbusLength(const QString& slaveDeviceType, const QString& dataDisplay, const QString& defaultData)
{
    // Both path types are compared without regard to case, as are the kinds below.
    const bool standard = slaveDeviceType.compare(QLatin1String("Standard Modbus"), Qt::CaseInsensitive) == 0;
    const bool enron = slaveDeviceType.compare(QLatin1String("Enron Modbus"), Qt::CaseInsensitive) == 0;
    if (!standard && !enron) return std::nullopt;
    const auto is = [&dataDisplay](const char* kind) {
        return dataDisplay.compare(QLatin1String(kind), Qt::CaseInsensitive) == 0;
    };
    if (is("Boolean") || is("Integer 16-bit (signed)") || is("Integer 16-bit (unsigned)")) return 1;
    if (is("Integer 32-bit (signed)") || is("Integer 32-bit (unsigned)") || is("Float 32-bit (signed)") || is("Float"))
        return standard ? 2 : 1;
    // These kinds give 0 on Enron Modbus.
    if (is("Modulo-10000 Points")) return standard ? 2 : 0;
    if (is("Double")) return standard ? 4 : 0;
    if (is("ASCII Strings")) {
        const qint64 n = StrToInt(QStringView(defaultData).trimmed());
        // Example: 5 characters give (5 + 1) / 2 = 3 registers and 4 give 5 / 2 = 2; a negative
        // count is not rounded up, so -3 gives -1.
        return int((n + (n >= 0 ? 1 : 0)) / 2); // the smallest whole number not below n/2
    }
    // Any other kind gives 0 registers.
    return 0;
}

} // namespace qr
