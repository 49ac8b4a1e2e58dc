#pragma once
// What a window manager's close button sends: WM_DELETE_WINDOW to a window
// of the X server `display` (":n"). Xlib stays inside its source file, away
// from the names Qt and the tests use.
#include <QString>

namespace qr::test {

bool sendWindowSystemClose(const QString& display, unsigned long window);

} // namespace qr::test
