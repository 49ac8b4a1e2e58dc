/*
 * Each enable undoes one disable; changed is emitted whenever the count is then zero.
 */
#include "links/rest/ResultTable.h"

namespace qr::rest {

void ResultTable::enableControls()
{
    if (m_disabled > 0) --m_disabled;
    if (m_disabled == 0) emit changed();
}

} // namespace qr::rest
