#pragma once
// Cuts one member's value out of a received JSON payload by text, the way
// the peers of this system write their payloads: the first object (inside
// the first "[{ ... }]" when there is one), the member whose key is followed
// by a quote and ":" (apostrophes or double quotes), its value up to the next
// "," or "}", with numeric character references decoded and quotes removed.
#include <QString>

namespace qr::mqtt {

struct JsonMember {
    enum class Outcome {
        Value,   // `value` holds the member's value (not trimmed)
        NoValue, // no such member, or no single object
        NoObject // the payload holds no "}" at all: the payload is ignored
    };
    Outcome outcome = Outcome::NoValue;
    QString value;
};

JsonMember extractJsonMember(const QString& payload, const QString& key);

} // namespace qr::mqtt
