#pragma once
// A value placed inside a JSON text (an MQTT payload template, a messenger
// or cloud body): the content of a JSON string, so no value can end the
// string or change the text around it.
#include <QString>

namespace qr {

// Backslash, double quote and control characters escaped for a JSON string.
QString jsonEscaped(const QString& text);

} // namespace qr
