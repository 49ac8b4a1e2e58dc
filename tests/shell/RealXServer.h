#pragma once
// The screenshot programs run in a real X server (tests/with-own-xvfb.sh):
// offscreen rendering would not show what the operator sees. Says so when not.
#include <QGuiApplication>
#include <cstdio>

namespace qr::test {

inline bool onRealXServer()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb")) return true;
    std::fprintf(stderr, "needs a real X server (platform is %s)\n", qPrintable(QGuiApplication::platformName()));
    return false;
}

} // namespace qr::test
