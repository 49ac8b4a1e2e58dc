/*
 * Cuts text to at most width UTF-16 units, dropping a surrogate pair the cut would split; a width
 * of zero or less yields an empty text.
 */
#include "text/ColumnText.h"

namespace qr {

QString fitColumn(const QString& text, int width)
{
    if (width <= 0) return {};
    if (text.size() <= width) return text;
    qsizetype end = width;
    if (text.at(end - 1).isHighSurrogate()) --end;
    return text.left(end);
}

} // namespace qr
