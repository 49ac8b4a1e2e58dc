#pragma once
// The hour-glass cursor while a lengthy piece of work holds the window,
// for as long as the object lives (no cursor without a GUI application).
#include <QCursor>
#include <QGuiApplication>

namespace qr {

struct WaitCursor {
    WaitCursor()
    {
        if (qGuiApp) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (qGuiApp) QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace qr
