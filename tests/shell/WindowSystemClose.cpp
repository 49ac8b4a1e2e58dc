/*
 * Opens its own connection to the X server, sends the close request a window manager sends,
 * flushes it and disconnects; returns false when the display cannot be opened or sending fails.
 */
#include "WindowSystemClose.h"

#include <X11/Xlib.h>

namespace qr::test {

bool sendWindowSystemClose(const QString& display, unsigned long window)
{
    Display* d = XOpenDisplay(display.toLocal8Bit().constData());
    if (!d) return false;
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    // The protocol requested: the WM_DELETE_WINDOW atom.
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(d, window, False, NoEventMask, &e);
    XFlush(d);
    XCloseDisplay(d);
    return sent != 0;
}

} // namespace qr::test
