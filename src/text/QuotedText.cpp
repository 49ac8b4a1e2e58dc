/*
 * Keeps a text of up to QuotedTextLength characters whole and cuts a longer one, adding its full
 * length.
 */
#include "text/QuotedText.h"

namespace qr {

QString quotedText(QStringView text)
{
    if (text.size() <= QuotedTextLength) return text.toString();
    return text.left(QuotedTextLength).toString() + QStringLiteral("... [cut, %1 characters]").arg(text.size());
}

} // namespace qr
