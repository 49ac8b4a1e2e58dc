#include "platform/DesktopOpen.h"

#include "platform/Notices.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

namespace qr {

namespace {
std::shared_ptr<DesktopOpen>& installed()
{
    static std::shared_ptr<DesktopOpen> d;
    return d;
}
} // namespace

DesktopOpen& DesktopOpen::instance()
{
    if (!installed()) installed() = std::make_shared<QtDesktopOpen>();
    return *installed();
}

void DesktopOpen::install(std::shared_ptr<DesktopOpen> opener) { installed() = std::move(opener); }

void QtDesktopOpen::open(const QString& fileName)
{
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(fileName))) return;
    // Without a desktop (no launcher, no default program) the file is still
    // there: say where, on screen, rather than only on the terminal.
    Notices::instance().show(QStringLiteral("No program opens this file"),
                             QStringLiteral("It is saved as<br>")
                                 + QDir::toNativeSeparators(fileName).toHtmlEscaped(),
                             15000);
}

} // namespace qr
