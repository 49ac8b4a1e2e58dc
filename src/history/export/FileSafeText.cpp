#include "history/export/FileSafeText.h"

namespace qr {

namespace {

// XML 1.0's Char: #x9 | #xA | #xD | [#x20-#xD7FF] | [#xE000-#xFFFD] | [#x10000-#x10FFFF]
bool unwritable(char16_t c) { return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF; }

} // namespace

QString fileSafeText(const QString& text)
{
    // most texts hold none: they are given back without a copy
    qsizetype at = 0;
    const qsizetype n = text.size();
    for (; at < n; ++at) {
        const char16_t c = text.at(at).unicode();
        if (unwritable(c) || QChar::isSurrogate(c)) {
            if (QChar::isHighSurrogate(c) && at + 1 < n && text.at(at + 1).isLowSurrogate()) {
                ++at;
                continue;
            }
            break;
        }
    }
    if (at == n) return text;
    QString out = text;
    for (; at < n; ++at) {
        const char16_t c = out.at(at).unicode();
        if (QChar::isHighSurrogate(c) && at + 1 < n && out.at(at + 1).isLowSurrogate()) {
            ++at; // a whole pair stays
            continue;
        }
        if (unwritable(c) || QChar::isSurrogate(c)) out[at] = QChar(UnwritableCharacterMark);
    }
    return out;
}

} // namespace qr
