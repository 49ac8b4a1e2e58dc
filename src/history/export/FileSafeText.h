#pragma once
// Characters an export file cannot hold. A workbook is XML inside, and XML
// has no way to write NUL, most control characters, U+FFFE, U+FFFF or half
// of a surrogate pair (a text from a REST answer or the history server can
// carry any of them); an HTML page takes them no better. Each is replaced
// by U+FFFD, the replacement character, so the text around it stays whole
// and a reader sees where something was.
#include <QString>

namespace qr {

inline constexpr char16_t UnwritableCharacterMark = u'\uFFFD';

// The text with every character a workbook or page cannot hold replaced by
// the mark; tab, line feed and carriage return stay.
QString fileSafeText(const QString& text);

} // namespace qr
