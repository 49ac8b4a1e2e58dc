#include "platform/TerminalOutput.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QtGlobal>

#include <cstring>

namespace qr {

bool verboseRequested(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--verbose") == 0) return true;
    const QByteArray v = qgetenv("QUANTROVE_VERBOSE");
    return !v.isEmpty() && v != "0";
}

void quietenLibraries()
{
    // Qt's categories, the default one included; critical messages stay.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false\n"));
    // The web engine's browser process logs on its own, past Qt's rules.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--log-level")) {
        if (!flags.isEmpty()) flags += ' ';
        flags += "--log-level=3";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
}

} // namespace qr
