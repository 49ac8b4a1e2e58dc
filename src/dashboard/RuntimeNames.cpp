/*
 * Checks a chart name against the component-name rule.
 */
#include "dashboard/RuntimeNames.h"

namespace qr::names {

bool isValidComponentName(const QString& name)
{
    if (name.isEmpty() || name.front().isDigit()) return false;
    for (QChar c : name) {
        // Non-ASCII letters and digits are rejected even though isLetterOrNumber accepts them.
        const bool ascii = c.unicode() < 128;
        if (!ascii || !(c.isLetterOrNumber() || c == u'_')) return false;
    }
    return true;
}

} // namespace qr::names
