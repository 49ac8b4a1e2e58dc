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
// saved: an address of 0 to 65535, a function code of 1 to 4 (each when
// given) and, for "ASCII Strings", a character count in `defaultData` of 1
// to MaxAsciiCharacters. Anything else throws EConvertError naming the value.
constexpr int MaxAsciiCharacters = 246; // 123 registers, the most one request carries
void checkDeviceRanges(const DeviceAddress& address, const QString& dataDisplay, const QString& defaultData);

// Registers of a variable of kind `dataDisplay` on a path of
// `slaveDeviceType`; none when the path type is neither Modbus flavour (the
// row keeps what it had). "ASCII Strings" takes half the character count in
// `defaultData`, rounded up; a count that is no integer throws EConvertError.
std::optional<int> modbusLength(const QString& slaveDeviceType, const QString& dataDisplay, const QString& defaultData);

} // namespace qr
