#include "platform/DesktopOpen.h"

#include <QDesktopServices>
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

void QtDesktopOpen::open(const QString& fileName) { QDesktopServices::openUrl(QUrl::fromLocalFile(fileName)); }

} // namespace qr
