#pragma once
// What the companion server can read at a variable's device address (read
// by registry/DeviceAddressText.h) and the register count of its companion
// `items` row.
#include "registry/DeviceAddressText.h"

#include <QString>
#include <optional>

namespace qr {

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
