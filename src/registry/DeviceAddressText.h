#pragma once
// The device address of a variable, as its Scaling text writes it: "*"
// TopicID "@" FunctionCode "#" AddressRegister, each part a decimal integer
// with blanks around it allowed (for example *1@3#100). The variable editor
// saves what this reads and the registry rebuild reads it the same way.
#include <QString>
#include <optional>

namespace qr {

struct DeviceAddress {
    std::optional<int> topicId;      // none when the text has no "@"
    std::optional<int> functionCode; // none when the text has no "#"
    std::optional<int> address;

    // Every part the text names equals the row's field of that part (the
    // fields it does not name are the row's own).
    bool agreesWith(int topicId, int functionCode, int address) const;
};

// True when the Scaling text names a device register (it begins with "*").
bool isDeviceAddress(const QString& scaling);

// Reads the parts of a Scaling text that begins with "*". A missing "@"
// leaves every part unset, a missing "#" the function code and the address.
// A part that is no decimal integer throws EConvertError "'<part>' is not a
// valid integer value"; one outside its range (path and function code 0 to
// 32767, address 0 to 65535) EConvertError "'<part>' is not a valid <what>
// (<low> to <high>)".
DeviceAddress parseDeviceAddress(const QString& scaling);

} // namespace qr
