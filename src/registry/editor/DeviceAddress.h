#pragma once
// The device address of a variable ("*" TopicID "@" FunctionCode "#"
// Address in its Scaling text) and the register count of its companion
// `items` row.
#include <QString>
#include <optional>

namespace qr {

struct DeviceAddress {
    std::optional<int> topicId;      // none when the text has no "@"
    std::optional<int> functionCode; // none when the text has no "#"
    std::optional<int> address;
};

// True when the Scaling text names a device register (it begins with "*").
bool isDeviceAddress(const QString& scaling);

// Reads "*1@3#100" (blanks around each part allowed). A missing "@" or "#"
// leaves the matching parts unset; a part that is no integer throws
// EConvertError "'<part>' is not a valid integer value".
DeviceAddress parseDeviceAddress(const QString& scaling);

// What the companion server can read, checked when a device variable is
// saved: a function code of 1 to 4, an address whose value ends at register
// 65535 at the latest (the registers a value takes on a path of
// `slaveDeviceType`, see modbusLength; a path that is no Modbus flavour or
// none counts as "Standard Modbus") and, for "ASCII Strings", a character
// count in `defaultData` of 1 to MaxAsciiCharacters. Anything else throws
// EConvertError naming the value.
constexpr int MaxAsciiCharacters = 246; // 123 registers, the most one request carries
void checkDeviceRanges(const DeviceAddress& address, const QString& dataDisplay, const QString& defaultData,
                       const std::optional<QString>& slaveDeviceType);

// Registers of a variable of kind `dataDisplay` on a path of
// `slaveDeviceType`; none when the path type is neither Modbus flavour (the
// row keeps what it had). "ASCII Strings" takes half the character count in
// `defaultData`, rounded up; a count that is no integer throws EConvertError.
std::optional<int> modbusLength(const QString& slaveDeviceType, const QString& dataDisplay, const QString& defaultData);

} // namespace qr
