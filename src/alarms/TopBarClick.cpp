/*
 * The window is kept in a QPointer: one closed and deleted elsewhere reads as null, so the next
 * click opens a new one.
 */
#include "alarms/TopBarClick.h"

namespace qr {

void AlarmLogToggle::TopBarClick()
{
    if (editorOpen && editorOpen()) return;
    if (m_window) {
        QWidget* w = m_window;
        m_window = nullptr;
        w->close();
        w->deleteLater();
        return;
    }
    if (!historyReady || !historyReady() || !openAlarmLogWindow) return;
    m_window = openAlarmLogWindow();
}

} // namespace qr
